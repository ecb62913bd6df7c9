/*
 * Builds the description of one file system through three factories, each of which fixes the kind
 * and fills only the fields that kind uses. The kind then decides which options AddParameter
 * accepts, so it has to be settled before the first option is set.
 */
#include "Engine/Bundles/FileSystemParameters.h"

#include "Engine/Bundles/BundleTypes.h"

namespace Engine::Bundles {

FileSystemParameters FileSystemParameters::CreateDefaultEditorFileSystemParameters(
    std::filesystem::path simulateBuildRoot, std::shared_ptr<IBundleFileOpener> opener) {
    FileSystemParameters p(EKind::Editor);
    p.m_Root = std::move(simulateBuildRoot);
    p.m_Opener = std::move(opener);
    return p;
}

FileSystemParameters FileSystemParameters::CreateDefaultBuildinFileSystemParameters(
    std::shared_ptr<IBundleFileOpener> opener) {
    FileSystemParameters p(EKind::Buildin);
    p.m_Opener = std::move(opener);
    return p;
}

FileSystemParameters FileSystemParameters::CreateDefaultCacheFileSystemParameters(
    std::shared_ptr<IRemoteServices> remoteServices, std::shared_ptr<IBundleFileOpener> opener) {
    FileSystemParameters p(EKind::Cache);
    p.m_Remote = std::move(remoteServices);
    p.m_Opener = std::move(opener);
    return p;
}

// The kind limits the names: an editor file system refuses both options, and a cache one takes
// only kOptionAppendFileExtension. The check ignores `value`, so even setting an unknown option to
// false throws.
void FileSystemParameters::AddParameter(const std::string& name, bool value) {
    const bool known = (name == kOptionAppendFileExtension && m_Kind != EKind::Editor) ||
                       (name == kOptionCopyBuildinPackageManifest && m_Kind == EKind::Buildin);
    if (!known) throw BundleError("this file system has no option \"" + name + "\"");
    m_Options[name] = value;
}

// An option never set reads as false, and so does an unknown name: only AddParameter throws.
bool FileSystemParameters::Option(const std::string& name) const {
    auto it = m_Options.find(name);
    return it != m_Options.end() && it->second;
}

}  // namespace Engine::Bundles
