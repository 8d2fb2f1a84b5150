// vorx/text_math/fortran_format.cpp: the Fortran edit rules behind every
// writer and fixed-field reader of the system (format texts, single edit
// descriptors, list-directed records).
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/record_block.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vorx {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

// Right-justifies s in a field of w characters, or w asterisks when it does not fit.
std::string justify(std::string s, int w) {
  if (w <= 0) return s;
  const auto uw = static_cast<std::size_t>(w);
  if (s.size() > uw) return stars(w);
  s.insert(0, uw - s.size(), ' ');
  return s;
}

// The digits of q, the last just before end, two at a time; the first's
// place.
constexpr char two_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* digits_before(char* end, std::uint64_t q) {
  while (q >= 100) {
    const std::uint64_t r = q % 100;
    q /= 100;
    end -= 2;
    std::memcpy(end, two_digit_pairs + 2 * r, 2);
  }
  if (q >= 10) {
    end -= 2;
    std::memcpy(end, two_digit_pairs + 2 * q, 2);
  } else {
    *--end = static_cast<char>('0' + q);
  }
  return end;
}

// The expansion q 10^-d (d from 1 to 7: a point and d decimals, and the
// whole part's digits, at least one) written just before `end`; its first
// character.
char* scaled_before(char* end, std::uint64_t q, int d) {
  // The whole part and the decimals by a constant power of ten (a division
  // by one read from a table is the processor's slow one), then the digits
  // of each as chains of their own, which the processor runs side by side.
  std::uint64_t whole = 0, part = 0;
  const auto split = [&](auto power) {
    whole = q / power.value;
    part = q - whole * power.value;
  };
  switch (d) {
    case 1: split(std::integral_constant<std::uint64_t, 10>{}); break;
    case 2: split(std::integral_constant<std::uint64_t, 100>{}); break;
    case 3: split(std::integral_constant<std::uint64_t, 1000>{}); break;
    case 4: split(std::integral_constant<std::uint64_t, 10000>{}); break;
    case 5: split(std::integral_constant<std::uint64_t, 100000>{}); break;
    case 6: split(std::integral_constant<std::uint64_t, 1000000>{}); break;
    default: split(std::integral_constant<std::uint64_t, 10000000>{}); break;
  }
  char* p = end;
  int k = d;
  for (; k >= 2; k -= 2) {
    const std::uint64_t r = part % 100;
    part /= 100;
    p -= 2;
    std::memcpy(p, two_digit_pairs + 2 * r, 2);
  }
  if (k == 1) *--p = static_cast<char>('0' + part);
  *--p = '.';
  return digits_before(p, whole);
}

// The decimal expansion of a >= 0 to d decimals, rounded to nearest, ties
// to even, written just before `end`, where a float holds a and d is at
// most 7; its first character, or null for any other value.
char* small_fixed_before(char* end, double a, int d) {
  std::uint64_t q = 0;
  if (!record_fields::scaled_float<false>(a, d, q)) return nullptr;
  return d == 0 ? digits_before(end, q) : scaled_before(end, q, d);
}

// The decimal expansion of a >= 0 to d decimals, rounded to nearest, ties
// to even, into [first, last) (room for 330 + d characters); the end.
char* fixed_chars(char* first, char* last, double a, int d) {
  char room[32];
  if (const char* p = small_fixed_before(room + sizeof room, a, d)) {
    const auto n = room + sizeof room - p;
    std::memcpy(first, p, static_cast<std::size_t>(n));
    return first + n;
  }
  return std::to_chars(first, last, a, std::chars_format::fixed, d).ptr;
}

// Exact decimal expansion of |v| rounded to nearest, ties to even, as printf
// and gfortran round.
std::string fixed_digits(double v, int d) {
  // Room for the 309 integer digits of the largest double and d decimals, so
  // that a wide field never truncates the conversion; on the stack for the
  // usual decimals (a listing writes millions of fields).
  char room[400];
  if (d <= 64) return std::string(room, fixed_chars(room, room + sizeof room, std::fabs(v), std::max(d, 0)));
  std::string buf(static_cast<std::size_t>(std::max(d, 0)) + 320, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, d);
  buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
  return buf;
}

// |v| rounded to sig significant digits: the digits and the exponent x of the
// form 0.D1D2...Dsig x 10**x. Zero gives all zero digits and x = 0.
void sig_digits(double v, int sig, std::string& digits, int& x) {
  v = std::fabs(v);
  if (sig < 1) sig = 1;
  if (v == 0.0) {
    digits.assign(static_cast<std::size_t>(sig), '0');
    x = 0;
    return;
  }
  // Sized by the digits asked for: E80.70 needs more than a fixed buffer holds.
  std::string buf(static_cast<std::size_t>(sig) + 16, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, sig - 1);
  std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
  const auto epos = s.find('e');
  digits.clear();
  for (char c : s.substr(0, epos))
    if (c != '.') digits.push_back(c);
  int e10 = 0;
  std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+' ? 1 : 0), s.data() + s.size(), e10);
  x = e10 + 1;
}

struct sign_mode {
  bool plus = false;  // SP in force
};

// Sign prefix: '-' for negative values except an exact negative zero, which
// the writers show unsigned ("0.0", not "-0.0").
std::string sign_of(double v, const sign_mode& sm) {
  if (std::signbit(v) && v != 0.0) return "-";
  return sm.plus ? "+" : "";
}

std::string special_value(double v, int w, const sign_mode& sm) {
  if (std::isnan(v)) return justify("NaN", w);
  std::string sg = v < 0 ? "-" : (sm.plus ? "+" : "");
  if (w == 0 || w >= static_cast<int>(sg.size()) + 8) return justify(sg + "Infinity", w);
  if (w >= static_cast<int>(sg.size()) + 3) return justify(sg + "Inf", w);
  return stars(w);
}

// [first, end) right-justified in w columns; false, with nothing appended,
// when it is wider than w.
bool append_right(std::string& out, const char* first, const char* end, int w) {
  const auto n = static_cast<std::size_t>(end - first);
  const auto width = static_cast<std::size_t>(w);
  if (n > width) return false;
  out.append(width - n, ' ');
  out.append(first, n);
  return true;
}

// The usual Fw.d (a finite value, d > 0, a width, no plus sign, no scale)
// when it fits, appended right-justified at once as the rules below give it;
// false, with nothing appended, for any other field.
bool append_usual_f(std::string& out, double v, int w, int d) {
  if (!std::isfinite(v) || d <= 0 || d > 64 || w <= 0) return false;
  char room[400];
  char* first = small_fixed_before(room + sizeof room, std::fabs(v), d);
  char* end = room + sizeof room;
  if (!first) {
    // The short way refused the value: only the general one is left.
    first = room + 1;
    end = std::to_chars(first, room + sizeof room, std::fabs(v), std::chars_format::fixed, d).ptr;
  }
  if (std::signbit(v) && v != 0.0) *--first = '-';
  return append_right(out, first, end, w);
}

// The usual Iw (a width, no minimum of digits, no plus sign): the digits
// right-justified, or asterisks; false for any other field.
bool append_usual_i(std::string& out, long long v, int w) {
  if (w <= 0) return false;
  char room[24];
  const auto r = std::to_chars(room, room + sizeof room, v);
  if (!append_right(out, room, r.ptr, w)) out.append(static_cast<std::size_t>(w), '*');
  return true;
}

std::string edit_f(double v, int w, int d, int k, const sign_mode& sm) {
  if (!std::isfinite(v)) return special_value(v, w, sm);
  if (k == 0 && !sm.plus) {
    std::string s;
    if (append_usual_f(s, v, w, d)) return s;
  }
  if (d < 0) d = 0;
  if (k != 0) v *= std::pow(10.0, k);
  std::string body = fixed_digits(v, d);
  if (d == 0) body.push_back('.');
  // A value that rounds to zero keeps its minus sign, as Fortran writes -0.0
  // for -0.04 under F4.1; only an exact negative zero loses it.
  std::string s = sign_of(v, sm) + body;
  if (w > 0 && static_cast<int>(s.size()) > w && d > 0 && body.size() > 1 && body[0] == '0' && body[1] == '.') {
    // The zero before the point is optional when the field is too narrow,
    // as long as a digit remains: F1.0 of 0.4 is "*", not ".".
    s = sign_of(v, sm) + body.substr(1);
  }
  if (w == 0 && body.size() > 1 && body[0] == '0' && body[1] == '.') return s;
  return justify(s, w);
}

std::string exponent_text(int x, int e, char letter) {
  const int ax = std::abs(x);
  const char sg = x < 0 ? '-' : '+';
  std::string digs = std::to_string(ax);
  if (e > 0) {
    if (static_cast<int>(digs.size()) > e) return {};
    return std::string(1, letter) + sg + std::string(static_cast<std::size_t>(e) - digs.size(), '0') + digs;
  }
  if (ax <= 99) return std::string(1, letter) + sg + (ax < 10 ? "0" : "") + digs;
  if (ax <= 999) return std::string(1, sg) + digs;
  return {};
}

// Ew.dEe under the scale factor k (ES when sci is true).
std::string edit_e(double v, int w, int d, int e, int k, bool sci, char letter, const sign_mode& sm) {
  if (!std::isfinite(v)) return special_value(v, w, sm);
  if (d < 0) d = 0;
  if (sci) k = 1;
  if (k <= -d || k > d + 1) return stars(w);
  const int sig = k > 0 ? d + 1 : d + k;
  std::string digits;
  int x = 0;
  sig_digits(v, std::max(sig, 1), digits, x);
  if (sig < 1) digits.clear();
  const bool zero = (v == 0.0);
  const int xe = zero ? 0 : x - k;
  std::string mant;
  bool lead_zero = false;
  if (k > 0) {
    mant = digits.substr(0, static_cast<std::size_t>(k)) + "." + digits.substr(static_cast<std::size_t>(k));
  } else {
    mant = "." + std::string(static_cast<std::size_t>(-k), '0') + digits;
    lead_zero = true;
  }
  std::string ex = exponent_text(xe, e, letter);
  if (ex.empty()) return stars(w);
  const std::string sg = sign_of(v, sm);
  std::string s = sg + (lead_zero ? "0" : "") + mant + ex;
  if (w > 0 && static_cast<int>(s.size()) > w && lead_zero) s = sg + mant + ex;
  return justify(s, w);
}

std::string edit_g(double v, int w, int d, int e, int k, const sign_mode& sm) {
  if (!std::isfinite(v)) return special_value(v, w, sm);
  const int n = e > 0 ? e + 2 : 4;
  // The fixed form in w - n columns and n blanks; a number that does not fit
  // fills the whole field with asterisks, its blanks included.
  const auto fixed_form = [&](int decimals) {
    if (w > 0 && w - n < 1) return stars(w);
    const std::string f = edit_f(v, w > 0 ? w - n : 0, decimals, 0, sm);
    if (w > 0 && f.find_first_not_of('*') == std::string::npos) return stars(w);
    return f + std::string(static_cast<std::size_t>(n), ' ');
  };
  if (v == 0.0) {
    if (d == 0) return edit_e(v, w, d, e, k, false, 'E', sm);
    return fixed_form(d - 1);
  }
  std::string digits;
  int x = 0;
  sig_digits(v, std::max(d, 1), digits, x);
  // After rounding to d significant digits: 0.1 <= N < 10**d chooses the
  // fixed form with d - x decimals.
  if (d > 0 && x >= 0 && x <= d) return fixed_form(d - x);
  return edit_e(v, w, d, e, k, false, 'E', sm);
}

std::string edit_i(long long v, int w, int m, const sign_mode& sm) {
  if (m < 0 && !sm.plus) {
    std::string s;
    if (append_usual_i(s, v, w)) return s;
  }
  std::string digs = std::to_string(v < 0 ? -static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
  if (m >= 0) {
    if (m == 0 && v == 0) digs.clear();
    if (static_cast<int>(digs.size()) < m) digs.insert(0, static_cast<std::size_t>(m) - digs.size(), '0');
  }
  std::string s = (v < 0 ? "-" : (sm.plus ? "+" : "")) + digs;
  if (w == 0) return s;
  return justify(s, w);
}

std::string edit_a(std::string_view s, int w) {
  if (w <= 0) return std::string(s);
  const auto uw = static_cast<std::size_t>(w);
  if (s.size() >= uw) return std::string(s.substr(0, uw));
  return std::string(uw - s.size(), ' ') + std::string(s);
}

std::string edit_l(bool v, int w) {
  if (w <= 0) w = 1;
  return std::string(static_cast<std::size_t>(w - 1), ' ') + (v ? 'T' : 'F');
}

// ---- format texts ------------------------------------------------------

enum class op : unsigned char {
  group, data, lit, x, t, tl, tr, slash, colon, scale, sp, ss, s, bn, bz
};

struct node {
  op kind = op::lit;
  int repeat = 1;
  char code = 0;  // data: I F E D G A L Z; 'S' for ES
  int w = -1, d = -1, e = 0, m = -1;
  std::string text;
  std::vector<node> kids;
};

struct parser {
  std::string_view f;
  std::size_t p = 0;
  bool bad = false;

  void skip() {
    while (p < f.size() && (f[p] == ' ' || f[p] == ',')) ++p;
  }
  bool digit() const { return p < f.size() && f[p] >= '0' && f[p] <= '9'; }
  // No record needs a width, count or position of a million: a larger number
  // makes the format unusable rather than overflow or ask for gigabytes.
  static constexpr int max_number = 999999;
  int number() {
    int n = 0;
    while (digit()) {
      n = n * 10 + (f[p++] - '0');
      if (n > max_number) {
        bad = true;
        n = max_number;
      }
    }
    return n;
  }
  char up() const { return p < f.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(f[p]))) : '\0'; }

  // Parses items until the closing parenthesis of the current group.
  std::vector<node> items() {
    std::vector<node> out;
    for (;;) {
      skip();
      if (p >= f.size()) return out;
      if (f[p] == ')') {
        ++p;
        return out;
      }
      node nd;
      bool neg = false;
      if (f[p] == '-' || f[p] == '+') {
        neg = f[p] == '-';
        ++p;
      }
      int count = -1;
      if (digit()) count = number();
      skip();
      if (p >= f.size()) return out;
      const char c = up();
      if (c == '(') {
        ++p;
        nd.kind = op::group;
        nd.repeat = count < 0 ? 1 : count;
        nd.kids = items();
      } else if (c == '\'' || c == '"') {
        const char q = f[p++];
        nd.kind = op::lit;
        while (p < f.size()) {
          if (f[p] == q) {
            if (p + 1 < f.size() && f[p + 1] == q) {
              nd.text.push_back(q);
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          nd.text.push_back(f[p++]);
        }
        nd.repeat = count < 0 ? 1 : count;
      } else if (c == 'H' && count > 0) {
        ++p;
        nd.kind = op::lit;
        nd.text = std::string(f.substr(p, static_cast<std::size_t>(count)));
        p += static_cast<std::size_t>(count);
      } else if (c == 'P') {
        ++p;
        nd.kind = op::scale;
        nd.w = (count < 0 ? 0 : count) * (neg ? -1 : 1);
      } else if (c == 'X') {
        ++p;
        nd.kind = op::x;
        nd.w = count < 0 ? 1 : count;
      } else if (c == '/') {
        ++p;
        nd.kind = op::slash;
        nd.repeat = count < 0 ? 1 : count;
      } else if (c == ':') {
        ++p;
        nd.kind = op::colon;
      } else if (c == 'T') {
        ++p;
        nd.kind = op::t;
        if (up() == 'L') {
          ++p;
          nd.kind = op::tl;
        } else if (up() == 'R') {
          ++p;
          nd.kind = op::tr;
        }
        nd.w = number();
      } else if (c == 'S') {
        ++p;
        if (up() == 'P') {
          ++p;
          nd.kind = op::sp;
        } else if (up() == 'S') {
          ++p;
          nd.kind = op::ss;
        } else if (up() == 'E') {
          ++p;
          nd = data('S', count);
        } else {
          nd.kind = op::s;
        }
      } else if (c == 'B' && p + 1 < f.size() && (f[p + 1] == 'N' || f[p + 1] == 'n' || f[p + 1] == 'Z' || f[p + 1] == 'z')) {
        nd.kind = (f[p + 1] == 'N' || f[p + 1] == 'n') ? op::bn : op::bz;
        p += 2;
      } else if (c == 'I' || c == 'F' || c == 'E' || c == 'D' || c == 'G' || c == 'A' || c == 'L' || c == 'Z') {
        ++p;
        if (c == 'E' && up() == 'S') {
          ++p;
          nd = data('S', count);
        } else {
          nd = data(c, count);
        }
      } else {
        bad = true;
        return out;
      }
      out.push_back(std::move(nd));
    }
  }

  node data(char code, int count) {
    node nd;
    nd.kind = op::data;
    nd.code = code;
    nd.repeat = count < 0 ? 1 : count;
    if (digit()) nd.w = number();
    if (p < f.size() && f[p] == '.') {
      ++p;
      if (code == 'I' || code == 'Z')
        nd.m = number();
      else
        nd.d = number();
    }
    if (up() == 'E' && (code == 'E' || code == 'S' || code == 'G' || code == 'D') && p + 1 < f.size() &&
        f[p + 1] >= '0' && f[p + 1] <= '9') {
      ++p;
      nd.e = number();
    }
    return nd;
  }
};

std::vector<node> parse_format(std::string_view fmt, bool& ok) {
  parser ps{fmt};
  ps.skip();
  if (ps.p < fmt.size() && fmt[ps.p] == '(') ++ps.p;
  std::vector<node> top = ps.items();
  ok = !ps.bad;
  return top;
}

// True when a walk over v consumes at least one item: a data descriptor that
// a zero repeat count does not switch off.
bool has_data(const std::vector<node>& v) {
  for (const auto& n : v) {
    if (n.repeat <= 0) continue;
    if (n.kind == op::data) return true;
    if (n.kind == op::group && has_data(n.kids)) return true;
  }
  return false;
}

// The record being built: characters land at the current position, and the
// positional descriptors only move it.
struct record {
  std::string buf;
  std::size_t pos = 0;
  void put(std::string_view s) {
    if (buf.size() < pos) buf.resize(pos, ' ');
    for (char c : s) {
      if (pos < buf.size())
        buf[pos] = c;
      else
        buf.push_back(c);
      ++pos;
    }
  }
};

// Walks a format, handing each data descriptor to a callback. The callback
// returns false when no item is left; the walk then stops there.
template <class DataFn, class ControlFn>
struct walker {
  DataFn& on_data;
  ControlFn& on_control;
  int scale = 0;
  sign_mode sm;
  bool stopped = false;

  // Returns after the list ends or the items run out.
  void walk(const std::vector<node>& v) {
    for (const auto& n : v) {
      if (stopped) return;
      switch (n.kind) {
        case op::group:
          for (int r = 0; r < n.repeat && !stopped; ++r) walk(n.kids);
          break;
        case op::data:
          for (int r = 0; r < n.repeat && !stopped; ++r)
            if (!on_data(n, scale, sm)) stopped = true;
          break;
        case op::scale:
          scale = n.w;
          break;
        case op::sp:
          sm.plus = true;
          break;
        case op::ss:
        case op::s:
          sm.plus = false;
          break;
        default:
          for (int r = 0; r < n.repeat && !stopped; ++r)
            if (!on_control(n)) stopped = true;
          break;
      }
    }
  }
};

// The point format control reverts to when items remain at the end: the last
// top-level group with its repeat count, or the whole format.
std::vector<node> reversion_part(const std::vector<node>& top) {
  for (std::size_t i = top.size(); i-- > 0;)
    if (top[i].kind == op::group) {
      std::vector<node> r(top.begin() + static_cast<std::ptrdiff_t>(i), top.end());
      // Descriptors before the group that changed scale or sign still hold:
      // the walker keeps its state across the reversion.
      return r;
    }
  return top;
}

std::string edit_value(const node& n, const fvalue& it, int scale, const sign_mode& sm) {
  const int w = n.w;
  using K = fvalue::kind;
  const bool numeric = it.type() == K::integer || it.type() == K::real4 || it.type() == K::real8;
  switch (n.code) {
    case 'I':
      if (it.type() != K::integer) return stars(w < 0 ? 1 : w);
      return edit_i(it.as_integer(), w < 0 ? 0 : w, n.m, sm);
    case 'F':
      if (!numeric) return stars(w < 0 ? 1 : w);
      return edit_f(it.as_real(), w < 0 ? 0 : w, n.d, scale, sm);
    case 'E':
    case 'D':
      if (!numeric) return stars(w < 0 ? 1 : w);
      return edit_e(it.as_real(), w < 0 ? 0 : w, n.d, n.e, scale, false, n.code, sm);
    case 'S':
      if (!numeric) return stars(w < 0 ? 1 : w);
      return edit_e(it.as_real(), w < 0 ? 0 : w, n.d, n.e, scale, true, 'E', sm);
    case 'G':
      if (it.type() == K::integer) return edit_i(it.as_integer(), w < 0 ? 0 : w, -1, sm);
      if (it.type() == K::logical) return edit_l(it.as_logical(), w < 0 ? 1 : w);
      if (it.type() == K::text) return edit_a(it.as_text(), w < 0 ? 0 : w);
      if (w == 0) {
        fvalue one = it;
        std::string s = list_directed(std::span<const fvalue>(&one, 1));
        std::string_view t = s;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        return std::string(t);
      }
      return edit_g(it.as_real(), w, n.d < 0 ? 0 : n.d, n.e, scale, sm);
    case 'A':
      if (it.type() != K::text) return stars(w < 0 ? 1 : w);
      return edit_a(it.as_text(), w < 0 ? 0 : w);
    case 'L':
      if (it.type() != K::logical) return stars(w < 0 ? 1 : w);
      return edit_l(it.as_logical(), w < 0 ? 1 : w);
    default:
      return stars(w < 0 ? 1 : w);
  }
}

}  // namespace

// ---- single descriptors ----------------------------------------------------

std::string write_i(long long v, int w, int m) { return edit_i(v, w, m, sign_mode{}); }
std::string write_f(double v, int w, int d) { return edit_f(v, w, d, 0, sign_mode{}); }
std::string write_e(double v, int w, int d, int e, int k) { return edit_e(v, w, d, e, k, false, 'E', sign_mode{}); }
std::string write_es(double v, int w, int d, int e) { return edit_e(v, w, d, e, 1, true, 'E', sign_mode{}); }
std::string write_g(double v, int w, int d, int e, int k) { return edit_g(v, w, d, e, k, sign_mode{}); }
std::string write_a(std::string_view s, int w) { return edit_a(s, w); }
std::string write_l(bool v, int w) { return edit_l(v, w); }

// ---- records formed in a block ----------------------------------------------

record_block::record_block(std::size_t capacity)
    : buf_(std::make_unique<char[]>(capacity + 512)), capacity_(capacity), held_(capacity + 512) {}

char* record_block::grow(std::size_t n) {
  const std::size_t grown = std::max(2 * held_, n_ + n + record_fields::wide_store);
  std::unique_ptr<char[]> more = std::make_unique<char[]>(grown);
  std::memcpy(more.get(), buf_.get(), n_);
  buf_ = std::move(more);
  held_ = grown;
  return buf_.get() + n_;
}

void record_block::record(std::string_view s) { end_record(put_text(start_record(s.size()), s)); }

namespace record_fields {

char* general_i(char* at, long long v, int w) { return put_text(at, edit_i(v, w, -1, sign_mode{})); }

char* general_f(char* at, double v, int w, int d) {
  // A float's field past eight digits: those of its whole part and of its
  // decimals apart, where each has no more than eight.
  std::uint64_t q = 0;
  const bool minus = std::signbit(v) && v != 0.0;
  if (d >= 1 && w - 1 - d >= 1 && static_cast<std::size_t>(w) <= wide_store && scaled_float<false>(std::fabs(v), d, q)) {
    const auto power = static_cast<std::uint64_t>(tens[d]);
    const std::uint64_t whole = q / power, part = q - whole * power;
    if (whole < eight_places) {
      int blanked = 0, none = 0;
      const std::uint64_t text = eight_digits(whole, 7, blanked);
      const std::uint64_t decimals = eight_digits(part, 0, none) >> (8 * (8 - d));
      if (put_field(at, minus, text, 8 - blanked, decimals, w, d)) return at + w;
    }
  }
  return put_text(at, edit_f(v, w, d, 0, sign_mode{}));
}

}  // namespace record_fields

// ---- formatted output ------------------------------------------------------

std::vector<std::string> format_records(std::string_view format, std::span<const fvalue> items) {
  bool ok = true;
  const std::vector<node> top = parse_format(format, ok);
  std::vector<std::string> out;
  record rec;
  std::size_t next = 0;
  auto on_data = [&](const node& n, int scale, const sign_mode& sm) {
    if (next >= items.size()) return false;
    rec.put(edit_value(n, items[next++], scale, sm));
    return true;
  };
  auto on_control = [&](const node& n) {
    switch (n.kind) {
      case op::lit:
        rec.put(n.text);
        break;
      case op::x:
      case op::tr:
        rec.pos += static_cast<std::size_t>(std::max(n.w, 0));
        break;
      case op::tl:
        rec.pos = rec.pos > static_cast<std::size_t>(n.w) ? rec.pos - static_cast<std::size_t>(n.w) : 0;
        break;
      case op::t:
        rec.pos = n.w > 0 ? static_cast<std::size_t>(n.w - 1) : 0;
        break;
      case op::slash:
        out.push_back(std::move(rec.buf));
        rec = record{};
        break;
      case op::colon:
        return next < items.size();
      default:
        break;
    }
    return true;
  };
  walker<decltype(on_data), decltype(on_control)> wk{on_data, on_control, 0, sign_mode{}, false};
  if (!ok) {
    out.push_back(stars(8));
    return out;
  }
  wk.walk(top);
  if (!wk.stopped && next < items.size() && has_data(top)) {
    const std::vector<node> rev = reversion_part(top);
    // A reverted part without data descriptors would repeat for ever: the
    // items left over are not written, as a Fortran run stops there too.
    while (!wk.stopped && next < items.size() && has_data(rev)) {
      out.push_back(std::move(rec.buf));
      rec = record{};
      wk.walk(rev);
    }
  }
  out.push_back(std::move(rec.buf));
  return out;
}

std::string format_items(std::string_view format, std::span<const fvalue> items) {
  std::vector<std::string> recs = format_records(format, items);
  std::string s;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (i) s.push_back('\n');
    s += recs[i];
  }
  return s;
}

// ---- list-directed output --------------------------------------------------

namespace {

// gfortran's list-directed reals: sig significant digits, the fixed form for
// 0.1 <= N < 10**sig right-justified in fw and followed by tail blanks, else
// the scientific form right-justified in fw + tail.
std::string list_real(double v, int sig, int fw, int tail, int e) {
  if (!std::isfinite(v)) return justify(std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"), fw + tail);
  std::string digits;
  int x = 0;
  sig_digits(v, sig, digits, x);
  const std::string sg = std::signbit(v) && v != 0.0 ? "-" : "";
  if (v == 0.0 || (x >= 0 && x <= sig)) {
    // Fixed form: sig significant digits, a zero with one digit fewer.
    const int dec = v == 0.0 ? sig - 1 : sig - x;
    std::string body = fixed_digits(v, dec);
    if (dec == 0) body.push_back('.');
    return justify(sg + body, fw) + std::string(static_cast<std::size_t>(tail), ' ');
  }
  std::string mant = digits.substr(0, 1) + "." + digits.substr(1);
  return justify(sg + mant + exponent_text(x - 1, e, 'E'), fw + tail);
}

}  // namespace

std::string list_directed(std::span<const fvalue> items) {
  std::string s;
  bool prev_text = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const fvalue& it = items[i];
    const bool text = it.type() == fvalue::kind::text;
    if (!(text && prev_text)) s.push_back(' ');
    switch (it.type()) {
      case fvalue::kind::integer: {
        const long long v = it.as_integer();
        const bool small = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
        s += justify(std::to_string(v), small ? 11 : 20);
        break;
      }
      case fvalue::kind::real4:
        s += list_real(it.as_real(), 9, 12, 4, 2);
        break;
      case fvalue::kind::real8:
        s += list_real(it.as_real(), 17, 20, 5, 3);
        break;
      case fvalue::kind::text:
        s += it.as_text();
        break;
      case fvalue::kind::logical:
        s.push_back(it.as_logical() ? 'T' : 'F');
        break;
    }
    prev_text = text;
  }
  return s;
}

// ---- input -------------------------------------------------------------------

namespace {

// Removes the blanks of a numeric field (blanks are ignored on input).
std::string squeeze(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field)
    if (c != ' ' && c != '\t') s.push_back(c);
  return s;
}

int parse_int(std::string_view s, long long& v) {
  v = 0;
  if (s.empty()) return read_ok;
  std::size_t p = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    p = 1;
  }
  if (p >= s.size()) return read_ok;  // a lone sign reads as zero
  long long r = 0;
  for (; p < s.size(); ++p) {
    if (s[p] < '0' || s[p] > '9') return read_bad_value;
    r = r * 10 + (s[p] - '0');
    if (r > 1LL << 40) return read_bad_value;
  }
  v = neg ? -r : r;
  return read_ok;
}

// A real field: optional sign, digits with an optional point, an optional
// exponent (E, D, Q or a bare sign). Without a point, d decimals are implied.
// The value is the one of the target's type nearest to the text: read as a
// double and then narrowed, a 4-byte real could round twice.
template <class T>
int parse_real(std::string_view s, int d, T& v) {
  v = 0;
  if (s.empty()) return read_ok;
  std::string mant;
  std::size_t p = 0;
  bool neg = false;
  if (s[p] == '+' || s[p] == '-') {
    neg = s[p] == '-';
    ++p;
  }
  if (p < s.size()) {
    // Infinity and NaN as Fortran writes them.
    std::string rest;
    for (std::size_t q = p; q < s.size(); ++q) rest.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(s[q]))));
    if (rest == "INF" || rest == "INFINITY") {
      v = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
      return read_ok;
    }
    if (rest == "NAN") {
      v = std::numeric_limits<T>::quiet_NaN();
      return read_ok;
    }
  }
  bool point = false, any = false;
  for (; p < s.size(); ++p) {
    const char c = s[p];
    if (c >= '0' && c <= '9') {
      mant.push_back(c);
      any = true;
    } else if (c == '.' && !point) {
      mant.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  long long ex = 0;
  if (p < s.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[p])));
    if (c == 'E' || c == 'D' || c == 'Q') ++p;
    else if (c != '+' && c != '-') return read_bad_value;
    if (p >= s.size()) {
      ex = 0;
    } else if (parse_int(s.substr(p), ex) != read_ok) {
      return read_bad_value;
    }
  }
  if (!any) {
    if (mant == "." || mant.empty()) {
      v = 0;
      return mant.empty() && p == 0 ? read_bad_value : read_ok;
    }
  }
  std::string txt = mant;
  if (!point && d > 0) ex -= d;
  txt += "e" + std::to_string(ex);
  T r = 0;
  auto res = std::from_chars(txt.data(), txt.data() + txt.size(), r);
  if (res.ec == std::errc::result_out_of_range) {
    r = ex > 0 ? std::numeric_limits<T>::infinity() : T(0);
  } else if (res.ec != std::errc()) {
    return read_bad_value;
  }
  v = neg ? -r : r;
  return read_ok;
}

int parse_logical(std::string_view s, bool& v) {
  std::size_t p = 0;
  while (p < s.size() && s[p] == ' ') ++p;
  if (p < s.size() && s[p] == '.') ++p;
  if (p >= s.size()) return read_bad_value;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[p])));
  if (c == 'T') v = true;
  else if (c == 'F') v = false;
  else return read_bad_value;
  return read_ok;
}

// A real field into a 4- or 8-byte target, read as the target's own type;
// the target is set only when the field reads.
template <class T>
int store_real_as(const ftarget& t, std::string_view s, int d) {
  T v = 0;
  const int st = parse_real(s, d, v);
  if (st == read_ok) *static_cast<T*>(t.ptr()) = v;
  return st;
}
int store_real(const ftarget& t, std::string_view s, int d) {
  return t.type() == ftarget::kind::real4 ? store_real_as<float>(t, s, d) : store_real_as<double>(t, s, d);
}

// Stores a value read from a field into its target; d applies to reals.
int store_field(const ftarget& t, std::string_view field, char code, int d) {
  switch (t.type()) {
    case ftarget::kind::int32: {
      if (code != 'I' && code != 'G' && code != 0) return read_bad_value;
      long long v = 0;
      const int st = parse_int(squeeze(field), v);
      if (st != read_ok) return st;
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return read_bad_value;
      *static_cast<int32_t*>(t.ptr()) = static_cast<int32_t>(v);
      return read_ok;
    }
    case ftarget::kind::real4:
    case ftarget::kind::real8: {
      if (code == 'I' || code == 'A' || code == 'L') return read_bad_value;
      return store_real(t, squeeze(field), d < 0 ? 0 : d);
    }
    case ftarget::kind::text:
      *static_cast<std::string*>(t.ptr()) = std::string(field);
      return read_ok;
    case ftarget::kind::logical:
      return parse_logical(field, *static_cast<bool*>(t.ptr()));
  }
  return read_bad_value;
}

}  // namespace

int read_i(std::string_view field, int32_t& v) {
  const ftarget t(v);
  return store_field(t, field, 'I', 0);
}

int read_f(std::string_view field, int d, double& v) {
  const ftarget t(v);
  return store_field(t, field, 'F', d);
}

int read_f(std::string_view field, int d, float& v) {
  const ftarget t(v);
  return store_field(t, field, 'F', d);
}

int read_l(std::string_view field, bool& v) {
  const ftarget t(v);
  return store_field(t, field, 'L', 0);
}

int read_items(std::string_view format, std::string_view records, std::span<const ftarget> targets) {
  bool ok = true;
  const std::vector<node> top = parse_format(format, ok);
  if (!ok) return read_bad_value;
  std::vector<std::string_view> recs;
  {
    std::size_t b = 0;
    for (;;) {
      const auto e = records.find('\n', b);
      if (e == std::string_view::npos) {
        recs.push_back(records.substr(b));
        break;
      }
      recs.push_back(records.substr(b, e - b));
      b = e + 1;
    }
  }
  std::size_t ri = 0, pos = 0, next = 0;
  int status = read_ok;
  auto field = [&](int w) -> std::string {
    // Past the end of the record the field reads as blanks.
    std::string_view r = ri < recs.size() ? recs[ri] : std::string_view{};
    std::string s;
    if (w < 0) {
      if (pos < r.size()) s = std::string(r.substr(pos));
      pos = std::max(pos, r.size());
      return s;
    }
    if (pos < r.size()) s = std::string(r.substr(pos, static_cast<std::size_t>(w)));
    pos += static_cast<std::size_t>(w);
    return s;
  };
  auto on_data = [&](const node& n, int, const sign_mode&) {
    if (next >= targets.size()) return false;
    if (ri >= recs.size()) {
      status = read_end;
      return false;
    }
    const ftarget& t = targets[next++];
    int w = n.w;
    if (w < 0 && n.code != 'A') w = n.code == 'L' ? 1 : -1;
    std::string s = field(w);
    const int st = store_field(t, s, n.code, n.d);
    if (st != read_ok) {
      status = st;
      return false;
    }
    return true;
  };
  auto on_control = [&](const node& n) {
    switch (n.kind) {
      case op::x:
      case op::tr:
        pos += static_cast<std::size_t>(std::max(n.w, 0));
        break;
      case op::tl:
        pos = pos > static_cast<std::size_t>(n.w) ? pos - static_cast<std::size_t>(n.w) : 0;
        break;
      case op::t:
        pos = n.w > 0 ? static_cast<std::size_t>(n.w - 1) : 0;
        break;
      case op::slash:
        ++ri;
        pos = 0;
        break;
      case op::colon:
        return next < targets.size();
      default:
        break;
    }
    return true;
  };
  walker<decltype(on_data), decltype(on_control)> wk{on_data, on_control, 0, sign_mode{}, false};
  wk.walk(top);
  if (status == read_ok && !wk.stopped && next < targets.size() && has_data(top)) {
    const std::vector<node> rev = reversion_part(top);
    if (!has_data(rev)) return read_bad_value;
    while (status == read_ok && !wk.stopped && next < targets.size()) {
      ++ri;
      pos = 0;
      if (ri >= recs.size()) return read_end;
      wk.walk(rev);
    }
  }
  return status;
}

int read_list(std::string_view rec, std::span<const ftarget> targets, std::size_t& next) {
  std::size_t p = 0;
  next = 0;
  const std::size_t n = rec.size();
  auto is_sep = [](char c) { return c == ' ' || c == ',' || c == '/' || c == '\t'; };
  // Pending repeat of the last value read: r*v or r* (null).
  long long repeat = 0;
  bool rep_null = false;
  std::string rep_text;
  bool first = true;

  auto assign = [&](const ftarget& t, const std::string& v, bool quoted) -> int {
    if (t.type() == ftarget::kind::text) {
      *static_cast<std::string*>(t.ptr()) = v;
      return read_ok;
    }
    if (quoted) return read_bad_value;
    if (t.type() == ftarget::kind::int32) {
      long long iv = 0;
      if (parse_int(v, iv) != read_ok || v.empty() || v == "+" || v == "-") return read_bad_value;
      if (iv < std::numeric_limits<int32_t>::min() || iv > std::numeric_limits<int32_t>::max()) return read_bad_value;
      *static_cast<int32_t*>(t.ptr()) = static_cast<int32_t>(iv);
      return read_ok;
    }
    if (t.type() == ftarget::kind::logical) return parse_logical(v, *static_cast<bool*>(t.ptr()));
    if (v.empty() || store_real(t, v, 0) != read_ok) return read_bad_value;
    return read_ok;
  };

  bool rep_quoted = false;
  while (next < targets.size()) {
    if (repeat > 0) {
      --repeat;
      if (!rep_null) {
        const int st = assign(targets[next], rep_text, rep_quoted);
        if (st != read_ok) return st;
      }
      ++next;
      continue;
    }
    // Skip blanks; one comma (after the blanks) ends the previous value.
    while (p < n && (rec[p] == ' ' || rec[p] == '\t')) ++p;
    if (p >= n) return read_end;
    if (rec[p] == '/') {
      next = targets.size();
      return read_ok;
    }
    if (rec[p] == ',') {
      if (first) {
        // A comma before any value: the first item is null.
        ++p;
        ++next;
        first = false;
        continue;
      }
      ++p;
      while (p < n && (rec[p] == ' ' || rec[p] == '\t')) ++p;
      if (p < n && rec[p] == ',') {
        // Two separators in a row: a null value.
        ++next;
        continue;
      }
      if (p >= n) return read_end;
      if (rec[p] == '/') {
        next = targets.size();
        return read_ok;
      }
    }
    first = false;
    // One value: quoted text, or the characters up to the next separator.
    std::string tok;
    bool quoted = false;
    if (rec[p] == '\'' || rec[p] == '"') {
      const char q = rec[p++];
      quoted = true;
      while (p < n) {
        if (rec[p] == q) {
          if (p + 1 < n && rec[p + 1] == q) {
            tok.push_back(q);
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        tok.push_back(rec[p++]);
      }
    } else {
      // A quote right after "r*" opens the repeated text (3*'a b').
      while (p < n && !is_sep(rec[p])) {
        if ((rec[p] == '\'' || rec[p] == '"') && !tok.empty() && tok.back() == '*') break;
        tok.push_back(rec[p++]);
      }
    }
    // r*v and r*: a repeat count of identical values or of nulls.
    const auto star = quoted ? std::string::npos : tok.find('*');
    if (star != std::string::npos) {
      long long r = 0;
      if (parse_int(tok.substr(0, star), r) != read_ok || r <= 0) return read_bad_value;
      std::string v = tok.substr(star + 1);
      rep_quoted = false;
      if (v.empty() && p < n && (rec[p] == '\'' || rec[p] == '"')) {
        const char q = rec[p++];
        rep_quoted = true;
        while (p < n && rec[p] != q) v.push_back(rec[p++]);
        if (p < n) ++p;
      }
      rep_null = v.empty() && !rep_quoted;
      rep_text = v;
      repeat = r;
      continue;
    }
    const int st = assign(targets[next], tok, quoted);
    if (st != read_ok) return st;
    ++next;
  }
  return read_ok;
}

int read_list(std::string_view rec, std::span<const ftarget> targets) {
  std::size_t taken = 0;
  return read_list(rec, targets, taken);
}

bool finite_targets(std::span<const ftarget> targets) {
  for (const ftarget& t : targets) {
    if (t.type() == ftarget::kind::real4 && !std::isfinite(*static_cast<const float*>(t.ptr()))) return false;
    if (t.type() == ftarget::kind::real8 && !std::isfinite(*static_cast<const double*>(t.ptr()))) return false;
  }
  return true;
}

}  // namespace vorx
