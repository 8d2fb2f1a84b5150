// vorx/instruments/numor_blocks.cpp: the block layer of numor files: marks
// of ten repeated letters, block location, and one reader per block kind.
#include <algorithm>

#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace vorx {

namespace {

constexpr std::string_view marks[7] = {"RRRRRRRRRR", "AAAAAAAAAA", "SSSSSSSSSS", "FFFFFFFFFF",
                                       "IIIIIIIIII", "JJJJJJJJJJ", "VVVVVVVVVV"};

// The kind (1..7) of a mark line, 0 for any other line.
int kind_of(std::string_view line) {
  if (line.size() < 10) return 0;
  for (int k = 0; k < 7; ++k)
    if (line.substr(0, 10) == marks[k]) return k + 1;
  return 0;
}

std::string_view line_at(std::span<const std::string> f, int32_t n) {
  return n >= 1 && static_cast<std::size_t>(n) <= f.size() ? std::string_view(f[static_cast<std::size_t>(n - 1)])
                                                             : std::string_view{};
}

void fail(std::string_view why) { raise_error(err_qvtdata, err_qvtdata_mess, why); }

// Fixed integer fields of width w; blank fields read 0, an unreadable one 0 too.
std::vector<int32_t> int_fields(std::string_view line, std::size_t w, std::size_t count) {
  std::vector<int32_t> v(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = k * w;
    if (at >= line.size()) break;
    int32_t x = 0;
    if (read_i(line.substr(at, w), x) == 0) v[k] = x;
  }
  return v;
}

// Common start of every block reader: the scratch cleared and the mark
// checked. False (with the error set) when the line is not the right mark.
bool start_block(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int kind, char letter) {
  init_err_qvtdata();
  blocks.ntext = 0;
  blocks.text_qvt.clear();
  if (kind_of(line_at(f, first).substr(0, std::min<std::size_t>(80, line_at(f, first).size()))) != kind) {
    fail(std::string(" A bad Block ") + letter + "-Type has been found");
    return false;
  }
  return true;
}

// The lines of the file from line n on (none past its end).
int64_t lines_from(std::span<const std::string> f, int32_t n) {
  return std::max<int64_t>(0, static_cast<int64_t>(f.size()) - n + 1);
}

// The text lines of a block; R, A and S check them against the block's end.
// Every other block's text must still lie inside the file: the count comes
// from the block's own header, and nothing is set aside for lines that are
// not there.
bool text_lines(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last, bool checked, bool r_block, char letter) {
  if (blocks.ntext <= 0) return true;
  if (checked && static_cast<int64_t>(first) + 1 + blocks.ntext > last) {
    fail(r_block ? "  Impossible to read a line for this block!" : " Impossible to read a line for this block!");
    return false;
  }
  if (blocks.ntext > lines_from(f, first + 2)) {
    fail(std::string(" The Block ") + letter + "-Type announces more text lines than the file holds");
    return false;
  }
  blocks.text_qvt.assign(static_cast<std::size_t>(blocks.ntext), std::string());
  for (int32_t j = 1; j <= blocks.ntext; ++j) {
    const int32_t n = first + 1 + j;
    std::string_view l = line_at(f, n);
    blocks.text_qvt[static_cast<std::size_t>(j - 1)] = std::string(trim_right(l.substr(0, std::min<std::size_t>(80, l.size()))));
  }
  return true;
}

// Values of an F, I or J block after its text lines: full lines of p values,
// the block's last line the remainder.
// A count beyond what the rest of the file could hold at p values a line is
// refused (the count set to 0) before anything is allocated for it.
template <class T, class Read>
void value_lines(const numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last, int32_t& nval, std::size_t p,
                 std::vector<T>& out, Read read_line, char letter) {
  out.clear();
  if (nval <= 0) return;
  if (nval > static_cast<int64_t>(p) * lines_from(f, first + blocks.ntext + 2)) {
    fail(std::string(" The Block ") + letter + "-Type announces more values than the file holds");
    nval = 0;
    return;
  }
  out.assign(static_cast<std::size_t>(nval), T{});
  if (last < first + blocks.ntext + 2) return;
  const auto lines = static_cast<int32_t>((static_cast<std::size_t>(nval) + p - 1) / p);
  const auto remainder = static_cast<std::size_t>(nval) - p * static_cast<std::size_t>(lines - 1);
  std::size_t w = 0;
  for (int32_t n = first + blocks.ntext + 2; n <= last; ++n) {
    const std::size_t take = n == last ? remainder : p;
    std::vector<T> v = read_line(line_at(f, n));
    for (std::size_t k = 0; k < take && k < v.size() && w < out.size(); ++k) out[w++] = v[k];
    if (w >= out.size()) break;  // more lines than values: the surplus is ignored
  }
}

}  // namespace

void number_keytypes_on_file(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t nlines) {
  blocks.n_keytypes.fill(0);
  for (int32_t i = 1; i <= nlines; ++i)
    if (int k = kind_of(line_at(filevar, i)); k > 0) ++blocks.n_keytypes[static_cast<std::size_t>(k - 1)];
}

void set_keytypes_on_file(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t nlines) {
  blocks.nl_keytypes = keytype_lines{};
  const int32_t m = *std::max_element(blocks.n_keytypes.begin(), blocks.n_keytypes.end());
  if (m <= 0) return;
  blocks.nl_keytypes.m = m;
  blocks.nl_keytypes.v.assign(static_cast<std::size_t>(7 * m * 2), 0);
  for (int k = 1; k <= 7; ++k) {
    const int32_t nk = blocks.n_keytypes[static_cast<std::size_t>(k - 1)];
    if (nk <= 0 || nlines <= 0) continue;
    int32_t l = 1;
    for (int32_t i = 1; i <= nlines; ++i) {
      const int ki = kind_of(line_at(filevar, i));
      if (blocks.nl_keytypes.at(k, l, 1) != 0) {
        if (ki != 0) {
          blocks.nl_keytypes.at(k, l, 2) = i - 1;
          if (l + 1 > nk) break;
          ++l;
          if (ki == k) blocks.nl_keytypes.at(k, l, 1) = i;
        }
      } else if (ki == k) {
        blocks.nl_keytypes.at(k, l, 1) = i;
      }
    }
    for (int32_t b = 1; b <= nk; ++b)
      if (blocks.nl_keytypes.at(k, b, 1) != 0 && blocks.nl_keytypes.at(k, b, 2) == 0) {
        blocks.nl_keytypes.at(k, b, 2) = nlines;
        break;
      }
  }
}

void read_r_keytype(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last, int32_t& numor, int32_t& third) {
  numor = third = 0;
  if (!start_block(blocks, f, first, 1, 'R')) return;
  const std::vector<int32_t> c = int_fields(line_at(f, first + 1), 8, 10);
  numor = c[0];
  blocks.ntext = c[1];
  third = c[2];
  text_lines(blocks, f, first, last, true, true, 'R');
}

void read_a_keytype(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last, int32_t& nchar, std::string& text,
                    std::size_t text_len) {
  nchar = 0;
  text.clear();
  if (!start_block(blocks, f, first, 2, 'A')) return;
  const std::vector<int32_t> c = int_fields(line_at(f, first + 1), 8, 10);
  nchar = c[0];
  blocks.ntext = c[1];
  text_lines(blocks, f, first, last, true, false, 'A');
  // The long text: its 80-character lines joined, each followed by a line feed.
  // The count of characters is the block's own word: the lines read stop
  // once the part of the text asked for is settled, which no later trimming
  // can reach (every joined line ends in its line feed).
  std::string joined;
  const int64_t nl = nchar >= 1 ? (static_cast<int64_t>(nchar) + 79) / 80 : 0;
  for (int64_t i = 1; i <= nl; ++i) {
    const int64_t n = static_cast<int64_t>(first) + blocks.ntext + 1 + i;
    std::string l(n <= static_cast<int64_t>(f.size()) ? line_at(f, static_cast<int32_t>(n)) : std::string_view{});
    l.resize(80, ' ');
    joined = std::string(trim_right(joined)) + l + '\n';
    if (len_trim(joined) >= text_len) break;
  }
  text = joined.substr(0, std::min(text_len, joined.size()));
}

void read_s_keytype(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last, int32_t& v1, int32_t& v2, int32_t& v3,
                    int32_t& v4, int32_t& v6) {
  v1 = v2 = v3 = v4 = v6 = 0;
  if (!start_block(blocks, f, first, 3, 'S')) return;
  const std::vector<int32_t> c = int_fields(line_at(f, first + 1), 8, 10);
  v1 = c[0];
  v2 = c[1];
  v3 = c[2];
  v4 = c[3];
  blocks.ntext = c[4];
  v6 = c[5];
  text_lines(blocks, f, first, last, true, false, 'S');
}

void read_f_keytype(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last) {
  blocks.nval_f = 0;
  blocks.rvalues.clear();
  if (!start_block(blocks, f, first, 4, 'F')) return;
  const std::vector<int32_t> c = int_fields(line_at(f, first + 1), 8, 10);
  blocks.nval_f = c[0];
  blocks.ntext = c[1];
  if (!text_lines(blocks, f, first, last, false, false, 'F')) {
    blocks.nval_f = 0;
    return;
  }
  value_lines(blocks, f, first, last, blocks.nval_f, 5, blocks.rvalues, [](std::string_view l) {
    std::vector<float> v(5, 0.0f);
    for (std::size_t k = 0; k < 5; ++k) {
      const std::size_t at = 16 * k;
      if (at >= l.size()) break;
      float x = 0.0f;
      if (read_f(l.substr(at, 16), 8, x) == 0) v[k] = x;
    }
    return v;
  }, 'F');
}

void read_i_keytype(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last) {
  blocks.nval_i = 0;
  blocks.ivalues.clear();
  if (!start_block(blocks, f, first, 5, 'I')) return;
  const std::vector<int32_t> c = int_fields(line_at(f, first + 1), 8, 10);
  blocks.nval_i = c[0];
  blocks.ntext = c[1];
  if (!text_lines(blocks, f, first, last, false, false, 'I')) {
    blocks.nval_i = 0;
    return;
  }
  value_lines(blocks, f, first, last, blocks.nval_i, 10, blocks.ivalues, [](std::string_view l) { return int_fields(l, 8, 10); }, 'I');
}

void read_j_keytype(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last) {
  blocks.nval_i = 0;
  blocks.ivalues.clear();
  if (!start_block(blocks, f, first, 6, 'J')) return;
  const std::vector<int32_t> c = int_fields(line_at(f, first + 1), 8, 10);
  blocks.nval_i = c[0];
  blocks.ntext = c[1];
  if (!text_lines(blocks, f, first, last, false, false, 'J')) {
    blocks.nval_i = 0;
    return;
  }
  value_lines(blocks, f, first, last, blocks.nval_i, 8, blocks.ivalues, [](std::string_view l) { return int_fields(l, 10, 8); }, 'J');
}

void read_v_keytype(numor_blocks_type& blocks, std::span<const std::string> f, int32_t first, int32_t last) {
  if (!start_block(blocks, f, first, 7, 'V')) return;
  // The block's lines after the mark, but its last: the count is last -
  // first - 1.
  blocks.ntext = last - first - 1;
  if (blocks.ntext <= 0) {
    blocks.ntext = std::max(blocks.ntext, 0);
    return;
  }
  blocks.text_qvt.assign(static_cast<std::size_t>(blocks.ntext), std::string());
  for (int32_t j = 1; j <= blocks.ntext; ++j) {
    std::string_view l = line_at(f, first + j);
    blocks.text_qvt[static_cast<std::size_t>(j - 1)] = std::string(trim_right(l.substr(0, std::min<std::size_t>(80, l.size()))));
  }
}

}  // namespace vorx
