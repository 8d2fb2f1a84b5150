// peaks/nodal_search.cpp: choice of candidate nodal spots among the marked
// peaks of a window, by brightness above the local background, by
// loneliness, or both one after the other.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "peaks/peak_search.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// The window, truncated to whole pixels for the scan and kept as reals for
// the inclusive "inside the window" tests, clipped to the image.
struct nodal_window {
  float xmin, ymin, xmax, ymax;
  int32_t x1, x2, z1, z2;
  // Tests against the untruncated bounds, so it can reject a pixel the scan visits: with xmin =
  // 10.6 the scan starts at x1 = 10, yet column 10 is not contained.
  bool contains(int32_t z, int32_t x) const {
    return static_cast<float>(x) >= xmin && static_cast<float>(x) <= xmax && static_cast<float>(z) >= ymin &&
           static_cast<float>(z) <= ymax;
  }
};

// Clips the scan range to the image. A window wholly off the image ends with x1 > x2 or z1 > z2,
// and the callers' loops then do nothing.
nodal_window make_window(float xmin, float ymin, float xmax, float ymax, int32_t nrow, int32_t ncol) {
  const auto tr = [](float v) { return static_cast<int32_t>(std::clamp(std::trunc(static_cast<double>(v)), -1.0, 2.0e9)); };
  nodal_window w{xmin, ymin, xmax, ymax, tr(xmin), tr(xmax), tr(ymin), tr(ymax)};
  w.x1 = std::max(w.x1, 1);
  w.z1 = std::max(w.z1, 1);
  w.x2 = std::min(w.x2, ncol);
  w.z2 = std::min(w.z2, nrow);
  return w;
}

// Spots already selected stay candidates, so a mask holding only selected marks can feed a second
// stage.
inline bool nodal_mark(int8_t v) { return v == mask_peak || v == mask_selected; }

// The n best candidates, best first: a later candidate with an equal score
// goes before the earlier one.
class selection {
 public:
  // The other arrays take their length from score_, which must therefore stay declared first. A
  // negative n gives no places.
  explicit selection(int32_t n) : score_(static_cast<std::size_t>(std::max(n, 0)), -1),
                                  z_(score_.size(), 0), x_(score_.size(), 0), filled_(score_.size(), 0) {}
  // Insertion into a list sorted in descending order: with 9, 5, 3 held, a new 5 stops at index 1
  // and leaves 9, 5 (new), 5. Empty places score -1, so a candidate below -1 is never taken.
  void offer(int64_t s, int32_t z, int32_t x) {
    const std::size_t n = score_.size();
    std::size_t k = 0;
    while (k < n && score_[k] > s) ++k;
    if (k == n) return;
    for (std::size_t i = n - 1; i > k; --i) {
      score_[i] = score_[i - 1];
      z_[i] = z_[i - 1];
      x_[i] = x_[i - 1];
      filled_[i] = filled_[i - 1];
    }
    score_[k] = s;
    z_[k] = z;
    x_[k] = x;
    filled_[k] = 1;
  }
  // Places never filled still hold row and column 0, which lie outside the 1-based image, hence
  // the test. Marks already in the output are not cleared.
  void mark(mask_i8 out) const {
    for (std::size_t i = 0; i < score_.size(); ++i)
      if (filled_[i]) out(z_[i], x_[i]) = mask_selected;
  }

 private:
  std::vector<int64_t> score_;
  std::vector<int32_t> z_, x_;
  std::vector<uint8_t> filled_;
};

}  // namespace

// Scores each marked pixel by its count, less the rounded mean of a surrounding ring when a
// positive half_width is given.
void find_max_nodals(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, cmask_i8 mask_in,
                     mask_i8 mask_out, int32_t n, std::optional<int32_t> half_width) {
  if (image.empty() || !mask_in.same_shape(image) || !mask_out.same_shape(image)) return;
  const nodal_window w = make_window(xmin, ymin, xmax, ymax, image.nrow, image.ncol);
  selection sel(n);
  for (int32_t x = w.x1; x <= w.x2; ++x) {
    for (int32_t z = w.z1; z <= w.z2; ++z) {
      if (!nodal_mark(mask_in(z, x))) continue;
      int64_t score = image(z, x);
      if (half_width && *half_width > 0) {
        const int32_t k = *half_width;
        int64_t sum = 0;
        int32_t count = 0;
        const auto take = [&](int32_t r, int32_t c) {
          if (image.inside(r, c) && w.contains(r, c)) {
            sum += image(r, c);
            ++count;
          }
        };
        // The ring is the outline of a square of side 2k + 1 without its four corners, 4 (2k - 1)
        // pixels: 124 for k = 16.
        for (int32_t c = x - k + 1; c <= x + k - 1; ++c) {
          take(z - k, c);
          take(z + k, c);
        }
        for (int32_t r = z - k + 1; r <= z + k - 1; ++r) {
          take(r, x - k);
          take(r, x + k);
        }
        // A ring wholly outside the window has no mean: the plain value counts.
        if (count > 0)
          score -= static_cast<int32_t>(std::lround(static_cast<float>(sum) / static_cast<float>(count)));
      }
      sel.offer(score, z, x);
    }
  }
  // Marking waits until the scan is over, so mask_in and mask_out may be the same mask.
  sel.mark(mask_out);
}

// Compares every candidate with every neighbour peak, so the cost grows with their product. The
// image serves only for its shape.
void find_lone_nodals(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, cmask_i8 mask_in,
                      mask_i8 mask_out, int32_t n, bool neighbours_in_output) {
  if (image.empty() || !mask_in.same_shape(image) || !mask_out.same_shape(image)) return;
  const nodal_window w = make_window(xmin, ymin, xmax, ymax, image.nrow, image.ncol);
  // Candidates come from mask_in, but with neighbours_in_output their distances are measured to
  // the peaks already in mask_out.
  const cmask_i8 near = neighbours_in_output ? cmask_i8(mask_out) : mask_in;
  const int32_t v = std::max(static_cast<int32_t>(std::trunc(xmax - xmin)), static_cast<int32_t>(std::trunc(ymax - ymin)));
  // The loneliness, the first ring that holds another peak, is the
  // Chebyshev distance to the nearest peak pixel of the window.
  std::vector<std::array<int32_t, 2>> others;
  const int32_t cx0 = std::max(1, static_cast<int32_t>(std::ceil(xmin))), cx1 = std::min(image.ncol, w.x2);
  const int32_t cz0 = std::max(1, static_cast<int32_t>(std::ceil(ymin))), cz1 = std::min(image.nrow, w.z2);
  for (int32_t x = cx0; x <= cx1; ++x)
    for (int32_t z = cz0; z <= cz1; ++z)
      if (nodal_mark(near(z, x)) && w.contains(z, x)) others.push_back({z, x});
  selection sel(n);
  for (int32_t x = w.x1; x <= w.x2; ++x) {
    for (int32_t z = w.z1; z <= w.z2; ++z) {
      if (!nodal_mark(mask_in(z, x))) continue;
      // No other peak within the window's extent: the loneliest of all.
      int32_t best = v + 1;
      for (const auto& o : others) {
        // Peaks at (10, 10) and (13, 18) are max(3, 8) = 8 apart. Distance 0 is the candidate
        // itself and is skipped.
        const int32_t dd = std::max(std::abs(o[0] - z), std::abs(o[1] - x));
        if (dd >= 1 && dd < best) best = dd;
      }
      sel.offer(best, z, x);
    }
  }
  sel.mark(mask_out);
}

void point_nodals(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask, int32_t n,
                  int32_t option) {
  if (image.empty() || !mask.same_shape(image)) return;
  const nodal_window w = make_window(xmin, ymin, xmax, ymax, image.nrow, image.ncol);
  // Earlier selections in the window become plain peaks again, whatever the option; those outside
  // it stay.
  for (int32_t x = w.x1; x <= w.x2; ++x)
    for (int32_t z = w.z1; z <= w.z2; ++z)
      if (mask(z, x) == mask_selected) mask(z, x) = mask_peak;
  // Starts at zero, so the second stage sees only what the first one picked.
  std::vector<int8_t> scratch_store(image.size(), 0);
  const mask_i8 scratch(scratch_store.data(), image.nrow, image.ncol);
  std::puts("  options:");
  std::puts("  1 = prior intensity, 2 = prior loneliness, ");
  std::puts(("  3 = only intensity,  4 = only loneliness:  " + vorx::write_i(option, 3)).c_str());
  constexpr int32_t ring = 16;
  switch (option) {
    case 1:
      // For n = 10 the 20 brightest go to scratch, then the 10 loneliest of them are selected,
      // with loneliness measured against all the window's peaks in mask.
      find_max_nodals(xmin, ymin, xmax, ymax, image, mask, scratch, 2 * n, ring);
      find_lone_nodals(xmin, ymin, xmax, ymax, image, scratch, mask, n, true);
      break;
    case 2:
      // The reverse order: the 2n loneliest first, then the n brightest of those above their ring.
      find_lone_nodals(xmin, ymin, xmax, ymax, image, mask, scratch, 2 * n, false);
      find_max_nodals(xmin, ymin, xmax, ymax, image, scratch, mask, n, ring);
      break;
    case 3:
      find_max_nodals(xmin, ymin, xmax, ymax, image, mask, mask, n, ring);
      break;
    case 4:
      find_lone_nodals(xmin, ymin, xmax, ymax, image, mask, mask, n, false);
      break;
    default:
      std::puts("ERROR: no selection, nothing to do");
  }
}

}  // namespace tessaryne
