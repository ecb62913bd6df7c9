// The development content server: files, ranges, refused paths and each kind of injected fault.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>

#include "BundleTestSupport.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/DevContentServer.h"

using namespace Engine::Bundles;

namespace {

// Requests files from the development content server through libcurl and checks what arrives, with
// and without injected faults. Get() makes one blocking request and returns the transfer result,
// the HTTP status and the body, because some faults show only in one of them. The fixture writes
// its files before it starts the server and keeps a secret file beside the served root for the
// path tests. Faults are set on the running server between requests, and the last test reads fault
// lists from JSON without any server.
struct Answer {
    // The transfer's own result. An HTTP error such as 404 still leaves CURLE_OK here, as libcurl
    // is not told to fail on it; status stays 0 when no response came.
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// libcurl calls this once per piece of the body, so it appends. Returning anything but the full
// byte count would abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

Answer Get(const std::string& url, const std::string& range = {}) {
    Answer a;
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Without this libcurl resolves "/../" itself before sending, and the server would never see
    // the paths it is meant to refuse.
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, 20L);
    // libcurl wants the bare range, "1000-1999" or "300000-", and adds the "bytes=" itself.
    if (!range.empty()) curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    a.code = curl_easy_perform(e);
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &a.status);
    curl_easy_cleanup(e);
    return a;
}

class BundleDevServer : public ::testing::Test {
protected:
    ZKTest::TempDir dir{"zk-devserver"};
    std::string content = BundleTest::RandomBytes(300 * 1024, 11);
    std::unique_ptr<DevContentServer> server;
    std::string base;

    void SetUp() override {
        dir.Write("root/Bundles/Android/main/big.bundle", content);
        dir.Write("root/Bundles/Android/main/small.txt", "small");
        // Lies next to the served root, so a path that climbs out of the root would find a real
        // file.
        dir.Write("secret.txt", "outside the root");
        server = std::make_unique<DevContentServer>(dir / "root");
        server->Start();
        base = server->BaseUrl() + "/Bundles/Android/main/";
    }
};

TEST_F(BundleDevServer, ServesFilesAndRangesAndRefusesPathsOutsideTheRoot) {
    auto full = Get(base + "big.bundle");
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(full.body, content);
    // Both ends of a range count, so 1000-1999 is 1000 bytes. The open range from 300000 gives the
    // last 7200 of the 307200 bytes.
    auto part = Get(base + "big.bundle", "1000-1999");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, content.substr(1000, 1000));
    auto tail = Get(base + "big.bundle", "300000-");
    EXPECT_EQ(tail.body, content.substr(300000));
    EXPECT_EQ(Get(base + "missing").status, 404);
    EXPECT_EQ(Get(server->BaseUrl() + "/Bundles").status, 404);  // a folder
    // From /Bundles the first ".." reaches the root and the second leaves it. The next request
    // hides the same dots as %2e, so the check has to see the decoded path; %5c is a backslash.
    EXPECT_EQ(Get(server->BaseUrl() + "/Bundles/../../secret.txt").status, 400);
    EXPECT_EQ(Get(server->BaseUrl() + "/Bundles/%2e%2e/%2e%2e/secret.txt").status, 400);
    EXPECT_EQ(Get(server->BaseUrl() + "/Bundles/a%5cb").status, 400);
    // One full and two ranged requests for this file; the refused and missing paths do not add to
    // it.
    EXPECT_EQ(server->RequestCount("big.bundle"), 3u);
    EXPECT_EQ(server->RangeRequestCount(), 2u);
}

// The backlog of the listening socket, as the kernel reports it ("ss": Send-Q of a listening socket).
int ListenBacklog(int port) {
    // -l, -t and -n ask for listening TCP sockets with numeric ports and -H leaves out the header,
    // so the first line read is already the socket.
    const std::string command = "ss -ltnH 'sport = :" + std::to_string(port) + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    // -1 means the kernel could not be asked. It lies below the bound the test demands, so it
    // can't pass for a large backlog.
    if (!pipe) return -1;
    char line[512] = {0};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    if (!got) return -1;
    char state[32] = {0};
    int recvQ = 0, sendQ = -1;
    if (std::sscanf(line, "%31s %d %d", state, &recvQ, &sendQ) != 3) return -1;
    return sendQ;
}

TEST_F(BundleDevServer, ManyParallelClientsFindRoomToConnect) {
    // Eight parallel clients and their reconnects must never wait for a retried SYN.
    EXPECT_GE(ListenBacklog(server->Port()), 64);
}

TEST_F(BundleDevServer, InjectsEachKindOfFault) {
    ContentFault status;
    status.files = "small.*";
    // Only the first two matching requests get the 503; the third is served normally.
    status.first = 2;
    status.status = 503;
    server->AddFault(status);
    EXPECT_EQ(Get(base + "small.txt").status, 503);
    EXPECT_EQ(Get(base + "small.txt").status, 503);
    EXPECT_EQ(Get(base + "small.txt").body, "small");
    EXPECT_EQ(Get(base + "big.bundle").body, content);  // the pattern spares other files

    // SetFaults replaces the whole list, so each call tests its one fault alone and the 503 from
    // above is gone.
    auto one = [&](auto set) {
        ContentFault f;
        f.files = "big.bundle";
        set(f);
        server->SetFaults({f});
        return Get(base + "big.bundle");
    };
    auto truncated = one([](ContentFault& f) { f.truncateAfter = 10000; });
    // The announced length is still that of the whole file, so libcurl notices that the body ended
    // early.
    EXPECT_EQ(truncated.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(truncated.body, content.substr(0, 10000));
    auto reset = one([](ContentFault& f) { f.resetAfter = 10000; });
    EXPECT_EQ(reset.code, CURLE_RECV_ERROR);
    // An upper bound only, since a reset may discard bytes that were sent but not yet read.
    EXPECT_LE(reset.body.size(), 10000u);
    auto corrupt = one([](ContentFault& f) { f.corruptOffset = 123456; });
    ASSERT_EQ(corrupt.body.size(), content.size());
    EXPECT_NE(corrupt.body[123456], content[123456]);
    // Putting the right byte back and comparing everything shows that no other byte was touched.
    corrupt.body[123456] = content[123456];
    EXPECT_EQ(corrupt.body, content);
    const auto start = std::chrono::steady_clock::now();
    auto delayed = one([](ContentFault& f) { f.delayMs = 200; });
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(delayed.body, content);

    // By rate: a seeded generator picks the same requests every run; rate 0 never, rate 1 always.
    auto failures = [&](double rate) {
        ContentFault f;
        f.rate = rate;
        f.status = 500;
        server->SetFaults({f});
        // Seeded anew on each call, so that two runs at the same rate draw the same numbers and
        // fail equally often.
        server->SetSeed(42);
        int n = 0;
        for (int i = 0; i < 20; ++i) n += Get(base + "small.txt").status == 500;
        return n;
    };
    EXPECT_EQ(failures(0.0), 0);
    EXPECT_EQ(failures(1.0), 20);
    const int half = failures(0.5);
    // A rate of 0.5 must do some of each; the exact count is left open and only has to repeat.
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 20);
    EXPECT_EQ(failures(0.5), half);
}

TEST(BundleDevServerFaults, ReadFromJson) {
    uint64_t seed = 0;
    const auto faults = ContentFault::ListFromJson(
        R"({"seed": 7, "faults": [{"files": "*.bundle", "rate": 0.25, "first": 3, "status": 500},
                                   {"resetAfter": 100, "delayMs": 50, "pauseAfter": 10, "corruptOffset": 5}]})",
        &seed);
    EXPECT_EQ(seed, 7u);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].files, "*.bundle");
    EXPECT_DOUBLE_EQ(faults[0].rate, 0.25);
    EXPECT_EQ(faults[0].first, 3);
    EXPECT_EQ(faults[0].status, 500);
    // A fault that names no files applies to all of them.
    EXPECT_EQ(faults[1].files, "*");
    EXPECT_EQ(faults[1].resetAfter, 100);
    EXPECT_EQ(faults[1].pauseAfter, 10);
    EXPECT_EQ(faults[1].corruptOffset, 5);
    // A bare array works like the object with "faults", and the seed pointer may be left out.
    EXPECT_EQ(ContentFault::ListFromJson(R"([{"truncateAfter": 9}])")[0].truncateAfter, 9);
    // In turn: a rate above 1, a status that is no HTTP status, an unknown key, text where a
    // number belongs and JSON that breaks off.
    for (const char* bad : {R"({"rate": 2})", R"({"status": 42})", R"({"nope": 1})", R"({"first": "x"})", "{"})
        EXPECT_THROW(ContentFault::FromJson(bad), BundleError) << bad;
}

}  // namespace
