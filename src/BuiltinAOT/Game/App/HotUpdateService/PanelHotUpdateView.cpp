/*
 * Runs the launcher's update screen: it loads the UI package from built-in resources, builds the
 * screen, and shows progress, tips, versions and alerts on it. Open sets the screen pointer that
 * most other methods test first, so calls made before Open or after Close mostly do nothing.
 * Progress calls only set a target, and OnUpdate moves the bar towards it frame by frame. Alerts
 * and the network hint hang on the toolkit's root beside the screen, each with its own sorting
 * offset. The awaitable alerts wait on a shared flag that the button listeners set.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/PanelHotUpdateView.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/BI/BIEventTracker.h"
#include "BuiltinAOT/Game/App/HotUpdateService/DataFolderGuard.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_Alert.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "Engine/Application.h"
#include "Engine/BuiltinResources.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "Engine/PrefabAsset.h"
#include "Engine/UI/UIToolkit.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

namespace fs = std::filesystem;
using Engine::UI::UIToolkit;

namespace {

constexpr const char* kPackageName = "HotUpdate";
// Both the name of the built-in text and the name the package loader compares requests with, so
// the two uses must stay equal.
constexpr const char* kDescriptionName = "HotUpdate_desc";

// NaN and infinities carry no progress.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// A scene object made from a built-in prefab resource, or nullptr when there is none or it is not a prefab.
Engine::SceneObject* InstantiateBuiltin(const std::string& name) {
    // A missing resource gives nullptr without a log line, while one that fails to parse or
    // instantiate is logged. Of several root objects only the first is returned.
    auto text = Engine::BuiltinResources::LoadText(name);
    if (!text) return nullptr;
    try {
        auto prefab = Engine::PrefabAsset::FromText(name, *text);
        auto roots = prefab->Instantiate();
        return roots.empty() ? nullptr : roots.front();
    } catch (const std::exception& e) {
        Engine::Debug::LogError("PanelHotUpdate: effect " + name + " failed: " + e.what());
        return nullptr;
    }
}

}  // namespace

PanelHotUpdateView::PanelHotUpdateView() {
    // Bar units per second: OnUpdate multiplies it by the elapsed seconds, so a run from 0 to 100
    // takes about one second.
    _speed = 100;
    // The atlas list and the description are shared by all views, so constructing a view empties
    // the cache and the next LoadPackage that needs them reads the resources again.
    HotUpdateUIAtlasList = {};
    HotUpdateUIAsset = nullptr;
}

PanelHotUpdateView::~PanelHotUpdateView() {
    *_alive = false;
    // Close works on toolkit objects, so it is skipped when the toolkit no longer exists.
    if (IsOpen() && UIToolkit::TryCurrent()) Close();
}

// ---- Opening and closing ----

bool PanelHotUpdateView::LoadPackage() {
    UIToolkit& toolkit = UIToolkit::Current();
    // A remembered package counts only while the toolkit still returns the same object under that
    // name. If it was removed or replaced there, it is added again below.
    if (_uiPackage && toolkit.GetPackageByName(kPackageName) == _uiPackage.get()) return true;
    if (!HotUpdateUIAsset) {
        if (auto text = Engine::BuiltinResources::LoadText(kDescriptionName))
            HotUpdateUIAsset = std::make_shared<Engine::TextAsset>(kDescriptionName, *text);
    }
    if (HotUpdateUIAtlasList.empty()) {
        // Atlases are numbered without gaps from 0, at most ten of them. The first missing number
        // ends the search, so with 0, 1 and 3 present, 3 is not loaded.
        for (int i = 0; i < 10; ++i) {
            std::string name = Engine::Format("HotUpdate_atlas{0}", i);
            auto texture = Engine::BuiltinResources::LoadTexture(name);
            if (!texture) break;
            HotUpdateUIAtlasList[name] = texture;
        }
    }
    // The toolkit calls this for the items of the package. It captures nothing and reads the
    // shared caches, so they must be filled before AddPackage runs.
    auto loader = [](const std::string& name, const std::string&, const Engine::Type*,
                     Engine::UI::UIDestroyMethod& destroyMethod) -> std::shared_ptr<Engine::Object> {
        destroyMethod = Engine::UI::UIDestroyMethod::Unload;
        if (name == kDescriptionName && HotUpdateUIAsset) return HotUpdateUIAsset;
        if (auto it = HotUpdateUIAtlasList.find(name); it != HotUpdateUIAtlasList.end()) return it->second;
        // A name containing "!a" may be missing without a log line; other misses are logged. Both
        // return nullptr.
        if (name.find("!a") == std::string::npos)
            Engine::Debug::Log("SetupPanel Load Package item: " + name + " Failed.");
        return nullptr;
    };
    try {
        _uiPackage = toolkit.AddPackage(kPackageName, loader);
    } catch (const Engine::UI::UIError& e) {
        Engine::Debug::LogWarning(e.what());
        _uiPackage = nullptr;
    }
    return _uiPackage != nullptr;
}

void PanelHotUpdateView::Open() {
    Engine::Debug::Log(" Open HotUpdate UI.");
    if (IsOpen() && _ui->Visible()) return;
    if (!LoadPackage()) {
        Engine::Debug::LogError("Failed to open PanelHotUpdate view.");
        return;
    }
    UIToolkit& toolkit = UIToolkit::Current();
    std::shared_ptr<HotUpdate::UI_HotUpdate> screen;
    try {
        // Registration has to come before the creation: an item built without its class makes
        // Create throw a WrongKind error, and the screen would not open.
        HotUpdate::HotUpdateBinder::BindAll();
        screen = HotUpdate::UI_HotUpdate::CreateInstance();
        screen->SetSortingOrder(UISortingOrder);
        toolkit.Root().AddChild(screen);
        screen->MakeFullScreen();
        screen->m__bg->SetURL(toolkit.GetItemURL(kPackageName, "load_bg_1"));
        _curProgress = 0;
        screen->m_progressBar->SetVisible(false);
        screen->m__loaderTitle->SetVisible(true);
        screen->m__loaderTitle->SetURL(toolkit.GetItemURL(kPackageName, "914loading_logo_EN"));
    } catch (const Engine::UI::UIError& e) {
        Engine::Debug::LogError("Failed to open PanelHotUpdate view.");
        Engine::Debug::LogWarning(e.what());
        // The screen may already be a child of the root when a later step throws, so it is
        // disposed here instead of being left half built.
        if (screen) screen->Dispose();
        return;
    }
    // Stored only after the whole block has succeeded, so a failed attempt never becomes the
    // current screen. SetVersion and LoadEffects below both read this pointer and must come after
    // it.
    _ui = screen;

    screen->m_gmBtn->AddClickListener([] {
        InitSdk::GmChatInit();
        InitSdk::AiHelpShowAnonymous("", "");
        BI::BIEventTracker::TrackClickEvent("login", "login_customerservice");
    });
    screen->m__btnRepair->AddClickListener([this] { ShowCacheRepairAlert(); });
    screen->m__btnSwitchAccount->AddClickListener([this] {
        // The callback is looked up at the click, so it can be set or changed after the screen is
        // open.
        if (_btnSwitchAccountClickCallback) _btnSwitchAccountClickCallback();
    });
    // Hidden until ShowBtnSwitchAccount(true) is called; each Open starts from hidden again.
    screen->m__btnSwitchAccount->SetVisible(false);

    auto versions = GameVersionService::Instance();
    SetVersion(versions->InAppVersion().ToString(), versions->LocalVersion().ToString());
    LoadEffects().Forget();
}

// Runs detached from Open and hangs two effects on the progress bar two frames later. It holds the
// view and the screen only weakly, so a Close or a destroyed view during the wait ends it quietly.
Engine::Task<void> PanelHotUpdateView::LoadEffects() {
    std::weak_ptr<bool> alive = _alive;
    std::weak_ptr<HotUpdate::UI_HotUpdate> screen = _ui;
    co_await Engine::DelayFrame(2);
    struct Effect {
        const char* resource;
        Engine::Ref<Engine::SceneObject> PanelHotUpdateView::*field;
        bool pro;
    };
    for (const Effect& effect : {Effect{"Effect/eff_ui_loading/prefab/eff_ui_loading",
                                        &PanelHotUpdateView::_loadingEffectObject, false},
                                 Effect{"Effect/eff_loading_pro/loading_pro", &PanelHotUpdateView::_loadingProObject, true}}) {
        // Members of the view are touched only after this test. Nothing below it suspends, so the
        // result holds for the rest of the pass.
        auto ui = screen.lock();
        if (alive.expired() || !ui || ui->IsDisposed()) co_return;
        Engine::SceneObject* object = InstantiateBuiltin(effect.resource);
        // One effect that cannot be loaded does not stop the other.
        if (!object) continue;
        object->GetTransform().SetLocalScale({100, 100, 100});
        object->GetTransform().SetLocalPosition({-10, 0, 0});
        auto* holder = effect.pro ? ui->m_progressBar->m__holderPro : ui->m_progressBar->m__holder;
        holder->SetHostedObject(object);
        // Writes through the member pointer of the table, so Close can find the object and destroy
        // it.
        this->*effect.field = object;
    }
}

void PanelHotUpdateView::Close() {
    if (!IsOpen()) return;
    // The holders let go of their objects before those are destroyed, so neither is left hosting a
    // destroyed object. The effects go first and the screen is disposed last, because the holders
    // belong to it.
    _ui->m_progressBar->m__holder->SetHostedObject(nullptr);
    _ui->m_progressBar->m__holderPro->SetHostedObject(nullptr);
    Engine::Object::Destroy(_loadingEffectObject.Get());
    Engine::Object::Destroy(_loadingProObject.Get());
    _loadingEffectObject.Reset();
    _loadingProObject.Reset();
    _ui->SetVisible(false);
    _ui->RemoveFromParent();
    _ui->Dispose();
    _ui.reset();
}

// ---- Progress ----

void PanelHotUpdateView::SetLoadingProgress(float percent) {
    // NaN has to become 0 before the clamp: it fails both comparisons and would otherwise pass
    // through unchanged. 1.5 gives 1 and -0.2 gives 0.
    float p = Finite(percent);
    p = p < 0 ? 0 : (p > 1 ? 1 : p);
    SetProgress(p);
}

void PanelHotUpdateView::SetProgress(float percent) {
    if (!IsOpen()) return;
    _progress = Finite(percent);
    float scaled = _progress * 100.0f;  // 32-bit: 0.3f * 100 lies just above 30 and aims the bar at 31
    _targetProgress = static_cast<int>(std::ceil(scaled));
    if (!_ui->m_progressBar->Visible()) _ui->m_progressBar->SetVisible(true);
}

bool PanelHotUpdateView::IsProgressBarVisible() const { return IsOpen() && _ui->m_progressBar->Visible(); }

void PanelHotUpdateView::HideProgressBar() {
    if (IsOpen()) _ui->m_progressBar->SetVisible(false);
}

// Advances the bar by speed times elapsed time and shows whole numbers. With speed 100 and a frame
// of 0.016 s each step is 1.6: from 24 towards a target of 25 it reaches 25.6, whose floor is no
// longer below the target, so the bar is set to exactly 25 and the callback runs. A hidden bar
// does not advance.
void PanelHotUpdateView::OnUpdate(float elapseSeconds, float) {
    if (!IsProgressBarVisible()) return;
    // A bar already at or past its target stays where it is, so a lower target neither moves it
    // back nor runs the callback.
    if (!(_curProgress < static_cast<float>(_targetProgress))) return;
    _curProgress += _speed * elapseSeconds;
    float shown = std::floor(_curProgress);
    if (shown < static_cast<float>(_targetProgress)) {
        _ui->m_progressBar->SetValue(shown);
        return;
    }
    _curProgress = static_cast<float>(_targetProgress);
    _ui->m_progressBar->SetValue(_targetProgress);
    // The callback stays stored after the call and runs again when a later, higher target is
    // reached.
    if (_progressEndCallback) _progressEndCallback();
}

void PanelHotUpdateView::SetEndCallback(Callback callback) {
    if (!callback) return;
    // Looks at the last progress asked for, not at the bar, which may still be climbing. At full
    // progress the callback runs at once and is not stored; otherwise it replaces the earlier one.
    // An empty callback is ignored and clears nothing.
    if (_progress >= 0.9999999f) {
        callback();
        return;
    }
    _progressEndCallback = std::move(callback);
}

// All three values go back together: with the current value left at 100, OnUpdate would see every
// new target up to 100 as already reached and the bar would stand still. The stored end callback
// is kept.
void PanelHotUpdateView::ResetProgress() {
    _progress = 0;
    _targetProgress = 0;
    _curProgress = 0;
    if (IsOpen()) _ui->m_progressBar->SetValue(0);
}

void PanelHotUpdateView::ShowBtnSwitchAccount(bool show) {
    if (IsOpen()) _ui->m__btnSwitchAccount->SetVisible(show);
}

// ---- Tips and versions ----

void PanelHotUpdateView::SetLoadingTipUp(const std::string& tip) {
    if (!IsOpen()) return;
    _ui->m_txtUp->SetText(tip);
    _ui->m_txtUp->SetVisible(true);
}

void PanelHotUpdateView::SetLoadingTip(const std::string& tip) {
    FW::Log::Info("SetLoadingTip: " + tip);
    if (!IsOpen()) return;
    // The lower tip goes through GetTip, while SetLoadingTipUp shows its text exactly as given.
    _ui->m_textDown->SetText(BuiltinI18N::GetTip(tip));
    _ui->m_textDown->SetVisible(true);
}

void PanelHotUpdateView::SetVersion(const std::string& appVersion, const std::string& resVersion) {
    if (!IsOpen()) return;
    _ui->m__txtPkgVersion->SetText("app:" + appVersion);
    _ui->m__txtResVersion->SetText("res:" + resVersion);
}

// The total alone picks the unit for both numbers, so they can be compared at a glance: 524288 of
// 2097152 bytes gives "0.50M/2.00M". The limits are exclusive, so a total of exactly 1048576 is
// still shown in K, as 1024.00.
std::string PanelHotUpdateView::FormatSizes(long downloadedBytes, long totalBytes) {
    double downloaded = static_cast<double>(downloadedBytes), total = static_cast<double>(totalBytes);
    const char* unit = "B";
    if (totalBytes > 1048576) {
        unit = "M";
        downloaded /= 1048576;
        total /= 1048576;
    } else if (totalBytes > 1024) {
        unit = "K";
        downloaded /= 1024;
        total /= 1024;
    }
    return Engine::Format("{0:0.00}{1}/{2:0.00}{3}", downloaded, unit, total, unit);
}

std::string PanelHotUpdateView::FormatPercent(long downloadedBytes, long totalBytes) {
    // Covers an unknown or empty total and keeps the division below away from zero.
    if (totalBytes <= 0) return "0%";
    // Rounding down keeps 100% for a finished download: 999 of 1000 bytes is 99.9 and shows as
    // 99%.
    double percent = std::floor(static_cast<double>(downloadedBytes) * 100.0 / static_cast<double>(totalBytes));
    return Engine::Format("{0}%", static_cast<long long>(percent));
}

void PanelHotUpdateView::SetDownloadingProgress(long downloadedBytes, long totalBytes) {
    if (!IsOpen()) return;
    // White devices see the byte amounts, others only a percentage.
    std::string amount = GameVersionService::Instance()->IsWhiteDevice() ? FormatSizes(downloadedBytes, totalBytes)
                                                                        : FormatPercent(downloadedBytes, totalBytes);
    _ui->m_txtUp->SetText(BuiltinI18N::GetTip("id_tips_updating", "updating") + " " + amount);
}

// ---- Network hint ----

void PanelHotUpdateView::ShowNetWorkIssueHint(const std::string&, int) {
    if (!IsOpen()) return;
    Engine::Debug::Log("ShowNetWorkIssueHint");
    // The hint is built on first use and then reused, since hiding it only turns off its
    // visibility. A disposed one is replaced by a new one.
    if (!_networkIssueHit || _networkIssueHit->IsDisposed()) {
        try {
            _networkIssueHit = HotUpdate::UI_UINetworkOutage::CreateInstance();
        } catch (const Engine::UI::UIError& e) {
            Engine::Debug::LogError(e.what());
            _networkIssueHit = nullptr;
            return;
        }
        _networkIssueHit->SetSortingOrder(UISortingOrder + NetworkHintOrder);
        _networkIssueHit->MakeFullScreen();
        UIToolkit::Current().Root().AddChild(_networkIssueHit);
    }
    _networkIssueHit->SetVisible(true);
}

void PanelHotUpdateView::HideNetWorkIssueHint() {
    if (_networkIssueHit) _networkIssueHit->SetVisible(false);
}

// ---- Alerts ----

std::shared_ptr<HotUpdate::UI_Alert> PanelHotUpdateView::NewAlert(int orderOffset) {
    std::shared_ptr<HotUpdate::UI_Alert> alert;
    try {
        alert = HotUpdate::UI_Alert::CreateInstance();
    } catch (const Engine::UI::UIError& e) {
        Engine::Debug::LogError(e.what());
        return nullptr;
    }
    alert->SetSortingOrder(UISortingOrder + orderOffset);
    alert->MakeFullScreen();
    UIToolkit::Current().Root().AddChild(alert);
    alert->m_btnClose->SetEnabled(true);
    return alert;
}

bool PanelHotUpdateView::ShowRetryAlert(const std::string& tips, Callback callback) {
    if (!IsOpen()) return false;
    auto alert = NewAlert(RetryAlertOrder);
    if (!alert) return false;
    // The listeners live in the alert's own buttons, so a strong pointer captured there would form
    // a cycle and keep the alert alive for good.
    std::weak_ptr<HotUpdate::UI_Alert> weak = alert;
    alert->m_titleName->SetText(BuiltinI18N::GetTip("id_tips"));
    alert->m_content->SetText(tips);
    alert->m_btnLeft->SetTitle(BuiltinI18N::GetTip("ui_button_retry"));
    alert->m_btnRight->SetTitle(BuiltinI18N::GetTip("ui_button_contactgm"));
    // Shared by the retry and the close button, so closing the alert counts as a retry. The alert
    // is taken down before the callback, which may therefore show a new one.
    auto answer = [weak, callback] {
        if (auto a = weak.lock()) a->RemoveFromParent();
        if (callback) callback();
    };
    alert->m_btnLeft->AddClickListener(answer);
    alert->m_btnClose->AddClickListener(answer);
    // Contacting support neither closes the alert nor answers it, so the player can still retry
    // afterwards.
    alert->m_btnRight->AddClickListener([] { InitSdk::AiHelpShowAnonymous("", ""); });
    return true;
}

void PanelHotUpdateView::AlertRetry(const std::string& tips, Callback callback) {
    ShowRetryAlert(tips, std::move(callback));
}

// Takes the text by value because the coroutine may outlive the caller's string. The result is
// true in every case, so it tells the caller that the wait is over, not which button was pressed.
Engine::Task<bool> PanelHotUpdateView::AlertRetry(std::string tips) {
    FW::Log::Info("AlertRetry " + tips);
    // The flag and the condition are named locals: the compiler mishandles captured temporaries in co_await.
    auto answered = std::make_shared<bool>(false);
    std::function<bool()> done = [answered] { return *answered; };
    // An alert that is not shown (no screen, or an alert the package cannot build) is answered at once.
    if (ShowRetryAlert(tips, [answered] { *answered = true; })) co_await Engine::WaitUntil(done);
    co_return true;
}

void PanelHotUpdateView::AlertUpdateApp() {
    if (!IsOpen()) return;
    Engine::Debug::Log("CheckUpdate: UpdateApp");
    auto alert = NewAlert(UpdateAppAlertOrder);
    if (!alert) return;
    alert->m_titleName->SetText(BuiltinI18N::GetTip("id_tips"));
    alert->m_content->SetText(BuiltinI18N::GetTip("tips_version_too_low"));
    alert->m_btnLeft->SetTitle(BuiltinI18N::GetTip("id_uppercase_new_update"));
    alert->m_btnRight->SetTitle(BuiltinI18N::GetTip("ui_button_contactgm"));
    // Opening the store leaves the alert in place, so the player returns to the same choice. None
    // of the three buttons lets the launch go on with the old app.
    alert->m_btnLeft->AddClickListener([] { Norvane::Util::OpenAppStore(); });
    alert->m_btnRight->AddClickListener([] { InitSdk::AiHelpShowAnonymous("", ""); });
    alert->m_btnClose->AddClickListener([] { Norvane::Util::QuitApplication(); });
}

// Only reports whether the alert is up; the answer arrives later through the flag. It is a shared
// pointer because the listeners keep it after this call returns. Confirm and close both set it,
// while the support button does not.
bool PanelHotUpdateView::ShowRestartAlert(const std::string& msg, const std::shared_ptr<bool>& answered) {
    if (!IsOpen()) {
        Engine::Debug::LogError("AlertRestartApp ui 没有创建.");
        return false;
    }
    auto alert = NewAlert(RestartAlertOrder);
    if (!alert) return false;
    alert->m_titleName->SetText(BuiltinI18N::GetTip("id_tips", "tips"));
    alert->m_content->SetText(msg);
    alert->m_btnLeft->SetTitle(BuiltinI18N::GetTip("id_confirm", "Confirm"));
    alert->m_btnRight->SetTitle(BuiltinI18N::GetTip("ui_button_contactgm", "Contact GM"));
    alert->m_btnLeft->AddClickListener([answered] { *answered = true; });
    alert->m_btnClose->AddClickListener([answered] { *answered = true; });
    alert->m_btnRight->AddClickListener([] { InitSdk::AiHelpShowAnonymous("", ""); });
    return true;
}

Engine::Task<bool> PanelHotUpdateView::AlertRestartApp(std::string msg) {
    // The flag and the condition are named locals: the compiler mishandles captured temporaries in co_await.
    auto answered = std::make_shared<bool>(false);
    std::function<bool()> done = [answered] { return *answered; };
    // When no alert could be shown nobody can set the flag, so the wait is skipped and the caller
    // goes on at once.
    if (ShowRestartAlert(msg, answered)) co_await Engine::WaitUntil(done);
    co_return true;
}

void PanelHotUpdateView::AlertPanic(const std::string&, const std::string&) {
    throw std::logic_error("not implemented");
}

// ---- Cache repair ----

void PanelHotUpdateView::ShowCacheRepairAlert() {
    if (!IsOpen()) return;
    auto alert = NewAlert(CacheRepairAlertOrder);
    if (!alert) return;
    std::weak_ptr<HotUpdate::UI_Alert> weak = alert;
    alert->m_titleName->SetText(BuiltinI18N::GetTip("id_tips"));
    alert->m_content->SetText(BuiltinI18N::GetTip(
        "tip_fix_cache_and_restart",
        "To fix the cache or directly clear cache files, a restart is required for the changes to take effect."));
    alert->m_btnLeft->SetTitle(BuiltinI18N::GetTip("tip_fix_cache", "Fix cache files"));
    alert->m_btnRight->SetTitle(BuiltinI18N::GetTip("tip_clean_cache", "Clean cache files"));
    alert->m_btnLeft->AddClickListener([this] { FixCacheFile(); });
    alert->m_btnRight->AddClickListener([this] { CleanCacheFile(); });
    // Only the close button dismisses the alert without touching any file; the other two end in
    // quitting the application.
    alert->m_btnClose->AddClickListener([weak] {
        if (auto a = weak.lock()) a->RemoveFromParent();
    });
}

void PanelHotUpdateView::FixCacheFile() {
    Engine::Debug::Log("fix cache file.");
    // The registered resource manager (the one the launcher's entry hub holds).
    if (auto* manager = FW::FrameworkManagerManager::GetManager(Engine::TryTypeOf<FW::IResourceMgr>()))
        if (auto* resources = dynamic_cast<FW::IResourceMgr*>(manager)) resources->FixCacheFile(true);
    // The mark is flushed before anything else because the application quits at the end of this
    // method and the next start has to find it.
    Norvane::Util::SetPlayerData("need_validate_cache_file", "1");
    Norvane::Util::FlushPlayerData();
    std::error_code ec;
    fs::path version = fs::path(Engine::Application::PersistentDataPath()) / IGameVersionService::SVersionFilePath;
    // A version file that does not exist is not an error. A failed removal is logged and the
    // application still quits.
    if (fs::exists(version, ec)) fs::remove(version, ec);
    if (ec) Engine::Debug::LogError("fix cache file: " + version.string() + ": " + ec.message());
    Norvane::Util::QuitApplication();
}

void PanelHotUpdateView::CleanCacheFile() {
    const std::string& dataPath = Engine::Application::PersistentDataPath();
    std::error_code ec;
    // An empty path must not reach the deletion code. A folder that does not exist skips the
    // deletion, and the application simply quits.
    if (!dataPath.empty() && fs::exists(fs::path(dataPath), ec)) {
        const fs::path folder = DataFolderGuard::AsGiven(dataPath);
        // A non-empty text is the reason not to delete: it is logged and the folder stays
        // untouched. This check has to stay ahead of remove_all, which deletes everything below
        // the folder.
        if (std::string refusal = DataFolderGuard::RefusalToDelete(folder); !refusal.empty()) {
            Engine::Debug::LogError("Refusing to delete the data folder " + dataPath + ": " + refusal);
        } else {
            fs::remove_all(folder, ec);
            // With an error code remove_all reports failure here instead of throwing, and part of
            // the folder may already be gone. The stored MD5 entry is then left as it is; it is
            // cleared only after a complete deletion.
            if (ec) {
                Engine::Debug::LogError("An error occurred while deleting the directory: " + ec.message());
            } else {
                // The preferences live outside the data folder: this one is on the disk when it returns.
                Norvane::Util::SetPlayerData("NET_FILE_MD5_CACHE", "");
                Norvane::Util::FlushPlayerData();
            }
        }
    }
    // Reached on every path, including a refused or failed deletion.
    Norvane::Util::QuitApplication();
}

}  // namespace ZK::Game
