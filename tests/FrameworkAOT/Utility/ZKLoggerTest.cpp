// The log-service contract: the level methods' default bodies.
#include <gtest/gtest.h>

#include "FrameworkAOT/Utility/IZKLogger.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "Engine/Type.h"

using namespace ZKEngine::Runtime::Meta;

namespace {

// Checks that the default bodies of the level methods turn a message and its arguments into one
// Log call carrying the matching level. The recorder below supplies the Log overloads for zero to
// five arguments and appends what it receives to a list; the test drives the level methods through
// the interface and reads that list back in call order. The last part looks the interface up in
// the type registry, which needs the registration call to have run first.
struct Call {
    LogLevel level;
    std::string log;
    std::vector<LogArg> args;
};

// Leaves the level methods unoverridden, so calling them runs the interface's own bodies and
// virtual dispatch brings the result back here.
class RecordingLogger : public IZKLogger {
public:
    std::vector<Call> calls;
    // No Log overload reads this flag, so a call made while it is false is still recorded.
    bool enabled = true;
    void Dispose() override {}
    void Log(LogLevel l, const std::string& s) override { calls.push_back({l, s, {}}); }
    void Log(LogLevel l, const std::string& s, const LogArg& a) override { calls.push_back({l, s, {a}}); }
    void Log(LogLevel l, const std::string& s, const LogArg& a, const LogArg& b) override {
        calls.push_back({l, s, {a, b}});
    }
    void Log(LogLevel l, const std::string& s, const LogArg& a, const LogArg& b, const LogArg& c) override {
        calls.push_back({l, s, {a, b, c}});
    }
    void Log(LogLevel l, const std::string& s, const LogArg& a, const LogArg& b, const LogArg& c,
             const LogArg& d) override {
        calls.push_back({l, s, {a, b, c, d}});
    }
    void Log(LogLevel l, const std::string& s, const LogArg& a, const LogArg& b, const LogArg& c, const LogArg& d,
             const LogArg& e) override {
        calls.push_back({l, s, {a, b, c, d, e}});
    }
    void LogException(const std::exception&) override {}
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool v) override { enabled = v; }
    LogLevel FilterLogLevel() const override { return LogLevel::Error; }
    void SetFilterLogLevel(LogLevel) override {}
    std::string LoggerName() const override { return "rec"; }
    std::string LoggerTag() const override { return ""; }
    void SetLoggerTag(const std::string&) override {}
};

struct Point {
    int x, y;
};

TEST(ZKLogger, LevelMethodsForwardWithTheirLevelAndTheArgumentsTypes) {
    RecordingLogger logger;
    IZKLogger& api = logger;
    api.Warning("{0} at {1}", 3, Point{1, 2});
    ASSERT_EQ(logger.calls.size(), 1u);
    const Call& c = logger.calls[0];
    EXPECT_EQ(c.level, LogLevel::Warning);
    EXPECT_EQ(c.log, "{0} at {1}");
    ASSERT_EQ(c.args.size(), 2u);
    // The by-value any_cast throws std::bad_any_cast unless the stored type is exactly int, so
    // this checks the type as well as the value.
    EXPECT_EQ(std::any_cast<int>(c.args[0]), 3);
    EXPECT_EQ(std::any_cast<Point>(c.args[1]).y, 2);

    // Enabled and the filter are the implementer's business: the defaults forward anyway.
    logger.SetEnabled(false);
    api.Debug("d");
    // The string is built explicitly because the any_cast below asks for std::string, not a
    // character pointer.
    api.Info("i", 1.5, std::string("s"), 'c');
    api.Error("e", 1, 2, 3, 4, 5);
    // One warning from before plus the three calls above; the assertion stops the test before a
    // missing entry is indexed.
    ASSERT_EQ(logger.calls.size(), 4u);
    EXPECT_EQ(logger.calls[1].level, LogLevel::Debug);
    EXPECT_TRUE(logger.calls[1].args.empty());
    EXPECT_EQ(logger.calls[2].level, LogLevel::Info);
    EXPECT_EQ(std::any_cast<std::string>(logger.calls[2].args[1]), "s");
    EXPECT_EQ(std::any_cast<char>(logger.calls[2].args[2]), 'c');
    EXPECT_EQ(logger.calls[3].level, LogLevel::Error);
    EXPECT_EQ(logger.calls[3].args.size(), 5u);
    // Pins the numeric value, so reordering the enumerators fails here even though the symbolic
    // comparisons would still pass.
    EXPECT_EQ(static_cast<int>(LogLevel::Error), 3);

    Norvane::RegisterUtilityTypes();
    const Engine::Type* type = Engine::TypeRegistry::Find("ZKEngine.Runtime.Meta.IZKLogger");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->IsInterface());
    EXPECT_TRUE(Engine::TypeRegistry::Find("ZKEngine.Runtime.Meta.IService")->IsAssignableFrom(type));
}

}  // namespace
