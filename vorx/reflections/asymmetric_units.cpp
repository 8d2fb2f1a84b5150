// vorx/reflections/asymmetric_units.cpp: the asymmetric unit of reciprocal
// space for each Laue class, the mapping of a reflection onto it, the
// unique-reflection generators and the one-line description of the unit.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/reflections_utilities_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

using namespace refl_detail;

// Assigns a space group to a region of reciprocal space and uses the inequalities of that region
// to pick one index triple from each set of equivalents. The class comes from the group's number
// or, lacking one, from its Laue text. The mapping functions test a triple and its negative
// against the region, while the generators walk a box of indices and keep what falls inside. The
// hkl_uni_ routines share one working list, which can be sorted by s before it is copied into the
// caller's storage.
enum class asu_class : unsigned char {
  none,
  triclinic,
  mono_a,
  mono_b,
  mono_c,
  orthorhombic,
  tetra_4m,
  tetra_4mmm,
  trig_3,
  trig_31m,
  trig_3m,
  hexa_6m,
  hexa_6mmm,
  cubic_m3,
  cubic_m3m,
};

// Tells whether v is the chosen member of its set of equivalents. Some regions, such as the
// orthorhombic one, also accept (0,0,0), so a caller that must leave out the origin has to do so
// itself.
bool in_region(asu_class c, const vec3i& v) {
  const int h = v[0], k = v[1], l = v[2];
  switch (c) {
    case asu_class::none:
      return false;
    case asu_class::triclinic:
      // The sign is settled by l, then by h, then by k, so exactly one of v and -v passes unless v
      // is zero: (2,-1,0) is in, (-2,1,0) is out.
      return l > 0 || (l == 0 && h > 0) || (l == 0 && h == 0 && k > 0);
    case asu_class::mono_b:
      return k >= 0 && (l > 0 || (l == 0 && h >= 0));
    case asu_class::mono_c:
      return l >= 0 && (k > 0 || (k == 0 && h >= 0));
    case asu_class::mono_a:
      // The 2-fold along a pairs (h,k,l) with (h,-k,-l) and the mirror
      // (h,k,l) with (-h,k,l): h >= 0 picks the side of the mirror, l the
      // member of the pair, k the member on the axis row of l = 0.
      return h >= 0 && (l > 0 || (l == 0 && k >= 0));
    case asu_class::orthorhombic:
      return h >= 0 && k >= 0 && l >= 0;
    case asu_class::tetra_4m:
    case asu_class::hexa_6m:
      // The row k = 0 is left out because the axis carries (h,0,l) onto (0,h,l), which is already
      // inside: (3,0,1) is represented by (0,3,1). Reflections on the axis itself have h = k = 0
      // and need their own term.
      return (l >= 0 && h >= 0 && k > 0) || (h == 0 && k == 0 && l > 0);
    case asu_class::tetra_4mmm:
    case asu_class::hexa_6mmm:
      return l >= 0 && k >= 0 && k <= h;
    case asu_class::trig_3:
      // For l > 0 the three-fold leaves a sector of 120 degrees. In the layer l = 0 the inversion
      // halves it, so h > 0, k >= 0 is enough: (2,-1,0) turns into (-1,-1,0), whose negative
      // (1,1,0) is the one kept.
      return (l > 0 && h >= 0 && h + k > 0) || (h == 0 && k == 0 && l > 0) || (l == 0 && h > 0 && k >= 0);
    case asu_class::trig_31m:
      // Here l and -l are different reflections as long as k > 0, so both signs are accepted. On k
      // = 0 the class makes them equivalent, so (2,0,1) is kept and (2,0,-1) is not.
      return k >= 0 && k <= h && (k > 0 || l >= 0);
    case asu_class::trig_3m:
      // -3m1 on (h, k, i = -h-k, l): the three-fold permutes h, k, i
      // cyclically, the 2-folds swap two of them and reverse l, -1 reverses
      // everything. A class has one image with h, k >= 0 >= i for each
      // order of h and k, and the two orders carry opposite l: l > 0 picks
      // one, h >= k settles l = 0.
      return h >= 0 && k >= 0 && l >= 0 && (l > 0 || h >= k);
    case asu_class::cubic_m3:
      // The three-fold permutes the indices cyclically, and the region takes the order that ends
      // in the smallest one. The strict h > l breaks ties: of (2,1,1), (1,2,1) and (1,1,2) only
      // the first passes. Three equal indices need the second term.
      return l >= 0 && ((h > l && k >= l) || (h == k && k == l));
    case asu_class::cubic_m3m:
      return h >= k && k >= l && l >= 0;
  }
  return false;
}

// Tries just h and -h, no rotation of the group. A zero result means that neither lies in the
// region: (1,-2,3) in the orthorhombic class gives (0,0,0), although a rotation would bring it in.
// get_hequiv_asu supplies the rotations.
vec3i map_to_region(asu_class c, const vec3i& h) {
  if (in_region(c, h)) return h;
  if (in_region(c, -h)) return -h;
  return {};
}

// Left-adjusted and lower-cased, trailing blanks dropped.
std::string normalised(std::string_view text) { return l_case(trim_both(text)); }

// Reads the unique axis from the first letter of the setting text, after a leading minus sign if
// there is one, so "-c1" gives c. Anything other than a or c counts as b.
asu_class monoclinic_axis(const space_group_type& spg) {
  const std::string code(trim_both(spg.table_setting));
  char axis = char_at(code, 1);
  if (axis == '-') axis = char_at(code, 2);
  if (axis == 'a') return asu_class::mono_a;
  if (axis == 'c') return asu_class::mono_c;
  return asu_class::mono_b;
}

// The trigonal groups from 149 to 167 are not in runs by class, so they are listed one by one; the
// ranges around them are contiguous. A number that matches nothing gives none.
asu_class class_of_number(const space_group_type& spg) {
  const int n = spg.number;
  if (n == 1 || n == 2) return asu_class::triclinic;
  if (n >= 3 && n <= 15) return monoclinic_axis(spg);
  if (n >= 16 && n <= 74) return asu_class::orthorhombic;
  if (n >= 75 && n <= 88) return asu_class::tetra_4m;
  if (n >= 89 && n <= 142) return asu_class::tetra_4mmm;
  if (n >= 143 && n <= 148) return asu_class::trig_3;
  switch (n) {
    case 149: case 151: case 153: case 157: case 159: case 162: case 163:
      return asu_class::trig_31m;
    case 150: case 152: case 154: case 155: case 156: case 158: case 160: case 161: case 164: case 165:
    case 166: case 167:
      return asu_class::trig_3m;
    default:
      break;
  }
  if (n >= 168 && n <= 176) return asu_class::hexa_6m;
  if (n >= 177 && n <= 194) return asu_class::hexa_6mmm;
  if (n >= 195 && n <= 206) return asu_class::cubic_m3;
  if (n >= 207 && n <= 230) return asu_class::cubic_m3m;
  return asu_class::none;
}

// A group without a tabulated number goes by its Laue class text, compared
// over five characters; the report also knows "-31m".
asu_class class_of_laue(std::string_view laue, bool with_31m) {
  struct entry { const char* text; asu_class c; };
  static constexpr entry table[] = {
      {"-1", asu_class::triclinic},  {"2/m", asu_class::mono_b},     {"mmm", asu_class::orthorhombic},
      {"4/m", asu_class::tetra_4m},  {"4/mmm", asu_class::tetra_4mmm}, {"-3", asu_class::trig_3},
      {"-3m", asu_class::trig_3m},   {"6/m", asu_class::hexa_6m},    {"6/mmm", asu_class::hexa_6mmm},
      {"m-3", asu_class::cubic_m3},  {"m-3m", asu_class::cubic_m3m},
  };
  // Cutting or padding to five characters gives the text the same width for each comparison with
  // the table.
  const std::string five = fixed(laue, 5);
  for (const auto& e : table)
    if (text_equal(five, e.text)) return e.c;
  if (with_31m && text_equal(five, "-31m")) return asu_class::trig_31m;
  return asu_class::none;
}

bool numbered(const space_group_type& spg) { return spg.number >= 1 && spg.number <= 231; }

asu_class classify(const space_group_type& spg) {
  return numbered(spg) ? class_of_number(spg) : class_of_laue(spg.laue_symbol, false);
}

// Lower limits of the loops, by the group's number; the upper limits are m.
vec3i loop_lows(const space_group_type& spg, const vec3i& m, bool friedel, bool unique_routine) {
  // The box only has to contain the region, as in_region makes the final choice; a lower limit set
  // too high would silently lose reflections. A group without a number gets full ranges of h and k
  // with l from 0. That suffices because classify never gives trig_31m for such a group, the class
  // that also needs negative l.
  const int n = spg.number;
  if (n == 1) return {{-m[0], -m[1], friedel || !unique_routine ? 0 : -m[2]}};
  if (n < 1 || n > 230 || n == 2) return {{-m[0], -m[1], 0}};
  if (n >= 3 && n <= 15) return monoclinic_axis(spg) == asu_class::mono_a ? vec3i{{0, -m[1], 0}} : vec3i{{-m[0], 0, 0}};
  if (n >= 143 && n <= 148) return {{0, -m[1], 0}};
  if (class_of_number(spg) == asu_class::trig_31m) return {{0, 0, -m[2]}};
  return {};
}

struct shell {
  float smin, smax;
};

// With code r the two values are spacings d and become s = 1/(2d): 10 and 1 give the shell 0.05 to
// 0.5. In both cases the values may come in either order.
shell shell_of(float value1, float value2, std::string_view code) {
  if (char_at(code, 1) == 'r' || char_at(code, 1) == 'R') {
    return {1.0f / (2.0f * std::max(value1, value2)), 1.0f / (2.0f * std::min(value1, value2))};
  }
  return {std::min(value1, value2), std::max(value1, value2)};
}

// The one loop of the unique generators. With mates (the hkl_uni_ routines
// without Friedel's law) each member h of the region is followed by -h when
// the group does not make the two equivalent; candidates whose sign the
// region rejects are never kept themselves, so each class of equivalents
// comes out once. accept(h, mult, s) returns false when full.
template <class Accept>
bool generate_unique(const cell_type& cell, const space_group_type& spg, bool friedel, shell sh, bool unique_routine,
                     Accept&& accept) {
  const asu_class c = classify(spg);
  // An unknown class or an empty shell is a complete result with no reflections, hence true. The
  // negated comparison also turns away limits that are not numbers.
  if (c == asu_class::none || !(sh.smax >= sh.smin)) return true;
  const vec3i m = index_limits(cell, sh.smax);
  const vec3i lo = loop_lows(spg, m, friedel, unique_routine);
  const bool mates = unique_routine && !friedel;
  const absence_operators absences(spg, centring_layout(spg));
  vec3i h;
  for (h[0] = lo[0]; h[0] <= m[0]; ++h[0]) {
    for (h[1] = lo[1]; h[1] <= m[1]; ++h[1]) {
      for (h[2] = lo[2]; h[2] <= m[2]; ++h[2]) {
        // The origin is no reflection, yet several regions accept it, so it has to be skipped
        // here.
        if (h[0] == 0 && h[1] == 0 && h[2] == 0) continue;
        const float s = sin_theta_over_lambda(h, cell.GR);
        if (s > sh.smax || s < sh.smin) continue;
        if (absences.absent(h)) continue;
        if (!in_region(c, h)) continue;
        if (!accept(h, multiplicity(h, spg, friedel), s)) return false;
        // The mate goes through accept on its own, so a full store can keep h and lose -h. In a
        // group with an inversion centre the two are equivalent and no mate is added.
        if (mates && !hkl_equivi(h, -h, spg, false)) {
          if (!accept(-h, multiplicity(-h, spg, friedel), s)) return false;
        }
      }
    }
  }
  return true;
}

// Working records of the hkl_uni_ routines, ordered by s unless asked not to.
std::vector<reflect_type> unique_records(const cell_type& cell, const space_group_type& spg, bool friedel, float value1,
                                         float value2, std::string_view code, std::size_t capacity, bool no_order,
                                         bool* complete) {
  // Collects at most capacity records, then sorts them. The cut therefore comes in loop order,
  // before sorting: an incomplete list holds the first reflections of the loop, not those of
  // lowest s.
  if (complete) *complete = true;
  std::vector<reflect_type> work;
  // The reservation is capped at 65536 records so that a very large capacity does not claim its
  // memory at once; the vector still grows beyond that when needed.
  work.reserve(std::min<std::size_t>(capacity, 1u << 16));
  const bool done = generate_unique(cell, spg, friedel, shell_of(value1, value2, code), true,
                                    [&](const vec3i& h, int32_t mult, float s) {
                                      // Refusing only when one more reflection turns up means that
                                      // a store filled exactly still counts as complete.
                                      if (work.size() >= capacity) return false;
                                      work.push_back({h, mult, s, 0});
                                      return true;
                                    });
  if (!done && complete) *complete = false;
  if (no_order || work.size() < 2) return work;
  std::vector<float> s(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) s[i] = work[i].s;
  std::vector<int32_t> order(work.size());
  sort_r(s, static_cast<int>(s.size()), order);
  // A failed sort leaves the records in loop order rather than mixed up.
  if (err_mathgen) return work;
  std::vector<reflect_type> sorted(work.size());
  // The order from sort_r counts from 1, so an entry of 3 takes work[2].
  for (std::size_t i = 0; i < work.size(); ++i) sorted[i] = work[static_cast<std::size_t>(order[i] - 1)];
  return sorted;
}

// Wording for the report of write_asu only. The selection itself is made by in_region, so a change
// to a region has to be made in both places.
std::string_view condition_text(asu_class c) {
  switch (c) {
    case asu_class::none: return "";
    case asu_class::triclinic: return "hkl: l >=0    hk0: h >=0    0k0: k >=0";
    case asu_class::mono_b: return "hkl: k >=0, l >=0   hk0: h >=0";
    case asu_class::mono_c: return "hkl: k >=0, l >=0   h0l: h >=0";
    case asu_class::mono_a: return "hkl: h >=0, l >=0   hk0: k >=0";
    case asu_class::orthorhombic: return "hkl: h >=0, k >=0, l >=0";
    case asu_class::tetra_4m: return "hkl: h >=0, l >=0 with k >=0 if h =0 and k >0 if h >0";
    case asu_class::tetra_4mmm: return "hkl: h >=0, k >=0, l >=0 and h >=k";
    case asu_class::trig_3: return "hkl: h+k>0, l>0    hk0: h>0, k>=0";
    case asu_class::trig_31m: return "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0";
    case asu_class::trig_3m: return "hkl: h >=0, k >=0, l >=0   hk0: h >=k";
    case asu_class::hexa_6m: return "hkl: h > 0, k > 0, l >=0   and  0kl: k >=0, l >=0 ";
    case asu_class::hexa_6mmm: return "hkl: h >=0, k >=0, l >=0 with h >=k";
    case asu_class::cubic_m3: return "hkl: h > l, k > l, l >=0  and   hkk: k >=0, h >=k";
    case asu_class::cubic_m3m: return "hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l";
  }
  return "";
}

}  // namespace

vec3i asu_hkl(const vec3i& h, const space_group_type& spg) { return map_to_region(classify(spg), h); }

vec3i asu_hkl_triclinic(const vec3i& h) { return map_to_region(asu_class::triclinic, h); }

// A missing or blank axis means b, and only the first letter counts, in either case. Any other
// letter gives (0,0,0), the same result as for a triple that h and -h cannot bring into the
// region.
vec3i asu_hkl_monoclinic(const vec3i& h, std::optional<std::string_view> axis) {
  const std::string a = axis ? normalised(*axis) : std::string();
  switch (a.empty() ? 'b' : a[0]) {
    case 'a': return map_to_region(asu_class::mono_a, h);
    case 'b': return map_to_region(asu_class::mono_b, h);
    case 'c': return map_to_region(asu_class::mono_c, h);
    default: return {};
  }
}

vec3i asu_hkl_orthorhombic(const vec3i& h) { return map_to_region(asu_class::orthorhombic, h); }

vec3i asu_hkl_tetragonal(const vec3i& h, std::string_view laue) {
  const std::string t = normalised(laue);
  if (t == "4/m") return map_to_region(asu_class::tetra_4m, h);
  if (t == "4/mmm") return map_to_region(asu_class::tetra_4mmm, h);
  return {};
}

// The text has to match in full after trimming and lower-casing. An unknown class gives (0,0,0),
// which the caller cannot tell from a triple outside the region.
vec3i asu_hkl_trigonal(const vec3i& h, std::string_view laue) {
  const std::string t = normalised(laue);
  if (t == "-3") return map_to_region(asu_class::trig_3, h);
  if (t == "-3m") return map_to_region(asu_class::trig_3m, h);
  if (t == "-31m") return map_to_region(asu_class::trig_31m, h);
  return {};
}

vec3i asu_hkl_hexagonal(const vec3i& h, std::string_view laue) {
  const std::string t = normalised(laue);
  if (t == "6/m") return map_to_region(asu_class::hexa_6m, h);
  if (t == "6/mmm") return map_to_region(asu_class::hexa_6mmm, h);
  return {};
}

vec3i asu_hkl_cubic(const vec3i& h, std::string_view laue) {
  const std::string t = normalised(laue);
  if (t == "m-3") return map_to_region(asu_class::cubic_m3, h);
  if (t == "m-3m") return map_to_region(asu_class::cubic_m3m, h);
  return {};
}

// Applies the operators in turn and returns the first image that lies in the region, itself or by
// its negative. With a 2-fold along b, (1,-2,3) becomes (-1,-2,-3), whose negative (1,2,3) is in
// the orthorhombic unit. When nothing fits, h comes back unchanged; this also covers the origin
// and a group of unknown class.
vec3i get_hequiv_asu(const vec3i& h, const space_group_type& spg) {
  const asu_class c = classify(spg);
  const int n = reduced_count(spg);
  for (int i = 0; i < n; ++i) {
    const vec3i kk = map_to_region(c, hr(h, spg.operators[static_cast<std::size_t>(i)].rotation));
    if (kk != vec3i{}) return kk;
  }
  return h;
}

// Fills reflex in loop order, h slowest and l fastest, and adds no Friedel mates; friedel reaches
// only the multiplicity here. It stops without notice when the span is full, so num_ref equal to
// its size may mean a cut list.
void hkl_gen(const cell_type& cell, const space_group_type& spg, bool friedel, float value1, float value2,
             int32_t& num_ref, std::span<reflect_type> reflex) {
  std::fill(reflex.begin(), reflex.end(), reflect_type{});
  num_ref = 0;
  generate_unique(cell, spg, friedel, shell_of(value1, value2, ""), false, [&](const vec3i& h, int32_t mult, float s) {
    if (static_cast<std::size_t>(num_ref) >= reflex.size()) return false;
    reflex[static_cast<std::size_t>(num_ref++)] = {h, mult, s, 0};
    return true;
  });
}

void hkl_uni_reflect(const cell_type& cell, const space_group_type& spg, bool friedel, float value1, float value2,
                     std::string_view code, int32_t& num_ref, std::span<reflect_type> reflex, bool no_order,
                     bool* complete) {
  std::fill(reflex.begin(), reflex.end(), reflect_type{});
  // The size of the span is the capacity, so the copy below cannot run past its end.
  const auto work = unique_records(cell, spg, friedel, value1, value2, code, reflex.size(), no_order, complete);
  std::copy(work.begin(), work.end(), reflex.begin());
  num_ref = static_cast<int32_t>(work.size());
}

void hkl_uni_reflection(const cell_type& cell, const space_group_type& spg, bool friedel, float value1,
                        float value2, std::string_view code, int32_t& num_ref, std::span<reflection_type> reflex,
                        bool no_order, bool* complete) {
  const auto work = unique_records(cell, spg, friedel, value1, value2, code, reflex.size(), no_order, complete);
  // Only h, mult and s are written. The other fields, and the entries from num_ref on, keep what
  // the caller had in them.
  for (std::size_t i = 0; i < work.size(); ++i) {
    reflex[i].h = work[i].h;
    reflex[i].mult = work[i].mult;
    reflex[i].s = work[i].s;
  }
  num_ref = static_cast<int32_t>(work.size());
}

void hkl_uni_refllist(const cell_type& cell, const space_group_type& spg, bool friedel, float value1, float value2,
                      std::string_view code, int32_t maxref, reflection_list_type& list, bool no_order,
                      bool* complete) {
  init_reflist(list);
  // A zero or negative maxref becomes a capacity of 0: the list stays empty, and complete turns
  // false if the shell holds any reflection.
  const std::size_t capacity = maxref > 0 ? static_cast<std::size_t>(maxref) : 0;
  const auto work = unique_records(cell, spg, friedel, value1, value2, code, capacity, no_order, complete);
  list.ref.resize(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    list.ref[i].h = work[i].h;
    list.ref[i].mult = work[i].mult;
    list.ref[i].s = work[i].s;
  }
  list.nref = static_cast<int32_t>(work.size());
}

void write_asu(const space_group_type& spg, std::optional<int32_t> unit) {
  asu_class c;
  if (numbered(spg)) {
    c = class_of_number(spg);
  } else {
    // Unlike classify, the report accepts "-31m" from the Laue text. A text that is not in the
    // table raises the error and writes nothing.
    c = class_of_laue(spg.laue_symbol, true);
    if (c == asu_class::none) {
      raise_error(err_refl, err_refl_mess, " SpaceGroup Laue Wrong");
      return;
    }
  }
  const std::string line = " [" + fixed(spg.laue_symbol, 5) + "]  " + fixed(condition_text(c), 110);
  put_line(unit, " => Reciprocal Asymmetric Unit ");
  put_line(unit, "   " + line);
}

}  // namespace vorx
