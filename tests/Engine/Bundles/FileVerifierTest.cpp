// The verifier alone, without a server: files of known digest written in pieces, checked and moved into
// place; wrong content, a replaced temporary name and the rule that keeps partial files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "BundleTestSupport.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/detail/FileVerifier.h"
#include "Engine/Bundles/detail/PartialFile.h"

using namespace Engine::Bundles;

namespace {

// A verifier declared in a test body is destroyed before these members, which its callback reaches
// through the captured `this`.
class BundleFileVerifier : public ::testing::Test {
protected:
    ZKTest::TempDir dir{"zk-verifier"};
    std::vector<DownloadFile> files;
    std::mutex mutex;
    std::condition_variable cv;
    std::map<size_t, BundleResult> results;

    // Registers one file and returns its index, the key for both Track and `results`. The digest
    // is passed apart from the content so that a test can register one that does not fit. The
    // tests add their files before they build the verifier, which is given the list.
    size_t AddFile(const std::string& name, const std::string& content, const std::string& sha256) {
        DownloadFile f;
        f.fileName = name;
        f.destination = dir / ("final/" + name);
        f.size = static_cast<int64_t>(content.size());
        f.sha256 = sha256;
        files.push_back(f);
        std::filesystem::create_directories(dir / "final");
        return files.size() - 1;
    }

    // Stores a result under the lock, since the callback and the waiting test may run on different
    // threads, then wakes the waiter. A second result for the same index would overwrite the
    // first.
    FileVerifier::OnResult Sink() {
        return [this](size_t index, const BundleResult& result) {
            std::lock_guard<std::mutex> lock(mutex);
            results[index] = result;
            cv.notify_all();
        };
    }

    // The predicate also covers a result that arrived before the wait began. After 20 seconds the
    // expectation fails and operator[] inserts a default result, so the caller still gets a value
    // and the test does not hang.
    BundleResult WaitFor(size_t index) {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return results.count(index) > 0; }));
        return results[index];
    }

    // Appends `content` to the job in pieces, as the network thread does while it arrives.
    static void AppendInPieces(FileVerifier& verifier, FileVerifier::Job& job, std::string_view content, size_t piece) {
        // The last piece is whatever is left over: 3 MiB in pieces of 300 KiB makes ten full
        // pieces and one of 73728 bytes.
        for (size_t at = 0; at < content.size(); at += piece)
            ASSERT_TRUE(verifier.Append(job, content.data() + at, std::min(piece, content.size() - at)));
    }
};

}  // namespace

TEST_F(BundleFileVerifier, AFileOfKnownDigestIsCheckedWhileItArrivesAndMovedIntoPlace) {
    const std::string content = BundleTest::RandomBytes(3 << 20, 9);
    const size_t good = AddFile("good.bundle", content, HashStream::Sha256Hex(content));
    // Well formed as 64 hex digits, but not the digest of this content, so the mismatch shows only
    // once the bytes have been hashed.
    const size_t bad = AddFile("bad.bundle", content, std::string(64, '0'));
    FileVerifier verifier(files, {}, Sink());
    verifier.Start(2);
    for (const size_t index : {good, bad}) {
        const auto temp = dir / (files[index].fileName + ".part");
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        auto job = verifier.Track(index, fd, temp, 0);
        ASSERT_TRUE(job);
        AppendInPieces(verifier, *job, content, 300 * 1024);
        ::close(fd);
        // The test's own descriptor is already closed here, so finishing the job must not depend
        // on it.
        verifier.Finish(*job);
    }
    EXPECT_TRUE(WaitFor(good).Succeeded());
    EXPECT_EQ(ZKTest::ReadFile(files[good].destination), content);
    EXPECT_FALSE(std::filesystem::exists(dir / "good.bundle.part"));
    EXPECT_EQ(WaitFor(bad).Kind(), EBundleFailure::Hash);
    EXPECT_FALSE(std::filesystem::exists(files[bad].destination));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.bundle.part")) << "content proven wrong is removed";
}

TEST_F(BundleFileVerifier, AResumedFileIsReadBackThenCompletedFromWhatArrives) {
    const std::string content = BundleTest::RandomBytes((5 << 20) + 123, 4);
    const size_t index = AddFile("resumed.bundle", content, HashStream::Sha256Hex(content));
    const size_t held = (1 << 20) + 7;  // what an earlier try left
    const auto temp = dir.Write("resumed.bundle.part", content.substr(0, held));
    FileVerifier verifier(files, {}, Sink());
    verifier.Start(2);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The descriptor starts at position 0 and nothing here seeks, so the count given to Track is
    // what says where new bytes belong. The digest covers the whole file: the 1048583 bytes on
    // disk count as much as the 4194420 that arrive.
    auto job = verifier.Track(index, fd, temp, static_cast<int64_t>(held));
    ASSERT_TRUE(job);
    AppendInPieces(verifier, *job, std::string_view(content).substr(held), 64 * 1024 + 3);
    ::close(fd);
    verifier.Finish(*job);
    const BundleResult result = WaitFor(index);
    EXPECT_TRUE(result.Succeeded()) << result.Reason();
    EXPECT_EQ(ZKTest::ReadFile(files[index].destination), content);
}

// The descriptor still refers to the removed file, while the name now leads to another file with
// the same bytes. The digest matches, so the refusal has to come from looking at the name and not
// at the content.
TEST_F(BundleFileVerifier, ATemporaryNameReplacedByALinkIsNeverMovedIntoPlace) {
    const std::string content = "the bytes that were written";
    const size_t index = AddFile("a.bundle", content, HashStream::Sha256Hex(content));
    const auto temp = dir / "a.bundle.part";
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    HashStream hash(HashStream::ECrc::Without);
    hash.Update(content);
    const auto elsewhere = dir.Write("elsewhere.txt", content);
    std::filesystem::remove(temp);
    std::filesystem::create_symlink(elsewhere, temp);
    bool provenWrong = false;
    const BundleResult result = FileVerifier::CheckAndMove(files[index], hash, fd, temp, false, &provenWrong);
    ::close(fd);
    EXPECT_EQ(result.Kind(), EBundleFailure::Io) << result.Reason();
    // The flag is set although the hash was right. Passed on to PartialFile::Keeps, it means that
    // the temporary file is not kept.
    EXPECT_TRUE(provenWrong);
    // symlink_status does not follow links, so a link moved to the destination would be noticed
    // even if its target were gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(files[index].destination)));
}

// Each refusal for `known` differs from the accepted first call in one argument, so each condition
// is shown to be enough on its own.
TEST(BundlePartialFile, TheRuleThatKeepsAPartialFile) {
    DownloadFile known;
    known.size = 100;
    known.sha256 = std::string(64, 'a');
    DownloadFile unknown;  // a manifest file: size and hash unknown
    EXPECT_TRUE(PartialFile::Keeps(known, true, false, 10, false));
    EXPECT_FALSE(PartialFile::Keeps(known, false, false, 10, false)) << "resuming is off";
    EXPECT_FALSE(PartialFile::Keeps(known, true, true, 10, false)) << "a unique fallback name";
    EXPECT_FALSE(PartialFile::Keeps(known, true, false, 0, false)) << "nothing in it";
    EXPECT_FALSE(PartialFile::Keeps(known, true, false, 10, true)) << "proven wrong";
    EXPECT_FALSE(PartialFile::Keeps(unknown, true, false, 10, false));
    // The boundary is the declared size: 99 of 100 bytes leaves something to fetch, 100 of 100
    // does not.
    EXPECT_TRUE(PartialFile::Resumes(known, true, false, 99));
    EXPECT_FALSE(PartialFile::Resumes(known, true, false, 100)) << "complete: checked, not continued";
}
