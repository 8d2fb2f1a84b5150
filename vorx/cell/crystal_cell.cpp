// The crystal cell: set_crystal_cell and the computations it is made of
// (Cartesian frames, reciprocal cell, metric tensors, volume and its sigma).
#include <cmath>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/cell/record_io.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Angles below this stand for a right angle; sigma sums below it for none.
constexpr float small_angle = 1.0e-5f;
constexpr float small_sigma = 1.0e-5f;

const char* const bad_cell_message = " Bad cell parameters ";
const char* const open_cell_message =
    " Bad cell parameters: the angles alpha, beta, gamma cannot close a cell ";

[[gnu::cold]] void crys_fail(std::string_view why) { raise_error(err_crys, err_crys_mess, why); }

// Cosines and sines of the three angles, in single precision.
struct angle_trig {
  float ca, cb, cg, sa, sb, sg;
  explicit angle_trig(const vec3f& ang)
      : ca(cosd_sp(ang[0])),
        cb(cosd_sp(ang[1])),
        cg(cosd_sp(ang[2])),
        sa(sind_sp(ang[0])),
        sb(sind_sp(ang[1])),
        sg(sind_sp(ang[2])) {}
  // (V / abc)^2; not positive when the three angles cannot close a cell.
  float d() const { return 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg; }
  // Cosines of the reciprocal angles alpha*, beta*, gamma*.
  float cas() const { return (cb * cg - ca) / (sb * sg); }
  float cbs() const { return (ca * cg - cb) / (sa * sg); }
  float cgs() const { return (ca * cb - cg) / (sa * sb); }
};

// Reciprocal lengths and angles and both volumes. False, with nothing
// written, when the angles cannot close a cell: sqrt(|D|) would give a
// plausible volume for an impossible cell.
bool reciprocal_cell(const vec3f& l, const vec3f& ang, vec3f& rl, vec3f& ra, float& v, float& rv) {
  const angle_trig t(ang);
  const float d = t.d();
  if (!(d > 0.0f)) return false;
  v = l[0] * l[1] * l[2] * std::sqrt(d);
  rv = 1.0f / v;
  rl[0] = l[1] * l[2] * t.sa / v;
  rl[1] = l[2] * l[0] * t.sb / v;
  rl[2] = l[0] * l[1] * t.sg / v;
  // acosd_sp turns a cosine pushed beyond +-1 by rounding into 0 or 180.
  ra[0] = acosd_sp(t.cas());
  ra[1] = acosd_sp(t.cbs());
  ra[2] = acosd_sp(t.cgs());
  return true;
}


// Standard deviation of the volume by first-order propagation:
// sigma_V^2 = sum (dV/dp sigma_p)^2 with dV/da = V/a (likewise b, c) and
// dV/dalpha = V sin(alpha) (cos(alpha) - cos(beta) cos(gamma)) / D, D = (V/abc)^2.
// Written without dividing by the lengths, so a zero length gives 0, not NaN.
float volume_sigma_core(const vec3f& l, const vec3f& ang, const vec3f& sl, const vec3f& sa) {
  const float sum_l = std::fabs(sl[0]) + std::fabs(sl[1]) + std::fabs(sl[2]);
  const float sum_a = std::fabs(sa[0]) + std::fabs(sa[1]) + std::fabs(sa[2]);
  if (sum_l < small_sigma && sum_a < small_sigma) return 0.0f;
  const double a = l[0], b = l[1], c = l[2];
  const double ca = cosd_dp(ang[0]), cb = cosd_dp(ang[1]), cg = cosd_dp(ang[2]);
  const double s_a = sind_dp(ang[0]), s_b = sind_dp(ang[1]), s_g = sind_dp(ang[2]);
  const double d = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  const double q = std::sqrt(d);
  const double abc = a * b * c;
  const double ta = sl[0] * b * c * q;
  const double tb = sl[1] * a * c * q;
  const double tc = sl[2] * a * b * q;
  const double tal = (ca - cb * cg) * s_a * abc / q * (sa[0] * to_rad);
  const double tbe = (cb - ca * cg) * s_b * abc / q * (sa[1] * to_rad);
  const double tga = (cg - ca * cb) * s_g * abc / q * (sa[2] * to_rad);
  return static_cast<float>(std::sqrt(ta * ta + tb * tb + tc * tc + tal * tal + tbe * tbe + tga * tga));
}

}  // namespace

namespace cell_detail {

// The frame a code names: left-justified, upper case, two characters.
// invalid: two letters that name no frame.
std::string frame_code(std::optional<std::string_view> code, bool& invalid) {
  invalid = false;
  if (!code) return "CA";
  std::string_view s = *code;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  const std::string two = fixed(u_case(s.substr(0, 2)), 2);
  if (two[0] != ' ' && two[1] != ' ') {
    if (two == "CA" || two == "AB" || two == "BC" || two == "BA") return two;
    invalid = true;
    return "CA";
  }
  switch (two[0]) {
    case 'A': return "AB";
    case 'B': return "BC";
    default: return "CA";
  }
}

}  // namespace cell_detail

void init_err_crys() { clear_error(err_crys, err_crys_mess); }

std::string get_cryst_orthog_matrix(const vec3f& lengths, const vec3f& angles, mat3f& matrix,
                                    std::optional<std::string_view> CarType) {
  bool invalid = false;
  const std::string code = cell_detail::frame_code(CarType, invalid);
  if (invalid) crys_fail("Invalid CarType in call to Get_Cryst_Orthog_Matrix. Reset to default");

  const float a = lengths[0], b = lengths[1], c = lengths[2];
  const angle_trig t(angles);
  const float cas = t.cas(), cbs = t.cbs(), cgs = t.cgs();
  const float sas = std::sqrt(1.0f - cas * cas);
  const float sbs = std::sqrt(1.0f - cbs * cbs);
  const float sgs = std::sqrt(1.0f - cgs * cgs);

  vec3f va, vb, vc;
  if (code == "AB") {  // x along a, y in the ab-plane, z along c*
    va = {{a, 0.0f, 0.0f}};
    vb = {{b * t.cg, b * t.sg, 0.0f}};
    vc = {{c * t.cb, -c * t.sb * cas, c * t.sb * sas}};
  } else if (code == "BC") {  // y along b, x in the ab-plane, z along c*
    va = {{a * t.sg, a * t.cg, 0.0f}};
    vb = {{0.0f, b, 0.0f}};
    vc = {{-c * t.sa * cbs, c * t.ca, c * t.sa * sbs}};
  } else if (code == "BA") {  // y along b, z in the bc-plane, x along a*
    va = {{a * t.sg * sbs, a * t.cg, -a * t.sg * cbs}};
    vb = {{0.0f, b, 0.0f}};
    vc = {{0.0f, c * t.ca, c * t.sa}};
  } else {  // CA: z along c, y in the bc-plane, x along a*
    va = {{a * t.sb * sgs, -a * t.sb * cgs, a * t.cb}};
    vb = {{0.0f, b * t.sa, b * t.ca}};
    vc = {{0.0f, 0.0f, c}};
  }
  matrix = mat3f::from_columns(va, vb, vc);
  return code;
}

void recip(const vec3f& lengths, const vec3f& angles, vec3f& rec_lengths, vec3f& rec_angles, float& volume,
           float& rec_volume) {
  if (!reciprocal_cell(lengths, angles, rec_lengths, rec_angles, volume, rec_volume)) {
    rec_lengths = {};
    rec_angles = {};
    volume = 0.0f;
    rec_volume = 0.0f;
    crys_fail(open_cell_message);
  }
}

mat3f metrics(const vec3f& lengths, const vec3f& angles) {
  const float a = lengths[0], b = lengths[1], c = lengths[2];
  const float ca = cosd_sp(angles[0]), cb = cosd_sp(angles[1]), cg = cosd_sp(angles[2]);
  mat3f g;
  g(0, 0) = a * a;
  g(1, 1) = b * b;
  g(2, 2) = c * c;
  g(0, 1) = g(1, 0) = a * b * cg;
  g(0, 2) = g(2, 0) = a * c * cb;
  g(1, 2) = g(2, 1) = b * c * ca;
  return g;
}

float volume_from_cell(const vec3f& lengths, const vec3f& angles) {
  const float d = angle_trig(angles).d();
  return lengths[0] * lengths[1] * lengths[2] * std::sqrt(d);  // NaN for d < 0
}

void volume_sigma_from_cell(const vec3f& lengths, const vec3f& angles, const vec3f& length_sigmas,
                            const vec3f& angle_sigmas, float& volume, float& volume_sigma) {
  volume = volume_from_cell(lengths, angles);
  volume_sigma = volume_sigma_core(lengths, angles, length_sigmas, angle_sigmas);
}

float cell_volume_sigma(const cell_type& cell) {
  return volume_sigma_core(cell.lengths, cell.angles, cell.length_sigmas, cell.angle_sigmas);
}

void set_crystal_cell(const vec3f& lengths, const vec3f& angles, cell_type& cell,
                      std::optional<std::string_view> CarType, std::optional<vec3f> length_sigmas,
                      std::optional<vec3f> angle_sigmas) {
  init_err_crys();
  if (length_sigmas && angle_sigmas) {
    cell.length_sigmas = *length_sigmas;
    cell.angle_sigmas = *angle_sigmas;
  } else {
    cell.length_sigmas = {};
    cell.angle_sigmas = {};
    cell.aux_words = {};
  }
  cell.lengths = lengths;
  // Zero and negative angles stand for "not given": a right angle.
  for (int i = 0; i < 3; ++i) cell.angles[i] = angles[i] < small_angle ? 90.0f : angles[i];

  if (!reciprocal_cell(cell.lengths, cell.angles, cell.rec_lengths, cell.rec_angles, cell.volume,
                       cell.rec_volume)) {
    crys_fail(open_cell_message);
    return;
  }

  cell.CarType = get_cryst_orthog_matrix(cell.lengths, cell.angles, cell.Cr_Orth_cel, CarType);
  int ifail = 0;
  matrix_inverse(cell.Cr_Orth_cel, cell.Orth_Cr_cel, ifail);
  if (ifail != 0) {
    crys_fail(bad_cell_message);
    return;
  }

  cell.volume_sigma = cell_volume_sigma(cell);
  cell.GD = metrics(cell.lengths, cell.angles);
  cell.GR = metrics(cell.rec_lengths, cell.rec_angles);

  if (cell.CarType == "CA") {
    // The CA frame is the Busing-Levy frame: B is the transpose of the
    // Cartesian-to-crystal matrix, no inversion needed.
    cell.BL_M = transpose(cell.Orth_Cr_cel);
    cell.BL_Minv = transpose(cell.Cr_Orth_cel);
    return;
  }
  const float as = cell.rec_lengths[0], bs = cell.rec_lengths[1], cs = cell.rec_lengths[2];
  const float cgs = cosd_sp(cell.rec_angles[2]), sgs = sind_sp(cell.rec_angles[2]);
  const float cbs = cosd_sp(cell.rec_angles[1]), sbs = sind_sp(cell.rec_angles[1]);
  const float ca = cosd_sp(cell.angles[0]);
  cell.BL_M = mat3f::from_rows({{as, bs * cgs, cs * cbs}}, {{0.0f, bs * sgs, -cs * sbs * ca}},
                               {{0.0f, 0.0f, 1.0f / cell.lengths[2]}});
  matrix_inverse(cell.BL_M, cell.BL_Minv, ifail);
  if (ifail != 0) crys_fail(bad_cell_message);
}

}  // namespace vorx
