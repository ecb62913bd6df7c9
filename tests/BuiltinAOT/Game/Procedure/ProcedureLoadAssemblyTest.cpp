// The assembly load on real module images packed into the app package: manifest order, the two phases on the
// worker, the progress, the entry module in the data node, "dll_loaded", and each failure with its tip.
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Framework/Base/Variable/VarAssembly.h"
#include "BuiltinAOT/Framework/DataNode/IDataNodeManager.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Procedure/HotCodeLaunch.h"
#include "BuiltinAOT/Game/Procedure/ProcedureLoadAssembly.h"
#include "Engine/Assembly.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/HotCode/ModuleRuntime.h"
#include "support/OwnProcess.h"

using ZK::Game::ProcedureLoadAssembly;

// The host function the test module ZKTest.Constructed calls from its static constructor.
extern "C" void ZKTestHost_Constructed() {}

namespace {

constexpr const char* kLoad = "ZK.Game.ProcedureLoadAssembly";
constexpr const char* kGameApp = "ZK.Game.ProcedureGameApp";

// Reads back what a load leaves behind: the entry module in the data node, and the progress values
// and tips that the view recorded.
class LoadAssembly : public HotCodeTest::HotCodeLaunch {
protected:
    // Tells two outcomes apart: "(none)" means that nothing was stored (no node manager, or no
    // such node), "(empty)" that the node exists but holds no assembly.
    std::string EntryModule() const {
        auto* nodes = ZK::Game::AOTGameEntry::dataNodeManager;
        if (!nodes || !nodes->GetNode(ProcedureLoadAssembly::EntryMainAssemblyNode)) return "(none)";
        auto* holder = nodes->GetData<ZK::FW::VarAssembly>(ProcedureLoadAssembly::EntryMainAssemblyNode);
        return holder && holder->Value() ? holder->Value()->FullName() : "(empty)";
    }
    // Progress is computed in float, so a recorded value matches within 1e-5 rather than exactly.
    bool ShowedProgress(float value) const {
        return std::any_of(view->progressSet.begin(), view->progressSet.end(),
                           [&](float p) { return std::fabs(p - value) < 1e-5f; });
    }
    // Matches the whole tip, not a part of it.
    bool Tipped(const std::string& tip) const {
        return std::find(view->tips.begin(), view->tips.end(), tip) != view->tips.end();
    }
    // Runs until the load gave up (its tip shows); the procedure then stays.
    void RunUntilTip(const std::string& tip) {
        // A failed ASSERT returns from this helper only: the failure is recorded, but the calling
        // test goes on, so a loop over cases still reaches its clean-up.
        ASSERT_TRUE(Pump([&] { return Tipped(tip); })) << "no tip " << tip;
        // A change of procedure can come some frames after the tip; without these frames a load
        // that wrongly went on could still look as if it had stayed.
        RunFrames(3);
        EXPECT_EQ(Current(), kLoad);
    }
};

}  // namespace

TEST_F(LoadAssembly, LoadsMetadataThenModulesInManifestOrderAndEntersTheGame) {
    // The second argument lists symbols that the image needs from the host. One image needs a
    // symbol that the process has and the other needs none; both must be accepted.
    AddMetadata("ZKFramework", {"malloc"});
    AddMetadata("Engine", {});
    // ZKTest.Dependent needs ZKTest.Base: manifest order is load order.
    AddModule("ZKTest.Base");
    AddModule("ZKTest.Dependent");
    // Its static constructor calls ZKTestHost_Constructed in this test binary, so loading it also
    // shows that a module can reach a host function.
    AddModule("ZKTest.Constructed");
    // EntryDll names the middle module of the three, so an entry taken as the first or the last
    // one loaded would fail the check below.
    WriteManifest(R"({"PatchAOTAssemblies": ["ZKFramework", "Engine"],
                      "HotUpdateAssemblies": ["ZKTest.Base", "ZKTest.Dependent", "ZKTest.Constructed"],
                      "EntryDll": "ZKTest.Dependent"})");
    Pack();
    Start({.startProgress = 0.1f});
    ASSERT_TRUE(RunUntilProcedure(kGameApp)) << Current();

    EXPECT_EQ(EntryModule(), "ZKTest.Dependent");
    // A module that is not the entry must be loaded as well.
    EXPECT_NE(Engine::HotCode::ModuleRuntime::Find("ZKTest.Constructed"), nullptr);
    EXPECT_EQ(ZK::FW::GlobalDataCache::Instance()->Get("dll_loaded"), "true");
    EXPECT_EQ(EngineLines(Engine::LogType::Log, "LoadPatchMetaDataAOTDlls ZKFramework OK").size(), 1u);
    EXPECT_EQ(EngineLines(Engine::LogType::Log, "LoadPatchMetaDataAOTDlls Engine OK").size(), 1u);
    EXPECT_EQ(FrameworkLines("Load HotCode OK."), 1);
    // 0.3 minus a start of 0.1: the target is 0.2; the metadata phase ends at 2 of 5 images.
    EXPECT_TRUE(ShowedProgress(0.1f + (0.2f - 0.1f) * 0.4f));
    // The bar ends on the target itself: from 0.1 it passes 0.14 after the metadata and reaches
    // 0.2 with the fifth image.
    EXPECT_FLOAT_EQ(view->progressSet.back(), 0.2f);
    // Equal neighbours are allowed, but the bar must not move backwards between the two phases.
    EXPECT_TRUE(std::is_sorted(view->progressSet.begin(), view->progressSet.end()));
    // front() on an empty vector is undefined, so the test has to stop here if no tip came up.
    ASSERT_FALSE(view->tipsUp.empty());
    EXPECT_EQ(view->tipsUp.front(), "Entering game");
}

TEST_F(LoadAssembly, TargetIsThreeTenthsMinusTheStartOrFivePointsMoreFromThreeTenthsOn) {
    AddModule("ZKTest.Base");
    WriteManifest(R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": ["ZKTest.Base"], "EntryDll": "ZKTest.Base"})");
    Pack();
    const std::pair<float, float> cases[] = {{0.05f, 0.25f}, {0.3f, 0.35f}, {0.6f, 0.65f}};
    for (auto [start, target] : cases) {
        // The view outlives a round, so values of the round before have to go or back() could read
        // one of them.
        view->progressSet.clear();
        Start({.enableHotUpdate = false, .startProgress = start});
        ASSERT_TRUE(RunUntilProcedure(kGameApp)) << start;
        // The manager still hands out the load procedure after the game procedure was entered,
        // which is why its target can be read here.
        auto* load = dynamic_cast<ProcedureLoadAssembly*>(procedures->GetProcedure(Engine::TypeRegistry::Find(kLoad)));
        ASSERT_NE(load, nullptr);
        EXPECT_FLOAT_EQ(load->TargetProgress(), target) << start;
        EXPECT_FLOAT_EQ(view->progressSet.back(), target) << start;
        // Each round starts a whole launch in the same process. The scene objects go first, while
        // the package system and the static entry still exist, then those two are reset for the
        // next Start.
        roots.clear();
        if (Engine::Bundles::PackageSystem::IsInitialized()) Engine::Bundles::PackageSystem::Destroy();
        ZK::Game::AOTGameEntry::Reset();
    }
}

// With no images the share done would be 0 / 0, which is NaN in float; the bar must still reach
// 0.3 - 0.1 = 0.2 and the game must be entered.
TEST_F(LoadAssembly, BothListsEmptyCompletesWithoutDividingByZero) {
    WriteManifest(R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": []})");
    Pack();
    Start({.startProgress = 0.1f});
    ASSERT_TRUE(RunUntilProcedure(kGameApp));
    for (float p : view->progressSet) EXPECT_FALSE(std::isnan(p));
    EXPECT_FLOAT_EQ(view->progressSet.back(), 0.2f);
    // No module of the default entry name was listed: nothing is stored.
    EXPECT_EQ(EntryModule(), "(none)");
}

TEST_F(LoadAssembly, FailuresStopTheLoadWithTheirTip) {
    // An empty text in frameworkError, engineLine or manifestReason switches that check off.
    // engineType counts only where engineLine is filled.
    struct Case {
        const char* name;
        const char* manifest;
        const char* tip;
        const char* frameworkError;  // "" when the report is on the engine's log
        Engine::LogType engineType;
        const char* engineLine;
        const char* manifestReason;  // of a manifest that is refused: the framework's line "<manifest>: <reason>"
    };
    // Two cases for each step: manifest, metadata, modules. Both metadata cases also list
    // ZKTest.MissingSymbol, which leaves a "HotCode LoadAssembly" error whenever it is tried, so
    // the absence of that line shows that the module step never began.
    const Case cases[] = {
        {"manifest not a record", R"({"HotUpdateAssemblies": []})", "Load HotUpdateAssembly config Failed",
         "Load HotUpdateAssembly config Failed", Engine::LogType::Log, "", "the member PatchAOTAssemblies is missing"},
        {"name leaving its folder", R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": ["../ZKTest.Base"]})",
         "Load HotUpdateAssembly config Failed", "Load HotUpdateAssembly config Failed", Engine::LogType::Log, "",
         "module name \"../ZKTest.Base\" in HotUpdateAssemblies is not allowed (letters, digits, '.', '_', '-' only)"},
        {"metadata image missing", R"({"PatchAOTAssemblies": ["Gone"], "HotUpdateAssemblies": ["ZKTest.MissingSymbol"]})",
         "Load PatchMetaDataAOTDlls Failed.", "加载Assets/BundleResources/HotCode/AOT/Gone.dll.bytes失败.",
         Engine::LogType::Log, "", ""},
        {"metadata the host cannot serve",
         R"({"PatchAOTAssemblies": ["Needy"], "HotUpdateAssemblies": ["ZKTest.MissingSymbol"]})",
         "Load PatchMetaDataAOTDlls Failed.", "", Engine::LogType::Log,
         "LoadPatchMetaDataAOTDlls Failed. Needy: LoadMetadataForAOTAssembly Error:3", ""},
        {"module image missing", R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": ["Gone"]})",
         "Load HotUpdateDlls Failed", "", Engine::LogType::Error,
         "加载Assets/BundleResources/HotCode/HotUpdate/Gone.dll.bytes资源失败.", ""},
        {"module needs a symbol the host lacks",
         R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": ["ZKTest.MissingSymbol"]})",
         "Load HotUpdateDlls Failed", "", Engine::LogType::Error, "HotCode LoadAssembly ZKTest.MissingSymbol Failed. ",
         ""},
    };
    // These images stay in the tree for all cases and only the manifest changes. "Gone" is not
    // added, so its image is missing in either folder.
    AddMetadata("Needy", {"ZKTestHost_NotThere"});
    AddModule("ZKTest.MissingSymbol");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view and both logs outlive a round. An old tip would end RunUntilTip at once, and
        // old lines would upset the exact counts.
        view->tips.clear();
        logHelper->lines.clear();
        engineLog.Clear();
        WriteManifest(c.manifest);
        // The load reads the manifest from the app package, so each new text has to be packed
        // before Start.
        Pack();
        Start();
        RunUntilTip(c.tip);
        if (*c.frameworkError) {
            EXPECT_EQ(FrameworkLines(c.frameworkError), 1);
        }
        if (*c.engineLine) {
            EXPECT_EQ(EngineLines(c.engineType, c.engineLine).size(), 1u);
        }
        if (*c.manifestReason) {
            const std::string line = std::string(ProcedureLoadAssembly::HotCodeManifestPath) + ": " + c.manifestReason;
            EXPECT_EQ(FrameworkLines(line), 1);
        }
        EXPECT_EQ(FrameworkLines("Load HotCode OK."), 0);
        // A load that stopped before the modules never tries one.
        if (std::string(c.tip) != "Load HotUpdateDlls Failed") {
            EXPECT_TRUE(EngineLines(Engine::LogType::Error, "HotCode LoadAssembly").empty());
        }
        roots.clear();
        if (Engine::Bundles::PackageSystem::IsInitialized()) Engine::Bundles::PackageSystem::Destroy();
        ZK::Game::AOTGameEntry::Reset();
    }
}

// The image itself stays intact and only its digest entry changes. The launch still gets as far as
// the module step, so the digest alone decides whether the module loads.
TEST_F(LoadAssembly, ModuleImagesRunOnlyWithTheDigestTheSignedManifestVouchesFor) {
    // A process of its own: a module that an earlier test loaded stays loaded, and this one must not be.
    ZKTest::InOwnProcess([&] {
        // This module runs code from its static constructor as soon as it is loaded, so the digest
        // has to be judged before that.
        AddModule("ZKTest.Constructed");
        WriteManifest(R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": ["ZKTest.Constructed"]})");
        // Has to equal the asset's "location" in the package manifest, or the rewrite below would
        // change nothing.
        const std::string address = "Assets/BundleResources/HotCode/HotUpdate/ZKTest.Constructed.dll.bytes";
        struct Case {
            const char* name;
            std::function<void(nlohmann::json&)> digest;  // what becomes of the image's digest in the manifest
            std::string engineError;
        };
        // A missing digest and a wrong one end differently: the first is "refused" with the
        // address named, the second is reported as "Failed". The wrong one has the 64 hex digits
        // of a SHA-256, so its form is right and only the comparison can fail.
        const Case cases[] = {
            {"no digest (a manifest written before assets had one)", [](nlohmann::json& a) { a.erase("sha256"); },
             "HotCode LoadAssembly ZKTest.Constructed refused: the signed manifest of package \"main\" vouches for no "
             "SHA-256 of " + address + "."},
            {"a digest of other bytes", [](nlohmann::json& a) { a["sha256"] = std::string(64, '0'); },
             "HotCode LoadAssembly ZKTest.Constructed Failed. "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            view->tips.clear();
            engineLog.Clear();
            // Packing again writes the true digest back, so a case does not build on the change
            // made by the one before.
            Pack();
            RewriteAppManifest([&](nlohmann::json& manifest) {
                for (auto& asset : manifest["assets"])
                    if (asset["location"] == address) c.digest(asset);
            });
            Start();
            RunUntilTip("Load HotUpdateDlls Failed");
            EXPECT_EQ(EngineLines(Engine::LogType::Error, c.engineError).size(), 1u);
            // The tip alone would not prove it: the module must also be unknown to the runtime.
            EXPECT_EQ(Engine::HotCode::ModuleRuntime::Find("ZKTest.Constructed"), nullptr);
            roots.clear();
            if (Engine::Bundles::PackageSystem::IsInitialized()) Engine::Bundles::PackageSystem::Destroy();
            ZK::Game::AOTGameEntry::Reset();
        }
    });
}

TEST_F(LoadAssembly, WithHotCodeOffTheEntryComesFromTheModulesAlreadyInTheProcess) {
    // A process of its own: a module of the entry's name that an earlier test loaded or linked would be found.
    ZKTest::InOwnProcess([&] {
        // With hot code on, the same empty lists lead into the game without an entry. With it off,
        // the default entry name must be found in the process, or the load stops.
        WriteManifest(R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": []})");
        Pack();
        Start({.disableHotCode = true});
        // No module of that name in this process.
        ASSERT_TRUE(Pump([&] { return FrameworkLines("没找到热更主程序集:  Assembly-Game") == 1; }));
        RunFrames(3);
        EXPECT_EQ(Current(), kLoad);
        // The loading step is not even begun when hot code is off.
        EXPECT_EQ(FrameworkLines("Start loading HotCode Dlls..."), 0);
    });
}

namespace {

// Why the manifest parser refuses `text` (the exception's text); "" when it accepts it.
std::string RefusalOf(const std::string& text) {
    try {
        // Only std::invalid_argument counts as a refusal; an exception of another type leaves this
        // helper and fails the test.
        ProcedureLoadAssembly::ParseHotCodeManifest(text);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    // An accepted text gives "", which matches none of the reasons in the tables below, so wrongly
    // accepting one fails there.
    return {};
}

}  // namespace

// "B.c-d_e" holds each punctuation mark that a module name may have. EntryDll and ExitMethod are
// left out and take their defaults, while the given EntryClass replaces its own.
TEST(HotCodeManifest, ReadsMembersInAnyLetterCaseAndDefaultsTheEntry) {
    const auto config = ProcedureLoadAssembly::ParseHotCodeManifest(
        R"({"patchaotassemblies": ["A"], "HOTUPDATEASSEMBLIES": ["B.c-d_e"], "entryClass": "X"})");
    EXPECT_EQ(config.PatchAOTAssemblies, std::vector<std::string>{"A"});
    EXPECT_EQ(config.HotUpdateAssemblies, std::vector<std::string>{"B.c-d_e"});
    EXPECT_EQ(config.EntryDll, "Assembly-Game");
    EXPECT_EQ(config.EntryClass, "X");
    EXPECT_EQ(config.ExitMethod, "DeInit");

    // Each reason is only the start of the error, which may go on with details. ".." consists of
    // allowed characters and is refused all the same, since as a path part it means the parent
    // folder.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"HotUpdateAssemblies": []})", "the member PatchAOTAssemblies is missing"},
        {R"({"PatchAOTAssemblies": []})", "the member HotUpdateAssemblies is missing"},
        {"[]", "not a JSON object"},
        {"not json", "not a JSON object: "},
        {R"({"PatchAOTAssemblies": [1], "HotUpdateAssemblies": []})",
         "the member PatchAOTAssemblies is not a list of names"},
        {R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": ["a/b"]})", "module name \"a/b\" in HotUpdateAssemblies"},
        {R"({"PatchAOTAssemblies": [".."], "HotUpdateAssemblies": []})", "module name \"..\" in PatchAOTAssemblies"},
        {R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": [""]})", "module name \"\" in HotUpdateAssemblies"},
        {R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": [], "EntryDll": 3})",
         "the member EntryDll is not a text"},
    };
    for (const auto& [text, reason] : bad) {
        const std::string error = RefusalOf(text);
        EXPECT_TRUE(error.starts_with(reason)) << text << ": " << error;
    }
    // Outside input: bounded in depth and size, and a bad name is quoted cut in the error.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each text breaks one bound only. The nested one has 200000 brackets, well below the size
    // limit, so the depth limit must answer. The long one has 2097152 letters, twice the size
    // limit. The 100000 slashes fit in size and depth, so the name check is reached.
    const std::pair<std::string, const char*> refused[] = {
        {R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": [], "x": )" + deep + "}", "nests deeper than its limit"},
        {R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": [], "x": ")" + std::string(2 << 20, 'x') + "\"}",
         "over its limit of 1048576"},
        {R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": [")" + std::string(100000, '/') + "\"]}",
         "module name \"//"},
    };
    for (const auto& [text, reason] : refused) {
        const std::string error = RefusalOf(text);
        // The error is cut here as well, so a failing check does not flood the test output.
        EXPECT_NE(error.find(reason), std::string::npos) << error.substr(0, 200);
        // Holds only if the parser shortens the name it quotes: the last text alone carries 100000
        // characters.
        EXPECT_LT(error.size(), 300u);
    }
}
