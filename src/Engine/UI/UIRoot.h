#pragma once
// The toolkit's root: the screens on top of the game, kept in sorting order (higher on top; equal orders in the
// order of adding), and the content scale that maps a design size onto the screen. Its size is the screen's in
// design units. Owned by the toolkit; main thread only.
#include "Engine/UI/UIComponent.h"

namespace Engine::UI {

enum class UIScreenMatchMode { MatchWidthOrHeight, MatchWidth, MatchHeight };

class UIRoot : public UIComponent {
public:
    UIRoot();

    // Adds the child among the others by its sorting order.
    void AddChild(std::shared_ptr<UIObject> child) override;

    // Maps the design size onto the current screen: MatchWidthOrHeight scales by the smaller of the two ratios.
    void SetContentScaleFactor(int designWidth, int designHeight,
                               UIScreenMatchMode mode = UIScreenMatchMode::MatchWidthOrHeight);
    float ContentScaleFactor() const { return m_Scale; }
    // Reads the screen size again (after a resolution change).
    void ApplyScreenSize();

protected:
    void OnChildSortingOrderChanged(UIObject& child) override;

private:
    int m_DesignWidth = 0, m_DesignHeight = 0;
    UIScreenMatchMode m_Mode = UIScreenMatchMode::MatchWidthOrHeight;
    float m_Scale = 1;
};

}  // namespace Engine::UI
