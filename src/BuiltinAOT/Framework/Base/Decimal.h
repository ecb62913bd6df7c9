#pragma once
// A 128-bit decimal number: a 96-bit unsigned integer, a sign and a scale from 0 to 28 (the value is the
// integer divided by 10 to the scale). The scale is kept, so 1.50 prints as "1.50"; equal values of
// different scales compare equal.
#include <cstdint>
#include <string>

namespace ZK::FW {

class Decimal {
public:
    constexpr Decimal() = default;
    // An integer (scale 0).
    Decimal(int64_t value);  // NOLINT: implicit like the integer conversions of a number type
    // `unscaled` / 10^scale; a scale above 28 throws std::out_of_range.
    Decimal(int64_t unscaled, int scale);

    bool IsNegative() const { return m_Negative && m_Magnitude != 0; }
    int Scale() const { return m_Scale; }

    bool operator==(const Decimal& other) const;
    // "-12.50", "0", "0.001": no exponent, no group separators, the scale's digits after the point.
    std::string ToString() const;

private:
    unsigned __int128 m_Magnitude = 0;  // below 2^96
    uint8_t m_Scale = 0;
    bool m_Negative = false;
};

}  // namespace ZK::FW
