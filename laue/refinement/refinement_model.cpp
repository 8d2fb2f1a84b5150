// laue/refinement/refinement_model.cpp: the refinable parameter vector, how
// a vector becomes the crystal, orientation and instrument state, and the
// residual of every observed spot that the least-squares engine minimises.
#include <algorithm>
#include <cmath>
#include <string>

#include "laue/refinement/refinement_model.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::torvelle_mod {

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

// The spot of one observation for a prepared detector and the set's UB
// turned by its spindle angle: the single body behind spot_distance and the
// residual loop.
inline void spot_distance_with(const refinement_state& st, const job_state& js, const laue_spot_setup& setup,
                               const vorx::mat3f& r, float set_rms, const std::array<float, 4>& mosflm,
                               const laue_ref_type& o, laue_ref_type& c, float& dist, int32_t& counted,
                               float& sigma) {
  counted = o.status != laue_status_non_indexed ? 1 : 0;
  calc_laue_spot_xz_angles(setup, c, r);
  std::array<float, 2> pos{c.x, c.z};
  corr_mosflm(st.lauediff.dist, mosflm, pos);
  std::array<float, 2> shift{0.0f, 0.0f};
  if (js.cheb_ref) corr_xz_chebychev(pos, st.lauediff, js.ncoeff, js.cheb, shift);
  c.x = pos[0] + shift[0] + st.x_zero;
  c.z = pos[1] + shift[1] + st.z_zero;
  if (c.status == laue_status_on_detector || c.status == laue_status_non_indexed) {
    const float dx = o.x - c.x, dz = o.z - c.z;
    dist = std::sqrt(dx * dx + dz * dz);
    sigma = 0.2f * set_rms;
  } else {
    dist = 0.0f;
    counted = 0;
    sigma = 0.25f;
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

vorx::mat3f set_ub(const refinement_state& st, int32_t s) {
  const std::size_t i = static_cast<std::size_t>(s - 1);
  return vorx::matrix_rz(-(st.obc.spindle[i] + st.obc.spindle_offset[i]), "D") * st.current_ub;
}

void save_values(refinement_state& st) { std::copy(st.vs.pv.begin(), st.vs.pv.end(), st.lvs.pv.begin()); }
void restore_values(refinement_state& st) { std::copy(st.lvs.pv.begin(), st.lvs.pv.end(), st.vs.pv.begin()); }

}  // namespace

// ---------------------------------------------------------------------------
// Parameter vector
// ---------------------------------------------------------------------------

void set_nampar(refinement_state& st, const job_state& js) {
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

void set_initial_state_vector(refinement_state& st, const job_state& js, std::optional<int32_t> lun) {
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

void update_off_set(const refinement_state& st, job_state& js) {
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

void update_mosflm_parameters(const refinement_state& st, job_state& js) {
  for (int k = 0; k < 4; ++k) js.off_set(22 + k) = value(st.vs, vs_mosflm + k);
}

void update_spindle_offsets(refinement_state& st) {
  for (int32_t s = 1; s <= st.obc.nset; ++s)
    st.obc.spindle_offset[static_cast<std::size_t>(s - 1)] = value_or_zero(st.vs, vs_spindle_pos(s));
}

void update_chebychev(const refinement_state& st, job_state& js) {
  const int32_t nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  for (int32_t k = 1; k <= nc; ++k)
    for (int j = 0; j < 2; ++j)
      js.cheb[j][static_cast<std::size_t>(k - 1)] = value_or_zero(st.vs, vs_cheb_pos(st.obc.nset, k, j));
}

void update_rod_offsets(refinement_state& st, const job_state& js) {
  const int32_t nc = std::clamp(js.ncoeff, 0, max_cheb_coeff);
  for (int32_t s = 1; s <= st.obc.nset; ++s)
    for (int c = 0; c < 3; ++c)
      st.obc.local_rod[static_cast<std::size_t>(s - 1)][c] = value_or_zero(st.vs, vs_rod_pos(st.obc.nset, nc, s, c));
}

void update_all(refinement_state& st, job_state& js) {
  const vorx::fit_parameters_type& vs = st.vs;
  if (block_free(vs, 1, 6)) {
    tie_cell(st);
    vorx::set_crystal_cell({{value(vs, 1), value(vs, 2), value(vs, 3)}}, {{value(vs, 4), value(vs, 5), value(vs, 6)}},
                           st.cell);
    vorx::genb(st.cell, st.bl);
    st.bl_inv = vorx::invert_sp(st.bl);
  }
  if (block_free(vs, 7, 9)) {
    st.phi_angls = {{value(vs, 7), value(vs, 8), value(vs, 9)}};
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

void spot_distance(refinement_state& st, const job_state& js, int32_t i, float& dist, int32_t& counted, float& sigma) {
  const obscalc_reflection_list& obc = st.obc;
  int32_t s = 1, before = 0;
  while (s < obc.nset && before + obc.npeaks[static_cast<std::size_t>(s - 1)] < i) {
    before += obc.npeaks[static_cast<std::size_t>(s - 1)];
    ++s;
  }
  const int32_t k = i - before;
  const laue_spot_setup setup(instrument_of_set(st, s));
  spot_distance_with(st, js, setup, set_ub(st, s), obc.rms[static_cast<std::size_t>(s - 1)], js.off_set.mosflm(),
                     obc.obs(k, s), st.obc.cal(k, s), dist, counted, sigma);
}

void dist_over_sigma(refinement_state& st, job_state& js, int32_t m, int32_t n, std::span<const float> x,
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
  float sum = 0.0f;
  int32_t count = 0, i = 0;
  const std::array<float, 4> mosflm = js.off_set.mosflm();
  laue_spot_setup setup(st.m_lauediff);
  for (int32_t s = 1; s <= obc.nset && i < m; ++s) {
    if (st.local_disp) setup = laue_spot_setup(instrument_of_set(st, s));
    const vorx::mat3f r = set_ub(st, s);
    const float set_rms = obc.rms[static_cast<std::size_t>(s - 1)];
    const int32_t np = obc.npeaks[static_cast<std::size_t>(s - 1)];
    const laue_ref_type* o = &obc.obs(1, s);
    laue_ref_type* c = &obc.cal(1, s);
    for (int32_t k = 0; k < np && i < m; ++k, ++i) {
      float dist, sigma;
      int32_t counted;
      spot_distance_with(st, js, setup, r, set_rms, mosflm, o[k], c[k], dist, counted, sigma);
      fvec[static_cast<std::size_t>(i)] = dist / sigma;
      sum += dist;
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
      vorx::put_line(vorx::stdout_unit, line);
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

void reset_refinement_model(refinement_state& st) {
  st.sumdist_old = 1.0e30f;
  st.ref_started = false;
}

}  // namespace tessaryne::torvelle_mod
