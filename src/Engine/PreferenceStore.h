#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

// Text, integer and float values stored by key in an SQLite database file.
//
// A key holds one value of one kind: reading it as another kind gives the default, and setting it as another
// kind replaces the old value. Keys and texts are any bytes (normally UTF-8), kept exactly.
//
// Every Set, Delete and DeleteAll is committed before it returns (write-ahead log, synchronous=FULL), so a
// crash right after it loses nothing. All members may be called from any thread: one connection is shared
// under a mutex, and another process or store on the same file is waited for (busy time-out).
//
// Failures of the database (disk full, read-only file, corruption found later) throw std::runtime_error.
class PreferenceStore {
public:
    // Opens the database at `path`, creating it and its parent folder when absent. Throws std::runtime_error
    // with the path and the reason when the folder cannot be created, or the file cannot be opened, is not a
    // database or fails the integrity check.
    explicit PreferenceStore(const std::filesystem::path& path);
    ~PreferenceStore();

    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;

    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, std::int32_t value);
    void SetFloat(std::string_view key, float value);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Every change is already durable; this moves the write-ahead log into the main file.
    void Save();

    const std::filesystem::path& Path() const { return m_Path; }

private:
    enum class Kind : int { String = 0, Int = 1, Float = 2 };

    [[noreturn]] void Fail(const char* what) const;
    void Open();
    void Close() noexcept;
    void Execute(const char* sql, const char* what);
    // Runs the select for `key` and hands `read` the row when the key holds a value of `kind`.
    template <typename Read>
    bool Find(std::string_view key, Kind kind, Read&& read) const;
    template <typename Bind>
    void Put(std::string_view key, Kind kind, Bind&& bindValue);

    std::filesystem::path m_Path;
    mutable std::mutex m_Mutex;
    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Select = nullptr;
    sqlite3_stmt* m_Upsert = nullptr;
    sqlite3_stmt* m_Exists = nullptr;
    sqlite3_stmt* m_Delete = nullptr;
    sqlite3_stmt* m_DeleteAll = nullptr;
};

}  // namespace Engine
