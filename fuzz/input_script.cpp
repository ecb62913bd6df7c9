// Fuzz target: an input script, read as the player reads a script file (within its limits), then replayed over
// its first frames. A refused script says why in a short text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Engine/Input.h"
#include "Engine/InputScript.h"
#include "Engine/JsonValue.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine::OutsideJson doc = Engine::ReadOutsideJson(ZKFuzz::Text(data, size), Engine::InputScript::kLimits);
    if (!doc) return 0;
    try {
        const Engine::InputScript script = Engine::InputScript::Parse(doc.value);
        Engine::InputState input;
        for (int frame = 1; frame <= 64; ++frame) script.Apply(frame, input);
    } catch (const std::invalid_argument& e) {
        if (std::string(e.what()).size() > 400) __builtin_trap();
    }
    return 0;
}
