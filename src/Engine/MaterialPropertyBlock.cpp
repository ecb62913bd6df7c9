// Property ids.
#include "Engine/MaterialPropertyBlock.h"

#include <zlib.h>

namespace Engine {

int MaterialPropertyBlock::PropertyToID(const std::string& name) {
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    // The cast to int keeps all 32 bits, so an id with the top bit set is negative.
    return static_cast<int>(static_cast<uint32_t>(crc));
}

}  // namespace Engine
