#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace Engine::Bundles {

class IBundleFileOpener;
class IRemoteServices;

// Describes one file system of a package for its initialisation:
// - editor: the simulated build of the package (a packed package folder: bundle files under their file
//   names and the manifest files of its versions);
// - built-in: the package's files inside the app package,
//   Application::StreamingAssetsPath() + "/Bundles/<platform>/<package>/";
// - cache: the package's cache in the data folder, Application::PersistentDataPath() +
//   "/Bundles/<platform>/<package>/", fed from the content network through a remote-address service.
// Each may carry a bundle-file opener. Options by name: "APPEND_FILE_EXTENSION" (built-in and cache: files
// keep their extension) and "COPY_BUILDIN_PACKAGE_MANIFEST" (built-in: the shipped manifest is copied into
// the cache at initialisation).
class FileSystemParameters {
public:
    enum class EKind { Editor, Buildin, Cache };

    static FileSystemParameters CreateDefaultEditorFileSystemParameters(std::filesystem::path simulateBuildRoot,
                                                                        std::shared_ptr<IBundleFileOpener> opener = nullptr);
    static FileSystemParameters CreateDefaultBuildinFileSystemParameters(std::shared_ptr<IBundleFileOpener> opener = nullptr);
    static FileSystemParameters CreateDefaultCacheFileSystemParameters(std::shared_ptr<IRemoteServices> remoteServices,
                                                                       std::shared_ptr<IBundleFileOpener> opener = nullptr);

    // Sets an option by name. Throws BundleError for a name this file system does not know.
    void AddParameter(const std::string& name, bool value);
    bool Option(const std::string& name) const;

    EKind Kind() const { return m_Kind; }
    const std::filesystem::path& Root() const { return m_Root; }  // the editor file system's root
    const std::shared_ptr<IRemoteServices>& RemoteServices() const { return m_Remote; }
    const std::shared_ptr<IBundleFileOpener>& Opener() const { return m_Opener; }

private:
    explicit FileSystemParameters(EKind kind) : m_Kind(kind) {}
    EKind m_Kind;
    std::filesystem::path m_Root;
    std::shared_ptr<IRemoteServices> m_Remote;
    std::shared_ptr<IBundleFileOpener> m_Opener;
    std::map<std::string, bool> m_Options;
};

}  // namespace Engine::Bundles
