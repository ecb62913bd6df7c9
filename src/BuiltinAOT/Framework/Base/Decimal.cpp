/*
 * Holds a signed integer as magnitude and sign with a decimal scale, compares by value and prints
 * with the scale's digits kept.
 */
#include "BuiltinAOT/Framework/Base/Decimal.h"

#include <algorithm>
#include <stdexcept>

namespace ZK::FW {
namespace {

unsigned __int128 Magnitude(int64_t value) {
    // Adding 1 before negating keeps INT64_MIN from overflowing; the 1 is given back in 128 bits.
    return value < 0 ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
}

}  // namespace

Decimal::Decimal(int64_t value) : m_Magnitude(Magnitude(value)), m_Negative(value < 0) {}

Decimal::Decimal(int64_t unscaled, int scale) : m_Magnitude(Magnitude(unscaled)), m_Negative(unscaled < 0) {
    // Tested before the narrowing cast, which would turn 256 into 0.
    if (scale < 0 || scale > 28) throw std::out_of_range("Decimal's scale value must be between 0 and 28, inclusive.");
    m_Scale = static_cast<uint8_t>(scale);
}

bool Decimal::operator==(const Decimal& other) const {
    if (m_Magnitude == 0 && other.m_Magnitude == 0) return true;
    if (IsNegative() != other.IsNegative()) return false;
    // Compare with the trailing zeros of the fraction removed.
    auto normal = [](unsigned __int128 m, int scale) {
        // 150 at scale 2 and 15 at scale 1 both end as (15, 1).
        while (scale > 0 && m % 10 == 0) {
            m /= 10;
            --scale;
        }
        return std::pair(m, scale);
    };
    return normal(m_Magnitude, m_Scale) == normal(other.m_Magnitude, other.m_Scale);
}

std::string Decimal::ToString() const {
    std::string digits;
    unsigned __int128 m = m_Magnitude;
    // Runs at least once so that zero gets a digit; with the padding below, 5 at scale 3 prints as
    // 0.005.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    while (digits.size() <= m_Scale) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    if (m_Scale > 0) digits.insert(digits.end() - m_Scale, '.');
    return IsNegative() ? "-" + digits : digits;
}

}  // namespace ZK::FW
