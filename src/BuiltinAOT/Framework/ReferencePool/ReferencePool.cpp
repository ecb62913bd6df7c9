// The reference pool's collections: a shared queue under a lock and one lock-free cache per thread, exact
// summed counters, the class table and the strict checks; the slow paths behind the inline acquire and release
// of ReferencePool.h.
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <unordered_map>

namespace ZK::FW {

namespace detail {
constinit thread_local ReferenceLanes t_ReferenceLanes ZK_REFERENCE_POOL_TLS;
}

namespace {

using detail::OwnedCount;
using detail::ReferenceClass;
using detail::ReferenceLane;
constexpr uint64_t kCacheBound = detail::kReferenceCacheBound;

struct Counts {
    int32_t unused = 0, acquired = 0, released = 0, added = 0, removed = 0;
    int32_t Used() const { return acquired - released; }  // every acquire adds one, every release takes one
};

// The length of a lane as another thread sees it (never negative while the owner moves both ends).
int32_t SizeSeenElsewhere(const ReferenceLane& lane) {
    const uint64_t head = lane.head.load(std::memory_order_relaxed);
    const uint64_t tail = lane.tail.load(std::memory_order_relaxed);
    return tail > head ? static_cast<int32_t>(tail - head) : 0;
}

// Doubles a lane's ring (the first push makes 16 slots). The positions stay as they are, so other threads never
// see the length jump. Owner thread only.
void Grow(ReferenceLane& lane) {
    const uint64_t capacity = lane.slots ? lane.mask + 1 : 0;
    const uint64_t grown = capacity ? capacity * 2 : 16;
    auto* slots = new IReference*[grown];
    const uint64_t head = lane.head.load(std::memory_order_relaxed);
    for (uint64_t i = 0; i < lane.Size(); ++i) slots[(head + i) & (grown - 1)] = lane.At(i);
    delete[] lane.slots;
    lane.slots = slots;
    lane.mask = grown - 1;
    lane.limit = static_cast<uint32_t>(std::min<uint64_t>(grown, kCacheBound));
}

// Pushes, growing the ring when it is full. Owner thread only.
void PushGrowing(ReferenceLane& lane, IReference* r) {
    if (!lane.slots || lane.Size() == lane.mask + 1) Grow(lane);
    lane.Push(r);
}

}  // namespace

class ReferencePool::ReferenceCollection : public ReferenceClass {
public:
    // One thread's cache of one class: the lane that the inline paths use, and what only this file reads.
    struct Cache : ReferenceLane {
        ReferenceCollection* collection = nullptr;
        std::atomic<uint32_t> epoch{0};  // the collection's clear epoch these contents belong to
        OwnedCount added, removed;

        Cache() = default;
        Cache(const Cache&) = delete;
        Cache& operator=(const Cache&) = delete;
        ~Cache() { delete[] slots; }
        void ResetCounts() { acquired.Reset(), released.Reset(), added.Reset(), removed.Reset(); }
        // Takes the cache into `epoch`: the inline paths may use it while the collection's gate says so.
        void Enter(uint32_t e) {
            epoch.store(e, std::memory_order_release);
            open = e * kEpochStep;
        }
    };

    explicit ReferenceCollection(std::type_index referenceType, uint32_t slot) : m_ReferenceType(referenceType) {
        index = slot;
    }

    uint32_t Epoch() const { return gate.load(std::memory_order_acquire) / kEpochStep; }
    bool InTable() const { return (gate.load(std::memory_order_acquire) & kUnlisted) == 0; }
    bool SharedHolds() const { return (gate.load(std::memory_order_relaxed) & kSharedHolds) != 0; }

    Counts Sum() {
        Counts c;
        std::lock_guard list(m_CachesLock);
        {
            std::lock_guard lock(m_Lock);
            c.unused = static_cast<int32_t>(m_References.Size());
            c.acquired = m_Acquired, c.released = m_Released, c.added = m_Added, c.removed = m_Removed;
        }
        const uint32_t epoch = Epoch();
        for (Cache* cache : m_Caches) {
            if (cache->epoch.load(std::memory_order_acquire) != epoch) continue;  // cleared; its owner drops it
            c.unused += SizeSeenElsewhere(*cache), c.acquired += cache->acquired.Get();
            c.released += cache->released.Get(), c.added += cache->added.Get(), c.removed += cache->removed.Get();
        }
        return c;
    }

    std::type_index m_ReferenceType;

    std::mutex m_CachesLock;  // guards m_Caches and the folding of an ending thread's cache
    std::vector<Cache*> m_Caches;

    std::mutex m_Lock;  // guards the shared queue and the shared counters
    detail::RingQueue<IReference*> m_References;
    int32_t m_Acquired = 0, m_Released = 0, m_Added = 0, m_Removed = 0;

    // The gate says whether the shared queue holds instances; both change under m_Lock.
    void SharedPush(IReference* r) {
        if (m_References.Empty()) gate.fetch_or(kSharedHolds, std::memory_order_relaxed);
        m_References.Push(r);
    }
    IReference* SharedPop() {
        IReference* r = m_References.Pop();
        if (m_References.Empty()) gate.fetch_and(~kSharedHolds, std::memory_order_relaxed);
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
    if (!c.InTable()) [[unlikely]]
        List(c);
    return c;
}

void List(Collection& c) {
    {
        Table& t = Collections();
        std::lock_guard lock(t.lock);
        if (!c.InTable()) {
            t.ordered.push_back(&c);
            c.gate.fetch_and(~ReferenceClass::kUnlisted, std::memory_order_release);
        }
    }
}

// The calling thread's caches, one slot per collection, published to the inline paths as t_ReferenceLanes. When
// the thread ends, each cache goes to its collection's shared queue (its counters folded into the shared ones);
// after that the thread works on the shared queues only.
struct ThreadCaches {
    std::vector<ReferenceLane*> slots;
    ~ThreadCaches();
};

constinit thread_local ThreadCaches* t_Caches ZK_REFERENCE_POOL_TLS = nullptr;
constinit thread_local bool t_CachesGone ZK_REFERENCE_POOL_TLS = false;

struct ThreadCachesOwner {
    ThreadCaches caches;
    ~ThreadCachesOwner() {
        t_CachesGone = true;
        t_Caches = nullptr;
        detail::t_ReferenceLanes = {};
    }
};

// Drops what a cache holds from before a ClearAll and zeroes its counters. Owner thread only.
void Resync(Cache& cache, uint32_t epoch) {
    std::vector<IReference*> dropped;
    while (!cache.Empty()) dropped.push_back(cache.Pop());
    cache.ResetCounts();
    cache.Enter(epoch);
    DeleteAll(dropped);
}

// Moves the oldest `count` instances of the cache to the tail of the shared queue. Owner thread only.
void Spill(Collection& c, Cache& cache, uint64_t count) {
    std::lock_guard lock(c.m_Lock);
    while (count-- > 0 && !cache.Empty()) c.SharedPush(cache.Pop());
}

ThreadCaches::~ThreadCaches() {
    for (ReferenceLane* lane : slots) {
        if (!lane) continue;
        auto* cache = static_cast<Cache*>(lane);
        Collection& c = *cache->collection;
        std::vector<IReference*> dropped;
        {
            std::lock_guard list(c.m_CachesLock);
            std::lock_guard lock(c.m_Lock);
            if (cache->epoch.load(std::memory_order_relaxed) == c.Epoch()) {
                while (!cache->Empty()) c.SharedPush(cache->Pop());
                c.m_Acquired += cache->acquired.Get();
                c.m_Released += cache->released.Get(), c.m_Added += cache->added.Get();
                c.m_Removed += cache->removed.Get();
            } else {
                while (!cache->Empty()) dropped.push_back(cache->Pop());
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
    ReferenceLane* lane;
    if (caches && c.index < caches->slots.size() && (lane = caches->slots[c.index])) [[likely]] {
        auto* cache = static_cast<Cache*>(lane);
        const uint32_t epoch = c.Epoch();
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
    if (c.index >= caches->slots.size()) caches->slots.resize(c.index + 1, nullptr);
    auto* cache = static_cast<Cache*>(caches->slots[c.index]);
    if (!cache) {
        cache = new Cache();
        cache->collection = &c;
        std::lock_guard list(c.m_CachesLock);
        cache->Enter(c.Epoch());
        c.m_Caches.push_back(cache);
        caches->slots[c.index] = cache;
    }
    detail::t_ReferenceLanes = {caches->slots.data(), caches->slots.size()};
    const uint32_t epoch = c.Epoch();
    if (cache->epoch.load(std::memory_order_relaxed) != epoch) [[unlikely]]
        Resync(*cache, epoch);
    return cache;
}

// Whether the object waits in the shared queue or in the caller's cache. Under the shared queue's lock.
bool IsQueued(Collection& c, const Cache* cache, const IReference* reference) {
    for (size_t i = 0; i < c.m_References.Size(); ++i)
        if (c.m_References.At(i) == reference) return true;
    if (cache)
        for (uint64_t i = 0; i < cache->Size(); ++i)
            if (cache->At(i) == reference) return true;
    return false;
}

}  // namespace

std::atomic<bool> ReferencePool::s_EnableStrictCheck{false};

detail::ReferenceClass& ReferencePool::Intern(std::type_index referenceType) {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    auto& slot = t.all[referenceType];
    if (!slot) slot = std::make_unique<ReferenceCollection>(referenceType, static_cast<uint32_t>(t.all.size() - 1));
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
            // One step to the next epoch, unlisted: a listed collection's kUnlisted bit is clear, so adding it
            // sets it.
            c->gate.fetch_add(ReferenceClass::kEpochStep + ReferenceClass::kUnlisted, std::memory_order_acq_rel);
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

void ReferencePool::ReleaseFrom(IReference* reference) {
    if (!reference) throw std::runtime_error("Reference is invalid.");
    // The object's run-time class is always a concrete class implementing IReference, so the strict check of
    // its type passes by construction; what remains of it is the double-release test in QueueCleared.
    auto* known = static_cast<Collection*>(reference->m_PoolCollection);
    Collection& c = Listed(known ? *known : static_cast<Collection&>(Intern(std::type_index(typeid(*reference)))));
    reference->m_PoolCollection = &c;
    CacheOf(c);
    try {
        reference->Clear();
    } catch (...) {
        DropUncleared(c, reference);
        throw;
    }
    QueueCleared(c, reference);
}

void ReferencePool::DropUncleared(detail::ReferenceClass& collection, IReference* reference) {
    auto& c = static_cast<Collection&>(collection);
    Cache* cache = CacheOf(c);
    bool isQueued;
    {
        std::lock_guard lock(c.m_Lock);
        isQueued = IsQueued(c, cache, reference);
    }
    if (!isQueued) delete reference;
}

void ReferencePool::QueueCleared(detail::ReferenceClass& collection, IReference* reference) {
    auto& c = static_cast<Collection&>(collection);
    Cache* cache = CacheOf(c);
    const bool strict = EnableStrictCheck();
    if (strict || !cache) {
        if (cache) Spill(c, *cache, cache->Size());
        std::lock_guard lock(c.m_Lock);
        if (strict && IsQueued(c, cache, reference)) throw std::runtime_error("The reference has been released.");
        c.SharedPush(reference);
        ++c.m_Released;
        return;
    }
    PushGrowing(*cache, reference);
    cache->released.Add(1);
    if (cache->Size() > kCacheBound) Spill(c, *cache, kCacheBound / 2);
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
    return static_cast<ReferenceCollection&>(Intern(referenceType->TypeIndex()));
}

IReference* ReferencePool::AcquireFrom(detail::ReferenceClass& collection, Creator creator) {
    Collection& c = Listed(static_cast<Collection&>(collection));
    Cache* cache = CacheOf(c);
    if (cache && EnableStrictCheck() && !cache->Empty()) Spill(c, *cache, cache->Size());
    // The shared queue holds the older instances (a cache spills its oldest), so it goes first.
    if (!cache || c.SharedHolds()) {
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
        if (!cache->Empty()) return cache->Pop();
        cache->added.Add(1);
    }
    IReference* created = creator.create(creator.type);
    created->m_PoolCollection = &c;
    return created;
}

void ReferencePool::AddTo(detail::ReferenceClass& collection, Creator creator, int count) {
    Collection& c = Listed(static_cast<Collection&>(collection));
    Cache* cache = CacheOf(c);
    // After the caller's cache, so that the order stays the order of arrival.
    if (cache) Spill(c, *cache, cache->Size());
    std::lock_guard lock(c.m_Lock);
    c.m_Added += count;
    while (count-- > 0) {
        std::unique_ptr<IReference> created(creator.create(creator.type));
        created->m_PoolCollection = &c;
        c.SharedPush(created.get());
        created.release();
    }
}

void ReferencePool::RemoveFrom(detail::ReferenceClass& collection, int count) {
    Collection& c = Listed(static_cast<Collection&>(collection));
    Cache* cache = CacheOf(c);
    if (cache) Spill(c, *cache, cache->Size());
    std::vector<IReference*> dropped;
    {
        std::lock_guard lock(c.m_Lock);
        while (static_cast<int>(dropped.size()) < count && !c.m_References.Empty()) dropped.push_back(c.SharedPop());
        c.m_Removed += static_cast<int32_t>(dropped.size());
    }
    DeleteAll(dropped);
}

void ReferencePool::RemoveAllFrom(detail::ReferenceClass& collection) { RemoveFrom(collection, INT32_MAX); }

}  // namespace ZK::FW
