// vorx/instruments/numor_frames.cpp: the shared pieces of the numor readers,
// header and frame line counts, and one frame's counts in detector shape.
#include <cmath>
#include <filesystem>
#include <utility>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace numor_detail {

void fail(std::string_view why) { raise_error(err_qvtdata, err_qvtdata_mess, why); }

std::vector<std::string> load_lines(std::string_view filename) {
  int32_t n = 0;
  number_lines(trim_right(filename), n);
  std::vector<std::string> lines;
  if (n < 1) return lines;
  reading_lines(trim_right(filename), n, lines, 80);
  lines.resize(static_cast<std::size_t>(n));
  return lines;
}

block block_of(const numor_blocks_type& blocks, int k, int32_t l) {
  const keytype_lines& nl_keytypes = blocks.nl_keytypes;
  if (l < 1 || l > blocks.n_keytypes[static_cast<std::size_t>(k - 1)] || !nl_keytypes.allocated() ||
      l > nl_keytypes.m)
    return {};
  return {nl_keytypes.at(k, l, 1), nl_keytypes.at(k, l, 2)};
}

std::string frame_text(int32_t frame) { return std::string(trim_both(write_i(frame, 5))); }

std::string numor_text(int32_t numor) { return write_i(numor, 6, 6); }

bool file_holds(int64_t lines, int64_t groups, int64_t per_group, int64_t per_line) {
  if (groups <= 0 || per_group <= 0) return true;
  const int64_t each = (per_group + per_line - 1) / per_line;
  return groups <= lines / each;
}

void header_exceeds_file(int32_t numor, std::string_view what) {
  fail(" The header of Numor:" + numor_text(numor) + " asks for more " + std::string(what) + " than the file holds");
}

bool counts_not_negative(int32_t numor, int32_t frames, int32_t cells, int32_t angles) {
  const std::pair<int32_t, const char*> counts[] = {{frames, "frames"}, {cells, "detector cells"}, {angles, "angles"}};
  for (const auto& [n, what] : counts)
    if (n < 0) {
      fail(" The header of Numor:" + numor_text(numor) + " announces " + std::to_string(n) + " " + what);
      return false;
    }
  return true;
}

std::string chars(std::string_view s, std::size_t i, std::size_t j) {
  std::string out(j - i + 1, ' ');
  for (std::size_t k = i; k <= j; ++k)
    if (k - 1 < s.size()) out[k - i] = s[k - 1];
  return out;
}

}  // namespace numor_detail

using numor_detail::fail;

void define_numor_header_frame_size(std::string_view filename, int32_t& header_lines, int32_t& frame_lines) {
  init_err_qvtdata();
  header_lines = 0;
  frame_lines = 1;
  const std::string name(trim_right(filename));
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return fail(" The file " + name + " does not exist.");
  int32_t unit = unit_of_file(name);
  bool opened_here = false;
  if (unit > 0) {
    rewind_unit(unit);
  } else {
    int ios = 0;
    unit = open_free_unit(name, unit_options{}, ios);
    opened_here = true;
    if (unit < 0) return fail(" The file " + name + " does not exist.");
  }
  (void)opened_here;  // the file stays open for the reader that asked
  std::string line;
  bool mark = false;
  while (read_record(unit, line) == 0) {
    if (line.starts_with("SSSSSSSSSS")) {
      mark = true;
      break;
    }
    ++header_lines;
  }
  if (header_lines == 0) return fail(" " + name + " has no header.");
  while (mark && read_record(unit, line) == 0) {
    if (line.starts_with("SSSSSSSSSS")) break;
    ++frame_lines;
  }
  if (frame_lines == 1) return fail(" " + name + " has no frame.");
  rewind_unit(unit);
}

namespace {

// The order of a frame's counts for the named machine: 1 by columns, 2 by
// rows, 0 after reporting an error. `rounded` tells the integer conversion.
int count_order(const sxtal_numor_type& numor, std::string_view machine, bool& rounded) {
  const std::string m(trim_right(l_case(machine)));
  rounded = false;
  if (m == "m7" || m == "n64") {
    int32_t code = 0;
    read_i(numor_detail::chars(numor.header, 22, 23), code);
    return code >= 71 && code <= 98 ? 1 : 2;
  }
  if (m == "n62_vb") {
    fail("Can't read N62 Vertical Banana Detector data!");
    return 0;
  }
  if (m == "n62_hb" || m == "n62" || m == "px37" || m == "n68" || m == "1") {
    rounded = true;
    return 1;
  }
  fail("Error in Get_Counts: Unknown machine!");
  return 0;
}

template <class T, class Convert>
void fill_counts(int32_t frame, const sxtal_numor_type& numor, std::string_view machine, std::span<T> out, int32_t n1,
                 int32_t n2, Convert convert) {
  std::fill(out.begin(), out.end(), T{});
  bool rounded = false;
  const int order = count_order(numor, machine, rounded);
  if (order == 0 || frame < 1 || frame > numor.counts.cols || n1 < 1 || n2 < 1) return;
  const auto size = static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2);
  const std::size_t have = std::min<std::size_t>({size, static_cast<std::size_t>(numor.counts.rows), out.size()});
  for (std::size_t k = 0; k < have; ++k) {
    const float c = numor.counts(static_cast<int32_t>(k) + 1, frame);
    std::size_t at = k;
    if (order == 2) {  // row by row: count k goes to (k / n2, k % n2)
      const std::size_t i = k / static_cast<std::size_t>(n2), j = k % static_cast<std::size_t>(n2);
      at = i + j * static_cast<std::size_t>(n1);
    }
    if (at < out.size()) out[at] = convert(c, rounded);
  }
}

}  // namespace

void get_counts_int(int32_t frame, const sxtal_numor_type& numor, std::string_view machine, std::span<int32_t> counts,
                    int32_t n1, int32_t n2) {
  fill_counts(frame, numor, machine, counts, n1, n2, [](float c, bool rounded) {
    return static_cast<int32_t>(rounded ? std::lround(c) : std::trunc(c));
  });
}

void get_counts_real(int32_t frame, const sxtal_numor_type& numor, std::string_view machine, std::span<float> counts,
                     int32_t n1, int32_t n2) {
  fill_counts(frame, numor, machine, counts, n1, n2, [](float c, bool) { return c; });
}

void get_single_frame_2d(const instrument_definition_type& instrm, int32_t frame, int32_t mode,
                         const sxtal_numor_type& numor, std::span<float> frame2d, bool weight) {
  const int32_t nh = instrm.np_horiz, nv = instrm.np_vert;
  auto out = [&](int32_t i, int32_t j) -> float* {
    const std::size_t at = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nh) * static_cast<std::size_t>(j - 1);
    return at < frame2d.size() ? &frame2d[at] : nullptr;
  };
  auto c = [&](int32_t k) {
    return frame >= 1 && frame <= numor.counts.cols && k >= 1 && k <= numor.counts.rows ? numor.counts(k, frame) : 0.0f;
  };
  if (nh > 0 && nv > 0 && mode >= 1 && mode <= 4)
    for (int32_t j = 1; j <= nv; ++j)
      for (int32_t i = 1; i <= nh; ++i) {
        float* o = out(i, j);
        if (!o) continue;
        switch (mode) {
          case 1:
          case 2: *o = c((j - 1) * nh + i); break;
          case 3: *o = c((nh - i) * nv + j); break;
          default: *o = c((nv - j) * nh + (nh - i) + 1); break;
        }
      }
  if (weight && instrm.alphas.allocated())
    for (int32_t j = 1; j <= nv && j <= instrm.alphas.cols; ++j)
      for (int32_t i = 1; i <= nh && i <= instrm.alphas.rows; ++i)
        if (float* o = out(i, j)) *o *= instrm.alphas(i, j);
}

}  // namespace vorx
