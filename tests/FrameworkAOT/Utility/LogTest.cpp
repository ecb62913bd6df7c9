// The utility logger: line format, levels and threshold, error lines and the error event, the engine-log hook,
// the daily log file (also under concurrent writers and when it cannot be written), and Debuger.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <version>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "FrameworkAOT/Utility/Debuger.h"
#include "FrameworkAOT/Utility/Log.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Engine::LogType;
using Norvane::Debuger;
using Norvane::Log;
using Norvane::LogLevel;

namespace {

// The time record test relies on the player made from this configuration having a manual clock.
Engine::PlayerConfig Config(const ZKTest::TempDir& dir) {
    auto c = ZKTest::ManualPlayerConfig(dir);
    return c;
}

struct LogFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    std::unique_ptr<Engine::Player> player;
    void SetUp() override {
        // Runs before every test and before the player exists, so registering the types repeatedly
        // has to be harmless.
        Norvane::RegisterUtilityTypes();
        player = std::make_unique<Engine::Player>(Config(dir));
    }
    // The threshold and the file writers belong to Log's static state and would leak into the next
    // test. Writers are removed in a loop because each true adds one and each false takes away
    // one. The player goes last, after the calls that switch the logger back.
    void TearDown() override {
        Log::SetLogLevel(LogLevel::Info);
        while (Log::IsLogFile()) Log::SetIsLogFile(false);
        player.reset();
    }
    // The one line written, without its time stamp; fails when the stamp is not "[HH:mm:ss.ffff]".
    std::string Body(const Engine::LogEntry& e) {
        static const std::regex stamp(R"(^\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{4}\])");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(e.message, m, stamp)) << e.message;
        // The pattern is anchored at the start, so cutting off the match length leaves exactly the
        // text after the stamp. On a mismatch the whole message is returned, and the caller's
        // comparison shows it.
        return m.empty() ? e.message : e.message.substr(m.length(0));
    }
};

TEST_F(LogFixture, LinesCarryTheLocalTimeAndGoToTheSeverityOfTheirLevel) {
    // The usual threshold of Info would drop the first two lines.
    Log::SetLogLevel(LogLevel::All);
    Log::Trace("t");
    Log::Debug("d");
    Log::Info("i");
    Log::Warning("w");
    Log::LogWarning("w2");
    auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 5u);
    // Trace is written with Warning severity, while Debug and Info share Log. The logger ends each
    // of its lines with two newlines.
    const std::pair<LogType, std::string> expected[] = {{LogType::Warning, "t\n\n"}, {LogType::Log, "d\n\n"},
                                                        {LogType::Log, "i\n\n"},     {LogType::Warning, "w\n\n"},
                                                        {LogType::Warning, "w2\n\n"}};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].type, expected[i].first) << i;
        EXPECT_EQ(Body(entries[i]), expected[i].second) << i;
    }
}

TEST_F(LogFixture, TheThresholdDropsLowerLevelsBeforeFormatting) {
    // The fixture leaves the threshold at Info, so Trace and Debug both fall below it.
    Log::Trace("t");
    Log::Debug("d {0}", 1);
    EXPECT_EQ(capture.Size(), 0u);
    // Below the threshold even a broken format is never looked at.
    EXPECT_NO_THROW(Log::Debug("{9}", 1));
    Log::SetLogLevel(LogLevel::Error);
    Log::Warning("w");
    Log::Info("i");
    EXPECT_EQ(capture.Size(), 0u);
    // A line the engine's filter drops is not formatted either, whatever this logger's threshold.
    Log::SetLogLevel(LogLevel::All);
    // This filter belongs to the engine and not to Log, and TearDown does not reset it, so the
    // test has to put it back itself.
    Engine::Debug::SetFilterLogType(LogType::Error);
    EXPECT_NO_THROW(Log::Info("{9}", 1));
    EXPECT_NO_THROW(Log::Warning("{9}", 1));
    Engine::Debug::SetFilterLogType(LogType::Log);
    EXPECT_EQ(capture.Size(), 0u);
}

TEST_F(LogFixture, OnlyMessagesWithArgumentsAreFormatted) {
    // Without arguments the braces are ordinary text, so a message holding "{0}" is written
    // unchanged and cannot throw.
    Log::Info("a {0}");
    // F2 gives two decimals, so 1.5 becomes "1.50".
    Log::Info("a {0} {1:F2}", "x", 1.5);
    ASSERT_EQ(capture.Size(), 2u);
    EXPECT_EQ(Body(capture.Entries()[0]), "a {0}\n\n");
    EXPECT_EQ(Body(capture.Entries()[1]), "a x 1.50\n\n");

    // An empty argument list is present: the text is formatted, and a bad format reaches the caller unlogged.
    std::vector<Engine::FormatArg> none;
    Log::Info("braces {{}}", none);
    EXPECT_EQ(Body(capture.Entries()[2]), "braces {}\n\n");
    EXPECT_THROW(Log::Info("a {0}", none), Engine::FormatException);
    EXPECT_THROW(Log::Warning("{1}", 5), Engine::FormatException);
    // Both failed calls threw before writing, so the count is still three.
    EXPECT_EQ(capture.Size(), 3u);
}

TEST_F(LogFixture, ErrorLinesNameTheCallerAndAlwaysRaiseTheErrorEvent) {
    std::vector<std::string> errors;
    // Kept in a named variable because the same callback has to be passed again to remove it.
    Log::ErrorCallback onError = [&](const std::string& e) { errors.push_back(e); };
    Log::AddLogErrorEvent(onError);

    // Must stay directly above the Error call, whose line number it computes. Anything inserted
    // between the two makes the location check fail.
    int line = __LINE__ + 1;
    Log::Error("boom {0}");
    Log::LogError("value {0}", 7);
    ASSERT_EQ(capture.Count(LogType::Error), 2u);
    std::string first = Body(capture.Entries()[0]);
    // Calling rfind with position 0 tests only the start of the string, because the text after it
    // holds the caller's location and varies.
    EXPECT_EQ(first.rfind("[ERROR]boom {0}\n\n", 0), 0u) << first;
    std::string where = first.substr(std::string("[ERROR]boom {0}\n\n").size());
    // After the message and its two newlines comes the caller as file, colon, line and a tab,
    // followed by the function name.
    EXPECT_EQ(where.find(__FILE__ + std::string(":") + std::to_string(line) + "\t"), 0u) << where;
#if defined(__cpp_lib_source_location)
    EXPECT_NE(where.find("LogFixture_ErrorLinesNameTheCallerAndAlwaysRaiseTheErrorEvent"), std::string::npos) << where;
#else
    EXPECT_NE(where.find("TestBody"), std::string::npos) << where;  // Engine::SourceLocation's plain name (clang 14)
#endif
    EXPECT_EQ(Body(capture.Entries()[1]).rfind("[ERROR]value 7\n\n", 0), 0u);

    // Above every level nothing is written, but the event still hears the undecorated text.
    Log::SetLogLevel(static_cast<LogLevel>(6));
    Log::Error("quiet");
    EXPECT_EQ(capture.Count(LogType::Error), 2u);
    // The event gets the formatted text without stamp, prefix or location. "quiet" is in the list
    // although no line was written for it.
    EXPECT_EQ(errors, (std::vector<std::string>{"boom {0}", "value 7", "quiet"}));

    Log::RemoveLogErrorEvent(onError);
    Log::Error("after");
    EXPECT_EQ(errors.size(), 3u);
}

TEST_F(LogFixture, ExceptionsChecksAssertsAndLogs) {
    try {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            // Wraps the exception being handled inside the new one, so the logger has a chain to
            // walk. The expected line names the outer text first and then the inner one.
            std::throw_with_nested(std::logic_error("outer"));
        }
    } catch (const std::exception& e) {
        Log::LogException(e);
    }
    EXPECT_EQ(Body(capture.Entries().back()).rfind("[ERROR]Exception: outer InnerException: inner , \n\n", 0), 0u);

    auto object = Engine::SceneObject::Create("o");
    EXPECT_TRUE(Log::Check(object.get(), "unused"));
    Engine::Object::DestroyImmediate(object.get());
    // Check fails for a destroyed engine object just as it does for null. Its message takes format
    // arguments and is marked with [!!!].
    EXPECT_FALSE(Log::Check(object.get(), "missing {0}", "ui"));
    EXPECT_EQ(Body(capture.Entries().back()).rfind("[ERROR][!!!]missing ui\n\n", 0), 0u);
    const int* none = nullptr;
    // Without a message of its own, Check falls back to a fixed text.
    EXPECT_FALSE(Log::Check(none));
    EXPECT_EQ(Body(capture.Entries().back()).rfind("[ERROR][!!!][Check Null] Failed!\n\n", 0), 0u);

    EXPECT_NO_THROW(Log::Assert(1));
    try {
        // A failed Assert does two things with different texts: it logs "Assertion Failed!" and
        // then throws a runtime_error that says only "Assert".
        Log::Assert(static_cast<const void*>(nullptr));
        FAIL() << "Assert returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Assert");
    }
    EXPECT_EQ(Body(capture.Entries().back()).rfind("[ERROR]Assertion Failed!\n\n", 0), 0u);

    Log::Logs("a", 2, true);
    // Each value is followed by a comma and a space, the last one included, and true is written as
    // "True".
    EXPECT_EQ(Body(capture.Entries().back()), "a, 2, True, \n\n");
}

TEST_F(LogFixture, SubscribersSeeEveryEngineLineWithItsLevel) {
    std::vector<std::tuple<std::string, std::string, LogLevel>> seen;
    Log::LogCallback callback = [&](const std::string& c, const std::string& s, LogLevel l) { seen.emplace_back(c, s, l); };
    Log::AddLogCallback(callback);
    Engine::Debug::Write(LogType::Error, "e", "trace-e");
    Engine::Debug::Write(LogType::Warning, "w");
    Engine::Debug::Write(LogType::Assert, "a");
    Engine::Debug::Write(LogType::Exception, "x", "trace-x");
    Engine::Debug::Write(LogType::Log, "l");
    Log::RemoveLogCallback(callback);
    Engine::Debug::Log("after");
    using T = std::tuple<std::string, std::string, LogLevel>;
    // Only Error and Warning keep their level. Assert and Exception reach subscribers as Info,
    // just like plain lines. The stack text is empty when the writer gave none.
    EXPECT_EQ(seen, (std::vector<T>{{"e", "trace-e", LogLevel::Error},
                                   {"w", "", LogLevel::Warning},
                                   {"a", "", LogLevel::Info},
                                   {"x", "trace-x", LogLevel::Info},
                                   {"l", "", LogLevel::Info}}));
}

TEST_F(LogFixture, TheDailyFileHoldsTheEngineStream) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Month and day are not padded, so March appears as "_3_" and not "_03_". tm_year counts from
    // 1900 and tm_mon from zero, hence the additions.
    std::string name = "game_" + std::to_string(local.tm_year + 1900) + "_" + std::to_string(local.tm_mon + 1) + "_" +
                       std::to_string(local.tm_mday) + ".log";
    EXPECT_EQ(Log::GetLogPath(), (dir / "persistent" / "logs" / name).string());
    // Asking for the path must not create the file; it appears with the first line written.
    EXPECT_FALSE(Log::HasLogFile());

    Log::SetIsLogFile(true);
    EXPECT_TRUE(Log::IsLogFile());
    Engine::Debug::Write(LogType::Exception, "crash", "at f()");
    Engine::Debug::Write(LogType::Error, "bad", "at g()");
    Log::Info("hello");
    Log::SetIsLogFile(false);
    Engine::Debug::Log("not in the file");

    ASSERT_TRUE(Log::HasLogFile());
    std::string text = ZKTest::ReadFile(Log::GetLogPath());
    // An exception's trace follows its text with nothing in between, giving "crashat f()", while
    // an error's trace is left out. The Info line ends in four newlines: two from the logger and
    // two from the file writer.
    std::regex expected(R"(^crashat f\(\)\n\nbad\n\n\[\d\d:\d\d:\d\d\.\d{4}\]hello\n\n\n\n$)");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;

    // Set twice, every line is written twice; one false removes one writer.
    Log::SetIsLogFile(true);
    Log::SetIsLogFile(true);
    Engine::Debug::Log("twice");
    Log::SetIsLogFile(false);
    Engine::Debug::Log("once");
    Log::SetIsLogFile(false);
    text = ZKTest::ReadFile(Log::GetLogPath());
    EXPECT_NE(text.find("twice\n\ntwice\n\nonce\n\n"), std::string::npos) << text;
    // After one writer was removed, the later line may appear only once.
    EXPECT_EQ(text.find("once\n\nonce"), std::string::npos);

    // Without append the file must be new.
    EXPECT_THROW(Log::LogToFile("x", false), std::system_error);
}

TEST_F(LogFixture, ConcurrentAppendsLoseNoLineAndInterleaveNone) {
    constexpr int kThreads = 8, kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                std::string id = std::to_string(t) + ":" + std::to_string(i);
                // Long records: an unlocked writer would split them across several writes.
                Log::LogToFile("<" + id + "|" + std::string(9000, static_cast<char>('a' + t)) + "|" + id + ">\n");
            }
        });
    // Lines through the engine's threaded log reach the file too.
    Log::SetIsLogFile(true);
    // Starts while the other writers are still busy, so both routes into the file compete with
    // each other.
    std::thread engineWriter([] {
        for (int i = 0; i < kLines; ++i) Engine::Debug::Log("engine " + std::to_string(i));
    });
    // All writers must be finished before the file is switched off, or engine lines still to come
    // would be missing from it.
    for (auto& t : threads) t.join();
    engineWriter.join();
    Log::SetIsLogFile(false);

    std::string text = ZKTest::ReadFile(Log::GetLogPath());
    std::set<std::string> records;
    int engineLines = 0;
    size_t pos = 0;
    // Walks the file record by record with no gaps allowed. A piece torn from another record fails
    // either at the check of its first character or in the full comparison.
    while (pos < text.size()) {
        if (text.compare(pos, 7, "engine ") == 0) {
            size_t end = text.find("\n\n", pos);
            ASSERT_NE(end, std::string::npos);
            ++engineLines;
            // Skips the two newlines that end an engine line, so pos lands on the next record.
            pos = end + 2;
            continue;
        }
        ASSERT_EQ(text[pos], '<') << "at " << pos;
        size_t end = text.find(">\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string record = text.substr(pos + 1, end - pos - 1);
        size_t bar = record.find('|');
        std::string id = record.substr(0, bar);
        // stoi stops at the colon, so "3:17" yields thread 3, whose filler letter is 'd'. The
        // whole record can then be rebuilt and compared.
        int t = std::stoi(id);
        EXPECT_EQ(record, id + "|" + std::string(9000, static_cast<char>('a' + t)) + "|" + id);
        records.insert(id);
        pos = end + 2;
    }
    // 8 threads with 150 lines each make 1200 different ids. A lost record leaves the set smaller.
    EXPECT_EQ(records.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(engineLines, kLines);
}

TEST_F(LogFixture, AFileThatCannotBeWrittenIsReportedOnceAndNeverThrown) {
    // A plain file where the log folder should be: every append fails.
    ZKTest::TempDir& d = dir;
    std::filesystem::create_directories(d / "persistent");
    d.Write("persistent/logs", "not a folder");
    Log::SetIsLogFile(true);
    EXPECT_NO_THROW(Engine::Debug::Log("first"));
    EXPECT_NO_THROW(Engine::Debug::Write(LogType::Exception, "second", "trace"));
    EXPECT_NO_THROW(Engine::Debug::LogError("third"));
    Log::SetIsLogFile(false);
    // The line "third" is an error too, so reports about the file are picked out by their prefix
    // and not by counting all errors.
    auto reports = capture.Messages(LogType::Error);
    size_t fileErrors = 0;
    for (const auto& m : reports)
        if (m.rfind("LogFileError:", 0) == 0) ++fileErrors;
    EXPECT_EQ(fileErrors, 1u);
    EXPECT_EQ(ZKTest::ReadFile(d / "persistent" / "logs"), "not a folder");
}

TEST_F(LogFixture, ConsoleLinesGoToStandardOutputOutsideTheEditor) {
    testing::internal::CaptureStdout();
    // The line goes straight to standard output with its arguments filled in, one newline and no
    // time stamp. The empty capture below shows that it bypasses the engine log.
    Log::LogConsole_MultiThread("worker {0} done", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "worker 3 done\n");
    EXPECT_EQ(capture.Size(), 0u);
}

TEST_F(LogFixture, TimeRecordsNestAndReportTheirSeconds) {
    auto* clock = player->GetManualClock();
    ASSERT_NE(clock, nullptr);
    Debuger::BeginRecordTime("load");
    // Passing false only returns the text and logs nothing, as the next check confirms.
    EXPECT_EQ(Debuger::EndRecordTime(false), "[RecordTime] load use 0s.");
    EXPECT_EQ(capture.Size(), 0u);

    Debuger::BeginRecordTime("outer");
    // The clock moves only when told to, so exact seconds can be expected. The outer record covers
    // both steps, 1.5 + 0.25 = 1.75, and the inner one just the second. Records end in reverse
    // order of their start.
    clock->Advance(1.5);
    Debuger::BeginRecordTime("inner");
    clock->Advance(0.25);
    EXPECT_EQ(Debuger::EndRecordTime(true), "[RecordTime] inner use 0.25s.");
    // The logged text is the returned one without its final period.
    EXPECT_EQ(Body(capture.Entries().back()), "[RecordTime] inner use 0.25s\n\n");
    EXPECT_EQ(Debuger::EndRecordTime(false), "[RecordTime] outer use 1.75s.");

    // The ten slots are never overrun, nor read when empty.
    for (int i = 0; i < Debuger::kRecordSlots; ++i) Debuger::BeginRecordTime("k" + std::to_string(i));
    // The refused record must not take a slot: the ten ends below empty the stack exactly, and one
    // more throws.
    EXPECT_THROW(Debuger::BeginRecordTime("eleventh"), std::out_of_range);
    for (int i = 0; i < Debuger::kRecordSlots; ++i) Debuger::EndRecordTime(false);
    EXPECT_THROW(Debuger::EndRecordTime(false), std::out_of_range);
}

TEST_F(LogFixture, DebugerAssertsThrowWithTheirTextAndTimesCalls) {
    EXPECT_NO_THROW(Debuger::Assert(true, "never {0}", 1));
    try {
        Debuger::Assert(false, "bad {0}", 42);
        FAIL();
    } catch (const std::runtime_error& e) {
        // Unlike Log::Assert, this one throws the same formatted text that it logs.
        EXPECT_STREQ(e.what(), "Assert Failed! bad 42");
    }
    EXPECT_EQ(Body(capture.Entries().back()).rfind("[ERROR]Assert Failed! bad 42\n\n", 0), 0u);
    EXPECT_THROW(Debuger::Assert(int64_t{0}), std::runtime_error);

    bool called = false;
    // The callable runs before WatchPerformance returns, so the flag can be read right away.
    Debuger::WatchPerformance([&] { called = true; });
    EXPECT_TRUE(called);
    // The time taken varies, so only the shape is fixed: seven decimals and the usual two
    // newlines.
    std::regex report(R"(^执行耗费时间: \d+\.\d{7}s\n\n$)");
    std::string body = Body(capture.Entries().back());
    EXPECT_TRUE(std::regex_match(body, report)) << body;
    EXPECT_EQ(capture.Entries().back().type, LogType::Warning);
}

}  // namespace
