// The Laue spot of a reflection: exciting wavelength, scattering angles and
// the crossing of the scattered ray with the cylindrical or flat detector,
// with the status tests in their fixed order; the quadratic of the tilted
// cylinder; the wavelength, resolution and angular limits of an instrument;
// the nearly monochromatic variant.
//
// This runs for every reflection at every slider move and every step of the
// refinement: nothing allocates per reflection, the instrument is read once
// into a laue_spot_setup, and the sign, resolution and band tests come before
// any trigonometric function. Comparisons are written so that a NaN fails
// them: a corrupt UB gives a rejected reflection, never status 0.
#include "laue/geometry/laue_spots.hpp"

#include <algorithm>
#include <cmath>

#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {

constexpr float pi_sp = static_cast<float>(vorx::pi);

// Relative rounding of a plate's distance from the sample, computed in
// single precision from its distance and centre angles.
constexpr float plane_rounding = 1.0e-5f;
// Sine of the smallest angle between a ray and a flat plate that records a
// spot (about half a degree).
constexpr float min_plate_incidence = 0.01f;

inline bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// The gamma limits of the side of the beam the angle is on.
inline bool gamma_allowed(const laue_spot_setup& c, float gamma) {
  return gamma >= 0.0f ? within(gamma, c.gamma_p_min, c.gamma_p_max) : within(gamma, c.gamma_m_min, c.gamma_m_max);
}

// Inside the detector: the centre-referenced position against the limits.
inline bool on_detector(const laue_spot_setup& c, float x, float z) {
  return within(x + c.shift_x, c.x_min, c.x_max) && within(z + c.shift_z, c.z_min, c.z_max);
}

// Where the beam leaving at horizontal angle gamma (degrees) in the
// direction u (unit, or near it: only the direction counts) meets the
// detector, moved by the displacement when one is given. False when it meets
// no surface; (x, z) is then the detector centre (-sx, -sz).
bool spot_position(const laue_spot_setup& c, float gamma, const vorx::vec3f& u, const vorx::vec3f* displacement,
                   float& x, float& z) {
  x = -c.shift_x;
  z = -c.shift_z;
  if (c.kind == laue_spot_setup::detector::cylinder && c.plain_cylinder && !displacement) {
    // The arc of gamma across, R tan(nu) up.
    x = c.radius * gamma * pi_sp / 180.0f - c.shift_x;
    z = c.radius * (u[2] / std::sqrt(u[0] * u[0] + u[1] * u[1])) - c.shift_z;
    return true;
  }
  if (c.kind == laue_spot_setup::detector::other) return false;
  if (c.kind == laue_spot_setup::detector::flat) {
    vorx::vec3f pos_det = c.rod;
    float pos_n = c.rod_normal;
    if (displacement) {
      pos_det += *displacement;
      pos_n = vorx::dot(pos_det, c.normal);
    }
    const float un = vorx::dot(u, c.normal);
    const float t = pos_n / un;
    // The crossing must lie ahead of the sample by more than the rounding of
    // the plate's position: a plate whose plane holds the sample is seen
    // edge-on, and single precision puts the sample a few nanometres to one
    // side of it, where every ray would meet the plane at the sample itself.
    // Nor may the ray graze the plate: below the smallest incidence the
    // crossing moves by more than a hundred times the error of the ray.
    if (!(t > plane_rounding * std::sqrt(vorx::dot(pos_det, pos_det)))) return false;
    if (!(std::fabs(un) >= min_plate_incidence * std::sqrt(vorx::dot(u, u)))) return false;
    const vorx::vec3f xd = transpose(c.rd) * (t * u - pos_det);
    x = xd[0] - c.shift_x;
    z = xd[2] - c.shift_z;
    return true;
  }
  // Tilted or displaced cylinder: the ray s w - P in the cylinder's frame,
  // with RD itself applied to the ray (the refined and stored tilts are
  // defined through this use).
  const vorx::vec3f w = c.rd * u;
  const vorx::vec3f p = displacement ? c.rd * (c.rod + *displacement) : c.rd_rod;
  const float a = w[0] * w[0] + w[1] * w[1];
  const float b = -2.0f * (w[0] * p[0] + w[1] * p[1]);
  const float cc = p[0] * p[0] + p[1] * p[1] - c.radius * c.radius;
  float s1 = 0.0f, s2 = 0.0f;
  bool ok = false;
  quadratic_eqn_solver(a, b, cc, s1, s2, ok);
  const float s = std::max(s1, s2);
  // No crossing, or crossings only behind the sample (the sample outside the
  // cylinder and the ray leaving it).
  if (!ok || !(s > 0.0f)) return false;
  x = c.radius * std::atan2(s * w[0] - p[0], s * w[1] - p[1]) - c.shift_x;
  z = s * w[2] - p[2] - c.shift_z;
  return true;
}

// Steps from nu on, common to the white and the monochromatic beam: s is the
// scattering vector on the Ewald sphere of lambda, d the d-spacing. With
// on_sphere, lambda (ki + s) is the unit scattered wave vector itself and
// gives the ray; otherwise (the monochromatic beam at lambda_c, whose point
// may lie off that sphere) the ray is built from the angles.
inline void finish_spot(const laue_spot_setup& c, laue_ref_type& r, const vorx::vec3f& s, float lambda, float d,
                        bool on_sphere) {
  r.status = laue_status_on_detector;
  const vorx::vec3f kf{{lambda * s[0], lambda * s[1] + 1.0f, lambda * s[2]}};
  const float nu = vorx::asind_sp(kf[2]);
  r.nu = nu;
  if (!within(nu, c.nu_min, c.nu_max)) {
    r.status = laue_status_nu_limits;
    return;
  }
  const float gamma = vorx::atan2d_sp(kf[0], kf[1]);
  r.gamma = gamma;
  if (!gamma_allowed(c, gamma)) {
    r.status = laue_status_gamma_limits;
    return;
  }
  const bool hit = spot_position(c, gamma, on_sphere ? kf : scattered_direction(gamma, nu), nullptr, r.x, r.z);
  if (!hit || !on_detector(c, r.x, r.z)) {
    r.status = laue_status_detector_area;
    return;
  }
  r.two_theta = 2.0f * vorx::asind_sp(-s[1] * d);
}

// Scattering vector and the description-only mode, shared by both beams.
// True when the caller goes on.
inline bool start_spot(laue_ref_type& r, const vorx::mat3f& ub, const laue_spot_options& o, vorx::vec3f& q) {
  // Written out component by component: the product kept in registers is
  // a good part of the time of a rejected reflection.
  const float h = r.indices[0], k = r.indices[1], l = r.indices[2];
  q[0] = ub(0, 0) * h + ub(0, 1) * k + ub(0, 2) * l;
  q[1] = ub(1, 0) * h + ub(1, 1) * k + ub(1, 2) * l;
  q[2] = ub(2, 0) * h + ub(2, 1) * k + ub(2, 2) * l;
  r.scattering_vector = q;
  r.gamma = r.nu = 0.0f;
  if (!o.vector_only) return true;
  r.status = laue_status_on_detector;
  r.lambda = 0.0f;
  r.d_spacing = 1.0f / std::sqrt(vorx::dot(q, q));
  calc_spherical_angles_from_zv(r);
  return false;
}

// d-spacing tests: false (status set) when the reflection is rejected.
inline bool resolved(const laue_spot_setup& c, laue_ref_type& r, const vorx::vec3f& q, const laue_spot_options& o,
                     float& d) {
  if (!(q[1] < 0.0f)) {
    r.lambda = 0.0f;
    r.status = laue_status_opposite_side;
    return false;
  }
  d = 1.0f / std::sqrt(vorx::dot(q, q));
  r.d_spacing = d;
  if (!(d >= c.d_min) || (o.d_limit && !(d >= *o.d_limit))) {
    r.lambda = 0.0f;
    r.status = laue_status_resolution;
    return false;
  }
  return true;
}

}  // namespace

laue_spot_setup::laue_spot_setup(const laue_diffractometer_type& ldiff)
    : radius(ldiff.dist),
      shift_x(ldiff.shift_x),
      shift_z(ldiff.shift_z),
      lambda_min(ldiff.lambda_min),
      lambda_max(ldiff.lambda_max),
      lambda_c(ldiff.lambda_c),
      d_min(ldiff.d_min),
      gamma_p_min(ldiff.gamma_p_min),
      gamma_p_max(ldiff.gamma_p_max),
      gamma_m_min(ldiff.gamma_m_min),
      gamma_m_max(ldiff.gamma_m_max),
      nu_min(ldiff.nu_min),
      nu_max(ldiff.nu_max),
      x_min(ldiff.x_min),
      x_max(ldiff.x_max),
      z_min(ldiff.z_min),
      z_max(ldiff.z_max),
      rd(ldiff.rd),
      rod(ldiff.rod) {
  if (det_type_is(ldiff, "Cyl")) {
    kind = detector::cylinder;
  } else if (det_type_is(ldiff, "Rec")) {
    kind = detector::flat;
  }
  plain_cylinder = kind == detector::cylinder && !ldiff.tilted && !ldiff.displaced;
  rd_rod = rd * rod;
  normal = rd.column(1);
  rod_normal = vorx::dot(rod, normal);
}

void calc_laue_spot_xz_angles(const laue_spot_setup& setup, laue_ref_type& ref, const vorx::mat3f& ub,
                              const laue_spot_options& options) {
  ref.multiplicity = ref.nodal_index = 0;
  vorx::vec3f q;
  if (!start_spot(ref, ub, options, q)) return;
  float d = 0.0f;
  if (!resolved(setup, ref, q, options, d)) return;
  // The wavelength for which |ki + q| = |ki|.
  const float lambda = -2.0f * q[1] * d * d;
  ref.lambda = lambda;
  if (!within(lambda, setup.lambda_min, setup.lambda_max)) {
    ref.status = laue_status_wavelength;
    return;
  }
  finish_spot(setup, ref, q, lambda, d, true);
}

void calc_laue_spot_xz_angles(const laue_diffractometer_type& ldiff, laue_ref_type& ref, const vorx::mat3f& ub,
                              const laue_spot_options& options) {
  calc_laue_spot_xz_angles(laue_spot_setup(ldiff), ref, ub, options);
}

void calc_laue_spots(const laue_diffractometer_type& ldiff, laue_ref_list_type& list, const vorx::mat3f& ub,
                     const laue_spot_options& options) {
  const laue_spot_setup setup(ldiff);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.count, 0)), list.reflections.size());
  for (std::size_t i = 0; i < n; ++i) calc_laue_spot_xz_angles(setup, list.reflections[i], ub, options);
}

bool calc_laue_xz_position_ref(const laue_spot_setup& setup, laue_ref_type& ref, const vorx::vec3f* displacement) {
  ref.x = ref.z = 0.0f;
  if (ref.status != laue_status_on_detector) return false;
  return spot_position(setup, ref.gamma, scattered_direction(ref.gamma, ref.nu), displacement, ref.x, ref.z);
}

bool calc_laue_xz_position_ref(const laue_diffractometer_type& ldiff, laue_ref_type& ref,
                               const vorx::vec3f* displacement) {
  return calc_laue_xz_position_ref(laue_spot_setup(ldiff), ref, displacement);
}

bool calc_laue_xz_position_gamnu(const laue_diffractometer_type& ldiff, const std::array<float, 2>& gamma_nu,
                                 float& x, float& z, const vorx::vec3f* displacement) {
  return spot_position(laue_spot_setup(ldiff), gamma_nu[0], scattered_direction(gamma_nu[0], gamma_nu[1]), displacement,
                       x, z);
}

bool calc_laue_xz_position_kf(const laue_spot_setup& setup, const vorx::vec3f& kf, float& x, float& z) {
  const float len = std::sqrt(vorx::dot(kf, kf));
  if (!(len > 0.0f)) return false;
  const float nu = vorx::asind_sp(std::clamp(kf[2] / len, -1.0f, 1.0f));
  if (!within(nu, setup.nu_min, setup.nu_max)) return false;
  const float gamma = vorx::atan2d_sp(kf[0], kf[1]);
  if (!gamma_allowed(setup, gamma)) return false;
  return spot_position(setup, gamma, kf, nullptr, x, z) && on_detector(setup, x, z);
}

void quadratic_eqn_solver(float a, float b, float c, float& x1, float& x2, bool& ok) {
  constexpr float eps = 1.0e-35f;
  x1 = x2 = 0.0f;
  ok = false;
  if (std::fabs(a) <= eps) {
    if (std::fabs(b) <= eps) return;
    x1 = x2 = -c / b;
    ok = true;
    return;
  }
  const float disc = b * b - 4.0f * a * c;
  if (!(disc >= 0.0f)) return;
  if (std::fabs(disc) <= eps) {
    x1 = x2 = -(b / 2.0f) / a;
  } else {
    const float root = std::sqrt(disc);
    x1 = (root - b) * 0.5f / a;
    x2 = 0.5f * (-(b + root)) / a;
  }
  ok = true;
}

void set_ld_laue_limits(float lambda_min, float lambda_max, laue_diffractometer_type& ldiff,
                        std::optional<float> d_min) {
  ldiff.lambda_min = lambda_min;
  ldiff.lambda_max = lambda_max;
  // lambda_min reaches down to d = lambda_min / 2, at 2theta = 180.
  ldiff.d_min = d_min ? *d_min : lambda_min / 2.0f;
}

void calc_angular_laue_limits(laue_diffractometer_type& ldiff) {
  const float r = ldiff.dist, h2 = ldiff.dim_h / 2.0f, v2 = ldiff.dim_v / 2.0f;
  ldiff.nu_max = vorx::atan2d_sp(v2, r);
  ldiff.nu_min = -ldiff.nu_max;
  // The x, z limits are centre-referenced, like the positions they bound.
  ldiff.z_max = v2;
  ldiff.z_min = -v2;
  auto set_gamma = [&](float pmin, float pmax, float mmin, float mmax) {
    ldiff.gamma_p_min = pmin;
    ldiff.gamma_p_max = pmax;
    ldiff.gamma_m_min = mmin;
    ldiff.gamma_m_max = mmax;
  };
  if (det_type_is(ldiff, "Rec")) {
    const float gc = ldiff.gamma_c;
    // Half the plate's diagonal seen from the sample.
    const float alpha = vorx::atan2d_sp(std::sqrt(v2 * v2 + h2 * h2), r);
    float m = ldiff.nu_c - alpha, o = ldiff.nu_c + alpha;
    const float g1 = gc - alpha, g2 = gc + alpha;
    if (m <= -90.0f) {
      set_gamma(0.0f, 180.0f, -180.0f, 0.0f);
      m = -90.0f;
    } else if (o >= 90.0f) {
      set_gamma(0.0f, 180.0f, -180.0f, 0.0f);
      o = 90.0f;
    } else if (gc > -90.0f && gc < 90.0f) {
      if (g1 > 0.0f) {
        set_gamma(g1, g2, 0.01f, -0.01f);  // nothing on the negative side
      } else if (g2 < 0.0f) {
        set_gamma(0.01f, -0.01f, g1, g2);
      } else {
        set_gamma(0.0f, g2, g1, 0.0f);
      }
    } else if (g2 < 180.0f && g1 > 0.0f) {
      set_gamma(g1, g2, -0.01f, 0.01f);
    } else if (g2 < 0.0f && g1 > -180.0f) {
      set_gamma(-0.01f, 0.01f, g1, g2);
    } else if (gc >= 0.0f) {
      // Across the back of the beam: the range wraps through 180.
      set_gamma(g1, 180.0f, -180.0f, g2 - 360.0f);
    } else {
      set_gamma(g1 + 360.0f, 180.0f, -180.0f, g2);
    }
    ldiff.nu_min = m;
    ldiff.nu_max = o;
    ldiff.x_min = -h2;
    ldiff.x_max = h2;
  } else if (det_type_is(ldiff, "Cyl")) {
    const float g = static_cast<float>(static_cast<double>(h2 / r) * vorx::to_deg);
    set_gamma(0.0f, g, -g, 0.0f);
    ldiff.x_min = -h2;
    ldiff.x_max = h2;
  } else {
    set_gamma(0.0f, 180.0f, -180.0f, 0.0f);
    ldiff.x_min = -pi_sp * r;
    ldiff.x_max = pi_sp * r;
  }
}

void get_s_delta(float lambda, const vorx::vec3f& q, vorx::vec3f& s, float& delta) {
  const vorx::vec3f s0{{0.0f, 1.0f / lambda, 0.0f}};
  const vorx::vec3f v = q + s0;
  const vorx::vec3f u = v / (lambda * std::sqrt(vorx::dot(v, v)));
  s = u - s0;
  const vorx::vec3f gap = v - u;
  delta = std::sqrt(vorx::dot(gap, gap));
}

void calc_monochromatic_spot_xz_angles(const laue_diffractometer_type& ldiff, laue_ref_type& ref,
                                       const vorx::mat3f& ub, float mosaic, float divergence,
                                       const laue_spot_options& options) {
  const laue_spot_setup c(ldiff);
  ref.lambda = 0.0f;
  ref.status = laue_status_on_detector;
  ref.multiplicity = 1;
  ref.nodal_index = 0;
  vorx::vec3f q;
  if (!start_spot(ref, ub, options, q)) return;
  float d = 0.0f;
  if (!resolved(c, ref, q, options, d)) return;
  const float lambda_laue = 2.0f * d * d * (-q[1]);
  float lambda = c.lambda_c;
  vorx::vec3f s = q;
  int32_t marker = 0;
  if (!within(lambda_laue, c.lambda_min, c.lambda_max)) {
    ref.lambda = lambda_laue;
    const float tolerance = 0.5f * std::sqrt(mosaic * mosaic + divergence * divergence) / d;
    const float spheres[3] = {c.lambda_c, c.lambda_min, c.lambda_max};
    marker = -1;
    for (int k = 0; k < 3 && marker < 0; ++k) {
      float delta = 0.0f;
      vorx::vec3f sk;
      get_s_delta(spheres[k], q, sk, delta);
      if (tolerance >= delta) {
        marker = k + 1;
        s = sk;
        lambda = k == 0 ? c.lambda_c : -2.0f * sk[1] * d * d;
      }
    }
    if (marker < 0) {
      ref.status = laue_status_wavelength;
      return;
    }
  }
  ref.lambda = lambda;
  ref.nodal_index = marker;
  finish_spot(c, ref, s, lambda, d, false);
}

}  // namespace tessaryne
