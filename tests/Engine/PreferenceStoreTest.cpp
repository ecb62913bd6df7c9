/*
 * Checks the store through its public calls on real files in a temporary folder: what is read back
 * must have the value and the kind last set. The tests take one path from the fixture and open
 * their own stores on it. Those about persistence write through one store, in an inner scope or a
 * child process, and read through a second one opened afterwards, so the reads depend on the file
 * and not on the first object's memory. The last test opens unusable paths instead, where the
 * constructor has to throw.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Engine/PreferenceStore.h"
#include "support/TempDir.h"

using Engine::PreferenceStore;

namespace {

class PreferenceStoreTest : public ::testing::Test {
protected:
    ZKTest::TempDir dir{"zk-prefs"};
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    std::filesystem::path file = dir / "data/prefs/prefs.db";
};

}  // namespace

TEST_F(PreferenceStoreTest, KindsDefaultsAndReplacement) {
    PreferenceStore prefs(file);
    EXPECT_TRUE(std::filesystem::exists(file));

    // Absent keys give the caller's default.
    EXPECT_EQ(prefs.GetString("none"), "");
    EXPECT_EQ(prefs.GetString("none", "dflt"), "dflt");
    EXPECT_EQ(prefs.GetInt("none", 7), 7);
    EXPECT_EQ(prefs.GetFloat("none", 1.5f), 1.5f);
    EXPECT_FALSE(prefs.HasKey("none"));

    prefs.SetString("s", "text");
    // The lowest 32-bit value has no positive counterpart, so a store that lost or flipped the
    // sign would show here.
    prefs.SetInt("i", std::numeric_limits<std::int32_t>::min());
    prefs.SetFloat("f", -0.25f);
    EXPECT_EQ(prefs.GetString("s"), "text");
    EXPECT_EQ(prefs.GetInt("i"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(prefs.GetFloat("f"), -0.25f);

    // Read as another kind: the default, never a conversion.
    EXPECT_EQ(prefs.GetInt("s", 3), 3);
    EXPECT_EQ(prefs.GetFloat("s", 3.0f), 3.0f);
    EXPECT_EQ(prefs.GetString("i", "d"), "d");
    EXPECT_EQ(prefs.GetFloat("i", 2.0f), 2.0f);
    EXPECT_EQ(prefs.GetInt("f", 9), 9);
    EXPECT_EQ(prefs.GetString("f", "d"), "d");

    // Setting as another kind replaces the value and its kind.
    prefs.SetInt("s", 42);
    EXPECT_EQ(prefs.GetInt("s"), 42);
    EXPECT_EQ(prefs.GetString("s", "gone"), "gone");
    // An empty string is a stored value, not an absent key: HasKey is true and the default "d" is
    // not used. The earlier 42 must be gone too, so GetInt gives -1.
    prefs.SetString("s", "");
    EXPECT_TRUE(prefs.HasKey("s"));
    EXPECT_EQ(prefs.GetString("s", "d"), "");
    EXPECT_EQ(prefs.GetInt("s", -1), -1);
}

TEST_F(PreferenceStoreTest, FloatsAndKeysAreKeptExactly) {
    PreferenceStore prefs(file);
    prefs.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    prefs.SetFloat("inf", -std::numeric_limits<float>::infinity());
    // The smallest subnormal float becomes 0 if it is flushed or written with too few digits on
    // the way.
    prefs.SetFloat("tiny", std::numeric_limits<float>::denorm_min());
    prefs.SetFloat("negzero", -0.0f);
    EXPECT_TRUE(std::isnan(prefs.GetFloat("nan")));
    EXPECT_EQ(prefs.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(prefs.GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
    // -0.0f == 0.0f holds, so EXPECT_EQ would miss a lost sign. The default 1.0f has a clear sign
    // bit, so an absent key fails as well.
    EXPECT_TRUE(std::signbit(prefs.GetFloat("negzero", 1.0f)));

    // Keys that are easily confused: the explicit length 3 keeps the bytes after the NUL, without
    // which "a\0b" and "a\0c" would both be "a", and "Key" and "key" differ only in case.
    const std::vector<std::string> keys = {
        "", "日本語のキー", "emoji 🎮", "it's \"quoted\"", "'; DROP TABLE prefs; --", "%_*?", std::string("a\0b", 3),
        std::string("a\0c", 3), "Key", "key",
    };
    // All keys are written before the first is read, so two keys treated as one show up: if case
    // were ignored, "Key" at index 8 would return the "value 9" text written for "key".
    for (size_t i = 0; i < keys.size(); ++i) prefs.SetString(keys[i], "value " + std::to_string(i) + " é\n");
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(prefs.GetString(keys[i]), "value " + std::to_string(i) + " é\n") << "key #" << i;
    }
    prefs.SetString("bin", std::string("x\0y", 3));
    EXPECT_EQ(prefs.GetString("bin"), std::string("x\0y", 3));
}

TEST_F(PreferenceStoreTest, DeleteKeyAndDeleteAll) {
    PreferenceStore prefs(file);
    prefs.SetString("a", "1");
    prefs.SetInt("b", 2);
    prefs.SetFloat("c", 3.0f);

    prefs.DeleteKey("a");
    prefs.DeleteKey("never-set");
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_EQ(prefs.GetString("a", "d"), "d");
    EXPECT_TRUE(prefs.HasKey("b"));

    prefs.DeleteAll();
    EXPECT_FALSE(prefs.HasKey("b"));
    EXPECT_FALSE(prefs.HasKey("c"));
    // The store must stay usable after DeleteAll, and the key takes its new value 5 rather than
    // the old 2.
    prefs.SetInt("b", 5);
    EXPECT_EQ(prefs.GetInt("b"), 5);
}

TEST_F(PreferenceStoreTest, ReopenKeepsValues) {
    {
        PreferenceStore prefs(file);
        prefs.SetString("Language", "zh-TW");
        prefs.SetInt("count", 12);
        prefs.SetFloat("volume", 0.75f);
        prefs.SetString("deleted", "x");
        prefs.DeleteKey("deleted");
        prefs.Save();
        // Set after the last Save and still expected after reopening, so a value must not depend
        // on a later Save call.
        prefs.SetInt("after-save", 1);
    }
    PreferenceStore prefs(file);
    EXPECT_EQ(prefs.GetString("Language"), "zh-TW");
    EXPECT_EQ(prefs.GetInt("count"), 12);
    EXPECT_EQ(prefs.GetFloat("volume"), 0.75f);
    EXPECT_EQ(prefs.GetInt("after-save"), 1);
    EXPECT_FALSE(prefs.HasKey("deleted"));
}

// Eight threads write 40 keys each, 320 distinct keys, through one shared store. The "k" between
// the two numbers keeps the names of different threads apart.
TEST_F(PreferenceStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kKeys = 40;
    {
        PreferenceStore prefs(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&prefs, t] {
                for (int k = 0; k < kKeys; ++k) {
                    std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                    switch (k % 3) {
                        case 0: prefs.SetString(key, key + "-value"); break;
                        case 1: prefs.SetInt(key, t * 1000 + k); break;
                        // Dividing by 64 is exact in binary, so the reader can compare with
                        // EXPECT_EQ: t = 3, k = 2 gives exactly 3.03125.
                        default: prefs.SetFloat(key, static_cast<float>(t) + static_cast<float>(k) / 64.0f); break;
                    }
                    // Reads interleave with other threads' writes.
                    (void)prefs.HasKey("t0k0");
                }
            });
        }
        // The threads hold a reference to prefs, so they must end before the scope destroys it.
        for (auto& th : threads) th.join();
    }
    PreferenceStore prefs(file);
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
            // Must choose kinds as the writer does, since reading as another kind gives the
            // default. No written number is negative, so -1 marks a lost key.
            switch (k % 3) {
                case 0: EXPECT_EQ(prefs.GetString(key), key + "-value"); break;
                case 1: EXPECT_EQ(prefs.GetInt(key, -1), t * 1000 + k) << key; break;
                default:
                    EXPECT_EQ(prefs.GetFloat(key, -1.0f), static_cast<float>(t) + static_cast<float>(k) / 64.0f)
                        << key;
                    break;
            }
        }
    }
}

TEST_F(PreferenceStoreTest, ValueSetSurvivesKillRightAfterSet) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Forked while the parent has no store open, so the child inherits none.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Child: set, report that Set returned, then wait to be killed. Never returns into the test runner.
        close(ready[0]);
        // An exception must not unwind into the child's copy of the test runner. _exit ends the
        // child without the exit handlers it shares with the parent.
        try {
            PreferenceStore prefs(file);
            prefs.SetString("need_validate_cache_file", "1");
            prefs.SetInt("BackGroundUpdateVersion", 17);
        } catch (...) {
            _exit(3);
        }
        // The store is deliberately left open: the kill must find the connection as a crash would.
        char byte = 'k';
        if (write(ready[1], &byte, 1) != 1) _exit(4);
        for (;;) pause();
    }
    // With the parent's own write end closed, a child that exits early makes the read return 0 and
    // the assertion fails. Left open, it would make the read block forever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Rejects a child that ended by itself with 3 or 4, and WTERMSIG has meaning only when this
    // holds.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    PreferenceStore prefs(file);
    EXPECT_EQ(prefs.GetString("need_validate_cache_file"), "1");
    EXPECT_EQ(prefs.GetInt("BackGroundUpdateVersion"), 17);
}

TEST_F(PreferenceStoreTest, UnusableDatabaseThrowsFromConstructor) {
    // Not a database at all.
    auto garbage = dir.Write("garbage.db", std::string(4096, 'x'));
    // A database whose pages were damaged after it was written.
    auto damaged = dir / "damaged.db";
    {
        PreferenceStore prefs(damaged);
        for (int i = 0; i < 300; ++i) prefs.SetString("key" + std::to_string(i), std::string(200, 'v'));
        prefs.Save();
    }
    // Removed so that intact data in these side files cannot make up for the damage done below.
    std::filesystem::remove(damaged.string() + "-wal");
    std::filesystem::remove(damaged.string() + "-shm");
    std::string bytes = ZKTest::ReadFile(damaged);
    // 300 values of 200 bytes should far exceed 12288 bytes. The check keeps the loop below inside
    // the string.
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // The first 4096 bytes stay as written, so the start of the file still looks like a database
    // and the damage lies further in.
    for (size_t i = 4096 + 16; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
    dir.Write("damaged.db", bytes);
    // A folder where the file should be, and a parent that is a file.
    std::filesystem::create_directories(dir / "folder.db");
    auto underFile = dir / "garbage.db/child/prefs.db";

    for (const auto& path : {garbage, damaged, dir / "folder.db", underFile}) {
        try {
            PreferenceStore prefs(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const std::runtime_error& e) {
            // The message has to name the path, so that a user can tell which file failed.
            std::string message = e.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        }
    }
}
