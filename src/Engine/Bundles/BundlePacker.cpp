#include "Engine/Bundles/BundlePacker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/PathGlob.h"

namespace Engine::Bundles {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Bad(const std::string& text) { throw BundleError("build description: " + text); }

std::string Text(const json& j, const char* key, const std::string& where, bool required = true) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) Bad(where + " has no \"" + key + "\"");
        return {};
    }
    if (!it->is_string()) Bad(where + " field \"" + key + "\" is not a text");
    return it->get<std::string>();
}

std::vector<std::string> Texts(const json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (!it->is_array()) Bad(where + " field \"" + key + "\" is not a list");
    std::vector<std::string> out;
    for (const auto& e : *it) {
        if (!e.is_string()) Bad(where + " field \"" + key + "\" holds something other than texts");
        out.push_back(e.get<std::string>());
    }
    return out;
}

bool Flag(const json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_boolean()) Bad(where + " field \"" + key + "\" is not true or false");
    return it->get<bool>();
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Sanitize(const std::string& name) {
    std::string out;
    for (unsigned char c : name) out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    if (out.size() > 100) out.resize(100);
    return out;
}

std::string Extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
    return path.substr(dot);
}

// The opaque prefix: deterministic bytes, so that a rebuild of the same content gives the same files.
std::string Prefix(const std::string& bundleName, uint64_t size) {
    const std::string seed = HashStream::Sha256Hex("prefix:" + bundleName);
    std::string out;
    out.reserve(size);
    while (out.size() < size) out += seed;
    out.resize(size);
    return out;
}

void CopyFileAtomic(const fs::path& from, const fs::path& to, const fs::path& temp) {
    auto bytes = BundleFileIO::Read(from, ~0ull);
    if (!bytes) throw BundleError("cannot read " + from.string());
    BundleFileIO::WriteAtomic(to, *bytes, temp);
}

}  // namespace

BundlePacker::Description BundlePacker::Description::FromJson(const std::string& jsonText) {
    json doc;
    try {
        doc = json::parse(jsonText);
    } catch (const json::exception& e) {
        Bad(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object()) Bad("not a JSON object");
    Description d;
    d.platform = Text(doc, "platform", "the description");
    if (auto e = FileNameRules::CheckNameToken("platform", d.platform); e.Failed()) Bad(e.Reason());
    if (auto it = doc.find("types"); it != doc.end()) {
        if (!it->is_object()) Bad("\"types\" is not an object of extension -> type name");
        for (auto t = it->begin(); t != it->end(); ++t) {
            if (!t->is_string() || t->get<std::string>().empty()) Bad("type of \"" + t.key() + "\" is not a text");
            d.types[Lower(t.key())] = t->get<std::string>();
        }
    }
    auto packages = doc.find("packages");
    if (packages == doc.end() || !packages->is_array() || packages->empty()) Bad("\"packages\" is not a list of packages");
    std::set<std::string> packageNames;
    for (const auto& p : *packages) {
        if (!p.is_object()) Bad("a package is not an object");
        PackageSpec spec;
        spec.name = Text(p, "name", "a package");
        const std::string where = "package \"" + spec.name + "\"";
        if (auto e = FileNameRules::CheckNameToken("package name", spec.name); e.Failed()) Bad(e.Reason());
        if (!packageNames.insert(spec.name).second) Bad(where + " is described twice");
        spec.version = Text(p, "version", where);
        if (auto e = FileNameRules::CheckNameToken("version", spec.version); e.Failed()) Bad(where + ": " + e.Reason());
        if (auto it = p.find("prefixSize"); it != p.end()) {
            if (!it->is_number_unsigned() || it->get<uint64_t>() > (1u << 20))
                Bad(where + " field \"prefixSize\" is not a whole number from 0 to 1048576");
            spec.prefixSize = it->get<uint64_t>();
        }
        spec.rawFiles = Flag(p, "rawFiles", where);
        spec.appendFileExtension = Flag(p, "appendFileExtension", where);
        if (spec.rawFiles && spec.prefixSize) Bad(where + ": raw files take no prefix");
        spec.buildinTags = Texts(p, "buildinTags", where);
        auto bundles = p.find("bundles");
        if (bundles == p.end() || !bundles->is_array() || bundles->empty()) Bad(where + " has no list \"bundles\"");
        for (const auto& b : *bundles) {
            if (!b.is_object()) Bad(where + ": a bundle is not an object");
            BundleSpec bs;
            bs.name = Text(b, "name", where + ": a bundle");
            if (bs.name.empty()) Bad(where + ": a bundle has an empty name");
            const std::string bw = where + ", bundle \"" + bs.name + "\"";
            bs.assets = Texts(b, "assets", bw);
            if (bs.assets.empty()) Bad(bw + " lists no assets");
            for (const auto& a : bs.assets)
                if (a.empty() || a.front() == '/' || a.find("..") != std::string::npos || a.find('\\') != std::string::npos)
                    Bad(bw + ": asset pattern \"" + a + "\" must be a relative path without \"..\"");
            bs.tags = Texts(b, "tags", bw);
            bs.dependencies = Texts(b, "dependencies", bw);
            spec.bundles.push_back(std::move(bs));
        }
        d.packages.push_back(std::move(spec));
    }
    return d;
}

BundlePacker::Report BundlePacker::Pack(const Description& d, const Options& options) {
    Report report;
    const std::string publicKey = ManifestSignature::PublicKeyOf(options.privateKeyPem);
    std::error_code ec;
    if (!fs::is_directory(options.assetFolder, ec)) throw BundleError("asset folder " + options.assetFolder.string() + " does not exist");

    // Every regular file below the asset folder, by relative path with '/'.
    std::vector<std::string> all;
    for (auto it = fs::recursive_directory_iterator(options.assetFolder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) all.push_back(fs::relative(it->path(), options.assetFolder).generic_string());
    }
    if (ec) throw BundleError("cannot list " + options.assetFolder.string() + ": " + ec.message());
    std::sort(all.begin(), all.end());

    for (const PackageSpec& p : d.packages) {
        const fs::path outDir = options.outFolder / "Bundles" / d.platform / p.name;
        const fs::path temp = outDir / ".pack-temp";
        fs::create_directories(temp, ec);
        if (ec) throw BundleError("cannot create " + temp.string() + ": " + ec.message());

        ManifestData data;
        data.package = p.name;
        data.version = p.version;
        data.bundleOffset = p.prefixSize;
        data.rawFiles = p.rawFiles;
        std::map<std::string, std::string> owner;  // asset -> bundle
        for (const BundleSpec& b : p.bundles) {
            const std::string where = "package \"" + p.name + "\", bundle \"" + b.name + "\"";
            std::vector<std::string> picked;
            for (const auto& pattern : b.assets) {
                bool any = false;
                for (const auto& path : all)
                    if (PathGlob::Match(pattern, path)) {
                        any = true;
                        if (std::find(picked.begin(), picked.end(), path) == picked.end()) picked.push_back(path);
                    }
                if (!any && !PathGlob::HasWildcards(pattern))
                    throw BundleError(where + ": asset \"" + pattern + "\" does not exist");
            }
            if (picked.empty()) throw BundleError(where + ": its patterns match no asset");
            std::sort(picked.begin(), picked.end());
            if (p.rawFiles && picked.size() != 1)
                throw BundleError(where + ": a raw-file bundle holds exactly one file, not " + std::to_string(picked.size()));
            for (const auto& a : picked) {
                auto [it, fresh] = owner.emplace(a, b.name);
                if (!fresh) throw BundleError("asset \"" + a + "\" is claimed by bundles \"" + it->second + "\" and \"" + b.name + "\"");
            }

            const fs::path building = temp / (Sanitize(b.name) + ".building");
            std::vector<BundleFile::Source> sources;
            for (const auto& a : picked) {
                auto type = d.types.find(Lower(Extension(a)));
                const std::string typeName = p.rawFiles ? "RawFile" : (type == d.types.end() ? "Binary" : type->second);
                sources.push_back({a, typeName, options.assetFolder / a});
                data.assets.push_back(
                    {a, b.name, typeName, HashStream::Sha256Hex(*BundleFileIO::Read(options.assetFolder / a, ~0ull))});
            }
            std::string extension = ".bundle";
            if (p.rawFiles) {
                auto bytes = BundleFileIO::Read(sources[0].file, ~0ull);
                if (!bytes) throw BundleError("cannot read " + sources[0].file.string());
                BundleFileIO::WriteAtomic(building, *bytes, temp);
                extension = Extension(picked[0]);
                if (FileNameRules::CheckFileName("x" + extension).Failed()) extension.clear();
            } else {
                BundleFile::Write(building, Prefix(b.name, p.prefixSize), sources);
            }
            const auto digest = HashStream::OfFile(building, p.prefixSize);
            BundleInfo info;
            info.name = b.name;
            info.fileName = Sanitize(b.name) + "_" + digest.sha256.substr(0, 16) + extension;
            info.size = digest.size;
            info.crc = digest.crc32;
            info.sha256 = digest.sha256;
            info.tags = b.tags;
            info.dependencies = b.dependencies;
            fs::rename(building, outDir / info.fileName, ec);
            if (ec) throw BundleError("cannot write " + (outDir / info.fileName).string() + ": " + ec.message());
            report.written.push_back(outDir / info.fileName);
            data.bundles.push_back(std::move(info));
        }

        PackageManifest manifest(std::move(data));  // validates names, dependencies, ...
        const std::string manifestBytes = manifest.ToJson();
        const std::string hash = PackageManifest::HashText(manifestBytes);
        const std::string signature = ManifestSignature::Sign(options.privateKeyPem, manifestBytes) + "\n";
        const std::string names[3] = {FileNameRules::ManifestFileName(p.name, p.version),
                                      FileNameRules::HashFileName(p.name, p.version),
                                      FileNameRules::SignatureFileName(p.name, p.version)};
        const std::string* contents[3] = {&manifestBytes, &hash, &signature};
        for (int i = 2; i >= 0; --i) {
            BundleFileIO::WriteAtomic(outDir / names[i], *contents[i], temp);
            report.written.push_back(outDir / names[i]);
        }

        if (!options.appFolder.empty()) {
            const fs::path appDir = options.appFolder / "Bundles" / d.platform / p.name;
            fs::create_directories(appDir, ec);
            for (const auto& entry : fs::directory_iterator(appDir, ec))  // a rebuild replaces the old copy
                if (entry.is_regular_file()) fs::remove(entry.path(), ec);
            json files = json::array();
            for (const BundleInfo& b : manifest.Bundles()) {
                if (!b.HasAnyTag(p.buildinTags)) continue;
                const fs::path to = appDir / FileNameRules::StoredName(b.fileName, p.appendFileExtension);
                CopyFileAtomic(outDir / b.fileName, to, temp);
                report.written.push_back(to);
                files.push_back({{"bundle", b.name}, {"file", b.fileName}, {"size", b.size}, {"sha256", b.sha256}});
            }
            for (int i = 2; i >= 0; --i) {
                BundleFileIO::WriteAtomic(appDir / names[i], *contents[i], temp);
                report.written.push_back(appDir / names[i]);
            }
            const json list = {{"format", 1}, {"package", p.name}, {"version", p.version}, {"files", files}};
            BundleFileIO::WriteAtomic(appDir / BuildinFileSystem::kListFileName, list.dump(1) + "\n", temp);
            report.written.push_back(appDir / BuildinFileSystem::kListFileName);
            BundleFileIO::WriteAtomic(options.appFolder / "Bundles" / kPublicKeyFileName, publicKey, temp);
        }
        fs::remove_all(temp, ec);
    }
    if (!options.appFolder.empty()) report.written.push_back(options.appFolder / "Bundles" / kPublicKeyFileName);
    return report;
}

}  // namespace Engine::Bundles
