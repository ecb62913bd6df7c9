#pragma once
// A counting global allocator for benchmark programs: include it in exactly one source file of a benchmark
// executable. CountAllocations counts the allocations of the calling thread while it lives, so a benchmark can
// show that a warm frame allocates nothing.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// ---- Counting allocator (counts only on threads that ask for it) -----------------------------------------------

namespace bench_alloc {
std::atomic<long long> g_Allocations{0};
thread_local bool t_Counting = false;

void* Allocate(std::size_t size) {
    if (t_Counting) g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
    if (t_Counting) g_Allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(align);
    std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
    throw std::bad_alloc();
}

// Counts the allocations of the calling thread while it lives.
class CountAllocations {
public:
    CountAllocations() : m_Start(g_Allocations.load()) { t_Counting = true; }
    ~CountAllocations() { t_Counting = false; }
    long long Count() const { return g_Allocations.load() - m_Start; }

private:
    long long m_Start;
};
}  // namespace bench_alloc

using bench_alloc::Allocate;
using bench_alloc::AllocateAligned;
using bench_alloc::CountAllocations;

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
