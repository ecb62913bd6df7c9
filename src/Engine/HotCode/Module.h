#pragma once
// One module in the process: a hot-update module loaded from a sealed memory file, or a statically linked
// module registered under its name. Its types are in the Engine's type registry under its name (their
// AssemblyName). Immutable once made; shared by the runtime and whoever holds the assembly (the data node
// "EntryMainAssembly"). Modules are never unloaded, so the handle stays valid for the life of the process.
#include <string>

#include "Engine/Assembly.h"

namespace Engine::HotCode {

class Module : public Engine::Assembly {
public:
    struct Origin {
        std::string sha256;      // of the image ("" for a statically linked module)
        std::string path;        // "/proc/self/fd/N" ("" when static)
        std::string soName;      // the image's DT_SONAME ("" when static or absent)
        int memoryFile = -1;     // the sealed memory file's descriptor (-1 when static)
        void* handle = nullptr;  // the dynamic loader's handle (nullptr when static)
    };
    Module(std::string name, Origin origin) : Assembly(std::move(name)), m_Origin(std::move(origin)) {}

    bool IsStatic() const { return m_Origin.handle == nullptr; }
    const std::string& Sha256() const { return m_Origin.sha256; }
    const std::string& Path() const { return m_Origin.path; }
    const std::string& SoName() const { return m_Origin.soName; }
    int MemoryFileDescriptor() const { return m_Origin.memoryFile; }
    // A symbol that this module itself defines (not one of its dependencies), or nullptr. Any thread.
    void* FindSymbol(const char* name) const;

private:
    Origin m_Origin;
};

}  // namespace Engine::HotCode
