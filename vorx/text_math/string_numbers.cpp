// Numbers read from words, value(sigma) texts read and written, and the right-justified real field.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// x**n for an integer n in 4-byte arithmetic: square and multiply, and the
// reciprocal of the positive power for a negative n.
float powi(float x, int n) {
  unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  float y = (m & 1u) ? x : 1.0f;
  while (m >>= 1) {
    x = x * x;
    if (m & 1u) y = y * x;
  }
  return n < 0 ? 1.0f / y : y;
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* const getnum_bad_char = "The variable cannot be computed as a number in GETNUM ";
const char* const getnum_bad_digit = "Limits of digit variable exceeded in GETNUM";

// The digits of a mantissa as an integer, while a 4-byte real holds it
// exactly, and how many of them stand after the point.
struct mantissa_integer {
  int64_t value = 0;
  bool exact = true;
  int after_point = 0;
};

// The 4-byte real nearest to the text [first, last) of a signed mantissa
// and an exponent, as nearest_real's caller lays it out, whose digits make
// m. Exact digits times an exact power of ten take one rounded operation;
// the others the whole conversion. Beyond the range of the type the value
// is an infinity or a zero of its sign, as the power of ten would have made
// it.
float nearest_real(const char* first, const char* last, bool negative, int expo, const mantissa_integer& m) {
  static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const int p = expo - m.after_point;
  if (m.exact && p >= -10 && p <= 10) {
    const float digits = static_cast<float>(m.value);
    const float v = p < 0 ? digits / powers[-p] : digits * powers[p];
    return negative ? -v : v;
  }
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec == std::errc() && end == last) return v;
  // Out of range: the double tells whether it is large or small, and where
  // it fails as well the exponent does.
  double d = 0.0;
  const auto wide = std::from_chars(first, last, d);
  const bool large = wide.ec == std::errc() ? std::fabs(d) >= 1.0 : expo > 0;
  const float magnitude = large ? std::numeric_limits<float>::infinity() : 0.0f;
  return negative ? -magnitude : magnitude;
}

struct number_word {
  float value;
  int32_t ivalue;
};

// One word of getnum, already in upper case. Returns the message of a
// failure, or nullptr.
const char* convert_word(std::string_view w, number_word& out) {
  for (char c : w)
    if (!is_digit(c) && c != '.' && c != '-' && c != 'E') return getnum_bad_char;
  const int len = static_cast<int>(w.size());
  // 1-based positions, as the digit powers are counted from them.
  const bool negative = w[0] == '-';
  const int start = negative ? 2 : 1;
  const std::size_t dot = w.find('.');
  const std::size_t e = w.find('E');
  const int pd = dot == std::string_view::npos ? 0 : static_cast<int>(dot) + 1;
  const int pe = e == std::string_view::npos ? 0 : static_cast<int>(e) + 1;
  const int mant_end = pe > 0 ? pe - 1 : len;
  int k = pd > 0 ? pd - start - 1 : mant_end - start;
  // The mantissa's digits with the point where the first one stands (a later
  // point is skipped), then the exponent, read as one number: summed digit
  // by digit in 4-byte arithmetic, "9.12000" gave 9.12000084, not the real
  // nearest to it. A word of ordinary length is laid out on the stack.
  constexpr std::size_t exponent_room = 8;  // "e-100000"
  char small[64];
  std::string large;
  const std::size_t room = static_cast<std::size_t>(len) + exponent_room;
  if (room > sizeof small) large.resize(room);
  char* const text = room > sizeof small ? large.data() : small;
  std::size_t n = 0;
  if (negative) text[n++] = '-';
  bool any_digit = false;
  mantissa_integer whole;
  int64_t ival = 0;
  constexpr int64_t int_cap = std::numeric_limits<int32_t>::max();
  for (int i = start; i <= mant_end; ++i) {
    const char c = w[static_cast<std::size_t>(i - 1)];
    if (c == '.') {
      if (i == pd) text[n++] = '.';
      continue;
    }
    if (!is_digit(c)) return getnum_bad_digit;
    const int d = c - '0';
    text[n++] = c;
    any_digit = true;
    if (whole.exact) {
      whole.value = whole.value * 10 + d;
      whole.exact = whole.value <= (int64_t{1} << 24);
      if (pd > 0 && i > pd) ++whole.after_point;
    }
    // The integer keeps the digits before the point; a longer one is held at
    // the largest 4-byte integer.
    if (k >= 0) ival = std::min(int_cap, ival * 10 + d);
    --k;
  }
  int expo = 0;
  if (pe > 0) {
    int i = pe + 1;
    bool neg_exp = false;
    if (i <= len && (w[static_cast<std::size_t>(i - 1)] == '-' || w[static_cast<std::size_t>(i - 1)] == '+')) {
      neg_exp = w[static_cast<std::size_t>(i - 1)] == '-';
      ++i;
    }
    for (; i <= len; ++i) {
      const char c = w[static_cast<std::size_t>(i - 1)];
      if (!is_digit(c)) return getnum_bad_digit;
      expo = std::min(100000, expo * 10 + (c - '0'));
    }
    if (neg_exp) expo = -expo;
  }
  if (negative) ival = -ival;
  // Without a digit the sum is zero, of the mantissa's sign.
  if (!any_digit) {
    out.value = negative ? -0.0f : 0.0f;
  } else {
    if (expo != 0) {
      text[n++] = 'e';
      n = static_cast<std::size_t>(std::to_chars(text + n, text + room, expo).ptr - text);
    }
    out.value = nearest_real(text, text + n, negative, expo, whole);
  }
  out.ivalue = static_cast<int32_t>(ival);
  return nullptr;
}

}  // namespace

void getnum(std::string_view line, std::span<float> vet, std::span<int32_t> ivet, int32_t& iv) {
  init_err_string();
  iv = 0;
  std::fill(vet.begin(), vet.end(), 0.0f);
  std::fill(ivet.begin(), ivet.end(), 0);
  const std::size_t room = std::min(vet.size(), ivet.size());
  std::string work = u_case(trim_right(line));
  std::string word;
  for (;;) {
    int32_t nlong = 0;
    cutst(work, nullptr, &word, &nlong);
    if (nlong == 0) return;
    number_word num{};
    if (const char* why = convert_word(word, num)) {
      raise_error(err_string, err_string_mess, why);
      return;
    }
    // Numbers beyond the arrays are checked but not stored.
    if (static_cast<std::size_t>(iv) < room) {
      vet[static_cast<std::size_t>(iv)] = num.value;
      ivet[static_cast<std::size_t>(iv)] = num.ivalue;
      ++iv;
    }
  }
}

namespace {

// One number of a value(sigma) word through getnum: true when it reads as
// exactly one number without error.
bool single_number(std::string_view text, std::vector<float>& vw, std::vector<int32_t>& iw, float& v) {
  int32_t n = 0;
  getnum(text, vw, iw, n);
  if (err_string || n != 1) return false;
  v = vw[0];
  return true;
}

}  // namespace

void getnum_std(std::string_view line, std::span<float> value, std::span<float> sigma, int32_t& ic) {
  std::fill(value.begin(), value.end(), 0.0f);
  std::fill(sigma.begin(), sigma.end(), 0.0f);
  ic = 0;
  init_err_string();
  if (len_trim(line) == 0) {
    raise_error(err_string, err_string_mess, "Blank line");
    return;
  }
  std::string_view data = line;
  // The "!" comment wins: a "#" before it is data.
  if (const std::size_t bang = data.find('!'); bang != std::string_view::npos)
    data = data.substr(0, bang);
  else if (const std::size_t hash = data.find('#'); hash != std::string_view::npos)
    data = data.substr(0, hash);
  std::string rest(trim_both(data));
  const std::size_t room = std::min(value.size(), sigma.size());
  // getnum needs room for a second number to tell one from several.
  std::vector<float> vw(std::max<std::size_t>(value.size(), 2));
  std::vector<int32_t> iw(vw.size());
  std::string word;
  while (len_trim(rest) > 0) {
    int32_t nlong = 0;
    cutst(rest, nullptr, &word, &nlong);
    const std::size_t po = word.find('(');
    const std::size_t pc = word.find(')');
    const bool has_o = po != std::string::npos;
    const bool has_c = pc != std::string::npos;
    float v = 0.0f;
    if (!has_o && !has_c) {
      if (!single_number(word, vw, iw, v)) {
        raise_error(err_string, err_string_mess, "Bad format");
        return;
      }
      if (static_cast<std::size_t>(ic) < room) value[static_cast<std::size_t>(ic++)] = v;
      continue;
    }
    if (!has_o || !has_c || pc < po) {
      raise_error(err_string, err_string_mess, "Wrong format using Standard values");
      return;
    }
    const std::string value_text = word.substr(0, po);
    const std::string sigma_text = word.substr(po + 1, pc - po - 1);
    if (!single_number(value_text, vw, iw, v)) {
      raise_error(err_string, err_string_mess, "Bad format");
      return;
    }
    const bool stored = static_cast<std::size_t>(ic) < room;
    const std::size_t slot = static_cast<std::size_t>(ic);
    if (stored) value[static_cast<std::size_t>(ic++)] = v;
    float s = 0.0f;
    if (!single_number(sigma_text, vw, iw, s)) {
      raise_error(err_string, err_string_mess, "Bad format");
      return;
    }
    // The sigma counts in units of the value's last written digit: as many
    // tenths as there are characters between the point and the bracket.
    if (const std::size_t pd = value_text.find('.'); pd != std::string::npos)
      s = s / powi(10.0f, static_cast<int>(po - pd - 1));
    if (stored) sigma[slot] = s;
  }
}

std::string rformat(float val, int32_t w) {
  w = std::clamp(w, 3, 40);
  if (std::isnan(val)) return std::string(static_cast<std::size_t>(w - 3), ' ') + "NaN";
  if (std::isinf(val)) return std::string(static_cast<std::size_t>(w - 3), ' ') + "INF";
  const float c = val + 0.001f;
  const bool positive = c > 0.0f;
  const int s = positive ? 0 : 1;
  const double limit = std::pow(10.0, positive ? w - 1 : w - 2) - 1.0;
  float mag = positive ? c : std::fabs(c);
  if (mag > limit) {
    int d = w - s - 6;
    if (d < 0) d = 1;
    return write_e(val, w, d);
  }
  int count = 0;
  do {
    mag = mag / 10.0f;
    ++count;
  } while (mag > 1.0f);
  const int d = std::max(w - s - (2 + count), 0);
  return write_f(val, w, d);
}

void setnum_std(float value, float sigma, std::string& line) {
  line.clear();
  if (sigma < 0.0f) {
    raise_error(err_string, err_string_mess, "A negative standard deviation was passed on SetNum_Std procedure!");
    return;
  }
  std::string text;
  // A sigma that cannot be scaled to two or more significant units (NaN,
  // infinity) is shown as no sigma at all.
  if (std::fabs(sigma) < 1.0e-7f || !std::isfinite(sigma)) {
    text = std::string(trim_both(rformat(value, 8)));
  } else {
    int p = 0;
    float scaled = sigma;
    while (scaled < 2.0f) {
      scaled = scaled * 10.0f;
      ++p;
    }
    const double digits = std::round(static_cast<double>(scaled));
    // Wide enough for every float with every count of decimals a float sigma can ask for.
    text = std::string(trim_both(write_f(value, 100, p)));
    if (p == 0 && !text.empty() && text.back() == '.') text.pop_back();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", digits);
    text += '(';
    text += buf;
    text += ')';
  }
  text = pack_string(text);
  if (text.empty() || text[0] != '-') text.insert(text.begin(), ' ');
  line = text;
}

}  // namespace vorx
