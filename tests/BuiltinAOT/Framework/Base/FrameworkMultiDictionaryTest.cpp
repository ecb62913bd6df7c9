// The multi-dictionary over one shared list, and ranges of that list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkMultiDictionary.h"

using ZK::FW::FrameworkLinkedListRange;
using ZK::FW::FrameworkMultiDictionary;

namespace {

using Dict = FrameworkMultiDictionary<std::string, std::string>;

std::vector<std::string> Values(const FrameworkLinkedListRange<std::string>& range) {
    std::vector<std::string> out;
    for (const auto& v : range) out.push_back(v);
    return out;
}

// Shows the whole shared list, closing nodes included. These hold an empty string and are printed
// as a bar, so the tests must not add empty values of their own.
std::vector<std::string> AllNodes(const Dict& d) {
    std::vector<std::string> out;
    for (const auto& v : d.LinkedList()) out.push_back(v.empty() ? "|" : v);
    return out;
}

}  // namespace

TEST(FrameworkMultiDictionary, KeysHoldContiguousRunsClosedBySentinels) {
    Dict d;
    d.Add("k", "a");
    d.Add("k", "b");
    d.Add("j", "c");
    EXPECT_EQ(AllNodes(d), (std::vector<std::string>{"a", "b", "|", "c", "|"}));
    // Count gives the number of keys, while the range's Count gives the values of one key without
    // its sentinel.
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d["k"].Count(), 2);
    EXPECT_EQ(Values(d["k"]), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(d.Contains("k", "b"));
    EXPECT_FALSE(d.Contains("j", "b"));
    d.Add("k", "d");  // before k's sentinel, after its other values
    EXPECT_EQ(AllNodes(d), (std::vector<std::string>{"a", "b", "d", "|", "c", "|"}));
}

TEST(FrameworkMultiDictionary, RemovingValuesMovesTheRunAndDropsEmptyKeys) {
    Dict d;
    d.Add("k", "a");
    d.Add("k", "b");
    d.Add("j", "c");
    // Kept to compare node identity: removing the last value of the run must leave its first node
    // in place.
    auto* first = d["k"].First();
    EXPECT_TRUE(d.Remove("k", "b"));
    EXPECT_EQ(d["k"].First(), first);
    d.Add("k", "b");
    // Removing the first value has to move the start of k's range on to b, or the range would
    // begin at a recycled node.
    EXPECT_TRUE(d.Remove("k", "a"));
    EXPECT_EQ(Values(d["k"]), std::vector<std::string>{"b"});
    EXPECT_TRUE(d.Remove("k", "b"));
    EXPECT_FALSE(d.Contains("k"));
    EXPECT_EQ(d.Count(), 1);
    // What is left is c and the sentinel of j. The sentinel of k went together with its last
    // value.
    EXPECT_EQ(d.LinkedList().Count(), 2);
    EXPECT_EQ(d.LinkedList().CachedNodeCount(), 3);  // two values and the sentinel (one value node was reused)

    // Removing a value that is not there, or an absent key, reports false and leaves j as it was.
    EXPECT_FALSE(d.Remove("j", "x"));
    EXPECT_FALSE(d.RemoveAll("absent"));
    EXPECT_EQ(d.Count(), 1);
    EXPECT_TRUE(d.RemoveAll("j"));
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(d.LinkedList().Count(), 0);
}

TEST(FrameworkMultiDictionary, AbsentKeysGiveInvalidRanges) {
    Dict d;
    // Unlike the operator of std::map, this look-up does not insert the key, so TryGetValue below
    // still fails.
    auto range = d["none"];
    EXPECT_FALSE(range.IsValid());
    EXPECT_EQ(range.Count(), 0);
    FrameworkLinkedListRange<std::string> out;
    EXPECT_FALSE(d.TryGetValue("none", out));
    try {
        range.GetEnumerator();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Range is invalid.");
    }
    EXPECT_THROW((FrameworkLinkedListRange<std::string>(nullptr, nullptr)), std::runtime_error);
}

TEST(FrameworkMultiDictionary, WalksKeysInInsertionOrderAndRangesIgnoreOtherKeys) {
    Dict d;
    for (const char* k : {"z", "a", "m"}) d.Add(k, std::string(k) + "1");
    d.RemoveAll("a");
    // A key that is removed and added again counts as new and goes to the end, which gives z, m,
    // a.
    d.Add("a", "a2");
    std::vector<std::string> keys;
    for (const auto& [key, range] : d) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "m", "a"}));

    auto e = d["z"].GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    // This changes the shared list while z is being walked. The range enumerator does not mind: it
    // ends at z's own boundary and does not run on into the values of m.
    d.Add("m", "m2");
    EXPECT_EQ(e.Current(), "z1");
    EXPECT_FALSE(e.MoveNext());

    auto walk = d.GetEnumerator();
    ASSERT_TRUE(walk.MoveNext());
    EXPECT_EQ(walk.Current().first, "z");
    // A walk over the whole dictionary is stricter than one over a range: a key added on the way
    // makes the next step throw.
    d.Add("new", "n");
    EXPECT_THROW(walk.MoveNext(), std::runtime_error);
}
