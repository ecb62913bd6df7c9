#include "BuiltinAOT/Game/GlenmarkAOTHints/GlenmarkAOTHints.h"

#include <cstdint>
#include <vector>

#include "BuiltinAOT/Game/GlenmarkAOTHints/GlenmarkVertex.h"

// The vertex and index buffers of the game's meshes are contiguous arrays of these records. Compiled code
// needs no hint to exist at run time; the explicit instantiations keep every container operation of these
// element types in the library, as the game code's build expects.
template class std::vector<Norvane::Glenmark3::GlenmarkLineVertex>;
template class std::vector<Norvane::Glenmark3::GlenmarkPlaceVertex>;
template class std::vector<std::uint16_t>;
template class std::vector<std::int32_t>;

namespace ZK::Game {
namespace {

// Create, write, read, resize, clear: the operations the mesh builders perform on their buffers.
template <class T>
void Touch() {
    std::vector<T> list;
    list.reserve(4);
    list.push_back(T{});
    list.resize(2);
    list[1] = list[0];
    list.clear();
    list.shrink_to_fit();
}

}  // namespace

void GlenmarkAOTHints::EnsureNativeContainerAOT_LineVertex() { Touch<Norvane::Glenmark3::GlenmarkLineVertex>(); }
void GlenmarkAOTHints::EnsureNativeContainerAOT_PlaceVertex() { Touch<Norvane::Glenmark3::GlenmarkPlaceVertex>(); }
void GlenmarkAOTHints::EnsureNativeContainerAOT_Ushort() { Touch<std::uint16_t>(); }
void GlenmarkAOTHints::EnsureNativeContainerAOT_Int() { Touch<std::int32_t>(); }

}  // namespace ZK::Game
