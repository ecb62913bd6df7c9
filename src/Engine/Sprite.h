#pragma once
// A sprite: a rectangle of a texture (in pixels) with a pivot (normalised, 0..1 from the rectangle's corner).
#include <memory>

#include "Engine/MathTypes.h"
#include "Engine/Object.h"
#include "Engine/Texture.h"

namespace Engine {

class Sprite : public Object {
public:
    Sprite() = default;
    // A rectangle that does not lie inside the texture throws std::invalid_argument, as the engine refuses it.
    static std::shared_ptr<Sprite> Create(Texture* texture, Rect rect, Vector2 pivot);

    Texture* GetTexture() const { return m_Texture.Get(); }
    Rect GetRect() const { return m_Rect; }
    Vector2 Pivot() const { return m_Pivot; }

private:
    Ref<Texture> m_Texture;
    Rect m_Rect{};
    Vector2 m_Pivot{};
};

}  // namespace Engine
