// app/commands/menu_commands.cpp: the menu and tool-bar commands 40001 to
// 40167. Every command ends by recomputing the greyed items.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/commands/command_guard.hpp"
#include "app/resources/dialog_fields.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/menu_greying.hpp"
#include "dialogs/cell_editor_dialog.hpp"
#include "dialogs/contrast_dialog.hpp"
#include "dialogs/manual_change_dialog.hpp"
#include "dialogs/orient_window.hpp"
#include "dialogs/preferences_dialog.hpp"
#include "dialogs/stereo_window.hpp"
#include "dialogs/tool_windows.hpp"
#include "dialogs/image_dialogs.hpp"
#include "dialogs/peak_search_dialogs.hpp"
#include "dialogs/save_zoomed_dialogs.hpp"
#include "dialogs/simulation_laboratory.hpp"
#include "app/peak_save_dialog.hpp"
#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "app/update_check.hpp"
#include "app/utilities.hpp"
#include "app/version.hpp"
#include "dialogs/experiment_dialogs.hpp"
#include "dialogs/job_file_dialogs.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/launchers.hpp"
#include "dialogs/offsets_dialogs.hpp"
#include "dialogs/orientation_dialogs.hpp"
#include "dialogs/indexing_commands.hpp"
#include "dialogs/profile_box_dialog.hpp"
#include "dialogs/calc_spot_integration.hpp"
#include "dialogs/profile_fitting_dialog.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/os.hpp"
#include "kit/resources.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/job_files/job_files.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/model3d.hpp"
#include "view/profile_cut.hpp"
#include "view/realtime_zoom.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

std::string trim(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

void say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

// The option the program's makers never built.
void not_implemented() {
  kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, "Sorry, this option is not yet implemented.",
                   "Information Message");
}

// A manual of the family's documentation folder. One that is missing, or a
// desktop without a viewer for it, is said in a box instead of doing
// nothing.
void help_document(const char* file) {
  const std::string path = trim(var_docs) + file;
  if (!vorx::file_exists(path)) {
    const std::string where = trim(var_docs).empty()
                                  ? std::string("neither MORVATINE nor PARDOVIN names the family's folder, so it was "
                                                "looked for in the working directory")
                                  : "the manuals are looked for in the Docs folder of the family's folder";
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                     "The document \"" + path + "\" was not found." + '\r' + "(" + where + ")", "Error Message");
    return;
  }
  kit::WInfoError(kit::error_os);
  kit::WHelpFile(path);
  if (const int error = kit::WInfoError(kit::error_os); error != 0) report_not_started("xdg-open", error);
}

// The calculator and the conventional-cell tool of the family. The program's
// path is one argument: blanks or shell characters in the family directory
// cannot change what is run.
void start_family_tool(const char* program) {
  if (trim(op_system) == "MACO")
    start_program({"open", "-a", "Terminal.app", trim(morvatine_directory) + program});
  else
    start_program({program});
}

void about() {
  kit::WDialogLoad(fields::about::dialog);
  kit::WDialogPutString(fields::about::date, date_version);
  kit::WDialogPutString(fields::about::version, version);
  kit::WDialogPutString(fields::about::revision, own_revision);
  kit::WDialogPutString(fields::about::revision_date, revision_date);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modal);
  kit::WDialogUnload(fields::about::dialog);
}

void contrast() {
  initialize_dialogs();
  if (img_opn) putpaint();
}

namespace {

// One box, under its head, for what a reading could not take as the file
// gives it; none when it took everything.
void tell_job_notes(const std::string& head) {
  if (job().job_notes.empty()) return;
  std::string text = head;
  for (const std::string& n : job().job_notes) text += '\r' + n;
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, text, "Warning Message");
}

}  // namespace

void reload_current_kxl() {
  const std::string name = trim(kxl_file);
  // Without an open job there is nothing to read again: the name may still
  // be the last job of the recent list, whose crystal was never loaded.
  if (name.empty() || !cell_loaded) {
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1,
                     "No job is open, so there is no job file to read again.\rFile > Open opens one.",
                     "Information Message");
    std::puts("=> Reload current KXL: no job is open");
    std::fflush(stdout);
    return;
  }
  // The file is tried in records of its own first, as File > Open tries
  // it: one that no longer opens as a job leaves the job as it is.
  const job_file_check check = check_job_file(name);
  if (!check.found) {
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, "File not found: " + name, "Error Message");
    std::printf("=> File not found: <%s>\n", name.c_str());
    std::fflush(stdout);
    return;
  }
  if (!check.opens) {
    std::string text = "Error reading the unit cell or the space group symbol";
    for (const std::string& n : check.notes) text += '\r' + n;
    text += "\rThe job is kept as it was.";
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, text, "Information");
    return;
  }
  bool found = false;
  // The job again, without its image list.
  read_kxl_file(job(), found, false, nullptr, true);
  if (!found || !cell_loaded) {
    // The file changed since it was tried: say what the reading found.
    std::string text = found ? "Error reading the unit cell or the space group symbol" : "File not found: " + name;
    for (const std::string& n : job().job_notes) text += '\r' + n;
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, text, "Information");
    return;
  }
  // The job read again puts its orientation in force at the goniometer
  // zero: it goes back on the image shown, the sliders' angles with it.
  follow_image_shown();
  kit::WindowOutStatusBar(1, "Job file " + name + " read again");
  // What the reading could not take as the file gives it (an instrument
  // kept out, a repeated line) is said as the opening says it.
  tell_job_notes("Reading " + name + " again:");
}

// "The file: <name> has been created" and the question whether to see it.
void show_a_list(const std::string& first_line, const char* title) {
  kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 1, first_line + '\r' + "Do you want to see the results?", title);
  if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) prog_editor("Reflections_File.hkl");
}

void full_reflection_list() {
  if (!tell_unwritten(write_reflection_file(job()).list_status)) return;
  show_a_list("The file: Reflections_File.hkl has been created", "Full Reflection List");
}

void visible_reflection_list() {
  if (img_n >= 1 && img_n <= vref_list_set.size() && vref_list_set(img_n) && img_n <= vref_list.size()) {
    const laue_ref_list_type& v = vref_list(img_n);
    const int32_t count = std::min<int32_t>(v.count, static_cast<int32_t>(v.reflections.size()));
    std::printf(" => Assigning VRef to Ref ....%s reflections\n", vorx::write_i(count, 6).c_str());
    std::fflush(stdout);
    ref_lst.count = count;
    ref_lst.reflections.assign(v.reflections.begin(), v.reflections.begin() + count);
  }
  reflection_file_options visible;
  visible.visible = true;
  if (!tell_unwritten(write_reflection_file(job(), visible).list_status)) return;
  show_a_list("The file: Reflections_File.hkl has been created", "Visible Reflection List");
}

// The reflections of the crystal and the instrument again; why the
// generation made nothing, empty when it made its list.
std::string generate_again(bool new_structure_factors) {
  if (new_structure_factors) struc_fact_new = true;
  if (!cell_loaded || !instrm_loaded) return {};
  reflection_generation(job());
  return job().generation_refused;
}

// Regenerate, and a generation that made nothing says why where the user
// looks.
void regenerate(bool new_structure_factors) {
  const std::string why = generate_again(new_structure_factors);
  if (!why.empty()) kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, why, "Error Message");
}

void load_instrument() {
  // The file name is the job's until a file has been read in its place.
  const std::string file_before = instrm_file;
  open_inst(fpicd);
  if (!fpicd) {
    instrm_file = file_before;
    regenerate(true);
    return;
  }
  // A file that cannot be read, or whose resolution and band give more
  // reflections than can be generated for the crystal, leaves the
  // instrument loaded before, with its excluded regions and reflections, in
  // place.
  const laue_diffractometer_type before = lauediff;
  const bool loaded_before = instrm_loaded;
  const auto put_back = [&] {
    lauediff = before;
    instrm_loaded = loaded_before;
    instrm_file = file_before;
  };
  // What the reader says of the file (a keyword given twice, and which line
  // is used) is said in the box, as when a job opens it.
  job().job_notes.clear();
  if (instrument_file_has_content(instrm_file)) read_instrument(job(), &resiz);
  else instrm_loaded = false;
  if (!instrm_loaded) {
    report_instrument_failure();
    put_back();
    return;
  }
  // One box says both what was refused and that the instrument before stays.
  if (const std::string refused = generate_again(true); !refused.empty()) {
    const std::string why = "The instrument file " + trim(instrm_file) + " is not loaded: " + refused;
    std::printf(" => %s\n", why.c_str());
    std::fflush(stdout);
    put_back();
    generate_again(true);
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, why, "Error Message");
    return;
  }
  if (resiz) {
    bool reallocated = false;
    resize_arrs(reallocated);
    size_mm2px(static_cast<float>(setting(set_point_size).int_value) / 10.0f, circl_siz);
    if (reallocated) hkl_mask.allocate(nrow, ncol);
  }
  tell_job_notes("Loading " + trim(instrm_file) + ":");
}

void peak_save() {
  dlog_peak_save(
      [](int32_t num, const peak_list_type& list, const std::string& file, float spindle, bool write) {
        peak_sav_writ(num, list, file, spindle, write);
      },
      [] { putpaint(); });
}

void first_image() {
  if (n_img < 1) return;
  img_n = 2;
  kit::WMenuSetState(cmd_last_image, kit::menu_enabled, 1);
  kit::WMenuSetState(cmd_first_image, kit::menu_enabled, 0);
  kit::WMenuSetState(cmd_previous_image, kit::menu_enabled, 0);
  kit::WMenuSetState(cmd_next_image, kit::menu_enabled, 1);
  change_exp_img(-1);
  mousemov_status_bar();
  follow_image_shown();
}

void last_image() {
  if (n_img < 1) return;
  img_n = n_img - 1;
  kit::WMenuSetState(cmd_last_image, kit::menu_enabled, 0);
  kit::WMenuSetState(cmd_first_image, kit::menu_enabled, 1);
  kit::WMenuSetState(cmd_previous_image, kit::menu_enabled, 1);
  kit::WMenuSetState(cmd_next_image, kit::menu_enabled, 0);
  change_exp_img(+1);
  mousemov_status_bar();
  follow_image_shown();
}

// A job from nothing: the crystal, the default instrument with its
// parameters, the wavelength band, then the job file itself. Each dialog
// writes into the job as it is accepted: Cancel in any of the five ends the
// chain and puts the job back as it was before the first.
void new_job() {
  say(" => KXL from the scratch");
  job_checkpoint before;
  const bool made = dlog_edit_cell() && (init_laue_instrm(lauediff), instrument_dialog()) && wave_dialog() && kxl_new();
  if (made) return;
  before.restore();
  say(" => New KXL canceled: the job is as it was");
  main_win();
  putpaint();
}

void integrate_calculated_positions() {
  re_calc_paint();
  say(" => Peak Integration (starting from calculated positions)");
  bool doif = false;
  int32_t size = 0, border = 0;
  integrate_f_calc_spots(doif, size, border);
  if (doif) {
    if (background2d.allocated()) view_3d(std::as_const(background2d).plane(1));
    // The spots recomputed are drawn over the image by the same call.
    re_calc_paint();
    kit::WMessageBox(kit::mb_ok_cancel, kit::icon_question, 1, "Continue ?", "Question");
  }
  if (doif && kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) {
    integrate_calculated_spots(size, border);
    print_to_console();
  } else {
    say(" => Integration Cancelled!");
  }
}

// The calculated image is made for the image shown, at its setting and on
// its instrument; without images, at the job's spindle. The sample dialog
// offers the image's own spindle (the job's without images); its box
// ticked, the value in the field is the spindle, typed or as offered. On an
// image the typed angle replaces the spindle motor's alone: the image's chi,
// phi and spindle offset in force stay.
void calculated_image() {
  const bool shown = img_opn && img_n >= 1 && img_n <= img_spdl.size();
  sample_spindle asked{.offered = shown ? img_spdl(img_n) : spindle_value};
  bool ok = false;
  sample_dialog(ok, &asked);
  if (!ok) return;
  reflection_file_options o;
  o.visible = true;
  o.intensity = true;
  o.calc = true;
  o.file = hkl_file;
  o.sample = &sample;
  goniometer_setting at = setting_in_force(job(), shown ? img_n : 0);
  if (!shown)
    at.spindle = spindle_value;
  else if (asked.taken)
    at.spindle = spindle_value + spindle_offset_in_force(job(), img_n);
  o.setting = at;
  o.calc_image = &calc_image;
  o.instrument = &instrument_in_force(job(), shown ? img_n : 0);
  const reflection_file_result r = write_reflection_file(job(), o);
  if (r.list_written) {
    tell_unwritten(r.spectrum_status);
    kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 1,
                     "The file:" + trim(hkl_file) + " has been created" + '\r' + "Do you want to see the results?",
                     "Visible Reflection List with Intensities");
    if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) prog_editor(trim(hkl_file));
  } else {
    tell_unwritten(r.list_status);
  }
  const std::string spindle = vorx::write_f(o.setting->spindle, 9, 3);
  const std::string said = r.image_written ? "The image " + r.image_file + " has been created at spindle" + spindle
                                           : r.image_status.message() + '\r' + "The image is calculated, at spindle" +
                                                 spindle + ", and not kept in a file";
  kit::WMessageBox(kit::mb_yes_no, r.image_written ? kit::icon_question : kit::icon_exclamation, 1,
                   said + '\r' + "Do you want to see the image?", "Calculated Image");
  if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) {
    if (calc_image.allocated())
      gen_dum_img(std::as_const(calc_image).plane(1));
    else
      gen_dum_img();
  }
}

void show_calculated_spots() {
  switchbool(slid_diag, 40128);
  if (img_opn && img_n >= 1 && img_n <= img_spdl.size()) {
    orientation_update u;
    u.setting = setting_in_force(job(), img_n);
    u.u_angles = curr_u_angles;
    update_orientation(job(), u);
  }
  save_orient();
  if (slid_diag) {
    kit::WDialogLoad(dlg_orienting_angles);
    restore_orient();
    updatesliderdialog(false, false, true);
  }
  putpaint();
}

// The orienting-angles window opens first, on the spindle of the image, so
// that the orientation found is shown and can be turned at once.
void orientation_prologue() {
  if (slid_diag) return;
  dlog_open_orient();
  if (img_n >= 1 && img_n <= img_spdl.size()) spindle_update(img_spdl(img_n));
}

// The text editor on a file the user chooses.
void edit_a_file(std::string_view filter, std::string_view title, int32_t flags = 128) {
  std::string name = " ";
  kit::WSelectFile(filter, flags, name, title);
  if (!trim(name).empty()) prog_editor(trim(name));
}

struct edit_command {
  int32_t id;
  const char* filter;
  const char* title;
};

constexpr edit_command edit_commands[] = {
    {40093, "Any file|*.*|", "Editing a text file"},
    {40076, "IDX files|*.idx;*.IDX|", "Editing IDX-Files"},
    {40077, "PEAK files|*.peak;*.PEAK|", "Editing PEAK-Files"},
    {40079, "INF files|*.inf;*.INF|", "Editing INF-Files"},
    {40080, "UBR files|*.ubr;*.UBR|", "Editing UBR-Files"},
    {40081, "HKL files|*.hkl;*.HKL|", "Editing HKL-Files"},
    {40084, "BKF files|*.bkf;*.BKF|", "Editing BKF-Files"},
    {40086, "ELL files|*.ell;*.ELL|", "Editing ELL-Files"},
    {40087, "MODELS files|*.models+;*.MODELS+|", "Editing MODELS+-Files"},
    {40088, "NEIGHBOURS files|*.neighbours+;*.NEIGHBOURS+|", "Editing NEIGHBOURS+-Files"},
    {40089, "FLAGS files|*.flags+;*.FLAGS+|", "Editing FLAGS+-Files"},
    {40090, "INT files|*.int;*.INT|", "Editing INT-Files"},
    {40163, "SAT files|*.sat;*.SAT|", "Editing Sat-Files"},
};

void dispatch(int32_t id, bool& quit);

// The tool windows of the Windows menu that are open, by their commands.
std::vector<int32_t> open_tool_windows() {
  std::vector<int32_t> open;
  if (rt_diag) open.push_back(40146);
  for (int32_t id : {cmd_orienting_angles, cmd_stereo, cmd_information_dialog})
    if (kit::WMenuGetState(id, kit::menu_checked) == 1) open.push_back(id);
  return open;
}

// A job opened: the contrast of its images set, its first image shown with
// it, said in the status bar at once, and the tool windows the user had
// open before open again on it, through their own commands, when the new
// job allows them. The image is drawn once, with the new contrast: drawn
// with it where the opening left the view (on its last image), its texture
// was built only to be replaced by the first image's at once.
void after_job_opened(const std::vector<int32_t>& tool_windows, bool& quit) {
  if (!img_opn) return;
  initialize_dialogs();
  // The job's orientation on the image shown, the sliders' angles with it.
  if (n_img >= 2 && img_n != 1) {
    first_image();
  } else {
    putpaint();
    follow_image_shown();
  }
  mousemov_status_bar();
  check_grayed();
  for (int32_t id : tool_windows) {
    if (kit::WMenuGetState(id, kit::menu_enabled) != 1) continue;
    const bool open_now = id == 40146 ? rt_diag : kit::WMenuGetState(id, kit::menu_checked) == 1;
    if (!open_now) dispatch(id, quit);
  }
}

void dispatch(int32_t id, bool& quit) {
  switch (id) {
    // ---- File
    case cmd_exit: quit = true; return;
    case cmd_open: {
      const title_hold title;
      const std::string job_before = kxl_file;
      open_kxl(fpicd);
      if (!fpicd) return;
      const std::vector<int32_t> tools = open_tool_windows();
      if (!finishopeningfile()) {
        kxl_file = job_before;  // the job that is open stays, under its own name
        return;
      }
      after_job_opened(tools, quit);
      return;
    }
    case cmd_reset_all:
      initializetessaryne();
      front_f();
      return;
    case 40123: case 40124: case 40125: case 40126: {
      const title_hold title;
      const std::vector<int32_t> tools = open_tool_windows();
      if (!openmenufile(id - 40122)) return;
      after_job_opened(tools, quit);
      return;
    }
    case 40151: case 40152: not_implemented(); return;
    case 40166: reload_current_kxl(); return;
    case 40002:
      dummy_image = false;
      open_exp_img();
      if (img_opn) contrast();
      return;
    case 40112:
      dummy_image = false;
      contrast();
      open_buffer_file();
      return;
    case 40022: load_instrument(); return;
    case 40025: save_instrument_file(); return;
    case 40092: gen_dum_img(); return;
    case 40007: peak_save(); return;
    case 40099: new_job(); return;
    case 40067: edit_a_file("KXL files|*.kxl;*.KXL|", "Editing KXL-File", 136); return;
    case 40159: import_exp_peaks(); return;
    case 40105: save_all_peaks(); return;
    case 40012:
      inigraf();
      contrast();
      return;
    // ---- Image Tools
    case 40033: invert_all_img_intensities(); return;
    case 40004: flag_cut(); return;
    case 40065: previousimage(); return;
    case 40044: nextimage(); return;
    case 40108: show_all_images(true); return;
    case 40109: show_all_images(false); return;
    case 40110:
      dlog_goto_image();
      follow_image_shown();
      return;
    case 40167: not_implemented(); return;
    case 40008: dlog_contrast(); return;
    case 40100:
      dlog_fenwold_to_cylindr();
      main_win();
      paint(img_n);
      return;
    case 40113:
      if (n_img >= 2) dlog_average_images();
      return;
    case 40114:
      if (n_img >= 2) dlog_substract_images();
      return;
    // ---- Peaks Tools
    case 40020: setmousefunction(2); return;
    case 40043: find_peaks_threshold(); return;
    case 40001: find_peaks_kob(); return;
    case 40042: find_peaks_kob(true); return;
    case 40129: dlog_exclud_region(); return;
    case 40164:
      say(" => Saving zoomed image as *.bin");
      dlog_save_zoomed_img();
      say(" => Done!");
      return;
    case 40165:
      say(" => Saving zoomed image(s) as *.jpeg");
      dlog_save_zoomed_img_jpeg();
      say(" => Done!");
      return;
    // ---- Peaks Tools
    case 40098:
      say(" => Complete mask");
      complete_mask_on_off();
      return;
    case 40006: fpeak(); return;
    case 40011: clear_pk(); return;
    case 40133: clear_all_peaks(); return;
    // ---- Instrument
    case 40153:
      switchbool(showexcluded, 40153);
      putpaint();
      return;
    // ---- Calculation Tools
    case 40013: orient_flags(); return;
    case 40010:
      orientation_prologue();
      orient_angles_compare_dialog();
      return;
    case 40030:
      orientation_prologue();
      orient_nodals_dialog();
      return;
    case 40104:
      orientation_prologue();
      orient_all_dialog();
      return;
    case 40120: save_indexed_peaks_all_images_command(); return;
    case 40036: full_reflection_list(); return;
    case 40037: visible_reflection_list(); return;
    case 40115: apply_distortions_switch(); return;
    case 40038: dlog_preferences(); return;
    case 40027:
      dlog_edit_cell();
      regenerate(true);
      return;
    case 40102: dlog_manualchange(); return;
    case 40146: dlog_rt_zoom(); return;
    case 40147: toggle_stereo(); return;
    case 40148: switchorientslidewindow(); return;
    case 40149: toggle_info_current_image(); return;
    case 40023:
      if (img_n >= 1) view_3d(data2d.plane(img_n));
      return;
    case 40160:
      if (img_n >= 1) load_manselected_peaks(data2d.plane(img_n), mask2d.plane(img_n));
      return;
    case 40066: create_kxl_file(); return;
    case 40156: create_kxl_ostrevane(); return;
    case 40103: calculated_image(); return;
    case 40157: simulation_switchorientslidewindow(); return;
    case 40128: show_calculated_spots(); return;
    // ---- Instrument and profiles
    case 40019: instrument_dialog(); return;
    case 40021: wave_dialog(); return;
    case 40016: square_dialog(); return;
    case 40009: vh_profilefitting_dialog(); return;
    case 40091: integrate_calculated_positions(); return;
    case 40122: show_multiplicity_on_off(); return;
    // ---- Orientation Refinement
    case 40116: refinement_procedure(); return;
    case 40119: reindex_observed_reflections(); return;
    case 40118:
      if (apply_offsets)
        show_offsets();
      else
        kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, "The Apply_Offset status is off", "Apply Offsets");
      return;
    // ---- Windows
    case 40154: not_implemented(); return;
    // ---- External Programs
    case 40162: run_kelpmoor(); return;
    case 40069: run_torvelle(); return;
    case 40026: run_brackenfold_qvt(); return;
    case 40121: run_intarsol(); return;
    case 40028: run_pellvane(); return;
    case 40035: run_fenwold2cyl(); return;
    case 40068: run_orient(); return;
    case 40097: run_gannisway(); return;
    case 40143: start_family_tool("Pemberlith"); return;
    case 40094: start_family_tool("Halvenrow"); return;
    // ---- Help
    case 40155: updatecheck(); return;
    case 40095: help_document("Tessaryne.pdf"); return;
    case 40134: help_document("fenwold2cyl.pdf"); return;
    case 40136: help_document("Ostrevin.pdf"); return;
    case 40137: help_document("Torvelle.pdf"); return;
    case 40138: help_document("Brackenfold.pdf"); return;
    case 40139: help_document("Gannis_Way.pdf"); return;
    case 40140: help_document("Halvenrow.pdf"); return;
    case 40144: help_document("Pemberlith.pdf"); return;
    case 40141: help_document("Laue_BasicEquations.pdf"); return;
    case 40142: help_document("Fenwold_to_cylindrical.pdf"); return;
    case 40083: about(); return;
    // ---- tool bar
    case cmd_first_image: first_image(); return;
    case cmd_last_image: last_image(); return;
    case 40130: setmousefunction(0); return;
    case 40131: setmousefunction(1); return;
    case 40127: setmousefunction(2); return;
    case 40161: setmousefunction(3); return;
    case 40132: changezoombystep(2.0f); return;
    case 40135: changezoombystep(0.5f); return;
    default: break;
  }
  for (const edit_command& e : edit_commands)
    if (e.id == id) return edit_a_file(e.filter, e.title);
}

}  // namespace

std::string command_title(int32_t command) {
  if (const kit::res_menu* menu = kit::find_menu(30001))
    for (const kit::res_menu_item& item : menu->items)
      if (item.id == command && item.text) return item.text;
  if (const char* tip = kit::find_string(command)) return tip;
  return "Command " + std::to_string(command);
}

void switchbool(bool& flag, int32_t item) {
  flag = kit::WMenuGetState(item, kit::menu_checked) != 1;
  kit::WMenuSetState(item, kit::menu_checked, flag ? 1 : 0);
}

void handlemenu(bool& quit) {
  const int32_t id = message.value1;
  if (id >= cmd_first && id <= cmd_last) dispatch(id, quit);
  check_grayed();
}

}  // namespace tessaryne
