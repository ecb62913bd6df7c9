// Composite formatting: the input is the format, applied to arguments of every kind.
#include <exception>
#include <vector>

#include "Engine/Format.h"
#include "FuzzSupport.h"

// Applies the fuzz input as a format string to ten fixed arguments; a FormatException is an
// accepted result, while any other exception escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view format = ZKFuzz::Text(data, size);
    // Built once and shared by all inputs. The lowest 64-bit value is written as a subtraction
    // because its magnitude does not fit a signed literal.
    static const std::vector<Engine::FormatArg> args = {
        Engine::FormatArg(42),          Engine::FormatArg(-1.5),        Engine::FormatArg(0.1f),
        Engine::FormatArg("text"),      Engine::FormatArg(true),        Engine::FormatArg(-9223372036854775807LL - 1),
        Engine::FormatArg(18446744073709551615ULL), Engine::FormatArg(1e308), Engine::FormatArg(nullptr),
        Engine::FormatArg('x'),
    };
    try {
        std::string out = Engine::FormatComposite(format, args);
        (void)out;
    } catch (const Engine::FormatException&) {
    }
    return 0;
}
