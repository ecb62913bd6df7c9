// Package files through the Java asset helper, data-folder reads and writes, the path refusals, and the blocking
// web read.
#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltinAOT/Framework/Resource/KEngineAndroidPlugin.h"
#include "BuiltinAOT/Framework/Resource/ResourceTestSupport.h"
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "Engine/Application.h"
#include "Engine/JavaRuntime.h"
#include "support/FileSizeLimit.h"
#include "support/LoopbackServer.h"

using ZK::FW::SimpleRawFileAccess;
using ZKTest::Bytes;
namespace fs = std::filesystem;

namespace {

// These tests exercise the two file areas and the web read against a temporary folder. Package
// reads go through the player's Java side and find what the test puts under streaming, while
// data-folder reads and writes work under persistent. A missing file comes back as nullopt,
// whereas a refused or failed write throws. A player has to be started before the calls, and a
// test that needs another platform changes the configuration before starting it.
class SimpleRawFileAccessTest : public ZKTest::ResourceTest {};

TEST_F(SimpleRawFileAccessTest, PackageFilesAreReadThroughTheJavaAssetHelper) {
    StartPlayer();
    dir.Write("streaming/stage", "production");
    dir.Write("streaming/Config/gate.json", "{}");

    EXPECT_TRUE(SimpleRawFileAccess::CheckFileExistsInStreamingAssetPath("stage"));
    EXPECT_FALSE(SimpleRawFileAccess::CheckFileExistsInStreamingAssetPath("missing"));
    EXPECT_EQ(SimpleRawFileAccess::ReadFromStreamingAssetPath("stage"), Bytes("production"));
    EXPECT_EQ(SimpleRawFileAccess::ReadFromStreamingAssetPath("Config/gate.json"), Bytes("{}"));
    EXPECT_EQ(SimpleRawFileAccess::ReadFromStreamingAssetPath("missing"), std::nullopt);
    // The text variant goes straight to the plugin class and adds to neither of the call counts
    // checked below.
    EXPECT_EQ(ZK::FW::KEngineAndroidPlugin::GetAssetString("stage"), "production");

    // Each read asks the helper whether the file exists, then for its bytes (only when it exists).
    auto& java = player->Java();
    // Two of the three reads find their file, stage and Config/gate.json, so bytes are requested
    // twice. The existence count of five is the two explicit checks plus one for each of the three
    // reads.
    ASSERT_EQ(java.CallsTo("getAssetBytes").size(), 2u);
    EXPECT_EQ(java.CallsTo("getAssetBytes")[0].className, ZK::FW::KEngineAndroidPlugin::kAssetHelperClass);
    EXPECT_TRUE(java.CallsTo("getAssetBytes")[0].isStatic);
    EXPECT_EQ(java.CallsTo("isAssetExists").size(), 5u);
    // A missing package file is an ordinary answer, so neither the engine log nor the framework
    // log may hold anything for it.
    EXPECT_EQ(engineLog.Count(Engine::LogType::Error), 0u);
    EXPECT_TRUE(logHelper->lines.empty());
}

TEST_F(SimpleRawFileAccessTest, TheHelperHandleFollowsANewJavaRuntime) {
    StartPlayer();
    dir.Write("streaming/a", "1");
    EXPECT_EQ(SimpleRawFileAccess::ReadFromStreamingAssetPath("a"), Bytes("1"));
    StartPlayer();  // a new player, a new Java side: the kept handle belongs to the old one
    EXPECT_EQ(SimpleRawFileAccess::ReadFromStreamingAssetPath("a"), Bytes("1"));
    // Resetting the Java side under the same player must also make the kept handle be fetched
    // anew, so comparing players alone would not be enough.
    player->Java().Reset();
    EXPECT_EQ(SimpleRawFileAccess::ReadFromStreamingAssetPath("a"), Bytes("1"));
}

TEST_F(SimpleRawFileAccessTest, OffAndroidPackageReadsYieldNullWithTheErrorLine) {
    config.platform = Engine::RuntimePlatform::WindowsPlayer;
    StartPlayer();
    dir.Write("streaming/stage", "production");

    // The read turns the plugin's exception into nullopt plus a log line, but the existence check
    // further down lets the same exception through to its caller.
    EXPECT_EQ(SimpleRawFileAccess::ReadFromStreamingAssetPath("stage"), std::nullopt);
    EXPECT_TRUE(FrameworkLogHas(std::string("ReadFromStreamingAssetPath Exception: ") +
                                ZK::FW::KEngineAndroidPlugin::kNoPluginMessage));
    try {
        SimpleRawFileAccess::CheckFileExistsInStreamingAssetPath("stage");
        // Reached only if the check returns normally, so a silent true or false also counts as a
        // failure.
        ADD_FAILURE() << "no helper off Android";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ZK::FW::KEngineAndroidPlugin::kNoPluginMessage);
    }
}

TEST_F(SimpleRawFileAccessTest, DataFolderFilesAreWrittenWholeAndReadBack) {
    StartPlayer();
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("version.txt"), std::nullopt);

    SimpleRawFileAccess::WriteToPersistentDataPath("version.txt", Bytes("1.0.10"));
    SimpleRawFileAccess::WriteToPersistentDataPath("version.txt", Bytes("1.0.2"));  // replaced, not appended
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("version.txt"), Bytes("1.0.2"));

    // 300 KiB with a zero byte at index 12345 shows that length and content survive for large
    // binary data, and that nothing stops at the first zero.
    std::string big(300 * 1024, 'x');
    big[12345] = '\0';
    SimpleRawFileAccess::WriteToPersistentDataPath("big.bin", Bytes(big));
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("big.bin"), Bytes(big));

    SimpleRawFileAccess::WriteToPersistentDataPath("empty", {});
    // An empty file gives an optional holding an empty vector, which callers can tell apart from
    // the nullopt of a missing file.
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("empty"), std::vector<uint8_t>());

    // No folder is created for the file.
    EXPECT_THROW(SimpleRawFileAccess::WriteToPersistentDataPath("sub/x.txt", Bytes("1")), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(dir / "persistent/sub"));
    // A folder is not a file.
    fs::create_directories(dir / "persistent/folder");
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("folder"), std::nullopt);
    // The missing file and the folder were both answered with nullopt without a log line, and the
    // failed write into sub was reported by its exception alone.
    EXPECT_TRUE(logHelper->lines.empty());
}

TEST_F(SimpleRawFileAccessTest, AWriteThatFailsLeavesTheOldContent) {
    StartPlayer();
    SimpleRawFileAccess::WriteToPersistentDataPath("save.bin", Bytes("old save"));
    std::string big(64 * 1024, 'n');
    {
        // The 64 KiB write exceeds the 4096-byte limit and so breaks off partway. The inner block
        // ends the limit before the old content is read back.
        ZKTest::FileSizeLimit limit(4096);  // a full disk after 4 KiB
        ASSERT_TRUE(limit.Ok());
        EXPECT_THROW(SimpleRawFileAccess::WriteToPersistentDataPath("save.bin", Bytes(big)), fs::filesystem_error);
    }
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("save.bin"), Bytes("old save"));
    // Only save.bin may remain, so a partly written helper file left beside it would raise the
    // count to two.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "persistent")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(SimpleRawFileAccessTest, PathsLeavingTheDataFolderAreRefused) {
    StartPlayer();
    dir.Write("outside.txt", "secret");
    // Creates the sub folder as well, so that sub/../../outside.txt would really reach the outside
    // file if it were resolved.
    dir.Write("persistent/sub/inner.txt", "ok");
    const std::string outside = (dir / "outside.txt").string();
    // The list covers absolute paths, climbing with either kind of slash, a leading backslash, a
    // drive letter and the bare parent folder. The backslash and drive forms must be refused on
    // every host, even where they would be legal file names.
    for (const std::string& path : {outside, std::string("../outside.txt"), std::string("sub/../../outside.txt"),
                                    std::string("sub\\..\\..\\outside.txt"), std::string("/etc/passwd"),
                                    std::string("\\outside.txt"), std::string("C:/outside.txt"), std::string("..")}) {
        SCOPED_TRACE(path);
        // The log is matched by fragment, so old lines have to go: the message for the path .. is
        // also the beginning of the one for ../outside.txt and would match it.
        logHelper->lines.clear();
        EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath(path), std::nullopt);
        EXPECT_TRUE(
            FrameworkLogContains("ReadFromPersistentDataPath refused a path that leaves the data folder: " + path));
        EXPECT_THROW(SimpleRawFileAccess::WriteToPersistentDataPath(path, Bytes("overwritten")), std::invalid_argument);
        EXPECT_TRUE(
            FrameworkLogContains("WriteToPersistentDataPath refused a path that leaves the data folder: " + path));
    }
    // Checked after all the write attempts, to prove that the refusals came before anything
    // touched the file.
    EXPECT_EQ(ZKTest::ReadFile(dir / "outside.txt"), "secret");
    // Dots inside names and plain sub-folders are fine.
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("sub/inner.txt"), Bytes("ok"));
    // Two dots count as climbing only when they form a whole path segment, not when they are part
    // of a longer name.
    SimpleRawFileAccess::WriteToPersistentDataPath("..a..txt", Bytes("dots"));
    EXPECT_EQ(SimpleRawFileAccess::ReadFromPersistentDataPath("..a..txt"), Bytes("dots"));
}

TEST_F(SimpleRawFileAccessTest, FullPathAndBlockingWebRead) {
    StartPlayer();
    EXPECT_EQ(SimpleRawFileAccess::GetStreamingAssetFullPath("Bundles/x"),
              "jar:file://" + Engine::Application::DataPath() + "!/assets/Bundles/x");

    ZKTest::LoopbackServer server;
    // Only /cfg has a handler, so the request for /none below is answered with an error status.
    server.Get("/cfg", [](const httplib::Request&, httplib::Response& res) { res.set_content("abc", "text/plain"); });
    // The main thread blocks without running frames, and still gets the answer.
    EXPECT_EQ(SimpleRawFileAccess::ReadByWebRequestSync(server.Url("/cfg")), Bytes("abc"));
    EXPECT_EQ(SimpleRawFileAccess::ReadByWebRequestSync(server.Url("/none")), Bytes("Not Found"))
        << "the body of an error answer";
    // With nobody listening on the port there is no body at all, and the call returns empty bytes
    // instead of throwing.
    EXPECT_TRUE(SimpleRawFileAccess::ReadByWebRequestSync(
                    "http://127.0.0.1:" + std::to_string(ZKTest::LoopbackServer::UnusedPort()) + "/x")
                    .empty());
}

}  // namespace
