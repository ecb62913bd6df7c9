#pragma once
// A stack of released objects with hooks on taking and returning. The pool never creates objects: callers
// put objects in with Release and take them back with Get. Main thread only.
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Engine/Log.h"

namespace Norvane {

template <class T>
class ObjectPool {
public:
    using Element = std::shared_ptr<T>;
    using Action = std::function<void(const Element&)>;

    // Either action may be empty.
    explicit ObjectPool(Action actionOnGet = nullptr, Action actionOnRelease = nullptr)
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

    // Takes the last released object. An empty pool throws std::out_of_range("Stack empty.").
    Element Get() {
        if (m_Stack.empty()) throw std::out_of_range("Stack empty.");
        Element element = std::move(m_Stack.back());
        m_Stack.pop_back();
        if (m_ActionOnGet) m_ActionOnGet(element);
        return element;
    }

    // Puts an object back. Releasing the object that is already on top writes an error line and changes
    // nothing: pushing it twice would hand one object to two later callers of Get.
    void Release(Element element) {
        if (!m_Stack.empty() && m_Stack.back() == element) {
            Engine::Debug::LogError("Internal error. Trying to destroy object that is already released to pool.");
            return;
        }
        if (m_ActionOnRelease) m_ActionOnRelease(element);
        m_Stack.push_back(std::move(element));
    }

    int countAll() const { return m_CountAll; }
    int countActive() const { return countAll() - countInactive(); }
    int countInactive() const { return static_cast<int>(m_Stack.size()); }

private:
    std::vector<Element> m_Stack;
    Action m_ActionOnGet;
    Action m_ActionOnRelease;
    int m_CountAll = 0;  // nothing counts created objects: the pool never creates any
};

}  // namespace Norvane
