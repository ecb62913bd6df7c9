/*
 * Computes the platform's root folders once, then turns relative resource names into full paths or
 * URLs by probing for the file. The constructor runs InitResourcePath, so the stored roots are
 * empty until Instance() or InitResourcePath has run. GetResourceFullPath joins the two TryGet
 * probes and prefers the data folder over the app package. In an Android player the package files
 * sit inside an archive, so those look-ups and reads go through KEngineAndroidPlugin, while other
 * platforms use the file system and ReadAllBytes.
 */
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/KResourceModule.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/KEngineAndroidPlugin.h"
#include "Engine/Application.h"

namespace ZK::Game {

namespace fs = std::filesystem;
using Engine::Application;
using Engine::RuntimePlatform;
using ZK::FW::Log;

namespace {

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool IsAndroidPlayer() { return Application::Platform() == RuntimePlatform::Android && !Application::IsEditor(); }

// The error_code overload makes an unreadable or malformed path answer false instead of throwing;
// a folder also answers false.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

// Escapes what may not stand in a URI: everything but the unreserved and reserved characters.
std::string EscapeUriString(const std::string& text) {
    // "%" is not in this list, so text that is already escaped gets escaped again: "a b%20"
    // becomes "a%20b%2520".
    static const std::string kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken unsigned so that c >> 4 stays within 0 to 15 and can index kHex; each byte
    // of a multi-byte character gets its own "%XX".
    for (unsigned char c : text) {
        if (kAllowed.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The casts keep bytes above 127 within the range std::tolower accepts; a negative char would be
// undefined behaviour.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

KResourceModule::KResourceModule() {
    InitResourcePath();
    if (Application::IsDebugBuild()) {
        Log::Info("ResourceManager ApplicationPath: {0}", ApplicationPath());
        Log::Info("ResourceManager ProductPathWithProtocol: {0}", ProductPathWithProtocol());
        Log::Info("ResourceManager ProductPathWithoutProtocol: {0}", ProductPath());
        Log::Info("ResourceManager DocumentResourcesPath: {0}", DocumentPathWithProtocol);
        Log::Info(std::string(80, '='));
    }
}

KResourceModule& KResourceModule::Instance(bool isSimulateGameUpdate) {
    (void)isSimulateGameUpdate;
    static std::unique_ptr<KResourceModule> instance;
    // Created on first use without a lock, which relies on main-thread callers. The constructor is
    // private, hence reset(new ...) rather than make_unique.
    if (!instance) {
        simulateGameUpdate = false;
        instance.reset(new KResourceModule());
    }
    return *instance;
}

void KResourceModule::InitResourcePath() {
    s_BundlesPathRelative = BundlesDirName() + "/" + GetBuildPlatformName() + "/";
    DocumentPathWithProtocol = GetFileProtocol() + DocumentPath();
    const std::string protocol = GetFileProtocol();
    // Each root exists in two forms: a URL with the protocol and a plain path for file calls. Both
    // end in "/", because the look-ups append the relative name directly.
    switch (Application::Platform()) {
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::WindowsPlayer:
        case RuntimePlatform::WindowsEditor: {
            std::string s = Slashes(Application::StreamingAssetsPath());
            s_ApplicationPath = protocol + Application::DataPath();
            s_ProductPathWithProtocol = protocol + s + "/";
            s_ProductPath = s + "/";
            break;
        }
        case RuntimePlatform::Android:
            s_ApplicationPath = "jar:" + protocol + Application::DataPath() + "!/assets";
            s_ProductPathWithProtocol = s_ApplicationPath + "/";
            s_ProductPath = Application::DataPath() + "!/assets/";
            break;
        case RuntimePlatform::IPhonePlayer:
            // Only the URL form is escaped. The plain path below keeps its raw characters, since
            // file calls would look for a literal "%20".
            s_ApplicationPath = EscapeUriString(protocol + Application::StreamingAssetsPath());
            s_ProductPathWithProtocol = s_ApplicationPath + "/";
            s_ProductPath = Application::StreamingAssetsPath() + "/";
            break;
        default:
            break;
    }
}

std::optional<std::string> KResourceModule::EditorActiveBuildTarget() {
    if (!Application::IsEditor()) return std::nullopt;
    if (Application::IsPlaying() && s_EditorActiveBuildTarget) return s_EditorActiveBuildTarget;
    // The build target lives in the editor's own module, which this player never loads: nothing to read, and
    // nothing is cached.
    return std::nullopt;
}

std::string KResourceModule::GetBuildPlatformName() {
    if (Application::IsEditor()) {
        std::optional<std::string> target = EditorActiveBuildTarget();
        // Without a known target the editor answers Windows, whatever system it runs on.
        if (target) {
            if (*target == "StandaloneOSX") return PlatformName_Mac;
            if (*target == "Android") return PlatformName_Android;
            if (*target == "iOS") return PlatformName_iOS;
        }
        return PlatformName_Windows;
    }
    switch (Application::Platform()) {
        case RuntimePlatform::Android:
            return PlatformName_Android;
        case RuntimePlatform::IPhonePlayer:
            return PlatformName_iOS;
        case RuntimePlatform::OSXPlayer:
            return PlatformName_Mac;
        default:
            return PlatformName_Windows;
    }
}

std::string KResourceModule::GetFileProtocol() {
    RuntimePlatform p = Application::Platform();
    if (p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::WindowsPlayer) return "file:///";
    return "file://";
}

std::string KResourceModule::GetAppDataPath() { return Application::PersistentDataPath(); }

// Resolved against the current working directory, so the answer changes if that does.
std::string KResourceModule::EditorProductFullPath() { return fs::absolute(ProductRelPath()).string(); }

std::string KResourceModule::EditorToolsFullPath() { return fs::absolute(ToolsPath()).string(); }

bool KResourceModule::TryGetDocumentResourceUrl(const std::string& url, bool withFileProtocol, std::string& newUrl) {
    // newUrl is filled before the test, so it holds the candidate location even when the answer is
    // false. The test itself uses the plain path, because a URL cannot be opened as a file.
    newUrl = (withFileProtocol ? DocumentPathWithProtocol : DocumentPath()) + url;
    return FileExists(DocumentPath() + url);
}

bool KResourceModule::TryGetInAppStreamingUrl(const std::string& url, bool withFileProtocol, std::string& newUrl) {
    newUrl = (withFileProtocol ? ProductPathWithProtocol() : ProductPath()) + url;
    // The plugin takes the name relative to the package's assets, not the full location built
    // above.
    if (IsAndroidPlayer()) return ZK::FW::KEngineAndroidPlugin::IsAssetExists(url);
    if (!FileExists(ProductPath() + url)) return false;
    // A spelling mismatch is only logged; the file still counts as found.
    if (Application::IsEditor() && !FileExistsWithDifferentCase(ProductPath() + url))
        Log::Error("[大小写敏感]发现一个资源 {0}，大小写出现问题，在Windows可以读取，手机不行，请改表修改！", url);
    return true;
}

// On a file system that ignores case, "Icon.PNG" opens a file stored as "icon.png". Listing the
// folder reveals the stored spelling, and comparing that with the request gives false here.
bool KResourceModule::FileExistsWithDifferentCase(const std::string& filePath) {
    if (!FileExists(filePath)) return false;
    size_t cut = filePath.find_last_of("/\\");
    std::string directory = cut == std::string::npos ? std::string() : filePath.substr(0, cut);
    std::string fileTitle = cut == std::string::npos ? filePath : filePath.substr(cut + 1);
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory.empty() ? fs::path(".") : fs::path(directory), ec)) {
        std::string name = entry.path().filename().string();
        if (EqualsIgnoreCase(name, fileTitle)) files.push_back(directory.empty() ? name : directory + "/" + name);
    }
    // Directory iteration has no defined order; sorting makes the choice repeatable when several
    // names differ only in case.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        Log::Error("FileExistsWithDifferentCase files is null, filePath {0}, directory: {1}, fileTitle: {2}", filePath,
                   directory, fileTitle);
        return false;
    }
    // Both sides are normalised because the listed name was rebuilt with "/", while the request
    // may contain "\".
    return Slashes(files.front()) == Slashes(filePath);
}

KResourceModule::GetResourceFullPathType KResourceModule::GetResourceFullPath(const std::string& url,
                                                                              bool withFileProtocol,
                                                                              std::optional<std::string>& fullPath,
                                                                              bool containDocFiles) {
    // An empty name is logged but not rejected. Outside an Android player both probes then test at
    // most a folder, so the result is Invalid.
    if (url.empty()) Log::Error("尝试获取一个空的资源路径！");
    std::string docUrl;
    bool hasDocUrl = false;
    // containDocFiles matters only while UseDocFiles is off; with its default of true the data
    // folder is always searched.
    if (UseDocFiles || containDocFiles) hasDocUrl = TryGetDocumentResourceUrl(url, withFileProtocol, docUrl);
    std::string inAppUrl;
    // An Android player gets the "jar:" URL even when the caller asked for no protocol. This probe
    // runs even after a data-folder hit, so the editor's spelling check still covers the package
    // copy.
    bool hasInAppUrl = TryGetInAppStreamingUrl(url, withFileProtocol || IsAndroidPlayer(), inAppUrl);
    if (hasDocUrl) {
        if (Application::IsEditor()) Log::Warning("[Use PersistentDataPath] {0}", docUrl);
        fullPath = docUrl;
        return GetResourceFullPathType::InDocument;
    }
    if (hasInAppUrl) {
        fullPath = inAppUrl;
        return GetResourceFullPathType::InApp;
    }
    Log::Warning("[Not Found] StreamingAssetsPath Url Resource: {0}", url);
    fullPath.reset();
    return GetResourceFullPathType::Invalid;
}

// Despite the false flag this still returns a data-folder copy while UseDocFiles is on.
std::string KResourceModule::GetResourceFullPath(const std::string& filename) {
    std::optional<std::string> fullPath;
    GetResourceFullPath(filename, false, fullPath, false);
    return fullPath.value_or("");
}

bool KResourceModule::IsStreamingAssetsExists(const std::string& path) {
    if (IsAndroidPlayer()) return ZK::FW::KEngineAndroidPlugin::IsAssetExists(path);
    // Joining with fs::path inserts "\" on Windows, so the result is turned back to forward
    // slashes.
    return FileExists(Slashes((fs::path(Application::StreamingAssetsPath()) / path).string()));
}

std::vector<uint8_t> KResourceModule::LoadSyncFromStreamingAssets(const std::string& path) {
    // Checked first so that an absent file raises this runtime_error on every platform, not the
    // filesystem_error of ReadAllBytes.
    if (!IsStreamingAssetsExists(path)) throw std::runtime_error("Not exist StreamingAssets path: " + path);
    if (IsAndroidPlayer()) return ZK::FW::KEngineAndroidPlugin::GetAssetBytes(path);
    return ReadAllBytes(Slashes((fs::path(Application::StreamingAssetsPath()) / path).string()));
}

std::vector<uint8_t> KResourceModule::ReadAllBytes(const std::string& resPath) {
    bool exists = FileExists(resPath);
    if (!exists) Log::Error("ReadAllBytes file not found: {0}", resPath);
    std::ifstream in;
    if (exists) in.open(resPath, std::ios::binary);
    // A file that exists but cannot be opened is reported with the same error code as an absent
    // one, though without the log line.
    if (!exists || !in)
        throw fs::filesystem_error("Could not find file", fs::path(resPath),
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg answers -1 on failure, which would become a huge size when cast for the vector below.
    if (length < 0)
        throw fs::filesystem_error("cannot read the file", fs::path(resPath),
                                   std::make_error_code(std::errc::io_error));
    // An empty file gives an empty vector; the loop is then skipped and no error is raised.
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    size_t done = 0;
    // A read may deliver fewer bytes than asked: go on until the whole length is in.
    while (done < bytes.size()) {
        in.read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(bytes.size() - done));
        std::streamsize got = in.gcount();
        // No progress means the file shrank after its length was taken or the read failed; without
        // this exit the loop would never end.
        if (got <= 0)
            throw fs::filesystem_error("the file ended before its length was read", fs::path(resPath),
                                       std::make_error_code(std::errc::io_error));
        done += static_cast<size_t>(got);
    }
    return bytes;
}

}  // namespace ZK::Game
