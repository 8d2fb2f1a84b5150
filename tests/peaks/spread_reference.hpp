// tests/peaks/spread_reference.hpp: the spread of an integrated intensity
// over the background under peaks, computed the plain way from what the
// background is: a linear sum of source counts, sum_q W_q src_q, whose
// weights W are the disk's indicator carried backwards over the whole
// image (every smoothing update in the reverse of its order, then the
// interpolation, then the local means), in double precision and with no
// weight left out however small. The window, the smoothed area and the
// nearest unflagged pixels are taken from their descriptions here, pixel
// by pixel, not from the program, so that a fault in its clipping or in
// its cut of the far weights shows. The integration's own spread must give
// the same numbers.
#ifndef TESSARYNE_TESTS_PEAKS_SPREAD_REFERENCE_HPP
#define TESSARYNE_TESTS_PEAKS_SPREAD_REFERENCE_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "peaks/image_view.hpp"

namespace peaks_test {

// The spread of the background made from `source` over the window
// (xlo, zlo, xhi, zhi) with the flags `grown` (the marks with their
// margins, non-zero where flagged, by columns) and local means of
// half-width h.
class plain_spread {
 public:
  plain_spread(tessaryne::cimage_i32 source, const std::vector<int8_t>& grown, float xlo, float zlo, float xhi,
               float zhi, int32_t h)
      : src_(source), nrow_(source.nrow), ncol_(source.ncol), h_(h) {
    usable_ = !src_.empty() && grown.size() == src_.size();
    if (!usable_) return;
    // The window: the nearest whole pixels (halves away from zero) of its
    // bounds, within the image.
    x1_ = std::max<long>(std::lround(xlo), 1);
    x2_ = std::min<long>(std::lround(xhi), ncol_);
    z1_ = std::max<long>(std::lround(zlo), 1);
    z2_ = std::min<long>(std::lround(zhi), nrow_);
    flag_.resize(src_.size());
    for (std::size_t k = 0; k < flag_.size(); ++k) flag_[k] = grown[k] != 0;
    // For every pixel the nearest unflagged pixel up, down, left and right,
    // walked to (0 for none).
    up_.assign(src_.size(), 0);
    down_.assign(src_.size(), 0);
    left_.assign(src_.size(), 0);
    right_.assign(src_.size(), 0);
    for (int32_t x = 1; x <= ncol_; ++x)
      for (int32_t z = 1; z <= nrow_; ++z) {
        const std::size_t k = at(z, x);
        for (int32_t r = z - 1; r >= 1 && up_[k] == 0; --r)
          if (!flagged(r, x)) up_[k] = r;
        for (int32_t r = z + 1; r <= nrow_ && down_[k] == 0; ++r)
          if (!flagged(r, x)) down_[k] = r;
        for (int32_t c = x - 1; c >= 1 && left_[k] == 0; --c)
          if (!flagged(z, c)) left_[k] = c;
        for (int32_t c = x + 1; c <= ncol_ && right_[k] == 0; ++c)
          if (!flagged(z, c)) right_[k] = c;
      }
    // The pixels a local mean takes: unflagged, strictly inside the border;
    // summed from (1, 1) for the divisor of every square.
    free_sum_.assign(static_cast<std::size_t>(nrow_ + 1) * (ncol_ + 1), 0);
    for (int32_t x = 1; x <= ncol_; ++x)
      for (int32_t z = 1; z <= nrow_; ++z)
        free_sum_[corner(z, x)] = free_sum_[corner(z - 1, x)] + free_sum_[corner(z, x - 1)] -
                                  free_sum_[corner(z - 1, x - 1)] + (takes(z, x) ? 1 : 0);
  }

  bool usable() const { return usable_; }

  // Whether a pixel of the disk keeps its own count for background: flagged,
  // in the window, and without an unflagged pixel with a local mean in any
  // of the four directions.
  bool own_background(const std::array<float, 2>& pos, int32_t radius) const {
    for (int32_t x = x1_; x <= x2_; ++x)
      for (int32_t z = z1_; z <= z2_; ++z)
        if (in_disk(pos, radius, z, x) && flagged(z, x) && centres_of(z, x).n == 0) return true;
    return false;
  }

  // The variance of the intensity of the disk of the radius around pos:
  // sum_q (D_q - W_q)^2 count_q, D being 1 on the disk.
  double variance(const std::array<float, 2>& pos, int32_t radius) const {
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1])) return 0.0;
    std::vector<double> y(src_.size(), 0.0);
    bool any = false;
    for (int32_t x = 1; x <= ncol_; ++x)
      for (int32_t z = 1; z <= nrow_; ++z)
        if (in_disk(pos, radius, z, x)) {
          y[at(z, x)] = 1.0;
          any = true;
        }
    if (!any) return 0.0;

    // The smoothing: four passes of a sweep forwards (columns ascending,
    // rows ascending within) and one backwards, each flagged pixel of the
    // window off the image's outer rows and columns taking the mean of its
    // four neighbours. Backwards: the last sweep first, each in the reverse
    // of its order; an update passes a quarter of its weight to each
    // neighbour and keeps none.
    const auto smoothed = [&](int32_t z, int32_t x) {
      return flagged(z, x) && in_window(z, x) && z > 1 && z < nrow_ && x > 1 && x < ncol_;
    };
    const auto update_back = [&](int32_t z, int32_t x) {
      if (!smoothed(z, x)) return;
      const double q = 0.25 * y[at(z, x)];
      y[at(z, x)] = 0.0;
      y[at(z - 1, x)] += q;
      y[at(z + 1, x)] += q;
      y[at(z, x - 1)] += q;
      y[at(z, x + 1)] += q;
    };
    for (int32_t pass = 0; pass < 4; ++pass) {
      // The backward sweep, reversed: ascending.
      for (int32_t x = 1; x <= ncol_; ++x)
        for (int32_t z = 1; z <= nrow_; ++z) update_back(z, x);
      // The forward sweep, reversed: descending.
      for (int32_t x = ncol_; x >= 1; --x)
        for (int32_t z = nrow_; z >= 1; --z) update_back(z, x);
    }

    // The interpolation: a flagged pixel of the window is the mean of the
    // local means around the ends it has, and hands each an equal part of
    // its weight; any other pixel (or one without ends) is its own count.
    std::vector<double> w(src_.size(), 0.0), centre(src_.size(), 0.0);
    for (int32_t x = 1; x <= ncol_; ++x)
      for (int32_t z = 1; z <= nrow_; ++z) {
        const double v = y[at(z, x)];
        if (v == 0.0) continue;
        const ends e = flagged(z, x) && in_window(z, x) ? centres_of(z, x) : ends{};
        if (e.n == 0) {
          w[at(z, x)] += v;
          continue;
        }
        for (int32_t d = 0; d < e.n; ++d) centre[at(e.where[d][0], e.where[d][1])] += v / e.n;
      }
    // The local means: each centre's weight in equal parts over the pixels
    // of its square that it takes. A pixel so gets the sum over the centres
    // within h of it, each divided by its divisor: summed from (1, 1).
    std::vector<double> part(static_cast<std::size_t>(nrow_ + 1) * (ncol_ + 1), 0.0);
    for (int32_t x = 1; x <= ncol_; ++x)
      for (int32_t z = 1; z <= nrow_; ++z) {
        const double u = centre[at(z, x)];
        part[corner(z, x)] = part[corner(z - 1, x)] + part[corner(z, x - 1)] - part[corner(z - 1, x - 1)] +
                             (u != 0.0 ? u / divisor(z, x) : 0.0);
      }
    for (int32_t x = 1; x <= ncol_; ++x)
      for (int32_t z = 1; z <= nrow_; ++z)
        if (takes(z, x)) w[at(z, x)] += box(part, z - h_, z + h_, x - h_, x + h_);

    double var = 0.0;
    for (int32_t x = 1; x <= ncol_; ++x)
      for (int32_t z = 1; z <= nrow_; ++z) {
        const double c = (in_disk(pos, radius, z, x) ? 1.0 : 0.0) - w[at(z, x)];
        var += c * c * std::max(src_(z, x), 0);
      }
    return var;
  }

 private:
  std::size_t at(int32_t z, int32_t x) const {
    return static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(nrow_) + static_cast<std::size_t>(z - 1);
  }
  std::size_t corner(int32_t z, int32_t x) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(nrow_ + 1) + static_cast<std::size_t>(z);
  }
  bool flagged(int32_t z, int32_t x) const { return flag_[at(z, x)] != 0; }
  bool in_window(int32_t z, int32_t x) const { return x >= x1_ && x <= x2_ && z >= z1_ && z <= z2_; }
  bool takes(int32_t z, int32_t x) const { return !flagged(z, x) && z > 1 && z < nrow_ && x > 1 && x < ncol_; }
  // A pixel of the disk: its integer offsets from the centre, each the
  // truncation of the real difference, inside the radius.
  static bool in_disk(const std::array<float, 2>& pos, int32_t radius, int32_t z, int32_t x) {
    const double dz = std::trunc(static_cast<double>(static_cast<float>(z) - pos[0]));
    const double dx = std::trunc(static_cast<double>(static_cast<float>(x) - pos[1]));
    return dx * dx + dz * dz < static_cast<double>(radius) * radius;
  }
  // The sum of the table's entries over rows z0..z1 and columns x0..x1,
  // cut to the image.
  template <class T>
  T box(const std::vector<T>& sums, int32_t z0, int32_t z1, int32_t x0, int32_t x1) const {
    z0 = std::max(z0, 1);
    x0 = std::max(x0, 1);
    z1 = std::min(z1, nrow_);
    x1 = std::min(x1, ncol_);
    if (z0 > z1 || x0 > x1) return T{0};
    return sums[corner(z1, x1)] - sums[corner(z0 - 1, x1)] - sums[corner(z1, x0 - 1)] + sums[corner(z0 - 1, x0 - 1)];
  }
  // The pixels a local mean around (z, x) divides by.
  int32_t divisor(int32_t z, int32_t x) const { return box(free_sum_, z - h_, z + h_, x - h_, x + h_); }
  // The ends of a flagged pixel that have a local mean, of up, down, left
  // and right: (row, column) each.
  struct ends {
    std::array<int32_t, 2> where[4];
    int32_t n = 0;
  };
  ends centres_of(int32_t z, int32_t x) const {
    ends out;
    const std::size_t k = at(z, x);
    const std::array<int32_t, 2> all[4] = {{up_[k], x}, {down_[k], x}, {z, left_[k]}, {z, right_[k]}};
    for (const auto& e : all)
      if (e[0] != 0 && e[1] != 0 && divisor(e[0], e[1]) > 0) out.where[out.n++] = e;
    return out;
  }

  tessaryne::cimage_i32 src_;
  int32_t nrow_ = 0, ncol_ = 0, h_ = 0;
  int32_t x1_ = 1, x2_ = 0, z1_ = 1, z2_ = 0;
  bool usable_ = false;
  std::vector<int8_t> flag_;
  std::vector<int32_t> up_, down_, left_, right_;
  std::vector<int32_t> free_sum_;
};

}  // namespace peaks_test

#endif
