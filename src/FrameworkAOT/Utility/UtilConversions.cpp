// Util: conversions of numbers and texts, random numbers, versions, paths and base-64.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "FrameworkAOT/Utility/Util.h"
#include "FrameworkAOT/Utility/UtilInternal.h"

namespace Norvane {
namespace {

std::mt19937& EngineRandom() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

}  // namespace

using UtilDetail::RoundHalfEven;

int64_t Util::ToInteger(const Convertible& o, int64_t min, int64_t max) {
    auto overflow = [] { throw std::overflow_error("Value was either too large or too small for the target type."); };
    switch (o.kind) {
        case Convertible::Kind::Integer:
            if (o.i < min || o.i > max) overflow();
            return o.i;
        case Convertible::Kind::Unsigned:
            if (o.u > static_cast<uint64_t>(max)) overflow();
            return static_cast<int64_t>(o.u);
        case Convertible::Kind::Real: {
            double r = RoundHalfEven(o.d);
            if (!(r >= static_cast<double>(min) && r < -static_cast<double>(min))) overflow();
            auto v = static_cast<int64_t>(r);
            if (v < min || v > max) overflow();
            return v;
        }
        case Convertible::Kind::Text: {
            std::string_view t = o.text;
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            int64_t v = 0;
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (ec == std::errc::result_out_of_range) overflow();
            if (t.empty() || ec != std::errc() || end != t.data() + t.size())
                throw std::invalid_argument("Input string was not in a correct format.");
            if (v < min || v > max) overflow();
            return v;
        }
    }
    return 0;
}

float Util::ToFloat2(const Convertible& o) {
    float f = 0;
    switch (o.kind) {
        case Convertible::Kind::Integer: f = static_cast<float>(o.i); break;
        case Convertible::Kind::Unsigned: f = static_cast<float>(o.u); break;
        case Convertible::Kind::Real: f = static_cast<float>(o.d); break;
        case Convertible::Kind::Text: {
            std::string_view t = o.text;
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
            if (t.empty() || ec != std::errc() || end != t.data() + t.size())
                throw std::invalid_argument("Input string was not in a correct format.");
            break;
        }
    }
    double d = static_cast<double>(f);
    if (!std::isfinite(d)) return f;
    return static_cast<float>(RoundHalfEven(d * 100.0) / 100.0);
}

int32_t Util::Random(int32_t min, int32_t max) {
    if (min > max) throw std::invalid_argument("'minValue' cannot be greater than maxValue.");
    if (min == max) return min;
    std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int64_t> range(min, static_cast<int64_t>(max) - 1);
    return static_cast<int32_t>(range(generator));
}

float Util::Random(float min, float max) {
    float u = static_cast<float>(EngineRandom()() >> 8) / static_cast<float>(0xFFFFFF);  // 0 ... 1, both included
    return min + (max - min) * u;
}

std::string Util::Uid(const std::string& uid) {
    size_t underscore = uid.rfind('_');
    return underscore == std::string::npos ? uid : uid.substr(underscore + 1);
}

std::string Util::GetBaseVersion(const std::string& version) {
    size_t first = version.find('.');
    if (first == std::string::npos) throw std::out_of_range("Index was outside the bounds of the array.");
    size_t second = version.find('.', first + 1);
    return version.substr(0, second);
}

std::string Util::GetCleanPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

Bytes Util::FromBase64String(std::string_view str) {
    auto bad = [] { throw std::invalid_argument("The input is not a valid Base-64 string."); };
    std::string clean;
    clean.reserve(str.size());
    for (char c : str)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    if (clean.size() % 4 != 0) bad();
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    size_t padding = 0;
    if (!clean.empty() && clean.back() == '=') ++padding;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++padding;
    Bytes out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        bool last = i + 4 == clean.size();
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + k];
            if (c == '=' && last && k >= 4 - static_cast<int>(padding)) {
                v[k] = 0;
                continue;
            }
            v[k] = value(c);
            if (v[k] < 0) bad();
        }
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (!(last && padding >= 2)) out.push_back(static_cast<uint8_t>(n >> 8));
        if (!(last && padding >= 1)) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

}  // namespace Norvane
