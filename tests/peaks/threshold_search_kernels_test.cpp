// The threshold search's kernels: every table this processor runs (its
// sixteen lanes among them, narrower operations where it has no wider ones)
// against plain versions written here from what each kernel is to give, on
// random inputs with the lengths that leave partial vectors and the values
// at the edges of the integers. The tables run and those the processor
// cannot run are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "peaks/threshold_search_kernels.hpp"

namespace {

using namespace tessaryne;

// The tests below call kernels only through this list, so a table whose instructions the processor
// lacks is never entered; calling one would end the whole run with an illegal instruction.
std::vector<const threshold_kernels*> tables_here() {
  std::vector<const threshold_kernels*> out;
  for (const threshold_kernels& k : threshold_kernel_tables())
    if (threshold_kernels_run_here(k)) out.push_back(&k);
  return out;
}

// Bytes whose end is the start of a page that may be neither read nor
// written.
struct guarded_bytes {
  // The first of the n usable bytes. It lies inside the mapping, in general not at its start, so
  // it must not be handed to munmap.
  int8_t* data = nullptr;
  void* map = nullptr;
  std::size_t mapped = 0;
  explicit guarded_bytes(std::size_t n) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // The bytes rounded up to whole pages, plus one page for the guard. With 4096-byte pages, n =
    // 6340 takes 2 + 1 pages, 12288 bytes mapped.
    const std::size_t pages = (n + page - 1) / page + 1;
    mapped = pages * page;
    map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null. The destructor does not run for a
    // constructor that throws, and here there is nothing to unmap yet.
    if (map == MAP_FAILED) throw std::bad_alloc();
    char* const end = static_cast<char*>(map) + (pages - 1) * page;
    mprotect(end, page, PROT_NONE);
    // The bytes are pushed against the guard, so data[n] is its first byte: for n = 6340 and
    // 4096-byte pages, data is at offset 1852 and the guard at 8192. An access just before data
    // lands in ordinary memory and does not fault.
    data = reinterpret_cast<int8_t*>(end - n);
  }
  ~guarded_bytes() { munmap(map, mapped); }
  // A copy would unmap the same pages a second time when it is destroyed.
  guarded_bytes(const guarded_bytes&) = delete;
  guarded_bytes& operator=(const guarded_bytes&) = delete;
};

constexpr int32_t int_min = std::numeric_limits<int32_t>::min(), int_max = std::numeric_limits<int32_t>::max();

// Counts of a detector image with the extremes mixed in.
std::vector<int32_t> counts(std::mt19937& gen, std::size_t n, int32_t lo = -40, int32_t hi = 400) {
  std::uniform_int_distribution<int32_t> u(lo, hi), pick(0, 19);
  std::vector<int32_t> v(n);
  for (auto& c : v) {
    const int32_t k = pick(gen);
    // Each of the four special values comes up once in twenty on average, whatever lo and hi are,
    // so a caller that needs its counts inside a range has to clamp them afterwards.
    c = k == 0 ? 0 : k == 1 ? int_max : k == 2 ? int_min : k == 3 ? -1 : u(gen);
  }
  return v;
}

TEST(ThresholdKernels, TheTablesThatRunHere) {
  const auto names = [](bool here) {
    std::string out;
    for (const threshold_kernels& k : threshold_kernel_tables())
      if (threshold_kernels_run_here(k) == here) out += (out.empty() ? "" : "; ") + std::string(k.name);
    return out.empty() ? std::string("none") : out;
  };
  std::printf("threshold kernels run: %s\nnot run (no such instructions here): %s\nthe search's own: %s\n",
              names(true).c_str(), names(false).c_str(), threshold_kernels_for_machine().name);
  // Every width, whatever the processor: the tables of the baseline set run
  // on any x86-64 processor.
  std::vector<int32_t> widths;
  for (const threshold_kernels* k : tables_here()) widths.push_back(k->lanes);
  for (const int32_t w : {4, 8, 16}) EXPECT_NE(std::find(widths.begin(), widths.end(), w), widths.end()) << w;
  EXPECT_TRUE(threshold_kernels_run_here(threshold_kernels_for_machine()));
}

// The expected values are built row by row over the columns, in plain scalar code. Each
// combination runs once as the first block of columns, which overwrites the row totals, and once
// as a later block, which adds to them.
TEST(ThresholdKernels, FirstValuesAndTheRowsSums) {
  std::mt19937 gen(1);
  std::bernoulli_distribution excluded(0.2);
  for (const threshold_kernels* k : tables_here())
    for (const int32_t nrow : {1, 3, 16, 17, 50, 67})
      for (const int32_t columns : {1, 4})
        for (const bool with_excl : {false, true})
          for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(k->name) + ", rows " + std::to_string(nrow) + ", columns " + std::to_string(columns) +
                         (with_excl ? ", excluded" : "") + (first ? ", first" : ""));
            // Five entries lie between the end of one column and the start of the next, and the
            // image has four columns even when the kernel is given one. Whatever is outside the
            // rows and columns asked for must stay untouched.
            const std::size_t stride = static_cast<std::size_t>(nrow) + 5;
            const std::vector<int32_t> d = counts(gen, stride * 4);
            std::vector<uint8_t> e(d.size());
            // An excluded pixel holds any value from 1 to 255, so a kernel must test for non-zero
            // and not for 1 or for the top bit.
            for (auto& x : e) x = excluded(gen) ? static_cast<uint8_t>(1 + gen() % 255) : 0;
            // The 7s stay in want_m wherever the loop below writes nothing, so a mask byte written
            // in the gaps or in an unused column makes the comparison fail.
            std::vector<int8_t> m(d.size(), 7), want_m = m;
            std::uniform_int_distribution<int32_t> earlier(0, 1000);
            std::vector<int32_t> old(static_cast<std::size_t>(nrow));
            for (auto& v : old) v = earlier(gen);
            std::vector<uint32_t> sum(old.begin(), old.end()), want_sum = sum;
            std::vector<int32_t> count = old, top = old, want_count = old, want_top = old;
            int32_t want_bits = 0;
            for (int32_t z = 0; z < nrow; ++z) {
              // Sums are modulo 2^32, and unsigned because the extremes would overflow a signed
              // sum: four counts of int_max give 4294967292.
              uint32_t s = 0;
              int32_t c = 0, t = 0;
              for (int32_t j = 0; j < columns; ++j) {
                const std::size_t at = static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(z);
                // Only a count of exactly zero is dead by itself; negative counts stay alive and
                // enter the sum, the number and the bits.
                const bool dead = d[at] == 0 || (with_excl && e[at] != 0);
                want_m[at] = dead ? -1 : 0;
                const int32_t w = dead ? 0 : d[at];
                want_bits |= w;
                s += static_cast<uint32_t>(w);
                // The maximum starts from 0, so a row whose live counts are all negative, or which
                // has none, has a top of 0.
                c += dead ? 0 : 1;
                t = std::max(t, w);
              }
              want_sum[z] = first ? s : want_sum[z] + s;
              want_count[z] = first ? c : want_count[z] + c;
              want_top[z] = first ? t : std::max(want_top[z], t);
            }
            const int32_t bits = k->first_values(d.data(), with_excl ? e.data() : nullptr, m.data(), stride, columns, nrow,
                                                 {sum.data(), count.data(), top.data()}, first);
            EXPECT_EQ(bits, want_bits);
            EXPECT_EQ(m, want_m);
            EXPECT_EQ(sum, want_sum);
            EXPECT_EQ(count, want_count);
            EXPECT_EQ(top, want_top);
          }
}

TEST(ThresholdKernels, ColumnWordsAndTheTranspose) {
  std::mt19937 gen(2);
  for (const threshold_kernels* k : tables_here()) {
    SCOPED_TRACE(k->name);
    for (const int32_t nrow : {1, 63, 64, 65, 130, 200}) {
      SCOPED_TRACE("rows " + std::to_string(nrow));
      // Thresholds equal to the count in a quarter of the rows: not above.
      const std::vector<int32_t> d = counts(gen, static_cast<std::size_t>(nrow));
      std::vector<int32_t> t = counts(gen, d.size());
      // A kernel that compared with "at or above" would set the bits of these rows.
      for (std::size_t z = 0; z < d.size(); z += 4) t[z] = d[z];
      std::vector<int8_t> m(d.size());
      // Negative marks are both -1 and -128, since a dead row is told by the sign and not by one
      // value.
      for (auto& x : m) x = static_cast<int8_t>(gen() % 5 == 0 ? -1 : gen() % 7 == 0 ? -128 : gen() % 4);
      const std::size_t words = (d.size() + 63) / 64;
      // The kernel's words start with all bits set, so it must store whole words rather than or
      // into them, and clear the bits past the last row: with 65 rows, bits 1 to 63 of the second
      // word must come out 0.
      std::vector<uint64_t> open(words, ~0ull), dead(words, ~0ull), want_open(words, 0), want_dead(words, 0);
      for (std::size_t z = 0; z < d.size(); ++z) {
        want_open[z / 64] |= static_cast<uint64_t>(d[z] > t[z]) << (z % 64);
        want_dead[z / 64] |= static_cast<uint64_t>(m[z] < 0) << (z % 64);
      }
      k->column_words(d.data(), t.data(), m.data(), nrow, open.data(), dead.data());
      EXPECT_EQ(open, want_open);
      EXPECT_EQ(dead, want_dead);
    }
    for (const double density : {0.0, 0.03, 0.5, 1.0}) {
      std::bernoulli_distribution bit(density);
      std::array<uint64_t, 64> a{}, want{};
      for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
          if (bit(gen)) a[i] |= uint64_t{1} << j;
      // Bit j of word i goes to bit i of word j. The empty and the full matrix equal their own
      // transposes, so only the densities between them can tell a right kernel from one that does
      // nothing.
      for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) want[j] |= ((a[i] >> j) & 1) << i;
      k->transpose(a.data());
      EXPECT_EQ(a, want) << "density " << density;
    }
  }
}

TEST(ThresholdKernels, TheClippingsSplitKeepAndRounds) {
  std::mt19937 gen(3);
  for (const threshold_kernels* k : tables_here()) {
    SCOPED_TRACE(k->name);
    // The split of w columns of h counts, with and without marks.
    for (const int32_t h : {1, 7, 16, 50})
      for (const bool marked : {false, true}) {
        SCOPED_TRACE("rows " + std::to_string(h) + (marked ? ", marked" : ""));
        const int32_t w = 1 + static_cast<int32_t>(gen() % 9);
        const std::size_t stride = static_cast<std::size_t>(h) + 3;
        // The three entries after each column's h rows hold counts too, so a kernel that runs past
        // h gets wrong sums or a longer list.
        const std::vector<int32_t> d = counts(gen, stride * static_cast<std::size_t>(w), -50, 200);
        std::vector<int8_t> m(d.size());
        for (auto& x : m) x = gen() % 6 == 0 ? -1 : 0;
        // Both bounds are inclusive: 60 goes to the base sum, 61 to 110 are listed, and 111 or
        // more goes to neither.
        const int32_t low = 60, cut = 110;
        clip_split_sums got, want;
        got.listed = want.listed = 3;  // after three of an earlier block
        // The first three entries belong to the earlier block and must still be -7 afterwards. The
        // list has room beyond every possible count, and what a kernel leaves past `listed` is not
        // compared.
        std::vector<int32_t> list(d.size() + 32, -7), want_list(3, -7);
        for (int32_t x = 0; x < w; ++x)
          for (int32_t z = 0; z < h; ++z) {
            const std::size_t at = static_cast<std::size_t>(x) * stride + static_cast<std::size_t>(z);
            if (marked && m[at] == -1) continue;
            if (d[at] <= low) {
              want.base_sum += d[at];
              ++want.base_n;
            } else if (d[at] <= cut) {
              want_list.push_back(d[at]);
            }
          }
        want.listed = want_list.size();
        k->clip_split(d.data(), marked ? m.data() : nullptr, stride, w, h, low, cut, list.data(), got);
        EXPECT_EQ(got.base_sum, want.base_sum);
        EXPECT_EQ(got.base_n, want.base_n);
        // This has to stop the test on a mismatch, because the next line takes its range from the
        // kernel's own number.
        ASSERT_EQ(got.listed, want.listed);
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(got.listed)), want_list);
      }
    // Keeping the listed counts at or below a cut, in order.
    for (const std::size_t n : {0, 1, 15, 16, 17, 100, 257})
      for (const int32_t cut : {int_min, 0, 150, int_max}) {
        std::vector<int32_t> list = counts(gen, n, -50, 300);
        // The 16 zeros after the n counts are at or below three of the four cuts, so a kernel that
        // treats them as part of the list returns too many kept.
        list.resize(n + 16, 0);
        std::vector<int32_t> want;
        // The sum starts at 5 on both sides: the kernel adds to what it is given and does not
        // reset it.
        int64_t want_sum = 5;
        for (std::size_t i = 0; i < n; ++i)
          if (list[i] <= cut) {
            want.push_back(list[i]);
            want_sum += list[i];
          }
        int64_t sum = 5;
        // The list is compacted in place, with the kept counts moved to its front. A cut of
        // int_min keeps just the entries equal to int_min, and int_max keeps all of them.
        const std::size_t kept = k->clip_keep(list.data(), n, cut, sum);
        ASSERT_EQ(kept, want.size()) << "n " << n << ", cut " << cut;
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept)), want);
        EXPECT_EQ(sum, want_sum);
      }
    // A round over a block's copy: beyond one stretch of 65536 counts, with
    // counts under 65536 (small) and with any counts.
    for (const std::size_t n : {0, 5, 70000})
      for (const bool small : {true, false}) {
        const std::vector<int32_t> d = small ? counts(gen, n, 0, 65535) : counts(gen, n, -100000, 100000);
        for (const int32_t limit : small ? std::vector<int32_t>{0, 300, 65535} : std::vector<int32_t>{int_min, -5, 70000, int_max}) {
          std::vector<int32_t> in = d;
          // The extremes mixed in by counts() break the promise that `small` makes, so they are
          // brought into range: int_min and -1 become 0, int_max becomes 65535. The 70000 counts
          // then fill one stretch and leave 4464 for a second.
          if (small)
            for (auto& v : in) v = std::clamp(v, 0, 65535);
          clip_sums want;
          for (const int32_t v : in)
            if (v <= limit) {
              want.sum += v;
              ++want.n;
            }
          const clip_sums got = k->clip_round(in.data(), in.size(), limit, small);
          EXPECT_EQ(got.sum, want.sum) << "n " << n << ", limit " << limit;
          EXPECT_EQ(got.n, want.n) << "n " << n << ", limit " << limit;
        }
      }
  }
}

TEST(ThresholdKernels, ARegionsBoxTermsAndMarks) {
  std::mt19937 gen(4);
  for (const threshold_kernels* k : tables_here()) {
    SCOPED_TRACE(k->name);
    // The box's copy by rows, for boxes of every shape up to 40 x 40.
    const int32_t nrow = 120, ncol = 90;
    const std::vector<int32_t> img = counts(gen, static_cast<std::size_t>(nrow) * ncol);
    for (int trial = 0; trial < 40; ++trial) {
      const int32_t th = 1 + static_cast<int32_t>(gen() % 40), tw = 1 + static_cast<int32_t>(gen() % 40);
      // Positions count from 1 and the box must lie wholly in the image: a height of 40 allows top
      // rows 1 to 81, the last of which ends at row 120.
      const int32_t ztop = 1 + static_cast<int32_t>(gen() % static_cast<uint32_t>(nrow - th + 1));
      const int32_t xl = 1 + static_cast<int32_t>(gen() % static_cast<uint32_t>(ncol - tw + 1));
      // Each row of the copy has 16 to 20 spare entries after its tw columns. They are not
      // compared, so a kernel may store whole vectors over a row's end.
      const std::size_t ts = static_cast<std::size_t>(tw) + 16 + gen() % 5;
      std::vector<int32_t> tile(ts * static_cast<std::size_t>(th), -3);
      // The image is stored by columns and the copy by rows, so neighbours along a row of the copy
      // are nrow entries apart in the image.
      k->copy_box(img.data(), nrow, ztop, th, xl, tw, tile.data(), ts);
      for (int32_t z = 0; z < th; ++z)
        for (int32_t x = 0; x < tw; ++x)
          ASSERT_EQ(tile[static_cast<std::size_t>(z) * ts + static_cast<std::size_t>(x)],
                    img[static_cast<std::size_t>(xl + x - 1) * nrow + static_cast<std::size_t>(ztop + z - 1)])
              << "box " << th << " x " << tw << " at " << ztop << ", " << xl << ": row " << z << ", column " << x;
    }
    // The fill's and the moments' terms of a row whose columns start at
    // cx = 128, with the counts about their background and threshold.
    const int32_t cx = 128;
    const std::vector<int32_t> row = counts(gen, 64 * 3 + 16, -100, 1000);
    std::vector<lanes4> out(64 * 3 + 16), want(out.size());
    const auto same = [&](int32_t n, int32_t want_n) {
      ASSERT_EQ(n, want_n);
      // The terms are compared bit by bit, so a kernel must round as the plain code does, and even
      // 0 and -0 count as different. Fusing or reordering the multiplications can break this.
      for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(std::memcmp(&out[static_cast<std::size_t>(i)], &want[static_cast<std::size_t>(i)], sizeof(lanes4)), 0)
            << "term " << i;
    };
    for (const double density : {0.0, 0.1, 0.7, 1.0})
      for (int32_t w = 0; w < 3; ++w) {
        SCOPED_TRACE("density " + std::to_string(density) + ", word " + std::to_string(w));
        std::bernoulli_distribution bit(density);
        uint64_t bits = 0;
        for (int j = 0; j < 64; ++j) bits |= static_cast<uint64_t>(bit(gen)) << j;
        const int32_t base = cx + 64 * w, bk = 37;
        const float fz = 1234.0f;
        int64_t want_sum = 9, sum = 9;
        int32_t want_n = 0;
        // The lowest set bit is taken first and then cleared, so the terms come in ascending
        // column order, packed without gaps for the clear bits.
        for (uint64_t b = bits; b != 0; b &= b - 1) {
          const int32_t x = base + std::countr_zero(b);
          // Modulo 2^32, as the kernel takes a count below its background.
          const auto v = static_cast<int32_t>(static_cast<uint32_t>(row[static_cast<std::size_t>(x - cx)]) - bk);
          want_sum += v;
          const auto fv = static_cast<float>(v), fx = static_cast<float>(x);
          want[static_cast<std::size_t>(want_n++)] = lanes4{fz * fv, fx * fv, fv, fx};
        }
        const int32_t n = k->fill_terms(row.data(), cx, bits, base, bk, fz, out.data(), sum);
        same(n, want_n);
        EXPECT_EQ(sum, want_sum);
      }
    for (int trial = 0; trial < 30; ++trial) {
      // Both ends are inclusive, so x0 == x1 is a run of one column. The highest column reached is
      // 296, while the row's counts go on to 335.
      const int32_t x0 = cx + static_cast<int32_t>(gen() % 100), x1 = x0 + static_cast<int32_t>(gen() % 70);
      const int32_t th = 300, bk = 40;
      const float ri = 5321.5f, px = 170.3f, ddz = -3.7f;
      int32_t want_n = 0;
      for (int32_t x = x0; x <= x1; ++x) {
        const int32_t c = row[static_cast<std::size_t>(x - cx)];
        // A count equal to the threshold is left out. Since what passes is above 300, c - bk
        // cannot overflow, whatever extremes the row holds.
        if (!(c > th)) continue;
        const float w = static_cast<float>(c - bk) / ri, ddx = static_cast<float>(x) - px;
        // The products are formed from left to right in single precision, and the fourth lane is
        // exactly 0; the bitwise comparison holds the kernel to both.
        want[static_cast<std::size_t>(want_n++)] = lanes4{w * ddx * ddx, w * ddz * ddz, w * ddz * ddx, 0.0f};
      }
      SCOPED_TRACE("columns " + std::to_string(x0) + " .. " + std::to_string(x1));
      same(k->moment_terms(row.data(), cx, x0, x1, th, bk, ri, px, ddz, out.data()), want_n);
    }
    // The marks 3 of 64 columns, the last of which may end the image: the
    // mask ends where a page that may not be read or written begins, so
    // that a kernel touching a byte beyond the image's rows faults.
    for (const int32_t rows : {64, 40, 7}) {
      // The last column has only its own rows and no padding up to the stride: for 40 rows that is
      // 63 * 100 + 40 = 6340 bytes, not 6400.
      const std::size_t stride = 100, bytes = 63 * stride + static_cast<std::size_t>(rows);
      guarded_bytes guard(bytes);
      int8_t* const mask = guard.data;
      // The old marks run from -1 to 4, so a byte changed without its bit being set, in a column
      // or in the gap after it, nearly always differs from what is expected.
      for (std::size_t i = 0; i < bytes; ++i) mask[i] = static_cast<int8_t>(gen() % 6) - 1;
      std::array<uint64_t, 64> a{};
      for (auto& w : a) {
        w = gen() % 4 == 0 ? 0 : (static_cast<uint64_t>(gen()) << 32 | gen());
        // No bit may stand for a row the image does not have, or the expected marks would
        // themselves go past the end. The test for 64 is needed because shifting a 64-bit value by
        // 64 is undefined.
        if (rows < 64) w &= (uint64_t{1} << rows) - 1;
      }
      a[63] |= uint64_t{1} << (rows - 1);  // the image's very last byte
      std::vector<int8_t> want(mask, mask + bytes);
      // Word s is a column and its bit b a row, so the mark goes to byte s * stride + b; bits that
      // are clear leave the old mark.
      for (std::size_t s = 0; s < 64; ++s)
        for (uint64_t b = a[s]; b != 0; b &= b - 1) want[s * stride + static_cast<std::size_t>(std::countr_zero(b))] = 3;
      k->mark_columns(a.data(), mask, stride, rows);
      EXPECT_EQ(std::vector<int8_t>(mask, mask + bytes), want) << "rows " << rows;
    }
  }
}

}  // namespace
