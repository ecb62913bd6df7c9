#pragma once
// The three resource versions of the app and the gate's answer about them: the version that shipped in the app
// package (in-app), the version of the resources in the data folder (local, kept in "version.txt"), and the
// version the gate names (remote). The version check posts the client's versions to <gate>/auth/checkupdate,
// rotates through the backup gates in production when a try fails, and keeps the gate's other answers (update type,
// pre-download and background-update versions, white-listing, country, audit flag).
//
// A lazily created singleton; the instance installs itself as LauncherServices::GameVersionService while it lives.
// Main thread only, not thread-safe; one check at a time, and the service outlives its checks.
//
// Failures: a failed try (network, HTTP, time-out, or an answer that is not a JSON object with a three-part
// "target", an update type 0 to 4 and an empty or three-part "preDownload") is retried; after the last try the
// check answers the error text. Nothing of a bad answer is taken over. Version-file writes throw to the caller,
// except the one that puts the in-app version in place of a missing local file while loading: its failure (a full
// disk before the first launch) is an error line and the in-app version is used, so InitVersion never throws.
// The answer is outside input (GateAnswer.h): an answer past GateAnswer::kMaxBytes (counted after content
// decoding) is a failed try, and every text built from an answer (the error text, the log lines, the retry alert)
// quotes it cut: the response text at 500 characters, a bad value at a few dozen.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BuiltinAOT/Framework/Base/Singleton.h"
#include "BuiltinAOT/Framework/OldFramework/WebRequest/WebRequestMgr.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IGameVersionService.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/VersionCode.h"
#include "Engine/Task.h"

namespace ZK::Game {

struct GateAnswer;

class GameVersionService final : public IGameVersionService, public FW::Singleton<GameVersionService> {
public:
    using EUpdateType = IHotUpdateService::UpdateType;

    // Seconds the check-update request may take.
    static inline int CheckVersionTimeout = 10;

    GameVersionService();
    ~GameVersionService() override;
    GameVersionService(const GameVersionService&) = delete;
    GameVersionService& operator=(const GameVersionService&) = delete;

    // ---- IGameVersionService ----
    const VersionCode& LocalVersion() const override { return m_LocalVersion; }
    void SetLocalVersion(const VersionCode& version) override { m_LocalVersion = version; }
    const VersionCode& InAppVersion() const override { return m_InAppVersion; }
    void SetInAppVersion(const VersionCode& version) override { m_InAppVersion = version; }
    // Writes the version's text to the data folder's "version.txt", then loads the local version from it.
    void FlushLocalVersion(const VersionCode& version) override;
    // Writes the version's text to the data folder's "transform_version.txt".
    void FlushPkgVersion(const VersionCode& version) override;
    // Deletes the data folder's "version.txt" (nothing when it is missing).
    void RecoverLocalVersion() override;

    // ---- the gate's answers ----
    EUpdateType UpdateType() const { return m_UpdateType; }
    void SetUpdateType(EUpdateType type) { m_UpdateType = type; }
    // The gate's target version; a copy of the local version until a check succeeds.
    const VersionCode& RemoteVersion() const { return m_RemoteVersion; }
    void SetRemoteVersion(const VersionCode& version) { m_RemoteVersion = version; }
    // A later version to fetch ahead of time; not valid when none or not newer.
    const VersionCode& PreDownloadVersion() const { return m_PreDownloadVersion; }
    void SetPreDownloadVersion(const VersionCode& version) { m_PreDownloadVersion = version; }
    // The remote version when the update type is HotUpdateInBackGround, else not valid.
    const VersionCode& DownloadInBackGroundVersion() const { return m_DownloadInBackGroundVersion; }
    void SetDownloadInBackGroundVersion(const VersionCode& version) { m_DownloadInBackGroundVersion = version; }
    bool IsWhiteDevice() const { return m_IsWhiteDevice; }
    void SetIsWhiteDevice(bool value) { m_IsWhiteDevice = value; }
    const std::string& Country() const { return m_Country; }
    void SetCountry(std::string country) { m_Country = std::move(country); }
    bool IsAuditVersion() const { return m_IsAuditVersion; }
    void SetIsAuditVersion(bool value) { m_IsAuditVersion = value; }
    // The view the check shows its tips and network hint on (may be null); set by the hot-update service.
    const std::shared_ptr<IHotUpdateView>& HotUpdateView() const { return m_HotUpdateView; }
    void SetHotUpdateView(std::shared_ptr<IHotUpdateView> view) { m_HotUpdateView = std::move(view); }

    // Loads the in-app version (once), loads the local version, and starts the remote version (a copy of the
    // local one), the white-listing and the update type afresh.
    void InitVersion();
    void ReloadLocalVersion();
    // Parses `version` and flushes it; a text that is not a version is the engine line
    // "SaveLocalVersion <text> is invalid." and changes nothing.
    void SaveLocalVersion(const std::string& version);

    // In production with a backup gate chosen.
    bool IsUseBackup() const;
    // The chosen backup-gate entry as configured ("" when none).
    const std::string& GetBackupHost() const { return m_BackupGate; }
    // The gate's base address: the chosen backup gate, else the configured gate.
    std::string GateUrl() const;
    // Switches to the next gate (production only): configured gate, backup 1, ..., backup n, configured gate...
    void TryUseNextHost() { UseNextHost(); }

    // Asks the gate with max(1, autoRetryTimes) tries; answers "" on success, else the last error text.
    Engine::Task<std::string> CheckUpdateVersionAsync(int autoRetryTimes);

private:
    void LoadInAppVersion();
    void LoadLocalVersion();
    void UseNextHost();
    Engine::Task<FW::WebRequestMgr::WebRequestResult> RequestUpdateInfo();
    void Apply(const GateAnswer& answer);

    EUpdateType m_UpdateType = EUpdateType::NoUpdate;
    VersionCode m_LocalVersion;
    VersionCode m_InAppVersion;
    VersionCode m_RemoteVersion;
    VersionCode m_PreDownloadVersion;
    VersionCode m_DownloadInBackGroundVersion;
    bool m_IsWhiteDevice = false;
    std::string m_Country;
    bool m_IsAuditVersion = false;
    std::shared_ptr<IHotUpdateView> m_HotUpdateView;
    bool m_UseBackupGate = false;
    std::string m_BackupGate;
    int32_t m_BackupGateIndex = 0;
};

}  // namespace ZK::Game
