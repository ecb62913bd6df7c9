/*
 * Names the steps of the network funnel as compile-time strings, with no state.
 * AfEventTracker::AFTrackNetworkEvent takes such a step and sends it unchanged, so editing a value
 * changes what is reported. The leading numbers rise by five from 15 to 85 and all have two
 * digits, so sorting the texts gives the same order as the list.
 */
#pragma once
// The steps of the network funnel ("login_process" events); each value is its name without the underscore.
namespace ZK::Game::BI {

class AFNetWorkEvent {
public:
    static constexpr const char* _15_check_update_begin = "15_check_update_begin";
    static constexpr const char* _20_check_update_fail = "20_check_update_fail";
    static constexpr const char* _25_check_update_end = "25_check_update_end";
    static constexpr const char* _30_resource_decompression_begin = "30_resource_decompression_begin";
    static constexpr const char* _35_resource_decompression_fail = "35_resource_decompression_fail";
    // The 1 after "decompression" belongs to the text that is sent; the matching begin and fail
    // steps do not have it.
    static constexpr const char* _40_resource_decompression1_end = "40_resource_decompression1_end";
    static constexpr const char* _45_resource_update_begin = "45_resource_update_begin";
    static constexpr const char* _50_resource_update_fail = "50_resource_update_fail";
    static constexpr const char* _55_resource_update_end = "55_resource_update_end";
    static constexpr const char* _60_connect_world_request = "60_connect_world_request";
    static constexpr const char* _65_connect_world_fail = "65_connect_world_fail";
    static constexpr const char* _70_connect_game_request = "70_connect_game_request";
    static constexpr const char* _75_connect_game_fail = "75_connect_game_fail";
    static constexpr const char* _80_enter_game_scene = "80_enter_game_scene";
    static constexpr const char* _85_tcp_disconnect = "85_tcp_disconnect";
};

}  // namespace ZK::Game::BI
