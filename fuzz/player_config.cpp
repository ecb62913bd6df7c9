// The player configuration: the input as a configuration file's JSON, and its lines as --key=value arguments.
#include <nlohmann/json.hpp>

#include <exception>
#include <sstream>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Debug::SetDefaultSinkEnabled(false), true);
    (void)quiet;
    std::string text(ZKFuzz::Text(data, size));
    {
        Engine::PlayerConfig config;
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        try {
            if (!doc.is_discarded()) config.Apply(doc);
        } catch (const std::exception&) {
            // A refused configuration is an answer.
        }
    }
    {
        Engine::PlayerConfig config;
        std::vector<std::string> args;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("--config=", 0) != 0) args.push_back(line);  // no files read by name
        try {
            config.ApplyArguments(args);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
