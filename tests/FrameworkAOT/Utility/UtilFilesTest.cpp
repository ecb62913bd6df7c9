// Util's files, digests and compression, checked against md5sum, zlib's crc32, gzip and unzip -t run as child
// processes, and the native byte transforms.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "FrameworkAOT/Utility/NativeLuaLibrary.h"
#include "FrameworkAOT/Utility/Util.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using Norvane::Bytes;
using Norvane::Util;
namespace fs = std::filesystem;

namespace {

// status keeps -1 when the command could not be started or did not exit normally, so a comparison
// with 0 fails in these cases too.
struct RunResult {
    int status = -1;
    std::string out;
};

// Runs a command of this test (fixed programs, paths of our temporary folder in single quotes).
RunResult Shell(const std::string& command) {
    RunResult r;
    // The added redirect belongs to the last command of the line only: in "gzip -dc x | md5sum" it
    // is md5sum's error text that is joined to the output, not gzip's.
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string Md5sum(const fs::path& p) {
    RunResult r = Shell("md5sum " + Quote(p));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out.substr(0, 32);
}

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string RandomBytes(size_t n, unsigned seed) {
    // The generator's sequence is fixed by the C++ standard, so the same length and seed give the
    // same bytes in each run.
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

struct Entry {
    std::string name;
    uint32_t crc;
    std::string data;
};

// Reads every entry into memory and sorts by name, so tests can index the result whatever order
// the archive holds. An archive that cannot be opened marks the test as failed and gives an empty
// list.
std::vector<Entry> ReadZip(const fs::path& archive) {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr) << error;
    std::vector<Entry> entries;
    if (!z) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        entries.push_back({st.name, st.crc, data});
    }
    zip_discard(z);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

uint32_t Crc32(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct FilesFixture : ::testing::Test {
    ZKTest::TempDir dir;
    // Runs once before the suite's first test. Tests share one process when run together, so the
    // path must be the one the other suites set: SetPath refuses a different one after use.
    static void SetUpTestSuite() { Norvane::NativeLuaLibrary::SetPath(ZK_NATIVE_LUA_LIB); }
};

// ---- Digests ----

TEST_F(FilesFixture, Md5OfTextsBytesAndFilesMatchesMd5sum) {
    EXPECT_EQ(Util::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The last sample is 1048580 bytes, which is 16384 MD5 blocks of 64 bytes and 4 bytes over, so
    // a long input with an incomplete last block is covered.
    const std::string samples[] = {"", "hello", "中文 text\n", RandomBytes(1 << 20, 7) + "tail"};
    int i = 0;
    for (const std::string& s : samples) {
        fs::path file = dir.Write("m" + std::to_string(i++), s);
        std::string expected = Md5sum(file);
        EXPECT_EQ(Util::md5file(file.string()), expected);
        EXPECT_EQ(Util::md5(s), expected);
        EXPECT_EQ(Util::md5ForBytes(ToBytes(s)), expected);
    }
}

TEST_F(FilesFixture, Md5fileReadsFilesItCannotWriteAndNamesItsFailures) {
    fs::path file = dir.Write("readonly.bin", "content");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Util::md5file(file.string()), Md5sum(file));
    // Even the superuser cannot open this one for writing.
    EXPECT_EQ(Util::md5file("/proc/version"), Md5sum("/proc/version"));
    try {
        Util::md5file((dir / "missing").string());
        // Without this a call that returns normally would pass the test unnoticed.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
    }
}

// A digest cannot be turned back by calculation; MD5ToPath finds only what MD5Path has seen before
// and hands an unknown digest back unchanged.
TEST_F(FilesFixture, Md5PathRemembersBothDirections) {
    std::string digest = Util::MD5Path("Assets/ui/main.bundle");
    EXPECT_EQ(digest, Util::md5("Assets/ui/main.bundle"));
    EXPECT_EQ(Util::MD5Path("Assets/ui/main.bundle"), digest);
    EXPECT_EQ(Util::MD5ToPath(digest), "Assets/ui/main.bundle");
    EXPECT_EQ(Util::MD5ToPath("0123456789abcdef0123456789abcdef"), "0123456789abcdef0123456789abcdef");
}

TEST(UtilHash, NameHashAndNameBytes) {
    Norvane::NativeLuaLibrary::SetPath(ZK_NATIVE_LUA_LIB);
    EXPECT_EQ(Util::ComputeHash({}), -1494218850);
    EXPECT_EQ(Util::ComputeHash(ToBytes("abc")), -34757373);
    EXPECT_EQ(Util::ComputeHash(ToBytes("hello world")), -397057806);
    // The escaped file name without folder and extension, cut to hash mod length.
    struct Case {
        const char* name;
        const char* bytes;
    };
    // For "dir/a b.txt" the name is "a b", escaped "a%20b", and 1 of its 5 characters is kept. "x"
    // has length 1, and any number mod 1 is 0, so nothing is kept. "中" escapes to "%E4%B8%AD", cut
    // here to "%".
    const Case cases[] = {{"dir/a b.txt", "a"},
                          {"ui_main.bundle", "ui_ma"},
                          {"x", ""},
                          {"path/Hello World.png", "Hell"},
                          {"中.txt", "%"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToText(Util::NameBytes(c.name)), c.bytes) << c.name;
        EXPECT_EQ(Util::Offset(c.name), static_cast<int>(std::strlen(c.bytes))) << c.name;
    }
}

// ---- Native transforms ----

TEST(UtilNative, EscapeAndStripRunInTheNativeLibrary) {
    Norvane::NativeLuaLibrary::SetPath(ZK_NATIVE_LUA_LIB);
    // Escaping works on bytes: "ü" is C3 BC in UTF-8 and becomes two groups, and the slash is
    // escaped as well.
    EXPECT_EQ(ToText(Util::Escape(ToBytes("a b/ü"))), "a%20b%2F%C3%BC");
    Bytes plain = ToBytes("plain-text_1.0~");
    EXPECT_EQ(Util::Escape(plain), plain);
    EXPECT_EQ(Util::Escape({}), Bytes{});
    EXPECT_EQ(ToText(Util::Strip(ToBytes("a%20b%2F%C3%BC"))), "a b/ü");
    // Among 3000 random bytes zeros are to be expected; either direction would cut the data short
    // if it treated them as the end of a text.
    Bytes binary = ToBytes(RandomBytes(3000, 3));
    EXPECT_EQ(Util::Strip(Util::Escape(binary)), binary);

    EXPECT_THROW(Norvane::NativeLuaLibrary::SetPath("/elsewhere/libzknative.so"), std::logic_error);
    Norvane::NativeLibrary other(ZK_NATIVE_LUA_LIB);
    EXPECT_THROW(other.Symbol("escape_nothing"), Norvane::EntryPointNotFoundException);
    // Constructing with a bad path does not throw; the failure appears when the first symbol is
    // asked for.
    Norvane::NativeLibrary missing("/nonexistent/libnothing.so");
    EXPECT_THROW(missing.Symbol("escape"), Norvane::DllNotFoundException);
}

// ---- gzip ----

TEST_F(FilesFixture, GzipRoundTripsAndIsReadableByGzip) {
    const std::string texts[] = {"", "a", "Grüße, 世界! 😀", std::string(100000, 'z'), RandomBytes(70000, 11)};
    for (const std::string& s : texts) {
        Bytes packed = Util::Zip(s);
        // A gzip member has a header of at least 10 bytes and a trailer of 8, even for empty
        // input. The assertion also guards the two index accesses below.
        ASSERT_GE(packed.size(), 18u);
        EXPECT_EQ(packed[0], 0x1f);
        EXPECT_EQ(packed[1], 0x8b);
        EXPECT_EQ(Util::Unzip(packed), s);
        EXPECT_EQ(Util::UnzipBytes(Util::Zip(ToBytes(s))), ToBytes(s));
        fs::path file = dir / "x.gz";
        Util::WriteFile(file.string(), packed, false);
        RunResult r = Shell("gzip -dc " + Quote(file) + " | md5sum");
        EXPECT_EQ(r.out.substr(0, 32), Util::md5(s));
    }
    // gzip's own output, two members one after the other.
    dir.Write("one.txt", "first part\n");
    // The second command appends a complete member. Unzip must go on after the first member's
    // trailer, or the text would come out once instead of twice.
    ASSERT_EQ(Shell("gzip -c " + Quote(dir / "one.txt") + " > " + Quote(dir / "two.gz") + " && gzip -c " +
                    Quote(dir / "one.txt") + " >> " + Quote(dir / "two.gz"))
                  .status,
              0);
    std::string both = ZKTest::ReadFile(dir / "two.gz");
    EXPECT_EQ(Util::Unzip(ToBytes(both)), "first part\nfirst part\n");

    EXPECT_THROW(Util::Unzip(ToBytes("not gzip at all")), std::runtime_error);
    Bytes cut = Util::Zip("some text that is long enough");
    // The trailer is 4 bytes of checksum and 4 of length. Taking 6 away leaves the compressed data
    // whole, so the error must come from the incomplete trailer.
    cut.resize(cut.size() - 6);
    EXPECT_THROW(Util::UnzipBytes(cut), std::runtime_error);
}

TEST_F(FilesFixture, FilesAreWrittenWholeAndReadBackWithTheirEncoding) {
    std::string path = (dir / "deep" / "er" / "t.txt").string();
    Util::WriteTextFile(path, "first version, longer", false);
    // The second text is shorter than the first, so any leftover of the old one would show. Its 7
    // bytes are three ASCII letters and two letters of 2 bytes each.
    Util::WriteTextFile(path, "Grüße", false);
    EXPECT_EQ(ZKTest::ReadFile(path), "Grüße");
    EXPECT_EQ(Util::fileSize(path), 7);
    Util::WriteTextFile(path, "Grüße", true);
    EXPECT_EQ(Util::Unzip(ToBytes(ZKTest::ReadFile(path))), "Grüße");
    Util::WriteFile(path, ToBytes("raw"), true);
    EXPECT_EQ(Util::UnzipBytes(ToBytes(ZKTest::ReadFile(path))), ToBytes("raw"));

    struct Case {
        std::string bytes;
        const char* text;
    };
    using namespace std::string_literals;
    // The byte order mark selects the encoding. FF FE starts both the UTF-16 and the UTF-32
    // little-endian mark, so the four-byte one has to be tried first. D8 3D DE 00 is a surrogate
    // pair for one character. The s suffix keeps the zero bytes in the literals.
    const Case cases[] = {{"\xEF\xBB\xBFok ü", "ok ü"},
                          {"\xFF\xFEo\0k\0\xFC\0"s, "okü"},
                          {"\xFE\xFF\0o\0k\xD8\x3D\xDE\x00"s, "ok😀"},
                          {"\xFF\xFE\0\0o\0\0\0"s, "o"},
                          {"\0\0\xFE\xFF\0\0\0o"s, "o"},
                          {"plain", "plain"}};
    for (const Case& c : cases) {
        fs::path f = dir.Write("enc.txt", c.bytes);
        EXPECT_EQ(Util::GetFileText(f.string()), c.text);
    }

    EXPECT_THROW(Util::fileSize((dir / "none").string()), fs::filesystem_error);
    EXPECT_THROW(Util::GetFileText((dir / "none").string()), std::system_error);
    EXPECT_THROW(Util::EnsureHaveDir("nofolder.txt"), std::invalid_argument);

    Util::DeleteFile(path);
    EXPECT_FALSE(fs::exists(path));
    Util::DeleteFile(path);  // already gone: nothing
    Util::DeleteDir((dir / "deep").string());
    EXPECT_FALSE(fs::exists(dir / "deep"));
    Util::DeleteDir((dir / "deep").string());
}

TEST_F(FilesFixture, ARewriteThatFailsLeavesTheOldContent) {
    std::string path = (dir / "settings.json").string();
    Util::WriteTextFile(path, "{\"old\": true}", false);
    Util::WriteFile((dir / "raw.bin").string(), ToBytes("old bytes"), false);
    std::string big = RandomBytes(64 * 1024, 9);
    {
        // 64 KiB cannot fit under the limit, so both writes break off partway. Closing the block
        // lifts the limit before the checks.
        ZKTest::FileSizeLimit limit(4096);  // a full disk after 4 KiB
        ASSERT_TRUE(limit.Ok());
        EXPECT_THROW(Util::WriteTextFile(path, big, false), std::system_error);
        EXPECT_THROW(Util::WriteFile((dir / "raw.bin").string(), ToBytes(big), false), std::system_error);
    }
    EXPECT_EQ(ZKTest::ReadFile(path), "{\"old\": true}");
    EXPECT_EQ(ZKTest::ReadFile(dir / "raw.bin"), "old bytes");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);  // no temporary file left beside them
}

TEST_F(FilesFixture, CopyToMovesTheRestOfAStream) {
    std::string data = RandomBytes(10000, 5);
    std::istringstream in(data);
    // CopyTo starts at the stream's read position, not its beginning, so 9900 of the 10000 bytes
    // arrive.
    in.ignore(100);
    std::ostringstream out;
    Util::CopyTo(in, out);
    EXPECT_EQ(out.str(), data.substr(100));
}

// ---- zip ----

TEST_F(FilesFixture, ZipFolderNamesEntriesRelativeToTheFolder) {
    // Folder names of every length: the entry names never depend on it.
    for (const char* folder : {"p", "packed_dir", "a_much_longer_folder_name"}) {
        fs::path root = dir / folder;
        std::string big = RandomBytes(200000, 1);
        dir.Write(std::string(folder) + "/top.txt", "top");
        dir.Write(std::string(folder) + "/sub/inner/big.bin", big);
        dir.Write(std::string(folder) + "/sub/empty.txt", "");
        // This file and the next are left out, which makes 3 entries of 5 files. The second one
        // does not end in .zip, so the rule is not about the extension alone.
        dir.Write(std::string(folder) + "/release.zip", "old archive");
        dir.Write(std::string(folder) + "/sub/develop.zip.part", "skipped too");
        fs::path archive = dir / (std::string(folder) + ".zip");
        Util::ZipFolder(root.string(), archive.string());

        auto entries = ReadZip(archive);
        ASSERT_EQ(entries.size(), 3u) << folder;
        EXPECT_EQ(entries[0].name, "sub/empty.txt");
        EXPECT_EQ(entries[1].name, "sub/inner/big.bin");
        EXPECT_EQ(entries[2].name, "top.txt");
        EXPECT_EQ(entries[1].data, big);
        for (const Entry& e : entries) EXPECT_EQ(e.crc, Crc32(e.data)) << e.name;
        RunResult check = Shell("unzip -t " + Quote(archive));
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("No errors detected"), std::string::npos) << check.out;
    }
    // An archive inside the packed folder is not packed into itself.
    dir.Write("self/a.txt", "a");
    Util::ZipFolder((dir / "self").string(), (dir / "self" / "out.zip").string());
    // Now out.zip from the first run lies among the sources, and still only a.txt may be packed.
    Util::ZipFolder((dir / "self").string(), (dir / "self" / "out.zip").string());
    auto entries = ReadZip(dir / "self" / "out.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_THROW(Util::ZipFolder((dir / "nothing").string(), (dir / "n.zip").string()), fs::filesystem_error);
}

TEST_F(FilesFixture, PackZipKeepsWhatIsNotIgnored) {
    dir.Write("src/main.lua", "print(1)");
    dir.Write("src/ui/view.lua", "return {}");
    dir.Write("src/ui/view.lua.meta", "guid");
    dir.Write("src/.gitignore", "*");
    dir.Write("src/.idea/workspace.xml", "<x/>");
    dir.Write("src/proj.iml", "");
    fs::path archive = dir / "out" / "pack.zip";
    fs::create_directories(archive.parent_path());
    // This is no zip archive, so the result is readable only if the old file is replaced, not
    // opened and added to.
    dir.Write("out/pack.zip", "stale");

    // A source given as "./src" from its parent folder packs its files, not nothing.
    fs::path previous = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the call
    // for the tests that follow.
    fs::current_path(dir.Path());
    Util::PackZip("./src", archive.string());
    fs::current_path(previous);

    auto entries = ReadZip(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "main.lua");
    EXPECT_EQ(entries[0].data, "print(1)");
    EXPECT_EQ(entries[1].name, "ui/view.lua");
    RunResult check = Shell("unzip -t " + Quote(archive));
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(FilesFixture, AFileNameThatIsNotUtf8FailsOnceAndLeavesTheOldArchive) {
    // Adding the entry fails; the archive used to be discarded there and again by the caller (a double free).
    for (bool pack : {false, true}) {
        std::string folder = pack ? "pack" : "zip";
        dir.Write(folder + "/ok.txt", "fine");
        // The bytes FF and FE occur in no UTF-8 text, so this name cannot be added while ok.txt
        // beside it can.
        dir.Write(folder + "/sub/bad\xff\xfe.txt", "a name in no encoding");
        fs::path archive = dir / (folder + "-out") / "a.zip";
        fs::create_directories(archive.parent_path());
        dir.Write(folder + "-out/a.zip", "the old archive");
        int thrown = 0;
        try {
            if (pack)
                Util::PackZip((dir / folder).string(), archive.string());
            else
                Util::ZipFolder((dir / folder).string(), archive.string());
        } catch (const std::runtime_error& e) {
            ++thrown;
            EXPECT_NE(std::string(e.what()).find("cannot add"), std::string::npos) << e.what();
        }
        EXPECT_EQ(thrown, 1) << folder;
        EXPECT_EQ(ZKTest::ReadFile(archive), "the old archive") << folder;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(archive.parent_path())) left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"a.zip"}) << folder;  // no temporary file left behind
    }
}

TEST(UtilFiles, IsIgnoreFile) {
    // The parts of the path are looked at one by one: a leading dot hides a part, except for "."
    // and "..", and .meta counts on a folder too. A dot inside a name, as in dir.with.dots, means
    // nothing.
    const std::pair<const char*, bool> cases[] = {
        {".hidden", true},         {"dir/.gitignore", true},   {"a/x.meta", true},
        {"a/b.meta/c.txt", true},  {"proj/.vscode/s.json", true}, {"tool.rb", true},
        {"m.iml", true},           {"./x/a.txt", false},       {"../up/b.lua", false},
        {"plain/file.txt", false}, {"dir.with.dots/f", false},
    };
    for (auto [path, ignored] : cases) EXPECT_EQ(Util::IsIgnoreFile(path), ignored) << path;
}

TEST_F(FilesFixture, DirectoryCopyWithContentNames) {
    dir.Write("from/a.txt", "alpha");
    dir.Write("from/skip.tmp", "x");
    dir.Write("from/sub/b.txt", "beta");
    fs::path to = dir / "to";
    // The list names endings to skip. The last argument appends the MD5 of the content to each
    // file name, so a.txt arrives as a.txt, a dot and the digest of "alpha".
    Util::DirectoryCopy((dir / "from").string(), to.string(), std::vector<std::string>{".tmp"}, true);
    std::string a = Util::md5("alpha"), b = Util::md5("beta");
    EXPECT_EQ(ZKTest::ReadFile(to / ("a.txt." + a)), "alpha");
    EXPECT_EQ(ZKTest::ReadFile(to / "sub" / ("b.txt." + b)), "beta");
    EXPECT_FALSE(fs::exists(to / ("skip.tmp." + Util::md5("x"))));

    // A second run over unchanged files copies nothing; a damaged copy is replaced.
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // A day-old time is a marker: a fresh copy would carry a newer one, so an unchanged time shows
    // that the file was left alone.
    fs::last_write_time(to / ("a.txt." + a), old);
    fs::last_write_time(to / "sub" / ("b.txt." + b), old);
    // The name still carries the digest of "beta", so finding the name is not enough; the content
    // has to be looked at.
    dir.Write("to/sub/b.txt." + b, "damaged");
    Util::DirectoryCopy((dir / "from").string(), to.string(), std::nullopt, true);
    EXPECT_EQ(fs::last_write_time(to / ("a.txt." + a)), old);
    EXPECT_EQ(ZKTest::ReadFile(to / "sub" / ("b.txt." + b)), "beta");
    EXPECT_TRUE(fs::exists(to / ("skip.tmp." + Util::md5("x"))));  // no ignores this time

    // Plain names replace existing files.
    dir.Write("plain/a.txt", "old");
    // Without digests in the names the target's a.txt already exists and must be overwritten.
    Util::DirectoryCopy((dir / "from").string(), (dir / "plain").string(), std::nullopt, false);
    EXPECT_EQ(ZKTest::ReadFile(dir / "plain" / "a.txt"), "alpha");
    EXPECT_EQ(ZKTest::ReadFile(dir / "plain" / "sub" / "b.txt"), "beta");

    try {
        Util::DirectoryCopy((dir / "none").string(), to.string(), std::nullopt, false);
        FAIL();
    } catch (const Norvane::DirectoryNotFoundException& e) {
        EXPECT_EQ(std::string(e.what()), "Source directory does not exist or could not be found: " + (dir / "none").string());
    }
}

}  // namespace
