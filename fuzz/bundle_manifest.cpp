// Fuzz target: manifests with their hash file and signature. The first byte picks the way in:
//   even: the input is a manifest, hashed and signed here, so every input reaches the parser behind real checks;
//   odd:  the input is "<manifest>\0<hash text>\0<signature text>", checked as a downloaded manifest is.
// Whatever is accepted must write back as JSON that parses to the same manifest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"

using namespace Engine::Bundles;

namespace {
const ManifestSignature::KeyPair& Keys() {
    static const ManifestSignature::KeyPair keys = ManifestSignature::GenerateKeyPair();
    return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool split = data[0] & 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string manifest, hash, signature;
    if (split) {
        const size_t a = input.find('\0');
        const size_t b = a == std::string_view::npos ? a : input.find('\0', a + 1);
        manifest = std::string(input.substr(0, a));
        if (a != std::string_view::npos) hash = std::string(input.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
        if (b != std::string_view::npos) signature = std::string(input.substr(b + 1));
    } else {
        manifest = std::string(input);
        hash = PackageManifest::HashText(manifest);
        signature = ManifestSignature::Sign(Keys().privateKeyPem, manifest);
    }
    try {
        const PackageManifest m = PackageManifest::Verify(manifest, hash, signature, Keys().publicKeyPem, "main", "1.0");
        const PackageManifest again = PackageManifest::Parse(m.ToJson(), "main", "1.0");
        if (again.ToJson() != m.ToJson()) __builtin_trap();
        for (const AssetInfo& a : m.Assets()) (void)m.BundlesOfLocation(a.location);
    } catch (const BundleError&) {
    }
    return 0;
}
