#pragma once
// What the dynamic section of a shared-object image says about its links: the libraries it needs
// (DT_NEEDED, in order), its own name (DT_SONAME), and every entry that would make the dynamic loader open a
// file of the disk by itself. Read from the bytes before anything is mapped, so that a module whose needed
// modules are not loaded yet, or that would have the loader look at the disk, is refused before the loader
// sees it.
//
// The image is read as the dynamic loader will read it once mapped: every loadable segment must lie within
// the image (a cut image would fault inside the loader), and the dynamic section is read where the loader
// finds it, at its address through the loadable segments, which must agree with its file offset and end in a
// DT_NULL entry within its size. Every read is bounds-checked; a malformed image is refused (NotSharedObject).
// Any thread; value type.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Engine/HotCode/HotCodeError.h"

namespace Engine::HotCode {

class ElfDynamicInfo {
public:
    // The links of a 64-bit little-endian ELF shared object (ET_DYN with a dynamic segment); a
    // NotSharedObject error otherwise.
    static std::variant<ElfDynamicInfo, HotCodeError> Read(std::string_view image);

    const std::vector<std::string>& Needed() const { return m_Needed; }
    const std::optional<std::string>& SoName() const { return m_SoName; }
    // The entries that make the dynamic loader open files by itself, as readable texts ("search path DT_RUNPATH
    // \"/opt/lib\""), in the order of the section: a search path (DT_RPATH, DT_RUNPATH), an auxiliary or
    // filter library (DT_AUXILIARY, DT_FILTER), an audit library (DT_AUDIT, DT_DEPAUDIT), and a needed library
    // whose name is a path (has a '/') or holds a '$' (a token the loader expands into a path). Empty for an
    // image whose every needed library the loader can only find among what is loaded already.
    const std::vector<std::string>& DiskLinks() const { return m_DiskLinks; }

private:
    std::vector<std::string> m_Needed;
    std::optional<std::string> m_SoName;
    std::vector<std::string> m_DiskLinks;
};

}  // namespace Engine::HotCode
