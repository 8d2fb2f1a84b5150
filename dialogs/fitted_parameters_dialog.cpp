// dialogs/fitted_parameters_dialog.cpp: the fitted-parameter dialog.
#include "dialogs/fitted_parameters_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "peaks/profile_fitting.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

namespace pv = profile_fitting;

// Only blanks at the end go: leading blanks, which line up the columns, and line feeds stay.
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

// The first w characters of a piece, trailing blanks moved to the front.
std::string right_aligned(std::string_view piece, std::size_t w) {
  // Cutting comes before the subtraction below because w - t.size() is unsigned and would wrap for
  // a piece longer than w. A piece that is too long loses its last characters, so the columns keep
  // their width; "12.3(4)" in a width of 10 gets three blanks in front.
  const std::string t = trimmed(vorx::cut(piece, w));
  return std::string(w - t.size(), ' ') + t;
}

// Callers that must not hand over a vanishing deviation test for it first and write the value with
// a fixed suffix instead.
std::string value_sigma(float v, float s) {
  std::string out;
  vorx::setnum_std(v, s, out);
  return out;
}

// The number counts from 1 in the reflection list of the image shown. A number outside that list,
// or no image, gives zeros, so the table keeps its row. Indices are stored as floats and rounded
// to the nearest integer, since a plain cast would turn 1.9999 into 1. Indices 1 -2 13 come out as
// "(   1  -2  13)".
std::string indices_of(int32_t number) {
  std::array<int32_t, 3> h{};
  if (img_n >= 1 && img_n <= vref_list.size()) {
    const laue_ref_list_type& v = vref_list(img_n);
    if (number >= 1 && number <= static_cast<int32_t>(v.reflections.size())) {
      const vorx::vec3f& r = v.reflection(number).indices;
      h = {static_cast<int32_t>(std::lround(r[0])), static_cast<int32_t>(std::lround(r[1])),
           static_cast<int32_t>(std::lround(r[2]))};
    }
  }
  return "(" + vorx::fmt("(3i4)", {h[0], h[1], h[2]}) + ")";
}

// Pixels per point of a profile of n points over first..last; a profile of
// one point has no step, so its peaks sit on its only pixel.
float step(int32_t first, int32_t last, int32_t n) {
  // For example, 41 points over pixels 100 to 120 are 20 / 40 = 0.5 pixels apart.
  return n > 1 ? static_cast<float>(last - first) / static_cast<float>(n - 1) : 0.0f;
}

}  // namespace

// Builds two tables in one pass each: the first loop converts profile points to detector pixels
// and keeps them in refined, the second sets those against the starting positions.
std::string vh_fitted_parameters_text(const pv::profile_fit_state& fit, float scale,
                                      std::span<const std::array<float, 2>> start, std::span<const int32_t> peaks) {
  std::string text;
  // Blanks at the end of the text so far are dropped before each piece is added, while the blanks
  // that open the piece survive.
  const auto append = [&](const std::string& piece) { text = trimmed(text) + piece; };
  // The count is limited by the peaks given as well as by the fit, so peaks[k] stays in range
  // below. With no peaks, only the heading of the second table is written.
  const int32_t n = std::clamp(fit.df.n_peaks, 0, std::min<int32_t>(pv::max_profile_peaks, static_cast<int32_t>(peaks.size())));
  std::vector<std::array<float, 2>> refined(static_cast<std::size_t>(n));
  const float zstep = step(fit.df.z_first, fit.df.z_last, fit.df.n_vert), xstep = step(fit.df.x_first, fit.df.x_last, fit.df.n_hori);
  for (int32_t k = 0; k < n; ++k) {
    std::string line = indices_of(peaks[static_cast<std::size_t>(k)]);
    const float in = fit.rint[k] * scale;
    // The test looks at the deviation before scaling, so the choice of "(99)" does not depend on
    // scale.
    line += right_aligned(fit.srint[k] < 0.001f ? vorx::write_f(in, 6, 2) + "(99)" : value_sigma(in, fit.srint[k] * scale), 18);
    // Fitted positions count points from 1, so point 1 lies on z_first. With z_first 200, a step
    // of 0.5 and position 11, z is 200 + 10 * 0.5 = 205. A profile of one point has step 0, which
    // makes sz 0 too and leads to the "(0)" form.
    const float z = static_cast<float>(fit.df.z_first) + (fit.pos_v[k] - 1.0f) * zstep, sz = fit.spos_v[k] * zstep;
    line += right_aligned(sz < 1.0e-4f ? vorx::write_f(z, 7, 2) + "(0)" : value_sigma(z, sz), 18);
    // Horizontal positions go on counting after the n_vert points of the vertical profile. With
    // n_vert 21, position 22 is the first horizontal point and gives x_first.
    const float x = static_cast<float>(fit.df.x_first) + (fit.pos_h[k] - 1.0f - static_cast<float>(fit.df.n_vert)) * xstep;
    const float sx = fit.spos_h[k] * xstep;
    line += right_aligned(sx < 1.0e-4f ? vorx::write_f(x, 7, 2) + "(0)" : value_sigma(x, sx), 18);
    refined[static_cast<std::size_t>(k)] = {z, x};
    // Widths are printed as the fit holds them, without the step factor applied to the positions.
    line += right_aligned(value_sigma(fit.fwhmv[k], fit.sfwhmv[k]), 10);
    line += right_aligned(value_sigma(fit.fwhmh[k], fit.sfwhmh[k]), 10);
    line += right_aligned(fit.setav[k] < 0.001f ? vorx::write_f(fit.etav[k], 6, 2) + "(0)" : value_sigma(fit.etav[k], fit.setav[k]), 10);
    line += right_aligned(fit.setah[k] < 0.001f ? vorx::write_f(fit.etah[k], 6, 2) + "(0)" : value_sigma(fit.etah[k], fit.setah[k]), 10);
    append(line + "\n");
  }
  append("\n");
  append("\n       Difference between initial and refined positions (Z,X)");
  append("\n \n");
  for (int32_t k = 0; k < n; ++k) {
    // A peak without a starting position is shown as starting at 0, 0, so its difference is the
    // refined position with its sign reversed.
    const std::array<float, 2> s = k < static_cast<int32_t>(start.size()) ? start[static_cast<std::size_t>(k)]
                                                                            : std::array<float, 2>{};
    const std::array<float, 2>& r = refined[static_cast<std::size_t>(k)];
    // The difference is initial minus refined: a start at 100 refined to 102.5 shows -2.50.
    append(indices_of(peaks[static_cast<std::size_t>(k)]) + "->" +
           vorx::fmt("(a,2f8.2,a,2f8.2,a,2f8.2,a)",
                     {" Initial:(", s[0], s[1], " )   Refined:(", r[0], r[1], " )   Diff:(", s[0] - r[0], s[1] - r[1], " )"}) +
           "\n");
  }
  // The text ends at 8192 characters, so a long result loses rows from the end, the difference
  // table first.
  return vorx::cut(text, 8192);
}

// Returns only after OK. The text is made once before the dialog opens, so later changes to the
// fit do not show in it.
void show_vh_fitted_parameters(const pv::profile_fit_state& fit, float scale,
                               std::span<const std::array<float, 2>> start, std::span<const int32_t> peaks) {
  const std::string text = vh_fitted_parameters_text(fit, scale, start, peaks);
  kit::WDialogLoad(fields::fitted_parameters::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(fields::fitted_parameters::dialog);
  kit::WDialogPutString(fields::fitted_parameters::parameters, text);
  kit::dialog_loop loop;
  loop.expose = putpaint;
  // Only OK ends the loop; other buttons leave the dialog open.
  loop.push_button = [](const kit::win_message& m) { return m.value1 == kit::button_ok; };
  kit::run_dialog_loop(loop);
  kit::WDialogHide();
  kit::WDialogUnload(fields::fitted_parameters::dialog);
}

}  // namespace tessaryne
