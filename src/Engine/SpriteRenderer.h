#pragma once
// A renderer that draws one sprite. Main thread only.
#include "Engine/Renderer.h"
#include "Engine/Sprite.h"

namespace Engine {

class SpriteRenderer : public Renderer {
public:
    Sprite* GetSprite() const { return m_Sprite.Get(); }
    void SetSprite(Sprite* sprite) { m_Sprite = Ref<Sprite>(sprite); }

private:
    Ref<Sprite> m_Sprite;
};

}  // namespace Engine
