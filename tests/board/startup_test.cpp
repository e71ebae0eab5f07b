// The board timer's interval from its setting.

#include "board/startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(BoardTimer, RunsEveryZTIMETARSOPLANMinutesAndFallsBackToTenForNoUsableValue) {
    // clang-format off
    const std::pair<double, int> cases[] = {
        {5, 300000}, {10, 600000}, {0.5, 30000},
        {0, 600000}, {-3, 600000}, {std::nan(""), 600000},
        {1e9, std::numeric_limits<int>::max()},
    };
    // clang-format on
    for (const auto& [minutes, ms] : cases) EXPECT_EQ(board::timerIntervalMs(minutes), ms) << minutes;
}

}  // namespace
