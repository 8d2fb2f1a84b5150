// Keyword look-up over arrays of lines, handing back the rest of the line as
// text or numbers. A keyword is found only at the start of its line, after
// blanks: as the first word or the start of it ("cell" in "Cell_par").
#include <algorithm>

#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// Leading blanks removed, trailing ones kept (a keyword's trailing blanks must match).
std::string_view left_adjusted(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

// What the search found: the 1-based line and the rest after the keyword's
// word, from the line as written and from its lower-cased copy.
struct key_hit {
  int32_t line = 0;
  std::string rest;
  std::string rest_lower;
};

bool find_key(std::span<const std::string> filevar, int32_t nline_ini, int32_t nline_end, std::string_view keyword,
              char comment, key_hit& hit) {
  const int32_t last = static_cast<int32_t>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max(nline_end, 0)), filevar.size()));
  // The key keeps the keyword's length: its leading blanks move to its end.
  std::string key(left_adjusted(keyword));
  key.resize(keyword.size(), ' ');
  lcase(key);
  for (int32_t i = std::max(nline_ini, 1); i <= last; ++i) {
    const std::string_view shifted = left_adjusted(filevar[static_cast<std::size_t>(i - 1)]);
    if (len_trim(shifted) == 0 || shifted[0] == '!' || shifted[0] == comment) continue;
    // The line is a blank-padded field: a key with trailing blanks may end
    // in the padding.
    std::string padded(shifted);
    padded.append(key.size(), ' ');
    // A keyword is the first word of its line: a title, comment or file
    // name that holds the word further on is not it.
    const std::string lower = l_case(padded);
    if (lower.compare(0, key.size(), key) != 0) continue;
    const std::size_t p = 0;
    hit.line = i;
    hit.rest = padded.substr(p);
    cutst(hit.rest);
    hit.rest_lower = lower.substr(p);
    cutst(hit.rest_lower);
    return true;
  }
  return false;
}

}  // namespace

void read_key_str(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                  std::string_view keyword, std::string& string, char comment) {
  string.clear();
  key_hit hit;
  if (!find_key(filevar, nline_ini, nline_end, keyword, comment, hit)) return;
  nline_ini = hit.line;
  string = hit.rest;
}

void read_key_strval(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                     std::string_view keyword, std::string& string, char comment) {
  read_key_str(filevar, nline_ini, nline_end, keyword, string, comment);
}

void read_key_strval(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                     std::string_view keyword, std::string& string, std::span<float> vet, std::span<int32_t> ivet,
                     int32_t& iv, char comment) {
  string.clear();
  std::fill(vet.begin(), vet.end(), 0.0f);
  std::fill(ivet.begin(), ivet.end(), 0);
  iv = 0;
  key_hit hit;
  if (!find_key(filevar, nline_ini, nline_end, keyword, comment, hit)) return;
  nline_ini = hit.line;
  string = hit.rest;
  if (len_trim(string) == 0) return;
  getnum(string, vet, ivet, iv);
  if (iv < 1) {
    std::fill(vet.begin(), vet.end(), 0.0f);
    std::fill(ivet.begin(), ivet.end(), 0);
  }
}

void read_key_value(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                    std::string_view keyword, std::span<float> vet, std::span<int32_t> ivet, int32_t& iv,
                    char comment, std::string* line_key) {
  iv = 0;
  std::fill(vet.begin(), vet.end(), 0.0f);
  std::fill(ivet.begin(), ivet.end(), 0);
  if (line_key) line_key->clear();
  key_hit hit;
  if (!find_key(filevar, nline_ini, nline_end, keyword, comment, hit)) return;
  getnum(hit.rest_lower, vet, ivet, iv);
  if (line_key) *line_key = hit.rest_lower;
  if (!err_string) nline_ini = hit.line;
}

void read_key_valuestd(std::span<const std::string> filevar, int32_t& nline_ini, int32_t nline_end,
                       std::string_view keyword, std::span<float> vet1, std::span<float> vet2, int32_t& iv,
                       char comment) {
  iv = 0;
  std::fill(vet1.begin(), vet1.end(), 0.0f);
  std::fill(vet2.begin(), vet2.end(), 0.0f);
  key_hit hit;
  if (!find_key(filevar, nline_ini, nline_end, keyword, comment, hit)) return;
  getnum_std(hit.rest_lower, vet1, vet2, iv);
  if (!err_string) nline_ini = hit.line;
}

}  // namespace vorx
