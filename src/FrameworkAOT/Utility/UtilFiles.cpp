// Util: gzip and zip, digests and the name hash, whole-file reads and writes, folder copies, native transforms.
#include <fcntl.h>
#include <unistd.h>

#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "Engine/Digest.h"
#include "Engine/Gzip.h"
#include "Engine/FileWrite.h"
#include "FrameworkAOT/Utility/NativeLuaLibrary.h"
#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

namespace fs = std::filesystem;

// ---- gzip and MD5: the Engine layer's implementations ----

Bytes GzipCompress(const uint8_t* data, size_t size) { return Engine::Gzip::Compress(std::span(data, size)); }

// Inflates every gzip member of `data` in turn.
Bytes GzipDecompress(const Bytes& data) { return Engine::Gzip::Decompress(data); }

// Collects bytes over one or more Update calls and gives the digest as hex text. The callers here
// use a fresh object for each digest and call Hex once, after the last Update.
class Md5 {
public:
    void Update(const void* data, size_t size) {
        m_Digest.Update(std::span(static_cast<const uint8_t*>(data), size));
    }
    std::string Hex() { return m_Digest.FinalHex(); }

private:
    Engine::Digest m_Digest{Engine::Digest::Algorithm::Md5};
};

// Both directions of the mapping that MD5Path records: text to digest, and digest back to text.
// The one mutex guards both maps, so take it for either. Nothing removes entries, so the maps grow
// with each new text for the life of the process.
struct Md5Caches {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> cachedMD5;
    std::unordered_map<std::string, std::string> md5ToPath;
};

// A function-local static is built on the first call, and the language makes that construction
// thread-safe; the mutex inside is needed only for the maps.
Md5Caches& Caches() {
    static Md5Caches caches;
    return caches;
}

// ---- zip ----

// An archive being written to a temporary file beside its target. It is discarded exactly once, by the
// destructor, unless Commit() wrote it whole and renamed it over the target; every failure throws once and
// leaves nothing under the target name that was not there before.
class ZipWriter {
public:
    explicit ZipWriter(const std::string& target) : m_Target(target) {
        fs::path t(target);
        // For the target "out/a.zip" the temporary name is "out/.a.zip.zip-<pid>-<address>". The
        // process id separates processes and the object's address separates writers alive at the
        // same time in one process.
        std::string stem = t.filename().string();
        fs::path folder = t.parent_path();
        // A name of our own beside the target (same file system, so the rename is atomic).
        m_Temp = (folder / ("." + stem + ".zip-" + std::to_string(::getpid()) + "-" +
                            std::to_string(reinterpret_cast<uintptr_t>(this))))
                     .string();
        int error = 0;
        m_Archive = zip_open(m_Temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_Archive) {
            // With no archive handle to ask, the reason has to be built from the bare error code.
            // It is copied into a string before zip_error_fini releases the text.
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            std::string reason = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw std::runtime_error("cannot create the zip archive " + target + ": " + reason);
        }
    }
    // Runs on success and failure alike. After a successful zip_close m_Archive is null, so only a
    // still open archive is discarded; the temporary file is removed unless Commit finished. The
    // error_code overload keeps fs::remove from throwing out of the destructor.
    ~ZipWriter() {
        if (m_Archive) zip_discard(m_Archive);
        if (!m_Committed) {
            std::error_code ec;
            fs::remove(m_Temp, ec);
        }
    }
    // A copy would hold the same archive handle and temporary name, and both destructors would
    // release them.
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds the file at `path` under `name`; its bytes are read when the archive is written.
    void AddFile(const fs::path& path, const std::string& name, bool level6, time_t mtime) {
        // Start 0 and length 0 select the whole file. Since the bytes are read in Commit, the file
        // must stay in place and unchanged until then.
        zip_source_t* source = zip_source_file(m_Archive, path.c_str(), 0, 0);
        if (!source) Fail("cannot read " + path.string());
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing. On
        // success the archive owns the source, so it must not be freed here afterwards.
        zip_int64_t index = zip_file_add(m_Archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);  // not taken by the archive when adding failed
            Fail("cannot add " + name);
        }
        if (level6 && zip_set_file_compression(m_Archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0)
            Fail("cannot set the compression of " + name);
        // A time of 0 means none was given, and the entry's time is left to libzip.
        if (mtime && zip_file_set_mtime(m_Archive, static_cast<zip_uint64_t>(index), mtime, 0) != 0)
            Fail("cannot set the time of " + name);
    }

    // Call it once, after the last AddFile. The steps are ordered so that the target is touched
    // only after zip_close has written the whole temporary file.
    void Commit() {
        if (zip_close(m_Archive) != 0) Fail("cannot write the zip archive " + m_Target);  // still ours to discard
        // A successful zip_close has freed the handle; without this reset the destructor would
        // discard it a second time.
        m_Archive = nullptr;
        std::error_code ec;
        if (!fs::exists(m_Temp, ec)) {
            // libzip writes no file for an archive without entries; neither is one left under the target name.
            fs::remove(m_Target, ec);
            // There is no temporary file to clean up in this case, so the destructor has nothing
            // left to do.
            m_Committed = true;
            return;
        }
        // The rename replaces an existing target in one step. If it fails, m_Committed stays false
        // and the destructor removes the temporary file.
        fs::rename(m_Temp, m_Target, ec);
        if (ec) throw std::system_error(ec, "cannot write the zip archive " + m_Target);
        m_Committed = true;
    }

private:
    // Reads the error text from the open archive, so it may be called only while m_Archive is
    // still valid, that is, before or at a failed zip_close.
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

// Compares the files themselves rather than their spelling, so a relative and an absolute path to
// one file match. A file that does not exist, such as a target packed for the first time, matches
// nothing.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Depth-first walk that adds files only, so an empty folder leaves no entry. `root` stays the same
// through the recursion because entry names are relative to it, while `folder` moves down; `now`
// gives all entries one common time.
void ZipWalk(ZipWriter& archive, const fs::path& root, const fs::path& folder, const fs::path& zipFile, time_t now) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory()) {
            ZipWalk(archive, root, entry.path(), zipFile, now);
            continue;
        }
        std::string path = entry.path().string();
        // The test covers the full path, including the folder being packed: below
        // "/out/release.zip.d" every file would be left out.
        if (path.find("release.zip") != std::string::npos || path.find("develop.zip") != std::string::npos) continue;
        if (SameFile(entry.path(), zipFile)) continue;
        archive.AddFile(entry.path(), EntryName(root, entry.path()), true, now);
    }
}

// ---- text encodings ----

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    // Reads two bytes without a bounds check; callers make sure that i + 1 is inside the text. The
    // bytes 41 00 give 0x0041 in little-endian order.
    auto unit = [&](size_t i) -> uint32_t {
        auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
        return bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0;
    };
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        // A high surrogate is joined only with a low one right after it. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low surrogate; the loop's own step skips the high one.
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    // An odd byte at the end cannot form a unit and is shown as one U+FFFD.
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string FromUtf32(std::string_view bytes, bool bigEndian) {
    std::string out;
    size_t i = 0;
    for (; i + 3 < bytes.size(); i += 4) {
        // Unsigned 32-bit elements keep the shift by 24 within range for bytes of 0x80 and above.
        uint32_t b[4];
        for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(bytes[i + k]);
        AppendUtf8(out, bigEndian ? (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
                                  : (b[3] << 24) | (b[2] << 16) | (b[1] << 8) | b[0]);
    }
    // One to three bytes left over give a single U+FFFD.
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

// ASCII bytes of a UTF-8 text: every other character becomes '?' (two for one outside the basic plane).
Bytes AsciiBytes(std::string_view s) {
    Bytes out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // Takes the sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is
        // 3, 11110xxx is 4. Anything else, such as a stray continuation byte, gives 0 and counts
        // as invalid.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = n > 0 && i + n <= s.size();
        for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        // Only one byte is consumed, so decoding resumes at the next one. A text ending in the cut
        // sequence E2 82 therefore gives two '?'.
        if (!valid) {
            out.push_back('?');
            ++i;
        } else if (n == 1) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back('?');
            if (n == 4) out.push_back('?');
            i += n;
        }
    }
    return out;
}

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

using Transform = unsigned char* (*)(const unsigned char*, int, int*);

// Runs a native function on a private copy of the input. Its output length decides the outcome:
// positive means a new buffer of that size, zero means no change, negative means failure. The
// returned buffer belongs to this function and is released with free, on the failing paths too.
Bytes RunTransform(const char* name, const Bytes& content) {
    if (content.empty()) return content;
    // The native side takes the length as an int, so a larger size would not survive the cast
    // below.
    if (content.size() > static_cast<size_t>(INT32_MAX))
        throw std::length_error(std::string(name) + ": the input is too long");
    auto transform = reinterpret_cast<Transform>(NativeLuaLibrary::Symbol(name));
    std::unique_ptr<unsigned char, void (*)(void*)> copy(static_cast<unsigned char*>(std::malloc(content.size())),
                                                         std::free);
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy.get(), content.data(), content.size());
    int outlen = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> result(
        transform(copy.get(), static_cast<int>(content.size()), &outlen), std::free);
    // The input copy is no longer needed and is released before the result is copied, so the three
    // buffers do not exist at once. The result must therefore not point into it.
    copy.reset();
    if (outlen > 0) {
        if (!result) throw std::runtime_error(std::string(name) + ": the native transform gave no buffer");
        return Bytes(result.get(), result.get() + outlen);
    }
    if (outlen == 0) return content;
    throw std::runtime_error(std::string(name) + ": the native transform failed");
}

}  // namespace

// ---- Compression ----

Bytes Util::Zip(std::string_view str) { return GzipCompress(reinterpret_cast<const uint8_t*>(str.data()), str.size()); }
Bytes Util::Zip(const Bytes& bytes) { return GzipCompress(bytes.data(), bytes.size()); }

std::string Util::Unzip(const Bytes& bytes) {
    Bytes plain = GzipDecompress(bytes);
    return std::string(plain.begin(), plain.end());
}

Bytes Util::UnzipBytes(const Bytes& bytes) { return GzipDecompress(bytes); }

void Util::CopyTo(std::istream& src, std::ostream& dest) {
    char buffer[4096];
    while (true) {
        src.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the failbit, yet its bytes still count.
        // For 10000 bytes the loop writes 4096, 4096 and 1808, then stops at a count of 0.
        std::streamsize n = src.gcount();
        if (n <= 0) break;
        dest.write(buffer, n);
        if (!dest) throw std::runtime_error("CopyTo: the destination cannot be written");
    }
    // Reaching the end also sets the failbit, so only the badbit marks a real read error.
    if (src.bad()) throw std::runtime_error("CopyTo: the source cannot be read");
}

void Util::ZipFolder(const std::string& targetDir, const std::string& zipFile) {
    fs::path root(targetDir);
    if (!fs::is_directory(root))
        throw fs::filesystem_error("ZipFolder: not a folder", root, std::make_error_code(std::errc::not_a_directory));
    ZipWriter archive(zipFile);
    // If the walk throws, Commit is not reached and the writer's destructor drops the unfinished
    // archive.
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
        // The full path goes to IsIgnoreFile, so a match in `source` itself leaves out everything.
        // The old target is skipped so that an archive inside the folder does not pack its
        // predecessor.
        if (IsIgnoreFile(entry.path().string()) || SameFile(entry.path(), target)) continue;
        // Unlike ZipFolder, this sets neither a compression level nor a time on the entry.
        archive.AddFile(entry.path(), EntryName(root, entry.path()), false, 0);
    }
    archive.Commit();
}

// ---- Digests ----

std::string Util::md5(std::string_view source) {
    Md5 m;
    m.Update(source.data(), source.size());
    return m.Hex();
}

std::string Util::md5ForBytes(const Bytes& data) {
    Md5 m;
    m.Update(data.data(), data.size());
    std::string hex = m.Hex();
    // Pads with leading zeros to 32 digits, the length of an MD5 in hex; a digest of that length
    // stays as it is.
    if (hex.size() < 32) hex.insert(0, 32 - hex.size(), '0');
    return hex;
}

// The lock is not held while hashing. Two threads may then compute the same digest, which is
// harmless: emplace keeps the first entry and both results are equal.
std::string Util::MD5Path(const std::string& source) {
    Md5Caches& c = Caches();
    {
        std::lock_guard lock(c.mutex);
        auto it = c.cachedMD5.find(source);
        if (it != c.cachedMD5.end()) return it->second;
    }
    std::string digest = md5(source);
    std::lock_guard lock(c.mutex);
    c.cachedMD5.emplace(source, digest);
    c.md5ToPath.emplace(digest, source);
    return digest;
}

// Only digests produced by MD5Path in this process can be turned back; md5 and md5file record
// nothing.
std::string Util::MD5ToPath(const std::string& md5) {
    Md5Caches& c = Caches();
    std::lock_guard lock(c.mutex);
    auto it = c.md5ToPath.find(md5);
    return it == c.md5ToPath.end() ? md5 : it->second;
}

std::string Util::md5file(const std::string& file) {
    try {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), file);
        // Closes the descriptor on every way out, including a throw from the read loop.
        std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { ::close(*f); });
        Md5 m;
        std::unique_ptr<char[]> buffer(new char[1 << 20]);
        while (true) {
            ssize_t n = ::read(fd, buffer.get(), 1 << 20);
            if (n < 0) {
                // A signal interrupted the read before any data arrived, so it is simply tried
                // again.
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), file);
            }
            // Zero marks the end of the file; an empty file gives the MD5 of no bytes.
            if (n == 0) break;
            m.Update(buffer.get(), static_cast<size_t>(n));
        }
        return m.Hex();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
    }
}

// The arithmetic is unsigned so that overflow wraps. The order of the mixing steps is part of the
// result: changing it changes every hash and with it the lengths NameBytes gives.
int32_t Util::ComputeHash(const Bytes& data) {
    uint32_t h = 2166136261u;
    for (uint8_t b : data) h = (h ^ b) * 16777619u;
    h += h << 13;
    // The signed cast makes the shift copy the sign bit: 0x80000000 becomes 0xFF000000, where an
    // unsigned shift would give 0x01000000.
    h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 7);
    h += h << 3;
    h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 17);
    h += h << 5;
    return static_cast<int32_t>(h);
}

// Takes the file name without folder and last extension ("ui/icon.png" gives "icon"), passes its
// ASCII form through Escape, and keeps a prefix whose length comes from the hash of those bytes.
// With hash 10 and 4 bytes, 10 % 4 = 2 bytes remain. Failures of Escape reach the caller.
Bytes Util::NameBytes(const std::string& name) {
    std::string_view file(name);
    size_t slash = file.rfind('/');
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    Bytes e = Escape(AsciiBytes(file));
    int32_t h = ComputeHash(e);
    if (h < 0) h = static_cast<int32_t>(0u - static_cast<uint32_t>(h));  // the most negative value stays negative
    // The empty case avoids a division by zero. Otherwise the remainder is below the size, so the
    // full array is never returned for a non-empty name, and a remainder of 0 gives an empty
    // result.
    int64_t count = e.empty() ? h : h % static_cast<int64_t>(e.size());
    if (count <= 0) return {};
    if (count >= static_cast<int64_t>(e.size())) return e;
    return Bytes(e.begin(), e.begin() + count);
}

// ---- Files and folders ----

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

// ---- Native transforms ----

Bytes Util::Escape(const Bytes& content) { return RunTransform("escape", content); }
Bytes Util::Strip(const Bytes& content) { return RunTransform("strip", content); }

}  // namespace Norvane
