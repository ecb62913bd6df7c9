#pragma once
// The process's hot-update module runtime: loads module images (ELF shared objects shipped as bundle
// assets) into the running process and registers what they describe in the Engine's type registry.
//
// A load first checks that the bytes are the ones the signed manifest vouched for (their SHA-256 against the
// digest given), every time, also for a name loaded already. It refuses an image the dynamic loader would fault
// on or read otherwise than its reader (ElfDynamicInfo), one with entries that make the loader open files by
// itself (a needed library by path, search paths, auxiliary, filter or audit libraries), and one whose needed
// libraries are neither loaded modules nor already in the process, judged from the names of the loaded objects
// (nothing is opened to ask): so the loader never looks at the disk. It then writes the bytes to a sealed
// memory file, checks the sealed contents again and only then opens the file with dlopen(RTLD_NOW), so a
// missing host symbol fails the load here, not a call later. The module's describe function is read on the
// calling thread. Modules are never closed and a name is loaded at most once per process: a second load of the
// same image answers the module already loaded, and a name whose image the loader refused or whose description
// failed answers that failure again without a second copy.
//
// Threads: any thread (loads are meant for a worker); loads are serialised by one process-wide lock, which
// is held while the module's static constructors run: they must not call back into the runtime.
// State: process-wide by nature (what dlopen loaded stays for the life of the process), like the registry.
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Engine/HotCode/HotCodeError.h"
#include "Engine/HotCode/Module.h"
#include "Engine/HotCode/ModuleAbi.h"

namespace Engine::HotCode {

// A module, or why there is none.
class ModuleLoadResult {
public:
    ModuleLoadResult(std::shared_ptr<Module> module) : m_Value(std::move(module)) {}
    ModuleLoadResult(HotCodeError error) : m_Value(std::move(error)) {}
    bool Ok() const { return m_Value.index() == 0; }
    explicit operator bool() const { return Ok(); }
    // The module; nullptr on failure.
    std::shared_ptr<Module> Get() const { return Ok() ? std::get<0>(m_Value) : nullptr; }
    // The failure; only valid when !Ok().
    const HotCodeError& Error() const { return std::get<1>(m_Value); }

private:
    std::variant<std::shared_ptr<Module>, HotCodeError> m_Value;
};

class ModuleRuntime {
public:
    // True for 1 to 100 letters, digits, '.', '_' and '-' (not "." or "..").
    static bool IsValidModuleName(std::string_view name);

    // Loads the module `name` from `image`, whose SHA-256 must be `expectedSha256` (64 hex digits).
    static ModuleLoadResult Load(const std::string& name, std::string_view image, std::string_view expectedSha256);

    // Registers a statically linked module under its description's name (hot code off, the editor, tests).
    // A later Load of that name answers this module.
    static ModuleLoadResult RegisterStatic(const ModuleDescription& description);

    // The module of that name, or nullptr.
    static std::shared_ptr<Module> Find(std::string_view name);
    // Every module, in the order they were loaded or registered.
    static std::vector<std::shared_ptr<Module>> Modules();
};

}  // namespace Engine::HotCode
