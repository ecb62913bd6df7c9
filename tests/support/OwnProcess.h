#pragma once
// Runs a test's body in a process of its own: a fresh run of this test binary for this one test, as gtest runs a
// death test in its "threadsafe" style (the binary is started again with a filter for the test). For tests of
// state that exists once per process and cannot be put back (a hot-update module loads once and never unloads),
// so that they pass whichever tests ran before them in the process, and again under --gtest_repeat. The fixture's
// SetUp runs in both processes and the body only in the child; the child's failures are reported by the parent
// with the child's error output. Main thread.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace ZKTest {

namespace OwnProcessDetail {

// The child's side: runs `body` with its results intercepted, writes each failure to standard error and ends the
// process at once (no destructors, no leak check of what the test still holds): status 0 when nothing failed.
[[noreturn]] inline void RunAndExit(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed()) continue;
        ++failures;
        std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "(unknown file)",
                     result.line_number(), result.message());
    }
    std::fflush(nullptr);
    std::_Exit(failures == 0 ? 0 : 1);
}

}  // namespace OwnProcessDetail

inline void InOwnProcess(const std::function<void()>& body) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OwnProcessDetail::RunAndExit(body), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace ZKTest
