// Whole-file writes: the new content replaces the old only when all of it is written; a failed write (a
// file-size limit standing in for a full disk) leaves the old content and no temporary file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/FileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Directory order is unspecified, so the names are sorted before comparison. A temporary file left
// behind would appear in the list.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileWrite, ReplacesTheWholeFileAndKeepsItsPermissions) {
    ZKTest::TempDir dir;
    fs::path file = dir / "a.txt";
    Engine::WriteFileAtomically(file, "a longer first version");
    EXPECT_EQ(ZKTest::ReadFile(file), "a longer first version");
    ::chmod(file.c_str(), 0640);
    // The new text is shorter than the old, so writing over the old bytes without cutting the file
    // would leave a tail.
    Engine::WriteFileAtomically(file, "short");
    EXPECT_EQ(ZKTest::ReadFile(file), "short");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must survive although
    // the content was replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    Engine::WriteFileAtomically(file, "");
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"a.txt"});
}

TEST(FileWrite, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
    ZKTest::TempDir dir;
    fs::path file = dir / "save.dat";
    Engine::WriteFileAtomically(file, "the old content");
    std::string big(64 * 1024, 'n');
    {
        // The 64 KiB text exceeds the limit, so the write fails with EFBIG. The limit ends with
        // this block, before the folder is examined.
        ZKTest::FileSizeLimit limit(4096);  // the disk is "full" after 4 KiB
        ASSERT_TRUE(limit.Ok());
        try {
            Engine::WriteFileAtomically(file, big);
            ADD_FAILURE() << "a write past the limit succeeded";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EFBIG) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ZKTest::ReadFile(file), "the old content");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"save.dat"});
}

TEST(FileWrite, AMissingFolderOrAFolderAtTheTargetFails) {
    ZKTest::TempDir dir;
    // Missing parent folders are not created: the listing at the end shows no "no" folder.
    EXPECT_THROW(Engine::WriteFileAtomically(dir / "no" / "such.txt", "x"), std::system_error);
    fs::create_directories(dir / "folder" / "inside");
    // A folder that is not empty cannot be replaced by a file; its content must survive, and no
    // temporary file may stay beside it.
    EXPECT_THROW(Engine::WriteFileAtomically(dir / "folder", "x"), std::system_error);
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"folder"});
}
