#pragma once
#include <cstdint>

namespace ZK::FW {

// Flags of an event pool.
enum class EventPoolMode : uint8_t {
    Default = 0,                // one handler per id; an event without handler is an error
    AllowNoHandler = 1,         // an event without handler (and without default handler) is dropped silently
    AllowMultiHandler = 2,      // several handlers per id
    AllowDuplicateHandler = 4,  // the same handler may be subscribed several times to one id
};

constexpr EventPoolMode operator|(EventPoolMode a, EventPoolMode b) {
    return static_cast<EventPoolMode>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasFlag(EventPoolMode mode, EventPoolMode flag) {
    return (static_cast<uint8_t>(mode) & static_cast<uint8_t>(flag)) != 0;
}

}  // namespace ZK::FW
