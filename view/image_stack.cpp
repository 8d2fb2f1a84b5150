// view/image_stack.cpp: the image stack allocated anew for n_img images of
// the instrument's detector, and the release of the images' textures.
#include <GL/gl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/state/global_parameters.hpp"
#include "kit/menus.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

void say(const std::string& line) { vorx::put_line(std::nullopt, line); }

}  // namespace

// Sizes every per-image array from n_img, nrow and ncol, which must hold the new values
// beforehand. The first failure prints a line and returns with ok false; nothing is rolled back,
// so arrays allocated before it already have the new size while later ones do not.
void resize_arrs(bool& ok) {
  using vorx::fmt;
  inicoord();
  ok = false;
  const int32_t n = n_img;
  job().image_unread.clear();  // a new stack: no image of it is known unread yet
  job().image_folder.clear();  // nor the folder of any of its images
  job().image_frame.clear();   // nor the frame of its file each one is

  // At least one entry is requested even when n is 0, though the message still reports n itself.
  if (!mod_ldiff.allocate(std::max(n, 1), lauediff)) {
    say(fmt("(a,i6,a)", {"=> Error allocating Mod_LDiff for ", n, " images"}));
    return;
  }
  // The request grows with the image count: 10 images of 2000 x 1000 need 20 million elements.
  if (!data2d.allocate(nrow, ncol, n)) {
    say(fmt("(a,i6,a,i6,a,i6,a)", {"=> Error allocating Data2D for ", nrow, " x ", ncol, " x ", n, " pixels"}));
    return;
  }
  struct angle_array {
    per_image_array<float>* a;
    const char* name;
  };
  for (angle_array aa : {angle_array{&img_spdl, "img_spdl"}, angle_array{&img_phi_ang, "img_phi_ang"},
                         angle_array{&img_chi_ang, "img_chi_ang"}, angle_array{&img_gam_ang, "img_gam_ang"}}) {
    if (!aa.a->allocate(n, 0.0f)) {
      say(fmt("(a,a,a,i3,a)", {"=> Error allocating ", aa.name, " for ", n, " images"}));
      return;
    }
  }
  // One plane serves the whole stack, unlike data2d and mask2d, which have one per image.
  if (!background2d.allocate(nrow, ncol, 1)) {
    say(fmt("(a,i6,a,i6,a)", {"=> Error allocating background2D for ", nrow, " x ", ncol, " pixels"}));
    return;
  }
  if (!peak_list.allocate(n)) {
    say(fmt("(a,i3,a)", {"=> Error allocating Peak_List for ", n, " images"}));
    return;
  }
  if (!vref_list.allocate(n)) {
    say(fmt("(a,i3,a)", {"=> Error allocating VRef_List for ", n, " images"}));
    return;
  }
  // False marks an image's reflections as not yet computed; load_manselected_peaks tests it and
  // calls setting_vref_list first.
  if (!vref_list_set.allocate(n, false)) {
    say(fmt("(a,i3,a)", {"=> Error allocating VRef_List_Set for ", n, " images"}));
    return;
  }
  if (!mask2d.allocate(nrow, ncol, n)) {
    say(fmt("(a,i6,a,i6,a,i6,a)", {"=> Error allocating Mask2D for ", nrow, " x ", ncol, " x ", n, " pixels"}));
    return;
  }
  say(fmt("(a,2i5)", {"=> Size(rw,cl) =", nrow, ncol}));

  bool gl_ok = false;
  opgl_arrays(gl_ok);
  if (!gl_ok) {
    say("=> Error allocating OPGL_Arrays. Reduce the number of images! ");
    return;
  }
  // Reached only after every allocation succeeded; an earlier return leaves both menu items as
  // they were.
  kit::WMenuSetState(40002, kit::menu_enabled, 1);
  kit::WMenuSetState(40092, kit::menu_enabled, 1);
  ok = true;
}

void clear_cache() {
  if (!imageflags.allocated()) return;
  if (textures.size() > 0) glDeleteTextures(textures.size(), textures.begin());
  glFinish();
  // With the textures deleted, a flag left true would claim a current rendering that no longer
  // exists.
  for (bool& f : imageflags) f = false;
}

}  // namespace tessaryne
