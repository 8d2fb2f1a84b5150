// vorx/reflections/twin_laws.cpp: the twin-law block of a keyword file and
// the report of a twin law, which also turns the matrices of law types 1 to 3
// into the matrices acting on (hkl).
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Reads a twin-law block keyword by keyword into a twinlaw_type, and prints such a law as a
// report. read_twinlaw pulls lines from a unit or a line list and stores one matrix per domain;
// write_twinlaw then prints these and, for types 1 to 3, replaces them in the same object by the
// matrices acting on (hkl). Code that needs the final matrices must therefore run the report
// first. Failures on either side go into one shared error flag and message, set here.
[[gnu::cold]] void sxtgeom_fail(std::string_view why) { raise_error(err_sxtgeom, err_sxtgeom_mess, why); }

// Where the lines of the block come from: a unit or a line list.
class line_source {
 public:
  // The list is held by pointer, not copied, so it must outlive this object.
  line_source(std::optional<int32_t> unit, const file_list_type* list) : unit_(unit), list_(list) {}
  // 0 a line, -1 the end, > 0 a read error on the unit.
  int next(std::string& line) {
    // Counted before the read, so the first list line is number 1 and count() names the failing
    // line when a read error is reported.
    ++count_;
    if (unit_) return read_record(*unit_, line);
    // The unit wins when both sources are given; with neither, the first call already reports the
    // end. The line number is held to both the declared count and the lines really stored.
    if (!list_ || count_ > list_->line_count || count_ > static_cast<int>(list_->lines.size())) return -1;
    line = list_->line(count_);
    return 0;
  }
  int count() const { return count_; }

 private:
  std::optional<int32_t> unit_;
  const file_list_type* list_;
  int count_ = 0;
};

// Next domain, or false when the record is full.
bool new_domain(int& counter) {
  // Tested before the increment, so counter never exceeds max_twin_domains and counter - 1 is a
  // valid array index for the caller. On failure the counter keeps its value.
  if (counter >= max_twin_domains) {
    sxtgeom_fail(" => Error: more than 48 twin domains given!");
    return false;
  }
  ++counter;
  return true;
}

std::string vec_f(const vec3f& v) { return fmt("(3f10.5)", {v[0], v[1], v[2]}); }

}  // namespace

void read_twinlaw(twinlaw_type& law, bool& ok, std::optional<int32_t> unit, const file_list_type* lines) {
  // Stays false through every early return; only the check at the end sets it.
  ok = false;
  law.law_name = " No-name ";
  law.law_type = 0;
  // Type 4 relies on this reset: its domain 1 has no keyword of its own and keeps the identity.
  for (auto& m : law.domain_mat) m = mat3f::identity();
  int counter = 0;
  line_source src(unit, lines);
  std::string raw;
  for (;;) {
    const int st = src.next(raw);
    if (st < 0) break;
    if (st > 0) {
      law.n_domains = counter;
      sxtgeom_fail(fmt("(a,i5)", {" => Error reading in the input file, at line: ", src.count()}));
      return;
    }
    // Columns 1..132, left-adjusted; keywords are the first 8 characters,
    // compared with case; values follow from column 9.
    std::string_view line = std::string_view(raw).substr(0, 132);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // Blank lines and lines starting with ! or # are skipped after the left adjustment, so a
    // comment line may be indented.
    if (line.empty() || line.front() == '!' || line.front() == '#') continue;
    const std::string key = substr1(line, 1, 8);
    const std::string_view values = line.size() > 8 ? line.substr(8) : std::string_view{};
    if (key == "TWIN_nam") {
      // The value starts right after the keyword, so the separating blank stays in the name:
      // "TWIN_nam Foo" stores " Foo". At most 80 characters are kept.
      law.law_name = std::string(values.substr(0, 80));
    } else if (key == "TWIN_typ") {
      // Read into a local, so a bad or out-of-range value never reaches law_type.
      int32_t type = 0;
      if (read_list(values, {type}) != read_ok) {
        sxtgeom_fail(" => Error reading the TWIN law file, item: TWIN_typ");
        return;
      }
      if (type < 1 || type > 4) {
        sxtgeom_fail(" => Illegal TWIN_typ: It should be 1, 2, 3 or 4!");
        return;
      }
      law.law_type = type;
      // Domain 1 of a rotation law is the identity; rotations start at 2.
      if (type == 4) counter = 1;
    } else if (key == "TWIN_rot") {
      // The counter is the domain number from 1, the arrays count from 0. After TWIN_typ 4 the
      // counter is 1, so the first rotation becomes domain 2 and is stored at index 1. TWIN_typ 4
      // must come before the rotations, because it sets the counter to 1 whenever it is met.
      if (!new_domain(counter)) return;
      const int n = counter - 1;
      vec3f& axis = law.domain_axis[n];
      float& angle = law.domain_angle[n];
      if (read_list(values, {axis[0], axis[1], axis[2], angle}) != read_ok) {
        sxtgeom_fail(" => Error reading the TWIN law file, item: TWIN_rot");
        return;
      }
      law.domain_mat[n] = rot_matrix(axis, angle);
      // The inverse of a rotation is its transpose, so no general inversion is needed.
      law.domain_mat_inv[n] = transpose(law.domain_mat[n]);
    } else if (key == "TWIN_uma") {
      if (!new_domain(counter)) return;
      const int n = counter - 1;
      vec3f ang{};
      if (read_list(values, {ang[0], ang[1], ang[2]}) != read_ok) {
        sxtgeom_fail(" => Error reading the TWIN law file, item: TWIN_uma");
        return;
      }
      set_rotation_matrix(ang, law.domain_mat[n]);
      law.domain_mat_inv[n] = transpose(law.domain_mat[n]);
      // Axis and angle are recovered from the matrix because the type 4 report prints them for
      // each domain, however the rotation was entered.
      get_anglen_axis_from_rotmat(law.domain_mat[n], law.domain_axis[n], law.domain_angle[n]);
    } else if (key == "TWIN_mat") {
      if (!new_domain(counter)) return;
      const int n = counter - 1;
      mat3f& m = law.domain_mat[n];
      // Nine values row by row: the first three fill row 0.
      if (read_list(values, {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)}) !=
          read_ok) {
        sxtgeom_fail(" => Error reading the TWIN law file, item: TWIN_mat");
        return;
      }
      // A matrix entered directly need not be a rotation, so it takes a full inversion instead of
      // the transpose.
      law.domain_mat_inv[n] = invert_sp(m);
    } else if (key == "TWIN_end") {
      // Leaves the reading loop. The end of the input does the same, so a block without TWIN_end
      // is accepted too.
      break;
    }
  }
  law.n_domains = counter;
  // The type may be missing only while fewer than two domains were given; an input without any
  // twin keyword thus succeeds with type 0 and no domains.
  if (law.law_type != 0 || counter < 2) {
    ok = true;
  } else {
    sxtgeom_fail(" => Error: The type of twin is unknown! TWIN_typ not given!");
  }
}

void write_twinlaw(twinlaw_type& law, int32_t unit, const cell_type* cell) {
  put_line(unit, "");
  put_line(unit, "    INFORMATION GIVEN IN THE TWIN-LAW COMMANDS");
  put_line(unit, "    ------------------------------------------");
  put_line(unit, "");
  put_line(unit, " => Name of the twin-law: " + std::string(trim_right(law.law_name)));
  switch (law.law_type) {
    case 1:
      put_line(unit, " => Type of the twin-law:  TWIN_typ=1 ");
      put_line(unit, "         The domains contributing to an observation have indices      ");
      put_line(unit, "         obtained from the input (h,k,l) by multiplying the vector    ");
      put_line(unit, "         (hkl) by the matrix P, so (hkl)n = P (hkl) {n=1, ndomains}   ");
      put_line(unit, "         The domains contributing to each observation are those that  ");
      put_line(unit, "         give integer indices (hkl)n after applying the matrix P.     ");
      put_line(unit, "         The new indices are (hkl)n.                                  ");
      break;
    case 2:
      put_line(unit, " => Type of the twin-law:  TWIN_typ=2 ");
      put_line(unit, "         The input indices are given w.r.t. the super-lattice. It is   ");
      put_line(unit, "         supposed that a sub-lattice exist and the orientation of the  ");
      put_line(unit, "         superlattice could have different orientational domains.      ");
      put_line(unit, "         Each domain is entered as a matrix relating the superlattice  ");
      put_line(unit, "         direct cell to the parent sub-lattice.                        ");
      break;
    case 3:
      put_line(unit, " => Type of the twin-law:  TWIN_typ=3 ");
      put_line(unit, "         The input indices correspond to the first domain. The orientation ");
      put_line(unit, "         of the first domain with respect to a cartesian frame is given    ");
      put_line(unit, "         by the user as well as for the other domains.                     ");
      put_line(unit, "         Each domain is given by the orientation in the Cartesian frame    ");
      put_line(unit, "         of each cell parameter a, b, c. Only the direction is needed.      ");
      break;
    case 4:
      put_line(unit, " => Type of the twin-law:  TWIN_typ=4 ");
      put_line(unit, "         The input indices correspond to the first domain. The orientation       ");
      put_line(unit, "         of the n-domain (n/=1) is obtained by a rotation matrix for which       ");
      put_line(unit, "         only the direction in the Busing-Levy cartesian frame attached to the   ");
      put_line(unit, "         crystal and the value of the angle are given. The program calculates    ");
      put_line(unit, "         the Cartesian vectors  z1(n)= U R(n) B h for h indices corresponding to ");
      put_line(unit, "         all equivalent reflections plus those that have a close value of        ");
      put_line(unit, "         d-spacing. If |z1(n)-z1(1)| < delta the corresponding indices may       ");
      put_line(unit, "         contribute to the total intensity.                                      ");
      put_line(unit, "          ");
      break;
    default:
      break;
  }
  // Bounds the loops by the array size; the count printed next is the stored one.
  const int nd = std::min<int>(law.n_domains, max_twin_domains);
  put_line(unit, fmt("(a,i3)", {" => Number of matrices describing the twin-law: ", law.n_domains}));

  if (law.law_type == 4) {
    // Domain 1 of a rotation law is the identity and is not listed.
    for (int d = 2; d <= nd; ++d) {
      const int n = d - 1;
      put_line(unit, "");
      put_line(unit, fmt("(a,i3)", {" => Input axis and angle for domain Number: ", d}));
      put_line(unit, "            [uvw]=[" + vec_f(law.domain_axis[n]) + "]   ang=" + fmt("(f10.5)", {law.domain_angle[n]}));
      put_line(unit, "    Rotation matrix: ");
      for (int r = 0; r < 3; ++r) put_line(unit, std::string(19, ' ') + vec_f(law.domain_mat[n].row(r)));
    }
  } else {
    for (int d = 1; d <= nd; ++d) {
      put_line(unit, fmt("(a,i3)", {" => Input matrix for domain Number: ", d}));
      for (int r = 0; r < 3; ++r) put_line(unit, std::string(19, ' ') + vec_f(law.domain_mat[d - 1].row(r)));
    }
  }

  const int type = law.law_type;
  // Type 4 ends here: its matrices are rotations in the Cartesian frame and stay as read.
  if (type < 1 || type > 3) return;
  // Checked before the cell is dereferenced below and before any matrix is replaced, so on this
  // error the law is unchanged although its input part is already printed.
  if (type == 3 && !cell) {
    sxtgeom_fail(" => Error: fow TWIN_typ=3, cell must be given!");
    return;
  }
  put_line(unit, " => Final direct and inverse matrices acting on (hkl): ");
  // Domain 1 as read serves every domain, so it is taken before the loop
  // overwrites it.
  mat3f first_inv, first_bt_gr;
  // Rows of a type-3 matrix: the directions of a, b, c, scaled to the cell
  // lengths. A zero direction stays a zero row (its domain then has a zero
  // final matrix) rather than a division by zero.
  auto directions = [&](const mat3f& m) {
    mat3f b;
    for (int k = 0; k < 3; ++k) {
      const vec3f row = m.row(k);
      const float len = std::sqrt(dot(row, row));
      // Only the direction of the row counts: (0, 0, 2) with a cell length of 5 gives f = 2.5 and
      // the row (0, 0, 5).
      const float f = len > 0.0f ? cell->lengths[k] / len : 0.0f;
      for (int j = 0; j < 3; ++j) b(k, j) = row[j] * f;
    }
    return b;
  };
  if (type == 2 && nd >= 1) first_inv = invert_sp(law.domain_mat[0]);
  // With B the scaled rows of a domain, B B^T is the direct metric GD when the directions agree
  // with the cell. Then B1^T GR is the inverse of B1, obtained without inverting it.
  if (type == 3 && nd >= 1) first_bt_gr = transpose(directions(law.domain_mat[0])) * cell->GR;
  for (int d = 1; d <= nd; ++d) {
    const int n = d - 1;
    mat3f p = law.domain_mat[n];
    // Relates each domain to the first, so domain 1 becomes the identity. With M1 = diag(2,2,2)
    // and M2 = diag(2,2,-2), domain 2 gets diag(1,1,-1).
    if (type == 2) p = law.domain_mat[n] * first_inv;
    // GD times the inverse transpose of Bn gives Bn back for directions that fit the cell, so P =
    // Bn B1^-1: indices of domain 1 go to the Cartesian frame and from there to domain n.
    if (type == 3) p = cell->GD * transpose(invert_sp(directions(law.domain_mat[n]))) * first_bt_gr;
    // The input matrix is overwritten. For type 3 the stored rows are then no longer directions,
    // so a second call on the same law would not start from the same data.
    law.domain_mat[n] = p;
    law.domain_mat_inv[n] = invert_sp(p);
    put_line(unit, fmt("(a,i3)", {" => Matrices for domain Number: ", d}));
    for (int r = 0; r < 3; ++r)
      put_line(unit, std::string(9, ' ') + vec_f(p.row(r)) + std::string(5, ' ') + vec_f(law.domain_mat_inv[n].row(r)));
  }
}

}  // namespace vorx
