// view/image_files.cpp: the dummy and the calculated image, the image buffer
// file, and the small file operations of the main window: choosing the job
// and instrument files, saving the instrument, exporting an image area as a
// picture.
#include <algorithm>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "app/utilities.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "peaks/excluded_regions.hpp"
#include "peaks/image_treatment.hpp"
#include "view/main_window.hpp"
#include "view/opengl_primitives.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

using detail::say;

// Fills the image stack from a generated image or from a buffer file listing image names, and runs
// the file dialogs for job, instrument and picture export. The work passes through shared state:
// n_img, img_n, file_im and data2d describe the stack, and img_opn tells whether there is an image
// to show. Both ways of filling the stack set the count and names first, then call resize_arrs,
// and only then store counts and paint. Each dialog's result goes through chooser_ok before its
// file name is used.
std::string trimmed(std::string_view s) { return std::string(vorx::trim_right(s)); }

// Needs both a confirmed dialog and a name that is not blank. It asks for the exit state of the
// common dialog, so call it directly after WSelectFile, before another dialog can replace that
// state.
bool chooser_ok(const std::string& name) {
  return kit::WInfoDialog(kit::info_common_exit) == 1 && vorx::len_trim(name) > 0;
}

}  // namespace

// Makes a stack of one image, sized by the detector's np_v rows and np_h columns. Without calc it
// is a test pattern; with calc it holds the calculated counts.
void gen_dum_img(std::optional<cimage_i32> calc) {
  n_img = 1;
  img_n = 1;
  file_im.allocate(1, "Dummy_Image");
  bool ok = false;
  resize_arrs(ok);
  if (!ok) return;
  nrow = lauediff.np_v;
  ncol = lauediff.np_h;
  img_opn = true;
  img_spdl(1) = 0.0f;
  if (!calc) {
    say(" ===> A dummy (black) image has been generated!");
    std::span<int32_t> img = data2d.image(1);
    std::fill(img.begin(), img.end(), 20);
    // Indices start at 1, so a detector with a single row or column, where the half is 0, gets no
    // bright centre pixel. For 2000 by 1000 the pixel is (1000, 500).
    if (nrow / 2 >= 1 && ncol / 2 >= 1) data2d(nrow / 2, ncol / 2, 1) = 200;
    dummy_image = true;
    paint(img_n);
    return;
  }
  // A calculated image of another size than the detector's cannot be laid
  // over the stack's image.
  if (calc->nrow != nrow || calc->ncol != ncol || calc->data == nullptr) {
    say("=> Error in calculated image ");
    img_opn = false;
    putpaint();
    return;
  }
  say(" ===> A calculated image has been generated!");
  // One flat copy is enough because the check above has made the row and column counts equal; with
  // other dimensions the columns would shift against each other.
  std::copy(calc->data, calc->data + calc->size(), data2d.image(1).begin());
  dummy_image = false;
  kit::WindowSelect(kit::main_window);
  win_x_siz = kit::WInfoWindow(kit::info_window_width);
  win_y_siz = kit::WInfoWindow(kit::info_window_height);
  detail::whole_image_view();
  main_win();
  setup_ogl();
  opgl_arrays(ok);
  if (!ok) {
    img_opn = false;
    say("=> Error in calculated image ");
    return;
  }
  startworking("Resizing image Dummy_Image.");
  resizeloadedimage(1);
  startworking("Painting image Dummy_Image.");
  paint(1);
  stopworking();
  // The mask is built from the counts of plane 1, so it has to follow the copy; the last paint
  // then runs with the new mask in place.
  set_mask_excl(exclr, std::as_const(data2d).plane(1), mask_excl);
  if (img_opn) set_menus_state();
  paint(img_n);
}

// Cancelling the dialog or failing to open the list returns before the stack is touched. From the
// assignment of n_img onward the previous stack is being replaced.
void open_buffer_file() {
  using vorx::fmt;
  image_file.clear();
  kit::WSelectFile("Buffer Files|*.buf;*.BUF;*.Buf|", kit::select_must_exist, image_file, "Open Images Buffer File");
  if (!chooser_ok(image_file)) {
    say("=> Opening buffer file canceled!");
    return;
  }
  const std::string buffer = trimmed(image_file);
  int32_t n = 0;
  vorx::number_lines(buffer, n);
  vorx::unit_options opt;
  int iostat = 0;
  const int32_t unit = vorx::open_free_unit(buffer, opt, iostat);
  if (unit < 0 || iostat != 0) {
    say(fmt("(a,i0,a,a)", {"Open_Buffer_File : ioErr= ", iostat, " ", buffer}));
    return;
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(std::max(n, 0)));
  std::string line;
  // The line count bounds the loop and a failed read ends it early. Blank lines and names of files
  // that do not exist are skipped without a message, so n_img counts only the files found.
  for (int32_t k = 0; k < n && vorx::read_record(unit, line) == 0; ++k) {
    const std::string name = vorx::cut(line, 512);
    if (!name.empty() && vorx::file_exists(name)) names.push_back(name);
  }
  vorx::close_unit(unit);

  n_img = static_cast<int32_t>(names.size());
  file_im.allocate(n_img);
  hd.allocate(n_img, header_type{});
  n_hd = n_img;
  for (const std::string& name : names) say("=> " + name);
  bool ok = false;
  resize_arrs(ok);
  if (!ok) {
    say("=> Error allocating arrays for images: reading images from buffer file canceled!");
    return;
  }
  if (n_img == 0) {
    // Nothing to show: the front page instead of an image of the empty stack.
    img_n = 0;
    img_opn = false;
    putpaint();
    return;
  }
  job().image_folder.assign(static_cast<std::size_t>(n_img), std::string());
  for (int32_t i = 1; i <= n_img; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i - 1)];
    // read_laue_images is given no name or index, so image_file, file_im, the folder and img_n are
    // all set for image i before the call. For run1/a_01.tif, file_im gets a_01.tif.
    image_file = name;
    const std::size_t slash = name.rfind('/');
    // The name whole, its folder kept apart, as for every series opened.
    file_im(i) = slash == std::string::npos ? name : name.substr(slash + 1);
    job().image_folder[static_cast<std::size_t>(i - 1)] = vorx::whole_folder(name);
    img_n = i;
    read_laue_images(false);
  }
  // The loop leaves img_n at n_img, so the last image of the list is the one shown.
  paint(img_n);
  if (img_opn) set_menus_state();
  detail::tell_offsets(detail::offsets_beside_images(names));
}

// kxl_file is not cleared before the dialog, unlike the instrument name in open_inst, so an
// earlier job name can still be there after a cancel. Callers must go by ok, not by the name.
void open_kxl(bool& ok) {
  const std::string filter = "KXL files|*.kxl;*.KXL|";
  checkworkingdirectory();
  say("=> KXL_FILE= " + trimmed(kxl_file));
  kit::WSelectFile(filter, kit::select_must_exist, kxl_file, "Open KXL-File");
  ok = chooser_ok(kxl_file);
  // The recent files take the job once it has opened, not the choice.
  if (!ok) say("=> Opening KXL file canceled!");
}

void open_inst(bool& ok) {
  // Cleared first so that a name left from an earlier choice cannot satisfy chooser_ok.
  instrm_file.clear();
  kit::WSelectFile("INST files|*.ins;*.INS;*.inf;*.INF|", kit::select_must_exist, instrm_file, "open INST-File");
  ok = chooser_ok(instrm_file);
  if (!ok) say("=> Opening Instrument file canceled!");
}

void save_instrument_file() {
  std::string name = "MyLaueInst.inf";
  kit::WSelectFile("INF files|*.inf;*.INF|", kit::select_save, name, "Save INF-File");
  if (!chooser_ok(name)) return;
  vorx::whole_file_writer file(trimmed(name));
  if (file.is_open()) write_laue_instrm(lauediff, file.unit());
  // commit is called even when the file did not open, because its status is the one result that
  // both the log line and tell_unwritten report from.
  const vorx::file_write_status st = file.commit();
  if (!st.ok()) say(vorx::fmt("(a,i0,a,a)", {"Save_Instrument_File ioErr=", st.code, " ", trimmed(name)}));
  tell_unwritten(st);
}

void exporttofile(int32_t x_from, int32_t x_to, int32_t z_from, int32_t z_to, cimage_i32 image,
                  std::string_view file) {
  // The area is inclusive and counted from 1: columns 5..8 give a width of 4. An area that is
  // empty after clamping returns before any graphics state changes, with no file and no message.
  x_from = std::max(x_from, 1);
  z_from = std::max(z_from, 1);
  x_to = std::min(x_to, image.ncol);
  z_to = std::min(z_to, image.nrow);
  const int32_t w = x_to - x_from + 1, h = z_to - z_from + 1;
  if (w < 1 || h < 1 || image.empty()) return;
  kit::IGrColourModel(24);
  kit::IGrFillPattern(kit::fill_solid);
  kit::WBitmapDestroy(membmp);
  membmp = 0;
  kit::WBitmapCreate(membmp, w, h);
  kit::IGrSelect(kit::target_bitmap, membmp);
  kit::IGrUnits(xmin, ymin, xmax, ymax);
  kit::IGrPalette(0, kit::WRGB(242, 242, 242));

  const int32_t theme = setting(set_color_theme).int_value;
  const float lo = static_cast<float>(min_contrast), range = static_cast<float>(max_contrast) - lo;
  imgtmp.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  std::size_t k = 0;
  // Rows run from z_to down to z_from, so the highest row comes first in imgtmp. For columns 1..3
  // and rows 1..2, imgtmp[0] is image(2, 1) and imgtmp[3] is image(1, 1).
  for (int32_t z = z_to; z >= z_from; --z)
    for (int32_t x = x_from; x <= x_to; ++x) {
      const float v = static_cast<float>(image(z, x));
      // Equal limits leave only a step at the limit.
      const float t = range != 0.0f ? (v - lo) / range : (v >= lo ? 1.0f : 0.0f);
      int32_t r = 0, g = 0, b = 0;
      // With limits 100 and 300 a count of 200 gives 0.5; a count of 350 gives 1.25, which the
      // clamp brings to 1, the top colour of the theme.
      red_green_blue(std::clamp(t, 0.0f, 1.0f), r, g, b, theme);
      imgtmp[k++] = kit::WRGB(r, g, b);
    }
  // Moves the finished array into the bitmap. WBitmapSave takes its pixels from membmp, not from
  // imgtmp, so this must come before the save.
  kit::WBitmapGetData(membmp, imgtmp);
  if (theme == 1 || theme == 4) {
    kit::IGrColourN(kit::WRGB(111, 255, 255));
    kit::IGrPlotMode(kit::plot_normal);
  } else if (theme == 2 || theme == 5) {
    kit::IGrColourN(kit::WRGB(255, 111, 111));
    kit::IGrPlotMode(kit::plot_normal);
  } else if (theme == 3 || theme == 6) {
    kit::IGrColourN(kit::WRGB(255, 0, 0));
    kit::IGrPlotMode(kit::plot_normal);
  } else {
    kit::IGrColourN(kit::WRGB(255, 255, 255));
    kit::IGrPlotMode(kit::plot_xor);
  }
  // The bitmap is itself the target here: putting it onto itself would
  // change no pixel, so the picture goes to the file as built.
  kit::IGrPlotMode(kit::plot_normal);
  std::string why;
  kit::WBitmapSave(membmp, file, &why);
  kit::WBitmapDestroy(membmp);
  membmp = 0;
  main_win();
  if (!why.empty()) {
    // A reason that already begins with the file is shown as it is; any other is wrapped in a
    // sentence naming the file, so the name is not announced twice.
    const std::string text = why.starts_with("The file ") ? why : "The file " + std::string(file) + " was not written: " + why + ".";
    say("=> " + text);
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, text, "Error Message");
  }
}

}  // namespace tessaryne
