// Defaults and sizing of the image header record.
#include "images/header_type.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaryne {
namespace {

// Catches the line allocate_header prints to stdout so a test can compare it, while h is still
// filled in place. Google Test allows one stdout capture at a time, so each capture must be
// fetched before the next begins.
std::string allocate_and_capture(header_type& h, const header_lists& lists = {}) {
  testing::internal::CaptureStdout();
  allocate_header(h, lists);
  return testing::internal::GetCapturedStdout();
}

// The record is dirtied first, so a field that init_header skips would show its old value. Counts
// are reset but the arrays are not, so afterwards n_comment_items, not the vector's size, tells
// how many comments count.
TEST(HeaderType, InitHeaderGivesDefaultsAndLeavesArrays) {
  header_type h;
  h.comment_items = {"kept"};
  h.n_comment_items = 1;
  h.nrow = 7;
  h.title = "old";
  init_header(h);
  EXPECT_EQ(h.header_length, 2048);
  EXPECT_EQ(h.n_frames, 1);
  EXPECT_EQ(h.nbits, 16);
  EXPECT_EQ(h.nrow, 0);
  EXPECT_EQ(h.title, "");
  EXPECT_EQ(h.detector_type, "FLAT");
  EXPECT_EQ(h.colrow_order, "Column_Order");
  EXPECT_EQ(h.scan_type, "ACQ");
  EXPECT_EQ(h.sigma_factor, 1.0f);
  EXPECT_EQ(h.n_comment_items, 0);
  EXPECT_EQ(h.comment_items.size(), 1u);  // untouched
  EXPECT_FALSE(h.time.has_value());
  EXPECT_FALSE(h.monitor.has_value());
  EXPECT_FALSE(h.counts.has_value());
}

TEST(HeaderType, AllocateWithoutListsSuggests1052) {
  header_type h;
  init_header(h);
  h.n_frames = 3;
  EXPECT_EQ(allocate_and_capture(h), " => Suggested Header_Length:  1052\n");
  // The printed suggestion is also stored, replacing the default of 2048; three frames add nothing
  // to it.
  EXPECT_EQ(h.header_length, 1052);
  // This must be an ASSERT, because the next lines dereference the optionals.
  ASSERT_TRUE(h.time && h.monitor && h.counts);
  EXPECT_EQ(*h.time, std::vector<float>(3, 0.0f));
  EXPECT_EQ(h.monitor->size(), 3u);
  EXPECT_EQ(h.counts->size(), 3u);
  for (int32_t n :
       {h.n_comment_items, h.n_scalar_items, h.n_vector_items, h.n_matrix_items, h.n_environment, h.n_motors})
    EXPECT_EQ(n, 0);
}

TEST(HeaderType, AllocateWithEveryGroup) {
  const std::vector<std::string> comments = {"first", std::string(140, 'c')};
  const std::vector<std::string> scalars = {"s1", "s2", "a name longer than fifteen"};
  const std::vector<std::string> vectors = {"v"};
  const std::vector<std::string> matrices = {"UB"};
  const std::vector<std::string> env = {"   Temp", "Field"};
  const std::vector<std::string> motors = {" Omega", "Phi", "Chi", "Gamma"};
  const std::vector<std::string> motor_units = {"Degrees", "deg"};  // fewer units than motors
  header_type h;
  init_header(h);
  h.n_frames = 2;
  header_lists l;
  l.comment_items = comments;
  l.scalar_names = scalars;
  l.vector_names = vectors;
  l.matrix_names = matrices;
  l.environment_names = env;
  l.motor_names = motors;
  l.motor_units = motor_units;
  EXPECT_EQ(allocate_and_capture(h, l), " => Suggested Header_Length:  1814\n");
  // The terms are two comments at 132, three scalars at 27, one vector at 51, one matrix at 114,
  // and 42 for each of the two environment and four motor items (6 * 42 = 252).
  EXPECT_EQ(h.header_length, 1052 + 264 + 81 + 51 + 114 + 252);

  EXPECT_EQ(h.n_comment_items, 2);
  // The 140 characters are cut to 132, and below a scalar name is cut to 15.
  EXPECT_EQ(h.comment_items[1], std::string(132, 'c'));
  EXPECT_EQ(h.n_scalar_items, 3);
  EXPECT_EQ(h.scalar_names[2], "a name longer t");
  EXPECT_EQ(h.scalar_values, std::vector<float>(3, 0.0f));
  EXPECT_EQ(h.vector_values.size(), 3u);
  EXPECT_EQ(h.matrix_values.size(), 9u);
  // Leading blanks are part of a name; units default to "?".
  EXPECT_EQ(h.environment_names[0], "   Temp");
  EXPECT_EQ(h.environment_units, (std::vector<std::string>{"?", "?"}));
  EXPECT_EQ(h.environment_values.size(), 2u * 2u);
  EXPECT_EQ(h.motor_units, (std::vector<std::string>{"Degrees", "deg", "?", "?"}));
  EXPECT_EQ(h.motor_values.size(), 4u * 2u);
  // Frame 2 of motor 3 sits after the four values of frame 1.
  h.motor_value(3, 2) = 5.0f;
  // The index is (frame - 1) * n_motors + (motor - 1), here 1 * 4 + 2 = 6.
  EXPECT_EQ(h.motor_values[4 + 2], 5.0f);
  // Matrices are held by columns: (row 1, column 2) is the fourth value.
  h.matrix_value(1, 1, 2) = 7.0f;
  // Within one matrix the index is (column - 1) * 3 + (row - 1), so 1 * 3 + 0 = 3.
  EXPECT_EQ(h.matrix_values[3], 7.0f);
}

TEST(HeaderType, NoFramesAndReallocationWithoutComments) {
  const std::vector<std::string> comments = {"a comment"};
  const std::vector<std::string> env = {"T"};
  header_type h;
  init_header(h);
  h.n_frames = 0;
  header_lists l;
  l.comment_items = comments;
  l.environment_names = env;
  allocate_and_capture(h, l);
  // With zero frames the optional is engaged but holds an empty vector, unlike the disengaged
  // state init_header leaves.
  EXPECT_TRUE(h.time && h.time->empty());
  EXPECT_TRUE(h.environment_values.empty());
  EXPECT_EQ(h.environment_names, env);

  // Without comments the count goes to 0 and the old texts stay behind.
  h.n_frames = -4;  // counts as no frame
  header_lists no_comments;
  no_comments.environment_names = env;
  allocate_and_capture(h, no_comments);
  EXPECT_EQ(h.n_comment_items, 0);
  EXPECT_EQ(h.comment_items, comments);
  // The stale comment text adds no length; only the one environment item's 42 is counted.
  EXPECT_EQ(h.header_length, 1052 + 42);
}

}  // namespace
}  // namespace tessaryne
