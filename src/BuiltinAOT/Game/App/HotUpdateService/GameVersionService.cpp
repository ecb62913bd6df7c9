#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/BI/BIEventTracker.h"
#include "BuiltinAOT/Game/App/BI/LossTrack.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GateAnswer.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Application.h"
#include "Engine/Format.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

namespace {

using nlohmann::json;
using Result = FW::WebRequestMgr::WebRequestResult;

// The response text as the log lines show it: its first 500 characters, printable.
constexpr size_t kLoggedResponseChars = 500;

std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// A missing file and an empty one both give an empty text; the bytes are not checked for valid
// UTF-8.
std::string Utf8(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

GameVersionService::GameVersionService() { LauncherServices::GameVersionService = this; }

GameVersionService::~GameVersionService() {
    // The pointer is cleared only if it still names this object, so a service registered later is
    // left in place.
    if (LauncherServices::GameVersionService == this) LauncherServices::GameVersionService = nullptr;
}

// ---- versions and their files ----

void GameVersionService::LoadInAppVersion() {
    if (m_InAppVersion.IsValid()) return;
    auto bytes = FW::SimpleRawFileAccess::ReadFromStreamingAssetPath(SVersionFilePath);
    if (!bytes) {
        Engine::Debug::LogError("LoadInAppVersion: the app package has no version.txt.");
        return;
    }
    const std::string text = Utf8(bytes);
    try {
        m_InAppVersion = VersionCode(text);
    } catch (const std::exception& e) {
        Engine::Debug::LogError("LoadInAppVersion: version.txt of the app package holds no version (" +
                                Engine::QuoteOutside(text) + "): " + e.what());
        return;
    }
    FW::Log::Info("LoadInAppVersion {0}", m_InAppVersion.ToString());
}

void GameVersionService::LoadLocalVersion() {
    auto bytes = FW::SimpleRawFileAccess::ReadFromPersistentDataPath(SVersionFilePath);
    bool loaded = false;
    if (bytes && !bytes->empty()) {
        const std::string text = Utf8(bytes);
        try {
            m_LocalVersion = VersionCode(text);
            loaded = true;
        } catch (const std::exception& e) {
            // A damaged local file counts as missing: the in-app version takes its place and is written.
            Engine::Debug::LogError("LoadLocalVersion: version.txt holds no version (" + Engine::QuoteOutside(text) +
                                    "), using the in-app version: " + e.what());
        }
    }
    if (!loaded) {
        m_LocalVersion = m_InAppVersion;
        try {
            SaveLocalVersion(m_InAppVersion.ToString());
        } catch (const std::exception& e) {
            // A full disk before the first launch: the in-app version is the local version all the same, and the
            // file is written at the next chance (the resource start-up writes it, and fails visibly, again).
            Engine::Debug::LogError(std::string("LoadLocalVersion: cannot write version.txt, using the in-app "
                                                "version: ") + e.what());
        }
    }
    FW::Log::Info("LoadLocalVersion: {0}", m_LocalVersion.ToString());
}

void GameVersionService::InitVersion() {
    // The in-app version must be loaded first, because LoadLocalVersion falls back to it.
    LoadInAppVersion();
    LoadLocalVersion();
    m_RemoteVersion = m_LocalVersion;  // a copy: the local version changes only when files changed
    m_IsWhiteDevice = false;
    m_UpdateType = EUpdateType::NoUpdate;
}

void GameVersionService::ReloadLocalVersion() { LoadLocalVersion(); }

void GameVersionService::SaveLocalVersion(const std::string& version) {
    VersionCode parsed;
    try {
        parsed.SetVersion(version);
    } catch (const std::exception&) {
        parsed = VersionCode();
    }
    if (!parsed.IsValid()) {
        Engine::Debug::Log("SaveLocalVersion " + Engine::QuoteOutside(version) + " is invalid.");
        return;
    }
    FlushLocalVersion(parsed);
}

void GameVersionService::FlushLocalVersion(const VersionCode& version) {
    // The file gets the parsed version's own text, not the caller's spelling, and m_LocalVersion
    // is then taken from the file again.
    const std::string text = version.ToString();
    FW::SimpleRawFileAccess::WriteToPersistentDataPath(SVersionFilePath, FW::SimpleRawFileAccess::Bytes(text.begin(), text.end()));
    LoadLocalVersion();
}

// Only the file is written here; no version in memory changes.
void GameVersionService::FlushPkgVersion(const VersionCode& version) {
    const std::string text = version.ToString();
    FW::SimpleRawFileAccess::WriteToPersistentDataPath(SPkgVersionFilePath,
                                                       FW::SimpleRawFileAccess::Bytes(text.begin(), text.end()));
}

void GameVersionService::RecoverLocalVersion() {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so this can be repeated; other failures
    // throw. The version in memory stays until the next load, which then finds no file and takes
    // the in-app version.
    std::filesystem::remove(std::filesystem::path(Engine::Application::PersistentDataPath()) / SVersionFilePath, ec);
    if (ec) throw std::filesystem::filesystem_error("RecoverLocalVersion", ec);
}

// ---- gates ----

bool GameVersionService::IsUseBackup() const { return AppConfig::IsProduction() && m_UseBackupGate; }

std::string GameVersionService::GateUrl() const {
    if (IsUseBackup()) {
        // A backup entry that parses to an empty address falls through to the default gate.
        std::string address = AppConfig::ParseBackupGate(m_BackupGate);
        if (!address.empty()) {
            FW::Log::Info("use backup gate:" + address);
            return address;
        }
    }
    const std::string& gate = AppConfig::gateConfig().Gate;
    FW::Log::Info("use default gate: " + gate);
    return gate;
}

void GameVersionService::UseNextHost() {
    if (!AppConfig::IsProduction()) return;
    ++m_BackupGateIndex;
    const auto& backups = AppConfig::gateConfig().BackupGates;
    // The default gate has a slot of its own, which also keeps the divisor above zero. With two
    // backups, index 1 takes the first, 2 the second, 3 returns to the default and 4 takes the
    // first again. Without backups the slot is always 0.
    const size_t slot = static_cast<size_t>(m_BackupGateIndex) % (backups.size() + 1);
    if (slot == 0) {
        m_BackupGate.clear();
        m_UseBackupGate = false;
    } else {
        m_BackupGate = backups[slot - 1];
        m_UseBackupGate = true;
    }
    // Reported after the switch, so GateUrl gives the address the next request will use.
    BI::BIEventTracker::TrackGuideEvent("RU_ACC_SWITCH", GateUrl(), std::to_string(m_BackupGateIndex));
}

// ---- the check ----

Engine::Task<Result> GameVersionService::RequestUpdateInfo() {
    const std::string address = GateUrl() + "/auth/checkupdate";
    const std::string deviceId = Norvane::Util::GetDeviceId();
    nlohmann::ordered_json request;
    request["device_id"] = deviceId;
    request["version"] = m_LocalVersion.ToString();
    request["pkg_version"] = m_InAppVersion.ToString();
    request["pkg_name"] = Engine::Application::Identifier();
    const std::string body = request.dump(-1, ' ', false, json::error_handler_t::replace);
    FW::Log::Info("** requestUpdateInfo, url:" + address + ", device_id:" + deviceId + ", version:" +
                  m_LocalVersion.ToString() + ", pkg_version:" + m_InAppVersion.ToString());
    BI::BIEventTracker::TrackNetWorkBegin("15_check_update_begin");
    Result result;
    auto* web = FW::FrameworkManagerManager::GetManager<FW::WebRequestMgr>();
    if (!web) {
        result.Result = Engine::WebRequestResult::ConnectionError;
        result.ErrorDescription = "no web request manager is registered";
    } else {
        result = co_await web->PostJson(address, body, CheckVersionTimeout, GateAnswer::kMaxBytes);
    }
    if (FW::Log::Passes(FW::Log::ELogLevel::Info))
        FW::Log::Info("RequestUpdateInfo response: err:{0}, rsp: {1}, code: {2}", Text(result.ErrorDescription),
                      Engine::QuoteOutside(result.ResponseContent, kLoggedResponseChars), result.ResponseCode);
    BI::BIEventTracker::TrackNetWorkEnd("25_check_update_end");
    co_return result;
}

void GameVersionService::Apply(const GateAnswer& answer) {
    m_IsWhiteDevice = answer.isWhiteDevice;
    m_UpdateType = answer.updateType;
    m_RemoteVersion = VersionCode(answer.target);
    m_PreDownloadVersion = VersionCode(answer.preDownload);
    m_DownloadInBackGroundVersion = VersionCode();
    if (m_UpdateType == EUpdateType::HotUpdateInBackGround) {
        Engine::Debug::Log(Engine::Format("UpdateInBackGround version: {0}", m_RemoteVersion.ToString()));
        m_DownloadInBackGroundVersion = m_RemoteVersion;
    }
    if (m_PreDownloadVersion.IsValid()) {
        const VersionCode& against = m_UpdateType != EUpdateType::NoUpdate ? m_RemoteVersion : m_LocalVersion;
        if (against.CompareTo(m_PreDownloadVersion) >= 0) {
            Engine::Debug::Log(Engine::Format("Skip PreDownload Version: {0}, less than RemoteVersion: {1}",
                                              m_PreDownloadVersion.ToString(), m_RemoteVersion.ToString()));
            m_PreDownloadVersion = VersionCode();
        }
    }
    m_Country = answer.country.value_or(std::string());
    Engine::Debug::Log("SetCountry: " + Engine::QuoteOutside(m_Country));
    m_IsAuditVersion = answer.isAudit;
}

Engine::Task<std::string> GameVersionService::CheckUpdateVersionAsync(int autoRetryTimes) {
    int tries = std::max(1, autoRetryTimes);
    InitVersion();
    if (m_HotUpdateView) {
        m_HotUpdateView->SetLoadingTipUp(BuiltinI18N::GetTip("id_tips_check_version", "check version"));
        m_HotUpdateView->SetLoadingTip("check_version");
    }
    BI::LossTrack::Add(BI::LossTrack::LossReason::check_update_begin, "1");
    std::optional<Result> last;
    std::optional<GateAnswer> answer;
    std::string lastError;
    while (tries-- > 0) {
        last = co_await RequestUpdateInfo();
        std::optional<std::string> failure;
        if (last->Success()) {
            std::string error;
            answer = GateAnswer::Read(last->ResponseContent, error);
            if (answer) {
                if (m_HotUpdateView) m_HotUpdateView->HideNetWorkIssueHint();
                break;
            }
            failure = std::move(error);
        } else {
            failure = last->ErrorDescription;
            if (!failure || failure->empty()) failure = std::string();
        }
        lastError = *failure;
        if (m_HotUpdateView) {
            m_HotUpdateView->ShowNetWorkIssueHint("", -1);
            m_HotUpdateView->SetLoadingTipUp(BuiltinI18N::GetTip("id_tips_enter_recheck", "retry check version"));
        }
        m_Country.clear();
        UseNextHost();
        FW::Log::Error("CheckUpdateVersion failed: err:\n" + std::string(29, ' ') + "{0}, rsp:{1}, code: {2}",
                       lastError, Engine::QuoteOutside(last->ResponseContent, kLoggedResponseChars),
                       last->ResponseCode);
        co_await Engine::Delay(1.0);
    }
    if (!last) co_return std::string("unknown error.");
    if (!answer) co_return lastError.empty() ? std::string("unknown error.") : lastError;
    Apply(*answer);
    BI::LossTrack::Add(BI::LossTrack::LossReason::check_update_end, "1");
    co_return std::string();
}

}  // namespace ZK::Game
