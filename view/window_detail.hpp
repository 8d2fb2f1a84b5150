// view/window_detail.hpp: steps shared by several operations of the image
// window and not offered to the rest of the program.
#ifndef TESSARYNE_VIEW_WINDOW_DETAIL_HPP
#define TESSARYNE_VIEW_WINDOW_DETAIL_HPP

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaryne::detail {

// One console line.
void say(const std::string& line);
// The view window fitted to the whole image for the current window size.
void whole_image_view();
// The view takes the window's aspect around the rectangle (left, right,
// bottom, top): the range that fits is kept, the other gets equal margins,
// never negative.
void fit_rectangle(float left, float right, float bottom, float top);
// The view set to the rectangle with corners (xa, ya), (xb, yb), clipped to
// the image and widened to the window's aspect; then the image is painted.
void zoom_rectangle(float xa, float ya, float xb, float yb);
// A peak click at the snap position on the shown image's mask: a peak
// within reach of the click is marked (or its mark taken away), else one is
// added when `add`. True when the mask changed (the window is repainted).
bool peak_click(bool add = true);
// Where the offsets of the images just opened come from.
enum class offsets_source {
  beside_images,  // each image's own offsets file, when one lies beside it
  job_file,       // the job file read: off_set on every image, job_image_offsets on their images
  kept_off,       // the job keeps them switched off: no offsets file is read
};
// The offsets in force on the images just opened, paths[i - 1] the file
// image i was read from (its name in file_im beyond the paths given).
// Beside the images: the offsets file beside each image's file (its stem +
// ".corr", in the image's folder, wherever the program stands) that reads
// and can serve the instrument gives that image its instrument and its
// spindle offset; the last one taken gives the distortions and the cell,
// which stand for every image, and off_set. Images without one keep the
// instrument (with the offsets in force before, when there were). Any
// taken switches the offsets on, with the menu's check mark. The sentences
// for the opening's box come back: the files put in force, those refused
// and why, and where the files disagree on what stands for every image.
std::vector<std::string> offsets_beside_images(std::span<const std::string> paths,
                                               offsets_source from = offsets_source::beside_images);
// The sentences of offsets_beside_images in a box of their own, for an
// opening of images that has no box of its own.
void tell_offsets(const std::vector<std::string>& said);
// The cursor of the current tool and drag.
void cursor_rule();
// Every image of the stack resized again, img_n moving along, and the last
// one painted: the one shown. The textures of the others are stale and are
// built when each is first shown (paint), with the contrast and view then
// in force, as after any change of contrast: building them all here took
// most of the opening of a series, and the opening of a job changes the
// contrast right after, which made them stale again.
void resize_all_and_paint_last();
// The main window's title names the image shown, unless it is held
// (title_hold).
void image_in_title();
// The first reason an image of the series being opened could not be read
// (the console's own line); empty while every read went well.
inline std::string image_read_failure;
// A read that failed: the console line, kept as the reason when it is the first.
void image_read_failed(const std::string& line);
// What a read that went on took in place of the file (a stand-in image),
// for the user's box; empty when the file was read as it is.
inline std::string image_read_warning;

}  // namespace tessaryne::detail

#endif
