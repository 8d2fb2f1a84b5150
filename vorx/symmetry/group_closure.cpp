// vorx/symmetry/group_closure.cpp: generator texts checked one by one, and a
// list of generators closed into the reduced operator set of its group with
// the lattice centring and the centre of symmetry. The closure works on
// Seitz operators whose translations are integer 24ths of a lattice period,
// so every comparison is exact; 24ths hold the thirds and sixths of the
// hexagonal groups as well as the eighths of some non-standard settings.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/symmetry/group_closure.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// ---------------------------------------------------------------------------
// check_generator
// ---------------------------------------------------------------------------

bool has_variable(std::string_view s) { return s.find_first_of("xyz") != std::string_view::npos; }

// The linear part of one component: a constant term before or after the
// variables is cut away ("x+1/2" and "1/2+x" give "x", "1/2-x" gives "-x").
std::string linear_part(std::string c) {
  const std::string before = c;
  if (const std::size_t last = c.rfind('+'); last != std::string::npos) {
    if (!has_variable(std::string_view(c).substr(last + 1))) {
      c.erase(last);
    } else if (const std::size_t lead = c.find('+', 1); lead != std::string::npos && !has_variable(c.substr(0, lead))) {
      c.erase(0, lead + 1);
    }
  }
  if (c != before) return c;
  if (const std::size_t last = c.rfind('-'); last != std::string::npos) {
    if (!has_variable(std::string_view(c).substr(last + 1))) {
      c.erase(last);
    } else if (const std::size_t first = c.find('-'); !has_variable(c.substr(0, first))) {
      c.erase(0, first);
    }
  }
  return c;
}

std::string_view rotation_name(int trace, int det) {
  if (det == 1) {
    switch (trace) {
      case 3: return "1";
      case 2: return "6 or 61,62,...";
      case 1: return "4 or 41,42...";
      case 0: return "3 or 31/32";
      case -1: return "2 or 21";
      default: return {};
    }
  }
  if (det == -1) {
    switch (trace) {
      case 1: return "m or g";
      case 0: return "-3";
      case -1: return "-4";
      case -2: return "-6";
      case -3: return "-1";
      default: return {};
    }
  }
  return {};
}

// ---------------------------------------------------------------------------
// get_so_from_gener
// ---------------------------------------------------------------------------

constexpr int den = 24;
// Every rotation of a crystallographic point group, the inversion included.
constexpr int max_table = 48;

int mod_den(int v) {
  const int m = v % den;
  return m < 0 ? m + den : m;
}
vec3i mod_den(const vec3i& t) { return {{mod_den(t[0]), mod_den(t[1]), mod_den(t[2])}}; }
bool is_zero(const vec3i& t) { return t[0] == 0 && t[1] == 0 && t[2] == 0; }

struct seitz {
  mat3i r;
  vec3i t;  // 24ths, in [0, 24)
};

seitz times(const seitz& a, const seitz& b) { return {a.r * b.r, mod_den(a.r * b.t + a.t)}; }

const mat3i identity3 = mat3i::identity();
const mat3i inversion3 = -mat3i::identity();

// The lattice of one attempt: its centring vectors in 24ths.
struct lattice_24 {
  std::vector<vec3i> vectors;  // non-null

  bool contains(const vec3i& d) const {
    const vec3i r = mod_den(d);
    if (is_zero(r)) return true;
    for (const vec3i& c : vectors)
      if (c == r) return true;
    return false;
  }
  // The representative of t modulo the lattice with the smallest sum of
  // components, t itself on a tie: translations brought towards the origin.
  vec3i representative(const vec3i& t) const {
    vec3i best = mod_den(t);
    int sum = best[0] + best[1] + best[2];
    for (const vec3i& c : vectors) {
      const vec3i cand = mod_den(t - c);
      const int s = cand[0] + cand[1] + cand[2];
      if (s < sum) best = cand, sum = s;
    }
    return best;
  }
};

// Outcome of one closure attempt.
enum class attempt_result { done, new_translation, failed };

struct closure_table {
  std::array<seitz, max_table> e;
  int n = 0;
};

int find_rotation(const closure_table& tabla, const mat3i& r) {
  for (int k = 0; k < tabla.n; ++k)
    if (tabla.e[static_cast<std::size_t>(k)].r == r) return k;
  return -1;
}

// Enters op into the table unless it is there modulo the lattice. An entry
// with the same rotation and a translation that differs by no lattice vector
// means the lattice is larger than the pure translations said: the
// difference is handed back in `extra`.
attempt_result enter(closure_table& tabla, const seitz& op, const lattice_24& lat, std::string_view overflow,
                     bool count_in_message, vec3i& extra) {
  const int k = find_rotation(tabla, op.r);
  if (k >= 0) {
    const vec3i d = op.t - tabla.e[static_cast<std::size_t>(k)].t;
    if (lat.contains(d)) return attempt_result::done;
    extra = mod_den(d);
    return attempt_result::new_translation;
  }
  if (tabla.n == max_table) {
    std::string why(overflow);
    if (count_in_message) why += std::to_string(tabla.n + 1);
    symm_fail(why);
    return attempt_result::failed;
  }
  tabla.e[static_cast<std::size_t>(tabla.n++)] = {op.r, lat.representative(op.t)};
  return attempt_result::done;
}

// Products of all pairs, in passes until a pass adds nothing.
attempt_result close_products(closure_table& tabla, const lattice_24& lat, vec3i& extra) {
  for (;;) {
    const int start = tabla.n;
    for (int i = 0; i < start; ++i) {
      for (int j = i; j < start; ++j) {
        for (int turn = 0; turn < (i == j ? 1 : 2); ++turn) {
          const seitz& a = tabla.e[static_cast<std::size_t>(turn == 0 ? i : j)];
          const seitz& b = tabla.e[static_cast<std::size_t>(turn == 0 ? j : i)];
          const attempt_result r = enter(tabla, times(a, b), lat, " Dimension of Table exceeded (II): ", true, extra);
          if (r != attempt_result::done) return r;
        }
      }
    }
    if (tabla.n == start) return attempt_result::done;
  }
}

struct closure_result {
  int system = 0;
  int centre = 1;
  int lattice_index = 0;
  char letter = 'P';
  std::vector<vec3f> centring;  // non-null centring vectors
  vec3f centre_position{};
  int generator_count = 0;
  std::vector<seitz> reduced;
};

int lattice_index_of(char letter) {
  constexpr std::string_view red = "PABCIRFZ";
  const std::size_t p = red.find(letter);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// One closure of the generators with the lattice they name; a product that
// shows a further lattice translation ends the attempt with it in `extra`.
attempt_result close_once(const std::vector<seitz>& input, closure_result& out, vec3i& extra) {
  std::vector<seitz> g = input;
  std::vector<bool> alive(g.size(), true);

  // Pairs of generators with one rotation, or with opposite ones, give a
  // pure translation or the inversion in place of the later one.
  const auto skipped = [](const mat3i& r) { return r == mat3i{} || r == identity3 || r == inversion3; };
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (skipped(g[i].r)) continue;
    for (std::size_t j = i + 1; j < g.size(); ++j) {
      if (skipped(g[j].r)) continue;
      if (g[j].r == g[i].r) {
        g[j] = {identity3, mod_den(g[j].t - g[i].t)};
      } else if (g[j].r == -g[i].r) {
        // (-R, t_j) (R, t_i)^-1 = (-1, t_i + t_j).
        g[j] = {inversion3, mod_den(g[j].t + g[i].t)};
      }
    }
  }

  // Pure translations make the lattice.
  std::vector<vec3f> latc;
  for (std::size_t k = 0; k < g.size(); ++k) {
    if (!alive[k] || g[k].r != identity3) continue;
    alive[k] = false;
    if (!is_zero(g[k].t)) latc.push_back(g[k].t.as<float>() / static_cast<float>(den));
  }
  int ncent = static_cast<int>(latc.size());
  char letter = 'P';
  if (ncent > 0) {
    // Room for the translations as given (duplicates among them) and for
    // every centring vector a lattice may hold.
    latc.resize(std::max<std::size_t>(latc.size(), max_centring - 1));
    // The pair may hold an earlier caller's failure; only a new one counts.
    const bool earlier = err_symm;
    err_symm = false;
    get_centring_vectors(ncent, latc, letter);
    if (err_symm) return attempt_result::failed;
    err_symm = earlier;
    if (ncent > max_centring - 1) {
      symm_fail(" Too many centring vectors implied by the generators");
      return attempt_result::failed;
    }
    latc.resize(static_cast<std::size_t>(ncent));
  }
  lattice_24 lat;
  for (const vec3f& v : latc) {
    vec3i c;
    for (int i = 0; i < 3; ++i) c[i] = mod_den(static_cast<int>(std::lround(v[i] * static_cast<float>(den))));
    lat.vectors.push_back(c);
  }

  // Inversions are held back until the rest is closed.
  std::vector<seitz> inversions;
  for (std::size_t k = 0; k < g.size(); ++k) {
    if (!alive[k] || g[k].r != inversion3) continue;
    alive[k] = false;
    inversions.push_back(g[k]);
  }

  closure_table tabla;
  tabla.e[0] = {identity3, vec3i{}};
  tabla.n = 1;
  int ngen = 0;
  for (std::size_t k = 0; k < g.size(); ++k) {
    if (!alive[k] || g[k].r == mat3i{}) continue;
    if (tabla.n == max_table) {
      symm_fail(" Dimension of Table exceeded (I)");
      return attempt_result::failed;
    }
    tabla.e[static_cast<std::size_t>(tabla.n++)] = g[k];
    ++ngen;
  }

  // Powers of each generator, then all products.
  for (int k = 1; k <= ngen; ++k) {
    const seitz gen = tabla.e[static_cast<std::size_t>(k)];
    const int r = axes_rotation(gen.r);
    const int order = (r == -1 || r == -3) ? -2 * r : std::abs(r);
    seitz p = gen;
    for (int m = 1; m < order; ++m) {
      const attempt_result res = enter(tabla, p, lat, " Dimension of Table exceeded (I)", false, extra);
      if (res != attempt_result::done) return res;
      p = times(p, gen);
    }
  }
  if (attempt_result r = close_products(tabla, lat, extra); r != attempt_result::done) return r;
  const int proper_closure = tabla.n;
  const bool inversion_in_closure = find_rotation(tabla, inversion3) >= 0;

  // The given inversions join the closed set; a second inversion that
  // differs from the first by no lattice vector is a lattice translation.
  for (const seitz& inv : inversions)
    if (attempt_result r = enter(tabla, inv, lat, " Dimension of Table exceeded (I)", false, extra);
        r != attempt_result::done)
      return r;
  if (!inversions.empty())
    if (attempt_result r = close_products(tabla, lat, extra); r != attempt_result::done) return r;

  out = closure_result{};
  out.letter = letter;
  out.lattice_index = lattice_index_of(letter);
  out.centring = latc;
  out.generator_count = ngen;
  const int inv = find_rotation(tabla, inversion3);
  if (inv < 0) {
    out.centre = 1;
    out.reduced.assign(tabla.e.begin(), tabla.e.begin() + tabla.n);
  } else {
    const vec3i ti = tabla.e[static_cast<std::size_t>(inv)].t;
    if (lat.contains(ti)) {
      out.centre = 2;
    } else {
      out.centre = 0;
      out.centre_position = lat.representative(ti).as<float>() / static_cast<float>(2 * den);
    }
    if (!inversion_in_closure) {
      // The closure of the other generators is the reduced set; the
      // inversion doubles it.
      out.reduced.assign(tabla.e.begin(), tabla.e.begin() + proper_closure);
    } else {
      // The inversion came from products, so both members of pairs R, -R
      // stand in the table: the reduced set keeps the proper rotation of
      // each pair, a subgroup whose inversion partners are the rest.
      for (int k = 0; k < tabla.n; ++k)
        if (determ_a_i(tabla.e[static_cast<std::size_t>(k)].r) > 0) out.reduced.push_back(tabla.e[static_cast<std::size_t>(k)]);
    }
  }
  return attempt_result::done;
}

bool to_24ths(const vec3f& t, vec3i& out) {
  for (int i = 0; i < 3; ++i) {
    const float v = t[i] * static_cast<float>(den);
    const long n = std::lround(v);
    // Two decimals in a file (0.33, 0.67, 0.17) are still read as the
    // fraction they stand for; 0.1 or 0.3 are no crystallographic translation.
    if (std::fabs(v - static_cast<float>(n)) > 0.15f) return false;
    out[i] = mod_den(static_cast<int>(n % den));
  }
  return true;
}

}  // namespace

void check_generator(std::string_view generator, bool& ok, std::string* symbol) {
  init_err_symm();
  ok = false;
  std::array<std::string, 3> comp;
  const std::size_t first = generator.find(',');
  const std::size_t last = generator.rfind(',');
  if (first != std::string_view::npos) {
    comp[0] = std::string(generator.substr(0, first));
    comp[1] = first < last ? std::string(generator.substr(first + 1, last - first - 1)) : std::string();
    comp[2] = std::string(generator.substr(last + 1));
  }
  mat3f mat;
  for (int i = 0; i < 3; ++i) {
    std::string c = l_case(pack_string(comp[static_cast<std::size_t>(i)]));
    c = linear_part(c);
    vec3f row{};
    if (!c.empty()) get_num_string(c, row, "xyz");
    for (int j = 0; j < 3; ++j) mat(i, j) = row[j];
  }
  mat3i imat;
  float deviation = 0.0f;
  for (int k = 0; k < 9; ++k) {
    imat.a[k] = static_cast<int32_t>(std::lround(mat.a[k]));
    deviation += std::fabs(mat.a[k] - static_cast<float>(imat.a[k]));
  }
  const float det = determ_a_r(mat);
  if (symbol) {
    const std::string_view name =
        rotation_name(static_cast<int>(std::lround(trace_r(mat))), static_cast<int>(std::lround(det)));
    if (!name.empty()) *symbol = std::string(name);
    *symbol = std::string(trim_right(*symbol)) + "  [undet. loc.]";
  }
  if (deviation > 0.0002f) {
    symm_fail("The matrix corresponding to a generator has non-integer values!");
  } else if (std::fabs(std::fabs(det) - 1.0f) > 0.0002f) {
    symm_fail("The matrix corresponding to a generator has a determinant with absolute value different of 1.0");
  } else {
    ok = true;
  }
}

void get_so_from_gener(lattice_work_type& lat, int& system, int& centre, int& lattice_index, int& count,
                       std::span<mat3i> rotations, std::span<vec3f> translations, std::string& lattice_symbol,
                       vec3f& centre_position, int& generator_count, std::string& lattice, int* centring_count,
                       std::vector<vec3f>* centring_vectors) {
  system = 0;
  centre = 1;
  lattice_index = 0;
  centre_position = vec3f{};
  lattice_symbol = "  ";
  lattice.assign(1, ' ');
  generator_count = 0;
  lat = lattice_work_type{};

  const std::size_t room = std::min(rotations.size(), translations.size());
  const std::size_t given = std::min(static_cast<std::size_t>(std::max(count, 0)), room);
  std::vector<seitz> gens;
  gens.reserve(given + 8);
  for (std::size_t k = 0; k < given; ++k) {
    seitz s{rotations[k], {}};
    if (!to_24ths(translations[k], s.t)) {
      symm_fail(" The translation of generator " + std::to_string(k + 1) + " (" + get_symsymbi(rotations[k], translations[k]) +
                ") is no multiple of 1/24");
      return;
    }
    gens.push_back(s);
  }

  // Each attempt that finds a further lattice translation starts again with
  // it among the generators; the lattice grows every time, so this ends.
  closure_result res;
  for (int attempt = 0;; ++attempt) {
    vec3i extra{};
    const attempt_result r = close_once(gens, res, extra);
    if (r == attempt_result::failed) return;
    if (r == attempt_result::done) break;
    if (attempt == max_centring) {
      symm_fail(" Too many centring vectors implied by the generators");
      return;
    }
    gens.push_back({identity3, extra});
  }

  const int n = static_cast<int>(res.reduced.size());
  if (static_cast<std::size_t>(n) > room) {
    symm_fail(" Dimension of Table exceeded (II): " + std::to_string(n));
    return;
  }
  count = n;
  for (int k = 0; k < n; ++k) {
    rotations[static_cast<std::size_t>(k)] = res.reduced[static_cast<std::size_t>(k)].r;
    translations[static_cast<std::size_t>(k)] =
        res.reduced[static_cast<std::size_t>(k)].t.as<float>() / static_cast<float>(den);
  }
  centre = res.centre;
  centre_position = res.centre_position;
  lattice_index = res.lattice_index;
  lattice = std::string(1, res.letter);
  generator_count = res.generator_count;
  if (centring_count && centring_vectors) {
    *centring_count = static_cast<int>(res.centring.size());
    *centring_vectors = res.centring;
  }

  char code = ' ';
  // The table holds crystallographic rotations only, so this cannot fail.
  get_crystal_system_r_op(n, std::span<const mat3i>(rotations.data(), static_cast<std::size_t>(n)), system, code);
  lattice_symbol = std::string(1, code) + res.letter;
  if (res.letter == 'Z')
    latsym(lat, "Z", static_cast<int>(res.centring.size()), res.centring);
  else
    latsym(lat, std::string(1, res.letter));
}

}  // namespace vorx
