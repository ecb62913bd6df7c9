/*
 * Turns a failure kind into a short fixed text; each result is a string literal, so the pointer
 * stays valid for the whole run and must not be freed.
 */
#include "Engine/Bundles/BundleResult.h"

namespace Engine::Bundles {

const char* BundleFailureName(EBundleFailure kind) {
    switch (kind) {
        case EBundleFailure::None: return "none";
        case EBundleFailure::Refused: return "refused";
        case EBundleFailure::Signature: return "signature";
        case EBundleFailure::Io: return "I/O";
        case EBundleFailure::Format: return "format";
        case EBundleFailure::Missing: return "missing";
        case EBundleFailure::Network: return "network";
        case EBundleFailure::HttpStatus: return "HTTP status";
        case EBundleFailure::Size: return "size";
        case EBundleFailure::Hash: return "hash";
        case EBundleFailure::Cancelled: return "cancelled";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

}  // namespace Engine::Bundles
