#pragma once
// Time of the player: scaled and unscaled frame times, time scale, frame count and real time since start-up.
// The clock is replaceable so that tests drive time by hand.
#include <chrono>
#include <cstdint>

namespace Engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary origin; never decreases.
    virtual double Now() const = 0;
};

class SteadyClock final : public Clock {
public:
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    double Now() const override { return m_Now; }
    void Advance(double seconds) { m_Now += seconds; }
    void Set(double seconds) { m_Now = seconds; }

private:
    double m_Now = 0;
};

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    double time = 0;
    double unscaledTime = 0;
    int frameCount = 0;
    double startReal = 0;
    double lastFrameReal = 0;
};

// Static view of the running player's time (main thread), like the engine's own time class.
class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float TimeScale();
    static void SetTimeScale(float scale);
    static int FrameCount();
    // Scaled time since start-up at the beginning of this frame.
    static double CurrentTime();
    static double UnscaledTime();
    // Real time since start-up, read from the clock at the call.
    static float RealtimeSinceStartup();
    static double RealtimeSinceStartupAsDouble();
};

}  // namespace Engine
