#pragma once
// Text-to-number conversions (culture-invariant, as the launch sets the invariant culture). An empty text gives
// 0; surrounding white space and a leading sign are accepted. Text that is not a number throws
// std::invalid_argument ("Input string was not in a correct format."); a value out of range throws
// std::out_of_range.
#include <cstdint>
#include <string_view>

namespace ZK::FW {

class ConverterExtension {
public:
    static int32_t ToInt32(std::string_view value);
    static int64_t ToInt64(std::string_view value);
    // Also accepts a decimal point, an exponent, thousands separators (",") before the point, "Infinity" and
    // "NaN".
    static float ToFloat(std::string_view value);
};

}  // namespace ZK::FW
