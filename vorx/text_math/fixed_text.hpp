// vorx/text_math/fixed_text.hpp: the blank-padded, fixed-length texts of the
// library. Texts live in std::string without enforced padding: trailing blanks
// carry no meaning, leading blanks do. These helpers give a field's trimmed
// length, cut or pad it to its declared length, and compare two fields the way
// fixed-length texts compare (the shorter one padded with blanks).
#ifndef VORX_TEXT_MATH_FIXED_TEXT_HPP
#define VORX_TEXT_MATH_FIXED_TEXT_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace vorx {

// Length without trailing blanks. A blank is the space character only: tabs
// and other control characters are ordinary characters of a fixed field.
constexpr std::size_t len_trim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

constexpr std::string_view trim_right(std::string_view s) { return s.substr(0, len_trim(s)); }

// Leading and trailing blanks removed.
constexpr std::string_view trim_both(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  s.remove_prefix(b);
  return trim_right(s);
}

// Leading and trailing white space (blanks, tabs, returns, form feeds)
// removed: a file name on a line of free text ends where its letters do,
// whatever an editor left after it.
constexpr std::string_view trim_space(std::string_view s) {
  constexpr std::string_view white = " \t\r\n\v\f";
  const std::size_t b = s.find_first_not_of(white);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(white) - b + 1);
}

// Assignment to a field of n characters: cut to n, or filled with blanks to n.
inline std::string fixed(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

// Assignment to a field of n characters, keeping only what is significant:
// cut to n and stripped of trailing blanks.
inline std::string cut(std::string_view s, std::size_t n) { return std::string(trim_right(s.substr(0, n))); }

// Fortran adjustl: the text from its first non-blank character on (a blank
// text gives an empty one); trailing blanks carry no meaning and are kept.
inline std::string left_adjusted(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

// Equality of two fixed-length texts: the shorter is padded with blanks.
constexpr bool text_equal(std::string_view a, std::string_view b) { return trim_right(a) == trim_right(b); }

// Character at a 1-based position of a fixed field; beyond the stored text the
// field holds blanks.
constexpr char char_at(std::string_view s, std::size_t pos1) { return pos1 >= 1 && pos1 <= s.size() ? s[pos1 - 1] : ' '; }

// Sub-text of a fixed field from 1-based position i to j inclusive, as Fortran
// s(i:j): positions beyond the stored text read as blanks.
inline std::string substr1(std::string_view s, std::size_t i, std::size_t j) {
  std::string r;
  if (j < i) return r;
  r.reserve(j - i + 1);
  for (std::size_t p = i; p <= j; ++p) r.push_back(char_at(s, p));
  return r;
}

}  // namespace vorx

#endif
