// InitSdk: services of the host activity and the device (store, browser, native log, country, Android version,
// vibration), the SDK's language code and the local time stamp.
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>

#include "Engine/Application.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

void InitSdk::OpenAppStore() {
    Engine::Debug::Log("=======ENGINE=========OpenAppStore=================");
    HostActivity().Call("openAppStore");
}

void InitSdk::OpenBrowser(const std::string& url) {
    Engine::Debug::Log("=======ENGINE=========OpenBrowser=================");
    Engine::Application::OpenURL(url);
}

void InitSdk::CustomCatchedException(const std::string& thr) {
    HostActivity().Call("customCatchedException", thr);
    Engine::Debug::Log("=======ENGINE=========CustomCatchedException=================");
}

void InitSdk::NativeLog(const std::string& tag, const std::string& message) {
    // A std::exception from the Java call ends up in the engine log, so a failed log line does not
    // interrupt the caller.
    try {
        HostActivity().Call("Log", tag, message);
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("NativeLog exception: ") + e.what());
    }
}

// Walks the Java chain getResources, getConfiguration, locale, getCountry. Nothing is caught here,
// so a failing step reaches the caller. A Java locale without a region gives an empty text.
std::string InitSdk::GetCountry() {
    auto resources = HostActivity().Call<Engine::JavaObject>("getResources");
    auto configuration = resources.Call<Engine::JavaObject>("getConfiguration");
    auto locale = configuration.Get<Engine::JavaObject>("locale");
    return locale.Call<std::string>("getCountry");
}

int InitSdk::GetAndroidVersion() {
    // The handle is released when it leaves this scope, also when reading the field fails.
    Engine::JavaClass version("android.os.Build$VERSION");
    // SDK_INT is the API level, not the marketing version: Android 14 gives 34.
    return version.GetStatic<int32_t>("SDK_INT");
}

// The vibrator service is looked up on the first call and kept in vibratorService. When the lookup
// gives null, nothing is kept and the next call tries again. Only the vibrate call itself is
// guarded; an exception from the lookup reaches the caller.
void InitSdk::Vibrate(int64_t durationMS) {
    if (vibratorService.IsNull()) {
        vibratorService = HostActivity().Call<Engine::JavaObject>("getSystemService", std::string("vibrator"));
        if (vibratorService.IsNull()) {
            Engine::Debug::Log("vibratorService not found.");
            return;
        }
    }
    try {
        // Java's vibrate takes a long, so the argument has to stay a 64-bit integer.
        vibratorService.Call("vibrate", int64_t{durationMS});
    } catch (const std::exception& e) {
        Engine::Debug::Log(e.what());
    }
}

// Only "cn" and "tw" are rewritten, to "zh-cn" and "zh-tw"; any other code, such as "en", passes
// through unchanged.
std::string InitSdk::GetSDKSpecifiedLanguageCode() {
    const std::string code = Norvane::Util::GetDisplayLanguage();
    if (code == "cn") return "zh-cn";
    if (code == "tw") return "zh-tw";
    return code;
}

// Gives the local wall clock as seconds: the time since the epoch plus the zone's offset. It is
// therefore not a UTC stamp. At UTC+8 an epoch time of 1000.5 s becomes 1000.5 + 28800 = 29800.5,
// which rounds to the even 29800, while 1001.5 s gives 29802.
int64_t InitSdk::GetTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // The whole-second value serves only to find the zone offset in force now, daylight saving
    // included; the fraction used for rounding comes from `now`.
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const double micros = static_cast<double>(duration_cast<microseconds>(now.time_since_epoch()).count()) +
                          static_cast<double>(local.tm_gmtoff) * 1e6;
    return static_cast<int64_t>(std::nearbyint(micros / 1e6));  // the default rounding mode: halves to even
}

}  // namespace ZK::Game
