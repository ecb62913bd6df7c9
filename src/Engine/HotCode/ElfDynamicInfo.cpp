/*
 * Reads the needed-library names and the library's own name straight from the bytes of a 64-bit
 * little-endian ELF image, without loading it. The program headers lead to the dynamic section,
 * whose entries give the names as offsets into a string table. That table is known only by
 * address, so the loadable segments are used to turn the address into a file offset. Offsets and
 * sizes are checked against the image before they are read through, and a failed check returns an
 * error instead of the info.
 */
#include "Engine/HotCode/ElfDynamicInfo.h"

#include <elf.h>

#include <cstdint>
#include <cstring>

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

}  // namespace

std::variant<ElfDynamicInfo, HotCodeError> ElfDynamicInfo::Read(std::string_view image) {
    const uint64_t total = image.size();
    if (total < sizeof(Elf64_Ehdr)) return Bad("too short for an ELF header");
    const auto eh = ReadAt<Elf64_Ehdr>(image, 0);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return Bad("no ELF magic");
    if (eh.e_ident[EI_CLASS] != ELFCLASS64) return Bad("not a 64-bit image");
    if (eh.e_ident[EI_DATA] != ELFDATA2LSB) return Bad("not a little-endian image");
    if (eh.e_type != ET_DYN) return Bad("not a shared object (ET_DYN)");
    // The loop below steps by sizeof(Elf64_Phdr), so another entry size would misread every header
    // after the first.
    if (eh.e_phentsize != sizeof(Elf64_Phdr)) return Bad("unexpected program header size");
    if (!Within(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr), total)) return Bad("program headers out of range");

    std::vector<Elf64_Phdr> loads;
    std::optional<Elf64_Phdr> dynamic;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        const auto ph = ReadAt<Elf64_Phdr>(image, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        // Kept for translating the string table's address once the dynamic section has been read.
        if (ph.p_type == PT_LOAD) loads.push_back(ph);
        if (ph.p_type == PT_DYNAMIC) dynamic = ph;
    }
    if (!dynamic) return Bad("no dynamic segment");
    if (!Within(dynamic->p_offset, dynamic->p_filesz, total)) return Bad("dynamic segment out of range");

    std::vector<uint64_t> needed;
    std::optional<uint64_t> soname, strtab, strsz;
    // Rounds down, so a trailing partial entry is ignored: 40 bytes hold two entries of 16.
    const uint64_t count = dynamic->p_filesz / sizeof(Elf64_Dyn);
    for (uint64_t i = 0; i < count; ++i) {
        const auto d = ReadAt<Elf64_Dyn>(image, dynamic->p_offset + i * sizeof(Elf64_Dyn));
        if (d.d_tag == DT_NULL) break;
        // Only the offset is kept, since the string table's own entry may come later in the
        // section.
        if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
        else if (d.d_tag == DT_SONAME) soname = d.d_un.d_val;
        else if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
        else if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
    }
    ElfDynamicInfo info;
    // With no names to resolve, a string table is not required and the empty info is a valid
    // answer.
    if (needed.empty() && !soname) return info;
    if (!strtab || !strsz) return Bad("no string table for the dynamic section");

    // The string table is given as an address: find the loaded segment that holds it.
    std::optional<uint64_t> strOffset;
    for (const auto& ph : loads) {
        // Subtracting after the first comparison avoids the overflow that p_vaddr + p_filesz could
        // have. With p_vaddr 0x1000, p_offset 0x400 and a table at 0x1200, the file offset is
        // 0x600.
        if (*strtab >= ph.p_vaddr && *strtab - ph.p_vaddr < ph.p_filesz) {
            if (*strsz > ph.p_filesz - (*strtab - ph.p_vaddr)) return Bad("string table runs past its segment");
            strOffset = ph.p_offset + (*strtab - ph.p_vaddr);
            break;
        }
    }
    if (!strOffset || !Within(*strOffset, *strsz, total)) return Bad("string table out of range");
    const std::string_view table = image.substr(*strOffset, *strsz);
    // Gives the name starting at an offset, or nothing when the offset or the terminating zero
    // lies outside the table.
    auto text = [&](uint64_t at) -> std::optional<std::string> {
        if (at >= table.size()) return std::nullopt;
        const auto end = table.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(table.substr(at, end - at));
    };
    for (uint64_t at : needed) {
        auto name = text(at);
        // An empty needed name is refused too, whereas an empty library name below is accepted.
        if (!name || name->empty()) return Bad("a needed-library name is out of range");
        info.m_Needed.push_back(std::move(*name));
    }
    if (soname) {
        info.m_SoName = text(*soname);
        if (!info.m_SoName) return Bad("the library name is out of range");
    }
    return info;
}

}  // namespace Engine::HotCode
