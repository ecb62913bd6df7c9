// gzip writer and reader over zlib's deflate and inflate with the gzip wrapper.
#include "Engine/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Engine {
namespace {
constexpr int kGzipWindowBits = 15 + 16;  // gzip wrapper, 32 KiB window
constexpr int kLevel = 6;
// The cast to uInt in the loops below would cut a longer span short, so a 5 GiB input goes in as
// five rounds of this size.
constexpr size_t kChunk = size_t{1} << 30;  // zlib counts in 32-bit units
}  // namespace

struct Gzip::Writer::State {
    // Receives each filled part of the buffer, from inside Write or Finish.
    Output out;
    // Value-initialised because zlib reads the allocator fields at start-up, and null ones select
    // its own allocator.
    z_stream stream{};
    std::array<uint8_t, 4096> buffer{};
};

Gzip::Writer::Writer(Output out) : m_State(std::make_unique<State>()) {
    m_State->out = std::move(out);
    if (deflateInit2(&m_State->stream, kLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: cannot start the compressor");
}

// Releases zlib's memory whether or not Finish ran; without Finish the output has no trailer.
Gzip::Writer::~Writer() { deflateEnd(&m_State->stream); }

void Gzip::Writer::Write(std::span<const uint8_t> data) {
    while (!data.empty()) {
        const size_t chunk = std::min(data.size(), kChunk);
        // zlib declares the pointer non-const but only reads from it.
        m_State->stream.next_in = const_cast<Bytef*>(data.data());
        m_State->stream.avail_in = static_cast<uInt>(chunk);
        Pump(Z_NO_FLUSH);
        // Advancing by the full chunk is right because Pump returns only once zlib has taken all
        // of it.
        data = data.subspan(chunk);
    }
}

void Gzip::Writer::Finish() {
    m_State->stream.next_in = nullptr;
    m_State->stream.avail_in = 0;
    Pump(Z_FINISH);
}

// Runs deflate until it has nothing more to give for this flush mode, handing over up to 4096
// bytes a round. Output of 10,000 bytes leaves as 4096, 4096 and 1808.
void Gzip::Writer::Pump(int flush) {
    State& s = *m_State;
    for (;;) {
        s.stream.next_out = s.buffer.data();
        s.stream.avail_out = static_cast<uInt>(s.buffer.size());
        const int rc = deflate(&s.stream, flush);
        // Z_BUF_ERROR is let through: it only says that a round could make no progress, which
        // happens when the round before filled the buffer exactly.
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("gzip: compression failed");
        if (size_t made = s.buffer.size() - s.stream.avail_out) s.out(s.buffer.data(), made);
        if (flush == Z_FINISH) {
            // Room left in the buffer is not enough here; only Z_STREAM_END says that the trailer
            // is out.
            if (rc == Z_STREAM_END) return;
        } else if (s.stream.avail_in == 0 && s.stream.avail_out != 0) {
            return;
        }
    }
}

struct Gzip::Reader::State {
    Output out;
    z_stream stream{};
    // Tells a reader that never got a byte, which counts as complete, from one stopped inside a
    // member.
    bool started = false;
    bool memberDone = false;
    std::array<uint8_t, 4096> buffer{};
};

Gzip::Reader::Reader(Output out) : m_State(std::make_unique<State>()) {
    m_State->out = std::move(out);
    if (inflateInit2(&m_State->stream, kGzipWindowBits) != Z_OK)
        throw std::runtime_error("gzip: cannot start the decompressor");
}

Gzip::Reader::~Reader() { inflateEnd(&m_State->stream); }

void Gzip::Reader::Feed(std::span<const uint8_t> data) {
    State& s = *m_State;
    while (!data.empty()) {
        const size_t chunk = std::min(data.size(), kChunk);
        s.stream.next_in = const_cast<Bytef*>(data.data());
        s.stream.avail_in = static_cast<uInt>(chunk);
        // Moved on early because zlib keeps its own position in the chunk; the inner loop ends
        // only when that chunk is used up or by throwing.
        data = data.subspan(chunk);
        for (;;) {
            if (s.memberDone) {
                // The reset waits for further input, so memberDone stays true when the data ends
                // exactly at a member's end.
                if (s.stream.avail_in == 0) break;
                // More input after a complete member: it must be another member.
                if (inflateReset(&s.stream) != Z_OK) throw std::runtime_error("gzip: cannot read the next member");
                s.memberDone = false;
            }
            s.started = true;
            s.stream.next_out = s.buffer.data();
            s.stream.avail_out = static_cast<uInt>(s.buffer.size());
            const int rc = inflate(&s.stream, Z_NO_FLUSH);
            // Handed over before the result is checked, so the receiver may already hold part of
            // the data when a later error throws.
            if (size_t made = s.buffer.size() - s.stream.avail_out) s.out(s.buffer.data(), made);
            if (rc == Z_STREAM_END) {
                s.memberDone = true;
                continue;
            }
            if (rc == Z_OK) {
                // A full buffer may mean zlib holds more output, so the loop goes round again even
                // with no input left.
                if (s.stream.avail_in == 0 && s.stream.avail_out != 0) break;  // wants more input
                continue;
            }
            // Nothing was pending after a round that filled the buffer exactly, so this is no
            // error.
            if (rc == Z_BUF_ERROR && s.stream.avail_in == 0) break;  // wants more input
            throw std::runtime_error(std::string("gzip: the data is not valid gzip: ") +
                                     (s.stream.msg ? s.stream.msg : "error"));
        }
    }
}

bool Gzip::Reader::Complete() const { return m_State->memberDone || !m_State->started; }

void Gzip::Reader::Finish() const {
    if (!Complete()) throw std::runtime_error("gzip: the data ends before the end of the stream");
}

std::vector<uint8_t> Gzip::Compress(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    Writer writer([&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
    writer.Write(data);
    writer.Finish();
    return out;
}

std::vector<uint8_t> Gzip::Decompress(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    Reader reader([&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
    reader.Feed(data);
    reader.Finish();
    return out;
}

}  // namespace Engine
