// laue/refinement/refinement_readers.cpp: the readers of the refinement job
// file and of the indexed peak file: peak-file name and starting angles, the
// peak sets, the detector offsets, the Chebyshev coefficients, the VARY lines
// and the fit conditions.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "laue/job_files/job_files.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::refinement_model {

namespace {

using vorx::left_adjusted;


constexpr std::size_t record_length = 132;


bool starts_with_nocase(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && vorx::l_case(line.substr(0, key.size())) == key;
}

// The keyword as the line's first word: "peaks_files", the job's list of
// the images' peak files, is no "peaks_file".
bool keyword_nocase(std::string_view line, std::string_view key) {
  return starts_with_nocase(line, key) && (line.size() == key.size() || line[key.size()] == ' ' ||
                                           line[key.size()] == '\t');
}

std::string_view tail(std::string_view s, std::size_t from) {
  return from < s.size() ? s.substr(from) : std::string_view();
}

// The lines of a file as 132-character records. A file the application holds
// open is read from its start through that handle and stays open; any other
// is opened read-only and closed at once. False when the file does not exist.
bool read_job_lines(std::string_view name, std::vector<std::string>& lines) {
  lines.clear();
  if (!vorx::file_exists(name)) return false;
  std::string rec;
  const int32_t held = vorx::unit_of_file(name);
  if (held > 0) {
    vorx::rewind_unit(held);
    while (vorx::read_record(held, rec) == 0) lines.push_back(rec.substr(0, std::min(rec.size(), record_length)));
    vorx::rewind_unit(held);
    return true;
  }
  int iostat = 0;
  vorx::unit_guard unit(vorx::open_free_unit(name, {}, iostat));
  if (unit.get() < 0) return false;
  while (vorx::read_record(unit.get(), rec) == 0) lines.push_back(rec.substr(0, std::min(rec.size(), record_length)));
  return true;
}

// Free-format numbers: blanks or commas between them. Reads up to out.size()
// numbers from the start of text; the count read stops at the first word
// that is not a number.
std::size_t read_numbers(std::string_view text, std::span<float> out) {
  std::size_t n = 0, i = 0;
  while (n < out.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '\t') ++j;
    std::string word(text.substr(i, j - i));
    // Fortran exponents may be written with D.
    for (char& c : word)
      if (c == 'd' || c == 'D') c = 'e';
    const char* first = word.data();
    if (!word.empty() && word[0] == '+') ++first;
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(first, word.data() + word.size(), v);
    if (ec != std::errc() || ptr != word.data() + word.size()) break;
    out[n++] = static_cast<float>(v);
    i = j;
  }
  return n;
}

// An integer item written with a fraction is taken with its fraction cut off.
int32_t as_integer(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(static_cast<double>(v)), -2147483647.0, 2147483647.0));
}

bool read_one(std::string_view text, float& v) {
  float x[1];
  if (read_numbers(text, x) != 1) return false;
  v = x[0];
  return true;
}

void log_line(std::optional<int32_t> lun, std::string_view line) {
  if (lun) vorx::put_line(*lun, line);
}

}  // namespace

// ---------------------------------------------------------------------------
// Peak sets
// ---------------------------------------------------------------------------

void clear_obscalc(obscalc_reflection_list& list) { list = obscalc_reflection_list(); }

void allocate_obscalc(obscalc_reflection_list& list, int32_t nset, int32_t max_peaks) {
  clear_obscalc(list);
  list.nset = std::max(nset, 0);
  list.max_peaks = std::max(max_peaks, 0);
  const std::size_t ns = static_cast<std::size_t>(list.nset);
  list.npeaks.assign(ns, 0);
  list.spindle.assign(ns, 0.0f);
  list.spindle_offset.assign(ns, 0.0f);
  list.chi.assign(ns, 0.0f);
  list.phi.assign(ns, 0.0f);
  list.local_rod.assign(ns, vorx::vec3f{});
  list.rms.assign(ns, 0.0f);
  list.set_name.assign(ns, std::string());
  laue_ref_type blank;
  init_laue_ref(blank);
  list.obs_spots.assign(ns * static_cast<std::size_t>(list.max_peaks), blank);
  list.cal_spots = list.obs_spots;
}

goniometer_setting set_setting(const obscalc_reflection_list& obc, int32_t s) {
  const std::size_t i = static_cast<std::size_t>(s - 1);
  return {obc.spindle[i] + obc.spindle_offset[i], obc.chi[i], obc.phi[i]};
}

void read_peaks_file_and_orient(std::string_view kxl, std::string& peaks, vorx::vec3f& phi_angls, bool& ok,
                                std::optional<int32_t> lun) {
  ok = false;
  peaks.clear();
  std::vector<std::string> lines;
  if (!read_job_lines(kxl, lines)) return;
  bool have_peaks = false, have_orient = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = left_adjusted(lines[i]);
    if (keyword_nocase(line, "peaks_file")) {
      // The name whole: cut at the columns kept, it names another file.
      const std::string named = left_adjusted(whole_line(lines[i], whole_file_lines(kxl), static_cast<int32_t>(i + 1)));
      std::string name = left_adjusted(tail(named, 10));
      const std::size_t bang = name.find('!');
      if (bang != std::string::npos) name.erase(bang);
      peaks = std::string(vorx::trim_right(name));
      have_peaks = true;
    } else if (starts_with_nocase(line, "orient")) {
      float a[3];
      if (read_numbers(tail(line, 6), a) != 3) return;
      phi_angls = {{a[0], a[1], a[2]}};
      have_orient = true;
    }
    if (have_peaks && have_orient) break;
  }
  if (!(have_peaks && have_orient)) return;
  ok = true;
  log_line(lun, "");
  log_line(lun, " => Name of the PEAKS file: " + peaks);
}

void read_indexed_peaks(std::string_view peaks, obscalc_reflection_list& list, bool& ok, std::optional<int32_t> lun,
                        int32_t* nobs_out, int32_t* unindexed_out, std::string* why) {
  // The counts are handed over once the rows are read (both zero after a
  // damaged row); a file that cannot be read leaves them as they were.
  const auto hand_over = [&](int32_t spots, int32_t without_indices) {
    if (nobs_out) *nobs_out = spots;
    if (unindexed_out) *unindexed_out = without_indices;
  };
  const std::string file(peaks);
  // A file refused says why, on the log and to the caller: the record is
  // then empty and ok false.
  const auto refuse = [&](const std::string& text) {
    clear_obscalc(list);
    log_line(lun, " => " + text);
    if (why) *why = text;
  };
  clear_obscalc(list);
  ok = false;
  if (why) why->clear();
  std::vector<std::string> lines;
  if (!read_job_lines(peaks, lines)) return;
  // An empty file holds no peak file's first line, and a negative count of
  // sets is no count: both are refused, where a first line without a count
  // reads as no set at all.
  if (lines.empty()) return refuse("The peak file " + file + " is empty");
  // A peak file is plain text: bytes below the blank other than a tab (a
  // binary file, or text in UTF-16, whose every other byte is 0) would be
  // read as no set at all, or as numbers they are not.
  for (const std::string& line : lines)
    for (const char ch : line) {
      const auto b = static_cast<unsigned char>(ch);
      if (b < 0x20 && b != '\t' && b != '\r' && b != '\f')
        return refuse("The peak file " + file + " is not a text file of peaks (binary data, or text in UTF-16)");
    }
  int32_t ns = 0;
  {
    const std::size_t colon = lines[0].find(':');
    float v = 0.0f;
    if (colon != std::string::npos && read_one(tail(lines[0], colon + 1), v)) {
      if (v < 0.0f || !std::isfinite(v))
        return refuse("The number of data sets " + std::string(vorx::trim_both(tail(lines[0], colon + 1))) +
                      " in the peak file " + file + " is not a count");
      ns = as_integer(v);
    }
    if (colon == std::string::npos)
      log_line(lun, " => Warning: the first line of " + file + " gives no number of data sets");
  }
  // Each set has its header line: a count beyond them is a damaged file,
  // not a request for millions of empty sets.
  int32_t headers = 0;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (left_adjusted(lines[i]).compare(0, 12, "NEW DATA SET") == 0) ++headers;
  if (ns > headers)
    return refuse("The peak file " + file + " announces " + std::to_string(ns) + " data sets and holds " +
                  std::to_string(headers));
  std::vector<int32_t> np(static_cast<std::size_t>(ns), 0);
  std::vector<float> angle(static_cast<std::size_t>(ns), 0.0f);
  std::vector<std::string> names(static_cast<std::size_t>(ns));

  // First pass: names, spindle angles and peak counts. A set's name names
  // its image and its reflection file: it is taken whole.
  const std::vector<std::string> whole = whole_file_lines(file);
  int32_t l = 0;
  for (std::size_t i = 1; i < lines.size() && l < ns; ++i) {
    if (left_adjusted(lines[i]).compare(0, 12, "NEW DATA SET") != 0) continue;
    const std::string line = left_adjusted(whole_line(lines[i], whole, static_cast<int32_t>(i + 1)));
    ++l;
    const std::size_t colon = line.find(':');
    names[static_cast<std::size_t>(l - 1)] =
        colon == std::string::npos ? line : std::string(vorx::trim_right(left_adjusted(tail(line, colon + 1))));
    const std::string next = i + 1 < lines.size() ? left_adjusted(lines[i + 1]) : std::string();
    if (!starts_with_nocase(next, "spindle"))
      return refuse("The data set " + std::to_string(l) + " of the peak file " + file +
                    " has no SPINDLE line after its header");
    ++i;
    float v[2] = {0.0f, 0.0f};
    const std::size_t got = read_numbers(vorx::substr1(next, 8, 26), v);
    if (got < 2 || !std::isfinite(v[0]) || !std::isfinite(v[1]) || v[1] < 0.0f)
      return refuse("The SPINDLE line of data set " + std::to_string(l) + " of the peak file " + file +
                    " gives no spindle angle and number of peaks");
    angle[static_cast<std::size_t>(l - 1)] = v[0];
    np[static_cast<std::size_t>(l - 1)] = as_integer(v[1]);
  }
  int32_t mx = 0, total = 0;
  for (int32_t c : np) {
    mx = std::max(mx, c);
    total = static_cast<int32_t>(std::min<int64_t>(int64_t{total} + c, int64_t{1} << 30));
  }
  // The rows of the sets are lines of the file: counts beyond them are damage.
  if (total > static_cast<int32_t>(lines.size()))
    return refuse("The peak file " + file + " announces " + std::to_string(total) + " peaks and holds " +
                  std::to_string(lines.size()) + " lines");
  allocate_obscalc(list, ns, mx);
  for (int32_t s = 0; s < ns; ++s) {
    list.npeaks[static_cast<std::size_t>(s)] = np[static_cast<std::size_t>(s)];
    list.spindle[static_cast<std::size_t>(s)] = angle[static_cast<std::size_t>(s)];
    // Whole: the set's name names its reflection file and its image.
    list.set_name[static_cast<std::size_t>(s)] = names[static_cast<std::size_t>(s)];
  }

  // Second pass: the rows of every set.
  int32_t nobs = 0, unindexed = 0;
  int32_t s = 0;
  for (std::size_t i = 1; i < lines.size() && s < ns; ++i) {
    const std::string line = left_adjusted(lines[i]);
    if (!starts_with_nocase(line, "spindle")) continue;
    ++s;
    const std::size_t si = static_cast<std::size_t>(s - 1);
    const std::size_t colon = line.find(':');
    float r = 1.0f;
    // Each spot is weighed by 0.2 of this figure: a zero or negative one would
    // give weights that are not finite, so it counts as not given.
    if (colon == std::string::npos || !read_one(tail(line, colon + 1), r) || !(r > 0.0f) || !std::isfinite(r)) r = 1.0f;
    list.rms[si] = r;
    // The rest of the setting, where the line gives it: the spindle read is
    // the one in force, of which the offset is the refined part.
    const peak_set_setting at = peak_set_setting_of(list.spindle[si], line);
    list.spindle[si] = at.motors.spindle;
    list.spindle_offset[si] = at.spindle_offset;
    list.chi[si] = at.motors.chi;
    list.phi[si] = at.motors.phi;
    for (int32_t m = 1; m <= list.npeaks[si]; ++m) {
      float v[6];
      const bool read = ++i < lines.size() && read_numbers(lines[i], v) == 6;
      const bool numbers = read && std::all_of(std::begin(v), std::end(v), [](float x) { return std::isfinite(x); });
      if (!numbers) {
        // A damaged row leaves no half-read record behind, and no counts.
        hand_over(0, 0);
        return refuse("Peak " + std::to_string(m) + " of data set " + std::to_string(s) + " of the peak file " + file +
                      (read ? " holds a value that is not a number"
                            : " cannot be read as x, z, h, k, l and the intensity"));
      }
      laue_ref_type& o = list.obs(m, s);
      laue_ref_type& c = list.cal(m, s);
      o.x = v[0];
      o.z = v[1];
      o.indices = {{v[2], v[3], v[4]}};
      o.int_obs = v[5];
      o.sigma_obs = std::sqrt(std::max(v[5], 0.0f));
      c.indices = o.indices;
      if (std::fabs(v[2]) + std::fabs(v[3]) + std::fabs(v[4]) < 0.01f) {
        ++unindexed;
        o.status = c.status = laue_status_non_indexed;
      }
      ++nobs;
    }
  }
  ok = true;
  hand_over(nobs, unindexed);
  log_line(lun, "");
  log_line(lun, " => Input number of different peak-sets: " + vorx::write_i(list.nset, 4));
  log_line(lun, " => Spindle angle and number of peaks for each set: ");
  for (int32_t k = 1; k <= list.nset; ++k) {
    const std::size_t ki = static_cast<std::size_t>(k - 1);
    log_line(lun, "      Set #" + vorx::write_i(k, 3) + vorx::write_f(list.spindle[ki], 9, 3) +
                      vorx::write_i(list.npeaks[ki], 8));
    if (list.chi[ki] != 0.0f || list.phi[ki] != 0.0f || list.spindle_offset[ki] != 0.0f)
      log_line(lun, "            chi " + vorx::write_f(list.chi[ki], 9, 3) + "   phi " +
                        vorx::write_f(list.phi[ki], 9, 3) + "   spindle offset " +
                        vorx::write_f(list.spindle_offset[ki], 9, 4));
  }
  log_line(lun, "");
  log_line(lun, " => Total number of           spots: " + vorx::write_i(nobs, 6));
  log_line(lun, " => Total number of unindexed spots: " + vorx::write_i(unindexed, 6));
}

// ---------------------------------------------------------------------------
// Offsets and Chebyshev coefficients
// ---------------------------------------------------------------------------

void read_offsets_parameters(std::string_view kxl, instrument_offsets_type& offsets, obscalc_reflection_list& list,
                             bool& ok, std::optional<int32_t> lun) {
  ok = false;
  std::vector<std::string> lines;
  if (!read_job_lines(kxl, lines)) return;
  // The origin offsets in both spellings the program writes: "orig_x" in
  // the job file it refines, "Orig_x" in the refined job file (_new.kxl),
  // which is refined again from where the first run ended.
  struct key {
    const char* word;
    int component;  // 0: a per-set value
    int set_field;  // per-set: 0 spindle, 1..3 local rOD x, y, z
  };
  static constexpr key keys[] = {{"Dist", 1, 0},     {"Tilt_x", 2, 0},   {"Tilt_y", 3, 0},  {"Tilt_z", 4, 0},
                                 {"Gamma_c", 5, 0},  {"Nu_c", 6, 0},     {"rOD_x", 7, 0},   {"rOD_y", 8, 0},
                                 {"rOD_z", 9, 0},    {"orig_x", 10, 0},  {"orig_z", 11, 0}, {"Orig_x", 10, 0},
                                 {"Orig_z", 11, 0},  {"Spindle", 0, 0},
                                 {"L_rODx", 0, 1},   {"L_rODy", 0, 2},   {"L_rODz", 0, 3},  {"m_Tilt", 22, 0},
                                 {"m_Twist", 23, 0}, {"m_Bulge", 24, 0}, {"m_Cross", 25, 0}};
  std::size_t i = 0;
  while (i < lines.size() && !starts_with_nocase(left_adjusted(lines[i]), "offsets")) ++i;
  if (i < lines.size()) {
    for (++i; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // The end line is tested as written: it must begin in column 1.
      if (starts_with_nocase(line, "end")) break;
      for (const key& k : keys) {
        const std::size_t at = line.find(k.word);
        if (at == std::string::npos) continue;
        const std::string_view rest = tail(line, at + std::char_traits<char>::length(k.word));
        if (k.component > 0) {
          float v;
          if (read_one(rest, v)) offsets(k.component) = v;
        } else {
          float v[2];
          if (read_numbers(rest, v) == 2) {
            const int32_t s = as_integer(v[0]);
            if (s >= 1 && s <= list.nset) {
              const std::size_t si = static_cast<std::size_t>(s - 1);
              if (k.set_field == 0)
                list.spindle_offset[si] = v[1];
              else
                list.local_rod[si][k.set_field - 1] = v[1];
            }
          }
        }
        break;
      }
    }
    ok = true;
  }
  if (!lun) return;
  static constexpr struct {
    const char* label;
    int component;
    const char* unit;
  } rows[] = {{"          Dist", 1, " mm"},
              {"        Tilt_x", 2, " deg."},
              {"        Tilt_y", 3, " deg."},
              {"        Tilt_z", 4, " deg."},
              {"       Gamma_c", 5, " deg."},
              {"          Nu_c", 6, " deg."},
              {"         rOD_x", 7, " mm"},
              {"         rOD_y", 8, " mm"},
              {"         rOD_z", 9, " mm"},
              {"        orig_x", 10, " pixels"},
              {"        orig_z", 11, " pixels"},
              {"  Mosflm_Tilt ", 22, " 1/100 deg."},
              {"  Mosflm_Twist", 23, " 1/100 deg."},
              {"  Mosflm_Bulge", 24, " 1/100 deg."},
              {"  Mosflm_Cross", 25, " "}};
  log_line(lun, "");
  log_line(lun, " => Input OFFSET and distortion values: ");
  for (const auto& r : rows) log_line(lun, std::string(r.label) + vorx::write_f(offsets(r.component), 9, 4) + r.unit);
  for (int32_t s = 1; s <= list.nset; ++s)
    log_line(lun, "         Spindle " + vorx::write_i(s, 3) +
                      vorx::write_f(list.spindle_offset[static_cast<std::size_t>(s - 1)], 9, 4) + " deg.");
  for (int32_t s = 1; s <= list.nset; ++s) {
    const vorx::vec3f& d = list.local_rod[static_cast<std::size_t>(s - 1)];
    log_line(lun, "       Local_rOD " + vorx::write_i(s, 3) + vorx::write_f(d[0], 9, 4) + vorx::write_f(d[1], 9, 4) +
                      vorx::write_f(d[2], 9, 4) + " mm");
  }
}

void read_chebychev(std::string_view kxl, int32_t& nc, cheb_table& coeff, bool& ok, std::optional<int32_t> lun,
                    bool* cheb_ref) {
  ok = false;
  for (auto& series : coeff) series.fill(0.0f);
  std::vector<std::string> lines;
  if (!read_job_lines(kxl, lines)) return;
  bool complete = false;
  std::size_t i = 0;
  // Reads n numbers from the lines after line i, continuing on further lines
  // while a line holds fewer; what follows the last number needed is passed over.
  auto read_series = [&](int32_t n, std::array<float, max_cheb_coeff>& out) {
    int32_t got = 0;
    while (got < n) {
      if (++i >= lines.size()) return false;
      std::array<float, max_cheb_coeff> v{};
      const std::size_t k = read_numbers(lines[i], std::span<float>(v.data(), static_cast<std::size_t>(n - got)));
      if (k == 0) return false;
      for (std::size_t j = 0; j < k; ++j) out[static_cast<std::size_t>(got) + j] = v[j];
      got += static_cast<int32_t>(k);
    }
    return true;
  };
  for (; i < lines.size(); ++i) {
    const std::string line = left_adjusted(lines[i]);
    if (!starts_with_nocase(line, "chebychev")) continue;
    float v = 0.0f;
    // More coefficients than the table holds are not kept.
    nc = read_one(tail(line, 9), v) ? std::clamp(as_integer(v), 0, max_cheb_coeff) : 0;
    if (!read_series(nc, coeff[0]) || !read_series(nc, coeff[1])) break;
    float sum = 0.0f;
    for (int32_t k = 0; k < nc; ++k)
      sum += std::fabs(coeff[0][static_cast<std::size_t>(k)]) + std::fabs(coeff[1][static_cast<std::size_t>(k)]);
    if (sum > 1.0e-6f && cheb_ref) *cheb_ref = true;
    complete = true;
  }
  ok = complete;
  if (!lun) return;
  log_line(lun, "");
  log_line(lun, " => Input Chebychev polynomial coefficients: ");
  static constexpr const char* head[2] = {"     x -> ", "     z -> "};
  const int32_t n = std::clamp(nc, 0, max_cheb_coeff);
  for (int j = 0; j < 2; ++j) {
    std::string row = head[j];
    for (int32_t k = 0; k < n; ++k)
      row += vorx::write_f(coeff[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)], 8, 4);
    log_line(lun, row);
  }
}

// ---------------------------------------------------------------------------
// VARY lines and fit conditions
// ---------------------------------------------------------------------------

void read_vary_and_conditions(refinement_state& st, std::string_view kxl, int32_t ncoeff, bool& ok,
                              std::optional<int32_t> lun, int32_t* n_vary_lines, std::vector<std::string>* vary_lines) {
  ok = false;
  std::vector<std::string> lines;
  if (!read_job_lines(kxl, lines)) return;
  vary_and_conditions_from_lines(st, lines, ncoeff, ok, lun, n_vary_lines, vary_lines);
}

void vary_and_conditions_from_lines(refinement_state& st, std::span<const std::string> lines, int32_t ncoeff,
                                    bool& ok, std::optional<int32_t> lun, int32_t* n_vary_lines,
                                    std::vector<std::string>* vary_lines) {
  vorx::fit_controls_type& cond = st.cond;
  vorx::fit_parameters_type& vs = st.vs;
  bool& local_disp = st.local_disp;
  const obscalc_reflection_list& obc = st.obc;
  ok = false;
  const int32_t print_interval = cond.nprint;
  cond = vorx::fit_controls_type();
  cond.corrmax = 50;
  cond.tol = 1.0e-5f;
  cond.nprint = print_interval;
  std::fill(vs.code.begin(), vs.code.end(), int16_t{0});
  local_disp = false;

  const int32_t ns = obc.nset, nc = std::clamp(ncoeff, 0, max_cheb_coeff);
  const int32_t last = std::min(vs_fixed_count + 4 * ns + 2 * nc, vorx::max_free_par);
  auto free = [&](int32_t p, int32_t q) {
    for (int32_t k = std::max(p, 1); k <= std::min(q, vorx::max_free_par); ++k)
      vs.code[static_cast<std::size_t>(k - 1)] = 1;
  };
  bool conditions = false;
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = left_adjusted(lines[i]);
    if (starts_with_nocase(line, "lsq_conditions")) {
      conditions = true;
      for (int extra = 0; extra < 6 && i + 1 < lines.size(); ++extra) {
        const std::string c = vorx::l_case(lines[++i]);
        if (c.compare(0, 3, "end") == 0) break;
        static constexpr const char* words[] = {"boxp", "corrmax", "maxfun", "tol"};
        for (int w = 0; w < 4; ++w) {
          const std::size_t at = c.find(words[w]);
          if (at == std::string::npos) continue;
          float v;
          if (read_one(tail(c, at + std::char_traits<char>::length(words[w])), v)) {
            switch (w) {
              case 0:
                cond.boxp = v;
                cond.constr = (v > 0.0f && v < 300.0f) ? 1 : 0;
                break;
              case 1:
                cond.corrmax = as_integer(v);
                break;
              case 2:
                cond.maxfun = as_integer(v);
                break;
              default:
                cond.tol = v;
                break;
            }
          }
          break;
        }
      }
      continue;
    }
    if (!starts_with_nocase(line, "vary")) continue;
    if (static_cast<int32_t>(stored.size()) >= max_vary_lines) {
      // Stopping the whole application on a long job file would lose the
      // user's session: the refinement refuses the file instead.
      vorx::put_line(vorx::stdout_unit, too_many_vary_lines);
      return;
    }
    stored.push_back(line);
    // Keywords carry a blank on each side: pad so that one at the end matches.
    std::string low = vorx::l_case(line) + " ";
    low = low.size() > 4 ? low.substr(4) : std::string(" ");
    auto has = [&](std::string_view word) { return low.find(word) != std::string::npos; };
    auto numbers_after = [&](std::string_view word, auto&& apply) {
      const std::size_t at = low.find(word);
      if (at == std::string::npos) return;
      low = low.substr(at + word.size() - 1);
      float vet[100];
      int32_t ivet[100];
      int32_t iv = 0;
      vorx::getnum(low, vet, ivet, iv);
      for (int32_t k = 0; k < std::clamp(iv, 0, 100); ++k) apply(ivet[k]);
    };
    static constexpr struct {
      const char* word;
      int32_t p, q;
    } fixed[] = {{" a ", 1, 1},
                 {" b ", 2, 2},
                 {" c ", 3, 3},
                 {" alpha ", 4, 4},
                 {" beta ", 5, 5},
                 {" gamma ", 6, 6},
                 {" cell ", 1, 6},
                 {" phi_angls ", 7, 9},
                 {" phi_x ", 7, 7},
                 {" phi_y ", 8, 8},
                 {" phi_z ", 9, 9},
                 {" dist_offset ", 10, 10},
                 {" tilt_x_offset ", 11, 11},
                 {" tilt_y_offset ", 12, 12},
                 {" tilt_z_offset ", 13, 13},
                 {" gamma_c_offset ", 14, 14},
                 {" nu_c_offset ", 15, 15},
                 {" rod_x_offset ", 16, 16},
                 {" rod_y_offset ", 17, 17},
                 {" rod_z_offset ", 18, 18},
                 {" orig_x_offset ", 19, 19},
                 {" orig_offsets ", 19, 20},
                 {" orig_z_offset ", 20, 20},
                 {" offsets all ", 10, 20},
                 {" m_tilt ", 21, 21},
                 {" m_twist ", 22, 22},
                 {" m_bulge ", 23, 23},
                 {" m_cross ", 24, 24}};
    for (const auto& f : fixed)
      if (has(f.word)) free(f.p, f.q);
    if (has(" spindle_offsets ") && ns > 0) {
      int32_t ref = 1;
      for (int32_t s = 2; s <= ns; ++s)
        if (obc.npeaks[static_cast<std::size_t>(s - 1)] > obc.npeaks[static_cast<std::size_t>(ref - 1)]) ref = s;
      for (int32_t s = 1; s <= ns; ++s)
        if (s != ref) free(vs_spindle_pos(s), vs_spindle_pos(s));
    }
    numbers_after(" spindle_offset ", [&](int32_t n) {
      if (n >= 1 && n <= ns) free(vs_spindle_pos(n), vs_spindle_pos(n));
    });
    if (has(" local_rod ")) {
      free(vs_fixed_count + ns + 2 * nc + 1, vs_fixed_count + 4 * ns + 2 * nc);
      local_disp = true;
    }
    if (has(" cheb all ")) free(vs_fixed_count + ns + 1, vs_fixed_count + ns + 2 * nc);
    numbers_after(" chebychev ", [&](int32_t n) {
      if (n >= 1 && n <= nc) free(vs_cheb_pos(ns, n, 0), vs_cheb_pos(ns, n, 1));
    });
  }
  if (local_disp) std::fill(vs.code.begin() + 15, vs.code.begin() + 18, int16_t{0});
  int32_t nfree = 0;
  for (int32_t k = 1; k <= last; ++k) nfree += vs.code[static_cast<std::size_t>(k - 1)] != 0 ? 1 : 0;
  cond.npvar = nfree;
  if (cond.maxfun == 0) cond.maxfun = 100 * (nfree + 1);
  ok = conditions && !stored.empty();

  if (lun) {
    log_line(lun, "");
    log_line(lun, " => CONDITIONS of refinement:");
    log_line(lun, "      Output correlations higher than " + vorx::write_i(cond.corrmax, 3) + "%");
    log_line(lun, "      Tolerance for convergence: " + vorx::write_g(cond.tol, 12, 5));
    log_line(lun, "      Number of cycles/function evaluations: " + vorx::write_i(cond.maxfun, 6));
    if (cond.constr != 0)
      log_line(lun, "      Box constraints applied for a percentage +/-" + vorx::write_f(cond.boxp, 6, 1) +
                        " of the initial values");
    else
      log_line(lun, "      NO Box constraints applied ");
    log_line(lun, "");
    log_line(lun, " => VARY instructions read: " + vorx::write_i(static_cast<int32_t>(stored.size()), 3));
    for (const std::string& v : stored) log_line(lun, "       " + std::string(vorx::trim_right(v)));
  }
  if (n_vary_lines && vary_lines) {
    *n_vary_lines = static_cast<int32_t>(stored.size());
    vary_lines->clear();
    for (const std::string& v : stored) vary_lines->push_back(std::string(vorx::trim_right(v)));
  }
}

}  // namespace tessaryne::refinement_model
