#pragma once
// gzip over zlib: the one implementation of the project, used by the utility library's helpers and the
// framework's default zip helper. A Writer makes one gzip member from the input fed to it (level 6, zlib's
// default, 32 KiB window); a Reader inflates one or more members back to back. Both hand their output, in
// pieces, to the function they were given.
//
// Failures: a std::runtime_error whose text starts with "gzip: " (zlib could not start, data that is not
// gzip, data that ends inside a member). Threads: one object per thread; the statics are free to call from any.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Engine {

class Gzip {
public:
    using Output = std::function<void(const uint8_t* data, size_t size)>;

    class Writer {
    public:
        explicit Writer(Output out);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        void Write(std::span<const uint8_t> data);
        // Writes what is left and the trailer; nothing may be written after it.
        void Finish();

    private:
        struct State;
        void Pump(int flush);
        std::unique_ptr<State> m_State;
    };

    class Reader {
    public:
        explicit Reader(Output out);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // Feeds the next piece of compressed input (more members may follow one that ended).
        void Feed(std::span<const uint8_t> data);
        // True when the input so far ends exactly after a complete member, or there was none.
        bool Complete() const;
        // Throws "gzip: the data ends before the end of the stream" unless Complete().
        void Finish() const;

    private:
        struct State;
        std::unique_ptr<State> m_State;
    };

    static std::vector<uint8_t> Compress(std::span<const uint8_t> data);
    // Every member of `data`, in turn; empty data gives nothing.
    static std::vector<uint8_t> Decompress(std::span<const uint8_t> data);
};

}  // namespace Engine
