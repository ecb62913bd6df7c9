#include "Engine/HotCode/ModuleRuntime.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <typeindex>

#include "Engine/Bundles/HashStream.h"
#include "Engine/HotCode/ElfDynamicInfo.h"
#include "Engine/HotCode/SealedMemoryFile.h"
#include "Engine/JsonValue.h"
#include "Engine/Type.h"

namespace Engine::HotCode {
namespace {

struct State {
    // Guards every field below; FindLocked and IsLoaded take no lock themselves and rely on their
    // caller holding it.
    std::mutex mutex;
    std::vector<std::shared_ptr<Module>> modules;  // load order
    // Names whose image the dynamic loader refused, or whose image is in the process but whose registration
    // failed: never opened a second time.
    std::map<std::string, HotCodeError, std::less<>> broken;
    std::vector<std::string> brokenSoNames;  // their library names: nothing may link against them
    std::vector<int> memoryFiles;  // every memory file ever made; never closed
};

// Built on first use; the language runs the initialisation of a local static once, even when
// several threads arrive together.
State& S() {
    static State* state = new State();  // outlives every static destructor: modules are never unloaded
    return *state;
}

std::shared_ptr<Module> FindLocked(State& s, std::string_view name) {
    for (auto& m : s.modules)
        if (m->FullName() == name) return m;
    return nullptr;
}

bool IsHexDigest(std::string_view d) {
    return d.size() == 64 && std::all_of(d.begin(), d.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Changing 'A' to 'F' is enough because the text has already passed IsHexDigest. Digests are
// compared as plain text later, so "AB" and "ab" must become one spelling first.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Checks a description and turns it into registry entries.
std::variant<std::vector<TypeRegistry::ModuleTypeSpec>, HotCodeError> ReadDescription(const ModuleDescription& d,
                                                                                       const std::string& name) {
    auto bad = [&](const std::string& why) {
        return HotCodeError(EHotCodeError::BadDescription, "module " + name + ": " + why);
    };
    if (d.abiVersion != kModuleAbiVersion)
        return bad("built for module ABI " + std::to_string(d.abiVersion) + ", the host speaks " +
                   std::to_string(kModuleAbiVersion));
    if (!d.name || name != d.name)
        return bad("describes itself as " + (d.name ? QuoteOutside(d.name) : std::string("(none)")));
    if (d.typeCount > 0 && !d.types) return bad("its type list is missing");
    if (d.typeCount > 100000) return bad("its type list is implausibly long");
    std::vector<TypeRegistry::ModuleTypeSpec> specs;
    for (std::size_t i = 0; i < d.typeCount; ++i) {
        const ModuleType& t = d.types[i];
        if (!t.fullName || !*t.fullName) return bad("type " + std::to_string(i) + " has no name");
        const std::string type = "type " + QuoteOutside(t.fullName);
        if (!t.typeInfo) return bad(type + " has no C++ class");
        if (t.methodCount > 0 && !t.methods) return bad(type + " lists no methods");
        if (t.methodCount > 100000) return bad(type + " lists implausibly many methods");
        TypeRegistry::ModuleTypeSpec spec{t.fullName, std::type_index(*t.typeInfo), {}};
        for (std::size_t k = 0; k < t.methodCount; ++k) {
            const ModuleStaticMethod& m = t.methods[k];
            if (!m.name || !*m.name || !m.function)
                return bad(type + " has a method without name or code");
            spec.staticMethods.emplace_back(m.name, m.function);
        }
        specs.push_back(std::move(spec));
    }
    return specs;
}

std::optional<HotCodeError> Register(const ModuleDescription& d, const std::string& name) {
    auto specs = ReadDescription(d, name);
    if (auto* e = std::get_if<HotCodeError>(&specs)) return *e;
    // The registry reports a clash by throwing std::logic_error; it becomes an ordinary
    // TypeConflict result here, with the registry's own text kept for the log.
    try {
        TypeRegistry::RegisterModuleTypes(name, std::move(std::get<0>(specs)));
    } catch (const std::logic_error& e) {
        return HotCodeError(EHotCodeError::TypeConflict, "module " + name + ": " + e.what());
    }
    return std::nullopt;
}

// The names the dynamic loader knows each object of the process by, as dl_iterate_phdr lists them (it holds the
// loader's lock meanwhile): its path, and its library name (DT_SONAME) as its dynamic section in memory says.
// The loader matches a needed name against exactly these (and the names an object was asked for), so a name
// found here is one the loader finds without looking at the disk. Nothing is opened.
std::vector<std::string> LoadedLibraryNames() {
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            auto& names = *static_cast<std::vector<std::string>*>(out);
            if (info->dlpi_name && *info->dlpi_name) names.emplace_back(info->dlpi_name);
            const ElfW(Phdr)* dynamic = nullptr;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) dynamic = &info->dlpi_phdr[i];
            if (!dynamic) return 0;
            const uintptr_t base = info->dlpi_addr;
            // True when [address, address + size) lies within one of the object's mapped segments.
            auto mapped = [&](uintptr_t address, uintptr_t size) {
                for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                    const uintptr_t start = base + ph.p_vaddr;
                    if (ph.p_type == PT_LOAD && address >= start && address - start <= ph.p_memsz &&
                        size <= ph.p_memsz - (address - start))
                        return true;
                }
                return false;
            };
            const auto* entries = reinterpret_cast<const ElfW(Dyn)*>(base + dynamic->p_vaddr);
            const size_t count = dynamic->p_memsz / sizeof(ElfW(Dyn));
            if (!mapped(reinterpret_cast<uintptr_t>(entries), count * sizeof(ElfW(Dyn)))) return 0;
            std::optional<uintptr_t> strtab, strsz, soname;
            for (size_t i = 0; i < count && entries[i].d_tag != DT_NULL; ++i) {
                if (entries[i].d_tag == DT_STRTAB) strtab = entries[i].d_un.d_ptr;
                if (entries[i].d_tag == DT_STRSZ) strsz = entries[i].d_un.d_val;
                if (entries[i].d_tag == DT_SONAME) soname = entries[i].d_un.d_val;
            }
            if (!strtab || !strsz || !soname || *soname >= *strsz) return 0;
            // The loader relocates the string table's address in place, except in a read-only dynamic section
            // (the vDSO's), where it stays relative to the object's base.
            uintptr_t table = 0;
            if (mapped(*strtab, *strsz)) table = *strtab;
            else if (mapped(base + *strtab, *strsz)) table = base + *strtab;
            if (!table) return 0;
            const char* name = reinterpret_cast<const char*>(table) + *soname;
            const size_t length = ::strnlen(name, *strsz - *soname);
            if (length < *strsz - *soname) names.emplace_back(name, length);
            return 0;
        },
        &names);
    return names;
}

// A needed library is satisfied by a loaded module of that library name, or by a library the process has
// already loaded. Never a module whose registration failed, though its image is in the process.
bool IsLoaded(State& s, const std::string& needed) {
    if (std::find(s.brokenSoNames.begin(), s.brokenSoNames.end(), needed) != s.brokenSoNames.end()) return false;
    for (auto& m : s.modules)
        if (!m->SoName().empty() && m->SoName() == needed) return true;
    const auto names = LoadedLibraryNames();
    return std::find(names.begin(), names.end(), needed) != names.end();
}

}  // namespace

bool ModuleRuntime::IsValidModuleName(std::string_view name) {
    // "." and ".." would pass the character test below, so they are refused by hand. A '/' never
    // passes it.
    if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

ModuleLoadResult ModuleRuntime::Load(const std::string& name, std::string_view image, std::string_view expectedSha256) {
    if (!IsValidModuleName(name))
        return HotCodeError(EHotCodeError::InvalidName, "\"" + name + "\" is no valid module name");
    if (!IsHexDigest(expectedSha256))
        return HotCodeError(EHotCodeError::DigestMismatch, "module " + name + ": no valid SHA-256 was given for it");
    const std::string expected = Lower(expectedSha256);
    // The bytes first, always: whatever is loaded already, bytes the manifest did not vouch for are refused.
    if (Bundles::HashStream::Sha256Hex(image) != expected)
        return HotCodeError(EHotCodeError::DigestMismatch,
                            "module " + name + ": the image is not the one the manifest vouched for");

    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto loaded = FindLocked(s, name)) {
        if (loaded->IsStatic() || loaded->Sha256() == expected) return loaded;
        return HotCodeError(EHotCodeError::AlreadyLoadedOther,
                            "module " + name + " is loaded already from other bytes; a new image needs a new process");
    }
    if (auto it = s.broken.find(name); it != s.broken.end()) return it->second;

    auto elf = ElfDynamicInfo::Read(image);
    if (auto* e = std::get_if<HotCodeError>(&elf)) return HotCodeError(e->Kind(), "module " + name + ": " + e->Message());
    const auto& links = std::get<ElfDynamicInfo>(elf);
    if (!links.DiskLinks().empty())
        return HotCodeError(EHotCodeError::LinksToDisk, "module " + name +
                                                            " has the dynamic loader look at the disk: " +
                                                            links.DiskLinks().front());
    for (const auto& needed : links.Needed()) {
        if (!IsLoaded(s, needed))
            return HotCodeError(EHotCodeError::MissingDependency,
                                "module " + name + " needs " + QuoteOutside(needed) + ", which is not loaded");
    }

    auto created = SealedMemoryFile::Create(name, image);
    if (auto* e = std::get_if<HotCodeError>(&created)) return *e;
    const auto& file = std::get<SealedMemoryFile>(created);
    s.memoryFiles.push_back(file.Descriptor());
    // What the loader maps is what the sealed file holds now, and that can no longer change.
    const auto sealed = file.ReadBack();
    if (!sealed || Bundles::HashStream::Sha256Hex(*sealed) != expected)
        return HotCodeError(EHotCodeError::DigestMismatch, "module " + name + ": the sealed image differs from the checked one");

    ::dlerror();
    void* handle = ::dlopen(file.Path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's verdict on these bytes does not change: a second load answers it and makes no second copy.
        const char* why = ::dlerror();
        HotCodeError error(EHotCodeError::OpenFailed, why ? why : "the dynamic loader refused the image");
        s.broken.emplace(name, error);
        return error;
    }
    // The image is in the process for good from here on; a failure now marks the name as broken.
    auto module = std::make_shared<Module>(
        name, Module::Origin{expected, file.Path(), links.SoName().value_or(""), file.Descriptor(), handle});
    auto fail = [&](HotCodeError error) -> ModuleLoadResult {
        s.broken.emplace(name, error);
        if (!module->SoName().empty()) s.brokenSoNames.push_back(module->SoName());
        return error;
    };
    auto describe = reinterpret_cast<DescribeModuleFunction>(module->FindSymbol(kDescribeSymbol));
    if (!describe) return fail(HotCodeError(EHotCodeError::NoDescription, "module " + name + " exports no " + kDescribeSymbol));
    const ModuleDescription* description = nullptr;
    try {
        description = describe();
    } catch (const std::exception& e) {
        return fail(HotCodeError(EHotCodeError::NoDescription, "module " + name + ": describing it threw: " + e.what()));
    } catch (...) {
        return fail(HotCodeError(EHotCodeError::NoDescription, "module " + name + ": describing it threw"));
    }
    if (!description) return fail(HotCodeError(EHotCodeError::NoDescription, "module " + name + " describes nothing"));
    if (auto error = Register(*description, name)) return fail(*error);
    s.modules.push_back(module);
    return module;
}

ModuleLoadResult ModuleRuntime::RegisterStatic(const ModuleDescription& description) {
    // A null name becomes the empty string, which the name check then refuses.
    const std::string name = description.name ? description.name : "";
    if (!IsValidModuleName(name))
        return HotCodeError(EHotCodeError::InvalidName, "\"" + name + "\" is no valid module name");
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto loaded = FindLocked(s, name)) {
        if (loaded->IsStatic()) return loaded;
        return HotCodeError(EHotCodeError::AlreadyLoadedOther, "module " + name + " is loaded already from an image");
    }
    // No image was opened, so a failure is not recorded as broken and the name may be registered
    // again later.
    if (auto error = Register(description, name)) return *error;
    auto module = std::make_shared<Module>(name, Module::Origin{});
    s.modules.push_back(module);
    return module;
}

std::shared_ptr<Module> ModuleRuntime::Find(std::string_view name) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return FindLocked(s, name);
}

std::vector<std::shared_ptr<Module>> ModuleRuntime::Modules() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // The list is copied under the lock, so the caller can walk it while other threads load
    // modules.
    return s.modules;
}

}  // namespace Engine::HotCode
