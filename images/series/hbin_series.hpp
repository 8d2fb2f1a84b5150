// images/series/hbin_series.hpp: a series of .hbin files loaded into the
// image stack of a job: the list text split into a directory and names, every
// header read and checked against the instrument, the stack made anew for the
// total of frames, every frame read in list order, the angles taken from the
// headers' motors and the instrument's flips applied. The headers stay in hd
// and n_hd of the job.
#ifndef TESSARYNE_IMAGES_SERIES_HBIN_SERIES_HPP
#define TESSARYNE_IMAGES_SERIES_HBIN_SERIES_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "images/header_type.hpp"
#include "laue/job/job_state.hpp"

namespace tessaryne {

// Loads the series named by file_list: either one path, or a directory
// followed, for each file, by a NUL and the file's name. dir_found false:
// the directory named does not exist and nothing changed. ok false: a
// header could not be read, an image size differs from the instrument's,
// or the stack could not be made; each prints its reason. When a header
// fails, the image stack (and nrow, ncol, n_img, hd) still hold the previous
// images. With both true, n_img images stand in data2d with their angles
// in img_spdl, img_phi_ang, img_chi_ang, img_gam_ang (from the motors
// "Omega", "Phi", "Chi", "Gamma" of the first header read, the last match
// winning) and their file names in file_im.
//
// With not_read, every file is read once and one whose header or frames
// cannot be read, or whose size is not the instrument's, keeps its place:
// one empty image for a refused header, its frames for a frame that fails,
// named in file_im and with its reason in image_unread. Each such file is
// added there as "name: reason", and ok is false only when no frame could
// be read (a series whose every header is refused leaves the stack as it
// was) or the stack could not be made.
void read_laue_hbin_files(job_state& js, std::string_view file_list, bool& ok, bool& dir_found,
                          std::vector<std::string>* not_read = nullptr);

// The text without its trailing blanks, every NUL shown as a blank.
std::string nulltospace(std::string_view text);

}  // namespace tessaryne

#endif
