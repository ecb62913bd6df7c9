/*
 * Checks that a TempDir writes a file in a subfolder, reads it back and is gone after destruction.
 */
#include <gtest/gtest.h>

#include "support/TempDir.h"

TEST(TempDir, WritesAndRemovesFiles) {
    std::filesystem::path kept;
    {
        ZKTest::TempDir dir;
        kept = dir.Path();
        auto file = dir.Write("a/b.txt", "hello");
        EXPECT_EQ(ZKTest::ReadFile(file), "hello");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
