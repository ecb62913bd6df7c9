#pragma once
// The process-wide registry of named Lua handlers: scripts register a function under an event name (exact,
// case-sensitive; one function per name) and native code raises the event by name with an argument list.
// Main thread only.
#include <map>
#include <string>
#include <vector>

#include "Engine/Lua.h"

namespace Norvane {

class LuaEvent {
public:
    // Registers `_callback` under `_event`, replacing a function registered there before.
    static void AddEvent(const std::string& _event, Engine::LuaFunction _callback);
    static void DelEvent(const std::string& _event);
    static void Clear();
    // Calls the handler with the items of `args` (its results are dropped) and gives true; without a handler
    // writes the warning "LuaEvent.CallEvent not found: <name>, System.Object[]" through the utility logger and
    // gives false. An error raised in the handler throws Engine::LuaException.
    static bool CallEvent(const std::string& _event, const std::vector<Engine::LuaValue>& args);

private:
    static std::map<std::string, Engine::LuaFunction>& Callbacks();
};

}  // namespace Norvane
