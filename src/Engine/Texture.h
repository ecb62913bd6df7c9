#pragma once
// A texture asset: its name, identity and size in pixels.
#include "Engine/Object.h"

namespace Engine {

class Texture : public Object {
public:
    using Object::Object;
    Texture(std::string name, int width, int height) : Object(std::move(name)), m_Width(width), m_Height(height) {}
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

private:
    int m_Width = 0;
    int m_Height = 0;
};

}  // namespace Engine
