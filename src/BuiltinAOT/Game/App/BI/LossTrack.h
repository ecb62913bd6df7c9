#pragma once
// The funnel-loss tracker: each step of start-up and login is reported as an attribution event named after the
// step, with the standard attributes (device, advertising, account and player ids). The value given with a step
// is not sent. Main thread only.
#include <string>

namespace ZK::Game::BI {

class LossTrack {
public:
    // The funnel steps, in order; the step's name is the event that is sent.
    enum class LossReason {
        prepare_first_launch_begin,
        prepare_first_launch_end,
        check_update_begin,
        check_update_end,
        download_version_list,
        parse_version_list,
        generate_download_list,
        resource_decompression1_begin,
        resource_decompression1_end,
        resource_update_begin,
        resource_update_end,
        pre_resource_decompression1_begin,
        resource_decompression1_30per,
        resource_decompression1_60per,
        pre_resource_decompression1_end,
        login_sdk_begin,
        create_account,
        login_sdk_end,
        sim_check_begin,
        sim_check_failed,
        sim_check_pass,
        connect_gate_begin,
        connect_gate_end,
        connect_game_server_begin,
        connect_game_server_end,
        enter_game_scene,
        create_role,
        log_guide_over,
    };

    // The step's name ("login_sdk_begin").
    static const char* ToString(LossReason reason);

    static void Add(LossReason reason, const std::string& value);
    static void AddByName(const std::string& reason, const std::string& value);
};

}  // namespace ZK::Game::BI
