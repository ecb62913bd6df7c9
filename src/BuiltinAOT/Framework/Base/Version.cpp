/*
 * Forwards both version queries to one shared helper that can be replaced at run time; installing
 * null brings back the empty text and 0.
 */
#include "BuiltinAOT/Framework/Base/Version.h"

namespace ZK::FW {

std::shared_ptr<Version::IVersionHelper> Version::s_VersionHelper;

std::string Version::GameVersion() { return s_VersionHelper ? s_VersionHelper->GameVersion() : std::string(); }

int Version::InternalGameVersion() { return s_VersionHelper ? s_VersionHelper->InternalGameVersion() : 0; }

void Version::SetVersionHelper(std::shared_ptr<IVersionHelper> versionHelper) {
    s_VersionHelper = std::move(versionHelper);
}

}  // namespace ZK::FW
