// dialogs/job_file_dialogs.hpp: new job files made from what the program
// holds: a minimal job with its instrument file, the job of dialog 118 with
// the blocks chosen, and the batch job of dialog 147 for the orienting
// program over a directory of images or a numbered series.
#ifndef TESSARYNE_DIALOGS_JOB_FILE_DIALOGS_HPP
#define TESSARYNE_DIALOGS_JOB_FILE_DIALOGS_HPP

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
void create_kxl_file();
void create_kxl_ostrevane();

}  // namespace tessaryne

#endif
