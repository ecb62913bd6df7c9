/*
 * Turns a JSON script into input for chosen frames and feeds it to the player. Parse checks
 * everything up front and throws std::invalid_argument, naming the frame where it is known, so
 * Apply has nothing left to validate. Frames are stored by number, so entries may stand in any
 * order. Apply writes only the next* fields of InputState, and only those that the entry for that
 * frame mentions.
 */
#include "Engine/InputScript.h"

#include <fstream>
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

// Takes a name or its number. The names stand in the order of the enum's values, so the index is
// the phase: "Ended" is found at index 3, which is TouchPhase::Ended.
TouchPhase ReadPhase(const nlohmann::json& v, int frame) {
    static const char* const names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    if (v.is_string()) {
        for (int i = 0; i < 5; ++i)
            if (v.get<std::string>() == names[i]) return static_cast<TouchPhase>(i);
        Fail(frame, "touch phase \"" + v.get<std::string>() + "\" is unknown");
    }
    int n = Integer(v, frame, "phase");
    if (n < 0 || n > 4) Fail(frame, "touch phase " + std::to_string(n) + " is unknown");
    return static_cast<TouchPhase>(n);
}

KeyCode ReadKey(const nlohmann::json& v, int frame) {
    // A numeric code is not compared with the enumerators. This is how keys without a name below
    // are reached, such as 323 for Mouse0.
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
    // Letters must be upper case: "C" gives 97 + 2 = 99, KeyCode::C, while "c" ends as unknown.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (name[0] - 'A'));
    // The length test keeps out "Alpha" and "Alpha10"; "Alpha7" gives 48 + 7 = 55.
    if (name.size() == 6 && name.rfind("Alpha", 0) == 0 && name[5] >= '0' && name[5] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[5] - '0'));
    Fail(frame, "key \"" + name + "\" is unknown");
}

// Members left out keep the defaults of Touch, so an empty object is finger 0 beginning at the
// origin with one tap. Unknown members are ignored, and deltaTime cannot be scripted.
Touch ReadTouch(const nlohmann::json& t, int frame) {
    if (!t.is_object()) Fail(frame, "a touch must be an object");
    Touch touch;
    if (auto it = t.find("fingerId"); it != t.end()) touch.fingerId = Integer(*it, frame, "fingerId");
    if (auto it = t.find("position"); it != t.end()) touch.position = ReadVector2(*it, frame, "position");
    // The script has no raw position of its own, so it follows position, and must be copied after
    // position is read.
    touch.rawPosition = touch.position;
    if (auto it = t.find("deltaPosition"); it != t.end())
        touch.deltaPosition = ReadVector2(*it, frame, "deltaPosition");
    if (auto it = t.find("tapCount"); it != t.end()) touch.tapCount = Integer(*it, frame, "tapCount");
    if (auto it = t.find("phase"); it != t.end()) touch.phase = ReadPhase(*it, frame);
    return touch;
}

}  // namespace

InputScript InputScript::Parse(const nlohmann::json& script) {
    // The presence test has to come first: indexing a const JSON object with a missing key is
    // undefined behaviour.
    if (!script.is_object() || !script.contains("frames") || !script["frames"].is_array())
        throw std::invalid_argument("input script: expected an object with a \"frames\" array");
    InputScript result;
    for (const nlohmann::json& entry : script["frames"]) {
        if (!entry.is_object() || !entry.contains("frame"))
            throw std::invalid_argument("input script: every entry needs a \"frame\" number");
        // The real frame number is not known yet, so an error in it is reported as frame 0.
        int frame = Integer(entry["frame"], 0, "frame");
        if (frame < 1) Fail(frame, "frame numbers start at 1");
        Frame f;
        // A member that is present counts even when empty: "touches": [] sets an empty list and so
        // lifts all fingers, while leaving the member out changes nothing. Buttons and keys work
        // the same way.
        if (auto it = entry.find("touches"); it != entry.end()) {
            if (!it->is_array()) Fail(frame, "touches must be an array");
            std::vector<Touch> touches;
            for (const nlohmann::json& t : *it) touches.push_back(ReadTouch(t, frame));
            f.touches = std::move(touches);
        }
        if (auto it = entry.find("mousePosition"); it != entry.end()) {
            // z may be left out and is then 0: [10, 20] becomes (10, 20, 0).
            if (!it->is_array() || it->size() < 2 || it->size() > 3) Fail(frame, "mousePosition takes [x, y] or [x, y, z]");
            f.mousePosition = Vector3(Number((*it)[0], frame, "mousePosition"), Number((*it)[1], frame, "mousePosition"),
                                      it->size() == 3 ? Number((*it)[2], frame, "mousePosition") : 0.0f);
        }
        if (auto it = entry.find("buttons"); it != entry.end()) {
            if (!it->is_array()) Fail(frame, "buttons must be an array");
            // A set, so a button listed twice counts once.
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
        // emplace does not overwrite, so a second entry for the same frame is an error and is
        // never merged with the first.
        if (!result.m_Frames.emplace(frame, std::move(f)).second) Fail(frame, "the frame is listed twice");
    }
    return result;
}

InputScript InputScript::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::invalid_argument("input script: cannot open " + path);
    // With exceptions switched off, a syntax error yields a discarded value; the next line turns
    // it into an error that names the path.
    nlohmann::json script = nlohmann::json::parse(in, nullptr, false);
    if (script.is_discarded()) throw std::invalid_argument("input script: " + path + " is not JSON");
    return Parse(script);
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
