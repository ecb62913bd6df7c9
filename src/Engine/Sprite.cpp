/*
 * Builds a sprite from a texture, checking the texture and the rectangle before any object is
 * made, so a refused call creates nothing.
 */
#include "Engine/Sprite.h"

#include <stdexcept>

namespace Engine {

std::shared_ptr<Sprite> Sprite::Create(Texture* texture, Rect rect, Vector2 pivot) {
    if (IsNull(texture)) throw NullReferenceException("Sprite.Create: texture is null");
    // Edges may touch the border: on a texture 64 wide, x 0 with width 64 passes and x 1 with
    // width 64 throws.
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 || rect.xMax() > texture->Width() ||
        rect.yMax() > texture->Height())
        throw std::invalid_argument("Could not create sprite: the rectangle lies outside the texture");
    auto sprite = MakeObject<Sprite>();
    sprite->SetName(texture->Name());
    sprite->m_Texture = texture;
    sprite->m_Rect = rect;
    sprite->m_Pivot = pivot;
    return sprite;
}

}  // namespace Engine
