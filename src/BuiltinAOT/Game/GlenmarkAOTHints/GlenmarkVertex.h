#pragma once
// Mesh vertex records of the game's line and place meshes, laid out exactly as they are uploaded into vertex
// buffers (the game's shaders expect these layouts).
#include <cstddef>
#include <cstdint>

namespace Norvane::Glenmark3 {

struct GlenmarkLineVertex {
    float Position[3];  // x, y, z
    float UV[2];        // u, v
};

struct GlenmarkPlaceVertex {
    float Position[3];  // x, y, z
    uint8_t R;
    uint8_t G;
    uint8_t B;
    uint8_t A;
};

static_assert(sizeof(GlenmarkLineVertex) == 20 && offsetof(GlenmarkLineVertex, UV) == 12);
static_assert(sizeof(GlenmarkPlaceVertex) == 16 && offsetof(GlenmarkPlaceVertex, R) == 12 &&
              offsetof(GlenmarkPlaceVertex, G) == 13 && offsetof(GlenmarkPlaceVertex, B) == 14 &&
              offsetof(GlenmarkPlaceVertex, A) == 15);

}  // namespace Norvane::Glenmark3
