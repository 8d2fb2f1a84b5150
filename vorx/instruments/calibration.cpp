// vorx/instruments/calibration.cpp: the detector calibration files of the
// powder instruments (K7Q, K8R, Q5, P48).
#include <algorithm>
#include <filesystem>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using numor_detail::fail;

namespace {

// The numbers of a line: the count (all of them, also beyond the buffer)
// and the first `room` values as reals and integers.
struct numbers {
  // Both buffers hold 512 entries after numbers_of, whatever the line holds; entries past the
  // numbers found stay zero. Since n can exceed 512, a loop up to n needs its own bound below the
  // buffer size.
  std::vector<float> r;
  std::vector<int32_t> i;
  int32_t n = 0;
};
numbers numbers_of(std::string_view line) {
  numbers v;
  v.r.assign(512, 0.0f);
  v.i.assign(512, 0);
  getnum(line, v.r, v.i, v.n);
  return v;
}

// Sets the shape and the starting values before a reader fills in what its file gives.
// Efficiencies start at 1, so a cell the file does not mention keeps a neutral factor. A negative
// count gives empty positions and flags instead of a huge unsigned size.
void start_arrays(calibration_detector_type& c, const char* name, int32_t n_det, int32_t n_cells, bool active) {
  c.name = name;
  c.n_det = n_det;
  c.n_cells = n_cells;
  c.positions.assign(static_cast<std::size_t>(std::max(n_det, 0)), 0.0f);
  c.effic.allocate(n_cells, n_det);
  std::fill(c.effic.data.begin(), c.effic.data.end(), 1.0f);
  c.active.assign(static_cast<std::size_t>(std::max(n_det, 0)) * static_cast<std::size_t>(std::max(n_cells, 0)), active ? 1 : 0);
}

// Cells and detectors count from 1, and the cells of one detector lie next to each other. With 128
// cells a detector, cell 3 of detector 2 is entry 2 + 128 * 1 = 130.
char& active_at(calibration_detector_type& c, int32_t cell, int32_t det) {
  return c.active[static_cast<std::size_t>(cell - 1) + static_cast<std::size_t>(c.n_cells) * static_cast<std::size_t>(det - 1)];
}

// Last step of the K7Q, K8R and Q5 readers. A negative efficiency marks a cell as unusable and
// clears its flag; zero leaves the flag alone. The set flag is raised here, so a reader that
// returned early leaves it false.
void finish(calibration_detector_type& c) {
  for (int32_t d = 1; d <= c.n_det; ++d)
    for (int32_t k = 1; k <= c.n_cells; ++k)
      if (c.effic(k, d) < 0.0f) active_at(c, k, d) = 0;
  c.set_calibration_detector = true;
}

// Drops the arrays after a failed read so that no half-filled table remains. The name and the two
// counts stay, so after a failure n_det does not tell the length of positions.
void release(calibration_detector_type& c) {
  c.positions.clear();
  c.effic.release();
  c.active.clear();
}

// The file's lines (512 characters), or empty after reporting.
std::vector<std::string> lines_of(std::string_view filename, const char* instrument) {
  int32_t n = 0;
  number_lines(trim_right(filename), n);
  std::vector<std::string> lines;
  // A count below 1 covers a file that could not be counted as well as an empty one; callers need
  // only test for an empty result.
  if (n < 1) {
    fail(std::string(" Problems reading Calibration File for ") + instrument + " Instrument");
    return lines;
  }
  reading_lines(trim_right(filename), n, lines, 512);
  // Makes the vector length equal to the count, so the callers can test lines.size() before they
  // index a line.
  lines.resize(static_cast<std::size_t>(n));
  return lines;
}

// The first line holding the section word (from line 1), as an index; -1 when none.
int section(const std::vector<std::string>& lines, std::string_view word) {
  // The word may stand anywhere in the line and its case matters. The first match wins, so the
  // word must not occur in a heading above its section.
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].find(word) != std::string::npos) return static_cast<int>(k);
  return -1;
}

}  // namespace

void read_calibration_file_k7q(std::string_view filename, calibration_detector_type& c) {
  c = calibration_detector_type{};
  init_err_qvtdata();
  c.set_calibration_detector = false;
  const std::vector<std::string> lines = lines_of(filename, "K7Q");
  if (lines.empty()) return;
  start_arrays(c, "K7Q", 25, 1, true);
  const char* positions = " Problems reading Positions of Detectors for K7Q Instrument";
  if (lines.size() < 2) return fail(positions);
  numbers p = numbers_of(lines[1]);
  // The count must match exactly, with the whole list on one line; 24 or 26 numbers are refused.
  if (p.n != 25) return fail(positions);
  std::copy_n(p.r.begin(), 25, c.positions.begin());
  const char* effic = " Problems reading Efficiency values for Detectors of K7Q Instrument";
  if (lines.size() < 3) return fail(effic);
  numbers e = numbers_of(lines[2]);
  if (e.n != 25) return fail(effic);
  for (int32_t d = 1; d <= 25; ++d) c.effic(1, d) = e.r[static_cast<std::size_t>(d - 1)];
  finish(c);
}

void read_calibration_file_k8r(std::string_view filename, calibration_detector_type& c) {
  c = calibration_detector_type{};
  init_err_qvtdata();
  c.set_calibration_detector = false;
  const std::vector<std::string> lines = lines_of(filename, "K8R");
  if (lines.empty()) return;
  start_arrays(c, "K8R", 128, 128, false);
  auto failing = [&](const char* why) {
    release(c);
    fail(why);
  };
  const char* angles = " Problems reading Angles positions for Detectors in K8R Instrument";
  int at = section(lines, "angles");
  if (at < 0) return failing(angles);
  std::size_t taken = 0;
  for (std::size_t k = static_cast<std::size_t>(at) + 1; k < lines.size() && taken < 128; ++k) {
    numbers v = numbers_of(lines[k]);
    if (v.n < 1) return failing(angles);
    // The limit on taken also keeps j below 128, well inside the number buffer, even when the line
    // holds more numbers than that.
    for (int32_t j = 0; j < v.n && taken < 128; ++j) c.positions[taken++] = v.r[static_cast<std::size_t>(j)];
  }
  at = section(lines, "zones");
  if (at < 0) return failing(" Problems reading Zones values for Detectors in K8R Instrument");
  const char* zones = " Problems reading active zones for Detectors in K8R Instrument";
  int32_t pair = 1;
  for (std::size_t k = static_cast<std::size_t>(at) + 1; k < lines.size() && pair <= 64; ++k, ++pair) {
    numbers v = numbers_of(lines[k]);
    if (v.n != 4) return failing(zones);
    const int32_t z1 = v.i[0], z2 = v.i[1], z3 = v.i[2], z4 = v.i[3];
    // These four tests keep both loops below within cells 1 to 128. A range given backwards is not
    // refused; its loop just runs zero times.
    if (z1 < 1 || z2 > 128 || z3 < 129 || z4 > 256) return failing(zones);
    for (int32_t z = z1; z <= z2; ++z) active_at(c, z, 2 * pair - 1) = 1;
    // The second detector of a pair is numbered on from the first and runs the other way, so zone
    // z is cell 257 - z. Zones 130 to 250 become cells 7 to 127.
    for (int32_t z = 257 - z4; z <= 257 - z3; ++z) active_at(c, z, 2 * pair) = 1;
  }
  at = section(lines, "efficiencies");
  const char* effic = " Problems reading Efficiencies values for Detectors in K8R Instrument";
  if (at < 0) return failing(effic);
  std::vector<float> buffer(128, 1.0f);
  std::size_t fill = 0;
  int32_t det = 1;
  for (std::size_t k = static_cast<std::size_t>(at) + 1; k < lines.size() && det <= 128; ++k) {
    numbers v = numbers_of(lines[k]);
    // Values come six a line, and a line of two closes the detector: 21 * 6 + 2 = 128. Another
    // count means the file is out of step.
    if (v.n != 6 && v.n != 2) return failing(effic);
    // A detector of more than 128 values has no cell for the surplus.
    for (int32_t j = 0; j < v.n && fill < 128; ++j) buffer[fill++] = v.r[static_cast<std::size_t>(j)];
    if (v.n == 2) {
      // Even detectors are stored mirrored, in line with the zones: cell 1 takes the last buffer
      // value and cell 128 the first.
      for (int32_t i = 1; i <= 128; ++i)
        c.effic(i, det) = det % 2 == 1 ? buffer[static_cast<std::size_t>(i - 1)] : buffer[static_cast<std::size_t>(128 - i)];
      // The buffer goes back to 1 so that a detector with fewer values is not filled up with those
      // of the one before it.
      std::fill(buffer.begin(), buffer.end(), 1.0f);
      fill = 0;
      ++det;
    }
  }
  // Runs after both tables are in, so a negative efficiency switches off a cell that the zones had
  // made active.
  finish(c);
}

// Reads an angles section of two numbers a line and an efficiency section of three. Blank lines
// and lines starting with # are passed over in both. All cells start active, and a cell without an
// efficiency line keeps the value 1.
void read_calibration_file_q5(std::string_view filename, calibration_detector_type& c) {
  c = calibration_detector_type{};
  init_err_qvtdata();
  c.set_calibration_detector = false;
  const std::vector<std::string> lines = lines_of(filename, "Q5");
  if (lines.empty()) return;
  start_arrays(c, "Q5", 9, 64, true);
  auto failing = [&](const char* why) {
    release(c);
    fail(why);
  };
  auto data_line = [](std::string_view raw, std::string& out) {
    std::size_t i = raw.find_first_not_of(' ');
    out = i == std::string_view::npos ? std::string() : std::string(raw.substr(i));
    if (out.size() > 80) out.resize(80);
    // The blank test must come first: it guarantees a first character for the comparison with #.
    return !trim_both(out).empty() && out[0] != '#';
  };
  const char* angles = " Problems reading Angles positions for Detectors in Q5 Instrument";
  int at = section(lines, "angles");
  if (at < 0) return failing(angles);
  std::size_t got = 0;
  std::string l;
  for (std::size_t k = static_cast<std::size_t>(at) + 1; k < lines.size() && got < 9; ++k) {
    if (!data_line(lines[k], l)) continue;
    numbers v = numbers_of(l);
    if (v.n != 2) return failing(angles);
    // The second number is the angle. The first is not used, so the detectors take their angles in
    // the order of the lines.
    c.positions[got++] = v.r[1];
  }
  const char* effic = " Problems reading Efficiencies values for Detectors in Q5 Instrument";
  at = section(lines, "effic");
  if (at < 0) return failing(effic);
  // No count limits this section; it runs to the end of the file. The cells may come in any order,
  // and a repeated cell keeps its last value.
  for (std::size_t k = static_cast<std::size_t>(at) + 1; k < lines.size(); ++k) {
    if (!data_line(lines[k], l)) continue;
    numbers v = numbers_of(l);
    if (v.n != 3) return failing(effic);
    const int32_t d = v.i[0], cell = v.i[1];
    if (d < 1 || d > 9 || cell < 1 || cell > 64) return failing(effic);  // no such cell
    c.effic(cell, d) = v.r[2];
  }
  finish(c);
}

// Reads record by record, since the point count is known only from the first line. That count
// sizes the arrays, then come the list of positions and the list of efficiencies. Efficiencies are
// stored as their inverse, ready to multiply.
void read_calibration_file_p48(std::string_view filename, calibration_detector_type& c) {
  c = calibration_detector_type{};
  init_err_qvtdata();
  c.set_calibration_detector = false;
  const std::string name(trim_right(filename));
  int ios = 0;
  const int32_t unit = open_free_unit(name, unit_options{}, ios);
  if (unit < 0) return fail(" Problems reading Calibration File: " + name + ", for P48 Instrument");
  unit_guard guard(unit);
  const std::string count_why = " Problem reading the number of points of the P48 detector in calibration file: " + name;
  std::string first;
  if (read_record(unit, first) != 0) return fail(count_why);
  first = first.substr(0, std::min<std::size_t>(160, first.size()));
  const std::size_t open = first.find('('), close = first.find(')');
  // The count stands between parentheses: "P48 (1280)" gives from = 5, close = 9 and the text
  // 1280. Without an opening one the text is taken from the start of the line; the closing one is
  // required.
  const std::size_t from = open == std::string::npos ? 0 : open + 1;
  if (close == std::string::npos || close < from) return fail(count_why);
  int32_t n = 0;
  if (read_list(first.substr(from, close - from), {n}) != 0) return fail(count_why);
  // The lists that follow hold a position and an efficiency for every point,
  // a character each at least: a count beyond that is refused before the
  // arrays are sized for it.
  std::error_code size_ec;
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(name, size_ec));
  // The product is formed in 64 bits so that a large count cannot wrap round. 5000 points need a
  // file of at least 10000 bytes. When the size cannot be found the test is left out.
  if (!size_ec && 2 * static_cast<int64_t>(n) > bytes) return fail(count_why);
  c.name = "P48";
  c.n_det = n;
  c.n_cells = 1;
  c.ipoint.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
  start_arrays(c, "P48", n, 1, true);
  // Free-format lists over as many lines as they need, each from a new line.
  auto list = [&](std::span<float> out) {
    std::size_t got = 0;
    std::string line;
    // Stops as soon as the list is full; what remains on that line is dropped, as the next list
    // reads a new record. An empty list reads no line.
    while (got < out.size()) {
      if (read_record(unit, line) != 0) return false;
      for (char& ch : line)
        if (ch == ',') ch = ' ';
      std::size_t i = 0;
      while (got < out.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        std::size_t j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        // Each word is converted on its own, so a word that is no number ends the list with false,
        // just as a missing line does.
        if (read_list(line.substr(i, j - i), {out[got]}) != 0) return false;
        ++got;
        i = j;
      }
    }
    return true;
  };
  if (!list(c.positions)) return fail(" Problem reading cell positions of P48 detector in calibration file: " + name);
  std::vector<float> e(static_cast<std::size_t>(std::max(n, 0)));
  if (!list(e)) return fail(" Problem reading efficiencies of P48 detector in calibration file: " + name);
  for (int32_t j = 1; j <= n; ++j) c.effic(1, j) = e[static_cast<std::size_t>(j - 1)];
  // ipoint receives the sort index. The efficiencies take no part in this call and stay in file
  // order.
  sort_r(c.positions, n, c.ipoint);
  for (int32_t j = 1; j <= n; ++j) {
    // Zero must be caught along with negative values before the division. Such a cell goes
    // inactive and keeps its raw value; others are inverted, 2.0 becoming 0.5. This is why
    // finish() is not used for this instrument.
    if (c.effic(1, j) <= 0.0f)
      active_at(c, 1, j) = 0;
    else
      c.effic(1, j) = 1.0f / c.effic(1, j);
  }
  c.set_calibration_detector = true;
}

// Picks the reader by instrument code, whatever its case. The result is cleared first, so an
// unknown code reports an error and leaves an empty calibration.
void read_calibration_file(std::string_view filename, std::string_view instrm, calibration_detector_type& c) {
  c = calibration_detector_type{};
  init_err_qvtdata();
  const std::string code = u_case(trim_right(instrm));
  if (code == "K7Q") read_calibration_file_k7q(filename, c);
  else if (code == "K8R") read_calibration_file_k8r(filename, c);
  else if (code == "Q5") read_calibration_file_q5(filename, c);
  else if (code == "P48") read_calibration_file_p48(filename, c);
  else fail(" Problems reading Calibration File for " + std::string(trim_right(instrm)) + " Instrument");
}

}  // namespace vorx
