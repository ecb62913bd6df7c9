/*
 * Decides whether the running process can supply the symbols that a JSON descriptor lists. The
 * descriptor's members are checked in a fixed order, and the first failure ends the check with its
 * code and a detail text. Symbols are then looked up through the dynamic linker, and those not
 * found are gathered rather than stopping at the first.
 */
#include "Engine/HotCode/AotMetadata.h"

#include <dlfcn.h>

#include <nlohmann/json.hpp>

namespace Engine::HotCode {

AotMetadata::Result AotMetadata::Check(std::string_view image) {
    Result r;
    // Returns a copy of the result as filled so far, so a late failure still carries the assembly
    // name.
    auto fail = [&](int code, std::string detail) {
        r.code = code;
        r.detail = std::move(detail);
        return r;
    };
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
    const auto doc = nlohmann::json::parse(image.begin(), image.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail(kMalformed, "not a JSON object");
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kFormat)
        return fail(kMalformed, std::string("no \"format\": \"") + kFormat + "\"");
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer()) return fail(kMalformed, "no integer \"version\"");
    // Tested before the remaining members, so a version 2 descriptor without "symbols" is reported
    // as unsupported, not malformed.
    if (version->get<long long>() != kVersion)
        return fail(kUnsupportedVersion, "descriptor version " + std::to_string(version->get<long long>()));
    auto assembly = doc.find("assembly");
    if (assembly == doc.end() || !assembly->is_string()) return fail(kMalformed, "no text \"assembly\"");
    r.assembly = assembly->get<std::string>();
    auto symbols = doc.find("symbols");
    if (symbols == doc.end() || !symbols->is_array()) return fail(kMalformed, "no list \"symbols\"");
    for (const auto& s : *symbols) {
        if (!s.is_string() || s.get<std::string>().empty()) return fail(kMalformed, "a symbol is not a text");
        const std::string name = s.get<std::string>();
        // Searches the global scope without opening a library; a name listed twice and absent is
        // recorded twice.
        if (!::dlsym(RTLD_DEFAULT, name.c_str())) r.missing.push_back(name);
    }
    ::dlerror();
    if (!r.missing.empty())
        return fail(kMissingSymbol, "the host does not export " + std::to_string(r.missing.size()) + " symbol(s), first " +
                                        r.missing.front());
    return r;
}

}  // namespace Engine::HotCode
