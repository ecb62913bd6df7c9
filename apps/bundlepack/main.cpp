// bundlepack: the bundle packer.
//   bundlepack build --description FILE --assets DIR --out DIR [--app DIR] (--key FILE | --key-env NAME)
//   bundlepack keygen --private FILE --public FILE
// The private key comes from a PEM file or from an environment variable holding the PEM text.
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/ManifestSignature.h"

using namespace Engine::Bundles;

namespace {
// Bad usage returns 2, which callers can tell from 1, the code for a build or key failure reported
// by the catch block in main.
int Usage() {
    std::cerr << "usage: bundlepack build --description FILE --assets DIR --out DIR [--app DIR]"
                 " (--key FILE | --key-env NAME)\n"
                 "       bundlepack keygen --private FILE --public FILE\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    std::string description, assets, out, app, keyFile, keyEnv, privateOut, publicOut;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes one value, so an option at the end of the line is a usage error: for
        // "build --out", argc is 3 and i + 1 reaches it at i = 2.
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (arg == "--description") description = value;
        else if (arg == "--assets") assets = value;
        else if (arg == "--out") out = value;
        else if (arg == "--app") app = value;
        else if (arg == "--key") keyFile = value;
        else if (arg == "--key-env") keyEnv = value;
        else if (arg == "--private") privateOut = value;
        else if (arg == "--public") publicOut = value;
        else return Usage();
    }
    try {
        if (command == "keygen") {
            if (privateOut.empty() || publicOut.empty()) return Usage();
            const auto pair = ManifestSignature::GenerateKeyPair();
            // The old mask is put back right after the private key is written, so the public key
            // gets the caller's usual permissions. Appending "." keeps the folder argument from
            // being empty: "key.pem" has an empty parent path and gives ".", while "keys/key.pem"
            // gives "keys/.".
            const mode_t old = ::umask(077);  // the private key is readable by its owner only
            BundleFileIO::WriteAtomic(privateOut, pair.privateKeyPem, std::filesystem::path(privateOut).parent_path() / ".");
            ::umask(old);
            BundleFileIO::WriteAtomic(publicOut, pair.publicKeyPem, std::filesystem::path(publicOut).parent_path() / ".");
            std::cout << "wrote " << privateOut << " and " << publicOut << "\n";
            return 0;
        }
        // The two empty() results are equal when both key sources are given or neither is, so this
        // comparison accepts exactly one of them.
        if (command != "build" || description.empty() || assets.empty() || out.empty() ||
            keyFile.empty() == keyEnv.empty())
            return Usage();
        std::string key;
        if (!keyFile.empty()) {
            auto text = BundleFileIO::Read(keyFile, 1 << 16);
            if (!text) throw BundleError("cannot read the key file " + keyFile);
            key = *text;
        } else {
            const char* value = std::getenv(keyEnv.c_str());
            // An unset variable (null) and one set to nothing are both refused here. The message
            // names the variable only, so no key text reaches the terminal.
            if (!value || !*value) throw BundleError("the environment variable " + keyEnv + " holds no key");
            key = value;
        }
        auto text = BundleFileIO::Read(description, 16 << 20);
        if (!text) throw BundleError("cannot read " + description);
        // The braces fill Options by position, so their order matters. The key passed is the PEM
        // text itself, whichever source it came from, and app stays empty when --app was not
        // given.
        const auto report = BundlePacker::Pack(BundlePacker::Description::FromJson(*text),
                                               BundlePacker::Options{assets, out, app, key});
        for (const auto& path : report.written) std::cout << path.string() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "bundlepack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
