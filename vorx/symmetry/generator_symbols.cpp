// vorx/symmetry/generator_symbols.cpp: get_gensymb_from_gener, a compact
// symbol for a group given by a short list of operator texts: the lattice
// symbol, the symmetry-element symbol of each operator, and the inversion
// point when the inversion lies off the origin.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

constexpr float null_tolerance = 0.0002f;

// The short form of an element symbol: "4+ (0,0,1/4) 0,0,z" gives
// "4(0,0,1/4)", "3+ x,x,x" gives "3", "m x,y,0" gives "m".
std::string short_element_symbol(const mat3i& r, const vec3f& t) {
  std::string s;
  symmetry_symbol_str(r, t, s, 80);
  // A closing parenthesis means a screw or glide vector is present, and the location after it is
  // dropped. Only the plus sense is removed: "4- (0,0,1/4) 0,0,z" keeps its minus.
  if (const std::size_t close = s.find(')'); close != std::string::npos) {
    s.erase(close + 1);
    if (const std::size_t plus = s.find('+'); plus != std::string::npos) s[plus] = ' ';
    return pack_string(s);
  }
  if (len_trim(s) > 0) {
    const std::string_view t1 = trim_both(s);
    // Without a vector, the first word holds the kind and sense. A minus sense survives, so "3-
    // x,x,x" gives "3-", while "-4+ 0,0,z; 0,0,0" gives "-4".
    std::string word(t1.substr(0, t1.find(' ')));
    if (const std::size_t plus = word.find('+'); plus != std::string::npos) word.erase(plus);
    return word;
  }
  // No crystallographic rotation: its signed order by the rule that left the
  // symbol blank, that is 0.
  return std::to_string(axes_rotation(r));
}

}  // namespace

void get_gensymb_from_gener(std::span<const std::string> texts, int count, std::string& symbol, std::size_t length) {
  symbol.clear();
  std::string centr;
  // A count below zero becomes zero and one beyond the list is cut to its size, so the indexing
  // below stays within texts.
  count = std::clamp(count, 0, static_cast<int>(texts.size()));

  // A lattice symbol in the first text.
  std::string lattice_symbol;
  if (count > 0) {
    const std::string_view first = texts[0];
    // The signed forms must be tried first: "I" is also found inside "-I", and matching it early
    // would lose the minus. Lower-case triplets such as x,y,z match none of these capitals.
    for (std::string_view l : {"-I", "-A", "-B", "-C", "-R", "-F", "-Z", "-P"})
      if (first.find(l) != std::string_view::npos) {
        lattice_symbol = std::string(l);
        break;
      }
    if (lattice_symbol.empty())
      for (std::string_view l : {"I", "A", "B", "C", "R", "F", "P", "Z"})
        if (first.find(l) != std::string_view::npos) {
          lattice_symbol = std::string(l);
          break;
        }
  }
  char latsymb = 'P';
  const bool given_lattice = !lattice_symbol.empty();
  if (given_lattice) {
    latsymb = lattice_symbol.back();
    symbol = lattice_symbol;
  }

  // A first text that supplied the lattice symbol is used up, so the operators start at the second
  // text.
  const int start = given_lattice ? 1 : 0;
  const int m = std::max(0, count - start);
  if (m == 0) {
    if (!given_lattice) symbol = std::string(1, latsymb);
  } else {
    const mat3i unitm = mat3i::identity();
    // This matrix marks operators already accounted for by the lattice or the inversion; the last
    // loop skips them.
    const mat3i nulo{};
    std::vector<mat3i> ss(static_cast<std::size_t>(m));
    std::vector<vec3f> ts(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k)
      read_xsym(texts[static_cast<std::size_t>(start + k)], 1, ss[static_cast<std::size_t>(k)],
                &ts[static_cast<std::size_t>(k)]);

    // Pure translations are taken out as centring vectors only when the lattice symbol has to be
    // derived. With a given symbol they stay in the list and get a symbol of their own.
    if (!given_lattice) {
      std::vector<vec3f> latc;
      for (int k = 0; k < m; ++k)
        if (ss[static_cast<std::size_t>(k)] == unitm) {
          latc.push_back(ts[static_cast<std::size_t>(k)]);
          ss[static_cast<std::size_t>(k)] = nulo;
        }
      if (!latc.empty()) {
        // The true number of vectors is taken before the list is padded to at least max_centring
        // entries.
        int nc = static_cast<int>(latc.size());
        latc.resize(std::max<std::size_t>(latc.size(), max_centring));
        get_centring_vectors(nc, latc, latsymb);
      }
    }

    bool inversion = false;
    vec3f ts_centre{};
    // Only the first inversion is taken out; a further one would be written with the other
    // generators.
    for (int k = 0; k < m; ++k)
      if (ss[static_cast<std::size_t>(k)] == -unitm) {
        inversion = true;
        ts_centre = ts[static_cast<std::size_t>(k)];
        ss[static_cast<std::size_t>(k)] = nulo;
        break;
      }

    const bool centre_null =
        std::fabs(ts_centre[0]) + std::fabs(ts_centre[1]) + std::fabs(ts_centre[2]) < null_tolerance;
    // ts_centre is also zero when no inversion was found, so both conditions are needed. The texts
    // -x,-y,-z and -x,-y,z give "-P" here and "-P 2" after the loop.
    if (inversion && centre_null) {
      symbol = std::string("-") + latsymb;
    } else {
      if (inversion) {
        std::string point;
        // The inversion point is half the translation: -x+1/2,-y,-z inverts through 1/4,0,0. This
        // text is held back in centr and goes after the generators.
        frac_trans_2dig(0.5f * ts_centre, point);
        centr = "-1" + std::string(trim_right(point));
      }
      if (!given_lattice) symbol = std::string(1, latsymb);
    }

    for (int k = 0; k < m; ++k) {
      if (ss[static_cast<std::size_t>(k)] == nulo) continue;
      const std::string gen_symb = short_element_symbol(ss[static_cast<std::size_t>(k)], ts[static_cast<std::size_t>(k)]);
      symbol = std::string(trim_right(symbol)) + " " + std::string(trim_right(gen_symb));
    }
  }
  symbol = std::string(trim_right(symbol)) + " " + centr;
  symbol = cut(symbol, length);
}

}  // namespace vorx
