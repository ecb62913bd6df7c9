#pragma once
// The Lua runtime's native library (lib<Util::LUADLL>.so), loaded on first use and looked up by name. It
// stays loaded for the life of the process: Lua states keep using the code of the modules it opened.
#include <mutex>
#include <stdexcept>
#include <string>

namespace Norvane {

// The library cannot be loaded.
class DllNotFoundException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library has no entry point of that name.
class EntryPointNotFoundException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NativeLibrary {
public:
    // `path` is handed to the dynamic loader as it is: a path, or a bare name found on the library search path.
    explicit NativeLibrary(std::string path) : m_Path(std::move(path)) {}
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    const std::string& Path() const { return m_Path; }
    // The address of the entry point `name`, loading the library first when needed. Any thread.
    void* Symbol(const char* name);

private:
    std::string m_Path;
    std::mutex m_Mutex;
    void* m_Handle = nullptr;  // never closed
};

class NativeLuaLibrary {
public:
    // Where the library is loaded from; by default "lib" + Util::LUADLL + ".so" on the library search path. Set
    // it before first use: once the library is loaded, another path throws std::logic_error.
    static void SetPath(const std::string& path);
    static std::string Path();
    static void* Symbol(const char* name);
};

}  // namespace Norvane
