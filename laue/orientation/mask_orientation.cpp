// laue/orientation/mask_orientation.cpp: the orientation from the observed
// peak mask, over ranges of the three angles and about a nodal spot.
//
// A full scan of three axes at one degree is 4.7e7 orientations, too many
// to place the spots of each. The grid goes through its (y, z) angles only:
// at each, the turn about x that brings a row onto a peak is known in
// closed form (the turn keeps the x components of both, and the angle
// between them about x is the difference of their azimuths), so every pair
// of a row and a peak with matching x components votes for the x bin of its
// turn. The work of a cell is the shortest rows against the strongest peaks;
// over whole turns the cells go through one copy of each orientation under
// the Laue class and an even spread of the x axis's directions. The best
// cells of the grid are then fitted to the peaks' centroids and judged as
// the search by angles judges its solutions.
//
// The crystal stands on the image at the goniometer setting of the image,
// R = Rz(-spindle) Ry(chi) Rz(phi): the laboratory matrix is R U B, and the
// searches give U (the crystal at the goniometer zero).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/detector_reach.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/orientation/turn_vote_kernels.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr double deg = vorx::to_deg;
constexpr int32_t min_resolution = 10;
// The best cells of the grid by their votes, or turns about the nodal spot
// by their overlap, each a different orientation, that are refined and
// judged on the peaks.
constexpr std::size_t kept = 12;
// The best cells of the thorough vote that are refined and judged: a grain
// that holds a third of the peaks stands among them (its votes at half the
// steps rise above chance's, though not always to the top).
constexpr std::size_t kept_thorough = 24;
// The strongest regions of the mask taken as peaks: enough for any
// pattern, and a bound on the work of the judge.
constexpr std::size_t max_peaks = 400;
// The strongest of them that vote on the grid: a crystal's orientation
// stands out of the votes of far fewer spots than a pattern shows, and the
// work per cell of the grid grows with them.
constexpr std::size_t vote_peaks = 100;
// The shortest rows that vote: the strongest spots are on the shortest
// rows, and the work per cell grows with them (the levels of longer rows
// and a raised maximum index add rows that light weaker spots). A crystal
// lays on the detector only the rows that point its way: on a detector
// that takes in a small share of the directions (a plate in back
// reflection, a fifth of what a cylinder takes in), the shortest rows are
// taken until about vote_landing of them land there on average.
constexpr std::size_t vote_rows = 400;
constexpr double vote_landing = 80.0;
// The rows of the thorough vote: every row of the widest level, and more
// of the shortest when fewer than about thorough_landing of them would
// land on the detector for each peak (at most thorough_rows). A grain's
// spots lie on rows of every length; with that many rows most of a grain's
// spots lie on voting rows, and a grain that holds a third of the peaks
// rises above chance's votes.
constexpr double thorough_landing = 2.0;
constexpr std::size_t thorough_rows = 2500;
// A grid of half the steps has four times the cells: the thorough vote
// takes it when its work, cells times rows, stays within thorough_work
// (about a second); a crystal of few symmetries, or one with many rows,
// votes on the grid of the steps asked for.
constexpr double thorough_work = 1.0e8;
// A row closer than this (sine) to the x axis hardly moves with the turn
// about it: it fixes no x angle.
constexpr float min_radius = 0.15f;
// How far (pixels) beyond a marked region the counts weigh into its centre.
constexpr int32_t centre_reach = 2;

// The largest common divisor of three indices, 0 for three zeros.
int32_t gcd3(int32_t a, int32_t b, int32_t c) { return std::abs(vorx::pgcd(vorx::pgcd(a, b), c)); }

vorx::mat3f u_of(const vorx::vec3f& a) {
  vorx::mat3f u{};
  vorx::set_rotation_matrix(a, u);
  return u;
}

float into_360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r >= 360.0f ? 0.0f : r;
}

bool usable(const orient_mask_input& in) {
  return in.cell && in.spg && in.ldiff && !in.mask.empty() && in.cell->volume > 0.0f && !in.spg->operators.empty();
}

// The rows of the crystal a search places: at level 0 those with indices
// up to maxind of the conditions; at level k the rows no longer than
// maxind + k times the longest reciprocal axis, where a long direct axis
// or back reflection puts the bright spots (rows of high index along a
// long axis).
constexpr int32_t widest_level = 2;
constexpr int32_t max_maxind = 20;  // what the tables take
int32_t level_maxind(const indexing_conditions_type& cond, int32_t level) { return cond.maxind + level; }

// The overlap of the spots of an orientation with the observed peaks.
class mask_overlap {
 public:
  mask_overlap(const orient_mask_input& in, const indexing_conditions_type& cond, int32_t level = 0)
      : in_(in), setup_(*in.ldiff), b_(in.cell->BL_M), strict_(cond.strict) {
    indexing_conditions_type c = cond;
    c.maxind = level_maxind(cond, level);
    build_orient_tables(*in.cell, *in.spg, *in.ldiff, c, tables_, false, level > 0);
    for (const orient_tables::row& r : tables_.rows)
      if (!strict_ || r.reachable) rows_.push_back(&r);
    const laue_diffractometer_type& ld = *in.ldiff;
    const float mx = ld.np_h > 1 ? ld.dim_h / static_cast<float>(ld.np_h - 1) : 1.0f;
    const float mz = ld.np_v > 1 ? ld.dim_v / static_cast<float>(ld.np_v - 1) : 1.0f;
    mm_per_pixel_ = std::max(std::min(std::fabs(mx), std::fabs(mz)), 1.0e-6f);
    setting_ = goniometer_rotation(in.at);
    cone_ = cone_of(ld);
  }

  float mm_per_pixel() const { return mm_per_pixel_; }
  const orient_tables& tables() const { return tables_; }
  const std::vector<const orient_tables::row*>& rows() const { return rows_; }
  // The laboratory matrix of U on the image.
  vorx::mat3f lab(const vorx::mat3f& u) const { return setting_ * u * b_; }
  // The goniometer rotation of the image.
  const vorx::mat3f& setting() const { return setting_; }

  // Bins as wide as a rotation by step_deg moves a spot (about 2 step
  // dist), never below the resolution nor above a quarter of the image.
  int32_t bin_for_step(float step_deg, int32_t res) const {
    const float move = static_cast<float>(2.0 * step_deg / deg) * in_.ldiff->dist / mm_per_pixel_;
    const int32_t cap = std::max(res, std::min(in_.mask.nrow, in_.mask.ncol) / 4);
    return std::clamp(static_cast<int32_t>(std::ceil(move)), res, cap);
  }

  mask_overlap_score score(const vorx::mat3f& u, int32_t bin) {
    const grid& g = grid_for(bin);
    ++stamp_id_;
    const vorx::mat3f m = lab(u);
    const laue_diffractometer_type& ld = *in_.ldiff;
    mask_overlap_score out;
    for (const orient_tables::row* r : rows_) {
      const vorx::vec3f q = m * r->h;
      if (!(q[1] < 0.0f)) continue;
      const float qn = std::sqrt(vorx::dot(q, q));
      // Most rows of a small detector point elsewhere.
      if (vorx::dot(q, cone_.axis) < cone_.cos_half * qn) continue;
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
      ++out.calculated;
      out.on_peaks += g.obs[at];
    }
    if (out.calculated > 0)
      out.score = static_cast<float>(out.on_peaks) / std::sqrt(static_cast<float>(out.calculated));
    return out;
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
    if (in_.distortion.in_force) {
      // The calculated spots stand where the ideal detector puts them: so
      // must the marked pixels they are compared with.
      for (const std::array<float, 2>& p : ideal_marks()) {
        const auto bx = static_cast<int32_t>((p[0] - 0.5f) / static_cast<float>(bin));
        const auto bz = static_cast<int32_t>((p[1] - 0.5f) / static_cast<float>(bin));
        if (!(p[0] >= 0.5f && p[1] >= 0.5f) || bx >= g.nbx || bz >= g.nbz) continue;
        g.obs[static_cast<std::size_t>(bz) + static_cast<std::size_t>(g.nbz) * static_cast<std::size_t>(bx)] = 1;
      }
    } else {
      for (int32_t x = 1; x <= in_.mask.ncol; ++x) {
        const int8_t* col = in_.mask.col(x);
        const std::size_t bx = static_cast<std::size_t>((x - 1) / bin) * static_cast<std::size_t>(g.nbz);
        for (int32_t z = 1; z <= in_.mask.nrow; ++z)
          if (is_peak_mark(col[z - 1])) g.obs[bx + static_cast<std::size_t>((z - 1) / bin)] = 1;
      }
    }
    if (stamp_.size() < g.obs.size()) stamp_.assign(g.obs.size(), 0);
    grids_.push_back(std::move(g));
    return grids_.back();
  }

  // The marked pixels at the pixel positions (column, row) where the ideal
  // detector would have them, found once: the Chebyshev shift undone once
  // per column and per row (it moves x by x alone and z by z alone), the
  // other terms per pixel.
  const std::vector<std::array<float, 2>>& ideal_marks() {
    if (marks_done_) return marks_;
    marks_done_ = true;
    const laue_diffractometer_type& ld = *in_.ldiff;
    const cmask_i8& m = in_.mask;
    std::vector<float> col_mm(static_cast<std::size_t>(m.ncol)), row_mm(static_cast<std::size_t>(m.nrow));
    for (int32_t k = 1; k <= std::max(m.ncol, m.nrow); ++k) {
      std::array<float, 2> xz{};
      pix_to_mil(ld, static_cast<float>(k), static_cast<float>(k), xz[0], xz[1]);
      undo_chebychev_shift(ld, in_.distortion, xz);
      if (k <= m.ncol) col_mm[static_cast<std::size_t>(k - 1)] = xz[0];
      if (k <= m.nrow) row_mm[static_cast<std::size_t>(k - 1)] = xz[1];
    }
    for (int32_t x = 1; x <= m.ncol; ++x) {
      const int8_t* col = m.col(x);
      for (int32_t z = 1; z <= m.nrow; ++z) {
        if (!is_peak_mark(col[z - 1])) continue;
        std::array<float, 2> xz{col_mm[static_cast<std::size_t>(x - 1)], row_mm[static_cast<std::size_t>(z - 1)]};
        if (!undo_mosflm(ld, in_.distortion, xz)) continue;
        float px = 0.0f, pz = 0.0f;
        mil_to_pix(ld, xz[0], xz[1], px, pz);
        marks_.push_back({px, pz});
      }
    }
    return marks_;
  }

  const orient_mask_input& in_;
  laue_spot_setup setup_;
  vorx::mat3f b_{};
  vorx::mat3f setting_ = vorx::mat3f::identity();
  bool strict_ = true;
  float mm_per_pixel_ = 1.0f;
  detector_cone cone_;
  orient_tables tables_;
  std::vector<const orient_tables::row*> rows_;
  std::vector<grid> grids_;
  std::vector<std::array<float, 2>> marks_;
  bool marks_done_ = false;
  std::vector<uint32_t> stamp_;
  uint32_t stamp_id_ = 0;
};

// The order of a region of the mask among those of equal strength: its
// place in the scan with its bits reversed, so that a share of them taken
// from the front spreads over the whole image (the scan runs column after
// column).
uint32_t spread_rank(uint32_t k) {
  uint32_t r = 0;
  for (int b = 0; b < 32; ++b) r |= ((k >> b) & 1u) << (31 - b);
  return r;
}

// The peaks of the mask: its regions of marked pixels (touching at edges
// or corners) as spots at their centroids; with the image's counts, at the
// centroid of the counts about the region. The strongest first (the counts
// above their least about the region, else the region's size), at most
// max_peaks of them; left_out says how many more the mask holds.
laue_ref_list_type mask_peaks(const orient_mask_input& in, int32_t& left_out) {
  const cmask_i8& m = in.mask;
  const bool weighted = !in.counts.empty() && in.counts.same_shape(m);
  struct region {
    double sx = 0.0, sz = 0.0;
    double weight = 0.0;
    int32_t size = 0;
    uint32_t rank = 0;
  };
  std::vector<region> regions;
  std::vector<uint8_t> seen(m.size(), 0);
  std::vector<std::pair<int32_t, int32_t>> stack, pixels;
  const auto at = [&m](int32_t z, int32_t x) {
    return static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(m.nrow) * static_cast<std::size_t>(x - 1);
  };
  for (int32_t x = 1; x <= m.ncol; ++x)
    for (int32_t z = 1; z <= m.nrow; ++z) {
      if (seen[at(z, x)] || !is_peak_mark(m.at(z, x))) continue;
      seen[at(z, x)] = 1;
      stack.assign(1, {z, x});
      pixels.clear();
      while (!stack.empty()) {
        const auto [pz, px] = stack.back();
        stack.pop_back();
        pixels.push_back({pz, px});
        for (int32_t dz = -1; dz <= 1; ++dz)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t qz = pz + dz, qx = px + dx;
            if (!m.inside(qz, qx) || seen[at(qz, qx)] || !is_peak_mark(m.at(qz, qx))) continue;
            seen[at(qz, qx)] = 1;
            stack.push_back({qz, qx});
          }
      }
      region r;
      r.size = static_cast<int32_t>(pixels.size());
      double sum = 0.0;
      if (weighted) {
        // The counts about the region, its box and two pixels beyond (a peak
        // search may mark one pixel of a spot), above their least.
        int32_t z0 = pixels.front().first, z1 = z0, x0 = pixels.front().second, x1 = x0;
        for (const auto& [pz, px] : pixels) {
          z0 = std::min(z0, pz);
          z1 = std::max(z1, pz);
          x0 = std::min(x0, px);
          x1 = std::max(x1, px);
        }
        z0 = std::max(z0 - centre_reach, 1);
        x0 = std::max(x0 - centre_reach, 1);
        z1 = std::min(z1 + centre_reach, m.nrow);
        x1 = std::min(x1 + centre_reach, m.ncol);
        double least = in.counts.at(z0, x0);
        for (int32_t px = x0; px <= x1; ++px)
          for (int32_t pz = z0; pz <= z1; ++pz) least = std::min(least, static_cast<double>(in.counts.at(pz, px)));
        for (int32_t px = x0; px <= x1; ++px)
          for (int32_t pz = z0; pz <= z1; ++pz) {
            const double w = static_cast<double>(in.counts.at(pz, px)) - least;
            r.sx += w * px;
            r.sz += w * pz;
            sum += w;
          }
      }
      if (!(sum > 0.0)) {
        r.sx = r.sz = 0.0;
        for (const auto& [pz, px] : pixels) {
          r.sx += px;
          r.sz += pz;
        }
        sum = r.size;
      }
      r.sx /= sum;
      r.sz /= sum;
      r.weight = sum;
      r.rank = spread_rank(static_cast<uint32_t>(regions.size()));
      regions.push_back(r);
    }
  std::sort(regions.begin(), regions.end(), [](const region& a, const region& b) {
    return a.weight > b.weight || (a.weight == b.weight && a.rank < b.rank);
  });
  left_out = regions.size() > max_peaks ? static_cast<int32_t>(regions.size() - max_peaks) : 0;
  if (regions.size() > max_peaks) regions.resize(max_peaks);
  laue_ref_list_type spots;
  allocate_laue_ref_list(spots, static_cast<int32_t>(regions.size()));
  for (std::size_t k = 0; k < regions.size(); ++k) {
    laue_ref_type& s = spots.reflections[k];
    ideal_spot_at_pixel(*in.ldiff, in.distortion, static_cast<float>(regions[k].sx), static_cast<float>(regions[k].sz), s);
    s.int_obs = static_cast<float>(regions[k].weight);
  }
  return spots;
}

// The directions of the crystal's frame the laboratory x axis can take,
// one of each set of copies under the Laue class, with a margin: U and U g
// (g of the Laue class, in the crystal's Cartesian frame) are one
// orientation, and the x axis lies along d = U^T x in the one and along
// g^T d in the other. A scan over every orientation needs the cells of
// one d of each set only: those for which c . d is the largest of its
// copies' (c a direction of no symmetry), within the margin, so that the
// cell nearest the truth's copy on that side is kept. A crystal of a Laue
// class of k rotations is scanned in a k-th of the cells.
class laue_region {
 public:
  laue_region(const orient_tables& t, float margin_rad) : eps_(2.0f * margin_rad) {
    const vorx::vec3f c = unit_of(vorx::vec3f{{0.2171f, 0.5193f, 0.8264f}});
    c_ = c;
    const vorx::mat3f b_inv = vorx::invert_sp(t.b);
    for (const vorx::mat3f& r : t.laue_rotations) {
      const vorx::vec3f gc = t.b * transpose(r) * b_inv * c;
      // The identity's copy is c itself.
      if (vorx::dot(gc - c, gc - c) > 1.0e-8f) copies_.push_back(gc);
    }
  }
  bool holds(const vorx::vec3f& d) const {
    const float own = vorx::dot(c_, d);
    for (const vorx::vec3f& gc : copies_)
      if (vorx::dot(gc, d) > own + eps_) return false;
    return true;
  }

 private:
  static vorx::vec3f unit_of(const vorx::vec3f& v) { return v / std::sqrt(vorx::dot(v, v)); }
  vorx::vec3f c_{};
  std::vector<vorx::vec3f> copies_;
  float eps_ = 0.0f;
};

// One axis of the grid: from, span and step (degrees), and its count of
// angles; a whole turn is counted round, its last angle the first.
struct axis_grid {
  float from = 0.0f, span = 0.0f, step = 1.0f;
  int32_t n = 1;
  bool round = false;
  float angle(int32_t i) const { return from + static_cast<float>(i) * step; }
};

axis_grid axis_of(const std::array<int32_t, 10>& orn, int i) {
  axis_grid a;
  float f = static_cast<float>(orn[static_cast<std::size_t>(3 * i)]);
  float t = static_cast<float>(orn[static_cast<std::size_t>(3 * i + 1)]);
  if (t < f) std::swap(f, t);
  a.from = f;
  a.span = t - f;
  a.step = static_cast<float>(std::max(orn[static_cast<std::size_t>(3 * i + 2)], 1));
  a.round = a.span + a.step > 360.0f - 1.0e-3f;
  a.n = a.round ? std::max(1, static_cast<int32_t>(std::lround(360.0f / a.step)))
                : static_cast<int32_t>(std::floor(a.span / a.step + 1.0e-4f)) + 1;
  return a;
}

// The grid of half the steps over the same ranges.
axis_grid halved(const axis_grid& a) {
  axis_grid h = a;
  h.step = 0.5f * a.step;
  h.n = a.round ? 2 * a.n : 2 * (a.n - 1) + 1;
  return h;
}

// The count of orientations tried, shown in the progress window now and
// then, and the window asked whether to stop.
class search_progress {
 public:
  explicit search_progress(progress_reporter* reporter) : reporter_(reporter), poll_(reporter) {}
  bool stop(int64_t more = 1) {
    const int64_t before = tried_;
    tried_ += more;
    if (reporter_ && tried_ / 100000 != before / 100000)
      reporter_->progresschangesub("Orientations tried: " + std::to_string(tried_));
    return poll_.poll();
  }
  int64_t tried() const { return tried_; }

 private:
  progress_reporter* reporter_;
  progress_poll poll_;
  int64_t tried_ = 0;
};

// A cell of the grid with its votes.
struct cell_votes {
  vorx::vec3f a{};
  int32_t votes = 0;
};

// The votes of the grid: for every (y, z), the x bin of most turns that
// bring a row onto a peak; the best cells (at most keep of them), two
// within two steps of each other counted once. The first peak_cap peaks
// and the row_cap shortest rows vote.
class turn_votes {
 public:
  turn_votes(const mask_overlap& overlap, const laue_diffractometer_type& ld, const laue_ref_list_type& peaks,
             const axis_grid (&grid)[3], bool strict, std::size_t row_cap, std::size_t peak_cap, std::size_t keep)
      : grid_(grid), tables_(overlap.tables()),
        apart_(2.0f * std::max({grid[0].step, grid[1].step, grid[2].step})), keep_(keep) {
    const vorx::mat3f unturn = transpose(overlap.setting());
    // The peaks in the frame of the goniometer zero, by their x component.
    const int32_t voting = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(peaks.count, 0)), peak_cap));
    for (int32_t k = 1; k <= voting; ++k) {
      const vorx::vec3f& v = peaks.reflection(k).scattering_vector;
      const float vn = std::sqrt(vorx::dot(v, v));
      if (!(vn > 0.0f)) continue;
      const vorx::vec3f d = unturn * (v / vn);
      peak_.push_back({d[0], std::atan2(d[2], d[1]), -v[1] / vn, 0.0f});
    }
    std::stable_sort(peak_.begin(), peak_.end(), [](const peak& a, const peak& b) { return a.x < b.x; });
    // The shortest rows vote (the bright spots are theirs), in the
    // crystal's frame before U, one array per component.
    std::vector<const orient_tables::row*> voting_rows(overlap.rows().begin(), overlap.rows().end());
    std::stable_sort(voting_rows.begin(), voting_rows.end(),
                     [](const orient_tables::row* a, const orient_tables::row* b) { return a->d1 > b->d1; });
    if (voting_rows.size() > row_cap) voting_rows.resize(row_cap);
    for (const orient_tables::row* r : voting_rows) {
      rx_.push_back(r->dir[0]);
      ry_.push_back(r->dir[1]);
      rz_.push_back(r->dir[2]);
    }
    const std::size_t nrow = rx_.size();
    // The kernels read a whole vector past the last row.
    for (std::vector<float>* v : {&rx_, &ry_, &rz_}) v->resize(nrow + 16, 0.0f);
    // Which row can light which peak, peak by peak: a harmonic in the band
    // at its angle.
    lights_.assign(nrow * peak_.size(), 1);
    if (strict)
      for (std::size_t j = 0; j < peak_.size(); ++j)
        for (std::size_t i = 0; i < nrow; ++i)
          lights_[j * nrow + i] =
              (voting_rows[i]->harmonics & harmonics_in_band(ld, voting_rows[i]->d1, peak_[j].sin_t)) != 0u;
    // Rx(turn) takes y towards z or towards -z.
    const vorx::vec3f y_turned = u_of(vorx::vec3f{{90.0f, 0.0f, 0.0f}}) * vorx::vec3f{{0.0f, 1.0f, 0.0f}};
    sense_ = y_turned[2] >= 0.0f ? 1.0f : -1.0f;
    // A cell is at most half a step from the truth in y and z: its rows
    // are that far off.
    tol_ = static_cast<float>(0.75 * std::max(grid[1].step, grid[2].step) / deg);
    tol_x_ = std::sin(tol_);
    votes_.assign(static_cast<std::size_t>(grid[0].n), 0);
    // Over a whole turn the turns count in bins from the start of the x
    // range: the bins of each azimuth, its sense and the start taken in.
    const axis_grid& gx = grid[0];
    const float per_rad = static_cast<float>(sense_ * deg / gx.step);
    const auto turn_bins = static_cast<float>(gx.n);
    for (peak& pk : peak_) {
      float b = pk.phi * per_rad - gx.from / gx.step;
      b = std::fmod(b, turn_bins);
      pk.phi_bins = b < 0.0f ? b + turn_bins : b;
      px_.push_back(pk.x);
      pb_.push_back(pk.phi_bins);
    }
    // Only a row whose x lies within the tolerance of a peak's can meet
    // it: those of the x range of the peaks, sorted into buckets of a
    // quarter of the tolerance, so that the rows (or peaks) near an x are
    // those of the buckets about it with little to spare.
    turn_rows_args& rows = args_.rows;
    rows.rx = rx_.data();
    rows.ry = ry_.data();
    rows.rz = rz_.data();
    rows.n = static_cast<int32_t>(nrow);
    rows.x_lo = peak_.empty() ? -1.0f : peak_.front().x - tol_x_;
    rows.x_hi = peak_.empty() ? 1.0f : peak_.back().x + tol_x_;
    rows.min_radius2 = min_radius * min_radius;
    rows.half_scale = static_cast<float>(tol_ * deg / gx.step);
    args_.px = px_.data();
    args_.pb = pb_.data();
    args_.n_peaks = static_cast<int32_t>(peak_.size());
    args_.lights = lights_.data();
    args_.tol_x = tol_x_;
    args_.bins_per_rad = per_rad;
    args_.bins = gx.n;
    // The widest half width of a vote (bins), at min_radius, and two more.
    const int32_t margin = static_cast<int32_t>(std::ceil(tol_ * deg / min_radius / gx.step)) + 2;
    // A peak's turn less a row's lies within half a turn before and one and
    // a half after the start: the line of bins holds two turns, the margins
    // and the end of the widest vote.
    args_.line_start = (gx.n + 1) / 2 + margin;
    args_.line_bins = 2 * gx.n + 2 * margin + 4;
    args_.bucket_width = 0.25f * tol_x_;
    args_.buckets = std::clamp(static_cast<int32_t>(std::ceil((rows.x_hi - rows.x_lo) / args_.bucket_width)) + 1, 1, 1 << 16);
    turn_votes_work_for(args_, work_);
    // The peaks by their buckets, for a part of a turn.
    peak_start_.assign(static_cast<std::size_t>(args_.buckets) + 1, 0);
    for (const peak& pk : peak_) ++peak_start_[static_cast<std::size_t>(bucket(pk.x)) + 1];
    for (std::size_t k = 1; k < peak_start_.size(); ++k) peak_start_[k] += peak_start_[k - 1];
  }

  std::size_t peaks() const { return peak_.size(); }
  std::size_t rows() const { return static_cast<std::size_t>(args_.rows.n); }

  // The cell of (y, z) with most votes, w = U(0, y, z); its votes.
  cell_votes at(float ay, float az, const vorx::mat3f& w) {
    // U = Rx(x) W: the turn about x of the rows under W.
    const axis_grid& gx = grid_[0];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) args_.rows.w[3 * i + j] = w(i, j);
    if (gx.round) {
      kernels_.whole_turn_votes(args_, work_, votes_.data());
    } else {
      vote_part_turn();
    }
    const auto best = std::max_element(votes_.begin(), votes_.end());
    return {vorx::vec3f{{gx.angle(static_cast<int32_t>(best - votes_.begin())), ay, az}}, *best};
  }

  // Keeps the cell among the best; a cell within two steps of a kept one,
  // or of its copies under the Laue class (the same pattern), is that one.
  void keep(const cell_votes& c, std::vector<cell_votes>& best) const {
    if (c.votes <= 0) return;
    if (best.size() >= keep_ && c.votes <= best.back().votes) return;
    const vorx::mat3f ub = u_of(c.a) * tables_.b;
    for (cell_votes& e : best) {
      if (laue_misorientation(tables_, u_of(e.a) * tables_.b, ub) > apart_) continue;
      if (c.votes > e.votes) e = c;
      std::stable_sort(best.begin(), best.end(), [](const cell_votes& p, const cell_votes& q) { return p.votes > q.votes; });
      return;
    }
    best.push_back(c);
    std::stable_sort(best.begin(), best.end(), [](const cell_votes& p, const cell_votes& q) { return p.votes > q.votes; });
    if (best.size() > keep_) best.resize(keep_);
  }

 private:
  struct peak {
    float x, phi, sin_t;
    float phi_bins;  // sense phi less the start of the x range, in bins of the x step, in [0, n)
  };

  int32_t bucket(float x) const {
    return std::clamp(static_cast<int32_t>((x - args_.rows.x_lo) * (1.0f / args_.bucket_width)), 0, args_.buckets - 1);
  }

  // Part of a turn: the rows that can meet a peak, each vote within the x
  // range bin by bin.
  void vote_part_turn() {
    std::fill(votes_.begin(), votes_.end(), 0);
    kernels_.turn_rows(args_.rows, {work_.can.data(), work_.vx.data(), work_.phi.data(), work_.half.data()});
    const axis_grid& gx = grid_[0];
    const std::size_t nrow = static_cast<std::size_t>(args_.rows.n);
    for (std::size_t k = 0; k < work_.can.size(); ++k)
      for (uint32_t bits = work_.can[k]; bits != 0u; bits &= bits - 1u) {
        const std::size_t i = 32 * k + static_cast<std::size_t>(std::countr_zero(bits));
        const float vx = work_.vx[i], phi = work_.phi[i], half = work_.half[i];
        const uint32_t lo = peak_start_[static_cast<std::size_t>(bucket(vx - tol_x_))];
        const uint32_t hi = peak_start_[static_cast<std::size_t>(bucket(vx + tol_x_)) + 1];
        for (uint32_t j = lo; j < hi; ++j) {
          const peak& pk = peak_[j];
          if (!(std::fabs(pk.x - vx) <= tol_x_) || !lights_[j * nrow + i]) continue;
          // Both azimuths lie in [-pi, pi]: the turn within two whole turns,
          // brought into one.
          float t = static_cast<float>(sense_ * (pk.phi - phi) * deg) - gx.from;
          while (t < 0.0f) t += 360.0f;
          while (t >= 360.0f) t -= 360.0f;
          if (t > gx.span + half * gx.step) continue;
          const float c = t / gx.step;
          auto first = static_cast<int32_t>(std::ceil(c - half)), last = static_cast<int32_t>(std::floor(c + half));
          if (first > last) first = last = static_cast<int32_t>(std::lround(c));
          for (int32_t b = std::max(first, 0); b <= std::min(last, gx.n - 1); ++b) ++votes_[static_cast<std::size_t>(b)];
        }
      }
  }

  const axis_grid (&grid_)[3];
  const orient_tables& tables_;
  float apart_ = 2.0f;  // degrees
  std::size_t keep_ = kept;
  const turn_vote_kernels& kernels_ = turn_vote_kernels_for_machine();
  std::vector<peak> peak_;
  std::vector<float> px_, pb_;
  std::vector<uint32_t> peak_start_;
  std::vector<float> rx_, ry_, rz_;
  std::vector<uint8_t> lights_;
  turn_votes_args args_;
  turn_votes_work work_;
  std::vector<int32_t> votes_;
  float sense_ = 1.0f;
  float tol_ = 0.0f, tol_x_ = 0.0f;
};

// The angles of U from its laboratory matrix on the image.
vorx::vec3f u_angles_of(const vorx::mat3f& lab, const mask_overlap& overlap, const vorx::cell_type& cell) {
  const vorx::mat3f u = transpose(overlap.setting()) * lab * cell.BL_Minv;
  vorx::vec3f a{};
  get_phi_xyz(u, a[0], a[1], a[2], "D");
  for (float& v : a) v = into_360(v);
  return a;
}

// Climbs the overlap from U with halved steps, down to finest: at each
// step U turned about the 26 directions to the neighbours of a cube's
// centre (turns about fixed axes, which angle steps near y = 90 are not),
// as long as a turn overlaps better.
vorx::mat3f climb(mask_overlap& overlap, vorx::mat3f u, float step, int32_t res, float finest,
                  search_progress& progress, bool& stopped) {
  while (step > finest) {
    step = std::max(0.5f * step, finest);
    const int32_t bin = overlap.bin_for_step(step, res);
    float best_score = overlap.score(u, bin).score;
    for (int moves = 0; moves < 3; ++moves) {
      vorx::mat3f best = u;
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
          for (int k = -1; k <= 1; ++k) {
            if (i == 0 && j == 0 && k == 0) continue;
            if ((stopped = progress.stop())) return u;
            const vorx::vec3f axis{{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)}};
            vorx::mat3f b = u;
            rotate_around_a_vector(axis, static_cast<float>(step / deg) * std::sqrt(vorx::dot(axis, axis)), b);
            const float sc = overlap.score(b, bin).score;
            if (sc > best_score) {
              best_score = sc;
              best = b;
            }
          }
      if (best == u) break;
      u = best;
    }
  }
  return u;
}

// The starts (U) climbed on the overlap from step, then judged on the
// peaks of the mask into out (the count of orientations tried taken from
// the progress, over every level gone through).
void finish(mask_overlap& overlap, const laue_ref_list_type& peaks, const std::vector<vorx::mat3f>& starts, float step,
            int32_t res, const indexing_conditions_type& cond, const orient_mask_input& in, search_progress& progress,
            mask_orientation_result& out) {
  const float finest = std::min(
      0.25f * step,
      static_cast<float>(deg * 0.25 * static_cast<double>(res) * overlap.mm_per_pixel() / std::max(in.ldiff->dist, 1.0f)));
  std::vector<vorx::mat3f> labs;
  for (const vorx::mat3f& u0 : starts) {
    bool stopped = false;
    const vorx::mat3f u = climb(overlap, u0, step, res, finest, progress, stopped);
    if (stopped) {
      out.stopped = true;
      out.message = orient_search_stopped;
      return;
    }
    labs.push_back(overlap.lab(u));
  }
  out.tried = progress.tried();
  const orientation_found f = judge_orientations(overlap.tables(), *in.ldiff, peaks, cond, labs, out.tried);
  out.indexed = f.indexed;
  out.runner_up = f.runner_up;
  out.rms = f.rms;
  out.chance = f.chance;
  out.too_few = f.too_few;
  out.doubtful = f.doubtful;
  if (f.solutions.nsol > 0) {
    out.u_angles = u_angles_of(f.solutions.ranked(1).ub.m, overlap, *in.cell);
    out.overlap = overlap.score(u_of(out.u_angles), res);
  }
  out.found = f.supported && f.solutions.nsol > 0;
  if (out.found) out.note = f.note;
  out.message = out.found ? std::string() : f.message.empty() ? std::string(" No orientation found on the mask") : f.message;
}

// What a search may change to find a clearly supported orientation: its
// own conditions, and how it could try fewer orientations.
struct search_changes {
  std::string own;
  std::string fewer_tries;
};

// A value with one decimal, without padding.
std::string one_decimal(float v) {
  const std::string s = vorx::write_f(v, 16, 1);
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// What to change, by why nothing was clearly supported: for two
// orientations in doubt the message already says what would settle it,
// too few peaks need more peaks or less room for chance, anything else the
// conditions.
std::string what_to_change(const mask_orientation_result& r, const indexing_conditions_type& cond,
                           const search_changes& changes) {
  const std::string conditions = " in the conditions of \"Angle comparisons of Obs-Calc peaks\"";
  const std::string tolerance = "take a smaller distance tolerance (now " + one_decimal(cond.dmmtol) + " mm)";
  if (r.doubtful) return {};
  if (r.too_few)
    return "; find more peaks (a lower threshold of the peak search)" + changes.fewer_tries + " or " + tolerance +
           conditions + ", so that chance indexes fewer of them";
  return "; " + changes.own + ", raise the maximum Miller index (now " + std::to_string(cond.maxind) + ")" +
         (cond.strict ? ", allow relaxed conditions" : "") + " or " + tolerance + conditions +
         ", or check the cell, the instrument and the peaks";
}

// How closely a result fits the peaks of the mask: the squared distances
// of those it indexes and the tolerance's square for each other one (mm^2),
// as the judge ranks its solutions.
double misfit(const mask_orientation_result& r, const indexing_conditions_type& cond) {
  return static_cast<double>(r.indexed) * r.rms * r.rms +
         static_cast<double>(r.peaks - r.indexed) * cond.dmmtol * cond.dmmtol;
}

// What a search through the levels came to: the result, the last level
// gone through, and whether the result stands as it is (found, stopped, or
// a level that could not be searched) or is a refusal whose message still
// needs what was tried and what to change.
struct levels_outcome {
  mask_orientation_result r;
  int32_t reached = 0;
  bool settled = false;
};

// The levels of rows (level_maxind) a search goes through, from 0 up to
// the first whose result is clearly supported; search(overlap, out) fills
// out for one level, given its tables (false: stop now, out says why); a
// level without tables stops with their message. Each level's result
// starts with the peaks and final step of `start`. More rows cannot help
// two orientations in doubt or too few peaks. Without a clearly supported
// result, the level that fits the peaks closest (misfit), with its own
// message: the counts the box shows are those its text names.
template <class search_fn>
levels_outcome through_levels(const indexing_conditions_type& cond, const orient_mask_input& in,
                              const mask_orientation_result& start, search_fn&& search) {
  levels_outcome out;
  for (int32_t level = 0; level <= widest_level && level_maxind(cond, level) <= max_maxind; ++level) {
    mask_orientation_result r;
    r.peaks = start.peaks;
    r.left_out = start.left_out;
    r.final_step = start.final_step;
    mask_overlap overlap(in, cond, level);
    if (!overlap.tables().ok) {
      r.message = overlap.tables().message;
      return {r, level, true};
    }
    if (!search(overlap, r) || r.stopped) return {r, level, true};
    if (r.found) {
      if (level > 0)
        r.widened = " Found with the rows by length, up to that of index " + std::to_string(level_maxind(cond, level)) +
                    " on the longest reciprocal axis (the conditions ask for indices up to " +
                    std::to_string(cond.maxind) + ")";
      return {r, level, true};
    }
    if (level == 0 || misfit(r, cond) < misfit(out.r, cond)) out.r = r;
    out.reached = level;
    if (r.too_few || r.doubtful) break;
  }
  return out;
}

// The rows the levels up to reached took beyond those of the conditions.
std::string rows_by_length(const indexing_conditions_type& cond, int32_t reached) {
  return reached > 0 ? "the rows by length, up to that of index " + std::to_string(level_maxind(cond, reached)) +
                           " on the longest reciprocal axis"
                     : std::string();
}

// The program's interface to a result: ok, and the angles when found.
void give_angles(const mask_orientation_result& r, float& a_x, float& a_y, float& a_z, bool& ok) {
  ok = r.found;
  if (!ok) return;
  a_x = r.u_angles[0];
  a_y = r.u_angles[1];
  a_z = r.u_angles[2];
}

}  // namespace

mask_overlap_score mask_overlap_of(const indexing_conditions_type& cond, int32_t resolution,
                                   const orient_mask_input& in, const vorx::vec3f& u_angles) {
  if (!usable(in)) return {};
  mask_overlap overlap(in, cond);
  return overlap.score(u_of(u_angles), std::max(resolution, min_resolution));
}

mask_orientation_result orient_on_mask(const indexing_conditions_type& cond, std::array<int32_t, 10>& orn,
                                       const orient_mask_input& in) {
  mask_orientation_result out;
  if (orn[9] < min_resolution) orn[9] = min_resolution;
  if (!usable(in)) {
    out.message = " The mask search needs the cell, the space group, the instrument and a peak mask";
    return out;
  }
  const int32_t res = orn[9];
  const laue_ref_list_type peaks = mask_peaks(in, out.left_out);
  out.peaks = peaks.count;
  if (peaks.count < 3) {
    out.message = " The mask holds " + std::to_string(peaks.count) + " peaks: at least three are needed";
    return out;
  }
  const axis_grid grid[3] = {axis_of(orn, 0), axis_of(orn, 1), axis_of(orn, 2)};
  out.final_step = std::max({grid[0].step, grid[1].step, grid[2].step});
  const bool whole = grid[0].round && grid[1].round && grid[2].round;
  search_changes changes;
  changes.own = std::string(whole ? "the ranges took every orientation" : "widen the angle ranges") +
                (out.final_step > 1.0f ? ", take steps of 1 degree" : "");
  changes.fewer_tries = ", scan narrower ranges about a start known to be near (\"Take as starting point the current "
                        "orientation\")";
  // (x, y, z) and (x + 180, 180 - y, z + 180) are one orientation: over
  // whole turns whose steps divide 180, y from 90 to 270 adds none.
  const auto halves = [](const axis_grid& g) {
    const float n = 180.0f / g.step;
    return g.round && std::fabs(n - std::round(n)) < 1.0e-4f;
  };
  const bool twice = halves(grid[0]) && halves(grid[1]) && halves(grid[2]);
  search_progress progress(in.progress);

  // The grid is voted on by the shortest rows of the widest level (a long
  // axis puts the strongest spots on rows of high index along it, the
  // shortest rows all the same); each level then climbs and judges the
  // best cells with its own rows. First a quick vote: the vote_peaks
  // strongest peaks, the rows_cap shortest rows, the grid of the steps
  // asked for and its kept best cells, which finds a crystal whose strong
  // spots lie on short rows. When that finds nothing clearly supported, a
  // thorough one: every peak, every row of the widest level and more of
  // the shortest rows beyond it when the peaks ask for them, on a grid of
  // half the steps where the work allows, and its kept_thorough best
  // cells. Its cells lie half as
  // far from any orientation and the tolerance of its votes shrinks with
  // them, so that chance's votes fall while a crystal's stay: a grain that
  // holds a third of the peaks, whose spots lie on rows of every length (a
  // second grain beside it, or a crystal whose bright spots are not its
  // short rows), stands among its best cells.
  const double share = detector_share(*in.ldiff);
  const std::size_t rows_cap =
      share * static_cast<double>(vote_rows) >= vote_landing || !(share > 0.0)
          ? vote_rows
          : static_cast<std::size_t>(std::min(std::ceil(vote_landing / share), 1.0e7));
  struct vote_pass {
    axis_grid grid[3];
    std::size_t peak_cap, row_cap, keep;
    bool deep;    // rows beyond the widest level's when it holds fewer than row_cap
    bool halves;  // on a grid of half the steps
    std::size_t peaks = 0, rows = 0, rows_all = 0;  // what voted
    std::size_t visited = 0, cells = 0;             // the cells voted on, and those climbed
    int32_t level = 0;  // of the rows voting (level_maxind)
    bool ran = false;
  };
  vote_pass quick{{grid[0], grid[1], grid[2]}, vote_peaks, rows_cap, kept, false, false};
  vote_pass thorough{{grid[0], grid[1], grid[2]}, max_peaks, rows_cap, kept_thorough, true, false};
  // The thorough vote's grid and rows, from the cells the quick one went
  // through.
  const auto plan_thorough = [&] {
    const double landing = share > 0.0 ? thorough_landing * static_cast<double>(peaks.count) / share : 1.0e7;
    const std::size_t wanted =
        std::clamp(static_cast<std::size_t>(std::min(std::ceil(landing), 1.0e7)), rows_cap, std::max(rows_cap, thorough_rows));
    const double cells = std::max(static_cast<double>(quick.visited), 1.0);
    const std::size_t every = quick.rows_all, rows = std::max(wanted, every);
    thorough.halves = 4.0 * cells * static_cast<double>(rows) <= thorough_work;
    const auto affordable = static_cast<std::size_t>(std::min(thorough_work / cells, 1.0e7));
    thorough.row_cap = thorough.halves ? rows : std::max(every, std::min(wanted, affordable));
    if (thorough.halves)
      for (int i = 0; i < 3; ++i) thorough.grid[i] = halved(grid[i]);
  };
  // The rows that vote: the shortest of a level's rows by length, the
  // widest level's, or for more of them one deep enough to hold as many
  // (the count of rows grows as the cube of their length).
  std::optional<mask_overlap> widest;
  std::unique_ptr<mask_overlap> deeper;
  int32_t widest_at = widest_level;
  const auto voters_for = [&](vote_pass& pass) -> const mask_overlap& {
    if (!widest) {
      widest.emplace(in, cond, widest_level);
      // Rows by length beyond what the tables take: those of the conditions.
      if (!widest->tables().ok) {
        widest.emplace(in, cond, 0);
        widest_at = 0;
      }
    }
    pass.level = widest_at;
    const std::size_t have = widest->rows().size();
    if (!pass.deep || pass.row_cap <= have || have == 0 || !widest->tables().ok) return *widest;
    // The level that holds as many rows, were they all within the
    // resolution and the band; one more when that one falls short. Rows
    // beyond what the instrument can reach add none, however long.
    const double grow = std::cbrt(static_cast<double>(pass.row_cap) / static_cast<double>(have));
    int32_t level = static_cast<int32_t>(std::ceil(static_cast<double>(level_maxind(cond, widest_at)) * grow)) - cond.maxind;
    std::size_t had = have;
    for (int attempt = 0; attempt < 2 && level > pass.level; ++attempt) {
      level = std::min(level, max_maxind - cond.maxind);
      auto next = std::make_unique<mask_overlap>(in, cond, level);
      if (!next->tables().ok || next->rows().size() <= had) break;
      had = next->rows().size();
      deeper = std::move(next);
      pass.level = level;
      if (had >= pass.row_cap) break;
      level = std::min(level + std::max(1, level / 2), max_maxind - cond.maxind);
    }
    return deeper ? *deeper : *widest;
  };
  std::vector<cell_votes> best;
  const auto vote = [&](vote_pass& pass, mask_orientation_result& r) {
    pass.ran = true;
    best.clear();
    const mask_overlap& voters = voters_for(pass);
    const axis_grid(&g)[3] = pass.grid;
    turn_votes votes(voters, *in.ldiff, peaks, g, cond.strict, pass.row_cap, pass.peak_cap, pass.keep);
    pass.peaks = votes.peaks();
    pass.rows = votes.rows();
    pass.rows_all = voters.rows().size();
    // Over every orientation, one copy of each under the Laue class.
    const laue_region region(voters.tables(), static_cast<float>(1.5 * std::max(g[1].step, g[2].step) / deg));
    for (int32_t j = 0; j < g[1].n; ++j) {
      const float ay = into_360(g[1].angle(j));
      if (twice && ay > 90.0f && ay < 270.0f) continue;
      // The x axis lies at the latitude y of the crystal's frame, and a
      // step of z moves it by cos(y) steps: over whole turns cells spread
      // evenly along that latitude, a step apart, give every orientation
      // (the votes of x take the turns about the axis); otherwise every
      // cell of the grid.
      const float shrink = std::fabs(std::cos(static_cast<float>(ay / deg)));
      const int32_t cells =
          whole ? std::clamp(static_cast<int32_t>(std::ceil(static_cast<float>(g[2].n) * shrink - 1.0e-4f)), 1, g[2].n)
                : g[2].n;
      const float dz = whole ? 360.0f / static_cast<float>(cells) : g[2].step;
      for (int32_t k = 0; k < cells; ++k) {
        const float az = g[2].from + static_cast<float>(k) * dz;
        const vorx::mat3f w = u_of(vorx::vec3f{{0.0f, g[1].angle(j), az}});
        if (whole && !region.holds(vorx::vec3f{{w(0, 0), w(0, 1), w(0, 2)}})) continue;
        if (progress.stop(g[0].n)) {
          r.stopped = true;
          r.message = orient_search_stopped;
          return false;
        }
        votes.keep(votes.at(g[1].angle(j), az, w), best);
        ++pass.visited;
      }
    }
    pass.cells = best.size();
    return true;
  };
  // One pass: its vote, then the levels climbing and judging its cells.
  const auto pass_through_levels = [&](vote_pass& pass) {
    bool voted = false;
    return through_levels(cond, in, out, [&](mask_overlap& overlap, mask_orientation_result& r) {
      if (!voted && !vote(pass, r)) return false;
      voted = true;
      r.tried = progress.tried();
      if (best.empty()) {
        r.message = " No orientation of the ranges brings a row onto the peaks of the mask";
        return true;
      }
      std::vector<vorx::mat3f> starts;
      for (const cell_votes& c : best) starts.push_back(u_of(c.a));
      finish(overlap, peaks, starts, r.final_step, res, cond, in, progress, r);
      return true;
    });
  };

  levels_outcome first = pass_through_levels(quick);
  if (first.settled) return first.r;
  // Two orientations in doubt or too few peaks are not changed by more
  // votes.
  levels_outcome chosen = std::move(first);
  if (!chosen.r.too_few && !chosen.r.doubtful) {
    plan_thorough();
    levels_outcome second = pass_through_levels(thorough);
    if (second.settled) return second.r;
    second.reached = std::max(second.reached, chosen.reached);
    if (misfit(second.r, cond) < misfit(chosen.r, cond)) {
      chosen = std::move(second);
    } else {
      chosen.reached = second.reached;
      chosen.r.tried = second.r.tried;
    }
  }
  // What was tried, for the user to see what a change would add.
  const auto peaks_text = [&](const vote_pass& p) {
    return p.peak_cap >= static_cast<std::size_t>(peaks.count) ? "all " + std::to_string(p.peaks) + " peaks"
                                                                 : "the " + std::to_string(p.peaks) + " strongest peaks";
  };
  const auto rows_text = [&](const vote_pass& p) {
    return (p.rows >= p.rows_all ? "all " + std::to_string(p.rows) : "the " + std::to_string(p.rows) + " shortest") +
           (p.level > 0 ? " rows up to that of index " + std::to_string(level_maxind(cond, p.level)) +
                              " on the longest reciprocal axis"
                        : " rows of indices up to " + std::to_string(cond.maxind));
  };
  std::string tried = "; tried: the " + std::to_string(quick.cells) + " best orientations of a vote by " +
                      peaks_text(quick) + " and " + rows_text(quick);
  if (thorough.ran)
    tried += ", then the " + std::to_string(thorough.cells) + " best of a vote" +
             (thorough.halves ? " on a grid of half the steps" : "") + " by " + peaks_text(thorough) + " and " +
             rows_text(thorough);
  tried += ", each fitted with the rows of indices up to " + std::to_string(cond.maxind);
  if (chosen.reached > 0) tried += " and with " + rows_by_length(cond, chosen.reached);
  chosen.r.message += tried + what_to_change(chosen.r, cond, changes);
  return chosen.r;
}

void f_a_orient(const indexing_conditions_type& cond, std::array<int32_t, 10>& orn, const orient_mask_input& in,
                float& a_x, float& a_y, float& a_z, bool& ok, float* final_step) {
  const mask_orientation_result r = orient_on_mask(cond, orn, in);
  give_angles(r, a_x, a_y, a_z, ok);
  if (ok && final_step) *final_step = r.final_step;
}

mask_orientation_result orient_about_nodal(const indexing_conditions_type& cond, const std::array<int32_t, 7>& hkl,
                                           const orient_mask_input& in) {
  mask_orientation_result out;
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
    out.message = "=> NO nodal spot selected";
    vorx::put_line(std::nullopt, out.message);
    return out;
  }
  if (!usable(in)) {
    out.message = " The mask search needs the cell, the space group, the instrument and a peak mask";
    return out;
  }
  laue_ref_type spot;
  init_laue_ref(spot);
  ideal_spot_at_pixel(*in.ldiff, in.distortion, static_cast<float>(xi), static_cast<float>(zi), spot);
  const vorx::vec3f& v = spot.scattering_vector;
  const float vn = std::sqrt(vorx::dot(v, v));
  if (!(vn > 0.0f)) {
    out.message = " The marked spot gives no scattering direction";
    return out;
  }
  const vorx::vec3f dir = v / vn;

  const laue_ref_list_type peaks = mask_peaks(in, out.left_out);
  out.peaks = peaks.count;
  if (peaks.count < 3) {
    out.message = " The mask holds " + std::to_string(peaks.count) + " peaks: at least three are needed";
    return out;
  }
  bool any = false;
  for (int32_t h = std::min(hkl[0], hkl[1]); h <= std::max(hkl[0], hkl[1]) && !any; ++h)
    for (int32_t k = std::min(hkl[2], hkl[3]); k <= std::max(hkl[2], hkl[3]) && !any; ++k)
      for (int32_t l = std::min(hkl[4], hkl[5]); l <= std::max(hkl[4], hkl[5]) && !any; ++l) any = gcd3(h, k, l) == 1;
  if (!any) {
    out.message = " No index triple in the ranges";
    return out;
  }
  const int32_t steps = std::max(hkl[6], 1);
  out.final_step = static_cast<float>(360.0 / steps);
  const float turn = static_cast<float>(2.0 * vorx::pi / steps);
  search_changes changes;
  changes.own = "mark the spot of another row of low indices, widen the index ranges or take more steps per rotation "
                "(now " + std::to_string(steps) + ")";
  search_progress progress(in.progress);

  levels_outcome found = through_levels(cond, in, out, [&](mask_overlap& overlap, mask_orientation_result& r) {
    const int32_t bin = overlap.bin_for_step(out.final_step, min_resolution);
    // The turn R about the spot is of the crystal on the image: U = G^T R,
    // G the goniometer rotation of the image.
    const vorx::mat3f unturn = transpose(overlap.setting());
    // The best turns, each a different orientation: the turn of the
    // crystal's own copy about a pseudo-symmetric row may overlap the coarse
    // bins a little better than the crystal itself.
    struct turn_found {
      vorx::mat3f u;
      float score;
    };
    std::vector<turn_found> best;
    const float apart = 2.0f * out.final_step;
    const auto by_score = [](const turn_found& p, const turn_found& q) { return p.score > q.score; };
    const auto keep = [&](const vorx::mat3f& u, float sc) {
      if (best.size() >= kept && sc <= best.back().score) return;
      for (turn_found& e : best)
        if (laue_misorientation(overlap.tables(), e.u * in.cell->BL_M, u * in.cell->BL_M) < apart) {
          if (sc > e.score) e = {u, sc};
          std::stable_sort(best.begin(), best.end(), by_score);
          return;
        }
      best.push_back({u, sc});
      std::stable_sort(best.begin(), best.end(), by_score);
      if (best.size() > kept) best.resize(kept);
    };
    for (int32_t h = std::min(hkl[0], hkl[1]); h <= std::max(hkl[0], hkl[1]); ++h)
      for (int32_t k = std::min(hkl[2], hkl[3]); k <= std::max(hkl[2], hkl[3]); ++k)
        for (int32_t l = std::min(hkl[4], hkl[5]); l <= std::max(hkl[4], hkl[5]); ++l) {
          // A multiple of a row lies on the same spot: the row stands for it.
          if (gcd3(h, k, l) != 1) continue;
          const vorx::vec3f hv{{static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)}};
          vorx::mat3f r0{};
          vorx::get_matrix_moving_v_to_u(in.cell->BL_M * hv, dir, r0);
          for (int32_t t = 0; t < steps; ++t) {
            if (progress.stop()) {
              r.stopped = true;
              r.message = orient_search_stopped;
              return false;
            }
            vorx::mat3f rot = r0;
            rotate_around_a_vector(dir, turn * static_cast<float>(t), rot);
            const vorx::mat3f u = unturn * rot;
            const float sc = overlap.score(u, bin).score;
            if (sc > 0.0f) keep(u, sc);
          }
        }
    r.tried = progress.tried();
    if (best.empty()) {
      r.message = " No turn about the marked spot brings the rows of the crystal onto the peaks of the mask";
      return true;
    }
    std::vector<vorx::mat3f> starts;
    for (const turn_found& e : best) starts.push_back(e.u);
    finish(overlap, peaks, starts, out.final_step, min_resolution, cond, in, progress, r);
    return true;
  });
  if (found.settled) return found.r;
  if (found.reached > 0) found.r.message += "; nor with " + rows_by_length(cond, found.reached);
  found.r.message += what_to_change(found.r, cond, changes);
  return found.r;
}

void f_a_orient_1(const indexing_conditions_type& cond, const std::array<int32_t, 7>& hkl, const orient_mask_input& in,
                  float& a_x, float& a_y, float& a_z, bool& ok) {
  give_angles(orient_about_nodal(cond, hkl, in), a_x, a_y, a_z, ok);
}

float f_a_overlap_score(const indexing_conditions_type& cond, const orient_mask_input& in, const vorx::vec3f& u_deg,
                        int32_t resolution) {
  return mask_overlap_of(cond, resolution, in, u_deg).score;
}

}  // namespace tessaryne
