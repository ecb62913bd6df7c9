#pragma once
// A component: a UI object with children, controllers and transitions. Built from a package item, its
// ConstructFromXML builds the children, controllers and transitions the item describes, in the item's order;
// classes registered for the item override it, call it first, then bind fields by index with ChildAt<T>, which
// checks the child's kind. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Engine/UI/UIController.h"
#include "Engine/UI/UIError.h"
#include "Engine/UI/UIObject.h"
#include "Engine/UI/UITransition.h"

namespace Engine::UI {

struct UIItemDescription;

class UIComponent : public UIObject {
public:
    UIComponent() : UIObject(UIObjectKind::Component) {}
    ~UIComponent() override;

    // The toolkit's own construction from the item's description (the package must be set).
    virtual void ConstructFromXML(const UIItemDescription& xml);

    int NumChildren() const { return static_cast<int>(m_Children.size()); }
    // The child at the index; throws UIError(IndexOutOfRange).
    UIObject* GetChildAt(int index) const;
    // The first child of that name, or nullptr.
    UIObject* GetChild(const std::string& name) const;
    const std::vector<std::shared_ptr<UIObject>>& Children() const { return m_Children; }
    // Adds (or moves) the child to the end; a child that has another parent leaves it first.
    virtual void AddChild(std::shared_ptr<UIObject> child);
    // Removes the child (not disposed); false when it is not a child of this component.
    bool RemoveChild(UIObject* child);

    int NumControllers() const { return static_cast<int>(m_Controllers.size()); }
    UIController* GetControllerAt(int index) const;
    UIController* GetController(const std::string& name) const;
    int NumTransitions() const { return static_cast<int>(m_Transitions.size()); }
    UITransition* GetTransitionAt(int index) const;
    UITransition* GetTransition(const std::string& name) const;

    // The child at the index as T; throws UIError(WrongKind) naming the item, the index and `expected` when it is
    // of another class, and UIError(IndexOutOfRange) when there is no such child.
    template <class T>
    T* ChildAt(int index, const char* expected) const {
        UIObject* child = GetChildAt(index);
        if (auto* t = dynamic_cast<T*>(child)) return t;
        FailWrongKind(index, *child, expected);
    }

    void Dispose() override;

protected:
    explicit UIComponent(UIObjectKind kind) : UIObject(kind) {}
    // "item 'Alert' (ui://...)" or the component's path, for errors (names from the description quoted cut).
    std::string Describe() const;
    [[noreturn]] void FailWrongKind(int index, const UIObject& child, const char* expected) const;
    // Orders a child whose sorting order changed (the root keeps its children sorted).
    virtual void OnChildSortingOrderChanged(UIObject&) {}
    friend class UIObject;
    void DetachChild(UIObject* child);

    std::vector<std::shared_ptr<UIObject>> m_Children;
    std::vector<std::unique_ptr<UIController>> m_Controllers;
    std::vector<std::unique_ptr<UITransition>> m_Transitions;
};

}  // namespace Engine::UI
