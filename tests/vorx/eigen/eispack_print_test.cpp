// Listings, test matrices and the time stamp: line layouts built by hand
// from the field widths, the Park-Miller sequence from its recurrence.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "vorx/eigen/eispack.hpp"

namespace {

// A trailing newline adds no extra element and a blank line counts as one, so the size of the
// result is the number of printed lines. Empty output gives an empty vector.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> v;
  std::istringstream in(out);
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

template <class F>
std::vector<std::string> captured(F&& f) {
  // Only one stdout capture can be active at a time, so f must not call captured itself.
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return lines_of(testing::internal::GetCapturedStdout());
}

TEST(EispackPrint, VectorLayouts) {
  const std::vector<std::int32_t> iv = {5, -12};
  EXPECT_EQ(captured([&] { vorx::i4vec_print(2, iv, "V   "); }),
            (std::vector<std::string>{" ", "V", " ", "         1:             5",
                                      "         2:           -12"}));
  // A zero count prints just the blank title line, although iv still holds two values.
  EXPECT_EQ(captured([&] { vorx::i4vec_print(0, iv, "   "); }), (std::vector<std::string>{" "}));

  // The data select the layout: a1 with a2 is all whole numbers and prints as integers, the 2.5 in
  // a3 switches both columns to six decimals, and a4 adds a value too large for that form.
  const std::vector<double> a1 = {1, 2}, a2 = {3, 4}, a3 = {3, 2.5}, a4 = {2.5, 1e6};
  EXPECT_EQ(captured([&] { vorx::r8vec2_print(2, a1, a2, "T"); }),
            (std::vector<std::string>{"", "T", "", "       1       1       3",
                                      "       2       2       4"}));
  EXPECT_EQ(captured([&] { vorx::r8vec2_print(2, a1, a3, "T"); })[4],
            "       2      2.000000      2.500000");
  const auto g = captured([&] { vorx::r8vec2_print(2, a1, a4, "T"); });
  EXPECT_EQ(g[3].size(), 8u + 14u + 14u);
  // The mantissa is kept below one, so 1e6 appears as 0.1E+07 and the exponent is 07, not 06.
  EXPECT_NE(g[4].find("E+07"), std::string::npos);  // 1e6 in general editing

  const std::vector<double> r = {0.5};
  const auto rv = captured([&] { vorx::r8vec_print(1, r, "R"); });
  ASSERT_EQ(rv.size(), 4u);
  // The value field is 16 wide: eight significant digits, then four blanks where an exponent would
  // stand.
  EXPECT_EQ(rv[3], "         1  " + std::string("  0.50000000    "));
}

TEST(EispackPrint, MatrixBlocksOfFiveColumns) {
  std::vector<double> a(14, 0.5);
  a[0] = 3.0;
  const auto out = captured([&] { vorx::r8mat_print(2, 7, a, "A"); });
  // title, then per block: empty, heading, "  Row", empty, 2 rows.
  ASSERT_EQ(out.size(), 2u + 2u * 6u);
  EXPECT_EQ(out[3], "  Col          1             2             3             4             5      ");
  EXPECT_EQ(out[4], "  Row");
  EXPECT_EQ(out[6].substr(0, 20), "    1       3.      ");
  EXPECT_EQ(out[9], "  Col          6             7      ");
  // An empty column window prints only the title.
  EXPECT_EQ(captured([&] { vorx::r8mat_print_some(2, 7, a, 1, 8, 2, 9, "A"); }),
            (std::vector<std::string>{"", "A"}));
}

TEST(EispackPrint, UniformSequenceAndIdentity) {
  std::int32_t seed = 1;
  std::vector<double> r(3);
  vorx::r8mat_uniform_01(3, 1, seed, r);
  // Three draws from seed 1 pass through 16807, 282475249 and 1622650073; the caller's seed is
  // left at the last state.
  EXPECT_EQ(seed, 1622650073);
  EXPECT_EQ(r[0], 16807 * 4.656612875e-10);
  // The recurrence in 64-bit arithmetic gives the same states.
  std::int64_t s = 123456789;
  // The product can reach about 3.6e13, hence the 64-bit state. Six steps match the one draw per
  // entry of the 2-by-3 matrix.
  for (int k = 0; k < 6; ++k) s = (16807 * s) % 2147483647;
  std::int32_t seed2 = 123456789;
  std::vector<double> r2(6);
  vorx::r8mat_uniform_01(2, 3, seed2, r2);
  EXPECT_EQ(seed2, 141988902);
  EXPECT_EQ(seed2, s);
  // Zero is a fixed point of the recurrence, so every draw is zero. r2 still holds the earlier
  // non-zero draws, which shows that the entries are overwritten.
  std::int32_t zero = 0;
  vorx::r8mat_uniform_01(2, 3, zero, r2);
  EXPECT_EQ(r2, std::vector<double>(6, 0.0));

  // Filled with 5 so that the off-diagonal zeros must really be written.
  std::vector<double> id(9, 5.0);
  vorx::r8mat_identity(3, id);
  EXPECT_EQ(id, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(EispackPrint, TimestampSuffixes) {
  // Noon depends on hour, minute and second only: 250 ms still reads Noon, one second later reads
  // PM. Hour 0 stays 0, while hour 24 prints as 12 Midnight.
  struct tcase { int h, mi, s, ms; const char* want; };
  const tcase cases[] = {
      {12, 0, 0, 250, " 1 June 2026  12:00:00.250 Noon"},
      {12, 0, 1, 250, " 1 June 2026  12:00:01.250 PM"},
      {0, 30, 0, 0, " 1 June 2026   0:30:00.000 AM"},
      {14, 7, 9, 42, " 1 June 2026   2:07:09.042 PM"},
      {24, 0, 0, 0, " 1 June 2026  12:00:00.000 Midnight"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vorx::timestamp_line(2026, 6, 1, c.h, c.mi, c.s, c.ms), c.want) << c.want;
  EXPECT_EQ(vorx::timestamp_line(2026, 3, 5, 14, 7, 9, 42).size(), 30u);
  // The clock value is unpredictable, so only the number of lines is checked.
  const auto now = captured([] { vorx::timestamp(); });
  ASSERT_EQ(now.size(), 1u);
}

}  // namespace
