// vorx/instruments/numor_sxtal.cpp: the single-crystal numor readers: M7,
// N64 and N68 from the whole file, N62 frame by frame from the open file.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace numor_detail;

namespace {

constexpr int R = 1, A = 2, F = 4, I = 5;

// False when the block is there but refused (it announces more than the
// file holds; the message is set).
bool read_fi(numor_blocks_type& blocks, const std::vector<std::string>& lines, int k, int32_t l) {
  const block b = block_of(blocks, k, l);
  if (k == F) {
    blocks.nval_f = 0;
    blocks.rvalues.clear();
    if (b.exists()) read_f_keytype(blocks, lines, b.first, b.last);
  } else {
    blocks.nval_i = 0;
    blocks.ivalues.clear();
    if (b.exists()) read_i_keytype(blocks, lines, b.first, b.last);
  }
  return !b.exists() || !err_qvtdata;
}

std::string a_text(numor_blocks_type& blocks, const std::vector<std::string>& lines, int32_t l, int32_t& nchar) {
  nchar = 0;
  std::string t;
  const block b = block_of(blocks, A, l);
  if (b.exists()) read_a_keytype(blocks, lines, b.first, b.last, nchar, t, 80);
  return t;
}

enum class point_test { none, n64, n68 };

// The header values every single-crystal reader takes. False when the
// numor was made with a point detector (the message is set).
bool header_values(numor_blocks_type& blocks, const std::vector<std::string>& lines, sxtal_numor_type& num, point_test test, std::string_view name,
                   bool q_scan_default) {
  {
    const block b = block_of(blocks, R, 1);
    int32_t numor = 0, third = 0;
    if (b.exists()) read_r_keytype(blocks, lines, b.first, b.last, numor, third);
    num.numor = numor;
  }
  int32_t nchar = 0;
  std::string t = a_text(blocks, lines, 1, nchar);
  if (nchar > 0) {
    num.instrument = std::string(trim_right(chars(t, 1, 4)));
    num.header = std::string(trim_right(chars(t, 5, 14) + "   " + chars(t, 15, 32)));
  }
  t = a_text(blocks, lines, 2, nchar);
  if (nchar > 0) {
    num.title = std::string(trim_right(chars(t, 1, 60)));
    num.scan_type = std::string(trim_right(chars(t, 73, 80)));
    if (q_scan_default && num.scan_type.empty()) num.scan_type = "q-scan";
  }
  if (!read_fi(blocks, lines, I, 1)) return false;
  if (blocks.nval_i > 0) {
    if (test != point_test::none && ival(blocks, 2) != 2) {
      fail("This numor was made using Point detector in the " + std::string(name) + " Instrument");
      return false;
    }
    take_scan_integers(blocks, num);
  }
  if (!read_fi(blocks, lines, F, 1)) return false;
  if (blocks.nval_f > 0) {
    for (int k = 0; k < 3; ++k) num.hkl_min[static_cast<std::size_t>(k)] = fval(blocks, 1 + k);
    for (int k = 0; k < 5; ++k) num.angles[static_cast<std::size_t>(k)] = fval(blocks, 4 + k);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) num.ub(i, j) = fval(blocks, 8 + 3 * i + j + 1);
    num.wavelength = fval(blocks, 18);
    for (int k = 0; k < 3; ++k) {
      num.hkl_max[static_cast<std::size_t>(k)] = fval(blocks, 22 + k);
      num.delta_hkl[static_cast<std::size_t>(k)] = fval(blocks, 25 + k);
      num.scan[static_cast<std::size_t>(k)] = fval(blocks, 36 + k);
    }
    num.detector_distance = fval(blocks, 30);
    num.preset = fval(blocks, 39);
    num.coupling_factor = fval(blocks, 43);
    for (int k = 0; k < 5; ++k) num.environment[static_cast<std::size_t>(k)] = fval(blocks, 46 + k);
  }
  return true;
}

bool frame_values_fail(const sxtal_numor_type& num, int32_t frame) {
  fail("Problem reading Time, Monitor, Counts, Angles parameters in the Frame: " + frame_text(frame) + ", Numor:" +
       numor_text(num.numor));
  return false;
}

bool counts_fail(int32_t frame) {
  fail("Problem reading Counts in the Frame: " + frame_text(frame));
  return false;
}

// One frame's F block into column col; false with the message set.
bool frame_values_of(const numor_blocks_type& blocks, sxtal_numor_type& num, int32_t col, int32_t frame, bool exact, bool& q_scan) {
  if (blocks.nval_f < 1 && !exact) return true;  // an empty block leaves its column zero
  const bool bad = exact ? blocks.nval_f < 1 || blocks.nval_f != num.n_angles + 3 : blocks.nval_f <= 3;
  if (bad) return frame_values_fail(num, frame);
  const int32_t rows = std::min(blocks.nval_f, num.frame_values.rows);  // surplus values have no row
  for (int32_t j = 1; j <= rows; ++j) num.frame_values(j, col) = j == 2 || j == 3 ? fval(blocks, j) : fval(blocks, j) * 0.001f;
  if (blocks.nval_f >= 6) q_scan = true;
  return true;
}

// The I block just read (block l of the lines) holds every count it
// announces: a file cut inside a frame must not pass for a frame whose
// missing counts are zeros. A value line of r counts in (10I8) reaches
// column 8 r, so a line cut short shows in its length.
bool counts_complete(const numor_blocks_type& blocks, const std::vector<std::string>& lines, int32_t l) {
  if (blocks.nval_i <= 0) return true;
  const block b = block_of(blocks, I, l);
  const int32_t need = (blocks.nval_i + 9) / 10;
  const int32_t first_value = b.first + blocks.ntext + 2;
  if (!b.exists() || b.last - first_value + 1 < need) return false;
  const int32_t last_needed = first_value + need - 1;
  const auto rem = static_cast<std::size_t>(blocks.nval_i - 10 * (need - 1));
  return len_trim(lines[static_cast<std::size_t>(last_needed - 1)]) >= 8 * rem;
}

bool counts_of(const numor_blocks_type& blocks, sxtal_numor_type& num, int32_t col, int32_t frame, bool complete) {
  if (blocks.nval_i != num.nbdata || !complete) return counts_fail(frame);
  for (int32_t i = 1; i <= num.nbdata; ++i) num.counts(i, col) = static_cast<float>(ival(blocks, i));
  return true;
}

void whole_file_reader(std::string_view filename, sxtal_numor_type& num, std::string_view name, point_test test,
                       bool instrm_info_only) {
  init_sxtal_numor(num);
  numor_blocks_type blocks;
  blocks.instrm_info_only = instrm_info_only;
  err_qvtdata = false;
  const std::vector<std::string> lines = load_lines(filename);
  if (lines.empty())
    return fail(" Problems trying to read the Numor for " + std::string(name) + " Instrument in file " +
                std::string(trim_right(filename)));
  number_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size()));
  set_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size()));
  int32_t nchar = 0;
  if (chars(a_text(blocks, lines, 1, nchar), 1, 4).find(name) == std::string::npos)
    return fail("This numor does not correspond with " + std::string(name) + " Format");
  if (!header_values(blocks, lines, num, test, name, true)) return;
  if (!counts_not_negative(num.numor, num.n_frames, num.nbdata, num.n_angles)) return;
  // Every frame brings its own F and I block after those of the header.
  // Held in every mode: a header alone must not announce frames the file
  // lacks, which whoever lists the record would walk through.
  if (blocks.n_keytypes[F - 1] < num.n_frames + 1 || blocks.n_keytypes[I - 1] < num.n_frames + 1)
    return fail("This numor does not correspond with " + std::string(name) + " Format");
  // The arrays are sized by the header: every frame's counts (10 a line)
  // and time, monitor and angles (5 a line) must have room in the file.
  const auto nlines = static_cast<int64_t>(lines.size());
  if (!file_holds(nlines, num.n_frames, num.nbdata, 10)) return header_exceeds_file(num.numor, "counts");
  if (!file_holds(nlines, num.n_frames, static_cast<int64_t>(num.n_angles) + 3, 5))
    return header_exceeds_file(num.numor, "angles");
  if (instrm_info_only) return;
  num.counts.allocate(num.nbdata, num.n_frames);
  num.frame_values.allocate(num.n_angles + 3, num.n_frames);
  bool q_scan = false;
  for (int32_t k = 1; k <= num.n_frames; ++k) {
    // A frame's block that announces more than the file holds (a file cut
    // inside it) is that frame's fault.
    if (!read_fi(blocks, lines, F, k + 1)) return (void)frame_values_fail(num, k);
    if (!frame_values_of(blocks, num, k, k, test == point_test::n68, q_scan)) return;
    if (!read_fi(blocks, lines, I, k + 1)) return (void)counts_fail(k);
    if (!counts_of(blocks, num, k, k, counts_complete(blocks, lines, k + 1))) return;
  }
  if (q_scan && test != point_test::n68) num.scan_type = "q-scan";
}

// Reads n lines of the unit; false at its end.
bool read_lines(int32_t unit, int32_t n, std::vector<std::string>& out) {
  out.assign(static_cast<std::size_t>(std::max(n, 0)), std::string());
  for (std::string& l : out) {
    if (read_record(unit, l) != 0) return false;
    if (l.size() > 80) l.resize(80);
  }
  return true;
}

bool skip_lines(int32_t unit, int64_t n) {
  std::string l;
  for (int64_t k = 0; k < n; ++k)
    if (read_record(unit, l) != 0) return false;
  return true;
}

}  // namespace

void read_numor_m7(std::string_view filename, sxtal_numor_type& num, bool instrm_info_only) {
  whole_file_reader(filename, num, "M7", point_test::none, instrm_info_only);
}
void read_numor_n64(std::string_view filename, sxtal_numor_type& num, bool instrm_info_only) {
  whole_file_reader(filename, num, "N64", point_test::n64, instrm_info_only);
}
void read_numor_n68(std::string_view filename, sxtal_numor_type& num, bool instrm_info_only) {
  whole_file_reader(filename, num, "N68", point_test::n68, instrm_info_only);
}
void read_numor_n62_nxs() {}

void read_numor_n62(std::string_view filename, sxtal_numor_type& num, std::optional<std::span<const int32_t>> frames,
                    bool instrm_info_only) {
  init_err_qvtdata();
  numor_blocks_type blocks;
  blocks.instrm_info_only = instrm_info_only;
  const std::string name(trim_right(filename));
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return fail(" The file " + name + " does not exist.");
  int32_t unit = unit_of_file(name);
  if (unit <= 0) {
    int ios = 0;
    unit = open_free_unit(name, unit_options{}, ios);
    if (unit < 0) return fail(" The file " + name + " does not exist.");
  }
  if (trim_right(num.filename) != name) {
    init_sxtal_numor(num);
    num.filename = name;
    define_numor_header_frame_size(name, num.header_lines, num.frame_lines);
    if (err_qvtdata) return;
    rewind_unit(unit);
    std::vector<std::string> header;
    read_lines(unit, num.header_lines, header);
    number_keytypes_on_file(blocks, header, static_cast<int32_t>(header.size()));
    set_keytypes_on_file(blocks, header, static_cast<int32_t>(header.size()));
    int32_t nchar = 0;
    if (u_case(chars(a_text(blocks, header, 1, nchar), 1, 4)).find("N62") == std::string::npos)
      return fail("This numor does not match with N62 Format");
    header_values(blocks, header, num, point_test::none, "N62", false);
    if (err_qvtdata) return;
  }
  if (!counts_not_negative(num.numor, num.n_frames, num.nbdata, num.n_angles)) return;
  // The header is read alone: what it announces is held against the frames'
  // size and the file's (a line takes a byte at least), in every mode.
  {
    std::error_code size_ec;
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(name, size_ec));
    const int64_t frame_lines = std::max(num.frame_lines, 1);
    if (!size_ec && !file_holds(bytes, num.n_frames, frame_lines, 1)) return header_exceeds_file(num.numor, "frames");
    if (!file_holds(frame_lines, 1, num.nbdata, 10)) return header_exceeds_file(num.numor, "counts");
    if (!file_holds(frame_lines, 1, static_cast<int64_t>(num.n_angles) + 3, 5))
      return header_exceeds_file(num.numor, "angles");
  }
  if (instrm_info_only) return;
  num.frame_list.clear();
  std::vector<int32_t> wanted;
  if (frames) {
    for (int32_t f : *frames)
      if (f >= 1 && f <= num.n_frames) wanted.push_back(f);
    if (wanted.empty()) return fail(" Invalid frames selection.");
  } else {
    for (int32_t f = 1; f <= num.n_frames; ++f) wanted.push_back(f);
  }
  num.frame_list = wanted;
  const auto m = static_cast<int32_t>(wanted.size());
  num.counts.allocate(num.nbdata, m);
  num.frame_values.allocate(num.n_angles + 3, m);
  // The frames are found by their line numbers: from the start of the file,
  // past the header and the frames before.
  std::vector<std::string> lines;
  int32_t next = 0;  // the frame whose first line the file stands at, 0 when unknown
  bool q_scan = false;
  for (int32_t i = 1; i <= m; ++i) {
    const int32_t f = wanted[static_cast<std::size_t>(i - 1)];
    if (f != next) {
      rewind_unit(unit);
      if (!skip_lines(unit, static_cast<int64_t>(num.header_lines) + static_cast<int64_t>(f - 1) * num.frame_lines))
        return fail("Problem reading Time, Monitor, Counts, Angles parameters in the Frame: " + frame_text(f) +
                    ", Numor:" + numor_text(num.numor));
    }
    const bool whole = read_lines(unit, num.frame_lines, lines);
    next = f + 1;
    number_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size()));
    set_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size()));
    if (!read_fi(blocks, lines, F, 1)) return (void)frame_values_fail(num, f);
    if (!frame_values_of(blocks, num, i, f, true, q_scan)) return;
    if (!read_fi(blocks, lines, I, 1)) return (void)counts_fail(f);
    if (!counts_of(blocks, num, i, f, whole && counts_complete(blocks, lines, 1))) return;
  }
}

void read_sxtal_numor(std::string_view filename, std::string_view instrm, sxtal_numor_type& num,
                      std::optional<bool> info, std::optional<std::span<const int32_t>> frames) {
  init_err_qvtdata();
  if (trim_both(filename).empty() || trim_both(instrm).empty()) return;
  const std::string code(trim_right(u_case(trim_both(instrm))));
  const std::string name(trim_right(filename));
  if (name.find(".Z") != std::string::npos)
    return fail(" Numor file is compressed. Please uncompress the numor before to use this routine");
  const bool only = info.value_or(false);
  if (code == "M7") read_numor_m7(name, num, only);
  else if (code == "N64") read_numor_n64(name, num, only);
  else if (code == "N68") read_numor_n68(name, num, only);
  else if (code == "N62" || code == "N62_HB") {
    put_line(std::nullopt, " => Reading ASCII files");
    read_numor_n62(name, num, frames, only);
  } else {
    fail(" Not Implemented for the SXTAL Instrument name: " + std::string(trim_right(instrm)));
  }
}

}  // namespace vorx
