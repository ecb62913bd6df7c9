/*
 * Turns a funnel step into an attribution event whose name is the step itself. Add takes the step
 * from the enum and looks its name up through ToString, while AddByName takes any text as it is;
 * both write a log line and then send through AfEventTracker.
 */
#include "BuiltinAOT/Game/App/BI/LossTrack.h"

#include "BuiltinAOT/Game/App/BI/AfEventTracker.h"
#include "FrameworkAOT/Utility/Log.h"

namespace ZK::Game::BI {

// The enum value is used as the index into this table, so the names must stay in exactly the order
// of LossReason: login_sdk_begin is value 15 and finds the sixteenth name. A step inserted in only
// one of the two lists would shift the names of the steps after it.
const char* LossTrack::ToString(LossReason reason) {
    static const char* const names[] = {"prepare_first_launch_begin",
                                        "prepare_first_launch_end",
                                        "check_update_begin",
                                        "check_update_end",
                                        "download_version_list",
                                        "parse_version_list",
                                        "generate_download_list",
                                        "resource_decompression1_begin",
                                        "resource_decompression1_end",
                                        "resource_update_begin",
                                        "resource_update_end",
                                        "pre_resource_decompression1_begin",
                                        "resource_decompression1_30per",
                                        "resource_decompression1_60per",
                                        "pre_resource_decompression1_end",
                                        "login_sdk_begin",
                                        "create_account",
                                        "login_sdk_end",
                                        "sim_check_begin",
                                        "sim_check_failed",
                                        "sim_check_pass",
                                        "connect_gate_begin",
                                        "connect_gate_end",
                                        "connect_game_server_begin",
                                        "connect_game_server_end",
                                        "enter_game_scene",
                                        "create_role",
                                        "log_guide_over"};
    const auto i = static_cast<size_t>(reason);
    // The cast to size_t turns a negative value into a huge one, so this single comparison covers
    // both ends of the range and yields an empty name.
    return i < std::size(names) ? names[i] : "";
}

void LossTrack::Add(LossReason reason, const std::string& value) {
    (void)value;  // not sent
    const std::string step = ToString(reason);
    Norvane::Log::Info("loss track: {0}", step);
    AfEventTracker::AFTrackGameEventMoreAttribute(step, "");
}

// The name is not checked against the table, so a step outside LossReason can be reported this
// way.
void LossTrack::AddByName(const std::string& reason, const std::string& value) {
    (void)value;  // not sent
    Norvane::Log::Info("loss track: " + reason);
    AfEventTracker::AFTrackGameEventMoreAttribute(reason, "");
}

}  // namespace ZK::Game::BI
