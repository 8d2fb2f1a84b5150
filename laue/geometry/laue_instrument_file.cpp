// The instrument record's default values and the .inf instrument file:
// its reader (with the excluded-region lines an instrument file may carry)
// and its writer.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "laue/geometry/laue_instrument.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

using vorx::put_line;

namespace {

[[gnu::cold]] void laue_fail(std::string_view why) {
  error_laue_mod = true;
  error_mess_laue_mod.assign(why.substr(0, error_mess_laue_mod_length));
  error_full_laue_mod.assign(why);
}

// Lines of the file are records of 120 characters; longer ones are cut.
constexpr std::size_t inf_line_length = 120;

bool is_blank(char c) { return c == ' '; }

std::string_view skip_blanks(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && is_blank(s[b])) ++b;
  return s.substr(b);
}

// A 3-character text field from a value text: leading blanks dropped, cut to 3.
std::string field3(std::string_view value) { return vorx::cut(skip_blanks(value), 3); }

bool exceeds(float v) { return std::fabs(v) > 1.0e-4f; }

// The keywords of the file, each between blanks.
constexpr std::string_view known_keys =
    " INFO NAME DET_TYPE ROT_ORDER DIST_DET DIM_XZP XZ_ORIGIN GN_CENTRE DISP_CENTRE TILT_ANGLES RESOL REVERT_PIX"
    " WAV_LIMITS GAM+_LIMITS GAM-_LIMITS NU_LIMITS X_LIMITS Z_LIMITS FLIP EXCL_RECT EXCL_CIRC ";

// A value of a message, as the file would show it.
std::string real_text(float v) { return std::string(vorx::trim_both(vorx::fmt("(f12.3)", {v}))); }

// Free-format numbers of a keyword line, every real among them finite: the
// list reader takes "nan" and "inf" as numbers, and no length, angle or
// wavelength of an instrument is either.
bool numbers(std::string_view value, std::initializer_list<vorx::ftarget> targets) {
  // A refused line leaves its fields as they were, whether its numbers
  // could not be read or were not finite.
  std::array<float, 4> before{};
  std::size_t k = 0;
  for (const vorx::ftarget& t : targets)
    if (t.type() == vorx::ftarget::kind::real4 && k < before.size()) before[k++] = *static_cast<float*>(t.ptr());
  if (vorx::read_list(value, targets) == vorx::read_ok && vorx::finite_targets(targets)) return true;
  k = 0;
  for (const vorx::ftarget& t : targets)
    if (t.type() == vorx::ftarget::kind::real4 && k < before.size()) *static_cast<float*>(t.ptr()) = before[k++];
  return false;
}

// The pixel counts of a detector the image stack can hold.
bool pixel_counts_fit(int32_t np_h, int32_t np_v) {
  const auto fits = [](int32_t n) { return n >= 2 && n <= max_detector_pixels_side; };
  return fits(np_h) && fits(np_v) && int64_t{np_h} * np_v <= max_detector_pixels;
}

// The reader's source of lines: its own unit or the caller's.
class line_source {
 public:
  explicit line_source(int32_t unit) : unit_(unit) {}
  // False at the end of the file or on a line that cannot be read.
  bool next(std::string& line) {
    if (vorx::read_record(unit_, line) != 0) return false;
    if (line.size() > inf_line_length) line.resize(inf_line_length);
    return true;
  }

 private:
  int32_t unit_;
};

// The excluded-region block of an instrument file. Problems are printed and
// never fail the read.
struct region_reader {
  excluded_regions_type& exclr;
  std::string_view file;
  bool max_known = false;

  void rectangles(std::string_view values, line_source& src) {
    int32_t n = 0, inv = 0;
    if (!read_region_count(values, n, inv)) {
      put_line(std::nullopt, " => Warning! Error reading number of rectangular excluded regions in file: " +
                                 std::string(file));
      return;
    }
    check_inverse_number(inv, n, "rectangular", " ");
    exclr.rect.clear();
    std::string line;
    for (int32_t k = 1; k <= n; ++k) {
      excl_rect_type r;
      if (!src.next(line)) {
        // Each rectangle has a line of its own: the count is bounded by the
        // lines that follow it, so the record is not sized from the number
        // alone, and a short block is reported once.
        bad_rect(k);
        break;
      }
      if (vorx::read_list(line, {r.i_min, r.j_min, r.i_max, r.j_max}) != vorx::read_ok) {
        bad_rect(k);
        r = excl_rect_type{};
      } else {
        fit_rect_to_max(exclr, r, max_known);
      }
      exclr.rect.push_back(r);
    }
    exclr.nrect = static_cast<int32_t>(exclr.rect.size());
    if (exclr.nrect < n) cut_short(n, exclr.nrect, "rectangular", inv);
    exclr.inv_rect = inv;
  }

  // Circles are read in free format over as many lines as they need.
  void circles(std::string_view values, line_source& src) {
    int32_t n = 0, inv = 0;
    if (!read_region_count(values, n, inv)) {
      put_line(std::nullopt, " => Warning! Error reading number of circular excluded regions in file: " +
                                 std::string(file));
      return;
    }
    check_inverse_number(inv, n, "circular", " ");
    exclr.circ.clear();
    std::string text, line;
    bool at_end = false;
    // Every circle starts on a line of its own, so the lines that follow
    // bound the count just as for the rectangles.
    for (int32_t k = 1; k <= n && !at_end; ++k) {
      excl_circ_type c;
      int st = vorx::read_end;
      bool started = false;
      text.clear();
      while (true) {
        if (!src.next(line)) {
          at_end = true;
          break;
        }
        started = true;
        text += ' ';
        text += line;
        st = vorx::read_list(text, {c.i_c, c.j_c, c.radius});
        if (st != vorx::read_end) break;
      }
      if (st != vorx::read_ok) {
        put_line(std::nullopt, " => Error reading circular excluded region: " + vorx::write_i(k, 3));
        c = excl_circ_type{};
      }
      if (started) exclr.circ.push_back(c);
    }
    exclr.ncirc = static_cast<int32_t>(exclr.circ.size());
    if (exclr.ncirc < n) cut_short(n, exclr.ncirc, "circular", inv);
    exclr.inv_circ = inv;
  }

  // A block that the end of the file cut short keeps the regions that had
  // lines; an inverse number beyond them is dropped with its warning.
  static void cut_short(int32_t wanted, int32_t got, std::string_view kind, int32_t& inv) {
    put_line(std::nullopt, " => End of file after " + std::to_string(got) + " of the " + std::to_string(wanted) + " " +
                               std::string(kind) + " excluded regions");
    check_inverse_number(inv, got, kind, " ");
  }

  void bad_rect(int32_t k) {
    put_line(std::nullopt, " => Error reading rectangular excluded region: " + vorx::write_i(k, 3));
  }

  void summary() const {
    if (max_known) {
      put_line(std::nullopt, " => Maximum ij-indices for excluded regions " + vorx::write_i(exclr.imax, 5) +
                                 vorx::write_i(exclr.jmax, 5));
    } else {
      put_line(std::nullopt, " => Maximum ij-indices for excluded regions not given in the file");
      put_line(std::nullopt,
               " => Provisional values: " + vorx::write_i(exclr.imax, 5) + vorx::write_i(exclr.jmax, 5));
    }
    for (const auto& l : excluded_regions_listing(exclr, " ")) put_line(std::nullopt, l);
  }
};

}  // namespace

bool det_type_is(const laue_diffractometer_type& ldiff, std::string_view kind) {
  return vorx::l_case(vorx::trim_right(ldiff.det_type)) == vorx::l_case(vorx::trim_right(kind));
}

std::string instrument_fault(const laue_diffractometer_type& d) {
  const float reals[] = {d.dist,        d.dim_h,       d.dim_v,       d.xo,          d.zo,     d.gamma_c,
                         d.nu_c,        d.tilt_x,      d.tilt_y,      d.tilt_z,      d.rod[0], d.rod[1],
                         d.rod[2],      d.lambda_min,  d.lambda_max,  d.d_min,       d.x_min,  d.x_max,
                         d.z_min,       d.z_max,       d.gamma_p_min, d.gamma_p_max, d.nu_min, d.nu_max,
                         d.gamma_m_min, d.gamma_m_max};
  for (float v : reals)
    if (!std::isfinite(v)) return "a value of the instrument is not a number";
  if (!pixel_counts_fit(d.np_h, d.np_v))
    return "pixels of the detector " + std::to_string(d.np_h) + " x " + std::to_string(d.np_v) +
           " out of range (2 to " + std::to_string(max_detector_pixels_side) + " each, at most " +
           std::to_string(max_detector_pixels) + " in all)";
  if (!(d.dim_h > 0.0f && d.dim_v > 0.0f))
    return "detector of " + real_text(d.dim_h) + " x " + real_text(d.dim_v) +
           " mm: its width and height must be above 0";
  if (!(d.dist > 0.0f)) return "distance sample-detector " + real_text(d.dist) + " mm: it must be above 0";
  if (!(d.lambda_min >= 0.0f && d.lambda_max > 0.0f && d.lambda_min <= d.lambda_max))
    return "wavelength limits " + real_text(d.lambda_min) + " to " + real_text(d.lambda_max) +
           ": no band (0 <= min <= max, max > 0)";
  if (d.d_min < 0.0f) return "resolution d_min " + real_text(d.d_min) + ": it must not be below 0";
  if (d.d_min <= 0.0f && d.lambda_min <= 0.0f)
    return "resolution d_min and minimum wavelength both zero: no limit for the harmonics";
  return {};
}

void init_err_laue_mod() {
  vorx::clear_error(error_laue_mod, error_mess_laue_mod);
  error_full_laue_mod.clear();
}

void init_laue_instrm(laue_diffractometer_type& ldiff) {
  const std::string revert_pix = ldiff.revert_pix;
  const float lambda_c = ldiff.lambda_c;
  ldiff = laue_diffractometer_type{};
  ldiff.revert_pix = revert_pix;
  ldiff.lambda_c = lambda_c;
  ldiff.np_h = 4000;
  ldiff.np_v = 2000;
  ldiff.lambda_min = 0.7f;
  ldiff.lambda_max = 4.0f;
  // Half the plate on each side of the beam, as an arc on the cylinder.
  const float half_h = ldiff.dim_h / 2.0f, half_v = ldiff.dim_v / 2.0f;
  const float gamma_lim = static_cast<float>(static_cast<double>(half_h / ldiff.dist) * vorx::to_deg);
  ldiff.gamma_p_min = 0.0f;
  ldiff.gamma_p_max = gamma_lim;
  ldiff.gamma_m_min = -gamma_lim;
  ldiff.gamma_m_max = 0.0f;
  const float nu_lim = vorx::atan2d_sp(half_v, ldiff.dist);
  ldiff.nu_min = -nu_lim;
  ldiff.nu_max = nu_lim;
  ldiff.d_min = 1.0f;
  ldiff.x_min = -half_h;
  ldiff.x_max = half_h;
  ldiff.z_min = -half_v;
  ldiff.z_max = half_v;
  ldiff.xo = static_cast<float>(ldiff.np_h) * 0.5f;
  ldiff.zo = static_cast<float>(ldiff.np_v) * 0.5f;
}

void read_laue_instrm(std::string_view filename, laue_diffractometer_type& ldiff,
                      const read_laue_instrm_options& options) {
  init_err_laue_mod();
  ldiff = laue_diffractometer_type{};
  excluded_regions_type* exclr = options.regions;
  if (exclr) clear_excluded_regions(*exclr);
  const std::string file(vorx::trim_right(filename));

  vorx::unit_guard own;
  int32_t unit = 0;
  if (options.unit) {
    unit = *options.unit;
  } else {
    unit = vorx::get_logunit();
    if (unit < 0 || vorx::open_unit(unit, file) != 0) {
      laue_fail("Read_Laue_Instrm -> Error opening the file: " + file);
      return;
    }
    own.reset(unit);
  }

  init_laue_instrm(ldiff);
  ldiff.tilted = ldiff.displaced = ldiff.flip_h = ldiff.flip_v = false;

  auto fail = [&](std::string_view suffix) { laue_fail("Error in file: " + file + std::string(suffix)); };

  line_source src(unit);
  excluded_regions_type no_regions;  // stands in when the caller passes none; never filled
  region_reader regions{exclr ? *exclr : no_regions, file};
  bool origin_given = false;
  // Whether a line named anything of an instrument: without one the file
  // (empty, or not an instrument file) holds none.
  bool keyword_read = false;
  // Each keyword's count and its last line: a keyword given again replaces
  // what it gave before, and the user is told which line holds. Region
  // blocks and FLIP lines add to what came before instead, and are not told.
  std::map<std::string, std::pair<int32_t, std::string>> repeated;
  // Lines that name no keyword are passed over, as the format has it, but
  // told: a misspelt or tab-separated keyword leaves its default in force.
  // Rows of numbers are the region lines of a block not asked for.
  int32_t not_keywords = 0;
  std::vector<std::string> first_not_keywords;
  std::string raw;
  while (src.next(raw)) {
    const std::string_view line = skip_blanks(raw);
    if (vorx::trim_right(line).empty() || line[0] == '!' || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    const std::string_view value = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    const std::string key = vorx::u_case(word.substr(0, 12));

    if (key == "END") break;
    if (known_keys.find(" " + key + " ") != std::string_view::npos) {
      keyword_read = true;
      if (key != "EXCL_RECT" && key != "EXCL_CIRC" && key != "FLIP") {
        auto& [times, last] = repeated[key];
        ++times;
        last = std::string(vorx::trim_both(line));
      }
    } else if (std::string_view("0123456789+-.").find(line[0]) == std::string_view::npos) {
      if (not_keywords++ < 3) first_not_keywords.push_back(vorx::cut(vorx::trim_both(line), 60));
    }
    if (key == "INFO") {
      ldiff.info = vorx::cut(skip_blanks(value), 80);
    } else if (key == "NAME") {
      ldiff.name = vorx::cut(skip_blanks(value), 80);
    } else if (key == "DET_TYPE") {
      ldiff.det_type = field3(value);
    } else if (key == "ROT_ORDER") {
      ldiff.rot_order = field3(value);
    } else if (key == "DIST_DET") {
      if (!numbers(value, {ldiff.dist}))
        return fail(", reading the distance sample-detector");
    } else if (key == "DIM_XZP") {
      if (!numbers(value, {ldiff.dim_h, ldiff.dim_v, ldiff.np_h, ldiff.np_v}))
        return fail(", reading the dimension and pixels of the detector");
      // Every millimetre of the detector is a fraction of these: a detector
      // without width or height puts each spot at infinity.
      if (!(ldiff.dim_h > 0.0f && ldiff.dim_v > 0.0f))
        return fail(", detector of " + real_text(ldiff.dim_h) + " x " + real_text(ldiff.dim_v) +
                    " mm: its width and height must be above 0");
      // The image stack is sized by these counts: a negative or absurd one
      // would pass here and fail there without a word.
      if (!pixel_counts_fit(ldiff.np_h, ldiff.np_v))
        return fail(", pixels of the detector " + std::to_string(ldiff.np_h) + " x " + std::to_string(ldiff.np_v) +
                    " out of range (2 to " + std::to_string(max_detector_pixels_side) + " each, at most " +
                    std::to_string(max_detector_pixels) + " in all)");
      if (exclr) {
        exclr->imax = ldiff.np_v;
        exclr->jmax = ldiff.np_h;
        regions.max_known = true;
      }
    } else if (key == "XZ_ORIGIN") {
      if (!numbers(value, {ldiff.xo, ldiff.zo}))
        return fail(", reading Xo and Zo of detector centre");
      origin_given = true;
    } else if (key == "GN_CENTRE") {
      if (!numbers(value, {ldiff.gamma_c, ldiff.nu_c}))
        return fail(", reading Gamma and Nu of detector centre");
      if (exceeds(ldiff.gamma_c) || exceeds(ldiff.nu_c)) ldiff.displaced = true;
    } else if (key == "DISP_CENTRE") {
      if (!numbers(value, {ldiff.rod[0], ldiff.rod[1], ldiff.rod[2]}))
        return fail(", reading displacement of detector centre");
      if (exceeds(ldiff.rod[0]) || exceeds(ldiff.rod[1]) || exceeds(ldiff.rod[2])) ldiff.displaced = true;
    } else if (key == "TILT_ANGLES") {
      if (!numbers(value, {ldiff.tilt_x, ldiff.tilt_y, ldiff.tilt_z}))
        return fail(", reading the Tilt Angles");
      if (exceeds(ldiff.tilt_x) || exceeds(ldiff.tilt_y) || exceeds(ldiff.tilt_z)) ldiff.tilted = true;
    } else if (key == "RESOL") {
      if (!numbers(value, {ldiff.d_min})) return fail(", reading the resolution d_min value");
    } else if (key == "REVERT_PIX") {
      std::string word1;
      if (!numbers(value, {word1}))
        return fail(", reading if the intensities should be inverted or not");
      ldiff.revert_pix = vorx::cut(word1, 3);
    } else if (key == "WAV_LIMITS") {
      if (!numbers(value, {ldiff.lambda_min, ldiff.lambda_max, ldiff.lambda_c})) {
        if (!numbers(value, {ldiff.lambda_min, ldiff.lambda_max}))
          return fail(", reading the wavelength limits");
        ldiff.lambda_c = (ldiff.lambda_min + ldiff.lambda_max) * 0.5f;
      }
      // No wavelength of a band that is empty, reversed or below zero
      // excites a reflection: every job would open without a spot.
      if (!(ldiff.lambda_min >= 0.0f && ldiff.lambda_max > 0.0f && ldiff.lambda_min <= ldiff.lambda_max))
        return fail(", wavelength limits " + real_text(ldiff.lambda_min) + " to " + real_text(ldiff.lambda_max) +
                    ": no band (0 <= min <= max, max > 0)");
    } else if (key == "GAM+_LIMITS") {
      if (!numbers(value, {ldiff.gamma_p_min, ldiff.gamma_p_max}))
        return fail(", reading the Gamma(positive) limits");
    } else if (key == "GAM-_LIMITS") {
      if (!numbers(value, {ldiff.gamma_m_min, ldiff.gamma_m_max}))
        return fail(", reading the Gamma(negative) limits");
    } else if (key == "NU_LIMITS") {
      if (!numbers(value, {ldiff.nu_min, ldiff.nu_max})) return fail(", reading the Nu limits");
    } else if (key == "X_LIMITS") {
      if (!numbers(value, {ldiff.x_min, ldiff.x_max})) return fail(", reading the X limits");
    } else if (key == "Z_LIMITS") {
      if (!numbers(value, {ldiff.z_min, ldiff.z_max})) return fail(", reading the Z limits");
    } else if (key == "FLIP") {
      // Capital letters only: a lower-case h or v is not a flip.
      if (value.find('H') != std::string_view::npos) ldiff.flip_h = true;
      if (value.find('V') != std::string_view::npos) ldiff.flip_v = true;
    } else if (key == "EXCL_RECT") {
      if (exclr) regions.rectangles(value, src);
    } else if (key == "EXCL_CIRC") {
      if (exclr) regions.circles(value, src);
    }
  }

  if (!keyword_read) return fail(", no instrument keyword found: not an instrument file");
  if (options.notes) {
    for (const auto& [key, seen] : repeated)
      if (seen.first > 1)
        options.notes->push_back("The instrument file " + file + " gives " + key + " " + std::to_string(seen.first) +
                                 " times: the last (\"" + seen.second + "\") is used");
    if (not_keywords > 0) {
      std::string quoted;
      for (const std::string& l : first_not_keywords) quoted += (quoted.empty() ? "\"" : ", \"") + l + "\"";
      if (not_keywords > 3) quoted += ", ...";
      options.notes->push_back("The instrument file " + file + " gives " + std::to_string(not_keywords) +
                               (not_keywords == 1 ? " line that names" : " lines that name") +
                               " no instrument keyword, left out: " + quoted);
    }
  }

  // The harmonics of a spot are counted down to the resolution limit or the
  // shortest wavelength; with neither bound the count never ends.
  if (ldiff.d_min <= 0.0f && ldiff.lambda_min <= 0.0f)
    return fail(", resolution d_min and minimum wavelength both zero: no limit for the harmonics");

  if (det_type_is(ldiff, "Oct")) {
    // Eight flat detectors of width dim_h / 8 around the sample: tan 22.5 deg.
    ldiff.dist = static_cast<float>(0.0625 * static_cast<double>(ldiff.dim_h) / 0.41421356237309503);
  }
  // The distance divides every angle of a spot: at 0 or behind the sample
  // no spot lies on the detector.
  if (!(ldiff.dist > 0.0f))
    return fail(", distance sample-detector " + real_text(ldiff.dist) + " mm: it must be above 0");

  if (!origin_given) {
    ldiff.xo = static_cast<float>(ldiff.np_h) * 0.5f;
    ldiff.zo = static_cast<float>(ldiff.np_v) * 0.5f;
    ldiff.shift_x = ldiff.shift_z = 0.0f;
  } else if (det_type_is(ldiff, "Cyl")) {
    // An origin given in the corner pixel moves the millimetre coordinates to
    // the image centre; an origin elsewhere is its own reference.
    float px = ldiff.xo, pz = ldiff.zo;
    if (std::fabs(ldiff.xo) < 1.0f && std::fabs(ldiff.zo) < 1.0f) {
      px = static_cast<float>(ldiff.np_h) * 0.5f;
      pz = static_cast<float>(ldiff.np_v) * 0.5f;
    }
    float x = 0.0f, z = 0.0f;
    pix_to_mil(ldiff, px, pz, x, z);
    ldiff.shift_x = -x;
    ldiff.shift_z = -z;
  } else {
    ldiff.shift_x = ldiff.shift_z = 0.0f;
  }
  own.reset();
  calc_rd_rod(ldiff);
  if (exclr) regions.summary();
}

void write_laue_instrm(const laue_diffractometer_type& ldiff, int32_t unit, bool banner) {
  using vorx::write_f;
  using vorx::write_i;
  const std::string pre = banner ? " ->.." : "";
  auto put = [&](std::string_view key, const std::string& values) {
    put_line(unit, pre + vorx::fixed(key, 12) + values);
  };
  auto f93 = [](float v) { return write_f(v, 9, 3); };
  if (banner) {
    put_line(unit, "");
    put_line(unit, "    ==========================");
    put_line(unit, "    LAUE-INSTRUMENT PARAMETERS");
    put_line(unit, "    ==========================");
    put_line(unit, "");
  }
  put("INFO", std::string(vorx::trim_right(ldiff.info)));
  put("NAME", std::string(vorx::trim_right(ldiff.name)));
  put("DET_TYPE", vorx::fixed(ldiff.det_type, 3));
  put("DIST_DET", f93(ldiff.dist));
  put("DIM_XZP", f93(ldiff.dim_h) + f93(ldiff.dim_v) + write_i(ldiff.np_h, 6) + write_i(ldiff.np_v, 6));
  if (det_type_is(ldiff, "Cyl")) put("DISP_CENTRE", f93(ldiff.rod[0]) + f93(ldiff.rod[1]) + f93(ldiff.rod[2]));
  put("GN_CENTRE", f93(ldiff.gamma_c) + f93(ldiff.nu_c));
  put("XZ_ORIGIN", write_f(ldiff.xo, 9, 1) + write_f(ldiff.zo, 9, 1) + " raster units (pixels) => In mm units: " +
                       write_f(ldiff.shift_x, 9, 1) + write_f(ldiff.shift_z, 9, 1));
  put("ROT_ORDER", vorx::fixed(ldiff.rot_order, 3));
  put("TILT_ANGLES", f93(ldiff.tilt_x) + f93(ldiff.tilt_y) + f93(ldiff.tilt_z));
  put("RESOL", f93(ldiff.d_min));
  put("WAV_LIMITS", f93(ldiff.lambda_min) + f93(ldiff.lambda_max));
  put("GAM+_LIMITS", f93(ldiff.gamma_p_min) + f93(ldiff.gamma_p_max));
  put("GAM-_LIMITS", f93(ldiff.gamma_m_min) + f93(ldiff.gamma_m_max));
  put("NU_LIMITS", f93(ldiff.nu_min) + f93(ldiff.nu_max));
  put("X_LIMITS", f93(ldiff.x_min) + f93(ldiff.x_max));
  put("Z_LIMITS", f93(ldiff.z_min) + f93(ldiff.z_max));
  if (ldiff.flip_h || ldiff.flip_v) {
    std::string f = "   ";
    if (ldiff.flip_h) f[0] = 'H';
    if (ldiff.flip_v) f[2] = 'V';
    put("FLIP", f);
  }
  put_line(unit, pre + "END");
}

vorx::whole_file_writer create_text_file(std::string_view name) {
  vorx::whole_file_writer file(name);
  if (!file.is_open()) put_line(std::nullopt, "=> Error creating the file: " + file.status().file);
  return file;
}

}  // namespace tessaryne
