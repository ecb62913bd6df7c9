// Fuzz target: a callback record of the Java side, dispatched by the SDK listener as the engine delivers it, and
// handed to the customer-service handlers that read records. A record past the limits reaches no handler; no log
// line quotes a record at length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/App/SDK/SDKListener.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "Engine/JavaRuntime.h"
#include "Engine/SceneObject.h"
#include "FuzzSupport.h"

namespace {
size_t s_Longest = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ZK::Game::SDKListener* listener = [] {
        ZKFuzz::FuzzPlayer();
        ZK::Game::RegisterGameTypes();
        Engine::Debug::Subscribe([](const std::string& line, const std::string&, Engine::LogType) {
            if (line.size() > s_Longest) s_Longest = line.size();
        });
        return Engine::SceneObject::Create("SDKListener")->AddComponent<ZK::Game::SDKListener>();
    }();
    const std::string record(ZKFuzz::Text(data, size));
    s_Longest = 0;
    listener->NorvNativeBack(record);
    ZK::Game::InitSdk::GmChatOnPullUnReadMsg(record);
    ZK::Game::InitSdk::GmChatOnInit(record);
    if (auto* java = Engine::JavaRuntime::Current()) java->ClearCalls();  // the call log would grow for ever
    if (s_Longest > 2000) __builtin_trap();
    return 0;
}
