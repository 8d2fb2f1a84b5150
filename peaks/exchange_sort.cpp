// peaks/exchange_sort.cpp: the order of the peak lists' exchange sort in
// O(n log n).
//
// The exchange sort (for i, for j > i: exchange when v(j) > v(i)) is not
// stable, and stored peak lists, the peak files and the numbering of the
// peaks follow the order it gives to equal intensities, so that order is
// kept exactly. Pass i leaves the suffix's left-to-right maxima rotated: the
// last (the maximum) goes to i, every other one to the place of the next.
// For the entries of one value v this has three consequences:
// - the entries >= v, taken by themselves, go through the same passes as if
//   the smaller ones were not there;
// - an entry of value v moves only when it stands first among the entries
//   >= v, and then to the place of the first greater one;
// - so their order depends only on where the greater entries stand between
//   them, not on the greater values. Reading the entries >= v left to right,
//   with F the run of v's gathered so far: each greater entry rotates F by
//   one (its first to its end), and each v joins F at its end. F after the
//   last greater entry is the order of the v's in the result.
// The greater entries between two v's are counted with a Fenwick tree
// filled value by value downwards, and the rotations of F by a count run on
// an implicit treap, so that a value held by many peaks costs log n per
// entry too. A NaN is never greater nor smaller than anything: such entries
// keep their places and the others are sorted around them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "peaks/peak_search.hpp"

namespace tessaryne {

namespace {

// Counts of marked positions 0..n-1.
class fenwick {
 public:
  explicit fenwick(std::size_t n) : t_(n + 1, 0) {}
  void add(std::size_t i) {
    for (++i; i < t_.size(); i += i & (~i + 1)) ++t_[i];
  }
  // Marked positions below i.
  int32_t below(std::size_t i) const {
    int32_t s = 0;
    for (; i > 0; i -= i & (~i + 1)) s += t_[i];
    return s;
  }

 private:
  std::vector<int32_t> t_;
};

// A sequence of entry numbers with rotation and appending in log time.
class rotating_sequence {
 public:
  void clear() {
    node_.assign(1, node{});
    root_ = 0;
  }
  int32_t size() const { return node_[root_].size; }
  void push_back(int32_t entry) {
    node n;
    n.entry = entry;
    n.size = 1;
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    n.priority = seed_;
    node_.push_back(n);
    root_ = merge(root_, static_cast<int32_t>(node_.size() - 1));
  }
  // The first k entries go to the end.
  void rotate(int32_t k) {
    if (k <= 0 || k >= size()) return;
    int32_t a = 0, b = 0;
    split(root_, k, a, b);
    root_ = merge(b, a);
  }
  void append_to(std::vector<int32_t>& out) const {
    std::vector<int32_t> stack;
    int32_t t = root_;
    while (t != 0 || !stack.empty()) {
      for (; t != 0; t = node_[t].left) stack.push_back(t);
      t = stack.back();
      stack.pop_back();
      out.push_back(node_[t].entry);
      t = node_[t].right;
    }
  }

 private:
  struct node {
    int32_t left = 0, right = 0, size = 0, entry = 0;
    uint32_t priority = 0;
  };
  void fix(int32_t t) { node_[t].size = 1 + node_[node_[t].left].size + node_[node_[t].right].size; }
  int32_t merge(int32_t a, int32_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    if (node_[a].priority > node_[b].priority) {
      node_[a].right = merge(node_[a].right, b);
      fix(a);
      return a;
    }
    node_[b].left = merge(a, node_[b].left);
    fix(b);
    return b;
  }
  // The first k entries of t into a, the rest into b.
  void split(int32_t t, int32_t k, int32_t& a, int32_t& b) {
    if (t == 0) {
      a = b = 0;
      return;
    }
    const int32_t left = node_[node_[t].left].size;
    if (k <= left) {
      split(node_[t].left, k, a, node_[t].left);
      fix(t);
      b = t;
    } else {
      split(node_[t].right, k - left - 1, node_[t].right, b);
      fix(t);
      a = t;
    }
  }
  std::vector<node> node_{node{}};
  int32_t root_ = 0;
  uint32_t seed_ = 2463534242u;
};

}  // namespace

std::vector<int32_t> exchange_sort_order(std::span<const float> v) {
  const std::size_t n = v.size();
  std::vector<int32_t> from(n);
  std::vector<int32_t> at;  // places of the entries that are numbers
  at.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    from[i] = static_cast<int32_t>(i);
    if (!std::isnan(v[i])) at.push_back(static_cast<int32_t>(i));
  }
  const std::size_t m = at.size();
  struct keyed {
    float v;
    int32_t k;  // rank among the entries that are numbers
  };
  std::vector<keyed> by_value(m);
  for (std::size_t k = 0; k < m; ++k) by_value[k] = {v[static_cast<std::size_t>(at[k])], static_cast<int32_t>(k)};
  // Equal values keep their ranks' order: the stable sort by value alone
  // gives it, with fewer comparisons than a sort that compares ranks too.
  std::stable_sort(by_value.begin(), by_value.end(), [](const keyed& a, const keyed& b) { return a.v > b.v; });

  // The stable order is the exchange sort's when no run of equal values has
  // a greater entry after its first one (every rotation is then by none):
  // distinct values, or ties only below everything after them.
  {
    std::vector<float> greatest_after(m + 1, -std::numeric_limits<float>::infinity());
    for (std::size_t k = m; k-- > 0;)
      greatest_after[k] = std::max(greatest_after[k + 1], v[static_cast<std::size_t>(at[k])]);
    bool stable = true;
    for (std::size_t g = 0; g + 1 < m && stable; ++g)
      if (by_value[g + 1].v == by_value[g].v && (g == 0 || by_value[g - 1].v != by_value[g].v))
        stable = !(greatest_after[static_cast<std::size_t>(by_value[g].k) + 1] > by_value[g].v);
    if (stable) {
      for (std::size_t i = 0; i < m; ++i)
        from[static_cast<std::size_t>(at[i])] = at[static_cast<std::size_t>(by_value[i].k)];
      return from;
    }
  }

  // A short run rotates in place; a long one on the treap.
  constexpr std::size_t short_run = 64;
  std::vector<int32_t> sorted;
  sorted.reserve(m);
  fenwick greater(m);
  rotating_sequence long_run;
  int32_t placed = 0;  // entries of greater values, marked in `greater`
  for (std::size_t g = 0; g < m;) {
    std::size_t h = g + 1;
    while (h < m && by_value[h].v == by_value[g].v) ++h;
    if (h - g == 1) {
      sorted.push_back(by_value[g].k);
    } else {
      // Greater entries between the v's, and after the last one.
      const auto between = [&](std::size_t k) {
        return greater.below(static_cast<std::size_t>(by_value[k].k)) -
               greater.below(static_cast<std::size_t>(by_value[k - 1].k) + 1);
      };
      const auto after = [&] { return placed - greater.below(static_cast<std::size_t>(by_value[h - 1].k) + 1); };
      if (h - g <= short_run) {
        const std::size_t first = sorted.size();
        sorted.push_back(by_value[g].k);
        for (std::size_t k = g + 1; k < h; ++k) {
          const std::size_t size = sorted.size() - first;
          std::rotate(sorted.begin() + static_cast<std::ptrdiff_t>(first),
                      sorted.begin() + static_cast<std::ptrdiff_t>(first + static_cast<std::size_t>(between(k)) % size),
                      sorted.end());
          sorted.push_back(by_value[k].k);
        }
        const std::size_t size = sorted.size() - first;
        std::rotate(sorted.begin() + static_cast<std::ptrdiff_t>(first),
                    sorted.begin() + static_cast<std::ptrdiff_t>(first + static_cast<std::size_t>(after()) % size),
                    sorted.end());
      } else {
        long_run.clear();
        long_run.push_back(by_value[g].k);
        for (std::size_t k = g + 1; k < h; ++k) {
          long_run.rotate(between(k) % long_run.size());
          long_run.push_back(by_value[k].k);
        }
        long_run.rotate(after() % long_run.size());
        long_run.append_to(sorted);
      }
    }
    for (std::size_t k = g; k < h; ++k) greater.add(static_cast<std::size_t>(by_value[k].k));
    placed += static_cast<int32_t>(h - g);
    g = h;
  }
  for (std::size_t i = 0; i < m; ++i) from[static_cast<std::size_t>(at[i])] = at[static_cast<std::size_t>(sorted[i])];
  return from;
}

}  // namespace tessaryne
