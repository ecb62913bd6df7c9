/*
 * Keeps a bar's value within zero and a positive, finite maximum.
 */
#include "Engine/UI/UIProgressBar.h"

#include <algorithm>
#include <cmath>

#include "Engine/UI/UIPackageDescription.h"

namespace Engine::UI {

void UIProgressBar::ConstructFromXML(const UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    // The maximum goes first: a value of 150 with maximum 200 would otherwise be clamped to the
    // initial 100.
    SetMax(xml.max);
    SetValue(xml.value);
}

void UIProgressBar::SetValue(double value) {
    if (std::isnan(value)) value = 0;
    m_Value = std::clamp(value, 0.0, m_Max);
}

void UIProgressBar::SetMax(double max) {
    m_Max = (std::isfinite(max) && max > 0) ? max : 100;
    m_Value = std::clamp(m_Value, 0.0, m_Max);
}

}  // namespace Engine::UI
