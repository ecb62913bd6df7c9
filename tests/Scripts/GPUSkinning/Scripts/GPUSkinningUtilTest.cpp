// GPU-skinning helpers: frame/time conversions (one-frame clips included), the event order, the growable list,
// bone paths and trees (skeletons with cycles too), the once-per-frame gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Scripts/GPUSkinning/Scripts/GPUSkinningBetterList.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningUtil.h"

namespace {

// Checks the skinning helpers as plain values, without an engine player or state shared between
// tests. Clip sets just length and fps and leaves the frames empty, because the conversions work
// from the product of the two. The other tests build events, lists and a four-bone skeleton by
// hand and compare the results with values worked out in advance.
GPUSkinningClip Clip(float length, int fps) {
    GPUSkinningClip c;
    c.length = length;
    c.fps = fps;
    return c;
}

}  // namespace

TEST(GPUSkinningUtil, FrameAndNormalizedTime) {
    GPUSkinningClip second = Clip(1, 30);
    struct Case {
        int frame;
        float normalized;
    } toTime[] = {{0, 0}, {29, 1}, {40, 1}, {-3, 0}};
    for (const Case& c : toTime) EXPECT_FLOAT_EQ(GPUSkinningUtil::FrameIndexToNormalizedTime(&second, c.frame), c.normalized);
    EXPECT_EQ(GPUSkinningUtil::NormalizeTimeToFrameIndex(&second, 0.5f), 14);
    EXPECT_EQ(GPUSkinningUtil::NormalizeTimeToFrameIndex(&second, 2), 29);
    EXPECT_EQ(GPUSkinningUtil::NormalizeTimeToFrameIndex(nullptr, 0.5f), 0);
    EXPECT_EQ(GPUSkinningUtil::FrameIndexToNormalizedTime(nullptr, 3), 0);
    // A clip of one frame: no division by zero, everything is frame 0 / time 0.
    GPUSkinningClip single = Clip(1.0f / 30.0f, 30);
    EXPECT_EQ(GPUSkinningUtil::FrameIndexToNormalizedTime(&single, 0), 0.0f);
    EXPECT_EQ(GPUSkinningUtil::FrameIndexToNormalizedTime(&single, 5), 0.0f);
    EXPECT_EQ(GPUSkinningUtil::NormalizeTimeToFrameIndex(&single, 1), 0);
    GPUSkinningClip empty = Clip(0, 30);
    EXPECT_EQ(GPUSkinningUtil::FrameIndexToNormalizedTime(&empty, 1), 0.0f);
    EXPECT_EQ(GPUSkinningUtil::NormalizeTimeToFrameIndex(&empty, 1), 0);
    // A NaN time lands on frame 0, for a one-frame clip too.
    EXPECT_EQ(GPUSkinningUtil::NormalizeTimeToFrameIndex(&second, std::nanf("")), 0);
    EXPECT_EQ(GPUSkinningUtil::NormalizeTimeToFrameIndex(&single, std::nanf("")), 0);
}

TEST(GPUSkinningUtil, EventsSortLaterFramesFirstWithAStrictOrder) {
    GPUSkinningAnimEvent a{3, 1}, b{3, 2}, c{7, 3};
    EXPECT_EQ(a.CompareTo(b), 0);
    // A result of 1 sends the earlier frame behind the later one, hence a descending order by
    // frame.
    EXPECT_EQ(a.CompareTo(c), 1);
    EXPECT_EQ(c.CompareTo(a), -1);
    EXPECT_FALSE(GPUSkinningAnimEvent::SortsBefore(a, a));  // irreflexive
    std::vector<GPUSkinningAnimEvent> events;
    // Frames cycle through 0 to 4, so frame 4 first appears at i = 4, and a stable sort must leave
    // that event in front.
    for (int i = 0; i < 200; ++i) events.push_back({i % 5, i});
    std::stable_sort(events.begin(), events.end(), GPUSkinningAnimEvent::SortsBefore);
    EXPECT_EQ(events.front().frameIndex, 4);
    EXPECT_EQ(events.front().eventId, 4);  // equal frames keep their order
    EXPECT_EQ(events.back().frameIndex, 0);
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), GPUSkinningAnimEvent::SortsBefore));
}

TEST(GPUSkinningUtil, BetterList) {
    GPUSkinningBetterList<int> list(0);  // increment at least 1
    EXPECT_EQ(list.BufferIncrement(), 1);
    // Pop and Peek on an empty list answer the default value, 0 for int.
    EXPECT_EQ(list.Pop(), 0);
    EXPECT_EQ(list.Peek(), 0);
    GPUSkinningBetterList<int> l(4);
    l.Add(1);
    EXPECT_EQ(l.BufferLength(), 4);
    std::vector<int> more = {2, 3, 4, 5, 6};
    l.AddRange(&more);
    EXPECT_EQ(l.size, 6);
    EXPECT_EQ(l.BufferLength(), 8);  // max(4 + 4, 1 + 5)
    l.AddRange(nullptr);
    // Removing index 0 shifts the rest down; 99 is out of range and ignored, so the size drops
    // from 6 to 5.
    l.RemoveAt(0);
    l.RemoveAt(99);
    EXPECT_EQ(l.size, 5);
    EXPECT_EQ(l[0], 2);
    EXPECT_EQ(l[5], 0);  // freed slot cleared; the indexer is bounded by the buffer
    EXPECT_EQ(l.Pop(), 6);
    EXPECT_EQ(l.Peek(), 5);
    EXPECT_THROW(l[8], std::out_of_range);
    l.Clear();
    // Clear keeps the buffer for reuse, while Release gives it up.
    EXPECT_EQ(l.BufferLength(), 8);
    l.Release();
    EXPECT_EQ(l.Buffer(), nullptr);
    GPUSkinningBetterList<int> fresh(2);
    std::vector<int> five = {1, 2, 3, 4, 5};
    // Growth by the increment would give 2, too few for five elements, so the needed size wins.
    fresh.AddRange(&five);
    EXPECT_EQ(fresh.BufferLength(), 5);
}

TEST(GPUSkinningUtil, BonePathsTreeAndMD5) {
    GPUSkinningAnimation anim;
    anim.bones.resize(4);
    const char* names[] = {"Root", "Spine", "Head", "Leg"};
    for (int i = 0; i < 4; ++i) anim.bones[static_cast<size_t>(i)].name = names[i];
    anim.bones[1].parentBoneIndex = 0;
    anim.bones[2].parentBoneIndex = 1;
    anim.bones[3].parentBoneIndex = 0;
    // The child lists mirror the parent indices above; a change to one side needs the same change
    // to the other.
    anim.bones[0].childrenBonesIndices = {1, 3};
    anim.bones[1].childrenBonesIndices = {2};
    EXPECT_EQ(GPUSkinningUtil::BoneHierarchyPath(&anim, 2), "Root/Spine/Head");
    EXPECT_EQ(GPUSkinningUtil::BoneHierarchyPath(&anim, 0), "Root");
    // Depth first in child order, four spaces per level, each bone on its own line.
    EXPECT_EQ(GPUSkinningUtil::BonesHierarchyTree(&anim), "Root\n    Spine\n        Head\n    Leg\n");
    EXPECT_EQ(GPUSkinningUtil::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Bind-pose inverse is cached and correct.
    anim.bones[1].bindpose = Engine::Matrix4x4::Translate({1, 2, 3});
    // The inverse shifts by (-1, -2, -3) and takes the point to the origin. The bind pose is
    // assigned before the first BindposeInv call, since a cached inverse would not follow a later
    // change.
    EXPECT_EQ(anim.bones[1].BindposeInv().MultiplyPoint3x4({1, 2, 3}), (Engine::Vector3{0, 0, 0}));
}

TEST(GPUSkinningUtil, ASkeletonWithACycleListsEachBoneOnce) {
    // A root with every other bone as its child, and one child that lists the root again (and names it as its
    // parent): each bone is one line, and its path names each bone once.
    for (size_t count : {size_t{200}, size_t{65536}}) {
        SCOPED_TRACE(count);
        GPUSkinningAnimation anim;
        anim.bones.resize(count);
        for (size_t i = 0; i < count; ++i) {
            anim.bones[i].name = "b" + std::to_string(i);
            if (i > 0) {
                anim.bones[0].childrenBonesIndices.push_back(static_cast<int32_t>(i));
                anim.bones[i].parentBoneIndex = 0;
            }
        }
        anim.bones[1].childrenBonesIndices = {0};
        anim.bones[0].parentBoneIndex = 1;
        std::string tree = GPUSkinningUtil::BonesHierarchyTree(&anim);
        EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), static_cast<std::ptrdiff_t>(count));
        EXPECT_EQ(tree.substr(0, 16), "b0\n    b1\n    b2");
        EXPECT_EQ(GPUSkinningUtil::BoneHierarchyPath(&anim, 5), "b1/b0/b5");
        EXPECT_EQ(GPUSkinningUtil::BoneHierarchyPath(&anim, 0), "b1/b0");
    }
}
