// dialogs/job_file_dialogs.cpp: the new job-file dialogs.
#include "dialogs/job_file_dialogs.hpp"

#include <array>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>

#include "app/state/global_parameters.hpp"
#include "dialogs/laue_siml_gui_modl.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "kit/os.hpp"
#include "laue/simulation/laue_siml_modl.hpp"
#include "view/image_trt.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The "Yes" and "No" buttons of the six blocks, in flag order.
constexpr std::array<int32_t, 6> yes_buttons{1137, 1134, 1138, 1141, 1157, 1143};

bool selected(int32_t button) {
  int32_t position = 0;
  kit::WDialogGetRadioButton(button, position);
  return position == 1;
}

std::string get_text(int32_t field, std::size_t length) {
  std::string s;
  kit::WDialogGetString(field, s);
  return trimmed(s.substr(0, std::min(s.size(), length)));
}

void fill_job_fields(const char* suffix) {
  if (!cell_loaded) {
    kit::WDialogPutString(1125, "My_KXL_File.kxl");
    kit::WDialogPutString(1127, "  5.000   5.000   5.000    90.0  90.0  90.0");
    kit::WDialogPutString(1129, "P -1");
    kit::WDialogPutString(1133, "My_Instrm_File.inf");
  } else {
    kit::WDialogPutString(1125, trimmed(filecod) + suffix);
    kit::WDialogPutString(1127, trimmed(cell_text()));
    kit::WDialogPutString(1129, trimmed(spg.hm_symbol));
    kit::WDialogPutString(1133, trimmed(instrm_file));
  }
}

int32_t wait_button_or(const std::function<void(int32_t)>& on_change) {
  int32_t kind = 0;
  kit::win_message message;
  for (;;) {
    kit::WMessage(kind, message);
    if (kind == kit::msg_push_button) return message.value1;
    if (kind == kit::msg_expose) putpaint();
    if (kind == kit::msg_field_changed && on_change) on_change(message.value2);
  }
}

}  // namespace

std::string cell_text() {
  return vorx::fmt("(3f10.5,3f9.3)", {cell.lengths[0], cell.lengths[1], cell.lengths[2], cell.angles[0],
                                      cell.angles[1], cell.angles[2]});
}

void kxl_new() {
  std::string job = "My_Kxl.kxl";
  kit::WSelectFile("KXL files|*.kxl;*.KXL|", kit::select_save, job, "Save KXL-File");
  if (trimmed(job).empty()) return;
  kxl_file_cond.fill(0);
  const std::string cell_line = cell_text();
  std::string inf = "MyLaueInst.inf";
  kit::WSelectFile("INF files|*.inf;*.INF|", kit::select_save, inf, "Save INF-File");
  if (trimmed(inf).empty()) return;
  write_kxl_file(tessaryne::job(), trimmed(job), cell_line, trimmed(spg.hm_symbol), trimmed(inf), -1);
  vorx::unit_options opt;
  opt.action = vorx::unit_action::write;
  opt.status = vorx::unit_status::replace;
  int iostat = 0;
  const int32_t unit = vorx::open_free_unit(trimmed(inf), opt, iostat);
  if (unit < 0 || iostat != 0) {
    say(vorx::fmt("(a,i0,a,a)", {"kxl_new ioErr=", iostat, " ", trimmed(inf)}));
    return;
  }
  write_laue_instrm(lauediff, unit);
  vorx::close_unit(unit);
}

void create_kxl_file() {
  kit::WDialogLoad(118);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(118);
  fill_job_fields("_new.kxl");
  for (std::size_t k = 0; k < 6; ++k)
    if (kxl_file_cond[k] == 1) kit::WDialogPutRadioButton(yes_buttons[k]);
  // The saved peak-search parameters always come with the image list, and
  // the experimental peaks exclude both.
  const auto keep_rows_consistent = [](int32_t field) {
    switch (field) {
      case 1134:
        if (!selected(1138) && !selected(1141)) {
          kit::WDialogPutRadioButton(1138);
          kit::WDialogPutRadioButton(1160);
        }
        kit::WDialogPutRadioButton(1158);
        break;
      case 1138:
        kit::WDialogPutRadioButton(1134);
        kit::WDialogPutRadioButton(1160);
        kit::WDialogPutRadioButton(1158);
        break;
      case 1141:
        kit::WDialogPutRadioButton(1134);
        kit::WDialogPutRadioButton(1159);
        kit::WDialogPutRadioButton(1158);
        break;
      case 1157:
        kit::WDialogPutRadioButton(1161);
        kit::WDialogPutRadioButton(1159);
        kit::WDialogPutRadioButton(1160);
        break;
      default: break;
    }
  };
  const int32_t button = wait_button_or(keep_rows_consistent);
  if (button == kit::button_ok) {
    const std::string job = get_text(1125, 80), cell_line = get_text(1127, 80);
    const std::string symbol = get_text(1129, 20), inf = get_text(1133, 80);
    for (std::size_t k = 0; k < 6; ++k) kxl_file_cond[k] = selected(yes_buttons[k]) ? 1 : 0;
    if (orient_img_n == 0) orient_img_n = img_n;
    write_kxl_file(tessaryne::job(), job, cell_line, symbol, inf, orient_img_n);
  } else if (button == kit::button_cancel) {
    say(" => Writing KXL-file canceled!");
  }
  kit::WDialogHide();
  kit::WDialogUnload(118);
}

void create_kxl_ostrevane() {
  kit::WDialogLoad(147);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(147);
  std::string directory = trimmed(current_directory);
  fill_job_fields("_or.kxl");
  kxl_file_cond = {1, 1, 1, 0, 0, 1};
  int32_t button = 0;
  for (;;) {
    button = wait_button_or(nullptr);
    if (button != 1387) break;
    kit::WSelectDir(0, directory, "Select Directory of Images");
    kit::WDialogSelect(147);
    directory = trimmed(directory);
    if (!directory.empty() && directory.back() == '/') directory.pop_back();
    std::string pattern = "*.tif";
    int32_t count = 0;
    kit::IOsDirCount(directory, pattern, count);
    if (count == 0) {
      pattern = "*.hbin";
      kit::IOsDirCount(directory, pattern, count);
    }
    if (count == 0) say(" => There is no image in directory: " + directory);
    say(vorx::fmt("(a,i8)", {" => Maximum number of images: ", count}));
    say(" => Extension of image files: " + pattern);
    say(" => In directory: " + directory);
    ostrevane_images.clear();
    ostrevane_directory = directory;
    if (count > 0) {
      kit::WDialogPutString(1386, directory);
      std::vector<std::string> names;
      kit::IOsDirList(directory, pattern, names);
      image_directory = directory;
      say(" => Names of the image files:");
      for (std::size_t i = 0; i < names.size(); ++i) {
        ostrevane_images.push_back(directory + "/" + trimmed(names[i]));
        say(vorx::write_i(static_cast<int32_t>(i + 1), 8) + "    " + ostrevane_images.back());
      }
    } else {
      kit::WDialogPutString(1386, "");
    }
    if (!trimmed(kxl_directory).empty()) kit::IOsDirChange(trimmed(kxl_directory));
  }
  if (button == kit::button_ok) {
    const std::string cell_line = get_text(1127, 80), job = get_text(1125, 80);
    const std::string symbol = get_text(1129, 20), inf = get_text(1133, 80);
    const std::string code = get_text(1217, 40), dir = get_text(1386, 512);
    int32_t first = 0, last = 0;
    kit::WDialogGetInteger(1214, first);
    kit::WDialogGetInteger(1213, last);
    kxl_write_options options;
    options.adjust = true;
    if (dir.empty()) {
      options.nf = last;
      options.code_ext = code;
      write_kxl_file(tessaryne::job(), job, cell_line, symbol, inf, first, options);
    } else if (!ostrevane_images.empty() && dir == ostrevane_directory) {
      options.nf = static_cast<int32_t>(ostrevane_images.size());
      options.list_files = std::span<const std::string>(ostrevane_images);
      write_kxl_file(tessaryne::job(), job, cell_line, symbol, inf, 1, options);
    } else {
      // A directory typed by hand was never searched: there is no image
      // list to write, and a list from another directory must not be used.
      say(" => No images found in the directory: use Browse to list them");
    }
  } else if (button == kit::button_cancel) {
    say(" => Writing KXL-file canceled!");
  }
  kit::WDialogHide();
  kit::WDialogUnload(147);
}

}  // namespace tessaryne
