// vorx/reflections/diffractometer_angles.cpp: the rotations of the Eulerian
// cradle, the frame chain z1..z4, d-spacings, and the setting angles of the
// bisecting four-circle, the normal-beam and lifting-detector geometries and
// the azimuth psi, with the converters between four-circle and normal-beam
// settings.
#include <cmath>

#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/geometry_sxtal_detail.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

using sxtal_detail::symmetric_reduce;

// Moves scattering vectors between the frames of the diffractometer and solves for the angles that
// bring a reflection into diffraction. The three rotation matrices are the base: the z routines
// multiply them or their transposes, and the angle routines invert the same relations in closed
// form. Length is tested first, then the sine of theta, then the limits of the geometry, and an
// integer status reports the first failure. What the angles hold after a failure differs between
// routines. No state is kept between calls.
mat3f phi_m(float a) {
  mat3f m;
  phi_mat(a, m);
  return m;
}
mat3f chi_m(float a) {
  mat3f m;
  chi_mat(a, m);
  return m;
}

float norm3(const vec3f& v) { return std::sqrt(dot(v, v)); }

}  // namespace

// Turns vectors by -phi about z: with phi = 90 the y axis goes to x. The matrix is cleared first
// because only the nonzero elements are set below.
void phi_mat(float phi, mat3f& m) {
  const float c = cosd_sp(phi), s = sind_sp(phi);
  m = mat3f{};
  m(0, 0) = c;
  m(0, 1) = s;
  m(1, 0) = -s;
  m(1, 1) = c;
  m(2, 2) = 1.0f;
}

// Turns about y: with chi = 90 the vertical goes to x.
void chi_mat(float chi, mat3f& m) {
  const float c = cosd_sp(chi), s = sind_sp(chi);
  m = mat3f{};
  m(0, 0) = c;
  m(0, 2) = s;
  m(1, 1) = 1.0f;
  m(2, 0) = -s;
  m(2, 2) = c;
}

// Turns about x, the first vector of the triads built by psi_triads. A psi rotation therefore
// leaves the scattering vector where it is.
void psi_mat(float psi, mat3f& m) {
  const float c = cosd_sp(psi), s = sind_sp(psi);
  m = mat3f{};
  m(0, 0) = 1.0f;
  m(1, 1) = c;
  m(1, 2) = -s;
  m(2, 1) = s;
  m(2, 2) = c;
}

void z2frz1(const vec3f& z1, float ph, vec3f& z2) { z2 = phi_m(ph) * z1; }
// The matrices are rotations, so the transpose is the inverse. The longer inverse chains below
// undo the rotations in the opposite order, omega first and phi last.
void z1frz2(const vec3f& z2, float ph, vec3f& z1) { z1 = transpose(phi_m(ph)) * z2; }
void z3frz1(const vec3f& z1, float ch, float ph, vec3f& z3) { z3 = chi_m(ch) * (phi_m(ph) * z1); }
void z1frz3(const vec3f& z3, float ch, float ph, vec3f& z1) {
  z1 = transpose(phi_m(ph)) * (transpose(chi_m(ch)) * z3);
}
void z4frz1(const vec3f& z1, float om, float ch, float ph, vec3f& z4) {
  z4 = phi_m(om) * (chi_m(ch) * (phi_m(ph) * z1));
}
void z1frz4(const vec3f& z4, float om, float ch, float ph, vec3f& z1) {
  z1 = transpose(phi_m(ph)) * (transpose(chi_m(ch)) * (transpose(phi_m(om)) * z4));
}

void z4frgn(float wave, float ga, float nu, vec3f& z4) {
  const float cn = cosd_sp(nu);
  // The 1 taken from y is the incident beam. With wave 1, ga 90 and nu 0 this gives (1,-1,0), of
  // length 1.414 = 2 sin 45.
  z4 = vec3f{{sind_sp(ga) * cn, cosd_sp(ga) * cn - 1.0f, sind_sp(nu)}} / wave;
}

void z1frnb(float wave, float ga, float om, float nu, vec3f& z1) {
  vec3f z4;
  z4frgn(wave, ga, nu, z4);
  // Only omega is undone, so z1 is the vector of a crystal whose chi and phi are zero. z1frmd
  // undoes chi and phi as well.
  z1 = transpose(phi_m(om)) * z4;
}

void z1frmd(float wave, float ch, float ph, float ga, float om, float nu, vec3f& z1) {
  vec3f z4;
  z4frgn(wave, ga, nu, z4);
  z1frz3(transpose(phi_m(om)) * z4, ch, ph, z1);
}

void z1frfc(float wave, float tth, float om, float ch, float ph, vec3f& z1) {
  // The same vector as z4frgn gives for ga = tth and nu = 0, the detector being in the horizontal
  // plane.
  const vec3f z4 = vec3f{{sind_sp(tth), cosd_sp(tth) - 1.0f, 0.0f}} / wave;
  z1frz3(transpose(phi_m(om)) * z4, ch, ph, z1);
}

float chkin180(float angle) {
  float a = angle;
  while (a > 180.0f) a -= 360.0f;
  while (a < -180.0f) a += 360.0f;
  return a;
}

void normal(vec3f& z, int32_t& ierr) {
  const float zz = dot(z, z);
  // Written as a negation so that a length that is not a number also fails.
  if (!(zz > 0.0f)) {
    ierr = -1;
    return;
  }
  z = z / std::sqrt(zz);
  ierr = 0;
}

// Phi brings the vector into the xz plane, chi lifts it there from x; along
// the vertical phi is free and taken as 0.
void equatorial_chi_phi(const vec3f& z1, float& ch, float& ph) {
  // A zero vector ends here too and gets chi 90, so callers have to test the length themselves.
  // Otherwise the angles lay z1 along x: (0,1,1) gives phi 90 and chi 45.
  if (z1[0] == 0.0f && z1[1] == 0.0f) {
    ph = 0.0f;
    ch = z1[2] < 0.0f ? -90.0f : 90.0f;
  } else {
    ph = atan2d_sp(z1[1], z1[0]);
    ch = atan2d_sp(z1[2], std::sqrt(z1[0] * z1[0] + z1[1] * z1[1]));
  }
}

void get_dspacing_theta(float wave, const vec3f& z1, float& ds, float& th, int32_t& ierr) {
  const float dstar = norm3(z1);
  if (dstar <= 1.0e-4f) {
    ierr = 1;
    ds = 0.0f;
    th = 0.0f;
    return;
  }
  // ds is set before the test of the sine, so it is valid even with ierr 2: wave 2 and d = 0.8
  // give a sine of 1.25, no theta, but ds 0.8.
  ds = 1.0f / dstar;
  const float s = 0.5f * wave * dstar;
  if (std::abs(s) > 1.0f) {
    ierr = 2;
    th = 0.0f;
    return;
  }
  ierr = 0;
  th = asind_sp(s);
}

void dspace(float wave, const vec3f& vhkl, const std::array<float, 6>& cell_par, float& ds, float& th,
            int32_t& ierr) {
  const float x = vhkl[0] / cell_par[0], y = vhkl[1] / cell_par[1], z = vhkl[2] / cell_par[2];
  const float ca = cosd_sp(cell_par[3]), cb = cosd_sp(cell_par[4]), cg = cosd_sp(cell_par[5]);
  // The squared volume of a cell with unit edges. Zero means that the three axes lie in one plane
  // and have no reciprocal cell.
  const float d = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
  if (d == 0.0f) {
    ierr = -1;
    ds = 0.0f;
    th = 0.0f;
    return;
  }
  const float q = (x * x * (1.0f - ca * ca) + y * y * (1.0f - cb * cb) + z * z * (1.0f - cg * cg) +
                   2.0f * x * y * (ca * cb - cg) + 2.0f * y * z * (cb * cg - ca) + 2.0f * z * x * (cg * ca - cb)) /
                  d;
  if (q <= 0.0f) {
    // With ierr 1, ds holds the value of 1/d squared that was not positive, not a spacing.
    ds = q;
    ierr = 1;
    th = 0.0f;
    return;
  }
  ds = 1.0f / std::sqrt(q);
  const float s = wave / (2.0f * ds);
  if (std::abs(s) <= 1.0f) {
    th = asind_sp(s);
  } else {
    ierr = 2;
    th = 0.0f;
  }
}

void angs_4c_bisecting(float wave, const vec3f& z1, float& tth, float& om, float& ch, float& ph, int32_t& ierr) {
  if (!(z1[0] == 0.0f && z1[1] == 0.0f)) ierr = 0;
  equatorial_chi_phi(z1, ch, ph);
  const float dstar = norm3(z1);
  if (dstar <= 1.0e-4f) {
    ierr = 1;
    tth = om = ch = ph = 0.0f;
    return;
  }
  const float s = 0.5f * wave * dstar;
  if (std::abs(s) > 1.0f) {
    ierr = 2;
    tth = om = ch = ph = 0.0f;
    return;
  }
  ierr = 0;
  // The vector already lies along x after chi and phi, so omega = theta puts it in the bisecting
  // position: wave 1 and a length of 1 give omega 30 and 2theta 60.
  om = asind_sp(s);
  tth = 2.0f * om;
}

void calang(const current_instrument_type& current, const vec3f& h, float& tth, float& om, float& ch, float& ph,
            int32_t& ierr, std::optional<float> wave, const mat3f* ubm, std::optional<int32_t> geom) {
  const float wl = wave ? *wave : current.current_orient.wave;
  const int32_t gc = geom ? *geom : current.current_instrm.igeom;
  const mat3f& ub = ubm ? *ubm : current.current_orient.ub;
  const auto& lim = current.current_instrm.ang_limits;
  // The limits of the instrument are narrowed to 0..180 for 2theta and to at most 170 for chi, or
  // 200 for geometry 2.
  const float tth_min = std::max(lim[0][0], 0.0f);
  const float tth_max = std::min(lim[0][1], 180.0f);
  const float chi_max = std::min(lim[2][1], gc == 2 ? 200.0f : 170.0f);

  const vec3f z1 = ub * h;
  const float s = 0.5f * wl * norm3(z1);
  if (std::abs(s) > 1.0f) {
    ierr = 1;
    return;
  }
  ierr = 0;
  const float theta = asind_sp(s);
  om = theta;
  tth = 2.0f * theta;
  // Leaving here, om and tth are already set while ch and ph keep the caller's values. A sine
  // above 1 gives the same status but writes no angle.
  if (tth < tth_min || tth > tth_max) {
    ierr = 1;
    return;
  }
  const float r = std::sqrt(z1[0] * z1[0] + z1[1] * z1[1]);
  // One step is enough, since the angles passed in lie between -180 and 360.
  auto fold = [](float a) { return a > 180.0f ? a - 360.0f : (a < -180.0f ? a + 360.0f : a); };
  switch (gc) {
    case 1:
    case 2: {
      float p = atan2d_sp(z1[1], z1[0]), c = atan2d_sp(z1[2], r);
      if (gc == 2) {
        // The same direction reached from the other side of the chi circle. A chi of -10 becomes
        // 190 and folds to -170; with chi_max 200 this is below -160, so 360 is added back and 190
        // is used.
        p += 180.0f;
        c = 180.0f - c;
      }
      p = fold(p);
      c = fold(c);
      // A chi up to chi_max is preferred to its negative equivalent.
      if (chi_max > 180.0f && c < chi_max - 360.0f && c >= -180.0f) c += 360.0f;
      ph = p;
      ch = c;
      break;
    }
    case 3:
      // Phi brings z1 to (0,r,z) and chi lays it down as (-z,r,0). Omega then turns it to theta
      // below x, the bisecting position.
      ch = -90.0f;
      ph = -atan2d_sp(z1[0], z1[1]);
      om = 90.0f + theta + atan2d_sp(z1[2], r);
      break;
    case 4:
      // The mirror case of geometry 3: phi gives (0,-r,z), chi gives (z,-r,0), and omega again
      // brings the vector to theta below x.
      ch = 90.0f;
      ph = atan2d_sp(z1[0], -z1[1]);
      om = theta + atan2d_sp(-r, z1[2]);
      break;
    default:
      break;
  }
}

void get_angs_nb(float wave, const vec3f& z1, float& ga, float& om, float& nu, int32_t& ierr) {
  const float dstar = norm3(z1);
  const float s = 0.5f * wave * dstar;
  if (dstar <= 1.0e-4f || std::abs(s) > 1.0f) {
    ierr = dstar <= 1.0e-4f ? 1 : 2;
    ga = om = nu = 0.0f;
    return;
  }
  ierr = 0;
  ga = om = nu = 0.0f;
  const float r = std::sqrt(z1[0] * z1[0] + z1[1] * z1[1]);
  // A vector along the omega axis does not move when omega turns, so no omega can bring it into
  // diffraction.
  if (r <= 1.0e-10f) {
    ierr = -1;
    return;
  }
  // The y component that diffraction asks for, as a fraction of the horizontal length r. Above 1
  // the vector is too close to the axis: wave 1 and z1 = (0.1,0,1) give about 5, hence ierr -2.
  const float a = 2.0f * s * s / (r * wave);
  if (a > 1.0f) {
    ierr = -2;
    return;
  }
  float w = -asind_sp(a) - atan2d_sp(z1[1], -z1[0]);
  const vec3f znew = phi_m(w) * z1;
  // Two omegas give the required y, with opposite x. This step moves to the one with x positive,
  // which agrees with ga, as acosd_sp returns no negative angle.
  if (znew[0] <= 0.0f) w = w - 2.0f * atan2d_sp(-znew[0], -znew[1]);
  om = symmetric_reduce(w);
  nu = asind_sp(wave * z1[2]);
  const float tth = 2.0f * asind_sp(s);
  ga = acosd_sp(cosd_sp(tth) / cosd_sp(nu));
}

void get_gaomnu_frchiphi(float wave, const vec3f& z1, float ch, float ph, float& ga, float& om, float& nu,
                         int32_t& ierr) {
  vec3f z3;
  z3frz1(z1, ch, ph, z3);
  // With chi and phi applied, only omega is left to find, so z3 takes the place of z1.
  get_angs_nb(wave, z3, ga, om, nu, ierr);
}

void fixdnu(float wave, const vec3f& z1, float nu, float& ch, float& ph, float& ga, float& om, int32_t& ierr) {
  if (!(z1[0] == 0.0f && z1[1] == 0.0f)) ierr = 0;
  float chi_e;
  equatorial_chi_phi(z1, chi_e, ph);
  const float dstar = norm3(z1);
  const float s = 0.5f * wave * dstar;
  if (dstar <= 1.0e-4f || std::abs(s) > 1.0f) {
    ierr = dstar <= 1.0e-4f ? 1 : 2;
    ch = ph = ga = om = 0.0f;
    return;
  }
  ierr = 0;
  const float theta = asind_sp(s);
  const float cn = cosd_sp(nu);
  if (std::abs(cn) <= 1.0e-4f) {
    // The detector looks straight up or down: only theta = 45 reaches it.
    if (theta > 44.99f && theta < 45.01f) {
      ga = 90.0f;
      om = 90.0f;
      ch = symmetric_reduce(chi_e - 45.0f * (nu < 0.0f ? -1.0f : 1.0f));
    } else {
      ierr = -1;
      ch = ph = ga = om = 0.0f;
    }
    return;
  }
  // From cos 2theta = cos ga cos nu. If nu is too high for the reflection no ga exists: 2theta 60
  // with nu 70 gives 1.46 and ierr -2.
  const float cg = cosd_sp(2.0f * theta) / cn;
  if (std::abs(cg) > 1.0f) {
    ierr = -2;
    ch = ph = ga = om = 0.0f;
    return;
  }
  ga = acosd_sp(cg);
  vec3f z4;
  z4frgn(wave, ga, nu, z4);
  om = atan2d_sp(-z4[1], z4[0]);
  // The elevation that the vector must have for the beam to leave at nu. Chi stops short of the
  // equatorial setting by this angle.
  const float eps = asind_sp(sind_sp(nu) / (2.0f * sind_sp(theta)));
  ch = symmetric_reduce(chi_e - eps);
}

void normal_beam_angles(float wave, const mat3f& ub, const vec3f& vhkl, int32_t& branch, std::span<float> nb_angles,
                        int32_t& ierr, const vec3f* zero_offsets, std::optional<int32_t> nu_sign) {
  // Cleared first, so that after any failure the caller finds zeros and not angles of an earlier
  // reflection.
  for (float& a : nb_angles) a = 0.0f;
  const float sv = nu_sign ? static_cast<float>(*nu_sign) : 1.0f;
  if (branch == 0) branch = 1;
  const float j = static_cast<float>(branch);
  const vec3f z1 = ub * vhkl;
  const float dstar = norm3(z1);
  if (dstar < 1.0e-6f) {
    ierr = 4;
    return;
  }
  const float st = 0.5f * wave * dstar;
  if (std::abs(st) > 1.0f) {
    ierr = 1;
    return;
  }
  ierr = 0;
  const float snu = z1[2] * sv * wave;
  const float q2 = z1[0] * z1[0] + z1[1] * z1[1];
  if (std::abs(snu) > 1.0f || q2 < 1.0e-5f) {
    ierr = 2;
    return;
  }
  const float cnu = std::sqrt(1.0f - snu * snu);
  // The cosine rule in the horizontal plane, with sides 1 and cnu and wave times the horizontal
  // length opposite gamma. With wave 1, q2 = 1 and cnu = 1 it gives 0.5, so gamma is 60.
  const float cg = (1.0f - wave * wave * q2 + cnu * cnu) / (2.0f * cnu);
  if (std::abs(cg) > 1.0f) {
    ierr = 3;
    return;
  }
  const float m = j * j * cnu * std::sqrt(1.0f - cg * cg);
  const float i = 1.0f - cnu * cg;
  float out[4] = {j * acosd_sp(cg), atan2d_sp(j * (z1[1] * m + z1[0] * i), z1[0] * m - z1[1] * i), asind_sp(snu),
                  j * asind_sp(st)};
  // The offsets go to gamma, omega and nu; theta stays the calculated value.
  if (zero_offsets)
    for (int k = 0; k < 3; ++k) out[k] += (*zero_offsets)[k];
  for (std::size_t k = 0; k < 4 && k < nb_angles.size(); ++k) nb_angles[k] = out[k];
}

void get_waveganu_frz4(const vec3f& z4, float& wave, float& ga, float& nu, int32_t& ierr) {
  const float zz = dot(z4, z4);
  // A diffracting vector points against the beam, so its y must be negative; otherwise no
  // wavelength satisfies the condition.
  if (-2.0f * z4[1] <= 0.0f || zz <= 0.0f) {
    wave = ga = nu = 0.0f;
    ierr = 1;
    return;
  }
  // Follows from y = -2 sin(theta)^2 / wave and length 2 sin(theta) / wave: (1,-1,0) gives wave 1,
  // then nu 0 and ga 90.
  wave = -2.0f * z4[1] / zz;
  const float s = z4[2] * wave;
  if (std::abs(s) > 1.0f) {
    ierr = 1;
    ga = nu = 0.0f;
    return;
  }
  // Straight up or down gamma is free and taken as 0. It is handled apart because the cosine of nu
  // divides below.
  if (std::abs(s) == 1.0f) {
    nu = 90.0f * s;
    ga = 0.0f;
    return;
  }
  const float c = std::sqrt(1.0f - s * s);
  const float t = z4[0] * wave / c;
  if (std::abs(t) > 1.0f) {
    ierr = 1;
    ga = nu = 0.0f;
    return;
  }
  nu = asind_sp(s);
  ga = atan2d_sp(t, (1.0f + z4[1] * wave) / c);
}

namespace {

// The triads of the reflection in the crystal frame (with the reference
// vector) and in the laboratory (with the vertical). 0, or the first failing
// code.
int32_t psi_triads(const vec3f& vhkl, const vec3f& z1, const vec3f& z4, const mat3f& ub, mat3f& ts, mat3f& tz) {
  vec3f vs, vz;
  int32_t ierr = 0;
  refvec(vhkl, ub, vs, vz, ierr);
  if (ierr != 0) return ierr;
  // A copy, as triple overwrites its inputs and z1 belongs to the caller.
  vec3f p = z1;
  triple(p, vs, ts, ierr);
  if (ierr != 0) return ierr;
  p = z4;
  triple(p, vz, tz, ierr);
  return ierr;
}

}  // namespace

void calc_om_chi_phi(const vec3f& vhkl, const vec3f& z1, float psi, const mat3f& ub, float& om, float& ch, float& ph,
                     int32_t& ierr) {
  vec3f z4;
  // The incoming angles fix z4 here, before they are overwritten. When a triad fails they are left
  // as they were.
  z4frz1(z1, om, ch, ph, z4);
  mat3f ts, tz;
  ierr = psi_triads(vhkl, z1, z4, ub, ts, tz);
  if (ierr != 0) return;
  mat3f pm;
  psi_mat(psi, pm);
  // Carries the crystal triad onto the laboratory triad turned by psi. The setting angles are then
  // read off its elements.
  const mat3f r = tz * pm * transpose(ts);
  // R = Omega(om) X(ch) Phi(ph) = Rz(-om) Ry(ch) Rz(-ph).
  if (std::abs(r(2, 2)) < 1.0f) {
    om = atan2d_sp(-r(1, 2), r(0, 2));
    ch = atan2d_sp(std::sqrt(r(0, 2) * r(0, 2) + r(1, 2) * r(1, 2)), r(2, 2));
    // phi from the second row of Rz(om) R = Ry(ch) Rz(-ph), (-sin ph, cos ph, 0):
    // well defined also where chi is near 0 or 180 and the third row is not.
    const float c = cosd_sp(om), s = sind_sp(om);
    ph = -atan2d_sp(s * r(0, 0) + c * r(1, 0), s * r(0, 1) + c * r(1, 1));
  } else {
    // At chi 0 or 180 the matrix fixes only the sum or the difference of omega and phi, so omega
    // is chosen from z4 and phi takes the rest. A sum of 50 with omega 30 gives phi 20.
    om = atan2d_sp(-z4[1], z4[0]) + 90.0f;
    ch = r(2, 2) > 0.0f ? 0.0f : 180.0f;
    const float sgn = r(2, 2) < 0.0f ? -1.0f : 1.0f;
    ph = symmetric_reduce(sgn * (atan2d_sp(r(0, 1), r(1, 1)) - om));
  }
}

void calc_psi(const vec3f& vhkl, const vec3f& z1, float om, float ch, float ph, const mat3f& ub, float& psi,
              int32_t& ierr) {
  vec3f z4;
  z4frz1(z1, om, ch, ph, z4);
  mat3f ts, tz;
  ierr = psi_triads(vhkl, z1, z4, ub, ts, tz);
  if (ierr != 0) return;
  const mat3f p = transpose(tz) * phi_m(om) * chi_m(ch) * phi_m(ph) * ts;
  // The product has the form of psi_mat, so psi comes from its second row. This is the inverse of
  // calc_om_chi_phi; psi is written only on success.
  psi = atan2d_sp(-p(1, 2), p(1, 1));
}

// Assumes the bisecting setting, so the omega of the input is not read. For 2theta 60, chi 0 and
// phi 10 it gives gamma 60, omega 40 and nu 0.
void s4cnb(const std::array<float, 4>& angl_4c, std::array<float, 3>& angl_nb, int32_t& ierr) {
  ierr = 0;
  const float tth = angl_4c[0], chi = angl_4c[2], phi = angl_4c[3];
  const float s = sind_sp(tth / 2.0f);
  const float snu = 2.0f * sind_sp(chi) * s;
  if (std::abs(snu) > 1.0f) {
    ierr = 1;
    // With status 1 the nu element holds the sine that was out of range, not an angle.
    angl_nb[2] = snu;
    return;
  }
  const float nu = std::abs(asind_sp(snu));
  angl_nb[2] = chi >= 0.0f ? nu : -nu;
  const float cg = cosd_sp(tth) / cosd_sp(angl_nb[2]);
  if (std::abs(cg) > 1.0f) {
    ierr = 2;
    return;
  }
  const float g = tth < 0.0f ? -1.0f : 1.0f;
  angl_nb[0] = g * acosd_sp(cg);
  const float sn = sind_sp(angl_nb[2]);
  // The same ratio as in get_angs_nb: required y over horizontal length, both times the
  // wavelength.
  const float x = 2.0f * s * s / std::sqrt(4.0f * s * s - sn * sn);
  if (std::abs(x) > 1.0f) {
    ierr = 3;
    return;
  }
  angl_nb[1] = phi - g * (acosd_sp(x) - 90.0f);
}

// Undoes s4cnb: gamma 60, omega 40 and nu 0 give back 2theta 60, omega 30, chi 0 and phi 10. Gamma
// and nu must not both be zero, since the sine of theta divides.
void snb4c(const std::array<float, 3>& angl_nb, std::array<float, 4>& angl_4c) {
  const float gamma = angl_nb[0], om_nb = angl_nb[1], nu = angl_nb[2];
  const float g = gamma < 0.0f ? -1.0f : 1.0f;
  angl_4c[0] = g * acosd_sp(cosd_sp(gamma) * cosd_sp(nu));
  angl_4c[1] = angl_4c[0] / 2.0f;
  const float s = sind_sp(angl_4c[1]);
  const float chi = std::abs(asind_sp(sind_sp(nu) / (2.0f * s)));
  angl_4c[2] = nu < 0.0f ? -chi : chi;
  const float sn = sind_sp(nu);
  const float x = 2.0f * s * s / std::sqrt(4.0f * s * s - sn * sn);
  angl_4c[3] = g * (acosd_sp(x) - 90.0f) + om_nb;
}

}  // namespace vorx
