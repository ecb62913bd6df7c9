// The path module: platform names, the paths by platform, resource look-ups in the data folder and the package,
// the case check, and whole-file reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltinAOT/Framework/Resource/BuildinFileManifest.h"
#include "BuiltinAOT/Framework/Resource/ResourceTestSupport.h"
#include "BuiltinAOT/Framework/Resource/StreamingAssetsDefine.h"
#include "BuiltinAOT/Framework/Resource/StreamingAssetsHelper.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/KResourceModule.h"
#include "Engine/Application.h"
#include "Engine/JavaRuntime.h"

using Engine::RuntimePlatform;
using ZK::Game::KResourceModule;
using PathType = KResourceModule::GetResourceFullPathType;
using ZKTest::Bytes;
namespace fs = std::filesystem;

namespace {

// Checks the path module by starting a player on a chosen platform, laying files out in the test's
// temporary folder and comparing the module's answers with paths built from the engine's own.
// Start has to come first in a test, since it sets up both the player and the module's paths. The
// look-up tests then write files under persistent, streaming or data, which stand for the data
// folder, the package and the player's built-in resources. Failures are checked through the
// framework log as well as through the return value, so log lines left by an earlier step can
// matter to a later check.
class KResourceModuleTest : public ZKTest::ResourceTest {
protected:
    // The order matters: the configuration is filled before the player starts from it, and the
    // module's paths are set last, when the engine can answer for that platform. A test may call
    // this again to switch platform; other config fields keep what the test put in them.
    void Start(RuntimePlatform platform, bool editor = false) {
        config.platform = platform;
        config.isEditor = editor;
        StartPlayer();
        KResourceModule::InitResourcePath();
    }
    // These ask the engine at each call, so after a second Start the expected values follow the
    // new player.
    std::string Data() const { return Engine::Application::DataPath(); }
    std::string Streaming() const { return Engine::Application::StreamingAssetsPath(); }
    std::string Persistent() const { return Engine::Application::PersistentDataPath(); }
};

TEST_F(KResourceModuleTest, BuildPlatformNames) {
    struct Case {
        RuntimePlatform platform;
        bool editor;
        const char* name;
    };
    // Platforms without a name of their own fall back to "Windows": the Linux and WebGL players
    // give it just as the Windows player does.
    for (const Case& c :
         {Case{RuntimePlatform::Android, false, "Android"}, Case{RuntimePlatform::IPhonePlayer, false, "iOS"},
          Case{RuntimePlatform::OSXPlayer, false, "macOS"}, Case{RuntimePlatform::WindowsPlayer, false, "Windows"},
          Case{RuntimePlatform::LinuxPlayer, false, "Windows"}, Case{RuntimePlatform::WebGLPlayer, false, "Windows"},
          // No editor module is loaded, so the editor's build target is unknown.
          Case{RuntimePlatform::OSXEditor, true, "Windows"}, Case{RuntimePlatform::LinuxEditor, true, "Windows"}}) {
        SCOPED_TRACE(c.name);
        Start(c.platform, c.editor);
        EXPECT_EQ(KResourceModule::GetBuildPlatformName(), c.name);
        EXPECT_EQ(KResourceModule::BuildPlatformName(), c.name);
        EXPECT_EQ(KResourceModule::BundlesPathRelative(), std::string("Bundles/") + c.name + "/");
    }
    EXPECT_FALSE(KResourceModule::EditorActiveBuildTarget().has_value());
}

TEST_F(KResourceModuleTest, PathsOnAndroid) {
    Start(RuntimePlatform::Android);
    // The flag does not select another object: both calls must return the same address.
    EXPECT_EQ(&KResourceModule::Instance(true), &KResourceModule::Instance(false));
    EXPECT_FALSE(KResourceModule::GetIsSimulateHotUpdate());
    EXPECT_EQ(KResourceModule::GetFileProtocol(), "file://");
    EXPECT_EQ(KResourceModule::ApplicationPath(), "jar:file://" + Data() + "!/assets");
    EXPECT_EQ(KResourceModule::ProductPathWithProtocol(), "jar:file://" + Data() + "!/assets/");
    EXPECT_EQ(KResourceModule::ProductPath(), Data() + "!/assets/");
    EXPECT_EQ(KResourceModule::DocumentPath(), Persistent() + "/");
    EXPECT_EQ(KResourceModule::DocumentPathWithProtocol, "file://" + Persistent() + "/");
    EXPECT_EQ(KResourceModule::EditorProductFullPath(), fs::absolute("Product").string());
    EXPECT_EQ(KResourceModule::EditorToolsFullPath(), fs::absolute("Tools").string());
    // The bundle folder inside the package follows the package system's name for the platform.
    EXPECT_EQ(ZK::FW::StreamingAssetsDefine::RootFolderName(), "Bundles/Android");
}

TEST_F(KResourceModuleTest, PathsOnDesktopAndIPhone) {
    Start(RuntimePlatform::WindowsPlayer);
    EXPECT_EQ(KResourceModule::GetFileProtocol(), "file:///");
    EXPECT_EQ(KResourceModule::ApplicationPath(), "file:///" + Data());
    EXPECT_EQ(KResourceModule::ProductPathWithProtocol(), "file:///" + Streaming() + "/");
    EXPECT_EQ(KResourceModule::ProductPath(), Streaming() + "/");

    Start(RuntimePlatform::OSXEditor, true);
    EXPECT_EQ(KResourceModule::GetFileProtocol(), "file://");
    EXPECT_EQ(KResourceModule::ProductPath(), Streaming() + "/");

    // The folder name holds a space on purpose. The forms with a protocol are URLs and must carry
    // it as %20, while ProductPath is a plain file path and must keep the space. The field is set
    // before Start because the player is started from the configuration.
    config.streamingAssetsPath = (dir / "my app/streaming").string();
    Start(RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(KResourceModule::ApplicationPath(), "file://" + dir.Str() + "/my%20app/streaming");
    EXPECT_EQ(KResourceModule::ProductPathWithProtocol(), KResourceModule::ApplicationPath() + "/");
    EXPECT_EQ(KResourceModule::ProductPath(), Streaming() + "/");
}

TEST_F(KResourceModuleTest, ResourcesAreLookedUpInTheDataFolderFirstThenInThePackage) {
    Start(RuntimePlatform::WindowsPlayer);
    dir.Write("persistent/both.txt", "doc");
    dir.Write("streaming/both.txt", "app");
    dir.Write("streaming/app.txt", "app");

    std::optional<std::string> full;
    // The file exists in both places, so the result shows the precedence: the data folder wins.
    // The second argument decides whether the protocol is put in front of the path.
    EXPECT_EQ(KResourceModule::GetResourceFullPath("both.txt", false, full, true), PathType::InDocument);
    EXPECT_EQ(full, Persistent() + "/both.txt");
    EXPECT_EQ(KResourceModule::GetResourceFullPath("both.txt", true, full, false), PathType::InDocument)
        << "UseDocFiles is on";
    EXPECT_EQ(full, "file:///" + Persistent() + "/both.txt");
    EXPECT_EQ(KResourceModule::GetResourceFullPath("app.txt", true, full, true), PathType::InApp);
    EXPECT_EQ(full, "file:///" + Streaming() + "/app.txt");

    // With the switch off the data folder's copy is passed over and the same name resolves to the
    // package. The switch is static and outlives this test, so it is turned on again straight
    // after.
    KResourceModule::UseDocFiles = false;
    EXPECT_EQ(KResourceModule::GetResourceFullPath("both.txt"), Streaming() + "/both.txt");
    KResourceModule::UseDocFiles = true;

    EXPECT_EQ(KResourceModule::GetResourceFullPath("none.txt", false, full, true), PathType::Invalid);
    // The variable still held the path of app.txt from the look-up before, so a miss has to clear
    // it and not just leave it alone.
    EXPECT_EQ(full, std::nullopt);
    EXPECT_TRUE(FrameworkLogHas("[Not Found] StreamingAssetsPath Url Resource: none.txt"));
    // The short form has no result code; an empty string is its sign for not found.
    EXPECT_EQ(KResourceModule::GetResourceFullPath("none.txt"), "");
    KResourceModule::GetResourceFullPath("", false, full, true);
    EXPECT_TRUE(FrameworkLogHas("尝试获取一个空的资源路径！"));
}

TEST_F(KResourceModuleTest, OnAndroidThePackageIsAskedThroughTheJavaHelper) {
    Start(RuntimePlatform::Android);
    dir.Write("streaming/app.txt", "app");
    std::optional<std::string> full;
    // No protocol is asked for, yet the jar address comes back: a file inside the package has no
    // plain path on disk.
    EXPECT_EQ(KResourceModule::GetResourceFullPath("app.txt", false, full, false), PathType::InApp);
    EXPECT_EQ(full, "jar:file://" + Data() + "!/assets/app.txt") << "with the protocol on Android";
    EXPECT_TRUE(KResourceModule::IsStreamingAssetsExists("app.txt"));
    EXPECT_FALSE(KResourceModule::IsStreamingAssetsExists("none.txt"));
    EXPECT_EQ(KResourceModule::LoadSyncFromStreamingAssets("app.txt"), Bytes("app"));
    // One call for the whole test: only the load fetches the content. A look-up or existence check
    // that read the bytes would raise this count.
    EXPECT_EQ(player->Java().CallsTo("getAssetBytes").size(), 1u);
}

TEST_F(KResourceModuleTest, TheEditorReportsAFileWhoseCaseDiffers) {
    Start(RuntimePlatform::OSXEditor, true);
    dir.Write("streaming/Icon.png", "upper");
    dir.Write("streaming/icon.png", "lower");  // a case-sensitive disk: two files

    // True goes with the spelling that the look-up below accepts silently, and false with the one
    // it reports. A missing file gives false as well, so false alone does not prove a case
    // problem.
    EXPECT_TRUE(KResourceModule::FileExistsWithDifferentCase(Streaming() + "/Icon.png"));
    EXPECT_FALSE(KResourceModule::FileExistsWithDifferentCase(Streaming() + "/icon.png"));
    EXPECT_FALSE(KResourceModule::FileExistsWithDifferentCase(Streaming() + "/none.png"));

    std::string url;
    // The case problem is only reported; the look-up still succeeds and fills in the url.
    EXPECT_TRUE(KResourceModule::TryGetInAppStreamingUrl("icon.png", false, url));
    EXPECT_EQ(url, Streaming() + "/icon.png");
    EXPECT_TRUE(FrameworkLogHas(
        "[大小写敏感]发现一个资源 icon.png，大小写出现问题，在Windows可以读取，手机不行，请改表修改！"));
    // Clearing the log makes the final emptiness check cover the second look-up alone.
    logHelper->lines.clear();
    EXPECT_TRUE(KResourceModule::TryGetInAppStreamingUrl("Icon.png", true, url));
    EXPECT_EQ(url, "file://" + Streaming() + "/Icon.png");
    EXPECT_TRUE(logHelper->lines.empty());
}

TEST_F(KResourceModuleTest, StreamingAssetsAndWholeFileReadsOffAndroid) {
    Start(RuntimePlatform::WindowsPlayer);
    // The size is 5,242,887 bytes, seven past a whole number of mebibytes, so a read in
    // power-of-two blocks would end on a partial one.
    std::string big(5 * 1024 * 1024 + 7, 'z');
    dir.Write("streaming/Sub/big.bin", big);
    // The backslash must be taken as a folder separator, even on a disk where it is an ordinary
    // character in a name.
    EXPECT_TRUE(KResourceModule::IsStreamingAssetsExists("Sub\\big.bin"));
    EXPECT_EQ(KResourceModule::LoadSyncFromStreamingAssets("Sub/big.bin"), Bytes(big));
    // Written out by hand because the message is checked too; ADD_FAILURE catches the case where
    // nothing is thrown. The message names the path as it was asked for, not the full one.
    try {
        KResourceModule::LoadSyncFromStreamingAssets("none.bin");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not exist StreamingAssets path: none.bin");
    }
    const std::string missing = dir.Str() + "/none.bin";
    EXPECT_THROW(KResourceModule::ReadAllBytes(missing), fs::filesystem_error);
    EXPECT_TRUE(FrameworkLogHas("ReadAllBytes file not found: " + missing));
    // An empty file is a valid result with no bytes, unlike a missing one, which logs and throws.
    EXPECT_EQ(KResourceModule::ReadAllBytes(dir.Write("empty", "").string()), std::vector<uint8_t>());
}

TEST_F(KResourceModuleTest, TheBuiltInFileManifestTellsWhichFilesShipInThePackage) {
    Start(RuntimePlatform::Android);
    dir.Write("data/Resources/BuildinFileManifest.json",
              R"({"BuildinFiles": [{"PackageName": "main", "FileName": "ui_01.bundle", "FileCRC32": "12"},
                                   {"PackageName": "main", "FileName": "common_02.bundle", "FileCRC32": "34"},
                                   {"PackageName": "video", "FileName": "intro_03.mp4", "FileCRC32": "56"}]})");
    using ZK::FW::StreamingAssetsHelper;
    // An empty checksum matches on package and file name alone, although the entry lists "12".
    EXPECT_TRUE(StreamingAssetsHelper::FileExists("main", "ui_01.bundle", ""));
    EXPECT_TRUE(StreamingAssetsHelper::FileExists("video", "intro_03.mp4", "56"));
    // The name and checksum are right but belong to "main", so the package has to match too.
    EXPECT_FALSE(StreamingAssetsHelper::FileExists("video", "ui_01.bundle", "12"));
    EXPECT_FALSE(StreamingAssetsHelper::FileExists("other", "ui_01.bundle", "12"));
    // Loaded once per process: a changed resource is not read again.
    dir.Write("data/Resources/BuildinFileManifest.json", R"({"BuildinFiles": []})");
    EXPECT_TRUE(StreamingAssetsHelper::FileExists("main", "common_02.bundle", "34"));
}

TEST_F(KResourceModuleTest, ABuiltInFileManifestPastItsLimitsIsAShortErrorAndNoList) {
    Start(RuntimePlatform::Android);
    // 100,000 arrays nested in one another: a parser that recurses without a depth limit could run
    // out of stack here. The other text in the loop is a string of 100,000 characters that never
    // closes.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& text : {R"({"BuildinFiles": )" + deep + "}", "[\"" + std::string(100000, 'x')}) {
        logHelper->lines.clear();
        dir.Write("data/Resources/BuildinFileManifest.json", text);
        EXPECT_EQ(ZK::FW::BuildinFileManifest::Load(), nullptr);
        // Exactly one line per round, which holds because the log is cleared at the top of the
        // loop. It is an ASSERT since the next checks index the first line.
        ASSERT_EQ(logHelper->lines.size(), 1u);
        EXPECT_EQ(logHelper->lines[0].message.rfind("BuildinFileManifest is invalid: ", 0), 0u);
        // The input is over 100,000 characters long, so this bound fails if the error quotes the
        // text it could not parse.
        EXPECT_LT(logHelper->lines[0].message.size(), 300u);
    }
}

}  // namespace
