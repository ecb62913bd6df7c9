/*
 * Reads the gate's policy from JSON and parses the version texts used by both the policy and the
 * server. FromJson starts from the defaults of GatePolicy, overwrites the members that are present
 * and checks each one, so a policy is returned only when the whole document passes. ParseVersion
 * is the common test of a version's form, applied here and again to the versions that clients
 * send.
 */
#include "devgate/GatePolicy.h"

#include <nlohmann/json.hpp>

#include <set>

namespace DevGate {

using nlohmann::json;

std::optional<std::vector<long long>> ParseVersion(const std::string& text) {
    std::vector<long long> parts;
    size_t i = 0;
    while (true) {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // A part needs at least one digit, so "1..2" and "1.0.0." fail here. The limit of ten
        // digits keeps every part within long long, so stoll cannot overflow.
        if (i == start || i - start > 10) return std::nullopt;
        parts.push_back(std::stoll(text.substr(start, i - start)));
        if (i == text.size()) break;
        if (text[i] != '.') return std::nullopt;
        ++i;
    }
    if (parts.size() != 3) return std::nullopt;
    return parts;
}

GatePolicy GatePolicy::FromJson(const std::string& jsonText) {
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw GatePolicyError("the gate policy is not a JSON object");
    static const std::set<std::string> known{"latestVersion", "lowestAppVersion", "staleUpdateType", "preDownloadVersion",
                                             "country",       "isAudit",          "whiteDeviceIds"};
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (!known.count(it.key())) throw GatePolicyError("unknown gate policy member \"" + it.key() + "\"");
    GatePolicy p;
    // An absent member keeps its default. Only preDownloadVersion passes mayBeEmpty, since an
    // empty text there means none; "1.0" is refused for all three members.
    auto version = [&](const char* name, std::string& out, bool mayBeEmpty) {
        auto it = doc.find(name);
        if (it == doc.end()) return;
        if (!it->is_string()) throw GatePolicyError(std::string("gate policy member \"") + name + "\" is not a text");
        out = it->get<std::string>();
        if (!(mayBeEmpty && out.empty()) && !ParseVersion(out))
            throw GatePolicyError(std::string("gate policy member \"") + name + "\" is not a version a.b.c");
    };
    version("latestVersion", p.latestVersion, false);
    version("lowestAppVersion", p.lowestAppVersion, false);
    version("preDownloadVersion", p.preDownloadVersion, true);
    if (auto it = doc.find("staleUpdateType"); it != doc.end()) {
        // The type test comes first because get<int> would turn 3.5 into 3 and let it pass.
        if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 4)
            throw GatePolicyError("gate policy member \"staleUpdateType\" is not an update type 0 to 4");
        p.staleUpdateType = it->get<int>();
    }
    if (auto it = doc.find("country"); it != doc.end()) {
        if (!it->is_string()) throw GatePolicyError("gate policy member \"country\" is not a text");
        p.country = it->get<std::string>();
    }
    if (auto it = doc.find("isAudit"); it != doc.end()) {
        if (!it->is_boolean()) throw GatePolicyError("gate policy member \"isAudit\" is not true or false");
        p.isAudit = it->get<bool>();
    }
    if (auto it = doc.find("whiteDeviceIds"); it != doc.end()) {
        if (!it->is_array()) throw GatePolicyError("gate policy member \"whiteDeviceIds\" is not a list");
        for (const auto& id : *it) {
            if (!id.is_string()) throw GatePolicyError("gate policy member \"whiteDeviceIds\" holds a non-text");
            p.whiteDeviceIds.push_back(id.get<std::string>());
        }
    }
    return p;
}

}  // namespace DevGate
