// Util: preferences, language, device and platform information, time, conversions, scene objects, Lua.
#include "FrameworkAOT/Utility/Util.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/Utility/EngineExtension.h"
#include "Engine/AdvertisingIdentifier.h"
#include "Engine/Application.h"
#include "Engine/BuiltinResources.h"
#include "Engine/Format.h"
#include "Engine/Input.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/StoredPreferences.h"
#include "Engine/Time.h"
#include "FrameworkAOT/Utility/LuaEvent.h"

namespace Norvane {
namespace {

// Holds the parsed language table for the language functions below. The two optionals stay empty
// until a load succeeds, so the flag can be true while both are empty: that is the state after the
// language_code resource was not found.
struct LanguageState {
    // True once a load has finished, or once the resource turned out to be missing;
    // LoadLanguageConfig then returns at once. A load that throws leaves it false, so the next
    // call reads the table again.
    bool languageInitFlag = false;
    // Keyed by the entry's name; the code is read from the value.
    std::optional<std::map<std::string, Util::GameLanguageConfig>> gameLanguageList;
    // The codes, not the names, of the entries marked i18n_ready. Two names that share a code give
    // one element here.
    std::optional<std::set<std::string>> displayLanguageList;
};

// A function-local static, made on the first call, so there is no dependence on the order in which
// static objects of other source files are initialized.
LanguageState& Language() {
    static LanguageState state;
    return state;
}

// The static state made on first use of Util.
struct UtilState {
    // Wall-clock milliseconds since the epoch at which the engine's unscaled time was 0. If the
    // state is made at 1700000005000 with 5 s played, this is 1700000000000, and GetNowMS adds the
    // played time back on top.
    int64_t msDiff;
    // Empty until GetOSVersion has run once; the text is kept from then on.
    std::optional<std::string> cachedOSVersion;
    UtilState() {
        auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
        // The same float conversion as in GetNowMS, so that both sides round the played time alike
        // and the difference cancels out on the first use.
        float played = static_cast<float>(Engine::Time::UnscaledTime()) * 1000.0f;
        msDiff = now - static_cast<int64_t>(played);
    }
};

// The first call fixes msDiff for the rest of the run. Later changes of the system clock therefore
// show in GetTime and GetTimestamp but not in GetNowMS or GetNowS.
UtilState& State() {
    static UtilState state;
    return state;
}

// Preference failures (no running player, a broken store) are logged, never thrown at the caller.
template <class F>
auto Guarded(const char* what, F&& f, decltype(f()) neutral) -> decltype(f()) {
    // Only exceptions derived from std::exception are caught; anything else still reaches the
    // caller. The caller cannot tell a failure from a stored value equal to the neutral one,
    // except through the log.
    try {
        return f();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("Util.") + what + " failed: " + e.what());
        return neutral;
    }
}

// The overload for actions without a result. A throw ends the action where it stands, so the steps
// after the failing one in the same lambda are not run.
template <class F>
void Guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("Util.") + what + " failed: " + e.what());
    }
}

// Reads a required text member of a table entry. A missing member and one of another type are
// treated alike: both throw, which makes LoadLanguageConfig give up the whole table.
std::string JsonText(const nlohmann::json& element, const char* key) {
    auto it = element.find(key);
    if (it == element.end() || !it->is_string())
        throw std::runtime_error(std::string("language_code: an entry has no text \"") + key + "\"");
    return it->get<std::string>();
}

// ---- GBK (code page 936) through iconv, one character at a time so that what GBK cannot hold becomes '?' ----

class Iconv {
public:
    // A failed open throws from the constructor, so the destructor never runs on an invalid
    // descriptor and Convert can rely on a valid one.
    Iconv(const char* to, const char* from) : m_Cd(iconv_open(to, from)) {
        if (m_Cd == reinterpret_cast<iconv_t>(-1))
            throw std::system_error(errno, std::generic_category(), std::string("iconv ") + from + " -> " + to);
    }
    ~Iconv() { iconv_close(m_Cd); }
    // The descriptor has one owner; a copy would close it a second time.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts `in`; a sequence that cannot be converted (or is cut short) is skipped by `skip(remaining)` bytes
    // and gives one '?'.
    template <class Skip>
    std::string Convert(std::string_view in, Skip skip) {
        std::string out;
        char buffer[256];
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        // A call with null buffers puts the descriptor back in its initial state, so nothing from
        // an earlier Convert on the same object carries over.
        iconv(m_Cd, nullptr, nullptr, nullptr, nullptr);
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            size_t r = iconv(m_Cd, &src, &left, &dst, &room);
            // Appended before the result is looked at, because iconv may have converted a good
            // part of the input before it stopped, and those bytes must come ahead of the '?'.
            out.append(buffer, static_cast<size_t>(dst - buffer));
            // Success means that the input was used up, so left is 0 and the loop ends.
            if (r != static_cast<size_t>(-1)) continue;
            // The 256-byte buffer was full. Its content is already in the output and src stands at
            // the first unconverted byte, so the next round goes on from there.
            if (errno == E2BIG) continue;
            // What remains is a sequence that is invalid, has no counterpart in the target, or is
            // cut off at the end of the input. The min keeps the skip inside the input, and since
            // both skip functions give at least 1, the loop always advances.
            size_t n = std::min(left, skip(std::string_view(src, left)));
            src += n;
            left -= n;
            out += '?';
            iconv(m_Cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t m_Cd;
};

// Length of the UTF-8 sequence at the start of `s` (1 for a byte that starts none).
size_t Utf8Length(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    // The top bits of the lead byte give the length: 0xE4 shifted right by 4 is 14, so 3 bytes.
    // Continuation bytes and other impossible leads count as 1.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text, or one with a wrong continuation byte, counts as
    // a single byte, so a valid character right after the damage is not swallowed with it.
    if (n > s.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    return n;
}

// A character that GBK lacks is skipped as a whole UTF-8 sequence, so a four-byte emoji becomes
// one '?' and not four.
std::string ToGbk(const std::string& utf8) {
    Iconv cd("GBK", "UTF-8");
    return cd.Convert(utf8, Utf8Length);
}

// Skips one byte at a time on bad input, since a byte that follows a broken lead byte may itself
// start a good character.
std::string FromGbk(std::string_view gbk) {
    Iconv cd("UTF-8", "GBK");
    return cd.Convert(gbk, [](std::string_view) { return size_t{1}; });
}

// One generator per thread, seeded once on that thread's first use, so draws need no lock. The
// float overload of Random uses it; the integer overload makes its own generator.
std::mt19937& EngineRandom() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

double RoundHalfEven(double v) { return std::nearbyint(v); }  // the default rounding mode is to nearest even

}  // namespace

// ---- Stored preferences ----

std::string Util::GetPlayerData(const std::string& key) {
    // A missing key and a failed read both give an empty string, which GetDisplayLanguage takes as
    // "no choice stored".
    return Guarded("GetPlayerData", [&] { return Engine::StoredPreferences::GetString(key, ""); }, std::string());
}

void Util::SetPlayerData(const std::string& key, const std::string& value) {
    // Only sets the value; the explicit save is left to FlushPlayerData.
    Guarded("SetPlayerData", [&] { Engine::StoredPreferences::SetString(key, value); });
}

void Util::FlushPlayerData() {
    Guarded("FlushPlayerData", [] { Engine::StoredPreferences::Save(); });
}

void Util::DelPlayerData(const std::optional<std::string>& key, bool saveNow) {
    // An absent or empty key is ignored without a log line.
    if (!key || key->empty()) return;
    // Delete and save share one guard, so when the delete throws, the save is skipped and one
    // error is logged.
    Guarded("DelPlayerData", [&] {
        Engine::StoredPreferences::DeleteKey(*key);
        if (saveNow) Engine::StoredPreferences::Save();
    });
}

void Util::CleanPlayerData() {
    Guarded("CleanPlayerData", [] { Engine::StoredPreferences::DeleteAll(); });
}

// ---- Language ----

void Util::LoadLanguageConfig() {
    LanguageState& s = Language();
    if (s.languageInitFlag) return;
    // A missing resource is logged once and counts as loaded, so it is not looked for again. Names
    // then map to themselves, no code is ready, and GetDisplayLanguage gives "en".
    std::optional<std::string> text = Engine::BuiltinResources::LoadText("language_code");
    if (!text) {
        Engine::Debug::LogError("language_code.json not found!");
        s.languageInitFlag = true;
        return;
    }
    // A table of the game's languages: a few dozen entries of three members.
    Engine::OutsideJson read = Engine::ReadOutsideJson(*text, {1 << 20, 16});
    if (!read) throw std::runtime_error("language_code: " + read.error);
    const nlohmann::json& doc = read.value;
    if (!doc.is_array()) throw std::runtime_error("language_code: the table is not a JSON array");
    // The table is built in locals and moved into the state only at the end. An exception at any
    // entry thus leaves the state as it was, never half filled.
    std::map<std::string, GameLanguageConfig> games;
    std::set<std::string> display;
    for (const auto& element : doc) {
        if (!element.is_object()) throw std::runtime_error("language_code: an entry is not a JSON object");
        GameLanguageConfig entry;
        entry.name = JsonText(element, "name");
        entry.code = JsonText(element, "code");
        auto ready = element.find("i18n_ready");
        // The flag is optional: a missing member or one that is not a boolean, such as the text
        // "true", counts as not ready instead of rejecting the table.
        entry.i18n_ready = ready != element.end() && ready->is_boolean() && ready->get<bool>();
        // Names are the map keys, and emplace would silently keep the first of two equal ones, so
        // a repeated name is refused here.
        if (games.count(entry.name))
            throw std::runtime_error("language_code: the name \"" + Engine::QuoteOutside(entry.name) +
                                     "\" appears twice");
        // Has to come before the entry is moved into the map, after which its code is no longer
        // usable.
        if (entry.i18n_ready) display.insert(entry.code);
        // The key gets its own copy, because the entry that holds the name is moved in the same
        // call.
        std::string name = entry.name;
        games.emplace(std::move(name), std::move(entry));
    }
    s.gameLanguageList = std::move(games);
    s.displayLanguageList = std::move(display);
    s.languageInitFlag = true;
}

// Maps a table name to its code. A name that is not listed comes back unchanged, so the result is
// not always a code; GetDisplayLanguage checks it with I18NReady for that reason. Throws when the
// table is malformed.
std::string Util::GetLanguageShortName(const std::string& name) {
    LoadLanguageConfig();
    const auto& list = Language().gameLanguageList;
    if (list) {
        auto it = list->find(name);
        if (it != list->end()) return it->second.code;
    }
    return name;
}

bool Util::I18NReady(const std::string& languageCode) {
    LoadLanguageConfig();
    const auto& list = Language().displayLanguageList;
    return list && list->count(languageCode) > 0;
}

// The stored choice wins over the system language, but both must pass I18NReady. A stored code
// that is no longer marked ready therefore gives "en", while the stored value itself stays
// untouched.
std::string Util::GetDisplayLanguage() {
    std::string code = GetPlayerData("Language");
    if (code.empty()) code = GetLanguageShortName(GetLocalLanguage());
    return I18NReady(code) ? code : "en";
}

// Stores the code unchecked; the check happens when GetDisplayLanguage reads it.
void Util::SetDisplayLanguage(const std::string& lan) { SetPlayerData("Language", lan); }

std::string Util::GetLocalLanguage() {
    const std::string& language = Engine::Application::SystemLanguage();
    return language.empty() ? "Unknown" : language;
}

std::string Util::GetCountry() {
    // The first of these variables that is set and not empty decides alone. If it holds no usable
    // region, the answer is "US" and the later ones are not tried.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view v(value);  // language[_TERRITORY][.codeset][@modifier]
        size_t underscore = v.find('_');
        // Two characters must follow the underscore: "C" has no underscore, and "en_U" has 4
        // characters where 5 are needed, so both end in "US".
        if (underscore == std::string_view::npos || underscore + 3 > v.size()) break;
        std::string region(v.substr(underscore + 1, 2));
        bool letters = std::isalpha(static_cast<unsigned char>(region[0])) &&
                       std::isalpha(static_cast<unsigned char>(region[1]));
        size_t after = underscore + 3;
        // The region must end right after its two letters. "de_AT.UTF-8" gives "AT" and "pt_br"
        // gives "BR", while "es_419" and "en_USA" fall back to "US".
        if (letters && (after == v.size() || v[after] == '.' || v[after] == '@')) {
            for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return region;
        }
        break;
    }
    return "US";
}

// Does not load the table: the result is nullptr until one of the language queries has loaded it
// successfully. The pointer leads into the shared state and is invalid after ResetLanguageState.
const std::map<std::string, Util::GameLanguageConfig>* Util::GameLanguageList() {
    const auto& list = Language().gameLanguageList;
    return list ? &*list : nullptr;
}

// Follows the same rule as GameLanguageList: no load is started here, and the pointer lives only
// as long as the current state.
const std::set<std::string>* Util::DisplayLanguageList() {
    const auto& list = Language().displayLanguageList;
    return list ? &*list : nullptr;
}

namespace UtilDetail {
// Clears the flag together with both lists, so the next query reads the resource again. Pointers
// handed out by GameLanguageList and DisplayLanguageList must not be used afterwards.
void ResetLanguageState() { Language() = LanguageState(); }
}  // namespace UtilDetail

// ---- Device ----

std::string Util::GetDeviceId() {
    // The id comes from the installed callback; until one is set, every caller gets the same
    // placeholder "0x0".
    if (s_SDKGetDeviceIDFunc) return s_SDKGetDeviceIDFunc();
    return "0x0";
}

std::string Util::GetUdid() {
    Engine::Debug::LogError("");
    return GetDeviceId();
}

std::string Util::GetDevice() { return Engine::SystemInfo::DeviceModel(); }

std::string Util::GetDeviceOS() {
    switch (Engine::Application::Platform()) {
        case Engine::RuntimePlatform::IPhonePlayer: return "IOS";
        case Engine::RuntimePlatform::Android: return "Android";
        default: return Engine::ToString(Engine::Application::Platform());
    }
}

std::string Util::GetDeviceMemory() { return std::to_string(Engine::SystemInfo::SystemMemorySize()); }
int32_t Util::GetSystemInfoProcessorFrequency() { return Engine::SystemInfo::ProcessorFrequency(); }
int32_t Util::GetProcessorCount() { return Engine::SystemInfo::ProcessorCount(); }
std::string Util::GetGraphicsDeviceName() { return Engine::SystemInfo::GraphicsDeviceName(); }

std::string Util::GetOSVersion() {
    auto& cached = State().cachedOSVersion;
    if (!cached) {
        std::string os = Engine::SystemInfo::OperatingSystem();
        // Takes the text between the first two quotes: for Foo "Bar 12" x the quotes are at 4 and
        // 11, so 6 characters from 5 on give Bar 12. With fewer than two quotes the whole text is
        // kept.
        size_t first = os.find('"');
        size_t second = first == std::string::npos ? std::string::npos : os.find('"', first + 1);
        if (second != std::string::npos) os = os.substr(first + 1, second - first - 1);
        cached = os;
    }
    return *cached;
}

// Addfam 0 asks for IPv4 and 1 for IPv6; another value matches nothing and gives an empty string.
// Each match overwrites the result, so the last matching address of the last interface is
// returned, loopback included.
std::optional<std::string> Util::GetLocalIP(int Addfam) {
    if (Addfam == 1) {
        // Opening a datagram socket sends nothing; it only tests whether the system supports IPv6.
        // Without it the result is nullopt, which differs from the empty string for "no address
        // found".
        int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
        if (probe < 0) return std::nullopt;
        ::close(probe);
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) throw std::system_error(errno, std::generic_category(), "getifaddrs");
    // Frees the list on every way out, including an exception from one of the string or vector
    // operations below.
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> guard(list, &::freeifaddrs);
    // Interfaces in the order the system lists them, then each interface's addresses in order.
    std::vector<std::string> interfaces;
    // One interface has several entries in the list, one per address, so its name is collected
    // only the first time. The linear search keeps the system's order, which a set would lose.
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_name && std::find(interfaces.begin(), interfaces.end(), a->ifa_name) == interfaces.end())
            interfaces.emplace_back(a->ifa_name);
    std::string result;
    for (const std::string& name : interfaces) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // ifa_addr may be null for an interface without an address, so it is tested before the
            // family is read.
            if (!a->ifa_addr || !a->ifa_name || name != a->ifa_name) continue;
            char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
            if (Addfam == 0 && a->ifa_addr->sa_family == AF_INET) {
                auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
                if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) result = text;
            } else if (Addfam == 1 && a->ifa_addr->sa_family == AF_INET6) {
                auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
                if (IN6_IS_ADDR_MULTICAST(&in6->sin6_addr)) continue;
                if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) {
                    result = text;
                    // A scoped address means something only together with its interface, so the
                    // numeric index is added, for example "%2".
                    if (in6->sin6_scope_id != 0) result += "%" + std::to_string(in6->sin6_scope_id);
                }
            }
        }
    }
    return result;
}

void Util::GetDeviceAdId() {
    // The answer reaches Lua as the event SetAdVertisingID and not as a return value. The event is
    // raised without an id too, with nil as its argument, so listeners must accept nil.
    Engine::AdvertisingIdentifier::Request(
        [](const std::optional<std::string>& advertisingId, bool /*trackingEnabled*/, const std::string& /*errorMsg*/) {
            Engine::LuaValue id = advertisingId ? Engine::LuaValue(*advertisingId) : Engine::LuaValue(nullptr);
            LuaEvent::CallEvent("SetAdVertisingID", {id});
        });
}

// ---- Platform and application ----

bool Util::IsEditor() { return Engine::Application::IsEditor(); }
bool Util::IsAndroid() { return Engine::Application::Platform() == Engine::RuntimePlatform::Android; }
bool Util::IsWin() {
    auto p = Engine::Application::Platform();
    // Covers the editor running on Windows as well as the player, unlike GetPlayformStr, which
    // tells the two apart.
    return p == Engine::RuntimePlatform::WindowsPlayer || p == Engine::RuntimePlatform::WindowsEditor;
}
bool Util::IsIos() { return Engine::Application::Platform() == Engine::RuntimePlatform::IPhonePlayer; }

std::string Util::GetPlayformStr() {
    switch (Engine::Application::Platform()) {
        case Engine::RuntimePlatform::WindowsPlayer: return "WINDOWS";
        case Engine::RuntimePlatform::WindowsEditor: return "ENGINEEDITOR";
        case Engine::RuntimePlatform::IPhonePlayer: return "IPHONE";
        case Engine::RuntimePlatform::Android: return "ANDROID";
        // Platforms other than the four above give an empty string, not an error.
        default: return "";
    }
}

std::string Util::GetPlatformUrl() { return Engine::Application::PersistentDataPath(); }

void Util::QuitApplication() { Engine::Application::Quit(0); }

void Util::OpenAppStore() {
    Engine::Application::OpenURL("https://play.google.com/store/apps/details?id=" + Engine::Application::Identifier());
}

void Util::ManagedGc() {
    auto start = std::chrono::system_clock::now();
    // Native code has no collector; hand freed heap memory back to the system instead.
    ::malloc_trim(0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now() - start).count();
    Engine::Debug::Log("ManagedGc! use " + Engine::ToString(ms) + " ms");
}

void Util::ResourcesUnloadUnusedAssets() {
    auto start = std::chrono::steady_clock::now();
    // The player frees an asset as soon as its last owner lets it go, so there is nothing left to unload.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Engine::Debug::Log("ResourcesUnloadUnusedAssets! use " + Engine::ToString(ms) + " ms");
}

void Util::SetMultiTouchEnabled(bool value) {
    // Has no effect while no player is running; the value is not remembered for a later one.
    if (Engine::Player* p = Engine::Player::Current()) p->GetInput().multiTouchEnabled = value;
}

float Util::GetMouseDeltaY() { return Engine::Input::MouseScrollDelta().y; }

// ---- Time ----

int64_t Util::GetTime() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t Util::GetTimestamp() {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Rounds to the nearest second instead of cutting off, so 1.6 s gives 2 and the result can be
    // one more than GetTime() / 1000. An exact half goes to the even second: 2.5 gives 2.
    return static_cast<int64_t>(RoundHalfEven(static_cast<double>(us) / 1e6));
}

int64_t Util::GetNowMS() {
    float played = static_cast<float>(Engine::Time::UnscaledTime()) * 1000.0f;
    // Advances with the engine's unscaled time from the moment fixed in msDiff, so it does not
    // jump when the device clock is set.
    return State().msDiff + static_cast<int64_t>(played);
}

int64_t Util::GetNowS() {
    return State().msDiff / 1000 + static_cast<int64_t>(static_cast<float>(Engine::Time::UnscaledTime()));
}

// ---- Conversions and text ----

int64_t Util::ToInteger(const Convertible& o, int64_t min, int64_t max) {
    // Converts a value to an integer within min and max. A value outside the range throws
    // std::overflow_error and malformed text throws std::invalid_argument; nothing is clamped.
    auto overflow = [] { throw std::overflow_error("Value was either too large or too small for the target type."); };
    switch (o.kind) {
        case Convertible::Kind::Integer:
            if (o.i < min || o.i > max) overflow();
            return o.i;
        case Convertible::Kind::Unsigned:
            // Compared as unsigned, because a value above INT64_MAX would turn negative if it were
            // cast first and would then pass the test.
            if (o.u > static_cast<uint64_t>(max)) overflow();
            return static_cast<int64_t>(o.u);
        case Convertible::Kind::Real: {
            double r = RoundHalfEven(o.d);
            // The upper bound is written as -min because INT64_MAX has no exact double, while -min
            // does for a signed type. For 32 bits, 2147483647.5 rounds to 2147483648, which is not
            // below -min, so it overflows. The negated form also catches NaN, and the cast below
            // needs a value in range.
            if (!(r >= static_cast<double>(min) && r < -static_cast<double>(min))) overflow();
            auto v = static_cast<int64_t>(r);
            if (v < min || v > max) overflow();
            return v;
        }
        case Convertible::Kind::Text: {
            std::string_view t = o.text;
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
            // std::from_chars accepts a minus sign but no plus sign, so the plus is removed by
            // hand: " +42 " gives 42.
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            int64_t v = 0;
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            // Tested before the format, so digits too long for 64 bits are reported as an overflow
            // and not as malformed text.
            if (ec == std::errc::result_out_of_range) overflow();
            // The whole text must be used up: "12a" stops at the "a" and is refused.
            if (t.empty() || ec != std::errc() || end != t.data() + t.size())
                throw std::invalid_argument("Input string was not in a correct format.");
            if (v < min || v > max) overflow();
            return v;
        }
    }
    return 0;
}

float Util::ToFloat2(const Convertible& o) {
    float f = 0;
    switch (o.kind) {
        case Convertible::Kind::Integer: f = static_cast<float>(o.i); break;
        case Convertible::Kind::Unsigned: f = static_cast<float>(o.u); break;
        case Convertible::Kind::Real: f = static_cast<float>(o.d); break;
        case Convertible::Kind::Text: {
            std::string_view t = o.text;
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
            // Text beyond the range of float also ends here, as an invalid_argument, unlike the
            // overflow error of ToInteger.
            if (t.empty() || ec != std::errc() || end != t.data() + t.size())
                throw std::invalid_argument("Input string was not in a correct format.");
            break;
        }
    }
    double d = static_cast<double>(f);
    // Infinity and NaN are returned as they are, without the rounding step.
    if (!std::isfinite(d)) return f;
    return static_cast<float>(RoundHalfEven(d * 100.0) / 100.0);
}

int32_t Util::Random(int32_t min, int32_t max) {
    if (min > max) throw std::invalid_argument("'minValue' cannot be greater than maxValue.");
    // An empty range would break the precondition of the distribution below, whose upper bound
    // would be min - 1.
    if (min == max) return min;
    std::mt19937 generator{std::random_device{}()};
    // The upper end is excluded: Random(3, 5) gives 3 or 4.
    std::uniform_int_distribution<int64_t> range(min, static_cast<int64_t>(max) - 1);
    return static_cast<int32_t>(range(generator));
}

float Util::Random(float min, float max) {
    // Dropping 8 of the 32 bits leaves 24, which a float holds exactly, so the largest draw
    // divided by 0xFFFFFF is exactly 1.
    float u = static_cast<float>(EngineRandom()() >> 8) / static_cast<float>(0xFFFFFF);  // 0 ... 1, both included
    return min + (max - min) * u;
}

std::string Util::Uid(const std::string& uid) {
    size_t underscore = uid.rfind('_');
    // Cuts at the last underscore: "a_b_12" gives "12", a text without one comes back whole, and
    // one that ends in an underscore gives an empty string.
    return underscore == std::string::npos ? uid : uid.substr(underscore + 1);
}

// Counts GBK bytes, so an ASCII letter is 1 and a Chinese character 2. A character that GBK lacks
// counts as 1, for its '?'.
int32_t Util::GetGBLength(const std::string& utf8String) { return static_cast<int32_t>(ToGbk(utf8String).size()); }

std::string Util::GetStringByLimit(const std::string& utf8String, int32_t limit) {
    if (limit < 0) throw std::invalid_argument("GetStringByLimit: the limit is negative");
    std::string gbk = ToGbk(utf8String);
    // The limit is in GBK bytes and may fall inside a two-byte character. The lone first byte then
    // becomes '?' in FromGbk: one letter and one Chinese character cut at 2 give the letter and
    // '?'.
    if (gbk.size() > static_cast<size_t>(limit)) gbk.resize(static_cast<size_t>(limit));
    return FromGbk(gbk);
}

std::string Util::GetBaseVersion(const std::string& version) {
    size_t first = version.find('.');
    // At least one dot is required; "1" throws.
    if (first == std::string::npos) throw std::out_of_range("Index was outside the bounds of the array.");
    size_t second = version.find('.', first + 1);
    // Keeps the first two parts: "1.2.3" gives "1.2". With a single dot, second is npos and substr
    // returns the whole text.
    return version.substr(0, second);
}

std::string Util::GetCleanPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

Bytes Util::FromBase64String(std::string_view str) {
    auto bad = [] { throw std::invalid_argument("The input is not a valid Base-64 string."); };
    std::string clean;
    clean.reserve(str.size());
    for (char c : str)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    if (clean.size() % 4 != 0) bad();
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // Looks only at the last two characters. An '=' in any other place reaches value(), which
    // gives -1 for it, and the input is refused.
    size_t padding = 0;
    if (!clean.empty() && clean.back() == '=') ++padding;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++padding;
    Bytes out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        bool last = i + 4 == clean.size();
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + k];
            // Padding is accepted only in the final places of the last group. In "ab=c" padding is
            // 1, so only the fourth place may be '=', and the one in third place is refused.
            if (c == '=' && last && k >= 4 - static_cast<int>(padding)) {
                v[k] = 0;
                continue;
            }
            v[k] = value(c);
            if (v[k] < 0) bad();
        }
        // Four 6-bit values form 24 bits. "TWE=" has 19, 22, 4 and 0, which make 0x4D6100; with
        // one padding character the last byte is left out and 4D 61 remain.
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (!(last && padding >= 2)) out.push_back(static_cast<uint8_t>(n >> 8));
        if (!(last && padding >= 1)) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

// ---- Scene objects ----

Engine::SceneObject* Util::Child(Engine::SceneObject* go, const std::string& subnode) {
    if (Engine::IsNull(go)) throw Engine::NullReferenceException();
    // A missing child is a normal result and gives nullptr; only an absent start object throws.
    Engine::Transform* t = go->GetTransform().Find(subnode);
    return t ? &t->GetSceneObject() : nullptr;
}

Engine::SceneObject* Util::Peer(Engine::SceneObject* go, const std::string& subnode) {
    // The search starts at the parent, so an object without a parent is an error here, just as an
    // absent one is.
    if (Engine::IsNull(go) || !go->GetTransform().Parent()) throw Engine::NullReferenceException();
    Engine::Transform* t = go->GetTransform().Parent()->Find(subnode);
    return t ? &t->GetSceneObject() : nullptr;
}

void Util::ClearChild(Engine::SceneObject* go) {
    if (Engine::IsNull(go)) return;
    Engine::Transform& t = go->GetTransform();
    // Goes from the last child to the first, so the indices still to come stay valid even if a
    // child leaves the list during the loop.
    for (int i = t.ChildCount() - 1; i >= 0; --i) Engine::Object::Destroy(&t.GetChild(i)->GetSceneObject());
}

void Util::SetObjLayer(Engine::SceneObject* obj, int layer) {
    if (Engine::IsNull(obj)) return;
    ZK::FW::EngineExtension::SetLayerRecursively(*obj, layer);
}

std::shared_ptr<Engine::Sprite> Util::SpriteCreate(Engine::Texture* texture, Engine::Rect rect, Engine::Vector2 pivot) {
    return Engine::Sprite::Create(texture, rect, pivot);
}

std::optional<Engine::RaycastHit> Util::RaycastLine(Engine::Vector3 worldPosition, Engine::Vector3 direction) {
    return Engine::Physics::Raycast(worldPosition, direction);
}

std::shared_ptr<Engine::Material> Util::GetNewMat(Engine::Material* mat) {
    if (Engine::IsNull(mat)) throw Engine::NullReferenceException("GetNewMat: material is null");
    // Only the name is taken from the given material; its other settings are not passed on to the
    // new one.
    return Engine::MakeObject<Engine::Material>(mat->Name());
}

// ---- Lua ----

namespace {

// (table, path) -> the function at the dotted path, or nil. Runs protected: lookups may run metamethods.
int FindInPath(lua_State* L) {
    size_t length = 0;
    const char* path = lua_tolstring(L, 2, &length);
    std::string_view rest(path, length);
    lua_pushvalue(L, 1);
    while (true) {
        size_t dot = rest.find('.');
        // With no dot left, dot is npos and substr gives the whole rest, which is the last part of
        // the path.
        std::string_view part = rest.substr(0, dot);
        // Indexing a nil or a number would raise an error, so a path that breaks off midway gives
        // nil instead. Userdata is let through because its metatable may support indexing.
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        // Drops the container just searched, so the stack holds a single current value however
        // long the path is.
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    // Only real functions count; a table with a __call metamethod is treated as not found.
    if (!lua_isfunction(L, -1)) lua_pushnil(L);
    return 1;
}

void PushValue(lua_State* L, const Engine::LuaValue& v) {
    std::visit(
        [L](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                lua_pushnil(L);
            else if constexpr (std::is_same_v<T, bool>)
                lua_pushboolean(L, x);
            else if constexpr (std::is_same_v<T, int64_t>)
                lua_pushinteger(L, static_cast<lua_Integer>(x));
            else if constexpr (std::is_same_v<T, double>)
                lua_pushnumber(L, x);
            else
                lua_pushlstring(L, x.data(), x.size());
        },
        v);
}

// Tables, functions, userdata and other kinds that have no counterpart in LuaValue are read as
// null, so a caller cannot tell them from a Lua nil.
Engine::LuaValue ReadValue(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: return Engine::LuaValue(static_cast<bool>(lua_toboolean(L, index)));
        case LUA_TNUMBER:
            // Keeps Lua's two number kinds apart: 3 comes back as int64_t and 3.0 as double.
            if (lua_isinteger(L, index)) return Engine::LuaValue(static_cast<int64_t>(lua_tointeger(L, index)));
            return Engine::LuaValue(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return Engine::LuaValue(std::string(s, n));
        }
        default: return Engine::LuaValue(nullptr);
    }
}

// Expects the error object on top of the stack and removes it. The text is copied before the pop,
// since Lua may free the string once it is off the stack.
std::string ErrorText(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string text = s ? std::string(s, n) : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    lua_pop(L, 1);
    return text;
}

}  // namespace

// Finds the function by its dotted path in a protected call, then calls it with args. A path that
// leads to no function gives nullopt, while a call without results gives an empty vector. Lua
// errors become LuaException, and the stack is back at its entry height on every one of these
// exits.
std::optional<std::vector<Engine::LuaValue>> Util::CallMethod(lua_State* L, int table, const std::string& func,
                                                               const std::vector<Engine::LuaValue>& args) {
    int base = lua_gettop(L);
    // A relative index such as -1 would point elsewhere after the pushes below, so it is made
    // absolute first.
    table = lua_absindex(L, table);
    lua_pushcfunction(L, &FindInPath);
    lua_pushvalue(L, table);
    lua_pushlstring(L, func.data(), func.size());
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) throw Engine::LuaException(ErrorText(L));
    if (lua_isnil(L, -1)) {
        lua_settop(L, base);
        return std::nullopt;
    }
    // The size is bounded before the cast to int, and lua_checkstack reserves the slots, because
    // Lua does not check for room when values are pushed.
    if (args.size() > 100000 || !lua_checkstack(L, static_cast<int>(args.size()) + 1)) {
        lua_settop(L, base);
        throw Engine::LuaException("CallMethod: too many arguments");
    }
    // The arguments go on top of the function that FindInPath left at base + 1, in the order
    // lua_pcall expects.
    for (const auto& a : args) PushValue(L, a);
    if (lua_pcall(L, static_cast<int>(args.size()), LUA_MULTRET, 0) != LUA_OK) {
        std::string message = ErrorText(L);
        lua_settop(L, base);
        throw Engine::LuaException(message);
    }
    std::vector<Engine::LuaValue> results;
    // The call removed the function and its arguments, so the results begin at base + 1. They are
    // copied out before the stack is reset.
    for (int i = base + 1; i <= lua_gettop(L); ++i) results.push_back(ReadValue(L, i));
    lua_settop(L, base);
    return results;
}

void Util::CallScriptMethod(const std::string&, const std::string&, const std::vector<Engine::LuaValue>&) {
    throw std::runtime_error("TODO:");
}

}  // namespace Norvane
