#pragma once
// A list: a component whose children are the list's entries, added in code. Main thread only.
#include "Engine/UI/UIComponent.h"

namespace Engine::UI {

class UIList : public UIComponent {
public:
    UIList() : UIComponent(UIObjectKind::List) {}
};

}  // namespace Engine::UI
