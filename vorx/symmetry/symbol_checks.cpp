// vorx/symmetry/symbol_checks.cpp: the classification of position-symbol
// characters, the checks of the position symbols of a Hermann-Mauguin
// symbol, and the operators of a group that its symbol names as generators.
#include <algorithm>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {

namespace {

constexpr std::string_view axis = "123456";
constexpr std::string_view plane = "ABCDMN";
// The blank belongs to the set because positions shorter than four characters are padded with it.
// Letters are accepted in upper case only.
constexpr std::string_view good = "123456ABCDMNP/- ";

bool one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

bool axis_char(char c) { return c != ' ' && one_of(c, axis); }
bool plane_char(char c) { return c != ' ' && one_of(c, plane); }

// Generator symbols of the screw axes and the rotation each stands for.
constexpr std::string_view screw[11] = {"21", "31", "32", "41", "42", "43", "61", "62", "63", "64", "65"};
// Entry s corresponds to entry s of screw, so the two tables must keep the same order and length.
constexpr std::string_view rm_screw[11] = {"2", "3", "3", "4", "4", "4", "6", "6", "6", "6", "6"};

constexpr int max_sgen = 5;

// A word such as "21/c" gives "21" and "c"; a word without "/" gives itself.
void split_word(std::string_view word, std::array<std::string, max_sgen>& sgen, int& n) {
  // Only the first bar splits. n carries on from earlier calls, so the parts of successive words
  // line up in sgen; empty parts are skipped, which lets callers read character 0 of every stored
  // part.
  const std::size_t bar = word.find('/');
  const std::string_view parts[2] = {word.substr(0, bar), bar == std::string_view::npos ? std::string_view{}
                                                                                         : word.substr(bar + 1)};
  for (const auto& part : parts) {
    if (part.empty() || n >= max_sgen) continue;
    sgen[static_cast<std::size_t>(n++)] = std::string(part);
  }
}

// Both results are views into the caller's text, which must outlive them unchanged. Leading blanks
// are skipped, and a blank text gives an empty word and an empty rest.
std::string_view first_word(std::string_view s, std::string_view& rest) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  s.remove_prefix(b);
  const std::size_t e = s.find(' ');
  const std::string_view w = s.substr(0, e);
  rest = e == std::string_view::npos ? std::string_view{} : s.substr(e + 1);
  return w;
}

}  // namespace

bool is_axis(std::string_view c) {
  // Trailing blanks are ignored but a leading one is not: "2 " is an axis, " 2" and "21" are not.
  const std::string_view t = trim_right(c);
  return t.size() == 1 && one_of(t[0], axis);
}

bool is_plane(std::string_view c) {
  const std::string_view t = trim_right(c);
  return t.size() == 1 && one_of(t[0], plane);
}

// The checks run one after another over all positions, and the first failure ends the routine. A
// forbidden character in the last position is therefore reported before a repetition in the first.
void check_symbol_hm(const hm_position_grid& hms) {
  init_err_symm();
  for (const auto& p : hms) {
    for (int k = 0; k < 4; ++k) {
      const char c = p[static_cast<std::size_t>(k)];
      if (!one_of(c, good)) {
        symm_fail(std::string(" The symbol: ") + c + " is not allowed");
        return;
      }
      // A 5 is refused only in first place, because the screw axis 65 needs it in second place.
      if (k == 0 && c == '5') {
        symm_fail(" The fivefold axis is not allowed");
        return;
      }
    }
  }
  for (const auto& p : hms) {
    for (int k = 0; k < 3; ++k) {
      const char c = p[static_cast<std::size_t>(k)];
      // Blanks are padding and would otherwise count as repeated characters.
      if (c == ' ') continue;
      const char d = p[static_cast<std::size_t>(k + 1)];
      for (int m = k + 1; m < 4; ++m) {
        if (p[static_cast<std::size_t>(m)] == c) {
          symm_fail(std::string(" The symbol: ") + c + " has been repeated within the same symmetry direction");
          return;
        }
      }
      // Only direct neighbours are compared, so "6/M" passes because the bar stands between axis
      // and plane, while "6M" fails.
      if (axis_char(c) && plane_char(d)) {
        symm_fail(" A rotation axis cannot be immediately followed by a plane\r within the same symmetry direction");
        return;
      }
      if (plane_char(c) && axis_char(d)) {
        symm_fail(
            " A mirror plane cannot be immediately followed by a rotation axis\r within the same symmetry direction");
        return;
      }
    }
  }
  for (const auto& p : hms) {
    // This catches planes that are not neighbours or differ in letter, such as "M/N", which the
    // repetition test lets through.
    const auto planes = std::count_if(p.begin(), p.end(), plane_char);
    if (planes > 1) {
      symm_fail(" There is more than one plane within the same symmetry direction");
      return;
    }
  }
  for (const auto& p : hms) {
    const auto digits = std::count_if(p.begin(), p.end(), axis_char);
    // The first digit must be the larger: "63" passes and "36" fails. Equal digits were already
    // refused as a repetition.
    if (digits > 1 && p[0] < p[1]) {
      symm_fail(std::string(" Screw axis: ") + p[0] + " " + p[1] + " not allowed");
      return;
    }
  }
}

void get_generators_from_spgsymbol(const space_group_type& spg, std::span<std::string> texts,
                                   std::span<int> indices, int& count) {
  // Index 0 means that no operator was found, which is why every entry is cleared first.
  std::fill(indices.begin(), indices.end(), 0);
  std::array<bool, max_sgen> done{};
  std::array<std::string, max_sgen> sgen;

  // The first character, the lattice letter, is dropped, and so is everything from a colon on. "P
  // 63/m m c" leaves " 63/m m c", which splits into 63, m, m and c.
  std::string work = spg.hm_symbol.size() > 1 ? spg.hm_symbol.substr(1, hm_symbol_length - 1) : std::string();
  if (const std::size_t colon = work.find(':'); colon != std::string::npos) work.resize(colon);

  int n = 0;
  std::string_view rest;
  split_word(first_word(work, rest), sgen, n);
  for (int w = 0; w < 2 && len_trim(rest) > 0; ++w) {
    std::string_view next;
    // The third word is the whole remainder.
    const std::string_view word = w == 0 ? first_word(rest, next) : trim_both(rest);
    split_word(word, sgen, n);
    rest = next;
    if (w == 1) break;
  }

  int m = 0;
  // Parts beginning with 1 are dropped, so "P 1 21/c 1" keeps 21 and c. Packing in place works
  // because m never overtakes k.
  for (int k = 0; k < n; ++k)
    if (sgen[static_cast<std::size_t>(k)][0] != '1') sgen[static_cast<std::size_t>(m++)] = sgen[static_cast<std::size_t>(k)];
  count = m;
  for (int k = 0; k < m; ++k) {
    std::string& g = sgen[static_cast<std::size_t>(k)];
    // Screw symbols are reduced to their rotation, 63 to 6, before the comparison below. A
    // replacement is one character long and so cannot match a later table entry.
    for (int s = 0; s < 11; ++s)
      if (trim_right(g) == screw[s]) g = std::string(rm_screw[s]);
  }

  std::string symbol;
  int left = m;
  // Operator 1 is never tried. The search stops as soon as every generator has its operator.
  for (int k = 2; k <= spg.multiplicity && left > 0 && k <= static_cast<int>(spg.operator_texts.size()); ++k) {
    mat3i s;
    vec3f t;
    read_xsym(spg.operator_texts[static_cast<std::size_t>(k - 1)], 1, s, &t);
    symmetry_symbol_str(s, t, symbol, 60);
    std::string_view tail;
    const std::string_view word = first_word(symbol, tail);
    for (int i = 0; i < m; ++i) {
      if (done[static_cast<std::size_t>(i)]) continue;
      // Only the first word of the operator's symbol is searched, and the generator may stand
      // anywhere in it.
      if (word.find(trim_right(sgen[static_cast<std::size_t>(i)])) == std::string_view::npos) continue;
      if (static_cast<std::size_t>(i) < indices.size()) indices[static_cast<std::size_t>(i)] = k;
      done[static_cast<std::size_t>(i)] = true;
      --left;
      // One operator serves at most one generator, so two equal symbols such as m and m are given
      // different operators.
      break;
    }
  }
  // Texts beyond the count are left as the caller passed them. A generator with no slot in indices
  // also gets a blank text, even if an operator matched it.
  for (int i = 0; i < m && static_cast<std::size_t>(i) < texts.size(); ++i) {
    const int k = static_cast<std::size_t>(i) < indices.size() ? indices[static_cast<std::size_t>(i)] : 0;
    // A generator symbol that no operator matches gets a blank text.
    texts[static_cast<std::size_t>(i)] =
        k > 0 ? std::string(trim_right(spg.operator_texts[static_cast<std::size_t>(k - 1)])) : std::string();
  }
}

}  // namespace vorx
