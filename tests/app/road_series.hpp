// tests/app/road_series.hpp: the two-image series the whole-road tests open
// (spindle 0 and 30), made by the program's own simulation of a known
// orthorhombic crystal, on a coarse copy of the default cylinder or on a
// flat plate across the beam; with it the reflections that made each image,
// kept as the truth.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/app_commands.hpp"
#include "app/state/global_parameters.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "images/series/hbinary_images.hpp"
#include "kit/codes.hpp"
#include "kit/headless/harness.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace road_series {

constexpr float spindles[2] = {0.0f, 30.0f};
inline const vorx::vec3f true_angles{{70.0f, 300.0f, 150.0f}};
inline const char* const image_names[2] = {"road_000.hbin", "road_030.hbin"};

// One message through the application's loop.
inline void send(int32_t kind, int32_t value1, int32_t win = 0) {
  tessaryne::itype = kind;
  tessaryne::message = {};
  tessaryne::message.win = win;
  tessaryne::message.value1 = value1;
  bool quit = false;
  tessaryne::loopmessage(quit);
}

// A coarse copy of the default cylinder, or a flat plate across the beam.
inline tessaryne::laue_diffractometer_type road_instrument(bool flat) {
  tessaryne::laue_diffractometer_type d;
  tessaryne::init_laue_instrm(d);
  d.lambda_min = 0.8f;
  d.lambda_max = 3.5f;
  d.d_min = 0.9f;
  if (flat) {
    d.det_type = "Rec";
    d.dist = 120.0f;
    d.dim_h = d.dim_v = 250.0f;
    d.np_h = d.np_v = 500;
    d.xo = d.zo = 250.0f;
    d.displaced = true;
    tessaryne::calc_rd_rod(d);
    tessaryne::calc_angular_laue_limits(d);
  } else {
    d.np_h = 1000;
    d.np_v = 500;
    d.xo = 500.0f;
    d.zo = 250.0f;
  }
  return d;
}

// The crystal into the global state as the job file will give it.
inline void load_crystal() {
  using namespace tessaryne;
  kvec_given = twin_given = cheb_ref = apply_offsets = atoms_given = false;
  nkvec = 0;
  struc_fact_new = true;
  vorx::set_crystal_cell(vorx::vec3f{{5.5f, 7.7f, 5.4f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, cell);
  vorx::set_spacegroup("P n m a", spg);
  cell_loaded = instrm_loaded = true;
  bl = cell.BL_M;
  bl_inv = cell.BL_Minv;
}

// The orientation of U angles as a UB with the job's cell.
inline vorx::mat3f ub_of(const vorx::vec3f& angles) {
  vorx::mat3f u{};
  vorx::set_rotation_matrix(angles, u);
  return u * tessaryne::cell.BL_M;
}

inline vorx::mat3f true_ub() { return ub_of(true_angles); }

// A simulated reflection: indices and position (mm).
struct true_spot {
  vorx::vec3f h;
  float x, z;
};

// Integer indices, the key of the truth by indices.
using indices_key = std::tuple<int, int, int>;
inline indices_key key_of(const vorx::vec3f& h) {
  return {static_cast<int>(std::lround(h[0])), static_cast<int>(std::lround(h[1])), static_cast<int>(std::lround(h[2]))};
}

// An image's simulated positions (mm) by their indices.
inline std::map<indices_key, std::pair<float, float>> positions_by_indices(const std::vector<true_spot>& truth) {
  std::map<indices_key, std::pair<float, float>> at;
  for (const true_spot& t : truth) at[key_of(t.h)] = {t.x, t.z};
  return at;
}

// A spot as painted: where its centre falls (pixels from 1) and the counts
// it added to the image above the flat background, the truth of its
// integrated intensity.
struct painted_spot {
  float px, pz;
  double counts;
};

// The painted spots of the two images of the last series written.
inline std::vector<painted_spot> painted[2];

// One image of the true crystal at the goniometer setting as the program
// predicts it, with every visible reflection kept as the truth: the 80
// brightest spots (harmonics on one pixel summed) painted over a flat
// background, column after column as the stack holds it.
inline std::vector<int32_t> simulated_image(const tessaryne::goniometer_setting& at, std::vector<true_spot>& truth,
                                            std::vector<painted_spot>& spots_painted,
                                            const tessaryne::laue_diffractometer_type& inst) {
  using namespace tessaryne;
  const int32_t rows = lauediff.np_v, cols = lauediff.np_h;
  orientation_update u;
  u.setting = at;
  u.u_angles = tessaryne::u_angles{true_angles};
  update_orientation(job(), u);
  reflection_generation(job(), false);
  for (auto& r : job().hkl.ref) r.f_calc = 1.0f;
  recalc_reflection_list(job(), 0.0f, 0.0f, 0.0f, {.ub = current_m, .all_reflections = false, .instrument = &inst});
  truth.clear();
  // Harmonics fall on one spot: their intensities add at one place.
  struct spot {
    float i = 0.0f, px = 0.0f, pz = 0.0f;
  };
  std::map<std::pair<int32_t, int32_t>, spot> spots;
  for (int32_t k = 1; k <= ref_lst.count; ++k) {
    const laue_ref_type& r = ref_lst.reflection(k);
    truth.push_back({r.indices, r.x, r.z});
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(inst, r.x, r.z, px, pz);
    const auto col = static_cast<int32_t>(std::lround(px)), row = static_cast<int32_t>(std::lround(pz));
    if (col < 6 || col > cols - 5 || row < 6 || row > rows - 5) continue;
    spot& s = spots[{row, col}];
    s.i += r.int_calc;
    s.px = px;
    s.pz = pz;
  }
  std::vector<spot> bright;
  for (const auto& [at, s] : spots) bright.push_back(s);
  std::stable_sort(bright.begin(), bright.end(), [](const spot& p, const spot& q) { return p.i > q.i; });
  if (bright.size() > 80) bright.resize(80);
  std::vector<int32_t> image(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 100);
  const float top = bright.empty() ? 1.0f : bright.front().i;
  spots_painted.clear();
  // Each spot a Gaussian centred where the reflection falls, not on the
  // nearest pixel: the peaks then carry the positions to a fraction of one.
  for (const spot& b : bright) {
    const float peak = 600.0f + 30000.0f * std::sqrt(b.i / top);
    const auto c0 = static_cast<int32_t>(std::lround(b.px)), r0 = static_cast<int32_t>(std::lround(b.pz));
    double added = 0.0;
    for (int32_t r = r0 - 5; r <= r0 + 5; ++r)
      for (int32_t c = c0 - 5; c <= c0 + 5; ++c) {
        const float dx = static_cast<float>(c) - b.px, dz = static_cast<float>(r) - b.pz;
        int32_t& v = image[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r - 1)];
        const int32_t was = v;
        v = std::min(v + static_cast<int32_t>(peak * std::exp(-(dx * dx + dz * dz) / 8.0f)), 65000);
        added += v - was;
      }
    spots_painted.push_back({b.px, b.pz, added});
  }
  return image;
}

// How far the detector that took a series stood off the nominal one in its
// tilts and its displacement (2.5 times what was once measured).
inline tessaryne::instrument_offsets_type detector_stood_off() {
  tessaryne::instrument_offsets_type o;
  o.tilt_x = 0.2f;
  o.tilt_z = 0.25f;
  o.rod_x = 0.375f;
  o.rod_y = -0.25f;
  o.rod_z = 0.3f;
  return o;
}

// The distortion of a detector as a refinement leaves it in an offsets
// file: the tilt, twist, bulge and cross terms and the Chebyshev series.
struct detector_terms {
  std::array<float, 4> mosflm{};  // m_tilt, m_twist, m_bulge (1/100 degree), m_cross
  int32_t ncoeff = 0;
  std::array<float, 2> cheb_x{}, cheb_z{};  // the first two coefficients of each series (mm)
};

// The instrument file, the two images and the job file road.kxl, in the
// folder. The second image's crystal may stand turned by spindle_error
// beyond the angle its header gives, and the detector that took both may
// stand off the nominal one that the instrument file gives by offsets. The
// goniometer of image k may stand at chi[k] and phi[k]: its header then
// carries them as the motors "Chi" and "Phi". A detector that distorts its
// spots (terms) records them where the distortion puts them, and the
// offsets file beside each image gives the terms, as a refinement leaves it.
inline void write_road_job(const std::string& dir, bool flat, float spindle_error, std::vector<true_spot> (&truth)[2],
                           const tessaryne::instrument_offsets_type& detector_off = {},
                           const std::array<float, 2>& chi = {}, const std::array<float, 2>& phi = {},
                           const detector_terms* terms = nullptr) {
  using namespace tessaryne;
  lauediff = road_instrument(flat);
  laue_diffractometer_type taken = lauediff;
  if (detector_off.tilt_x != 0.0f || detector_off.tilt_y != 0.0f || detector_off.tilt_z != 0.0f ||
      detector_off.rod_x != 0.0f || detector_off.rod_y != 0.0f || detector_off.rod_z != 0.0f)
    update_instrument(lauediff, detector_off, taken);
  load_crystal();
  if (terms) {
    off_set = {};
    off_set.m_tilt = terms->mosflm[0];
    off_set.m_twist = terms->mosflm[1];
    off_set.m_bulge = terms->mosflm[2];
    off_set.m_cross = terms->mosflm[3];
    cheb = {};
    ncoeff = terms->ncoeff;
    for (std::size_t k = 0; k < 2; ++k) {
      cheb[0][k] = terms->cheb_x[k];
      cheb[1][k] = terms->cheb_z[k];
    }
    apply_offsets = true;
  }
  int st = 0;
  {
    vorx::unit_guard unit(vorx::open_free_unit(
        dir + "/road_instrm.inf",
        {vorx::unit_action::write, vorx::unit_status::replace, vorx::unit_form::formatted, 0, false}, st));
    write_laue_instrm(lauediff, unit.get());
  }
  for (int k = 0; k < 2; ++k) {
    header_type hdr;
    bool ok = false;
    const float chi_k = chi[static_cast<std::size_t>(k)], phi_k = phi[static_cast<std::size_t>(k)];
    // The header's motors: spindle, then chi and phi under their names (a
    // series reads its motors by the names of its first image).
    make_laue_header(lauediff, {spindles[k], chi_k, phi_k, 0.0f}, {}, hdr, ok);
    if (chi != std::array<float, 2>{} || phi != std::array<float, 2>{}) {
      hdr.motor_names[1] = "   Chi";
      hdr.motor_names[2] = "   Phi";
      hdr.motor_units[1] = hdr.motor_units[2] = "Degrees";
    }
    const goniometer_setting turned{.spindle = spindles[k] + (k == 1 ? spindle_error : 0.0f), .chi = chi_k, .phi = phi_k};
    write_laue_hbin_file(dir + "/" + image_names[k], hdr, simulated_image(turned, truth[k], painted[k], taken), ok);
    ASSERT_TRUE(ok) << image_names[k];
    if (terms) {
      std::ofstream corr(dir + "/" + std::string(image_names[k]).substr(0, 8) + ".corr");
      corr << "   m_Tilt     " << terms->mosflm[0] << "\n   m_Twist    " << terms->mosflm[1] << "\n   m_Bulge    "
           << terms->mosflm[2] << "\n   m_Cross    " << terms->mosflm[3] << "\n   chebychev " << terms->ncoeff << "\n";
      corr << terms->cheb_x[0] << " " << terms->cheb_x[1] << "   ! x series\n" << terms->cheb_z[0] << " "
           << terms->cheb_z[1] << "   ! z series\n";
    }
  }
  if (terms) {
    off_set = {};
    cheb = {};
    ncoeff = 8;
    apply_offsets = false;
  }
  std::ofstream(dir + "/road.kxl") << "Title orthorhombic crystal, two images\n"
                                      "Cell 5.5 7.7 5.4 90 90 90\n"
                                      "Spgr P n m a\n"
                                      "INSTRM road_instrm.inf\n"
                                      "IMAGE_DIRECTORY " << dir << "\n"
                                      "IMAGE_FILES 2\n" << image_names[0] << "\n" << image_names[1] << "\n";
}

// The image shown stepped to image img through the Image Tools menu.
inline void go_to_image(int32_t img) {
  while (tessaryne::img_n > img) send(kit::msg_command, tessaryne::cmd_previous_image);
  while (tessaryne::img_n < img) send(kit::msg_command, tessaryne::cmd_next_image);
}

// One line of an image's "_IntegInt.hkl": indices, intensity, sigma, the
// position in pixels, and whether the file of flagged spots beside it names
// the line's reflection.
struct integrated_line {
  vorx::vec3f h;
  double intensity, sigma;
  float px, pz;
  bool flagged;
};

inline std::vector<integrated_line> read_integrated(const std::string& name) {
  std::vector<integrated_line> lines;
  std::set<std::string> flagged;
  std::ifstream flags(tessaryne::flagged_spots_file_name(name));
  for (std::string l; std::getline(flags, l);)
    if (l.size() > 12 && l[0] == ' ' && l.find("=>") == std::string::npos) flagged.insert(l.substr(0, 12));
  std::ifstream in(name);
  bool table = false;
  for (std::string l; std::getline(in, l);) {
    if (l.find("Integ-Intens") != std::string::npos) {
      table = true;
      continue;
    }
    if (!table || l.size() < 134) continue;
    integrated_line e{};
    for (int k = 0; k < 3; ++k) e.h[k] = std::stof(l.substr(static_cast<std::size_t>(4 * k), 4));
    e.intensity = std::stod(l.substr(12, 12));
    e.sigma = std::stod(l.substr(24, 12));
    e.px = std::stof(l.substr(106, 10));
    e.pz = std::stof(l.substr(116, 10));
    e.flagged = flagged.count(l.substr(0, 12)) > 0;
    lines.push_back(e);
  }
  return lines;
}

// The image shown integrated at its calculated spots, disks of 8 pixels,
// through the command and its dialogs (the background is shown in the 3D
// window, which the user closes): the lines of its list.
inline std::vector<integrated_line> integrate_shown(kit::headless::harness& h) {
  int32_t probe = 0;
  kit::WindowOpenChild(probe, kit::window_options{});
  kit::WindowCloseChild(probe);
  h.answer_box(kit::answer_first).trackbar(134, 1202, 8).push(134, 1).close(probe + 1).answer_box(kit::answer_first);
  send(kit::msg_command, 40091);
  const std::string image(vorx::trim_right(tessaryne::file_im(tessaryne::img_n)));
  return read_integrated(image.substr(0, image.rfind('.')) + "_IntegInt.hkl");
}

}  // namespace road_series
