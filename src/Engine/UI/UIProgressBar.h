#pragma once
// A progress bar: a component with a value between 0 and a maximum (100 unless the item says otherwise). Values
// are kept as given within [0, max]; NaN reads as 0. Main thread only.
#include "Engine/UI/UIComponent.h"

namespace Engine::UI {

class UIProgressBar : public UIComponent {
public:
    UIProgressBar() : UIComponent(UIObjectKind::ProgressBar) {}

    void ConstructFromXML(const UIItemDescription& xml) override;

    double Value() const { return m_Value; }
    void SetValue(double value);
    double Max() const { return m_Max; }
    void SetMax(double max);

private:
    double m_Value = 0;
    double m_Max = 100;
};

}  // namespace Engine::UI
