/*
 * Turns JSON text into checked GateFault values. FromJson and ListFromJson both parse the text
 * first and pass each object to FromObject, so a single fault and a list obey the same rules. One
 * table pairs kinds with names and serves both reading and KindName, so a new kind needs its entry
 * there.
 */
#include "devgate/GateFault.h"

#include <nlohmann/json.hpp>

#include <set>

namespace DevGate {

using nlohmann::json;

namespace {

const struct {
    GateFault::Kind kind;
    const char* name;
} kKinds[] = {
    {GateFault::Kind::Status, "status"},       {GateFault::Kind::Delay, "delay"},
    {GateFault::Kind::Reset, "reset"},         {GateFault::Kind::NotJson, "notJson"},
    {GateFault::Kind::BadTarget, "badTarget"}, {GateFault::Kind::UnknownUpdateType, "unknownUpdateType"},
};

GateFault FromObject(const json& j) {
    if (!j.is_object()) throw std::invalid_argument("a gate fault is not a JSON object");
    static const std::set<std::string> known{"kind", "status", "body", "delayMs", "count"};
    // Refusing unknown members makes a misspelling such as "delayms" an error rather than a fault
    // that silently runs with the default delay.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) throw std::invalid_argument("unknown gate fault member \"" + it.key() + "\"");
    GateFault f;
    auto kind = j.find("kind");
    if (kind == j.end() || !kind->is_string()) throw std::invalid_argument("a gate fault needs a \"kind\" text");
    bool found = false;
    for (const auto& k : kKinds)
        if (kind->get<std::string>() == k.name) {
            f.kind = k.kind;
            found = true;
        }
    if (!found) throw std::invalid_argument("unknown gate fault kind \"" + kind->get<std::string>() + "\"");
    // An absent member keeps the default from GateFault. The value is compared as long long before
    // it is narrowed to int, so a delayMs of 600001 is refused; 5.0 is refused as well, being a
    // floating-point number.
    auto integer = [&](const char* name, int& out, int min, int max) {
        auto it = j.find(name);
        if (it == j.end()) return;
        if (!it->is_number_integer() || it->get<long long>() < min || it->get<long long>() > max)
            throw std::invalid_argument(std::string("gate fault member \"") + name + "\" is out of range");
        out = it->get<int>();
    };
    integer("status", f.status, 100, 599);
    integer("delayMs", f.delayMs, 0, 600000);
    // The minimum of 1 means that a queued fault read from JSON serves at least one request.
    integer("count", f.count, 1, 1000000);
    if (auto it = j.find("body"); it != j.end()) {
        if (!it->is_string()) throw std::invalid_argument("gate fault member \"body\" is not a text");
        f.body = it->get<std::string>();
    }
    return f;
}

json Parse(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw std::invalid_argument("the gate fault script is not JSON");
    return doc;
}

}  // namespace

GateFault GateFault::FromJson(const std::string& jsonText) { return FromObject(Parse(jsonText)); }

std::vector<GateFault> GateFault::ListFromJson(const std::string& jsonText) {
    json doc = Parse(jsonText);
    if (!doc.is_array()) throw std::invalid_argument("the gate fault script is not a JSON list");
    std::vector<GateFault> out;
    // One bad element throws out of the loop, so the caller gets the whole list or nothing.
    for (const auto& f : doc) out.push_back(FromObject(f));
    return out;
}

const char* GateFault::KindName(Kind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "";
}

}  // namespace DevGate
