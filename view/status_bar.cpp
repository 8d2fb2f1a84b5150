// view/status_bar.cpp: the status-bar read-out of what lies under the
// pointer: the nearest calculated reflection while the orientation sliders
// are open, else the pixel with its counts, millimetres and scattering
// angles.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/state/global_parameters.hpp"
#include "kit/graphics.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

using vorx::fmt;

// Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3. A plain
// cast would turn an index of 2.9999 into 2.
int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

std::string trimmed(std::string_view s) { return std::string(vorx::trim_right(s)); }

// Multiplying by this turns degrees into radians, dividing turns radians back into degrees.
constexpr double deg = vorx::pi / 180.0;

// 2theta of the detector point (mm) and d for the reference wavelength; on
// the direct beam d has no value and is shown as 0.
void two_theta_d(float xm, float zm, float& tt, float& d) {
  float g = 0, nu = 0;
  get_gam_nu_from_xz(lauediff, xm, zm, g, nu);
  // The cosine of 2theta is cos(gamma) times cos(nu). The clamp keeps the argument inside the
  // domain of acos, which gives NaN outside it.
  const double c = std::clamp(std::cos(g * deg) * std::cos(nu * deg), -1.0, 1.0);
  tt = static_cast<float>(std::acos(c) / deg);
  const double s = std::sin(tt * deg / 2.0);
  // Bragg's law solved for d. With gamma 60 and nu 0, c is 0.5, 2theta is 60, s is sin(30) = 0.5,
  // and d equals lambda_c.
  d = s > 0.0 ? static_cast<float>(lauediff.lambda_c / (2.0 * s)) : 0.0f;
}

std::string angles_text(float tt, float d) {
  return fmt("(a,f10.4,a,f10.4,a,f10.4)", {" 2Theta: ", tt, "  D-spacing: ", d, "   for Lambda: ", lauediff.lambda_c});
}

// img_n counts from 1. An image without an entry in file_im gives an empty string, which the
// callers simply join to their text.
std::string image_name() { return img_n >= 1 && img_n <= file_im.size() ? trimmed(file_im(img_n)) : std::string(); }

void reflection_mode(float x, float y) {
  // Starts from the present selection because get_nearest_indexed_peak leaves its argument alone
  // when there are no reflections.
  int32_t n = selectedcalcpst;
  get_nearest_indexed_peak(x, y, n);
  // Repaints only when another reflection becomes the nearest one; otherwise each small pointer
  // move would redraw the image.
  if (n != selectedcalcpst) {
    selectedcalcpst = n;
    putpaint();
  }
  // The number may still be the old selection, so it is tested against both the count and the
  // stored entries before it is used as an index.
  if (n < 1 || n > ref_lst.count || n > static_cast<int32_t>(ref_lst.reflections.size())) return;
  const laue_ref_type& ref = ref_lst.reflection(n);
  float px = 0, pz = 0;
  // px and pz are the pixel position of the reflection, not of the pointer; they end up in x_nr
  // and y_nr.
  mil_to_pix(lauediff, ref.x, ref.z, px, pz);
  KINDEX = {ref.kvec_index, ref.star_arm, ref.harmonic};
  // A k-vector index of 0 marks a main reflection, which has integer indices; other values lead to
  // the satellite text with its propagation vector.
  if (KINDEX[0] == 0) {
    // Dividing by the nodal index shows the lowest order: (4 2 0) with nodal index 2 reads 2 1 0.
    // The lower limit of 1 prevents a division by zero.
    const int32_t nodal = std::max(ref.nodal_index, 1);
    HCHAR = fmt("(3i5,a,2f8.2,a,f8.4,a,f8.2,a,f8.2)",
                {nint(ref.indices[0]) / nodal, nint(ref.indices[1]) / nodal, nint(ref.indices[2]) / nodal,
                 "    (x,z)=", ref.x, ref.z, "   Lambda: ", ref.lambda, "  Gamma: ", ref.gamma, "  Nu: ", ref.nu});
  } else {
    // Cleared first, so that a k-vector or arm number out of range leaves a zero vector here and
    // not the one of an earlier reflection.
    KV = {};
    const int32_t kv = KINDEX[0], arm = KINDEX[1];
    if (kv >= 1 && kv <= static_cast<int32_t>(g_k.size()) && arm >= 1 &&
        arm <= static_cast<int32_t>(g_k[0].star_arms.size())) {
      const vorx::vec3f& a = g_k[static_cast<std::size_t>(kv - 1)].star_arms[static_cast<std::size_t>(arm - 1)];
      for (int q = 0; q < 3; ++q) KV[q] = static_cast<float>(KINDEX[2]) * a[q];
    }
    // The main indices are what remains after harmonic times arm is taken off. For indices (1.25,
    // 0, 2), harmonic 1 and arm (0.25, 0, 0), KV is (0.25, 0, 0) and HO is (1, 0, 2).
    for (int q = 0; q < 3; ++q) HO[static_cast<std::size_t>(q)] = nint(ref.indices[q] - KV[q]);
    HCHAR = fmt("(3i5,a,3f8.4,a,2f8.2,a,f8.4,a,f8.2,a,f8.2)",
                {HO[0], HO[1], HO[2], "  kv=(", KV[0], KV[1], KV[2], ")  (x,z)=", ref.x, ref.z, "   Lambda: ",
                 ref.lambda, "  Gamma: ", ref.gamma, "  Nu: ", ref.nu});
  }
  STBAR_2ND = fmt("(a,i4,a,i4,a)", {"(", nint(px), ",", nint(pz), ")-pix"});
  const bool main_ref = KINDEX[0] == 0;
  const std::string num = main_ref ? " Num.Ref: " : "  Num.Ref: ";
  if (twin_given)
    STBAR_3RD = fmt("(a,i2,a,i7)", {"  Dom:", ref.domain, num, ref_lst.count});
  else
    STBAR_3RD = fmt("(a,i7)", {num, ref_lst.count});

  kit::WindowSelect(kit::main_window);
  // The parts are set on each call because the other read-outs divide the same bar into two.
  const int32_t parts[] = {800, 150, 150, -1};
  kit::WindowStatusBarParts(parts);
  kit::WindowOutStatusBar(1, image_name() + ": (h k l)=" + trimmed(HCHAR));
  kit::WindowOutStatusBar(2, trimmed(STBAR_2ND));
  kit::WindowOutStatusBar(3, trimmed(STBAR_3RD));

  float xm = 0, zm = 0, tt = 0, d = 0;
  // The fourth part describes the pointer's own position, so its 2theta need not agree with the
  // Gamma and Nu of the reflection in the first part.
  pix_to_mil(lauediff, x, y, xm, zm);
  two_theta_d(xm, zm, tt, d);
  STBAR_4RD = angles_text(tt, d);
  kit::WindowOutStatusBar(4, trimmed(STBAR_4RD));
  // Hands the reflection's position to updt_mvm, which draws its square there.
  x_nr = px;
  y_nr = pz;
  tmp_near_mouse_r_vec = ref.scattering_vector;
}

}  // namespace

// Takes the pointer in pixels but compares in millimetres, the unit of the stored spots. Squared
// distances suffice for the order: from (0, 0), spots at (3, 4) and (1, 1) give 25 and 2, so index
// becomes 2. With no reflections index is unchanged.
void get_nearest_indexed_peak(float x, float y, int32_t& index) {
  float xm = 0, zm = 0;
  pix_to_mil(lauediff, x, y, xm, zm);
  const int32_t n = std::min<int32_t>(ref_lst.count, static_cast<int32_t>(ref_lst.reflections.size()));
  float best = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const laue_ref_type& r = ref_lst.reflection(i);
    const float d = (r.x - xm) * (r.x - xm) + (r.z - zm) * (r.z - zm);
    // The first spot sets the starting distance, so the initial 0 is never compared. On a tie the
    // earlier spot stays.
    if (i == 1 || d < best) {
      best = d;
      index = i;
    }
  }
}

void rtime_statusbar(float x, float y) {
  IMGN = fmt("(a,i3,a)", {"I(", img_n, "):"});
  const int32_t iz = nint(y), ix = nint(x);
  // The limits below use nrow and ncol, so the stack must have just these dimensions before a
  // pixel is read from it.
  const bool have_pixel = img_n >= 1 && img_n <= data2d.nimg() && data2d.nrow() == nrow && data2d.ncol() == ncol;
  // The outermost rows and columns are left out: with nrow 2000, only rows 2 to 1999 are
  // described. Elsewhere both texts become blank.
  if (have_pixel && 1 < iz && iz < nrow && 1 < ix && ix < ncol) {
    const float spindle = img_n <= img_spdl.size() ? img_spdl(img_n) : 0.0f;
    // The stack is addressed by row (z), column (x) and image, the reverse of the pointer's x, y
    // order.
    const int32_t counts = data2d(iz, ix, img_n);
    if (!instrm_loaded) {
      STBAR_CONT = vorx::fixed(IMGN, 10) + image_name() + "  Spindle:" +
                   fmt("(f8.2,a,f8.2,a,f8.2,a,i8)", {spindle, "| x(pix)=", x, "  z(pix)=", y, " Int.=", counts});
    } else {
      float xm = 0, zm = 0, g = 0, nu = 0, tt = 0, d = 0;
      pix_to_mil(lauediff, x, y, xm, zm);
      get_gam_nu_from_xz(lauediff, xm, zm, g, nu);
      two_theta_d(xm, zm, tt, d);
      STBAR_CONT = trimmed(IMGN) + image_name() + " Sple:" +
                   fmt("(f7.2,a,f7.2,a,f7.2,a,f7.2,a,f7.2,a,i8,a,2f7.2)",
                       {spindle, "| x=", x, " z=", y, " xm=", xm, " zm=", zm, " I=", counts, " Gam&Nu:", g, nu});
      STBAR_PIX_2ND = angles_text(tt, d);
    }
  } else {
    STBAR_CONT = " ";
    STBAR_PIX_2ND = " ";
  }
  kit::WindowSelect(kit::main_window);
  const int32_t parts[] = {850, -1};
  kit::WindowStatusBarParts(parts);
  kit::WindowOutStatusBar(1, STBAR_CONT);
  kit::WindowOutStatusBar(2, STBAR_PIX_2ND);
}

void mousemov_status_bar() {
  const float x = message.gx, y = message.gy;
  // Over the place of an image that could not be read there are no counts
  // and no spots to describe: the bar says so instead.
  if (const std::string_view why = image_unread_reason(job(), img_n); img_opn && !why.empty()) {
    kit::WindowSelect(kit::main_window);
    const int32_t parts[] = {850, -1};
    kit::WindowStatusBarParts(parts);
    kit::WindowOutStatusBar(1, image_name() + ": NOT READ (" + std::string(why) + ")");
    kit::WindowOutStatusBar(2, " ");
    return;
  }
  // The nearest reflection is sought only if the list has entries; with an empty one the pixel
  // read-out serves even while the sliders are open.
  if (slid_diag && ref_lst.count > 0)
    reflection_mode(x, y);
  else
    rtime_statusbar(x, y);
}

// Relies on the plot mode and colour set by updt_mvm. In XOR mode, drawing the same square twice
// restores what was beneath it.
void p_square_current() {
  const float s = static_cast<float>(circl_siz);
  kit::IGrRectangle(x_nr - s, y_nr - s, x_nr + s, y_nr + s);
}

void p_square_previous() {
  const float s = static_cast<float>(circl_siz);
  kit::IGrRectangle(xnr_old - s, ynr_old - s, xnr_old + s, ynr_old + s);
}

void updt_mvm() {
  if (!img_opn) return;
  kit::IGrPlotMode(kit::plot_xor);
  kit::IGrColourN(kit::WRGB(100, 100, 255));
  // For an unmoved marker the two squares below would coincide and cancel each other, so nothing
  // is drawn. The normal plot mode must be restored on this way out too.
  if (x_nr == xnr_old && y_nr == ynr_old) {
    kit::IGrPlotMode(kit::plot_normal);
    return;
  }
  if (slid_diag) {
    p_square_current();
    // Drawing over the old square erases it. The old position is updated only afterwards, since
    // this call still needs it.
    p_square_previous();
    xnr_old = x_nr;
    ynr_old = y_nr;
  }
  kit::IGrPlotMode(kit::plot_normal);
}

}  // namespace tessaryne
