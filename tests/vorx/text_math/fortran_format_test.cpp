// Fortran edit rules, checked against what a Fortran compiler writes and
// reads for the same descriptor and value (the tables were produced by a
// small gfortran program, one WRITE or READ per row).
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/record_block.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using vorx::fmt;
using vorx::fvalue;

struct edit_case {
  const char* format;
  fvalue value;
  const char* want;
};

TEST(FortranFormat, SingleEditDescriptors) {
  const edit_case cases[] = {
    {"(f8.1)", fvalue(3.5f), "     3.5"},
    {"(f5.2)", fvalue(0.125f), " 0.12"},
    {"(f5.1)", fvalue(0.25f), "  0.2"},
    {"(f4.1)", fvalue(-0.04f), "-0.0"},
    {"(f5.1)", fvalue(-0.0f), "  0.0"},
    {"(f4.3)", fvalue(0.5f), ".500"},
    {"(f4.3)", fvalue(-0.5f), "****"},
    {"(f5.3)", fvalue(-0.5f), "-.500"},
    {"(f3.0)", fvalue(0.3f), " 0."},
    {"(f0.3)", fvalue(3.14159f), "3.142"},
    {"(f0.0)", fvalue(2.5f), "2."},
    {"(f8.3)", fvalue(1e10f), "********"},
    {"(f10.2)", fvalue(0.125), "      0.12"},
    {"(f10.2)", fvalue(0.375), "      0.38"},
    {"(f10.4)", fvalue(-123.45678), " -123.4568"},
    {"(f6.2)", fvalue(99.995), "100.00"},
    {"(f6.2)", fvalue(-99.995), "******"},
    {"(f12.5)", fvalue(1.0e-6f), "     0.00000"},
    {"(f7.3)", fvalue(-1.0e-6f), " -0.000"},
    {"(f9.3)", fvalue(1.0e5), "*********"},
    {"(f5.1)", fvalue(999.96), "*****"},
    {"(g15.5e2)", fvalue(0.001f), "    0.10000E-02"},
    {"(g12.4)", fvalue(0.09999f), "  0.9999E-01"},
    {"(g12.4)", fvalue(9999.6f), "  0.1000E+05"},
    {"(g12.4e3)", fvalue(1.0e-5f), " 0.1000E-004"},
    {"(g15.5)", fvalue(0.0f), "     0.0000    "},
    {"(g14.6)", fvalue(1.0), "   1.00000    "},
    {"(g14.6)", fvalue(123456.4), "   123456.    "},
    {"(g14.6)", fvalue(1234567.0), "  0.123457E+07"},
    {"(g14.6)", fvalue(0.1), "  0.100000    "},
    {"(g14.6)", fvalue(0.09999996), "  0.100000    "},
    {"(g10.3)", fvalue(-0.5), "-0.500    "},
    {"(g8.2)", fvalue(12.0), " 12.    "},
    {"(g12.4)", fvalue(-1.5e-8f), " -0.1500E-07"},
    {"(g5.3)", fvalue(1.0), "*****"},  // the fixed form does not fit: the whole field
    {"(g6.2)", fvalue(12.5), "******"},
    {"(g4.1)", fvalue(0.5), "****"},    // no column left for the fixed form
    {"(g8.3)", fvalue(-12.5), "********"},
    {"(f1.0)", fvalue(0.4), "*"},       // a lone point is no number
    {"(f2.1)", fvalue(0.04), ".0"},
    {"(e12.4)", fvalue(0.0f), "  0.0000E+00"},
    {"(e12.4)", fvalue(12345.678), "  0.1235E+05"},
    {"(e9.4)", fvalue(0.5f), ".5000E+00"},
    {"(e10.4)", fvalue(0.5f), "0.5000E+00"},
    {"(e10.4)", fvalue(-0.5f), "-.5000E+00"},
    {"(e12.4)", fvalue(1.0e150), "  0.1000+151"},
    {"(e12.4)", fvalue(1.0e-150), "  0.1000-149"},
    {"(e12.4e1)", fvalue(1.0e15), "************"},
    {"(e12.4e3)", fvalue(-2.5e-7), "-0.2500E-006"},
    {"(e15.7)", fvalue(3.14159265358979), "  0.3141593E+01"},
    {"(d12.4)", fvalue(12345.678), "  0.1235D+05"},
    {"(es12.4)", fvalue(12345.0f), "  1.2345E+04"},
    {"(es10.3)", fvalue(-0.000123456), "-1.235E-04"},
    {"(es12.4)", fvalue(0.0), "  0.0000E+00"},
    {"(1pe12.4)", fvalue(0.5f), "  5.0000E-01"},
    {"(1pe12.4)", fvalue(12345.678), "  1.2346E+04"},
    {"(1pe13.5e3)", fvalue(6.02214076e23), " 6.02214E+023"},
    {"(-1pe12.4)", fvalue(0.5f), "  0.0500E+01"},
    {"(2pe12.4)", fvalue(3.14159), "  31.416E-01"},
    {"(1pg12.4)", fvalue(0.5), "  0.5000    "},
    {"(1pg12.4)", fvalue(0.001234), "  1.2340E-03"},
    {"(i5)", fvalue(42), "   42"},
    {"(i5)", fvalue(-42), "  -42"},
    {"(i3)", fvalue(1234), "***"},
    {"(i5.3)", fvalue(7), "  007"},
    {"(i3.0)", fvalue(0), "   "},
    {"(i0)", fvalue(-42), "-42"},
    {"(i1)", fvalue(-1), "*"},
    {"(i6.4)", fvalue(-12), " -0012"},
  };
  for (const auto& c : cases) {
    const fvalue items[] = {c.value};
    EXPECT_EQ(vorx::format_items(c.format, items), c.want) << c.format << " of " << c.value.as_real();
  }
}

// Fw.d of single-precision values is taken from integers where the value
// times 10^d is exact; it must give the correctly rounded expansion that
// to_chars gives (the rule a Fortran compiler follows), exact ties to even
// included, at every magnitude and number of decimals, and double values a
// float does not hold still go the general way.
TEST(FortranFormat, FixedFieldsOfFloatsAsCorrectlyRounded) {
  const auto reference = [](double v, int w, int d) {
    char room[400];
    char* first = room + 1;
    char* end = std::to_chars(first, room + sizeof room, std::fabs(v), std::chars_format::fixed, d).ptr;
    if (d == 0) *end++ = '.';
    if (std::signbit(v) && v != 0.0) *--first = '-';
    const std::string s(first, end);
    return s.size() > static_cast<std::size_t>(w) ? std::string(static_cast<std::size_t>(w), '*')
                                                   : std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
  };
  std::mt19937 gen(11);
  std::uniform_int_distribution<int32_t> exponent(-30, 40);
  std::uniform_int_distribution<uint32_t> mantissa(0, (1u << 24) - 1);
  std::vector<double> values = {0.125, 0.375, 2.5, -0.125, 1.0e-5, 0.5e-5, 1.5e-7, 0.1, 1.0 / 3.0, 9.99999e9, 0.0, -0.0};
  for (int i = 0; i < 20000; ++i) {
    const float f = std::ldexp(static_cast<float>(mantissa(gen)), exponent(gen) - 24) * (i % 2 ? -1.0f : 1.0f);
    values.push_back(f);
  }
  // Exact ties at d decimals: odd multiples k of 2^-(d+1), whose value
  // times 10^d is k 5^d / 2.
  for (int d = 0; d <= 7; ++d)
    for (int k = 1; k < 400; k += 2) values.push_back(std::ldexp(static_cast<double>(k), -(d + 1)));
  for (const double v : values)
    for (int d = 0; d <= 8; ++d) {
      ASSERT_EQ(vorx::write_f(v, 30, d), reference(v, 30, d)) << v << " F30." << d;
      ASSERT_EQ(vorx::write_f(v, 14, d), reference(v, 14, d)) << v << " F14." << d;
    }
}

// Fields put in a block of records are the characters of write_i and
// write_f, whichever way a field is formed (eight digits at once, the
// whole part and decimals apart, the general rules): every width up to
// past the sixteen bytes a field is stored in, every number of decimals,
// doubles and floats, values at the edges of a field's room and of eight
// digits, asterisks, signs of zero, NaN and infinity; fields follow one
// another without a gap, records end with a line feed, and the block
// grows past its capacity.
TEST(FortranFormat, RecordBlockFieldsAreThoseOfTheEditDescriptors) {
  std::vector<long long> ints = {0, 1, -1, 9, 10, -10, 99, 999, 9999, 12345, -12345, 99999999, 100000000,
                                 -99999999, -100000000, 123456789012LL, -9223372036854775807LL - 1,
                                 9223372036854775807LL};
  for (long long p = 1; p < 1000000000000000000LL; p *= 10) ints.insert(ints.end(), {p - 1, p, -p, -(p - 1)});
  std::vector<double> reals = {0.0, -0.0, 0.5, -0.5, 1.0e-6, -1.0e-6, 0.125, 2.5, 0.000005, 99999999.0, 1.0e8,
                               -99999999.0, 123.456f, -7.25e3f, 999.999995, 1.0e15, 3.0e38, std::nan(""),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               1.0 / 3.0};
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-8, 12);
  for (int i = 0; i < 3000; ++i) reals.push_back(std::ldexp(mantissa(gen), exponent(gen) * 3));
  vorx::record_block block(64);
  std::string want;
  for (int w = 1; w <= 18; ++w) {
    // One record a width: the fields of every value.
    const std::size_t length = ints.size() * static_cast<std::size_t>(w) * 1 +
                               reals.size() * 9 * 2 * static_cast<std::size_t>(w) + 1;
    char* at = block.start_record(length);
    for (const long long v : ints) {
      at = vorx::put_i(at, v, w);
      want += vorx::write_i(v, w);
    }
    for (int d = 0; d <= 8; ++d)
      for (const double v : reals) {
        at = vorx::put_f(at, v, w, d);
        at = vorx::put_f(at, static_cast<float>(v), w, d);
        want += vorx::write_f(v, w, d) + vorx::write_f(static_cast<float>(v), w, d);
      }
    block.end_record(vorx::put_text(at, "|"));
    want += "|\n";
  }
  ASSERT_EQ(block.size(), want.size());
  for (std::size_t at = 0; at < want.size(); at += 4096)
    ASSERT_EQ(block.records().substr(at, 4096), std::string_view(want).substr(at, 4096)) << "from " << at;
  EXPECT_TRUE(block.full());
  block.clear();
  EXPECT_EQ(block.records(), "");
  char* at = block.start_record(22);
  block.end_record(vorx::put_i(vorx::put_f(at, -1.5f, 14, 5), 42, 8));
  block.record("  text");
  EXPECT_EQ(block.records(), "      -1.50000      42\n  text\n");
}

TEST(FortranFormat, NegativeZeroIsWrittenUnsigned) {
  // A negated zero (a shift of -0.0 mm, say) prints as 0.0; a small negative
  // value that rounds to zero keeps its sign.
  EXPECT_EQ(vorx::write_f(-0.0, 5, 1), "  0.0");
  EXPECT_EQ(vorx::write_f(-0.04, 5, 1), " -0.0");
  EXPECT_EQ(vorx::write_e(-0.0, 12, 4), "  0.0000E+00");
}

TEST(FortranFormat, RecordsGroupsAndReversion) {
  EXPECT_EQ(fmt("(2(i2,1x),\"|\")", {1, 2, 3, 4, 5}), " 1  2 |\n 3  4 |\n 5");
  EXPECT_EQ(fmt("(a,(i3))", {"x", 1, 2, 3}), "x  1\n  2\n  3");
  EXPECT_EQ(fmt("(t5,a,t2,a)", {"xyz", "q"}), " q  xyz");
  EXPECT_EQ(fmt("(a,5x)", {"abc"}), "abc");  // positioning alone writes nothing
  EXPECT_EQ(fmt("(a,5x,\"|\")", {"abc"}), "abc     |");
  EXPECT_EQ(fmt("(sp,f6.2,ss,f6.2)", {1.0, 1.0}), " +1.00  1.00");
  EXPECT_EQ(fmt("(1p,e12.4,f8.3)", {1.0f, 1.0f}), "  1.0000E+00  10.000");  // kP scales F too
  EXPECT_EQ(fmt("(l3,\"|\",a3,\"|\",a6,\"|\")", {true, "abcdef", "ab"}), "  T|abc|    ab|");
  EXPECT_EQ(fmt("(a,i3,/,a)", {"n=", 4, "next"}), "n=  4\nnext");
  EXPECT_EQ(fmt("(a,i3:,\" more\")", {"n=", 4}), "n=  4");
  EXPECT_EQ(fmt("('it''s',i2)", {7}), "it's 7");
  EXPECT_EQ(fmt("(3f6.2)", {1.0, 2.0}), "  1.00  2.00");
  EXPECT_EQ(fmt("(\"END\")", {}), "END");
  EXPECT_EQ(fmt("(f6.2)", {"text"}), "******");  // a text under F is an unusable item
  EXPECT_EQ(fmt("(g0,\"|\")", {3.5f}), "3.50000000|");
}

TEST(FortranFormat, FormatsThatCannotTakeTheItems) {
  // Reversion to a group without data descriptors, or data switched off by a
  // zero repeat: the items left over are not written, and the call returns.
  EXPECT_EQ(fmt("(i4,2('x'))", {1, 2}), "   1xx");
  EXPECT_EQ(fmt("(0(i4))", {1}), "");
  EXPECT_EQ(fmt("(i99999999999)", {1}), "********");  // an absurd width is a bad format
  EXPECT_EQ(fmt("(2000000000x,a)", {"a"}), "********");
  int32_t i = -1, j = -1;
  EXPECT_GT(vorx::read_fmt("(i2,2('x'))", "12\n34", {i, j}), 0);
  EXPECT_EQ(i, 12);
  // More digits than a short buffer holds: the exact binary value of 1/3
  // (0.333333333333333314829616256247390992939472198486328125) padded with zeros.
  const std::string e = vorx::write_e(1.0 / 3.0, 80, 70);
  EXPECT_EQ(e, "    0.333333333333333314829616256247390992939472198486328125" + std::string(16, '0') + "E+00");
  const std::string f = vorx::write_f(1.0e300, 400, 60);
  EXPECT_EQ(f.substr(0, 68), std::string(38, ' ') + "100000000000000005250476025520");
  EXPECT_EQ(f.substr(339), "." + std::string(60, '0'));
}

TEST(FortranFormat, ListDirectedOutput) {
  EXPECT_EQ(vorx::list_directed({1.0f, 2.5e10f, -3.25e-5f, 0.0f}),
            "   1.00000000       2.49999995E+10  -3.25000001E-05   0.00000000    ");
  EXPECT_EQ(vorx::list_directed({1.0, 2.5e10, 0.0, -1e-300, 2.5e-5}),
            "   1.0000000000000000        25000000000.000000        0.0000000000000000     "
            "  -1.0000000000000000E-300   2.5000000000000001E-005");
  EXPECT_EQ(vorx::list_directed({5, -7, "abc", "de", true, false}), "           5          -7 abcde T F");
  EXPECT_EQ(vorx::list_directed({"x", 3.0f, "y"}), " x   3.00000000     y");
  EXPECT_EQ(vorx::list_directed({123456789.0f, 0.1f, 1e-2f, 1e8f, 1e9f, -0.5f}),
            "   123456792.      0.100000001       9.99999978E-03   100000000.       1.00000000E+09 -0.500000000    ");
  EXPECT_EQ(vorx::list_directed({"Range: ", 1.5f, 2}), " Range:    1.50000000               2");
}

TEST(FortranFormat, FieldReaders) {
  float x = -1;
  int32_t i = -1, j = -1;
  EXPECT_EQ(vorx::read_fmt("(f5.2)", "12345", {x}), 0);
  EXPECT_FLOAT_EQ(x, 123.45f);  // implied decimal point
  EXPECT_EQ(vorx::read_fmt("(f6.1)", " 1 2 3", {x}), 0);
  EXPECT_FLOAT_EQ(x, 12.3f);  // blanks are ignored
  EXPECT_EQ(vorx::read_fmt("(f5.0)", "1.5e2", {x}), 0);
  EXPECT_FLOAT_EQ(x, 150.0f);
  EXPECT_EQ(vorx::read_fmt("(f6.1)", "  15-2", {x}), 0);
  EXPECT_FLOAT_EQ(x, 0.015f);  // exponent without its letter
  EXPECT_EQ(vorx::read_fmt("(i5)", " 1 2 ", {i}), 0);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(vorx::read_fmt("(2i5)", "   12   34", {i, j}), 0);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(j, 34);
  EXPECT_EQ(vorx::read_fmt("(2i5)", "12", {i, j}), 0);  // a short record reads as blanks
  EXPECT_EQ(i, 12);
  EXPECT_EQ(j, 0);
  EXPECT_GT(vorx::read_fmt("(i5)", "  1.5", {i}), 0);
  EXPECT_EQ(vorx::read_fmt("(i3,2x,i3)", "  7xx  9", {i, j}), 0);
  EXPECT_EQ(j, 9);
  EXPECT_EQ(vorx::read_fmt("(i3)", "  1\n  2", {i, j}), 0);  // reversion takes the next record
  EXPECT_EQ(j, 2);
  EXPECT_EQ(vorx::read_fmt("(i3)", "  1", {i, j}), vorx::read_end);
  std::string s;
  EXPECT_GT(vorx::read_fmt("(a4,t2,i2)", "ab12", {s, i}), 0);  // T2 goes back to "b1", no number
  EXPECT_EQ(s, "ab12");
  EXPECT_EQ(vorx::read_fmt("(a4,t3,i2)", "ab12", {s, i}), 0);
  EXPECT_EQ(i, 12);
}

// A 4-byte real read from a field or a list is the one nearest to the
// text, implied decimal point and exponent forms alike: read as a double
// and narrowed, a decimal just above the midpoint of two reals rounds to
// the midpoint first and then to the lower one.
TEST(FortranFormat, RealsReadAreTheNearestOfTheirType) {
  constexpr float above_midpoint = 0x1.000002p+0f;  // 1.0000000596046448 rounded once
  const struct {
    const char* format;
    const char* field;
  } fields[] = {{"(f18.0)", "1.0000000596046448"},
                {"(f17.16)", "10000000596046448"},
                {"(e22.3)", "0.10000000596046448e+1"},
                {"(f20.16)", "1000 0000 5960 46448"}};
  for (const auto& f : fields) {
    float x = -1.0f;
    EXPECT_EQ(vorx::read_fmt(f.format, f.field, {x}), 0) << f.field;
    EXPECT_EQ(x, above_midpoint) << f.format << " " << f.field;
  }
  float x = -1.0f, y = -1.0f;
  EXPECT_EQ(vorx::read_list("1.0000000596046448, 9.12000", {x, y}), 0);
  EXPECT_EQ(x, above_midpoint);
  EXPECT_EQ(y, 0x1.23d70ap+3f);
  double d = -1.0;
  EXPECT_EQ(vorx::read_fmt("(f18.0)", "1.0000000596046448", {d}), 0);
  EXPECT_EQ(d, 1.0000000596046448);
}

TEST(FortranFormat, ListDirectedInput) {
  struct row {
    const char* text;
    float x, y;
    int32_t i;
    int status;
  };
  // Each row starts from x = y = -1, i = -1.
  const row rows[] = {
      {"1.5, ,3", 1.5f, -1.0f, 3, 0},      // an empty field is a null value
      {"2*4.5 7", 4.5f, 4.5f, 7, 0},       // r*v repeats
      {"1.0 / 9 9", 1.0f, -1.0f, -1, 0},   // a slash ends the list
      {"1.0 2.0", 1.0f, 2.0f, -1, -1},     // the record ended first
      {"2* 5", -1.0f, -1.0f, 5, 0},        // r* is r nulls
      {"1,2,3", 1.0f, 2.0f, 3, 0},
      {"  1e2,-3.5D0 , +4", 100.0f, -3.5f, 4, 0},
      {"x 2 3", -1.0f, -1.0f, -1, 1},
  };
  for (const auto& r : rows) {
    float x = -1, y = -1;
    int32_t i = -1;
    const int st = vorx::read_list(r.text, {x, y, i});
    EXPECT_EQ(st == 0 ? 0 : (st < 0 ? -1 : 1), r.status) << r.text;
    if (r.status == 1) continue;
    EXPECT_EQ(x, r.x) << r.text;
    EXPECT_EQ(y, r.y) << r.text;
    EXPECT_EQ(i, r.i) << r.text;
  }
  std::string s = "zzz";
  int32_t n = -1;
  EXPECT_EQ(vorx::read_list("'ab c', 3", {s, n}), 0);
  EXPECT_EQ(s, "ab c");
  EXPECT_EQ(n, 3);
  std::string t1, t2;
  EXPECT_EQ(vorx::read_list("2*'a b'", {t1, t2}), 0);  // a repeated quoted text
  EXPECT_EQ(t1, "a b");
  EXPECT_EQ(t2, "a b");
  bool lg = false;
  EXPECT_EQ(vorx::read_list(".TRUE.", {lg}), 0);
  EXPECT_TRUE(lg);
  int32_t k = -1;
  EXPECT_GT(vorx::read_list("3.5", {k}), 0);  // a real is not an integer

  // How many targets a record served, for a read that goes on over the
  // next record: values and nulls count, a slash serves them all.
  const struct {
    const char* text;
    int status;
    std::size_t taken;
  } served[] = {{"1.0 2.0", -1, 2}, {"7,", -1, 1}, {",", -1, 1}, {"2*3", -1, 2}, {"", -1, 0},
                {"1 / ", 0, 3},     {"1 2 3 4", 0, 3}};
  for (const auto& r : served) {
    float a = 0, b = 0, c = 0;
    const vorx::ftarget t[] = {a, b, c};
    std::size_t taken = 99;
    EXPECT_EQ(vorx::read_list(r.text, t, taken), r.status) << r.text;
    EXPECT_EQ(taken, r.taken) << r.text;
  }
}

}  // namespace
