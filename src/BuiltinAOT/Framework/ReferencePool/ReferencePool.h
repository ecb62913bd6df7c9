#pragma once
// The process-wide pool of small recycled objects (event arguments, queued events, variables, data nodes,
// tasks). One first-in first-out queue of released instances per class: Acquire hands out the instance
// released longest ago (or a new one), Release clears an instance and queues it. Counters per class are
// statistics.
//
// Ownership: Acquire hands the instance to the caller; Release takes it back (the object must have been made
// with `new`, by the pool or by the caller). The pool deletes queued instances in Remove, RemoveAll and
// ClearAll.
//
// Any thread may acquire and release. Each class has one collection, found once per call site (a static of
// Acquire<T>) or through the note the pool leaves in every instance it made, so the hot path neither hashes
// nor looks anything up. A collection is one shared first-in first-out queue under its own lock, plus a small
// first-in first-out cache per thread that only its thread touches (no lock, no atomic read-modify-write):
// a thread releases into its cache and acquires from the shared queue when that holds anything, else from
// its cache. A cache that outgrows its bound hands its older half to the shared queue, so one thread alone
// sees exactly one first-in first-out queue. Instances in another thread's cache stay that thread's until it
// hands them over or ends (its cache then goes to the shared queue), so a thread whose own view is empty
// makes a new instance. Counters are kept per thread (written only by it) and summed when read: exact once
// the threads are quiet. Strict checking moves each thread's cache to the shared queue and works there only.
// Lock order: the class table, a collection's list of caches, its shared queue.
//
// Acquire<T> and Release serve a thread from its own cache inline, here, while the class's gate
// (ReferencePoolCache.h) says that nothing else has to happen first and strict checking is off; everything
// else is ReferencePool.cpp's.
//
// A collection lives for the process once its class was used; ClearAll deletes the queued instances, resets
// the counters and takes every collection out of the table (Count 0), and the next use puts it back. Other
// threads delete the instances of their caches at their next use of the class (or when they end).
//
// Classes are keyed by their C++ type. The operations that take an Engine::Type run the strict check first
// (when it is on): the type must be a registered, non-abstract class that implements ZK.FW.IReference.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "BuiltinAOT/Framework/Base/RingQueue.h"
#include "BuiltinAOT/Framework/ReferencePool/IReference.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePoolCache.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePoolInfo.h"
#include "Engine/Type.h"

namespace ZK::FW {

class ReferencePool {
public:
    static bool EnableStrictCheck() { return s_EnableStrictCheck.load(std::memory_order_relaxed); }
    static void SetEnableStrictCheck(bool value) { s_EnableStrictCheck.store(value, std::memory_order_relaxed); }

    // Number of classes that have a collection (not the number of objects).
    static int Count();
    // One snapshot per collection, in the order the classes were first used.
    static std::vector<ReferencePoolInfo> GetAllReferencePoolInfos();
    // Deletes every queued instance and drops every collection (and its counters).
    static void ClearAll();

    template <class T>
    static T* Acquire() {
        CheckClass<T>();
        detail::ReferenceClass& c = CollectionOf<T>();
        if (detail::ReferenceLane* lane = OpenLane(c); lane && !lane->Empty()) [[likely]] {
            lane->acquired.Add(1);
            return static_cast<T*>(lane->Pop());
        }
        return static_cast<T*>(AcquireFrom(c, Creator{&CreateOf<T>, nullptr}));
    }
    static IReference* Acquire(const Engine::Type* referenceType);

    // Clears the object and queues it for reuse; a null reference throws "Reference is invalid.". With strict
    // checking on, releasing an object that is already queued throws "The reference has been released.".
    __attribute__((always_inline)) static void Release(IReference* reference) {
        detail::ReferenceClass* c = reference ? reference->m_PoolCollection : nullptr;
        detail::ReferenceLane* lane = c ? OpenLane(*c) : nullptr;
        if (!lane) [[unlikely]] {
            ReleaseFrom(reference);
            return;
        }
        try {
            reference->Clear();
        } catch (...) {
            DropUncleared(*c, reference);
            throw;
        }
        // Clear may have used the pool (released what the object held): ask the gate again. The lane itself
        // lives as long as its thread; should Clear have turned strict checking on, the next strict operation
        // moves this lane to the shared queue before it looks.
        if (c->gate.load(std::memory_order_relaxed) == lane->open && lane->HasRoom()) [[likely]] {
            lane->Push(reference);
            lane->released.Add(1);
            return;
        }
        QueueCleared(*c, reference);
    }

    template <class T>
    static void Add(int count) {
        CheckClass<T>();
        AddTo(CollectionOf<T>(), Creator{&CreateOf<T>, nullptr}, count);
    }
    static void Add(const Engine::Type* referenceType, int count);

    template <class T>
    static void Remove(int count) {
        CheckClass<T>();
        RemoveFrom(CollectionOf<T>(), count);
    }
    static void Remove(const Engine::Type* referenceType, int count);

    template <class T>
    static void RemoveAll() {
        CheckClass<T>();
        RemoveAllFrom(CollectionOf<T>());
    }
    static void RemoveAll(const Engine::Type* referenceType);

    class ReferenceCollection;

private:
    struct Creator {
        IReference* (*create)(const Engine::Type* type);
        const Engine::Type* type;
    };

    template <class T>
    static void CheckClass() {
        static_assert(std::is_base_of_v<IReference, T>, "pooled classes implement IReference");
        static_assert(!std::is_abstract_v<T> && std::is_default_constructible_v<T>,
                      "pooled classes are non-abstract with a parameterless constructor");
    }
    template <class T>
    static IReference* CreateOf(const Engine::Type*) {
        return new T();
    }
    static IReference* CreateOfType(const Engine::Type* type);

    // The collection of T, found once and kept (collections are never freed).
    template <class T>
    static detail::ReferenceClass& CollectionOf() {
        static detail::ReferenceClass& collection = Intern(std::type_index(typeid(T)));
        return collection;
    }
    static detail::ReferenceClass& Intern(std::type_index referenceType);

    // The calling thread's cache of the class while the inline paths may use it; nullptr when the slow path
    // has to run (first use here, ClearAll, a shared queue that holds instances, strict checking).
    static detail::ReferenceLane* OpenLane(const detail::ReferenceClass& c) {
        const detail::ReferenceLanes& own = detail::t_ReferenceLanes;
        if (c.index >= own.count) return nullptr;
        detail::ReferenceLane* lane = own.lanes[c.index];
        if (!lane || c.gate.load(std::memory_order_relaxed) != lane->open || EnableStrictCheck()) return nullptr;
        return lane;
    }

    static void InternalCheckReferenceType(const Engine::Type* referenceType);
    static ReferenceCollection& GetReferenceCollection(const Engine::Type* referenceType);

    static IReference* AcquireFrom(detail::ReferenceClass& collection, Creator creator);
    // Release when the inline path cannot serve it: the whole of it, from the null check on.
    static void ReleaseFrom(IReference* reference);
    // The rest of Release once the object is cleared.
    static void QueueCleared(detail::ReferenceClass& collection, IReference* reference);
    // The pool took the object and its Clear threw: deletes it unless it is (wrongly) already queued.
    static void DropUncleared(detail::ReferenceClass& collection, IReference* reference);
    static void AddTo(detail::ReferenceClass& collection, Creator creator, int count);
    static void RemoveFrom(detail::ReferenceClass& collection, int count);
    static void RemoveAllFrom(detail::ReferenceClass& collection);

    static std::atomic<bool> s_EnableStrictCheck;
};

}  // namespace ZK::FW
