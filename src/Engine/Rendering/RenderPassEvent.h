#pragma once
// When a render pass runs within a camera's frame: an ordering number, earlier numbers first. Values between
// the named ones are allowed and run in numeric order.
namespace Engine {

enum class RenderPassEvent : int {
    BeforeRendering = 0,
    BeforeRenderingPrePasses = 150,
    AfterRenderingOpaques = 300,
    AfterRendering = 1000,
};

}  // namespace Engine
