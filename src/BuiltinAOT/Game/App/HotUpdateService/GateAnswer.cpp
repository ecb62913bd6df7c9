/*
 * Turns the check-update response text into a GateAnswer, or into nullopt with a reason. The text
 * first passes the engine's bounded JSON reader, then the members are checked one after another,
 * and the first one refused ends the read. The two flags and the country are lenient and treat a
 * wrong type as absent, while the update type and the two versions refuse the whole answer.
 * Nothing is kept between calls.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/GateAnswer.h"

#include <cstdint>

#include "Engine/JsonValue.h"

namespace ZK::Game {

namespace {

using nlohmann::json;

// A version the gate names: exactly three dot-separated decimal numbers that fit 32 bits. These texts end up
// in manifest requests, cache clearing and "version.txt", so nothing looser is taken.
bool IsPlainVersion(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // The ten-digit cap comes before std::stoll, which throws on a number too long for it.
        // 2147483648 has ten digits, so it passes here and is refused by the range test below. An
        // empty part, as in "1..2", also ends here.
        if (i == start || i - start > 10) return false;
        if (std::stoll(text.substr(start, i - start)) > INT32_MAX) return false;
        ++parts;
        // The loop ends well only right after a number, so "1.2." goes round once more and is
        // refused for its empty last part.
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;
    }
    return parts == 3;
}

}  // namespace

std::optional<GateAnswer> GateAnswer::Read(std::string_view text, std::string& error) {
    Engine::OutsideJson read = Engine::ReadOutsideJson(text, {kMaxBytes, kMaxNesting});
    if (!read) {
        error = "the check-update answer is not a JSON object: " + read.error;
        return std::nullopt;
    }
    const json& doc = read.value;
    if (!doc.is_object()) {
        error = "the check-update answer is not a JSON object";
        return std::nullopt;
    }
    GateAnswer answer;
    auto flag = [&](const char* name) {
        auto it = doc.find(name);
        return it != doc.end() && it->is_boolean() && it->get<bool>();
    };
    answer.isWhiteDevice = flag("isWhiteDevice");
    answer.isAudit = flag("is_audit");
    if (auto it = doc.find("UpdateType"); it != doc.end() && !it->is_null()) {
        int32_t type = -1;
        // A true result from JsonTo counts as a failed conversion. A number written as 2.0 is not
        // an integer here and is refused.
        if (!it->is_number_integer() || Engine::JsonTo(*it, type) || type < 0 || type > 4) {
            error = "the check-update answer has an unknown UpdateType: " + Engine::QuoteOutsideJson(*it);
            return std::nullopt;
        }
        answer.updateType = static_cast<IHotUpdateService::UpdateType>(type);
    }
    auto target = doc.find("target");
    if (target == doc.end() || !target->is_string() || !IsPlainVersion(target->get_ref<const std::string&>())) {
        error = "the check-update answer has no valid target version: " +
                (target == doc.end() ? std::string("(missing)") : Engine::QuoteOutsideJson(*target));
        return std::nullopt;
    }
    answer.target = target->get<std::string>();
    if (auto it = doc.find("preDownload"); it != doc.end() && !it->is_null()) {
        if (!it->is_string() || (!it->get_ref<const std::string&>().empty() &&
                                 !IsPlainVersion(it->get_ref<const std::string&>()))) {
            error = "the check-update answer has an invalid preDownload version: " + Engine::QuoteOutsideJson(*it);
            return std::nullopt;
        }
        answer.preDownload = it->get<std::string>();
    }
    if (auto it = doc.find("country"); it != doc.end() && it->is_string()) answer.country = it->get<std::string>();
    return answer;
}

}  // namespace ZK::Game
