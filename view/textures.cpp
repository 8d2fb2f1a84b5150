// view/textures.cpp: the display copies of the image stack and the OpenGL
// texture of each image, built once from its display copy and rebuilt only
// when its flag says the rendering is stale.
#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/resources/dialog_fields.hpp"
#include "images/hbin_file.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "view/display_kernels.hpp"
#include "view/main_window.hpp"
#include "view/window_detail.hpp"
#include "app/utilities.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

// Turns the loaded image stack into OpenGL textures in stages: opgl_arrays allocates the flags,
// texture names and reduced copies, resizeloadedimage fills the copies, and paint makes RGB texels
// from one copy and uploads them. redo_opgl_stuff keeps that order, because paint may need the
// copies of the whole stack for its intensity limits. The flag of an image is shared state: while
// it is true, paint skips the rebuild and only redraws. Images are numbered from 1. The header
// text of the current image is also put into the information dialog here.
void say(const std::string& line) { vorx::put_line(std::nullopt, line); }

std::string trimmed(std::string_view s) { return std::string(vorx::trim_right(s)); }

}  // namespace

// Takes the same x_bz and y_bz that paint hands to texture_texels, so both follow one contrast
// setting.
void convert_1_1(float t, float& v) { v = contrast_level(t, x_bz, y_bz); }

// Rounds each side up to a power of two: 1000 gives 1024, 1024 stays, and zero or less gives 1.
void gettexturesize(int32_t w, int32_t h, int32_t& tw, int32_t& th) {
  auto pow2 = [](int32_t n) {
    // The bound of 1 << 30 stops the doubling before it overflows int32_t.
    int32_t p = 1;
    while (p < n && p < (1 << 30)) p *= 2;
    return p;
  };
  tw = pow2(w);
  th = pow2(h);
}

void opgl_arrays(bool& ok) {
  using vorx::fmt;
  // Set first, so that each early return below reports failure.
  ok = false;
  say(fmt("(a,i4)", {"=> All textures in video memory are reallocated. Number of textures:", n_img}));
  // New flags start false: the new texture names hold no pixels until paint fills them.
  if (!imageflags.allocate(n_img, false)) {
    say(fmt("(a,i6,a)", {"=> Error allocating imageFlags for ", n_img, " images"}));
    return;
  }
  // The names of the previous set go back first, or every re-allocation
  // would leave a full set of textures behind in video memory.
  if (textures.size() > 0) glDeleteTextures(textures.size(), textures.begin());
  if (!textures.allocate(n_img, 0u)) {
    say(fmt("(a,i6,a)", {"=> Error allocating texture descriptors for ", n_img, " images"}));
    return;
  }
  // This only reserves names; the storage comes with glTexImage2D in paint.
  if (n_img > 0) glGenTextures(n_img, textures.begin());

  // A working size below one pixel would never end the halving.
  const int32_t max_x = std::max(1, setting(set_image_max_x).int_value);
  const int32_t max_y = std::max(1, setting(set_image_max_y).int_value);
  int32_t c = ncol, r = nrow;
  // Both sides are halved together to keep the aspect. With limits of 1024 x 1024, 4000 x 2000
  // becomes 2000 x 1000, then 1000 x 500.
  if (max_x < ncol || max_y < nrow) {
    while ((max_x < c || max_y < r) && (c > 1 || r > 1)) {
      c /= 2;
      r /= 2;
    }
    // In a very narrow image the short side can reach 0 while the long one is still being halved.
    c = std::max(c, 1);
    r = std::max(r, 1);
    nrowsmall = r;
    ncolsmall = c;
    say(fmt("(a,i6,a,i6)", {"=> Will resize images for displaying to (y, x):", r, " x ", c}));
  } else {
    nrowsmall = nrow;
    ncolsmall = ncol;
    say(fmt("(a,i6,a,i6)", {"=> Will not resize image with size:", r, " x ", c}));
  }
  if (!data2dsmall.allocate(nrowsmall, ncolsmall, n_img)) {
    say(fmt("(a,i6,a,i6,a,i6,a)",
            {"=> Error allocating Data2DSmalled for ", nrowsmall, " x ", ncolsmall, " x ", n_img, " pixels"}));
    return;
  }
  ok = true;
}

void resizeloadedimage(int32_t i) {
  if (nrowsmall < 1 || ncolsmall < 1) return;
  if (i < 1 || i > data2d.nimg() || i > data2dsmall.nimg()) return;
  image_i32 copy = data2dsmall.plane(i);
  // The reduction is taken from the rows and used for both directions: 2000 rows shown as 500 give
  // 4, an image not resized gives 1.
  const int32_t f = nrow / nrowsmall;
  if (f >= 2 && dummy_image) {
    std::fill(copy.data, copy.data + copy.size(), 0);
    return;
  }
  block_mean_copy(data2d.plane(i), copy, f);
}

void paint(int32_t img) {
  using vorx::fmt;
  if (img_opn && img >= 1 && img <= n_img && imageflags.allocated() && img <= imageflags.size()) {
    currentimage = img;
    const std::string number = std::to_string(currentimage);
    if (!imageflags(currentimage)) {
      startworking("Transforming data to image " + number + ".");
      gettexturesize(ncolsmall, nrowsmall, paint_x, paint_y);
      // Three bytes per texel, zeroed so that the padding beyond the image stays black: a 1000 x
      // 500 copy sits in a 1024 x 512 texture.
      std::vector<uint8_t> imgtmp2(static_cast<std::size_t>(paint_x) * 3 * static_cast<std::size_t>(paint_y), 0);

      // Limits from the view window (its edges used as display-copy
      // indices) or from the whole copy; from this image or from all.
      int32_t r0 = 1, r1 = nrowsmall, c0 = 1, c1 = ncolsmall;
      // The view can reach past the image, so its edges are clamped: -250 to 1250 on 1000 columns
      // becomes 1 to 1000.
      if (auto_rescale == 1) {
        c0 = std::max(static_cast<int32_t>(xmin), 1);
        c1 = std::min(static_cast<int32_t>(xmax), ncolsmall);
        r0 = std::max(static_cast<int32_t>(ymin), 1);
        r1 = std::min(static_cast<int32_t>(ymax), nrowsmall);
      }
      // Inverted start values, so that the first intensity met replaces both; the limits then
      // widen over the images of the loop.
      int32_t lo = INT32_MAX, hi = INT32_MIN;
      const int32_t first = one_img_scale == 1 ? currentimage : 1;
      const int32_t last = one_img_scale == 1 ? currentimage : n_img;
      // The empty places of images not read hold no counts of the series.
      for (int32_t k = first; k <= last; ++k)
        if (k == currentimage || image_unread_reason(job(), k).empty())
          intensity_limits(data2dsmall.plane(k), r0, r1, c0, c1, lo, hi);

      // Limits, contrast and colour theme are baked into the texels, so a change in them shows
      // only once the flag is cleared.
      texture_texels(data2dsmall.plane(currentimage), lo, hi, x_bz, y_bz, setting(set_color_theme).int_value, paint_x,
                     imgtmp2);

      startworking("Binding image " + number + " to texture.");
      glBindTexture(GL_TEXTURE_2D, textures(currentimage));
      glTexImage2D(GL_TEXTURE_2D, 0, 3, paint_x, paint_y, 0, GL_RGB, GL_UNSIGNED_BYTE, imgtmp2.data());
      const GLenum err = glGetError();
      if (err == GL_OUT_OF_MEMORY) {
        say("=> ERROR, Video memory overflow during loading image" + vorx::list_directed({currentimage}));
        kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                         "Video memory overflow during loading image " + number + ".\r\n" +
                             "You should decrease working size of images in preferences.",
                         "Video memory overflow");
      } else if (err == GL_INVALID_VALUE) {
        say("=> ERROR, Invalid value during loading texture" + vorx::list_directed({currentimage}));
        kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                         "Invalid value during loading image " + number + ". Probably too big texture.\r\n" +
                             "You should decrease working size of images in preferences.",
                         "Invalid value error");
      } else if (err != GL_NO_ERROR) {
        say("=> OpenGL error " + vorx::list_directed({static_cast<int32_t>(err), "during loading image", currentimage}));
      }
      // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps; without
      // this the texture would be incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      // Set after a failed upload too, so the message box does not return at every repaint.
      imageflags(currentimage) = true;
      stopworking();
    }
  }
  putpaint();
}

void redo_opgl_stuff() {
  bool ok = false;
  opgl_arrays(ok);
  if (!ok) {
    say(" Problem with OpenGL arrays!");
    return;
  }
  detail::resize_all_and_paint_last();
  // The loop has already left this value, except for an empty stack, where img_n becomes 0.
  img_n = n_img;
}

// Every image of the stack reduced, each with its busy text, then the last
// turned into its texture and shown. The limits of a texture may come from
// every image's display copy: all are made before the first texture.
void detail::resize_all_and_paint_last() {
  // A stack can hold more images than there are file names; the extra ones get an empty name.
  const auto name_of = [](int32_t i) { return i <= file_im.size() ? trimmed(file_im(i)) : std::string(); };
  for (int32_t i = 1; i <= n_img; ++i) {
    img_n = i;
    startworking("Resizing image " + name_of(i) + ".");
    resizeloadedimage(i);
  }
  if (n_img >= 1) {
    startworking("Painting image " + name_of(n_img) + ".");
    paint(n_img);
  }
  stopworking();
}

void get_info_current_image() {
  constexpr std::size_t buffer_length = 4000;
  std::string text;
  if (img_n == 0 || img_n > hd.size() || img_n > file_im.size()) {
    text = "image not loaded";
  } else {
    bool ok = false;
    std::string mess, header_text;
    vorx::whole_file_writer no_file;
    write_header_options options;
    // The header goes into header_text, cut to the buffer length, and no_file only fills the
    // writer's argument.
    options.only_text = true;
    options.header_text = {&header_text, buffer_length};
    write_header_2d_image("file", hd(img_n), ok, mess, no_file, options);
    text = "Image read from file: " + trimmed(file_im(img_n)) + "\n";
    if (ok)
      text += "  Header: \n" + trimmed(header_text);
    else
      text += "  Error Message: \n" + trimmed(mess);
    // The lead-in lines can push a full header over the limit. Cutting before trimming also
    // removes blanks left at the cut.
    if (text.size() > buffer_length) text.resize(buffer_length);
    text = trimmed(text);
  }
  kit::WDialogPutString(fields::information::text, text);
}

}  // namespace tessaryne
