// The crash report file within its bounds: the reader refuses a text past them, and the writer keeps any report it
// writes within them (a long reason cut, an identity cut after a whole line, frames past the count left out).
#include <gtest/gtest.h>

#include <execinfo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/CrashReportFile.h"
#include "support/TempDir.h"

namespace {

std::string Report(const std::string& body) {
    return std::string(Engine::kCrashReportMagic) + "\nkind: signal\n" + body + "end\n";
}

std::string Repeat(const std::string& line, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += line;
    return out;
}

TEST(CrashReportFileBounds, ATextPastABoundIsRefusedAndOneAtItIsRead) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;  // nullptr: read
    };
    const std::string stackAtBound = "stack:\n" + Repeat("frame\n", Engine::kMaxCrashReportStackLines);
    const std::string namedAtBound = Repeat("k: v\n", Engine::kMaxCrashReportFields - 1);  // and "kind"
    std::string exact = Report("x: \n");
    exact.insert(exact.size() - 5, std::string(Engine::kMaxCrashReportBytes - exact.size(), 'a'));
    const Case cases[] = {
        {"stack lines at the bound", Report(stackAtBound), nullptr},
        {"a stack line more", Report(stackAtBound + "frame\n"), "more than 256 stack lines"},
        {"named lines at the bound", Report(namedAtBound), nullptr},
        {"a named line more", Report(namedAtBound + "k: v\n"), "more than 4096 named lines"},
        {"bytes at the bound", exact, nullptr},
        {"a byte more", exact + "\n", "larger than 262144 bytes"},
        {"no magic line", "zk-crash-report 2\nend\n", "not starting with \"zk-crash-report 1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto report = Engine::ParseCrashReport(c.text, &error);
        if (c.error) {
            EXPECT_FALSE(report);
            EXPECT_EQ(error, c.error);
        } else {
            ASSERT_TRUE(report) << error;
            EXPECT_TRUE(report->complete);
        }
    }
}

TEST(CrashReportFileBounds, TheWriterKeepsAReportWithinTheBounds) {
    ZKTest::TempDir dir;
    // A reason far past its bound, ending in a character of several bytes across the cut.
    std::string reason(Engine::kMaxCrashReasonBytes - 1, 'r');
    reason += "\xC3\xA9";
    reason += std::string(100000, 'r');
    // An identity past its bound: whole lines only are kept.
    std::string identity;
    while (identity.size() <= Engine::kMaxCrashIdentityBytes)
        identity += "scene.K" + std::to_string(identity.size()) + ": v\n";
    // More frames than a report keeps.
    void* some[8];
    const int n = backtrace(some, 8);
    std::vector<void*> frames;
    while (frames.size() < Engine::kMaxCrashReportStackLines + 50) frames.push_back(some[frames.size() % n]);

    ASSERT_TRUE(Engine::WriteCrashReport(dir.Str().c_str(), "exception", reason.c_str(), identity.c_str(),
                                         identity.size(), frames.data(), static_cast<int>(frames.size())));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), Engine::kCrashReportExtension);
    const std::string text = ZKTest::ReadFile(files[0]);
    EXPECT_LE(text.size(), Engine::kMaxCrashReportBytes);
    std::string error;
    auto report = Engine::ParseCrashReport(text, &error);
    ASSERT_TRUE(report) << error;
    EXPECT_TRUE(report->complete);
    EXPECT_EQ(report->Field("reason"), std::string(Engine::kMaxCrashReasonBytes - 1, 'r') + "\xE2\x80\xA6");
    EXPECT_EQ(report->stack.size(), Engine::kMaxCrashReportStackLines);
    size_t cut = Engine::kMaxCrashIdentityBytes;
    while (identity[cut - 1] != '\n') --cut;
    const std::string kept = identity.substr(0, cut);
    size_t sceneFields = 0;
    for (const auto& [name, value] : report->fields) sceneFields += name.rfind("scene.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(sceneFields, static_cast<size_t>(std::count(kept.begin(), kept.end(), '\n')));
    EXPECT_EQ(text.find(identity.substr(cut, identity.find('\n', cut) - cut)), std::string::npos);
}

}  // namespace
