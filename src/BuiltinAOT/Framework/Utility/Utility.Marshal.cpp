/*
 * Manages the shared native block that the marshalling templates copy through: allocated on
 * demand, replaced when too small, kept until freed.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Marshal.h"

#include <cstdlib>
#include <new>

namespace ZK::FW::Utility {

uint8_t* Marshal::s_CachedHGlobalPtr = nullptr;
int Marshal::s_CachedHGlobalSize = 0;

void Marshal::EnsureCachedHGlobalSize(int ensureSize) {
    if (ensureSize < 0) throw std::runtime_error("Ensure size is invalid.");
    if (s_CachedHGlobalPtr && s_CachedHGlobalSize >= ensureSize) return;
    // Freeing first leaves a null pointer and size 0 if the allocation below throws.
    FreeCachedHGlobal();
    // 1 and 4096 both give 4096, 4097 gives 8192; 0 gives 0, for which one byte is still
    // allocated.
    int size = (ensureSize - 1 + BlockSize) / BlockSize * BlockSize;
    // Zero-filled, so bytes past a smaller structure never carry what an earlier one left.
    s_CachedHGlobalPtr = static_cast<uint8_t*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
    if (!s_CachedHGlobalPtr) throw std::bad_alloc();
    s_CachedHGlobalSize = size;
}

void Marshal::FreeCachedHGlobal() {
    if (!s_CachedHGlobalPtr) return;
    std::free(s_CachedHGlobalPtr);
    s_CachedHGlobalPtr = nullptr;
    s_CachedHGlobalSize = 0;
}

}  // namespace ZK::FW::Utility
