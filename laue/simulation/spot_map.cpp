// The pixel map of the calculated spots of an image, and the job's map of
// the image shown with the excluded pixels marked.
#include "laue/simulation/spot_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "laue/simulation/laue_pattern.hpp"
#include "peaks/excluded_regions.hpp"

namespace tessaryne {

std::vector<spot_pixel> spot_pixels(const laue_diffractometer_type& inst, const laue_ref_list_type& list, int32_t nrow,
                                    int32_t ncol) {
  const int32_t n = std::max<int32_t>(0, std::min<int32_t>(list.count, static_cast<int32_t>(list.reflections.size())));
  std::vector<spot_pixel> out(static_cast<std::size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    const laue_ref_type& r = list.reflection(i);
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(inst, r.x, r.z, px, pz);
    // A spot far off the image (or a NaN position) must not reach the
    // integer conversion.
    if (!(px >= 0.5f && px < static_cast<float>(ncol) + 0.5f && pz >= 0.5f && pz < static_cast<float>(nrow) + 0.5f))
      continue;
    const auto c = static_cast<int32_t>(std::lround(px));
    const auto row = static_cast<int32_t>(std::lround(pz));
    if (c >= 1 && c <= ncol && row >= 1 && row <= nrow) out[static_cast<std::size_t>(i - 1)] = {row, c};
  }
  return out;
}

int32_t index_sum(const laue_ref_type& r) {
  int32_t s = 0;
  for (int q = 0; q < 3; ++q) {
    const float h = r.indices[static_cast<std::size_t>(q)];
    s += std::fabs(h) < 1.0e8f ? std::abs(static_cast<int32_t>(std::lround(h))) : 100000000;
  }
  return s;
}

std::optional<harmonic_row_key> harmonic_row(const laue_ref_type& r) {
  if (r.kvec_index != 0) return std::nullopt;
  std::array<int32_t, 3> h{};
  for (std::size_t q = 0; q < 3; ++q) {
    const float v = r.indices[q];
    if (!(std::fabs(v) < 1.0e6f) || std::fabs(v - std::round(v)) > 1.0e-3f) return std::nullopt;
    h[q] = static_cast<int32_t>(std::lround(v));
  }
  if (h[0] == 0 && h[1] == 0 && h[2] == 0) return std::nullopt;
  std::array<int32_t, 3> reduced{};
  int32_t n = 1;
  nodal_indices(h, reduced, n);
  return harmonic_row_key{reduced[0], reduced[1], reduced[2], r.domain};
}

std::vector<std::vector<int32_t>> harmonic_rows(const laue_ref_list_type& list, std::span<const int32_t> order) {
  const int32_t n = std::max<int32_t>(0, std::min<int32_t>(list.count, static_cast<int32_t>(list.reflections.size())));
  const std::size_t m = order.size();
  // leader[p]: the position of the first reflection of p's row in the
  // order; a reflection without a row leads its own.
  std::vector<std::size_t> leader(m);
  std::vector<std::pair<harmonic_row_key, std::size_t>> keyed;
  keyed.reserve(m);
  for (std::size_t p = 0; p < m; ++p) {
    leader[p] = p;
    const int32_t i = order[p];
    if (i < 1 || i > n) continue;
    if (const auto key = harmonic_row(list.reflection(i))) keyed.emplace_back(*key, p);
  }
  std::sort(keyed.begin(), keyed.end());
  // One row lies on one spot: reflections of the same indices elsewhere on
  // the detector (a list joined from two settings) are rows of their own.
  const auto same_spot = [&](std::size_t p, std::size_t q) {
    const laue_ref_type& a = list.reflection(order[p]);
    const laue_ref_type& b = list.reflection(order[q]);
    return std::fabs(a.x - b.x) < same_spot_mm && std::fabs(a.z - b.z) < same_spot_mm;
  };
  std::vector<std::size_t> leaders;
  for (std::size_t a = 0; a < keyed.size();) {
    std::size_t b = a;
    leaders.clear();
    for (; b < keyed.size() && keyed[b].first == keyed[a].first; ++b) {
      const std::size_t p = keyed[b].second;
      const auto it = std::find_if(leaders.begin(), leaders.end(), [&](std::size_t q) { return same_spot(p, q); });
      if (it != leaders.end()) {
        leader[p] = *it;
      } else {
        leaders.push_back(p);
      }
    }
    a = b;
  }
  std::vector<std::vector<int32_t>> rows;
  std::vector<std::size_t> row_of(m, 0);
  for (std::size_t p = 0; p < m; ++p) {
    const int32_t i = order[p];
    if (i < 1 || i > n) continue;
    if (leader[p] == p) {
      row_of[p] = rows.size();
      rows.emplace_back();
    }
    rows[row_of[leader[p]]].push_back(i);
  }
  return rows;
}

void build_spot_map(const laue_diffractometer_type& inst, const laue_ref_list_type& list, int32_t nrow, int32_t ncol,
                    pixel_array<int32_t>& map, std::vector<spot_pixel>* pixels) {
  map.allocate(nrow, ncol);
  const std::vector<spot_pixel> at = spot_pixels(inst, list, nrow, ncol);
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (!at[k].on_image()) continue;
    const auto i = static_cast<int32_t>(k + 1);
    int32_t& owner = map(at[k].row, at[k].col);
    if (owner == 0 || index_sum(list.reflection(i)) < index_sum(list.reflection(owner))) owner = i;
  }
  if (pixels) *pixels = at;
}

void set_mask_hkl(job_state& js, const laue_diffractometer_type& ldiff, const laue_ref_list_type& list) {
  // The map the display draws, built the same way: harmonics on one pixel
  // leave it to their first order.
  build_spot_map(ldiff, list, js.nrow, js.ncol, js.vref_mask);
  const int32_t rows = js.vref_mask.nrow(), cols = js.vref_mask.ncol();
  const excl_mask_type& mask_excl = js.mask_excl;
  if (mask_excl.exists && mask_excl.rows == rows && mask_excl.cols == cols) {
    int32_t* m = js.vref_mask.data();
    const std::size_t n = js.vref_mask.size();
    for (std::size_t k = 0; k < n; ++k)
      if (mask_excl.v[k] != 0) m[k] = -1;
  }
}

}  // namespace tessaryne
