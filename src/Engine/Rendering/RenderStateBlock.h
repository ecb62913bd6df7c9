/*
 * Defines comparable value records for the depth and stencil settings of a draw. A
 * RenderStateBlock holds both states next to a mask, built with operator| and tested with HasFlag,
 * that tells which of them apply. Filling in a state does not set its bit, so the two must be
 * changed together.
 */
#pragma once
// Depth and stencil states a draw may override, with the mask of what it overrides. Plain values.
#include <cstdint>

namespace Engine {

enum class CompareFunction : int {
    Disabled = 0, Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7,
    Always = 8,
};

enum class StencilOp : int {
    Keep = 0, Zero = 1, Replace = 2, IncrementSaturate = 3, DecrementSaturate = 4, Invert = 5, IncrementWrap = 6,
    DecrementWrap = 7,
};

// Each value is its own bit, so they combine: Depth | Stencil is 4 | 8 = 12. Blend and Raster have
// no matching state in RenderStateBlock.
enum class RenderStateMask : int { Nothing = 0, Blend = 1, Raster = 2, Depth = 4, Stencil = 8 };

constexpr RenderStateMask operator|(RenderStateMask a, RenderStateMask b) {
    return static_cast<RenderStateMask>(static_cast<int>(a) | static_cast<int>(b));
}
// One common bit is enough: Depth tested against Depth | Stencil gives 4 & 12 = 4, so true.
// Testing for Nothing is always false.
constexpr bool HasFlag(RenderStateMask mask, RenderStateMask flag) {
    return (static_cast<int>(mask) & static_cast<int>(flag)) != 0;
}

struct DepthState {
    bool writeEnabled = true;
    CompareFunction compareFunction = CompareFunction::LessEqual;
    bool operator==(const DepthState&) const = default;
};

struct StencilState {
    bool enabled = true;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    // Together with the three Keep operations, this default lets every fragment pass and leaves
    // the stencil buffer unchanged.
    CompareFunction compareFunction = CompareFunction::Always;
    StencilOp passOperation = StencilOp::Keep;
    StencilOp failOperation = StencilOp::Keep;
    StencilOp zFailOperation = StencilOp::Keep;
    bool operator==(const StencilState&) const = default;
    static StencilState Default() { return {}; }
};

struct RenderStateBlock {
    RenderStateMask mask = RenderStateMask::Nothing;
    DepthState depthState;
    StencilState stencilState;
    int stencilReference = 0;
    // Compares all fields, even states the mask leaves out, so two blocks that override nothing
    // can still differ.
    bool operator==(const RenderStateBlock&) const = default;
};

// The editor-set stencil override record: off by default.
struct StencilStateData {
    bool overrideStencilState = false;
    int stencilReference = 0;
    CompareFunction stencilCompareFunction = CompareFunction::Always;
    StencilOp passOperation = StencilOp::Keep;
    StencilOp failOperation = StencilOp::Keep;
    StencilOp zFailOperation = StencilOp::Keep;
};

}  // namespace Engine
