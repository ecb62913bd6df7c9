// InitSdk: the public-IP query and its run of tries, which fills the global data cache's public IP.
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <regex>
#include <string>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "Engine/WebRequest.h"
#include "Engine/WebRequestAwait.h"

namespace ZK::Game {

namespace {

std::string Trim(std::string s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    // A text of nothing but white space ends here as an empty one; substr with npos as its start
    // would throw.
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

}  // namespace

bool InitSdk::IsValidIP(const std::string& ip) {
    static const std::regex pattern(R"(^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$)");
    std::smatch m;
    if (!std::regex_match(ip, m, pattern)) return false;
    // Group 0 is the whole match, so the numbers start at 1. The three-digit limit of the pattern
    // keeps stoi from overflowing.
    for (size_t i = 1; i <= 4; ++i)
        if (std::stoi(m[i].str()) > 255) return false;
    return true;
}

// Makes one try. A thrown error is only logged, and the request's own state then decides; a failed
// request or an answer that is no valid address gives nullopt, so a value returned has passed
// IsValidIP.
Engine::Task<std::optional<std::string>> InitSdk::QueryPublicIPAsync() {
    auto request = Engine::WebRequest::Get(PublicIPEchoUrl);
    request->SetTimeout(PublicIPTimeoutSeconds);
    try {
        co_await Engine::SendWebRequest(request);
    } catch (const std::exception& e) {
        Engine::Debug::Log(Engine::Format("QueryPublicIPAsync exception: {0}", e.what()));
    }
    if (request->IsDone() && request->Result() == Engine::WebRequestResult::Success) {
        const std::string text = Trim(request->Text());
        if (IsValidIP(text)) co_return text;
        Engine::Debug::LogWarning("Invalid IP address received: " + text);
        co_return std::nullopt;
    }
    Engine::Debug::LogWarning("Error while getting public IP: " + request->Error().value_or(""));
    co_return std::nullopt;
}

// Tries one after another and stops at the first valid address, which goes into the global data
// cache. _queryingPublicIP is cleared both on success and after the last try, so it stays set
// while tries or waits are running.
Engine::Task<void> InitSdk::RunPublicIpQuery() {
    for (int i = 0; i < PublicIPTries; ++i) {
        std::optional<std::string> answer;
        try {
            answer = co_await QueryPublicIPAsync();
        } catch (const std::exception&) {
            answer.reset();
        }
        if (answer && !answer->empty()) {
            ZK::FW::GlobalDataCache::Instance()->Set(PublicIPKey, *answer);
            _queryingPublicIP = false;
            co_return;
        }
        // The wait follows each failed try, the last one included, so the flag is cleared only
        // after that final wait.
        co_await Engine::Delay(PublicIPRetryWaitSeconds);
    }
    _queryingPublicIP = false;
}

}  // namespace ZK::Game
