#pragma once
// The place in the source that called: std::source_location where the standard library provides it for the
// compiler at hand, and otherwise a stand-in with the same members, built on the compiler's __builtin_FILE,
// __builtin_LINE, __builtin_COLUMN and __builtin_FUNCTION. The stand-in is for clang 14 with libstdc++ 12,
// whose std::source_location needs __builtin_source_location (clang 15 on). Its function_name() is the plain
// name of the function ("Update"), where GCC's is the full signature ("void Game::Update()").
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace Engine {
using SourceLocation = std::source_location;
}  // namespace Engine
#else
#include <cstdint>
namespace Engine {
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            std::uint_least32_t line = __builtin_LINE(),
                                            std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        SourceLocation where;
        where.m_File = file;
        where.m_Function = function;
        where.m_Line = line;
        where.m_Column = column;
        return where;
    }
    constexpr SourceLocation() noexcept = default;
    constexpr std::uint_least32_t line() const noexcept { return m_Line; }
    constexpr std::uint_least32_t column() const noexcept { return m_Column; }
    constexpr const char* file_name() const noexcept { return m_File; }
    constexpr const char* function_name() const noexcept { return m_Function; }

private:
    const char* m_File = "";
    const char* m_Function = "";
    std::uint_least32_t m_Line = 0;
    std::uint_least32_t m_Column = 0;
};
}  // namespace Engine
#endif
