/*
 * Compresses and decompresses gzip data from a byte range or an input stream to an output stream.
 * Each operation builds a short-lived GzipWriter or GzipReader whose output passes through
 * WriteOut, which turns a failed write into an exception; the catch blocks of the public methods
 * turn exceptions into false. Compression notes the output position first, finishes the member and
 * then goes back to stamp its header. The stream operations share m_CachedBytes, so two of them
 * must not overlap on one helper.
 */
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultZipHelper.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Engine/Gzip.h"

namespace ZK::Game {
namespace {


// The signs are tested before the casts, since a negative int would become a huge size_t. With 10
// bytes, offset 4 and length 6 pass, while length 7 gives 11 and is refused.
bool RangeIsValid(std::span<const uint8_t> bytes, int offset, int length) {
    return offset >= 0 && length >= 0 && static_cast<size_t>(offset) + static_cast<size_t>(length) <= bytes.size();
}

void WriteOut(std::ostream& out, const unsigned char* data, size_t size) {
    if (size == 0) return;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("write failed");
}

// The Engine layer's gzip over an output stream.
Engine::Gzip::Output To(std::ostream& out) {
    // The stream is captured by reference, so it must outlive the writer or reader that holds this
    // function.
    return [&out](const uint8_t* data, size_t size) { WriteOut(out, data, size); };
}

class GzipWriter {
public:
    explicit GzipWriter(std::ostream& out) : m_Writer(To(out)) {}
    void Write(const uint8_t* data, size_t size) { m_Writer.Write(std::span(data, size)); }
    void Finish() { m_Writer.Finish(); }

private:
    Engine::Gzip::Writer m_Writer;
};

// Reads gzip members (one or more, back to back) and writes what they hold to `out`.
class GzipReader {
public:
    explicit GzipReader(std::ostream& out) : m_Reader(To(out)) {}
    // Feeds the next piece of compressed input; false on data that is not a valid gzip stream.
    bool Feed(const uint8_t* data, size_t size) {
        try {
            m_Reader.Feed(std::span(data, size));
            return true;
        } catch (const std::runtime_error&) {
            // WriteOut throws this type too, so a failed write that surfaces here also answers
            // false.
            return false;
        }
    }
    // True when the input ended exactly after a complete member (or there was no input at all).
    bool Complete() const { return m_Reader.Complete(); }

private:
    Engine::Gzip::Reader m_Reader;
};

// Sets the header's modification-time field, four bytes from where this output began.
void ProcessHeader(std::ostream& out, std::streampos begin) {
    if (begin == std::streampos(-1)) return;  // not seekable: the header stays as written
    std::streampos end = out.tellp();
    if (end == std::streampos(-1) || end - begin < 8) return;
    static const char kStamp[4] = {0x19, static_cast<char>(0x86), 0x02, 0x20};
    out.seekp(begin + std::streamoff(4));
    out.write(kStamp, 4);
    out.seekp(end);
    if (!out) throw std::runtime_error("header rewrite failed");
}

// As a destructor it runs on early returns and exceptions too, so no data of one operation stays
// in the shared buffer.
struct ClearOnExit {
    std::vector<uint8_t>& bytes;
    ~ClearOnExit() { std::fill(bytes.begin(), bytes.end(), uint8_t{0}); }
};

}  // namespace

DefaultZipHelper::DefaultZipHelper() : m_CachedBytes(CachedBytesLength) {}

bool DefaultZipHelper::Compress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& compressedStream) {
    if (!RangeIsValid(bytes, offset, length)) return false;
    try {
        // Taken before the writer exists, because the output may already hold data: if it starts
        // at 100, the stamp goes to bytes 104 to 107.
        std::streampos begin = compressedStream.tellp();
        {
            GzipWriter writer(compressedStream);
            writer.Write(bytes.data() + offset, static_cast<size_t>(length));
            writer.Finish();
        }
        ProcessHeader(compressedStream, begin);
        return static_cast<bool>(compressedStream);
    } catch (...) {
        return false;
    }
}

bool DefaultZipHelper::Compress(std::istream& stream, std::ostream& compressedStream) {
    ClearOnExit clear{m_CachedBytes};
    try {
        std::streampos begin = compressedStream.tellp();
        {
            GzipWriter writer(compressedStream);
            for (;;) {
                stream.read(reinterpret_cast<char*>(m_CachedBytes.data()), CachedBytesLength);
                // The count decides, not the stream state, because a short last read also sets
                // failbit. An input of 10000 bytes arrives as 4096, 4096, 1808 and then 0.
                std::streamsize got = stream.gcount();
                if (got <= 0) break;
                writer.Write(m_CachedBytes.data(), static_cast<size_t>(got));
            }
            // Only bad() means a read error here; fail() is also true after a normal end of input.
            if (stream.bad()) return false;
            writer.Finish();
        }
        ProcessHeader(compressedStream, begin);
        return static_cast<bool>(compressedStream);
    } catch (...) {
        return false;
    }
}

bool DefaultZipHelper::Decompress(std::span<const uint8_t> bytes, int offset, int length,
                                  std::ostream& decompressedStream) {
    if (!RangeIsValid(bytes, offset, length)) return false;
    try {
        GzipReader reader(decompressedStream);
        if (!reader.Feed(bytes.data() + offset, static_cast<size_t>(length))) return false;
        // Input cut off in the middle of a member can feed without error, so completeness is asked
        // separately.
        return reader.Complete();
    } catch (...) {
        return false;
    }
}

bool DefaultZipHelper::Decompress(std::istream& stream, std::ostream& decompressedStream) {
    ClearOnExit clear{m_CachedBytes};
    try {
        GzipReader reader(decompressedStream);
        for (;;) {
            stream.read(reinterpret_cast<char*>(m_CachedBytes.data()), CachedBytesLength);
            std::streamsize got = stream.gcount();
            if (got <= 0) break;
            if (!reader.Feed(m_CachedBytes.data(), static_cast<size_t>(got))) return false;
        }
        if (stream.bad()) return false;
        return reader.Complete();
    } catch (...) {
        return false;
    }
}

}  // namespace ZK::Game
