// The console progress bar: its length, its redraw rule and its layout.
#include <gtest/gtest.h>

#include <string>

#include "peaks/progress_reporter.hpp"

namespace {

using tessaryne::console_progress_bar;

std::string drawn(console_progress_bar& bar, int32_t first, int32_t current, int32_t last) {
  testing::internal::CaptureStdout();
  bar.prog_bar(first, current, last, "Integrating ");
  return testing::internal::GetCapturedStdout();
}

std::string bar(int slashes) {
  return "\r[" + std::string(static_cast<std::size_t>(slashes), '/') + std::string(static_cast<std::size_t>(60 - slashes), '-') +
         "]Integrating ";
}

TEST(console_progress, lengths_redraws_and_odd_ranges) {
  console_progress_bar progress;
  EXPECT_EQ(drawn(progress, 1, 51, 101), bar(30));
  EXPECT_EQ(drawn(progress, 1, 51, 101), "");      // unchanged: nothing written
  EXPECT_EQ(drawn(progress, 1, 200, 101), bar(60));  // beyond the end
  EXPECT_EQ(drawn(progress, 1, -5, 101), bar(0));    // before the start
  EXPECT_EQ(drawn(progress, 100, 100, 1), bar(60));  // a descending loop starts full
  EXPECT_EQ(drawn(progress, 7, 7, 7), bar(0));       // one value: no filled part
  EXPECT_EQ(drawn(progress, 7, 7, 7), "");           // and no redraw in that state
  // The next loop's bar draws its first length even where another bar
  // last drew the same one.
  console_progress_bar next;
  EXPECT_EQ(drawn(next, 7, 7, 7), bar(0));
}

}  // namespace
