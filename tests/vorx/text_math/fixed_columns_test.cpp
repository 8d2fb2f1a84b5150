// The column kernels: every table this processor runs against write_i and
// write_f, field by field, over every width and number of decimals, values
// at the edges of eight digits and of a field's room, signs of zero, NaN
// and infinity, columns whose length leaves a partial group of lanes; with
// nothing written past the 8 or 16 bytes a field is stored in. The tables
// run and those the processor cannot run are printed.
#include "vorx/text_math/fixed_columns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vorx/text_math/fortran_format.hpp"

namespace {

using namespace vorx;

std::vector<const column_kernels*> tables_here() {
  std::vector<const column_kernels*> out;
  for (const column_kernels& k : column_kernel_tables())
    if (column_kernels_run_here(k)) out.push_back(&k);
  return out;
}

std::vector<float> reals() {
  std::vector<float> v = {0.0f,      -0.0f,     0.5f,       -0.5f,      1.0e-6f,    -1.0e-6f,  0.125f,
                          2.5f,      5.0e-6f,   999.99994f, 1000.0f,    -999.9999f, 123.456f,  -7.25e3f,
                          99999.99f, 1.0e7f,    9.999999e7f, 1.0e8f,    -1.0e8f,    3.0e38f,   std::nanf(""),
                          -std::nanf(""), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-9, 12);
  for (int i = 0; i < 1500; ++i) v.push_back(std::ldexp(mantissa(gen), exponent(gen) * 3));
  return v;
}

std::vector<int32_t> integers() {
  std::vector<int32_t> v = {0, 1, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
  for (int64_t p = 1; p <= 1000000000; p *= 10)
    for (const int64_t k : {p - 1, p, -p, -(p - 1), p + 1})
      if (k >= std::numeric_limits<int32_t>::min() && k <= std::numeric_limits<int32_t>::max())
        v.push_back(static_cast<int32_t>(k));
  std::mt19937 gen(3);
  std::uniform_int_distribution<int32_t> u(-200000, 200000);
  for (int i = 0; i < 500; ++i) v.push_back(u(gen));
  return v;
}

// The fields of a column `stride` bytes apart: every field as write gives
// it, nothing written past the 8 (w up to 8) or 16 bytes it is stored in,
// nor past w for a wider field.
template <class Write>
void expect_column(const std::vector<char>& out, std::size_t n, int32_t w, std::size_t stride, Write&& want,
                   const std::string& what) {
  const std::size_t stored = w <= 8 ? 8 : w <= 16 ? 16 : static_cast<std::size_t>(w);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string got(out.data() + i * stride, static_cast<std::size_t>(w));
    ASSERT_EQ(got, want(i)) << what << ", field " << i;
    for (std::size_t b = stored; b < stride; ++b)
      ASSERT_EQ(out[i * stride + b], '#') << what << ", byte " << b << " after field " << i;
  }
}

}  // namespace

TEST(FixedColumns, TheTablesThatRunHere) {
  const auto names = [](bool here) {
    std::string out;
    for (const column_kernels& k : column_kernel_tables())
      if (column_kernels_run_here(k) == here) out += (out.empty() ? "" : "; ") + std::string(k.name);
    return out.empty() ? std::string("none") : out;
  };
  std::printf("column kernels run: %s\nnot run (no such instructions here): %s\nthe listing's own: %s\n",
              names(true).c_str(), names(false).c_str(), column_kernels_for_machine().name);
  std::vector<int32_t> widths;
  for (const column_kernels* k : tables_here()) widths.push_back(k->lanes);
  for (const int32_t w : {4, 8}) EXPECT_NE(std::find(widths.begin(), widths.end(), w), widths.end()) << w;
  EXPECT_TRUE(column_kernels_run_here(column_kernels_for_machine()));
}

TEST(FixedColumns, FieldsAreThoseOfTheEditDescriptors) {
  const std::vector<float> v = reals();
  const std::vector<int32_t> k = integers();
  for (const column_kernels* t : tables_here())
    for (int32_t w = 1; w <= 18; ++w) {
      const std::size_t stride = 19;
      for (const std::size_t n : {v.size(), std::size_t{5}, std::size_t{1}}) {
        for (int32_t d = 0; d <= 8; ++d) {
          std::vector<char> out(n * stride, '#');
          t->fixed(v.data(), n, w, d, out.data(), stride);
          expect_column(out, n, w, stride, [&](std::size_t i) { return write_f(v[i], w, d); },
                        std::string(t->name) + ", F" + std::to_string(w) + "." + std::to_string(d));
        }
      }
      for (const std::size_t n : {k.size(), std::size_t{3}}) {
        std::vector<char> out(n * stride, '#');
        t->integers(k.data(), n, w, out.data(), stride);
        expect_column(out, n, w, stride, [&](std::size_t i) { return write_i(k[i], w); },
                      std::string(t->name) + ", I" + std::to_string(w));
      }
    }
}
