// Util: whole-file reads and writes, deletes and folder copies.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "Engine/FileWrite.h"
#include "FrameworkAOT/Utility/Util.h"
#include "FrameworkAOT/Utility/UtilInternal.h"

namespace Norvane {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A failed stream open need not set errno, so ENOENT stands in when it is 0.
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot open " + path.string());
    std::ostringstream content;
    // For an empty file this inserts nothing and sets the failbit of `content`; that is harmless
    // because only `in` is tested, and the result is "".
    content << in.rdbuf();
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + path.string());
    return content.str();
}

void WriteAll(const fs::path& path, const void* data, size_t size) { Engine::WriteFileAtomically(path, data, size); }

}  // namespace

using UtilDetail::FromUtf16;
using UtilDetail::FromUtf32;

std::string Util::GetFileText(const std::string& path) {
    std::string bytes = ReadAll(path);
    // Comparing with an explicit length keeps the zero bytes inside the UTF-32 marks; a file
    // shorter than the mark just does not match.
    auto starts = [&](std::string_view bom) { return bytes.compare(0, bom.size(), bom) == 0; };
    using namespace std::string_view_literals;
    if (starts("\xEF\xBB\xBF"sv)) return bytes.substr(3);
    // Must come before the UTF-16 test, because FF FE 00 00 also begins with the UTF-16 mark FF
    // FE.
    if (starts("\xFF\xFE\x00\x00"sv)) return FromUtf32(std::string_view(bytes).substr(4), false);
    if (starts("\x00\x00\xFE\xFF"sv)) return FromUtf32(std::string_view(bytes).substr(4), true);
    if (starts("\xFF\xFE"sv)) return FromUtf16(std::string_view(bytes).substr(2), false);
    if (starts("\xFE\xFF"sv)) return FromUtf16(std::string_view(bytes).substr(2), true);
    // Without a mark the bytes are returned as they are, with no check that they are valid UTF-8.
    return bytes;
}

int64_t Util::fileSize(const std::string& file) { return static_cast<int64_t>(fs::file_size(file)); }

void Util::EnsureHaveDir(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    // A bare name such as "a.txt" is refused here, and so by WriteFile and WriteTextFile as well;
    // "./a.txt" is accepted.
    if (folder.empty()) throw std::invalid_argument("EnsureHaveDir: the path " + path + " has no folder part");
    if (!fs::exists(folder)) fs::create_directories(folder);
}

void Util::WriteFile(const std::string& path, const Bytes& bytes, bool compress) {
    EnsureHaveDir(path);
    if (compress) {
        Bytes packed = Zip(bytes);
        WriteAll(path, packed.data(), packed.size());
    } else {
        WriteAll(path, bytes.data(), bytes.size());
    }
}

void Util::WriteTextFile(const std::string& path, const std::string& content, bool compress) {
    EnsureHaveDir(path);
    if (compress) {
        Bytes packed = Zip(std::string_view(content));
        WriteAll(path, packed.data(), packed.size());
    } else {
        WriteAll(path, content.data(), content.size());
    }
}

void Util::DeleteFile(const std::string& path) {
    // symlink_status does not follow links, so a link is removed itself and its target stays. A
    // missing path or a folder is left alone without an error.
    if (fs::is_regular_file(fs::symlink_status(path)) || fs::is_symlink(fs::symlink_status(path))) fs::remove(path);
}

void Util::DeleteDir(const std::string& path) {
    // A link to a folder is not a folder by this test, so neither the link nor the contents behind
    // it are deleted.
    if (fs::is_directory(fs::symlink_status(path))) fs::remove_all(path);
}

void Util::DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName,
                         const std::optional<std::vector<std::string>>& ignores, bool addMD5Extension) {
    fs::path source(sourceDirName);
    if (!fs::is_directory(source))
        throw DirectoryNotFoundException("Source directory does not exist or could not be found: " + sourceDirName);
    fs::path dest(destDirName);
    if (!fs::exists(dest)) fs::create_directories(dest);
    // Subfolders are gathered first and copied after the files of this level, once the directory
    // iterator is finished.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.is_directory()) {
            // Folders get here before the ignore test, so `ignores` applies to file names only.
            folders.push_back(entry.path());
            continue;
        }
        std::string name = entry.path().filename().string();
        bool skip = false;
        if (ignores)
            for (const auto& ignore : *ignores)
                if (name.find(ignore) != std::string::npos) skip = true;
        if (skip) continue;
        if (!addMD5Extension) {
            fs::copy_file(entry.path(), dest / name, fs::copy_options::overwrite_existing);
            continue;
        }
        std::string m = md5file(entry.path().string());
        fs::path target = dest / (name + "." + m);
        // An existing target is hashed again rather than trusted by its name, so a damaged copy is
        // replaced. Copies of earlier contents carry other digests in their names and stay in the
        // folder.
        if (!fs::exists(target) || md5file(target.string()) != m)
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
    for (const auto& folder : folders)
        DirectoryCopy(folder.string(), (dest / folder.filename()).string(), ignores, addMD5Extension);
}

bool Util::IsIgnoreFile(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    // A path ending in "/" has an empty file name, hence the first test. Only the last part is
    // checked for the dot: ".git/config" is not ignored by this rule.
    if (!name.empty() && name[0] == '.') return true;
    // These match anywhere, not just at the end: "a.meta.txt" and "x.rbx" are ignored too.
    for (const char* part : {".idea", ".meta", ".vscode", ".rb", ".iml"})
        if (path.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace Norvane
