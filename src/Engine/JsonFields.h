#pragma once
// Fields of scene files and prefabs read with a fallback: a value of the wrong kind or out of range is an
// error line (naming where it stands) and the fallback, never an exception. Any thread that may log.
#include <nlohmann/json.hpp>

#include <string>

#include "Engine/MathTypes.h"

namespace Engine {

// [x, y, z] of numbers a float holds; anything else is an error line and `fallback`.
Vector3 ReadJsonVector3(const nlohmann::json& j, Vector3 fallback, const std::string& where);

// The integer at `key`, or `fallback` when absent; a wrong kind or a value out of range is an error line and
// `fallback`.
int ReadJsonInt(const nlohmann::json& j, const char* key, int fallback, const std::string& where);

}  // namespace Engine
