#include "Engine/HotCode/HotCodeError.h"

namespace Engine::HotCode {

const char* ToString(EHotCodeError kind) {
    switch (kind) {
        case EHotCodeError::InvalidName: return "InvalidName";
        case EHotCodeError::DigestMismatch: return "DigestMismatch";
        case EHotCodeError::NotSharedObject: return "NotSharedObject";
        case EHotCodeError::MissingDependency: return "MissingDependency";
        case EHotCodeError::LinksToDisk: return "LinksToDisk";
        case EHotCodeError::MemoryFile: return "MemoryFile";
        case EHotCodeError::OpenFailed: return "OpenFailed";
        case EHotCodeError::NoDescription: return "NoDescription";
        case EHotCodeError::BadDescription: return "BadDescription";
        case EHotCodeError::TypeConflict: return "TypeConflict";
        case EHotCodeError::AlreadyLoadedOther: return "AlreadyLoadedOther";
    }
    return "Unknown";
}

}  // namespace Engine::HotCode
