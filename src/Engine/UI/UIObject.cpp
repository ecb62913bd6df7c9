/*
 * Implements what UI objects share through the parent chain. Visibility, coordinates and paths are
 * worked out by walking up the chain on each call, so there is no cached value to refresh when an
 * object moves. A new sorting order or a removal is passed to the parent, which holds the list of
 * children.
 */
#include "Engine/UI/UIObject.h"

#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIPackage.h"
#include "Engine/UI/UIRoot.h"
#include "Engine/UI/UIToolkit.h"

namespace Engine::UI {

const char* ToString(UIObjectKind kind) {
    switch (kind) {
        case UIObjectKind::Component: return "component";
        case UIObjectKind::Button: return "button";
        case UIObjectKind::ProgressBar: return "progress bar";
        case UIObjectKind::Loader: return "loader";
        case UIObjectKind::Graph: return "graph";
        case UIObjectKind::Image: return "image";
        case UIObjectKind::TextField: return "text field";
        case UIObjectKind::RichTextField: return "rich-text field";
        case UIObjectKind::List: return "list";
    }
    return "object";
}

UIObject::~UIObject() = default;

bool UIObject::VisibleInTree() const {
    for (const UIObject* o = this; o; o = o->m_Parent)
        if (!o->m_Visible) return false;
    return true;
}

void UIObject::MakeFullScreen() {
    // The size is copied once; a later change of the root's size does not reach this object.
    UIRoot& root = UIToolkit::Current().Root();
    m_X = 0;
    m_Y = 0;
    m_Width = root.Width();
    m_Height = root.Height();
}

void UIObject::SetSortingOrder(int order) {
    if (order == m_SortingOrder) return;
    m_SortingOrder = order;
    if (m_Parent) m_Parent->OnChildSortingOrderChanged(*this);
}

void UIObject::RemoveFromParent() {
    if (m_Parent) m_Parent->RemoveChild(this);
}

std::string UIObject::ResourceURL() const {
    if (!m_Package || !m_Item) return "";
    return "ui://" + m_Package->Id() + m_Item->id;
}

void UIObject::Dispose() {
    if (m_Disposed) return;
    // Set before leaving the parent, so a nested call returns at once.
    m_Disposed = true;
    auto keep = weak_from_this().lock();  // the parent may hold the last reference
    RemoveFromParent();
}

Vector2 UIObject::LocalToGlobal(Vector2 local) const {
    Vector2 p = local;
    // For an object at (10, 5) in a topmost parent at (100, 50), the point (1, 2) becomes (111,
    // 57).
    for (const UIObject* o = this; o; o = o->m_Parent) p = p + Vector2{o->m_X, o->m_Y};
    return p;
}

Vector2 UIObject::GlobalToLocal(Vector2 global) const {
    Vector2 offset = LocalToGlobal({0, 0});
    return global - offset;
}

std::string UIObject::Path() const {
    std::string path = m_Name;
    // The topmost ancestor is left out: "btnLeft" in "Alert" in the root gives "Alert/btnLeft".
    for (const UIObject* o = m_Parent; o && o->m_Parent; o = o->m_Parent) path = o->m_Name + "/" + path;
    return path;
}

}  // namespace Engine::UI
