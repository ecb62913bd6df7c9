/*
 * Reads scene fields through JsonTo, logging a refused value with its location and returning the
 * caller's fallback.
 */
#include "Engine/JsonFields.h"

#include <optional>

#include "Engine/JsonValue.h"
#include "Engine/Log.h"

namespace Engine {

Vector3 ReadJsonVector3(const nlohmann::json& j, Vector3 fallback, const std::string& where) {
    Vector3 v = fallback;
    std::optional<std::string> error;
    if (!j.is_array() || j.size() != 3)
        error = "expected [x, y, z], got " + j.dump();
    else if (!(error = JsonTo(j[0], v.x)) && !(error = JsonTo(j[1], v.y)))
        error = JsonTo(j[2], v.z);
    if (!error) return v;
    Debug::LogError(where + " has a value of the wrong kind: " + *error);
    // In [1, "a", 3] v.x is already 1 when y is refused, so the whole fallback is returned rather
    // than the half-filled v.
    return fallback;
}

int ReadJsonInt(const nlohmann::json& j, const char* key, int fallback, const std::string& where) {
    auto it = j.find(key);
    // An absent key is normal and logs nothing.
    if (it == j.end()) return fallback;
    int value = fallback;
    if (auto error = JsonTo(*it, value)) {
        Debug::LogError(where + ": \"" + key + "\" has a value of the wrong kind: " + *error);
        return fallback;
    }
    return value;
}

}  // namespace Engine
