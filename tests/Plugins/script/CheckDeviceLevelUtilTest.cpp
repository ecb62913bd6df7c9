// Device performance grades from the engine's system information.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Plugins/script/CheckDeviceLevelUtil.h"
#include "support/TempDir.h"

using norvanesdk::CheckDeviceLevelUtil;
using norvanesdk::DeviceLevel;

// Checks the performance grade of a device by running each table row through a fresh player whose
// configuration carries the row's four hardware values. The log lines are compared along with the
// grade, because they show how far the grading went: none for vendor 0x8086, one for four cores or
// fewer, and two otherwise.
TEST(CheckDeviceLevelUtil, GradesDeviceDescriptions) {
    ZKTest::TempDir dir;
    // Rows sit on both sides of each limit. With 6000 graphics, 8000 system memory gives High,
    // 7999 gives Mid and 3999 gives Low; with 5999 graphics even 16000 stays Mid.
    struct Case {
        int vendor, cores, graphicsMemory, systemMemory;
        DeviceLevel expected;
    } cases[] = {
        {0x5143, 8, 6000, 8000, DeviceLevel::High}, {0x5143, 8, 6000, 7999, DeviceLevel::Mid},
        {0x5143, 8, 6000, 3999, DeviceLevel::Low},  {0x5143, 8, 5999, 16000, DeviceLevel::Mid},
        {0x5143, 8, 2000, 4000, DeviceLevel::Mid},  {0x5143, 8, 2000, 3999, DeviceLevel::Low},
        {0x5143, 8, 1999, 16000, DeviceLevel::Low}, {0x5143, 4, 12000, 16000, DeviceLevel::Low},
        {0x5143, 5, 2000, 4000, DeviceLevel::Mid},  {0x8086, 8, 12000, 16000, DeviceLevel::Low},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vendor " << c.vendor << ", " << c.cores << " cores, " << c.graphicsMemory
                                        << " MB graphics, " << c.systemMemory << " MB system");
        Engine::PlayerConfig config;
        config.manualClock = true;
        config.dataPath = (dir / "data").string();
        config.persistentDataPath = (dir / "persistent").string();
        config.temporaryCachePath = (dir / "cache").string();
        config.Apply({{"device",
                       {{"graphicsDeviceVendorID", c.vendor},
                        {"processorCount", c.cores},
                        {"graphicsMemorySize", c.graphicsMemory},
                        {"systemMemorySize", c.systemMemory}}}});
        Engine::Player player(config);
        // Created after the player, so messages from the player's construction stay out of the
        // exact comparisons below.
        Engine::LogCapture log;
        EXPECT_EQ(CheckDeviceLevelUtil::GetDevicePerformanceLevel(), c.expected);
        const auto lines = log.Messages(Engine::LogType::Log);
        // This row has 8 cores, 12000 and 16000, enough for High by the other rows, so its Low
        // comes from the vendor alone.
        if (c.vendor == 0x8086) {
            EXPECT_TRUE(lines.empty());
        } else if (c.cores <= 4) {
            EXPECT_EQ(lines, std::vector<std::string>{"CPU核心数:" + std::to_string(c.cores)});
        } else {
            // Both memory values share one line with no separator, for example 显存:6000内存:8000.
            EXPECT_EQ(lines, (std::vector<std::string>{"CPU核心数:" + std::to_string(c.cores),
                                                       "显存:" + std::to_string(c.graphicsMemory) +
                                                           "内存:" + std::to_string(c.systemMemory)}));
        }
    }
}
