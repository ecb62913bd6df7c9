/*
 * Loads a shared library on the first symbol lookup and resolves names in it with dlsym.
 * NativeLuaLibrary keeps one process-wide NativeLibrary and forwards lookups to it, so a different
 * path has to be set before the first lookup. Each level has its own mutex.
 */
#include "FrameworkAOT/Utility/NativeLuaLibrary.h"

#include <dlfcn.h>

#include <memory>

#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {

void* NativeLibrary::Symbol(const char* name) {
    std::lock_guard lock(m_Mutex);
    if (!m_Handle) {
        // RTLD_NOW makes unresolved references fail here, not at a later call. After a failure the
        // handle stays null, so the next lookup tries again.
        m_Handle = dlopen(m_Path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_Handle) {
            const char* why = dlerror();
            throw DllNotFoundException("Unable to load DLL '" + m_Path + "': " + (why ? why : "unknown error"));
        }
    }
    dlerror();
    void* address = dlsym(m_Handle, name);
    if (!address)
        throw EntryPointNotFoundException("Unable to find an entry point named '" + std::string(name) +
                                          "' in DLL '" + m_Path + "'.");
    return address;
}

namespace {

struct Shared {
    std::mutex mutex;
    std::string path = std::string("lib") + Util::LUADLL + ".so";
    std::unique_ptr<NativeLibrary> library;  // made on first lookup
};

Shared& State() {
    static Shared* shared = new Shared();  // the library is never unloaded
    return *shared;
}

}  // namespace

void NativeLuaLibrary::SetPath(const std::string& path) {
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    // Setting the same path again is accepted.
    if (s.library && s.library->Path() != path)
        throw std::logic_error("the native Lua library is already loaded from " + s.library->Path());
    s.path = path;
}

std::string NativeLuaLibrary::Path() {
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    return s.path;
}

void* NativeLuaLibrary::Symbol(const char* name) {
    Shared& s = State();
    NativeLibrary* library;
    {
        std::lock_guard lock(s.mutex);
        if (!s.library) s.library = std::make_unique<NativeLibrary>(s.path);
        library = s.library.get();
    }
    // Called outside the shared lock, so a slow load does not block Path(). The pointer stays
    // valid because the library object is never replaced.
    return library->Symbol(name);
}

}  // namespace Norvane
