// vorx/symmetry/lattice.cpp: lattice letters and their centring translations
// (the module's lattice work variables), lattice-translation tests, the
// lattice letter of a set of centring vectors, and the centring record.
#include <cmath>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Translates between lattice letters and centring translations in both directions, and tests
// whether a vector is a translation of a given lattice. The work record filled by latsym holds the
// zero translation in ltr[0], so nlat counts it. The list given to lattice_trans likewise has its
// first element skipped, whereas is_lattice_vec and the letter look-ups examine their vectors from
// the first one on. Only latsym reports a bad input through symm_fail; the tests answer with
// false, and the look-ups fall back to a letter.
constexpr float third = 1.0f / 3.0f;
constexpr float two_thirds = 2.0f / 3.0f;

bool integral(const vec3f& v) { return zbelongv(std::span<const float>(v.x, 3)); }

// Sets the work variables of one conventional letter; false for any other.
bool set_conventional(lattice_work_type& lat, char c) {
  // Only ltr[1] upward is written here, because the caller has already set ltr[0] to zero. Entries
  // at nlat and beyond keep what an earlier symbol left there, so F followed by P still has old
  // vectors in ltr[1..3]; readers must stop at nlat.
  switch (c) {
    case 'P':
    case 'p':
      lat.lat_ch = 'P', lat.nlat = 1, lat.inlat = 1;
      return true;
    case 'A':
    case 'a':
      lat.lat_ch = 'A', lat.nlat = 2, lat.inlat = 2, lat.ltr[1] = {{0.0f, 0.5f, 0.5f}};
      return true;
    case 'B':
    case 'b':
      lat.lat_ch = 'B', lat.nlat = 2, lat.inlat = 3, lat.ltr[1] = {{0.5f, 0.0f, 0.5f}};
      return true;
    case 'C':
    case 'c':
      lat.lat_ch = 'C', lat.nlat = 2, lat.inlat = 4, lat.ltr[1] = {{0.5f, 0.5f, 0.0f}};
      return true;
    case 'I':
    case 'i':
      lat.lat_ch = 'I', lat.nlat = 2, lat.inlat = 5, lat.ltr[1] = {{0.5f, 0.5f, 0.5f}};
      return true;
    case 'R':
    case 'r':
      // These two vectors are each other's negatives modulo whole steps, as 2/3 + 1/3 = 1, so
      // together with zero they form a closed set.
      lat.lat_ch = 'R', lat.nlat = 3, lat.inlat = 6;
      lat.ltr[1] = {{two_thirds, third, third}};
      lat.ltr[2] = {{third, two_thirds, two_thirds}};
      return true;
    case 'F':
    case 'f':
      // The order of the group's centring vectors, the reverse of ltr_f.
      lat.lat_ch = 'F', lat.nlat = 4, lat.inlat = 7;
      lat.ltr[1] = {{0.5f, 0.5f, 0.0f}};
      lat.ltr[2] = {{0.5f, 0.0f, 0.5f}};
      lat.ltr[3] = {{0.0f, 0.5f, 0.5f}};
      return true;
    default:
      return false;
  }
}

// The lattice character of a symbol: its first character that is neither
// "-" nor a blank; a blank when it has none.
char lattice_character(std::string_view symbol) {
  const std::string_view s = trim_right(symbol);
  // The sign of a centrosymmetric symbol is skipped, so "-I 4" yields 'I'.
  for (char c : s)
    if (c != '-' && c != ' ') return c;
  return ' ';
}

// A null count means that the caller offered no vectors at all, which is an error for Z or X; a
// count of zero is accepted and leaves the zero translation alone.
void latsym_impl(lattice_work_type& lat, std::string_view symbol, const int* count,
                 std::span<const vec3f> vectors) {
  init_err_symm();
  const char c = lattice_character(symbol);
  // Set before the letter is examined, so a rejected symbol still leaves one valid translation.
  lat.ltr[0] = vec3f{};
  lat.nlat = 1;
  if (set_conventional(lat, c)) return;
  if (c == 'Z' || c == 'z' || c == 'X' || c == 'x') {
    if (!count) {
      lat.lat_ch = c;
      symm_fail("Unconventional Lattice Symbol Z needs centring vectors");
      return;
    }
    const int n = *count > 0 ? *count : 0;
    // One of the max_centring places is reserved for the zero translation. The second test keeps
    // the copy below from reading past the given vectors.
    if (n > max_centring - 1 || static_cast<std::size_t>(n) > vectors.size()) {
      lat.lat_ch = c;
      symm_fail("Unconventional Lattice Symbol Z: too many centring vectors or too few given");
      return;
    }
    // X is stored as Z once its vectors are accepted, while the failing branches keep the
    // character as it was typed.
    lat.lat_ch = 'Z';
    lat.inlat = 8;
    lat.nlat = n + 1;
    for (int k = 0; k < n; ++k) lat.ltr[static_cast<std::size_t>(k + 1)] = vectors[static_cast<std::size_t>(k)];
    return;
  }
  lat.lat_ch = c;
  symm_fail(std::string("Wrong Lattice Symbol ") + c);
}

// The six conventional centring vectors in twelfths: A, B, C, I, R, R.
constexpr int conventional_twelfths[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};

// strict: a vector that is no conventional centring gives "Z" at once.
char lattice_letter_of(int count, std::span<const vec3f> vectors, bool strict) {
  if (count <= 0) return 'P';
  // F has the most non-zero vectors of the conventional lattices, namely three.
  if (strict && count > 3) return 'Z';
  bool a = false, b = false, c = false, i = false, r = false;
  const int n = std::min<int>(count, static_cast<int>(vectors.size()));
  for (int j = 0; j < n; ++j) {
    int t[3];
    // Rounding absorbs the inexact thirds: 0.333 gives 3.996 and so 4. Components are not reduced
    // modulo 1, so they must arrive in the range of the table; -1/2 gives -6 and matches nothing.
    for (int k = 0; k < 3; ++k) t[k] = static_cast<int>(std::lround(12.0f * vectors[static_cast<std::size_t>(j)][k]));
    int found = -1;
    for (int m = 0; m < 6 && found < 0; ++m)
      if (t[0] == conventional_twelfths[m][0] && t[1] == conventional_twelfths[m][1] &&
          t[2] == conventional_twelfths[m][2])
        found = m;
    switch (found) {
      case 0: a = true; break;
      case 1: b = true; break;
      case 2: c = true; break;
      case 3: i = true; break;
      case 4:
      case 5: r = true; break;
      default:
        if (strict) return 'Z';
    }
  }
  // Two different face centrings imply the third: (0,1/2,1/2) + (1/2,0,1/2) = (1/2,1/2,1). This
  // test must therefore come before the single letters.
  if (int(a) + int(b) + int(c) >= 2) return 'F';
  if (r) return 'R';
  if (i) return 'I';
  if (a) return 'A';
  if (b) return 'B';
  if (c) return 'C';
  return 'P';
}

}  // namespace

void latsym(lattice_work_type& lat, std::string_view symbol) { latsym_impl(lat, symbol, nullptr, {}); }

void latsym(lattice_work_type& lat, std::string_view symbol, int count, std::span<const vec3f> vectors) {
  latsym_impl(lat, symbol, &count, vectors);
}

bool lattice_trans(const vec3f& v, std::string_view letter, std::span<const vec3f> centring) {
  // Whole-number vectors belong to every lattice, so this succeeds even for a blank or unknown
  // letter.
  if (integral(v)) return true;
  const std::string_view l = trim_right(letter);
  if (l.size() != 1) return false;
  const auto differs_by = [&v](const vec3f& c) { return integral(c - v); };
  switch (l[0]) {
    case 'A':
    case 'a':
      return differs_by(ltr_a(2));
    case 'B':
    case 'b':
      return differs_by(ltr_b(2));
    case 'C':
    case 'c':
      return differs_by(ltr_c(2));
    case 'I':
    case 'i':
      return differs_by(ltr_i(2));
    case 'R':
    case 'r':
      return differs_by(ltr_r(2)) || differs_by(ltr_r(3));
    case 'F':
    case 'f':
      return differs_by(ltr_f(2)) || differs_by(ltr_f(3)) || differs_by(ltr_f(4));
    case 'Z':
      // Element 0 is taken to be the zero translation, which the whole-number test at the top has
      // already covered.
      for (std::size_t k = 1; k < centring.size(); ++k)
        if (differs_by(centring[k])) return true;
      return false;
    default:
      return false;
  }
}

bool is_lattice_vec(const vec3f& v, std::span<const vec3f> vectors, int count, int& index) {
  // An index of 0 accompanies both a whole-number vector and a failed search, so callers need the
  // return value to tell them apart. A match gives the position counted from 1.
  index = 0;
  if (integral(v)) return true;
  const int n = std::min<int>(count, static_cast<int>(vectors.size()));
  for (int k = 0; k < n; ++k) {
    if (integral(vectors[static_cast<std::size_t>(k)] - v)) {
      index = k + 1;
      return true;
    }
  }
  return false;
}

void get_lattice_type(int count, std::span<const vec3f> vectors, char& letter) {
  letter = lattice_letter_of(count, vectors, true);
}

void max_conv_lattice_type(int count, std::span<const vec3f> vectors, char& letter) {
  letter = lattice_letter_of(count, vectors, false);
}

void allocate_lattice_centring(lattice_centring_type& lattice, int count, bool four_rows) {
  lattice = lattice_centring_type{};
  lattice.rows = four_rows ? 4 : 3;
  // One flat block of zeros holds all vectors; three vectors of four rows take 12 values. A
  // negative count gives an empty block.
  lattice.vectors.assign(static_cast<std::size_t>(lattice.rows) * static_cast<std::size_t>(count > 0 ? count : 0), 0.0f);
  lattice.count = count;
  lattice.flag = false;
}

}  // namespace vorx
