#pragma once
// Unit conversions (pixels, inches, centimetres) and conversions between values and bytes. Multi-byte values
// are written and read least significant byte first (IsLittleEndian), floats as their IEEE 754 bits, whatever
// the machine. Texts are UTF-8. Main thread (ScreenDpi is a plain static).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ZK::FW::Utility {

class Converter {
public:
    static constexpr float InchesToCentimeters = 2.54f;
    static constexpr float CentimetersToInches = 0.3937008f;

    // 0 until set (the settings manager sets the device's density, or 96).
    static float ScreenDpi() { return s_ScreenDpi; }
    static void SetScreenDpi(float dpi) { s_ScreenDpi = dpi; }
    static constexpr bool IsLittleEndian() { return true; }

    // Each throws "You must set screen DPI first." while ScreenDpi is not above 0.
    static float GetCentimetersFromPixels(float pixels);
    static float GetPixelsFromCentimeters(float centimeters);
    static float GetInchesFromPixels(float pixels);
    static float GetPixelsFromInches(float inches);

    // Writers: a new array, or into `buffer` at `startIndex` (0 when absent); a negative start index or one that
    // leaves fewer bytes than the value's size throws "Start index is invalid." and writes nothing.
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    static std::vector<uint8_t> GetBytes(B value) {
        return std::vector<uint8_t>{static_cast<uint8_t>(value ? 1 : 0)};
    }
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    static void GetBytes(B value, std::span<uint8_t> buffer, int startIndex = 0) {
        CheckStart(buffer.size(), startIndex, 1);
        buffer[static_cast<size_t>(startIndex)] = value ? 1 : 0;
    }
    static std::vector<uint8_t> GetBytes(char16_t value);
    static void GetBytes(char16_t value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(int16_t value);
    static void GetBytes(int16_t value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(uint16_t value);
    static void GetBytes(uint16_t value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(int32_t value);
    static void GetBytes(int32_t value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(uint32_t value);
    static void GetBytes(uint32_t value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(int64_t value);
    static void GetBytes(int64_t value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(uint64_t value);
    static void GetBytes(uint64_t value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(float value);
    static void GetBytes(float value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::vector<uint8_t> GetBytes(double value);
    static void GetBytes(double value, std::span<uint8_t> buffer, int startIndex = 0);

    // Readers; a start index outside the bytes, or too few bytes from it, throws std::out_of_range.
    static bool GetBoolean(std::span<const uint8_t> value, int startIndex = 0);  // any non-zero byte is true
    static char16_t GetChar(std::span<const uint8_t> value, int startIndex = 0);
    static int16_t GetInt16(std::span<const uint8_t> value, int startIndex = 0);
    static uint16_t GetUInt16(std::span<const uint8_t> value, int startIndex = 0);
    static int32_t GetInt32(std::span<const uint8_t> value, int startIndex = 0);
    static uint32_t GetUInt32(std::span<const uint8_t> value, int startIndex = 0);
    static int64_t GetInt64(std::span<const uint8_t> value, int startIndex = 0);
    static uint64_t GetUInt64(std::span<const uint8_t> value, int startIndex = 0);
    static float GetSingle(std::span<const uint8_t> value, int startIndex = 0);
    static double GetDouble(std::span<const uint8_t> value, int startIndex = 0);

    // Texts as UTF-8: a new array, or encoded into `buffer` from `startIndex`, giving the number of bytes
    // written (too little room throws std::invalid_argument, a bad start index std::out_of_range).
    static std::vector<uint8_t> GetBytes(std::string_view value);
    static int GetBytes(std::string_view value, std::span<uint8_t> buffer, int startIndex = 0);
    static std::string GetString(std::span<const uint8_t> value);
    static std::string GetString(std::span<const uint8_t> value, int startIndex, int length);

private:
    static void CheckStart(size_t bufferSize, int startIndex, size_t size);
    static float s_ScreenDpi;
};

}  // namespace ZK::FW::Utility
