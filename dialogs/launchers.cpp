// dialogs/launchers.cpp: the launchers of the sibling programs.
#include "dialogs/launchers.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "app/utilities.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

// Cuts trailing blanks only: " a b  " becomes " a b", and a text of blanks becomes empty, which is
// how the callers test for a missing name.
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

std::string left_adjusted(std::string_view s) { return trimmed(vorx::left_adjusted(s)); }

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Flushed line by line, so the text shows at once and in order even when stdout is a pipe or a
  // file.
  std::fflush(stdout);
}


// Nothing is started when the chooser is left without its first answer or when the name is blank.
void file_launcher(const char* filter, const char* title, const char* program) {
  std::string name;
  kit::WSelectFile(filter, 168, name, title);
  if (kit::WInfoDialog(kit::info_common_exit) != kit::answer_first) return;
  if (trimmed(name).empty()) return;
  start_program(file_launcher_command(program, name));
}

// Compares the first four characters, in capitals, so any longer name beginning with WIND matches;
// a shorter or empty text simply does not.
bool windows(std::string_view system) { return system.substr(0, 4) == "WIND"; }

// Escapes for an AppleScript string literal.
std::string applescript_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Only characters of the input are tested, so an added backslash is not escaped again: a"b
    // becomes a\"b.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// The error is an errno value: the two usual causes get a sentence of their own, the rest the
// system's text. It goes both to the console and into a box.
void report_not_started(std::string_view program, int error) {
  std::string why;
  if (error == ENOENT)
    why = "it was not found: it is not installed, or its folder is not on the search path (PATH)";
  else if (error == EACCES)
    why = "it may not be run (permission denied)";
  else
    why = std::strerror(error);
  const std::string text = "The program \"" + std::string(program) + "\" could not be started: " + why + ".";
  say(" => " + text);
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, text, "Error Message");
}

bool start_program(const std::vector<std::string>& argv) {
  // This joined line is for the console alone; the words are passed on separately, so a blank
  // inside one does not split it.
  std::string line = " =>";
  for (const std::string& w : argv) line += " " + w;
  say(line);
  // An error left by an earlier call must not be taken for this one's.
  kit::WInfoError(kit::error_os);
  kit::IOsCommandArgs(argv);
  const int error = kit::WInfoError(kit::error_os);
  if (error == 0) return true;
  // An empty argv has no front() to name, so the report then gets an empty program name.
  report_not_started(argv.empty() ? std::string_view() : std::string_view(argv.front()), error);
  return false;
}

// Inside single quotes a POSIX shell takes every character literally except the quote itself,
// which is written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
// Empty text gives '', still one argument.
std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The program gets the bare file name, not the folder: "/data/job1.sat" for Kelpmoor gives
// {"Kelpmoor", "job1.sat"}. The program therefore looks for the file in the directory it is
// started in. A path without a slash is used whole.
std::vector<std::string> file_launcher_command(std::string_view program, std::string_view chosen_path) {
  const std::string path = trimmed(chosen_path);
  const std::size_t slash = path.rfind('/');
  const std::string base = left_adjusted(slash == std::string::npos ? path : path.substr(slash + 1));
  return {std::string(program), base};
}

// With the starting values of run_orient, delta 1 and 50 steps, a code lys gives the words
// Ostrevin, lys, 1.000000 and 50.
std::vector<std::string> ostrevin_command(std::string_view code, float delta, int32_t steps, std::string_view system) {
  char step[64];
  // The largest float has 39 digits before the point; with sign, point, six decimals and the
  // ending null that is 48 characters, so 64 hold any finite value.
  std::snprintf(step, sizeof step, "%.6f", static_cast<double>(delta));
  return {windows(system) ? "ostrevin.exe" : "Ostrevin", trimmed(code), left_adjusted(step), std::to_string(steps)};
}

// Only the MACO branch uses the two directories: it has Terminal run a shell line that changes
// folder and then starts the program by its path. Elsewhere the program is started by name with
// the code as its one argument.
std::vector<std::string> gannisway_command(std::string_view code, std::string_view directory,
                                           std::string_view suite_directory, std::string_view system) {
  if (trimmed(system) != "MACO") return {"Gannisway", trimmed(code)};
  const std::string dir = trimmed(directory);
  // "~" is the home directory only when the shell sees it bare.
  const std::string cd = "cd " + (dir == "~" ? dir : shell_quoted(dir));
  // The name is appended directly, so suite_directory must end with its slash.
  const std::string run = shell_quoted(trimmed(suite_directory) + "Gannisway") + " " + shell_quoted(trimmed(code));
  // Two layers of quoting, undone in reverse: AppleScript reads its literal first and the shell
  // sees what remains. The shell quoting must therefore be done before the AppleScript escaping; a
  // folder o'k is 'o'\''k' for the shell and 'o'\\''k' inside the literal.
  return {"osascript", "-e", "tell application \"Terminal\" to do script \"" + applescript_escaped(cd + ";" + run) + "\""};
}

// Takes what stands between the last separator and the last ".kxl": "/data/lys_01.kxl" with "/"
// starts at 6, finds the extension at 12 and gives "lys_01". Without a separator it starts at 0.
std::string job_code_of(std::string_view path, std::string_view separator) {
  const std::string p = trimmed(path);
  const std::size_t sep = p.rfind(separator);
  const std::size_t start = sep == std::string::npos ? 0 : sep + separator.size();
  const std::size_t ext = p.rfind(".kxl");
  // A ".kxl" found before the start belongs to a folder, as in "/a.kxl/run"; without this test ext
  // - start would wrap round. The match is case-sensitive, and no match gives an empty code.
  if (ext == std::string::npos || ext < start) return {};
  return p.substr(start, ext - start);
}

void run_kelpmoor() { file_launcher("sat or SAT files|*.sat;*.SAT|", "Select Satellites Input file", "Kelpmoor"); }
void run_torvelle() { file_launcher("KXL or TORVEX files|*.kxl;*.torvex|", "Select Torvelle Input file", "Torvelle"); }
void run_brackenfold_qvt() { file_launcher("Bkf files|*.bkf|", "Select Brackenfold file", "Brackenfold"); }
void run_intarsol() { file_launcher("Tsol files|*.tsol|", "Select Intarsol file", "Intarsol"); }
void run_pellvane() { file_launcher("KXL files|*.kxl|", "Select KXL file for Normalization", "Pellvane"); }
void run_fenwold2cyl() { file_launcher("Buffer files|*.buf|", "Select buffer file for fenwold2cyl", "fenwold2cyl"); }

namespace {

// A launcher's semi-modeless dialog, run until OK finds what it needs
// (`accept`) or Cancel; other buttons go to `button`. False after Cancel,
// when `cancelled` has been said.
bool run_launch_dialog(int32_t dialog, const std::function<void()>& prepare,
                       const std::function<void(const kit::win_message&)>& button, const std::function<bool()>& accept,
                       std::string_view cancelled) {
  kit::WDialogLoad(dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(dialog);
  // Runs after the dialog is selected, because its field calls act on the selected dialog. It may
  // be empty, but button and accept are called untested and must be given.
  if (prepare) prepare();
  bool was_cancelled = false;
  kit::dialog_loop loop;
  loop.expose = putpaint;
  loop.push_button = [&](const kit::win_message& message) {
    // The fields are read here, while the dialog is still loaded; when accept refuses, the loop
    // goes on and the user can correct the entry.
    if (message.value1 == kit::button_ok) return accept();
    if (message.value1 == kit::button_cancel) {
      was_cancelled = true;
      return true;
    }
    button(message);
    return false;
  };
  kit::run_dialog_loop(loop);
  kit::WDialogHide();
  kit::WDialogUnload(dialog);
  if (was_cancelled) say(std::string(cancelled));
  return !was_cancelled;
}

}  // namespace

void run_orient() {
  say(" => CALLing Ostrevin");
  // Set before the dialog runs, since browsing cuts the job code out of the path with it.
  SEP_CHAR = windows(op_system) ? "\\" : "/";
  // Locals captured by reference in accept, so the values read from the fields outlive the
  // unloaded dialog and reach the command line.
  float delta = 1.0f;
  int32_t steps = 50;
  const auto prepare = [] {
    kit::WDialogFieldState(fields::launch_ostrevin::steps, kit::field_disabled);
    kit::WDialogFieldState(fields::launch_ostrevin::delta, kit::field_disabled);
  };
  const auto button = [](const kit::win_message& message) {
    if (message.value1 == fields::launch_ostrevin::edit_parameters) {
      kit::WDialogFieldState(fields::launch_ostrevin::steps, kit::field_enabled);
      kit::WDialogFieldState(fields::launch_ostrevin::delta, kit::field_enabled);
    } else if (message.value1 == fields::launch_ostrevin::browse) {
      say(" => browsing");
      bool picked = false;
      open_kxl(picked);
      // open_kxl brings up its own chooser, so this dialog is selected again before the code is
      // put into its field.
      kit::WDialogSelect(fields::launch_ostrevin::dialog);
      if (picked) {
        add_last_opened_kxl();
        // A path that yields no code leaves the field blank, and OK then refuses until one is
        // typed.
        F_CODE = job_code_of(kxl_file, SEP_CHAR);
        say(" => f_code=(" + F_CODE + ")");
        kit::WDialogPutString(fields::launch_ostrevin::file_code, F_CODE);
      }
    }
  };
  const auto accept = [&] {
    kit::WDialogGetReal(fields::launch_ostrevin::delta, delta);
    kit::WDialogGetInteger(fields::launch_ostrevin::steps, steps);
    kit::WDialogGetString(fields::launch_ostrevin::file_code, F_CODE);
    if (!trimmed(F_CODE).empty()) return true;
    say(" => No File Code");
    return false;
  };
  if (!run_launch_dialog(fields::launch_ostrevin::dialog, prepare, button, accept, " => Run Ostrevin canceled!")) return;
  say(" => Runing Ostrevin");
  start_program(ostrevin_command(F_CODE, delta, steps, op_system));
}

void run_gannisway() {
  say(" => CALLing Gannisway");
  const auto button = [](const kit::win_message& message) {
    if (message.value1 != fields::launch_gannisway::browse) return;
    checkworkingdirectory();
    kit::WSelectFile("KXL files|*.kxl|", 136, gannisway_code, "Open KXL-File");
    kit::WDialogSelect(fields::launch_gannisway::dialog);
    kit::WDialogPutString(fields::launch_gannisway::kxl_file, gannisway_code);
    const std::string name = trimmed(gannisway_code);
    const std::size_t slash = name.rfind('/');
    // Splits the chosen path: "/data/a/job.kxl" gives the folder "/data/a" and the code "job.kxl",
    // which replaces the whole path in the field. A name of four characters or fewer, or one
    // without a slash, goes with the home directory instead.
    if (name.size() > 4 && slash != std::string::npos) {
      F_DIR = name.substr(0, slash);
      gannisway_code = name.substr(slash + 1);
      kit::WDialogPutString(fields::launch_gannisway::kxl_file, gannisway_code);
    } else {
      F_DIR = "~";
    }
  };
  // Reads the code alone; the folder stays as the last browse left it in F_DIR.
  const auto accept = [] {
    kit::WDialogGetString(fields::launch_gannisway::kxl_file, gannisway_code);
    if (!trimmed(gannisway_code).empty()) return true;
    say(" => No valid File Code");
    return false;
  };
  if (!run_launch_dialog(fields::launch_gannisway::dialog, {}, button, accept, " => Run Gannisway Canceled!")) return;
  say(" => Gannisway <" + trimmed(gannisway_code) + ">");
  start_program(gannisway_command(gannisway_code, F_DIR, morvatine_directory, op_system));
}

// The layout goes by line position: title, eight parameters, the centre line, then a count and its
// rows for the circles and again for the rectangles.
std::vector<std::string> brk_fld_lines(const float (&parameters)[8]) {
  std::vector<std::string> lines;
  lines.push_back("BRACKENFOLD parameter file: Version" + vorx::write_i(1, 2));
  for (const float p : parameters) lines.push_back(vorx::write_f(p, 8, 3));
  lines.push_back(vorx::write_f(lauediff.xo, 10, 3) + vorx::write_f(lauediff.zo, 10, 3) +
                  vorx::write_f(795.775f, 10, 3));
  lines.push_back(vorx::write_i(exclr.ncirc, 8));
  // An empty list still takes one blank line, so with no circles and no rectangles the file has 14
  // lines; two circles and no rectangles make 15.
  if (exclr.circ.empty()) lines.emplace_back();
  for (const excl_circ_type& c : exclr.circ)
    lines.push_back(vorx::write_i(c.j_c, 8) + vorx::write_i(c.i_c, 8) + vorx::write_i(c.radius, 8));
  lines.push_back(vorx::write_i(exclr.nrect, 8));
  if (exclr.rect.empty()) lines.emplace_back();
  for (const excl_rect_type& r : exclr.rect)
    lines.push_back(vorx::write_i(r.j_min, 8) + vorx::write_i(r.j_max, 8) + vorx::write_i(r.i_min, 8) +
                    vorx::write_i(r.i_max, 8));
  return lines;
}

void create_brk_fd_param_file() {
  say(" => Creating a parameter file for <brackenfold>");
  kit::WDialogLoad(fields::brackenfold::dialog);
  kit::WDialogSelect(fields::brackenfold::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modal);
  float p[8]{};
  // The eight parameters are fields that follow one another.
  static_assert(fields::brackenfold::max_noise == fields::brackenfold::cutoff_model + 7);
  for (int32_t k = 0; k < 8; ++k) kit::WDialogGetReal(fields::brackenfold::cutoff_model + k, p[k]);
  // Asked, like the fields above, before the unload; after any button but OK the values read are
  // dropped and no file is written.
  const int32_t exit_button = kit::WInfoDialog(kit::info_exit_button);
  kit::WDialogUnload(fields::brackenfold::dialog);
  if (exit_button != kit::button_ok) return;
  const std::string myfile = "brk_fld.par";
  const std::vector<std::string> lines = brk_fld_lines(p);
  const vorx::file_write_status st = vorx::write_whole_file(myfile, lines);
  // On failure the code goes to the console and the user is told, and the listing below, which
  // echoes the written lines, is skipped.
  if (!st.ok()) {
    say("create_brk_fd_param_file ioErr=" + std::to_string(st.code) + " " + myfile);
    tell_unwritten(st);
    return;
  }
  say(" => Writing in" + myfile);
  for (std::size_t k = 0; k < lines.size(); ++k) say(k == 0 ? " => " + lines[k] : lines[k]);
}

}  // namespace tessaryne
