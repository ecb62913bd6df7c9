#include "FrameworkAOT/Utility/LuaEvent.h"

#include "FrameworkAOT/Utility/Log.h"

namespace Norvane {

std::map<std::string, Engine::LuaFunction>& LuaEvent::Callbacks() {
    static std::map<std::string, Engine::LuaFunction> callbacks;
    return callbacks;
}

void LuaEvent::AddEvent(const std::string& _event, Engine::LuaFunction _callback) {
    Callbacks()[_event] = std::move(_callback);
}

void LuaEvent::DelEvent(const std::string& _event) { Callbacks().erase(_event); }

void LuaEvent::Clear() { Callbacks().clear(); }

bool LuaEvent::CallEvent(const std::string& _event, const std::vector<Engine::LuaValue>& args) {
    auto& callbacks = Callbacks();
    auto it = callbacks.find(_event);
    if (it == callbacks.end()) {
        // The argument array is shown as one object, as its type name; its items are not listed.
        Log::Warning("LuaEvent.CallEvent not found: {0}, {1}", _event, "System.Object[]");
        return false;
    }
    // A copy: the handler may replace or delete its own registration while it runs.
    Engine::LuaFunction handler = it->second;
    handler.CallWith(args.data(), args.size());
    return true;
}

}  // namespace Norvane
