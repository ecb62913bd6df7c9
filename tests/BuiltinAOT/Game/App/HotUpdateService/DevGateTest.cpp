// The development gate's own rules: the policy and fault-script files it accepts and refuses, and the answer it
// gives for a client's versions.
#include <gtest/gtest.h>

#include "devgate/DevGateServer.h"

using DevGate::DevGateServer;
using DevGate::GateFault;
using DevGate::GatePolicy;

namespace {

// Checks policy parsing, fault-script parsing and the computed answer by direct calls, without
// starting a server. The two parsers throw on bad input, each with its own exception type, while
// Answer returns an empty optional for a request body it can't use. The expected answers come from
// comparing the client's two versions with the policy's latest and lowest ones.
TEST(DevGatePolicy, ReadsItsMembersAndRefusesBadOnes) {
    GatePolicy p = GatePolicy::FromJson(R"({"latestVersion": "2.3.4", "lowestAppVersion": "2.0.0",
        "staleUpdateType": 2, "preDownloadVersion": "2.4.0", "country": "BR", "isAudit": true, "whiteDeviceIds": ["a"]})");
    EXPECT_EQ(p.latestVersion, "2.3.4");
    EXPECT_EQ(p.staleUpdateType, 2);
    EXPECT_EQ(p.country, "BR");
    EXPECT_EQ(p.whiteDeviceIds, std::vector<std::string>{"a"});
    // Covers a non-object, unreadable text, an unknown member, a two-part version, an update type
    // out of range and two wrong value types. Refusing unknown members means a misspelt name can't
    // silently leave a default in force.
    const char* bad[] = {"[]", "not json", R"({"latest": "1.0.0"})", R"({"latestVersion": "1.0"})",
                         R"({"staleUpdateType": 5})", R"({"whiteDeviceIds": [1]})", R"({"isAudit": "yes"})"};
    for (const char* text : bad) EXPECT_THROW(GatePolicy::FromJson(text), DevGate::GatePolicyError) << text;
}

TEST(DevGateFaults, ReadsScriptsAndRefusesBadOnes) {
    auto list = GateFault::ListFromJson(R"([{"kind": "status", "status": 502, "body": "b", "count": 2},
        {"kind": "delay", "delayMs": 12000}, {"kind": "reset"}, {"kind": "notJson"}, {"kind": "badTarget"},
        {"kind": "unknownUpdateType"}])");
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].status, 502);
    EXPECT_EQ(list[0].count, 2);
    EXPECT_EQ(list[1].delayMs, 12000);
    EXPECT_EQ(list[5].kind, GateFault::Kind::UnknownUpdateType);
    // A script needs a known kind, a status above 99 and a count of at least 1. Extra members are
    // refused here too.
    const char* bad[] = {R"({"kind": "explode"})", R"({"status": 500})", R"({"kind": "status", "status": 99})",
                         R"({"kind": "reset", "count": 0})", R"({"kind": "reset", "extra": 1})", "{"};
    for (const char* text : bad) EXPECT_THROW(GateFault::FromJson(text), std::invalid_argument) << text;
}

TEST(DevGateAnswer, DependsOnTheClientsVersions) {
    GatePolicy p;
    p.latestVersion = "1.0.5";
    p.lowestAppVersion = "1.0.0";
    p.staleUpdateType = 3;
    auto answer = [&](const std::string& version, const std::string& pkg) {
        return *DevGateServer::Answer(p, R"({"device_id":"d","version":")" + version + R"(","pkg_version":")" + pkg +
                                             R"(","pkg_name":"x"})");
    };
    EXPECT_EQ(answer("1.0.5", "1.0.0")["UpdateType"], 0);
    EXPECT_EQ(answer("1.0.5", "1.0.0")["target"], "1.0.5");
    EXPECT_EQ(answer("1.0.7", "1.0.0")["UpdateType"], 0);  // ahead of the gate: nothing to fetch either
    // The client's own version comes back as the target, so a client that is ahead is not sent
    // down to 1.0.5.
    EXPECT_EQ(answer("1.0.7", "1.0.0")["target"], "1.0.7");
    EXPECT_EQ(answer("1.0.4", "1.0.0")["UpdateType"], 3);
    EXPECT_EQ(answer("1.0.4", "1.0.0")["target"], "1.0.5");
    // The package version 0.9.9 is below the lowest 1.0.0, which decides the answer even though
    // the resource version is current.
    EXPECT_EQ(answer("1.0.5", "0.9.9")["UpdateType"], 1);
    // Comparing the dumped text also fixes the member order, and shows that a policy without a
    // country sends no such member.
    EXPECT_EQ(answer("1.0.4", "1.0.0").dump(),
              R"({"isWhiteDevice":false,"UpdateType":3,"target":"1.0.5","preDownload":"","is_audit":false})");
    EXPECT_FALSE(DevGateServer::Answer(p, "[]").has_value());
    EXPECT_FALSE(DevGateServer::Answer(p, R"({"version": "1.0.0"})").has_value());
}

}  // namespace
