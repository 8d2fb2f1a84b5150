// The text report of an atom list: the atom table at one of three levels of
// detail and the displacement tensors of the anisotropic atoms, with the
// principal axes of their ellipsoids when a cell is given.
#include <cmath>
#include <string>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/record_io.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace vorx {

namespace {

constexpr double pi_squared = 9.869604401089358;

std::string tail_of(const atom_type& a) {
  // A blank info leaves nothing after the numbers.
  return std::string(trim_right("  " + a.info));
}

std::string active_mark(const atom_type& a) { return a.active ? " " : "-"; }

void put(std::optional<int32_t> unit, std::string_view line) { cell_detail::put_line(unit, line); }

// The items under a format, one report line per record ("/" starts a new one).
void put_fmt(std::optional<int32_t> unit, std::string_view format, std::initializer_list<fvalue> items) {
  for (const std::string& r : format_records(format, std::span<const fvalue>(items.begin(), items.size())))
    put(unit, r);
}

void atom_line(std::optional<int32_t> unit, int32_t level, const atom_type& a) {
  const std::string label = fixed(a.label, atom_label_length);
  const std::string chem = fixed(a.chem_symbol, 2);
  switch (level) {
    case 0:
      put_fmt(unit, "(T5,A,T16,A,T21,5F10.4,I9,A)",
              {label, chem, a.x[0], a.x[1], a.x[2], a.biso, a.occ, a.mult, tail_of(a)});
      break;
    case 1:
      put_fmt(
          unit, "(T5,A,T16,A,T21,7F10.4,T96,A,T97,I9,A)",
          {label, chem, a.x[0], a.x[1], a.x[2], a.biso, a.occ, a.moment, a.charge, active_mark(a), a.mult, tail_of(a)});
      break;
    case 2:
      // The active mark goes right after the occupancy, so that it overwrites
      // none of the numbers before it.
      put_fmt(unit, "(T5,A,T16,A,T21,5F10.4,A,I9,3F10.4,A)",
              {label, chem, a.x[0], a.x[1], a.x[2], a.biso, a.occ, active_mark(a), a.mult, a.m_xyz[0], a.m_xyz[1],
               a.m_xyz[2], tail_of(a)});
      break;
    default:
      break;
  }
}

void tensor_line(std::optional<int32_t> unit, const std::string* label, std::string_view name, const adp6& v) {
  if (label)
    put_fmt(unit, "(T5,A,T16,A,6F12.6)",
            {fixed(*label, atom_label_length), fixed(name, 4), v[0], v[1], v[2], v[3], v[4], v[5]});
  else
    put_fmt(unit, "(T16,A,6F12.6)", {fixed(name, 4), v[0], v[1], v[2], v[3], v[4], v[5]});
}

// Principal axes of the ellipsoid of the betas: the U tensor turned
// Cartesian, its eigenvalues (mean-square displacements) and eigenvectors.
void principal_axes(std::optional<int32_t> unit, const adp6& b, const cell_type& cell) {
  auto to_u = [](float beta) { return static_cast<float>(static_cast<double>(beta) * 0.5 / pi / pi); };
  mat3f x = mat3f::from_rows({{to_u(b[0]), to_u(b[3]), to_u(b[4])}}, {{to_u(b[3]), to_u(b[1]), to_u(b[5])}},
                             {{to_u(b[4]), to_u(b[5]), to_u(b[2])}});
  const mat3f& m = cell.Cr_Orth_cel;
  const mat3f r = m * x * transpose(m);
  vec3f e;
  mat3f vec;
  matrix_diageigen(r, e, vec);
  put(unit, "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
  for (int k = 0; k < 3; ++k) {
    if (e[k] < 0.0f)
      put_fmt(unit, "(T16,F10.5,A,3(1X,F10.5),A)",
              {e[k], "          --- ", vec(0, k), vec(1, k), vec(2, k), "   -> Matrix U non-positive definite!"});
    else
      put_fmt(unit, "(T16,F10.5,A,3(1X,F10.5),A,F14.5)",
              {e[k], "          ---(", vec(0, k), vec(1, k), vec(2, k), ")", std::sqrt(e[k])});
  }
  const float ueq = (e[0] + e[1] + e[2]) / 3.0f;
  put_fmt(unit, "(A,F8.4)", {"               Isotropic temperature factor Uequiv(A**2): ", ueq});
  const float beq = static_cast<float>(static_cast<double>(8.0f * ueq) * pi_squared);
  put_fmt(unit, "(A,F8.4,/)", {"               Isotropic temperature factor Bequiv(A**2): ", beq});
}

void aniso_block(std::optional<int32_t> unit, const atom_type& a, const cell_type* cell) {
  const std::string_view type = trim_right(a.u_type);
  if (type == "beta") {
    tensor_line(unit, &a.label, a.u_type, a.u);
    if (!cell) return;
    tensor_line(unit, nullptr, "U_ij", convert_betas_u(a.u, *cell));
    tensor_line(unit, nullptr, "B_ij", convert_betas_b(a.u, *cell));
    principal_axes(unit, a.u, *cell);
  } else if (type == "u_ij") {
    tensor_line(unit, &a.label, a.u_type, a.u);
    tensor_line(unit, nullptr, "B_ij", convert_u_b(a.u));
    if (!cell) return;
    const adp6 betas = convert_u_betas(a.u, *cell);
    tensor_line(unit, nullptr, "Beta", betas);
    principal_axes(unit, betas, *cell);
  } else if (type == "b_ij") {
    tensor_line(unit, &a.label, a.u_type, a.u);
    tensor_line(unit, nullptr, "U_ij", convert_b_u(a.u));
    if (!cell) return;
    const adp6 betas = convert_b_betas(a.u, *cell);
    tensor_line(unit, nullptr, "Beta", betas);
    principal_axes(unit, betas, *cell);
  }
  // Values of an unknown convention cannot be converted: nothing is written
  // for them, with or without a cell.
}

}  // namespace

void write_atom_list(const atom_list_type& list, std::optional<int32_t> level, std::optional<int32_t> unit,
                     const cell_type* cell) {
  if (!unit) unit = cell_detail::stdout_unit;
  if (list.natoms == 0) {
    put_fmt(unit, "(/,A,/)", {"  => No atoms provided!"});
    return;
  }
  const int32_t lev = level.value_or(0);
  put_fmt(unit, "(/,A)", {"        Atoms information:"});
  put_fmt(unit, "(A,/)", {"        ------------------"});
  switch (lev) {
    case 0:
      put_fmt(unit, "(T5,A)", {"Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult"});
      put_fmt(unit, "(T5,A)", {std::string(75, '=')});
      break;
    case 1:
      put_fmt(unit, "(T5,A)",
              {"Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    "
               "Charge   Active   Mult"});
      put_fmt(unit, "(T5,A)", {std::string(102, '=')});
      break;
    case 2:
      put_fmt(unit, "(T5,A)",
              {"Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult      "
               "Mx       My       Mz    Active"});
      put_fmt(unit, "(T5,A)", {std::string(111, '=')});
      break;
    default:
      break;
  }
  // A count beyond the stored atoms reports only the atoms there are.
  const std::size_t n = std::min<std::size_t>(list.natoms > 0 ? list.natoms : 0, list.atoms.size());
  bool any_aniso = false;
  for (std::size_t i = 0; i < n; ++i) {
    const atom_type& a = list.atoms[i];
    if (text_equal(a.thermal_type, "aniso")) any_aniso = true;
    atom_line(unit, lev, a);
  }
  if (!any_aniso) return;
  put_fmt(unit, "(/,/,T5,A)",
          {"Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23"});
  put_fmt(unit, "(T5,A)", {std::string(85, '=')});
  for (std::size_t i = 0; i < n; ++i)
    if (text_equal(list.atoms[i].thermal_type, "aniso")) aniso_block(unit, list.atoms[i], cell);
}

}  // namespace vorx
