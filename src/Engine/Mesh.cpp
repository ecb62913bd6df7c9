// Mesh streams.
#include "Engine/Mesh.h"

#include <stdexcept>
#include <string>

namespace Engine {

// Every channel is emptied in place, so m_UV keeps its three entries and channels 0 to 2 can still
// be read and set.
void Mesh::Clear() {
    m_Vertices.clear();
    m_Triangles.clear();
    for (auto& uv : m_UV) uv.clear();
    m_Colors.clear();
}

void Mesh::SetTriangles(std::vector<int> triangles) {
    if (triangles.size() % 3 != 0) throw std::invalid_argument("Mesh triangles must be a multiple of 3 indices");
    // Indices are checked against the current vertices, so vertices must be set first; a throw
    // leaves the old triangles in place.
    for (int index : triangles)
        if (index < 0 || index >= VertexCount())
            throw std::invalid_argument("Mesh triangle index " + std::to_string(index) + " is out of bounds of " +
                                        std::to_string(VertexCount()) + " vertices");
    m_Triangles = std::move(triangles);
}

}  // namespace Engine
