// The visible reflections of an orientation: every generated reflection (and
// its satellites, and its copies in the twin domains) is put through the
// spot geometry; those that reach the detector are stored in ref_lst with
// their intensities.
//
// This runs on every move of the orientation sliders over 1e5 to 1e6
// generated reflections: the instrument is read once into a spot setup, the
// candidate record is reused, and the list grows only when the generation's
// estimate of its size falls short. The list is cut to what it holds after
// each pass, its room kept.
#include <algorithm>
#include <cstddef>

#include "laue/geometry/laue_spots.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "laue/simulation/spot_intensity.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace tessaryne {

namespace {

enum class spot_model { white, monochromatic };

// One computation: the instrument, the matrix of the domain being done, and
// what qualifies a candidate for storing.
struct visible_pass {
  visible_pass(const crystal_record& c, const instrument_record& i, const pattern_record& p, laue_ref_list_type& l)
      : crystal(c), instrument(i), pattern(p), list(l) {}
  const crystal_record& crystal;
  const instrument_record& instrument;
  const pattern_record& pattern;
  laue_ref_list_type& list;
  spot_model model = spot_model::white;
  const laue_diffractometer_type* inst = nullptr;
  laue_spot_setup setup;
  bool all = false;          // status >= 0 instead of status 0
  detector_distortion distortion;  // MOSFLM and Chebyshev corrections of the stored spots
  bool satellites = false;
  laue_ref_type ref;
  int32_t n = 0;

  void evaluate(const vorx::mat3f& m, bool satellite) {
    const laue_spot_options opt{false, satellite ? std::optional<float>(crystal.dklim) : std::nullopt};
    if (model == spot_model::white)
      calc_laue_spot_xz_angles(setup, ref, m, opt);
    else
      calc_monochromatic_spot_xz_angles(*inst, ref, m, instrument.mosaic_spread, instrument.max_divergence, opt);
  }

  void store(int32_t domain, const float* f_calc) {
    if (!(all ? ref.status >= 0 : ref.status == 0)) return;
    if (distortion.in_force && ref.status == 0) {
      // The refinement fits the spots with both corrections, the tilt, twist,
      // bulge and cross terms first and the Chebyshev shift at the position
      // they give: a spot placed without the first would stand where no
      // refined spot stood once those terms are refined.
      std::array<float, 2> pos{ref.x, ref.z};
      distort_position(*inst, distortion, pos);
      ref.x = pos[0];
      ref.z = pos[1];
    }
    const std::size_t at = static_cast<std::size_t>(n);
    laue_ref_type& e = at < list.reflections.size() ? (list.reflections[at] = ref) : list.reflections.emplace_back(ref);
    ++n;
    e.domain = domain;
    if (f_calc) e.int_calc = *f_calc * *f_calc;
  }

  // Reflection i of hkl and its satellites in one domain.
  void reflection(const vorx::reflection_type& h, const vorx::mat3f& m, int32_t domain) {
    const vorx::vec3f hf{{static_cast<float>(h.h[0]), static_cast<float>(h.h[1]), static_cast<float>(h.h[2])}};
    ref.indices = hf;
    ref.kvec_index = ref.star_arm = ref.harmonic = 0;
    evaluate(m, false);
    store(domain, &h.f_calc);
    if (!satellites) return;
    for (int32_t j = 1; j <= std::min<int32_t>(crystal.nkvec, static_cast<int32_t>(crystal.g_k.size())); ++j) {
      const vorx::group_k_type& gk = crystal.g_k[static_cast<std::size_t>(j - 1)];
      const int32_t arms = std::clamp(gk.num_arms, 0, vorx::max_star_arms);
      for (int32_t l = 1; l <= arms; ++l) {
        const vorx::vec3f& k = gk.star_arms[static_cast<std::size_t>(l - 1)];
        for (int32_t mh = 1; mh <= crystal.nharm[static_cast<std::size_t>(j - 1)]; ++mh) {
          ref.indices = hf + static_cast<float>(mh) * k;
          ref.kvec_index = j;
          ref.star_arm = l;
          ref.harmonic = mh;
          evaluate(m, true);
          store(domain, nullptr);
        }
      }
    }
  }

  void domain(const vorx::mat3f& m, int32_t d) {
    for (int32_t i = 1; i <= pattern.hkl.nref; ++i) reflection(pattern.hkl.reflection(i), m, d);
  }
};

// The orientation matrix, and the rotation that places the twin domains:
// the one of the angles, or, with a UB given, that UB's own rotation
// UB bl^-1 (the rotation of older angles would put the domains elsewhere).
vorx::mat3f orientation(job_state& js, float phi_x, float phi_y, float phi_z, const std::optional<lab_ub>& ub,
                        vorx::mat3f& saved_u, vorx::mat3f& u) {
  if (ub) {
    js.mrub = *ub;
    u = ub->m * js.bl_inv;
  } else {
    vorx::set_rotation_matrix(vorx::vec3f{{phi_x, phi_y, phi_z}}, saved_u);
    js.mrub = lab_ub{saved_u * js.bl};
    u = saved_u;
  }
  return js.mrub.m;
}

void twin_domains(const crystal_record& c, visible_pass& pass, const vorx::mat3f& u, const vorx::mat3f& bl) {
  if (!c.twin_given || c.tw.n_domains < 2) return;
  const int32_t nd = std::min<int32_t>(c.tw.n_domains, static_cast<int32_t>(c.tw.domain_mat.size()));
  for (int32_t d = 2; d <= nd; ++d) pass.domain(u * (c.tw.domain_mat[static_cast<std::size_t>(d - 1)] * bl), d);
}

// A list about to be rebuilt that shares its records with a copy (the job's
// undo copy taken before a command, or an image's list) is rebuilt in room
// of its own: copying records that are overwritten next would be waste.
void start_list(laue_ref_list_type& list) {
  if (!list.reflections.shared()) return;
  const std::size_t room = list.reflections.capacity();
  list.reflections.clear();
  list.reflections.reserve(room);
}

// The list holds the stored entries and no more: copies of it (an image's
// visible list, the undo copy) then cost what it holds, while its room
// stays for the next rebuild.
void finish_list(laue_ref_list_type& list, int32_t n) {
  list.reflections.resize(static_cast<std::size_t>(n));
  list.count = n;
}

// The white-beam list of the laboratory matrix m (u places the twin domains
// with the B matrix bl) into list, with the intensity factors into icorr.
void white_list(const crystal_record& crystal, const instrument_record& instrument, const pattern_record& pattern,
                const laue_diffractometer_type& inst, const vorx::mat3f& m, const vorx::mat3f& u,
                const vorx::mat3f& bl, bool all, laue_ref_list_type& list, intensity_corrections_type& icorr) {
  visible_pass pass(crystal, instrument, pattern, list);
  pass.model = spot_model::white;
  pass.inst = &inst;
  pass.setup = laue_spot_setup(inst);
  pass.all = all;
  pass.distortion = distortion_in_force(instrument);
  pass.distortion.in_force = pass.distortion.in_force && !all;
  pass.satellites = crystal.kvec_given && !crystal.kvec_supress;
  init_laue_ref(pass.ref);
  start_list(list);
  pass.domain(m, 1);
  if (!all) twin_domains(crystal, pass, u, bl);
  const int32_t n = pass.n;
  finish_list(list, n);

  bool ok = false;
  allocate_corrections(n, icorr, ok);
  if (!ok) return;
  const float p = polarization(0.0f, 0.0f, 0.0f);
  for (int32_t k = 1; k <= n; ++k) {
    laue_ref_type& e = list.reflection(k);
    const std::size_t at = static_cast<std::size_t>(k - 1);
    const float l = lorentz_factor(e.two_theta);
    float s = 0.0f;
    incident_spectrum_maxwellian(e.lambda, 300.0f, s);
    // The obliquity is the one of the instrument record itself, whichever
    // instrument placed the spots.
    const float eff = geom_efficiency(instrument.lauediff, e);
    const float lam = e.lambda;
    e.int_calc = l * p * eff * lam * lam * lam * e.int_calc * s;
    icorr.lambda3[at] = lam * lam * lam;
    icorr.lorentz[at] = l;
    icorr.polarization[at] = p;
    icorr.flux[at] = s;
    icorr.efficiency[at] = eff;
  }
}

}  // namespace

void recalc_reflection_list(job_state& js, float phi_x, float phi_y, float phi_z, const recalc_options& options) {
  const laue_diffractometer_type inst = options.instrument ? *options.instrument : js.lauediff;
  vorx::mat3f u{};
  const vorx::mat3f m = orientation(js, phi_x, phi_y, phi_z, options.ub, js.siml_u, u);
  white_list(js, js, js, inst, m, u, js.bl, options.all_reflections, js.ref_lst, js.icorr);
}

visible_result visible_reflections(const crystal_record& crystal, const instrument_record& instrument,
                                   const pattern_record& pattern, const lab_ub& m,
                                   const laue_diffractometer_type& inst) {
  visible_result r;
  if (pattern.hkl.nref < 1) {
    r.outcome = stage_outcome::missing(pattern.generation_refused.empty()
                                           ? "No reflections generated: generate them for the crystal and instrument"
                                           : pattern.generation_refused);
    return r;
  }
  if (!(inst.lambda_max > 0.0f) || inst.np_h < 1 || inst.np_v < 1) {
    r.outcome = stage_outcome::missing("No instrument: a wavelength band and a detector are needed to place spots");
    return r;
  }
  const vorx::mat3f& bl = crystal.cell.BL_M;
  white_list(crystal, instrument, pattern, inst, m.m, m.m * crystal.cell.BL_Minv, bl, false, r.list, r.icorr);
  if (r.list.count == 0) r.outcome = stage_outcome::failure("No reflection reaches the detector");
  return r;
}

void visible_reflections_of(job_state& js, int32_t img) {
  if (img < 1 || img > js.vref_list.size() || img > js.vref_list_set.size()) return;
  const laue_diffractometer_type& inst = instrument_in_force(js, img);
  recalc_options o;
  o.ub = in_laboratory(js.current_ub, setting_in_force(js, img));
  o.instrument = &inst;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, o);
  // The image's own records, as many as it holds: ref_lst keeps its room
  // for the next computation instead of handing it to the image.
  const laue_ref_list_type& found = js.ref_lst;
  laue_ref_list_type& v = js.vref_list(img);
  v.reflections.assign(found.reflections.begin(), found.reflections.begin() + found.count);
  v.count = found.count;
  js.vref_list_set(img) = true;
  set_mask_hkl(js, inst, js.vref_list(img));
}

void recalc_reflection_list_monochromatic(job_state& js, float phi_x, float phi_y, float phi_z,
                                          std::optional<lab_ub> ub) {
  visible_pass pass(js, js, js, js.ref_lst);
  pass.model = spot_model::monochromatic;
  pass.inst = &js.lauediff;
  pass.satellites = js.kvec_given && !js.kvec_supress;
  vorx::mat3f u{};
  const vorx::mat3f m = orientation(js, phi_x, phi_y, phi_z, ub, js.siml_u_mono, u);
  init_laue_ref(pass.ref);
  start_list(js.ref_lst);
  pass.domain(m, 1);
  twin_domains(js, pass, u, js.bl);
  finish_list(js.ref_lst, pass.n);
}

}  // namespace tessaryne
