#pragma once
// One material variant of a GPU-skinning resources object with its once-per-frame gate. The resources own the
// material copy. Main thread only.
#include <memory>

#include "Engine/Material.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningExecuteOncePerFrame.h"

struct GPUSkinningMaterial {
    std::shared_ptr<Engine::Material> material;
    GPUSkinningExecuteOncePerFrame executeOncePerFrame;
};
