// The framework linked list: node handles, the FIFO node cache, misuse and enumeration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkLinkedList.h"
#include "support/TestPlayer.h"

using ZK::FW::FrameworkLinkedList;

namespace {

// The defaulted comparison lets a test check that a recycled node's value equals Record{}, with
// both the string and the number reset.
struct Record {
    std::string name;
    int number = 0;
    bool operator==(const Record&) const = default;
};

// Copies the values in list order through the list's own iterators, so each comparison also
// exercises the range-for walk.
template <class T>
std::vector<T> Values(const FrameworkLinkedList<T>& list) {
    std::vector<T> out;
    for (const T& v : list) out.push_back(v);
    return out;
}

using ZKTest::MessageOf;

}  // namespace

TEST(FrameworkLinkedList, NodeOperationsKeepOrderAndLinks) {
    FrameworkLinkedList<int> list;
    auto* two = list.AddLast(2);
    list.AddFirst(1);
    // The list grows as 1 2, then 1 2 4, then 1 2 3 4, and the last Add appends a second 2, so
    // Find and FindLast have different nodes to return.
    list.AddAfter(two, 4);
    list.AddBefore(list.Find(4), 3);
    list.Add(2);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 2}));
    EXPECT_EQ(list.First()->Previous(), nullptr);
    EXPECT_EQ(list.Last()->Next(), nullptr);
    EXPECT_EQ(list.Find(2), two);
    EXPECT_EQ(list.FindLast(2), list.Last());
    EXPECT_TRUE(list.Remove(2));  // the first equal value
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_FALSE(list.Remove(9));

    // A node made by the caller passes into the list's ownership. The raw pointer is kept to check
    // that the list links this very node and does not copy its value into another.
    auto own = std::make_unique<FrameworkLinkedList<int>::Node>(7);
    auto* ownRaw = own.get();
    list.AddLast(std::move(own));
    EXPECT_EQ(list.Last(), ownRaw);
    EXPECT_EQ(list.Count(), 5);
    // The cached node is the one freed by Remove(2). Adding a ready-made node did not use it up.
    EXPECT_EQ(list.CachedNodeCount(), 1);

    std::vector<int> copy(7, 0);
    // Five values from index 2 fill the seven slots exactly. Starting at 3 would need eight, which
    // is an invalid argument, while a negative index is out of range.
    list.CopyTo(copy, 2);
    EXPECT_EQ(copy, (std::vector<int>{0, 0, 1, 3, 4, 2, 7}));
    EXPECT_THROW(list.CopyTo(copy, 3), std::invalid_argument);
    EXPECT_THROW(list.CopyTo(copy, -1), std::out_of_range);
}

TEST(FrameworkLinkedList, ClearRecyclesNodesOldestFirstWithDefaultValues) {
    FrameworkLinkedList<Record> list;
    std::vector<FrameworkLinkedList<Record>::Node*> nodes{list.AddLast({"a", 1}), list.AddLast({"b", 2}),
                                                          list.AddLast({"c", 3})};
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CachedNodeCount(), 3);
    // Cleared nodes stay alive in the cache, so the old handles can still be read here. Their
    // values are back to the default, which frees what the old ones held, and they no longer
    // belong to a list.
    for (auto* n : nodes) {
        EXPECT_EQ(n->Value(), Record{});
        EXPECT_EQ(n->List(), nullptr);
    }
    // Nodes are reused in the order they were cleared, whichever end of the list they are added
    // to.
    EXPECT_EQ(list.AddLast({"x", 9}), nodes[0]);
    EXPECT_EQ(list.AddFirst({"y", 8}), nodes[1]);
    EXPECT_EQ(list.AddLast({"z", 7}), nodes[2]);
    EXPECT_EQ(list.CachedNodeCount(), 0);
    list.RemoveFirst();
    EXPECT_EQ(list.CachedNodeCount(), 1);
    list.ClearCachedNodes();
    EXPECT_EQ(list.CachedNodeCount(), 0);
}

TEST(FrameworkLinkedList, MisuseIsRefusedAndChangesNothing) {
    FrameworkLinkedList<int> list, other;
    EXPECT_EQ(MessageOf([&] { list.RemoveFirst(); }), "First is invalid.");
    EXPECT_EQ(MessageOf([&] { list.RemoveLast(); }), "Last is invalid.");
    EXPECT_EQ(list.Count(), 0);
    // The node belongs to the other list. Accepting it would link nodes across two lists and spoil
    // both counts.
    auto* foreign = other.AddLast(1);
    EXPECT_THROW(list.AddAfter(foreign, 2), std::invalid_argument);
    EXPECT_THROW(list.Remove(foreign), std::invalid_argument);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(other.Count(), 1);
}

TEST(FrameworkLinkedList, ChangingTheListDuringAWalkFailsTheNextStep) {
    FrameworkLinkedList<int> list;
    list.AddLast(1);
    list.AddLast(2);
    auto e = list.GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current(), 1);
    // The change makes the enumerator stale: what it has already read stays readable, but the next
    // MoveNext throws.
    list.AddLast(3);
    EXPECT_THROW(e.MoveNext(), std::runtime_error);
    // Reset takes on the list's current state, so the new walk sees the added 3 as well: 1 + 2 + 3
    // = 6.
    e.Reset();
    int sum = 0;
    while (e.MoveNext()) sum += e.Current();
    EXPECT_EQ(sum, 6);
    // A range-for is guarded in the same way. The removal happens in the first pass, and the step
    // to the next element throws.
    EXPECT_THROW(
        for (int v : list) {
            if (v == 1) list.RemoveLast();
        },
        std::runtime_error);
}
