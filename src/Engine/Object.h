#pragma once
// Objects of the player: a name, an instance id and a destroyed flag. Objects are owned by shared pointers
// (scene objects by their scene, components by their scene object, assets by whoever loaded them); code that
// keeps an object across frames holds an Engine::Ref, which reads as null once the object is destroyed.
// Destroyed objects are freed only in the loop's deferred-destruction phase, never under a running hook.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "Engine/Type.h"

namespace Engine {

// Raised when code dereferences a null or destroyed object through a Ref.
class NullReferenceException : public std::runtime_error {
public:
    explicit NullReferenceException(const std::string& what = "Object reference not set to an instance of an object.")
        : std::runtime_error(what) {}
};

class Object : public Typed, public std::enable_shared_from_this<Object> {
public:
    Object();
    explicit Object(std::string name);
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return m_Name; }
    virtual void SetName(std::string name) { m_Name = std::move(name); }
    int GetInstanceID() const { return m_InstanceId; }
    bool IsDestroyed() const { return m_Destroyed.load(std::memory_order_acquire); }
    // "name (Full.Type.Name)"
    std::string ToString() const;

    // Destroys the object at the end of the current frame (at once when no player runs).
    static void Destroy(Object* object);
    // Destroys the object now: hooks run and the flag is set; the memory is still freed only later.
    static void DestroyImmediate(Object* object);
    // Keeps a scene object (or a component's scene object) across scene changes.
    static void DontDestroyOnLoad(Object* object);

protected:
    // Runs the object's own destruction; derived classes destroy what they own, then call the base.
    virtual void OnObjectDestroy();
    void MarkDestroyed() { m_Destroyed.store(true, std::memory_order_release); }

private:
    friend class Player;
    std::string m_Name;
    int m_InstanceId;
    std::atomic<bool> m_Destroyed{false};
    bool m_DestroyQueued = false;
};

// Creates an object owned by a shared pointer (the only way objects are made).
template <class T, class... A>
std::shared_ptr<T> MakeObject(A&&... args) {
    return std::make_shared<T>(std::forward<A>(args)...);
}

// A reference that reads as null once its object is destroyed or freed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {  // NOLINT: implicit like a plain reference
        if (object) {
            auto owner = static_cast<const Object*>(object)->weak_from_this().lock();
            if (!owner) throw std::logic_error("Engine::Ref of an object that no shared pointer owns");
            m_Ptr = std::shared_ptr<T>(owner, object);
        }
    }
    Ref(const std::shared_ptr<T>& object) : m_Ptr(object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : m_Ptr(other.Weak()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const std::shared_ptr<U>& object) : m_Ptr(std::shared_ptr<T>(object)) {}

    // The object, or nullptr when none, destroyed or freed. Valid for the current frame.
    T* Get() const {
        auto p = m_Ptr.lock();
        if (!p || static_cast<const Object*>(p.get())->IsDestroyed()) return nullptr;
        return p.get();
    }
    std::shared_ptr<T> Lock() const {
        auto p = m_Ptr.lock();
        if (!p || static_cast<const Object*>(p.get())->IsDestroyed()) return nullptr;
        return p;
    }
    T* operator->() const {
        T* p = Get();
        if (!p) throw NullReferenceException();
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsNull() const { return Get() == nullptr; }
    void Reset() { m_Ptr.reset(); }
    const std::weak_ptr<T>& Weak() const { return m_Ptr; }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        return Get() == other.Get();
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* other) const { return Get() == other; }

private:
    std::weak_ptr<T> m_Ptr;
};

// True when the object is absent or destroyed (the engine's "null" test for objects held by plain pointer).
inline bool IsNull(const Object* object) { return object == nullptr || object->IsDestroyed(); }

}  // namespace Engine
