#pragma once
// The reference pool's per-thread caches, as the inline acquire and release of ReferencePool.h read them.
// Internal to the pool: only ReferencePool.h and ReferencePool.cpp include this header.
//
// Threads: a lane (one thread's cache of one class) is filled, emptied and reopened by its own thread only;
// other threads read its two positions and its counters (plain loads and stores, no read-modify-write). A
// class's gate is read by every thread and changed, by atomic read-modify-write, only on the pool's slow paths
// (listing the class, the shared queue becoming empty or not, ClearAll).
// Failure: nothing here fails; growing a lane is the slow path's (ReferencePool.cpp).
// Ownership: ReferencePool.cpp allocates the lanes, their slots and the per-thread lane table, and frees them
// when their thread ends; the instances a lane holds are the pool's.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ZK::FW {

class IReference;

namespace detail {

// Instances a thread's cache keeps before it hands its older half to the shared queue.
inline constexpr uint32_t kReferenceCacheBound = 64;

// A counter written by one thread and read by any: a plain load and store, no read-modify-write.
struct OwnedCount {
    std::atomic<int32_t> value{0};
    void Add(int32_t n) { value.store(value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    int32_t Get() const { return value.load(std::memory_order_relaxed); }
    void Reset() { value.store(0, std::memory_order_relaxed); }
};

// What the inline paths read of a class's collection (the rest of the collection is ReferencePool.cpp's). On a
// cache line of its own: every thread reads it, and the collection's locks and counters change often.
struct alignas(64) ReferenceClass {
    static constexpr uint32_t kUnlisted = 1;     // the class is not in the pool's table (first use, ClearAll)
    static constexpr uint32_t kSharedHolds = 2;  // the class's shared queue holds instances (they go first)
    static constexpr uint32_t kEpochStep = 4;    // the bits above count ClearAll's epochs

    // Equals an open lane's `open` exactly while that lane may serve the inline paths: the class is listed,
    // its shared queue is empty, and the lane belongs to the current epoch.
    std::atomic<uint32_t> gate{kUnlisted};
    uint32_t index = 0;  // the class's slot in every thread's lane table
};

// One thread's first-in first-out cache of one class: a ring whose capacity is a power of two.
struct alignas(64) ReferenceLane {
    uint32_t open = 0;   // the gate under which the inline paths may use this lane: its epoch, listed, shared empty
    uint32_t limit = 0;  // the length the inline release may fill the ring to (capacity, at most the bound)
    IReference** slots = nullptr;
    uint64_t mask = 0;  // capacity - 1
    std::atomic<uint64_t> head{0}, tail{0};
    OwnedCount acquired, released;

    uint64_t Size() const { return tail.load(std::memory_order_relaxed) - head.load(std::memory_order_relaxed); }
    bool Empty() const { return Size() == 0; }
    bool HasRoom() const { return Size() < limit; }
    // The ring must have room.
    void Push(IReference* r) {
        const uint64_t t = tail.load(std::memory_order_relaxed);
        slots[t & mask] = r;
        tail.store(t + 1, std::memory_order_relaxed);
    }
    // The oldest instance, taken out. The ring must not be empty.
    IReference* Pop() {
        const uint64_t h = head.load(std::memory_order_relaxed);
        IReference* r = slots[h & mask];
        head.store(h + 1, std::memory_order_relaxed);
        return r;
    }
    IReference* At(uint64_t i) const { return slots[(head.load(std::memory_order_relaxed) + i) & mask]; }
};

// The calling thread's lanes, indexed by ReferenceClass::index (null where the thread has not used the class).
struct ReferenceLanes {
    ReferenceLane* const* lanes = nullptr;
    size_t count = 0;
};

// Initial-exec: the pool is linked into executables (hot-update modules reach the executable's copy), and a
// plain load of the thread's table keeps the inline paths free of calls.
#define ZK_REFERENCE_POOL_TLS __attribute__((tls_model("initial-exec")))
extern constinit thread_local ReferenceLanes t_ReferenceLanes ZK_REFERENCE_POOL_TLS;

}  // namespace detail
}  // namespace ZK::FW
