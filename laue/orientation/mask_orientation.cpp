// laue/orientation/mask_orientation.cpp: the fine orientation by overlap
// of the calculated spots with the observed peak mask, over ranges of the
// three angles and about a nodal spot.
//
// A full scan of three axes at one degree is 4.7e7 orientations; the grid
// here starts coarse, with bins as wide as a step moves a spot, and only
// the best candidates are refined with halved steps and finer bins. The
// rows are built once per call and each orientation only places them on the
// detector through the forward geometry, never the whole simulation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr double deg = vorx::to_deg;
constexpr int32_t min_resolution = 10;
constexpr int32_t coarse_steps = 30;  // per axis, at most, on the first grid
constexpr std::size_t kept = 24;      // candidates refined from each level

// The largest common divisor of three indices, 0 for three zeros.
int32_t gcd3(int32_t a, int32_t b, int32_t c) { return std::abs(vorx::pgcd(vorx::pgcd(a, b), c)); }

// The overlap of the spots of an orientation with the observed peaks.
class mask_overlap {
 public:
  mask_overlap(const orient_mask_input& in, const indexing_conditions_type& cond)
      : in_(in), setup_(*in.ldiff), b_(in.cell->BL_M), strict_(cond.strict) {
    build_orient_tables(*in.cell, *in.spg, *in.ldiff, cond, tables_, false);
    for (const orient_tables::row& r : tables_.rows)
      if (!strict_ || r.reachable) rows_.push_back(&r);
    const laue_diffractometer_type& ld = *in.ldiff;
    const float mx = ld.np_h > 1 ? ld.dim_h / static_cast<float>(ld.np_h - 1) : 1.0f;
    const float mz = ld.np_v > 1 ? ld.dim_v / static_cast<float>(ld.np_v - 1) : 1.0f;
    mm_per_pixel_ = std::max(std::min(std::fabs(mx), std::fabs(mz)), 1.0e-6f);
    spindle_ = vorx::matrix_rz(-in.spindle, "D");
  }

  float mm_per_pixel() const { return mm_per_pixel_; }

  // Bins as wide as a rotation by step_deg moves a spot (about 2 step
  // dist), never below the resolution nor above a quarter of the image.
  int32_t bin_for_step(float step_deg, int32_t res) const {
    const float move = static_cast<float>(2.0 * step_deg / deg) * in_.ldiff->dist / mm_per_pixel_;
    const int32_t cap = std::max(res, std::min(in_.mask.nrow, in_.mask.ncol) / 4);
    return std::clamp(static_cast<int32_t>(std::ceil(move)), res, cap);
  }

  // overlap / sqrt(calculated bins): the share of the calculated spots that
  // fall on peaks, weighed so that an orientation that lights more of the
  // detector does not win by chance.
  float score(const vorx::mat3f& u, int32_t bin) {
    const grid& g = grid_for(bin);
    ++stamp_id_;
    const vorx::mat3f m = spindle_ * u * b_;
    const laue_diffractometer_type& ld = *in_.ldiff;
    int32_t ncalc = 0, nover = 0;
    for (const orient_tables::row* r : rows_) {
      const vorx::vec3f q = m * r->h;
      if (!(q[1] < 0.0f)) continue;
      const float qn = std::sqrt(vorx::dot(q, q));
      const vorx::vec3f nq = q / qn;
      // A harmonic present in the group, within the resolution and in the
      // band at this Bragg angle lights the spot.
      if (strict_ && (r->harmonics & harmonics_in_band(ld, r->d1, -nq[1])) == 0u) continue;
      const vorx::vec3f kf = vorx::vec3f{{0.0f, 1.0f, 0.0f}} - (2.0f * nq[1]) * nq;
      float x = 0.0f, z = 0.0f;
      if (!calc_laue_xz_position_kf(setup_, kf, x, z)) continue;
      float px = 0.0f, pz = 0.0f;
      mil_to_pix(ld, x, z, px, pz);
      if (!(px >= 0.5f && pz >= 0.5f)) continue;
      const auto bx = static_cast<int32_t>((px - 0.5f) / static_cast<float>(bin));
      const auto bz = static_cast<int32_t>((pz - 0.5f) / static_cast<float>(bin));
      if (bx >= g.nbx || bz >= g.nbz) continue;
      const std::size_t at = static_cast<std::size_t>(bz) + static_cast<std::size_t>(g.nbz) * static_cast<std::size_t>(bx);
      if (stamp_[at] == stamp_id_) continue;
      stamp_[at] = stamp_id_;
      ++ncalc;
      nover += g.obs[at];
    }
    return ncalc > 0 ? static_cast<float>(nover) / std::sqrt(static_cast<float>(ncalc)) : 0.0f;
  }

 private:
  struct grid {
    int32_t bin = 0, nbz = 0, nbx = 0;
    std::vector<uint8_t> obs;
  };

  const grid& grid_for(int32_t bin) {
    for (const grid& g : grids_)
      if (g.bin == bin) return g;
    grid g;
    g.bin = bin;
    g.nbz = (in_.mask.nrow + bin - 1) / bin;
    g.nbx = (in_.mask.ncol + bin - 1) / bin;
    g.obs.assign(static_cast<std::size_t>(g.nbz) * static_cast<std::size_t>(g.nbx), 0);
    for (int32_t x = 1; x <= in_.mask.ncol; ++x) {
      const int8_t* col = in_.mask.col(x);
      const std::size_t bx = static_cast<std::size_t>((x - 1) / bin) * static_cast<std::size_t>(g.nbz);
      for (int32_t z = 1; z <= in_.mask.nrow; ++z)
        if (is_peak_mark(col[z - 1])) g.obs[bx + static_cast<std::size_t>((z - 1) / bin)] = 1;
    }
    if (stamp_.size() < g.obs.size()) stamp_.assign(g.obs.size(), 0);
    grids_.push_back(std::move(g));
    return grids_.back();
  }

  const orient_mask_input& in_;
  laue_spot_setup setup_;
  vorx::mat3f b_{};
  vorx::mat3f spindle_ = vorx::mat3f::identity();
  bool strict_ = true;
  float mm_per_pixel_ = 1.0f;
  orient_tables tables_;
  std::vector<const orient_tables::row*> rows_;
  std::vector<grid> grids_;
  std::vector<uint32_t> stamp_;
  uint32_t stamp_id_ = 0;
};

bool usable(const orient_mask_input& in) {
  return in.cell && in.spg && in.ldiff && !in.mask.empty() && in.cell->volume > 0.0f && !in.spg->operators.empty();
}

vorx::mat3f u_of(const vorx::vec3f& a) {
  vorx::mat3f u{};
  vorx::set_rotation_matrix(a, u);
  return u;
}

float into_360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r;
}

struct scored {
  vorx::vec3f a{};
  float score = 0.0f;
};

// The count of orientations tried, shown in the progress window now and
// then, and the window asked whether to stop.
class search_progress {
 public:
  explicit search_progress(progress_reporter* reporter) : reporter_(reporter), poll_(reporter) {}
  bool stop() {
    if (reporter_ && ++tried_ % 8192 == 0)
      reporter_->progresschangesub("Orientations tried: " + std::to_string(tried_));
    return poll_.poll();
  }

 private:
  progress_reporter* reporter_;
  progress_poll poll_;
  int64_t tried_ = 0;
};

void keep_best(std::vector<scored>& v) {
  std::stable_sort(v.begin(), v.end(), [](const scored& p, const scored& q) { return p.score > q.score; });
  if (v.size() > kept) v.resize(kept);
}

}  // namespace

void f_a_orient(const indexing_conditions_type& cond, std::array<int32_t, 10>& orn, const orient_mask_input& in,
                float& a_x, float& a_y, float& a_z, bool& ok, float* final_step) {
  ok = false;
  if (orn[9] < min_resolution) orn[9] = min_resolution;
  if (!usable(in)) return;
  const int32_t res = orn[9];
  mask_overlap overlap(in, cond);

  float from[3], span[3], want[3], step[3];
  for (int i = 0; i < 3; ++i) {
    float f = static_cast<float>(orn[static_cast<std::size_t>(3 * i)]);
    float t = static_cast<float>(orn[static_cast<std::size_t>(3 * i + 1)]);
    if (t < f) std::swap(f, t);
    from[i] = f;
    span[i] = t - f;
    want[i] = static_cast<float>(std::max(orn[static_cast<std::size_t>(3 * i + 2)], 1));
    step[i] = span[i] > 0.0f ? std::max(want[i], span[i] / static_cast<float>(coarse_steps)) : want[i];
  }
  // The finest step worth taking moves a spot by about half a bin.
  const float finest =
      static_cast<float>(deg * 0.25 * static_cast<double>(res) * overlap.mm_per_pixel() / std::max(in.ldiff->dist, 1.0f));

  search_progress progress(in.progress);
  std::vector<scored> cand;
  {
    const int32_t bin = overlap.bin_for_step(std::max({step[0], step[1], step[2]}), res);
    int32_t n[3];
    for (int i = 0; i < 3; ++i) n[i] = static_cast<int32_t>(std::floor(span[i] / step[i] + 1.0e-4f)) + 1;
    for (int32_t i = 0; i < n[0]; ++i)
      for (int32_t j = 0; j < n[1]; ++j)
        for (int32_t k = 0; k < n[2]; ++k) {
          if (progress.stop()) return;
          const vorx::vec3f a{{from[0] + static_cast<float>(i) * step[0], from[1] + static_cast<float>(j) * step[1],
                               from[2] + static_cast<float>(k) * step[2]}};
          const float sc = overlap.score(u_of(a), bin);
          if (cand.size() < kept || sc > cand.back().score) {
            cand.push_back({a, sc});
            keep_best(cand);
          }
        }
  }
  const float limit = std::min(finest, std::min({want[0], want[1], want[2]}));
  while (std::max({step[0], step[1], step[2]}) > limit) {
    for (float& s : step) s = std::max(0.5f * s, std::min(s, limit));
    const int32_t bin = overlap.bin_for_step(std::max({step[0], step[1], step[2]}), res);
    std::vector<scored> next;
    next.reserve(cand.size() * 27);
    for (const scored& c : cand)
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
          for (int k = -1; k <= 1; ++k) {
            if (progress.stop()) return;
            const vorx::vec3f a{{c.a[0] + static_cast<float>(i) * step[0], c.a[1] + static_cast<float>(j) * step[1],
                                 c.a[2] + static_cast<float>(k) * step[2]}};
            next.push_back({a, overlap.score(u_of(a), bin)});
          }
    keep_best(next);
    cand = std::move(next);
  }
  if (cand.empty()) return;
  a_x = into_360(cand.front().a[0]);
  a_y = into_360(cand.front().a[1]);
  a_z = into_360(cand.front().a[2]);
  if (final_step) *final_step = std::max({step[0], step[1], step[2]});
  ok = true;
}

void f_a_orient_1(const indexing_conditions_type& cond, const std::array<int32_t, 7>& hkl, const orient_mask_input& in,
                  float& a_x, float& a_y, float& a_z, bool& ok) {
  ok = false;
  int32_t zi = 0, xi = 0;
  if (!in.mask.empty()) {
    for (int32_t x = 1; x <= in.mask.ncol; ++x) {
      const int8_t* col = in.mask.col(x);
      for (int32_t z = 1; z <= in.mask.nrow; ++z)
        if (col[z - 1] == mask_selected && (zi == 0 || z < zi)) {
          zi = z;
          xi = x;
          break;  // later pixels of this column lie further down
        }
    }
  }
  if (zi == 0) {
    vorx::put_line(std::nullopt, "=> NO nodal spot selected");
    return;
  }
  if (!usable(in)) return;
  laue_ref_type spot;
  init_laue_ref(spot);
  spot.status = laue_status_on_detector;
  pix_to_mil(*in.ldiff, static_cast<float>(xi), static_cast<float>(zi), spot.x, spot.z);
  calc_spherical_angles_from_xz(*in.ldiff, spot, true);
  const vorx::vec3f& v = spot.scattering_vector;
  const float vn = std::sqrt(vorx::dot(v, v));
  if (!(vn > 0.0f)) return;
  const vorx::vec3f dir = v / vn;

  mask_overlap overlap(in, cond);
  const int32_t steps = std::max(hkl[6], 1);
  const float turn = static_cast<float>(2.0 * vorx::pi / steps);
  const int32_t bin = overlap.bin_for_step(static_cast<float>(360.0 / steps), min_resolution);
  // The lab rotation R turns into the crystal's U through the spindle:
  // R = Rz(-spindle) U.
  const vorx::mat3f unspin = vorx::matrix_rz(in.spindle, "D");
  search_progress progress(in.progress);
  float best = -1.0f;
  vorx::mat3f best_u = vorx::mat3f::identity();
  for (int32_t h = std::min(hkl[0], hkl[1]); h <= std::max(hkl[0], hkl[1]); ++h)
    for (int32_t k = std::min(hkl[2], hkl[3]); k <= std::max(hkl[2], hkl[3]); ++k)
      for (int32_t l = std::min(hkl[4], hkl[5]); l <= std::max(hkl[4], hkl[5]); ++l) {
        // A multiple of a row lies on the same spot: the row stands for it.
        if (gcd3(h, k, l) != 1) continue;
        const vorx::vec3f hv{{static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)}};
        vorx::mat3f r0{};
        vorx::get_matrix_moving_v_to_u(in.cell->BL_M * hv, dir, r0);
        for (int32_t t = 0; t < steps; ++t) {
          if (progress.stop()) return;
          vorx::mat3f r = r0;
          rotate_around_a_vector(dir, turn * static_cast<float>(t), r);
          const vorx::mat3f u = unspin * r;
          const float sc = overlap.score(u, bin);
          if (sc > best) {
            best = sc;
            best_u = u;
          }
        }
      }
  if (best < 0.0f) return;
  vorx::vec3f a{};
  get_phi_xyz(best_u, a[0], a[1], a[2], "D");
  // Two steps of the turn on either side, in whole degrees.
  const auto half = static_cast<int32_t>(std::ceil(2.0 * 360.0 / steps));
  std::array<int32_t, 10> orn{};
  for (int i = 0; i < 3; ++i) {
    const auto c = static_cast<int32_t>(std::lround(a[i]));
    orn[static_cast<std::size_t>(3 * i)] = c - half;
    orn[static_cast<std::size_t>(3 * i + 1)] = c + half;
    orn[static_cast<std::size_t>(3 * i + 2)] = 1;
  }
  orn[9] = min_resolution;
  f_a_orient(cond, orn, in, a_x, a_y, a_z, ok);
}

float f_a_overlap_score(const indexing_conditions_type& cond, const orient_mask_input& in, const vorx::vec3f& u_deg,
                        int32_t resolution) {
  if (!usable(in)) return 0.0f;
  mask_overlap overlap(in, cond);
  return overlap.score(u_of(u_deg), std::max(resolution, min_resolution));
}

}  // namespace tessaryne
