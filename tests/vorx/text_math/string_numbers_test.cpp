// Numbers in words, value(sigma) texts and the right-justified real field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorx/text_math/string_utilities.hpp"

using namespace vorx;

namespace {

const char* const bad_char = "The variable cannot be computed as a number in GETNUM ";
const char* const bad_digit = "Limits of digit variable exceeded in GETNUM";

}  // namespace

TEST(StringNumbers, Getnum) {
  struct row {
    const char* line;
    int32_t count;
    std::vector<float> reals;
    std::vector<int32_t> ints;
    const char* mess;
  };
  const row rows[] = {
      {"1.5e2 -12 .5", 3, {150.0f, -12.0f, 0.5f}, {1, -12, 0}, nullptr},
      {"1.0E+05", 0, {}, {}, bad_char},  // never a plus sign
      {"1.0D3", 0, {}, {}, bad_char},    // nor a D exponent
      {"1-2", 0, {}, {}, bad_digit},
      {"3 x", 1, {3.0f}, {3}, bad_char},
      {"1E", 1, {1.0f}, {1}, nullptr},
      {"5.", 1, {5.0f}, {5}, nullptr},
      {"2.5E3", 1, {2500.0f}, {2}, nullptr},  // the integer ignores the exponent
      {"25e-1", 1, {2.5f}, {25}, nullptr},
      {"1E2.5", 0, {}, {}, bad_digit},
      {"--1", 0, {}, {}, bad_digit},
      {"  42   7  ", 2, {42.0f, 7.0f}, {42, 7}, nullptr},
      {"", 0, {}, {}, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    std::vector<float> vet(5, 9.0f);
    std::vector<int32_t> ivet(5, 9);
    int32_t iv = -1;
    err_string = true;
    getnum(r.line, vet, ivet, iv);
    EXPECT_EQ(iv, r.count);
    for (int32_t i = 0; i < r.count; ++i) {
      EXPECT_FLOAT_EQ(vet[i], r.reals[i]) << "number " << i;
      EXPECT_EQ(ivet[i], r.ints[i]) << "number " << i;
    }
    for (std::size_t i = static_cast<std::size_t>(r.count); i < 5; ++i) {
      EXPECT_EQ(vet[i], 0.0f);
      EXPECT_EQ(ivet[i], 0);
    }
    EXPECT_EQ(err_string, r.mess != nullptr);
    if (r.mess) {
      EXPECT_EQ(err_string_mess, r.mess);
    }
  }
}

// A number read is the 4-byte real nearest to its text (the expected
// values are the exact roundings of the decimals, by a script of rational
// arithmetic): summed digit by digit in single precision, 9.12000 read as
// 9.12000084 and 160.845 one place off, and 0E99 as a NaN. Beyond the
// range of the type the value is an infinity or a zero of its sign.
TEST(StringNumbers, GetnumGivesTheRealNearestToTheText) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<const char*, float> rows[] = {
      {"9.12000", 0x1.23d70ap+3f},
      {"160.845", 0x1.41b0a4p+7f},
      {"2007.3", 0x1.f5d334p+10f},
      {"0.3", 0x1.333334p-2f},
      {"123.456", 0x1.edd2f2p+6f},
      {"12.345678", 0x1.8b0fccp+3f},
      {"300.0002", 0x1.2c000ep+8f},
      {"-30.25", -0x1.e4p+4f},
      {"7.038531E-26", 0x1.5c87fap-84f},
      // just above the midpoint of 1 and the next real: the next real
      {"1.0000000596046448", 0x1.000002p+0f},
      {"3.4028235E38", 0x1.fffffep+127f},
      {"1.4E-45", 0x1p-149f},
      {"3.5E38", inf},
      {"-1E39", -inf},
      {"1E-50", 0.0f},
      {"0E99", 0.0f},
      {"0.0000000000000000000000000000000000000000000000001E49", 1.0f},
  };
  for (const auto& [text, want] : rows) {
    float v[1];
    int32_t iv[1];
    int32_t n = 0;
    getnum(text, v, iv, n);
    ASSERT_EQ(n, 1) << text;
    EXPECT_EQ(v[0], want) << text;
  }
  float v[1];
  int32_t iv[1], n = 0;
  getnum("-1E-50", v, iv, n);
  EXPECT_TRUE(v[0] == 0.0f && std::signbit(v[0]));
}

TEST(StringNumbers, GetnumLoneMinusIsNegativeZero) {
  float v[2];
  int32_t iv[2];
  int32_t n = 0;
  getnum("-", v, iv, n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_TRUE(std::signbit(v[0]));
  EXPECT_EQ(iv[0], 0);
}

TEST(StringNumbers, GetnumStopsStoringAtTheArrayEnd) {
  float v[2];
  int32_t iv[2];
  int32_t n = 0;
  getnum("1 2 3 4", v, iv, n);
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(err_string);
}

TEST(StringNumbers, GetnumStd) {
  struct row {
    const char* line;
    int32_t count;
    std::vector<float> values;
    std::vector<float> sigmas;
    const char* mess;
  };
  const row rows[] = {
      {"1.234(5) 12(3) 7", 3, {1.234f, 12.0f, 7.0f}, {0.005f, 3.0f, 0.0f}, nullptr},
      {"-1.23(4)", 1, {-1.23f}, {0.04f}, nullptr},
      {"1.23 (4)", 1, {1.23f}, {0.0f}, "Bad format"},
      {"1.0 # c ! d", 1, {1.0f}, {0.0f}, "Bad format"},  // "!" wins, so "#" is data
      {"1.0 # c", 1, {1.0f}, {0.0f}, nullptr},
      {"! text", 0, {}, {}, nullptr},
      {"   ", 0, {}, {}, "Blank line"},
      {"1.2E3(4)", 1, {1200.0f}, {0.004f}, nullptr},  // the exponent counts as decimals
      {"1.5)2(", 0, {}, {}, "Wrong format using Standard values"},
      {"2.0(3", 0, {}, {}, "Wrong format using Standard values"},
      {"4.5(x)", 1, {4.5f}, {0.0f}, "Bad format"},
      {"(5)", 0, {}, {}, "Bad format"},
      {"3.25(12)xyz", 1, {3.25f}, {0.12f}, nullptr},  // after ")" nothing is read
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    std::vector<float> v(4, 9.0f), s(4, 9.0f);
    int32_t n = -1;
    getnum_std(r.line, v, s, n);
    EXPECT_EQ(n, r.count);
    for (int32_t i = 0; i < r.count; ++i) {
      EXPECT_FLOAT_EQ(v[i], r.values[i]) << "pair " << i;
      EXPECT_FLOAT_EQ(s[i], r.sigmas[i]) << "pair " << i;
    }
    EXPECT_EQ(err_string, r.mess != nullptr);
    if (r.mess) {
      EXPECT_EQ(err_string_mess, r.mess);
    }
  }
}

TEST(StringNumbers, SetnumStd) {
  struct row {
    float v, s;
    const char* want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const row rows[] = {
      {1.234f, 0.005f, " 1.234(5)"},
      {1.23f, 0.012f, " 1.230(12)"},
      {-0.5f, 0.03f, "-0.50(3)"},
      {123.4f, 3.0f, " 123(3)"},
      {1.234f, 2.0f, " 1(2)"},
      {1.234f, 0.2f, " 1.2(2)"},
      {1.234f, 0.19f, " 1.23(19)"},
      {1.5f, 0.0f, " 1.50000"},
      {-1.5f, 0.0f, "-1.5000"},
      {nan, 0.0f, " NaN"},
      {12.0f, 25.0f, " 12(25)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want);
    std::string t = "old";
    init_err_string();
    setnum_std(r.v, r.s, t);
    EXPECT_EQ(t, r.want);
    EXPECT_FALSE(err_string);
  }
  std::string t = "old";
  setnum_std(1.0f, -1.0f, t);
  EXPECT_EQ(t, "");
  EXPECT_TRUE(err_string);
  EXPECT_EQ(err_string_mess, "A negative standard deviation was passed on SetNum_Std procedure!");
  // It never clears an earlier failure.
  setnum_std(1.0f, 0.1f, t);
  EXPECT_TRUE(err_string);
}

TEST(StringNumbers, Rformat) {
  struct row {
    float v;
    int w;
    const char* want;
  };
  const row rows[] = {
      {1.5f, 8, " 1.50000"},
      {2.5e8f, 8, "0.25E+09"},
      {-1.5f, 8, " -1.5000"},   // one column for the sign
      {-0.0005f, 8, "-0.00050"},  // treated as non-negative: c = v + 0.001 > 0
      {12.5f, 8, " 12.5000"},
      {std::numeric_limits<float>::quiet_NaN(), 8, "     NaN"},
      {-std::numeric_limits<float>::infinity(), 5, "  INF"},
      {1234567.0f, 8, "1234567."},  // no decimal left
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(rformat(r.v, r.w), r.want);
  }
}
