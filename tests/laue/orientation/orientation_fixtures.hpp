// Fixtures of the orientation tests: crystals, detectors, and observed
// patterns made by the project's own simulation (brightest spots, harmonics
// on one spot merged, positions jittered, spurious spots mixed in).
#ifndef TESTS_LAUE_ORIENTATION_ORIENTATION_FIXTURES_HPP
#define TESTS_LAUE_ORIENTATION_ORIENTATION_FIXTURES_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/spot_intensity.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/progress_reporter.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace orient_test {

struct crystal_case {
  const char* group;
  float a, b, c, alpha, beta, gamma;
};

// A small generator of its own, so that the patterns are the same with
// every standard library.
struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  float uniform(float lo, float hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    return lo + static_cast<float>(u) * (hi - lo);
  }
};

// The crystal into the job, with the simulation switched to its
// plain form (no satellites, twins or distortion).
inline void load_crystal(tessaryne::job_state& js, const crystal_case& c) {
  using namespace tessaryne;
  js.kvec_given = false;
  js.nkvec = 0;
  js.twin_given = false;
  js.cheb_ref = false;
  js.apply_offsets = false;
  js.struc_fact_new = true;
  js.atoms_given = false;
  vorx::set_crystal_cell(vorx::vec3f{{c.a, c.b, c.c}}, vorx::vec3f{{c.alpha, c.beta, c.gamma}}, js.cell);
  vorx::set_spacegroup(c.group, js.spg);
  js.cell_loaded = true;
  js.instrm_loaded = true;
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
}

// "cylinder" (the default instrument), "tilted cylinder", "flat forward"
// (a plate across the beam behind the sample), "flat back" (a plate before
// the sample, catching back-scattered beams), "tilted plate" (a plate at
// the side, centred on 2theta 70, facing the sample but turned a few
// degrees off that).
inline void make_detector(std::string_view kind, tessaryne::laue_diffractometer_type& d) {
  using namespace tessaryne;
  init_laue_instrm(d);
  d.lambda_min = 0.8f;
  d.lambda_max = 3.5f;
  d.d_min = 0.9f;
  if (kind == "tilted cylinder") {
    d.tilt_x = 1.5f;
    d.tilt_y = -2.0f;
    d.tilt_z = 1.0f;
    d.rod = vorx::vec3f{{0.8f, -0.5f, 1.2f}};
    d.tilted = d.displaced = true;
    calc_rd_rod(d);
  } else if (kind == "flat forward" || kind == "flat back" || kind == "tilted plate") {
    d.det_type = "Rec";
    d.dist = 120.0f;
    d.dim_h = d.dim_v = 250.0f;
    d.np_h = d.np_v = 2500;
    d.xo = d.zo = 1250.0f;
    d.gamma_c = kind == "flat back" ? 180.0f : kind == "tilted plate" ? 70.0f : 0.0f;
    if (kind == "tilted plate") {
      // Facing the sample (the normal, rd's second column, turned by
      // -gamma_c about z), then off that by a few degrees about each axis.
      d.tilt_x = 4.0f;
      d.tilt_y = -6.0f;
      d.tilt_z = 3.0f - d.gamma_c;
      d.tilted = true;
    }
    d.displaced = true;
    calc_rd_rod(d);
    calc_angular_laue_limits(d);
  }
}

// The crystal into the job on the detector, its reflections generated,
// each of structure factor 1.
inline void prepare_crystal(tessaryne::job_state& js, const crystal_case& c, std::string_view detector) {
  using namespace tessaryne;
  load_crystal(js, c);
  make_detector(detector, js.lauediff);
  reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
}

// The spots of UB on the job's instrument: harmonics on one spot merged
// (their intensities summed), the n brightest, each jittered by up to
// +-jitter mm in x and z, and n_spurious spots at random places on the
// detector mixed in (one among the first five). Every spot as the
// orientation dialog makes it: x, z, intensity and its angles.
inline void observed_pattern(tessaryne::job_state& js, const vorx::mat3f& ub, int32_t n, float jitter,
                             int32_t n_spurious, uint64_t seed, tessaryne::laue_ref_list_type& spots) {
  using namespace tessaryne;
  reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = tessaryne::lab_ub{ub}, .all_reflections = false, .instrument = nullptr});
  std::map<std::pair<int64_t, int64_t>, std::pair<float, std::pair<float, float>>> merged;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    const std::pair<int64_t, int64_t> key{std::llround(r.x * 100.0f), std::llround(r.z * 100.0f)};
    auto& e = merged[key];
    e.first += r.int_calc;
    e.second = {r.x, r.z};
  }
  std::vector<std::pair<float, std::pair<float, float>>> bright;
  for (const auto& [key, v] : merged) bright.push_back(v);
  std::stable_sort(bright.begin(), bright.end(), [](const auto& p, const auto& q) { return p.first > q.first; });
  if (static_cast<int32_t>(bright.size()) > n) bright.resize(static_cast<std::size_t>(n));

  lcg rng(seed);
  std::vector<std::pair<float, std::pair<float, float>>> list;
  for (const auto& b : bright)
    list.push_back(
        {b.first, {b.second.first + rng.uniform(-jitter, jitter), b.second.second + rng.uniform(-jitter, jitter)}});
  const laue_diffractometer_type& d = js.lauediff;
  for (int32_t k = 0; k < n_spurious; ++k) {
    const float x = rng.uniform(0.9f * d.x_min, 0.9f * d.x_max) - d.shift_x;
    const float z = rng.uniform(0.9f * d.z_min, 0.9f * d.z_max) - d.shift_z;
    const std::size_t at = std::min(list.size(), static_cast<std::size_t>(k == 0 ? 2 : 2 + 7 * k));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), {1.0f, {x, z}});
  }
  allocate_laue_ref_list(spots, static_cast<int32_t>(list.size()));
  for (std::size_t k = 0; k < list.size(); ++k) {
    laue_ref_type& s = spots.reflections[k];
    s.x = list[k].second.first;
    s.z = list[k].second.second;
    s.int_obs = list[k].first;
    calc_spherical_angles_from_xz(d, s, true);
  }
}

// ---------------------------------------------------------------------------
// The table of patterns: crystal classes x detectors x random orientations
// ---------------------------------------------------------------------------

// One crystal of each kind of lattice the search must tell apart, with
// cells of the size Laue studies meet: cubic (K2PtCl6), monoclinic,
// triclinic, tetragonal (the sigma phase), hexagonal (a Laves phase),
// orthorhombic with two near-equal axes, trigonal on hexagonal axes
// (calcite).
inline constexpr crystal_case table_crystals[] = {
    {"F m -3 m", 9.75f, 9.75f, 9.75f, 90.0f, 90.0f, 90.0f},
    {"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f},
    {"P -1", 5.2f, 6.3f, 7.4f, 82.0f, 95.0f, 103.0f},
    {"P 42/m n m", 8.8f, 8.8f, 4.56f, 90.0f, 90.0f, 90.0f},
    {"P 63/m m c", 5.22f, 5.22f, 8.57f, 90.0f, 90.0f, 120.0f},
    {"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f},
    {"R -3 c", 4.99f, 4.99f, 17.06f, 90.0f, 90.0f, 120.0f},
};
inline constexpr const char* table_detectors[] = {"cylinder", "flat forward", "flat back", "tilted plate"};

// A rotation drawn evenly over all rotations (from a unit quaternion whose
// four components are spread evenly over the sphere).
inline vorx::mat3f random_rotation(lcg& rng) {
  const float u1 = rng.uniform(0.0f, 1.0f), u2 = rng.uniform(0.0f, 6.2831853f), u3 = rng.uniform(0.0f, 6.2831853f);
  const double a = std::sqrt(1.0 - u1), b = std::sqrt(static_cast<double>(u1));
  const double w = a * std::sin(u2), x = a * std::cos(u2), y = b * std::sin(u3), z = b * std::cos(u3);
  vorx::mat3f r{};
  r(0, 0) = static_cast<float>(1 - 2 * (y * y + z * z));
  r(0, 1) = static_cast<float>(2 * (x * y - z * w));
  r(0, 2) = static_cast<float>(2 * (x * z + y * w));
  r(1, 0) = static_cast<float>(2 * (x * y + z * w));
  r(1, 1) = static_cast<float>(1 - 2 * (x * x + z * z));
  r(1, 2) = static_cast<float>(2 * (y * z - x * w));
  r(2, 0) = static_cast<float>(2 * (x * z - y * w));
  r(2, 1) = static_cast<float>(2 * (y * z + x * w));
  r(2, 2) = static_cast<float>(1 - 2 * (x * x + y * y));
  return r;
}

// A spot of a pattern: position (mm), intensity, and whether the crystal
// made it.
struct pattern_spot {
  float x = 0.0f, z = 0.0f, intensity = 0.0f;
  bool spurious = false;
};

// Every spot of ub on the job's instrument (the reflections of its crystal
// generated before), harmonics on one spot merged and their intensities
// summed, by decreasing intensity.
inline std::vector<pattern_spot> true_pattern(tessaryne::job_state& js, const vorx::mat3f& ub) {
  using namespace tessaryne;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = tessaryne::lab_ub{ub}, .all_reflections = false, .instrument = nullptr});
  std::map<std::pair<int64_t, int64_t>, pattern_spot> merged;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    pattern_spot& e = merged[{std::llround(r.x * 100.0f), std::llround(r.z * 100.0f)}];
    e.intensity += r.int_calc;
    e.x = r.x;
    e.z = r.z;
  }
  std::vector<pattern_spot> v;
  v.reserve(merged.size());
  for (const auto& [key, e] : merged) v.push_back(e);
  std::stable_sort(v.begin(), v.end(), [](const pattern_spot& p, const pattern_spot& q) { return p.intensity > q.intensity; });
  return v;
}

// The spots of one zone [uvw] of ub (reflections h with h . uvw = 0),
// harmonics on one spot merged, the m strongest.
inline std::vector<pattern_spot> zone_pattern(tessaryne::job_state& js, const vorx::mat3f& ub, const int32_t (&uvw)[3],
                                              std::size_t m) {
  using namespace tessaryne;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = tessaryne::lab_ub{ub}, .all_reflections = false, .instrument = nullptr});
  std::map<std::pair<int64_t, int64_t>, pattern_spot> merged;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    if (std::fabs(r.indices[0] * uvw[0] + r.indices[1] * uvw[1] + r.indices[2] * uvw[2]) > 1e-3f) continue;
    pattern_spot& e = merged[{std::llround(r.x * 100.0f), std::llround(r.z * 100.0f)}];
    e.intensity += r.int_calc;
    e.x = r.x;
    e.z = r.z;
  }
  std::vector<pattern_spot> v;
  for (const auto& [key, e] : merged) v.push_back(e);
  std::stable_sort(v.begin(), v.end(), [](const pattern_spot& p, const pattern_spot& q) { return p.intensity > q.intensity; });
  if (v.size() > m) v.resize(m);
  return v;
}

// A mask of the detector's own pixels with the pixel nearest each spot
// marked, as a peak list from another program gives it (no counts).
inline void spots_mask(const tessaryne::laue_diffractometer_type& d, const std::vector<pattern_spot>& list,
                       std::vector<int8_t>& pixels) {
  using namespace tessaryne;
  pixels.assign(static_cast<std::size_t>(d.np_v) * static_cast<std::size_t>(d.np_h), 0);
  peak_list_type peaks;
  peaks.n = static_cast<int32_t>(list.size());
  peaks.peak.resize(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(d, list[k].x, list[k].z, px, pz);
    peaks.peak[k].pos[0] = pz;
    peaks.peak[k].pos[1] = px;
    peaks.peak[k].intensity = list[k].intensity;
  }
  set_mask_peak_list(d, peaks, mask_i8(pixels.data(), d.np_v, d.np_h));
}

// The mask searches' input on the mask spots_mask makes on the job's
// detector, at the setting. It points into pixels, which must outlive it.
inline tessaryne::orient_mask_input spots_input(const tessaryne::job_state& js, const std::vector<pattern_spot>& list,
                                                const tessaryne::goniometer_setting& at, std::vector<int8_t>& pixels) {
  using namespace tessaryne;
  spots_mask(js.lauediff, list, pixels);
  orient_mask_input in;
  in.cell = &js.cell;
  in.spg = &js.spg;
  in.ldiff = &js.lauediff;
  in.mask = cmask_i8(pixels.data(), js.lauediff.np_v, js.lauediff.np_h);
  in.at = at;
  return in;
}

// How a list of observed spots departs from the true pattern.
struct list_recipe {
  int32_t n_true = 30;        // the strongest true spots kept
  float jitter = 0.0f;        // each coordinate moved evenly within +-jitter mm
  float spurious = 0.0f;      // spots at random places, as a share of n_true
  bool shuffled = false;      // the intensity order lost
  float missing = 0.0f;       // share of the n_true strongest spots that are not seen
};

// The list of a recipe: spurious spots take the intensity of a random true
// spot, so that in intensity order they fall anywhere among them.
inline std::vector<pattern_spot> observed_list(const std::vector<pattern_spot>& truth,
                                               const tessaryne::laue_diffractometer_type& d, const list_recipe& rc,
                                               uint64_t seed) {
  lcg rng(seed);
  std::vector<pattern_spot> list;
  const std::size_t n = std::min(truth.size(), static_cast<std::size_t>(rc.n_true));
  for (std::size_t k = 0; k < n; ++k) {
    if (rc.missing > 0.0f && rng.uniform(0.0f, 1.0f) < rc.missing) continue;
    pattern_spot s = truth[k];
    s.x += rng.uniform(-rc.jitter, rc.jitter);
    s.z += rng.uniform(-rc.jitter, rc.jitter);
    list.push_back(s);
  }
  const auto n_spurious = static_cast<int32_t>(std::lround(rc.spurious * static_cast<float>(rc.n_true)));
  for (int32_t k = 0; k < n_spurious && !list.empty(); ++k) {
    pattern_spot s;
    s.x = rng.uniform(0.95f * d.x_min, 0.95f * d.x_max) - d.shift_x;
    s.z = rng.uniform(0.95f * d.z_min, 0.95f * d.z_max) - d.shift_z;
    s.intensity = list[static_cast<std::size_t>(rng.uniform(0.0f, static_cast<float>(list.size()) - 0.01f))].intensity;
    s.spurious = true;
    list.push_back(s);
  }
  std::stable_sort(list.begin(), list.end(), [](const pattern_spot& p, const pattern_spot& q) { return p.intensity > q.intensity; });
  if (rc.shuffled)
    for (std::size_t k = list.size(); k > 1; --k)
      std::swap(list[k - 1], list[static_cast<std::size_t>(rng.uniform(0.0f, static_cast<float>(k) - 0.01f))]);
  return list;
}

// The spots as the orientation dialog hands them to the search: x, z,
// intensity and the angles with the scattering direction.
inline void to_spot_list(const tessaryne::laue_diffractometer_type& d, const std::vector<pattern_spot>& list,
                         tessaryne::laue_ref_list_type& spots) {
  using namespace tessaryne;
  allocate_laue_ref_list(spots, static_cast<int32_t>(list.size()));
  for (std::size_t k = 0; k < list.size(); ++k) {
    laue_ref_type& s = spots.reflections[k];
    s.x = list[k].x;
    s.z = list[k].z;
    s.int_obs = list[k].intensity;
    calc_spherical_angles_from_xz(d, s, true);
  }
}

// The image of a pattern on a coarse copy of the instrument (a pixel of
// about 1 mm): round spots of about two pixels' width on a flat background
// with a little deterministic ripple, the strongest spots saturating as a
// real plate would. The copy and the image are written to d and image
// (column after column).
inline void pattern_image(const std::vector<pattern_spot>& truth, const tessaryne::laue_diffractometer_type& fine,
                          float mm_per_pixel, tessaryne::laue_diffractometer_type& d, std::vector<int32_t>& image) {
  using namespace tessaryne;
  d = fine;
  const float sx = fine.dim_h / static_cast<float>(fine.np_h - 1), sz = fine.dim_v / static_cast<float>(fine.np_v - 1);
  d.np_h = std::max(16, static_cast<int32_t>(std::lround(fine.dim_h / mm_per_pixel)) + 1);
  d.np_v = std::max(16, static_cast<int32_t>(std::lround(fine.dim_v / mm_per_pixel)) + 1);
  d.xo = (fine.xo - 1.0f) * sx / (d.dim_h / static_cast<float>(d.np_h - 1)) + 1.0f;
  d.zo = (fine.zo - 1.0f) * sz / (d.dim_v / static_cast<float>(d.np_v - 1)) + 1.0f;
  const int32_t rows = d.np_v, cols = d.np_h;
  image.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
  for (int32_t c = 1; c <= cols; ++c)
    for (int32_t r = 1; r <= rows; ++r)
      image[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r - 1)] =
          100 + (r * 7 + c * 13) % 11;
  if (truth.empty()) return;
  const float top = truth.front().intensity;
  for (const pattern_spot& s : truth) {
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(d, s.x, s.z, px, pz);
    const float height = std::min(60000.0f, 300.0f + 200000.0f * s.intensity / top);
    const auto c0 = static_cast<int32_t>(std::lround(px)), r0 = static_cast<int32_t>(std::lround(pz));
    for (int32_t c = c0 - 4; c <= c0 + 4; ++c)
      for (int32_t r = r0 - 4; r <= r0 + 4; ++r) {
        if (c < 1 || c > cols || r < 1 || r > rows) continue;
        const float q2 = (static_cast<float>(c) - px) * (static_cast<float>(c) - px) +
                         (static_cast<float>(r) - pz) * (static_cast<float>(r) - pz);
        int32_t& v = image[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r - 1)];
        v = std::min(v + static_cast<int32_t>(height * std::exp(-q2 / 2.0f)), 65000);
      }
  }
}

// Whether the reflection is one of the spots painted (within 0.01 mm).
inline bool painted(const std::vector<pattern_spot>& truth, const tessaryne::laue_ref_type& r) {
  return std::any_of(truth.begin(), truth.end(),
                     [&r](const pattern_spot& p) { return std::hypot(p.x - r.x, p.z - r.z) < 0.01f; });
}

// The image of a pattern on a coarse copy of the job's detector (as
// pattern_image makes it), the mask and the peaks its threshold search
// finds with the job's parameters, and the mask searches' input on them at
// the setting. The input points into the image and the mask, so the whole
// is neither copied nor moved.
struct imaged_spots {
  tessaryne::laue_diffractometer_type inst;
  std::vector<int32_t> image;
  std::vector<int8_t> pixels;
  tessaryne::peak_list_type peaks;
  tessaryne::orient_mask_input in;

  imaged_spots() = default;
  imaged_spots(const imaged_spots&) = delete;
  imaged_spots& operator=(const imaged_spots&) = delete;

  void take(const tessaryne::job_state& js, const std::vector<pattern_spot>& truth, float mm_per_pixel,
            const tessaryne::goniometer_setting& at) {
    using namespace tessaryne;
    pattern_image(truth, js.lauediff, mm_per_pixel, inst, image);
    pixels.assign(image.size(), 0);
    peak_find_threshold(js.fnd_param, cimage_i32(image.data(), inst.np_v, inst.np_h),
                        mask_i8(pixels.data(), inst.np_v, inst.np_h), cexcl_u8(), peaks);
    in.cell = &js.cell;
    in.spg = &js.spg;
    in.ldiff = &inst;
    in.mask = cmask_i8(pixels.data(), inst.np_v, inst.np_h);
    in.counts = cimage_i32(image.data(), inst.np_v, inst.np_h);
    in.at = at;
  }
};

// A crystal on the default cylinder under a wide band and a fine
// resolution (0.3-5 A, d down to 0.3 A), as a neutron Laue camera records
// it: a pattern of many hundred spots, of which a peak list holds a part.
inline void wide_band(tessaryne::job_state& js, const crystal_case& c) {
  using namespace tessaryne;
  load_crystal(js, c);
  make_detector("cylinder", js.lauediff);
  js.lauediff.lambda_min = 0.3f;
  js.lauediff.lambda_max = 5.0f;
  js.lauediff.d_min = 0.3f;
  reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
}

// The spots of ub in random order: a peak list of part of the pattern
// holds spots of every length of row, not only those of the short rows.
inline std::vector<pattern_spot> spots_in_any_order(tessaryne::job_state& js, const vorx::mat3f& ub, lcg& rng) {
  std::vector<pattern_spot> v = true_pattern(js, ub);
  for (std::size_t k = v.size(); k > 1; --k)
    std::swap(v[k - 1], v[static_cast<std::size_t>(rng.uniform(0.0f, static_cast<float>(k) - 0.01f))]);
  return v;
}

// Two grains as another Laue program's lists hold them, for the job's
// silicon: 155 spots of silicon, any of its pattern's, and mixed in among
// them by intensity 55 of a copper grain (whose rows point where those of
// any cubic crystal do); the silicon grain's U in u_si. Orientation
// `which` of a fixed sequence.
struct two_grain_list {
  vorx::mat3f u_si{};
  std::vector<pattern_spot> both, si_alone;
};
inline constexpr crystal_case silicon{"F d -3 m", 5.431f, 5.431f, 5.431f, 90.0f, 90.0f, 90.0f};
inline constexpr crystal_case copper{"F m -3 m", 3.615f, 3.615f, 3.615f, 90.0f, 90.0f, 90.0f};
inline two_grain_list two_grains(tessaryne::job_state& js, uint64_t which) {
  two_grain_list l;
  lcg rng(900u + which);
  l.u_si = random_rotation(rng);
  const vorx::mat3f u_cu = random_rotation(rng);
  wide_band(js, copper);
  std::vector<pattern_spot> cu = true_pattern(js, u_cu * js.cell.BL_M);
  wide_band(js, silicon);
  l.si_alone = spots_in_any_order(js, l.u_si * js.cell.BL_M, rng);
  for (std::size_t k = cu.size(); k > 1; --k)
    std::swap(cu[k - 1], cu[static_cast<std::size_t>(rng.uniform(0.0f, static_cast<float>(k) - 0.01f))]);
  l.si_alone.resize(155);
  cu.resize(55);
  l.both = l.si_alone;
  for (std::size_t k = 0; k < cu.size(); ++k) {
    pattern_spot s = cu[k];
    s.intensity = l.si_alone[3 * k].intensity;
    l.both.push_back(s);
  }
  std::stable_sort(l.both.begin(), l.both.end(), [](const pattern_spot& p, const pattern_spot& q) { return p.intensity > q.intensity; });
  return l;
}

// The processor time of this thread: what a search costs, whatever else
// the machine runs beside the suite.
inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

#if defined(__SANITIZE_ADDRESS__)
inline constexpr double instrumented_slowdown = 4.0;  // the sanitized build runs a few times slower
#else
inline constexpr double instrumented_slowdown = 1.0;
#endif

// A progress window that answers Stop from its (after + 1)-th look on and
// keeps the sub-texts it was shown.
struct stopping_reporter final : tessaryne::progress_reporter {
  explicit stopping_reporter(int32_t after) : after_(after) {}
  void progresschangesub(std::string_view text) override { texts.emplace_back(text); }
  void progressupdate(int32_t) override {}
  bool progressteststate() override { return ++looks > after_; }
  void progresssetstopstate(bool) override {}

  int32_t looks = 0;
  std::vector<std::string> texts;

 private:
  int32_t after_;
};

}  // namespace orient_test

#endif
