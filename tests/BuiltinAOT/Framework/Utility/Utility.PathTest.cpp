// Path forms and removing empty folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltinAOT/Framework/Utility/Utility.Path.h"
#include "support/TempDir.h"

using ZK::FW::Utility::Path;

// Normalises path text, turns paths into URLs, and removes folder trees that hold no files. The
// folder test builds a real tree in a temporary directory and checks both the result and what is
// left on disk.
TEST(UtilityPath, RegularAndRemoteForms) {
    EXPECT_EQ(Path::GetRegularPath("a\\b\\c.txt"), "a/b/c.txt");
    EXPECT_EQ(Path::GetRemotePath("C:\\Games\\data.bin"), "file:///C:/Games/data.bin");
    // The path's own leading slash is the third one, so a rooted path and a drive path both end up
    // with three.
    EXPECT_EQ(Path::GetRemotePath("/sdcard/data.bin"), "file:///sdcard/data.bin");
    EXPECT_EQ(Path::GetRemotePath("https://cdn.example/x"), "https://cdn.example/x");
}

TEST(UtilityPath, RemovesOnlyEmptyFolders) {
    ZKTest::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "empty/inner/deeper");
    dir.Write("full/sub/file.txt", "x");
    fs::create_directories(dir / "full/hollow");
    EXPECT_TRUE(Path::RemoveEmptyDirectory((dir / "empty").string()));
    EXPECT_FALSE(fs::exists(dir / "empty"));
    // False means the top folder stayed because of file.txt; empty subfolders such as hollow are
    // removed all the same.
    EXPECT_FALSE(Path::RemoveEmptyDirectory((dir / "full").string()));
    EXPECT_FALSE(fs::exists(dir / "full/hollow"));
    EXPECT_TRUE(fs::exists(dir / "full/sub/file.txt"));
    EXPECT_FALSE(Path::RemoveEmptyDirectory((dir / "missing").string()));
    EXPECT_THROW(Path::RemoveEmptyDirectory(""), std::runtime_error);
}
