// Util: zip archives of folders.
#include <unistd.h>

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

namespace fs = std::filesystem;

// An archive being written to a temporary file beside its target. It is discarded exactly once, by the
// destructor, unless Commit() wrote it whole and renamed it over the target; every failure throws once and
// leaves nothing under the target name that was not there before.
class ZipWriter {
public:
    explicit ZipWriter(const std::string& target) : m_Target(target) {
        fs::path t(target);
        std::string stem = t.filename().string();
        fs::path folder = t.parent_path();
        // A name of our own beside the target (same file system, so the rename is atomic).
        m_Temp = (folder / ("." + stem + ".zip-" + std::to_string(::getpid()) + "-" +
                            std::to_string(reinterpret_cast<uintptr_t>(this))))
                     .string();
        int error = 0;
        m_Archive = zip_open(m_Temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_Archive) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            std::string reason = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw std::runtime_error("cannot create the zip archive " + target + ": " + reason);
        }
    }
    ~ZipWriter() {
        if (m_Archive) zip_discard(m_Archive);
        if (!m_Committed) {
            std::error_code ec;
            fs::remove(m_Temp, ec);
        }
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds the file at `path` under `name`; its bytes are read when the archive is written.
    void AddFile(const fs::path& path, const std::string& name, bool level6, time_t mtime) {
        zip_source_t* source = zip_source_file(m_Archive, path.c_str(), 0, 0);
        if (!source) Fail("cannot read " + path.string());
        zip_int64_t index = zip_file_add(m_Archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);  // not taken by the archive when adding failed
            Fail("cannot add " + name);
        }
        if (level6 && zip_set_file_compression(m_Archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0)
            Fail("cannot set the compression of " + name);
        if (mtime && zip_file_set_mtime(m_Archive, static_cast<zip_uint64_t>(index), mtime, 0) != 0)
            Fail("cannot set the time of " + name);
    }

    void Commit() {
        if (zip_close(m_Archive) != 0) Fail("cannot write the zip archive " + m_Target);  // still ours to discard
        m_Archive = nullptr;
        std::error_code ec;
        if (!fs::exists(m_Temp, ec)) {
            // libzip writes no file for an archive without entries; neither is one left under the target name.
            fs::remove(m_Target, ec);
            m_Committed = true;
            return;
        }
        fs::rename(m_Temp, m_Target, ec);
        if (ec) throw std::system_error(ec, "cannot write the zip archive " + m_Target);
        m_Committed = true;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error(what + ": " + zip_strerror(m_Archive));
    }

    std::string m_Target;
    std::string m_Temp;
    zip_t* m_Archive = nullptr;
    bool m_Committed = false;
};

// The entry name of `file` below `root`: its relative path with "/" separators.
std::string EntryName(const fs::path& root, const fs::path& file) { return file.lexically_relative(root).generic_string(); }

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

void ZipWalk(ZipWriter& archive, const fs::path& root, const fs::path& folder, const fs::path& zipFile, time_t now) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory()) {
            ZipWalk(archive, root, entry.path(), zipFile, now);
            continue;
        }
        std::string path = entry.path().string();
        if (path.find("release.zip") != std::string::npos || path.find("develop.zip") != std::string::npos) continue;
        if (SameFile(entry.path(), zipFile)) continue;
        archive.AddFile(entry.path(), EntryName(root, entry.path()), true, now);
    }
}

}  // namespace

void Util::ZipFolder(const std::string& targetDir, const std::string& zipFile) {
    fs::path root(targetDir);
    if (!fs::is_directory(root))
        throw fs::filesystem_error("ZipFolder: not a folder", root, std::make_error_code(std::errc::not_a_directory));
    ZipWriter archive(zipFile);
    ZipWalk(archive, root, root, fs::absolute(zipFile), std::time(nullptr));
    archive.Commit();
}

void Util::PackZip(const std::string& source, const std::string& target) {
    fs::path root(source);
    if (!fs::is_directory(root))
        throw fs::filesystem_error("PackZip: not a folder", root, std::make_error_code(std::errc::not_a_directory));
    ZipWriter archive(target);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        if (IsIgnoreFile(entry.path().string()) || SameFile(entry.path(), target)) continue;
        archive.AddFile(entry.path(), EntryName(root, entry.path()), false, 0);
    }
    archive.Commit();
}

}  // namespace Norvane
