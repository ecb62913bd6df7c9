#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Bundles/BundleResult.h"

namespace Engine::Bundles {

struct BundleInfo {
    std::string name;                       // logical name, used by dependencies, assets and downloaders
    std::string fileName;                   // file name on the content network (one path component)
    uint64_t size = 0;                      // bytes of the whole file, prefix included
    uint32_t crc = 0;                       // CRC-32 of the bundle bytes after the prefix
    std::string sha256;                     // lowercase hex of the whole file
    std::vector<std::string> tags;
    std::vector<std::string> dependencies;  // names of bundles this one needs

    bool HasTag(std::string_view tag) const;
    bool HasAnyTag(const std::vector<std::string>& wanted) const;
};

struct AssetInfo {
    std::string location;  // e.g. "Assets/UI/Login.prefab"
    std::string bundle;    // name of the bundle that holds it
    std::string type;      // type name of the asset, e.g. "TextAsset"
    std::string sha256;    // lowercase hex of the asset's bytes ("" in manifests written before assets had one)
};

// Everything a manifest says, before validation.
struct ManifestData {
    std::string package;
    std::string version;
    uint64_t bundleOffset = 0;  // bytes before the bundle data in every bundle file of the package
    bool rawFiles = false;      // the package's files are raw files (one asset each), not bundle containers
    std::vector<BundleInfo> bundles;
    std::vector<AssetInfo> assets;
};

// A validated manifest of one package version. Construction validates everything and throws BundleError
// with a clear text: names, file names (never a path), sizes, hashes, unknown or cyclic dependencies,
// duplicate names and asset locations.
class PackageManifest {
public:
    static constexpr int kFormat = 1;

    explicit PackageManifest(ManifestData data);

    // Parses manifest JSON and refuses a manifest of another package or version than the one asked for.
    static PackageManifest Parse(std::string_view json, const std::string& expectedPackage,
                                 const std::string& expectedVersion);
    // Checks the hash file text against the manifest bytes and the signature with the public key, then
    // parses. The first check that failed, by kind: Format for a hash file that is not a SHA-256 in
    // lowercase hex and for a manifest that does not parse or is of another package or version, Hash when
    // the manifest's SHA-256 is not the hash file's, Signature when the signature or the key is wrong.
    static BundleValue<PackageManifest> Check(std::string_view manifestBytes, std::string_view hashText,
                                              std::string_view signatureText, const std::string& publicKeyPem,
                                              const std::string& expectedPackage, const std::string& expectedVersion);
    // Check, throwing BundleError with the reason of the check that failed.
    static PackageManifest Verify(std::string_view manifestBytes, std::string_view hashText,
                                  std::string_view signatureText, const std::string& publicKeyPem,
                                  const std::string& expectedPackage, const std::string& expectedVersion);
    // The hash file text for manifest bytes.
    static std::string HashText(std::string_view manifestBytes);

    // The asset type of a prefab: the system's scene object.
    static constexpr const char* kSceneObjectType = "SceneObject";

    std::string ToJson() const;

    const std::string& Package() const { return m_Data.package; }
    const std::string& Version() const { return m_Data.version; }
    uint64_t BundleOffset() const { return m_Data.bundleOffset; }
    bool RawFiles() const { return m_Data.rawFiles; }
    const std::vector<BundleInfo>& Bundles() const { return m_Data.bundles; }
    const std::vector<AssetInfo>& Assets() const { return m_Data.assets; }

    const BundleInfo* FindBundle(std::string_view name) const;
    const AssetInfo* FindAsset(std::string_view location) const;
    // The bundles a location needs: its dependencies (transitively, each before the bundles that need it)
    // and then its own bundle. Empty for an unknown location.
    std::vector<const BundleInfo*> BundlesOfLocation(std::string_view location) const;

private:
    ManifestData m_Data;
    std::map<std::string, size_t, std::less<>> m_BundleIndex;
    std::map<std::string, size_t, std::less<>> m_AssetIndex;
};

}  // namespace Engine::Bundles
