#pragma once
#include <filesystem>
#include <string>

namespace ZKTest {

// A fresh folder under the system's temporary folder, removed with everything in it at the end of scope.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zk-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::string Str() const { return m_Path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

    // Writes a file below the folder (creating parent folders) and gives its full path.
    std::filesystem::path Write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path m_Path;
};

// Reads a whole file; an absent file gives the empty text.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace ZKTest
