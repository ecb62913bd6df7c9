#include "Engine/HotCode/Module.h"

#include <dlfcn.h>

namespace Engine::HotCode {

void* Module::FindSymbol(const char* name) const {
    if (!m_Origin.handle) return nullptr;
    void* symbol = ::dlsym(m_Origin.handle, name);
    if (!symbol) return nullptr;
    // dlsym also searches the module's dependencies: keep only what this object defines.
    Dl_info info{};
    if (::dladdr(symbol, &info) == 0 || !info.dli_fname || m_Origin.path != info.dli_fname) return nullptr;
    return symbol;
}

}  // namespace Engine::HotCode
