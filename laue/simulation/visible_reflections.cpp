// The visible reflections of an orientation: every generated reflection (and
// its satellites, and its copies in the twin domains) is put through the
// spot geometry; those that reach the detector are stored in ref_lst with
// their intensities.
//
// This runs on every move of the orientation sliders over 1e5 to 1e6
// generated reflections: the instrument is read once into a spot setup, the
// candidate record is reused, and the list grows only when the generation's
// estimate of its size falls short.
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
  explicit visible_pass(job_state& job) : js(job) {}
  job_state& js;
  spot_model model = spot_model::white;
  const laue_diffractometer_type* inst = nullptr;
  laue_spot_setup setup;
  bool all = false;          // status >= 0 instead of status 0
  bool distortion = false;   // Chebyshev shift of the stored spots
  bool satellites = false;
  laue_ref_type ref;
  int32_t n = 0;

  void evaluate(const vorx::mat3f& m, bool satellite) {
    const laue_spot_options opt{false, satellite ? std::optional<float>(js.dklim) : std::nullopt};
    if (model == spot_model::white)
      calc_laue_spot_xz_angles(setup, ref, m, opt);
    else
      calc_monochromatic_spot_xz_angles(*inst, ref, m, js.mosaic_spread, js.max_divergence, opt);
  }

  void store(int32_t domain, const float* f_calc) {
    if (!(all ? ref.status >= 0 : ref.status == 0)) return;
    if (distortion && ref.status == 0) {
      std::array<float, 2> shift{};
      corr_xz_chebychev({ref.x, ref.z}, *inst, js.ncoeff, js.cheb, shift);
      ref.x += shift[0];
      ref.z += shift[1];
    }
    if (static_cast<std::size_t>(n) >= js.ref_lst.reflections.size())
      js.ref_lst.reflections.resize(std::max<std::size_t>(2 * js.ref_lst.reflections.size(), 1024));
    laue_ref_type& e = js.ref_lst.reflections[static_cast<std::size_t>(n)];
    ++n;
    e = ref;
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
    for (int32_t j = 1; j <= std::min<int32_t>(js.nkvec, static_cast<int32_t>(js.g_k.size())); ++j) {
      const vorx::group_k_type& gk = js.g_k[static_cast<std::size_t>(j - 1)];
      const int32_t arms = std::clamp(gk.num_arms, 0, vorx::max_star_arms);
      for (int32_t l = 1; l <= arms; ++l) {
        const vorx::vec3f& k = gk.star_arms[static_cast<std::size_t>(l - 1)];
        for (int32_t mh = 1; mh <= js.nharm[static_cast<std::size_t>(j - 1)]; ++mh) {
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
    for (int32_t i = 1; i <= js.hkl.nref; ++i) reflection(js.hkl.reflection(i), m, d);
  }
};

// The orientation matrix, and the rotation that places the twin domains:
// the one of the angles, or, with a UB given, that UB's own rotation
// UB bl^-1 (the rotation of older angles would put the domains elsewhere).
vorx::mat3f orientation(job_state& js, float phi_x, float phi_y, float phi_z, const std::optional<vorx::mat3f>& ub,
                        vorx::mat3f& saved_u, vorx::mat3f& u) {
  if (ub) {
    js.mrub = *ub;
    u = *ub * js.bl_inv;
  } else {
    vorx::set_rotation_matrix(vorx::vec3f{{phi_x, phi_y, phi_z}}, saved_u);
    js.mrub = saved_u * js.bl;
    u = saved_u;
  }
  return js.mrub;
}

void twin_domains(job_state& js, visible_pass& pass, const vorx::mat3f& u) {
  if (!js.twin_given || js.tw.n_domains < 2) return;
  const int32_t nd = std::min<int32_t>(js.tw.n_domains, static_cast<int32_t>(js.tw.domain_mat.size()));
  for (int32_t d = 2; d <= nd; ++d) pass.domain(u * (js.tw.domain_mat[static_cast<std::size_t>(d - 1)] * js.bl), d);
}

void finish_list(job_state& js, int32_t n) {
  // Entries past the stored ones keep what they held; only the count moves.
  if (js.ref_lst.reflections.size() < static_cast<std::size_t>(n))
    js.ref_lst.reflections.resize(static_cast<std::size_t>(n));
  js.ref_lst.count = n;
}

}  // namespace

void recalc_reflection_list(job_state& js, float phi_x, float phi_y, float phi_z, const recalc_options& options) {
  const laue_diffractometer_type inst = options.instrument ? *options.instrument : js.lauediff;
  visible_pass pass(js);
  pass.model = spot_model::white;
  pass.inst = &inst;
  pass.setup = laue_spot_setup(inst);
  pass.all = options.all_reflections;
  pass.distortion = !options.all_reflections && (js.cheb_ref || js.apply_offsets);
  pass.satellites = js.kvec_given && !js.kvec_supress;
  vorx::mat3f u{};
  const vorx::mat3f m = orientation(js, phi_x, phi_y, phi_z, options.ub, js.siml_u, u);
  init_laue_ref(pass.ref);
  pass.domain(m, 1);
  if (!options.all_reflections) twin_domains(js, pass, u);
  const int32_t n = pass.n;
  finish_list(js, n);

  bool ok = false;
  allocate_corrections(n, js.icorr, ok);
  if (!ok) return;
  const float p = polarization(0.0f, 0.0f, 0.0f);
  for (int32_t k = 1; k <= n; ++k) {
    laue_ref_type& e = js.ref_lst.reflection(k);
    const std::size_t at = static_cast<std::size_t>(k - 1);
    const float l = lorentz_factor(e.two_theta);
    float s = 0.0f;
    incident_spectrum_maxwellian(e.lambda, 300.0f, s);
    // The obliquity is the one of the instrument record itself, whichever
    // instrument placed the spots.
    const float eff = geom_efficiency(js.lauediff, e);
    const float lam = e.lambda;
    e.int_calc = l * p * eff * lam * lam * lam * e.int_calc * s;
    js.icorr.lambda3[at] = lam * lam * lam;
    js.icorr.lorentz[at] = l;
    js.icorr.polarization[at] = p;
    js.icorr.flux[at] = s;
    js.icorr.efficiency[at] = eff;
  }
}

void visible_reflections_of(job_state& js, int32_t img) {
  if (img < 1 || img > js.vref_list.size() || img > js.vref_list_set.size()) return;
  const laue_diffractometer_type& inst = instrument_in_force(js, img);
  recalc_options o;
  o.ub = in_laboratory(js.current_ub, setting_in_force(js, img)).m;
  o.instrument = &inst;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, o);
  js.vref_list(img) = js.ref_lst;
  js.vref_list_set(img) = true;
  set_mask_hkl(js, inst, js.vref_list(img));
}

void recalc_reflection_list_monochromatic(job_state& js, float phi_x, float phi_y, float phi_z,
                                          std::optional<vorx::mat3f> ub) {
  visible_pass pass(js);
  pass.model = spot_model::monochromatic;
  pass.inst = &js.lauediff;
  pass.satellites = js.kvec_given && !js.kvec_supress;
  vorx::mat3f u{};
  const vorx::mat3f m = orientation(js, phi_x, phi_y, phi_z, ub, js.siml_u_mono, u);
  init_laue_ref(pass.ref);
  pass.domain(m, 1);
  twin_domains(js, pass, u);
  finish_list(js, pass.n);
}

}  // namespace tessaryne
