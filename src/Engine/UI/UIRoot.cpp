/*
 * Keeps the root's children in sorting order and derives its size from the screen and the design
 * size. Adding a child and changing its order share one routine, which takes the child out and
 * puts it back in place.
 */
#include "Engine/UI/UIRoot.h"

#include <algorithm>

#include "Engine/Application.h"
#include "Engine/Player.h"

namespace Engine::UI {

UIRoot::UIRoot() {
    SetName("Root");
    ApplyScreenSize();
}

void UIRoot::AddChild(std::shared_ptr<UIObject> child) {
    if (!child) return;
    // Taken before the move empties `child`; it identifies the child afterwards.
    UIObject* raw = child.get();
    UIComponent::AddChild(std::move(child));
    OnChildSortingOrderChanged(*raw);
}

void UIRoot::OnChildSortingOrderChanged(UIObject& child) {
    auto it = std::find_if(m_Children.begin(), m_Children.end(), [&](auto& c) { return c.get() == &child; });
    if (it == m_Children.end()) return;
    // This copy keeps the child alive while it is out of the list.
    auto moved = *it;
    m_Children.erase(it);
    // After every child of the same or a lower order: equal orders keep the order of adding.
    auto at = std::find_if(m_Children.begin(), m_Children.end(),
                           [&](auto& c) { return c->SortingOrder() > moved->SortingOrder(); });
    m_Children.insert(at, std::move(moved));
}

void UIRoot::SetContentScaleFactor(int designWidth, int designHeight, UIScreenMatchMode mode) {
    m_DesignWidth = designWidth;
    m_DesignHeight = designHeight;
    m_Mode = mode;
    ApplyScreenSize();
}

void UIRoot::ApplyScreenSize() {
    float w = 1920, h = 1080;
    // Without a running player 1920x1080 is assumed.
    if (Player::Current()) {
        w = static_cast<float>(Screen::Width());
        h = static_cast<float>(Screen::Height());
    }
    m_Scale = 1;
    if (m_DesignWidth > 0 && m_DesignHeight > 0 && w > 0 && h > 0) {
        float sx = w / static_cast<float>(m_DesignWidth), sy = h / static_cast<float>(m_DesignHeight);
        switch (m_Mode) {
            case UIScreenMatchMode::MatchWidthOrHeight: m_Scale = std::min(sx, sy); break;
            case UIScreenMatchMode::MatchWidth: m_Scale = sx; break;
            case UIScreenMatchMode::MatchHeight: m_Scale = sy; break;
        }
    }
    // Screen 1920x1080 and design 960x720 give ratios 2 and 1.5; the smaller makes the size
    // 1280x720.
    SetSize(w / m_Scale, h / m_Scale);
}

}  // namespace Engine::UI
