// view/window_detail.hpp: steps shared by several operations of the image
// window and not offered to the rest of the program.
#ifndef TESSARYNE_VIEW_WINDOW_DETAIL_HPP
#define TESSARYNE_VIEW_WINDOW_DETAIL_HPP

#include <cstdint>
#include <string>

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
// The offsets in force on the images just opened. Unless the job file gave
// offsets (job_gave_offsets), the offsets file beside each image's name
// (stem + ".corr") that can be read gives that image its spindle offset,
// and the last one written gives the detector's offsets, the distortions
// and the cell, and switches the offsets on. While they are on, every
// image's instrument copy carries the offsets in force.
void offsets_beside_images(bool job_gave_offsets = false);
// The cursor of the current tool and drag.
void cursor_rule();
// Every image of the stack resized again, img_n moving along, and the last
// one painted: the one shown. The textures of the others are stale and are
// built when each is first shown (paint), with the contrast and view then
// in force, as after any change of contrast: building them all here took
// most of the opening of a series, and the opening of a job changes the
// contrast right after, which made them stale again.
void resize_all_and_paint_last();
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
