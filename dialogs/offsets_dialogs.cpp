// dialogs/offsets_dialogs.cpp: the offsets display and the re-indexing
// dialog.
#include "dialogs/offsets_dialogs.hpp"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "dialogs/indexing_commands.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

// Removes trailing blanks only; leading ones stay.
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

// " " then, for each item, its value(sigma) piece after `gap` blanks.
std::string value_sigma_line(std::initializer_list<std::pair<float, float>> items, std::string_view gap = "  ") {
  std::string line = " ";
  // Each round trims the line before appending, so padding never adds to the gap. The initial
  // blank is trimmed away too, and the first piece therefore stands directly after one gap.
  for (const auto& [value, sigma] : items) {
    std::string piece;
    vorx::setnum_std(value, sigma, piece);
    line = trimmed(line) + std::string(gap) + trimmed(vorx::cut(piece, 60));
  }
  return vorx::cut(line, 132);
}

// Series 0 holds the x coefficients and 1 the z coefficients, as show_offsets uses them. The count
// is limited to max_cheb_coeff so that a larger ncoeff cannot index past the terms provided for.
std::string cheb_line(int series) {
  std::string line = " ";
  const int32_t n = std::min(ncoeff, max_cheb_coeff);
  for (int32_t k = 0; k < n; ++k) {
    std::string piece;
    vorx::setnum_std(cheb[series][k], sigma_cheb[series][k], piece);
    line = trimmed(line) + "  " + trimmed(piece);
  }
  return vorx::cut(line, 132);
}

// Rows of a peak file less its fixed lines; a missing or truncated file
// counts none rather than a negative number.
int32_t peak_rows(const std::string& file, int32_t fixed_lines) {
  // With 3 fixed lines, a file of 40 lines gives 37 rows, and one of a single line gives 0 instead
  // of -2.
  int32_t n = 0;
  vorx::number_lines(file, n);
  return std::max(0, n - fixed_lines);
}

}  // namespace

// Pairs each refined value in off_set with the same member of sigma_off_set and only displays
// them; neither is changed. The call returns once the loop has ended and the dialog is unloaded.
void show_offsets() {
  kit::WDialogLoad(fields::offsets::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(fields::offsets::dialog);
  const instrument_offsets_type& v = off_set;
  const instrument_offsets_type& s = sigma_off_set;
  kit::WDialogPutString(fields::offsets::cell, value_sigma_line({{v.cell[0], s.cell[0]},
                                                                 {v.cell[1], s.cell[1]},
                                                                 {v.cell[2], s.cell[2]},
                                                                 {v.cell_angles[0], s.cell_angles[0]},
                                                                 {v.cell_angles[1], s.cell_angles[1]},
                                                                 {v.cell_angles[2], s.cell_angles[2]}}));
  kit::WDialogPutString(
      fields::offsets::orientation,
      value_sigma_line({{v.orient[0], s.orient[0]}, {v.orient[1], s.orient[1]}, {v.orient[2], s.orient[2]}}));
  kit::WDialogPutString(fields::offsets::distance, value_sigma_line({{v.dist, s.dist}}));
  kit::WDialogPutString(fields::offsets::spindle, value_sigma_line({{v.spindle, s.spindle}}));
  kit::WDialogPutString(fields::offsets::tilts,
                        value_sigma_line({{v.tilt_x, s.tilt_x}, {v.tilt_y, s.tilt_y}, {v.tilt_z, s.tilt_z}}));
  kit::WDialogPutString(fields::offsets::origin_vector,
                        value_sigma_line({{v.rod_x, s.rod_x}, {v.rod_y, s.rod_y}, {v.rod_z, s.rod_z}}));
  kit::WDialogPutString(fields::offsets::gamma_nu, value_sigma_line({{v.gamma_c, s.gamma_c}, {v.nu_c, s.nu_c}}));
  kit::WDialogPutString(fields::offsets::origin_pixels, value_sigma_line({{v.orig_x, s.orig_x}, {v.orig_z, s.orig_z}}));
  kit::WDialogPutString(fields::offsets::chebyshev_x, cheb_line(0));
  kit::WDialogPutString(fields::offsets::chebyshev_z, cheb_line(1));
  // The MOSFLM terms are spaced to sit under their column headings.
  std::string mosflm = value_sigma_line({{v.m_tilt, s.m_tilt}});
  // The first term is already in the line, so these three follow it, each after 13 blanks.
  // Changing that number moves the values away from their headings.
  for (const auto& [value, sigma] : {std::pair{v.m_twist, s.m_twist}, {v.m_bulge, s.m_bulge}, {v.m_cross, s.m_cross}}) {
    std::string piece;
    vorx::setnum_std(value, sigma, piece);
    mosflm = trimmed(mosflm) + std::string(13, ' ') + trimmed(piece);
  }
  kit::WDialogPutString(fields::offsets::mosflm, vorx::cut(mosflm, 132));

  kit::dialog_loop loop;
  loop.expose = putpaint;
  // Returning true ends the loop, and only the OK button does so.
  loop.push_button = [](const kit::win_message& m) { return m.value1 == kit::button_ok; };
  kit::run_dialog_loop(loop);
  kit::WDialogHide();
  kit::WDialogUnload(fields::offsets::dialog);
}

// Shows how many peaks of the current image are indexed and unindexed, and lets the user repeat
// the indexing with other tolerances before closing.
void reindex_observed_reflections() {
  kit::WDialogLoad(fields::reindex::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(fields::reindex::dialog);
  kit::WDialogPutReal(fields::reindex::tolerance, TOL);
  // The image number is checked against 1..size before file_im is asked for it; outside that range
  // the name is empty.
  const std::string name = img_n >= 1 && img_n <= file_im.size() ? file_im(img_n) : std::string();
  // The names whole: cut to a field's width, a long folder's files were
  // counted as missing.
  const std::string fileind = indexed_peaks_file_name(name);
  const std::string fileund = unindexed_peaks_file_name(name);
  // Counts the rows anew at every call, so the figures follow the files. The indexed file has 3
  // fixed lines and the unindexed one 2; if either layout changes, its number here must change
  // too. The file names are captured by reference and stay alive until the loop has finished.
  const auto show_counts = [&] {
    kit::WDialogPutString(fields::reindex::indexed, vorx::write_i(peak_rows(fileind, 3), 5));
    kit::WDialogPutString(fields::reindex::unindexed, vorx::write_i(peak_rows(fileund, 2), 5));
  };
  show_counts();

  kit::dialog_loop loop;
  loop.expose = putpaint;
  loop.push_button = [&](const kit::win_message& message) {
    // Cancel closes as Close does: a button that did nothing would leave the
    // user no way out but Close.
    if (message.value1 == kit::button_ok || message.value1 == kit::button_cancel) return true;
    if (message.value1 == fields::reindex::apply) {
      // The field holds a tolerance the indexing can use: the kit refuses
      // another, with a note, and keeps the last.
      kit::WDialogGetReal(fields::reindex::tolerance, TOL);
      kit::WDialogPutReal(fields::reindex::tolerance, TOL);
      // Indexing runs before the counts are refreshed; the other way round the dialog would show
      // the figures of the previous run.
      output_indexed_reflections(TOL);
      show_counts();
    }
    // Keeps the dialog open after Apply, so that another tolerance can be tried.
    return false;
  };
  kit::run_dialog_loop(loop);
  kit::WDialogHide();
  kit::WDialogUnload(fields::reindex::dialog);
}

}  // namespace tessaryne
