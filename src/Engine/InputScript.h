#pragma once
// A script of input frames that the player replays: what the touches, the pointer, the mouse buttons, the scroll
// wheel and the keys are at the start of given frames, so a recorded session can be played again and tests can
// drive input frame by frame. JSON:
//
//   {"frames": [
//     {"frame": 2, "touches": [{"fingerId": 0, "position": [540, 900], "deltaPosition": [0, 0], "phase": "Began"}],
//      "mousePosition": [540, 900], "buttons": [0], "scroll": [0, 1], "keys": ["Escape", 32]}
//   ]}
//
// An entry applies just before frame `frame` takes its input snapshot. Each member present replaces that part of
// the input (touches wholly; "buttons" and "keys" are the sets held from then on); absent members leave it as it
// was. Phases: "Began", "Moved", "Stationary", "Ended", "Canceled" (or 0-4); keys by name or key code.
// A malformed script throws std::invalid_argument naming the frame and the member; so does a member that is not one
// of those above (a misspelt "touchs" or "postion"), so a script never replays as less than it says. A script file is
// read within kLimits (size, and nesting checked while parsing). Main thread.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Engine/Input.h"
#include "Engine/JsonValue.h"

namespace Engine {

class InputScript {
public:
    struct Frame {
        std::optional<std::vector<Touch>> touches;
        std::optional<Vector3> mousePosition;
        std::optional<std::set<int>> buttons;
        std::optional<Vector2> scroll;
        std::optional<std::set<KeyCode>> keys;
    };

    // A recorded session of an hour, a touch every frame at 60 frames a second, is some 25 MB.
    static constexpr JsonLimits kLimits{64ull << 20, 16};

    static InputScript Parse(const nlohmann::json& script);
    static InputScript LoadFile(const std::string& path);

    // Feeds the entry of `frame`, if any, into the input's next state.
    void Apply(int frame, InputState& input) const;
    size_t FrameCount() const { return m_Frames.size(); }

private:
    std::map<int, Frame> m_Frames;
};

}  // namespace Engine
