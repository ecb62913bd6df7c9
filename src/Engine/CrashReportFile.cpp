/*
 * Turns crash data into report text and back, and puts a report on disk from inside a signal
 * handler. FormatIdentity builds the identity block ahead of time with ordinary strings,
 * WriteCrashReport copies that block between its own header lines and the stack, and
 * ParseCrashReport reads the result back. Escaping exists twice, in EscapeCrashValue and in
 * Out::Escaped, because the handler must not allocate. The two must stay in step, since
 * UnescapeCrashValue undoes both.
 */
#include "Engine/CrashReportFile.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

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

std::optional<ParsedCrashReport> ParseCrashReport(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line break still counts; start then moves past the text and the
        // loop ends.
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty() || lines[0] != kCrashReportMagic) return std::nullopt;
    ParsedCrashReport report;
    bool inStack = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        // Tested before the stack branch, because the closing line normally follows the frames and
        // would otherwise be stored as one. A text cut off earlier is still returned, with
        // complete left false.
        if (l == "end") {
            report.complete = true;
            break;
        }
        if (inStack) {
            report.stack.emplace_back(l);
            continue;
        }
        if (l == "stack:") {
            inStack = true;
            continue;
        }
        // The first separator splits the line, so "reason: a: b" gives the field reason the value
        // "a: b". A repeated name keeps its last value.
        size_t colon = l.find(": ");
        if (colon == std::string_view::npos) continue;
        report.fields[std::string(l.substr(0, colon))] = UnescapeCrashValue(l.substr(colon + 2));
    }
    return report;
}

// ---- The signal-safe writer: fixed buffers, write(2), no allocation ----

namespace {

struct Out {
    int fd;
    bool ok = true;
    void Raw(const char* s, size_t n) {
        // write may take only part of the bytes, so the loop goes on from where it stopped, and an
        // interrupted call is retried. After another error ok stays false and later calls write
        // nothing, which lets the caller check once at the end.
        while (ok && n > 0) {
            ssize_t w = ::write(fd, s, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                return;
            }
            s += w;
            n -= static_cast<size_t>(w);
        }
    }
    void Text(const char* s) { Raw(s, std::strlen(s)); }
    void Escaped(const char* s) {
        for (; *s; ++s) {
            if (*s == '\\') Raw("\\\\", 2);
            else if (*s == '\n') Raw("\\n", 2);
            else if (*s == '\r') Raw("\\r", 2);
            else Raw(s, 1);
        }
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
    size_t len = 0;
    const unsigned seq = g_Sequence.fetch_add(1);
    // The number buffer is shared: each Append copies the digits before the next Digits call
    // overwrites them. With folder "/d", time 1766700000, pid 4242 and a first report the path
    // becomes "/d/1766700000-4242-0".
    bool fits = Append(tmpPath, sizeof tmpPath, len, folder) && Append(tmpPath, sizeof tmpPath, len, "/") &&
                Append(tmpPath, sizeof tmpPath, len, Digits(static_cast<unsigned long long>(now.tv_sec), num)) &&
                Append(tmpPath, sizeof tmpPath, len, "-") &&
                Append(tmpPath, sizeof tmpPath, len, Digits(static_cast<unsigned long long>(::getpid()), num)) &&
                Append(tmpPath, sizeof tmpPath, len, "-") && Append(tmpPath, sizeof tmpPath, len, Digits(seq, num));
    if (!fits) return false;
    char finalPath[4096];
    std::memcpy(finalPath, tmpPath, len + 1);
    size_t finalLen = len;
    if (!Append(tmpPath, sizeof tmpPath, len, ".tmp") ||
        !Append(finalPath, sizeof finalPath, finalLen, kCrashReportExtension))
        return false;

    int fd = ::open(tmpPath, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    Out out{fd};
    out.Text(kCrashReportMagic);
    out.Text("\nkind: ");
    out.Text(kind);
    out.Text("\nreason: ");
    out.Escaped(reason ? reason : "");
    out.Text("\ntime: ");
    out.Text(Digits(static_cast<unsigned long long>(now.tv_sec), num));
    out.Text("\npid: ");
    out.Text(Digits(static_cast<unsigned long long>(::getpid()), num));
    out.Text("\n");
    // Written raw because FormatIdentity has already escaped the values; escaping again would also
    // destroy its line breaks.
    if (identity) out.Raw(identity, identityLength);
    out.Text("stack:\n");
    // This variant writes straight to the descriptor, whereas backtrace_symbols would allocate its
    // result.
    if (out.ok && frames && frameCount > 0) backtrace_symbols_fd(frames, frameCount, fd);
    out.Text("end\n");
    // The data is flushed before the rename, so the final name is not given to contents still
    // waiting to reach the disk.
    const bool ok = out.ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmpPath, finalPath) != 0) {
        ::unlink(tmpPath);
        return false;
    }
    return true;
}

}  // namespace Engine
