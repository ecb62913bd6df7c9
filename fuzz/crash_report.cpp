// Fuzz target: the crash report file, as the crash agent reads one from its folder at start. The first byte picks
// the way in:
//   even: the rest of the input is the file;
//   odd:  the input is "<n><head>\0<unit>": the file is the head, then the unit 64 * n times (stopping once past the
//         bound of bytes), so that texts past the bounds of bytes, named lines and stack lines are
//         tried too.
// The file is written into a reports folder and read back through CrashReportFolder, then parsed. A read of more
// than the bound, or a parse that accepts a text past a bound, fails the run, as does any crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Engine/CrashReportFile.h"
#include "Engine/CrashReportFolder.h"
#include "FuzzSupport.h"

using Engine::CrashReportFolder;

namespace {

const CrashReportFolder& Folder() {
    static const CrashReportFolder folder = [] {
        const auto path = ZKFuzz::WorkFolder() / "crash-reports";
        std::filesystem::create_directories(path);
        return CrashReportFolder(path.string());
    }();
    return folder;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text;
    if (data[0] & 1) {
        if (size < 2) return 0;
        const std::string_view rest = ZKFuzz::Text(data + 2, size - 2);
        const size_t split = rest.find('\0');
        if (split == std::string_view::npos) return 0;
        text = std::string(rest.substr(0, split));
        const std::string_view unit = rest.substr(split + 1);
        for (int i = 0; i < 64 * data[1] && text.size() <= Engine::kMaxCrashReportBytes; ++i) text += unit;
    } else {
        text = std::string(ZKFuzz::Text(data + 1, size - 1));
    }

    const std::filesystem::path file = std::filesystem::path(Folder().Path()) / "fuzz.crash";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const auto listed = Folder().List(Engine::kCrashReportExtension);
    Check(listed.size() == 1);
    const auto read = Folder().Read(listed[0]);
    if (text.size() > Engine::kMaxCrashReportBytes) {
        Check(read.status == CrashReportFolder::ReadStatus::TooLarge && read.text.empty());
    } else {
        Check(read.status == CrashReportFolder::ReadStatus::Ok && read.text == text);
    }

    std::string error;
    const auto report = Engine::ParseCrashReport(text, &error);
    if (!report) {
        Check(!error.empty());
        return 0;
    }
    Check(text.size() <= Engine::kMaxCrashReportBytes);
    Check(report->fields.size() <= Engine::kMaxCrashReportFields);
    Check(report->stack.size() <= Engine::kMaxCrashReportStackLines);
    return 0;
}
