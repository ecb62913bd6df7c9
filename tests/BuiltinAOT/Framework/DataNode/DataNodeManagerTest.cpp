// The data-node tree: paths, full names, data, removal and release to the reference pool.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Variable/VarAssembly.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarString.h"
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;

namespace {

class DataNodeManagerTest : public ZKTest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The result of Create is not kept, so the fixture relies on the scene to keep the object
        // and its manager alive during the test.
        manager = Engine::SceneObject::Create("DataNodes")->AddComponent<DataNodeManager>();
    }
    // Tests go through the interface, which is also the type under which the registry finds the
    // manager.
    IDataNodeManager* nodes() { return manager; }

    DataNodeManager* manager = nullptr;
};

// Returns the message so that a test can compare the exact text. If nothing is thrown, the
// placeholder makes the comparison fail readably; other exception types pass through and fail the
// test.
std::string ThrownMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const FrameworkException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

TEST_F(DataNodeManagerTest, IsFoundThroughTheRegistryWithTheRootInPlace) {
    EXPECT_EQ(FrameworkManagerManager::GetManager<IDataNodeManager>(), manager);
    ASSERT_NE(nodes()->Root(), nullptr);
    EXPECT_EQ(nodes()->Root()->Name(), "<Root>");
    EXPECT_EQ(nodes()->Root()->Parent(), nullptr);
    // The text is the full name, then the data, and a node without a variable shows "<Null>".
    EXPECT_EQ(nodes()->Root()->ToString(), "<Root>: <Null>");
}

TEST_F(DataNodeManagerTest, PathsSplitOnEverySeparatorAndDropEmptyParts) {
    VarInt32* level = VarInt32::From(7);
    // The path creates the missing nodes a and b. The node then owns the variable, so the test
    // never releases it.
    nodes()->SetData("a/b", level);
    for (const char* path : {"a.b", "a/b", "a\\b", "/a//b/", ".a\\.b."})
        EXPECT_EQ(nodes()->GetData<VarInt32>(path), level) << path;
    IDataNode* b = nodes()->GetNode("a.b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FullName(), "<Root>.a.b");
    EXPECT_EQ(b->ToString(), "<Root>.a.b: [Int32] 7");
    // With a start node given, the path is read from there, so "b" under a is the same node as
    // "a.b".
    EXPECT_EQ(nodes()->GetNode("b", nodes()->GetNode("a")), b);

    // A path without parts is the start node itself.
    for (const char* path : {"", "/", "..\\"}) EXPECT_EQ(nodes()->GetNode(path), nodes()->Root()) << path;
    // An empty path adds nothing and returns the start node that was passed in.
    EXPECT_EQ(nodes()->GetOrAddNode("", b), b);
    nodes()->SetData("", VarString::From("root value"));
    EXPECT_EQ(nodes()->Root()->ToDataString(), "[String] root value");
}

TEST_F(DataNodeManagerTest, LookupsCreateNothingAndMissingNodesFailOnlyForData) {
    nodes()->GetOrAddNode("a");
    // The search stops at the missing part, and the count of 0 below shows that x was not created
    // on the way.
    EXPECT_EQ(nodes()->GetNode("a.x"), nullptr);
    EXPECT_EQ(nodes()->GetNode("a")->ChildCount(), 0);
    EXPECT_EQ(nodes()->GetData("a"), nullptr);  // a node without a variable

    // Asking for data on a missing node throws, whereas a node that exists without a variable
    // gives null. The node part of the message is empty because no start node was given.
    EXPECT_EQ(ThrownMessage([&] { nodes()->GetData("EntryMainAssembly"); }),
              "Data node is not exist, path 'EntryMainAssembly', node ''.");
    IDataNode* a = nodes()->GetNode("a");
    // Here the message names the start node by its full name and keeps the path as the caller
    // wrote it.
    EXPECT_EQ(ThrownMessage([&] { nodes()->GetData("x/y", a); }), "Data node is not exist, path 'x/y', node '<Root>.a'.");

    nodes()->SetData("a", VarInt32::From(1));
    // The variable exists but has another type, which is reported as a bad cast and not as missing
    // data.
    EXPECT_THROW(nodes()->GetData<VarString>("a"), InvalidCastException);
}

TEST_F(DataNodeManagerTest, ChildNamesAreValidatedAndChildrenKeepTheirOrder) {
    IDataNode* root = nodes()->Root();
    // A child name is one path part, so it can neither be empty nor contain a separator. Even
    // HasChild throws for such a name instead of answering false.
    for (const char* bad : {"", "a.b", "a/b", "a\\b"}) {
        EXPECT_EQ(ThrownMessage([&] { root->HasChild(bad); }), "Name is invalid.") << bad;
        EXPECT_EQ(ThrownMessage([&] { root->GetOrAddChild(bad); }), "Name is invalid.") << bad;
        EXPECT_EQ(ThrownMessage([&] { root->RemoveChild(bad); }), "Name is invalid.") << bad;
    }
    // Index lookups are more lenient than names: an index out of range gives false or null without
    // throwing.
    EXPECT_FALSE(root->HasChild(-1));
    EXPECT_EQ(root->GetChild(0), nullptr);

    IDataNode* first = root->GetOrAddChild("first");
    IDataNode* second = root->GetOrAddChild("second");
    EXPECT_EQ(root->GetOrAddChild("first"), first);
    EXPECT_EQ(root->GetAllChild(), (std::vector<IDataNode*>{first, second}));
    // Removing by index moves later children down, so second is now at index 0.
    root->RemoveChild(0);
    EXPECT_EQ(root->GetChild(0), second);
    // Filled with stale entries on purpose, to show that GetAllChild replaces the list's contents
    // rather than adding to them.
    std::vector<IDataNode*> results{first, first};
    root->GetAllChild(&results);
    EXPECT_EQ(results, std::vector<IDataNode*>{second});
    EXPECT_EQ(ThrownMessage([&] { root->GetAllChild(nullptr); }), "Results is invalid.");
}

TEST_F(DataNodeManagerTest, ReplacedAndRemovedVariablesGoBackToThePoolAndTheNodeKeepsItsOwn) {
    // With the pool empty, the variable released later is the only one that Acquire can return.
    ReferencePool::RemoveAll<VarInt32>();
    VarInt32* old = VarInt32::From(1);
    nodes()->SetData("a", old);
    nodes()->SetData("a", old);  // the variable it already holds: nothing changes
    EXPECT_EQ(nodes()->GetData<VarInt32>("a"), old);
    // If setting the same variable had released it first, the pool would have cleared it and this
    // would read 0.
    EXPECT_EQ(old->Value(), 1);

    nodes()->SetData("a", VarInt32::From(2));
    VarInt32* reused = ReferencePool::Acquire<VarInt32>();
    EXPECT_EQ(reused, old);  // released, cleared and handed out again
    EXPECT_EQ(reused->Value(), 0);
    // Put back because this test holds it outside any node and nothing else would release it.
    ReferencePool::Release(reused);

    nodes()->SetData("a.b.c", VarInt32::From(3));
    // Removing a takes b, c and the variable at the end with it.
    nodes()->RemoveNode("a");
    EXPECT_EQ(nodes()->GetNode("a.b"), nullptr);
    EXPECT_EQ(nodes()->Root()->ChildCount(), 0);

    nodes()->RemoveNode("");  // the root is never removed
    EXPECT_NE(nodes()->Root(), nullptr);
    IDataNode* x = nodes()->GetOrAddNode("x.y");
    // The start node here is y, so y goes away while its parent x stays with no children.
    nodes()->RemoveNode("", x);  // an empty path removes the start node itself
    EXPECT_EQ(nodes()->GetNode("x")->ChildCount(), 0);
    // Removing a path that does not exist is silently ignored.
    nodes()->RemoveNode("nothing.here");
}

TEST_F(DataNodeManagerTest, ClearKeepsTheRootAndShutdownReleasesTheTree) {
    nodes()->SetData("a.b", VarString::From("v"));
    nodes()->SetData("", VarInt32::From(5));
    // Children go and the root's own variable is dropped, but the root node itself stays usable.
    nodes()->Clear();
    EXPECT_EQ(nodes()->Root()->Name(), "<Root>");
    EXPECT_EQ(nodes()->Root()->ChildCount(), 0);
    EXPECT_EQ(nodes()->Root()->GetData(), nullptr);

    // The entry assembly hand-over of the launcher.
    auto assembly = std::make_shared<Engine::Assembly>("HotUpdate");
    nodes()->SetData<VarAssembly>("EntryMainAssembly", VarAssembly::From(assembly));
    EXPECT_EQ(nodes()->GetData<VarAssembly>("EntryMainAssembly")->Value(), assembly);

    manager->Shutdown();
    EXPECT_EQ(nodes()->Root(), nullptr);
    // Only the test's own reference is left, which proves that shutdown released the variable and
    // with it the shared assembly.
    EXPECT_EQ(assembly.use_count(), 1);
    // After shutdown there is no root to start from, so even a plain lookup throws where it would
    // otherwise return null.
    EXPECT_THROW(nodes()->GetNode("a"), FrameworkException);
}

TEST_F(DataNodeManagerTest, APathOfAHundredThousandPartsIsBuiltNamedAndReleasedWithoutRecursion) {
    constexpr int kParts = 100000;
    std::string path;
    path.reserve(kParts * 2);
    // Even steps add "a." and odd steps "b/", so the separators alternate and the final slash
    // leaves an empty part that is dropped.
    for (int i = 0; i < kParts; ++i) path += (i % 2 ? "b/" : "a.");
    VarInt32* deep = VarInt32::From(42);
    nodes()->SetData(path, deep);
    IDataNode* leaf = nodes()->GetNode(path);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(nodes()->GetData<VarInt32>(path), deep);
    std::string full = leaf->FullName();  // recursed once per level before
    // Each part adds a dot and one letter to the six characters of "<Root>", which makes 200006 in
    // total.
    EXPECT_EQ(full.size(), std::string("<Root>").size() + 2u * kParts);
    EXPECT_EQ(full.substr(0, 11), "<Root>.a.b.");
    EXPECT_EQ(full.substr(full.size() - 4), ".a.b");
    EXPECT_EQ(leaf->ToString(), full + ": [Int32] 42");
    // The first two characters are "a.", which names the top node of the chain.
    nodes()->RemoveNode(path.substr(0, 2));  // the whole chain under "a" goes back to the pool
    EXPECT_EQ(nodes()->GetNode("a"), nullptr);
    nodes()->SetData(path, VarInt32::From(1));
    nodes()->Clear();
    EXPECT_EQ(nodes()->Root()->ChildCount(), 0);
    // Left in place on purpose, so that the fixture's teardown has a deep tree to release.
    nodes()->SetData(path, VarInt32::From(2));  // and the manager's shutdown releases a deep tree too
}
