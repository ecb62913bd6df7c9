/*
 * Applies the game's base settings to the engine and installs the log, zip and json helpers by
 * type name. Awake does both and then settles the bundle, hot-update and Lua switches, which
 * depend on running in the editor or on a device. Later setters change a field and the engine
 * together. Pause and resume work through the game speed, where zero means paused.
 */
#include "BuiltinAOT/Framework/Base/BaseMgr.h"

#include <exception>
#include <filesystem>
#include <memory>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/Base/InvalidCastException.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Utility/Utility.Assembly.h"
#include "BuiltinAOT/Framework/Utility/Utility.Converter.h"
#include "BuiltinAOT/Framework/Utility/Utility.Json.h"
#include "BuiltinAOT/Framework/Utility/Utility.Text.h"
#include "BuiltinAOT/Framework/Utility/Utility.Zip.h"
#include "Engine/Application.h"
#include "Engine/Fields.h"
#include "Engine/Log.h"
#include "Engine/Time.h"

namespace ZK::FW {
namespace {

// An instance of the type named `typeName`, as the helper interface I. No instance throws FrameworkException
// with `failure` (its "{0}" is the type name); an instance of another kind throws InvalidCastException.
template <class I>
std::shared_ptr<I> CreateHelper(const std::string& typeName, std::string_view failure, std::string_view interfaceName) {
    // An unknown type name and a type that yields no instance end in the same exception.
    const Engine::Type* type = Utility::Assembly::GetType(typeName);
    std::unique_ptr<Engine::Typed> instance = type ? type->CreateInstance() : nullptr;
    if (!instance) throw FrameworkException(Utility::Text::Format(failure, typeName));
    // Ownership stays with the unique_ptr until the cast has succeeded, so the throw below frees
    // the instance. After a success the shared_ptr takes over through the interface pointer.
    I* helper = dynamic_cast<I*>(instance.get());
    if (!helper)
        throw InvalidCastException(Utility::Text::Format("Unable to cast object of type '{0}' to type '{1}'.",
                                                         type->FullName(), interfaceName));
    instance.release();
    return std::shared_ptr<I>(helper);
}

// Runs one set-up step; a failure is written to the engine's error log and the set-up goes on.
template <class F>
void Step(F&& step) {
    // Each helper gets its own step, so a bad log helper name does not keep the zip and json
    // helpers from being installed. Errors go to the engine's log because the framework's log
    // helper may be the one that failed.
    try {
        step();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(e.what());
    }
}

bool MarkerExists(const char* name) {
    std::error_code error;
    // The overload with an error code reports a failed lookup as false instead of throwing. The
    // name must start with a slash, since it is appended directly to the data path.
    return std::filesystem::exists(Engine::Application::PersistentDataPath() + name, error);
}

}  // namespace

BaseMgr::BaseMgr() = default;

void BaseMgr::DeclareFields(Engine::Fields& fields) {
    fields.Field("_frameRate", _frameRate);
    fields.Field("_gameSpeed", _gameSpeed);
    fields.Field("_runInBackground", _runInBackground);
    fields.Field("_neverSleep", _neverSleep);
    fields.Field("_logHelperTypeName", _logHelperTypeName);
    fields.Field("_zipHelperTypeName", _zipHelperTypeName);
    fields.Field("_jsonHelperTypeName", _jsonHelperTypeName);
    fields.Field("EnableBundleMode", EnableBundleMode);
    fields.Field("EnableHotUpdate", EnableHotUpdate);
    fields.Field("LoadLuaFromBundle", LoadLuaFromBundle);
    fields.Field("DisableHotCode", DisableHotCode);
    fields.Field("ForceOpenLogOnDevice", ForceOpenLogOnDevice);
}

void BaseMgr::Awake() {
    FrameworkManagerBase::Awake();
    // Helpers come first: ApplySwitches, at the end, already writes through Log.
    InstallHelpers();
    Engine::Application::SetTargetFrameRate(_frameRate);
    Engine::Time::SetTimeScale(_gameSpeed);
    Engine::Application::SetRunInBackground(_runInBackground);
    Engine::Screen::SetSleepTimeout(_neverSleep ? -1 : -2);
    const float dpi = Engine::Screen::Dpi();
    // A reported density of zero or less is replaced by DefaultDpi.
    Utility::Converter::SetScreenDpi(dpi > 0 ? dpi : static_cast<float>(DefaultDpi));
    ApplySwitches();
}

void BaseMgr::InstallHelpers() {
    Step([&] {
        Log::SetLogHelper(CreateHelper<ILogHelper>(_logHelperTypeName, "InitLogHelper helper不是 ILogHelper 类型的, name=={0}",
                                                   "ZK.FW.ILogHelper"));
    });
    Step([&] {
        Utility::Zip::SetZipHelper(CreateHelper<Utility::Zip::IZipHelper>(
            _zipHelperTypeName, "InitZipHelper helper不是 IZipHelper 类型的, name=={0}", "ZK.FW.Utility.Zip.IZipHelper"));
    });
    Step([&] {
        Utility::Json::SetJsonHelper(CreateHelper<Utility::Json::IJsonHelper>(
            _jsonHelperTypeName, "InitJsonHelper helper不是 IJsonHelper 类型的, name=={0}",
            "ZK.FW.Utility.Json.IJsonHelper"));
    });
}

// On a device the configured values are overridden: bundles and hot update are on, and marker
// files decide the Lua source and the forced log. In the editor, bundle mode off forces the other
// two off, while bundle mode on leaves them as configured.
void BaseMgr::ApplySwitches() {
    if (!Engine::Application::IsEditor()) {
        EnableBundleMode = true;
        EnableHotUpdate = true;
        LoadLuaFromBundle = true;
    } else if (!EnableBundleMode) {
        EnableHotUpdate = false;
        LoadLuaFromBundle = false;
    }
    if (Engine::Application::IsEditor()) return;
    // The device marker files: their presence matters, not their contents.
    const bool loadLuaSource = MarkerExists("/load_lua.txt");
    // Replaces the true set above: with load_lua.txt present, Lua is not loaded from the bundle.
    LoadLuaFromBundle = !loadLuaSource;
    Log::Info("Load lua source : {0}", loadLuaSource);
    ForceOpenLogOnDevice = MarkerExists("/force_open_log.txt");
}

void BaseMgr::OnUpdate(float, float) {}

void BaseMgr::Shutdown() {}

void BaseMgr::SetGameSpeed(float value) {
    // A negative speed becomes 0, which PauseGame and ResumeGame then treat as paused.
    _gameSpeed = value < 0 ? 0 : value;
    Engine::Time::SetTimeScale(_gameSpeed);
}

void BaseMgr::SetRunInBackground(bool value) {
    _runInBackground = value;
    Engine::Application::SetRunInBackground(value);
}

void BaseMgr::SetNeverSleep(bool value) {
    _neverSleep = value;
    Engine::Screen::SetSleepTimeout(value ? -1 : -2);
}

void BaseMgr::PauseGame() {
    // A second pause must not save the zero speed. From speed 2, pausing twice and resuming once
    // gives 2 again.
    if (_gameSpeed <= 0) return;
    _gameSpeedBeforePause = _gameSpeed;
    _gameSpeed = 0;
    Engine::Time::SetTimeScale(0);
}

void BaseMgr::ResumeGame() {
    // A running game keeps its present speed, rather than falling back to an older saved one.
    if (_gameSpeed > 0) return;
    SetGameSpeed(_gameSpeedBeforePause);
}

}  // namespace ZK::FW
