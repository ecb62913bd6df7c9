#pragma once
// The base of every UI object: name, kind, visibility, position and size, sorting order, the parent component,
// the package item it was built from, and disposal. Objects are owned by shared pointers (children by their
// parent, the screens by the root or their creator); the parent link is a plain back pointer that the parent
// clears when the child leaves it. A disposed object has left its parent and is never shown again.
// Main thread only.
#include <memory>
#include <string>

#include "Engine/MathTypes.h"
#include "Engine/SceneObject.h"

namespace Engine::UI {

class UIComponent;
class UIPackage;
struct UIItemDescription;

enum class UIObjectKind { Component, Button, ProgressBar, Loader, Graph, Image, TextField, RichTextField, List };

// "component", "button", "progress bar", "loader", "graph", "image", "text field", "rich-text field", "list".
const char* ToString(UIObjectKind kind);

class UIObject : public std::enable_shared_from_this<UIObject> {
public:
    explicit UIObject(UIObjectKind kind) : m_Kind(kind) {}
    virtual ~UIObject();
    UIObject(const UIObject&) = delete;
    UIObject& operator=(const UIObject&) = delete;

    UIObjectKind Kind() const { return m_Kind; }
    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }

    bool Visible() const { return m_Visible; }
    void SetVisible(bool visible) { m_Visible = visible; }
    // Visible itself and every parent up to the top.
    bool VisibleInTree() const;

    float X() const { return m_X; }
    float Y() const { return m_Y; }
    void SetXY(float x, float y) {
        m_X = x;
        m_Y = y;
    }
    float Width() const { return m_Width; }
    float Height() const { return m_Height; }
    void SetSize(float width, float height) {
        m_Width = width;
        m_Height = height;
    }
    // Places the object at the top left of the toolkit's root and gives it the root's size.
    void MakeFullScreen();

    // Order among the root's children: higher draws later (on top); equal orders keep the order of adding.
    int SortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int order);

    UIComponent* Parent() const { return m_Parent; }
    void RemoveFromParent();

    // The package and item it was built from (nullptr for objects made in code), and the item's address.
    UIPackage* Package() const { return m_Package.get(); }
    const UIItemDescription* PackageItem() const { return m_Item; }
    std::string ResourceURL() const;

    // Leaves the parent and frees what the object holds; later calls do nothing.
    virtual void Dispose();
    bool IsDisposed() const { return m_Disposed; }

    // The object's path among its parents' children ("Alert/btnLeft"), for logs and errors.
    std::string Path() const;

    // The scene object that displays this UI object in the scene (its transform places it); nullptr when it has
    // none (the headless toolkit shows objects in the terminal, so only objects given one have it).
    SceneObject* DisplayObject() const { return m_DisplayObject.Get(); }
    void SetDisplayObject(SceneObject* object) { m_DisplayObject = Ref<SceneObject>(object); }
    // A point in this object's coordinates in the coordinates of the top of its tree, and back (positions add up
    // along the parents).
    Vector2 LocalToGlobal(Vector2 local) const;
    Vector2 GlobalToLocal(Vector2 global) const;

protected:
    friend class UIComponent;
    friend class UIPackage;
    void SetPackageItem(std::shared_ptr<UIPackage> package, const UIItemDescription* item) {
        m_Package = std::move(package);
        m_Item = item;
    }

private:
    UIObjectKind m_Kind;
    std::string m_Name;
    bool m_Visible = true;
    float m_X = 0, m_Y = 0, m_Width = 0, m_Height = 0;
    int m_SortingOrder = 0;
    UIComponent* m_Parent = nullptr;
    std::shared_ptr<UIPackage> m_Package;  // keeps the item's description alive
    const UIItemDescription* m_Item = nullptr;
    bool m_Disposed = false;
    Ref<SceneObject> m_DisplayObject;
};

}  // namespace Engine::UI
