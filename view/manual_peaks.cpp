// view/manual_peaks.cpp: the peak list of the current image rebuilt from the
// pixels marked by hand (main peaks and satellites), indexed by the nearest
// calculated reflection, and the satellite job file that groups each main
// peak with the satellites around it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

void say(const std::string& line) { vorx::put_line(std::nullopt, line); }

std::string trimmed(std::string_view s) { return std::string(vorx::trim_right(s)); }

int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

void setting_vref_list(int32_t img) {
  if (img < 1 || img > vref_list.size() || img > vref_list_set.size()) return;
  // The orientation stands on the image at its setting; its UB is kept as
  // it is rather than rebuilt from its angles.
  orientation_update u;
  u.setting = setting_in_force(job(), img);
  update_orientation(job(), u);
  visible_reflections_of(job(), img);
}

void load_manselected_peaks(cimage_i32 counts, cmask_i8 mask) {
  using vorx::fmt;
  if (img_n < 1 || img_n > peak_list.size()) return;
  int32_t nb = 0, ns = 0;
  for (std::size_t p = 0; p < mask.size(); ++p) {
    nb += mask.data[p] == mask_peak;
    ns += mask.data[p] == mask_satellite;
  }
  peak_list_type& list = peak_list(img_n);
  list.clear();
  list.n = nb + ns;
  list.peak.assign(static_cast<std::size_t>(list.n), peak_type{});

  if (img_n <= vref_list_set.size() && !vref_list_set(img_n)) setting_vref_list(img_n);
  const bool have_refs = img_n <= vref_list.size();
  const laue_ref_list_type empty;
  const laue_ref_list_type& refs = have_refs ? vref_list(img_n) : empty;
  const bool have_vmask = vref_mask.nrow() == counts.nrow && vref_mask.ncol() == counts.ncol && vref_mask.size() > 0;
  const auto vm = have_vmask ? vref_mask.plane(1) : image_view<const int32_t>{};
  auto ref_indices = [&](int32_t r) {
    const vorx::vec3f h = refs.reflection(r).indices;
    return std::array<int32_t, 3>{nint(h[0]), nint(h[1]), nint(h[2])};
  };

  // The job file replaces the one of an earlier selection only when whole.
  vorx::whole_file_writer job;
  const auto out = [&job](const std::string& line) { vorx::write_record(job.unit(), line); };
  if (ns > 0) {
    std::string name = trimmed(img_n <= file_im.size() ? file_im(img_n) : std::string());
    const std::size_t dot = name.rfind('.');
    name = dot == std::string::npos ? "sat" : name.substr(0, dot + 1) + "sat";
    job = vorx::whole_file_writer(name);
    if (!job.is_open()) {
      say(fmt("(a,i0,1x,a)", {"Load_ManSelected_Peaks ioErr=", job.status().code, name}));
      tell_unwritten(job.status());
    } else {
      out("TITLE   Manually selected peaks from the Laue Image: " +
          trimmed(img_n <= file_im.size() ? file_im(img_n) : std::string()));
      out("!          a         b        c        alpha     beta    gamma");
      vorx::vec3f len = cell.lengths, ang = cell.angles;
      if (refinement_called) {
        len = {off_set(13), off_set(14), off_set(15)};
        ang = {off_set(16), off_set(17), off_set(18)};
      }
      out(fmt("(a,3f12.5,3f10.4)", {"Cell ", len[0], len[1], len[2], ang[0], ang[1], ang[2]}));
      out("!     Space Group");
      out("SpGr  " + trimmed(spg.hm_symbol));
      out("INSTR         " + trimmed(instrm_file));
      // R_UB_MAT is the crystal as this image saw it, at the whole setting in
      // force. The SPINDLE line gives the spindle motor's angle first, where
      // a reader of one angle has always taken it (and adds an offset of its
      // own), then chi, phi and the refined spindle offset in force, each in
      // its own field; the ORIENT angles are those of the goniometer zero.
      const goniometer_setting at = setting_in_force(tessaryne::job(), img_n);
      const lab_ub m = in_laboratory(current_ub, at);
      const float motor = img_n >= 1 && img_n <= img_spdl.size() ? img_spdl(img_n) : at.spindle;
      out("!    Spindle angle of the current image, chi, phi and the spindle offset in force");
      out(fmt("(a,4f11.5)", {"SPINDLE  ", motor, at.chi, at.phi, spindle_offset_in_force(tessaryne::job(), img_n)}));
      out("!           Phi_x      Phi_y     Phi_z   of  Busing-Levy U-matrix");
      out(fmt("(a,3f11.5)", {"ORIENT  ", curr_u_angles[0], curr_u_angles[1], curr_u_angles[2]}));
      out("R_UB_MAT  ");
      for (int i = 0; i < 3; ++i) out(fmt("(3f12.6)", {m.m(i, 0), m.m(i, 1), m.m(i, 2)}));
      out("      ");
      out("!  Conditions for searching k-vectors  ");
      out("K_RANGE  0.0 0.5   0.0  0.5   0.0 0.5  ");
      out("K_DIV      100       100        100 ");
      out("TOL_MM   0.8");
      out("R_ADMIS  0.3");
      if (refinement_called || apply_offsets) {
        static const char* const labels[11] = {"   Dist       ", "   Tilt_x     ", "   Tilt_y     ", "   Tilt_z     ",
                                               "   Gamma_c    ", "   Nu_c       ", "   rOD_x      ", "   rOD_y      ",
                                               "   rOD_z      ", "   orig_x     ", "   orig_z     "};
        out("      ");
        out("OFFSETS      ");
        for (int k = 1; k <= 11; ++k) out(fmt("(a,f12.5)", {labels[k - 1], off_set(k)}));
        out("END_OFFSETS");
      }
    }
  }

  say("");
  say("=> List of manually selected peaks");
  say(fmt("(a,i4)", {"=> Number of peaks", nb + ns}));
  say("");
  say("  NP    z-Pix     x-pix  Intensity  Satellite  ");
  if (job.is_open()) {
    out("");
    out("!           z-Pix     x-pix  Intensity  hkl/dis_pix  nsat   Lambda  Multip  Nodal");
  }

  int32_t k = 0;
  for (int32_t x = 1; x <= mask.ncol; ++x)
    for (int32_t z = 1; z <= mask.nrow; ++z) {
      const int8_t v = mask(z, x);
      if (v != mask_peak && v != mask_satellite) continue;
      peak_type& p = list.peak[static_cast<std::size_t>(k++)];
      p.pos = {static_cast<float>(z), static_cast<float>(x)};
      p.cdm = p.pos;
      p.intensity = static_cast<float>(counts(z, x));
      if (v == mask_satellite) {
        p.satellite = true;
        say(fmt("(i4,2f10.2,f10.0,5x,l)", {k, p.pos[0], p.pos[1], p.intensity, true}));
        continue;
      }
      p.satellite = false;
      int32_t best = 0;
      if (have_vmask) {
        // The spot of the calculated reflection may lie a few pixels off the
        // marked one: the largest number in a 31 x 31 window is taken.
        for (int32_t c = std::max(1, x - 15); c <= std::min(mask.ncol, x + 15); ++c)
          for (int32_t r = std::max(1, z - 15); r <= std::min(mask.nrow, z + 15); ++r) best = std::max(best, vm(r, c));
      }
      p.ref_num = best;
      if (best > 0 && best <= refs.count) {
        const auto h = ref_indices(best);
        say(fmt("(i4,2f10.2,f10.0,5x,l,2x,3i4)", {k, p.pos[0], p.pos[1], p.intensity, false, h[0], h[1], h[2]}));
      } else {
        say(fmt("(i4,2f10.2,f10.0,5x,l)", {k, p.pos[0], p.pos[1], p.intensity, false}));
      }
    }

  if (job.is_open()) {
    int32_t parents = 0;
    std::vector<int32_t> sats;
    std::vector<float> dist;
    for (const peak_type& P : list.peak) {
      if (P.satellite) continue;
      sats.clear();
      dist.clear();
      for (int32_t s = 1; s <= list.n && sats.size() < 20; ++s) {
        const peak_type& S = list.peak[static_cast<std::size_t>(s - 1)];
        if (!S.satellite) continue;
        const float d = std::sqrt((S.pos[0] - P.pos[0]) * (S.pos[0] - P.pos[0]) + (S.pos[1] - P.pos[1]) * (S.pos[1] - P.pos[1]));
        if (d < 150.0f) {
          sats.push_back(s);
          dist.push_back(d);
        }
      }
      const int32_t R = P.ref_num;
      if (sats.empty() || R <= 0 || R > refs.count) continue;
      const laue_ref_type& ref = refs.reflection(R);
      const auto h = ref_indices(R);
      out(fmt("(a,2f10.3,f10.0,3i4,i6,f10.5,2i6)",
              {"Parent: ", P.pos[0], P.pos[1], P.intensity, h[0], h[1], h[2], static_cast<int32_t>(sats.size()),
               ref.lambda, ref.multiplicity, ref.nodal_index}));
      for (std::size_t q = 0; q < sats.size(); ++q) {
        const peak_type& S = list.peak[static_cast<std::size_t>(sats[q] - 1)];
        out(fmt("(8x,2f10.3,f10.0,f10.3)", {S.pos[0], S.pos[1], S.intensity, dist[q]}));
      }
      ++parents;
    }
    out(fmt("(a,i4)", {"N_FPEAKS  ", parents}));
    tell_unwritten(job.commit());
  }
}

}  // namespace tessaryne
