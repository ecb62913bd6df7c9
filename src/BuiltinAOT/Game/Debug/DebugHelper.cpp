/*
 * Declares the component's fields by name in one function that serves both loading and saving.
 */
#include "BuiltinAOT/Game/Debug/DebugHelper.h"

#include <array>

#include "Engine/Fields.h"

namespace ZK::Game {

void DebugHelper::DeclareFields(Engine::Fields& fields) {
    fields.Field("notchWidth", notchWidth);
    fields.Field("notchHeight", notchHeight);
    // The rectangle travels as four numbers.
    std::array<float, 4> rect{notchScreenRect.x, notchScreenRect.y, notchScreenRect.width, notchScreenRect.height};
    fields.Field("notchScreenRect", rect);
    // Copying back makes loaded numbers reach the rectangle; when saving, the array is unchanged
    // and this has no effect.
    notchScreenRect = Engine::Rect{rect[0], rect[1], rect[2], rect[3]};
}

}  // namespace ZK::Game
