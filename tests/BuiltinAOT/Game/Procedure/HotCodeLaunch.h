#pragma once
// The end of the launch as the assembly-load and game procedures see it: a package "main" packed by the bundle
// packer from a temporary asset folder (the hot-code manifest, metadata descriptors and module images of the test
// build) into the app package, the real bundle resource manager in offline mode, Main with the bundle hot-update
// service and a recording view, and the FSM "Procedure" starting at a small procedure that starts the resource
// manager, sets the view's progress and changes to the procedure under test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Framework/Resource/ResourceTestSupport.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleTestSupport.h"
#include "support/NullHotUpdateView.h"

namespace HotCodeTest {

// Records progress and tips.
class RecordingView : public ZKTest::NullHotUpdateView {
public:
    void SetLoadingProgress(float percent) override {
        NullHotUpdateView::SetLoadingProgress(percent);
        progressSet.push_back(progress);
    }
    void SetLoadingTip(const std::string& tip) override { tips.push_back(tip); }
    void SetLoadingTipUp(const std::string& tip) override { tipsUp.push_back(tip); }
    std::vector<float> progressSet;
    std::vector<std::string> tips, tipsUp;
};

// Starts the resource manager, sets the view's progress to `startProgress` and changes to `next`.
class ProcedureTestStart final : public ZK::FW::ProcedureBase {
public:
    static inline float startProgress = 0;
    static inline std::string next = "ZK.Game.ProcedureLoadAssembly";
    void OnEnter(ZK::FW::ProcedureOwner* owner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) override;

private:
    bool m_Ready = false;
};

struct LaunchOptions {
    bool disableHotCode = false;
    bool enableHotUpdate = false;
    float startProgress = 0;
    std::string firstProcedure = "ZK.Game.ProcedureLoadAssembly";
};

class HotCodeLaunch : public ZKTest::ResourceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The asset folder, packed by Pack().
    void WriteAsset(const std::string& relative, const std::string& content) const;
    void WriteManifest(const std::string& json) const;
    // A test module of the build as the image HotUpdate/<name>.dll.bytes.
    void AddModule(const std::string& name) const;
    // A metadata descriptor AOT/<name>.dll.bytes listing these host symbols.
    void AddMetadata(const std::string& name, const std::vector<std::string>& symbols) const;
    // Packs "main" (bundle main_hotcode) and "video" into the app package.
    void Pack();
    // Changes the app package's signed manifest of "main" and signs it again with the package's key.
    void RewriteAppManifest(const std::function<void(nlohmann::json&)>& change) const;

    // Builds the launch scene and runs its first frame.
    void Start(const LaunchOptions& options = {});
    std::string Current() const;
    // Runs frames until the current procedure is `fullName` (false after `seconds` of real time).
    bool RunUntilProcedure(const std::string& fullName, double seconds = 30);
    bool Pump(const std::function<bool()>& done, double seconds = 30);
    // Runs `frames` frames.
    void RunFrames(int frames);
    std::vector<std::string> EngineLines(Engine::LogType type, const std::string& fragment) const;
    int FrameworkLines(const std::string& text) const;

    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::shared_ptr<BundleTest::TestVersionService> versions;
    ZK::FW::ProcedureManager* procedures = nullptr;
    std::vector<std::string> entered;
    std::string privateKey;
};

}  // namespace HotCodeTest
