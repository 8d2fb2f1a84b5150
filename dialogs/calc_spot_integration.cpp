// dialogs/calc_spot_integration.cpp: integration from calculated spots.
#include "dialogs/calc_spot_integration.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "dialogs/kept_work.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "kit/opengl.hpp"
#include "kit/windows.hpp"
#include "laue/job/background_under_peaks.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/peak_search.hpp"
#include "view/main_window.hpp"
#include "view/opengl_primitives.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

// Both old maps are released before either new one is requested, so maps of the old and the new
// size are not held together. The two always get the same nrow by ncol shape.
void alloc_hkl_mask() {
  hkl_mask.release();
  tmp_hkl_mask.release();
  hkl_mask.allocate(nrow, ncol);
  tmp_hkl_mask.allocate(nrow, ncol);
}

// Marks each nonzero pixel of hkl_mask with two circles that bound the border zone: size 10 with
// border 3 gives radii 7 and 13. The inner radius must stay positive, so size 4 with border 4
// would give 0 and is drawn as 1.
void paint_circle(int32_t size, int32_t border) {
  float r1 = static_cast<float>(size - border);
  if (r1 <= 0.0f) r1 = 1.0f;
  const float r2 = static_cast<float>(size + border);
  putpaint();
  // The map may be smaller than the image size when the instrument changed
  // since the images were opened; only what it holds is drawn.
  const int32_t rows = std::min(nrow, hkl_mask.nrow()), cols = std::min(ncol, hkl_mask.ncol());
  // The map is indexed from 1 as (row, column), while oglcircle takes the column first, as the
  // horizontal coordinate, and the row second.
  for (int32_t j = 1; j <= cols; ++j)
    for (int32_t i = 1; i <= rows; ++i)
      if (hkl_mask(i, j) != 0) {
        oglcircle(static_cast<float>(j), static_cast<float>(i), r1, 12, false);
        oglcircle(static_cast<float>(j), static_cast<float>(i), r2, 24, false);
      }
  // One swap after the last circle brings the whole drawing up at once; swapping inside the loops
  // would show it half done.
  kit::WglSwapBuffers();
  kit::WFlushBuffer();
}

// Asks for the disk size and border, then marks the calculated spots and makes the background
// under them. On return ok is true only if the question and the dialog were both accepted, the
// image arrays matched and the background was made. A refusal at the first question leaves size
// and border untouched; after a cancelled dialog they hold the last values shown, so the caller
// must test ok before using them.
void integrate_f_calc_spots(bool& ok, int32_t& size, int32_t& border) {
  ok = false;
  kit::WMessageBox(kit::mb_ok_cancel, kit::icon_question, 1,
                   "Remember that positions of experimental spots will be overwritten with calculated positions",
                   "Question");
  if (kit::WInfoDialog(kit::info_common_exit) != kit::answer_first) return;
  size = cut_circl_siz_old;
  border = edg_circl_cut_old;
  // Stays true for as long as paint_circle may be called from the dialog, since paint_circle swaps
  // the buffers itself.
  iwillswap = true;
  paint_circle(size, border);

  kit::WDialogLoad(fields::cutting_area::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(fields::cutting_area::dialog);
  kit::WDialogPutTrackbar(fields::cutting_area::size_bar, size);
  kit::WDialogPutTrackbar(fields::cutting_area::border_bar, border);
  kit::WDialogPutInteger(fields::cutting_area::size, size);
  kit::WDialogPutInteger(fields::cutting_area::border, border);
  int32_t kind = 0;
  kit::win_message message;
  kit::dialog_loop loop;
  // Every message, not only the track bars' own, reads the bars back; a
  // number typed into a field (inside the bar's range: the kit refuses
  // another, with a note) moves its bar.
  loop.message = [&](int32_t kind, const kit::win_message& m) {
    // The bars are read first and a typed number then replaces its own bar's value. With the size
    // bar at 10 and 14 typed, new_size becomes 14, and the write-back below moves the bar to 14.
    int32_t new_size = 0, new_border = 0;
    kit::WDialogGetTrackbar(fields::cutting_area::size_bar, new_size);
    kit::WDialogGetTrackbar(fields::cutting_area::border_bar, new_border);
    if (kind == kit::msg_field_changed && m.value1 == fields::cutting_area::size)
      kit::WDialogGetInteger(fields::cutting_area::size, new_size);
    if (kind == kit::msg_field_changed && m.value1 == fields::cutting_area::border)
      kit::WDialogGetInteger(fields::cutting_area::border, new_border);
    // A button leaves before size and border are assigned, so the accepted values are those
    // settled by the last message that was not a button.
    if (kind == kit::msg_push_button) return true;
    // The limit is worked out again on every message because it depends on the size: making the
    // circle smaller can reduce a border that was allowed before.
    const int32_t held = limited_border(new_size, new_border);
    // The comparison uses the limited border, not the requested one, so a request cut back to the
    // present value causes no repaint. An expose message repaints even when nothing changed.
    if (new_size != size || held != border) {
      size = new_size;
      border = held;
      paint_circle(size, border);
    } else if (kind == kit::msg_expose) {
      paint_circle(size, border);
    }
    // Writing both values to bar and field keeps the two controls in step, and replaces a border
    // that was too large with the one in use.
    kit::WDialogPutTrackbar(fields::cutting_area::size_bar, size);
    kit::WDialogPutTrackbar(fields::cutting_area::border_bar, border);
    kit::WDialogPutInteger(fields::cutting_area::size, size);
    kit::WDialogPutInteger(fields::cutting_area::border, border);
    if (held != new_border)
      kit::WDialogPutNote(fields::cutting_area::border, "A border of " + std::to_string(new_border) +
                                                            " is more than half the circle: " + std::to_string(held) +
                                                            " is used");
    return false;
  };
  kit::run_dialog_loop(loop, kind, message);
  // Only button 1 keeps the values for the next opening. They stay kept even if the marking or the
  // background fails further down.
  if (message.value1 == 1) {
    cut_circl_siz_old = size;
    edg_circl_cut_old = border;
    ok = true;
  }
  // The dialog is unloaded and iwillswap cleared before ok is tested, so accepting and cancelling
  // both pass through this clean-up.
  kit::WDialogHide();
  kit::WDialogUnload(fields::cutting_area::dialog);
  iwillswap = false;
  if (!ok) return;

  std::puts("  Integrate from calc spots");
  std::puts("  Remember that positions of experimental spots");
  std::puts("  will be overwritten with calculated positions");
  std::puts("  treating mask");
  // The image number counts from 1 and must lie inside all four containers, as each is indexed
  // with it below. With three images loaded, 0 and 4 are both refused.
  const bool stack = img_n >= 1 && img_n <= data2d.nimg() && img_n <= mask2d.nimg() && img_n <= vref_list.size() &&
                     img_n <= vref_list_set.size() && nrow == data2d.nrow() && ncol == data2d.ncol();
  if (stack) {
    // The spots shown are the ones integrated: they become the image's
    // visible reflections, and their map, built as the display builds its
    // own, places the disks.
    vref_list(img_n) = ref_lst;
    vref_list_set(img_n) = true;
    set_mask_hkl(job(), instrument_in_force(job(), img_n), vref_list(img_n));
    mask_trt_f_calculated_pos(job(), xmin, ymin, xmax, ymax, data2d.plane(img_n), size, mask2d.plane(img_n));
    std::puts("  Cutting the peaks");
    // The background comes after the disks are marked in the mask. If it fails, the image's
    // reflection list has already been replaced and stays so; ok alone tells the caller to stop.
    if (!make_background(job(), img_n, xmin, ymin, xmax, ymax, border, background_margin_default,
                         *work_for(nrow, ncol).under)) {
      // An integration over no background, or an older one, would be wrong.
      ok = false;
      std::puts("  The background under the spots could not be made");
      kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                       "The background under the calculated spots could not be made (not enough memory): "
                       "nothing is integrated.",
                       "Integrated Intensities");
    }
  } else {
    // The calculated spots no longer match the image arrays (or there is no
    // image): nothing is marked rather than writing past them, and nothing
    // is integrated over the marks and background of before.
    ok = false;
    std::puts("  No image matching the calculated spots: mask and background not changed");
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                     "The calculated spots do not match the image shown: nothing is marked or integrated.",
                     "Integrated Intensities");
  }
  // Printed whether or not the marking succeeded; i5 right-justifies the number in five columns,
  // so 12 is preceded by three blanks.
  std::printf("%s\n", vorx::fmt("(a,i5)", {"  siz_circl_cut =", size}).c_str());
  std::printf("%s\n", vorx::fmt("(a,i5)", {"  edg_circl_cut =", border}).c_str());
  std::fflush(stdout);
}

namespace {

// Turns a relative name into a full path for the messages. The error_code overload reports failure
// without a filesystem exception, and the name is then shown as given.
std::string shown_path(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path where = std::filesystem::absolute(file, ec);
  return ec ? file : where.string();
}

// How many spots were flagged, and why.
std::string flagged_counts(const spot_integration_result& r) {
  // With 120 spots, 112 good, 5 saturated and 3 overlapping, the text reads "120 spots integrated,
  // 112 of them good; 8 flagged: 5 saturated, 3 overlapping another spot". Causes with a zero
  // count are left out.
  const int32_t flagged = r.spots - r.good;
  std::string text = std::to_string(r.spots) + (r.spots == 1 ? " spot" : " spots") + " integrated, " +
                     std::to_string(r.good) + " of them good";
  if (flagged > 0) {
    text += "; " + std::to_string(flagged) + " flagged:";
    const std::pair<int32_t, const char*> counts[] = {{r.saturated, " saturated"},
                                                       {r.edge, " at the image's edge"},
                                                       {r.overlap, " overlapping another spot"},
                                                       {r.excluded, " on excluded pixels"},
                                                       {r.no_background, " without a background"}};
    bool first = true;
    for (const auto& [k, what] : counts)
      if (k > 0) {
        text += (first ? " " : ", ") + std::to_string(k) + what;
        first = false;
      }
  }
  // Reflections off the image are not part of the flagged difference above, so they get a line of
  // their own.
  if (r.off_image > 0)
    text += "\r" + std::to_string(r.off_image) + (r.off_image == 1 ? " reflection lies" : " reflections lie") +
            " off the image";
  return text;
}

}  // namespace

// Runs the integration and reports one outcome. The tests go from the earliest failure to the
// latest, each returning, so a later message can rely on the earlier steps: the path of the
// intensity file is announced only once r.written is known to be true.
void integrate_calculated_spots(int32_t size, int32_t border) {
  const spot_integration_result r =
      integrate_circular_boundary(job(), size, border, work_for(nrow, ncol).integrating.get());
  if (!r.ran) {
    const std::string why = r.outcome.message.empty() ? std::string("No image to integrate") : r.outcome.message;
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, why + ". Nothing was written.", "Integrated Intensities");
    return;
  }
  if (r.outcome.status == stage_status::failed) {
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                     r.outcome.message + ".\r" + flagged_counts(r) + "\rThe file " + r.file +
                         " was not written; the intensities are kept in memory only.",
                     "Integrated Intensities");
    return;
  }
  if (!r.written) {
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                     r.list_status.message() + "\rThe intensities are kept in memory only.", "Integrated Intensities");
    return;
  }
  // Off-image reflections are added here, unlike in flagged_counts: 50 spots, all good, with 2 off
  // the image give 2, and the message then points to the list instead of saying that no spot was
  // flagged.
  const int32_t flagged = r.spots - r.good + r.off_image;
  std::string text = "The file " + shown_path(r.file) + " has been written\r" + flagged_counts(r);
  // The intensities are already on disk at this point, so the text still opens with their file and
  // only the loss of the flag list is added.
  if (!r.flags_written) {
    text += "\r" + r.flags_status.message() + "\rWhich spots were flagged is not kept.";
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, text, "Integrated Intensities");
    return;
  }
  text += flagged > 0 ? "\rThe flagged spots, and their causes, are listed in " + shown_path(r.flags_file) + "."
                      : "\rNo spot was flagged.";
  kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, text, "Integrated Intensities");
}

}  // namespace tessaryne
