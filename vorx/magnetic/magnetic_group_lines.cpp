// vorx/magnetic/magnetic_group_lines.cpp: a magnetic space group from a
// block of keyword (KXL) or PCR lines: a SHUBNIKOV line or a database
// reference, both built from the database, or the explicit list of
// operators with centring and anti-centring vectors that a PCR file holds.
#include <array>
#include <cmath>
#include <vector>

#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Callers return right after this call, so nothing here relies on raise_error leaving the function
// by itself.
[[gnu::cold]] void form_fail(std::string_view why) { raise_error(err_form, err_form_mess, why); }

std::string left(std::string_view s) { return std::string(trim_right(trim_both(s))); }

bool contains(std::string_view s, std::string_view key) { return s.find(key) != std::string_view::npos; }

// A text without a blank comes back whole, because find then gives npos; a blank text gives an
// empty word.
std::string first_word(std::string_view s) {
  const std::string l = left(s);
  return l.substr(0, l.find(' '));
}

// Holds a view of the caller's lines, not a copy, so the array must outlive it. The range is
// clamped to the array, and a range with last below first simply makes the loops over it run zero
// times. at() is bounded by the array and not by last(), so callers that must stay inside the
// block compare with last() themselves.
class block_lines {
 public:
  block_lines(std::span<const std::string> lines, int32_t first, int32_t last)
      : lines_(lines), first_(std::max(first, 1)), last_(std::min<int32_t>(last, static_cast<int32_t>(lines.size()))) {}
  // Line n (from 1), left-adjusted; blank outside the array.
  std::string at(int32_t n) const {
    if (n < 1 || n > static_cast<int32_t>(lines_.size())) return {};
    return left(lines_[static_cast<std::size_t>(n - 1)]);
  }
  int32_t first() const { return first_; }
  int32_t last() const { return last_; }

 private:
  std::span<const std::string> lines_;
  int32_t first_, last_;
};

// Uses the first line of the block that holds the keyword, in either case and at any place on the
// line. Positions are found in the lower-case copy but the text is cut from the original line,
// since the case of letters matters in a group symbol.
void kxl_form(const block_lines& b, magnetic_space_group_type& group, std::optional<std::string_view> notation) {
  for (int32_t k = b.first(); k <= b.last(); ++k) {
    const std::string line = b.at(k);
    const std::string low = l_case(line);
    const std::size_t u = low.find("shubnikov");
    if (u == std::string::npos) continue;
    const std::size_t s = low.find("setting:");
    std::string symbol, setting = "a,b,c;0,0,0";
    // The keyword has 9 letters. For "SHUBNIKOV P_C2 setting:" u is 0 and s is 15, so the 6
    // characters from index 9 are " P_C2 ", which left() trims.
    if (s != std::string::npos && s > u + 9) symbol = left(line.substr(u + 9, s - u - 9));
    const std::size_t e = line.find('!');
    // The setting is what stands between "setting:" (8 characters) and the "!"; unless both marks
    // are found in that order the identity setting stays.
    if (s != std::string::npos && e != std::string::npos && e > s + 8) setting = line.substr(s + 8, e - s - 8);
    magnetic_group_request request;
    request.inverse_setting = true;
    // The flag ends up as the group's mxmymz_notation and so decides how the moment texts are
    // written.
    if (notation && contains(*notation, "mx")) request.mcif_flag = true;
    set_magnetic_space_group(symbol, setting, group, request);
    return;
  }
  form_fail(" Error reading the keyword SHUBNIKOV: the keyword is not found! ");
}

// Characters from the 1-based column `from` up to the one before "<--" (or
// the end of the line).
std::string up_to_arrow(const std::string& line, std::size_t from) {
  const std::size_t a = line.find("<--");
  const std::size_t end = a == std::string::npos ? line.size() : a;
  return from - 1 < end ? line.substr(from - 1, end - (from - 1)) : std::string();
}

// Lines are taken by position: the symbol first, the transformation second, then optionally the
// parent group and the transformation from it. The first two are required; the group itself is
// then built by set_magnetic_space_group.
void database_form(const block_lines& b, magnetic_space_group_type& group) {
  const std::string l1 = b.at(b.first());
  if (!contains(l1, "Magnetic Space")) {
    form_fail(" The Magnetic Space Group symbol is not provided in the PCR/KXL file! ");
    return;
  }
  const std::string symbol = first_word(l1);
  const std::string l2 = b.first() + 1 <= b.last() ? b.at(b.first() + 1) : std::string();
  static constexpr std::string_view to_standard = "Transform to standard:";
  // Lines from at() are left-adjusted, so rfind from position 0 asks whether the key opens the
  // line.
  if (l2.rfind(to_standard, 0) != 0) {
    form_fail(" The transformation to standard is needed even if it is: a,b,c;0,0,0 ");
    return;
  }
  // The key has 22 characters, so its value starts in column 23. With an arrow the value may
  // contain blanks; without one it ends at the first blank, which keeps trailing remarks out.
  const std::string setting =
      contains(l2, "<--") ? up_to_arrow(l2, 23) : first_word(l2.substr(to_standard.size()));
  std::string parent;
  if (b.first() + 2 <= b.last()) {
    const std::string l3 = b.at(b.first() + 2);
    static constexpr std::string_view pkey = "Parent space group:", ikey = "IT_number:";
    const std::size_t p = l3.find(pkey), i = l3.find(ikey);
    if (p != std::string::npos && i != std::string::npos && i > p) {
      // The parent is passed on as one text, "symbol number transformation", which is split again
      // at its blanks, so the symbol must not contain any. The + 1 turns the 0-based index after
      // the key into a 1-based column.
      parent = left(l3.substr(p + pkey.size(), i - p - pkey.size())) + " " + up_to_arrow(l3, i + ikey.size() + 1);
    }
  }
  if (b.first() + 3 <= b.last()) {
    const std::string l4 = b.at(b.first() + 3);
    if (contains(l4, "Transform from Parent:")) parent = std::string(trim_right(parent)) + "  " + up_to_arrow(l4, 23);
  }
  magnetic_group_request request;
  request.inverse_setting = true;
  // Left unset when nothing was found, so that the parent is derived from the labels of the
  // database entry instead.
  if (!trim_both(parent).empty()) request.parent = parent;
  set_magnetic_space_group(symbol, setting, group, request);
}

// The text after a key on a line, left-adjusted.
std::string after(const std::string& line, std::string_view key) {
  return left(line.substr(line.find(key) + key.size()));
}

bool read_vector(const std::string& line, vec3f& v) {
  return read_list(line, {v[0], v[1], v[2]}) == read_ok;
}

// Reads in file order: the header up to the counts, the centring and anti-centring vectors, then
// nsym operators, which are finally expanded to the full group. On an error it returns at once and
// the group keeps what was filled so far, so the error state has to be checked before the group is
// used.
void pcr_form(const block_lines& b, magnetic_space_group_type& group, std::optional<std::string_view> notation) {
  const std::string l1 = b.at(b.first());
  const std::size_t p = l1.find("Magnetic Space");
  if (p == std::string::npos) {
    form_fail(" The Magnetic Space Group symbol is not provided in the PCR file! ");
    return;
  }
  const std::size_t q = l1.find("number:");
  if (q != std::string::npos && q < p) {
    group.bns_symbol = cut(l1.substr(0, q), 34);
    // In "P_C2 number: 3.6 <--Magnetic Space" q is 5 and p is 20. Column q + 8 = 13 is the first
    // after the key and column p - 3 = 17 the last before the arrow, which leaves "3.6".
    group.bns_number = left(substr1(l1, q + 8, p - 3));  // between the key and "<--"
  } else {
    group.bns_symbol = cut(l1.substr(0, p), 34);
  }

  int32_t nsym = 0, cen = 0, nclat = 0, nant = 0;
  int32_t next = b.last() + 1;
  for (int32_t k = b.first() + 1; k <= b.last(); ++k) {
    const std::string line = b.at(k);
    if (contains(line, "Transform to standard:")) {
      group.transform_to_standard = cut(after(line, "Transform to standard:"), transform_text_length);
    } else if (contains(line, "Parent Space Group:")) {
      if (contains(line, "IT_number:")) {
        const std::size_t a = line.find("Parent Space Group:") + 19, i = line.find("IT_number:");
        group.parent_symbol = i > a ? cut(left(line.substr(a, i - a)), 20) : std::string();
        int32_t number = 0;
        // An unreadable number is not an error; the parent number is then 0.
        group.parent_number = read_list(line.substr(i + 10), {number}) == read_ok ? number : 0;
      } else {
        group.parent_symbol = cut(after(line, "Parent Space Group:"), 20);
      }
    } else if (contains(line, "Transform from Parent:")) {
      group.transform_from_parent = cut(after(line, "Transform from Parent:"), transform_text_length);
    } else if (contains(line, "N_Clat")) {
      // The four counts stand on the line below the heading: operators, centring code, centring
      // vectors and anti-centring vectors. Negative counts are refused because they size the
      // arrays below.
      if (read_list(b.at(k + 1), {nsym, cen, nclat, nant}) != read_ok || nsym < 0 || nclat < 0 || nant < 0) {
        form_fail(" Error reading the numbers of operators and centring vectors in line: " + b.at(k + 1));
        return;
      }
      // Two lines on, past the heading and its numbers; the vector lists and operators are looked
      // for from here.
      next = k + 2;
      break;
    }
  }
  if (b.last() < b.first() + 1 || nsym == 0) {
    form_fail(" The number of symmetry operators is not provided in the PCR file! ");
    return;
  }
  if (cen > 2) {
    // Only a centre at the origin (2) doubles the listed operators.
    form_fail(" The centring code of the magnetic operators should be 0, 1 or 2 in the PCR file! ");
    return;
  }

  group.anticentring_count = 0;
  // The zero vector takes slot 0 and is not listed in the file, hence one more than nclat.
  group.centring_count = nclat + 1;
  group.centring_vectors.assign(static_cast<std::size_t>(nclat + 1), vec3f{});
  if (nant > 0) {
    group.anticentring_vectors.assign(static_cast<std::size_t>(nant), vec3f{});
    group.anticentring_count = nant;
    group.group_type = 4;
  }
  group.centred = cen > 0 ? cen : 1;
  group.reduced_op_count = nsym;
  // Must equal the number of operators stored by the end, as the arrays are sized from it. With
  // nsym 4, cen 2, nclat 1 and nant 2 it is (2 + 2) * 2 * 4 = 32.
  group.multiplicity = (group.anticentring_count + group.centring_count) * group.centred * nsym;

  // Finds the heading at or after next, reads count vectors from the lines directly below it into
  // dst starting at from, and moves next past them. Lines between next and the heading are
  // skipped.
  auto read_vectors = [&](std::string_view key, std::string_view missing, std::vector<vec3f>& dst, std::size_t from,
                          int32_t count) {
    int32_t k = next;
    while (k <= b.last() && !contains(b.at(k), key)) ++k;
    if (k > b.last()) {
      form_fail(missing);
      return false;
    }
    for (int32_t v = 0; v < count; ++v) {
      ++k;
      if (k > b.last() || !read_vector(b.at(k), dst[from + static_cast<std::size_t>(v)])) {
        form_fail(" Error reading a centring vector in line: " + b.at(k));
        return false;
      }
    }
    next = k + 1;
    return true;
  };
  // This list has to come before the anti-centring one: "Anti-Centring vectors" also contains this
  // key, so the search would stop at the wrong heading. Reading starts at slot 1 to keep the zero
  // vector.
  if (nclat > 0 && !read_vectors("Centring vectors", " 'Centring vectors' line is not provided in the PCR file! ",
                                 group.centring_vectors, 1, nclat))
    return;
  if (nant > 0 && !read_vectors("Anti-Centring vectors",
                                " 'Anti-Centring vectors' line is not provided in the PCR file! ",
                                group.anticentring_vectors, 0, nant))
    return;

  const auto total = static_cast<std::size_t>(group.multiplicity);
  // The four arrays run in parallel, one index for one operator. They get their final size here,
  // so the references taken below stay valid while the later slots are filled.
  group.operators.assign(total, {});
  group.magnetic_operators.assign(total, {});
  group.operator_texts.assign(total, {});
  group.moment_texts.assign(total, {});

  // The first operator line fixes the layout and the notation of all.
  auto cut_comment = [](std::string line) {
    // A "!" in the first position is kept, so a pure comment line can still be recognised as one.
    const std::size_t e = line.find('!');
    if (e != std::string::npos && e > 0) line.resize(e);
    return line;
  };
  int32_t k = next;
  while (k <= b.last() && b.at(k).rfind('!', 0) == 0) ++k;
  const std::string first_op = cut_comment(b.at(k));
  std::array<std::string, 10> words;
  int32_t w = 0;
  getword(first_op, words, w, 40);
  // The count includes the leading label. Two words are a label and "x,y,z,+1"; three are label,
  // operator and moment; four add the time inversion as a word of its own.
  if (w < 2 || w > 4) {
    form_fail(" Error in Shubnikov operator: " + std::string(trim_right(first_op)));
    return;
  }
  enum class moments { derived, uvw, mxmymz };
  moments kind = moments::derived;
  // Without either set of letters the moment part is computed from the rotation and the time
  // inversion.
  if (contains(first_op, "u") || contains(first_op, "U"))
    kind = moments::uvw;
  else if (contains(first_op, "mx") || contains(first_op, "MX"))
    kind = moments::mxmymz;

  int32_t j = 0;
  for (; k <= b.last(); ++k) {
    const std::string raw = b.at(k);
    if (raw.rfind('!', 0) == 0) continue;
    std::string rest = cut_comment(raw);
    const std::size_t blank = rest.find(' ');
    // Drops the leading label; its value is not used, and operators are numbered by their order in
    // the block.
    rest = blank == std::string::npos ? std::string() : left(rest.substr(blank));
    // Lines after the announced number are ignored. j is then nsym + 1, which still passes the
    // check for missing operators.
    if (++j > nsym) break;
    const auto u = static_cast<std::size_t>(j - 1);
    std::array<std::string, 10> part;
    int32_t np = 0;
    getword(rest, part, np, 40);
    std::string tr_text;
    if (w == 2) {
      // The last comma parts the time inversion from the operator: "x,-y,z,-1" gives "x,-y,z" and
      // "-1".
      const std::size_t comma = part[0].rfind(',');
      group.operator_texts[u] = part[0].substr(0, comma == std::string::npos ? 0 : comma);
      tr_text = comma == std::string::npos ? std::string() : part[0].substr(comma + 1);
    } else {
      group.operator_texts[u] = part[0];
      group.moment_texts[u] = part[1];
      if (w == 4) tr_text = part[2];
    }
    float tr = 1.0f;
    // With three words there is no value to read and tr stays 1. Where moments are given
    // explicitly the value must be readable, but the stored sign comes from the two matrices
    // further down.
    if (w != 3 && read_list(tr_text, {tr}) != read_ok) {
      form_fail(" Error reading the time inversion in line: " + std::string(trim_right(raw)));
      return;
    }
    auto& op = group.operators[u];
    auto& mop = group.magnetic_operators[u];
    read_xsym(group.operator_texts[u], 1, op.rotation, &op.translation);
    int ti = 0;
    if (kind == moments::derived) {
      // A moment is an axial vector, so its matrix is the rotation times its determinant times the
      // time inversion. For "x,-y,z,-1" the determinant is -1 and f = (-1) * (-1) = 1, so the
      // moment part is u,-v,w.
      const int f = static_cast<int>(std::lround(tr)) * determ_a_i(op.rotation);
      mop.rotation = op.rotation;
      for (int32_t& v : mop.rotation.a) v *= f;
    } else if (kind == moments::uvw) {
      // The text holds three components; ",0.0" adds a fourth field with the value zero, here and
      // in the other call.
      read_msymm(group.moment_texts[u] + ",0.0", mop.rotation, ti);
    } else {
      std::string m;
      // Rewrites the components in u,v,w so that one reader serves both notations: "-mx,my,-mz"
      // becomes "-u,v,-w". Signs, digits and commas pass unchanged.
      for (char c : group.moment_texts[u]) {
        switch (c) {
          case 'm': case 'M': break;
          case 'x': case 'X': m += 'u'; break;
          case 'y': case 'Y': m += 'v'; break;
          case 'z': case 'Z': m += 'w'; break;
          case ' ': break;
          default: m += c;
        }
      }
      read_msymm(m + ",0.0", mop.rotation, ti);
    }
    std::string text;
    int sign = 1;
    // Moment texts are written anew from the matrices, replacing what the file had. The mx,my,mz
    // form is kept only if the caller gave no notation; any notation given, whatever its value,
    // leads to u,v,w.
    if (kind == moments::mxmymz && !notation) {
      get_shubnikov_operator_symbol(op.rotation, mop.rotation, op.translation, text, true, &sign, 132);
      group.mxmymz_notation = true;
      const std::string t = left(text);
      const std::size_t b1 = t.find(' ');
      // The text reads "x,y,z mx,my,mz +1" here, so the moment part is the second word.
      const std::string second = b1 == std::string::npos ? std::string() : left(t.substr(b1));
      group.moment_texts[u] = cut(second.substr(0, second.find(' ')), moment_text_length);
    } else {
      get_shubnikov_operator_symbol(op.rotation, mop.rotation, op.translation, text, false, &sign, 132);
      group.mxmymz_notation = false;
      const std::size_t semi = text.find(';'), close = text.find(')');
      // Here the text reads "(x,y,z;u,v,w)", and the moment part lies between the semicolon and
      // the bracket.
      group.moment_texts[u] =
          semi != std::string::npos && close != std::string::npos && close > semi
              ? cut(text.substr(semi + 1, close - semi - 1), moment_text_length)
              : std::string();
    }
    mop.time_inversion = static_cast<float>(sign);
  }
  if (j < nsym) {
    form_fail(" The PCR file lists fewer magnetic operators than announced: " + std::to_string(j) + " of " +
              std::to_string(nsym));
    return;
  }

  // The next free slot. The listed operators fill the first nsym, and append puts derived ones
  // behind them.
  std::size_t held = static_cast<std::size_t>(nsym);
  auto append = [&](const mat3i& r, const vec3f& t, const msym_oper_type& m) {
    group.operators[held] = {r, t};
    group.magnetic_operators[held] = m;
    group.operator_texts[held] = get_symsymbi(r, t);
    group.moment_texts[held] = get_magmatsymb(get_symsymbi(m.rotation, vec3f{}), group.mxmymz_notation);
    ++held;
  };
  // Combining with the centre negates rotation and translation but leaves the moment part and time
  // inversion alone, because inversion does not change an axial vector.
  if (cen == 2) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(nsym); ++i) {
      mat3i r = group.operators[i].rotation;
      for (int32_t& v : r.a) v = -v;
      append(r, modulo_lat(-group.operators[i].translation), group.magnetic_operators[i]);
    }
  }
  // Fixed before any centring copy is made, so both loops below start from the same base set. With
  // the counts 4, 2, 1 and 2 v is 8, and 8 + 8 + 16 fill the 32 slots; letting v grow would run
  // past the arrays. Anti-centring vectors are therefore not combined with centring vectors, and
  // the file has to list such sums itself.
  const std::size_t v = held;
  // Starts at 1 because the zero vector in slot 0 would only repeat the base set.
  for (std::size_t l = 1; l < group.centring_vectors.size(); ++l)
    for (std::size_t i = 0; i < v; ++i)
      append(group.operators[i].rotation, modulo_lat(group.operators[i].translation + group.centring_vectors[l]),
             group.magnetic_operators[i]);
  for (const vec3f& a : group.anticentring_vectors) {
    for (std::size_t i = 0; i < v; ++i) {
      msym_oper_type m = group.magnetic_operators[i];
      // An anti-centring translation carries time inversion, so the moment matrix and the stored
      // sign are reversed together to stay in agreement.
      for (int32_t& x : m.rotation.a) x = -x;
      m.time_inversion = -m.time_inversion;
      append(group.operators[i].rotation, modulo_lat(group.operators[i].translation + a), m);
    }
  }
}

}  // namespace

// Clears the group, settles the mode and hands the block to one of the three readers. The mode is
// compared in lower case after cutting it to 8 characters, the length of "database". An unknown
// mode leaves the freshly initialised group and raises no error here.
void readn_set_magnetic_space_group(std::span<const std::string> lines, int32_t first_line, int32_t last_line,
                                    magnetic_space_group_type& group, std::string_view mode,
                                    std::optional<std::string_view> notation) {
  group = magnetic_space_group_type{};
  init_magnetic_space_group_type(group);
  std::string m = l_case(left(mode)).substr(0, 8);
  m = std::string(trim_right(m));
  const block_lines b(lines, first_line, last_line);
  // A block holding both marks, on the same or different lines, is read in the database form even
  // if another mode was asked for. One mark alone is not enough, as an explicit PCR list may also
  // have a "Transform to standard:" line.
  if (m != "database") {
    bool standard = false, nonmagnetic = false;
    for (int32_t k = b.first(); k <= b.last() && !(standard && nonmagnetic); ++k) {
      const std::string low = l_case(b.at(k));
      standard = standard || contains(low, "transform to standard:");
      nonmagnetic = nonmagnetic || contains(low, "<--nonmagnetic");
    }
    if (standard && nonmagnetic) m = "database";
  }
  if (m == "pcr")
    pcr_form(b, group, notation);
  else if (m == "kxl")
    kxl_form(b, group, notation);
  else if (m == "database")
    database_form(b, group);
}

}  // namespace vorx
