// The once-per-frame gate over the player's frame counter.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningExecuteOncePerFrame.h"

#include "Engine/Application.h"
#include "Engine/Time.h"

// After MarkAsExecuted this answers false in play mode until the engine's frame count moves on;
// frameCount starts at -1, before any mark is made.
bool GPUSkinningExecuteOncePerFrame::CanBeExecute() const {
    if (!Engine::Application::IsPlaying()) return true;
    return frameCount != Engine::Time::FrameCount();
}

void GPUSkinningExecuteOncePerFrame::MarkAsExecuted() {
    if (Engine::Application::IsPlaying()) frameCount = Engine::Time::FrameCount();
}
