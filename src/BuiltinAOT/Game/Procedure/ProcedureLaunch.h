#pragma once
// The first procedure of the launch chain (the launch scene's entrance): sets up, in one fixed order, what every
// later step relies on: the path module, the invariant culture, the versions, the stage and gate configuration,
// the log levels, crash reporting and the SDKs (under one guard: a failure skips the rest and is logged), the
// hot-code switch, frame rate 60, the gyroscope off, the UI stage with its camera and the root's design size
// 1920 x 1080, the UI fonts, the UI cameras (the stage camera and every one the toolkit makes later draw as overlay
// cameras with the pipeline's second renderer), and the hot-update view with its first progress and tips. Its
// first update moves on to ProcedureInitResource.
//
// Without a hot-update service (Main could not create it) the view steps are skipped and the launch goes on to a
// resource start-up that cannot reach a version check. Main thread only.
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"

namespace Engine {
class Camera;
}

namespace ZK::Game {

class ProcedureLaunch final : public ZK::FW::ProcedureBase {
public:
    static constexpr const char* DefaultFontName = "ROWDIES-LIGHT";
    static constexpr const char* TitleFontName = "Rowdies-Regular";
    static constexpr int DesignWidth = 1920;
    static constexpr int DesignHeight = 1080;
    static constexpr int UICameraRendererIndex = 1;  // the second renderer of the render pipeline's list

    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;

private:
    void PrintInfos();
    void SetupRegionLanguage();
    void SetLogLevel();
    void InitSDK();
    void InitHotCodeSettings();
    void SetupPanelAOTFont();
    void SetupiOSThaiFontFallback();
    // The toolkit's camera-created callback: the camera draws over the game as an overlay camera with the UI's
    // renderer. Keeps nothing of the procedure, so it may outlive it.
    static void OnCameraCreated(Engine::Camera* camera);
    // Loads the font resource and registers it under both title-font names; nothing when it is missing.
    void ReplaceTitleFonts(const std::string& fontResource);
};

}  // namespace ZK::Game
