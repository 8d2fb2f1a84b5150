// vorx/symmetry/operator_texts.cpp: the "x,y,z" text of a symmetry operator,
// read into an integer rotation and a real translation, and written from an
// integer or a real rotation.
#include <cmath>

#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Reading and writing share one convention: a row of the rotation is one comma-separated
// component, and column j belongs to letters[j]. read_xsym walks the text once per row and carries
// a sign and a factor until a letter or a number takes them up. It resets the module's error state
// first and reports a failure only there, so callers must look at that state before using the
// outputs. Both writers build each row with its signs in front, drop a leading "+", and cut the
// finished text to the caller's length.
constexpr char letters[3] = {'x', 'y', 'z'};

// Column of an axis letter, -1 for any other character.
int letter_column(char c) {
  switch (c) {
    case 'x':
    case 'X':
      return 0;
    case 'y':
    case 'Y':
      return 1;
    case 'z':
    case 'Z':
      return 2;
    default:
      return -1;
  }
}

void remove_blanks(std::string& s) { std::erase(s, ' '); }

// The callers append this text straight after a letter, so it has to bring its own "+" or "-".
// Blanks are taken out wherever they stand.
std::string fraction(float v) {
  std::string f;
  get_fraction_2dig(v, f);
  remove_blanks(f);
  return f;
}

}  // namespace

void read_xsym(std::string_view text, int istart, mat3i& rotation, vec3f* translation, bool det_check) {
  init_err_symm();
  const std::size_t len = len_trim(text);
  // Both outputs are reset before parsing, so a failure leaves the rows not reached at their
  // initial values, while rows already read stay filled in.
  rotation = mat3i{};
  if (translation) *translation = vec3f{};
  // Positions count from 1, so the character at q is text[q - 1]. An istart below 1 reads from the
  // beginning.
  std::size_t p = istart > 1 ? static_cast<std::size_t>(istart) : 1;

  for (int i = 0; i < 3; ++i) {
    if (p > len) {
      symm_fail(" Blank operator field");
      return;
    }
    float v = 0.0f;
    float number_sign = 1.0f;
    int sign = 1;
    int factor = 1;
    bool seen = false, number = false, in_fraction = false, in_decimal = false;
    int decimals = 0;
    int denominator = 0;
    bool ended = false;
    const std::size_t first = p;
    for (std::size_t q = p; q <= len; ++q) {
      const char c = text[q - 1];
      // Blanks do not set seen, so a component made only of blanks still fails as a blank field.
      if (c == ' ') continue;
      if (c == ',' || c == '*') {
        p = q + 1;
        ended = true;
        break;
      }
      seen = true;
      if (const int col = letter_column(c); col >= 0) {
        // A letter given twice overwrites its coefficient.
        rotation(i, col) = sign * factor;
        factor = 1;
        sign = 1;
      } else if (c == '+') {
        sign = 1;
      } else if (c == '-') {
        sign = -1;
      } else if (c == '/') {
        in_fraction = true;
      } else if (c == '.') {
        in_decimal = true;
      } else if (c >= '0' && c <= '9') {
        const int d = c - '0';
        // text[q] is the character after c because q counts from 1. In "2x" the 2 becomes the
        // factor and never reaches the translation.
        if (q < len && letter_column(text[q]) >= 0) {
          factor = d;  // a digit just before a letter is its factor
        } else if (in_fraction) {
          // 1/12 is one twelfth; a run of digits no denominator has stops
          // growing instead of overflowing.
          if (denominator < 100000000) denominator = 10 * denominator + d;
        } else {
          // The sign is fixed at the number's first digit, because a later "+", "-" or letter
          // changes it. In "-1/2+x" the number keeps -1 while x gets +1, giving coefficient 1 and
          // translation -0.5.
          if (!number) number_sign = static_cast<float>(sign);
          number = true;
          if (in_decimal) {
            ++decimals;
            // For "0.25" the digit 2 adds 2/10 and the digit 5 adds 5/100.
            v += static_cast<float>(d) / std::pow(10.0f, static_cast<float>(decimals));
          } else {
            v = 10.0f * v + static_cast<float>(d);
          }
        }
      } else {
        symm_fail(std::string(" Invalid character... ") + c + " in operator string");
        return;
      }
    }
    // Without its comma the component is read again for the next row.
    if (!ended) p = first;
    if (in_fraction) {
      // A bar with no denominator would divide by zero.
      if (denominator == 0) {
        symm_fail(" Invalid character... / in operator string");
        return;
      }
      v /= static_cast<float>(denominator);
    }
    if (translation) (*translation)[i] = number_sign * v;
    if (!seen) {
      symm_fail(" Blank operator field");
      return;
    }
  }
  // A text such as "x,y" has its last component read twice, which gives two equal rows and a zero
  // determinant. Without det_check such a rotation is returned with no error.
  if (det_check && determ_a_i(rotation) == 0)
    symm_fail(std::string(" The above operator is wrong: ") + std::string(trim_right(text)));
}

// A row (1,-1,0) with translation 0.5 is first built as "+x-y+1/2" and ends as "x-y+1/2". A row
// with no coefficient and no translation adds nothing between its commas, unlike in get_symsymbr.
void get_symsymbi(const mat3i& rotation, const vec3f& translation, std::string& out, std::size_t length) {
  out.clear();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out += ',';
    const std::size_t row_start = out.size();
    for (int j = 0; j < 3; ++j) {
      const int k = rotation(i, j);
      if (k == 0) continue;
      if (k == 1 || k == -1) {
        out += k > 0 ? '+' : '-';
      } else {
        // A negative number brings its own "-", so only a positive one needs a sign added.
        if (k > 0) out += '+';
        std::string f = write_i(k, 3);
        remove_blanks(f);
        out += f;
      }
      out += letters[j];
    }
    if (std::fabs(translation[i]) > 0.0002f) out += fraction(translation[i]);
    // No leading "+" in a row.
    if (out.size() > row_start && out[row_start] == '+') out.erase(row_start, 1);
  }
  if (out.size() > length) out.resize(length);
}

std::string get_symsymbi(const mat3i& rotation, const vec3f& translation, std::size_t length) {
  std::string out;
  get_symsymbi(rotation, translation, out, length);
  return out;
}

void get_symsymbr(const mat3f& rotation, const vec3f& translation, std::string& out, std::size_t length) {
  out.clear();
  for (int i = 0; i < 3; ++i) {
    bool written = false;
    float row_sum = 0.0f;
    for (int j = 0; j < 3; ++j) {
      const float a = rotation(i, j);
      row_sum += std::fabs(a);
      // Only an exact zero is skipped here; any other coefficient gets its letter.
      if (a == 0.0f) continue;
      std::string c;
      if (std::fabs(std::fabs(a) - 1.0f) <= 0.0002f) {
        // A unit coefficient keeps only its sign, and a leading "+" goes.
        if (a < 0.0f)
          c.assign(1, '-');
        else if (written)
          c = "+";
      } else {
        c = fraction(a);
        if (!written && !c.empty() && c[0] == '+') c.erase(0, 1);
      }
      const std::size_t bar = c.find('/');
      // The letter may replace the numerator only when that is exactly 1, so the character before
      // it must be a sign or absent. "+11/12" also has a 1 before the bar but fails this test and
      // becomes "+11x/12".
      if (bar != std::string::npos && bar > 0 && c[bar - 1] == '1' &&
          (bar == 1 || c[bar - 2] == '+' || c[bar - 2] == '-')) {
        c[bar - 1] = letters[j];  // +1/2 becomes +x/2
      } else if (bar != std::string::npos && bar > 0) {
        c.insert(bar, 1, letters[j]);  // +2/3 becomes +2x/3
      } else {
        c += letters[j];
      }
      out += c;
      written = true;
    }
    // A row without letters is written even when its translation is zero, so that the component is
    // not left empty.
    if (std::fabs(translation[i]) > 0.0002f || !written) {
      std::string c = fraction(translation[i]);
      // With no letters before it, the number opens the component and its "+" goes: "1/2", not
      // "+1/2".
      if (row_sum <= 0.0006f && !c.empty() && c[0] == '+') c.erase(0, 1);
      out += c;
    }
    if (i < 2) out += ',';
  }
  if (out.size() > length) out.resize(length);
}

std::string get_symsymbr(const mat3f& rotation, const vec3f& translation, std::size_t length) {
  std::string out;
  get_symsymbr(rotation, translation, out, length);
  return out;
}

bool is_digit(std::string_view text) {
  return std::string_view("0123456789").find(text) != std::string_view::npos;
}

bool is_xyz(std::string_view text) {
  // Trailing blanks are ignored, but a leading blank makes the size differ from 1 and the test
  // fail.
  const std::string_view t = trim_right(text);
  return t.size() == 1 && letter_column(t[0]) >= 0;
}

}  // namespace vorx
