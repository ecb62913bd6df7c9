// Static views of the running player's time, application, screen, device and input.
#include "Engine/Application.h"

#include <algorithm>

#include "Engine/Input.h"
#include "Engine/Player.h"
#include "Engine/Time.h"

namespace Engine {
namespace {
// Without a running player, the getters below read a default-built config instead of failing.
const PlayerConfig& Config() {
    static const PlayerConfig fallback;
    Player* p = Player::Current();
    return p ? p->Config() : fallback;
}
// Writable even without a player: SetTimeScale then changes the fallback, which keeps the value
// for later calls made without a player.
TimeState& TimeOf() {
    static TimeState fallback;
    Player* p = Player::Current();
    return p ? p->GetTime() : fallback;
}
// Returned by reference because InputSimulator writes through it; with no player, its writes and
// the Input reads share the one fallback.
InputState& InputOf() {
    static InputState fallback;
    Player* p = Player::Current();
    return p ? p->GetInput() : fallback;
}
}  // namespace

// ---- Time ----
float Time::DeltaTime() { return TimeOf().deltaTime; }
float Time::UnscaledDeltaTime() { return TimeOf().unscaledDeltaTime; }
float Time::TimeScale() { return TimeOf().timeScale; }
// A negative scale is stored as 0: -0.5 gives 0, while 0.5 stays as it is.
void Time::SetTimeScale(float scale) { TimeOf().timeScale = scale < 0 ? 0 : scale; }
int Time::FrameCount() { return TimeOf().frameCount; }
double Time::CurrentTime() { return TimeOf().time; }
double Time::UnscaledTime() { return TimeOf().unscaledTime; }
// A float has 24 significant bits: from 131072 seconds, about 36 hours, its steps are 1/64 second.
// Use the double to measure short spans in a long run.
float Time::RealtimeSinceStartup() { return static_cast<float>(RealtimeSinceStartupAsDouble()); }
// Reads the clock on each call instead of a stored value, so two calls in one frame may differ.
double Time::RealtimeSinceStartupAsDouble() {
    Player* p = Player::Current();
    return p ? p->GetClock().Now() - p->GetTime().startReal : 0;
}

// ---- Application ----
int Application::TargetFrameRate() {
    Player* p = Player::Current();
    return p ? p->targetFrameRate : -1;
}
// Without a player the value is dropped, and the getter goes on giving -1.
void Application::SetTargetFrameRate(int fps) {
    if (Player* p = Player::Current()) p->targetFrameRate = fps;
}
bool Application::RunInBackground() {
    Player* p = Player::Current();
    return p && p->runInBackground;
}
void Application::SetRunInBackground(bool value) {
    if (Player* p = Player::Current()) p->runInBackground = value;
}
RuntimePlatform Application::Platform() { return Config().platform; }
bool Application::IsEditor() { return Config().isEditor; }
bool Application::IsMobilePlatform() {
    auto p = Config().platform;
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
// The editor counts as a debug build even when isDebugBuild is false.
bool Application::IsDebugBuild() { return Config().isDebugBuild || Config().isEditor; }
bool Application::IsPlaying() { return Player::Current() != nullptr; }
const std::string& Application::Version() { return Config().version; }
const std::string& Application::Identifier() { return Config().identifier; }
const std::string& Application::ProductName() { return Config().productName; }
const std::string& Application::CompanyName() { return Config().companyName; }
const std::string& Application::SystemLanguage() { return Config().systemLanguage; }
const std::string& Application::DataPath() { return Config().dataPath; }
const std::string& Application::PersistentDataPath() { return Config().persistentDataPath; }
const std::string& Application::StreamingAssetsPath() { return Config().streamingAssetsPath; }
const std::string& Application::TemporaryCachePath() { return Config().temporaryCachePath; }
// Only records the request and returns, so the caller's code runs on; after several calls the last
// exit code stands.
void Application::Quit(int exitCode) {
    if (Player* p = Player::Current()) {
        p->quitRequested = true;
        p->exitCode = exitCode;
    }
}
bool Application::IsQuitRequested() {
    Player* p = Player::Current();
    return p && p->quitRequested;
}
// Appends to the player's list and opens nothing here; repeated addresses are kept in call order.
void Application::OpenURL(const std::string& url) {
    if (Player* p = Player::Current()) p->openedUrls.push_back(url);
}
const std::vector<std::string>& Application::OpenedURLs() {
    static const std::vector<std::string> none;
    Player* p = Player::Current();
    return p ? p->openedUrls : none;
}

// ---- Screen ----
int Screen::Width() { return Config().screenWidth; }
int Screen::Height() { return Config().screenHeight; }
float Screen::Dpi() { return Config().screenDpi; }
Rect Screen::SafeArea() { return Config().safeArea; }
int Screen::SleepTimeout() {
    Player* p = Player::Current();
    return p ? p->sleepTimeout : -2;
}
void Screen::SetSleepTimeout(int value) {
    if (Player* p = Player::Current()) p->sleepTimeout = value;
}
void Screen::SetResolution(int width, int height) {
    if (Player* p = Player::Current()) {
        p->MutableConfig().screenWidth = width;
        p->MutableConfig().screenHeight = height;
    }
}

const DeviceInfo& SystemInfo::Device() { return Config().device; }
bool SystemInfo::SupportsTextureFormat(TextureFormat format) {
    // The list holds plain ints, hence the cast of the enum value below.
    const auto& formats = Device().supportedTextureFormats;
    return std::find(formats.begin(), formats.end(), static_cast<int>(format)) != formats.end();
}

// ---- Input ----
void InputState::BeginFrame() {
    // Saved before the new state is copied in below: Down and Up compare the two sets, and would
    // not see a change if this came last.
    buttonsPrev = buttons;
    keysPrev = keys;
    // A tapped key is down for one frame. Tapped before frame 5, it enters nextKeys there, so keys
    // has it and keysPrev does not: GetKeyDown. Frame 6 erases it, so only keysPrev has it:
    // GetKeyUp. Erasing comes before the new taps, so a key tapped again for frame 6 stays down
    // without a second GetKeyDown.
    for (KeyCode k : tappedThisFrame) nextKeys.erase(k);
    tappedThisFrame.clear();
    for (KeyCode k : tappedKeys) {
        nextKeys.insert(k);
        tappedThisFrame.insert(k);
    }
    tappedKeys.clear();
    // Copied before the phases change below: a touch set as Began reads as Began in this frame and
    // as Stationary in the next, unless SetTouches replaces the list.
    touches = nextTouches;
    // A touch that ended or was cancelled is reported for one frame only.
    nextTouches.erase(std::remove_if(nextTouches.begin(), nextTouches.end(),
                                     [](const Touch& t) {
                                         return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                     }),
                      nextTouches.end());
    for (auto& t : nextTouches)
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved) t.phase = TouchPhase::Stationary;
    mousePosition = nextMousePosition;
    mouseScrollDelta = nextScroll;
    // Scroll is an amount for one frame, so it goes back to zero; position, buttons and held keys
    // carry over until changed.
    nextScroll = {};
    buttons = nextButtons;
    keys = nextKeys;
}

int Input::TouchCount() { return static_cast<int>(InputOf().touches.size()); }
Touch Input::GetTouch(int index) {
    auto& t = InputOf().touches;
    // Checked as int first, since a negative index cast to size_t would become a huge one.
    if (index < 0 || index >= static_cast<int>(t.size())) throw std::out_of_range("Index out of bounds.");
    return t[static_cast<size_t>(index)];
}
// Refers to the live list, which the next BeginFrame overwrites; copy it to compare frames.
const std::vector<Touch>& Input::Touches() { return InputOf().touches; }
bool Input::TouchSupported() { return InputOf().touchSupported; }
bool Input::MousePresent() { return InputOf().mousePresent; }
bool Input::MultiTouchEnabled() { return InputOf().multiTouchEnabled; }
Vector3 Input::MousePosition() { return InputOf().mousePosition; }
Vector2 Input::MouseScrollDelta() { return InputOf().mouseScrollDelta; }
bool Input::GetMouseButton(int b) { return InputOf().buttons.count(b) > 0; }
// Down means in this frame's set but not in the previous one: for a button held in frames 3 to 5,
// Down is true in 3 and Up in 6.
bool Input::GetMouseButtonDown(int b) { return InputOf().buttons.count(b) && !InputOf().buttonsPrev.count(b); }
bool Input::GetMouseButtonUp(int b) { return !InputOf().buttons.count(b) && InputOf().buttonsPrev.count(b); }
bool Input::GetKey(KeyCode k) { return InputOf().keys.count(k) > 0; }
bool Input::GetKeyDown(KeyCode k) { return InputOf().keys.count(k) && !InputOf().keysPrev.count(k); }
bool Input::GetKeyUp(KeyCode k) { return !InputOf().keys.count(k) && InputOf().keysPrev.count(k); }
Gyroscope& Input::Gyro() { return InputOf().gyro; }

// Replaces the whole pending list, which Input shows only after the next BeginFrame. A touch left
// out of the new list vanishes without an Ended phase.
void InputSimulator::SetTouches(std::vector<Touch> touches) { InputOf().nextTouches = std::move(touches); }
void InputSimulator::SetMousePosition(Vector3 position) { InputOf().nextMousePosition = position; }
// For a button that was up, a press and a release before the same BeginFrame cancel out and are
// not seen.
void InputSimulator::SetMouseButton(int button, bool pressed) {
    if (pressed)
        InputOf().nextButtons.insert(button);
    else
        InputOf().nextButtons.erase(button);
}
void InputSimulator::SetScroll(Vector2 delta) { InputOf().nextScroll = delta; }
void InputSimulator::SetKey(KeyCode key, bool pressed) {
    if (pressed)
        InputOf().nextKeys.insert(key);
    else
        InputOf().nextKeys.erase(key);
}
// Queued rather than set, so the release follows by itself; several taps of one key before the
// same frame count as one press.
void InputSimulator::TapKey(KeyCode key) { InputOf().tappedKeys.push_back(key); }
// Unlike the pending input above, this shows at once, without BeginFrame.
void InputSimulator::SetTouchSupported(bool value) { InputOf().touchSupported = value; }
void InputSimulator::SetMousePresent(bool value) { InputOf().mousePresent = value; }

}  // namespace Engine
