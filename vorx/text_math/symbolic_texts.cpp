// Symbolic texts of crystallography: fractions, operator rows, 3x3 matrices and changes of setting, read and written.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

const char* const illegal_symbol = " The provided symbol is illegal: ";

// One real by a free-format read: leading blanks skipped, the number ends at
// a blank, a comma or the end of the text.
bool read_real(std::string_view s, float& v) {
  // v is written only on success, so a failed read leaves the caller's number as it was.
  if (len_trim(s) == 0) return false;
  float r = 0.0f;
  if (read_list(s, {r}) != read_ok) return false;
  v = r;
  return true;
}

// The whole first blank-delimited token as an integer.
bool read_integer(std::string_view s, int32_t& v) {
  // Only the first token counts, so "1  +" reads as 1; get_symb_from_mat relies on this once it
  // has appended its plus to a coefficient.
  s = trim_both(s);
  s = s.substr(0, std::min(s.find(' '), s.size()));
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // from_chars takes a minus but no leading plus, so the plus is stepped over here.
  if (*b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, e, v);
  // The token must be used up: "1/2" stops at the slash and is refused.
  return ec == std::errc() && ptr == e;
}

// A cod shorter than asked for gives blanks instead of a read past its end.
char letter_at(std::string_view cod, std::size_t k) { return k < cod.size() ? cod[k] : ' '; }

}  // namespace

// Empty text and a lone sign stand for a coefficient of one, because get_num_string takes the
// letter out of a term first: "-x" arrives here as "-" and gives -1. Text that cannot be read
// gives 0 and raises the error; an error raised earlier is not cleared here.
void read_fract(std::string_view str, float& value) {
  const std::string_view t = trim_right(str);
  if (t.empty()) {
    value = 1.0f;
    return;
  }
  if (t == "+") {
    value = 1.0f;
    return;
  }
  if (t == "-") {
    value = -1.0f;
    return;
  }
  // With a slash the two sides are read as separate reals, so "3/4" gives 0.75 and either side may
  // have decimals.
  const std::size_t k = str.find('/');
  if (k != std::string_view::npos) {
    const std::string_view num = str.substr(0, k);
    const std::string_view den = str.substr(k + 1);
    float a = 0.0f, b = 0.0f;
    if (!read_real(num, a)) {
      value = 0.0f;
      raise_error(err_string, err_string_mess, illegal_symbol + std::string(trim_right(num)));
      return;
    }
    if (!read_real(den, b)) {
      value = 0.0f;
      raise_error(err_string, err_string_mess, illegal_symbol + std::string(trim_right(den)));
      return;
    }
    value = a / b;
    return;
  }
  float a = 0.0f;
  if (!read_real(t, a)) {
    value = 0.0f;
    raise_error(err_string, err_string_mess, illegal_symbol + std::string(t));
    return;
  }
  value = a;
}

void get_num_string(std::string_view str, vec3f& v, std::string_view cod) {
  // Cleared first, so a letter absent from the row keeps the coefficient 0. An early return below
  // leaves the coefficients found up to then.
  v = vec3f{};
  const std::string_view t = trim_right(str);
  // Signs outside double quotes, in the order they stand.
  std::vector<std::size_t> signs;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '"') {
      // Quoted stretches are jumped over as a whole; a quote that is never closed ends the search
      // for signs.
      const std::size_t q = t.find('"', i + 1);
      if (q == std::string_view::npos) break;
      i = q;
    }
    if (t[i] == '+' || t[i] == '-') signs.push_back(i);
  }
  // More than three signs is not a row of three letters and a constant.
  if (signs.size() > 3) return;
  // The row is cut at its signs: "x-1/2y+z" has signs at 1 and 6 and gives the terms "x", "-1/2y"
  // and "z".
  std::vector<std::string> terms;
  std::size_t start = 0;
  for (std::size_t s : signs) {
    // A sign at the very start opens the first term and has nothing before it to cut off.
    if (s == 0) {
      start = t[0] == '+' ? 1 : 0;
      continue;
    }
    terms.emplace_back(t.substr(start, s - start));
    // A minus stays with the term it opens; a plus is dropped.
    start = t[s] == '-' ? s : s + 1;
  }
  // The last term has no sign after it. Text that ends in a plus gives an empty term here, which
  // carries no letter and is passed over below.
  terms.emplace_back(t.substr(std::min(start, t.size())));
  bool used[3] = {false, false, false};
  for (std::string& term : terms) {
    term = pack_string(term);
    // k becomes the column of the first letter of cod, in cod's order, that the term contains, and
    // p its place in the term.
    int k = -1;
    std::size_t p = std::string::npos;
    for (int l = 0; l < 3 && k < 0; ++l) {
      p = term.find(letter_at(cod, static_cast<std::size_t>(l)));
      if (p != std::string::npos) k = l;
    }
    // A constant part of the row carries no letter and is not a coefficient.
    if (k < 0) continue;
    // Terms with the same letter are not summed: "x+x" is an error.
    if (used[k]) {
      raise_error(err_string, err_string_mess, illegal_symbol + std::string(t));
      return;
    }
    used[k] = true;
    // The letter becomes a 1 where it is itself the numerator or the whole term: "x" gives "1",
    // "x/2" gives "1/2" and "-x/2" gives "-1/2". Elsewhere it is removed: "2x" gives "2", "3x/4"
    // gives "3/4" and "-x" gives "-".
    const bool next_slash = p + 1 < term.size() && term[p + 1] == '/';
    const bool alone = p == 0 && (term.size() == 1 || next_slash);
    const bool minus_slash = p > 0 && term[p - 1] == '-' && next_slash;
    if (alone || minus_slash)
      term[p] = '1';
    else
      term.erase(p, 1);
    term = pack_string(term);
    read_fract(term, v[k]);
  }
}

// A row that cannot be read does not stop the others, so mat is filled in any case and err_string
// has to be tested after the call.
void get_mat_from_symb(std::string_view symb, mat3f& mat, std::string_view cod) {
  init_err_string();
  const std::string_view s = trim_right(symb);
  // The first and the last comma bound the middle row. With a single comma the middle row is empty
  // and becomes zeros; with none the whole text is the third row.
  const std::size_t first = s.find(',');
  const std::size_t last = s.rfind(',');
  std::string rows[3];
  if (first == std::string_view::npos) {
    rows[2] = std::string(s);
  } else {
    rows[0] = std::string(s.substr(0, first));
    if (last > first) rows[1] = std::string(s.substr(first + 1, last - first - 1));
    rows[2] = std::string(s.substr(last + 1));
  }
  for (int i = 0; i < 3; ++i) {
    vec3f r;
    get_num_string(pack_string(rows[i]), r, cod);
    for (int j = 0; j < 3; ++j) mat(i, j) = r[j];
  }
}

void get_transf(std::string_view str, mat3f& mat, vec3f& v, std::string_view cod_sep) {
  init_err_string();
  // cod_sep holds the three axis letters and then the separator, as in "abc;". The text goes
  // through lcase but these do not, so the letters are to be given in lower case.
  const std::string cod{letter_at(cod_sep, 0), letter_at(cod_sep, 1), letter_at(cod_sep, 2)};
  const char sep = letter_at(cod_sep, 3);
  std::string work(str);
  if (const std::size_t o = work.find('('); o != std::string::npos) work[o] = ' ';
  if (const std::size_t c = work.find(')'); c != std::string::npos) work[c] = ' ';
  lcase(work);
  work = std::string(trim_both(work));
  const std::size_t p = work.find(sep);
  // This return comes before anything is stored: mat and v keep their old values.
  if (p == std::string::npos) {
    raise_error(err_string, err_string_mess,
                std::string(" No appropriate separator (") + sep + ") is present in the input string:" +
                    std::string(trim_right(str)));
    return;
  }
  const std::string part_a = work.substr(0, p);
  const std::string part_b = work.substr(p + 1);
  // Either order is read: a,b,c;0,0,0 as well as 0,0,0;a,b,c.
  const bool a_is_matrix = part_a.find(cod[0]) != std::string::npos;
  const std::string& matrix_part = a_is_matrix ? part_a : part_b;
  const std::string origin = std::string(trim_right(a_is_matrix ? part_b : part_a));
  get_mat_from_symb(matrix_part, mat, cod);
  // The message is copied before raise_error is given a new one built from it. v is still
  // untouched at this point, while mat has been written.
  if (err_string) {
    const std::string held(trim_right(err_string_mess));
    raise_error(err_string, err_string_mess, " Bad matrix setting...: " + held);
    return;
  }
  int32_t pos[3] = {0, 0, 0};
  int32_t ncomma = 0;
  get_separator_pos(origin, ',', pos, ncomma);
  // Three commas or more would not all be stored: the count is then 3.
  if (ncomma != 2) {
    raise_error(err_string, err_string_mess, " Bad origin setting...: " + origin);
    return;
  }
  // The positions count from 1 and become 0-based here. For "0,0,1/2" they are 2 and 4, so c1 is 1
  // and c2 is 3, and the pieces are "0", "0" and "1/2".
  const std::size_t c1 = static_cast<std::size_t>(pos[0] - 1);
  const std::size_t c2 = static_cast<std::size_t>(pos[1] - 1);
  const std::string_view o = origin;
  read_fract(o.substr(0, c1), v[0]);
  read_fract(o.substr(c1 + 1, c2 - c1 - 1), v[1]);
  read_fract(o.substr(c2 + 1), v[2]);
  // Tested once for the three reads: a component that fails is 0, and the others are still read.
  if (err_string) {
    const std::string held(trim_right(err_string_mess));
    raise_error(err_string, err_string_mess, " Bad origing setting...: " + held + " :: " + origin);
  }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

// The one fraction rule: numerators 1..max_n over denominators 2..max_n, else
// a decimal with pos_decimals (v >= 0) or 4 (v < 0) decimals.
std::string fraction_text(float v, int max_n, int pos_decimals) {
  // Whole numbers are settled before the search for fractions. Zero gets no sign, and a negative
  // number brings its own minus from to_string.
  if (zbelongn(v)) {
    const long n = std::lround(v);
    return (v > 0.0f ? "+" : "") + std::to_string(n);
  }
  // The numerator runs in the outer loop, so 0.5 is met as 1/2 before 2/4. Values above one are
  // found too: 1.5 gives 3/2.
  const float a = std::fabs(v);
  for (int i = 1; i <= max_n; ++i)
    for (int j = 2; j <= max_n; ++j)
      if (negligibler(static_cast<float>(i) / static_cast<float>(j) - a))
        return (v > 0.0f ? "+" : "-") + std::to_string(i) + "/" + std::to_string(j);
  // A field wide enough for every value: the digits are those of the
  // narrower fields wherever those fit.
  if (v >= 0.0f) return "+" + pack_string(write_f(v, 48, pos_decimals));
  return pack_string(write_f(v, 48, 4));
}

std::string frac_trans(const vec3f& vect, int max_n, int pos_decimals, std::size_t field) {
  std::string r = "(";
  for (int k = 0; k < 3; ++k) {
    std::string f = fraction_text(vect[k], max_n, pos_decimals);
    // The field counts the sign and cuts from the right: with 8 characters "+12345.678" is left as
    // "+12345.6".
    if (f.size() > field) f.resize(field);
    if (const std::size_t plus = f.find('+'); plus != std::string::npos) f[plus] = ' ';
    r += f;
    r += k < 2 ? ',' : ')';
  }
  return pack_string(r);
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. from must not be empty, or the loop would never end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

}  // namespace

void get_fraction_1dig(float v, std::string& fou) { fou = fraction_text(v, 9, 3); }

void get_fraction_2dig(float v, std::string& fou) { fou = fraction_text(v, 24, 4); }

void frac_trans_1dig(const vec3f& vect, std::string& line) { line = frac_trans(vect, 9, 3, 8); }

void frac_trans_2dig(const vec3f& vect, std::string& line) { line = frac_trans(vect, 24, 4, 10); }

void get_symb_from_mat(const mat3f& mat, std::string& symb, std::string_view cod) {
  // The two blanks end the number for read_integer and leave a place for the letter: "2  +"
  // becomes "2 a+".
  const std::string appended_plus = "  +";
  std::string rows[3];
  // Each row is written as three fractions, cut at the commas, given its letters and joined again.
  // With cod "abc" the row 1, -1/2, 0 gives "1", "-1/2  +" and "0", then "a", "-b/2  +" and
  // nothing, and at last "a-b/2".
  for (int i = 0; i < 3; ++i) {
    std::string coeffs;
    frac_trans_2dig(mat.row(i), coeffs);
    coeffs.erase(std::remove_if(coeffs.begin(), coeffs.end(), [](char c) { return c == '(' || c == ')'; }),
                 coeffs.end());
    int32_t pos[3] = {0, 0, 0};
    int32_t n = 0;
    get_separator_pos(coeffs, ',', pos, n);
    std::string t[3];
    const std::string_view cv = coeffs;
    // A missing comma puts the cut at the end of the text, which leaves the later terms empty.
    const std::size_t c1 = n >= 1 ? static_cast<std::size_t>(pos[0] - 1) : cv.size();
    const std::size_t c2 = n >= 2 ? static_cast<std::size_t>(pos[1] - 1) : cv.size();
    t[0] = std::string(cv.substr(0, c1));
    if (c1 < cv.size()) t[1] = std::string(cv.substr(c1 + 1, c2 > c1 ? c2 - c1 - 1 : 0));
    if (c2 < cv.size()) t[2] = std::string(cv.substr(c2 + 1));
    // The plus joins a term to the next one when that one is not negative.
    bool plus[3] = {false, false, false};
    if (mat(i, 1) >= 0.0f) {
      t[0] = std::string(trim_right(t[0])) + appended_plus;
      plus[0] = true;
    }
    if (mat(i, 2) >= 0.0f) {
      t[1] = std::string(trim_right(t[1])) + appended_plus;
      plus[1] = true;
    }
    for (int k = 0; k < 3; ++k)
      if (text_equal(t[k], "0") || t[k] == "0" + appended_plus) t[k].clear();
    for (int k = 0; k < 3; ++k) {
      std::string& tk = t[k];
      if (len_trim(tk) == 0) continue;
      const char letter = letter_at(cod, static_cast<std::size_t>(k));
      const std::size_t q = tk.find('/');
      int32_t iv = 0;
      // A numerator of 1 or -1 is replaced by the letter: "1/2" gives "a/2". Others keep their
      // digits: "3/2" gives "3a/2", and "11/2" gives "11a/2" because the whole numerator is read,
      // not just its last digit.
      if (q != std::string::npos) {
        if (q > 0 && tk[q - 1] == '1' && read_integer(std::string_view(tk).substr(0, q), iv) && (iv == 1 || iv == -1))
          tk[q - 1] = letter;
        else
          tk.insert(q, 1, letter);
      } else if (read_integer(tk, iv) && (iv == 1 || iv == -1)) {
        tk[tk.find('1')] = letter;
      } else if (plus[k]) {
        tk[tk.size() - 2] = letter;  // the blank just before the appended plus
      } else {
        tk = std::string(trim_right(tk)) + letter;
      }
    }
    std::string row = pack_string(t[0] + t[1] + t[2]);
    // A plus is left over when the terms after it were zero and have been cleared.
    if (!row.empty() && row.back() == '+') row.pop_back();
    rows[i] = row;
  }
  // A row of zeros leaves nothing between its commas, which get_mat_from_symb reads back as zeros.
  std::string s = pack_string(rows[0] + "," + rows[1] + "," + rows[2]);
  // Repeated until none is left: a reduction can meet the next sign.
  for (;;) {
    const std::string before = s;
    // A cleared zero can bring two signs together: the row 1, 0, -1 is joined as "a+-c" and
    // becomes "a-c" here.
    replace_all(s, "+-", "-");
    replace_all(s, "-+", "-");
    if (s == before) break;
  }
  symb = pack_string(s);
}

}  // namespace vorx
