/*
 * Turns an error kind into its enumerator's name, as constant text that callers need not free.
 */
#include "Engine/UI/UIError.h"

namespace Engine::UI {

const char* ToString(UIErrorKind kind) {
    switch (kind) {
        case UIErrorKind::MissingDescription: return "MissingDescription";
        case UIErrorKind::BadDescription: return "BadDescription";
        case UIErrorKind::UnknownPackage: return "UnknownPackage";
        case UIErrorKind::UnknownItem: return "UnknownItem";
        case UIErrorKind::IndexOutOfRange: return "IndexOutOfRange";
        case UIErrorKind::WrongKind: return "WrongKind";
        case UIErrorKind::NoToolkit: return "NoToolkit";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

}  // namespace Engine::UI
