#pragma once
// Shared pieces of the version-service tests: a player with the web request manager, an app package with
// "version.txt", a stage and a "config.json" whose gates are development gates on 127.0.0.1, a view that records
// what the check shows, and the guide events read back from the SDK calls.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/OldFramework/WebRequest/WebRequestMgr.h"
#include "BuiltinAOT/Game/App/AppTestSupport.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "devgate/DevGateServer.h"
#include "Engine/JavaRuntime.h"
#include "Engine/SceneObject.h"
#include "support/NullHotUpdateView.h"

namespace AppTest {

class RecordingView : public ZKTest::NullHotUpdateView {
public:
    int hintsShown = 0, hintsHidden = 0;
    std::vector<std::string> tipsUp, tips, alerts;
    void ShowNetWorkIssueHint(const std::string&, int) override { ++hintsShown; }
    void HideNetWorkIssueHint() override { ++hintsHidden; }
    void SetLoadingTipUp(const std::string& tip) override { tipsUp.push_back(tip); }
    void SetLoadingTip(const std::string& tip) override { tips.push_back(tip); }
    using NullHotUpdateView::AlertRetry;
    Engine::Task<bool> AlertRetry(std::string tip) override {
        alerts.push_back(tip);
        co_return true;
    }
};

struct GuideEvent {
    std::string name, type, id;
};

class GateFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ZK::Game::GameVersionService::CheckVersionTimeout = 10;
        WritePackageFile("version.txt", "1.0.0");
        for (auto& gate : gates) {
            gate = std::make_unique<DevGate::DevGateServer>(DevGate::GatePolicy{}, dir / ("gate" + std::to_string(&gate - &gates[0]) + ".jsonl"));
            gate->Start();
        }
    }
    void TearDown() override {
        service.reset();
        for (auto& gate : gates) gate->Stop();
        ZK::Game::GameVersionService::CheckVersionTimeout = 10;
        AppFixture::TearDown();
    }

    // Writes the stage and a configuration whose gate is gates[0] and whose backups are gates[1] and gates[2],
    // starts the player with the web request manager and creates the service.
    void Start(const std::string& stage) {
        WritePackageFile("stage", stage);
        nlohmann::json entry = {{"Gate", gates[0]->BaseUrl()},
                                {"Hotupdate", "http://127.0.0.1:1"},
                                {"BackupGates", {Backup(1), Backup(2)}}};
        WritePackageFile("config.json", nlohmann::json{{stage, entry}}.dump());
        StartPlayer();
        ZK::Game::RegisterGameTypes();
        Engine::SceneObject::Create("Web")->AddComponent<ZK::FW::WebRequestMgr>();
        ZK::Game::AppConfig::LoadConfig();
        service = std::make_shared<ZK::Game::GameVersionService>();
        service->SetHotUpdateView(view);
    }
    std::string Backup(int i) const { return "127.0.0.1:" + std::to_string(gates[i]->Port()) + ":1"; }

    // Runs frames of 0.1 s game time until the task is done (the network works in real time beside the loop).
    template <class T>
    T Await(Engine::Task<T>& task, std::chrono::seconds limit = std::chrono::seconds(90)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!task.IsCompleted()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the task did not end";
                break;
            }
            player->RunFrame(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return task.GetResult();
    }
    std::string Check(int tries) {
        auto task = service->CheckUpdateVersionAsync(tries);
        return Await(task);
    }
    // The version-check step of the launch: check with three tries; a failure is one retry alert, then again.
    int CheckLikeTheLaunch() {
        int alerts = 0;
        for (;;) {
            std::string error = Check(3);
            if (error.empty()) return alerts;
            auto alert = view->AlertRetry("Query version failed : " + error + ".");
            Await(alert);
            ++alerts;
        }
    }

    std::vector<GuideEvent> GuideEvents() const {
        std::vector<GuideEvent> out;
        for (const auto& call : Engine::JavaRuntime::Current()->CallsTo("reportEventData")) {
            if (call.args.size() < 2 || call.args[0].ToString().find("guide_behavior") == std::string::npos) continue;
            auto j = nlohmann::json::parse(call.args[1].AsString(), nullptr, false);
            if (j.is_discarded()) continue;
            out.push_back({j.value("guide_name", ""), j.value("guide_type", ""), j.value("guide_id", "")});
        }
        return out;
    }
    // The check-update requests a gate logged, read back from its log file.
    std::vector<nlohmann::json> GateLog(int i) const {
        return DevGate::DevGateServer::ReadLog(dir / ("gate" + std::to_string(i) + ".jsonl"));
    }

    std::unique_ptr<DevGate::DevGateServer> gates[3];
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::shared_ptr<ZK::Game::GameVersionService> service;
};

}  // namespace AppTest
