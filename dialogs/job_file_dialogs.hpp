// dialogs/job_file_dialogs.hpp: new job files made from what the program
// holds: a minimal job with its instrument file, the job of dialog 118 with
// the blocks chosen, and the batch job of dialog 147 for the orienting
// program over a directory of images or a numbered series.
#ifndef TESSARYNE_DIALOGS_JOB_FILE_DIALOGS_HPP
#define TESSARYNE_DIALOGS_JOB_FILE_DIALOGS_HPP

#include <cstdint>
#include <string>
#include <vector>

namespace tessaryne {

// The images the last Browse of dialog 147 found, full paths.
inline std::vector<std::string> ostrevane_images;
// The directory they were found in.
inline std::string ostrevane_directory;

// Three lengths in F10.5 and three angles in F9.3, on one line.
std::string cell_text();
// The job file and the instrument file of a job from nothing, under names
// the user chooses. True when both were written; a cancelled chooser writes
// nothing.
bool kxl_new();
// The sentence of a box saying that the job file job_name does not keep
// the peaks of the images that have some (but `kept`, when it is one of
// them), then `how` to keep them; blank when no other image has peaks.
std::string peaks_not_kept(const std::string& job_name, const std::string& how, int32_t kept = 0);
// The way to keep the peaks of every image: the job file of the images.
inline constexpr const char* keep_peaks_with_images =
    "To keep them, save the job with \"KXL file for Orienting\" and \"Save opened images\": the peaks of each "
    "image are then written beside the job file, and come back with it.";
// The sentence of a box saying what the job holds that the job file
// job_name, written with the blocks kxl_file_cond chooses, leaves out: the
// orientation, the images, the conditions of the search that found the
// peaks; blank when it keeps them all. The peaks have their own sentence.
// in_the_dialog: the way to keep them is the dialog's questions; else the
// job saved for orienting.
std::string held_not_kept(const std::string& job_name, bool in_the_dialog);
void create_kxl_file();
void create_kxl_ostrevane();

}  // namespace tessaryne

#endif
