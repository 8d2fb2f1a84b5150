// kit/numbers.cpp: numeric field texts through the library's Fortran
// formatter and field readers.
#include "kit/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vorx/text_math/fortran_format.hpp"

namespace kit {

namespace {

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// One number and nothing else: the Fortran readers skip blanks inside a field,
// which would take "1 2" for 12.
bool one_real_token(std::string_view t) {
  if (t.empty()) return false;
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  bool digits = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool exp_digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, exp_digits = true;
    if (!exp_digits) return false;
  }
  return i == t.size();
}

}  // namespace

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

std::string format_real(double value, std::string_view format, bool single) {
  if (single) return vorx::fmt(format, {static_cast<float>(value)});
  return vorx::fmt(format, {value});
}

std::string shown_real(double value, std::string_view format, bool single) {
  std::string text = format_real(value, format, single);
  if (text.empty() || text.find_first_not_of('*') != std::string::npos || !std::isfinite(value)) return text;
  const double v = single ? static_cast<double>(static_cast<float>(value)) : value;
  const int width = static_cast<int>(text.size());
  for (int digits = std::min(width, 16); digits >= 0; --digits) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*E", digits, v);
    const int n = static_cast<int>(std::strlen(b));
    if (n <= width) return std::string(static_cast<std::size_t>(width - n), ' ') + b;
  }
  return text;
}

bool read_real_text(std::string_view text, double& value) {
  std::string_view t = trimmed(text);
  if (!one_real_token(t)) return false;
  double v = 0.0;
  // A field with a decimal point reads as written; without one, d = 0 keeps
  // the digits an integer.
  if (vorx::read_f(t, 0, v) != vorx::read_ok) return false;
  // "1e999" has the form of a number but no value a field can hold.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool real_text_form(std::string_view text) { return one_real_token(trimmed(text)); }

bool read_integer_text(std::string_view text, int32_t& value) {
  std::string_view t = trimmed(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+') return false;
  int32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  value = v;
  return true;
}

}  // namespace kit
