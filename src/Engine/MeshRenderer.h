#pragma once
// A renderer that draws a mesh (the mesh comes from the object's mesh data; the player only keeps the values).
// Main thread only.
#include "Engine/Renderer.h"

namespace Engine {

class MeshRenderer : public Renderer {};

}  // namespace Engine
