/*
 * Converts between pixels and physical lengths using a shared screen density, and between values
 * and bytes. Numbers are first copied into an unsigned integer of the same size, which is then
 * written or read byte by byte with shifts. Reading reverses the same two steps. Bounds are
 * checked before the buffer is touched, with separate checks for readers, number writers and
 * texts. The density has to be set before a length conversion is used.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Converter.h"

#include <cstring>
#include <stdexcept>

namespace ZK::FW::Utility {
namespace {

// Shifting works on the value and not on its memory, so the result is the same on every machine:
// 0x01020304 is written as 04 03 02 01.
template <class U>
void WriteLittleEndian(U bits, uint8_t* out) {
    for (size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <class U>
U ReadLittleEndian(const uint8_t* in) {
    U bits = 0;
    // The inner cast widens the byte before the shift; as a plain int it could not be shifted by
    // up to 56 bits for a 64-bit value. The outer cast brings the promoted result back to U for
    // 16-bit values.
    for (size_t i = 0; i < sizeof(U); ++i) bits |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    return bits;
}

// The unsigned type that carries T's bits. Any size other than 2 or 4 selects 64 bits, so T must
// be 2, 4 or 8 bytes wide.
template <class T>
using BitsOf = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;

template <class T>
BitsOf<T> ToBits(T value) {
    BitsOf<T> bits;
    // Copies the representation and does not convert the number: 1.0f becomes 0x3F800000, not 1.
    // memcpy is the well-defined way to do this between unrelated types.
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

template <class T>
T FromBits(BitsOf<T> bits) {
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

template <class T>
std::vector<uint8_t> Bytes(T value) {
    std::vector<uint8_t> out(sizeof(T));
    WriteLittleEndian(ToBits(value), out.data());
    return out;
}

// A start equal to the size is refused, so reading from an empty span always throws.
const uint8_t* ReadAt(std::span<const uint8_t> value, int startIndex, size_t size) {
    if (startIndex < 0 || static_cast<size_t>(startIndex) >= value.size())
        throw std::out_of_range("Start index is out of range.");
    // Subtracting cannot wrap, because the start is already known to be below the size.
    if (value.size() - static_cast<size_t>(startIndex) < size)
        throw std::out_of_range("Destination array is not long enough to copy all the items in the collection.");
    return value.data() + startIndex;
}

template <class T>
T Read(std::span<const uint8_t> value, int startIndex) {
    return FromBits<T>(ReadLittleEndian<BitsOf<T>>(ReadAt(value, startIndex, sizeof(T))));
}

float RequireDpi() {
    float dpi = Converter::ScreenDpi();
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(dpi > 0)) throw std::runtime_error("You must set screen DPI first.");
    return dpi;
}

}  // namespace

// Zero stands for "not set" and makes RequireDpi throw.
float Converter::s_ScreenDpi = 0;

// At 96 dots per inch, 96 pixels give 2.54 * 96 / 96 = 2.54 centimetres.
float Converter::GetCentimetersFromPixels(float pixels) { return InchesToCentimeters * pixels / RequireDpi(); }
float Converter::GetPixelsFromCentimeters(float centimeters) { return CentimetersToInches * centimeters * RequireDpi(); }
float Converter::GetInchesFromPixels(float pixels) { return pixels / RequireDpi(); }
float Converter::GetPixelsFromInches(float inches) { return inches * RequireDpi(); }

void Converter::CheckStart(size_t bufferSize, int startIndex, size_t size) {
    // The sign is tested first, since a negative index cast to size_t would become a huge number.
    // A value may end exactly at the end of the buffer: 4 bytes at index 4 fit in 8.
    if (startIndex < 0 || static_cast<size_t>(startIndex) + size > bufferSize)
        throw std::runtime_error("Start index is invalid.");
}

// Defines both writers for one type. The range check stands before the write, so a refused call
// leaves the buffer unchanged.
#define ZK_CONVERTER_WRITERS(T)                                                      \
    std::vector<uint8_t> Converter::GetBytes(T value) { return Bytes(value); }       \
    void Converter::GetBytes(T value, std::span<uint8_t> buffer, int startIndex) {   \
        CheckStart(buffer.size(), startIndex, sizeof(T));                            \
        WriteLittleEndian(ToBits(value), buffer.data() + startIndex);                \
    }
// Each type listed here needs its two declarations in the class. bool is absent because its
// writers are templates in the header.
ZK_CONVERTER_WRITERS(char16_t)
ZK_CONVERTER_WRITERS(int16_t)
ZK_CONVERTER_WRITERS(uint16_t)
ZK_CONVERTER_WRITERS(int32_t)
ZK_CONVERTER_WRITERS(uint32_t)
ZK_CONVERTER_WRITERS(int64_t)
ZK_CONVERTER_WRITERS(uint64_t)
ZK_CONVERTER_WRITERS(float)
ZK_CONVERTER_WRITERS(double)
#undef ZK_CONVERTER_WRITERS

bool Converter::GetBoolean(std::span<const uint8_t> value, int startIndex) { return *ReadAt(value, startIndex, 1) != 0; }
// The numeric readers differ only in the type passed to Read, which sets both the number of bytes
// required and how their bits are interpreted.
char16_t Converter::GetChar(std::span<const uint8_t> value, int startIndex) { return Read<char16_t>(value, startIndex); }
int16_t Converter::GetInt16(std::span<const uint8_t> value, int startIndex) { return Read<int16_t>(value, startIndex); }
uint16_t Converter::GetUInt16(std::span<const uint8_t> value, int startIndex) { return Read<uint16_t>(value, startIndex); }
int32_t Converter::GetInt32(std::span<const uint8_t> value, int startIndex) { return Read<int32_t>(value, startIndex); }
uint32_t Converter::GetUInt32(std::span<const uint8_t> value, int startIndex) { return Read<uint32_t>(value, startIndex); }
int64_t Converter::GetInt64(std::span<const uint8_t> value, int startIndex) { return Read<int64_t>(value, startIndex); }
uint64_t Converter::GetUInt64(std::span<const uint8_t> value, int startIndex) { return Read<uint64_t>(value, startIndex); }
float Converter::GetSingle(std::span<const uint8_t> value, int startIndex) { return Read<float>(value, startIndex); }
double Converter::GetDouble(std::span<const uint8_t> value, int startIndex) { return Read<double>(value, startIndex); }

// The bytes are copied as they are, with no terminator and no check that they are valid UTF-8.
std::vector<uint8_t> Converter::GetBytes(std::string_view value) { return std::vector<uint8_t>(value.begin(), value.end()); }

int Converter::GetBytes(std::string_view value, std::span<uint8_t> buffer, int startIndex) {
    // Unlike the readers, this accepts a start equal to the buffer size, so an empty text can be
    // written at the very end.
    if (startIndex < 0 || static_cast<size_t>(startIndex) > buffer.size()) throw std::out_of_range("Start index is out of range.");
    // Compares against the room that is left; the check above keeps the subtraction from wrapping.
    if (buffer.size() - static_cast<size_t>(startIndex) < value.size())
        throw std::invalid_argument("The output byte buffer is too small to contain the encoded data.");
    std::memcpy(buffer.data() + startIndex, value.data(), value.size());
    return static_cast<int>(value.size());
}

std::string Converter::GetString(std::span<const uint8_t> value) {
    // The length comes from the span, so zero bytes inside the text are kept.
    return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

std::string Converter::GetString(std::span<const uint8_t> value, int startIndex, int length) {
    // Both numbers are widened before they are added, so their sum cannot overflow an int. A
    // length of 0 is allowed, even at the end of the bytes, and gives an empty text.
    if (startIndex < 0 || length < 0 || static_cast<size_t>(startIndex) + static_cast<size_t>(length) > value.size())
        throw std::out_of_range("Index and count must refer to a location within the buffer.");
    return std::string(reinterpret_cast<const char*>(value.data()) + startIndex, static_cast<size_t>(length));
}

}  // namespace ZK::FW::Utility
