#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultZipHelper.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ZK::Game {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // gzip wrapper, 32 KiB window

bool RangeIsValid(std::span<const uint8_t> bytes, int offset, int length) {
    return offset >= 0 && length >= 0 && static_cast<size_t>(offset) + static_cast<size_t>(length) <= bytes.size();
}

void WriteOut(std::ostream& out, const unsigned char* data, size_t size) {
    if (size == 0) return;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("write failed");
}

// A gzip member written to `out` as input is fed in.
class GzipWriter {
public:
    explicit GzipWriter(std::ostream& out) : m_Out(out) {
        std::memset(&m_Stream, 0, sizeof(m_Stream));
        if (deflateInit2(&m_Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        m_Open = true;
    }
    ~GzipWriter() {
        if (m_Open) deflateEnd(&m_Stream);
    }
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void Write(const uint8_t* data, size_t size) {
        m_Stream.next_in = const_cast<Bytef*>(data);
        m_Stream.avail_in = static_cast<uInt>(size);
        Pump(Z_NO_FLUSH);
    }
    // Writes what is left and the trailer; the output stream stays open.
    void Finish() {
        m_Stream.next_in = nullptr;
        m_Stream.avail_in = 0;
        Pump(Z_FINISH);
    }

private:
    void Pump(int flush) {
        for (;;) {
            m_Stream.next_out = m_Buffer.data();
            m_Stream.avail_out = static_cast<uInt>(m_Buffer.size());
            int rc = deflate(&m_Stream, flush);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            WriteOut(m_Out, m_Buffer.data(), m_Buffer.size() - m_Stream.avail_out);
            if (flush == Z_FINISH) {
                if (rc == Z_STREAM_END) return;
            } else if (m_Stream.avail_in == 0 && m_Stream.avail_out != 0) {
                return;
            }
        }
    }

    std::ostream& m_Out;
    z_stream m_Stream;
    bool m_Open = false;
    std::array<unsigned char, 4096> m_Buffer{};
};

// Reads gzip members (one or more, back to back) and writes what they hold to `out`.
class GzipReader {
public:
    explicit GzipReader(std::ostream& out) : m_Out(out) {
        std::memset(&m_Stream, 0, sizeof(m_Stream));
        if (inflateInit2(&m_Stream, kGzipWindowBits) != Z_OK) throw std::runtime_error("inflateInit2 failed");
        m_Open = true;
    }
    ~GzipReader() {
        if (m_Open) inflateEnd(&m_Stream);
    }
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    // Feeds the next piece of compressed input; false on data that is not a valid gzip stream.
    bool Feed(const uint8_t* data, size_t size) {
        m_Stream.next_in = const_cast<Bytef*>(data);
        m_Stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            if (m_MemberDone) {
                if (m_Stream.avail_in == 0) return true;
                // More input after a complete member: it must be another member.
                if (inflateReset(&m_Stream) != Z_OK) return false;
                m_MemberDone = false;
            }
            if (m_Stream.avail_in == 0 && !m_OutputPending) return true;
            m_Started = true;
            m_Stream.next_out = m_Buffer.data();
            m_Stream.avail_out = static_cast<uInt>(m_Buffer.size());
            int rc = inflate(&m_Stream, Z_NO_FLUSH);
            WriteOut(m_Out, m_Buffer.data(), m_Buffer.size() - m_Stream.avail_out);
            m_OutputPending = m_Stream.avail_out == 0;
            if (rc == Z_STREAM_END) {
                m_MemberDone = true;
                m_OutputPending = false;
            } else if (rc == Z_BUF_ERROR) {
                if (m_Stream.avail_in != 0) return false;
                m_OutputPending = false;  // nothing more without more input
                return true;
            } else if (rc != Z_OK) {
                return false;
            }
        }
    }
    // True when the input ended exactly after a complete member (or there was no input at all).
    bool Complete() const { return m_MemberDone || !m_Started; }

private:
    std::ostream& m_Out;
    z_stream m_Stream;
    bool m_Open = false;
    bool m_Started = false;
    bool m_MemberDone = false;
    bool m_OutputPending = false;
    std::array<unsigned char, 4096> m_Buffer{};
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

struct ClearOnExit {
    std::vector<uint8_t>& bytes;
    ~ClearOnExit() { std::fill(bytes.begin(), bytes.end(), uint8_t{0}); }
};

}  // namespace

DefaultZipHelper::DefaultZipHelper() : m_CachedBytes(CachedBytesLength) {}

bool DefaultZipHelper::Compress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& compressedStream) {
    if (!RangeIsValid(bytes, offset, length)) return false;
    try {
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
                std::streamsize got = stream.gcount();
                if (got <= 0) break;
                writer.Write(m_CachedBytes.data(), static_cast<size_t>(got));
            }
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
