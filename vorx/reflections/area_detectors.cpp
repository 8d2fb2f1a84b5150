// vorx/reflections/area_detectors.cpp: where a reflection falls on a
// position-sensitive or time-of-flight area detector and which scattering
// vector a pixel stands for; crystal settings for the flat-cone geometry.
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/geometry_sxtal_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

using sxtal_detail::symmetric_reduce;

// The centre lies halfway between pixel 0 and pixel ncat - 1, so 256 pixels give 127.5. The psd
// conversions measure offsets from it in both directions, so a change here moves both.
float centre_cath(const psd_type& psd) { return 0.5f * static_cast<float>(psd.ncat - 1); }
float centre_anod(const psd_type& psd) { return 0.5f * static_cast<float>(psd.nano - 1); }

// The edge pixels themselves count as outside: with ncat = 10, cath must lie strictly between 0
// and 9. A NaN coordinate fails the comparisons and is also reported as off the detector.
bool on_detector(const psd_type& psd, float cath, float anod) {
  return cath > 0.0f && cath < static_cast<float>(psd.ncat - 1) && anod > 0.0f &&
         anod < static_cast<float>(psd.nano - 1);
}

// Detector coordinates of a pixel and its point in the laboratory frame.
// False for a detector type that psd does not describe (or a curved one
// without a radius), outputs then unwritten.
bool pixel_point(const psd_type& psd, float cath, float anod, float& xobs, float& zobs, vec3f& p) {
  // xobs and zobs are distances along the detector surface from its centre. On a curved detector
  // the distance is an arc length, so dividing by r gives the angle in radians: 200 along a radius
  // of 400 is 0.5 rad. Type 1 bends vertically, type 3 horizontally, and type 2 is flat. The
  // offsets are added after the bending.
  const float r = psd.radius;
  switch (psd.ipsd) {
    case 1:
      if (r == 0.0f) return false;
      xobs = (centre_cath(psd) - cath) * psd.cgap;
      zobs = (centre_anod(psd) - anod) * psd.agap;
      p = {{psd.xoff + xobs, r * std::cos(zobs / r) + psd.yoff, r * std::sin(zobs / r) + psd.zoff}};
      return true;
    case 2:
      // The vertical of the flat detector runs the other way.
      xobs = (centre_cath(psd) - cath) * psd.cgap;
      zobs = (anod - centre_anod(psd)) * psd.agap;
      p = {{psd.xoff + xobs, r + psd.yoff, psd.zoff + zobs}};
      return true;
    case 3:
      if (r == 0.0f) return false;
      xobs = (centre_cath(psd) - cath) * psd.cgap;
      zobs = (centre_anod(psd) - anod) * psd.agap;
      p = {{r * std::sin(xobs / r) + psd.xoff, r * std::cos(xobs / r) + psd.yoff, psd.zoff + zobs}};
      return true;
    default:
      return false;
  }
}

// The second axis points from the sample to the detector, so a point straight ahead gives gamma =
// gam_det and nu = 0. Equal first and second components add 45 degrees to gamma.
void point_angles(const vec3f& p, float gam_det, float& gamma, float& nu) {
  gamma = gam_det + atan2d_sp(p[0], p[1]);
  nu = atan2d_sp(p[2], std::sqrt(p[0] * p[0] + p[1] * p[1]));
}

// Scattering vector of pixel (cath, anod) for the detector at gam_det and the
// crystal at (om, ch, ph); zero for a detector psd does not describe.
vec3f pixel_z1(const psd_type& psd, float wave, float cath, float anod, float gam_det, float om, float ch, float ph) {
  float xobs, zobs, gamma, nu;
  vec3f p;
  if (!pixel_point(psd, cath, anod, xobs, zobs, p)) return vec3f{};
  point_angles(p, gam_det, gamma, nu);
  vec3f z4, z1;
  z4frgn(wave, gamma, nu, z4);
  mat3f om_m;
  phi_mat(om, om_m);
  // The transposed omega matrix undoes the omega rotation, after which z1frz3 takes chi and phi
  // back; the order is the reverse of the way the crystal was turned.
  z1frz3(transpose(om_m) * z4, ch, ph, z1);
  return z1;
}

}  // namespace

void set_psd(area_detectors_type& detectors, const instrument_definition_type& instrm, std::optional<float> radius,
             std::optional<float> cgap, std::optional<float> agap, std::optional<int32_t> ncat,
             std::optional<int32_t> nano, std::optional<int32_t> ipsd) {
  // The six values count only as a full set. If one is missing, all of them are ignored and the
  // instrument definition is used.
  if (radius && cgap && agap && ncat && nano && ipsd) {
    detectors.psd = psd_type{0.0f, 0.0f, *radius, 0.0f, *cgap, *agap, *ncat, *nano, *ipsd};
  } else {
    const instrument_definition_type& in = instrm;
    // Values go in by the member order of psd_type, so the third detector offset stands second and
    // the second one fourth, after the distance.
    detectors.psd = psd_type{in.det_offsets[0], in.det_offsets[2], in.dist_samp_detr, in.det_offsets[1], in.cgap,
                             in.agap,           in.np_horiz,       in.np_vert,        in.ipsd};
  }
  detectors.psd_set = true;
}

// With mpsd >= 0 a pixel (cath, anod) is turned into angles; with a negative mpsd the angles
// gam_pt and nu_pt are turned into a pixel. xobs and zobs are outputs both ways, and ierr = -1
// marks a computed pixel off the detector.
void psd_convert(const psd_type& psd, int32_t mpsd, float gam_det, float& gam_pt, float& nu_pt, float& xobs,
                 float& zobs, float& cath, float& anod, int32_t& ierr) {
  ierr = 0;
  if (mpsd >= 0) {
    vec3f p;
    float x, z;
    if (!pixel_point(psd, cath, anod, x, z, p)) return;
    xobs = x;
    zobs = z;
    point_angles(p, gam_det, gam_pt, nu_pt);
    return;
  }
  const float d = gam_pt - gam_det;
  const float tg = tand_sp(d), tn = tand_sp(nu_pt);
  const float r = psd.radius;
  switch (psd.ipsd) {
    case 1: {
      // s is height over forward distance, since the factor on tn removes the sideways part.
      // Solving r sin(a) + zoff = s (r cos(a) + yoff) for the arc angle a gives the atan plus asin
      // below, and zobs is r times a.
      const float s = tn * std::sqrt(1.0f + tg * tg);
      zobs = r * (std::atan(s) + std::asin((s * psd.yoff - psd.zoff) / (r * std::sqrt(1.0f + s * s))));
      // Needs zobs from the line above, because on this detector the forward distance depends on
      // the height.
      xobs = tg * (psd.yoff + r * std::cos(zobs / r)) - psd.xoff;
      anod = centre_anod(psd) - zobs / psd.agap;
      cath = centre_cath(psd) - xobs / psd.cgap;
      break;
    }
    case 2:
      zobs = tn * (psd.yoff + r) / cosd_sp(d) - psd.zoff;
      xobs = tg * (psd.yoff + r) - psd.xoff;
      // The sign is plus here because pixel_point measures zobs upward with anod for this type;
      // both must change together.
      anod = centre_anod(psd) + zobs / psd.agap;
      cath = centre_cath(psd) - xobs / psd.cgap;
      break;
    case 3:
      xobs = static_cast<float>(d * to_rad) * (psd.yoff + r) - psd.xoff;
      zobs = tn * (psd.yoff + r) - psd.zoff;
      anod = centre_anod(psd) - zobs / psd.agap;
      cath = centre_cath(psd) - xobs / psd.cgap;
      break;
    default:
      break;
  }
  if (!on_detector(psd, cath, anod)) ierr = -1;
}

// Works like psd_convert for a vertically curved detector, but gamma is both input and output: on
// entry with mpsd >= 0 it is the detector angle, on return that of the point. ierr is written only
// on failure, so the caller sets it to 0 first.
void n62psd(const psd_type& psd, int32_t mpsd, float& gamma, float& nu, float& cath, float& anod, int32_t& ierr) {
  const float c0 = centre_cath(psd), a0 = centre_anod(psd);
  if (mpsd >= 0) {
    const float x = (c0 - cath) * psd.cgap + psd.xoff;
    const float e = (a0 - anod) * psd.agap / psd.radius;
    const float y = psd.radius * std::cos(e) + psd.yoff;
    const float z = psd.radius * std::sin(e) + psd.zoff;
    gamma = gamma + atan2d_sp(x, y);
    nu = atan2d_sp(z, std::sqrt(x * x + y * y));
    return;
  }
  // The reflection is taken in the vertical plane through the detector centre.
  cath = c0 + psd.xoff / psd.cgap;
  if (!(cath > 0.0f && cath < static_cast<float>(psd.ncat - 1))) {
    ierr = -1;
    return;
  }
  // f is the arc angle in radians for elevation nu. With both offsets zero the asin vanishes and f
  // is simply nu.
  const float f = static_cast<float>(nu * to_rad) -
                  std::asin((psd.zoff * cosd_sp(nu) - psd.yoff * sind_sp(nu)) / psd.radius);
  anod = a0 - psd.radius * f / psd.agap;
  if (!(anod > 0.0f && anod < static_cast<float>(psd.nano - 1))) ierr = -1;
}

// With mpsd >= 0 a cell and a time give angles and wavelength; otherwise angles and wavelength
// give the cell and the time. Cells are counted from the detector centre, so xcel and zcel may be
// negative. ierr is written only on failure.
void sxdpsd(const sxd_type& sxd, int32_t mpsd, float gam_det, float& wave, float& nu, float& gamma, float& xobs,
            float& zobs, float& xcel, float& time, float& zcel, int32_t& ierr) {
  const float hx = static_cast<float>(sxd.nxcel / 2), hz = static_cast<float>(sxd.nzcel / 2);
  if (mpsd >= 0) {
    if (std::abs(xcel) > hx || std::abs(zcel) > hz) {
      ierr = -1;
      return;
    }
    xobs = xcel * sxd.dimx / static_cast<float>(sxd.nxcel);
    zobs = zcel * sxd.dimz / static_cast<float>(sxd.nzcel);
    const float x = sxd.xoff + xobs, y = sxd.dist_samp_det + sxd.yoff, z = sxd.zoff + zobs;
    gamma = atan2d_sp(x, y) + gam_det;
    nu = atan2d_sp(z, std::sqrt(x * x + y * y));
    // Wavelength is flight time over the whole path, moderator to sample to cell, times velcon;
    // the last line of the reverse branch solves the same relation for time, so both must stay in
    // step.
    wave = (sxd.toff + time) * sxd.velcon / (std::sqrt(x * x + y * y + z * z) + sxd.dist_mod_samp);
    return;
  }
  const float d = gamma - gam_det;
  // At 90 degrees or more from the detector axis the ray never meets the detector plane in front
  // of the sample, and the tangent would give a false point.
  if (std::abs(d) >= 90.0f) {
    ierr = -1;
    return;
  }
  const float y = sxd.dist_samp_det + sxd.yoff;
  const float td = tand_sp(d);
  const float x = y * td;
  xobs = x - sxd.xoff;
  xcel = xobs * static_cast<float>(sxd.nxcel) / sxd.dimx;
  const float z = std::sqrt(1.0f + td * td) * y * tand_sp(nu);
  zobs = z - sxd.zoff;
  zcel = zobs * static_cast<float>(sxd.nzcel) / sxd.dimz;
  if (std::abs(xcel) > hx || std::abs(zcel) > hz) {
    ierr = -1;
    return;
  }
  time = (std::sqrt(x * x + y * y + z * z) + sxd.dist_mod_samp) * wave / sxd.velcon - sxd.toff;
}

void get_z1_from_pixel_ang(const psd_type& psd, float wave, int32_t npx, int32_t npz, float gam_det, float om,
                           float ch, float ph, vec3f& z1) {
  z1 = pixel_z1(psd, wave, static_cast<float>(npx), static_cast<float>(npz), gam_det, om, ch, ph);
}

void get_z1_from_pixel_num(const psd_type& psd, const orientation_record_type& orient, int32_t npx, int32_t npz,
                           int32_t nfr, const sxtal_numor_type& numor, vec3f& z1) {
  // The header angles are the default. A scan replaces only those it moves, so for an omega scan
  // phi, chi and gamma keep their header values, and an unrecognised scan type uses the header
  // alone.
  float ph = numor.angles[0], ch = numor.angles[1], om = numor.angles[2], gam = numor.angles[3];
  const std::string_view scan = trim_right(numor.scan_type);
  const bool omega_scan = scan == "omega", phi_scan = scan == "phi", q_scan = scan == "q-scan";
  if (omega_scan || phi_scan || q_scan) {
    // The angles of the frame: its values 4 on (time, monitor, counts first).
    const int32_t need = q_scan ? 7 : 4;
    const frame_array& f = numor.frame_values;
    // Frames and rows count from 1. A frame outside the array, or one with too few rows, gives a
    // zero vector.
    if (nfr < 1 || nfr > f.cols || f.rows < need) {
      z1 = vec3f{};
      return;
    }
    if (omega_scan) om = f(4, nfr);
    if (phi_scan) ph = f(4, nfr);
    if (q_scan) {
      gam = f(4, nfr);
      om = f(5, nfr);
      ch = f(6, nfr);
      ph = f(7, nfr);
    }
  }
  z1 = pixel_z1(psd, orient.wave, static_cast<float>(npx), static_cast<float>(npz), gam, om, ch, ph);
}

void get_z1_m7angls(float wave, float tth, float om, float ch, float ph, vec3f& z1) {
  const float theta = tth / 2.0f;
  const float dstar = 2.0f * sind_sp(theta) / wave;
  // t is how far omega is from the bisecting position. With wave = 1, tth = 60 and om = 30, dstar
  // is 1 and t is 0, so z1 lies along (cos ph cos ch, sin ph cos ch, sin ch).
  const float t = om - theta;
  const float cp = cosd_sp(ph), sp = sind_sp(ph), cc = cosd_sp(ch), sc = sind_sp(ch), ct = cosd_sp(t),
              st = sind_sp(t);
  z1 = dstar * vec3f{{cp * cc * ct - st * sp, sp * cc * ct + st * cp, ct * sc}};
}

// Finds the setting that puts v1 on the rotation axis for the flat cone and z1 on the detector. On
// failure the six angles are zeroed: ierr is 1 for a z1 that is too short, 2 for one beyond reach
// of the wavelength, -1 for a null vrho or a layer too high, -2 when no nu exists. Other codes may
// come from the calls below.
void flat_cone_vertdet(float wave, const vec3f& z1, const mat3f& ub, vec3f& vrho, float& psi, float& ch, float& ph,
                       float& ga, float& om, float& nu, int32_t& ierr) {
  auto zero_all = [&] { psi = ch = ph = ga = om = nu = 0.0f; };
  // With this transform the dot product of v1 with ub * h equals that of vrho with h. Its length
  // is divided out below, so only the direction of vrho matters.
  vec3f v1 = invert_sp(transpose(ub)) * vrho;
  const float vv = dot(v1, v1);
  if (!(vv > 0.0f)) {
    ierr = -1;
    zero_all();
    return;
  }
  v1 = v1 / std::sqrt(vv);
  float w = dot(v1, z1);
  // The axis is turned so that z1 has no negative part along it. vrho is reversed too, so the
  // caller gets back the sense that the angles belong to.
  if (w < 0.0f) {
    v1 = -v1;
    vrho = -vrho;
    w = -w;
  }
  const float dstar = std::sqrt(dot(z1, z1));
  if (dstar <= 1.0e-4f || std::abs(0.5f * wave * dstar) > 1.0f) {
    ierr = dstar <= 1.0e-4f ? 1 : 2;
    zero_all();
    return;
  }
  ierr = 0;
  const float theta = asind_sp(0.5f * wave * dstar);
  if (wave * w > 1.0f) {
    ierr = -1;
    zero_all();
    return;
  }
  ga = asind_sp(wave * w);
  // cos(2 theta) = cos(ga) cos(nu) needs a negative cos(ga) once 2 theta passes 90. With wave = 1,
  // dstar = 1.6 and w = 0.5, theta is about 53, ga becomes 150 and nu about 71.
  if (std::abs(theta) > 45.0f) ga = 180.0f - ga;
  // Only a product of exactly 1 arrives here; ga is then 90 and its cosine cannot be divided by.
  if (wave * w >= 1.0f) {
    nu = 0.0f;
  } else {
    const float c = cosd_sp(2.0f * theta) / cosd_sp(ga);
    if (std::abs(c) > 1.0f) {
      ierr = -2;
      zero_all();
      return;
    }
    nu = acosd_sp(c);
  }
  equatorial_chi_phi(v1, ch, ph);
  om = ga;
  float psi0 = 0.0f;
  calc_psi(vrho, v1, om, ch, ph, ub, psi0, ierr);
  if (ierr != 0) {
    zero_all();
    return;
  }
  vec3f z3, z4;
  z3frz1(z1, ch, ph, z3);
  const float a1 = atan2d_sp(z3[2], z3[1]);
  z4frgn(wave, ga, nu, z4);
  mat3f om_m;
  phi_mat(om, om_m);
  const vec3f z3b = transpose(om_m) * z4;
  const float a2 = atan2d_sp(z3b[2], z3b[1]);
  // a1 is the direction of z1 at this chi and phi, a2 the direction that ga and nu require, both
  // in the plane of the second and third axes. Their difference corrects psi0, and the final
  // angles are then computed from psi.
  psi = symmetric_reduce(psi0 - a1 + a2);
  calc_om_chi_phi(vrho, v1, psi, ub, om, ch, ph, ierr);
  if (ierr != 0) zero_all();
}

// Turns v onto the axis dl, tilted by mu, then steps psi about that axis, which leaves v in place.
// Entries beyond the computed steps stay zero and false.
void get_flatcone_angles_n64(const vec3f& v, float mu, float psi1, float psi2, int32_t n,
                             std::span<const float, 6> limits, std::span<float> psi_v, std::span<float> om_v,
                             std::span<float> ch_v, std::span<float> ph_v, std::span<bool> inlim_v, mat3f* rot) {
  for (float& x : psi_v) x = 0.0f;
  for (float& x : om_v) x = 0.0f;
  for (float& x : ch_v) x = 0.0f;
  for (float& x : ph_v) x = 0.0f;
  for (bool& x : inlim_v) x = false;
  std::size_t steps = n > 0 ? static_cast<std::size_t>(n) : 0;
  // The shortest output span limits the steps, but the spacing still comes from n.
  for (std::size_t sz : {psi_v.size(), om_v.size(), ch_v.size(), ph_v.size(), inlim_v.size()})
    steps = std::min(steps, sz);
  // One step has no spacing; it sits at psi1.
  const float step = n > 1 ? (psi2 - psi1) / static_cast<float>(n - 1) : 0.0f;
  const vec3f dl{{0.0f, sind_sp(mu), cosd_sp(mu)}};
  mat3f rt;
  get_matrix_moving_v_to_u(v, dl, rt);
  if (rot) *rot = rt;
  for (std::size_t i = 0; i < steps; ++i) {
    const float psi = psi1 + static_cast<float>(i) * step;
    const mat3f r = rot_matrix(dl, psi) * rt;
    // Cleared at each step so that an earlier failure does not condemn later ones; a failed step
    // prints its message and leaves its entries zero.
    init_err_geom();
    float om = 0.0f, ch = 0.0f, ph = 0.0f;
    get_omegachiphi(r, om, ch, ph, "D");
    if (err_geom) {
      put_line(std::nullopt, trim_right(err_geom_mess));
      continue;
    }
    const float first[3] = {om, ch, ph};
    if (in_limits_sp(3, limits, first)) {
      psi_v[i] = psi;
      om_v[i] = om;
      ch_v[i] = ch;
      ph_v[i] = ph;
      inlim_v[i] = true;
      continue;
    }
    // The same rotation with chi of the other sign; it is stored in the
    // -180..180 form in which it was tested.
    const float second[3] = {chkin180(om + 180.0f), chkin180(-ch), chkin180(ph + 180.0f)};
    if (in_limits_sp(3, limits, second)) {
      psi_v[i] = psi;
      om_v[i] = second[0];
      ch_v[i] = second[1];
      ph_v[i] = second[2];
      inlim_v[i] = true;
      continue;
    }
    // Neither form is within the limits: the first one is kept for information, with inlim_v false
    // and psi_v still 0.
    om_v[i] = om;
    ch_v[i] = ch;
    ph_v[i] = ph;
  }
}

}  // namespace vorx
