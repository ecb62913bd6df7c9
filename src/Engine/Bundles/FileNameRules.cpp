/*
 * Decides which strings may serve as file names or as parts of them, and builds the names of a
 * version's manifest files. Both checks return an empty result on success and a Refused failure
 * with a readable reason at the first broken rule. The name builders check nothing themselves, so
 * their callers must pass names already checked.
 */
#include "Engine/Bundles/FileNameRules.h"

namespace Engine::Bundles {

namespace {
std::string Quoted(std::string_view name) {
    // Makes a refused name fit for a message: control characters become '?' and a 130-byte name
    // shows its first 120 bytes and "...". Bytes above 0x7f pass unchanged.
    std::string out = "\"";
    for (unsigned char c : name.substr(0, 120)) {
        if (c < 0x20 || c == 0x7f) out += '?';
        else out += static_cast<char>(c);
    }
    if (name.size() > 120) out += "...";
    return out + "\"";
}
BundleResult Refused(std::string reason) { return BundleResult::Failure(EBundleFailure::Refused, std::move(reason)); }
}  // namespace

BundleResult FileNameRules::CheckFileName(std::string_view name) {
    // Must come first, as front() on an empty view is undefined.
    if (name.empty()) return Refused("file name is empty");
    if (name.front() == '/') return Refused("file name " + Quoted(name) + " is absolute");
    if (name.find('\\') != std::string_view::npos) return Refused("file name " + Quoted(name) + " contains a backslash");
    // Matches anywhere, so "a..b" is refused as well as "..".
    if (name.find("..") != std::string_view::npos) return Refused("file name " + Quoted(name) + " contains \"..\"");
    if (name.find('/') != std::string_view::npos)
        return Refused("file name " + Quoted(name) + " leaves its folder (contains \"/\")");
    // A lone dot would pass the character test below, yet it names the folder itself.
    if (name == ".") return Refused("file name \".\" is not a file");
    if (name.size() > 200) return Refused("file name " + Quoted(name) + " is longer than 200 characters");
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) return Refused("file name " + Quoted(name) + " contains a character other than A-Z a-z 0-9 . _ + -");
    }
    return {};
}

BundleResult FileNameRules::CheckNameToken(std::string_view what, std::string_view token) {
    std::string label(what);
    if (token.empty()) return Refused(label + " is empty");
    // Stricter than a file name: '+' is out and the limit is 100. A slash or backslash fails in
    // the loop below, while a lone "." passes.
    if (token.size() > 100) return Refused(label + " " + Quoted(token) + " is longer than 100 characters");
    if (token.find("..") != std::string_view::npos) return Refused(label + " " + Quoted(token) + " contains \"..\"");
    for (unsigned char c : token) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return Refused(label + " " + Quoted(token) + " contains a character other than A-Z a-z 0-9 . _ -");
    }
    return {};
}

std::string FileNameRules::StoredName(const std::string& fileName, bool appendFileExtension) {
    if (appendFileExtension) return fileName;
    const auto dot = fileName.rfind('.');
    // Only the last extension goes: "a.tar.gz" becomes "a.tar". A name such as ".data" stays
    // whole, since cutting at position 0 would leave nothing.
    if (dot == std::string::npos || dot == 0) return fileName;
    return fileName.substr(0, dot);
}

std::string FileNameRules::ManifestFileName(const std::string& package, const std::string& version) {
    // Package "base" and version "1.2" give "base_1.2.manifest"; the hash and signature names
    // differ only in the extension.
    return package + "_" + version + ".manifest";
}
std::string FileNameRules::HashFileName(const std::string& package, const std::string& version) {
    return package + "_" + version + ".hash";
}
std::string FileNameRules::SignatureFileName(const std::string& package, const std::string& version) {
    return package + "_" + version + ".sig";
}

}  // namespace Engine::Bundles
