// The reference pool's collections: a shared queue under a lock and one lock-free cache per thread, exact
// summed counters, the class table and the strict checks.
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <unordered_map>

namespace ZK::FW {
namespace {

// Instances a thread's cache keeps before it hands its older half to the shared queue.
constexpr size_t kCacheBound = 64;

// A counter written by one thread and read by any: a plain load and store, no read-modify-write.
struct OwnedCount {
    std::atomic<int32_t> value{0};
    void Add(int32_t n) { value.store(value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    int32_t Get() const { return value.load(std::memory_order_relaxed); }
    void Reset() { value.store(0, std::memory_order_relaxed); }
};

struct Counts {
    int32_t unused = 0, acquired = 0, released = 0, added = 0, removed = 0;
    int32_t Used() const { return acquired - released; }  // every acquire adds one, every release takes one
};

// A thread's first-in first-out ring of cached instances. Only the owner pushes, pops and reads the slots;
// other threads read the length through the two positions (each a plain load and store by the owner).
class CacheRing {
public:
    size_t Size() const {
        return static_cast<size_t>(m_Tail.load(std::memory_order_relaxed) - m_Head.load(std::memory_order_relaxed));
    }
    bool Empty() const { return Size() == 0; }
    // The length as another thread sees it (never negative while the owner moves both ends).
    int32_t SizeSeenElsewhere() const {
        const uint64_t head = m_Head.load(std::memory_order_relaxed);
        const uint64_t tail = m_Tail.load(std::memory_order_relaxed);
        return tail > head ? static_cast<int32_t>(tail - head) : 0;
    }
    void Push(IReference* r) {
        uint64_t tail = m_Tail.load(std::memory_order_relaxed);
        if (tail - m_Head.load(std::memory_order_relaxed) == m_Slots.size()) {
            Grow();  // renumbers both ends
            tail = m_Tail.load(std::memory_order_relaxed);
        }
        m_Slots[tail & (m_Slots.size() - 1)] = r;
        m_Tail.store(tail + 1, std::memory_order_relaxed);
    }
    IReference* Pop() {  // the ring must not be empty
        const uint64_t head = m_Head.load(std::memory_order_relaxed);
        IReference* r = m_Slots[head & (m_Slots.size() - 1)];
        m_Head.store(head + 1, std::memory_order_relaxed);
        return r;
    }
    IReference* At(size_t i) const {
        return m_Slots[(m_Head.load(std::memory_order_relaxed) + i) & (m_Slots.size() - 1)];
    }

private:
    void Grow() {
        std::vector<IReference*> slots(m_Slots.empty() ? 16 : m_Slots.size() * 2);
        const size_t n = Size();
        for (size_t i = 0; i < n; ++i) slots[i] = At(i);
        m_Slots.swap(slots);
        m_Head.store(0, std::memory_order_relaxed);
        m_Tail.store(n, std::memory_order_relaxed);
    }
    std::vector<IReference*> m_Slots;
    std::atomic<uint64_t> m_Head{0}, m_Tail{0};
};

}  // namespace

class ReferencePool::ReferenceCollection {
public:
    // One thread's cache of one class.
    struct Cache {
        ReferenceCollection* collection = nullptr;
        CacheRing references;            // filled and emptied by the owner only
        std::atomic<uint32_t> epoch{0};  // the collection's clear epoch these contents belong to
        OwnedCount acquired, released, added, removed;

        void Push(IReference* r) { references.Push(r); }
        IReference* Pop() { return references.Pop(); }
        void ResetCounts() { acquired.Reset(), released.Reset(), added.Reset(), removed.Reset(); }
    };

    explicit ReferenceCollection(std::type_index referenceType, size_t index)
        : m_ReferenceType(referenceType), m_Index(index) {}

    Counts Sum() {
        Counts c;
        std::lock_guard list(m_CachesLock);
        {
            std::lock_guard lock(m_Lock);
            c.unused = static_cast<int32_t>(m_References.Size());
            c.acquired = m_Acquired, c.released = m_Released, c.added = m_Added, c.removed = m_Removed;
        }
        const uint32_t epoch = m_ClearEpoch.load(std::memory_order_acquire);
        for (Cache* cache : m_Caches) {
            if (cache->epoch.load(std::memory_order_acquire) != epoch) continue;  // cleared; its owner drops it
            c.unused += cache->references.SizeSeenElsewhere(), c.acquired += cache->acquired.Get();
            c.released += cache->released.Get(), c.added += cache->added.Get(), c.removed += cache->removed.Get();
        }
        return c;
    }

    std::type_index m_ReferenceType;
    size_t m_Index;                                // the slot of this class in every thread's cache list
    std::atomic<bool> m_InTable{false};           // listed in the class table (false again after ClearAll)
    std::atomic<uint32_t> m_ClearEpoch{0};        // raised by ClearAll
    std::atomic<uint32_t> m_SharedSize{0};        // m_References.Size(), readable without the lock

    std::mutex m_CachesLock;  // guards m_Caches and the folding of an ending thread's cache
    std::vector<Cache*> m_Caches;

    std::mutex m_Lock;  // guards the shared queue and the shared counters
    detail::RingQueue<IReference*> m_References;
    int32_t m_Acquired = 0, m_Released = 0, m_Added = 0, m_Removed = 0;

    void SharedPush(IReference* r) {
        m_References.Push(r);
        m_SharedSize.store(static_cast<uint32_t>(m_References.Size()), std::memory_order_relaxed);
    }
    IReference* SharedPop() {
        IReference* r = m_References.Pop();
        m_SharedSize.store(static_cast<uint32_t>(m_References.Size()), std::memory_order_relaxed);
        return r;
    }
};

namespace {

using Collection = ReferencePool::ReferenceCollection;
using Cache = ReferencePool::ReferenceCollection::Cache;

struct Table {
    std::mutex lock;
    std::vector<Collection*> ordered;  // in the table, in first-use order
    std::unordered_map<std::type_index, std::unique_ptr<Collection>> all;
};

Table& Collections() {
    static Table* table = new Table();  // never destroyed: collections outlive every static that pools
    return *table;
}

// Dropped instances are deleted outside every pool lock: a destructor may use the pool.
void DeleteAll(const std::vector<IReference*>& dropped) {
    for (IReference* r : dropped) delete r;
}

__attribute__((noinline)) void List(Collection& c);

// Puts the collection (back) into the table on its first use since start-up or since ClearAll.
inline __attribute__((always_inline)) Collection& Listed(Collection& c) {
    if (!c.m_InTable.load(std::memory_order_acquire)) [[unlikely]]
        List(c);
    return c;
}

void List(Collection& c) {
    {
        Table& t = Collections();
        std::lock_guard lock(t.lock);
        if (!c.m_InTable.load(std::memory_order_relaxed)) {
            t.ordered.push_back(&c);
            c.m_InTable.store(true, std::memory_order_release);
        }
    }
}

// The calling thread's caches, one slot per collection. When the thread ends, each cache goes to its
// collection's shared queue (its counters folded into the shared ones); after that the thread works on the
// shared queues only.
struct ThreadCaches {
    std::vector<Cache*> slots;
    ~ThreadCaches();
};

// Initial-exec: the pool is linked into executables, and a plain load of the thread's slot keeps the hot path
// free of calls (the libraries are built position-independent, which would otherwise ask for a look-up).
#define ZK_FAST_TLS __attribute__((tls_model("initial-exec")))
constinit thread_local ThreadCaches* t_Caches ZK_FAST_TLS = nullptr;
constinit thread_local bool t_CachesGone ZK_FAST_TLS = false;

struct ThreadCachesOwner {
    ThreadCaches caches;
    ~ThreadCachesOwner() {
        t_CachesGone = true;
        t_Caches = nullptr;
    }
};

// Drops what a cache holds from before a ClearAll and zeroes its counters. Owner thread only.
void Resync(Cache& cache, uint32_t epoch) {
    std::vector<IReference*> dropped;
    while (!cache.references.Empty()) dropped.push_back(cache.references.Pop());
    cache.ResetCounts();
    cache.epoch.store(epoch, std::memory_order_release);
    DeleteAll(dropped);
}

// Moves the oldest `count` instances of the cache to the tail of the shared queue. Owner thread only.
void Spill(Collection& c, Cache& cache, size_t count) {
    std::lock_guard lock(c.m_Lock);
    while (count-- > 0 && !cache.references.Empty()) c.SharedPush(cache.Pop());
}

ThreadCaches::~ThreadCaches() {
    for (Cache* cache : slots) {
        if (!cache) continue;
        Collection& c = *cache->collection;
        std::vector<IReference*> dropped;
        {
            std::lock_guard list(c.m_CachesLock);
            std::lock_guard lock(c.m_Lock);
            if (cache->epoch.load(std::memory_order_relaxed) == c.m_ClearEpoch.load(std::memory_order_relaxed)) {
                while (!cache->references.Empty()) c.SharedPush(cache->references.Pop());
                c.m_Acquired += cache->acquired.Get();
                c.m_Released += cache->released.Get(), c.m_Added += cache->added.Get();
                c.m_Removed += cache->removed.Get();
            } else {
                while (!cache->references.Empty()) dropped.push_back(cache->references.Pop());
            }
            std::erase(c.m_Caches, cache);
        }
        DeleteAll(dropped);
        delete cache;
    }
}

Cache* NewCacheOf(Collection& c);

// The calling thread's cache of the collection, current with its clear epoch; nullptr once the thread's
// caches are gone (thread-exit destructors).
inline __attribute__((always_inline)) Cache* CacheOf(Collection& c) {
    ThreadCaches* caches = t_Caches;
    Cache* cache;
    if (caches && c.m_Index < caches->slots.size() && (cache = caches->slots[c.m_Index])) [[likely]] {
        const uint32_t epoch = c.m_ClearEpoch.load(std::memory_order_acquire);
        if (cache->epoch.load(std::memory_order_relaxed) != epoch) [[unlikely]]
            Resync(*cache, epoch);
        return cache;
    }
    return NewCacheOf(c);
}

// The first use of a class on this thread (or of the pool at all).
__attribute__((noinline)) Cache* NewCacheOf(Collection& c) {
    ThreadCaches* caches = t_Caches;
    if (!caches) {
        if (t_CachesGone) return nullptr;
        thread_local ThreadCachesOwner owner;
        caches = t_Caches = &owner.caches;
    }
    if (c.m_Index >= caches->slots.size()) caches->slots.resize(c.m_Index + 1, nullptr);
    Cache* cache = caches->slots[c.m_Index];
    if (!cache) {
        cache = new Cache();
        cache->collection = &c;
        std::lock_guard list(c.m_CachesLock);
        cache->epoch.store(c.m_ClearEpoch.load(std::memory_order_relaxed), std::memory_order_relaxed);
        c.m_Caches.push_back(cache);
        caches->slots[c.m_Index] = cache;
    }
    const uint32_t epoch = c.m_ClearEpoch.load(std::memory_order_acquire);
    if (cache->epoch.load(std::memory_order_relaxed) != epoch) [[unlikely]]
        Resync(*cache, epoch);
    return cache;
}

}  // namespace

std::atomic<bool> ReferencePool::s_EnableStrictCheck{false};

ReferencePool::ReferenceCollection& ReferencePool::Intern(std::type_index referenceType) {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    auto& slot = t.all[referenceType];
    if (!slot) slot = std::make_unique<ReferenceCollection>(referenceType, t.all.size() - 1);
    return *slot;
}

int ReferencePool::Count() {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    return static_cast<int>(t.ordered.size());
}

std::vector<ReferencePoolInfo> ReferencePool::GetAllReferencePoolInfos() {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    std::vector<ReferencePoolInfo> infos;
    infos.reserve(t.ordered.size());
    for (Collection* c : t.ordered) {
        Counts n = c->Sum();
        infos.emplace_back(c->m_ReferenceType, n.unused, n.Used(), n.acquired, n.released, n.added, n.removed);
    }
    return infos;
}

void ReferencePool::ClearAll() {
    std::vector<IReference*> dropped;
    std::vector<Collection*> cleared;
    {
        Table& t = Collections();
        std::lock_guard lock(t.lock);
        for (Collection* c : t.ordered) {
            std::lock_guard list(c->m_CachesLock);
            std::lock_guard shared(c->m_Lock);
            while (!c->m_References.Empty()) dropped.push_back(c->SharedPop());
            c->m_Acquired = c->m_Released = c->m_Added = c->m_Removed = 0;
            c->m_ClearEpoch.fetch_add(1, std::memory_order_acq_rel);
            c->m_InTable.store(false, std::memory_order_release);
        }
        cleared.swap(t.ordered);
    }
    DeleteAll(dropped);
    // The calling thread drops its own caches now; other threads do at their next use.
    for (Collection* c : cleared) CacheOf(*c);
}

IReference* ReferencePool::Acquire(const Engine::Type* referenceType) {
    InternalCheckReferenceType(referenceType);
    return AcquireFrom(GetReferenceCollection(referenceType), Creator{&CreateOfType, referenceType});
}

void ReferencePool::Release(IReference* reference) {
    if (!reference) throw std::runtime_error("Reference is invalid.");
    // The object's run-time class is always a concrete class implementing IReference, so the strict check of
    // its type passes by construction; what remains of it is the double-release test below.
    auto* known = static_cast<Collection*>(reference->m_PoolCollection);
    Collection& c = Listed(known ? *known : Intern(std::type_index(typeid(*reference))));
    reference->m_PoolCollection = &c;
    Cache* cache = CacheOf(c);
    const bool strict = EnableStrictCheck();
    auto queued = [&] {
        for (size_t i = 0; i < c.m_References.Size(); ++i)
            if (c.m_References.At(i) == reference) return true;
        if (cache)
            for (size_t i = 0; i < cache->references.Size(); ++i)
                if (cache->references.At(i) == reference) return true;
        return false;
    };
    try {
        reference->Clear();
    } catch (...) {
        // The pool took the object: delete it unless it is (wrongly) already queued.
        bool isQueued;
        {
            std::lock_guard lock(c.m_Lock);
            isQueued = queued();
        }
        if (!isQueued) delete reference;
        throw;
    }
    if (strict || !cache) {
        if (cache) Spill(c, *cache, cache->references.Size());
        std::lock_guard lock(c.m_Lock);
        if (strict && queued()) throw std::runtime_error("The reference has been released.");
        c.SharedPush(reference);
        ++c.m_Released;
        return;
    }
    cache->Push(reference);
    cache->released.Add(1);
    if (cache->references.Size() > kCacheBound) Spill(c, *cache, kCacheBound / 2);
}

void ReferencePool::Add(const Engine::Type* referenceType, int count) {
    InternalCheckReferenceType(referenceType);
    AddTo(GetReferenceCollection(referenceType), Creator{&CreateOfType, referenceType}, count);
}

void ReferencePool::Remove(const Engine::Type* referenceType, int count) {
    InternalCheckReferenceType(referenceType);
    RemoveFrom(GetReferenceCollection(referenceType), count);
}

void ReferencePool::RemoveAll(const Engine::Type* referenceType) {
    InternalCheckReferenceType(referenceType);
    RemoveAllFrom(GetReferenceCollection(referenceType));
}

IReference* ReferencePool::CreateOfType(const Engine::Type* type) {
    std::unique_ptr<Engine::Typed> object = type->CreateInstance();
    if (!object) throw std::runtime_error("Can not create an instance of '" + type->FullName() + "'.");
    auto* reference = dynamic_cast<IReference*>(object.get());
    if (!reference) throw std::bad_cast();
    object.release();
    return reference;
}

void ReferencePool::InternalCheckReferenceType(const Engine::Type* referenceType) {
    if (!EnableStrictCheck()) return;
    if (!referenceType) throw std::runtime_error("Reference type is invalid.");
    if (!referenceType->IsClass() || referenceType->IsAbstract())
        throw std::runtime_error("Reference type is not a non-abstract class type.");
    const Engine::Type* iface = Engine::TryTypeOf<IReference>();
    if (!iface || !iface->IsAssignableFrom(referenceType))
        throw std::runtime_error("Reference type '" + referenceType->FullName() + "' is invalid.");
}

ReferencePool::ReferenceCollection& ReferencePool::GetReferenceCollection(const Engine::Type* referenceType) {
    if (!referenceType) throw std::runtime_error("ReferenceType is invalid.");
    return Intern(referenceType->TypeIndex());
}

IReference* ReferencePool::AcquireFrom(ReferenceCollection& collection, Creator creator) {
    Collection& c = Listed(collection);
    Cache* cache = CacheOf(c);
    if (cache && EnableStrictCheck() && !cache->references.Empty()) Spill(c, *cache, cache->references.Size());
    // The shared queue holds the older instances (a cache spills its oldest), so it goes first.
    if (!cache || c.m_SharedSize.load(std::memory_order_relaxed) > 0) {
        std::lock_guard lock(c.m_Lock);
        if (!cache) ++c.m_Acquired;
        if (!c.m_References.Empty()) {
            if (cache) cache->acquired.Add(1);
            return c.SharedPop();
        }
        if (!cache) ++c.m_Added;
    }
    if (cache) {
        cache->acquired.Add(1);
        if (!cache->references.Empty()) return cache->Pop();
        cache->added.Add(1);
    }
    IReference* created = creator.create(creator.type);
    created->m_PoolCollection = &c;
    return created;
}

void ReferencePool::AddTo(ReferenceCollection& collection, Creator creator, int count) {
    Collection& c = Listed(collection);
    Cache* cache = CacheOf(c);
    // After the caller's cache, so that the order stays the order of arrival.
    if (cache) Spill(c, *cache, cache->references.Size());
    std::lock_guard lock(c.m_Lock);
    c.m_Added += count;
    while (count-- > 0) {
        std::unique_ptr<IReference> created(creator.create(creator.type));
        created->m_PoolCollection = &c;
        c.SharedPush(created.get());
        created.release();
    }
}

void ReferencePool::RemoveFrom(ReferenceCollection& collection, int count) {
    Collection& c = Listed(collection);
    Cache* cache = CacheOf(c);
    if (cache) Spill(c, *cache, cache->references.Size());
    std::vector<IReference*> dropped;
    {
        std::lock_guard lock(c.m_Lock);
        while (static_cast<int>(dropped.size()) < count && !c.m_References.Empty()) dropped.push_back(c.SharedPop());
        c.m_Removed += static_cast<int32_t>(dropped.size());
    }
    DeleteAll(dropped);
}

void ReferencePool::RemoveAllFrom(ReferenceCollection& collection) { RemoveFrom(collection, INT32_MAX); }

}  // namespace ZK::FW
