// Animator states by hash.
#include "Engine/Animator.h"

#include <zlib.h>

namespace Engine {

int Animator::StringToHash(const std::string& name) {
    // The 32 bits are kept and only read as signed, so hashes above 0x7FFFFFFF turn negative:
    // "123456789" gives 0xCBF43926, returned as -873187034.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    return static_cast<int>(static_cast<uint32_t>(crc));
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    if (!HasState(layer, stateHash)) return;
    // Overwrites the layer's entry, so playing the current state again restarts it at
    // normalizedTime.
    m_Playing[layer] = {stateHash, normalizedTime};
}

Animator::Playing Animator::CurrentState(int layer) const {
    auto it = m_Playing.find(layer);
    return it == m_Playing.end() ? Playing{} : it->second;
}

}  // namespace Engine
