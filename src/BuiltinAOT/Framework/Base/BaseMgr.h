#pragma once
// The settings manager: applies the app's engine-wide settings when the player creates it from the launch
// scene (helpers, frame rate, game speed, running in background, screen sleep, screen density) and fixes the
// start-up switches that the launch procedures and the resource managers read. At run time it offers game
// speed with pause and resume and the two screen and background switches. No per-frame work. Main thread.
//
// Editor-set fields: "_frameRate", "_gameSpeed", "_runInBackground", "_neverSleep", "_logHelperTypeName",
// "_zipHelperTypeName", "_jsonHelperTypeName", "EnableBundleMode", "EnableHotUpdate", "LoadLuaFromBundle",
// "DisableHotCode", "ForceOpenLogOnDevice".
//
// A helper that cannot be created (no such type, no instance, or not of the helper's interface) is reported
// on the engine's error log and the previous helper stays; the remaining helpers, settings and switches are
// still applied, so a player build never keeps the scene's switch values.
#include <cstdint>
#include <string>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"

namespace ZK::FW {

class BaseMgr final : public FrameworkManagerBase {
public:
    // The screen density assumed when the device reports none.
    static constexpr int DefaultDpi = 96;

    BaseMgr();

    void DeclareFields(Engine::Fields& fields) override;
    void Awake() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

    // The engine's time scale; a negative value is stored as 0.
    float GameSpeed() const { return _gameSpeed; }
    void SetGameSpeed(float value);
    bool IsGamePaused() const { return _gameSpeed <= 0; }
    bool IsNormalGameSpeed() const { return _gameSpeed == 1; }
    bool RunInBackground() const { return _runInBackground; }
    void SetRunInBackground(bool value);
    // True: the screen never sleeps; false: the system's setting.
    bool NeverSleep() const { return _neverSleep; }
    void SetNeverSleep(bool value);
    // Pausing remembers the running speed (once: pausing again while paused changes nothing); resuming
    // restores it.
    void PauseGame();
    void ResumeGame();

    // Resources come from asset bundles (else straight from the project, editor only).
    bool EnableBundleMode = false;
    // Check versions and download updates before loading the hot-update assemblies.
    bool EnableHotUpdate = false;
    // The game code loads its Lua scripts from bundles (else from source files).
    bool LoadLuaFromBundle = false;
    // Do not load hot-update assemblies (written and read by the launch procedures).
    bool DisableHotCode = false;
    // Keep full logging on a device even where the build would restrict it.
    bool ForceOpenLogOnDevice = false;

private:
    void InstallHelpers();
    void ApplySwitches();

    float _gameSpeedBeforePause = 1;
    int32_t _frameRate = 60;
    float _gameSpeed = 1;
    bool _runInBackground = true;
    bool _neverSleep = true;
    std::string _logHelperTypeName = "ZK.Game.DefaultLogHelper";
    std::string _zipHelperTypeName = "ZK.Game.DefaultZipHelper";
    std::string _jsonHelperTypeName = "ZK.Game.DefaultJsonHelper";
};

}  // namespace ZK::FW
