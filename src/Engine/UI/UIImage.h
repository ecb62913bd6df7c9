#pragma once
// An image child of a component: shows one image item of its package (or nothing). Main thread only.
#include <string>

#include "Engine/UI/UIObject.h"

namespace Engine::UI {

class UIImage : public UIObject {
public:
    UIImage() : UIObject(UIObjectKind::Image) {}
    const std::string& ItemName() const { return m_ItemName; }
    void SetItemName(std::string name) { m_ItemName = std::move(name); }

private:
    std::string m_ItemName;
};

}  // namespace Engine::UI
