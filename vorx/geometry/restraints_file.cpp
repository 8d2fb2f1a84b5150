// vorx/geometry/restraints_file.cpp: the file of candidate soft restraints
// that the distance and angle calculation with standard deviations writes
// for a refinement program: distances ("DFIX") and angles ("AFIX") in the
// keyword-file form, a table of distance candidates with rotation-table
// indices and total translations, and per central atom the help lines of
// every angle above a threshold. Repeated candidates are kept once, since
// symmetry already holds them equal.
#include <cmath>
#include <cstddef>
#include <string>

#include "vorx/geometry/sigma_outputs.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx::detail {

namespace {

// Collects the restraint candidates in memory while help lines for angles go straight to the unit,
// so the finished file has the help text first and the counted lists after it. start must succeed
// before distance or angle runs: it fills the operator-to-table indices and keeps a pointer to the
// space group, which has to outlive those calls. distance and angle filter by the two limits, drop
// repeats and append to the buffers. finish writes the buffers and then commits the file through
// abandon, which also marks the writer as closed.
constexpr std::size_t buffer_lines = 3500;
constexpr std::size_t line_length = 132;

// Appends to a line cut of its trailing blanks, as the keyword lines are built.
void append_trimmed(std::string& line, std::string_view piece) {
  // The cut also happens for an empty piece. Leading blanks of the piece survive, which is how
  // callers put a separator between names: "O1 " plus "_3" gives "O1_3", and then " O2" gives
  // "O1_3 O2".
  line.resize(len_trim(line));
  line += piece;
}

// Stores a line at the end of a buffer; once it is full, the last line is replaced.
void push_capped(std::vector<std::string>& buffer, std::string line) {
  // A full buffer stays at 3500 lines, so the totals printed by finish stop there too.
  if (buffer.size() < buffer_lines)
    buffer.push_back(std::move(line));
  else
    buffer.back() = std::move(line);
}

// Absolute values keep a shift such as (0.5, -0.5, 0) from cancelling to zero. A whole-cell shift
// counts as a translation here.
bool no_translation(const vec3f& t) { return std::abs(t[0]) + std::abs(t[1]) + std::abs(t[2]) < 0.001f; }

// The result gets shorter instead of being refilled with blanks on the right, so callers pad it
// again where a column width matters.
std::string adjustl(std::string_view s) {
  const std::size_t p = s.find_first_not_of(' ');
  return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}

}  // namespace

std::string symmetry_code(int32_t op, const vec3f& t) {
  if (op <= 0) return {};
  std::string code = "_" + std::to_string(op);
  long digits[3];
  bool shifted = false;
  for (int c = 0; c < 3; ++c) {
    // One character per component holds translations from -5 to 4. Operator 3 with (1, 0, -1)
    // gives the digits 6, 5, 4 and the code "_3.654".
    digits[c] = std::lround(t[c]) + 5;
    if (digits[c] != 5) shifted = true;
  }
  if (shifted) {
    code += '.';
    for (long d : digits) code += write_i(d, 1);
  }
  // Operator 1 loses its code only when unshifted; with a translation of (1, 0, 0) it stays
  // "_1.655".
  if (code == "_1") code.clear();
  return cut(code, 8);
}

bool restraints_writer::start(int32_t unit, std::string_view file, const space_group_type& spg, float restr_dmax,
                              float restr_amin) {
  // Written whole, on the caller's unit: an older file stays until then.
  file_ = whole_file_writer(file, unit_form::formatted, 0, unit);
  if (!file_.is_open()) return false;
  unit_ = unit;
  spg_ = &spg;
  dmax_ = restr_dmax;
  amin_ = restr_amin;
  for (const char* line :
       {" FILE with lines for soft distance and angle constraints (restraints).",
        " It is intended to help editing PCR files with restraints by pasting, ",
        " after correcting the values as wished, to the appropriate lines.  ",
        " Lines with repeated identical distances have been excluded because symmetry ",
        " already force a hard constraint.",
        " Accidental coincidences have also been excluded, check that in list of distances! ", "", " Warning! ",
        " Symmetry constrained angles have not been eliminated,", " this has to be performed by hand!", ""})
    write_record(unit_, line);
  // Rotations are named by their row in the table of the group's family.
  const int first = spg.hexagonal ? 25 : 1, last = spg.hexagonal ? 36 : 24;
  // The first row of the chosen range stands for the identity; angle compares against it to
  // recognise a neighbour that is not rotated.
  identity_index_ = first;
  // One slot per operator, addressed as op - 1, so the operator numbers passed in later must run
  // from 1 to the size of this list.
  itnum_.assign(spg.operators.size(), 0);
  for (std::size_t j = 0; j < spg.operators.size(); ++j) searchop(spg.operators[j].rotation, first, last, itnum_[j]);
  restr_lines.clear();
  dfix_lines.clear();
  afix_lines.clear();
  return true;
}

void restraints_writer::distance(std::string_view label_i, std::string_view label_k, int32_t op, const vec3f& trans,
                                 float dd, float sdd) {
  if (dd > dmax_) return;
  // The table shows the operator's own translation plus the cell shift, for example 0.5 + 1 = 1.5.
  // The DFIX line below uses the cell shift alone, since its code already names the operator.
  const vec3f total = trans + spg_->operators[static_cast<std::size_t>(op - 1)].translation;
  const std::string line =
      fixed(fmt("(a4,a,a4,i5,3f10.5,a,2f7.4)", {fixed(label_i, 4), "  ", fixed(label_k, 4),
                                                itnum_[static_cast<std::size_t>(op - 1)], total[0], total[1], total[2],
                                                "     ", dd, sdd}),
            line_length);
  // The same two labels either way round with the same distance and sigma
  // (columns 51 on) are one candidate, from whichever end or image it came.
  const std::string_view l(line);
  // Counting down with the test before the decrement keeps the unsigned index from wrapping, also
  // when the buffer is empty.
  for (std::size_t p = restr_lines.size(); p-- > 0;) {
    const std::string_view s(restr_lines[p]);
    const bool same_pair = (l.substr(0, 4) == s.substr(0, 4) && l.substr(6, 4) == s.substr(6, 4)) ||
                           (l.substr(0, 4) == s.substr(6, 4) && l.substr(6, 4) == s.substr(0, 4));
    // The comparison is on printed text, so distances that agree after rounding to four decimals
    // count as equal: 1.95001 and 1.95004 both read 1.9500. Padding to the full line length
    // guarantees that column 51 exists.
    if (same_pair && l.substr(50) == s.substr(50)) return;
  }
  // This buffer and dfix_lines are filled together after the same check, so they keep equal
  // lengths and finish can use one count for both.
  push_capped(restr_lines, line);
  std::string dfix = fmt("(a,2f9.5)", {"DFIX ", dd, sdd}) + "  " + std::string(trim_right(label_i)) + "  " +
                     std::string(trim_right(label_k));
  append_trimmed(dfix, symmetry_code(op, trans));
  push_capped(dfix_lines, std::move(dfix));
}

void restraints_writer::angle_header(std::string_view label_i) {
  // Written at once, not buffered, so it has to be called before the angles of its atom to stand
  // above their help lines.
  write_record(unit_, "=> Help for possible angle restraints around atom " + fixed(label_i, 20));
}

void restraints_writer::store_angle_line(const std::string& line, bool unchecked) {
  if (!unchecked) {
    // Lines agree up to their first symmetry code: keyword, angle, sigma
    // and the first atom names.
    const std::size_t u = line.find('_');
    // With a code the comparison ends just after the underscore, so "Fe1 O1_3 O2" and "Fe1 O1_4
    // O2" with equal angle and sigma are one candidate. Without a code the whole trimmed line
    // counts.
    const std::size_t m = u == std::string::npos ? len_trim(line) : u + 1;
    const std::string head = fixed(line, line_length).substr(0, m);
    for (std::size_t p = afix_lines.size(); p-- > 0;)
      if (fixed(afix_lines[p], line_length).substr(0, m) == head) return;
  }
  push_capped(afix_lines, line);
}

void restraints_writer::angle(const angle_triple& t) {
  const std::size_t oj = static_cast<std::size_t>(t.op_j - 1), ok = static_cast<std::size_t>(t.op_k - 1);
  const vec3f tr1 = t.trans_j + spg_->operators[oj].translation;
  const vec3f tr2 = t.trans_k + spg_->operators[ok].translation;
  const int32_t it_j = itnum_[oj], it_k = itnum_[ok];
  const int32_t id = identity_index_;
  // The angle at the central atom is written with a neighbour as its first name, and that name
  // carries no symmetry data. It therefore qualifies only if the neighbour has the identity
  // rotation and no total translation. When both neighbours qualify, the angle is written from
  // both ends.
  const bool at_centre_j = t.ang1 >= amin_ && it_j == id && no_translation(tr1);
  const bool at_centre_k = t.ang1 >= amin_ && it_k == id && no_translation(tr2);

  constexpr std::string_view help = "(a6,1x,a6,1x,a6,1x,i3,i4,1x,3f8.4,1x,3f8.4,2f7.2)";
  const auto help_line = [&](std::string_view n1, std::string_view n2, std::string_view n3, int32_t i2, int32_t i3,
                             const vec3f& a, const vec3f& b, float ang, float sig) {
    write_record(unit_, fmt(help, {fixed(n1, 6), fixed(n2, 6), fixed(n3, 6), i2, i3, a[0], a[1], a[2], b[0], b[1],
                                   b[2], ang, sig}));
  };
  // The vertex is the middle name: ang3 lies at the first neighbour, so nam1 stands between the
  // central atom and nam2. Indices and translations follow the order of the second and third
  // names.
  if (t.ang3 >= amin_) help_line(t.label, t.nam1, t.nam2, it_j, it_k, tr1, tr2, t.ang3, t.sig3);
  if (t.ang2 >= amin_) help_line(t.label, t.nam2, t.nam1, it_k, it_j, tr2, tr1, t.ang2, t.sig2);
  // The central atom is now the second name, hence the identity index; tr1 serves as its
  // translation because the test above found it to be practically zero.
  if (at_centre_j) help_line(adjustl(t.nam1), t.label, t.nam2, id, it_k, tr1, tr2, t.ang1, t.sig1);
  if (at_centre_k) help_line(adjustl(t.nam2), " " + std::string(t.label), t.nam1, id, it_j, tr2, tr1, t.ang1, t.sig1);

  const std::string label(trim_right(t.label));
  const std::string_view nam1 = trim_right(t.nam1), nam2 = trim_right(t.nam2);
  const std::string code_j = symmetry_code(t.op_j, t.trans_j), code_k = symmetry_code(t.op_k, t.trans_k);
  const auto afix = [&](float ang, float sig, const std::string& text, std::string_view c1, std::string_view nb,
                        std::string_view c2) {
    std::string line = fmt("(a,2f9.3)", {"AFIX ", ang, sig}) + text;
    append_trimmed(line, c1);
    append_trimmed(line, " " + std::string(nb));
    append_trimmed(line, c2);
    return line;
  };
  // Taken before the first store, which would otherwise change the answer. While no angle is
  // buffered, the lines of one triple go in without being compared with one another.
  const bool unchecked = afix_lines.empty();
  if (t.ang3 >= amin_) store_angle_line(afix(t.ang3, t.sig3, "  " + label + " " + std::string(nam1), code_j, nam2, code_k), unchecked);
  if (t.ang2 >= amin_) store_angle_line(afix(t.ang2, t.sig2, "  " + label + " " + std::string(nam2), code_k, nam1, code_j), unchecked);
  // The empty first code leaves the central atom unmarked; the code of the other neighbour still
  // follows its name.
  if (at_centre_j) store_angle_line(afix(t.ang1, t.sig1, " " + std::string(nam1) + "  " + label, "", nam2, code_k), unchecked);
  if (at_centre_k) store_angle_line(afix(t.ang1, t.sig1, " " + std::string(nam2) + "  " + label, "", nam1, code_j), unchecked);
}

bool restraints_writer::finish() {
  // Covers a writer that was never started as well as one already finished or abandoned.
  if (unit_ < 0) return false;
  const int32_t n_dfix = static_cast<int32_t>(restr_lines.size());
  const int32_t n_afix = static_cast<int32_t>(afix_lines.size());
  write_record(unit_, "");
  write_record(unit_, "=> Total number of independent distances: " + write_i(n_dfix, 5));
  write_record(unit_, "   List of possible restraints: ");
  write_record(unit_, "");
  write_record(unit_, " At1   At2  ITnum     T1        T2        T3          DIST   SIGMA");
  for (const std::string& l : restr_lines) write_record(unit_, "  " + std::string(trim_right(l)));
  write_record(unit_, "");
  write_record(unit_, "   ========================================= ");
  write_record(unit_, "   List of possible restraints in KXL format ");
  write_record(unit_, "   ========================================= ");
  write_record(unit_, "");
  write_record(unit_, "");
  write_record(unit_, "=> Total number of independent distance restraints: " + write_i(n_dfix, 5));
  for (const std::string& l : dfix_lines) write_record(unit_, trim_right(l));
  write_record(unit_, "");
  write_record(unit_, "=> Total number of possible angle restraints: " + write_i(n_afix, 5));
  for (const std::string& l : afix_lines) write_record(unit_, trim_right(l));
  return abandon();
}

bool restraints_writer::abandon() {
  // Reset before the commit, so a later finish returns false without writing, whatever the commit
  // gives.
  unit_ = -1;
  return file_.is_open() && file_.commit().ok();
}

}  // namespace vorx::detail
