/*
 * Turns manifest JSON into an object whose names, sizes, hashes and dependency graph have been
 * checked, and answers lookups on it. Bytes from outside go through Check, which tests the hash
 * text, then the signature, and then calls Parse. Parse checks the shape of the JSON, collects a
 * ManifestData and hands it to the constructor, which checks what the values mean, so data built
 * directly in code meets the same rules. Refusals travel as BundleError up to Check, which returns
 * them as results; Verify throws them again. The lookups use two maps from name to vector position
 * that the constructor fills.
 */
#include "Engine/Bundles/PackageManifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <set>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/detail/ManifestJsonReader.h"
#include "Engine/JsonValue.h"

namespace Engine::Bundles {

using nlohmann::json;

bool BundleInfo::HasTag(std::string_view tag) const {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// True on the first match; an empty list of wanted tags matches nothing.
bool BundleInfo::HasAnyTag(const std::vector<std::string>& wanted) const {
    for (const auto& t : wanted)
        if (HasTag(t)) return true;
    return false;
}

namespace {

// The reasons quote names from the manifest: cut, so a reason stays short whatever the manifest holds.
[[noreturn]] void Refuse(const std::string& text) { throw BundleError("manifest refused: " + QuoteOutside(text, 300)); }

// Uppercase digits are refused, so two accepted hashes can be compared as plain strings.
bool IsSha256Hex(std::string_view s) {
    if (s.size() != 64) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char above 127 may have.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The result refers into the object passed in, so it must not outlive it. The "where" text only
// names the owner of the field in the reason.
const json& Field(const json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) Refuse(where + " has no \"" + key + "\"");
    return *it;
}

std::string TextField(const json& object, const char* key, const std::string& where) {
    const json& v = Field(object, key, where);
    if (!v.is_string()) Refuse(where + " field \"" + key + "\" is not a text");
    return v.get<std::string>();
}

// The parser stores a negative integer as signed and other integers as unsigned, which is how the
// first test finds negatives. 1.0 and 1e3 are stored as floating point, as is an integer too big
// for 64 bits, and get the "whole number" reason. The maximum itself is allowed.
uint64_t CountField(const json& object, const char* key, const std::string& where, uint64_t max) {
    const json& v = Field(object, key, where);
    if (v.is_number_integer() && !v.is_number_unsigned()) Refuse(where + " field \"" + key + "\" is negative");
    if (!v.is_number_unsigned()) Refuse(where + " field \"" + key + "\" is not a whole number");
    const uint64_t n = v.get<uint64_t>();
    if (n > max) Refuse(where + " field \"" + key + "\" is too large");
    return n;
}

// A missing key gives an empty list, but a key that is present must hold an array, so null is
// refused.
std::vector<std::string> TextList(const json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) return {};
    if (!it->is_array()) Refuse(where + " field \"" + key + "\" is not a list");
    std::vector<std::string> out;
    for (const auto& e : *it) {
        if (!e.is_string()) Refuse(where + " field \"" + key + "\" holds something other than texts");
        out.push_back(e.get<std::string>());
    }
    return out;
}

}  // namespace

PackageManifest::PackageManifest(ManifestData data) : m_Data(std::move(data)) {
    if (auto e = FileNameRules::CheckNameToken("package name", m_Data.package); e.Failed()) Refuse(e.Reason());
    if (auto e = FileNameRules::CheckNameToken("version", m_Data.version); e.Failed()) Refuse(e.Reason());
    const uint64_t maxSize = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Both sets hold lowercased names: "UI.bundle" and "ui.bundle" count as one file, since they
    // would overwrite each other on a file system that ignores case.
    std::set<std::string> fileNames, storedNames;
    for (size_t i = 0; i < m_Data.bundles.size(); ++i) {
        const BundleInfo& b = m_Data.bundles[i];
        if (b.name.empty()) Refuse("a bundle has an empty name");
        const std::string where = "bundle \"" + b.name + "\"";
        // emplace leaves an existing entry alone and reports false, which reveals the duplicate.
        // The map stores positions, not pointers, so it stays right when the manifest is copied.
        if (!m_BundleIndex.emplace(b.name, i).second) Refuse("two bundles are named \"" + b.name + "\"");
        if (auto e = FileNameRules::CheckFileName(b.fileName); e.Failed()) Refuse(where + ": " + e.Reason());
        for (const char* reserved : {".manifest", ".hash", ".sig", ".part"}) {
            const std::string_view suffix(reserved);
            // The length test must come first: for "ab" and ".manifest" the subtraction 2 - 9
            // would wrap around and substr would throw.
            if (b.fileName.size() >= suffix.size() &&
                std::string_view(b.fileName).substr(b.fileName.size() - suffix.size()) == suffix)
                Refuse(where + ": file name \"" + b.fileName + "\" ends with the reserved suffix " + reserved);
        }
        if (b.fileName == "BuildinFileManifest.json") Refuse(where + ": file name \"" + b.fileName + "\" is reserved");
        if (!fileNames.insert(Lower(b.fileName)).second)
            Refuse(where + ": file name \"" + b.fileName + "\" is used by another bundle");
        // Different file names can share one stored name, so stored names need a set of their own.
        // Equal file names were already refused above with the more exact reason.
        if (!storedNames.insert(Lower(FileNameRules::StoredName(b.fileName, false))).second)
            Refuse(where + ": file name \"" + b.fileName + "\" differs from another only in its extension");
        if (b.size > maxSize) Refuse(where + ": size is too large");
        // The size includes the prefix, so size minus offset cannot underflow later. With an
        // offset of 32, a size of 32 passes as a bundle without data and 31 is refused.
        if (b.size < m_Data.bundleOffset) Refuse(where + ": size is smaller than the bundle offset");
        if (!IsSha256Hex(b.sha256)) Refuse(where + ": sha256 is not 64 lowercase hex characters");
        for (const auto& t : b.tags)
            if (t.empty()) Refuse(where + ": a tag is empty");
    }
    // A second pass, because a bundle may depend on one listed after it and the index is complete
    // only now.
    for (const BundleInfo& b : m_Data.bundles) {
        for (const auto& d : b.dependencies) {
            if (!m_BundleIndex.count(d))
                Refuse("bundle \"" + b.name + "\" depends on the unknown bundle \"" + d + "\"");
            if (d == b.name) Refuse("bundle \"" + b.name + "\" depends on itself");
        }
    }
    // Dependency cycles: depth-first search with colours, on an explicit stack so that a chain as long as
    // the size limit allows never runs out of call stack.
    std::vector<int> colour(m_Data.bundles.size(), 0);
    std::vector<std::pair<size_t, size_t>> stack;  // bundle, index of its next dependency
    // Colour 0 is not visited, 1 is on the stack, 2 is finished. For A -> B -> A: A becomes 1, B
    // becomes 1, then B's dependency A is found with colour 1, which is a cycle. A finished bundle
    // is not walked again, so one shared by many is expanded once.
    for (size_t root = 0; root < m_Data.bundles.size(); ++root) {
        if (colour[root] != 0) continue;
        colour[root] = 1;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            // These are references into the stack's top element. The pop and the pushes below
            // invalidate them, so each is the last step of its turn and "next" is advanced before
            // a push.
            auto& [i, next] = stack.back();
            const auto& deps = m_Data.bundles[i].dependencies;
            if (next == deps.size()) {
                colour[i] = 2;
                stack.pop_back();
                continue;
            }
            // The lookup cannot miss: the loop above refused unknown dependencies.
            const size_t j = m_BundleIndex.find(deps[next++])->second;
            if (colour[j] == 1)
                Refuse("the dependencies of bundle \"" + m_Data.bundles[j].name + "\" form a cycle");
            if (colour[j] == 0) {
                colour[j] = 1;
                stack.emplace_back(j, 0);
            }
        }
    }

    // Runs after the bundles because each asset is looked up in the finished bundle index.
    for (size_t i = 0; i < m_Data.assets.size(); ++i) {
        const AssetInfo& a = m_Data.assets[i];
        if (a.location.empty()) Refuse("an asset has an empty location");
        const std::string where = "asset \"" + a.location + "\"";
        if (!m_AssetIndex.emplace(a.location, i).second) Refuse(where + " is listed twice");
        if (!m_BundleIndex.count(a.bundle)) Refuse(where + " names the unknown bundle \"" + a.bundle + "\"");
        if (a.type.empty()) Refuse(where + " has an empty type");
        if (!a.sha256.empty() && !IsSha256Hex(a.sha256)) Refuse(where + ": sha256 is not 64 lowercase hex characters");
    }
}

namespace {

// Checks only presence and JSON types. The name is read first so that the later reasons can say
// which bundle is meant.
BundleInfo BundleFromJson(const json& b) {
    if (!b.is_object()) Refuse("an entry of \"bundles\" is not an object");
    BundleInfo info;
    info.name = TextField(b, "name", "a bundle");
    const std::string where = "bundle \"" + info.name + "\"";
    info.fileName = TextField(b, "file", where);
    info.size = CountField(b, "size", where, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    // The limit makes the cast lossless: 4294967295 passes and 4294967296 is refused instead of
    // becoming 0.
    info.crc = static_cast<uint32_t>(CountField(b, "crc", where, 0xffffffffu));
    info.sha256 = TextField(b, "sha256", where);
    info.tags = TextList(b, "tags", where);
    info.dependencies = TextList(b, "dependencies", where);
    return info;
}

AssetInfo AssetFromJson(const json& a) {
    if (!a.is_object()) Refuse("an entry of \"assets\" is not an object");
    AssetInfo info;
    info.location = TextField(a, "location", "an asset");
    const std::string where = "asset \"" + info.location + "\"";
    info.bundle = TextField(a, "bundle", where);
    info.type = TextField(a, "type", where);
    // The key may be missing, which leaves the hash empty, but a value that is present must be a
    // text.
    if (a.contains("sha256")) info.sha256 = TextField(a, "sha256", where);
    return info;
}

}  // namespace

PackageManifest PackageManifest::Parse(std::string_view text, const std::string& expectedPackage,
                                       const std::string& expectedVersion) {
    // The entries of "bundles" and "assets" are read one at a time as the parser meets them; the first
    // refusal of each list is kept and given once the top-level fields (which come first in every
    // reason) have been checked.
    ManifestData data;
    std::string listError[2];
    // The list number follows the order of the names passed in: 0 for "bundles", 1 for "assets". A
    // BundleError is caught here so that it does not end the reading; once a list has an error,
    // its later entries are skipped.
    const json doc = ManifestJsonReader::Read(text, {"bundles", "assets"}, [&](size_t list, const json& entry) {
        if (!listError[list].empty()) return;
        try {
            if (list == 0)
                data.bundles.push_back(BundleFromJson(entry));
            else
                data.assets.push_back(AssetFromJson(entry));
        } catch (const BundleError& e) {
            listError[list] = e.what();
        }
    });
    if (!doc.is_object()) Refuse("the manifest is not a JSON object");
    const uint64_t format = CountField(doc, "format", "the manifest", 1000);
    if (format != static_cast<uint64_t>(kFormat))
        Refuse("unsupported manifest format " + std::to_string(format));
    data.package = TextField(doc, "package", "the manifest");
    data.version = TextField(doc, "version", "the manifest");
    if (data.package != expectedPackage)
        Refuse("it is the manifest of package \"" + data.package + "\", not of \"" + expectedPackage + "\"");
    if (data.version != expectedVersion)
        Refuse("it is the manifest of version \"" + data.version + "\", not of \"" + expectedVersion + "\"");
    // At most 1048576 bytes, that limit included.
    data.bundleOffset = CountField(doc, "bundleOffset", "the manifest", 1u << 20);
    if (auto it = doc.find("rawFiles"); it != doc.end()) {
        if (!it->is_boolean()) Refuse("the manifest field \"rawFiles\" is not true or false");
        data.rawFiles = it->get<bool>();
    }
    if (!Field(doc, "bundles", "the manifest").is_array()) Refuse("the manifest field \"bundles\" is not a list");
    // The kept text already starts with "manifest refused: ", so it is thrown as it is; Refuse
    // would add the prefix twice. Throwing here also keeps an incomplete list from reaching the
    // constructor.
    if (!listError[0].empty()) throw BundleError(listError[0]);
    if (!Field(doc, "assets", "the manifest").is_array()) Refuse("the manifest field \"assets\" is not a list");
    if (!listError[1].empty()) throw BundleError(listError[1]);
    return PackageManifest(std::move(data));
}

// 64 hex digits and a newline, 65 characters; Check accepts the text with or without that newline.
std::string PackageManifest::HashText(std::string_view manifestBytes) {
    return HashStream::Sha256Hex(manifestBytes) + "\n";
}

BundleValue<PackageManifest> PackageManifest::Check(std::string_view manifestBytes, std::string_view hashText,
                                                   std::string_view signatureText, const std::string& publicKeyPem,
                                                   const std::string& expectedPackage,
                                                   const std::string& expectedVersion) {
    const auto refused = [](EBundleFailure kind, const std::string& text) {
        return BundleResult::Failure(kind, "manifest refused: " + text);
    };
    std::string_view hash = hashText;
    // Removes one newline only. A text ending in "\r\n" keeps the "\r", is 65 characters long and
    // fails as Format, as does an empty text.
    if (!hash.empty() && hash.back() == '\n') hash.remove_suffix(1);
    if (!IsSha256Hex(hash)) return refused(EBundleFailure::Format, "the hash file does not hold a SHA-256 in lowercase hex");
    if (hash != HashStream::Sha256Hex(manifestBytes))
        return refused(EBundleFailure::Hash, "its SHA-256 does not match the hash file");
    // The signature covers the manifest bytes, not the hash text. It is checked before Parse, so
    // JSON with a wrong signature is never parsed.
    if (auto e = ManifestSignature::Verify(publicKeyPem, manifestBytes, signatureText); e.Failed())
        return refused(EBundleFailure::Signature, e.Reason());
    try {
        return Parse(manifestBytes, expectedPackage, expectedVersion);
    } catch (const BundleError& e) {
        // Parse's reasons already carry the prefix, so this bypasses the lambda above.
        return BundleResult::Failure(EBundleFailure::Format, e.what());
    }
}

PackageManifest PackageManifest::Verify(std::string_view manifestBytes, std::string_view hashText,
                                        std::string_view signatureText, const std::string& publicKeyPem,
                                        const std::string& expectedPackage, const std::string& expectedVersion) {
    auto checked = Check(manifestBytes, hashText, signatureText, publicKeyPem, expectedPackage, expectedVersion);
    // Only the text survives in the exception; a caller that must tell the kinds of failure apart
    // uses Check.
    if (checked.Failed()) throw BundleError(checked.Reason());
    return std::move(checked).Value();
}

// The JSON library sorts object keys, so the order of the assignments does not show in the output,
// while bundles and assets keep their list order. Equal data therefore gives equal bytes, which
// matters because hash and signature are taken over bytes. dump throws on text that is not valid
// UTF-8.
std::string PackageManifest::ToJson() const {
    json doc = json::object();
    doc["format"] = kFormat;
    doc["package"] = m_Data.package;
    doc["version"] = m_Data.version;
    doc["bundleOffset"] = m_Data.bundleOffset;
    doc["rawFiles"] = m_Data.rawFiles;
    json bundles = json::array();
    for (const auto& b : m_Data.bundles) {
        bundles.push_back({{"name", b.name},
                           {"file", b.fileName},
                           {"size", b.size},
                           {"crc", b.crc},
                           {"sha256", b.sha256},
                           {"tags", b.tags},
                           {"dependencies", b.dependencies}});
    }
    doc["bundles"] = std::move(bundles);
    json assets = json::array();
    for (const auto& a : m_Data.assets) {
        assets.push_back({{"location", a.location}, {"bundle", a.bundle}, {"type", a.type}});
        // Left out when empty; Parse reads the missing key back as an empty hash.
        if (!a.sha256.empty()) assets.back()["sha256"] = a.sha256;
    }
    doc["assets"] = std::move(assets);
    return doc.dump(1) + "\n";
}

// Returns null for an unknown name. The pointer leads into this manifest's own data and must not
// outlive it.
const BundleInfo* PackageManifest::FindBundle(std::string_view name) const {
    auto it = m_BundleIndex.find(name);
    return it == m_BundleIndex.end() ? nullptr : &m_Data.bundles[it->second];
}

const AssetInfo* PackageManifest::FindAsset(std::string_view location) const {
    auto it = m_AssetIndex.find(location);
    return it == m_AssetIndex.end() ? nullptr : &m_Data.assets[it->second];
}

std::vector<const BundleInfo*> PackageManifest::BundlesOfLocation(std::string_view location) const {
    const AssetInfo* asset = FindAsset(location);
    if (!asset) return {};
    const BundleInfo* own = FindBundle(asset->bundle);
    std::vector<const BundleInfo*> out;
    // Starting with the own bundle and inserting before each push puts every bundle on the stack
    // at most once. If A needs B and C, and B needs C, the result is C, B, A.
    std::set<const BundleInfo*> seen{own};
    // Dependencies first, each after its own dependencies: a post-order walk on an explicit stack.
    std::vector<std::pair<const BundleInfo*, size_t>> stack{{own, 0}};
    while (!stack.empty()) {
        auto& [b, next] = stack.back();
        if (next == b->dependencies.size()) {
            // Copied before the pop, because "b" refers to the element being removed.
            const BundleInfo* done = b;
            stack.pop_back();
            // The stack is empty only after the own bundle is popped, which is left out here and
            // added after the loop.
            if (!stack.empty()) out.push_back(done);
            continue;
        }
        // Never null, since the constructor refused unknown dependencies.
        const BundleInfo* dep = FindBundle(b->dependencies[next++]);
        if (seen.insert(dep).second) stack.emplace_back(dep, 0);
    }
    out.push_back(own);
    return out;
}

}  // namespace Engine::Bundles
