#include "Engine/InputScript.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Engine/JsonValue.h"

namespace Engine {

namespace {

// Being noreturn lets ReadPhase and ReadKey end in a call to it without a return value.
[[noreturn]] void Fail(int frame, const std::string& what) {
    throw std::invalid_argument("input script: frame " + std::to_string(frame) + ": " + what);
}

float Number(const nlohmann::json& v, int frame, const char* member) {
    if (!v.is_number()) Fail(frame, std::string(member) + " must hold numbers");
    float value = 0;
    if (JsonTo(v, value)) Fail(frame, std::string(member) + " is out of range");  // past a float's range
    return value;
}

Vector2 ReadVector2(const nlohmann::json& v, int frame, const char* member) {
    if (!v.is_array() || v.size() != 2) Fail(frame, std::string(member) + " takes [x, y]");
    return Vector2(Number(v[0], frame, member), Number(v[1], frame, member));
}

// A number written as 3.0 is refused, since the parser stores it as floating point. The limit of
// one million either way keeps the narrowing to int lossless.
int Integer(const nlohmann::json& v, int frame, const char* member) {
    if (!v.is_number_integer()) Fail(frame, std::string(member) + " must be an integer");
    long long n = 0;
    if (JsonTo(v, n) || n < -1000000 || n > 1000000) Fail(frame, std::string(member) + " is out of range");
    return static_cast<int>(n);
}

TouchPhase ReadPhase(const nlohmann::json& v, int frame) {
    static const char* const names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    if (v.is_string()) {
        for (int i = 0; i < 5; ++i)
            if (v.get<std::string>() == names[i]) return static_cast<TouchPhase>(i);
        Fail(frame, "touch phase \"" + QuoteOutside(v.get_ref<const std::string&>()) + "\" is unknown");
    }
    int n = Integer(v, frame, "phase");
    if (n < 0 || n > 4) Fail(frame, "touch phase " + std::to_string(n) + " is unknown");
    return static_cast<TouchPhase>(n);
}

KeyCode ReadKey(const nlohmann::json& v, int frame) {
    if (v.is_number_integer()) return static_cast<KeyCode>(Integer(v, frame, "keys"));
    if (!v.is_string()) Fail(frame, "keys holds key names or key codes");
    const std::string name = v.get<std::string>();
    static const std::pair<const char*, KeyCode> named[] = {
        {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},         {"Return", KeyCode::Return},
        {"Escape", KeyCode::Escape},       {"Space", KeyCode::Space},     {"UpArrow", KeyCode::UpArrow},
        {"DownArrow", KeyCode::DownArrow}, {"RightArrow", KeyCode::RightArrow},
        {"LeftArrow", KeyCode::LeftArrow}};
    for (const auto& [n, code] : named)
        if (name == n) return code;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (name[0] - 'A'));
    if (name.size() == 6 && name.rfind("Alpha", 0) == 0 && name[5] >= '0' && name[5] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[5] - '0'));
    Fail(frame, "key \"" + QuoteOutside(name) + "\" is unknown");
}

// Refuses a member of `object` that is not one of `known`, so a misspelt one never goes unnoticed.
void RequireKnownMembers(const nlohmann::json& object, std::initializer_list<const char*> known, int frame,
                         const char* what) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) Fail(frame, std::string("unknown ") + what + " \"" + QuoteOutside(it.key()) + "\"");
    }
}

Touch ReadTouch(const nlohmann::json& t, int frame) {
    if (!t.is_object()) Fail(frame, "a touch must be an object");
    RequireKnownMembers(t, {"fingerId", "position", "deltaPosition", "tapCount", "phase"}, frame, "touch member");
    Touch touch;
    if (auto it = t.find("fingerId"); it != t.end()) touch.fingerId = Integer(*it, frame, "fingerId");
    if (auto it = t.find("position"); it != t.end()) touch.position = ReadVector2(*it, frame, "position");
    touch.rawPosition = touch.position;
    if (auto it = t.find("deltaPosition"); it != t.end())
        touch.deltaPosition = ReadVector2(*it, frame, "deltaPosition");
    if (auto it = t.find("tapCount"); it != t.end()) touch.tapCount = Integer(*it, frame, "tapCount");
    if (auto it = t.find("phase"); it != t.end()) touch.phase = ReadPhase(*it, frame);
    return touch;
}

}  // namespace

InputScript InputScript::Parse(const nlohmann::json& script) {
    if (!script.is_object() || !script.contains("frames") || !script["frames"].is_array())
        throw std::invalid_argument("input script: expected an object with a \"frames\" array");
    for (auto it = script.begin(); it != script.end(); ++it)
        if (it.key() != "frames")
            throw std::invalid_argument("input script: unknown member \"" + QuoteOutside(it.key()) + "\"");
    InputScript result;
    for (const nlohmann::json& entry : script["frames"]) {
        if (!entry.is_object() || !entry.contains("frame"))
            throw std::invalid_argument("input script: every entry needs a \"frame\" number");
        int frame = Integer(entry["frame"], 0, "frame");
        if (frame < 1) Fail(frame, "frame numbers start at 1");
        RequireKnownMembers(entry, {"frame", "touches", "mousePosition", "buttons", "scroll", "keys"}, frame, "member");
        Frame f;
        if (auto it = entry.find("touches"); it != entry.end()) {
            if (!it->is_array()) Fail(frame, "touches must be an array");
            std::vector<Touch> touches;
            for (const nlohmann::json& t : *it) touches.push_back(ReadTouch(t, frame));
            f.touches = std::move(touches);
        }
        if (auto it = entry.find("mousePosition"); it != entry.end()) {
            if (!it->is_array() || it->size() < 2 || it->size() > 3) Fail(frame, "mousePosition takes [x, y] or [x, y, z]");
            f.mousePosition = Vector3(Number((*it)[0], frame, "mousePosition"), Number((*it)[1], frame, "mousePosition"),
                                      it->size() == 3 ? Number((*it)[2], frame, "mousePosition") : 0.0f);
        }
        if (auto it = entry.find("buttons"); it != entry.end()) {
            if (!it->is_array()) Fail(frame, "buttons must be an array");
            std::set<int> buttons;
            for (const nlohmann::json& b : *it) buttons.insert(Integer(b, frame, "buttons"));
            f.buttons = std::move(buttons);
        }
        if (auto it = entry.find("scroll"); it != entry.end()) f.scroll = ReadVector2(*it, frame, "scroll");
        if (auto it = entry.find("keys"); it != entry.end()) {
            if (!it->is_array()) Fail(frame, "keys must be an array");
            std::set<KeyCode> keys;
            for (const nlohmann::json& k : *it) keys.insert(ReadKey(k, frame));
            f.keys = std::move(keys);
        }
        if (!result.m_Frames.emplace(frame, std::move(f)).second) Fail(frame, "the frame is listed twice");
    }
    return result;
}

InputScript InputScript::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::invalid_argument("input script: cannot open " + path);
    // At most one byte more than the limit: enough to know a file is past it, whatever its size.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::string text(ec ? 0 : static_cast<size_t>(std::min<std::uintmax_t>(size, kLimits.maxBytes + 1)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw std::invalid_argument("input script: cannot read " + path);
    text.resize(static_cast<size_t>(in.gcount()));
    OutsideJson script = ReadOutsideJson(text, kLimits);
    if (!script) throw std::invalid_argument("input script: " + path + ": " + script.error);
    return Parse(script.value);
}

// Each list replaces the whole of its next* field: with keys A and B down, an entry listing only B
// releases A. A frame without an entry leaves the input as it was.
void InputScript::Apply(int frame, InputState& input) const {
    auto it = m_Frames.find(frame);
    if (it == m_Frames.end()) return;
    const Frame& f = it->second;
    if (f.touches) input.nextTouches = *f.touches;
    if (f.mousePosition) input.nextMousePosition = *f.mousePosition;
    if (f.buttons) input.nextButtons = *f.buttons;
    if (f.scroll) input.nextScroll = *f.scroll;
    if (f.keys) input.nextKeys = *f.keys;
}

}  // namespace Engine
