#pragma once
// A transition (an animation of a component's children) by name. Headless: playing only records that it plays
// and how often it was started; Stop ends it. Main thread.
#include <string>

namespace Engine::UI {

class UITransition {
public:
    explicit UITransition(std::string name) : m_Name(std::move(name)) {}

    const std::string& Name() const { return m_Name; }
    // Starts the transition; `times` below 0 repeats it until stopped.
    void Play(int times = 1) {
        m_Playing = true;
        m_Times = times;
        ++m_PlayCount;
    }
    void Stop() { m_Playing = false; }
    bool IsPlaying() const { return m_Playing; }
    int Times() const { return m_Times; }
    int PlayCount() const { return m_PlayCount; }

private:
    std::string m_Name;
    bool m_Playing = false;
    int m_Times = 1;
    int m_PlayCount = 0;
};

}  // namespace Engine::UI
