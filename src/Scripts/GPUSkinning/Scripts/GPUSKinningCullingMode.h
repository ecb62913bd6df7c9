#pragma once
// What a GPU-skinning player does while it is outside the camera's view.
enum class GPUSKinningCullingMode : int { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };
