// dialogs/orientation_dialogs.cpp: the automatic orientation searches.
#include "dialogs/orientation_dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "app/dialogs_refresh.hpp"
#include "app/progress_window.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "dialogs/indexing_commands.hpp"
#include "dialogs/orient_window.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// Runs three automatic searches for the crystal orientation of the image shown: by angles between
// spots, by turning about a marked nodal spot, and by scanning ranges of rotation angles. Each
// entry point gets its conditions from a dialog, copies them to global state before unloading it,
// runs the search under a progress window and then puts the result to the user. The angle search
// offers a ranked list of solutions, while the two mask searches share one routine that weighs the
// result against the orientation shown. An accepted result goes first through update_orientation
// and then through keep_and_tell, which saves it, indexes the peaks and redraws. Cancelling or
// refusing returns before that step. The routines share the image number, the mask and the count
// data, with image numbers starting at 1.
void say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

// Both volumes must be allocated as well as the number being in range, because the callers go on
// to take the mask plane, and the angle search the count plane, of img_n without a further test.
bool current_image() { return img_n >= 1 && img_n <= n_img && mask2d.allocated() && data2d.allocated(); }

void not_enough_peaks() {
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, "Not enough peaks", "Impossible to orient");
}

// Reads kit messages until a push button; an expose repaints the main window.
int32_t wait_for_button() { return kit::wait_for_button(putpaint); }

// The progress window of a search, shown while it lives; the main window
// keeps repainting under it.
class search_window {
 public:
  // The repaint callback is set before the window is shown, so the main window can be redrawn from
  // the first progress step on.
  explicit search_window(const char* what) {
    pw_.main_text = what;
    pw_.sub_text = "Initializing";
    pw_.repaint = putpaint;
    pw_.progressshow();
  }
  // Hiding comes before the repaint, so that the area the progress window covered is drawn again.
  // Since this runs at the end of the scope, it also happens when a search leaves by an exception.
  ~search_window() {
    pw_.progresshide();
    putpaint();
  }
  // Copying is forbidden because every copy would hide the progress window and repaint again when
  // it dies.
  search_window(const search_window&) = delete;
  search_window& operator=(const search_window&) = delete;
  // The pointer belongs to this object and is good only while it lives, so it may be handed to a
  // search running inside the same scope but not kept after it.
  progress_reporter* get() { return &pw_; }

 private:
  progresswindow pw_;
};

// Each row is ten blanks and three numbers of width 12 with 5 decimals, 46 characters in all. The
// last row has no line end, since say adds one through puts.
std::string matrix_rows(const vorx::mat3f& m) {
  std::string out;
  for (int i = 0; i < 3; ++i)
    out += std::string(10, ' ') + vorx::write_f(m(i, 0), 12, 5) + vorx::write_f(m(i, 1), 12, 5) +
           vorx::write_f(m(i, 2), 12, 5) + (i < 2 ? "\n" : "");
  return out;
}

// Shown when the nodal search gives no result and marked_spot finds no mark on the image at that
// moment. The earlier test in orient_nodals_dialog has its own, longer text.
constexpr const char* no_nodal_spot =
    "No nodal spot is marked on the image: turn on \"Mouse Clicking (On/Off)\", click the spot of a low-index "
    "row, then run \"Stepwise rotating around nodals\" again.";

// A spot of the image shown marked by the user.
bool marked_spot() {
  if (!current_image()) return false;
  const cmask_i8 plane = std::as_const(mask2d).plane(img_n);
  return std::find(plane.data, plane.data + plane.size(), mask_selected) != plane.data + plane.size();
}

// An empty reason is replaced by a general sentence, so a caller can pass a search message through
// without testing it first.
void nothing_found(std::string_view why) {
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                   why.empty() ? std::string("No orientation was found: the current orientation is kept.")
                               : std::string(why),
                   "Impossible to orient");
}

std::string angles_text(const vorx::vec3f& a) {
  return vorx::write_f(a[0], 10, 4) + vorx::write_f(a[1], 10, 4) + vorx::write_f(a[2], 10, 4);
}

// The orientation kept: the image's saved orientation, its peaks indexed,
// the orienting window showing it; the window says what was applied and
// what the indexing gave.
void keep_and_tell(const std::string& applied) {
  // The new orientation must already be in force here, as both callers see to with
  // update_orientation: the matrix logged, the orientation saved and the one drawn are all read
  // from the current state, not from an argument.
  say(" =>  Rotation-matrix: ");
  say("");
  say(matrix_rows(current_rot));
  // The count returned can be negative when no peak file was written. It is passed on unchanged,
  // because indexing_text turns a negative count into the reason.
  const int32_t indexed = save_orient();
  show_current_orientation();
  kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, applied + "\r" + indexing_text(indexed),
                   "Automatic Orientation");
}

// An orientation found this close to the one shown is that one refined:
// nothing to ask.
constexpr float same_as_shown_deg = 0.5f;

std::string score_text(const mask_overlap_score& s) {
  return std::string(vorx::trim_both(vorx::write_f(s.score, 9, 3))) + " (" + std::to_string(s.on_peaks) + " of " +
         std::to_string(s.calculated) + " calculated bins on peaks)";
}

// How sure a mask search is, as the angle search says it: the peaks of the
// mask its first orientation indexes, the runner-up's, the RMS, what chance
// indexes.
std::string mask_support_text(const mask_orientation_result& r) {
  // The optional parts appear only when their counts are above zero. With 12 indexed of 40 peaks
  // and 15 left out, the text starts "12 of the 40 peaks of the mask indexed (the strongest; 15
  // weaker ones left out), RMS".
  return std::to_string(r.indexed) + " of the " + std::to_string(r.peaks) + " peaks of the mask indexed" +
         (r.left_out > 0 ? " (the strongest; " + std::to_string(r.left_out) + " weaker ones left out)" : std::string()) +
         ", RMS " +
         std::string(vorx::trim_both(vorx::write_f(r.rms, 10, 4))) + " mm; " +
         (r.runner_up > 0 ? "the next orientation indexes " + std::to_string(r.runner_up)
                          : std::string("no other orientation")) +
         "; chance indexes about " + std::string(vorx::trim_both(vorx::write_f(r.chance, 10, 1))) + "; last step " +
         std::string(vorx::trim_both(vorx::write_f(r.final_step, 10, 3))) + " degree, " + std::to_string(r.tried) +
         " orientations tried";
}

// U angles of a mask search (at the goniometer zero) made the current
// orientation on the image shown, kept and its peaks indexed; the window
// says what was applied.
void apply_u_angles(const u_angles& found, const std::string& applied) {
  ANG_IN = found.deg;
  main_win_foc = 0;
  orientation_update u;
  // The angles found hold at the goniometer zero, so the setting of the image shown goes with
  // them: it is what relates them to the crystal as it stands on this image.
  u.setting = setting_in_force(job(), img_n);
  u.u_angles = found;
  update_orientation(job(), u);
  keep_and_tell(applied);
}

// What a mask search found becomes the current orientation when it is
// clearly supported, unless the pattern shown (the orienting window's
// angles, typed or kept) is another orientation that overlaps the peaks at
// least as well and the user keeps it. The window shows how sure the
// search is and both overlap scores; a search that found nothing clearly
// supported says why and what to change, and changes nothing.
void apply_mask_result(const mask_orientation_result& r, int32_t resolution) {
  // A stopped search is dealt with before anything else in the result is read, and is only logged:
  // the user ended it, so no message box follows.
  if (r.stopped) {
    say(" =>" + std::string(orient_search_stopped));
    return;
  }
  const u_angles found{r.u_angles};
  // Three outcomes lie in this branch. With no peak indexed there is nothing to offer and the
  // reason is shown. With some indexed, the best orientation is offered with the second button,
  // No, as the default. Only an explicit Yes applies it, and the final text then repeats the
  // warning.
  if (!r.found) {
    say(" => Problem: " + std::string(vorx::trim_right(r.message)));
    const std::string why(vorx::trim_both(r.message));
    const std::string text = (r.peaks > 0 ? mask_support_text(r) + ".\r" : std::string()) + why;
    if (r.indexed == 0) return nothing_found(text + (why.empty() ? "" : ".\rThe current orientation is kept."));
    // The best the search warns about is the user's to apply, never the
    // default.
    kit::WMessageBox(kit::mb_yes_no, kit::icon_exclamation, 2,
                     text + ".\rThe current orientation is kept. Apply the best orientation found (U angles at the"
                            " goniometer zero:" + angles_text(found.deg) + ") all the same?",
                     "Impossible to orient");
    if (kit::WInfoDialog(kit::info_common_exit) != kit::answer_first) return;
    say(" => The best orientation found is applied at the user's word: " + angles_text(found.deg));
    return apply_u_angles(found, "The best orientation found (U angles at the goniometer zero:" +
                                     angles_text(found.deg) + ") is now the current orientation, although the search"
                                     " warned: " + why + ".");
  }
  say(" => Here is the result: " + angles_text(found.deg));
  ANG_IN = found.deg;
  // The orientation shown is read and scored before anything is applied, since apply_u_angles
  // would replace it. Both scores must come from the same mask resolution to be comparable, which
  // is why the caller passes the one the search ended with.
  const u_angles shown = shown_u_angles();
  const mask_overlap_score now = overlap_score_current(shown, resolution);
  // The search scored its result at the resolution it wrote back.
  const mask_overlap_score& score = r.overlap;
  const std::string text = "Orientation found (U angles at the goniometer zero):" + angles_text(found.deg) + "\r" +
                           mask_support_text(r) + "\r" +
                           (r.widened.empty() ? std::string() : std::string(vorx::trim_both(r.widened)) + "\r") +
                           (r.note.empty() ? std::string() : std::string(vorx::trim_both(r.note)) + "\r") +
                           "Overlap score of the peaks: found " + score_text(score) + ", shown " + score_text(now) +
                           "\r";
  // The question needs all three conditions: an orientation worth keeping, a score at least equal
  // to the new one, and a real difference between the two. With scores of 0.8 shown and 0.7 found,
  // 3 degrees apart, the user is asked; at 0.3 degree apart the result is applied at once. A tie
  // counts in favour of the orientation shown.
  if ((orient_known || slid_diag) && now.score >= score.score && misorientation_of(shown, found) > same_as_shown_deg) {
    kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 2,
                     text + "The orientation shown overlaps the peaks as well or better. Replace it?",
                     "Automatic Orientation");
    // Any answer other than Yes, closing the box included, keeps the orientation shown.
    if (kit::WInfoDialog(kit::info_common_exit) != kit::answer_first) {
      say(" => The orientation shown is kept");
      return;
    }
  }
  apply_u_angles(found, text + "It is now the current orientation.");
}

// Fills the fields of the dialog currently selected, so the dialog must be loaded first. The count
// n travels apart from the record because it is worked out anew for each image. A field added here
// needs its counterpart in get_conditions.
void put_conditions(const indexing_conditions_type& c, int32_t n) {
  kit::WDialogPutInteger(fields::orient_compare::max_solutions, c.nmax_sol);
  kit::WDialogPutInteger(fields::orient_compare::orienting_reflections, c.norient);
  kit::WDialogPutInteger(fields::orient_compare::indexing_reflections, n);
  kit::WDialogPutInteger(fields::orient_compare::max_index, c.maxind);
  kit::WDialogPutInteger(fields::orient_compare::exhaustive, c.exhaust);
  kit::WDialogPutReal(fields::orient_compare::angle_tolerance, c.angtol);
  kit::WDialogPutReal(fields::orient_compare::distance_tolerance, c.dmmtol);
  kit::WDialogPutReal(fields::orient_compare::min_angle, c.ang_min);
  kit::WDialogPutReal(fields::orient_compare::max_angle, c.ang_max);
  kit::WDialogPutCheckBox(fields::orient_compare::coprime_only, c.coprime ? kit::checked : kit::unchecked);
  // The box says "relaxed" while the record holds "strict", so the value is inverted here and
  // inverted back in get_conditions.
  kit::WDialogPutCheckBox(fields::orient_compare::relaxed, c.strict ? kit::unchecked : kit::checked);
}

void get_conditions(indexing_conditions_type& c, int32_t& n) {
  kit::WDialogGetInteger(fields::orient_compare::max_solutions, c.nmax_sol);
  kit::WDialogGetInteger(fields::orient_compare::orienting_reflections, c.norient);
  kit::WDialogGetInteger(fields::orient_compare::indexing_reflections, n);
  kit::WDialogGetInteger(fields::orient_compare::max_index, c.maxind);
  kit::WDialogGetInteger(fields::orient_compare::exhaustive, c.exhaust);
  kit::WDialogGetReal(fields::orient_compare::angle_tolerance, c.angtol);
  kit::WDialogGetReal(fields::orient_compare::distance_tolerance, c.dmmtol);
  kit::WDialogGetReal(fields::orient_compare::min_angle, c.ang_min);
  kit::WDialogGetReal(fields::orient_compare::max_angle, c.ang_max);
  // One variable serves both check boxes, so each box has to be turned into its flag before the
  // next one is read.
  int32_t box = 0;
  kit::WDialogGetCheckBox(fields::orient_compare::coprime_only, box);
  c.coprime = box == kit::checked;
  kit::WDialogGetCheckBox(fields::orient_compare::relaxed, box);
  c.strict = box != kit::checked;
}

// Copies one mask peak into a spot of the list, where the ideal detector
// would have it: the search compares its direction with those of the
// crystal's rows.
void put_spot(const laue_diffractometer_type& ldiff, const detector_distortion& distortion, const found_peak& p,
              laue_ref_type& spot) {
  // The spot is reset first, so nothing from an earlier search survives in a reused list entry;
  // the intensity is therefore set after the reset. In found_peak x is the mask column and z the
  // row.
  spot = laue_ref_type{};
  ideal_spot_at_pixel(ldiff, distortion, static_cast<float>(p.x), static_cast<float>(p.z), spot);
  spot.int_obs = p.intensity;
}

}  // namespace

// The list is taken by value because it is reordered and cut. The result is in falling intensity,
// and take may exceed the number of peaks: it is lowered to what there is.
std::vector<found_peak> brightest_found_peaks(std::vector<found_peak> found, std::size_t take) {
  const std::size_t n = found.size();
  take = std::min(take, n);
  // An exchange sort that stops once the first take places are settled. For intensities 5, 9, 7
  // and take 2, the first pass gives 9, 5, 7 and the second 9, 7, 5, of which 9, 7 remain. Equal
  // intensities are not exchanged with each other, but a swap with a brighter peak can still
  // change their order.
  for (std::size_t p = 0; p < take && p + 1 < n; ++p)
    for (std::size_t q = p + 1; q < n; ++q)
      if (found[q].intensity > found[p].intensity) std::swap(found[p], found[q]);
  found.resize(take);
  return found;
}

// Marked spots come first in the list, whatever their intensity, and the brightest found peaks
// fill the remaining places. With n 30, 4 marked and 60 found, the list holds the 4 and then the
// 26 brightest. The counts are read at the mask's own indices, so they must cover the same rows
// and columns.
void build_orienting_spots(const laue_diffractometer_type& ldiff, const detector_distortion& distortion, cmask_i8 mask,
                           cimage_i32 counts, int32_t n, laue_ref_list_type& spots) {
  std::vector<found_peak> marked, found;
  for (int32_t i = 1; i <= mask.nrow; ++i)
    for (int32_t j = 1; j <= mask.ncol; ++j) {
      const int8_t v = mask(i, j);
      // The column goes in as x and the row as z, which is the reverse of the index order used on
      // the mask.
      if (v == mask_selected) marked.push_back({j, i, static_cast<float>(counts(i, j))});
      if (v == mask_peak) found.push_back({j, i, static_cast<float>(counts(i, j))});
    }
  // At most n entries, and never more than the mask holds.
  const std::size_t total = static_cast<std::size_t>(std::max(n, 0));
  // Beyond the limit, marked spots are kept in scan order, row by row, not by brightness. This cut
  // also keeps total - marked.size() in the next step from wrapping round, as both are unsigned.
  if (marked.size() > total) marked.resize(total);
  const std::vector<found_peak> brightest = brightest_found_peaks(std::move(found), total - marked.size());
  const auto count = static_cast<int32_t>(marked.size() + brightest.size());
  allocate_laue_ref_list(spots, count);
  spots.count = count;
  int32_t k = 1;
  for (const found_peak& p : marked) put_spot(ldiff, distortion, p, spots.reflection(k++));
  for (const found_peak& p : brightest) put_spot(ldiff, distortion, p, spots.reflection(k++));
}

std::string solutions_text(const orient_solution_list& solutions, int32_t spots) {
  std::string text = "Solutions found: " + std::to_string(solutions.nsol) + ", best supported first";
  for (int32_t l = 1; l <= solutions.nsol && l <= static_cast<int32_t>(solutions.order.size()); ++l) {
    // The ranking holds solution numbers that start at 1. An order of 3, 1, 2 lists #3 first, and
    // the number printed is the solution's own, the one choose_solution returns, not its rank.
    const int32_t k = solutions.order[static_cast<std::size_t>(l - 1)];
    const orient_solution_type& sol = solutions.solution(k);
    text += "\r  #" + std::to_string(k) + ": " + std::to_string(sol.nindexed) + " of " + std::to_string(spots) +
            " spots indexed, RMS " + std::string(vorx::trim_both(vorx::write_f(sol.rms, 10, 4))) + " mm";
  }
  return text;
}

namespace {

// Each solution in the ranking's order offered in turn under the head text;
// a warned list is offered without a default.
int32_t offer_solutions(const orient_solution_list& solutions, const std::string& head, bool warned) {
  // The smaller of the two counts bounds the loop, so the ranking is not read past its end. With
  // nothing to offer the result is 0, which cannot be mistaken for a solution because their
  // numbers start at 1.
  const int32_t n = std::min<int32_t>(solutions.nsol, static_cast<int32_t>(solutions.order.size()));
  if (n < 1) return 0;
  // The step wraps round: with three solutions, l runs 1, 2, 3, 1 and so on. No on the last one
  // therefore brings back the first, and the loop ends only when the user applies a solution or
  // cancels.
  for (int32_t l = 1;; l = l % n + 1) {
    const int32_t k = solutions.order[static_cast<std::size_t>(l - 1)];
    const orient_solution_type& sol = solutions.solution(k);
    const std::string offer = "\r\rApply solution #" + std::to_string(k) + " (" + std::to_string(sol.nindexed) +
                              " spots indexed)?";
    if (n == 1) {
      // The default button is the first one normally and Cancel when the list is warned: button 2
      // here, button 3 in the box with Yes, No and Cancel. Pressing Enter then does not apply a
      // doubtful solution.
      kit::WMessageBox(kit::mb_ok_cancel, kit::icon_question, warned ? 2 : 1,
                       head + offer + "\rCancel keeps the current orientation.", "Orientation solutions");
      return kit::WInfoDialog(kit::info_common_exit) == kit::answer_first ? k : 0;
    }
    kit::WMessageBox(kit::mb_yes_no_cancel, kit::icon_question, warned ? 3 : 1,
                     head + offer + "\rYes applies it, No offers the next one, Cancel keeps the current orientation.",
                     "Orientation solutions");
    const int32_t answer = kit::WInfoDialog(kit::info_common_exit);
    if (answer == kit::answer_first) return k;
    // Whatever is neither Yes nor No counts as Cancel.
    if (answer != kit::answer_second) return 0;
  }
}

}  // namespace

std::string indexing_text(int32_t indexed) {
  // The number is tested against every list read below, and an empty text is returned when one of
  // them does not reach it.
  if (img_n < 1 || img_n > n_img || img_n > file_im.size() || img_n > peak_list.size()) return {};
  const std::string name(vorx::trim_right(file_im(img_n)));
  const std::string image = "Image " + std::to_string(img_n) + ": ";
  // For a negative count the reason is worked out afterwards from the current state, and the order
  // of the tests matters: an image without peaks of its own, then too few peaks, and a failed
  // write only when neither of these explains it. The image shown must still be the one that was
  // saved.
  if (indexed < 0 && !save_orient_indexes())
    return image + "a calculated or dummy image has no peaks of its own, no peak file written.";
  if (indexed < 0 && std::min<int32_t>(peak_list(img_n).n, static_cast<int32_t>(peak_list(img_n).peak.size())) <= 4)
    return image + "4 peaks or fewer, no peak file written.";
  if (indexed < 0) return image + "the peak files could not be written in the working folder.";
  return image + std::to_string(indexed) + " of " +
         std::to_string(peak_list(img_n).n) + " peaks indexed, written to " + indexed_peaks_file_name(name) +
         " and " + unindexed_peaks_file_name(name) + ".";
}

int32_t choose_solution(const orientation_found& found) {
  const std::string head = orientation_found_summary(found) + "\r\r" +
                           solutions_text(found.solutions, found.spots);
  // A list counts as warned when the search did not find it well supported or left any message,
  // even if the solutions themselves look good.
  return offer_solutions(found.solutions, head, !found.supported || !found.message.empty());
}

// The conditions and n are both the starting values shown and the result. They are written back
// only on OK, so after a cancel the caller still has what it passed in. The fields must be read
// before the dialog is unloaded.
void diag_a_orient(bool& ok, indexing_conditions_type& conditions, int32_t& n) {
  kit::WDialogLoad(dlg_orient_compare);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  put_conditions(conditions, n);
  ok = wait_for_button() == kit::button_ok;
  if (ok)
    get_conditions(conditions, n);
  else
    say(" => Orientation canceled!");
  kit::WDialogHide();
  kit::WDialogUnload(dlg_orient_compare);
  putpaint();
}

void orient_angles_compare_dialog() {
  cnd.norient = 5;
  // This test comes before the mask plane is taken below, which needs a valid image.
  if (nrow < 1 || !current_image()) return not_enough_peaks();
  int32_t p_count = 0, m_count = 0;
  const cmask_i8 mask = std::as_const(mask2d).plane(img_n);
  for (int32_t i = 1; i <= nrow; ++i)
    for (int32_t j = 1; j <= ncol; ++j) {
      const int8_t v = mask(i, j);
      if (v == mask_peak || v == mask_selected) ++p_count;
      if (v == mask_selected) ++m_count;
    }
  // Found and marked peaks count together here. Fewer than three end the command before the dialog
  // opens.
  if (p_count < 3) return not_enough_peaks();
  // These two are proposals the user can change in the dialog. With 3 marked spots norient is 5,
  // with 7 it is 7; with 12 peaks n is 12, with 80 it is 30. Unlike the other conditions, which
  // keep their last values, norient is set afresh at each run.
  cnd.norient = std::max(m_count, 5);
  int32_t n = std::min(p_count, 30);

  bool ok = false;
  diag_a_orient(ok, cnd, n);
  if (!ok) return;
  say(" => Starting automatic orientation routine based on angular comparison. Peaks used: " + vorx::write_i(n, 6));

  // The list is built only after the dialog because the user may have changed n there. A value
  // above the number of peaks or below zero is brought into range by build_orienting_spots.
  build_orienting_spots(instrument_in_force(job(), img_n), distortion_in_force(job()), mask,
                        std::as_const(data2d).plane(img_n), n, orefl);
  orientation_found found;
  {
    // The inner scope ends the progress window before any message box is opened or result handled;
    // found is declared outside so that it outlives it.
    search_window window("Orientation by angles");
    found = orient_from_current_spots(window.get());
  }
  MESS = found.message;
  // A stopped search left the solutions of the last one: none of them applies.
  if (MESS == orient_search_stopped) {
    say(" => Problem: " + std::string(vorx::trim_right(MESS)));
    return;
  }
  const orient_solution_list& s = found.solutions;
  if (s.nsol == 0) {
    say(" => Problem: " + std::string(vorx::trim_right(MESS)));
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                     orientation_found_summary(found) + "\rThe current orientation is kept.",
                     "Impossible to orient");
    return;
  }
  orient_img_n = img_n;
  say(" => did it!");
  say(" => Number of solutions found: " + vorx::write_i(s.nsol, 3));

  // All solutions are logged in ranking order before the question, so the log keeps their matrices
  // and angles whichever one the user takes, or none.
  for (int32_t l = 1; l <= s.nsol; ++l) {
    const int32_t k = s.order[static_cast<std::size_t>(l - 1)];
    const orient_solution_type& sol = s.solution(k);
    say("");
    say(" => Solution #" + vorx::write_i(k, 6) + " RMS: " + vorx::write_f(sol.rms, 8, 4) + "    " +
        "  Indexed: " + vorx::write_i(sol.nindexed, 4));
    say(" =>  UB-matrix: ");
    say("");
    say(matrix_rows(sol.ub.m));
    say(" =>  Phix,Phiy,Phiz: " + vorx::write_f(sol.angles[0], 12, 5) + vorx::write_f(sol.angles[1], 12, 5) +
        vorx::write_f(sol.angles[2], 12, 5));
  }
  const int32_t best = choose_solution(found);
  if (best == 0) {
    say(" => No solution applied: the current orientation is kept");
    return;
  }

  const orient_solution_type& chosen = s.solution(best);
  main_win_foc = 0;
  TMP_ANG = chosen.angles.deg;
  say(" => Solution retained " + vorx::write_i(best, 3) + " with RMS:" + vorx::write_f(chosen.rms, 8, 4));
  say("    Phi>0 (Phix,Phiy,Phiz) = " + vorx::write_f(TMP_ANG[0], 12, 5) + vorx::write_f(TMP_ANG[1], 12, 5) +
      vorx::write_f(TMP_ANG[2], 12, 5));
  // The search found the laboratory matrix of the image shown: it is kept
  // as the UB at the goniometer zero through that image's setting.
  orientation_update u;
  // Angles and matrix come from the same solution and must stay together, since both describe the
  // crystal on the image shown. The mask searches pass u_angles instead, because their result
  // refers to the goniometer zero.
  u.lab_angles = chosen.angles;
  u.setting = setting_in_force(job(), img_n);
  u.lab_matrix = chosen.ub;
  update_orientation(job(), u);
  keep_and_tell("Solution #" + std::to_string(best) + " applied: " + std::to_string(chosen.nindexed) + " of " +
                std::to_string(found.spots) + " spots indexed, RMS " +
                std::string(vorx::trim_both(vorx::write_f(chosen.rms, 10, 4))) + " mm (laboratory angles" +
                angles_text(TMP_ANG) + " on image " + std::to_string(img_n) + ").");
}

void orient_nodals_dialog() {
  // The turn is about a spot the user marked: without one there is nothing
  // to turn about, and the user is told how to mark it before any dialog.
  if (current_image()) {
    const std::span<const int8_t> shown = std::as_const(mask2d).image(img_n);
    // Only the presence of a mark is tested. Without a current image this check is passed over and
    // the dialog still opens; the second test of current_image, after the dialog, then ends the
    // command.
    if (std::find(shown.begin(), shown.end(), mask_selected) == shown.end()) {
      kit::WMessageBox(kit::mb_ok, kit::icon_information, 1,
                       "No nodal spot is marked on the image shown.\r\r"
                       "To mark one, choose Peaks Tools > Mouse Clicking (On/Off),\r"
                       "then click a strong spot of low indices on the image:\r"
                       "it is marked with a cross in a double circle\r"
                       "(a second click there takes the mark away).\r\r"
                       "Then choose Stepwise rotating around nodals again.",
                       "Stepwise rotating around nodals");
      return;
    }
  }
  kit::WDialogLoad(dlg_orient_nodals);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  if (wait_for_button() != kit::button_ok) {
    kit::WDialogHide();
    kit::WDialogUnload(dlg_orient_nodals);
    return;
  }
  // The order of the fields sets the layout of HKL_CONDT: from and to for h, k and l in places 0
  // to 5, followed by the number of steps in place 6.
  const int32_t limits[6] = {fields::orient_nodals::h_from, fields::orient_nodals::h_to,
                             fields::orient_nodals::k_from, fields::orient_nodals::k_to,
                             fields::orient_nodals::l_from, fields::orient_nodals::l_to};
  for (int k = 0; k < 6; ++k) kit::WDialogGetInteger(limits[k], HKL_CONDT[static_cast<std::size_t>(k)]);
  // The range test stays within what int32_t can hold, because converting a larger float is
  // undefined. 12.7 becomes 12, and a value outside the range, or one that is not a number,
  // becomes 0. The initial zero stands if the field yields nothing.
  float steps = 0.0f;
  kit::WDialogGetReal(fields::orient_nodals::steps, steps);
  // A real field read as a count: the fraction is cut off towards zero.
  HKL_CONDT[6] = steps >= -2.0e9f && steps <= 2.0e9f ? static_cast<int32_t>(steps) : 0;
  kit::WDialogHide();
  kit::WDialogUnload(dlg_orient_nodals);
  if (!current_image()) return;

  std::optional<mask_orientation_result> found;
  {
    search_window window("Rotation about a nodal");
    found = orient_about_current_nodal(HKL_CONDT, window.get());
  }
  if (!found) return;
  // Without a nodal spot there are no angles: the orientation stays.
  if (!found->found && !marked_spot()) return nothing_found(no_nodal_spot);
  // The nodal search refines its result on bins of the finest resolution.
  apply_mask_result(*found, 10);
}

void orient_all_dialog() {
  kit::WDialogLoad(dlg_orient_all);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  const int32_t from[3] = {fields::orient_all::x_from, fields::orient_all::y_from, fields::orient_all::z_from},
                to[3] = {fields::orient_all::x_to, fields::orient_all::y_to, fields::orient_all::z_to},
                step[3] = {fields::orient_all::x_step, fields::orient_all::y_step, fields::orient_all::z_step};
  // OK leaves the loop, Cancel closes the dialog with ORN_COND untouched, and the button for the
  // current orientation refills the ranges and waits again, so the user can still edit them. Other
  // buttons are ignored.
  for (;;) {
    const int32_t button = wait_for_button();
    if (button == kit::button_ok) break;
    if (button == kit::button_cancel) {
      kit::WDialogHide();
      kit::WDialogUnload(dlg_orient_all);
      return;
    }
    if (button != fields::orient_all::current_as_start) continue;
    int32_t d = 0;
    kit::WDialogGetInteger(fields::orient_all::plus_minus, d);
    say("IDF_BUTTON_Curr_as_Start");
    say("plus less =" + vorx::write_i(d, 3));
    // The sliders turn the crystal on the image shown; the scan ranges are
    // of the U angles at the goniometer zero.
    const u_angles angles = to_u_angles(lab_angles{{phi_x, phi_y, phi_z}}, setting_in_force(job(), img_n));
    for (int k = 0; k < 3; ++k) {
      // The angle is rounded to a whole degree and the range is cut at 0 and 360, not carried
      // round. With d 5, an angle of 12.4 gives 7 to 17, 3 gives 0 to 8 and 358 gives 353 to 360.
      const auto r = static_cast<int32_t>(std::lround(angles[k]));
      kit::WDialogPutInteger(from[k], std::max(r - d, 0));
      kit::WDialogPutInteger(to[k], std::min(r + d, 360));
      kit::WDialogPutInteger(step[k], 1);
    }
  }
  // Each axis takes three places in ORN_COND, from, to and step: x has 0 to 2, y 3 to 5, z 6 to 8.
  // The mask resolution follows in place 9.
  for (int k = 0; k < 3; ++k) {
    kit::WDialogGetInteger(from[k], ORN_COND[static_cast<std::size_t>(3 * k)]);
    kit::WDialogGetInteger(to[k], ORN_COND[static_cast<std::size_t>(3 * k + 1)]);
    kit::WDialogGetInteger(step[k], ORN_COND[static_cast<std::size_t>(3 * k + 2)]);
  }
  kit::WDialogGetInteger(fields::orient_all::mask_resolution, ORN_COND[9]);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_orient_all);
  if (!current_image()) return;

  std::optional<mask_orientation_result> found;
  {
    search_window window("All possible rotations");
    found = orient_on_current_mask(ORN_COND, window.get());
  }
  // The resolution is read from ORN_COND after the search, not before, because the search can
  // write back another value than the one typed, and the orientation shown has to be scored at
  // that one. An empty result ends the command without a message.
  if (found) apply_mask_result(*found, ORN_COND[9]);
}

}  // namespace tessaryne
