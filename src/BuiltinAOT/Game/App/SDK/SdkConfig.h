#pragma once
// The channel configuration that ships in the app package: "channel.csc" in the streaming assets, the Base64 text
// (standard alphabet, padded) of the UTF-8 bytes of one JSON object. It gives the publisher's game id ("GameId"),
// the channel name ("Channel") and the store app id of the other platform ("AppleAppID"); further members are
// kept unread.
//
// The object is read once and cached, but only when the read succeeded: a missing file, an empty one (nothing but
// blanks), a file past kMaxFileBytes, text that is not Base64, or not a JSON object within kMaxNesting levels throws
// std::runtime_error saying which (to the SDK start-up, whose launch guard logs it) and caches nothing, so the next
// read tries again. The object is logged once read, quoted cut at kLoggedChars.
//
// Main thread only; the cache is a plain static.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ZK::Game {

class SdkConfig {
public:
    static constexpr const char* configFileName = "channel.csc";
    // The file holds three short members; it may carry a few more.
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    static constexpr size_t kMaxNesting = 16;
    static constexpr size_t kLoggedChars = 500;

    static std::optional<std::string> GameId() { return GetValue("GameId"); }
    static std::optional<std::string> Channel() { return GetValue("Channel"); }
    static std::optional<std::string> AppleAppID() { return GetValue("AppleAppID"); }

    // The member as text (a number as its decimal text); nullopt when the member is absent.
    static std::optional<std::string> GetValue(const std::string& key);
    // The cached object, read first when there is none.
    static const nlohmann::json& LoadFromJson();

    // Drops the cached object (tests).
    static void Reset();

private:
    static std::optional<nlohmann::json> ins;
};

}  // namespace ZK::Game
