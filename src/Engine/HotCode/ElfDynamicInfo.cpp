#include "Engine/HotCode/ElfDynamicInfo.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Engine/JsonValue.h"

namespace Engine::HotCode {
namespace {

HotCodeError Bad(const std::string& why) {
    return HotCodeError(EHotCodeError::NotSharedObject, "not a loadable shared object: " + why);
}

// True when [offset, offset + size) lies within a buffer of `total` bytes.
bool Within(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

// Copies the bytes out because the image need not be aligned for T. It checks no bounds: callers
// must have shown that the range lies inside the image.
template <class T>
T ReadAt(std::string_view image, uint64_t offset) {
    T value;
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

// Where the bytes the loader finds at [address, address + size) once the image is mapped come from in the file:
// the file-backed part of the loadable segment that holds them; nullopt when none holds them whole.
std::optional<uint64_t> FileOffsetOf(const std::vector<Elf64_Phdr>& loads, uint64_t address, uint64_t size) {
    for (const auto& ph : loads) {
        if (address < ph.p_vaddr || address - ph.p_vaddr > ph.p_filesz) continue;
        if (size > ph.p_filesz - (address - ph.p_vaddr)) return std::nullopt;
        return ph.p_offset + (address - ph.p_vaddr);
    }
    return std::nullopt;
}

// What a dynamic entry that names a file on the disk is, for the texts of DiskLinks(); nullptr for the others.
const char* DiskLinkKind(int64_t tag) {
    switch (tag) {
        case DT_RPATH: return "search path DT_RPATH";
        case DT_RUNPATH: return "search path DT_RUNPATH";
        case DT_AUXILIARY: return "auxiliary library DT_AUXILIARY";
        case DT_FILTER: return "filter library DT_FILTER";
        case DT_AUDIT: return "audit library DT_AUDIT";
        case DT_DEPAUDIT: return "audit library DT_DEPAUDIT";
        default: return nullptr;
    }
}

}  // namespace

std::variant<ElfDynamicInfo, HotCodeError> ElfDynamicInfo::Read(std::string_view image) {
    const uint64_t total = image.size();
    if (total < sizeof(Elf64_Ehdr)) return Bad("too short for an ELF header");
    const auto eh = ReadAt<Elf64_Ehdr>(image, 0);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return Bad("no ELF magic");
    if (eh.e_ident[EI_CLASS] != ELFCLASS64) return Bad("not a 64-bit image");
    if (eh.e_ident[EI_DATA] != ELFDATA2LSB) return Bad("not a little-endian image");
    if (eh.e_type != ET_DYN) return Bad("not a shared object (ET_DYN)");
    if (eh.e_phentsize != sizeof(Elf64_Phdr)) return Bad("unexpected program header size");
    if (!Within(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr), total)) return Bad("program headers out of range");

    std::vector<Elf64_Phdr> loads;
    std::optional<Elf64_Phdr> dynamic;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        const auto ph = ReadAt<Elf64_Phdr>(image, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) {
            // The loader maps the segment's file bytes: past the end of the image they would fault on first use.
            if (!Within(ph.p_offset, ph.p_filesz, total))
                return Bad("a loadable segment runs past the end of the image");
            if (ph.p_filesz > ph.p_memsz) return Bad("a loadable segment holds more file bytes than its size");
            if (ph.p_vaddr + ph.p_memsz < ph.p_vaddr) return Bad("a loadable segment wraps around the address space");
            loads.push_back(ph);
        }
        if (ph.p_type == PT_DYNAMIC) {
            if (dynamic) return Bad("more than one dynamic segment");
            dynamic = ph;
        }
    }
    if (loads.empty()) return Bad("no loadable segment");
    // Segments mapped over one another would show the loader other bytes than the ones read here.
    std::vector<Elf64_Phdr> byAddress = loads;
    std::sort(byAddress.begin(), byAddress.end(), [](const auto& a, const auto& b) { return a.p_vaddr < b.p_vaddr; });
    for (size_t i = 1; i < byAddress.size(); ++i)
        if (byAddress[i - 1].p_vaddr + byAddress[i - 1].p_memsz > byAddress[i].p_vaddr)
            return Bad("loadable segments overlap");
    if (!dynamic) return Bad("no dynamic segment");
    // The loader reads the dynamic section at its address; its file offset must say the same.
    const auto dynamicOffset = FileOffsetOf(loads, dynamic->p_vaddr, dynamic->p_filesz);
    if (!dynamicOffset) return Bad("the dynamic segment lies outside the loadable segments' file bytes");
    if (*dynamicOffset != dynamic->p_offset) return Bad("the dynamic segment's file offset and address disagree");

    struct Named {
        int64_t tag;
        uint64_t at;  // in the string table
    };
    std::vector<Named> named;  // DT_NEEDED and the disk links, in section order
    std::optional<uint64_t> soname, strtab, strsz;
    const uint64_t count = dynamic->p_filesz / sizeof(Elf64_Dyn);
    bool ended = false;
    for (uint64_t i = 0; i < count && !ended; ++i) {
        const auto d = ReadAt<Elf64_Dyn>(image, *dynamicOffset + i * sizeof(Elf64_Dyn));
        if (d.d_tag == DT_NULL) ended = true;
        else if (d.d_tag == DT_NEEDED || DiskLinkKind(d.d_tag)) named.push_back({d.d_tag, d.d_un.d_val});
        else if (d.d_tag == DT_SONAME) soname = d.d_un.d_val;
        else if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
        else if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
    }
    // The loader reads on to the first DT_NULL, whatever the segment's size says.
    if (!ended) return Bad("the dynamic section does not end within its segment");
    ElfDynamicInfo info;
    if (named.empty() && !soname) return info;
    if (!strtab || !strsz) return Bad("no string table for the dynamic section");

    // The string table is given as an address: find the loaded segment that holds it.
    const auto strOffset = FileOffsetOf(loads, *strtab, *strsz);
    if (!strOffset) return Bad("string table out of range");
    const std::string_view table = image.substr(*strOffset, *strsz);
    auto text = [&](uint64_t at) -> std::optional<std::string> {
        if (at >= table.size()) return std::nullopt;
        const auto end = table.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(table.substr(at, end - at));
    };
    for (const auto& entry : named) {
        auto name = text(entry.at);
        if (entry.tag == DT_NEEDED) {
            if (!name || name->empty()) return Bad("a needed-library name is out of range");
            if (name->find_first_of("/$") != std::string::npos)
                info.m_DiskLinks.push_back("needed library \"" + QuoteOutside(*name) + "\"");
            info.m_Needed.push_back(std::move(*name));
        } else {
            if (!name) return Bad(std::string("the text of a ") + DiskLinkKind(entry.tag) + " entry is out of range");
            info.m_DiskLinks.push_back(std::string(DiskLinkKind(entry.tag)) + " \"" + QuoteOutside(*name) + "\"");
        }
    }
    if (soname) {
        info.m_SoName = text(*soname);
        if (!info.m_SoName) return Bad("the library name is out of range");
    }
    return info;
}

}  // namespace Engine::HotCode
