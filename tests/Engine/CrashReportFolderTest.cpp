// The reports folder between the listing and the reading: a file that grew past the bound is not read whole, a
// name that became a link or another file is not read or removed through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/CrashReportFolder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Engine::CrashReportFolder;

namespace {

TEST(CrashReportFolder, ANameChangedSinceTheListingIsNotReadOrRemoved) {
    ZKTest::TempDir dir;
    ZKTest::TempDir outside;
    const fs::path other = outside.Write("other.crash", "theirs");
    dir.Write("grown.crash", "small");
    dir.Write("linked.crash", "mine");
    dir.Write("replaced.crash", "mine");
    dir.Write("kept.crash", "mine");
    const CrashReportFolder folder(dir.Str());
    const auto listed = folder.List(".crash");
    ASSERT_EQ(listed.size(), 4u);
    auto entry = [&](const std::string& name) {
        for (const auto& e : listed)
            if (e.name == name) return e;
        ADD_FAILURE() << name;
        return Engine::CrashReportEntry{};
    };

    std::ofstream(dir / "grown.crash", std::ios::app) << std::string(100, 'x');
    fs::remove(dir / "linked.crash");
    fs::create_symlink(other, dir / "linked.crash");
    fs::rename(dir / "replaced.crash", dir / "replaced.old");
    dir.Write("replaced.crash", "a new file");

    EXPECT_EQ(folder.Read(entry("grown.crash"), 64).status, CrashReportFolder::ReadStatus::TooLarge);
    EXPECT_EQ(folder.Read(entry("grown.crash")).text, "small" + std::string(100, 'x'));
    EXPECT_EQ(folder.Read(entry("linked.crash")).status, CrashReportFolder::ReadStatus::Gone);
    EXPECT_EQ(folder.Read(entry("replaced.crash")).status, CrashReportFolder::ReadStatus::Gone);
    EXPECT_EQ(folder.Read(entry("kept.crash")).text, "mine");
    EXPECT_FALSE(folder.Remove(entry("linked.crash")));
    EXPECT_FALSE(folder.Remove(entry("replaced.crash")));
    EXPECT_TRUE(folder.Remove(entry("kept.crash")));
    EXPECT_TRUE(fs::is_symlink(dir / "linked.crash"));
    EXPECT_EQ(ZKTest::ReadFile(other), "theirs");
    EXPECT_EQ(ZKTest::ReadFile(dir / "replaced.crash"), "a new file");
    EXPECT_FALSE(fs::exists(dir / "kept.crash"));
    EXPECT_EQ(folder.List(".crash").size(), 2u);  // grown and replaced; the link is no entry
}

}  // namespace
