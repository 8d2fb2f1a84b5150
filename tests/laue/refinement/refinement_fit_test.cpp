// The refinement against spots of a known truth: a monoclinic crystal seen
// at two or three spindle angles on the cylinder and on a flat plate, each
// observed coordinate scattered by a known amount, the detector moved by
// offsets the refinement must find from the nominal instrument. The
// tolerances come from that scatter: the standard error of each parameter
// is derived here, independently of the refinement, from the derivatives
// of the spot positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "laue/job_files/job_files.hpp"
#include "tests/laue/refinement/run_folder.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace tessaryne;
namespace tm = tessaryne::refinement_model;
namespace mgr = tessaryne::refinement_run;
namespace fs = std::filesystem;
using refinement_test::in_dir;
using refinement_test::lines_of;

// Offsets in the order of the job file's OFFSETS block: Dist, Tilt_x,
// Tilt_y, Tilt_z, Gamma_c, Nu_c, rOD_x, rOD_y, rOD_z (mm or degrees),
// orig_x, orig_z (pixels).
using offsets11 = std::array<float, 11>;
constexpr const char* offset_names[11] = {"Dist", "Tilt_x", "Tilt_y", "Tilt_z", "Gamma_c", "Nu_c",
                                          "rOD_x", "rOD_y", "rOD_z", "orig_x", "orig_z"};

offsets11 scaled(const offsets11& o, float f) {
  offsets11 r{};
  for (int k = 0; k < 11; ++k) r[k] = f * o[k];
  return r;
}

struct truth {
  bool flat = false;
  vorx::vec3f angles{{35.0f, 190.0f, 120.0f}};
  offsets11 off{};
  std::vector<float> spindles{0.0f, 30.0f};
  // Per set, when given: chi and phi, and the turn of the spindle beyond
  // its motor's angle (the truth of its offset).
  std::vector<float> chi, phi, spindle_error;
  // Per set, when given: the spindle offset in force when it was indexed,
  // recorded in the peak file.
  std::vector<float> recorded_offset;
  int per_set = 120;
  double scatter = 0.005;  // mm, each coordinate
  unsigned seed = 7;
};

laue_diffractometer_type nominal_instrument(bool flat) {
  laue_diffractometer_type d;
  init_laue_instrm(d);
  if (flat) {
    // A plate across the beam behind the sample, 0.2 mm pixels.
    d.det_type = "Rec";
    d.dist = 100.0f;
    d.dim_h = d.dim_v = 400.0f;
    d.np_h = d.np_v = 2001;
    d.xo = d.zo = 1001.0f;
    calc_rd_rod(d);
    calc_angular_laue_limits(d);
  }
  return d;
}

// The nominal detector moved by the offsets as they are defined: each added
// to its quantity and the frame recomputed.
laue_diffractometer_type moved(const laue_diffractometer_type& nominal, const offsets11& o) {
  laue_diffractometer_type d = nominal;
  d.dist += o[0];
  d.tilt_x += o[1];
  d.tilt_y += o[2];
  d.tilt_z += o[3];
  d.gamma_c += o[4];
  d.nu_c += o[5];
  for (int c = 0; c < 3; ++c) d.rod[c] += o[6 + c];
  d.tilted = d.displaced = true;
  calc_rd_rod(d);
  return d;
}

vorx::cell_type make_cell(const vorx::vec3f& lengths) {
  vorx::cell_type c;
  vorx::set_crystal_cell(lengths, {{90.0f, 104.3f, 90.0f}}, c);
  return c;
}
const vorx::vec3f true_lengths{{7.12f, 9.31f, 5.64f}};

// U = Rx Ry Rz of the angles, in double: the float matrix would hide turns
// below a few thousandths of a degree.
vorx::mat3d u_of(const vorx::vec3f& angles) {
  const auto r = [](int axis, double deg) {
    const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    vorx::mat3d m = vorx::mat3d::identity();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m(i, i) = c;
    m(j, j) = c;
    m(i, j) = -s;
    m(j, i) = s;
    return m;
  };
  return r(0, angles[0]) * r(1, angles[1]) * r(2, angles[2]);
}

// Angle of the rotation between two orientations, degrees, from the
// antisymmetric part of their quotient (the trace alone loses small angles).
double misorientation(const vorx::vec3f& a, const vorx::vec3f& b) {
  const vorx::mat3d d = u_of(a) * transpose(u_of(b));
  const double sx = d(2, 1) - d(1, 2), sy = d(0, 2) - d(2, 0), sz = d(1, 0) - d(0, 1);
  return std::atan2(0.5 * std::sqrt(sx * sx + sy * sy + sz * sz), 0.5 * (d(0, 0) + d(1, 1) + d(2, 2) - 1.0)) * 180.0 /
         M_PI;
}

// The angles of an orientation turned by deg about a fixed oblique axis.
vorx::vec3f turned(const vorx::vec3f& angles, float deg) {
  vorx::mat3f u;
  vorx::set_rotation_matrix(angles, u);
  rotate_around_a_vector(vorx::vec3f{{0.48f, -0.6f, 0.64f}}, static_cast<float>(deg * M_PI / 180.0), u);
  vorx::vec3f out;
  get_phi_xyz(u, out[0], out[1], out[2], "D");
  return out;
}

float per_set(const std::vector<float>& v, std::size_t s) { return s < v.size() ? v[s] : 0.0f; }

// The goniometer setting the crystal of set s truly stood at.
goniometer_setting true_setting(const truth& t, std::size_t s) {
  return {t.spindles[s] + per_set(t.spindle_error, s), per_set(t.chi, s), per_set(t.phi, s)};
}

struct spot_id {
  vorx::vec3f hkl;
  int set;
};

// Spot positions (x, z pairs, mm from the nominal origin) of the given
// reflections for a crystal and a detector: the model of the observations.
// The pixel origin offsets move every spot by their size in millimetres.
std::vector<double> positions(const truth& t, const laue_diffractometer_type& nominal, const vorx::vec3f& lengths,
                              const vorx::vec3f& angles, const offsets11& off, const std::vector<spot_id>& ids) {
  const laue_diffractometer_type det = moved(nominal, off);
  const laue_spot_setup setup(det);
  vorx::mat3f b;
  vorx::genb(make_cell(lengths), b);
  const vorx::mat3f ub = u_of(angles).as<float>() * b;
  const double px = nominal.dim_h / static_cast<double>(nominal.np_h - 1);
  const double pz = nominal.dim_v / static_cast<double>(nominal.np_v - 1);
  std::vector<double> xz;
  for (const spot_id& id : ids) {
    laue_ref_type r;
    init_laue_ref(r);
    r.indices = id.hkl;
    calc_laue_spot_xz_angles(setup, r, goniometer_rotation(true_setting(t, static_cast<std::size_t>(id.set))) * ub);
    xz.push_back(r.status == laue_status_on_detector ? r.x + off[9] * px : 1.0e9);
    xz.push_back(r.status == laue_status_on_detector ? r.z + off[10] * pz : 1.0e9);
  }
  return xz;
}

int gcd3(int a, int b, int c) { return std::gcd(std::gcd(std::abs(a), std::abs(b)), std::abs(c)); }

// The reflections observed per set: fundamental ones only (a harmonic falls
// on the same spot), spread over the visible list, well inside the detector.
std::vector<spot_id> observed_reflections(const truth& t, const laue_diffractometer_type& nominal) {
  tm::refinement_state st;
  const job_state js;
  st.cell = make_cell(true_lengths);
  vorx::set_spacegroup("P 1 21/c 1", st.spg);
  const laue_diffractometer_type det = moved(nominal, t.off);
  tm::generate_reflections(st, det);
  vorx::mat3f b;
  vorx::genb(st.cell, b);
  const vorx::mat3f ub = u_of(t.angles).as<float>() * b;
  std::vector<spot_id> ids;
  for (std::size_t s = 0; s < t.spindles.size(); ++s) {
    tm::calc_visible_reflections_list(st, js, det, goniometer_rotation(true_setting(t, s)) * ub);
    std::vector<vorx::vec3f> fundamental;
    for (int k = 1; k <= st.ref_list.count; ++k) {
      const laue_ref_type& r = st.ref_list.reflection(k);
      const int h = std::lround(r.indices[0]), kk = std::lround(r.indices[1]), l = std::lround(r.indices[2]);
      if (gcd3(h, kk, l) == 1 && std::fabs(r.x) < 0.45f * det.dim_h && std::fabs(r.z) < 0.45f * det.dim_v)
        fundamental.push_back(r.indices);
    }
    EXPECT_GE(static_cast<int>(fundamental.size()), t.per_set);
    const std::size_t step = std::max<std::size_t>(fundamental.size() / static_cast<std::size_t>(t.per_set), 1);
    for (std::size_t k = 0; k < static_cast<std::size_t>(t.per_set) && k * step < fundamental.size(); ++k)
      ids.push_back({fundamental[k * step], static_cast<int>(s)});
  }
  return ids;
}

// The peak file of the observations: the true positions, scattered.
void write_peaks(const truth& t, const std::vector<spot_id>& ids, const std::vector<double>& xz, float header_rms) {
  std::mt19937 gen(t.seed);
  std::normal_distribution<double> noise(0.0, t.scatter);
  std::ofstream out("peaks.inf");
  out << "NUMBER OF DATA SETS:" << vorx::write_i(static_cast<int>(t.spindles.size()), 3) << "\n";
  for (std::size_t s = 0; s < t.spindles.size(); ++s) {
    const auto n = std::count_if(ids.begin(), ids.end(), [&](const spot_id& i) { return i.set == static_cast<int>(s); });
    out << "NEW DATA SET :    img_" << s << ".tif\n";
    // The motor's angle and the rest of the setting as the program writes
    // them: the motors and the offset recorded.
    const float offset = per_set(t.recorded_offset, s);
    out << "SPINDLE " << vorx::write_f(t.spindles[s], 10, 4) << vorx::write_i(static_cast<int>(n), 6)
        << "  reflections, initial RMS: " << vorx::write_f(header_rms, 8, 4);
    if (per_set(t.chi, s) != 0.0f || per_set(t.phi, s) != 0.0f || offset != 0.0f)
      out << "  CHI " << vorx::write_f(per_set(t.chi, s), 10, 4) << "  PHI " << vorx::write_f(per_set(t.phi, s), 10, 4)
          << "  SPINDLE_OFFSET " << vorx::write_f(offset, 10, 4);
    out << "\n";
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (ids[k].set != static_cast<int>(s)) continue;
      out << vorx::write_f(xz[2 * k] + noise(gen), 11, 4) << vorx::write_f(xz[2 * k + 1] + noise(gen), 11, 4) << "   ";
      for (int i = 0; i < 3; ++i) out << vorx::write_i(std::lround(ids[k].hkl[i]), 5);
      out << vorx::write_f(1000.0 + static_cast<double>(k), 14, 0) << "\n";
    }
  }
}

void write_instrument(const laue_diffractometer_type& d) {
  vorx::unit_options opt{vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false};
  int st = 0;
  vorx::unit_guard u(vorx::open_free_unit("inst.inf", opt, st));
  write_laue_instrm(d, u.get());
}

struct start_point {
  vorx::vec3f angles;
  offsets11 off{};
  vorx::vec3f lengths = true_lengths;
};

void write_job(const start_point& s, const std::vector<std::string>& vary, int maxfun = 3000) {
  std::ofstream job("fit.kxl");
  job << "Title: simulated monoclinic crystal\n"
      << "Cell " << vorx::write_f(s.lengths[0], 12, 6) << vorx::write_f(s.lengths[1], 12, 6)
      << vorx::write_f(s.lengths[2], 12, 6) << "  90.0  104.3  90.0\n"
      << "SpGr  P 1 21/c 1\n"
         "IMAGE_DIRECTORY /exp/data\n"
         "PEAKS_FILE  peaks.inf\n"
         "INSTR  inst.inf\n"
      << "ORIENT " << vorx::write_f(s.angles[0], 12, 5) << vorx::write_f(s.angles[1], 12, 5)
      << vorx::write_f(s.angles[2], 12, 5) << "\n";
  job << "OFFSETS\n";
  for (int k = 0; k < 11; ++k) job << "   " << offset_names[k] << "  " << vorx::write_f(s.off[k], 12, 5) << "\n";
  job << "END_OFFSETS\n"
         "CHEBYCHEV    8\n"
         "  0 0 0 0 0 0 0 0   !x\n  0 0 0 0 0 0 0 0   !z\n"
         "END_CHEBYCHEV\n"
         "LSQ_CONDITIONS\n  Corrmax   50.000\n"
      << "  Maxfun " << vorx::write_i(maxfun, 6) << "\n  Tol    1.0e-6\nEND_LSQ_CONDITIONS\n";
  for (const std::string& v : vary) job << v << "\n";
}

// One simulated series: the instrument file as the job reads it back, the
// reflections observed and their true positions.
struct series {
  truth t;
  laue_diffractometer_type nominal;
  std::vector<spot_id> ids;
  std::vector<double> xz;
  explicit series(const truth& tr) : t(tr) {
    write_instrument(nominal_instrument(t.flat));
    read_laue_instrm("inst.inf", nominal);
    ids = observed_reflections(t, nominal);
    xz = positions(t, nominal, true_lengths, t.angles, t.off, ids);
  }
};

struct outcome {
  std::vector<float> spindle_offset, sigma_spindle;
  vorx::vec3f angles, lengths;
  offsets11 off, sigma;
  float sigma_a = 0.0f;
  mgr::refinement_outcome result;
  std::string console;
};

outcome refine(const series& sr, const start_point& start, const std::vector<std::string>& vary,
               float header_rms = 0.05f, int maxfun = 3000) {
  write_peaks(sr.t, sr.ids, sr.xz, header_rms);
  write_job(start, vary, maxfun);
  mgr::run_state run;
  job_state js;
  testing::internal::CaptureStdout();
  mgr::torvelle(run, js, "fit");
  outcome o;
  o.console = testing::internal::GetCapturedStdout();
  o.angles = {{js.off_set(19), js.off_set(20), js.off_set(21)}};
  o.lengths = {{js.off_set(13), js.off_set(14), js.off_set(15)}};
  o.sigma_a = js.sigma_off_set(13);
  for (int k = 0; k < 11; ++k) {
    o.off[k] = js.off_set(k + 1);
    o.sigma[k] = js.sigma_off_set(k + 1);
  }
  o.result = run.result;
  o.spindle_offset = run.model.obc.spindle_offset;
  for (int32_t k = 1; k <= run.model.obc.nset; ++k)
    o.sigma_spindle.push_back(run.model.vs.spv[static_cast<std::size_t>(tm::vs_spindle_pos(k) - 1)]);
  return o;
}

// Inverse of a small symmetric positive definite matrix (n by n, by rows).
std::vector<double> inverse(std::vector<double> a, int n) {
  std::vector<double> inv(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) inv[static_cast<std::size_t>(i * n + i)] = 1.0;
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[static_cast<std::size_t>(r * n + c)]) > std::fabs(a[static_cast<std::size_t>(p * n + c)])) p = r;
    for (int k = 0; k < n; ++k) {
      std::swap(a[static_cast<std::size_t>(c * n + k)], a[static_cast<std::size_t>(p * n + k)]);
      std::swap(inv[static_cast<std::size_t>(c * n + k)], inv[static_cast<std::size_t>(p * n + k)]);
    }
    const double d = a[static_cast<std::size_t>(c * n + c)];
    for (int k = 0; k < n; ++k) {
      a[static_cast<std::size_t>(c * n + k)] /= d;
      inv[static_cast<std::size_t>(c * n + k)] /= d;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[static_cast<std::size_t>(r * n + c)];
      for (int k = 0; k < n; ++k) {
        a[static_cast<std::size_t>(r * n + k)] -= f * a[static_cast<std::size_t>(c * n + k)];
        inv[static_cast<std::size_t>(r * n + k)] -= f * inv[static_cast<std::size_t>(c * n + k)];
      }
    }
  }
  return inv;
}

// The covariance of the orientation angles (first three) and the given
// offsets that the scatter of the spots allows: s^2 (J'J)^-1, with J the
// derivatives of the true spot positions (mm per degree or mm) taken by
// central differences of the model of the observations, and s the scatter
// put on each coordinate. This is the standard error of least squares for
// independent, equally uncertain coordinates; it needs no refinement.
struct derived_errors {
  std::vector<int> offsets;
  std::vector<double> cov;  // (3 + offsets) squared, by rows
  int n = 0;
  double sd(int i) const { return std::sqrt(cov[static_cast<std::size_t>(i * n + i)]); }
  double c(int i, int j) const { return cov[static_cast<std::size_t>(i * n + j)]; }
};

derived_errors standard_errors(const series& sr, const std::vector<int>& offsets) {
  derived_errors e;
  e.offsets = offsets;
  e.n = 3 + static_cast<int>(offsets.size());
  const int n = e.n;
  std::vector<std::vector<double>> col;
  for (int p = 0; p < n; ++p) {
    constexpr float h = 0.01f;  // degree or mm: the spots move by hundredths of a mm
    vorx::vec3f ap = sr.t.angles, am = sr.t.angles;
    offsets11 op = sr.t.off, om = sr.t.off;
    if (p < 3) {
      ap[p] += h;
      am[p] -= h;
    } else {
      op[static_cast<std::size_t>(offsets[static_cast<std::size_t>(p - 3)])] += h;
      om[static_cast<std::size_t>(offsets[static_cast<std::size_t>(p - 3)])] -= h;
    }
    const std::vector<double> xp = positions(sr.t, sr.nominal, true_lengths, ap, op, sr.ids);
    const std::vector<double> xm = positions(sr.t, sr.nominal, true_lengths, am, om, sr.ids);
    std::vector<double> d(xp.size());
    for (std::size_t i = 0; i < xp.size(); ++i) d[i] = (xp[i] - xm[i]) / (2.0 * h);
    col.push_back(d);
  }
  std::vector<double> a(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (std::size_t k = 0; k < col[0].size(); ++k)
        a[static_cast<std::size_t>(i * n + j)] += col[static_cast<std::size_t>(i)][k] * col[static_cast<std::size_t>(j)][k];
  e.cov = inverse(a, n);
  for (double& v : e.cov) v *= sr.t.scatter * sr.t.scatter;
  return e;
}

// The turn of the crystal about laboratory y (the beam) for small changes of
// the three angles of U = Rx Ry Rz: the y components of the axes x,
// Rx(phi_x) y and Rx(phi_x) Ry(phi_y) z.
std::array<double, 3> beam_turn(const vorx::vec3f& angles) {
  const double fx = angles[0] * M_PI / 180.0, fy = angles[1] * M_PI / 180.0;
  return {0.0, std::cos(fx), -std::sin(fx) * std::cos(fy)};
}

const std::vector<std::string> phi_tilt_rod{"VARY  Phi_angls", "VARY  Tilt_x_offset  Tilt_y_offset  Tilt_z_offset",
                                            "VARY  rOD_x_offset  rOD_y_offset  rOD_z_offset"};
const offsets11 cylinder_offsets{0.0f, 0.08f, -0.06f, 0.10f, 0.0f, 0.0f, 0.15f, -0.10f, 0.12f, 0.0f, 0.0f};

TEST(RefinementFit, ReachesTheMinimumFromStartsAwayFromTheTruth) {
  struct row {
    const char* what;
    bool flat;
    float offsets;  // times those of the tilted cylinder (on the plate: its tilts and 2 mm of distance)
    float turn;     // degrees off at the start
    std::vector<float> spindles;
  };
  const row rows[] = {
      {"cylinder, the orientation command's raw result", false, 0.0f, 0.0165f, {0.0f, 30.0f}},
      {"cylinder with offsets, from the nominal instrument", false, 1.0f, 0.074f, {0.0f, 30.0f}},
      {"cylinder, offsets 2.5 times as large", false, 2.5f, 0.1f, {0.0f, 30.0f}},
      {"cylinder, three images", false, 2.5f, 0.1f, {0.0f, 30.0f, 75.0f}},
      {"flat plate with offsets", true, 2.5f, 0.1f, {0.0f, 30.0f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const in_dir dir("fit_minimum");
    truth t;
    t.flat = r.flat;
    t.spindles = r.spindles;
    t.off = scaled(cylinder_offsets, r.offsets);
    // A plate's position is its distance and centre angles, not a displacement.
    if (r.flat) t.off[6] = t.off[7] = t.off[8] = 0.0f, t.off[0] = 0.8f * r.offsets;
    const std::vector<int> free = r.flat ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{1, 2, 3, 6, 7, 8};
    std::vector<std::string> vary = {"VARY  Phi_angls", "VARY  Tilt_x_offset  Tilt_y_offset  Tilt_z_offset"};
    vary.push_back(r.flat ? "VARY  Dist_offset" : "VARY  rOD_x_offset  rOD_y_offset  rOD_z_offset");
    const series sr(t);
    const outcome o = refine(sr, {turned(t.angles, r.turn)}, vary);
    const outcome at_truth = refine(sr, {t.angles, t.off}, vary);
    const derived_errors e = standard_errors(sr, free);

    ASSERT_TRUE(o.result.fitted) << o.console;
    EXPECT_TRUE(o.result.converged) << o.result.message;
    EXPECT_LT(misorientation(o.angles, t.angles), 0.01) << o.console;
    for (std::size_t i = 0; i < free.size(); ++i) {
      const int k = free[i];
      const double se = e.sd(static_cast<int>(i) + 3);
      EXPECT_LE(std::fabs(o.off[k] - t.off[k]), 5.0 * se)
          << offset_names[k] << " refined " << o.off[k] << ", true " << t.off[k] << ", standard error " << se;
      // The e.s.d.s the refinement reports are those of the scatter.
      EXPECT_NEAR(o.sigma[k] / se, 1.0, 0.2) << offset_names[k] << " e.s.d. " << o.sigma[k] << " against " << se;
    }
    EXPECT_LT(o.result.chi2, o.result.chi2_start);
    EXPECT_LE(o.result.chi2, at_truth.result.chi2_start) << "the minimum lies no higher than the truth";
    EXPECT_LT(o.result.end.mean, o.result.start.mean);
  }
}

TEST(RefinementFit, TheCrystalsTurnAboutTheBeamAndTheDetectorsTiltAboutItAreReportedTogether) {
  const in_dir dir("fit_beam");
  truth t;
  t.off = cylinder_offsets;
  const series sr(t);
  const outcome o = refine(sr, {turned(t.angles, 0.05f)}, phi_tilt_rod);
  ASSERT_TRUE(o.result.converged) << o.result.message;
  const derived_errors e = standard_errors(sr, {1, 2, 3, 6, 7, 8});
  // Var and covariance of the turn about y with Tilt_y (position 4 of e).
  const std::array<double, 3> a = beam_turn(t.angles);
  double var = 0.0, cov = 0.0;
  for (int i = 0; i < 3; ++i) {
    cov += a[i] * e.c(i, 4);
    for (int j = 0; j < 3; ++j) var += a[i] * a[j] * e.c(i, j);
  }
  const double want = 100.0 * cov / std::sqrt(var * e.c(4, 4));
  ASSERT_GT(std::fabs(want), 50.0) << "the two must trade for the test to mean anything";
  const auto log = lines_of("fit.ubr");
  const auto at = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("    About y (beam)   : crystal e.s.d.", 0) == 0;
  });
  ASSERT_NE(at, log.end());
  const std::size_t pc = at->find("correlation");
  ASSERT_NE(pc, std::string::npos) << *at;
  EXPECT_NEAR(std::stod(at->substr(pc + 11, 5)), want, 5.0) << *at;
  EXPECT_NEAR(std::stod(at->substr(at->find("e.s.d.") + 6, 10)), std::sqrt(var), 0.2 * std::sqrt(var)) << *at;
  EXPECT_NE(at->find("Tilt_y_offset"), std::string::npos) << *at;
}

TEST(RefinementFit, TheChi2IsTheOneMinimisedWhateverTheIndexingRmsSays) {
  // Weights taken from the RMS of the indexing would make the same spots at
  // the same point give a chi2 that depends on how good the start was.
  const in_dir dir("fit_chi2");
  const series sr{truth{}};
  const start_point start{turned(truth{}.angles, 0.03f)};
  const outcome a = refine(sr, start, {"VARY  Phi_angls"}, 0.02f);
  const outcome b = refine(sr, start, {"VARY  Phi_angls"}, 0.5f);
  EXPECT_EQ(a.result.chi2_start, b.result.chi2_start);
  EXPECT_EQ(a.result.chi2, b.result.chi2);
  // One pixel of the cylinder is 0.2 mm: the reduced chi2 at the end is the
  // scatter per coordinate in pixels, squared.
  EXPECT_NEAR(a.result.chi2, std::pow(0.005 / (800.0 / 3999.0), 2), 0.15 * std::pow(0.005 / 0.2, 2));
  // The result carries the figures the dialog shows.
  EXPECT_NEAR(a.result.end.mean, 0.005 * std::sqrt(M_PI / 2.0), 0.001) << "mean of a 2-d normal's radius";
  EXPECT_EQ(a.result.end.count, 240);
  EXPECT_NE(a.console.find(" => Average |Obs-Calc| distance  :"), std::string::npos);
}

TEST(RefinementFit, AllLengthsFreeHoldOneAndGetTheRatios) {
  const in_dir dir("fit_scale");
  const series sr{truth{}};
  start_point start{turned(truth{}.angles, 0.02f)};
  start.lengths[1] *= 1.01f;
  const outcome o = refine(sr, start, {"VARY  a  b  c", "VARY  Phi_angls"});
  ASSERT_TRUE(o.result.converged) << o.result.message;
  EXPECT_EQ(o.lengths[0], true_lengths[0]) << "a is held, exactly";
  EXPECT_EQ(o.sigma_a, 0.0f);
  EXPECT_NEAR(o.lengths[1] / o.lengths[0], true_lengths[1] / true_lengths[0], 1.0e-4);
  EXPECT_NEAR(o.lengths[2] / o.lengths[0], true_lengths[2] / true_lengths[0], 1.0e-4);
  EXPECT_LT(misorientation(o.angles, truth{}.angles), 0.01);
  ASSERT_EQ(o.result.held.size(), 1u);
  EXPECT_NE(o.result.held[0].find("a is held at its starting value 7.12000"), std::string::npos) << o.result.held[0];
  const auto log = lines_of("fit.ubr");
  EXPECT_NE(std::find(log.begin(), log.end(), o.result.held[0]), log.end());
}

TEST(RefinementFit, OneSpindleHoldsTheDetectorsTiltAboutTheBeam) {
  // Crystal and detector turned together about the beam put every spot
  // where it was: from one image the two cannot be told apart.
  const in_dir dir("fit_one_spindle");
  truth t;
  t.spindles = {30.0f};
  t.off = cylinder_offsets;
  t.off[2] = 0.0f;
  const series sr(t);
  const outcome o = refine(sr, {turned(t.angles, 0.05f)}, phi_tilt_rod);
  ASSERT_TRUE(o.result.converged) << o.result.message;
  ASSERT_EQ(o.result.held.size(), 1u);
  EXPECT_NE(o.result.held[0].find("Tilt_y_offset is held at its starting value 0.00000"), std::string::npos)
      << o.result.held[0];
  EXPECT_EQ(o.off[2], 0.0f);
  EXPECT_EQ(o.sigma[2], 0.0f);
  EXPECT_LT(misorientation(o.angles, t.angles), 0.01);
  const std::vector<int> free{1, 3, 6, 7, 8};
  const derived_errors e = standard_errors(sr, free);
  for (std::size_t i = 0; i < free.size(); ++i)
    EXPECT_LE(std::fabs(o.off[free[i]] - t.off[free[i]]), 5.0 * e.sd(static_cast<int>(i) + 3)) << offset_names[free[i]];
}

// Images taken with chi and phi not 0, one of them turned 0.25 degree
// beyond its spindle's reading, another indexed with a spindle offset in
// force, on the cylinder and on a flat plate, the detector off the nominal
// one: the refinement turns each set's crystal by its whole setting and
// finds the orientation, the offsets and the spindle error.
TEST(RefinementFit, EachSetTurnsByItsWholeGoniometerSetting) {
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat plate" : "cylinder");
    const in_dir dir("fit_setting");
    truth t;
    t.flat = flat;
    t.spindles = {0.0f, 30.0f, 75.0f};
    t.chi = {20.0f, 20.0f, -15.0f};
    t.phi = {30.0f, 30.0f, 60.0f};
    t.spindle_error = {0.0f, 0.25f, 0.1f};
    t.recorded_offset = {0.0f, 0.0f, 0.1f};
    t.off = flat ? offsets11{0.8f, 0.08f, -0.06f, 0.10f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f} : cylinder_offsets;
    const std::vector<int> free = flat ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{1, 2, 3, 6, 7, 8};
    std::vector<std::string> vary = {"VARY  Phi_angls", "VARY  Tilt_x_offset  Tilt_y_offset  Tilt_z_offset",
                                     "VARY  spindle_offset 2"};
    vary.push_back(flat ? "VARY  Dist_offset" : "VARY  rOD_x_offset  rOD_y_offset  rOD_z_offset");
    const series sr(t);
    const outcome o = refine(sr, {turned(t.angles, 0.1f)}, vary);
    ASSERT_TRUE(o.result.fitted) << o.console;
    EXPECT_TRUE(o.result.converged) << o.result.message;
    EXPECT_TRUE(o.result.at_minimum && o.result.fits_spots);
    EXPECT_LT(misorientation(o.angles, t.angles), 0.005) << o.console;
    // The spots lie at their scatter from the model: 0.005 mm per
    // coordinate, a mean distance of 0.0063 mm.
    EXPECT_LT(o.result.end.mean, 0.008f);
    ASSERT_EQ(o.spindle_offset.size(), 3u);
    EXPECT_NEAR(o.spindle_offset[1], 0.25f, std::max(5.0f * o.sigma_spindle[1], 1e-4f));
    EXPECT_LT(std::fabs(o.spindle_offset[1] - 0.25f), 0.003f);
    EXPECT_FLOAT_EQ(o.spindle_offset[2], 0.1f) << "the offset recorded with the set stays in force";
    const derived_errors e = standard_errors(sr, free);
    for (std::size_t i = 0; i < free.size(); ++i) {
      const int k = free[i];
      EXPECT_LE(std::fabs(o.off[k] - t.off[k]), 5.0 * e.sd(static_cast<int>(i) + 3))
          << offset_names[k] << " refined " << o.off[k] << ", true " << t.off[k];
    }
    // The reflection file of each set is made at its whole setting: its
    // head says so.
    const auto head = lines_of("img_2.hkl");
    ASSERT_GT(head.size(), 6u);
    EXPECT_EQ(head[5], "     The corrected spindle angle for the image is:   75.100   Chi:  -15.000   Phi:   60.000");
  }
}

// A fit whose spots cannot lie on the model (a fifth of them carry the
// indices of other reflections) ends at a minimum far above the spots'
// precision: the run does not call it converged and says what to try.
TEST(RefinementFit, AMinimumFarFromTheSpotsIsNotCalledConverged) {
  const in_dir dir("fit_far");
  truth t;
  t.off = cylinder_offsets;
  series sr(t);
  // Indices moved round among every fifth spot.
  for (std::size_t k = 0; k + 5 < sr.ids.size(); k += 5) std::swap(sr.ids[k].hkl, sr.ids[k + 5].hkl);
  const outcome o = refine(sr, {turned(t.angles, 0.05f)}, phi_tilt_rod);
  ASSERT_TRUE(o.result.fitted) << o.console;
  EXPECT_FALSE(o.result.converged);
  EXPECT_FALSE(o.result.fits_spots);
  EXPECT_GT(o.result.end.rms, o.result.pixel);
  ASSERT_FALSE(o.result.advice.empty());
  EXPECT_NE(o.result.advice[0].find("more than a pixel"), std::string::npos) << o.result.advice[0];
  EXPECT_NE(o.console.find("more than a pixel"), std::string::npos);
}

// Spots that are no measurement of their reflections (a peak given the
// indices of a neighbour 2 mm away, two spots found as one): a few are left
// out, named, and the fit on the others reaches the truth; many pull the
// fit, which is then not called converged. A fit on fewer spots than its
// free parameters passes through them whatever the crystal: never
// converged either.
TEST(RefinementFit, SpotsFarFromTheirReflectionsAreLeftOutWhenFewAndNeverPassForAFit) {
  struct row {
    const char* what;
    int per_set;
    std::size_t moved_every;  // every n-th spot moved 2 mm; 0 none
    bool converged, left_out, pulled, enough;
  };
  const row rows[] = {
      {"three spots of 240 moved", 120, 80, true, true, false, true},
      {"a third of the spots moved", 120, 3, false, false, true, true},
      {"four spots for eight free parameters", 2, 0, false, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const in_dir dir("fit_outliers");
    truth t;
    t.off = cylinder_offsets;
    t.per_set = r.per_set;
    series sr(t);
    std::vector<int32_t> moved;
    for (std::size_t k = r.moved_every ? 7 : sr.ids.size(); k < sr.ids.size(); k += r.moved_every) {
      // 2 mm, each in another direction: no shift of the detector takes them.
      const double turn = 1.7 * static_cast<double>(moved.size());
      sr.xz[2 * k] += 2.0 * std::cos(turn);
      sr.xz[2 * k + 1] += 2.0 * std::sin(turn);
      // The spot's number in its set, as the result names it.
      moved.push_back(static_cast<int32_t>(
          std::count_if(sr.ids.begin(), sr.ids.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                        [&](const spot_id& i) { return i.set == sr.ids[k].set; })));
    }
    // Eight free parameters for the four spots: as many as their coordinates.
    const std::vector<std::string> vary =
        r.enough ? phi_tilt_rod
                 : std::vector<std::string>{"VARY  Phi_angls", "VARY  Tilt_x_offset  Tilt_z_offset",
                                            "VARY  rOD_x_offset  rOD_y_offset  rOD_z_offset"};
    const outcome o = refine(sr, {turned(t.angles, 0.02f)}, vary);
    ASSERT_TRUE(o.result.fitted) << o.console;
    EXPECT_EQ(o.result.converged, r.converged) << o.console;
    EXPECT_EQ(o.result.pulled, r.pulled);
    EXPECT_EQ(o.result.enough_spots, r.enough);
    ASSERT_EQ(o.result.left_out.size(), r.left_out ? 1u : 0u);
    if (r.left_out) {
      const std::string& said = o.result.left_out[0];
      EXPECT_EQ(said.rfind(std::to_string(moved.size()) + " of 240 spots left out of the fit: they lie more than ", 0),
                0u)
          << said;
      for (int32_t k : moved) EXPECT_NE(said.find("spot " + std::to_string(k) + " of set "), std::string::npos) << k;
      EXPECT_NE(o.console.find(said), std::string::npos);
      EXPECT_EQ(o.result.end.count, 240 - static_cast<int32_t>(moved.size()));
      // The others fit as if the moved ones were not there: to the scatter
      // of the spots (0.005 mm a coordinate, 0.0007 degree here).
      EXPECT_LT(misorientation(o.angles, t.angles), 0.003);
      EXPECT_LT(o.result.end.rms, 0.01f);
      for (int k : {1, 3, 6, 8}) EXPECT_NEAR(o.off[k], t.off[k], 5.0f * o.sigma[k] + 1e-5f) << offset_names[k];
    }
    if (r.pulled) {
      EXPECT_NE(o.console.find("too many to leave out, and they pull the fit"), std::string::npos);
    }
    if (!r.enough) {
      EXPECT_NE(o.console.find("4 spots for 8 free parameters: the model passes through so few spots"),
                std::string::npos)
          << o.console;
    }
  }
}

// A fit cut short by its budget of evaluations is no minimum: it is not
// called converged and says to raise the budget.
TEST(RefinementFit, AFitCutShortByItsBudgetSaysSo) {
  const in_dir dir("fit_budget");
  truth t;
  t.off = cylinder_offsets;
  const series sr(t);
  const outcome o = refine(sr, {turned(t.angles, 0.5f)}, phi_tilt_rod, 0.05f, 12);
  ASSERT_TRUE(o.result.fitted) << o.console;
  EXPECT_FALSE(o.result.converged);
  EXPECT_FALSE(o.result.at_minimum);
  ASSERT_FALSE(o.result.advice.empty());
  EXPECT_EQ(o.result.advice[0], "The fit used its 12 evaluations before it settled: raise Maxfun and refine again.");
}

// Every result file is named among those written or, when the disk takes
// nothing (a full device), among those that could not be written whole.
TEST(RefinementFit, EveryFileWrittenIsNamedAndAFullDiskIsSaid) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no full device here";
  const in_dir dir("fit_files");
  const series sr{truth{}};
  fs::create_symlink("/dev/full", "fit.tsol");
  const outcome o = refine(sr, {turned(truth{}.angles, 0.02f)}, {"VARY  Phi_angls"});
  ASSERT_TRUE(o.result.fitted) << o.console;
  EXPECT_EQ(o.result.written, (std::vector<std::string>{"fit.ubr", "fit_instrm.inf", "fit_new.kxl", "fit.bkf",
                                                        "img_0.hkl", "img_1.hkl"}));
  ASSERT_EQ(o.result.unwritten.size(), 1u);
  EXPECT_EQ(o.result.unwritten[0].rfind("fit.tsol (it could not be written whole", 0), 0u) << o.result.unwritten[0];
  EXPECT_NE(o.console.find("The file fit.tsol could not be written whole"), std::string::npos);
}

TEST(RefinementHolds, WhatTheSpotsCannotFix) {
  struct row {
    const char* group;
    std::vector<int> free;
    std::vector<float> spindles;
    std::vector<int> held;
    float plate_gamma = -1.0f;  // degrees: a flat plate at this centre angle instead of the cylinder
  };
  const row rows[] = {
      {"P 1 21/c 1", {1, 2, 3, 7, 8, 9}, {0.0f, 30.0f}, {1}},
      {"P 1 21/c 1", {2, 3, 7, 8, 9}, {0.0f, 30.0f}, {}},
      // b follows a: a and c are the lengths the system leaves free.
      {"P 4/m m m", {1, 3}, {0.0f, 30.0f}, {1}},
      {"P 4/m m m", {2, 3}, {0.0f, 30.0f}, {}},
      {"P 63/m m c", {1, 3}, {0.0f, 30.0f}, {1}},
      {"F m -3 m", {1}, {0.0f, 30.0f}, {1}},
      // One spindle angle: the beam tilt goes with any orientation free to
      // turn about the beam; a turn about x alone cannot.
      {"P 1 21/c 1", {7, 8, 9, 11, 12, 13}, {30.0f}, {12}},
      {"P 1 21/c 1", {7, 8, 9, 12}, {10.0f, 10.0f}, {12}},
      {"P 1 21/c 1", {7, 12}, {30.0f}, {}},
      {"P 1 21/c 1", {7, 8, 9, 12}, {0.0f, 30.0f}, {}},
      {"P 1 21/c 1", {1, 2, 3, 7, 8, 9, 12}, {30.0f}, {1, 12}},
      // A plate tilts about its own centre: about the beam only when it
      // stands on the beam.
      {"P 1 21/c 1", {7, 8, 9, 12}, {30.0f}, {12}, 0.0f},
      {"P 1 21/c 1", {7, 8, 9, 12}, {30.0f}, {}, 60.0f},
      // On the cylinder the origin moves the spots as its turn about its
      // axis and its displacement along it do; on a plate it does not, and
      // a plate's displacement moves nothing.
      {"P 1 21/c 1", {7, 8, 9, 13, 18, 19, 20}, {0.0f, 30.0f}, {19, 20}},
      {"P 1 21/c 1", {7, 8, 9, 19, 20}, {0.0f, 30.0f}, {}},
      {"P 1 21/c 1", {7, 8, 9, 13, 18, 19, 20}, {0.0f, 30.0f}, {18}, 0.0f},
  };
  for (const row& r : rows) {
    tm::refinement_state st;
    const job_state js;
    vorx::set_spacegroup(r.group, st.spg);
    st.cell = make_cell(true_lengths);
    st.phi_angls = {{35.0f, 190.0f, 120.0f}};
    st.lauediff = nominal_instrument(r.plate_gamma >= 0.0f);
    if (r.plate_gamma >= 0.0f) {
      st.lauediff.gamma_c = r.plate_gamma;
      calc_rd_rod(st.lauediff);
    }
    tm::allocate_obscalc(st.obc, static_cast<int32_t>(r.spindles.size()), 1);
    for (std::size_t s = 0; s < r.spindles.size(); ++s) st.obc.spindle[s] = r.spindles[s];
    tm::set_initial_state_vector(st, js);
    for (int p : r.free) st.vs.code[static_cast<std::size_t>(p - 1)] = 1;
    testing::internal::CaptureStdout();
    const int32_t n = tm::hold_undetermined_parameters(st);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, static_cast<int32_t>(r.held.size())) << r.group;
    for (int p : r.free) {
      const bool held = std::find(r.held.begin(), r.held.end(), p) != r.held.end();
      EXPECT_EQ(st.vs.code[static_cast<std::size_t>(p - 1)], held ? 0 : 1) << r.group << " position " << p;
    }
  }
}

// The application's road between two refinements of one image: the peaks
// (pixels) indexed with the instrument in force into the image's peak file,
// the job file written from the job, the refinement, its offsets applied as
// the instrument in force, the peaks indexed again with it, and a second
// refinement from there. The second must stand where the first ended: the
// origin offset it finds is the one already in force, not counted again.
TEST(RefinementFit, TwoRefinementsInARowGiveTheInstrumentOfOne) {
  const in_dir dir("fit_twice");
  truth t;
  t.spindles = {0.0f};
  t.off = {0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f, -1.0f};
  const series sr(t);
  job_state js;
  js.lauediff = sr.nominal;
  js.cell = make_cell(true_lengths);
  vorx::set_spacegroup("P 1 21/c 1", js.spg);
  js.instrm_file = "inst.inf";
  js.image_directory = fs::current_path().string();
  js.n_img = js.img_n = 1;
  js.file_im.allocate(1, "img_0.tif");
  // The peaks as a search finds them: pixels of the true spots, scattered.
  peak_list_type peaks;
  std::mt19937 gen(t.seed);
  std::normal_distribution<double> noise(0.0, t.scatter);
  for (std::size_t k = 0; k < sr.ids.size(); ++k) {
    peak_type p;
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(sr.nominal, static_cast<float>(sr.xz[2 * k] + noise(gen)), static_cast<float>(sr.xz[2 * k + 1] + noise(gen)),
               px, pz);
    p.pos = {pz, px};
    p.intensity = 1000.0f;
    peaks.peak.push_back(p);
  }
  peaks.n = static_cast<int32_t>(peaks.peak.size());
  const std::vector<std::string> vary{"VARY  Phi_angls", "VARY  Orig_x_offset  Orig_z_offset", "VARY  Dist_offset"};

  // One indexing and one refinement, with the instrument in force.
  const auto index_and_refine = [&](const laue_diffractometer_type& in_force) {
    tm::refinement_state sim;
    sim.cell = js.cell;
    sim.spg = js.spg;
    tm::generate_reflections(sim, in_force);
    vorx::mat3f u;
    vorx::set_rotation_matrix({{js.off_set(19), js.off_set(20), js.off_set(21)}}, u);
    tm::calc_visible_reflections_list(sim, js, in_force, u * js.cell.BL_M);
    laue_ref_list_type obs;
    EXPECT_EQ(index_and_write_peak_files(in_force, 2.5f, sim.ref_list, peaks, "img_0.tif", {}, obs, js.lauediff),
              peaks.n);
    EXPECT_EQ(write_refinement_file(js, "twice", vary, 50.0f, 1.0e-6f, 3000), "");
    mgr::run_state run;
    testing::internal::CaptureStdout();
    mgr::torvelle(run, js, "twice");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.result.converged) << out;
    return run.result;
  };
  const vorx::vec3f start = turned(t.angles, 0.05f);
  for (int k = 0; k < 3; ++k) {
    js.off_set(13 + k) = true_lengths[k];
    js.off_set(16 + k) = js.cell.angles[k];
    js.off_set(19 + k) = start[k];
  }
  const mgr::refinement_outcome first = index_and_refine(js.lauediff);
  const instrument_offsets_type once = js.off_set, sigma = js.sigma_off_set;
  EXPECT_NEAR(once(10), t.off[9], 5.0f * sigma(10));
  EXPECT_NEAR(once(11), t.off[10], 5.0f * sigma(11));
  ASSERT_GT(std::fabs(once(10)), 20.0f * sigma(10)) << "an offset counted twice must show";

  laue_diffractometer_type in_force;
  update_instrument(js.lauediff, js.off_set, in_force);
  const mgr::refinement_outcome second = index_and_refine(in_force);
  // The second starts where the first ended and finds nothing to move.
  EXPECT_NEAR(second.chi2_start, first.chi2, 1.0e-3f * first.chi2);
  for (int k : {1, 10, 11})
    EXPECT_NEAR(js.off_set(k), once(k), 0.05f * sigma(k)) << "offset " << k;
  EXPECT_LT(misorientation({{js.off_set(19), js.off_set(20), js.off_set(21)}}, {{once(19), once(20), once(21)}}),
            1.0e-4);
}

}  // namespace
