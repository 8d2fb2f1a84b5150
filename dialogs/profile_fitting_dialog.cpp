// dialogs/profile_fitting_dialog.cpp: the profile-fitting dialog.
#include "dialogs/profile_fitting_dialog.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "app/unwritten_files.hpp"
#include "dialogs/fitted_parameters_dialog.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "kit/os.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "peaks/profile_fitting.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

namespace pv = profile_fitting;

// Fits the peaks in the vertical and horizontal profiles of a box around one calculated
// reflection. The Refine button does the main work: it finds the typed reflection, sizes the box,
// builds both profiles as one series of points in profile_fit().df, writes the files asked for and
// hands the record to quendal_manager. The buttons for the sigmas and for the plotter use what the
// last Refine left in local variables, the fit record and vh_peak_list, so Refine has to come
// first.
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

// The flush makes progress lines show at once, before a fit that may take a while.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void box_message(const std::string& text, const char* title) {
  kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, text, title);
}

// Indices are stored as floats; rounding, 2.9999 to 3 for example, lets them be compared exactly
// with typed integers.
std::array<int32_t, 3> rounded(const vorx::vec3f& h) {
  return {static_cast<int32_t>(std::lround(h[0])), static_cast<int32_t>(std::lround(h[1])),
          static_cast<int32_t>(std::lround(h[2]))};
}

std::string i4(const std::array<int32_t, 3>& h) { return vorx::fmt("(3i4)", {h[0], h[1], h[2]}); }

// The results come back as z then x, the reverse of the order mil_to_pix uses; both are int32_t,
// so the compiler would not notice a swap.
void spot_centre(const laue_ref_type& r, int32_t& cz, int32_t& cx) {
  float px = 0.0f, pz = 0.0f;
  mil_to_pix(lauediff, r.x, r.z, px, pz);
  cx = static_cast<int32_t>(std::lround(px));
  cz = static_cast<int32_t>(std::lround(pz));
}

// Image name up to its last "."; empty without one, or with one only first.
std::string image_code_stem(std::string_view name) {
  const std::string t = trimmed(name);
  const std::size_t dot = t.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : t.substr(0, dot);
}

}  // namespace

// The variables declared before the loop live across button presses. That is how the names, start
// positions and scale of one Refine reach the later buttons.
void vh_profilefitting_dialog() {
  kit::WDialogLoad(fields::profile_fitting::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  kit::WDialogSelect(fields::profile_fitting::dialog);
  std::array<int32_t, 3> hkl{};
  std::string text;
  int32_t cz = 0, cx = 0;
  pv::profile_fit_state& fit = profile_fit();
  fit.prt_screen = true;
  pv::vh_fit_settings settings;
  bool full_output = false, profile_file = false;
  float scale = 0.001f;
  std::vector<std::array<float, 2>> start;
  std::string code;

  kit::dialog_loop loop;
  loop.expose = putpaint;
  // Only OK and Cancel return true and end the loop; every other button, and every refused
  // request, leaves the dialog open.
  loop.push_button = [&](const kit::win_message& message) {
    const int32_t button = message.value1;
    if (button == kit::button_ok || button == kit::button_cancel) return true;
    if (button == fields::profile_fitting::selected_reflection) {
      setmousefunction(2);
      // Without a valid current_reflection the press only sets mouse function 2. With one, its
      // indices go into the field and both the number and the mouse function are reset to 0.
      if (current_reflection >= 1 && current_reflection <= static_cast<int32_t>(ref_lst.reflections.size())) {
        const laue_ref_type& r = ref_lst.reflection(current_reflection);
        text = i4(rounded(r.indices));
        kit::WDialogPutString(fields::profile_fitting::reflection, text);
        spot_centre(r, cz, cx);
        current_reflection = 0;
        setmousefunction(0);
      }
    } else if (button == fields::profile_fitting::refine) {
      // Cleared before the checks, so a Refine that is refused also bars the plotter, which needs
      // the listing option of a completed one.
      full_output = false;
      kit::WDialogGetString(fields::profile_fitting::reflection, text);
      text = vorx::cut(text, 30);
      if (vorx::len_trim(text) < 5) {
        box_message("No reflection has been selected!", "Reflection not activated");
        return false;
      }
      int32_t h = 0, k = 0, l = 0;
      // Text that is not three integers is treated as a reflection not found.
      const bool read = vorx::read_list(text, {h, k, l}) == vorx::read_ok;
      // The smaller of the stated count and the stored entries bounds the search, so no index
      // passes the end of the list.
      const int32_t count = std::min<int32_t>(ref_lst.count, static_cast<int32_t>(ref_lst.reflections.size()));
      int32_t found = 0;
      if (read) {
        hkl = {h, k, l};
        // A reflection already held is taken if its indices match the text, whatever its place in
        // the list; otherwise the first match in the list is used. Only the exact indices count
        // here, no multiples, hence the hint in the message below.
        if (current_reflection >= 1 && current_reflection <= count &&
            rounded(ref_lst.reflection(current_reflection).indices) == hkl) {
          found = current_reflection;
        } else {
          current_reflection = 0;
          for (int32_t i = 1; i <= count && found == 0; ++i)
            if (rounded(ref_lst.reflection(i).indices) == hkl) found = i;
          if (found != 0) {
            text = i4(hkl);
            kit::WDialogPutString(fields::profile_fitting::reflection, text);
            setmousefunction(0);
          }
        }
      }
      if (found == 0) {
        box_message("The written reflection has not been found! ... Try a multiple!", "Reflection not activated");
        return false;
      }
      spot_centre(ref_lst.reflection(found), cz, cx);
      // Everything below reads vref_list(img_n) and data2d for this image without testing again.
      // The size tests precede the reads they protect.
      if (!(img_n >= 1 && img_n <= vref_list_set.size() && vref_list_set(img_n) && img_n <= vref_list.size() &&
            img_n <= data2d.nimg())) {
        box_message("Reflections are not activated: save the current orientation!", "Reflections not activated");
        return false;
      }
      kit::WDialogGetReal(fields::profile_fitting::scale, scale);
      float fwhm = 15.0f;
      kit::WDialogGetReal(fields::profile_fitting::fwhm, fwhm);
      // One typed width starts the fit in both directions.
      settings.fwhm_v = settings.fwhm_h = fwhm;
      int32_t length = 80;
      kit::WDialogGetInteger(fields::profile_fitting::length, length);
      int32_t state = 0;
      kit::WDialogGetCheckBox(fields::profile_fitting::full_output, state);
      full_output = state == kit::checked;
      kit::WDialogGetCheckBox(fields::profile_fitting::xys_file, state);
      if (state == kit::checked) profile_file = true;

      const laue_ref_list_type& visible = vref_list(img_n);
      const auto spot_of = [&](int32_t number, float& x, float& z) {
        x = z = 0.0f;
        if (number >= 1 && number <= static_cast<int32_t>(visible.reflections.size()))
          mil_to_pix(lauediff, visible.reflection(number).x, visible.reflection(number).z, x, z);
      };
      int32_t z1 = 0, z2 = 0, x1 = 0, x2 = 0;
      // Each pass rebuilds the peak list before testing the length, so the list belongs to the
      // final box. A spot within 10 pixels of a side takes 10 off the length, but only above 70:
      // with cz = 1000 and length 80, z runs from 960 to 1040 and a spot at 1035 shrinks it to 965
      // to 1035, where the loop stops although that spot is now on the edge.
      for (;;) {
        const int32_t half = length / 2;
        z1 = std::max(1, cz - half);
        z2 = std::min(nrow, cz + half);
        x1 = std::max(1, cx - half);
        x2 = std::min(ncol, cx + half);
        vh_peak_list.clear();
        // The mask may be smaller than the image, so the scan is held to its size as well.
        const int32_t zr = std::min(z2, vref_mask.nrow()), xr = std::min(x2, vref_mask.ncol());
        for (int32_t z = z1; z <= zr; ++z)
          for (int32_t x = x1; x <= xr; ++x)
            if (vref_mask(z, x) > 0 && static_cast<int32_t>(vh_peak_list.size()) < max_vh_peaks)
              vh_peak_list.push_back(vref_mask(z, x));
        say(vorx::fmt("(a,i4)", {" => Number of peaks in the area:", static_cast<int32_t>(vh_peak_list.size())}));
        if (length <= 70 || vh_peak_list.empty()) break;
        bool near = false;
        for (const int32_t p : vh_peak_list) {
          float x = 0.0f, z = 0.0f;
          spot_of(p, x, z);
          near = near || x - static_cast<float>(x1) < 10.0f || static_cast<float>(x2) - x < 10.0f ||
                 z - static_cast<float>(z1) < 10.0f || static_cast<float>(z2) - z < 10.0f;
        }
        if (!near) break;
        length -= 10;
        say(" => Sized of the box diminished by 10 pixels to avoid peaks on the edges");
      }

      pv::vh_profile_type& d = fit.df;
      // d refers to the record inside fit; emptying it first keeps values of an earlier fit out of
      // this one.
      d = pv::vh_profile_type{};
      d.n_vert = std::max(0, z2 - z1 + 1);
      d.n_hori = std::max(0, x2 - x1 + 1);
      // The two profiles lie end to end, vertical first: a full box of length 70 gives 71 + 71 =
      // 142 points.
      d.n_points = d.n_vert + d.n_hori;
      d.centre_z = cz;
      d.centre_x = cx;
      d.z_first = z1;
      d.z_last = z2;
      d.x_first = x1;
      d.x_last = x2;
      d.n_peaks = static_cast<int32_t>(vh_peak_list.size());
      // Two positions for each peak, one in the vertical profile and one in the horizontal.
      d.peak_pos.assign(static_cast<std::size_t>(2 * d.n_peaks), 0.0f);
      start.assign(static_cast<std::size_t>(d.n_peaks), {0.0f, 0.0f});
      // A box one pixel across has no extent to scale positions over.
      const float zspan = z2 > z1 ? static_cast<float>(z2 - z1) : 1.0f;
      const float xspan = x2 > x1 ? static_cast<float>(x2 - x1) : 1.0f;
      for (int32_t p = 1; p <= d.n_peaks; ++p) {
        float x = 0.0f, z = 0.0f;
        spot_of(vh_peak_list[static_cast<std::size_t>(p - 1)], x, z);
        start[static_cast<std::size_t>(p - 1)] = {z, x};
        // Pixel positions become point numbers. With z from 965 to 1035 and n_vert = 71, z = 1000
        // becomes point 36; the horizontal points start at n_vert + 1, so a spot in the middle of
        // 71 columns becomes 107.
        d.pos(1, p) = 1.0f + static_cast<float>(d.n_vert - 1) * (z - static_cast<float>(z1)) / zspan;
        d.pos(2, p) =
            static_cast<float>(d.n_vert + 1) + static_cast<float>(d.n_hori - 1) * (x - static_cast<float>(x1)) / xspan;
        const std::array<int32_t, 3> hp =
            rounded(visible.reflection(vh_peak_list[static_cast<std::size_t>(p - 1)]).indices);
        const std::string label = "(" + i4(hp) + ")";
        // Each label is stored twice, since a reflection peaks in both profiles: with 3 peaks,
        // entries 0 to 2 serve the vertical ones and 3 to 5 the horizontal ones. Labels past
        // max_profile_peaks are dropped.
        if (p - 1 < pv::max_profile_peaks) fit.comment_hkl[static_cast<std::size_t>(p - 1)] = label;
        if (d.n_peaks + p - 1 < pv::max_profile_peaks)
          fit.comment_hkl[static_cast<std::size_t>(d.n_peaks + p - 1)] = label;
      }
      d.x.resize(static_cast<std::size_t>(d.n_points));
      d.y_obs.assign(static_cast<std::size_t>(d.n_points), 0.0f);
      d.y_calc.assign(static_cast<std::size_t>(d.n_points), 0.0f);
      d.sigma.assign(static_cast<std::size_t>(d.n_points), 0.0f);
      // Point j is the sum over the box's columns of row z1 + j - 1.
      for (int32_t j = 1; j <= d.n_vert; ++j) {
        int32_t s = 0;
        for (int32_t x = x1; x <= x2; ++x) s += data2d(z1 + j - 1, x, img_n);
        d.y_obs[static_cast<std::size_t>(j - 1)] = static_cast<float>(s);
      }
      // Column sums follow the row sums, hence the offset n_vert.
      for (int32_t i = 1; i <= d.n_hori; ++i) {
        int32_t s = 0;
        for (int32_t z = z1; z <= z2; ++z) s += data2d(z, x1 + i - 1, img_n);
        d.y_obs[static_cast<std::size_t>(d.n_vert + i - 1)] = static_cast<float>(s);
      }
      float f = img_n <= hd.size() ? hd(img_n).sigma_factor : 1.0f;
      // A factor below 0.1, zero included, is taken as not set and replaced by 1.
      if (f < 0.1f) f = 1.0f;
      for (int32_t i = 1; i <= d.n_points; ++i) {
        const std::size_t k0 = static_cast<std::size_t>(i - 1);
        d.x[k0] = static_cast<float>(i);
        // The error is the scaled square root of the sum: 400 counts with a factor of 1 give 20.
        // The floor keeps a negative sum out of the root; such a point, like an empty one, gets
        // sigma 0.
        d.sigma[k0] = f * std::sqrt(std::max(0.0f, d.y_obs[k0]));
      }

      const std::string name = img_n <= file_im.size() ? trimmed(file_im(img_n)) : std::string();
      // Uses the length after shrinking. The listing, the profile file and the plotter's input all
      // take this stem, so they have to stay in step: indices (1, -2, 3) and length 70 end it in
      // _(1_-2_3)_70.
      code = vorx::pack_string(image_code_stem(name) + "_(" + vorx::write_i(hkl[0], 4) + "_" + vorx::write_i(hkl[1], 4) +
                               "_" + vorx::write_i(hkl[2], 4) + ")_" + vorx::write_i(length, 5));
      fit.filecode = code;
      fit.title = "File: " + code + "   Generated by Quendal/Tessaryne";
      fit.filedat = code + ".xys";

      // Write failures are gathered and told together after the fit, so a file that cannot be
      // written does not stop it.
      std::vector<vorx::file_write_status> unwritten;
      if (profile_file) {
        vorx::whole_file_writer profile(fit.filedat);
        if (profile.is_open()) {
          const int32_t unit = profile.unit();
          const auto put = [unit](const std::string& line) { vorx::put_line(unit, line); };
          put("TITLE: Vertical and horizontal profile for image: " + name + " around reflection: " + trimmed(text));
          put(vorx::fmt("(a,2i6,a,2i6,a,2i6)", {"# Profile around the point (", cz, cx, ") with extension Z:", z1, z2,
                                                " and X:", x1, x2}));
          put(vorx::fmt("(a,i6,a,i6,a)",
                        {"# First Vertical with:", d.n_vert, " pixels and then Horizontal with: ", d.n_hori, " pixels"}));
          put(vorx::fmt("(a,i5)", {"# Npeaks:", d.n_peaks}));
          for (const std::array<float, 2>& s : start) put(vorx::fmt("(a,2f14.4)", {"# ", s[0], s[1]}));
          put("Scattering variable:  Distance");
          put("Legend_X    Distance (Pixels)");
          put("Legend_Y   Intensity (Arb.Units)");
          // Unlike the profile-box file, the last column holds the sigmas the fit uses, with the
          // image's factor applied.
          for (std::size_t i = 0; i < d.x.size(); ++i)
            put(vorx::fmt("(f10.1,2f14.4)", {d.x[i], d.y_obs[i], d.sigma[i]}));
        }
        if (vorx::file_write_status st = profile.commit(); !st.ok()) unwritten.push_back(std::move(st));
      }
      int32_t listing = -1;
      vorx::whole_file_writer listing_file;
      if (full_output) {
        listing_file = vorx::whole_file_writer(code + ".out");
        listing = listing_file.unit();
        if (!listing_file.is_open()) {
          say(vorx::fmt("(a,i0,a,a)", {"VH_ProfileFitting_Dialog ioErr=", listing_file.status().code, " ", code}));
          // The unit was read before the open test; -1 marks that there is no listing, and the fit
          // then runs without one.
          listing = -1;
        } else {
          const std::string ruler = "            ------------------------------------ ";
          for (const std::string& l :
               {ruler, ruler, std::string("                  --- PROGRAM: QUENDAL ---"),
                std::string("                 Embedded within Tessaryne-"),
                std::string("       Peak profile fitting of Laue projections"), std::string(), ruler, ruler})
            vorx::put_line(listing, l);
        }
      }
      pv::quendal_manager(fit, settings, full_output && listing > 0, listing, fit.quality);
      say(vorx::fmt("(a,e12.3,2i4)", {" => Final Quality (Chi2,LM_runs,Iterations): ", fit.quality.chi2,
                                      fit.quality.lm_runs, fit.quality.iterations}));
      if (fit.quality.failed) {
        say("");
        box_message("Integration of the current peaks failed!", "Bad Integration");
      }
      // The listing is committed only after the fit, which writes into it through its unit.
      if (full_output)
        if (vorx::file_write_status st = listing_file.commit(); !st.ok()) unwritten.push_back(std::move(st));
      unwritten.insert(unwritten.end(), fit.unwritten.begin(), fit.unwritten.end());
      tell_unwritten(unwritten);
    } else if (button == fields::profile_fitting::show_sigmas) {
      show_vh_fitted_parameters(fit, scale, start, vh_peak_list);
      // The other dialog may have changed the selection; the field calls of the next press must
      // address this one again.
      kit::WDialogSelect(fields::profile_fitting::dialog);
    } else if (button == fields::profile_fitting::gravelot) {
      // The flag is that of the last Refine, not the present state of the check box.
      if (!full_output) {
        box_message("For running Gravelot-2006 \"full_output\" is needed!", "full_output not activated");
        return false;
      }
      std::string dir;
      kit::IOsVariable("PARDOVIN", dir);
      dir = trimmed(vorx::cut(dir, 132));
      if (dir.empty()) {
        box_message("To run Gravelot-2006, the PARDOVIN variable should be defined!", "PARDOVIN not activated");
        return false;
      }
      // The program name is appended directly, so the folder must end in a slash: /opt/plot
      // becomes /opt/plot/.
      if (dir.back() != '/') dir += '/';
      say(" => Command: " + dir + "gravelot-2006 " + code + ".xrf");
      // The program and its argument are passed as separate strings; the joined line printed above
      // is only for the reader.
      kit::IOsCommandArgs({dir + "gravelot-2006", code + ".xrf"});
    }
    return false;
  };
  kit::run_dialog_loop(loop);
  // OK and Cancel both come here, so the dialog is unloaded in one place.
  kit::WDialogHide();
  kit::WDialogUnload(fields::profile_fitting::dialog);
}

}  // namespace tessaryne
