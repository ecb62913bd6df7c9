#pragma once
// The attribution events that always travel with the standard attributes, and the other names of the
// analytics API: the steps of the network funnel and the kinds of custom data.
#include <string_view>

namespace ZK::Game::BI {

enum class CommonAFEvents {
    check_update_begin,
    check_update_end,
    resource_update_begin,
    resource_update_30per,
    resource_update_60per,
    resource_update_90per,
    resource_update_end,
    login_sdk_begin,
    create_account,
    login_sdk_end,
    connect_gate_begin,
    connect_gate_end,
    connect_game_server_begin,
    connect_game_server_end,
    enter_game_scene,
    create_role,
    log_guide_over,
};

inline constexpr std::string_view kCommonAFEventNames[] = {
    "check_update_begin",        "check_update_end",   "resource_update_begin",  "resource_update_30per",
    "resource_update_60per",     "resource_update_90per", "resource_update_end", "login_sdk_begin",
    "create_account",            "login_sdk_end",      "connect_gate_begin",     "connect_gate_end",
    "connect_game_server_begin", "connect_game_server_end", "enter_game_scene",  "create_role",
    "log_guide_over"};

// The kinds of custom data.
enum class CustomTrackDataType { device_details = 0 };

inline const char* ToString(CustomTrackDataType type) {
    return type == CustomTrackDataType::device_details ? "device_details" : "";
}

}  // namespace ZK::Game::BI
