#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Engine::Bundles {

// Builds bundles, signed manifests and hash files from a folder of assets and a build description, as a
// content-network tree and as the built-in copy for an app package.
class BundlePacker {
public:
    struct BundleSpec {
        std::string name;
        std::vector<std::string> assets;  // globs or exact paths relative to the asset folder
        std::vector<std::string> tags;
        std::vector<std::string> dependencies;
    };
    struct PackageSpec {
        std::string name;
        std::string version;
        uint64_t prefixSize = 0;        // opaque bytes written before the bundle data of every bundle file
        bool rawFiles = false;          // each bundle is one raw file, kept with its extension
        bool appendFileExtension = false;  // built-in copies keep their extension
        std::vector<std::string> buildinTags;  // bundles carrying one of these ship in the app package
        std::vector<BundleSpec> bundles;
    };
    struct Description {
        std::string platform;
        std::map<std::string, std::string> types;  // file extension (".txt") -> asset type name
        std::vector<PackageSpec> packages;
        // Parses and checks a build description. Throws BundleError with a clear text.
        static Description FromJson(const std::string& jsonText);
    };
    struct Options {
        std::filesystem::path assetFolder;
        std::filesystem::path outFolder;  // content network: <out>/Bundles/<platform>/<package>/<file>
        std::filesystem::path appFolder;  // app package assets (empty: none): <app>/Bundles/<platform>/<package>/
        std::string privateKeyPem;        // Ed25519 private key; the public key goes into the app package
    };
    struct Report {
        std::vector<std::filesystem::path> written;
    };

    static constexpr const char* kPublicKeyFileName = "ManifestPublicKey.pem";

    // Throws BundleError on a bad description, a missing asset, an asset claimed by two bundles, a bad key
    // or a write failure.
    static Report Pack(const Description& description, const Options& options);
};

}  // namespace Engine::Bundles
