// dialogs/profile_box_dialog.cpp: the profile-box dialog.
#include "dialogs/profile_box_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

// Sums the counts of a square of the current image along its rows and along its columns and writes
// the two sums as one profile file. On OK, square_dialog looks for a centre, first from the typed
// reflection and otherwise from the typed pixel, clips the square to the image, shrinks it when
// spots crowd its border, sums, names the file and writes it. The helpers supply boxes, the spots
// in them and file names. HKL, HKL_STRING and FILEN outlive the dialog, and img_n chooses the
// image, its spot list and its file name.
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

// Unlike the file-name stem elsewhere, a name without an extension gives no
// stem at all: the box files are then named by their numbers alone.
std::string stem_of(std::string_view image) {
  std::string extension;
  vorx::get_extension(image, extension);
  return extension.empty() ? std::string() : vorx::file_stem(image);
}

// Both ends belong to the box and pixels count from 1. Clipping can leave x1 above x2 or z1 above
// z2, which means an empty box.
struct box {
  int32_t x1, x2, z1, z2;
};

// The integer half makes an unclipped box 2 * half + 1 pixels wide: length 80 gives 81 pixels, and
// so does 81. Near a border the box loses pixels on one side and is no longer centred: xc = 20
// with length 80 gives x from 1 to 60.
box make_box(int32_t xc, int32_t zc, int32_t length) {
  const int32_t half = length / 2;
  return {std::max(xc - half, 1), std::min(xc + half, ncol), std::max(zc - half, 1), std::min(zc + half, nrow)};
}

// Reflection numbers of the spot pixels inside the box; sized to the box,
// so a box full of spots cannot overrun it.
std::vector<int32_t> spots_in(const box& b) {
  std::vector<int32_t> ind;
  // The mask can be smaller than the image, so the scan stops at whichever ends first.
  const int32_t rows = std::min(b.z2, vref_mask.nrow()), cols = std::min(b.x2, vref_mask.ncol());
  for (int32_t z = b.z1; z <= rows; ++z)
    for (int32_t x = b.x1; x <= cols; ++x)
      if (vref_mask(z, x) > 0) ind.push_back(vref_mask(z, x));
  return ind;
}

// A number outside the list gives (0, 0). Callers must have checked that image img_n has a
// visible-reflection list.
void spot_pixels(int32_t number, float& px, float& pz) {
  const laue_ref_list_type& v = vref_list(img_n);
  px = pz = 0.0f;
  if (number < 1 || number > static_cast<int32_t>(v.reflections.size())) return;
  mil_to_pix(lauediff, v.reflection(number).x, v.reflection(number).z, px, pz);
}

void info_box(const std::string& text, const char* title) {
  kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, text, title);
}

}  // namespace

// The z centre comes before the x centre: zc = 512, xc = 1024 and length 80 give a name ending in
// _0512-1024_0080.xys.
std::string square_file_name_pixels(std::string_view image, int32_t zc, int32_t xc, int32_t length) {
  const auto four = [](int32_t v) { return vorx::fmt("(i4.4)", {v}); };
  return stem_of(image) + "_" + four(zc) + "-" + four(xc) + "_" + four(length) + ".xys";
}

// Indices (1, -2, 3) and length 70 give a name ending in _(1_-2_3)_70.xys. The packing covers the
// whole name, the image stem included.
std::string square_file_name_hkl(std::string_view image, const std::array<int32_t, 3>& hkl, int32_t length) {
  return vorx::pack_string(stem_of(image) + "_(" + vorx::write_i(hkl[0], 4) + "_" + vorx::write_i(hkl[1], 4) + "_" +
                           vorx::write_i(hkl[2], 4) + ")_" + vorx::write_i(length, 5) + ".xys");
}

void square_dialog() {
  kit::WDialogLoad(fields::profile_box::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(fields::profile_box::dialog);
  HKL = {0, 0, 0};
  const bool image = img_n >= 1 && img_n <= data2d.nimg();
  kit::dialog_loop loop;
  loop.expose = putpaint;
  // Returning true ends the dialog, so the branches that do so hide and unload it first; false
  // leaves it open for another try.
  loop.push_button = [&](const kit::win_message& msg) {
    if (msg.value1 == kit::button_cancel) {
      kit::WDialogHide();
      kit::WDialogUnload(fields::profile_box::dialog);
      return true;
    }
    if (msg.value1 != kit::button_ok) return false;
    if (!image) {
      info_box("There is no image to take profiles from", "Profile box");
      return false;
    }

    bool on_reflection = false;
    // The sizes are tested before the entry is read. Without a visible-reflection list the typed
    // indices are ignored and the pixel fields give the centre.
    const bool visible = img_n <= vref_list_set.size() && vref_list_set(img_n) && img_n <= vref_list.size();
    if (visible) {
      kit::WDialogGetString(fields::profile_box::reflection, HKL_STRING);
      HKL_STRING = vorx::cut(HKL_STRING, 30);
      int32_t h = 0, k = 0, l = 0;
      // Five characters is the shortest form of three indices, as in "1 0 0". Shorter or
      // unreadable text is no error here: the pixel fields are used instead.
      if (vorx::len_trim(HKL_STRING) >= 5 && vorx::read_list(HKL_STRING, {h, k, l}) == vorx::read_ok) {
        HKL = {h, k, l};
        on_reflection = true;
      }
    }
    int32_t xc = 0, zc = 0;
    if (on_reflection) {
      std::array<int32_t, 3> v1{};
      int32_t n = 0;
      nodal_indices(HKL, v1, n);
      const laue_ref_list_type& list = vref_list(img_n);
      const int32_t count = std::min<int32_t>(list.count, static_cast<int32_t>(list.reflections.size()));
      int32_t found = 0;
      // Multiples 1 to 5 of v1 are tried, lowest first: (1, 0, 2), then (2, 0, 4), up to (5, 0,
      // 10). Orders of one lattice direction fall on the same Laue spot, so whichever is listed
      // marks the centre. It may differ from the one typed.
      for (int32_t m = 1; m <= 5 && found == 0; ++m) {
        const std::array<int32_t, 3> want{m * v1[0], m * v1[1], m * v1[2]};
        for (int32_t i = 1; i <= count && found == 0; ++i) {
          const vorx::vec3f& hr = list.reflection(i).indices;
          if (std::lround(hr[0]) == want[0] && std::lround(hr[1]) == want[1] && std::lround(hr[2]) == want[2]) {
            found = i;
            // From here HKL, and so the file name, carries the order found, while the title line
            // keeps the text as typed.
            HKL = want;
          }
        }
      }
      if (found == 0) {
        info_box("Reflection (" + trimmed(HKL_STRING) + ") not found!", "Reflection missed");
        return false;
      }
      float px = 0.0f, pz = 0.0f;
      mil_to_pix(lauediff, list.reflection(found).x, list.reflection(found).z, px, pz);
      xc = static_cast<int32_t>(std::lround(px));
      zc = static_cast<int32_t>(std::lround(pz));
    } else {
      kit::WDialogGetInteger(fields::profile_box::x_centre, xc);
      kit::WDialogGetInteger(fields::profile_box::z_centre, zc);
      // Only zero in both fields counts as no centre given; a zero in one of them is accepted and
      // the box is clipped.
      if (xc == 0 && zc == 0) {
        info_box("Reflections are not activated: save the current orientation!", "Reflections not activated");
        return false;
      }
    }
    int32_t length = 0;
    kit::WDialogGetInteger(fields::profile_box::length, length);

    box b = make_box(xc, zc, length);
    std::vector<int32_t> ind;
    if (on_reflection) {
      // Spots within 10 pixels of the border would be cut in the profile, so the box shrinks by 10
      // until none is. With xc = 500 and length 100 the box ends at 550; a spot at x = 545 is too
      // close, is still so at length 90, and lies outside at 80. Spots are gathered before the
      // length test, so ind matches the final box. At 70 or less the box is kept as it is.
      for (;;) {
        ind = spots_in(b);
        if (length <= 70 || ind.empty()) break;
        bool near_edge = false;
        for (const int32_t r : ind) {
          float xk = 0.0f, zk = 0.0f;
          spot_pixels(r, xk, zk);
          near_edge = near_edge || xk - static_cast<float>(b.x1) < 10.0f || static_cast<float>(b.x2) - xk < 10.0f ||
                      zk - static_cast<float>(b.z1) < 10.0f || static_cast<float>(b.z2) - zk < 10.0f;
        }
        if (!near_edge) break;
        length -= 10;
        b = make_box(xc, zc, length);
      }
    }
    // The floor of 0 covers an empty box, whose negative extent would otherwise turn into a huge
    // vector size.
    const int32_t nv = std::max(0, b.z2 - b.z1 + 1), nh = std::max(0, b.x2 - b.x1 + 1);
    std::vector<double> vprof(static_cast<std::size_t>(nv)), hprof(static_cast<std::size_t>(nh));
    // One pass fills both: each pixel adds to its row in vprof and to its column in hprof.
    for (int32_t x = b.x1; x <= b.x2; ++x)
      for (int32_t z = b.z1; z <= b.z2; ++z) {
        const int64_t c = data2d(z, x, img_n);
        vprof[static_cast<std::size_t>(z - b.z1)] += static_cast<double>(c);
        hprof[static_cast<std::size_t>(x - b.x1)] += static_cast<double>(c);
      }

    const std::string name = trimmed(file_im(img_n));
    // The name takes the length after any shrinking, not the one typed.
    FILEN = on_reflection ? square_file_name_hkl(name, HKL, length) : square_file_name_pixels(name, zc, xc, length);
    vorx::whole_file_writer file(FILEN);
    if (!file.is_open()) return tell_unwritten(file.status());
    const int32_t unit = file.unit();
    const auto put = [unit](const std::string& line) { vorx::put_line(unit, line); };
    put("TITLE: Vertical and horizontal profile for image: " + name + " around reflection: " + trimmed(HKL_STRING));
    put(vorx::fmt("(a,2i6,a,2i6,a,2i6)", {"# Profile around the point (", zc, xc, ") with extension Z:", b.z1, b.z2,
                                          " and X:", b.x1, b.x2}));
    put(vorx::fmt("(a,i6,a,i6,a)", {"# First Vertical with:", nv, " pixels and then Horizontal with: ", nh, " pixels"}));
    put(vorx::fmt("(a,i5)", {"# Npeaks:", static_cast<int32_t>(ind.size())}));
    for (const int32_t r : ind) {
      float xk = 0.0f, zk = 0.0f;
      spot_pixels(r, xk, zk);
      put(vorx::fmt("(a,2f14.4)", {"# ", zk, xk}));
    }
    put("Scattering variable:  Distance");
    put("Legend_X    Distance (Pixels)");
    put("Legend_Y   Intensity (Arb.Units)");
    for (int32_t i = 1; i <= nv; ++i) {
      const float v = static_cast<float>(vprof[static_cast<std::size_t>(i - 1)]);
      put(vorx::fmt("(i6,2f12.4)", {i, v, std::sqrt(v)}));
    }
    // The horizontal points continue the numbering of the vertical ones, so both share one axis:
    // after 81 vertical points the first horizontal one is 82. The last column is the square root
    // of the sum, the usual counting error: 400 gives 20.
    for (int32_t i = 1; i <= nh; ++i) {
      const float v = static_cast<float>(hprof[static_cast<std::size_t>(i - 1)]);
      put(vorx::fmt("(i6,2f12.4)", {nv + i, v, std::sqrt(v)}));
    }
    // The dialog closes only once the commit has been reported as good; otherwise it stays open
    // with its fields.
    if (!tell_unwritten(file.commit())) return false;
    kit::WDialogHide();
    kit::WDialogUnload(fields::profile_box::dialog);
    std::printf("%s\n", vorx::fmt("(a,2i6)", {" => Written Horizontal profile between: ", b.x1, b.x2}).c_str());
    std::printf("%s\n", vorx::fmt("(a,2i6)", {" => and Vertical profile between: ", b.z1, b.z2}).c_str());
    std::printf(" => In file: %s\n", FILEN.c_str());
    std::fflush(stdout);
    return true;
  };
  kit::run_dialog_loop(loop);
}

}  // namespace tessaryne
