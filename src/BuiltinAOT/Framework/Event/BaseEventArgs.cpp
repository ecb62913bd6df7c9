/*
 * Hands out event ids from one process-wide atomic counter, starting at 1.
 */
#include "BuiltinAOT/Framework/Event/BaseEventArgs.h"

#include <atomic>

namespace ZK::FW::detail {

int NextEventId() {
    static std::atomic<int> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace ZK::FW::detail
