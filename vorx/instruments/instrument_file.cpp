// vorx/instruments/instrument_file.cpp: the current instrument and
// orientation: defaults, the built-in instruments, the instrument definition
// file with its reader, in-place update of the UB matrix and wavelength, and
// the writer in keyword form or as a listing.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {

using numor_detail::fail;

namespace {


// Free-format values of one text; false when they are not all there.
bool values_of(std::string_view text, std::span<const ftarget> targets) {
  // Commas are turned into blanks in a copy, so "12.5,3" and "12.5 3" read alike. Words beyond the
  // last target are ignored.
  std::string t(text);
  for (char& c : t)
    if (c == ',') c = ' ';
  std::size_t i = 0;
  for (const ftarget& target : targets) {
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size()) return false;
    std::size_t j = t.find(' ', i);
    if (j == std::string::npos) j = t.size();
    // Each word goes to one target by itself. Targets before a failing word have already been
    // written, so a false result does not mean that the variables are unchanged.
    if (read_list(t.substr(i, j - i), {target}) != 0) return false;
    i = j;
  }
  return true;
}

bool values_of(std::string_view text, std::initializer_list<ftarget> targets) {
  return values_of(text, std::span<const ftarget>(targets.begin(), targets.size()));
}

// Lines of an open unit, read as free-format records over as many lines as
// they need (blank lines hold no value).
struct record_reader {
  // The reader keeps no text between calls; its position is that of the unit. A keyword that reads
  // further records through it therefore moves the main loop on too.
  int32_t unit;
  bool next_line(std::string& l) {
    if (read_record(unit, l) != 0) return false;
    // Characters past column 120 are dropped. Whatever writes these files must break its lines
    // before that.
    if (l.size() > 120) l.resize(120);
    return true;
  }
  // Collects lines until they hold enough words, then converts them together. For three targets, a
  // line with one value and a line with two will do. Surplus words on the last line are lost,
  // since the next call starts on a new record.
  bool values(std::span<const ftarget> targets) {
    std::string all, l;
    std::size_t have = 0;
    while (have < targets.size()) {
      if (!next_line(l)) return false;
      // The blank keeps the last word of one line from running into the first word of the next.
      all += " " + l;
      // The count starts again from zero because the whole collected text is counted each time,
      // not just the new line.
      have = 0;
      std::string t = all;
      for (char& c : t)
        if (c == ',') c = ' ';
      for (std::size_t i = 0; i < t.size();) {
        while (i < t.size() && t[i] == ' ') ++i;
        if (i >= t.size()) break;
        ++have;
        while (i < t.size() && t[i] != ' ') ++i;
      }
    }
    return values_of(all, targets);
  }
  bool values(std::initializer_list<ftarget> t) { return values(std::span<const ftarget>(t.begin(), t.size())); }
  bool floats(std::span<float> v) {
    std::vector<ftarget> t;
    // Each target refers to an element of the caller's span, so the values land there directly.
    for (float& x : v) t.emplace_back(x);
    return values(t);
  }
};

const mat3f identity3 = mat3f::identity();

// The most pixels a detector of the file may have: 8192 x 8192, beyond any
// area detector in use and a frame of 256 MB of counts.
constexpr int64_t max_detector_cells = int64_t{1} << 26;

// The keywords of the instrument definition file, each between blanks.
constexpr std::string_view instrument_keys =
    " INFO NAME GEOM BLFR DIST_UNITS ANGL_UNITS ROT_ORDER DET_TYPE DIST_DET WAVE WAVE_LIMITS WAV_LIMITS DIM_XZP DIM_XZ"
    " DIM_XY GAPS_CA_AN GAPS_DET GN_CENTRE GAMMA_NU_CENTRE TILT_ANGLES RESOL GAM+_LIMITS GAM-_LIMITS NU_LIMITS X_LIMITS"
    " Z_LIMITS UBMAT SETTING NUM_ANG NUM_DISP ANG_LIMITS DISP_LIMITS DET_OFF DISP_CENTRE RANGE_TIME ALPHA_FILE"
    " DET_ALPHAS RESOLUTION_SURFACE ";

// Whether a file can hold a table of rows x cols free-format values: each
// value takes two characters at least (itself and a blank or the end of its
// line). A table announced larger than that would only size arrays for
// values that cannot be there, so it is refused before they are allocated;
// a file whose size is unknown (a device, a pipe) holds no table.
bool file_holds_table(const std::string& name, int32_t rows, int32_t cols) {
  // A table without rows or columns needs no values, so there is nothing for the file to hold.
  if (rows <= 0 || cols <= 0) return true;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return false;
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(name, ec));
  if (ec) return false;
  // The last value may lack a line end, hence the extra 1: a table of 2 x 3 needs 12 characters,
  // and a file of 11 bytes can hold it. It is an upper bound only; reading can still fail.
  return 2 * static_cast<int64_t>(rows) * static_cast<int64_t>(cols) <= bytes + 1;
}

// Reads the rows of a table by columns, one free-format record a row.
bool read_table(record_reader& rd, frame_array& table) {
  if (table.cols == 0) return true;
  // A row is read whole into this buffer before it is copied, so a row that cannot be read writes
  // nothing into the table. Rows above it are already in place.
  std::vector<float> row(static_cast<std::size_t>(table.cols));
  for (int32_t r = 1; r <= table.rows; ++r) {
    if (!rd.floats(row)) return false;
    for (int32_t k = 1; k <= table.cols; ++k) table(r, k) = row[static_cast<std::size_t>(k - 1)];
  }
  return true;
}

// Why a file that exists would not open: a device or a pipe is no file to
// read, and the plain message would leave the user guessing.
std::string not_regular_note(int ios) {
  // Other error codes add nothing, so the caller can append the result in any case.
  return ios == unit_not_regular ? " (" + unreadable_reason(ios) + ")" : std::string();
}

}  // namespace

// The one place where these functions store an orientation. It keeps the matrix and its inverse in
// step, so a new UB should go through here and not into the fields. With a setting, the stored
// matrix is setting * ub; without one, the identity is recorded.
void set_current_orient(current_instrument_type& current, float wave, const mat3f& ub, const mat3f* setting) {
  const mat3f m = setting ? *setting * ub : ub;
  current.current_orient.setting = setting ? *setting : identity3;
  current.current_orient.orient_set = true;
  current.current_orient.wave = wave;
  current.current_orient.ub = m;
  current.current_orient.ubinv = invert_sp(m);
}

// Gives the scalar fields, names and limits their defaults before a file is read, so that an
// absent keyword still has a value. The efficiency table, the resolution surface and the
// range-time table are not emptied; only their flags are lowered. The orientation is not touched
// either.
void init_current_instrument(current_instrument_type& current) {
  instrument_definition_type& c = current.current_instrm;
  c.info = "Current_Instrument";
  c.name_inst.clear();
  c.geom = "Eulerian_4C";
  c.bl_frame = "z-up";
  c.dist_units = "mm";
  c.rot_order = "xyz";
  c.angl_units = "deg";
  c.detector_type.clear();
  c.dist_samp_detr = 0;
  c.wave = c.wave_min = c.wave_max = 0.5f;
  c.vert = c.horiz = c.agap = c.cgap = 0;
  c.np_vert = c.np_horiz = 0;
  c.tilted = false;
  c.rd = identity3;
  c.ga_d = c.nu_d = c.tiltx_d = c.tilty_d = c.tiltz_d = 0;
  c.igeom = c.ipsd = 0;
  c.e1 = {{1, 0, 0}};
  c.e2 = {{0, 1, 0}};
  c.e3 = {{0, 0, 1}};
  // Limits stand here although the flag is false: the numbers are defaults, and the flag tells
  // whether a file supplied them.
  c.limits_given = false;
  c.gam_p_min = 0;
  c.gam_p_max = 140;
  c.gam_n_min = c.gam_n_max = 0;
  c.nu_min = -15;
  c.nu_max = 15;
  c.d_min = 0.5f;
  c.x_min = 0;
  c.x_max = 40;
  c.z_min = 0;
  c.z_max = 40;
  c.num_ang = 0;
  c.ang_names.fill(std::string());
  c.ang_limits = {};
  c.ang_offsets.fill(0.0f);
  c.ang_velocity.fill(1.0f);
  c.num_disp = 0;
  c.disp_names.fill(std::string());
  c.disp_limits = {};
  c.disp_offsets.fill(0.0f);
  c.det_offsets = {};
  c.range_time_given = false;
  c.alphas_given = false;
  c.alpha_file.clear();
  c.res_surf_given = false;
}

// Sets up a usable instrument without a file, either a Laue one or a four-circle one. It does not
// call init_current_instrument, so fields it does not name keep the values they had. wave_limits
// has an effect for Laue only.
void set_default_instrument(current_instrument_type& current, bool laue, std::optional<std::array<float, 2>> wave_limits) {
  instrument_definition_type& c = current.current_instrm;
  c.det_offsets = {};
  c.disp_limits = {};
  c.disp_offsets.fill(0.0f);
  c.ang_limits = {};
  c.disp_names.fill(std::string());
  c.ang_names.fill(std::string());
  c.e1 = {{1, 0, 0}};
  c.e2 = {{0, 1, 0}};
  c.e3 = {{0, 0, 1}};
  c.bl_frame = "z-up";
  c.dist_units = "mm";
  c.angl_units = "deg";
  c.detector_type = "Flat_rect";
  c.ipsd = 2;
  c.dist_samp_detr = 488;
  c.num_ang = 4;
  c.num_disp = 0;
  const char* names[4] = {laue ? "Gamma" : "2Theta", "Omega", "Chi", "Phi"};
  // One row a motor, minimum and maximum, in the order of the names above. Only the first motor
  // depends on the kind of instrument.
  const float limits[4][2] = {{2, laue ? 175.0f : 130.0f}, {1, 49}, {77, 202}, {-180, 180}};
  for (int m = 0; m < 4; ++m) {
    c.ang_names[static_cast<std::size_t>(m)] = names[m];
    c.ang_limits[static_cast<std::size_t>(m)] = {limits[m][0], limits[m][1]};
  }
  float wave = 0;
  if (laue) {
    c.info = "Default Laue diffractrometer";
    c.name_inst = "LaueDiff";
    // The writer recognizes a Laue instrument by this word in geom, not by igeom, so the spelling
    // matters.
    c.geom = "Laue";
    c.igeom = 3;
    c.wave_min = wave_limits ? (*wave_limits)[0] : 0.7f;
    c.wave_max = wave_limits ? (*wave_limits)[1] : 5.5f;
    c.horiz = 256;
    c.vert = 198;
    c.np_horiz = 2560;
    c.np_vert = 1980;
    c.cgap = c.agap = 0;
    wave = 2.0f;
  } else {
    c.info = "Default 4-cercles diffractrometer";
    c.name_inst = "4C-Diff";
    // Fifteen characters are what the GEOM line carries, so the text is cut to "4C-Diff High-Ch".
    c.geom = cut("4C-Diff High-Chi, Eulerian cradle", 15);
    c.igeom = 2;
    c.horiz = c.vert = 64;
    c.np_horiz = c.np_vert = 32;
    c.cgap = c.agap = 2;
    wave = 0.71f;
  }
  c.alphas.allocate(c.np_horiz, c.np_vert);
  std::fill(c.alphas.data.begin(), c.alphas.data.end(), 1.0f);
  mat3f ub{};
  const float rows[3][3] = {{-0.0989455f, 0.0045075f, -0.1588914f},
                            {0.0671905f, -0.1487497f, -0.0460609f},
                            {-0.1005396f, -0.0642365f, 0.0607861f}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ub(i, j) = rows[i][j];
  // The matrix goes in without a setting, so it is stored as it stands together with its inverse.
  set_current_orient(current, wave, ub);
  current.current_instrm_set = true;
}

// Each line is matched by its first word, and keywords that own further lines read them through
// the same reader. Defaults are set only once the file is open, so a file that cannot be opened
// leaves the instrument as it was. An error later returns at once, with the fields read up to
// there already changed.
void read_current_instrm(current_instrument_type& current, std::string_view file_name) {
  const std::string name(trim_right(file_name));
  int ios = 0;
  const int32_t unit = open_free_unit(name, unit_options{}, ios);
  warn_qvtdata = false;
  warn_qvtdata_mess.clear();
  if (unit < 0) return fail("Error opening the file: " + name + not_regular_note(ios));
  unit_guard guard(unit);
  init_current_instrument(current);
  bool any_keyword = false;  // a line of a keyword of the format
  instrument_definition_type& c = current.current_instrm;
  bool gamma = false, nu = false, x = false, z = false, ub_mark = false, setting_mark = false;
  // The efficiency table is taken as 32 x 32 until a detector dimensions line is met. For another
  // size that line must come before DET_ALPHAS or ALPHA_FILE.
  int32_t n_ang = 0, n_disp = 0, alpha_rows = 32, alpha_cols = 32;
  // The wavelength for the orientation is kept apart until the loop has ended, because its line
  // may come after the matrix.
  float orient_wave = 0.0f;
  mat3f ub{};
  record_reader rd{unit};
  const std::string prefix = "Error in file: " + name;
  std::string raw;
  while (rd.next_line(raw)) {
    const std::string line = left_adjusted(raw);
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    // Keywords match in either case, while the value keeps its own: file names and titles must not
    // be changed.
    const std::string key = cut(u_case(line.substr(0, blank)), 20);
    const std::string value = blank == std::string::npos ? std::string() : left_adjusted(line.substr(blank + 1));
    // A nan or an infinity reads as a number and is still no distance,
    // wavelength or angle.
    auto read = [&](std::initializer_list<ftarget> t, std::string_view ending) {
      // The values are written into the targets before the finite test, so after a failure a field
      // may hold the refused number.
      if (values_of(value, std::span<const ftarget>(t.begin(), t.size())) && finite_targets(t)) return true;
      fail(prefix + std::string(ending));
      return false;
    };
    // The blanks on both sides make the match a whole word: "WAV" is not found inside "WAVE". Only
    // this mark depends on the list; the branches below compare the keyword themselves, so a new
    // keyword has to be added in both places.
    if (instrument_keys.find(" " + key + " ") != std::string_view::npos) any_keyword = true;
    if (key == "INFO") c.info = cut(value, 80);
    else if (key == "NAME") c.name_inst = cut(value, 12);
    else if (key == "GEOM") {
      // The value starts with a number, followed by the name: "3 Laue" gives igeom 3 and geom
      // "Laue". The cut to 15 characters counts the number too.
      std::string g = cut(value, 15);
      int32_t code = 0;
      if (!values_of(g, {{code}})) return fail(prefix + ", reading the geometry code");
      c.igeom = code;
      const std::size_t sp = g.find(' ');
      c.geom = sp == std::string::npos ? std::string() : left_adjusted(g.substr(sp + 1));
    } else if (key == "BLFR") c.bl_frame = cut(value, 6);
    else if (key == "DIST_UNITS") c.dist_units = cut(value, 4);
    else if (key == "ANGL_UNITS") c.angl_units = cut(value, 4);
    else if (key == "ROT_ORDER") c.rot_order = cut(value, 3);
    else if (key == "DET_TYPE") {
      c.detector_type = cut(value, 30);
      // The code is 2 unless the word ipsd follows in small letters. Its number is read from just
      // behind those four letters, so both "ipsd 1" and "ipsd1" give 1.
      c.ipsd = 2;
      if (std::size_t at = value.find("ipsd"); at != std::string::npos) {
        int32_t code = 0;
        if (!values_of(value.substr(at + 4), {{code}})) return fail(prefix + ", reading the type of detector (ipsd)");
        c.ipsd = code;
      }
    } else if (key == "DIST_DET") {
      if (!read({c.dist_samp_detr}, ", reading the distance sample-detector")) return;
      // Every angle of the detector is measured from the sample at this distance.
      if (!(c.dist_samp_detr > 0.0f))
        return fail(prefix + ", distance sample-detector " +
                    std::string(trim_both(fmt("(f12.3)", {c.dist_samp_detr}))) + ": it must be above 0");
    } else if (key == "WAVE") {
      if (!read({c.wave}, ", reading the wavelength")) return;
      // A single wavelength closes the limits to that one value. orient_wave takes it along for
      // the matrix that is set after the loop.
      c.wave_min = c.wave_max = orient_wave = c.wave;
    } else if (key == "WAVE_LIMITS" || key == "WAV_LIMITS") {
      if (!read({c.wave_min, c.wave_max}, ", reading the wavelength limits")) return;
      orient_wave = (c.wave_max - c.wave_min) * 0.5f;
    } else if (key == "DIM_XZP" || key == "DIM_XZ" || key == "DIM_XY") {
      if (!read({c.horiz, c.vert, c.np_horiz, c.np_vert}, ", reading the dimensions of the detector")) return;
      // The efficiency table and the frames of the detector are sized by
      // the pixels: a count no detector has would size them beyond memory.
      if (!(c.horiz > 0.0f && c.vert > 0.0f) || c.np_horiz < 1 || c.np_vert < 1 ||
          int64_t{c.np_horiz} * c.np_vert > max_detector_cells)
        return fail(prefix + ", dimensions of the detector " + std::string(trim_both(fmt("(f12.3)", {c.horiz}))) +
                    " x " + std::string(trim_both(fmt("(f12.3)", {c.vert}))) + " mm, " + std::to_string(c.np_horiz) +
                    " x " + std::to_string(c.np_vert) + " pixels: sizes above 0, at most " +
                    std::to_string(max_detector_cells) + " pixels");
      // The table has one row for each vertical pixel and one column for each horizontal one,
      // although the line gives the horizontal count first.
      alpha_rows = c.np_vert;
      alpha_cols = c.np_horiz;
    } else if (key == "GAPS_CA_AN" || key == "GAPS_DET") {
      if (!read({c.cgap, c.agap}, ", reading the gaps between anodes and between cathodes")) return;
    } else if (key == "GN_CENTRE" || key == "GAMMA_NU_CENTRE") {
      if (!read({c.ga_d, c.nu_d}, ", reading Gamma and Nu of detector centre")) return;
    } else if (key == "TILT_ANGLES") {
      if (!read({c.tiltx_d, c.tilty_d, c.tiltz_d}, ", reading the Tilt Angles")) return;
      // Angles up to 0.0001 in size count as no tilt. One larger angle is enough to set the flag,
      // which started as false.
      if (std::fabs(c.tiltx_d) > 1.0e-4f || std::fabs(c.tilty_d) > 1.0e-4f || std::fabs(c.tiltz_d) > 1.0e-4f)
        c.tilted = true;
    } else if (key == "RESOL") {
      if (!read({c.d_min}, ", reading the resolution d_min value")) return;
    } else if (key == "GAM+_LIMITS") {
      if (!read({c.gam_p_min, c.gam_p_max}, ", reading the Gamma(positive) limits")) return;
      // Either sign of gamma is enough for this mark; nu, X and Z each need their own line before
      // the limits count as given.
      gamma = true;
    } else if (key == "GAM-_LIMITS") {
      if (!read({c.gam_n_min, c.gam_n_max}, ", reading the Gamma(negative) limits")) return;
      gamma = true;
    } else if (key == "NU_LIMITS") {
      if (!read({c.nu_min, c.nu_max}, ", reading the Nu limits")) return;
      nu = true;
    } else if (key == "X_LIMITS") {
      if (!read({c.x_min, c.x_max}, ", reading the X limits")) return;
      x = true;
    } else if (key == "Z_LIMITS") {
      if (!read({c.z_min, c.z_max}, ", reading the Z limits")) return;
      z = true;
    } else if (key == "UBMAT") {
      // The matrix stands on the lines after the keyword, and each row starts on a new line. A row
      // goes through r first, so ub takes it only when three finite numbers were read.
      for (int i = 0; i < 3; ++i) {
        float r[3] = {0, 0, 0};
        if (!rd.values({{r[0]}, {r[1]}, {r[2]}}) || !finite_targets({r[0], r[1], r[2]}))
          return fail(prefix + ", reading the UB-matrix");
        for (int j = 0; j < 3; ++j) ub(i, j) = r[j];
      }
      ub_mark = true;
    } else if (key == "SETTING") {
      // Nine numbers on one line, vector by vector: first e1, then e2, then e3.
      if (!read({c.e1[0], c.e1[1], c.e1[2], c.e2[0], c.e2[1], c.e2[2], c.e3[0], c.e3[1], c.e3[2]},
                ", reading the setting vectors"))
        return;
      setting_mark = true;
    } else if (key == "NUM_ANG") {
      int32_t n = 0;
      // The count is capped at the size of the motor arrays, which the loops below index without a
      // further test. A count that cannot be read is passed over, and the earlier one stays.
      if (values_of(value, {{n}})) c.num_ang = n_ang = std::min(n, max_angular_motors);
    } else if (key == "NUM_DISP") {
      int32_t n = 0;
      if (values_of(value, {{n}})) c.num_disp = n_disp = std::min(n, max_displacement_motors);
    } else if (key == "ANG_LIMITS") {
      // The count tells how many of the next lines belong to this keyword, so NUM_ANG has to come
      // first.
      if (n_ang == 0) return fail(prefix + ", Number of angular motors missing!");
      for (int32_t m = 0; m < n_ang; ++m) {
        std::string l;
        const char* ending = ", reading the angular names, limits, offsets and velocities";
        // The motor lines start below the keyword line. Text behind ANG_LIMITS itself is not
        // looked at, which leaves room for the column titles the writer puts there.
        if (!rd.next_line(l)) return fail(prefix + ending);
        l = left_adjusted(l);
        const std::size_t sp = l.find(' ');
        auto mi = static_cast<std::size_t>(m);
        // The first word is the name, so a motor name cannot contain a blank. The remaining words
        // are minimum, maximum, offset and velocity.
        c.ang_names[mi] = cut(l.substr(0, sp), 12);
        if (sp == std::string::npos ||
            !values_of(l.substr(sp), {{c.ang_limits[mi][0]}, {c.ang_limits[mi][1]}, {c.ang_offsets[mi]}, {c.ang_velocity[mi]}}))
          return fail(prefix + ending);
      }
    } else if (key == "DISP_LIMITS") {
      // As with the angular motors, the count must be known first. A displacement line has three
      // numbers after the name, with no velocity.
      if (n_disp == 0) return fail(prefix + ", Number of displacement motors missing!");
      for (int32_t m = 0; m < n_disp; ++m) {
        std::string l;
        const char* ending = ", reading the displacement limits";
        if (!rd.next_line(l)) return fail(prefix + ending);
        l = left_adjusted(l);
        const std::size_t sp = l.find(' ');
        auto mi = static_cast<std::size_t>(m);
        c.disp_names[mi] = cut(l.substr(0, sp), 12);
        if (sp == std::string::npos ||
            !values_of(l.substr(sp), {{c.disp_limits[mi][0]}, {c.disp_limits[mi][1]}, {c.disp_offsets[mi]}}))
          return fail(prefix + ending);
      }
    } else if (key == "DET_OFF" || key == "DISP_CENTRE") {
      if (!read({c.det_offsets[0], c.det_offsets[1], c.det_offsets[2]}, ", reading the detector offsets")) return;
    } else if (key == "RANGE_TIME") {
      if (n_ang == 0)
        return fail(prefix + ", the number of angular motors is needed before giving range_time values");
      // Starts from a table of zero pairs for each motor, so that slots beyond the pairs given
      // have time zero and are not counted by the writer.
      c.range_time.assign(static_cast<std::size_t>(std::max(n_ang, 0)), {});
      for (int32_t m = 0; m < n_ang; ++m) {
        std::string l;
        // Blank and comment lines are allowed before the line of a motor. They are not skipped
        // between the pairs that follow it.
        do {
          if (!rd.next_line(l)) return fail(prefix + ", reading section of pairs range - time");
          l = left_adjusted(l);
        } while (l.empty() || l[0] == '!' || l[0] == '#');
        const std::size_t sp = l.find(' ');
        int32_t pairs = 0;
        // The block starts with the name and the number of pairs. The name is not compared with
        // the motor names: the first block belongs to the first motor, the second to the second.
        if (sp == std::string::npos || !values_of(l.substr(sp), {{pairs}}))
          return fail(prefix + ", reading name of motor and number of pairs range - time");
        // The table keeps ten pairs a motor: more would be dropped unseen.
        if (pairs > 10)
          return fail(prefix + ", more than 10 pairs range - time for motor: " + std::string(trim_right(l)));
        for (int32_t k = 0; k < pairs; ++k) {
          float r = 0, t = 0;
          // Each pair is read as a record of its own, so two pairs on one line would lose the
          // second.
          if (!rd.values({{r}, {t}}))
            return fail(prefix + ", reading pairs range - time for motor: " + std::string(trim_right(l)));
          c.range_time[static_cast<std::size_t>(m)][static_cast<std::size_t>(k)] = {r, t};
        }
      }
      c.range_time_given = true;
    } else if (key == "ALPHA_FILE") {
      // ALPHA_FILE has ten letters, so the path is what stands from column 11 on. It is taken from
      // the line and not from the first word of the value, so a path with blanks inside stays
      // whole.
      const std::string side = cut(left_adjusted(substr1(line, 11, 120)), 110);
      std::error_code ec;
      if (!std::filesystem::exists(std::string(trim_right(side)), ec))
        return fail("Error the alpha file: " + std::string(trim_right(side)) + ", does not exist!");
      int ios2 = 0;
      const int32_t su = open_free_unit(trim_right(side), unit_options{}, ios2);
      if (su < 0) return fail("Error opening the file: " + std::string(trim_right(side)) + not_regular_note(ios2));
      unit_guard side_guard(su);
      const std::string side_fail = "Error in file: " + std::string(trim_right(side)) + ", reading the efficiency of 2D-detector";
      if (!file_holds_table(std::string(trim_right(side)), alpha_rows, alpha_cols)) return fail(side_fail);
      c.alphas.allocate(alpha_rows, alpha_cols);
      // The table has its own reader on its own unit, so the main loop goes on at the line after
      // the keyword.
      record_reader srd{su};
      if (!read_table(srd, c.alphas)) return fail(side_fail);
      // The name and the flag are set only after the last row was read. A table that broke off
      // part way is in memory, but is not marked as given.
      c.alpha_file = side;
      c.alphas_given = true;
    } else if (key == "DET_ALPHAS") {
      // Here the whole instrument file is measured, its other lines included, so the test only
      // stops tables that could not fit in any case.
      if (!file_holds_table(name, alpha_rows, alpha_cols)) return fail(prefix + ", reading the efficiency of 2D-detector");
      c.alphas.allocate(alpha_rows, alpha_cols);
      if (!read_table(rd, c.alphas)) return fail(prefix + ", reading the efficiency of 2D-detector");
      c.alphas_given = true;
    } else if (key == "RESOLUTION_SURFACE") {
      // The size stands on the keyword line and the rows follow below it, each starting on a new
      // line.
      if (!read({c.res_surf_nrows, c.res_surf_ncols}, ", reading the dimension of resolution surface of the 2D-detector"))
        return;
      if (!file_holds_table(name, c.res_surf_nrows, c.res_surf_ncols))
        return fail(prefix + ", reading the dimension of resolution surface of the 2D-detector");
      c.res_surf.allocate(c.res_surf_nrows, c.res_surf_ncols);
      if (!read_table(rd, c.res_surf)) return fail(prefix + ", reading the resolution surface of 2D-detector");
      c.res_surf_given = true;
    }
  }
  // The flag asks for the four groups together: a file with gamma, nu and X limits but no Z limits
  // leaves it false, although the values read are kept.
  c.limits_given = gamma && nu && x && z;
  // This is a warning and not an error: the fields hold the defaults of init_current_instrument,
  // and the instrument still counts as set below.
  if (!any_keyword) {
    warn_qvtdata = true;
    warn_qvtdata_mess = "The file " + name + " holds no instrument keyword: the default instrument is taken";
  }
  // The matrix is applied after the loop because SETTING and WAVE may follow UBMAT in the file.
  // Without a UBMAT line the former orientation stays in force.
  if (ub_mark) {
    mat3f s{};
    for (int i = 0; i < 3; ++i) {
      // The setting vectors become the columns of the matrix: e2 = (0, 0, 1) puts a 1 in row 3 of
      // column 2.
      s(i, 0) = c.e1[i];
      s(i, 1) = c.e2[i];
      s(i, 2) = c.e3[i];
    }
    set_current_orient(current, orient_wave, ub, setting_mark ? &s : nullptr);
  }
  // Reached only when the whole file was read without an error. update_current_instrm_ub relies on
  // this flag.
  current.current_instrm_set = true;
}

// Changes only the wavelength and matrix lines of the file and keeps the others, comments
// included. It reads the lines, saves a backup, edits them in memory, sets the orientation and
// then writes the file. An instrument must be set first, since its setting vectors are needed.
void update_current_instrm_ub(current_instrument_type& current, std::string_view file_name, const mat3f& ub, float wave) {
  if (!current.current_instrm_set) return fail(" Current Instrument not set! (call subroutine: Read_Current_Instrm) ");
  const std::string name(trim_right(file_name));
  int32_t n = 0;
  number_lines(name, n);
  if (n == 0) return fail("Error opening the file: " + name + " => ZERO lines found!");
  int ios = 0;
  int32_t in = open_free_unit(name, unit_options{}, ios);
  if (in < 0) return fail("Error opening the file: " + name);
  unit_guard in_guard(in);
  std::vector<std::string> lines;
  {
    std::string l;
    // Lines are padded or cut to 120 characters, the width the reader uses. The padding also
    // guarantees a blank after a short keyword, which the edit below looks for.
    for (int32_t k = 0; k < n && read_record(in, l) == 0; ++k)
      lines.push_back(fixed(l.substr(0, std::min<std::size_t>(120, l.size())), 120));
  }
  // The input unit is let go here, before the same name is written to further down.
  in_guard.reset();
  // The backup is whole before the file is touched: without it the file is
  // left as it was.
  if (!write_whole_file(name + ".bak", lines).ok()) return fail("Error opening the backup file: " + name + ".bak");
  int wave_line = -1, ub_line = -1;
  // The search ends when both lines are found. Comment lines are passed over, so a commented-out
  // WAVE is not taken for the real one.
  for (std::size_t k = 0; k < lines.size() && (wave_line < 0 || ub_line < 0); ++k) {
    const std::string a = left_adjusted(lines[k]);
    if (trim_both(a).empty() || a[0] == '!' || a[0] == '#') continue;
    // The keyword is compared as a whole, so WAVE_LIMITS, cut here to "WAVE_LIMIT", is not
    // mistaken for WAVE.
    const std::string key = cut(u_case(a.substr(0, a.find(' '))), 10);
    if (key == "WAVE") wave_line = static_cast<int>(k);
    if (key == "UBMAT") ub_line = static_cast<int>(k);
  }
  if (wave_line >= 0) {
    std::string& l = lines[static_cast<std::size_t>(wave_line)];
    const std::size_t key_at = l.find_first_not_of(' ');
    const std::size_t blank = l.find(' ', key_at);
    // Keeps the line up to the blank after the keyword, with its indent, and replaces all the
    // rest. A remark behind the old value is lost.
    l = fixed(l.substr(0, blank + 1) + write_f(wave, 10, 5), 120);
  } else {
    // A file without a WAVE line gets one at its end. The reader accepts keywords in any place
    // except those that need a count or size first.
    lines.push_back(fixed("WAVE " + write_f(wave, 10, 5), 120));
  }
  auto row = [&](int i) { return fixed(write_f(ub(i, 0), 16, 9) + write_f(ub(i, 1), 16, 9) + write_f(ub(i, 2), 16, 9), 120); };
  if (ub_line >= 0) {
    // The three lines directly after the keyword are taken as the rows and replaced whole, so no
    // comment line may stand between them.
    for (int i = 0; i < 3; ++i)
      if (static_cast<std::size_t>(ub_line + 1 + i) < lines.size()) lines[static_cast<std::size_t>(ub_line + 1 + i)] = row(i);
  } else {
    lines.push_back(fixed("UBMAT", 120));
    for (int i = 0; i < 3; ++i) lines.push_back(row(i));
  }
  mat3f s{};
  for (int i = 0; i < 3; ++i) {
    s(i, 0) = current.current_instrm.e1[i];
    s(i, 1) = current.current_instrm.e2[i];
    s(i, 2) = current.current_instrm.e3[i];
  }
  // The file receives ub as it was passed, while memory receives setting * ub. The orientation
  // changes before the write, so it stays changed in memory even if the write fails.
  set_current_orient(current, wave, ub, &s);
  // Replaced only by a whole file: a full disk keeps the file as it was.
  if (!write_whole_file(name, lines).ok()) fail("Error updating the file: " + name);
}

// Writes either the keyword form, which follows the reader's format, or a listing for people. Both
// go through put to the unit in lun, and share the helpers for the resolution surface and the
// range-time table.
void write_current_instrm_data(const current_instrument_type& current, std::optional<int32_t> lun, bool keyword_form) {
  const instrument_definition_type& c = current.current_instrm;
  const orientation_record_type& o = current.current_orient;
  auto put = [&](const std::string& l) { put_line(lun, l); };
  const bool laue = c.geom.find("Laue") != std::string::npos;
  auto f = [](float v, int w, int d) { return write_f(v, w, d); };
  // Counts the pairs with a time above 0.0001; unused slots have time zero. The size test covers
  // an instrument whose table was never filled. The printing below takes the first so many slots,
  // so used pairs must stand before empty ones.
  auto pairs_of = [&](int32_t m) {
    int32_t count = 0;
    if (static_cast<std::size_t>(m) < c.range_time.size())
      for (const auto& p : c.range_time[static_cast<std::size_t>(m)]) count += p[1] > 1.0e-4f;
    return count;
  };
  auto resolution = [&]() {
    put("");
    if (!c.res_surf_given) return put(" => No resolution surface has been provided");
    put("RESOLUTION SURFACE OF THE INSTRUMENT: " + std::string(trim_right(c.name_inst)));
    for (int32_t r = 1; r <= c.res_surf.rows; ++r) {
      std::string line = std::string(12, ' ');
      for (int32_t k = 1; k <= c.res_surf.cols; ++k) {
        line += f(c.res_surf(r, k), 10, 4);
        // Breaks after 20 values, except at the end of a row: 45 columns give lines of 20, 20 and
        // 5. Without the second test, 40 columns would add a line of blanks.
        if (k % 20 == 0 && k < c.res_surf.cols) {
          put(line);
          line = std::string(12, ' ');
        }
      }
      put(line);
    }
  };
  auto range_time_lines = [&](bool listing) {
    for (int32_t m = 0; m < c.num_ang; ++m) {
      const int32_t n = pairs_of(m);
      // Name and count come first and then one pair a line, the order in which the reader takes
      // them. The listing differs only by its indent of 12 blanks.
      put((listing ? std::string(12, ' ') : std::string()) + fixed(c.ang_names[static_cast<std::size_t>(m)], 12) + write_i(n, 4));
      for (int32_t k = 0; k < n; ++k) {
        const auto& p = c.range_time[static_cast<std::size_t>(m)][static_cast<std::size_t>(k)];
        put((listing ? std::string(12, ' ') : std::string()) + f(p[0], 10, 4) + f(p[1], 10, 4));
      }
    }
  };
  // The order of these lines matters to the reader: DIM_XZP has to come before DET_ALPHAS, and
  // NUM_ANG before ANG_LIMITS and RANGE_TIME.
  if (keyword_form) {
    put("INFO " + fixed(c.info, 80));
    put("NAME " + fixed(c.name_inst, 12));
    // The number must precede the name, because the reader takes the first word of the value as
    // the geometry code.
    put("GEOM " + write_i(c.igeom, 3) + "  " + fixed(c.geom, 15));
    put("BLFR " + fixed(c.bl_frame, 6));
    put("ROT_ORDER " + fixed(c.rot_order, 3));
    put("DIST_UNITS " + fixed(c.dist_units, 4));
    put("ANGL_UNITS " + fixed(c.angl_units, 4));
    put("DET_TYPE " + std::string(trim_right(c.detector_type)) + " ipsd " + write_i(c.ipsd, 3));
    put("DIST_DET " + f(c.dist_samp_detr, 8, 3));
    if (laue) put("WAVE_LIMITS " + f(c.wave_min, 8, 3) + f(c.wave_max, 8, 3));
    put("DIM_XZP     " + f(c.horiz, 8, 3) + f(c.vert, 8, 3) + write_i(c.np_horiz, 5) + write_i(c.np_vert, 5));
    put("GAPS_CA_AN  " + f(c.cgap, 8, 4) + f(c.agap, 8, 4));
    // The wavelength comes from the orientation and not from the instrument, so a value set by
    // update_current_instrm_ub is the one written.
    put("WAVE        " + f(o.wave, 8, 5));
    put("GN_CENTRE   " + f(c.ga_d, 8, 5) + f(c.nu_d, 8, 5));
    put("TILT_ANGLES " + f(c.tiltx_d, 8, 5) + f(c.tilty_d, 8, 5) + f(c.tiltz_d, 8, 5));
    put("RESOL       " + f(c.d_min, 8, 5));
    // Written only when the limits came from a file, so that defaults are not turned into given
    // limits at the next reading.
    if (c.limits_given) {
      put("GAM+_LIMITS " + f(c.gam_p_min, 8, 5) + f(c.gam_p_max, 8, 5));
      put("GAM-_LIMITS " + f(c.gam_n_min, 8, 5) + f(c.gam_n_max, 8, 5));
      put("NU_LIMITS   " + f(c.nu_min, 8, 5) + f(c.nu_max, 8, 5));
      put("X_LIMITS    " + f(c.x_min, 8, 5) + f(c.x_max, 8, 5));
      put("Z_LIMITS    " + f(c.z_min, 8, 5) + f(c.z_max, 8, 5));
    }
    if (!laue) {
      put("UBMAT");
      for (int i = 0; i < 3; ++i) put(f(o.ub(i, 0), 14, 9) + f(o.ub(i, 1), 14, 9) + f(o.ub(i, 2), 14, 9));
    }
    std::string s = "SETTING  ";
    // The components follow vector by vector, e1 to e3, as the SETTING line is read.
    for (const vec3f& e : {c.e1, c.e2, c.e3})
      for (int k = 0; k < 3; ++k) s += f(e[k], 6, 1);
    put(s);
    put("NUM_ANG  " + write_i(c.num_ang, 4));
    put("NUM_DISP " + write_i(c.num_disp, 4));
    // Left out for zero motors, since the reader refuses ANG_LIMITS when no motor has been
    // announced.
    if (c.num_ang > 0) {
      put("ANG_LIMITS         Min      Max    Offset  Velocity(deg/s)");
      for (int32_t m = 0; m < c.num_ang; ++m) {
        const auto mi = static_cast<std::size_t>(m);
        put("      " + fixed(c.ang_names[mi], 12) + f(c.ang_limits[mi][0], 8, 2) + f(c.ang_limits[mi][1], 8, 2) +
            f(c.ang_offsets[mi], 10, 4) + f(c.ang_velocity[mi], 10, 4));
      }
    }
    if (c.range_time_given) {
      put("RANGE_TIME");
      range_time_lines(false);
    }
    if (c.num_disp > 0) {
      put("DISP_LIMITS");
      // Each line has a name, two limits and an offset, matching the three numbers the reader asks
      // for.
      for (int32_t m = 0; m < c.num_disp; ++m) {
        const auto mi = static_cast<std::size_t>(m);
        put("      " + fixed(c.disp_names[mi], 12) + f(c.disp_limits[mi][0], 8, 2) + f(c.disp_limits[mi][1], 8, 2) +
            f(c.disp_offsets[mi], 10, 4));
      }
    }
    resolution();
    put("DET_OFF " + f(c.det_offsets[0], 10, 4) + f(c.det_offsets[1], 10, 4) + f(c.det_offsets[2], 10, 4));
    // The table as the file holds it: np_vert rows of np_horiz values. The
    // reader takes 120 characters of a line, so a row goes on over lines of
    // 15 values, which it reads as one record.
    if (!laue && c.np_vert <= 512 && c.np_horiz <= 512 && c.alphas.rows == c.np_vert && c.alphas.cols == c.np_horiz) {
      // The shape test before this ensures that the indices below stay inside the table; a table
      // of another shape is left out.
      put("DET_ALPHAS");
      for (int32_t r = 1; r <= c.np_vert; ++r) {
        std::string line;
        for (int32_t k = 1; k <= c.np_horiz; ++k) {
          line += f(c.alphas(r, k), 8, 4);
          // Fifteen values of 8 characters fill the 120 columns exactly. A row of 32 pixels takes
          // lines of 15, 15 and 2; the second test avoids an empty line when the row length is a
          // multiple of 15.
          if (k % 15 == 0 && k < c.np_horiz) {
            put(line);
            line.clear();
          }
        }
        put(line);
      }
    }
    // The keyword form ends here; what follows is the listing, which has no keywords and is not
    // meant for the reader.
    return;
  }
  const std::string rule = " ---------------------------------------------------------------------------";
  put(rule);
  put(" ---   INFORMATION ABOUT THE CURRENT INSTRUMENT AND ORIENTATION MATRIX   ---");
  put(rule);
  put(" ");
  put("        INFO: " + c.info);
  put("        NAME: " + c.name_inst);
  put("        GEOM: " + c.geom);
  put("    BL_FRAME: " + c.bl_frame);
  put("  DIST_UNITS: " + c.dist_units);
  put("  ANGL_UNITS: " + c.angl_units);
  put("    DET_TYPE: " + c.detector_type);
  // The unit text is only appended to the lengths. No value is converted, so it must match the
  // numbers already stored.
  const std::string units = " " + c.dist_units;
  put("  DIST_SDETR: " + f(c.dist_samp_detr, 8, 3) + units);
  // A Laue instrument works with a wavelength band, so its two limits are shown here, and the
  // single wavelength further down is left out.
  if (laue) {
    put("  LAMBDA_MIN: " + f(c.wave_min, 8, 3) + " Angstroms");
    put("  LAMBDA_MAX: " + f(c.wave_max, 8, 3) + " Angstroms");
  }
  put("  HORIZ_SIZE: " + f(c.horiz, 8, 3) + units);
  put("   VERT_SIZE: " + f(c.vert, 8, 3) + units);
  put("   ANODE_GAP: " + f(c.agap, 8, 3) + units);
  put(" CATHODE_GAP: " + f(c.cgap, 8, 3) + units);
  put("  HORIZ_PXEL: " + write_i(c.np_horiz, 5));
  put("   VERT_PXEL: " + write_i(c.np_vert, 5));
  put("   GN_CENTRE: " + f(c.ga_d, 9, 3) + f(c.nu_d, 9, 3));
  if (c.num_ang > 0) {
    put("  NUMBER_ANG: " + write_i(c.num_ang, 5));
    put("  Names of Angular Motors, Limits (Min-Max), Offsets and velocities (deg/s):   ");
    for (int32_t m = 0; m < c.num_ang; ++m) {
      const auto mi = static_cast<std::size_t>(m);
      put("         " + fixed(c.ang_names[mi], 12) + f(c.ang_limits[mi][0], 9, 3) + f(c.ang_limits[mi][1], 9, 3) +
          f(c.ang_offsets[mi], 9, 3) + f(c.ang_velocity[mi], 9, 3));
    }
  }
  if (c.num_disp > 0) {
    put("  NUMBER_DISP: " + write_i(c.num_disp, 5));
    put("  Names of Displacement Motors, Limits (Min-Max) and Offsets:   ");
    for (int32_t m = 0; m < c.num_disp; ++m) {
      const auto mi = static_cast<std::size_t>(m);
      put("         " + fixed(c.disp_names[mi], 12) + f(c.disp_limits[mi][0], 9, 3) + f(c.disp_limits[mi][1], 9, 3) +
          f(c.disp_offsets[mi], 9, 3));
    }
  }
  put("  DET_OFFSET: " + f(c.det_offsets[0], 8, 2) + f(c.det_offsets[1], 8, 2) + f(c.det_offsets[2], 8, 2));
  put("   e1_COMPNT: " + f(c.e1[0], 8, 3) + f(c.e1[1], 8, 3) + f(c.e1[2], 8, 3));
  put("   e2_COMPNT: " + f(c.e2[0], 8, 3) + f(c.e2[1], 8, 3) + f(c.e2[2], 8, 3));
  put("   e3_COMPNT: " + f(c.e3[0], 8, 3) + f(c.e3[1], 8, 3) + f(c.e3[2], 8, 3));
  // Without an orientation the matrices hold nothing meaningful, so the whole block is skipped.
  if (o.orient_set) {
    put(" ");
    put("       ORIENTATION MATRIX  UB                       INVERSE OF UB-MATRIX");
    put(rule);
    put(" ");
    // Each line shows a row of UB on the left and the same row of its inverse on the right. UB
    // here is the stored matrix, with the setting already applied.
    for (int i = 0; i < 3; ++i)
      put("  " + f(o.ub(i, 0), 11, 6) + f(o.ub(i, 1), 11, 6) + f(o.ub(i, 2), 11, 6) + std::string(8, ' ') +
          f(o.ubinv(i, 0), 11, 5) + f(o.ubinv(i, 1), 11, 5) + f(o.ubinv(i, 2), 11, 5));
    put(" ");
    if (!laue) put("  WAVELENGTH:" + f(o.wave, 8, 4) + " angstroms");
  }
  if (c.range_time_given) {
    put("RANGE_TIME:");
    range_time_lines(true);
  }
  // The surface closes the listing. It is called without a test because the helper prints a line
  // of its own when none was given.
  resolution();
}

}  // namespace vorx
