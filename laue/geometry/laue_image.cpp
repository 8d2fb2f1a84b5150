// The sample model with the ellipse of a spot, the calculated Laue image of
// a reflection list and the background under the spots of a measured image.
#include "laue/geometry/laue_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "laue/geometry/laue_spots.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/vector_math.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr float pi_sp = static_cast<float>(vorx::pi);
constexpr float ln10_sp = 2.30258509f;
constexpr float image_level = 11.0f;
constexpr float image_top = 65000.0f;

bool is_sphere(std::string_view shape) {
  return vorx::trim_right(vorx::l_case(shape.substr(0, 10))) == "sphere";
}

// turn: the sample's turn from its frame at the goniometer zero to its place
// on the image.
void ellipse_params(const laue_spot_setup& setup, float dist, const laue_sample_type& sample, const vorx::mat3f& turn,
                    const laue_ref_type& ref, std::array<float, 3>& ellipse) {
  ellipse = {0.0f, 0.0f, 0.0f};
  const float dh = sample.divergence[0], dv = sample.divergence[1];
  if (is_sphere(sample.shape)) {
    const float s = sample.size[0];
    if (std::fabs(dv - dh) < 0.001f) {
      const float a = s / 2.0f + dist * vorx::tand_sp(dv / 2.0f);
      ellipse = {a, a, 0.0f};
      return;
    }
    const float av = dist * vorx::tand_sp(dv / 2.0f) + s / 2.0f;
    const float ah = s / 2.0f + dist * vorx::tand_sp(dh / 2.0f);
    if (ah > av) {
      ellipse = {ah, av, 0.0f};
    } else {
      ellipse = {av, ah, 90.0f};
    }
    return;
  }
  // Corner model: the spot seen from the sample's centre and from the ends of
  // its half-axes turned with the goniometer, each widened by the divergence.
  const float pairs[5][2] = {{ref.gamma, ref.nu},
                             {ref.gamma + dh / 2.0f, ref.nu},
                             {ref.gamma - dh / 2.0f, ref.nu},
                             {ref.gamma, ref.nu + dv / 2.0f},
                             {ref.gamma, ref.nu - dv / 2.0f}};
  std::array<std::array<float, 2>, 45> pts;  // (z, x)
  int np = 0;
  laue_ref_type copy;
  copy.status = ref.status;
  for (int j = 0; j < 3; ++j) {
    const vorx::vec3f pj = turn * sample.half_axes.column(j);
    for (int sgn = -1; sgn <= 1; ++sgn) {
      const vorx::vec3f disp = static_cast<float>(sgn) * pj;
      for (const auto& gn : pairs) {
        copy.gamma = gn[0];
        copy.nu = gn[1];
        calc_laue_xz_position_ref(setup, copy, &disp);
        pts[static_cast<std::size_t>(np++)] = {copy.z, copy.x};
      }
    }
  }
  float best = 0.0f;
  int bi = -1, bk = -1;
  for (int i = 0; i < np; ++i) {
    for (int k = i + 1; k < np; ++k) {
      const float dz = pts[k][0] - pts[i][0], dx = pts[k][1] - pts[i][1];
      const float dist_ik = std::sqrt(dx * dx + dz * dz);
      if (dist_ik > best) {
        best = dist_ik;
        bi = i;
        bk = k;
      }
    }
  }
  if (bi < 0) return;  // every point the same: no ellipse
  const float ez = pts[bk][0] - pts[bi][0], ex = pts[bk][1] - pts[bi][1];
  float b = 0.0f;
  for (int i = 0; i < np; ++i) {
    const float pz = pts[i][0] - pts[bi][0], px = pts[i][1] - pts[bi][1];
    b = std::max(b, std::fabs(px * ez - pz * ex) / best);
  }
  ellipse = {best / 2.0f, b, vorx::atan2d_sp(ez, ex)};
}

// The pixel spacing of the image along one axis; 0 when it has none.
inline float spacing(float lo, float hi, int32_t n) { return n > 1 ? (hi - lo) / static_cast<float>(n - 1) : 0.0f; }

// First and last pixel (from 1) of the box [p - h, p + h] on an axis of n
// pixels starting at lo with the spacing step: max(nint((p - lo - h)/step), 0)
// + 1 to min(nint((p - lo + h)/step) + 1, n). Rounded in double and kept
// near the axis, so that a spot far off the image (or at no position at
// all) gives an empty box rather than an overflowing integer.
inline void box_range(float p, float lo, float h, float step, int32_t n, int32_t& first, int32_t& last) {
  auto nint = [n](float v) {
    const double r = std::round(static_cast<double>(v));
    if (std::isnan(r)) return n + 2;  // no position: an empty box
    return static_cast<int32_t>(std::clamp(r, -2.0, static_cast<double>(n) + 2.0));
  };
  first = std::max(nint((p - lo - h) / step), 0) + 1;
  last = std::min(nint((p - lo + h) / step) + 1, n);
}

// Marks the pixels strictly within rr of (x, z) unless an excluded pixel lies
// in the box of half-size 2 rr.
void mark_spot(const laue_diffractometer_type& ld, float x, float z, float rr, float dx, float dz,
               std::span<const int8_t> mask, std::vector<uint8_t>& marks) {
  const int32_t nr = ld.np_v, nc = ld.np_h;
  int32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  box_range(z, ld.z_min, 2.0f * rr, dz, nr, r0, r1);
  box_range(x, ld.x_min, 2.0f * rr, dx, nc, c0, c1);
  auto at = [nr](int32_t r, int32_t c) {
    return static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(nr) * static_cast<std::size_t>(c - 1);
  };
  for (int32_t c = c0; c <= c1; ++c)
    for (int32_t r = r0; r <= r1; ++r)
      if (mask[at(r, c)] == -1) return;
  for (int32_t c = c0; c <= c1; ++c) {
    const float px = ld.x_min + static_cast<float>(c - 1) * dx - x;
    for (int32_t r = r0; r <= r1; ++r) {
      const float pz = ld.z_min + static_cast<float>(r - 1) * dz - z;
      if (px * px + pz * pz < rr * rr) marks[at(r, c)] = 1;
    }
  }
}

// Straight-line bridges over the runs of marked pixels of one line of n
// pixels (element k at v[k * stride]), positions 2 .. n - 1 walked, excluded
// pixels passed over. A run starts after an unmarked pixel (value R) and ends
// at the next unmarked one (value S); its k-th of m pixels becomes
// trunc(R + k (S - R)/m), runs of one pixel stay.
void bridge_line(int32_t* v, const uint8_t* marks, const int8_t* mask, std::ptrdiff_t stride, int32_t n) {
  auto at = [stride](int32_t k) { return static_cast<std::ptrdiff_t>(k) * stride; };
  int32_t prev = 0, start = -1, length = 0;
  float r_value = 0.0f;
  for (int32_t k = 1; k <= n - 2; ++k) {
    if (mask[at(k)] == -1) continue;
    if (marks[at(k)]) {
      if (start < 0 && !marks[at(prev)]) {
        start = k;
        length = 0;
        r_value = static_cast<float>(v[at(prev)]);
      }
      if (start >= 0) ++length;
    } else if (start >= 0) {
      if (length >= 2) {
        const float s_value = static_cast<float>(v[at(k)]);
        int32_t j = 0;
        for (int32_t p = start; p < k; ++p) {
          if (mask[at(p)] == -1) continue;
          ++j;
          v[at(p)] = static_cast<int32_t>(r_value + static_cast<float>(j) * (s_value - r_value) /
                                                        static_cast<float>(length));
        }
      }
      start = -1;
    }
    prev = k;
  }
}

// One spot's profile: its position, ellipse and weight, and its box of
// pixels (rows r0..r1, columns c0..c1, from 1).
struct spot_profile {
  float x, z;      // spot position, mm
  float ct, st;    // cos and sin of the ellipse's angle
  float ia2, ib2;  // 1/a^2, 1/b^2
  float amp;       // ln 10 / (pi a b)
  float weight;    // int_calc
  int32_t r0, r1, c0, c1;
  // The exponent's coefficients of px^2 and pz^2, and whether its cross
  // term 2 px pz ct st (1/a^2 - 1/b^2) moves no value of the box by more
  // than 1e-5 of itself (an ellipse along the axes, as a sphere's is): the
  // profile is then nearly a column factor times a row factor, and its
  // exponentials are taken once a row and once a column.
  bool separable;
  float cx, cz;
};

// Pixel grid of the image: the point of pixel (r, c) and the image itself.
struct pixel_grid {
  float x_min, z_min, dx, dz;
  float* image;
  int32_t nrow;
};

inline constexpr int spots_per_batch = 8;

// x rounded to a multiple of 2^-10 (to nearest, by the magic constant):
// two such values of magnitude below 2^12 add exactly in single precision.
[[gnu::always_inline]] inline vorx::simd::vd8 on_grid(vorx::simd::vd8 x) {
  using namespace vorx::simd;
  const vd8 lo = splat(-4096.0), hi = splat(4096.0);
  vd8 xc = x < lo ? lo : x;
  xc = xc > hi ? hi : xc;
  return ((xc * 1024.0 + round_magic) - round_magic) * (1.0 / 1024.0);
}

// The profile over the box of one spot, column by column, eight rows at a
// time, each value as the scalar expression forms it; each column padded
// with zeros to whole vectors. Returns the padded column length.
[[gnu::always_inline]] inline std::size_t fill_box(const spot_profile& sp, const pixel_grid& g, std::vector<float>& box,
                                                  std::vector<float>& factors) {
  using namespace vorx::simd;
  const auto rows = static_cast<std::size_t>(sp.r1 - sp.r0 + 1);
  const std::size_t stride = (rows + lanes - 1) / lanes * lanes;
  const auto cols = static_cast<std::size_t>(sp.c1 - sp.c0 + 1);
  box.resize(stride * cols);
  vf8 ramp{};
  for (int q = 0; q < lanes; ++q) ramp[q] = static_cast<float>(q);
  const float first_row = static_cast<float>(sp.r0 - 1), rows_f = static_cast<float>(rows);
  float* col_box = box.data();
  if (sp.separable) {
    // e^arg for the argument the expression below forms, pixel by pixel,
    // as e^ar e^ac e^d: ar and ac are the row's and the column's parts of
    // the exponent in double precision (their exponentials once a row and
    // once a column), d = arg - ar - ac the little that is left (the
    // dropped cross term and the roundings of arg), and e^d = 1 + d within
    // 1e-9 wherever the value is not 0. ar and ac are split into a multiple
    // of 2^-10 and a rest, so that the sum of the two multiples and its
    // difference to arg are exact in single precision.
    const std::size_t cstride = (cols + lanes - 1) / lanes * lanes;
    factors.resize(4 * stride + 4 * cstride);
    float* const g_r = factors.data();
    float* const ar_hi = g_r + stride;
    float* const ar_lo = ar_hi + stride;
    float* const pz_r = ar_lo + stride;
    float* const f_c = pz_r + stride;
    float* const ac_hi = f_c + cstride;
    float* const ac_lo = ac_hi + cstride;
    float* const px_c = ac_lo + cstride;
    const double ln10_d = ln10_sp;
    vf8 row = ramp + first_row, k_lane = ramp;
    for (std::size_t k = 0; k < stride; k += lanes, row += 8.0f, k_lane += 8.0f) {
      const vf8 pz = g.z_min + row * g.dz - sp.z;
      const vd8 pzd = widen(pz);
      const vd8 ar = -ln10_d * static_cast<double>(sp.cz) * pzd * pzd;
      const vf8 hi = narrow(on_grid(ar));
      store(pz_r + k, pz);
      store(ar_hi + k, hi);
      store(ar_lo + k, narrow(ar - widen(hi)));
      store(g_r + k, k_lane < rows_f ? narrow(exp_d(ar)) : splat(0.0f));
    }
    vf8 col = ramp + static_cast<float>(sp.c0 - 1);
    for (std::size_t k = 0; k < cstride; k += lanes, col += 8.0f) {
      const vf8 px = g.x_min + col * g.dx - sp.x;
      const vd8 pxd = widen(px);
      const vd8 ac = -ln10_d * static_cast<double>(sp.cx) * pxd * pxd;
      const vf8 hi = narrow(on_grid(ac));
      store(px_c + k, px);
      store(ac_hi + k, hi);
      store(ac_lo + k, narrow(ac - widen(hi)));
      store(f_c + k, narrow(static_cast<double>(sp.amp) * exp_d(ac)));
    }
    for (std::size_t c = 0; c < cols; ++c, col_box += stride) {
      const float* colp = g.image + static_cast<std::size_t>(sp.r0 - 1) +
                          static_cast<std::size_t>(g.nrow) * (static_cast<std::size_t>(sp.c0 - 1) + c);
      for (std::size_t k = 0; k < rows; k += 16) __builtin_prefetch(colp + k, 1, 2);
      __builtin_prefetch(colp + rows - 1, 1, 2);
      const float px = px_c[c], f = f_c[c], bh = ac_hi[c], bl = ac_lo[c];
      const float pxc = px * sp.ct, pxs = -px * sp.st;
      for (std::size_t k = 0; k < stride; k += lanes) {
        const vf8 pz = load(pz_r + k);
        const vf8 u = pxc + pz * sp.st, v = pxs + pz * sp.ct;
        const vf8 arg = -ln10_sp * (u * u * sp.ia2 + v * v * sp.ib2);
        const vf8 d = (arg - (load(ar_hi + k) + bh)) - (load(ar_lo + k) + bl);
        store(col_box + k, f * load(g_r + k) * (1.0f + d));
      }
    }
    return stride;
  }
  for (int32_t c = sp.c0; c <= sp.c1; ++c, col_box += stride) {
    // The image column this box column is added to later, fetched now into
    // the second-level cache (the boxes of the batch would push it out of
    // the first).
    const float* col = g.image + static_cast<std::size_t>(sp.r0 - 1) +
                       static_cast<std::size_t>(g.nrow) * static_cast<std::size_t>(c - 1);
    for (std::size_t k = 0; k < rows; k += 16) __builtin_prefetch(col + k, 1, 2);
    __builtin_prefetch(col + rows - 1, 1, 2);
    const float px = g.x_min + static_cast<float>(c - 1) * g.dx - sp.x;
    vf8 row = ramp + first_row, k_lane = ramp;  // row - 1 and k of every lane, whole numbers
    for (std::size_t k = 0; k < stride; k += lanes, row += 8.0f, k_lane += 8.0f) {
      const vf8 pz = g.z_min + row * g.dz - sp.z;
      const vf8 u = px * sp.ct + pz * sp.st, v = -px * sp.st + pz * sp.ct;
      const vf8 value = sp.amp * exp8(-ln10_sp * (u * u * sp.ia2 + v * v * sp.ib2));
      store(col_box + k, k_lane < rows_f ? value : splat(0.0f));
    }
  }
  return stride;
}

// Up to eight spots, in list order: their boxes, then the sums of the boxes
// (each taken pixel by pixel in its box's own order, column by column and
// down each, as a sequential sum is; the eight sums run side by side, and
// the zeros that pad the boxes add nothing), then each box over its sum and
// scaled into the image, spot after spot.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void add_spots(const spot_profile* spots, int count, const pixel_grid& g,
               std::array<std::vector<float>, spots_per_batch>& boxes, std::vector<float>& factors) {
  using namespace vorx::simd;
  std::size_t stride[spots_per_batch] = {}, longest = 0;
  for (int k = 0; k < count; ++k) {
    stride[k] = fill_box(spots[k], g, boxes[static_cast<std::size_t>(k)], factors);
    longest = std::max(longest, boxes[static_cast<std::size_t>(k)].size());
  }
  const float* p[spots_per_batch];
  for (int k = 0; k < spots_per_batch; ++k) {
    std::vector<float>& box = boxes[static_cast<std::size_t>(k)];
    if (k >= count) box.clear();
    box.resize(longest, 0.0f);
    p[k] = box.data();
  }
  float sum[spots_per_batch] = {};
  for (std::size_t i = 0; i < longest; ++i) {
#pragma GCC unroll 8
    for (int k = 0; k < spots_per_batch; ++k) sum[k] += p[k][i];
  }
  for (int k = 0; k < count; ++k) {
    const spot_profile& sp = spots[k];
    if (!(sum[k] > 0.0f)) continue;
    const auto rows = static_cast<std::size_t>(sp.r1 - sp.r0 + 1);
    // One reciprocal per spot for a division per pixel: the share of a pixel
    // moves by a unit in the last place at most.
    const float per_sum = 1.0f / sum[k];
    const float* col_box = p[k];
    for (int32_t c = sp.c0; c <= sp.c1; ++c, col_box += stride[k]) {
      float* col = g.image + static_cast<std::size_t>(sp.r0 - 1) +
                   static_cast<std::size_t>(g.nrow) * static_cast<std::size_t>(c - 1);
      std::size_t r = 0;
      for (; r + lanes <= rows; r += lanes) store(col + r, load(col + r) + load(col_box + r) * per_sum * sp.weight);
      for (; r < rows; ++r) col[r] += col_box[r] * per_sum * sp.weight;
    }
  }
}

// The largest pixel (0 when none is positive), then every pixel times
// 65000 over it.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void scale_to_top(std::vector<float>& pixels) {
  using namespace vorx::simd;
  vf8 top8 = splat(0.0f);
  std::size_t i = 0;
  const std::size_t n = pixels.size();
  float* p = pixels.data();
  for (; i + lanes <= n; i += lanes) {
    const vf8 v = load(p + i);
    top8 = top8 < v ? v : top8;
  }
  float top = 0.0f;
  for (int q = 0; q < lanes; ++q) top = std::max(top, top8[q]);
  for (; i < n; ++i) top = std::max(top, p[i]);
  if (!(top > 0.0f)) return;
  const float scale = image_top / top;
  for (i = 0; i + lanes <= n; i += lanes) store(p + i, load(p + i) * scale);
  for (; i < n; ++i) p[i] *= scale;
}

}  // namespace

void set_sample(laue_sample_type& sample) {
  vorx::mat3f rot;
  vorx::set_rotation_matrix(vorx::vec3f{{sample.angles[0], sample.angles[1], sample.angles[2]}}, rot);
  for (int j = 0; j < 3; ++j) {
    vorx::vec3f e{};
    e[j] = 0.5f * sample.size[static_cast<std::size_t>(j)];
    const vorx::vec3f col = rot * e;
    for (int i = 0; i < 3; ++i) sample.half_axes(i, j) = col[i];
  }
}

void calc_ellipse_params(const laue_diffractometer_type& ldiff, const laue_sample_type& sample,
                         const goniometer_setting& at, const laue_ref_type& ref, std::array<float, 3>& ellipse) {
  ellipse_params(laue_spot_setup(ldiff), ldiff.dist, sample, goniometer_rotation(at), ref, ellipse);
}

namespace {

void laue_image_turned(const laue_diffractometer_type& ldiff, const laue_ref_list_type& list, const vorx::mat3f& turn,
                       const laue_sample_type& sample, laue_image_array<float>& image) {
  const int32_t nr = std::max(ldiff.np_v, 0), nc = std::max(ldiff.np_h, 0);
  image.nrow = nr;
  image.ncol = nc;
  image.pixels.assign(static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc), image_level);
  const float dx = spacing(ldiff.x_min, ldiff.x_max, nc), dz = spacing(ldiff.z_min, ldiff.z_max, nr);
  const laue_spot_setup setup(ldiff);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.count, 0)), list.reflections.size());
  // Spots go in batches of eight, their boxes kept from batch to batch.
  std::array<std::vector<float>, spots_per_batch> boxes;
  std::vector<float> factors;
  std::array<spot_profile, spots_per_batch> batch;
  int in_batch = 0;
  const pixel_grid grid{ldiff.x_min, ldiff.z_min, dx, dz, image.pixels.data(), nr};
  for (std::size_t k = 0; k < n && dx != 0.0f && dz != 0.0f; ++k) {
    const laue_ref_type& ref = list.reflections[k];
    std::array<float, 3> el;
    ellipse_params(setup, ldiff.dist, sample, turn, ref, el);
    const float a = el[0], b = el[1];
    if (!(a > 0.0f && b > 0.0f)) continue;  // no ellipse, no profile
    const float x = ref.x + ldiff.shift_x, z = ref.z + ldiff.shift_z;
    const float h = 4.0f * std::max(a, b);
    int32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    box_range(z, ldiff.z_min, h, dz, nr, r0, r1);
    box_range(x, ldiff.x_min, h, dx, nc, c0, c1);
    if (r0 > r1 || c0 > c1) continue;
    const float amp = ln10_sp / (pi_sp * a * b);
    if (amp < 1.0e-8f) continue;  // every value of the box is 0
    const float ct = vorx::cosd_sp(el[2]), st = vorx::sind_sp(el[2]);
    const float ia2 = 1.0f / (a * a), ib2 = 1.0f / (b * b);
    // The largest px^2 + pz^2 of the box, from its corners.
    const auto far = [](float lo, float step, int32_t first, int32_t last, float p) {
      const double d0 = lo + static_cast<double>(first - 1) * step - p, d1 = lo + static_cast<double>(last - 1) * step - p;
      return std::max(d0 * d0, d1 * d1);
    };
    const double reach2 = far(ldiff.x_min, dx, c0, c1, x) + far(ldiff.z_min, dz, r0, r1, z);
    const double cross = 2.0 * std::fabs(static_cast<double>(ct) * st) * std::fabs(static_cast<double>(ia2) - ib2) *
                         reach2 * static_cast<double>(ln10_sp);
    const bool separable = cross <= 1.0e-5 && reach2 * std::max(ia2, ib2) < 1.0e6;
    batch[static_cast<std::size_t>(in_batch++)] = {x,   z,     ct,    st,    ia2,       ib2,
                                                   amp, ref.int_calc, r0, r1, c0, c1,
                                                   separable, ct * ct * ia2 + st * st * ib2, st * st * ia2 + ct * ct * ib2};
    if (in_batch == spots_per_batch) {
      add_spots(batch.data(), in_batch, grid, boxes, factors);
      in_batch = 0;
    }
  }
  if (in_batch > 0) add_spots(batch.data(), in_batch, grid, boxes, factors);
  scale_to_top(image.pixels);
}

}  // namespace

void calc_laue_image(const laue_diffractometer_type& ldiff, const laue_ref_list_type& list,
                     const goniometer_setting& at, const laue_sample_type& sample, laue_image_array<float>& image) {
  laue_image_turned(ldiff, list, goniometer_rotation(at), sample, image);
}

void calc_laue_background(const laue_diffractometer_type& ldiff, const laue_ref_list_type& list, int32_t radius,
                          std::span<const int32_t> image, std::span<const int8_t> mask,
                          laue_image_array<int32_t>& background) {
  const int32_t nr = std::max(ldiff.np_v, 0), nc = std::max(ldiff.np_h, 0);
  const std::size_t size = static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc);
  background = laue_image_array<int32_t>{};
  if (image.size() < size || mask.size() < size) return;
  background.nrow = nr;
  background.ncol = nc;
  background.pixels.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
  std::vector<int32_t> across(background.pixels);
  std::vector<uint8_t> marks(size, 0);
  const float dx = spacing(ldiff.x_min, ldiff.x_max, nc), dz = spacing(ldiff.z_min, ldiff.z_max, nr);
  if (dx != 0.0f && dz != 0.0f) {
    const float rr = static_cast<float>(radius) * ldiff.dim_h / static_cast<float>(nc - 1);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.count, 0)), list.reflections.size());
    for (std::size_t k = 0; k < n; ++k) {
      const laue_ref_type& ref = list.reflections[k];
      mark_spot(ldiff, ref.x + ldiff.shift_x, ref.z + ldiff.shift_z, rr, dx, dz, mask, marks);
    }
  }
  const std::ptrdiff_t col_stride = nr;
  for (int32_t c = 2; c <= nc - 1; ++c) {
    const std::size_t o = static_cast<std::size_t>(nr) * static_cast<std::size_t>(c - 1);
    bridge_line(background.pixels.data() + o, marks.data() + o, mask.data() + o, 1, nr);
  }
  for (int32_t r = 2; r <= nr - 1; ++r) {
    const std::size_t o = static_cast<std::size_t>(r - 1);
    bridge_line(across.data() + o, marks.data() + o, mask.data() + o, col_stride, nc);
  }
  for (std::size_t p = 0; p < size; ++p) {
    background.pixels[p] = static_cast<int32_t>((static_cast<int64_t>(background.pixels[p]) + across[p]) / 2);
    if (mask[p] == -1) background.pixels[p] = image[p];
  }
}

}  // namespace tessaryne
