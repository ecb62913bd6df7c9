#include "BuiltinAOT/Game/App/HotUpdateService/LoadingProgressHelper.h"

namespace ZK::Game {

float LoadingProgressHelper::CalcProgress(float startProgress, float progressWeight1, float progressWeight2,
                                          float progress) {
    // Each step is stored to a float so that no wider intermediate (or fused multiply-add) changes the result.
    volatile float scaled = progressWeight2 * progress;
    volatile float weighted = scaled * progressWeight1;
    volatile float result = weighted + startProgress;
    return result;
}

}  // namespace ZK::Game
