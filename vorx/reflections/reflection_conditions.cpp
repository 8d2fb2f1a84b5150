// vorx/reflections/reflection_conditions.cpp: the integral, zonal and serial
// reflection conditions of a space group, found by putting the reflections
// each condition forbids to the absence test, and their report on a unit or
// as lines of text.
#include <array>
#include <string>
#include <vector>

#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/reflections_utilities_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Row n - 1 describes condition n, and the order is shared by hand with three tables further down:
// the six integral tests, the glide conditions 7 to 39 and the screw conditions 40 to 58. Moving
// or inserting a row here without renumbering those tables would print a wrong description beside
// a correct test.
constexpr const char* condition_texts[ref_condition_count] = {
    "(h k l)    h+k=2n : xy0 centred face (C)",
    "(h k l)    k+l=2n : 0yz centred face (A)",
    "(h k l)    h+l=2n : x0z centred face (B)",
    "(h k l)  h+k+l=2n : body centred (I)",
    "(h k l)  h,k,l same parity: all-face centred (F)",
    "(h k l) -h+k+l=3n : rhombohedrally centred (R)",
    "(  0  k  l)     k=2n : (100) glide plane with b/2 translation (b)",
    "(  0  k  l)     l=2n : (100) glide plane with c/2 translation (c)",
    "(  0  k  l)   k+l=2n : (100) glide plane with b/2 + c/2 translations (n)",
    "(  0  k  l)   k+l=4n : (100) glide plane with b/4 +- c/4 translations (d)",
    "(  h  0  l)     h=2n : (010) glide plane with a/2 translation (a)",
    "(  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)",
    "(  h  0  l)   l+h=2n : (010) glide plane with c/2 + a/2 translations (n)",
    "(  h  0  l)   l+h=4n : (010) glide plane with c/4 +- a/4 translations (d)",
    "(  h  k  0)     h=2n : (001) glide plane with a/2 translation (a)",
    "(  h  k  0)     k=2n : (001) glide plane with b/2 translation (b)",
    "(  h  k  0)   h+k=2n : (001) glide plane with a/2 + b/2 translations (n)",
    "(  h  k  0)   h+k=4n : (001) glide plane with a/4 +- b/4 translations (d)",
    "(  h  -h   0 l) l=2n : (11-20) glide plane with c/2 translation (c)",
    "(  0   k  -k l) l=2n : (-2110) glide plane with c/2 translation (c)",
    "( -h   0   h l) l=2n : (1-210) glide plane with c/2 translation (c)",
    "(  h   h -2h l) l=2n : (1-100) glide plane with c/2 translation (c)",
    "(-2h   h   h l) l=2n : (01-10) glide plane with c/2 translation (c)",
    "(  h -2h   h l) l=2n : (-1010) glide plane with c/2 translation (c)",
    "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
    "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
    "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
    "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
    "(  h  h  l)  2h+l=4n : (1-10) glide plane with a/4 +- b/4 +- c/4 translation (d)",
    "(  h -h  l)     l=2n : (110)  glide plane with c/2 translation (c,n)",
    "(  h -h  l)  2h+l=4n : (110)  glide plane with a/4 +- b/4 +- c/4 translation (d)",
    "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
    "(  h  k  k)  2k+h=4n : (01-1) glide plane with +-a/4 + b/4 +- c/4 translation(d)",
    "(  h  k -k)     h=2n : (011)  glide plane with a/2 translation (a,n)",
    "(  h  k -k)  2k+h=4n : (011)  glide plane with +-a/4 + b/4 +- c/4 translation(d)",
    "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
    "(  h  k  h)  2h+k=4n : (-101) glide plane with +-a/4 +- b/4 + c/4 translation(d)",
    "( -h  k  h)     k=2n : (101)  glide plane with b/2 translation (b,n)",
    "( -h  k  h)  2h+k=4n : (101)  glide plane with +-a/4 +- b/4 + c/4 translation(d)",
    "(h 0 0)      h=2n : screw axis // [100] with  a/2 translation (21)",
    "(h 0 0)      h=2n : screw axis // [100] with 2a/4 translation (42)",
    "(h 0 0)      h=4n : screw axis // [100] with  a/4 translation (41)",
    "(h 0 0)      h=4n : screw axis // [100] with 3a/4 translation (43)",
    "(0 k 0)      k=2n : screw axis // [010] with  b/2 translation (21)",
    "(0 k 0)      k=2n : screw axis // [010] with 2b/4 translation (42)",
    "(0 k 0)      k=4n : screw axis // [010] with  b/4 translation (41)",
    "(0 k 0)      k=4n : screw axis // [010] with 3b/4 translation (43)",
    "(0 0 l)      l=2n : screw axis // [00l] with  c/2 translation (21)",
    "(0 0 l)      l=2n : screw axis // [00l] with 2c/4 translation (42)",
    "(0 0 l)      l=4n : screw axis // [00l] with  c/4 translation (41)",
    "(0 0 l)      l=4n : screw axis // [00l] with 3c/4 translation (43)",
    "(0 0 0 l)    l=2n : screw axis // [00l] axis with 3c/6 translation (63)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with  c/3 translation (31)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/3 translation (32)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/6 translation (62)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with 4c/6 translation (64)",
    "(0 0 0 l)    l=6n : screw axis // [00l] axis with  c/6 translation (61)",
    "(0 0 0 l)    l=6n : screw axis // [00l] axis with 5c/6 translation (65)",
};

// The range must reach past the moduli tested, or conditions would be confused. With indices up to
// 1, l=2n and l=4n would both be judged on l = -1 and 1 alone; the wider box also tries l = 2,
// which l=4n forbids and l=2n allows.
constexpr int box = 6;  // every free index runs over -6..6

// Where a section goes: a unit, a list of lines, or nowhere (tests only).
class report_sink {
 public:
  // The list is borrowed, not owned, so it has to outlive the sink. When both targets are given,
  // the list wins and the unit gets nothing.
  report_sink(std::optional<int32_t> unit, std::vector<std::string>* lines) : unit_(unit), lines_(lines) {}
  bool active() const { return unit_ || lines_; }
  // A list-directed line: one blank before the text.
  void free_line(std::string_view text) { line(" " + std::string(text)); }
  void line(std::string_view text) {
    if (lines_) {
      // Trimming turns the one-blank spacer lines of a heading into empty strings, which still
      // count as lines of the report.
      lines_->emplace_back(trim_right(text));
    } else if (unit_) {
      put_line(unit_, text);
    }
  }

 private:
  std::optional<int32_t> unit_;
  std::vector<std::string>* lines_;
};

// The remainder is compared with 0 and not with 1 because C++ gives it the sign of the dividend:
// -3 % 2 is -1, so a test for 1 would miss the odd negative indices, half of each box.
bool odd(int v) { return v % 2 != 0; }
// Zero is a multiple of everything, so neither this test nor odd ever forbids an index sum of 0.
// That keeps the origin out of the test sets.
bool not_multiple(int v, int m) { return v % m != 0; }

// Every reflection the condition forbids is absent: visit hands each member
// of the test set to its argument (the sets are never empty).
template <class Visit>
bool holds(const space_group_type& spg, Visit&& visit) {
  bool all_absent = true;
  visit([&](const vec3i& h) {
    // One present reflection settles the answer. The visitor still walks through the rest of its
    // set, but the short circuit spares the absence test, the costly part, for those that follow.
    if (all_absent && !hkl_absenti(h, spg)) all_absent = false;
  });
  return all_absent;
}

// The test set of a zone: free indices (a, b) over the box, the reflection
// zone(a, b), kept when forbidden(a, b).
template <class Zone, class Forbidden>
bool zone_holds(const space_group_type& spg, Zone&& zone, Forbidden&& forbidden) {
  // The rule sees the free indices (a, b), not the h, k, l that the zone builds from them, so each
  // rule has to be chosen together with its zone. At most 13 x 13 = 169 pairs are tried.
  return holds(spg, [&](auto&& test) {
    for (int a = -box; a <= box; ++a)
      for (int b = -box; b <= box; ++b)
        if (forbidden(a, b)) test(zone(a, b));
  });
}

// The test set of an axial row: (a,0,0), (0,a,0) or (0,0,a).
template <class Forbidden>
bool row_holds(const space_group_type& spg, int axis, Forbidden&& forbidden) {
  return holds(spg, [&](auto&& test) {
    for (int a = -box; a <= box; ++a) {
      if (!forbidden(a)) continue;
      // Starting from a zero vector on each pass leaves the two other indices at 0. The axis is
      // counted from 0, so axis 2 with a = 3 gives (0,0,3).
      vec3i h{};
      h[axis] = a;
      test(h);
    }
  });
}

template <class Forbidden>
bool lattice_holds(const space_group_type& spg, Forbidden&& forbidden) {
  // All three indices are free here, 13 x 13 x 13 = 2197 triples, which makes this the largest of
  // the test sets.
  return holds(spg, [&](auto&& test) {
    for (int h = -box; h <= box; ++h)
      for (int k = -box; k <= box; ++k)
        for (int l = -box; l <= box; ++l)
          if (forbidden(h, k, l)) test(vec3i{{h, k, l}});
  });
}

// The flags are filled by position in gates_of, so their order here and in its return statement
// must stay the same.
struct gates {
  bool g1, g2, g3, g4, g5, g6, g7;
};

gates gates_of(const space_group_type& spg) {
  const std::string& cs = spg.crystal_system;
  // Only the leading characters are compared, so padding or further text after the system name
  // does no harm, but the spelling and the capital letter must match exactly.
  const bool mono = substr1(cs, 1, 10) == "Monoclinic", tetra = substr1(cs, 1, 10) == "Tetragonal";
  const bool ortho = substr1(cs, 1, 12) == "Orthorhombic", cubic = substr1(cs, 1, 5) == "Cubic";
  // This flag follows the lattice letter and not the crystal system, so a trigonal group whose
  // symbol starts with a lower-case h passes as well. The last gate narrows it to Laue symbols
  // beginning with 6/m, which takes in 6/mmm too.
  const bool hexa = char_at(spg.lattice_symbol, 1) == 'h';
  return {mono || tetra || ortho || cubic, ortho || cubic,  mono || ortho || cubic, tetra || cubic, cubic,
          hexa, hexa && substr1(spg.laue_symbol, 1, 3) == "6/m"};
}

// The numbered line of condition n.
void found_line(report_sink& out, int n) {
  // n counts from 1 and the array from 0. The prefix takes 10 characters and the text 80, so a
  // line is at most 90 long. The texts must be filled before this runs.
  out.line("     #" + write_i(n, 2) + ": " + fixed(hkl_ref_conditions[static_cast<std::size_t>(n - 1)], ref_condition_length));
}

void heading(report_sink& out, std::string_view title, int underline) {
  out.free_line(" ");
  out.free_line(title);
  out.free_line(std::string(static_cast<std::size_t>(underline), '-'));
  out.free_line(" ");
}

void integral_section(const space_group_type& spg, report_sink& out) {
  // The heading is built only when there is somewhere to put it. The tests below run in either
  // case, and the sink drops whatever they would print.
  if (out.active()) heading(out, " >>> Integral reflections conditions for centred lattices:", 58);
  using test = bool (*)(int, int, int);
  // Each entry returns true for the reflections its condition forbids, in the order of conditions
  // 1 to 6. The fifth forbids mixed parity: (1,1,0) is forbidden, (1,1,1) and (2,0,2) are not. An
  // odd h+k, k+l or h+l always means mixed parity, so a face-centred group is reported under 1, 2
  // and 3 as well as 5.
  static constexpr test tests[6] = {
      [](int h, int k, int) { return odd(h + k); },
      [](int, int k, int l) { return odd(k + l); },
      [](int h, int, int l) { return odd(h + l); },
      [](int h, int k, int l) { return odd(h + k + l); },
      [](int h, int k, int l) { return !((!odd(h) && !odd(k) && !odd(l)) || (odd(h) && odd(k) && odd(l))); },
      [](int h, int k, int l) { return not_multiple(-h + k + l, 3); },
  };
  bool any = false;
  for (int n = 1; n <= 6; ++n) {
    // No gate applies to the centrings: all six are tried for every group, whatever its crystal
    // system.
    if (!lattice_holds(spg, tests[n - 1])) continue;
    any = true;
    found_line(out, n);
  }
  if (!any) out.free_line("     =====>>> no general reflection condition");
}

void glide_section(const space_group_type& spg, report_sink& out) {
  if (out.active()) heading(out, " >>> Zonal reflections conditions for glide planes:", 51);
  const gates g = gates_of(spg);
  using zone = vec3i (*)(int, int);
  using rule = bool (*)(int, int);
  // z turns the two free indices into a reflection of the zone and forbidden judges those same two
  // indices. The gate decides whether the row is tried at all.
  struct condition {
    int n;
    bool gate;
    zone z;
    rule forbidden;
  };
  const zone z0kl = [](int a, int b) { return vec3i{{0, a, b}}; };
  const zone zh0l = [](int a, int b) { return vec3i{{a, 0, b}}; };
  const zone zhk0 = [](int a, int b) { return vec3i{{a, b, 0}}; };
  const zone zhml = [](int a, int b) { return vec3i{{a, -a, b}}; };
  const zone zhhl = [](int a, int b) { return vec3i{{a, a, b}}; };
  // The four-index symbols of the texts lose their third index, which equals -(h+k). For (-2h h h
  // l) the stored triple is (-2a, a, b), since -(-2a + a) = a gives back the third index.
  const zone z2hl = [](int a, int b) { return vec3i{{-2 * a, a, b}}; };
  const zone zh2l = [](int a, int b) { return vec3i{{a, -2 * a, b}}; };
  const zone zhkk = [](int a, int b) { return vec3i{{a, b, b}}; };
  const zone zhkh = [](int a, int b) { return vec3i{{a, b, a}}; };
  const zone zhkm = [](int a, int b) { return vec3i{{a, b, -b}}; };
  const zone zmkh = [](int a, int b) { return vec3i{{-a, b, a}}; };
  const rule a_odd = [](int a, int) { return odd(a); };
  const rule b_odd = [](int, int b) { return odd(b); };
  const rule ab_odd = [](int a, int b) { return odd(a + b); };
  // An odd sum is never a multiple of 4, so whatever passes this rule also passes ab_odd on the
  // same zone. With a + b = 2, as in (0,1,1), only this rule forbids the reflection.
  const rule ab_4 = [](int a, int b) { return not_multiple(a + b, 4); };
  const rule a2b_4 = [](int a, int b) { return not_multiple(2 * a + b, 4); };
  // The doubled index is the one that occurs twice in the reflection. For (h k k) that is b:
  // (2,1,1) gives 2 + 2 = 4 and is allowed, whereas a2b_4 would give 5 and forbid it. For (h h l)
  // and (h k h) it is a, hence the separate rule.
  const rule ab2_4 = [](int a, int b) { return not_multiple(a + 2 * b, 4); };
  // Rows are tried and printed in this order, and the first number selects the text. Rows 25 to 27
  // have no gate and run for every group; 28, 32 and 36 repeat their zones and rules under a gate,
  // so a cubic group that satisfies one of a pair prints both.
  const condition conditions[] = {
      {7, g.g1, z0kl, a_odd},   {8, g.g1, z0kl, b_odd},   {9, g.g1, z0kl, ab_odd},  {10, g.g2, z0kl, ab_4},
      {11, g.g1, zh0l, a_odd},  {12, g.g1, zh0l, b_odd},  {13, g.g1, zh0l, ab_odd}, {14, g.g2, zh0l, ab_4},
      {15, g.g1, zhk0, a_odd},  {16, g.g1, zhk0, b_odd},  {17, g.g1, zhk0, ab_odd}, {18, g.g2, zhk0, ab_4},
      {19, g.g6, zhml, b_odd},  {20, g.g6, z0kl, b_odd},  {21, g.g6, zh0l, b_odd},  {22, g.g6, zhhl, b_odd},
      {23, g.g6, z2hl, b_odd},  {24, g.g6, zh2l, b_odd},  {25, true, zhhl, b_odd},  {26, true, zhkk, a_odd},
      {27, true, zhkh, b_odd},  {28, g.g4, zhhl, b_odd},  {29, g.g4, zhhl, a2b_4},  {30, g.g4, zhml, b_odd},
      {31, g.g4, zhml, a2b_4},  {32, g.g5, zhkk, a_odd},  {33, g.g5, zhkk, ab2_4},  {34, g.g5, zhkm, a_odd},
      {35, g.g5, zhkm, ab2_4},  {36, g.g5, zhkh, b_odd},  {37, g.g5, zhkh, a2b_4},  {38, g.g5, zmkh, b_odd},
      {39, g.g5, zmkh, a2b_4},
  };
  bool any = false;
  for (const auto& c : conditions) {
    // The gate comes first so that the 169 trial reflections are not generated for a row that does
    // not apply.
    if (!c.gate || !zone_holds(spg, c.z, c.forbidden)) continue;
    any = true;
    found_line(out, c.n);
  }
  if (!any) out.free_line("     =====>>> no zonal reflection condition");
}

void screw_section(const space_group_type& spg, report_sink& out) {
  if (out.active()) heading(out, " >>> Serial reflections conditions for screw axes:", 51);
  const gates g = gates_of(spg);
  using rule = bool (*)(int);
  const rule is_odd = [](int a) { return odd(a); };
  const rule not_4 = [](int a) { return not_multiple(a, 4); };
  const rule not_3 = [](int a) { return not_multiple(a, 3); };
  const rule not_6 = [](int a) { return not_multiple(a, 6); };
  struct condition {
    // Absences cannot tell some axes apart. A shift of l/4 and one of 3l/4 are both whole only
    // when l is a multiple of 4, so 41 and 43 forbid the same reflections and share one test.
    int first, last;  // both lines printed together when a pair holds
    bool gate;
    int axis;
    rule forbidden;
  };
  // A stronger rule brings the weaker ones with it: a row that obeys 4n also obeys 2n. A
  // tetragonal group with a 41 axis along c therefore prints 49, 50 and 51.
  const condition before_sixfold[] = {
      {40, 40, g.g1, 0, is_odd}, {41, 41, g.g5, 0, is_odd}, {42, 43, g.g5, 0, not_4},
      {44, 44, g.g1, 1, is_odd}, {45, 45, g.g5, 1, is_odd}, {46, 47, g.g5, 1, not_4},
      {48, 48, g.g3, 2, is_odd}, {49, 49, g.g4, 2, is_odd}, {50, 51, g.g4, 2, not_4},
      {52, 52, g.g6, 2, is_odd}, {53, 54, g.g6, 2, not_3},
  };
  bool any = false, threefold = false;
  for (const auto& c : before_sixfold) {
    if (!c.gate || !row_holds(spg, c.axis, c.forbidden)) continue;
    any = true;
    // The l=3n row is recognised by its first number, 53, so renumbering that row means changing
    // this comparison too. The result is kept because the sixfold lines below depend on it.
    if (c.first == 53) threefold = true;
    for (int n = c.first; n <= c.last; ++n) found_line(out, n);
  }
  // These lines come after the table so that the numbers print in rising order. With l=6n the 2n
  // and 3n rows hold as well, so such a group prints all of 52 to 58.
  if (g.g7) {
    // 62 and 64 have no test of their own: l = 3n on a six-fold axis.
    if (threefold) {
      found_line(out, 55);
      found_line(out, 56);
    }
    if (row_holds(spg, 2, not_6)) {
      any = true;
      found_line(out, 57);
      found_line(out, 58);
    }
  }
  if (!any) out.free_line("     =====>>> no serial reflection condition");
}

void ensure_texts() {
  // The flag is set here and not in init_ref_cond, so a direct call of that routine leaves it
  // false and the first search fills the same texts once more.
  if (hkl_ref_cond_ini) return;
  init_ref_cond();
  hkl_ref_cond_ini = true;
}

}  // namespace

void init_ref_cond() {
  // Padding every text to the fixed length keeps the entries at equal width, whatever the length
  // of the literal.
  for (int n = 0; n < ref_condition_count; ++n) hkl_ref_conditions[static_cast<std::size_t>(n)] = fixed(condition_texts[n], ref_condition_length);
}

// This and the two single-section routines after it go straight to their section without filling
// the texts, unlike the two searches below.
void integral_conditions(const space_group_type& spg, std::optional<int32_t> iunit) {
  report_sink out(iunit, nullptr);
  integral_section(spg, out);
}

void glide_planes_conditions(const space_group_type& spg, std::optional<int32_t> iunit) {
  report_sink out(iunit, nullptr);
  glide_section(spg, out);
}

void screw_axis_conditions(const space_group_type& spg, std::optional<int32_t> iunit) {
  report_sink out(iunit, nullptr);
  screw_section(spg, out);
}

void search_extinctions_iunit(const space_group_type& spg, int32_t iunit) {
  // The texts have to be ready before the first section runs, because found_line reads them while
  // the tests are in progress.
  ensure_texts();
  report_sink out(iunit, nullptr);
  integral_section(spg, out);
  glide_section(spg, out);
  screw_section(spg, out);
}

void search_extinctions_file(const space_group_type& spg, int32_t& nlines, std::vector<std::string>& lines) {
  // The caller's earlier lines are dropped first; the sink only appends, so they would otherwise
  // stay at the head of the report and be counted.
  lines.clear();
  ensure_texts();
  report_sink out(std::nullopt, &lines);
  integral_section(spg, out);
  glide_section(spg, out);
  screw_section(spg, out);
  // The count is taken after the last section, when nothing more is appended.
  nlines = static_cast<int32_t>(lines.size());
}

}  // namespace vorx
