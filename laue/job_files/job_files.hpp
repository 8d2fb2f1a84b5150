// laue/job_files/job_files.hpp: the job keyword file read into the job's
// state and written back from it, as a job for the application or the
// sibling orienting program (with the orient peaks file of each image) and
// as the job that drives the refinement, and the peaks a job file names.
// The refinement's own reader of a job file, which leaves the job's state
// alone, is refinement_job_reading.hpp.
//
// Everything works on the job's state passed in and reports on standard
// output as "=> " lines.
#ifndef LAUE_JOB_FILES_JOB_FILES_HPP
#define LAUE_JOB_FILES_JOB_FILES_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "laue/job/job_state.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// True when the file holds a line other than blanks and comments ("!", "#"):
// one without names no instrument, and reading it would put the defaults in
// the place of one.
bool instrument_file_has_content(const std::string& name);

// Whether the job file would open as a job: it exists (found), and is a
// file whose crystal part gives a cell and a space group (opens); notes say
// why not. Reads into records of its own: nothing of a job is touched, so
// that a file that will not open costs the job that is open nothing.
struct job_file_check {
  bool found = false;
  bool opens = false;
  std::vector<std::string> notes;
};
job_file_check check_job_file(std::string_view kxl_file);

// The file a line of a job's file list names, as written: the line's text
// without the numbers that may follow the name (the three peak-search
// conditions the refinement's lists allow) and without a comment after
// " !". A name with blanks in it ("scan 1.tif") is named whole, as the
// writers put it on its line; a reader that took the first word of the line
// would name "scan". What follows the name comes back in rest when given.
std::string listed_file_name(std::string_view line, std::string* rest = nullptr);

// The lines of a text file as they stand, whole (a byte-order mark and the
// carriage returns of line ends taken off). The readers of a job keep 132
// or 256 characters of each line, but a path on a line (the instrument, the
// images' folder, an image) may be longer: cut short, it names another file.
std::vector<std::string> whole_file_lines(std::string_view file);
// Line i (from 1) as a reader kept it, whole where the file holds more of it.
std::string whole_line(std::string_view kept, const std::vector<std::string>& whole, int32_t i);

// Where a file the job file kxl_file names is found: a relative name is
// relative to the job's folder, wherever the program was started from; a
// name found only from the working directory is still taken from there.
std::string beside_job_file(std::string_view kxl_file, std::string_view name);

// Loads the job file kxl_file into the job's state: crystal, log file,
// orientation, mosaic and divergence, twins, propagation vectors, excluded
// regions, and (read_instr) the instrument; without reload also the image
// list, the job's peaks and the detector offsets. ok tells that the file
// exists.
void read_kxl_file(job_state& js, bool& ok, bool read_instr = false, bool* resize = nullptr, bool reload = false);

// The job's log (the .log or .sfa file read_kxl_file opens on i_sf) is
// written through the session. After a command, the first write to it that
// failed, with the log's whole path; the log is closed then, and the
// session goes on without it. Nothing when the log took every line or none
// is open.
std::optional<vorx::file_write_status> job_log_fault(job_state& js);
// What the box says after the log's failure.
std::string_view job_log_goes_on();

// The peaks of the job's peaks file (the image's indexed and unindexed peaks,
// or its peak-search list) into peaks, with the spindle angle of the image.
void load_job_peaks(job_state& js);

// The file of unindexed peaks that goes with a peaks file, in its folder:
// its name up to the first "_peak", then "_unindexed_peaks.inf"; blank
// without "_peak".
std::string unindexed_companion(std::string_view peaks_file);

// The peaks of one image as a job file keeps them.
struct image_peak_set {
  int32_t number = 0;  // the image's place in the job's list
  std::string image;   // the image's file name, as the job's list gives it
  peak_list_type peaks;
  bool threshold = false;  // found by the threshold search
  std::string file;        // the peaks file, as the job names it
};

// The peaks of each image the job's IMAGE_PEAKS block names: a peaks file
// per image, in the layout of the indexed peaks (the image's name on its
// second line, its peaks in the unindexed file beside it), found beside
// the job file first. What cannot be read is said in job_notes. The job
// reader does not put them anywhere: the images are opened after it.
std::vector<image_peak_set> read_image_peaks(job_state& js);

// The numbers (from 1) of the images with at least one peak.
std::vector<int32_t> images_with_peaks(const job_state& js);

// The peaks file in which a job file named job_name keeps the peaks of its
// image i: beside the job, named after it and the image's number.
std::string image_peaks_file_name(std::string_view job_name, int32_t i);

// Optional arguments of the job file writer.
struct kxl_write_options {
  std::optional<int32_t> nf;                        // last image number
  std::optional<std::string> code_ext;              // template of image names, "run_.tif"
  std::optional<std::span<const std::string>> list_files;  // explicit names, entry i at [i - 1]
  bool adjust = false;                              // the spindle-adjust instruction
  // Receives a sentence for what the file cannot keep as it is in force.
  std::vector<std::string>* notes = nullptr;
};

// A new job file: the head (title, cell, space group, instrument), then for
// a reference image ni other than -1 the blocks kxl_file_cond selects:
// orientation, images, threshold and slope peak-search conditions, current
// peaks (with an orient peaks file per image) and indexing conditions, and
// the offsets in force, when they are (offsets_in_force_lines), to the
// instrument file it names, read as the job's reading will find it; when
// they are switched off and an offsets file lies beside an image listed,
// the line "Apply_Distortions  off", which keeps them off when the job is
// opened again. notes (options) receives what the file cannot keep.
// Each file is written whole or not at all (an older one stays); the files
// not written come back, the job file first.
[[nodiscard]] std::vector<vorx::file_write_status> write_kxl_file(job_state& js, std::string_view kxl_name,
                                                                  std::string_view cell_string,
                                                                  std::string_view spg_symb,
                                                                  std::string_view instrm_name, int32_t ni,
                                                                  const kxl_write_options& options = {});

// The offsets in force as the lines of a job file that names the instrument
// `named` (the base instrument in force when null): an OFFSETS block with
// the eleven detector offsets (the origin's too) to that instrument, so
// that it gives the detector in force; the distortions (MOSFLM_DISTORTIONS,
// CHEBYCHEV); then an IMAGE_OFFSETS block (image_offsets_lines) for the
// images whose instrument stands apart and every spindle offset of an
// image. Every value is written so that it reads back as the same float.
// Empty while none are in force. The job file writer puts them at its end;
// notes receives what they cannot keep.
std::vector<std::string> offsets_in_force_lines(const job_state& js, const laue_diffractometer_type* named = nullptr,
                                                std::vector<std::string>* notes = nullptr);

// One image's line of a job file's IMAGE_OFFSETS block: its number, its
// spindle offset and, for an image whose instrument stands apart, its
// eleven detector offsets (components 1 to 11). The block stands after the
// OFFSETS block, where no reader of the family takes its lines for offsets
// of the detector: each line begins with the image's number.
struct image_offsets_entry {
  int32_t image = 0;
  float spindle = 0.0f;
  std::optional<std::array<float, 11>> detector;
};
std::vector<std::string> image_offsets_lines(std::span<const image_offsets_entry> entries);

// The orient peaks file of image n: the peaks marked 2, then those marked 1,
// as millimetre positions with their intensities.
vorx::file_write_status peak_write(job_state& js, int32_t n, std::string_view fil_nam);

// A small peak record that nothing fills or reads.
struct simple_peaks_type {
  int32_t n = 0;
  std::vector<float> x, z, intensity;
};
void allocate_simple_peaks(int32_t n, simple_peaks_type& sp);

// The refinement job file code.kxl from the offsets record (cell, angles,
// detector offsets, or zeros with zero_offsets), the Chebyshev coefficients,
// the least-squares conditions and the parameter lines (a bare "VARY" line
// is left out). Empty when the file was written whole and closed; else why
// not: it could not be created (an earlier file of the name stays as it
// was), or a write or the close failed (what was written is removed, and
// an earlier file stays).
[[nodiscard]] std::string write_refinement_file(job_state& js, std::string_view code,
                                                std::span<const std::string> vary_lines, float correl, float tol,
                                                int32_t maxfun, bool zero_offsets = false);

// An empty line and " => Date: dd/mm/yyyy  Time: hh:mm:ss.sss" on the unit.
void datim(int32_t lun);

}  // namespace tessaryne

#endif
