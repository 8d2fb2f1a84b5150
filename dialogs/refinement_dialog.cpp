// dialogs/refinement_dialog.cpp: the refinement dialog and the script for
// the sibling refinement program.
#include "dialogs/refinement_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/offsets_dialogs.hpp"
#include "dialogs/job_file_dialogs.hpp"
#include "dialogs/orient_window.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/refinement/refinement_model.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "laue/job_files/crystal_in_force.hpp"
#include "laue/job_files/job_files.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

constexpr int32_t dlg = 138;

std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A chi2 read at a glance: five significant figures in fixed notation
// (1.2500, 0.012300, 123457), not the exponent form of the general format;
// "" for a value that fixed notation cannot show so (below 1e-6, or not
// finite).
std::string readable_chi2(float v) {
  if (v == 0.0f) return "0";
  const double a = std::fabs(static_cast<double>(v));
  if (!std::isfinite(a) || a < 1.0e-6) return {};
  const int decimals = std::max(0, 4 - static_cast<int>(std::floor(std::log10(a))));
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, static_cast<double>(v));
  return b;
}

// A number the engine writes in E form (0.10000E-05) as the Tolerance
// field shows it (1.00000E-06): read with a zero before the point, the
// same tolerance looks ten times larger than the one typed.
std::string tolerance_as_typed(std::string_view word) {
  const std::size_t e = word.find('E');
  const bool e_form = word.size() > 2 && e != std::string_view::npos && word.substr(0, 2) == "0." &&
                      e + 1 < word.size() && (word[e + 1] == '-' || word[e + 1] == '+');
  if (!e_form) return std::string(word);
  const std::string text(word);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return text;
  return std::string(vorx::trim_both(vorx::write_e(v, 12, 5, 0, 1)));
}

// The engine's closing words without the chi2 its last run started from:
// after the orientation alone and the fresh starts, that is not the start
// of the refinement, whose chi2 the box gives once, before them. The
// tolerance they name is written as its field shows it.
std::string engine_words(std::string_view message) {
  constexpr std::string_view head = "Initial Chi2:";
  if (message.substr(0, head.size()) == head) {
    message.remove_prefix(head.size());
    const std::size_t number = message.find_first_not_of(' ');
    const std::size_t after = number == std::string_view::npos ? message.size() : message.find(' ', number);
    message.remove_prefix(after == std::string_view::npos ? message.size() : after);
  }
  // Word by word, one blank between them (the engine's fixed columns pad
  // its numbers).
  std::string words;
  for (std::size_t at = 0; at < message.size();) {
    std::size_t blank = message.find(' ', at);
    if (blank == std::string_view::npos) blank = message.size();
    if (blank > at) {
      if (!words.empty()) words += ' ';
      words += tolerance_as_typed(message.substr(at, blank - at));
    }
    at = blank + 1;
  }
  return words;
}

// Check box of IC entry k (from 1).
constexpr std::array<int32_t, 32> check_boxes{1226, 1227, 1228, 1229, 1230, 1231, 1235, 1236, 1237, 1244, 1245,
                                              1247, 1250, 1251, 1252, 1256, 1260, 1267, 1273, 1274, 1284, 1286,
                                              1287, 1288, 1289, 1290, 1282, 1293, 1346, 1347, 1348, 1349};
constexpr std::array<int32_t, 8> cheb_x_fields{1291, 1276, 1277, 1278, 1279, 1280, 1283, 1300};
constexpr std::array<int32_t, 8> cheb_z_fields{1292, 1294, 1295, 1296, 1297, 1298, 1281, 1285};

// The real fields and the off_set component each holds.
struct real_field {
  int32_t field, component;
};
constexpr real_field offset_fields[] = {
    {1220, 13}, {1221, 14}, {1222, 15}, {1223, 16}, {1224, 17}, {1225, 18}, {1232, 19}, {1233, 20}, {1234, 21},
    {1241, 2},  {1242, 3},  {1243, 4},  {1253, 7},  {1248, 8},  {1249, 9},  {1254, 10}, {1255, 11}, {1264, 5},
    {1266, 6},  {1014, 1},  {1342, 22}, {1343, 23}, {1344, 24}, {1345, 25}};

void read_boxes(int32_t from, int32_t to) {
  for (int32_t k = from; k <= to; ++k) {
    int32_t state = 0;
    kit::WDialogGetCheckBox(check_boxes[static_cast<std::size_t>(k - 1)], state);
    IC[static_cast<std::size_t>(k - 1)] = state == kit::checked ? 1 : 0;
  }
}

void put_boxes(int32_t from, int32_t to) {
  for (int32_t k = from; k <= to; ++k)
    kit::WDialogPutCheckBox(check_boxes[static_cast<std::size_t>(k - 1)], IC[static_cast<std::size_t>(k - 1)]);
}

std::string image_stem(std::string_view name) {
  const std::string t = trimmed(name);
  const std::size_t dot = t.rfind('.');
  return dot == std::string::npos ? t : t.substr(0, dot);
}

// What a refinement that comes to nothing must leave as it found: the
// offsets, distortions and their flags, which the run reads and rewrites.
struct offsets_before {
  instrument_offsets_type off, sigma;
  cheb_table coefficients{}, sigma_coefficients{};
  int32_t n_coefficients = 0;
  bool chebyshev = false, in_force = false;
};

offsets_before keep_offsets() {
  return {off_set, sigma_off_set, cheb, sigma_cheb, ncoeff, cheb_ref, apply_offsets};
}

void put_back(const offsets_before& b) {
  off_set = b.off;
  sigma_off_set = b.sigma;
  cheb = b.coefficients;
  sigma_cheb = b.sigma_coefficients;
  ncoeff = b.n_coefficients;
  cheb_ref = b.chebyshev;
  // The menu's check follows the state: the command toggles both.
  if (apply_offsets != b.in_force) activate_offsets();
}

// The question put before a result the window warns about is put in
// force: the default answer keeps what is in force.
bool user_takes_untrusted(const refinement_run::refinement_outcome& result) {
  kit::WMessageBox(kit::mb_yes_no, kit::icon_exclamation, 2,
                   refinement_outcome_text(result) +
                       "\rPut this result in force? (No keeps the orientation and the offsets as they are.)",
                   "Refinement of the Current Orientation");
  return kit::WInfoDialog(kit::info_common_exit) == kit::answer_first;
}

// The refinement of the image shown. True when its result was put in force;
// a run that failed or made no fit leaves the orientation and the offsets
// as they were (the box then says what it wrote), and so does a result the
// window warns about unless the user takes it (declined says he did not).
bool refine(bool& declined) {
  declined = false;
  read_boxes(1, 32);
  int32_t n_cheb = 0;
  VARY_LINES = vary_lines_of(IC, n_cheb);
  const offsets_before before = keep_offsets();
  // a, b and c refined together leave the scale undetermined: a stays fixed.
  if (IC[0] == 1 && IC[1] == 1 && IC[2] == 1) IC[0] = 0;
  ncoeff = n_cheb;
  if (n_cheb >= 1) cheb_ref = true;
  apply_offsets = false;
  activate_offsets();
  const std::string code = trimmed(FILEREF);
  // The run reads the job file just written, never one an earlier run left:
  // a file that could not be written whole stops it here.
  const std::string not_written = write_refinement_file(job(), code, VARY_LINES, CORREL, refinement_tol, MAXFUN);
  const bool job_written = not_written.empty();
  refinement().ok = false;  // the record keeps the last run's outcome otherwise
  if (job_written) {
    refinement_run::torvelle(refinement(), job(), code);
  } else {
    say(" => " + not_written);
    refinement().result = refinement_run::refinement_outcome();
    refinement().result.failure = not_written;
  }
  refinement_run::refinement_outcome& result = refinement().result;
  if (job_written) result.written.insert(result.written.begin(), code + ".kxl");
  // A result not put in force leaves the files of the one last put in force
  // as they were: opening that run's job file must give what is in force.
  if (!refinement().ok || !result.fitted) {
    refinement_run::settle_result_files(refinement(), job(), false);
    put_back(before);
    say(" => The refinement did not run: the orientation and the offsets are as they were");
    return false;
  }
  if (!result.converged) {
    const bool taken = user_takes_untrusted(result);
    // Taken, its files go in place, and its offsets file beside the image,
    // where every later opening puts it in force.
    refinement_run::settle_result_files(refinement(), job(), taken);
    if (!taken) {
      put_back(before);
      declined = true;
      say(" => The refined values were not put in force: the orientation and the offsets are as they were");
      return false;
    }
  }
  apply_refinement(refinement().model.obc);
  say(" => Orientation updated!");
  update_fields_refinement_procedure(refinement_tol, CORREL, MAXFUN);
  say(" => Fields updated!");
  say(" => Instrument updated!");
  show_current_orientation();
  kit::WDialogSelect(dlg);
  return true;
}

}  // namespace

std::string refinement_outcome_text(const refinement_run::refinement_outcome& r, bool applied, bool declined) {
  const auto g = [](float v) { return trimmed(vorx::trim_both(vorx::write_g(v, 12, 5))); };
  const auto mm = [](float v) { return trimmed(vorx::trim_both(vorx::write_f(v, 10, 5))); };
  const auto chi2 = [&g](float v) { return readable_chi2(v).empty() ? g(v) : readable_chi2(v); };
  std::string text;
  const auto line = [&text](const std::string& l) {
    if (!text.empty()) text += '\r';
    text += l;
  };
  const auto files = [&]() {
    if (!r.written.empty()) {
      std::string l = "Files written:";
      for (const std::string& f : r.written) l += " " + f;
      line(l);
    }
    for (const std::string& f : r.unwritten) line("Not written: " + f);
  };
  if (!r.failure.empty() || !r.fitted) {
    line(r.failure.empty() ? "The refinement made no fit." : "The refinement did not run: " + r.failure);
    if (r.failure.empty() && !r.message.empty()) line(r.message);
    // The log to read is named: that of the result in force stays in place.
    if (!r.log.empty())
      line("Its log, " + r.log + ", says what the run did" +
           (r.log_kept.empty() ? std::string(".") : "; the log of the result in force, " + r.log_kept + ", is kept."));
    else if (r.failure.empty())
      line("See the console for why.");
    line("The orientation, the instrument and its offsets are as they were.");
    files();
    return text;
  }
  if (r.converged)
    line("The refinement converged.");
  else if (!r.enough_spots)
    line("The refinement rests on too few spots: its result is not to be trusted.");
  else if (r.pulled)
    line("The refinement is pulled by spots far from the model: its result is not to be trusted.");
  else if (!r.fits_spots && r.at_minimum)
    line("The refinement stopped far from the spots: its result is not to be trusted.");
  else
    line("The refinement did NOT converge: its result is not a minimum.");
  line("Chi2 (minimised): " + chi2(r.chi2_start) + " at the start, " + chi2(r.chi2) + " at the end");
  line("Average |Obs-Calc| distance: " + mm(r.start.mean) + " mm at the start, " + mm(r.end.mean) + " mm at the end (" +
       std::to_string(r.end.count) + " spots)");
  line(engine_words(r.message));
  for (const std::string& l : r.left_out) line(l);
  for (const std::string& a : r.advice) line(a);
  for (const std::string& held : r.held) line(trimmed(vorx::trim_both(held)));
  // The window refines the peaks of the image shown: what one image cannot
  // tell apart, a series can, through the script it writes.
  if (std::any_of(r.held.begin(), r.held.end(),
                  [](const std::string& h) { return h.find("Tilt_y_offset is held") != std::string::npos; }))
    line("This window refines the peaks of the image shown alone; the *.torvex Script button writes the script "
         "with which Torvelle refines the images of a series together.");
  if (applied) line("The refined orientation and offsets are in force.");
  if (declined)
    line("The result was not put in force: the orientation, the instrument and its offsets are as they were. Its "
         "files are beside those of the result in force, their names ending in _declined.");
  files();
  if (!r.offsets_file_waiting.empty())
    line("Not written: " + r.offsets_file_waiting + " (the offsets of a result not put in force are not put beside "
         "the image, where every opening of it would put them in force)");
  return text;
}

// What the refinement found is put in force, each in its own frame: the
// refined angles are those of U at the goniometer zero (the model turns UB
// by each set's spindle), each set's spindle offset belongs to the image the
// set was measured on, and the detector offsets to every image's
// instrument. The orientation is then that of the image shown, whichever
// image was refined.
void apply_refinement(const refinement_model::obscalc_reflection_list& obc) {
  // The images whose calculated spots were made follow what is put in force.
  std::vector<int32_t> with_spots = images_with_calculated_spots();
  // The refined angles are those of U on the refined lattice: the refined
  // cell is the crystal's from now on, or U with the cell before would give
  // a UB the refinement did not find, and the job files, which write the
  // refined cell, would reopen another crystal than the one in force.
  if (put_cell_in_force(job(), {{off_set(13), off_set(14), off_set(15)}}, {{off_set(16), off_set(17), off_set(18)}}))
    reflection_generation(job(), false);
  refinement_called = true;
  if (job().spindle_offset.size() < static_cast<std::size_t>(std::max(n_img, 0)))
    job().spindle_offset.resize(static_cast<std::size_t>(n_img), 0.0f);
  for (int32_t s = 1; s <= obc.nset && s <= static_cast<int32_t>(obc.spindle_offset.size()); ++s) {
    const int32_t i = refinement_run::image_of_set(job(), obc, s);
    if (i >= 1 && i <= n_img) job().spindle_offset[static_cast<std::size_t>(i - 1)] = obc.spindle_offset[static_cast<std::size_t>(s - 1)];
  }
  offsets_to_every_image(job());
  orientation_update u;
  u.u_angles = u_angles{{off_set(19), off_set(20), off_set(21)}};
  u.setting = setting_in_force(job(), img_n);
  update_orientation(job(), u);
  // Every image's calculated spots follow the refined crystal and
  // instrument, the image shown's among them.
  const bool shown_has_spots = std::find(with_spots.begin(), with_spots.end(), img_n) != with_spots.end();
  if (img_n >= 1 && img_n <= vref_list_set.size() && !shown_has_spots) with_spots.push_back(img_n);
  calculated_spots_follow(with_spots);
}

std::array<std::string, 9> vary_lines_of(std::array<int32_t, 32> ic, int32_t& n_cheb) {
  const auto on = [&](int32_t k) { return ic[static_cast<std::size_t>(k - 1)] == 1; };
  std::array<std::string, 9> lines{};
  if (on(1) && on(2) && on(3)) ic[0] = 0;
  const auto group = [&](int32_t from, std::initializer_list<const char*> items) {
    std::string line = "VARY";
    int32_t k = from;
    for (const char* item : items) {
      if (on(k)) line += item;
      ++k;
    }
    return line;
  };
  lines[0] = group(1, {"  a", "  b", "  c", "  alpha", "  beta", "  gamma"});
  lines[1] = on(7) && on(8) && on(9) ? "VARY  Phi_angls" : group(7, {"  Phi_x", "  Phi_y", "  Phi_z"});
  lines[2] = group(10, {"  Tilt_x_offset", "  Tilt_y_offset", "  Tilt_z_offset"});
  lines[3] = group(13, {"  rOD_x_offset", "  rOD_y_offset", "  rOD_z_offset"});
  lines[4] = group(16, {"  Orig_x_offset", "  Orig_z_offset"});
  lines[5] = group(18, {"  Gamma_c_offset", "  Nu_c_offset"});
  if (on(20)) lines[6] = "VARY  Dist_offset";
  lines[7] = group(29, {"  m_Tilt", "  m_Twist", "  m_Bulge", "  m_Cross"});
  n_cheb = 0;
  std::string cheb_line = "VARY  Chebychev";
  for (int32_t j = 1; j <= 8; ++j)
    if (on(20 + j)) {
      ++n_cheb;
      cheb_line += " " + vorx::write_i(j, 2);
    }
  if (n_cheb >= 1) lines[8] = cheb_line;
  return lines;
}

std::vector<std::string> torvex_lines(const std::string& kxl_code, const std::string& image_base,
                                      const std::string& ext, int32_t first, int32_t last) {
  std::vector<std::string> lines = {"! Script File created by Tessaryne/Vantorel, to be used with Torvelle",
                                    "KXL_FILE  " + trimmed(kxl_code) + ".kxl",
                                    "N_IMAGES  " + vorx::write_i(last - first + 1, 4)};
  for (int32_t i = first; i <= last; ++i)
    lines.push_back(vorx::pack_string(trimmed(image_base) + vorx::write_i(i, 6)) + trimmed(ext));
  return lines;
}

void read_fields_refinement_procedure(std::string& code, float& tol, float& correl, int32_t& maxfun) {
  kit::WDialogSelect(dlg);
  // The code whole: cut, a code in a deep folder names the run's files in
  // another.
  kit::WDialogGetString(fields::refinement::refinement_code, code);
  code = trimmed(code);
  for (const real_field& f : offset_fields) kit::WDialogGetReal(f.field, off_set(f.component));
  for (std::size_t j = 0; j < 8; ++j) {
    kit::WDialogGetReal(cheb_x_fields[j], cheb[0][j]);
    kit::WDialogGetReal(cheb_z_fields[j], cheb[1][j]);
  }
  kit::WDialogGetReal(fields::refinement::tolerance, tol);
  kit::WDialogGetReal(fields::refinement::correlations, correl);
  kit::WDialogGetInteger(fields::refinement::max_evaluations, maxfun);
}

void update_fields_refinement_procedure(float tol, float correl, int32_t maxfun) {
  kit::WDialogSelect(dlg);
  for (const real_field& f : offset_fields) kit::WDialogPutReal(f.field, off_set(f.component));
  for (std::size_t j = 0; j < 8; ++j) {
    kit::WDialogPutReal(cheb_x_fields[j], cheb[0][j]);
    kit::WDialogPutReal(cheb_z_fields[j], cheb[1][j]);
  }
  kit::WDialogPutReal(fields::refinement::tolerance, tol);
  kit::WDialogPutReal(fields::refinement::correlations, correl);
  kit::WDialogPutInteger(fields::refinement::max_evaluations, maxfun);
}

void create_torvelle_script(const std::array<std::string, 9>& vary_lines, int32_t maxfun, float tol, float correl) {
  say(" => Generating a Script for  Torvelle ....");
  kit::WDialogSelect(dlg);
  std::string image_base;
  kit::WDialogGetString(fields::refinement::image_code, image_base);
  image_base = trimmed(image_base);
  if (image_base.empty()) {
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, "Code of images followed by .extension should be given",
                     "Create *.torvex script");
    return;
  }
  std::string ext = ".tif";
  const std::size_t k = image_base.find('.');
  if (k != std::string::npos) {
    ext = trimmed(image_base.substr(k));
    image_base = image_base.substr(0, k);
  }
  std::string kxl_code;
  kit::WDialogGetString(fields::refinement::kxl_code, kxl_code);
  int32_t first = 0, last = 0;
  kit::WDialogGetInteger(fields::refinement::first_image, first);
  kit::WDialogGetInteger(fields::refinement::last_image, last);
  const auto refused = [](const std::string& why) {
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, why, "Create *.torvex script");
  };
  // A script names its job file: without that file there is no script.
  const std::string not_written = write_refinement_file(job(), trimmed(kxl_code), vary_lines, correl, tol, maxfun, true);
  if (!not_written.empty()) {
    say(" => " + not_written);
    return refused(not_written + ".\rNo script was written.");
  }
  const std::string job_file = trimmed(kxl_code) + ".kxl";
  const std::string script = trimmed(image_base) + ".torvex";
  const vorx::file_write_status st = vorx::write_whole_file(script, torvex_lines(kxl_code, image_base, ext, first, last));
  if (!st.ok()) {
    say("Create_Torvelle_Script ioErr=" + std::string(st.step == vorx::write_step::create ? "1 " : "2 ") +
        trimmed(image_base));
    return refused(st.message() + "\rThe job file " + job_file + " was written.");
  }
}

void refinement_procedure() {
  if (!IC_SET) {
    IC.fill(0);
    for (std::size_t k = 6; k < 15; ++k) IC[k] = 1;
    IC_SET = true;
  }
  kit::WDialogLoad(dlg);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(dlg);
  off_set(13) = cell.lengths[0];
  off_set(14) = cell.lengths[1];
  off_set(15) = cell.lengths[2];
  off_set(16) = cell.angles[0];
  off_set(17) = cell.angles[1];
  off_set(18) = cell.angles[2];
  // The refinement's angles are those of U at the goniometer zero.
  off_set(19) = curr_u_angles[0];
  off_set(20) = curr_u_angles[1];
  off_set(21) = curr_u_angles[2];
  update_fields_refinement_procedure(refinement_tol, CORREL, MAXFUN);
  const std::string image = img_n >= 1 && img_n <= file_im.size() ? trimmed(file_im(img_n)) : std::string();
  say(" => Current image: " + vorx::write_i(img_n, 3) + ": " + image);
  FILEREF = image_stem(image) + "_ref";
  kit::WDialogPutString(fields::refinement::refinement_code, FILEREF);
  kit::WDialogPutString(fields::refinement::kxl_code, FILEREF);
  kit::WDialogPutString(fields::refinement::image_code, image);
  kit::WDialogPutInteger(fields::refinement::first_image, 1);
  kit::WDialogPutInteger(fields::refinement::last_image, n_img);
  put_boxes(1, 32);

  kit::dialog_loop loop;
  loop.expose = putpaint;
  loop.push_button = [&](const kit::win_message& message) {
    const int32_t button = message.value1;
    if (button == 1 || button == fields::refinement::refine) {
      read_fields_refinement_procedure(FILEREF, refinement_tol, CORREL, MAXFUN);
      VARY_LINES.fill(std::string());
      if (button == 1) {
        // The offsets as the fields hold them are the ones in force on every
        // image.
        if (apply_offsets) offsets_to_every_image(job());
        kit::WDialogSelect(dlg);
        kit::WDialogHide();
        kit::WDialogUnload(dlg);
        main_win();
        // The calculated spots follow the refined orientation the sliders
        // now show: the integration at calculated positions takes them.
        show_current_orientation();
        return true;
      }
      bool declined = false;
      const bool applied = refine(declined);
      const refinement_run::refinement_outcome& result = refinement().result;
      std::string text = refinement_outcome_text(result, applied, declined);
      // The refined job file reopens the image of its peaks alone.
      const auto refined_job = std::find_if(result.written.begin(), result.written.end(),
                                            [](const std::string& f) { return f.ends_with("_new.kxl"); });
      if (refined_job != result.written.end()) {
        const refinement_model::obscalc_reflection_list& obc = refinement().model.obc;
        const std::string not_kept = peaks_not_kept(
            *refined_job, std::string("That job file names the refined image alone. ") + keep_peaks_with_images,
            obc.nset >= 1 ? refinement_run::image_of_set(job(), obc, 1) : img_n);
        if (!not_kept.empty()) text += '\r' + not_kept;
      }
      kit::WMessageBox(kit::mb_ok, applied && result.converged ? kit::icon_information : kit::icon_exclamation, 1,
                       text, "Refinement of the Current Orientation");
      kit::WDialogSelect(dlg);
    } else if (button == fields::refinement::torvex_script) {
      create_torvelle_script(VARY_LINES, MAXFUN, refinement_tol, CORREL);
    } else if (button == fields::refinement::reindex) {
      reindex_observed_reflections();
      kit::WDialogSelect(dlg);
    } else if (button == fields::refinement::show_sigmas) {
      if (apply_offsets)
        show_offsets();
      else
        kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, "The Apply_Offset status is off", "Apply Offsets");
      kit::WDialogSelect(dlg);
    } else if (button == fields::refinement::nullify_chebyshev || button == fields::refinement::refine_chebyshev) {
      for (std::size_t k = 20; k < 28; ++k) IC[k] = button == fields::refinement::refine_chebyshev ? 1 : 0;
      if (button == fields::refinement::nullify_chebyshev)
        for (auto& series : cheb) series.fill(0.0f);
      kit::WDialogSelect(dlg);
      put_boxes(21, 28);
      update_fields_refinement_procedure(refinement_tol, CORREL, MAXFUN);
    } else {
      say(" => Refinement canceled!");
      kit::WDialogHide();
      kit::WDialogUnload(dlg);
      return true;
    }
    return false;
  };
  kit::run_dialog_loop(loop);
}

}  // namespace tessaryne
