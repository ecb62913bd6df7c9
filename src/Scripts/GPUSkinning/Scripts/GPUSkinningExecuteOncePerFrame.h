#pragma once
// A gate that lets work run once per engine frame in play mode (always outside play mode). Main thread only.
#include <cstdint>

class GPUSkinningExecuteOncePerFrame {
public:
    bool CanBeExecute() const;
    void MarkAsExecuted();
    int32_t FrameCount() const { return frameCount; }

private:
    int32_t frameCount = -1;
};
