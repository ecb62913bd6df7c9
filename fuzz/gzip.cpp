// The gzip helpers: any bytes inflated (every member in turn); what inflates is deflated and must come back.
#include <cstdlib>
#include <stdexcept>

#include "FrameworkAOT/Utility/Util.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Norvane::Bytes input(data, data + size);
    Norvane::Bytes plain;
    try {
        plain = Norvane::Util::UnzipBytes(input);
    } catch (const std::runtime_error&) {
        plain = input;
    }
    if (plain.size() > (1u << 20)) plain.resize(1u << 20);
    Norvane::Bytes packed = Norvane::Util::Zip(plain);
    if (Norvane::Util::UnzipBytes(packed) != plain) std::abort();  // a round trip that changes the bytes
    return 0;
}
