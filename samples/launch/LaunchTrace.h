#pragma once
// A trace of the launch for the launch benchmark (bench/launch.cpp): one line on standard output, flushed at
// once, for every change of the current procedure ("[trace] frame F ms T procedure NAME"), for every engine log
// line written on the main thread ("[trace] frame F ms T log TEXT", cut to one line) and, when the game's entry
// procedure becomes current, the process's CPU time so far ("[trace] frame F ms T cpu MS"). T is the wall time
// since the trace was created (the player's first frame), F the frame count. Off the main thread log lines are
// not traced. Main thread only, apart from the log subscription, which runs on the thread that logs.
#include <atomic>
#include <string>

#include "Engine/Component.h"
#include "Engine/Task.h"

namespace Samples {

class LaunchTrace final : public Engine::ScriptComponent {
public:
    LaunchTrace();
    ~LaunchTrace() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    void Trace(const std::string& what) const;
    void CheckProcedure();
    Engine::Task<> WatchEndOfFrame();

    int m_LogToken = 0;
    std::string m_Procedure;
    double m_Start = 0;
};

}  // namespace Samples
