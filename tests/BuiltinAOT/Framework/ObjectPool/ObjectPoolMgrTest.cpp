// Object pools: capacity, expiry, locking, single and multi spawn, the manager's pools.
#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/ObjectPool/ObjectPoolMgr.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;

namespace {

// The test clock behind DateTime::UtcNow.
DateTime g_Now = DateTime::FromDate(2024, 5, 1, 12, 0, 0, DateTime::Kind::Utc);
// Installed as the clock by the fixture. Tests move g_Now forward by hand and nothing sets it back
// between them, so they may rely only on time differences, not on the date.
DateTime TestNow() { return g_Now; }

// A pooled thing: records its life in a shared journal.
struct Thing {
    std::string label;
};

// Release only writes to the journal. The Thing belongs to the fixture and stays valid after its
// pooled object has gone, so a test can register it again.
class ThingObject final : public ObjectBase {
public:
    static std::unique_ptr<ThingObject> Create(const std::string& name, Thing* target, std::vector<std::string>* journal) {
        auto object = std::make_unique<ThingObject>();
        object->Initialize(name, target);
        // The hooks use the journal without a null check, so it has to be set before the object
        // reaches a pool; registering as spawned calls OnSpawn straight away.
        object->m_Journal = journal;
        return object;
    }
    // The base keeps the target as an untyped pointer; the cast holds because Create accepts
    // nothing but a Thing.
    Thing* Target() const { return static_cast<Thing*>(Instance()); }
    void OnSpawn() override { m_Journal->push_back("spawn " + Target()->label); }
    void OnUnSpawn() override { m_Journal->push_back("unspawn " + Target()->label); }
    void Release() override { m_Journal->push_back("release " + Target()->label); }

private:
    std::vector<std::string>* m_Journal = nullptr;
};

// Exists so that two pools can share a name and differ only in their object type.
class OtherObject final : public ObjectBase {
public:
    void Release() override {}
};

class ObjectPoolMgrTest : public ZKTest::PlayerTest {
protected:
    using Pool = ObjectPoolMgr::ObjectPool<ThingObject>;

    // The test clock is in place before the manager exists, so no pool ever takes a time from the
    // real clock.
    void SetUp() override {
        PlayerTest::SetUp();
        DateTime::SetUtcClock(&TestNow);
        manager = Engine::SceneObject::Create("Pools")->AddComponent<ObjectPoolMgr>();
    }
    void TearDown() override {
        DateTime::SetUtcClock(nullptr);
        PlayerTest::TearDown();
    }

    // The same label yields the same Thing, which is how a test registers one target twice. Map
    // elements keep their address when others are added, so earlier pointers stay valid.
    Thing* Make(const std::string& label) {
        Thing& thing = things[label];
        thing.label = label;
        return &thing;
    }
    // The raw pointer is taken before ownership moves to the pool. After a refusal the object no
    // longer exists once this method returns, so null is returned instead of a dangling pointer.
    ThingObject* Add(Pool* pool, const std::string& name, const std::string& label, bool spawned = false) {
        auto object = ThingObject::Create(name, Make(label), &journal);
        ThingObject* raw = object.get();
        return pool->Register(std::move(object), spawned) ? raw : nullptr;
    }
    // Keeps the journal lines that start with "release " and cuts those 8 characters, so "release
    // old1" becomes "old1".
    std::vector<std::string> Released() const {
        std::vector<std::string> out;
        for (const auto& line : journal)
            if (line.rfind("release ", 0) == 0) out.push_back(line.substr(8));
        return out;
    }

    ObjectPoolMgr* manager = nullptr;
    std::map<std::string, Thing> things;
    std::vector<std::string> journal;
};

}  // namespace

TEST_F(ObjectPoolMgrTest, RegisteringOverCapacityReleasesTheFirstIdleCandidate) {
    Pool* pool = manager->CreateSingleSpawnObjectPool<ThingObject>("things", 100, 2, FLT_MAX);
    Add(pool, "t", "a");
    Add(pool, "t", "b");
    // The third object exceeds the capacity of 2, so one idle object has to go. With FLT_MAX as
    // expire time, age plays no part.
    Add(pool, "t", "c");
    EXPECT_EQ(Released(), std::vector<std::string>{"a"});
    EXPECT_EQ(pool->Count(), 2);
    EXPECT_EQ(pool->CanReleaseCount(), 2);
}

TEST_F(ObjectPoolMgrTest, SingleSpawnHandsAnObjectToOneUserMultiSpawnCountsUp) {
    Pool* single = manager->CreateSingleSpawnObjectPool<ThingObject>("single", 100, 10, FLT_MAX);
    ThingObject* a = Add(single, "t", "a");
    EXPECT_EQ(single->Spawn("t"), a);
    EXPECT_EQ(single->Spawn("t"), nullptr);
    EXPECT_EQ(single->Spawn("nobody"), nullptr);
    single->UnSpawn(a);
    EXPECT_EQ(single->Spawn("t"), a);

    Pool* multi = manager->CreateMultiSpawnObjectPool<ThingObject>("multi", 100, 10, FLT_MAX);
    // Registering as spawned already counts as one use and calls OnSpawn, so two more spawns give
    // a count of 3 and three "spawn m" entries.
    ThingObject* m = Add(multi, "t", "m", true);
    EXPECT_EQ(multi->Spawn("t"), m);
    EXPECT_EQ(multi->Spawn("t"), m);
    EXPECT_EQ(multi->GetObject(m->Instance())->SpawnCount(), 3);
    EXPECT_EQ(journal, (std::vector<std::string>{"spawn a", "unspawn a", "spawn a", "spawn m", "spawn m", "spawn m"}));
}

TEST_F(ObjectPoolMgrTest, ExtraUnspawnsLogAndNeverLetOneObjectServeTwoUsers) {
    Pool* pool = manager->CreateSingleSpawnObjectPool<ThingObject>("single", 100, 10, FLT_MAX);
    ThingObject* a = Add(pool, "t", "a");
    // The count has to stay at 0. If it fell to -1, the next Spawn would raise it to 0 and the
    // object would look idle while in use, so a second user could get it.
    pool->UnSpawn(a);  // never spawned
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Error, "object t spawn count < 0"));
    EXPECT_EQ(pool->GetObject(a->Instance())->SpawnCount(), 0);
    EXPECT_EQ(pool->Spawn("t"), a);
    EXPECT_EQ(pool->Spawn("t"), nullptr);  // in use by its one user

    Thing stranger;
    // The cast selects the overload that takes a target. A target the pool doesn't know gives a
    // warning and no exception.
    pool->UnSpawn(static_cast<void*>(&stranger));
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Warning, "不能找到internalObject"));
}

TEST_F(ObjectPoolMgrTest, ExpiryReleasesIdleObjectsLastUsedAtOrBeforeTheCutOff) {
    Pool* pool = manager->CreateSingleSpawnObjectPool<ThingObject>("things", 100, 10, 60);
    Add(pool, "t", "old1");
    Add(pool, "t", "old2");
    // The old objects date from second 0 and fresh from second 30. At second 60 the cut-off for an
    // expire time of 60 is second 0, and the old ones go because equality counts as expired.
    g_Now = g_Now.AddSeconds(30);
    Add(pool, "t", "fresh");
    ThingObject* busy = Add(pool, "t", "busy", true);
    g_Now = g_Now.AddSeconds(30);  // old ones idle exactly 60 s
    pool->Release();
    EXPECT_EQ(Released(), (std::vector<std::string>{"old2", "old1"}));  // from last to first

    pool->Release(-5);  // only expired objects, and none is
    EXPECT_EQ(pool->Count(), 2);

    // With an expire time of 0 the cut-off is the current time, so fresh goes as well. busy stays
    // because it is still spawned.
    pool->SetExpireTime(0);
    pool->Release();  // every idle object
    EXPECT_EQ(Released(), (std::vector<std::string>{"old2", "old1", "fresh"}));
    EXPECT_EQ(pool->Count(), 1);
    EXPECT_NE(pool->GetObject(busy->Instance()), nullptr);
}

TEST_F(ObjectPoolMgrTest, HugeExpireTimesClampTheCutOffInsteadOfOverflowing) {
    // FLT_MAX and 1e30 seconds don't fit a 64-bit integer even as whole seconds. 3.0e11 does, but
    // it is about 9,500 years and reaches back past year 1.
    for (float expire : {FLT_MAX, 1e30f, 3.0e11f}) {
        journal.clear();
        Pool* pool = manager->CreateSingleSpawnObjectPool<ThingObject>("p", 100, 10, expire);
        Add(pool, "t", "a");
        g_Now = g_Now.AddSeconds(3600);
        pool->Release();
        pool->Release(1);  // capacity-driven releases still work
        EXPECT_EQ(Released(), std::vector<std::string>{"a"}) << expire;
        // Every round uses the name "p" again, and creating a pool under a name still in use would
        // return null.
        EXPECT_TRUE(manager->DestroyObjectPool<ThingObject>("p"));
    }
}

TEST_F(ObjectPoolMgrTest, LockedObjectsSurviveEveryReleaseButShutdown) {
    Pool* pool = manager->CreateSingleSpawnObjectPool<ThingObject>("things", 100, 0, 0);
    // Raised before anything is added: with a capacity of 0 the first object would be over the
    // limit on registration, before SetLocked could protect it.
    pool->SetCapacity(10);
    ThingObject* locked = Add(pool, "t", "locked");
    locked->SetLocked(true);
    Add(pool, "t", "free");
    pool->Release();
    pool->ReleaseAllUnused();
    EXPECT_FALSE(pool->ReleaseObject(locked));
    EXPECT_EQ(Released(), std::vector<std::string>{"free"});
    EXPECT_EQ(pool->Spawn("t"), locked);  // locked objects are handed out like any other

    // Destroying the pool releases the object although it is both locked and, since the Spawn
    // above, in use.
    EXPECT_TRUE(manager->DestroyObjectPool<ThingObject>("things"));
    EXPECT_EQ(Released(), (std::vector<std::string>{"free", "locked"}));
    EXPECT_FALSE(manager->HasObjectPool<ThingObject>("things"));
}

TEST_F(ObjectPoolMgrTest, ATargetAlreadyInThePoolIsRefusedWithBothIndexesUntouched) {
    Pool* pool = manager->CreateMultiSpawnObjectPool<ThingObject>("things", 100, 10, FLT_MAX);
    ThingObject* first = Add(pool, "x", "a");
    // The refusal has to come before either index is changed: a leftover name entry would let
    // Spawn("y") find an object, and a replaced target entry would make Peek return something
    // other than first.
    EXPECT_EQ(Add(pool, "y", "a", true), nullptr);  // same target under another name
    EXPECT_EQ(pool->Count(), 1);
    EXPECT_EQ(pool->Spawn("y"), nullptr);
    EXPECT_EQ(pool->GetAllObjectInfos().size(), 1u);
    EXPECT_EQ(pool->GetObject(first->Instance())->Peek(), first);
    EXPECT_FALSE(pool->Register(nullptr, false));
    EXPECT_EQ(journal, std::vector<std::string>{});  // the refused one was neither spawned nor released

    // A null object is an error here, whereas Register above just returns false for one. The casts
    // choose between the object and the target overload.
    EXPECT_THROW(pool->ReleaseObject(static_cast<ThingObject*>(nullptr)), std::runtime_error);
    EXPECT_THROW(pool->ReleaseObject(static_cast<void*>(nullptr)), std::runtime_error);
    EXPECT_THROW(pool->Release(ObjectPoolMgr::ObjectPool<ThingObject>::Filter()), std::runtime_error);
}

TEST_F(ObjectPoolMgrTest, InfosFollowNamesThenRegistrationAndFiltersChooseWhatGoes) {
    Pool* pool = manager->CreateSingleSpawnObjectPool<ThingObject>("things", 100, 10, FLT_MAX);
    Add(pool, "b", "b1");
    Add(pool, "a", "a1");
    Add(pool, "b", "b2", true);
    std::vector<std::string> names;
    for (const ObjectInfo& info : pool->GetAllObjectInfos()) names.push_back(info.Name() + (info.IsInUse() ? "*" : ""));
    // Names come in the order in which they were first used, with their objects grouped: b1 and b2
    // stand together before a1, although a1 was registered between them.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "b*", "a"}));

    int seenCount = -1;
    // The filter sees the idle b1 and a1 but not b2, which is in use. Its result decides alone:
    // asked for 3, it names one object and only that one is released.
    pool->Release(3, [&](std::vector<ThingObject*>& candidates, int32_t count, DateTime expire) {
        seenCount = count;
        // The expire time of FLT_MAX puts the cut-off at the earliest date that DateTime can hold.
        EXPECT_EQ(expire, DateTime::MinValue());
        EXPECT_EQ(candidates.size(), 2u);  // the idle ones, in registration order
        return std::vector<ThingObject*>{candidates.back()};
    });
    EXPECT_EQ(seenCount, 3);
    EXPECT_EQ(Released(), std::vector<std::string>{"a1"});
}

TEST_F(ObjectPoolMgrTest, ManagerKeysPoolsByTypeAndNameAndSortsByPriority) {
    Pool* low = manager->CreateSingleSpawnObjectPool<ThingObject>("low", 100, 10, FLT_MAX);
    // The key is object type plus name, so asking for multi spawn doesn't make it a different
    // pool. The same name with OtherObject is accepted below.
    EXPECT_EQ(manager->CreateMultiSpawnObjectPool<ThingObject>("low", 1, 1, 1), nullptr);
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Error,
                                    "重复创建相同类型相同名字的objectPool  type==ThingObject, name==low"));
    auto* other = manager->CreateSingleSpawnObjectPool<OtherObject>("low", 100, 10, FLT_MAX);
    ASSERT_NE(other, nullptr);
    Pool* unnamed = manager->CreateSingleSpawnObjectPool<ThingObject>("", 100, 10, FLT_MAX);
    EXPECT_EQ(manager->Count(), 3);
    // The pool without a set priority sorts between -1 and 5, and the unsorted list keeps the
    // order of creation.
    low->SetPriority(5);
    other->SetPriority(-1);
    EXPECT_EQ(manager->GetAllObjectPools(), (std::vector<ObjectPoolBase*>{low, other, unnamed}));
    EXPECT_EQ(manager->GetAllObjectPools(true), (std::vector<ObjectPoolBase*>{other, unnamed, low}));
    // The vector starts with an entry to show that old contents are replaced and not appended to;
    // otherwise low would still be in front.
    std::vector<ObjectPoolBase*> results{low};
    manager->GetAllObjectPools(true, &results);
    EXPECT_EQ(results.front(), other);
    EXPECT_THROW(manager->GetAllObjectPools(nullptr), std::runtime_error);
    const std::string typeName = TypeName::FullNameOf(typeid(ThingObject));
    EXPECT_EQ(low->FullName(), typeName + ".low");
    EXPECT_EQ(unnamed->FullName(), typeName);
}

TEST_F(ObjectPoolMgrTest, UpdateReleasesOnTheRealTimeInterval) {
    // An expire time of 0 makes the idle object due at any moment, so only the interval of 1
    // second holds it back: 0.6 is too early, 1.2 is past it. Scaled time stays at 0 throughout.
    Pool* pool = manager->CreateSingleSpawnObjectPool<ThingObject>("things", 1.0f, 10, 0);
    Add(pool, "t", "a");
    Engine::Time::SetTimeScale(0);  // the interval runs on real time, whatever the game speed
    player->RunFrame(0.6);
    manager->OnUpdate(0, 0.6f);
    EXPECT_TRUE(Released().empty());
    player->RunFrame(0.6);
    manager->OnUpdate(0, 0.6f);
    EXPECT_EQ(Released(), std::vector<std::string>{"a"});
}
