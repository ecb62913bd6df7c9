// Hot-update module images: any bytes read for their dynamic links (ElfDynamicInfo; nothing is mapped or
// loaded). An image the reader accepts must be one the dynamic loader would map as read: every loadable segment
// within the bytes, and every needed name that would send the loader to the disk listed among its disk links;
// otherwise the run aborts, like a crash.
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Engine/HotCode/ElfDynamicInfo.h"
#include "FuzzSupport.h"

using Engine::HotCode::ElfDynamicInfo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view image = ZKFuzz::Text(data, size);
    const auto read = ElfDynamicInfo::Read(image);
    const auto* info = std::get_if<ElfDynamicInfo>(&read);
    if (!info) return 0;
    // Checked here on its own, from the program headers.
    Elf64_Ehdr eh;
    if (size < sizeof eh) std::abort();
    std::memcpy(&eh, data, sizeof eh);
    for (size_t i = 0; i < eh.e_phnum; ++i) {
        const uint64_t at = eh.e_phoff + i * sizeof(Elf64_Phdr);
        if (at > size || size - at < sizeof(Elf64_Phdr)) std::abort();
        Elf64_Phdr ph;
        std::memcpy(&ph, data + at, sizeof ph);
        if (ph.p_type == PT_LOAD && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset)) std::abort();
    }
    size_t toDisk = 0;
    for (const auto& needed : info->Needed()) {
        if (needed.empty()) std::abort();
        if (needed.find_first_of("/$") != std::string::npos) ++toDisk;
    }
    if (info->DiskLinks().size() < toDisk) std::abort();
    return 0;
}
