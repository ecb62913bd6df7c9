#include "Engine/UI/UIComponent.h"

#include <algorithm>

#include "Engine/JsonValue.h"
#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIGraph.h"
#include "Engine/UI/UIImage.h"
#include "Engine/UI/UIList.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UIPackage.h"
#include "Engine/UI/UIProgressBar.h"
#include "Engine/UI/UIRichTextField.h"

namespace Engine::UI {

// A child may be held elsewhere and outlive this component, so its link back is cleared rather
// than left dangling.
UIComponent::~UIComponent() {
    for (auto& child : m_Children) child->m_Parent = nullptr;
}

namespace {

std::shared_ptr<UIObject> MakeChild(UIPackage& package, const UIChildDescription& c) {
    if (c.type == "item") {
        auto object = package.CreateObject(c.item);
        if (c.title)
            if (auto* button = dynamic_cast<UIButton*>(object.get())) button->SetTitle(*c.title);
        if (auto* bar = dynamic_cast<UIProgressBar*>(object.get())) {
            if (c.max) bar->SetMax(*c.max);
            if (c.value) bar->SetValue(*c.value);
        }
        return object;
    }
    if (c.type == "graph") return std::make_shared<UIGraph>();
    if (c.type == "list") return std::make_shared<UIList>();
    if (c.type == "image") {
        auto image = std::make_shared<UIImage>();
        if (const UIItemDescription* item = package.FindItem(c.item)) image->SetItemName(item->name);
        return image;
    }
    if (c.type == "loader") {
        auto loader = std::make_shared<UILoader>();
        if (!c.url.empty()) loader->SetURL(c.url.rfind("ui://", 0) == 0 ? c.url : "ui://" + package.Name() + "/" + c.url);
        return loader;
    }
    // Every type not handled above ends up as a text field, an unrecognised one included.
    std::shared_ptr<UITextField> field =
        c.type == "richtext" ? std::make_shared<UIRichTextField>() : std::make_shared<UITextField>();
    UITextFormat format;
    format.font = c.font;
    format.size = c.fontSize;
    format.bold = c.bold;
    field->SetTextFormat(format);
    field->SetText(c.text);
    return field;
}

}  // namespace

void UIComponent::ConstructFromXML(const UIItemDescription& xml) {
    UIPackage* package = Package();
    if (!package)
        throw UIError(UIErrorKind::UnknownPackage,
                      "component '" + QuoteOutside(Name()) + "' has no package to build from");
    for (auto& c : xml.controllers) m_Controllers.push_back(std::make_unique<UIController>(c.name, c.pages, c.selected));
    for (auto& t : xml.transitions) m_Transitions.push_back(std::make_unique<UITransition>(t.name));
    for (auto& c : xml.children) {
        std::shared_ptr<UIObject> child = MakeChild(*package, c);
        child->SetName(c.name);
        child->SetVisible(c.visible);
        child->SetXY(c.x, c.y);
        if (c.width > 0 || c.height > 0) child->SetSize(c.width, c.height);
        AddChild(std::move(child));
    }
}

UIObject* UIComponent::GetChildAt(int index) const {
    // Checked while still signed, since the cast below would turn -1 into a huge index.
    if (index < 0 || index >= NumChildren())
        throw UIError(UIErrorKind::IndexOutOfRange, Describe() + ": no child at index " + std::to_string(index));
    return m_Children[static_cast<size_t>(index)].get();
}

UIObject* UIComponent::GetChild(const std::string& name) const {
    for (auto& c : m_Children)
        if (c->Name() == name) return c.get();
    return nullptr;
}

void UIComponent::AddChild(std::shared_ptr<UIObject> child) {
    if (!child || child.get() == this) return;
    // A child already in this component is detached too, so adding A to A, B, C gives B, C, A.
    if (child->m_Parent) child->m_Parent->DetachChild(child.get());
    child->m_Parent = this;
    m_Children.push_back(std::move(child));
}

bool UIComponent::RemoveChild(UIObject* child) {
    if (!child || child->m_Parent != this) return false;
    DetachChild(child);
    return true;
}

void UIComponent::DetachChild(UIObject* child) {
    auto it = std::find_if(m_Children.begin(), m_Children.end(), [&](auto& c) { return c.get() == child; });
    if (it == m_Children.end()) return;
    auto keep = *it;  // the child lives on in its caller's hands
    // The list may hold the last reference besides `keep`, and the child's link is still to be
    // written after the erase.
    m_Children.erase(it);
    child->m_Parent = nullptr;
}

UIController* UIComponent::GetControllerAt(int index) const {
    if (index < 0 || index >= NumControllers())
        throw UIError(UIErrorKind::IndexOutOfRange, Describe() + ": no controller at index " + std::to_string(index));
    return m_Controllers[static_cast<size_t>(index)].get();
}

UIController* UIComponent::GetController(const std::string& name) const {
    for (auto& c : m_Controllers)
        if (c->Name() == name) return c.get();
    return nullptr;
}

UITransition* UIComponent::GetTransitionAt(int index) const {
    if (index < 0 || index >= NumTransitions())
        throw UIError(UIErrorKind::IndexOutOfRange, Describe() + ": no transition at index " + std::to_string(index));
    return m_Transitions[static_cast<size_t>(index)].get();
}

UITransition* UIComponent::GetTransition(const std::string& name) const {
    for (auto& t : m_Transitions)
        if (t->Name() == name) return t.get();
    return nullptr;
}

void UIComponent::Dispose() {
    if (IsDisposed()) return;
    auto keep = weak_from_this().lock();
    // Each child's disposal takes it out of m_Children, so the loop must run over a copy.
    auto children = m_Children;
    for (auto& c : children) c->Dispose();
    m_Children.clear();
    for (auto& t : m_Transitions) t->Stop();
    UIObject::Dispose();
}

std::string UIComponent::Describe() const {
    if (const UIItemDescription* item = PackageItem())
        return "item '" + QuoteOutside(item->name) + "' (" + QuoteOutside(ResourceURL()) + ")";
    return "component '" + QuoteOutside(Path(), 4 * kQuoteChars) + "'";
}

void UIComponent::FailWrongKind(int index, const UIObject& child, const char* expected) const {
    throw UIError(UIErrorKind::WrongKind, Describe() + ": child " + std::to_string(index) + " '" +
                                              QuoteOutside(child.Name()) + "' is a " + ToString(child.Kind()) +
                                              ", not a " + expected);
}

}  // namespace Engine::UI
