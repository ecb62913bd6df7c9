#pragma once
// The loading bar's milestones during the launch (32-bit floats, 0 to 1) and the weighting formula the game code
// uses to map a step's own progress into a share of the bar. Pure; any thread.
namespace ZK::Game {

class LoadingProgressHelper {
public:
    static constexpr float InitResourceOk = 0.05f;  // resource manager ready
    static constexpr float CheckVersionOk = 0.1f;   // version check done
    static constexpr float LoadDllsOk = 0.3f;       // hot-update assemblies loaded
    static constexpr float LoadLuaOk = 0.6f;        // scripts loaded

    // (progressWeight2 * progress) * progressWeight1 + startProgress, in 32-bit floats in that order.
    static float CalcProgress(float startProgress, float progressWeight1, float progressWeight2, float progress);
};

}  // namespace ZK::Game
