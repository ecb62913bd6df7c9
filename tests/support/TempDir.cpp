/*
 * Creates a uniquely named folder on construction and deletes its whole tree on destruction, with
 * helpers to write and read files in binary mode, so line endings stay as given.
 */
#include "support/TempDir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace ZKTest {

TempDir::TempDir(const std::string& prefix) {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        std::ostringstream name;
        name << prefix << '-' << std::hex << rd() << rd();
        m_Path = base / name.str();
        std::error_code ec;
        // True only when this call made the folder; a name already taken gives false and the loop
        // draws another.
        if (std::filesystem::create_directory(m_Path, ec)) break;
    }
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& content) const {
    auto full = m_Path / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    return full;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace ZKTest
