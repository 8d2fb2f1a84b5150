// laue/refinement/refinement_model.cpp: the refinable parameter vector, how
// a vector becomes the crystal, orientation and instrument state, and the
// residual of every observed spot that the least-squares engine minimises.
#include <algorithm>
#include <cmath>
#include <string>

#include "laue/refinement/refinement_model.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::refinement_model {

namespace {

constexpr const char* fixed_names[vs_fixed_count] = {
    "Cell-a",        "Cell-b",         "Cell-c",      "Cell-alpha",   "Cell-beta",     "Cell-gamma",
    "Phi_x",         "Phi_y",          "Phi_z",       "Dist_offset",  "Tilt_x_offset", "Tilt_y_offset",
    "Tilt_z_offset", "Gamma_c_offset", "Nu_c_offset", "rOD_x_offset", "rOD_y_offset",  "rOD_z_offset",
    "orig_x_offset", "orig_z_offset",  "m_Tilt",      "m_Twist",      "m_Bulge",       "m_Cross"};

// Value and code of position p (1-based); beyond the record's room a value
// reads as 0 and a code as fixed, so that no index leaves the arrays.
float& value(vorx::fit_parameters_type& vs, int32_t p) { return vs.pv[static_cast<std::size_t>(p - 1)]; }
float value(const vorx::fit_parameters_type& vs, int32_t p) { return vs.pv[static_cast<std::size_t>(p - 1)]; }
bool in_room(int32_t p) { return p >= 1 && p <= vorx::max_free_par; }
float value_or_zero(const vorx::fit_parameters_type& vs, int32_t p) { return in_room(p) ? value(vs, p) : 0.0f; }

bool block_free(const vorx::fit_parameters_type& vs, int32_t p, int32_t q) {
  for (int32_t i = p; i <= q; ++i)
    if (in_room(i) && vs.code[static_cast<std::size_t>(i - 1)] != 0) return true;
  return false;
}

// The cell values of the vector tied by the crystal system.
void tie_cell(refinement_state& st) {
  const vorx::space_group_type& spg = st.spg;
  auto system_is = [&](std::string_view name) { return vorx::text_equal(spg.crystal_system, name); };
  float& a = value(st.vs, 1);
  float& b = value(st.vs, 2);
  float& c = value(st.vs, 3);
  float& alpha = value(st.vs, 4);
  float& beta = value(st.vs, 5);
  float& gamma = value(st.vs, 6);
  if (system_is("Monoclinic")) {
    const std::string& set = spg.table_setting;
    if (set.find('b') != std::string::npos) {
      alpha = gamma = 90.0f;
    } else if (set.find('c') != std::string::npos) {
      alpha = beta = 90.0f;
    } else if (set.find('a') != std::string::npos) {
      beta = gamma = 90.0f;
    }
  } else if (system_is("Orthorhombic")) {
    alpha = beta = gamma = 90.0f;
  } else if (system_is("Tetragonal")) {
    b = a;
    alpha = beta = gamma = 90.0f;
  } else if (system_is("Trigonal") || system_is("Hexagonal")) {
    b = a;
    alpha = beta = 90.0f;
    gamma = 120.0f;
  } else if (system_is("Cubic")) {
    b = a;
    c = a;
    alpha = beta = gamma = 90.0f;
  }
}

// The cell lengths the crystal system leaves independent (b follows a in
// the tetragonal, trigonal and hexagonal systems, b and c follow a in the
// cubic one).
std::array<bool, 3> independent_lengths(const vorx::space_group_type& spg) {
  auto system_is = [&](std::string_view name) { return vorx::text_equal(spg.crystal_system, name); };
  if (system_is("Cubic")) return {true, false, false};
  if (system_is("Tetragonal") || system_is("Trigonal") || system_is("Hexagonal")) return {true, false, true};
  return {true, true, true};
}

// The spot of one observation for a prepared detector and the set's UB
// turned by its spindle angle: the single body behind spot_distance and the
// residual loop. dx, dz are obs - calc in mm, 0 for a spot that does not count.
inline void spot_offsets_with(const refinement_state& st, const instrument_record& js, const laue_spot_setup& setup,
                              const vorx::mat3f& r, const std::array<float, 4>& mosflm, const laue_ref_type& o,
                              laue_ref_type& c, float& dx, float& dz, int32_t& counted) {
  counted = o.status != laue_status_non_indexed ? 1 : 0;
  calc_laue_spot_xz_angles(setup, c, r);
  std::array<float, 2> pos{c.x, c.z};
  corr_mosflm(st.lauediff.dist, mosflm, pos);
  std::array<float, 2> shift{0.0f, 0.0f};
  if (js.cheb_ref) corr_xz_chebychev(pos, st.lauediff, js.ncoeff, js.cheb, shift);
  c.x = pos[0] + shift[0] + st.x_zero;
  c.z = pos[1] + shift[1] + st.z_zero;
  if (c.status == laue_status_on_detector || c.status == laue_status_non_indexed) {
    dx = o.x - c.x;
    dz = o.z - c.z;
  } else {
    dx = dz = 0.0f;
    counted = 0;
  }
}

// The instrument that spots of set s are calculated with.
laue_diffractometer_type instrument_of_set(const refinement_state& st, int32_t s) {
  laue_diffractometer_type ld = st.m_lauediff;
  if (st.local_disp) {
    const vorx::vec3f& d = st.obc.local_rod[static_cast<std::size_t>(s - 1)];
    for (int c = 0; c < 3; ++c) ld.rod[c] = st.lauediff.rod[c] + d[c];
  }
  return ld;
}

// The set's UB in the laboratory: the crystal at the goniometer zero turned
// by the whole setting the set was taken at.
vorx::mat3f set_ub(const refinement_state& st, int32_t s) {
  return goniometer_rotation(set_setting(st.obc, s)) * st.current_ub;
}

void save_values(refinement_state& st) { std::copy(st.vs.pv.begin(), st.vs.pv.end(), st.lvs.pv.begin()); }
void restore_values(refinement_state& st) { std::copy(st.lvs.pv.begin(), st.lvs.pv.end(), st.vs.pv.begin()); }

}  // namespace

// ---------------------------------------------------------------------------
// Parameter vector
// ---------------------------------------------------------------------------

void set_nampar(refinement_state& st, const instrument_record& js) {
  vorx::fit_parameters_type& vs = st.vs;
  std::fill(vs.nampar.begin(), vs.nampar.end(), std::string());
  for (int32_t p = 1; p <= vs_fixed_count; ++p) vs.nampar[static_cast<std::size_t>(p - 1)] = fixed_names[p - 1];
  const int32_t ns = st.obc.nset, nc = js.ncoeff;
  auto name = [&vs](int32_t p, std::string text) {
    if (in_room(p)) vs.nampar[static_cast<std::size_t>(p - 1)] = std::move(text);
  };
  if (ns <= 999)
    for (int32_t s = 1; s <= ns; ++s) name(vs_spindle_pos(s), "Spindle_Offset_" + std::to_string(s));
  for (int32_t k = 1; k <= nc; ++k) {
    name(vs_cheb_pos(ns, k, 0), "Chebychev_Coeff_x_" + std::to_string(k));
    name(vs_cheb_pos(ns, k, 1), "Chebychev_Coeff_z_" + std::to_string(k));
  }
  if (st.local_disp && ns <= 999) {
    static constexpr const char* prefix[3] = {"Local_rOD_x_", "Local_rOD_y_", "Local_rOD_z_"};
    for (int32_t s = 1; s <= ns; ++s)
      for (int c = 0; c < 3; ++c) name(vs_rod_pos(ns, nc, s, c), prefix[c] + std::to_string(s));
  }
}

bool vector_fits(int32_t ns, int32_t nc, bool local) {
  return vs_fixed_count + ns + 2 * nc + (local ? 3 * ns : 0) <= vorx::max_free_par;
}

void set_initial_state_vector(refinement_state& st, const instrument_record& js, std::optional<int32_t> lun) {
  vorx::fit_parameters_type& vs = st.vs;
  const obscalc_reflection_list& obc = st.obc;
  vs.np = 0;
  std::fill(vs.pv.begin(), vs.pv.end(), 0.0f);
  std::fill(vs.spv.begin(), vs.spv.end(), 0.0f);
  std::fill(vs.dpv.begin(), vs.dpv.end(), 0.0f);
  set_nampar(st, js);
  const int32_t ns = obc.nset, nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  for (int i = 0; i < 3; ++i) {
    value(vs, vs_cell + i) = st.cell.lengths[i];
    value(vs, vs_cell + 3 + i) = st.cell.angles[i];
    value(vs, vs_angles + i) = st.phi_angls[i];
  }
  for (int k = 1; k <= 11; ++k) value(vs, vs_offsets + k - 1) = js.off_set(k);
  for (int k = 0; k < 4; ++k) value(vs, vs_mosflm + k) = js.off_set(22 + k);
  // Input too large for the record is refused by the driver before this
  // point; here nothing is written past the record's room.
  for (int32_t s = 1; s <= ns; ++s)
    if (in_room(vs_spindle_pos(s)))
      value(vs, vs_spindle_pos(s)) = obc.spindle_offset[static_cast<std::size_t>(s - 1)];
  for (int32_t k = 1; k <= nc; ++k)
    for (int j = 0; j < 2; ++j)
      if (in_room(vs_cheb_pos(ns, k, j)))
        value(vs, vs_cheb_pos(ns, k, j)) = js.cheb[j][static_cast<std::size_t>(k - 1)];
  if (st.local_disp)
    for (int32_t s = 1; s <= ns; ++s)
      for (int c = 0; c < 3; ++c)
        if (in_room(vs_rod_pos(ns, nc, s, c)))
          value(vs, vs_rod_pos(ns, nc, s, c)) = obc.local_rod[static_cast<std::size_t>(s - 1)][c];
  vs.np = std::min(vs_fixed_count + ns + 2 * nc + (st.local_disp ? 3 * ns : 0), vorx::max_free_par);
  if (lun) {
    vorx::put_line(*lun, "");
    vorx::put_line(*lun, " => List of model parameters with initial values and refinement code: ");
    for (int32_t p = 1; p <= vs.np; ++p) {
      const std::string& nm = vs.nampar[static_cast<std::size_t>(p - 1)];
      std::string line = vorx::write_i(p, 6) + "     ";
      line += std::string(nm.size() < 40 ? 40 - nm.size() : 0, ' ') + nm.substr(0, 40);
      line += vorx::write_f(value(vs, p), 14, 4) + vorx::write_i(vs.code[static_cast<std::size_t>(p - 1)], 4);
      vorx::put_line(*lun, line);
    }
    vorx::put_line(*lun, " ");
  }
}

void update_off_set(const refinement_state& st, instrument_record& js) {
  const vorx::fit_parameters_type& vs = st.vs;
  auto put = [&](int comp, int32_t p) {
    js.off_set(comp) = value(vs, p);
    js.sigma_off_set(comp) = vs.spv[static_cast<std::size_t>(p - 1)];
  };
  for (int k = 1; k <= 11; ++k) put(k, vs_offsets + k - 1);
  put(12, vs_spindle_pos(1));
  for (int k = 0; k < 6; ++k) put(13 + k, vs_cell + k);
  for (int k = 0; k < 3; ++k) put(19 + k, vs_angles + k);
  for (int k = 0; k < 4; ++k) put(22 + k, vs_mosflm + k);
  const int32_t ns = st.obc.nset, nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  for (int32_t k = 1; k <= nc; ++k)
    for (int j = 0; j < 2; ++j) {
      const int32_t p = vs_cheb_pos(ns, k, j);
      if (!in_room(p)) continue;
      js.cheb[j][static_cast<std::size_t>(k - 1)] = value(vs, p);
      js.sigma_cheb[j][static_cast<std::size_t>(k - 1)] = vs.spv[static_cast<std::size_t>(p - 1)];
    }
}

namespace {

// The first independent length when all of them are free, else 0.
int32_t scale_held_length(const refinement_state& st) {
  const std::array<bool, 3> independent = independent_lengths(st.spg);
  int32_t first = 0;
  for (int32_t p = 1; p <= 3; ++p) {
    if (!independent[static_cast<std::size_t>(p - 1)]) continue;
    if (st.vs.code[static_cast<std::size_t>(p - 1)] == 0) return 0;
    if (first == 0) first = p;
  }
  return first;
}

// Whether the free orientation angles can turn the crystal about the beam
// (laboratory y) as the sets see it: the beam, taken back to the goniometer
// zero by the sets' common setting R, lies in the span of their axes.
bool orientation_turns_about_beam(const refinement_state& st) {
  const std::array<vorx::vec3d, 3> axes = orientation_axes(st.phi_angls);
  const vorx::mat3f r = goniometer_rotation(set_setting(st.obc, 1));
  // Gram-Schmidt on the free axes, then what is left of y.
  std::vector<vorx::vec3d> basis;
  for (int k = 0; k < 3; ++k) {
    if (st.vs.code[static_cast<std::size_t>(vs_angles - 1 + k)] == 0) continue;
    vorx::vec3d v = axes[static_cast<std::size_t>(k)];
    for (const vorx::vec3d& b : basis) v = v - b * dot(v, b);
    const double nv = std::sqrt(dot(v, v));
    if (nv > 1.0e-6) basis.push_back(v * (1.0 / nv));
  }
  // R^T y: the second row of R.
  vorx::vec3d y{{r(1, 0), r(1, 1), r(1, 2)}};
  for (const vorx::vec3d& b : basis) y = y - b * dot(y, b);
  return std::sqrt(dot(y, y)) < 1.0e-6;
}

// Whether the detector's tilt about y turns it about the beam line: the
// axis through the centre of its frame passes the sample within a
// hundredth of the detector distance.
bool detector_tilts_about_beam(const laue_diffractometer_type& d) {
  const double rx = d.rod[0], ry = d.rod[1], rz = d.rod[2];
  const double off = std::hypot(rx, rz);
  const double reach = std::max(std::fabs(static_cast<double>(d.dist)), std::sqrt(rx * rx + ry * ry + rz * rz));
  return off <= 0.01 * reach;
}

// Every peak set at one goniometer setting (spindle with its offset, chi
// and phi), and none of the spindle offsets free.
bool one_spindle(const refinement_state& st) {
  const obscalc_reflection_list& obc = st.obc;
  const goniometer_setting first = set_setting(obc, 1);
  for (int32_t s = 1; s <= obc.nset; ++s) {
    const int32_t p = vs_spindle_pos(s);
    if (in_room(p) && p <= st.vs.np && st.vs.code[static_cast<std::size_t>(p - 1)] != 0) return false;
    const goniometer_setting at = set_setting(obc, s);
    if (std::fabs(at.spindle - first.spindle) > 1.0e-3f || std::fabs(at.chi - first.chi) > 1.0e-3f ||
        std::fabs(at.phi - first.phi) > 1.0e-3f)
      return false;
  }
  return true;
}

}  // namespace

std::array<vorx::vec3d, 3> orientation_axes(const vorx::vec3f& phi) {
  const double fx = phi[0] * vorx::to_rad, fy = phi[1] * vorx::to_rad;
  const double cx = std::cos(fx), sx = std::sin(fx), cy = std::cos(fy), sy = std::sin(fy);
  return {vorx::vec3d{{1.0, 0.0, 0.0}}, vorx::vec3d{{0.0, cx, sx}}, vorx::vec3d{{sy, -sx * cy, cx * cy}}};
}

int32_t hold_undetermined_parameters(refinement_state& st, std::optional<int32_t> lun) {
  st.held_notes.clear();
  const auto hold = [&](int32_t p, std::string note) {
    st.vs.code[static_cast<std::size_t>(p - 1)] = 0;
    if (st.to_console) vorx::put_line(vorx::stdout_unit, note);
    if (lun) vorx::put_line(*lun, note);
    st.held_notes.push_back(std::move(note));
  };
  if (const int32_t p = scale_held_length(st); p > 0) {
    static constexpr const char* names[3] = {"a", "b", "c"};
    hold(p, " => Spot positions fix the ratios of the cell lengths, not their scale: " + std::string(names[p - 1]) +
                " is held at its starting value " +
                std::string(vorx::trim_both(vorx::write_f(st.cell.lengths[static_cast<std::size_t>(p - 1)], 12, 5))) +
                " and the other lengths are refined against it (their e.s.d.s are those of their ratios to it)");
  }
  // On a cylinder about the sample with its axis upright, turning it about
  // its axis (Tilt_z) shifts every spot along the arc by one length, and
  // moving it along its axis (rOD_z) shifts every spot up by one length:
  // each is a shift of the pixel origin, so the origin's offset beside it
  // is held and the other takes both.
  const auto free = [&](int32_t p) { return st.vs.code[static_cast<std::size_t>(p - 1)] != 0; };
  constexpr int32_t tilt_z = vs_offsets + 3, rod_z = vs_offsets + 8, orig_x = vs_offsets + 9, orig_z = vs_offsets + 10;
  if (det_type_is(st.lauediff, "Cyl") && detector_tilts_about_beam(st.lauediff) &&
      std::fabs(st.lauediff.tilt_x) < 1.0f && std::fabs(st.lauediff.tilt_y) < 1.0f) {
    const auto hold_origin = [&](int32_t origin, const char* name, const char* other, const char* how) {
      hold(origin, std::string(" => On the cylinder ") + how + " moves every spot as a shift of the pixel origin does: " +
                       name + " is held at its starting value " +
                       std::string(vorx::trim_both(vorx::write_f(value(st.vs, origin), 12, 5))) + " and " + other +
                       " takes both");
    };
    if (free(orig_x) && free(tilt_z))
      hold_origin(orig_x, "orig_x_offset", "Tilt_z_offset", "a turn of the detector about its axis (Tilt_z)");
    if (free(orig_z) && free(rod_z))
      hold_origin(orig_z, "orig_z_offset", "rOD_z_offset", "a displacement of the detector along its axis (rOD_z)");
  }
  // A flat plate stands where its distance and centre angles put it: its
  // frame is made from them alone, so a displacement offset moves no spot.
  if (det_type_is(st.lauediff, "Rec"))
    for (int32_t c = 0; c < 3; ++c) {
      static constexpr const char* names[3] = {"rOD_x_offset", "rOD_y_offset", "rOD_z_offset"};
      const int32_t p = vs_offsets + 6 + c;
      if (free(p))
        hold(p, std::string(" => A flat plate stands where its distance and centre angles put it: ") + names[c] +
                    " moves no spot and is held (refine Dist_offset, Gamma_c_offset and Nu_c_offset instead)");
    }
  constexpr int32_t tilt_y = vs_offsets + 2;
  if (st.vs.code[static_cast<std::size_t>(tilt_y - 1)] != 0 && st.obc.nset >= 1 && one_spindle(st) &&
      orientation_turns_about_beam(st) && detector_tilts_about_beam(st.lauediff))
    hold(tilt_y, " => All peak sets were taken at one goniometer setting: a turn of the crystal about the beam "
                 "cannot be told from a tilt of the detector about it. Tilt_y_offset is held at its starting value " +
                     std::string(vorx::trim_both(vorx::write_f(value(st.vs, tilt_y), 12, 5))) +
                     " (only peak sets of two spindle angles or more, refined together, tell the two apart)");
  return static_cast<int32_t>(st.held_notes.size());
}

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

void update_instrument_parameters(refinement_state& st) {
  const vorx::fit_parameters_type& vs = st.vs;
  laue_diffractometer_type& m_lauediff = st.m_lauediff;
  m_lauediff = st.lauediff;
  m_lauediff.dist += value(vs, 10);
  m_lauediff.tilt_x += value(vs, 11);
  m_lauediff.tilt_y += value(vs, 12);
  m_lauediff.tilt_z += value(vs, 13);
  m_lauediff.gamma_c += value(vs, 14);
  m_lauediff.nu_c += value(vs, 15);
  for (int c = 0; c < 3; ++c) m_lauediff.rod[c] += value(vs, 16 + c);
  m_lauediff.xo += value(vs, 19);
  m_lauediff.zo += value(vs, 20);
  m_lauediff.tilted = true;
  m_lauediff.displaced = true;
  calc_rd_rod(m_lauediff);
}

void update_mosflm_parameters(const refinement_state& st, instrument_record& js) {
  for (int k = 0; k < 4; ++k) js.off_set(22 + k) = value(st.vs, vs_mosflm + k);
}

void update_spindle_offsets(refinement_state& st) {
  for (int32_t s = 1; s <= st.obc.nset; ++s)
    st.obc.spindle_offset[static_cast<std::size_t>(s - 1)] = value_or_zero(st.vs, vs_spindle_pos(s));
}

void update_chebychev(const refinement_state& st, instrument_record& js) {
  const int32_t nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  for (int32_t k = 1; k <= nc; ++k)
    for (int j = 0; j < 2; ++j)
      js.cheb[j][static_cast<std::size_t>(k - 1)] = value_or_zero(st.vs, vs_cheb_pos(st.obc.nset, k, j));
}

void update_rod_offsets(refinement_state& st, const instrument_record& js) {
  const int32_t nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  for (int32_t s = 1; s <= st.obc.nset; ++s)
    for (int c = 0; c < 3; ++c)
      st.obc.local_rod[static_cast<std::size_t>(s - 1)][c] = value_or_zero(st.vs, vs_rod_pos(st.obc.nset, nc, s, c));
}

void update_all(refinement_state& st, instrument_record& js) {
  const vorx::fit_parameters_type& vs = st.vs;
  if (block_free(vs, 1, 6)) {
    tie_cell(st);
    vorx::set_crystal_cell({{value(vs, 1), value(vs, 2), value(vs, 3)}}, {{value(vs, 4), value(vs, 5), value(vs, 6)}},
                           st.cell);
    vorx::genb(st.cell, st.bl);
    st.bl_inv = vorx::invert_sp(st.bl);
  }
  if (block_free(vs, 7, 9)) {
    for (int k = 0; k < 3; ++k) st.phi_angls[k] = st.phi_origin[k] + value(vs, 7 + k);
    vorx::set_rotation_matrix(st.phi_angls, st.current_u);
  }
  if (block_free(vs, 1, 9)) st.current_ub = st.current_u * st.bl;
  if (block_free(vs, 10, 20)) update_instrument_parameters(st);
  if (block_free(vs, 21, 24)) update_mosflm_parameters(st, js);
  pix_to_mil(st.lauediff, st.m_lauediff.xo, st.m_lauediff.zo, st.x_zero, st.z_zero);
  update_spindle_offsets(st);
  update_chebychev(st, js);
  update_rod_offsets(st, js);
}

float spot_sigma(const laue_diffractometer_type& ldiff) {
  const float ph = ldiff.np_h > 1 ? ldiff.dim_h / static_cast<float>(ldiff.np_h - 1) : 0.0f;
  const float pv = ldiff.np_v > 1 ? ldiff.dim_v / static_cast<float>(ldiff.np_v - 1) : 0.0f;
  const float s = std::sqrt(std::fabs(ph * pv));
  return std::isfinite(s) && s > 0.0f ? s : 0.2f;
}

void spot_distance(refinement_state& st, const instrument_record& js, int32_t i, float& dist, int32_t& counted, float& sigma) {
  const obscalc_reflection_list& obc = st.obc;
  int32_t s = 1, before = 0;
  while (s < obc.nset && before + obc.npeaks[static_cast<std::size_t>(s - 1)] < i) {
    before += obc.npeaks[static_cast<std::size_t>(s - 1)];
    ++s;
  }
  const int32_t k = i - before;
  const laue_spot_setup setup(instrument_of_set(st, s));
  float dx, dz;
  spot_offsets_with(st, js, setup, set_ub(st, s), js.off_set.mosflm(), obc.obs(k, s), st.obc.cal(k, s), dx, dz,
                    counted);
  dist = std::sqrt(dx * dx + dz * dz);
  sigma = spot_sigma(st.lauediff);
}

int32_t residual_count(const refinement_state& st) {
  const obscalc_reflection_list& obc = st.obc;
  int32_t n = 0;
  for (int32_t s = 1; s <= obc.nset; ++s)
    for (int32_t k = 1; k <= obc.npeaks[static_cast<std::size_t>(s - 1)]; ++k)
      n += obc.obs(k, s).status != laue_status_non_indexed ? 1 : 0;
  return 2 * n;
}

void dist_over_sigma(refinement_state& st, instrument_record& js, int32_t m, int32_t n, std::span<const float> x,
                     std::span<float> fvec, int32_t& iflag) {
  vorx::fit_parameters_type& vs = st.vs;
  obscalc_reflection_list& obc = st.obc;
  // Only the values change between calls, so only they are kept and put back:
  // copying the whole record (3000 names) at every evaluation would cost more
  // than the spots themselves.
  save_values(st);
  int32_t j = 0;
  for (int32_t p = 1; p <= vs.np; ++p) {
    if (vs.code[static_cast<std::size_t>(p - 1)] == 0) continue;
    if (j >= n) {
      iflag = -100;
      return;
    }
    value(vs, p) = x[static_cast<std::size_t>(j++)];
  }
  update_all(st, js);

  // The spots of a set share its detector and its turned UB: prepare them once
  // per set, not once per spot.
  const float inv_sigma = 1.0f / spot_sigma(st.lauediff);
  float sum = 0.0f;
  int32_t count = 0, i = 0;
  const std::array<float, 4> mosflm = js.off_set.mosflm();
  laue_spot_setup setup(st.m_lauediff);
  for (int32_t s = 1; s <= obc.nset && i + 1 < m; ++s) {
    if (st.local_disp) setup = laue_spot_setup(instrument_of_set(st, s));
    const vorx::mat3f r = set_ub(st, s);
    const int32_t np = obc.npeaks[static_cast<std::size_t>(s - 1)];
    const laue_ref_type* o = &obc.obs(1, s);
    laue_ref_type* c = &obc.cal(1, s);
    for (int32_t k = 0; k < np && i + 1 < m; ++k) {
      if (o[k].status == laue_status_non_indexed) continue;
      float dx, dz;
      int32_t counted;
      spot_offsets_with(st, js, setup, r, mosflm, o[k], c[k], dx, dz, counted);
      fvec[static_cast<std::size_t>(i++)] = dx * inv_sigma;
      fvec[static_cast<std::size_t>(i++)] = dz * inv_sigma;
      sum += std::sqrt(dx * dx + dz * dz);
      count += counted;
    }
  }
  for (; i < m; ++i) fvec[static_cast<std::size_t>(i)] = 0.0f;

  if (iflag == 1) {
    const float average = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    if (count > 0 && average <= st.sumdist_old) {
      ++st.cond.nfev;
      const std::string line = "  Iteration number: " + vorx::write_i(st.cond.nfev, 5) +
                               "  Average distance [Sum{dist|obs-calc|}/nspots]: " + vorx::write_f(average, 8, 4) +
                               " mm";
      if (st.to_console) vorx::put_line(vorx::stdout_unit, line);
      if (st.i_out > 0 && st.i_out != vorx::stdout_unit) vorx::put_line(st.i_out, line);
      st.sumdist_old = average;
      st.ref_started = true;
      return;
    }
    restore_values(st);
    update_all(st, js);
  } else if (iflag == 2) {
    restore_values(st);
    update_all(st, js);
  }
}

std::vector<float> typical_sizes(const refinement_state& st, const instrument_record& js) {
  std::vector<float> t(static_cast<std::size_t>(std::clamp(st.vs.np, 0, vorx::max_free_par)), 0.0f);
  const auto put = [&t](int32_t p, float v) {
    if (p >= 1 && p <= static_cast<int32_t>(t.size())) t[static_cast<std::size_t>(p - 1)] = v;
  };
  constexpr float angle = 30.0f, length = 30.0f;
  for (int32_t p = vs_angles; p < vs_angles + 3; ++p) put(p, angle);
  put(10, length);
  for (int32_t p = 11; p <= 15; ++p) put(p, angle);
  for (int32_t p = 16; p <= 18; ++p) put(p, length);
  // The pixel origin is counted in pixels.
  const laue_diffractometer_type& d = st.lauediff;
  if (d.np_h > 1 && d.dim_h > 0.0f) put(19, length * static_cast<float>(d.np_h - 1) / d.dim_h);
  if (d.np_v > 1 && d.dim_v > 0.0f) put(20, length * static_cast<float>(d.np_v - 1) / d.dim_v);
  // The MOSFLM terms: in hundredths of a degree, and a factor.
  for (int32_t p = 21; p <= 23; ++p) put(p, 300.0f);
  put(24, 0.3f);
  const int32_t ns = st.obc.nset, nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  for (int32_t s = 1; s <= ns; ++s) put(vs_spindle_pos(s), angle);
  if (st.local_disp)
    for (int32_t s = 1; s <= ns; ++s)
      for (int c = 0; c < 3; ++c) put(vs_rod_pos(ns, nc, s, c), length);
  return t;
}

spot_statistics obscalc_statistics(const refinement_state& st, int32_t set) {
  const obscalc_reflection_list& obc = st.obc;
  spot_statistics out;
  double sum = 0.0, sum2 = 0.0;
  for (int32_t s = 1; s <= obc.nset; ++s) {
    if (set != 0 && s != set) continue;
    for (int32_t k = 1; k <= obc.npeaks[static_cast<std::size_t>(s - 1)]; ++k) {
      const laue_ref_type& c = obc.cal(k, s);
      if (c.status != laue_status_on_detector) continue;
      const laue_ref_type& o = obc.obs(k, s);
      const float dx = o.x - c.x, dz = o.z - c.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      ++out.count;
      sum += d;
      sum2 += static_cast<double>(d) * d;
    }
  }
  if (out.count > 0) {
    out.mean = static_cast<float>(sum / out.count);
    out.rms = static_cast<float>(std::sqrt(sum2 / out.count));
  }
  return out;
}

void reset_refinement_model(refinement_state& st) {
  st.sumdist_old = 1.0e30f;
  st.ref_started = false;
}

}  // namespace tessaryne::refinement_model
