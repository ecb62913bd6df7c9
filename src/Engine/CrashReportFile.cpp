#include "Engine/CrashReportFile.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace Engine {

// The backslash itself is doubled so that text already holding a backslash and an n does not come
// back as a line break.
std::string EscapeCrashValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string UnescapeCrashValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has no partner and is kept. Before a character other than n
        // or r the backslash is dropped, which also turns a doubled one back into one.
        if (value[i] == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::string FormatIdentity(const CrashIdentity& identity) {
    std::string out;
    // Only the value is escaped, so a name must hold neither a line break nor a colon followed by
    // a space.
    auto line = [&](std::string_view name, std::string_view value) {
        out.append(name).append(": ").append(EscapeCrashValue(value)).append("\n");
    };
    line("app_id", identity.appId);
    line("channel", identity.channel);
    line("version", identity.version);
    line("user_id", identity.userId);
    line("device_model", identity.deviceModel);
    line("debug", identity.debug ? "1" : "0");
    for (const auto& [key, value] : identity.sceneData) line("scene." + key, value);
    return out;
}

std::optional<ParsedCrashReport> ParseCrashReport(std::string_view text, std::string* error) {
    auto refuse = [&](std::string why) -> std::optional<ParsedCrashReport> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (text.size() > kMaxCrashReportBytes)
        return refuse("larger than " + std::to_string(kMaxCrashReportBytes) + " bytes");
    // One line at a time: the next line starts at `start`; a last line without a line feed counts too.
    size_t start = 0;
    auto next = [&](std::string_view& line) {
        if (start >= text.size()) return false;
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(start, end - start);
        start = end + 1;
        return true;
    };
    std::string_view l;
    if (!next(l) || l != kCrashReportMagic)
        return refuse(std::string("not starting with \"") + kCrashReportMagic + "\"");
    ParsedCrashReport report;
    bool inStack = false;
    size_t named = 0;
    while (next(l)) {
        if (l == "end") {
            report.complete = true;
            break;
        }
        if (inStack) {
            if (report.stack.size() == kMaxCrashReportStackLines)
                return refuse("more than " + std::to_string(kMaxCrashReportStackLines) + " stack lines");
            report.stack.emplace_back(l);
            continue;
        }
        if (l == "stack:") {
            inStack = true;
            continue;
        }
        size_t colon = l.find(": ");
        if (colon == std::string_view::npos) continue;
        if (++named > kMaxCrashReportFields)
            return refuse("more than " + std::to_string(kMaxCrashReportFields) + " named lines");
        report.fields[std::string(l.substr(0, colon))] = UnescapeCrashValue(l.substr(colon + 2));
    }
    return report;
}

// ---- The signal-safe writer: fixed buffers, write(2), no allocation ----

namespace {

struct Out {
    int fd;
    bool ok = true;
    size_t written = 0;
    void Raw(const char* s, size_t n) {
        while (ok && n > 0) {
            ssize_t w = ::write(fd, s, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                return;
            }
            s += w;
            n -= static_cast<size_t>(w);
            written += static_cast<size_t>(w);
        }
    }
    void Text(const char* s) { Raw(s, std::strlen(s)); }
    // `n` bytes of `s` with "\\", "\n" and "\r" escapes, written in runs.
    void Escaped(const char* s, size_t n) {
        size_t run = 0;
        for (size_t i = 0; i < n; ++i) {
            const char* escape = s[i] == '\\' ? "\\\\" : s[i] == '\n' ? "\\n" : s[i] == '\r' ? "\\r" : nullptr;
            if (!escape) continue;
            Raw(s + run, i - run);
            Raw(escape, 2);
            run = i + 1;
        }
        Raw(s + run, n - run);
    }
};

// Decimal digits of `v` into `buf` (at least 21 bytes); gives the terminated text.
char* Digits(unsigned long long v, char* buf) {
    char tmp[24];
    int n = 0;
    // Digits come out lowest first, so 407 is stored as 7, 0, 4 and then reversed. The do loop
    // makes zero give "0".
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    buf[n] = '\0';
    return buf;
}

// Appends `s` to the path buffer; false when it does not fit.
bool Append(char* path, size_t cap, size_t& len, const char* s) {
    size_t n = std::strlen(s);
    // The extra byte is for the terminator. On failure path and length are unchanged.
    if (len + n + 1 > cap) return false;
    std::memcpy(path + len, s, n);
    len += n;
    path[len] = '\0';
    return true;
}

// Keeps the names of reports apart when one process writes several in the same second; atomic
// because handlers may run on several threads at once.
std::atomic<unsigned> g_Sequence{0};

}  // namespace

bool WriteCrashReport(const char* folder, const char* kind, const char* reason, const char* identity,
                      size_t identityLength, void* const* frames, int frameCount) {
    if (!folder || !*folder) return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char num[24];
    char tmpPath[4096];
    char finalPath[4096];
    // A new file of our own: never one that is there already, never through a link. A name taken (a leftover of
    // an earlier process with the same id) moves on to the next sequence number.
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        size_t len = 0;
        const unsigned seq = g_Sequence.fetch_add(1);
        bool fits = Append(tmpPath, sizeof tmpPath, len, folder) && Append(tmpPath, sizeof tmpPath, len, "/") &&
                    Append(tmpPath, sizeof tmpPath, len, Digits(static_cast<unsigned long long>(now.tv_sec), num)) &&
                    Append(tmpPath, sizeof tmpPath, len, "-") &&
                    Append(tmpPath, sizeof tmpPath, len, Digits(static_cast<unsigned long long>(::getpid()), num)) &&
                    Append(tmpPath, sizeof tmpPath, len, "-") && Append(tmpPath, sizeof tmpPath, len, Digits(seq, num));
        if (!fits) return false;
        std::memcpy(finalPath, tmpPath, len + 1);
        size_t finalLen = len;
        if (!Append(tmpPath, sizeof tmpPath, len, kCrashReportTempExtension) ||
            !Append(finalPath, sizeof finalPath, finalLen, kCrashReportExtension))
            return false;
        fd = ::open(tmpPath, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    // The reason is cut to its bound, on a character's first byte, and marked as cut.
    size_t reasonLength = reason ? std::strlen(reason) : 0;
    const bool reasonCut = reasonLength > kMaxCrashReasonBytes;
    if (reasonCut) {
        reasonLength = kMaxCrashReasonBytes;
        while (reasonLength > 0 && (static_cast<unsigned char>(reason[reasonLength]) & 0xC0) == 0x80) --reasonLength;
    }
    // The identity is cut to its bound after a whole line.
    if (identity && identityLength > kMaxCrashIdentityBytes) {
        size_t cut = kMaxCrashIdentityBytes;
        while (cut > 0 && identity[cut - 1] != '\n') --cut;
        identityLength = cut;
    }

    Out out{fd};
    out.Text(kCrashReportMagic);
    out.Text("\nkind: ");
    out.Text(kind);
    out.Text("\nreason: ");
    if (reason) out.Escaped(reason, reasonLength);
    if (reasonCut) out.Text("\xE2\x80\xA6");
    out.Text("\ntime: ");
    out.Text(Digits(static_cast<unsigned long long>(now.tv_sec), num));
    out.Text("\npid: ");
    out.Text(Digits(static_cast<unsigned long long>(::getpid()), num));
    out.Text("\n");
    if (identity) out.Raw(identity, identityLength);
    out.Text("stack:\n");
    // One frame at a time, as long as the report stays within its bound with the closing line; a frame that
    // would pass it is taken back and the frames after it are left out.
    static constexpr size_t kEndLength = 4;  // "end\n"
    const int maxFrames = static_cast<int>(kMaxCrashReportStackLines);
    for (int i = 0; out.ok && frames && i < frameCount && i < maxFrames; ++i) {
        const off_t before = static_cast<off_t>(out.written);
        backtrace_symbols_fd(frames + i, 1, fd);
        const off_t after = ::lseek(fd, 0, SEEK_CUR);
        if (after < 0) {
            out.ok = false;
            break;
        }
        if (static_cast<size_t>(after) + kEndLength > kMaxCrashReportBytes) {
            out.ok = ::ftruncate(fd, before) == 0 && ::lseek(fd, before, SEEK_SET) == before;
            break;
        }
        out.written = static_cast<size_t>(after);
    }
    out.Text("end\n");
    const bool ok = out.ok && out.written <= kMaxCrashReportBytes && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmpPath, finalPath) != 0) {
        ::unlink(tmpPath);
        return false;
    }
    return true;
}

}  // namespace Engine
