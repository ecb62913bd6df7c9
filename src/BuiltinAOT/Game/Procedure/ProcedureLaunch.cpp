/*
 * Prepares the app before its resources start. OnEnter runs the set-up in one synchronous pass:
 * version and configuration first, then logging, SDKs and the hot-code switch, then the UI stage
 * with its fonts and cameras, and last the hot-update view with its first texts. The order
 * matters, since later steps read what earlier ones loaded. OnUpdate then leaves for the resource
 * start-up at the first update, without waiting for anything.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureLaunch.h"

#include <exception>
#include <locale>
#include <memory>
#include <string>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/KResourceModule.h"
#include "BuiltinAOT/Game/Procedure/LaunchProcedureSupport.h"
#include "BuiltinAOT/Game/Procedure/ProcedureInitResource.h"
#include "Engine/Application.h"
#include "Engine/BuiltinResources.h"
#include "Engine/Camera.h"
#include "Engine/EngineVersion.h"
#include "Engine/Input.h"
#include "Engine/Log.h"
#include "Engine/PlayerConfig.h"
#include "Engine/Rendering/CameraRenderPipelineData.h"
#include "Engine/TextAsset.h"
#include "Engine/UI/UIToolkit.h"
#include "FrameworkAOT/Utility/TivGame.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

using ZK::FW::Log;

namespace {

std::string Writable(const std::string& folder) {
    return Norvane::TivGame::HasWriteAccessToFolder(folder) ? "True" : "False";
}

}  // namespace

void ProcedureLaunch::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    KResourceModule::Instance(false);
    PrintInfos();
    SetupRegionLanguage();
    GameVersionService::Instance()->InitVersion();
    // Must precede SetLogLevel and InitHotCodeSettings, which both ask AppConfig what kind of
    // build this is.
    AppConfig::LoadConfig();
    SetLogLevel();
    InitSDK();
    InitHotCodeSettings();
    Engine::Application::SetTargetFrameRate(60);
    Engine::Input::Gyro().enabled = false;

    Engine::UI::UIToolkit& ui = Engine::UI::UIToolkit::Current();  // the stage, made on first use
    Engine::Camera& stageCamera = ui.StageCamera();
    ui.Root().SetContentScaleFactor(DesignWidth, DesignHeight, Engine::UI::UIScreenMatchMode::MatchWidthOrHeight);
    SetupPanelAOTFont();
    SetupiOSThaiFontFallback();
    // The stage camera was obtained before SetupPanelAOTFont added the camera handler, so it is
    // passed to the handler by hand.
    OnCameraCreated(&stageCamera);

    // The view has to be created before View() is asked for it. Without a service there is no
    // view, and the loading texts are skipped while the launch goes on.
    if (AOTGameEntry::HotUpdateService) AOTGameEntry::HotUpdateService->CreateView();
    if (auto view = LaunchProcedureSupport::View()) {
        view->SetLoadingProgress(0.01f);
        view->SetLoadingTipUp(BuiltinI18N::GetTip("id_tips_checking", "Checking"));
        view->SetLoadingTip("start_game");
    }
}

void ProcedureLaunch::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    // The change waits for the update hook, so the whole of OnEnter has finished before the next
    // procedure is entered.
    ChangeState<ProcedureInitResource>(procedureOwner);
}

void ProcedureLaunch::PrintInfos() {
    // Paths and device identifiers are written in debug builds only; the folder write checks are
    // skipped along with them.
    if (!Engine::Application::IsDebugBuild()) return;
    using Engine::Application;
    const std::string line(84, '=');
    Log::Info(line);
    Log::Info("Application.platform = {0}", std::string(Engine::ToString(Application::Platform())));
    Log::Info("Application.dataPath = {0}", Application::DataPath());
    Log::Info("Application.streamingAssetsPath = {0} , WritePermission: {1}", Application::StreamingAssetsPath(),
              Writable(Application::StreamingAssetsPath()));
    Log::Info("Application.persistentDataPath = {0} , WritePermission: {1}", Application::PersistentDataPath(),
              Writable(Application::PersistentDataPath()));
    Log::Info("Application.temporaryCachePath = {0} , WritePermission: {1}", Application::TemporaryCachePath(),
              Writable(Application::TemporaryCachePath()));
    Log::Info("Application.engineVersion = {0}", std::string(Engine::EngineVersion()));
    Log::Info("SystemInfo.deviceModel = {0}", Engine::SystemInfo::DeviceModel());
    Log::Info("SystemInfo.deviceUniqueIdentifier = {0}", Engine::SystemInfo::DeviceUniqueIdentifier());
    Log::Info("SystemInfo.graphicsDeviceVersion = {0}", Engine::SystemInfo::GraphicsDeviceVersion());
    Log::Info(line);
}

void ProcedureLaunch::SetupRegionLanguage() {
    // Number and date texts never depend on the device's region.
    std::locale::global(std::locale::classic());
}

void ProcedureLaunch::SetLogLevel() {
    // A production or third-party test build logs errors only, unless the base manager forces
    // logging open: production with ForceOpenLogOnDevice set gives false here and logs from Info
    // up. A missing base manager counts as not forcing.
    const bool errorsOnly = (AppConfig::IsProduction() || AppConfig::Is3RdPartyTest()) &&
                            !(AOTGameEntry::baseMgr && AOTGameEntry::baseMgr->ForceOpenLogOnDevice);
    if (errorsOnly) {
        Log::SetLogLevel(Log::ELogLevel::Error);
        // The framework log and the engine log filter separately, so both branches set the two
        // together to keep them at matching levels.
        Engine::Debug::SetFilterLogType(Engine::LogType::Error);
    } else {
        Log::SetLogLevel(Log::ELogLevel::Info);
        Engine::Debug::SetFilterLogType(Engine::LogType::Log);
    }
}

void ProcedureLaunch::InitSDK() {
    // One try block covers all four steps, so an exception ends the remaining ones but not the
    // launch: if InitNorvaneSDK throws, the data SDK and the public IP request are skipped, and
    // OnEnter carries on with the error logged.
    try {
        InitSdk::Init3rdSDK();
        InitSdk::InitNorvaneSDK();
        InitSdk::InitDataSDK();
        InitSdk::TryGetPublicIp();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("!!!InitSDK init Exception: ") + e.what());
    }
}

void ProcedureLaunch::InitHotCodeSettings() {
    ZK::FW::BaseMgr* baseMgr = AOTGameEntry::baseMgr;
    // Reads the flag anew at each call, so the two log lines show the state before and after the
    // change. Without a base manager hot code counts as enabled.
    auto enabled = [&] { return !(baseMgr && baseMgr->DisableHotCode); };
    Engine::Debug::Log(std::string("InitHotCodeSettings init enable: ") + (enabled() ? "True" : "False"));
    if (baseMgr && !Engine::Application::IsEditor()) {
        // Outside the editor this overwrites whatever value the flag had. In production the left
        // side is false, so the marker file is not even looked for and hot code stays enabled;
        // elsewhere the presence of "hotcode_off" disables it.
        baseMgr->DisableHotCode =
            !AppConfig::IsProduction() && ZK::FW::SimpleRawFileAccess::CheckFileExistsInStreamingAssetPath("hotcode_off");
    }
    Engine::Debug::Log(std::string("InitHotCodeSettings set enable: ") + (enabled() ? "True" : "False"));
}

void ProcedureLaunch::ReplaceTitleFonts(const std::string& fontResource) {
    std::optional<std::string> bytes = Engine::BuiltinResources::LoadText(fontResource);
    // A missing font resource leaves both names registered as they were. The callers are not told
    // and still log their success line.
    if (!bytes) return;
    auto& fonts = Engine::UI::UIToolkit::Current().Fonts();
    fonts.RegisterFont(std::make_shared<Engine::TextAsset>(fontResource, *bytes), TitleFontName);
    // The same bytes go under the title and the default name, so text asking for either one gets
    // the replacement without any change to the UI that names them.
    fonts.RegisterFont(std::make_shared<Engine::TextAsset>(fontResource, *bytes), DefaultFontName);
    fonts.RegisterOnlyBoldFont4NonAscii(TitleFontName);
}

void ProcedureLaunch::SetupPanelAOTFont() {
    auto& fonts = Engine::UI::UIToolkit::Current().Fonts();
    // Set ahead of the language branches, so it holds for languages that match none of them, such
    // as "en". The Russian and iOS Thai branches keep this name and swap the font behind it.
    fonts.SetDefaultFont(DefaultFontName);
    const std::string language = Norvane::Util::GetDisplayLanguage();
    Engine::Debug::Log("SetupPanelAOTFont language: " + language);
    // The codes are compared exactly, in lower case; a differently written code falls through and
    // keeps the fonts as they are.
    if (language == "cn" || language == "tw" || language == "zh-cn" || language == "zh-tw") {
        fonts.RegisterOnlyBoldFont4NonAscii(TitleFontName);
        Engine::Debug::Log("SetupPanelAOTFont 中文加粗标题Rowdies-Regular 成功.");
    } else if (language == "ru") {
        ReplaceTitleFonts("Fonts/Roboto-Regular");
        Engine::Debug::Log("SetupPanelAOTFont 俄语替换字体Roboto-Regular, 并且加粗标题Rowdies-Regular 成功.");
    } else if (language == "th" && Engine::Application::Platform() == Engine::RuntimePlatform::IPhonePlayer) {
        ReplaceTitleFonts("Fonts/Sarabun-Regular");
        Engine::Debug::Log("SetupPanelAOTFont iOS 泰语替换字体Sarabun-Regular.");
    }
    // Every UI camera the toolkit makes from now on is set up like the stage camera.
    Engine::UI::UIToolkit::Current().CameraCreated().Add(&ProcedureLaunch::OnCameraCreated);
}

void ProcedureLaunch::OnCameraCreated(Engine::Camera* camera) {
    // Guards the camera handler, since the next step dereferences the pointer.
    if (Engine::IsNull(camera)) return;
    // The UI draws over the game's base camera, with the pipeline's second renderer.
    Engine::CameraRenderPipelineData& data = Engine::CameraRenderPipelineData::Of(*camera);
    data.SetRenderType(Engine::CameraRenderType::Overlay);
    data.SetRenderer(UICameraRendererIndex);
}

void ProcedureLaunch::SetupiOSThaiFontFallback() {
    if (Engine::Application::Platform() != Engine::RuntimePlatform::IPhonePlayer) return;
    // With Thai as the display language, SetupPanelAOTFont has already put this font under the
    // title and default names, so a separate registration is left out.
    if (Norvane::Util::GetDisplayLanguage() == "th") return;
    std::optional<std::string> bytes = Engine::BuiltinResources::LoadText("Fonts/Sarabun-Regular");
    if (!bytes) {
        Engine::Debug::LogError("SetupFontFallbackRanges: 无法加载泰语 fallback 字体: Sarabun-Regular");
        return;
    }
    // Registered under its own name, unlike in ReplaceTitleFonts, so the title and default fonts
    // stay in place for the other languages.
    Engine::UI::UIToolkit::Current().Fonts().RegisterFont(
        std::make_shared<Engine::TextAsset>("Sarabun-Regular", *bytes), "Sarabun-Regular");
    Engine::Debug::Log("SetupFontFallbackRanges: iOS 已注册泰语字符范围 fallback -> Sarabun-Regular");
}

}  // namespace ZK::Game
