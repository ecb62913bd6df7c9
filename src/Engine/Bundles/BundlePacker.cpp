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

// With required set to false a missing key gives an empty text, but a value of the wrong type is
// still an error.
std::string Text(const json& j, const char* key, const std::string& where, bool required = true) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) Bad(where + " has no \"" + key + "\"");
        return {};
    }
    if (!it->is_string()) Bad(where + " field \"" + key + "\" is not a text");
    return it->get<std::string>();
}

// A missing key gives an empty list; callers that need entries check for that themselves.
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
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Makes a name usable as part of a file name: "ui/main menu" becomes "ui_main_menu". Different
// names can give the same result, as "a b" and "a/b" do, so it must not serve as a unique key.
std::string Sanitize(const std::string& name) {
    std::string out;
    for (unsigned char c : name) out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    if (out.size() > 100) out.resize(100);
    return out;
}

std::string Extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // The result keeps its dot: "ui/icon.PNG" gives ".PNG". "v1.2/readme" gives nothing because
    // its last dot belongs to the folder, and a name ending in a dot gives nothing either.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
    return path.substr(dot);
}

// The opaque prefix: deterministic bytes, so that a rebuild of the same content gives the same files.
std::string Prefix(const std::string& bundleName, uint64_t size) {
    // The seed is 64 hex digits and depends on the bundle's name alone. For a size of 100 it is
    // appended twice, giving 128 characters, and cut to 100; size 0 gives an empty prefix.
    const std::string seed = HashStream::Sha256Hex("prefix:" + bundleName);
    std::string out;
    out.reserve(size);
    while (out.size() < size) out += seed;
    out.resize(size);
    return out;
}

void CopyFileAtomic(const fs::path& from, const fs::path& to, const fs::path& temp) {
    // The limit is the largest 64-bit value, so size is no obstacle, but the whole file is held in
    // memory.
    auto bytes = BundleFileIO::Read(from, ~0ull);
    if (!bytes) throw BundleError("cannot read " + from.string());
    BundleFileIO::WriteAtomic(to, *bytes, temp);
}

using BundleSpec = BundlePacker::BundleSpec;
using PackageSpec = BundlePacker::PackageSpec;
using Description = BundlePacker::Description;
using Options = BundlePacker::Options;
using Report = BundlePacker::Report;

// What the steps of one package's pack share.
struct PackageRun {
    const Description& d;
    const PackageSpec& p;
    const Options& options;
    Report& report;
    fs::path outDir;  // the package's content-network folder
    fs::path temp;    // the package's working folder inside it, removed at the end
};

// The manifest, its hash file and its signature file: their names and contents, in that order.
struct ManifestFiles {
    std::string names[3];
    std::string contents[3];
};

// Every regular file below the asset folder, by relative path with '/', sorted.
std::vector<std::string> ListAssets(const fs::path& assetFolder) {
    std::error_code ec;
    if (!fs::is_directory(assetFolder, ec))
        throw BundleError("asset folder " + assetFolder.string() + " does not exist");
    std::vector<std::string> all;
    for (auto it = fs::recursive_directory_iterator(assetFolder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) all.push_back(fs::relative(it->path(), assetFolder).generic_string());
    }
    if (ec) throw BundleError("cannot list " + assetFolder.string() + ": " + ec.message());
    std::sort(all.begin(), all.end());
    return all;
}

// The assets that the bundle's patterns pick from `all`, each once, sorted. A pattern without wildcards must name an
// asset; a bundle picks at least one asset, and a bundle of a raw-file package exactly one.
std::vector<std::string> PickAssets(const PackageSpec& p, const BundleSpec& b, const std::vector<std::string>& all) {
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
    return picked;
}

// Records `bundle` as the owner of each picked asset (owner: asset -> bundle); an asset that another bundle of the
// package holds already is an error.
void ClaimAssets(std::map<std::string, std::string>& owner, const std::vector<std::string>& picked,
                 const std::string& bundle) {
    for (const auto& a : picked) {
        auto [it, fresh] = owner.emplace(a, bundle);
        if (!fresh)
            throw BundleError("asset \"" + a + "\" is claimed by bundles \"" + it->second + "\" and \"" + bundle +
                              "\"");
    }
}

// The picked assets as the sources of the bundle's file, each with its type name; adds their entries to the
// manifest data.
std::vector<BundleFile::Source> AddAssets(const PackageRun& run, const BundleSpec& b,
                                          const std::vector<std::string>& picked, ManifestData& data) {
    std::vector<BundleFile::Source> sources;
    for (const auto& a : picked) {
        auto type = run.d.types.find(Lower(Extension(a)));
        const std::string typeName = run.p.rawFiles ? "RawFile" : (type == run.d.types.end() ? "Binary" : type->second);
        sources.push_back({a, typeName, run.options.assetFolder / a});
        const auto bytes = BundleFileIO::Read(run.options.assetFolder / a, ~0ull);
        if (!bytes) throw BundleError("cannot read " + (run.options.assetFolder / a).string());
        data.assets.push_back({a, b.name, typeName, HashStream::Sha256Hex(*bytes)});
    }
    return sources;
}

// Writes the bundle's file at `building`: the one raw file as it is, or the bundle format after the package's
// prefix. Gives the extension that the file's final name takes.
std::string WriteBundleFile(const PackageRun& run, const BundleSpec& b, const std::vector<std::string>& picked,
                            const std::vector<BundleFile::Source>& sources, const fs::path& building) {
    if (run.p.rawFiles) {
        CopyFileAtomic(sources[0].file, building, run.temp);
        std::string extension = Extension(picked[0]);
        if (FileNameRules::CheckFileName("x" + extension).Failed()) extension.clear();
        return extension;
    }
    BundleFile::Write(building, Prefix(b.name, run.p.prefixSize), sources);
    return ".bundle";
}

// Packs one bundle into the package folder, under a name made of the bundle's and its content's hash; adds its
// assets to the manifest data and gives its manifest entry.
BundleInfo PackBundle(const PackageRun& run, const BundleSpec& b, const std::vector<std::string>& picked,
                      ManifestData& data) {
    const fs::path building = run.temp / (Sanitize(b.name) + ".building");
    const std::vector<BundleFile::Source> sources = AddAssets(run, b, picked, data);
    const std::string extension = WriteBundleFile(run, b, picked, sources, building);
    const auto digest = HashStream::OfFile(building, run.p.prefixSize);
    BundleInfo info;
    info.name = b.name;
    info.fileName = Sanitize(b.name) + "_" + digest.sha256.substr(0, 16) + extension;
    info.size = digest.size;
    info.crc = digest.crc32;
    info.sha256 = digest.sha256;
    info.tags = b.tags;
    info.dependencies = b.dependencies;
    std::error_code ec;
    fs::rename(building, run.outDir / info.fileName, ec);
    if (ec) throw BundleError("cannot write " + (run.outDir / info.fileName).string() + ": " + ec.message());
    run.report.written.push_back(run.outDir / info.fileName);
    return info;
}

// The manifest's text, its hash and its signature, under the package version's file names.
ManifestFiles SignManifest(const PackageManifest& manifest, const PackageSpec& p, const std::string& privateKeyPem) {
    const std::string manifestBytes = manifest.ToJson();
    const std::string hash = PackageManifest::HashText(manifestBytes);
    const std::string signature = ManifestSignature::Sign(privateKeyPem, manifestBytes) + "\n";
    return {{FileNameRules::ManifestFileName(p.name, p.version), FileNameRules::HashFileName(p.name, p.version),
             FileNameRules::SignatureFileName(p.name, p.version)},
            {manifestBytes, hash, signature}};
}

// Writes the manifest's three files into `dir`: the signature, then the hash, then the manifest.
void WriteManifestFiles(const fs::path& dir, const ManifestFiles& files, const fs::path& temp, Report& report) {
    for (int i = 2; i >= 0; --i) {
        BundleFileIO::WriteAtomic(dir / files.names[i], files.contents[i], temp);
        report.written.push_back(dir / files.names[i]);
    }
}

// Copies the bundles that carry one of the package's built-in tags into the app package's folder `appDir`; gives
// the list of what it copied.
json CopyBuiltinBundles(const PackageRun& run, const PackageManifest& manifest, const fs::path& appDir) {
    json files = json::array();
    for (const BundleInfo& b : manifest.Bundles()) {
        if (!b.HasAnyTag(run.p.buildinTags)) continue;
        const fs::path to = appDir / FileNameRules::StoredName(b.fileName, run.p.appendFileExtension);
        CopyFileAtomic(run.outDir / b.fileName, to, run.temp);
        run.report.written.push_back(to);
        files.push_back({{"bundle", b.name}, {"file", b.fileName}, {"size", b.size}, {"sha256", b.sha256}});
    }
    return files;
}

// The app package's built-in copy of the package: its folder emptied of an older copy, the built-in bundles, the
// manifest files, the list of built-in files, and the public key beside the platforms' folders.
void WriteAppCopy(const PackageRun& run, const PackageManifest& manifest, const ManifestFiles& manifestFiles,
                  const std::string& publicKey) {
    const fs::path appDir = run.options.appFolder / "Bundles" / run.d.platform / run.p.name;
    std::error_code ec;
    fs::create_directories(appDir, ec);
    for (const auto& entry : fs::directory_iterator(appDir, ec))  // a rebuild replaces the old copy
        if (entry.is_regular_file()) fs::remove(entry.path(), ec);
    const json files = CopyBuiltinBundles(run, manifest, appDir);
    WriteManifestFiles(appDir, manifestFiles, run.temp, run.report);
    const json list = {{"format", 1}, {"package", run.p.name}, {"version", run.p.version}, {"files", files}};
    BundleFileIO::WriteAtomic(appDir / BuildinFileSystem::kListFileName, list.dump(1) + "\n", run.temp);
    run.report.written.push_back(appDir / BuildinFileSystem::kListFileName);
    const fs::path keyFile = run.options.appFolder / "Bundles" / BundlePacker::kPublicKeyFileName;
    BundleFileIO::WriteAtomic(keyFile, publicKey, run.temp);
}

// Packs one package: its bundles, its signed manifest, and its built-in copy when there is an app folder.
void PackPackage(const Description& d, const PackageSpec& p, const Options& options, const std::string& publicKey,
                 const std::vector<std::string>& all, Report& report) {
    const fs::path outDir = options.outFolder / "Bundles" / d.platform / p.name;
    PackageRun run{d, p, options, report, outDir, outDir / ".pack-temp"};
    std::error_code ec;
    fs::create_directories(run.temp, ec);
    if (ec) throw BundleError("cannot create " + run.temp.string() + ": " + ec.message());

    ManifestData data;
    data.package = p.name;
    data.version = p.version;
    data.bundleOffset = p.prefixSize;
    data.rawFiles = p.rawFiles;
    std::map<std::string, std::string> owner;  // asset -> bundle
    for (const BundleSpec& b : p.bundles) {
        const std::vector<std::string> picked = PickAssets(p, b, all);
        ClaimAssets(owner, picked, b.name);
        BundleInfo info = PackBundle(run, b, picked, data);
        data.bundles.push_back(std::move(info));
    }

    PackageManifest manifest(std::move(data));  // validates names, dependencies, ...
    const ManifestFiles files = SignManifest(manifest, p, options.privateKeyPem);
    WriteManifestFiles(outDir, files, run.temp, report);
    if (!options.appFolder.empty()) WriteAppCopy(run, manifest, files, publicKey);
    fs::remove_all(run.temp, ec);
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
    const std::vector<std::string> all = ListAssets(options.assetFolder);
    for (const PackageSpec& p : d.packages) PackPackage(d, p, options, publicKey, all, report);
    if (!options.appFolder.empty()) report.written.push_back(options.appFolder / "Bundles" / kPublicKeyFileName);
    return report;
}

}  // namespace Engine::Bundles
