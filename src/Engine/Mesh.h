#pragma once
// A mesh: its vertex streams (positions, three texture-coordinate channels, colours) and triangle indices.
// Setting a stream replaces it; `Clear` empties every stream. Main thread only. Triangle indices that point
// past the vertices are refused with std::invalid_argument, as the engine refuses them.
#include <cstdint>
#include <vector>

#include "Engine/MathTypes.h"
#include "Engine/Object.h"

namespace Engine {

class Mesh : public Object {
public:
    using Object::Object;

    void Clear();
    const std::vector<Vector3>& Vertices() const { return m_Vertices; }
    void SetVertices(std::vector<Vector3> vertices) { m_Vertices = std::move(vertices); }
    const std::vector<int>& Triangles() const { return m_Triangles; }
    void SetTriangles(std::vector<int> triangles);
    // Texture coordinates of channel 0, 1 or 2 (uv, uv2, uv3); other channels throw std::out_of_range.
    const std::vector<Vector2>& UV(int channel = 0) const { return m_UV.at(static_cast<size_t>(channel)); }
    void SetUVs(int channel, std::vector<Vector2> uvs) { m_UV.at(static_cast<size_t>(channel)) = std::move(uvs); }
    const std::vector<Color>& Colors() const { return m_Colors; }
    void SetColors(std::vector<Color> colors) { m_Colors = std::move(colors); }
    int VertexCount() const { return static_cast<int>(m_Vertices.size()); }

private:
    std::vector<Vector3> m_Vertices;
    std::vector<int> m_Triangles;
    std::vector<std::vector<Vector2>> m_UV = std::vector<std::vector<Vector2>>(3);
    std::vector<Color> m_Colors;
};

}  // namespace Engine
