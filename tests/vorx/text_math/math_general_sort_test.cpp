// Index sorts, the text sort, the counting sort and the median. The exact
// permutations matter (callers rely on the order of ties), so besides the
// fixed examples the sorts are checked against a plain transcription of the
// quicksort's steps, and the median against a full sort.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;
using vi = std::vector<int32_t>;

// The quicksort written out with 1-based arrays, one line per step, reading
// the values through the index array.
vi reference_sort(const std::vector<float>& values) {
  const int n = static_cast<int>(values.size());
  vi o(n + 1);
  for (int k = 1; k <= n; ++k) o[k] = k;
  const auto v = [&](int k) { return values[o[k] - 1]; };
  int stack[51] = {};
  int s = 0, l = 1, r = n;
  while (true) {
    if (r - l < 7) {
      for (int j = l + 1; j <= r; ++j) {
        const int t = o[j];
        int i = j - 1;
        while (i >= l && values[o[i] - 1] > values[t - 1]) {
          o[i + 1] = o[i];
          --i;
        }
        o[i + 1] = t;
      }
      if (s == 0) break;
      l = stack[s - 1];
      r = stack[s];
      s -= 2;
      continue;
    }
    const int k = (l + r) / 2;
    std::swap(o[k], o[l + 1]);
    if (v(l + 1) > v(r)) std::swap(o[l + 1], o[r]);
    if (v(l) > v(r)) std::swap(o[l], o[r]);
    if (v(l + 1) > v(l)) std::swap(o[l], o[l + 1]);
    const int t = o[l];
    const float a = values[t - 1];
    int i = l + 1, j = r;
    while (true) {
      ++i;
      while (v(i) < a) ++i;
      --j;
      while (v(j) > a) --j;
      if (j < i) break;
      std::swap(o[i], o[j]);
    }
    o[l] = o[j];
    o[j] = t;
    s += 2;
    if (r - i + 1 >= j - l) {
      stack[s - 1] = i;
      stack[s] = r;
      r = j - 1;
    } else {
      stack[s - 1] = l;
      stack[s] = j - 1;
      l = i;
    }
  }
  return vi(o.begin() + 1, o.end());
}

TEST(SortR, FixedExamples) {
  err_mathgen = true;
  vi order{-7, -7};
  sort_r(std::vector<float>{}, 0, order);
  EXPECT_EQ(order, (vi{-7, -7}));  // n = 0 leaves order alone
  EXPECT_FALSE(err_mathgen);        // but clears the pair

  struct scase { std::vector<float> v; vi want; const char* why; };
  const scase cs[] = {
      {{4.0f}, {1}, "n = 1"},
      {{3, 1, 2}, {2, 3, 1}, ""},
      {std::vector<float>(7, 1.0f), {1, 2, 3, 4, 5, 6, 7}, "insertion keeps equal values in place"},
      {std::vector<float>(8, 1.0f), {6, 4, 7, 1, 5, 2, 3, 8}, "the partition exchanges equal values"},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, ""},
  };
  for (const auto& c : cs) {
    vi o(c.v.size());
    sort_r(c.v, static_cast<int>(c.v.size()), o);
    EXPECT_EQ(o, c.want) << c.why;
  }
  vi o(4);
  sort_i(vi{5, -2, 5, 0}, 4, o);
  EXPECT_EQ(o, (vi{2, 4, 1, 3}));

  // Only the leading n values take part; entries of order beyond n stay.
  vi o2{0, 0, 0, 42};
  sort_r(std::vector<float>{3, 2, 1, -5}, 3, o2);
  EXPECT_EQ(o2, (vi{3, 2, 1, 42}));
}

TEST(SortR, MatchesTheStepsOnLargeInputsWithTies) {
  std::mt19937 gen(12345);
  for (int n : {9, 50, 1000, 4096, 4097, 20000, 100000}) {
    for (int distinct : {1, 3, 1000000}) {
      std::uniform_int_distribution<int> d(0, distinct - 1);
      std::vector<float> v(n);
      for (auto& x : v) x = static_cast<float>(d(gen)) * 0.5f;
      vi o(n);
      sort_r(v, n, o);
      ASSERT_FALSE(err_mathgen);
      ASSERT_EQ(o, reference_sort(v)) << "n = " << n << ", distinct = " << distinct;
    }
  }
  // Already ordered and reversed inputs, the classic bad cases of a quicksort.
  std::vector<float> up(30000), down(30000);
  std::iota(up.begin(), up.end(), 0.0f);
  std::reverse_copy(up.begin(), up.end(), down.begin());
  for (const auto* v : {&up, &down}) {
    vi o(v->size());
    sort_r(*v, static_cast<int>(v->size()), o);
    EXPECT_EQ(o, reference_sort(*v));
  }
}

TEST(SortR, StackExhaustionLeavesAPermutation) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> d(0, 1);
  for (int n : {40, 5000}) {
    std::vector<float> v(n);
    for (auto& x : v) x = d(gen);
    vi o(n);
    detail::sort_r_with_stack(v, n, o, 2);  // room for one pending part
    EXPECT_TRUE(err_mathgen);
    EXPECT_EQ(err_mathgen_mess, " NSTACK too small in SORT");
    vi sorted = o;
    std::sort(sorted.begin(), sorted.end());
    vi ident(n);
    std::iota(ident.begin(), ident.end(), 1);
    EXPECT_EQ(sorted, ident);
    sort_r(v, n, o);  // the full stack succeeds and clears the pair
    EXPECT_FALSE(err_mathgen);
    EXPECT_EQ(o, reference_sort(v));
  }
}

TEST(SortI, AgreesWithSortROnIntegers) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> d(-50, 50);
  for (int n : {10, 6000}) {
    vi vals(n);
    std::vector<float> fv(n);
    for (int k = 0; k < n; ++k) fv[k] = static_cast<float>(vals[k] = d(gen));
    vi oi(n), orr(n);
    sort_i(vals, n, oi);
    sort_r(fv, n, orr);
    EXPECT_EQ(oi, orr);
  }
}

TEST(SortStrings, ByteOrderAndPartition) {
  struct tcase { std::vector<std::string> in, want; };
  const tcase cs[] = {
      {{"b", "B", "a", "A"}, {"A", "B", "a", "b"}},
      {{"ab ", "a  ", "abc"}, {"a  ", "ab ", "abc"}},
      {{"x"}, {"x"}},
      {{}, {}},
      {{"\xe9t", "zz", "Zz"}, {"Zz", "zz", "\xe9t"}},  // bytes compare unsigned
  };
  for (auto c : cs) {
    sort_strings(c.in);
    EXPECT_EQ(c.in, c.want);
  }
  // Trailing blanks of a stored text carry no meaning: "a" sorts with "a  ".
  std::vector<std::string> mixed{"b", "a\t", "a"};
  sort_strings(mixed);
  EXPECT_EQ(mixed, (std::vector<std::string>{"a\t", "a", "b"}));

  int marker = 0;
  std::vector<std::string> one{"q"};
  partition(one, marker);
  EXPECT_EQ(marker, 2);
  std::vector<std::string> two{"b", "a"};
  partition(two, marker);
  EXPECT_EQ(two, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(marker, 2);
  std::vector<std::string> none;
  partition(none, marker);
  EXPECT_EQ(marker, 1);

  // An ascending input splits one text off per partition: as deep as it is long.
  std::vector<std::string> many(20000);
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = std::to_string(1000000 + k);
  auto want = many;
  std::mt19937 gen(3);
  std::shuffle(many.begin(), many.begin() + 1000, gen);
  sort_strings(many);
  EXPECT_EQ(many, want);
}

TEST(InSort, StableByKeys) {
  const vi keys{3, 1, 3, 2};
  struct icase { vi p, want; };
  const icase cs[] = {{{1, 2, 3, 4}, {2, 4, 1, 3}}, {{3, 1, 2, 4}, {2, 4, 3, 1}}, {{4, 4, 1}, {4, 4, 1}}};
  for (const auto& c : cs) {
    vi q(c.p.size() + 1, -9);
    in_sort(keys, static_cast<int>(c.p.size()), c.p, q);
    EXPECT_EQ(vi(q.begin(), q.end() - 1), c.want);
    EXPECT_EQ(q.back(), -9);  // beyond n untouched
  }
  vi q{-9, -9};
  in_sort(keys, 0, vi{1, 2}, q);
  EXPECT_EQ(q, (vi{-9, -9}));
  in_sort(keys, 2, vi{1, 5}, q);  // a position outside keys
  EXPECT_EQ(q, (vi{-9, -9}));

  // Two passes, as the peak search does: by the second key, ties by the first.
  const vi k1{2, 1, 2, 1, 3}, k2{5, 5, 4, 4, 5};
  vi p1(5), p2(5);
  in_sort(k1, 5, vi{1, 2, 3, 4, 5}, p1);
  in_sort(k2, 5, p1, p2);
  EXPECT_EQ(p2, (vi{4, 3, 2, 1, 5}));

  // A huge key range gives the same stable order.
  const vi wide{2000000000, -2000000000, 7, 7, 2000000000};
  vi qw(5);
  in_sort(wide, 5, vi{5, 4, 3, 2, 1}, qw);
  EXPECT_EQ(qw, (vi{2, 4, 3, 5, 1}));
}

TEST(AmMedian, ExamplesAndReorder) {
  struct mcase { std::vector<float> x; float want; std::vector<float> after; };
  const mcase cs[] = {
      {{5}, 5, {5}},
      {{1, 3}, 2, {1, 3}},
      {{1, 1, 1, 1}, 1, {}},
      {{3, 1, 2}, 2, {1, 2, 3}},
      {{4, 1, 3, 2}, 2.5f, {2, 1, 3, 4}},
      {{2, 1, 4, 3, 6, 5}, 3.5f, {}},
  };
  for (auto c : cs) {
    float m = -1;
    am_median(c.x, static_cast<int>(c.x.size()), m);
    EXPECT_EQ(m, c.want);
    if (!c.after.empty()) {
      EXPECT_EQ(c.x, c.after);
    }
  }
  float m = -1;
  std::vector<float> none{7};
  am_median(none, 0, m);
  EXPECT_EQ(m, 0.0f);
  EXPECT_EQ(none[0], 7.0f);
}

TEST(AmMedian, AgreesWithAFullSort) {
  std::mt19937 gen(99);
  for (int n = 3; n <= 60; ++n)
    for (int distinct : {2, 5, 1000}) {
      std::uniform_int_distribution<int> d(0, distinct - 1);
      for (int rep = 0; rep < 20; ++rep) {
        std::vector<float> x(n);
        for (auto& v : x) v = static_cast<float>(d(gen)) - 1.5f;
        std::vector<float> s = x;
        std::sort(s.begin(), s.end());
        const float want = n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) * 0.5f;
        float m;
        am_median(x, n, m);
        ASSERT_EQ(m, want) << "n = " << n;
        std::sort(x.begin(), x.end());
        ASSERT_EQ(x, s);  // the same values, reordered
      }
    }
}

}  // namespace
