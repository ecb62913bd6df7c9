#pragma once
// Stored preferences for game code: a static view of the running player's preference store
// (<preferencesPath>/StoredPreferences.sqlite, beside the data folder by default, so that they outlive a deleted
// data folder). Every Set and Delete is durable when it returns. Any thread.
// Without a running player every member throws std::logic_error; a failing store throws std::runtime_error.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Engine {

class StoredPreferences {
public:
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, std::int32_t value);
    static void SetFloat(std::string_view key, float value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save();
    // The store's file (the store is opened, as by any other member).
    static std::filesystem::path Path();
};

}  // namespace Engine
