// vorx/structure_factors/magnetic_structure_factors.cpp: the magnetic
// structure factors and their listing.
#include "vorx/structure_factors/magnetic_structure_factors.hpp"

#include <cmath>

#include "vorx/reflections/magnetic_reflections.hpp"
#include "vorx/structure_factors/sf_detail.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// The magnetic species of an atom: its second species slot.
int32_t magnetic_species_of(const atom_type& a) { return a.species_index[1]; }

}  // namespace

// Sums over atoms and symmetry operators to get the nuclear amplitude and the magnetic vector of a
// reflection, then keeps the part of that vector perpendicular to the scattering vector.
// magnetic_structure_factors calls it for each generated reflection once the form factors are set,
// and write_structure_factors_mag prints the stored results. strf is reset first, so parts that
// are not computed read as 0. Species indices in the atoms count from 1 and must match the species
// table passed in.
void calc_mag_structure_factor(std::string_view, const reflect_type& reflection, const cell_type& cell,
                               const magnetic_space_group_type& group, const atom_list_type& atoms,
                               const scattering_species_type& species, strf_type& strf,
                               std::optional<bool> magnetic_only, const mat3i* transform, const vec3f* shift,
                               std::optional<std::string_view> transform_code) {
  strf = strf_type{};
  vec3f hnn{{static_cast<float>(reflection.h[0]), static_cast<float>(reflection.h[1]), static_cast<float>(reflection.h[2])}};
  if (transform && transform_code && !transform_code->empty() && (*transform_code)[0] == 'T') {
    // Indices transform as a row vector, h times the matrix, so the sum runs over the first matrix
    // index. A transform with diagonal 2, 1, 1 takes (1,0,0) to (2,0,0).
    vec3f t{};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) t[j] += hnn[i] * static_cast<float>((*transform)(i, j));
    hnn = t;
  }
  const int32_t type = reflection.contribution;
  bool nuclear = type == contribution_nuclear || type == contribution_both;
  const bool magnetic = type != contribution_nuclear;
  // A purely nuclear reflection then has neither part switched on, and strf stays at zero.
  if (magnetic_only && *magnetic_only) nuclear = false;
  const float s = reflection.s, s2 = s * s;
  // Sines vanish from the sums only when the centre of the operator list
  // sits at the origin; an off-origin centre keeps them.
  const bool with_sine = group.centred != 2;
  // The nuclear sums are kept in double precision, while the magnetic vectors stay in single.
  double A = 0.0, B = 0.0;
  vec3f AA{}, BB{};
  const vec3f& abc = cell.lengths;
  // Entry k of both operator lists is used together, so the loop is held to the shorter list as
  // well as to the multiplicity.
  const auto nops = std::min<std::size_t>(
      {static_cast<std::size_t>(std::max(group.multiplicity, 0)), group.operators.size(), group.magnetic_operators.size()});
  for (int32_t j = 0; j < atoms.natoms && static_cast<std::size_t>(j) < atoms.atoms.size(); ++j) {
    const atom_type& at = atoms.atoms[static_cast<std::size_t>(j)];
    vec3f X = at.x;
    if (shift) {
      // Positions transform as columns, unlike the indices. Without a transform the identity is
      // used and only the shift is added; without a shift the positions are left as they are, even
      // when a transform is given.
      vec3f t = *shift;
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) t[i] += static_cast<float>(transform ? (*transform)(i, k) : (i == k ? 1 : 0)) * at.x[k];
      X = t;
    }
    // Isotropic damping exp(-B s^2): B = 0.5 at s = 0.5 gives exp(-0.125), about 0.88.
    const float dw = std::exp(-s2 * sfac_detail::applied_biso(at));
    // An index outside 1 to the table size gives b = 0, so the atom adds nothing to the nuclear
    // sums.
    const int32_t si = at.species_index[0];
    const float b = nuclear && si >= 1 && si <= static_cast<int32_t>(species.b_real.size())
                        ? species.b_real[static_cast<std::size_t>(si - 1)]
                        : 0.0f;
    float p = 0.0f;
    const int32_t mi = magnetic_species_of(at);
    const bool has_form = magnetic && mi >= 1 && mi <= species.magnetic_species_count &&
                          static_cast<std::size_t>(mi) <= species.magnetic_coeff.size();
    if (has_form) {
      const auto& c = species.magnetic_coeff[static_cast<std::size_t>(mi - 1)].coeff;
      // Three Gaussians in s plus the constant c[6]; at s = 0 the value is c[0] + c[2] + c[4] +
      // c[6].
      const float f = ((c[0] * std::exp(-c[1] * s2) + c[6]) + c[2] * std::exp(-c[3] * s2)) + c[4] * std::exp(-c[5] * s2);
      p = static_cast<float>(((static_cast<double>(at.occ) * 0.26954200863838196) * dw) * f);
    }
    float cn = 0.0f, sn = 0.0f;
    mat3f smcos{}, smsin{};
    const adp6* betas = sfac_detail::aniso_betas(at);
    for (std::size_t k = 0; k < nops; ++k) {
      const sym_oper_type& op = group.operators[k];
      // H = h R, so that H x + h t equals h (R x + t): the rotation is moved onto the indices and
      // the atom position is used unchanged for each operator. For an inversion h = (1,0,0)
      // becomes (-1,0,0), and x = 0.1 without translation gives a phase of -36 degrees.
      vec3f H{};
      for (int jj = 0; jj < 3; ++jj)
        for (int i = 0; i < 3; ++i) H[jj] += hnn[i] * static_cast<float>(op.rotation(i, jj));
      float temp = 1.0f;
      if (betas) {
        const adp6& bt = *betas;  // b11 b22 b33 b12 b13 b23
        // The quadratic form of H with the betas; the off-diagonal terms are doubled because the
        // symmetric tensor stores each of them once. The rotated H is needed, as the ellipsoid
        // turns with the operator.
        temp = std::exp(-(H[0] * (bt[0] * H[0] + 2 * bt[3] * H[1] + 2 * bt[4] * H[2]) + H[1] * (bt[1] * H[1] + 2 * bt[5] * H[2]) +
                          bt[2] * H[2] * H[2]));
      }
      const float ht = hnn[0] * op.translation[0] + hnn[1] * op.translation[1] + hnn[2] * op.translation[2];
      const float hx = H[0] * X[0] + H[1] * X[1] + H[2] * X[2];
      const auto phi = static_cast<float>(two_pi * static_cast<double>(ht + hx));
      const float cp = std::cos(phi), sp = std::sin(phi);
      cn += temp * cp;
      if (with_sine) sn += temp * sp;
      if (magnetic) {
        // The magnetic rotation acts on the moment, while the phase comes from the ordinary
        // operator with the same index, so both lists must be in the same order.
        const mat3i& rm = group.magnetic_operators[k].rotation;
        for (int r = 0; r < 3; ++r)
          for (int q = 0; q < 3; ++q) {
            smcos(r, q) += temp * cp * static_cast<float>(rm(r, q));
            smsin(r, q) += temp * sp * static_cast<float>(rm(r, q));
          }
      }
    }
    if (nuclear) {
      const float q = (at.occ * dw) * b;
      A += q * cn;
      if (with_sine) B += q * sn;
    }
    if (magnetic && has_form) {
      // Moments are given along unit vectors, but the integer rotations act on components in units
      // of the cell axes, hence the division here and the multiplication by abc below. A moment of
      // 2 along an axis of length 10 becomes 0.2, and returns to 2 after an identity rotation.
      const vec3f m{{at.m_xyz[0] / abc[0], at.m_xyz[1] / abc[1], at.m_xyz[2] / abc[2]}};
      vec3f ar = smcos * m, br = smsin * m;
      for (int i = 0; i < 3; ++i) {
        AA[i] += p * ar[i] * abc[i];
        BB[i] += p * br[i] * abc[i];
      }
    }
  }
  if (nuclear) {
    strf.NsF = complex_f(static_cast<float>(A), static_cast<float>(B));
    strf.sqNuc = static_cast<float>(A * A + B * B);
  }
  if (magnetic) {
    // 0.5 / s is the d-spacing, so h times it has unit length; GR turns it into direct-axis
    // components and Cr_Orth_cel into Cartesian ones. For a cubic cell of 4 and h = (0,0,2), s is
    // 0.25, ed is (0,0,0.25) and ec is (0,0,1). An s of 0 would divide by zero.
    const vec3f ed = cell.GR * (hnn * (0.5f / s));
    const vec3f ec = cell.Cr_Orth_cel * ed;
    std::array<complex_f, 3> mc{};
    for (int i = 0; i < 3; ++i) strf.MsF[static_cast<std::size_t>(i)] = complex_f(AA[i], BB[i]);
    // Division by the axis lengths returns to cell units, which the Cartesian conversion expects.
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) mc[static_cast<std::size_t>(i)] += cell.Cr_Orth_cel(i, k) * (strf.MsF[static_cast<std::size_t>(k)] / abc[k]);
    // Projection on the unit vector ec. Subtracting it leaves the perpendicular part, the only one
    // that scatters neutrons magnetically.
    complex_f proj{};
    for (int i = 0; i < 3; ++i) proj += ec[i] * mc[static_cast<std::size_t>(i)];
    for (int i = 0; i < 3; ++i) strf.MiVC[static_cast<std::size_t>(i)] = mc[static_cast<std::size_t>(i)] - proj * ec[i];
    // Back from Cartesian axes to components along a, b and c, scaled by the axis lengths to refer
    // to unit vectors.
    for (int i = 0; i < 3; ++i) {
      complex_f v{};
      for (int k = 0; k < 3; ++k) v += cell.Orth_Cr_cel(i, k) * strf.MiVC[static_cast<std::size_t>(k)];
      strf.MiV[static_cast<std::size_t>(i)] = abc[i] * v;
    }
    // Taken from the Cartesian components, since in an oblique cell the squares of MiV would miss
    // the cross terms.
    strf.sqMiV = std::norm(strf.MiVC[0]) + std::norm(strf.MiVC[1]) + std::norm(strf.MiVC[2]);
  }
}

// Generates the reflections, sizes both lists alike, then evaluates them one by one, so entry i of
// either list belongs to the same reflection.
void magnetic_structure_factors(const cell_type& cell, atom_list_type& atoms, const magnetic_space_group_type& group,
                                float smax, reflect_list_type& reflections, strf_list_type& strf_list,
                                std::optional<int32_t> unit) {
  reflections = reflect_list_type{};
  strf_list = strf_list_type{};
  std::vector<reflect_type> work;
  int32_t n = 0;
  hkl_gen_shub(cell, group, smax, n, work);
  reflections.nref = strf_list.nref = n;
  reflections.ref.assign(static_cast<std::size_t>(std::max(n, 0)), reflect_type{});
  strf_list.strf.assign(static_cast<std::size_t>(std::max(n, 0)), strf_type{});
  scattering_species_type species;
  bool ok = false;
  std::string message;
  set_form_factors_options options;
  options.unit = unit;
  options.magnetic = true;
  // Has to run before the loop, which needs the species table. If it fails, the function returns
  // with nref set and both lists holding default entries; the caller gets no other sign than the
  // message.
  set_form_factors(atoms, species, ok, message, options);
  if (!ok) {
    put_line(std::nullopt, " => " + message.substr(0, std::min<std::size_t>(50, message.size())));
    return;
  }
  for (int32_t i = 0; i < n && static_cast<std::size_t>(i) < work.size(); ++i) {
    reflections.ref[static_cast<std::size_t>(i)] = work[static_cast<std::size_t>(i)];
    // No magnetic_only or transform is passed, so the contribution of each reflection alone
    // decides which parts are computed.
    calc_mag_structure_factor("P", reflections.ref[static_cast<std::size_t>(i)], cell, group, atoms, species,
                              strf_list.strf[static_cast<std::size_t>(i)]);
  }
}

// Prints one line per reflection with the squared values and, when full is set, a second table
// with the complex components.
void write_structure_factors_mag(int32_t unit, const reflect_list_type& reflections, const strf_list_type& strf_list,
                                 bool full) {
  static const char* rtyp[3] = {"  Nuc  ", "  Mag  ", "Nuc+Mag"};
  put_line(unit, "");
  put_line(unit, "");
  put_line(unit, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NUCLEAR and MAGNETIC)");
  put_line(unit, "    " + std::string(63, '='));
  put_line(unit, "");
  put_line(unit, "   H   K   L Mult SinTh/Lda d-spacing  ref-type       sqNuc       sqMiV  NumRef");
  put_line(unit, "");
  // Limited by both lists and nref, so lists of unequal length are printed only as far as they
  // pair up.
  const auto count = std::min<std::size_t>(
      {static_cast<std::size_t>(std::max(reflections.nref, 0)), reflections.ref.size(), strf_list.strf.size()});
  for (std::size_t n = 0; n < count; ++n) {
    const reflect_type& r = reflections.ref[n];
    const strf_type& f = strf_list.strf[n];
    const int32_t t = r.contribution;
    // A contribution outside 0 to 2 prints a question mark instead of reading past the label
    // array.
    const std::string type = t >= 0 && t <= 2 ? rtyp[t] : "   ?   ";
    // The d-spacing is derived from s as 0.5 / s, for example 2 for s = 0.25.
    put_line(unit, write_i(r.h[0], 4) + write_i(r.h[1], 4) + write_i(r.h[2], 4) + write_i(r.mult, 5) + write_f(r.s, 10, 5) +
                       write_f(0.5f / r.s, 10, 5) + "   " + type + write_f(f.sqNuc, 12, 5) + write_f(f.sqMiV, 12, 5) +
                       write_i(static_cast<long long>(n + 1), 8));
  }
  if (!full) return;
  put_line(unit, "");
  put_line(unit,
           "   H   K   L    Nuc-Real    Nuc-Imag  (MsFx-Real  MsFx-Imag)  (MsFy-Real  MsFy-Imag)  (MsFz-Real  MsFz-Imag)"
           "  (MiVx-Real  MiVx-Imag)  (MiVy-Real  MiVy-Imag)  (MiVz-Real  MiVz-Imag)  NumRef");
  put_line(unit, "");
  for (std::size_t n = 0; n < count; ++n) {
    const reflect_type& r = reflections.ref[n];
    const strf_type& f = strf_list.strf[n];
    std::string line = write_i(r.h[0], 4) + write_i(r.h[1], 4) + write_i(r.h[2], 4);
    // Appends real and imaginary parts in columns of 12, in the order of the header above.
    auto cplx = [&](complex_f z) { line += write_f(z.real(), 12, 5) + write_f(z.imag(), 12, 5); };
    cplx(f.NsF);
    for (const complex_f& z : f.MsF) cplx(z);
    for (const complex_f& z : f.MiV) cplx(z);
    // The same count from 1 as in the first table, so rows can be matched between the two.
    put_line(unit, line + write_i(static_cast<long long>(n + 1), 8));
  }
}

}  // namespace vorx
