// laue/job/job_state.hpp: the state of one job, held as one plain record:
// the image stack with its per-image arrays, the instrument, the crystal,
// the current orientation, the reflections and peaks, the simulated pattern,
// and the file names and flags that tell what is loaded. The science that reads a series,
// simulates, indexes and refines takes the parts it uses by reference; the
// application holds one instance of it.
//
// A new record holds the values at program start. Images: data2d(row, col,
// img), row = z (up the detector), col = x (across), one image contiguous
// and column-major; every per-image array is indexed by image number 1 to
// n_img. Angles in degrees unless stated, detector lengths in mm, positions
// on the image in pixels.
//
// job_record is everything but the pixel arrays: a plain value that copies
// whole (what a command may change, kept so that a failed command can be
// undone; its large lists share their records between copies until one of
// them changes, so the copy taken before each command is cheap), composed of the records of its models (image stack, instrument,
// crystal, orientation, reflections and peaks, simulated pattern, files) and
// the view's state above them. job_state adds the pixel arrays, which are
// move-only: a stack of full-size images is never copied by accident, so
// neither is a job_state.
#ifndef TESSARYNE_LAUE_JOB_JOB_STATE_HPP
#define TESSARYNE_LAUE_JOB_JOB_STATE_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "images/header_type.hpp"
#include "laue/geometry/excluded_regions_type.hpp"
#include "laue/geometry/laue_image.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/job/generated_reflections.hpp"
#include "laue/job/image_stack.hpp"
#include "laue/job/intensity_corrections.hpp"
#include "peaks/excluded_regions.hpp"
#include "peaks/peak_types.hpp"
#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/reflections/propagation_vectors.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// Declared lengths of the texts; values are held without trailing blanks.
inline constexpr std::size_t program_name_length = 80;
inline constexpr std::size_t path_length = 512;
inline constexpr std::size_t image_file_length = 90000;
// The column an image's name fills on the console; the name itself is kept
// whole, since a name cut short names another file.
inline constexpr std::size_t file_im_length = 80;

// What the background under peaks of background2d was made from: the image,
// the window and the parameters of cut_peak (image 0: nothing known). The
// integration over it reads this to tell the spread of each intensity.
struct background_making {
  int32_t img = 0;
  float xlo = 0, zlo = 0, xhi = 0, zhi = 0;
  int32_t half_width = 5;
  int32_t margin = 0;
};

// The records a stage reads. Each holds one model of the job; the stages of
// the science take the records they use, so that a signature tells what a
// stage reads and writes. job_record composes them all under their old
// field names, for the application, which holds one job.

// The image stack: sizes, the files of the images and what belongs to each
// image (its goniometer angles, header and instrument with the offsets in
// force). The pixels themselves are in image_pixels.
struct image_stack_record {
  int32_t n_img = 0;                  // images loaded
  int32_t nrow = 450;                 // rows of every image
  int32_t ncol = 900;                 // columns of every image
  background_making background_made;  // what background2d was last made from
  per_image_array<std::string> file_im;  // file name without directory, whole
  per_image_array<float> img_spdl;       // spindle angle
  per_image_array<float> img_phi_ang;
  per_image_array<float> img_chi_ang;
  per_image_array<float> img_gam_ang;
  per_image_array<laue_diffractometer_type> mod_ldiff;  // instrument of each image, offsets applied
  // The headers of the files of the last series:
  // hd(i) for file i, also the header of image i when every file holds one
  // frame; the image window fills them too for images of other formats.
  per_image_array<header_type> hd;
  int32_t n_hd = 0;
  std::string image_file;           // image list of the job, 90000 characters
  std::string image_directory;
  bool dummy_image = false;  // the stack holds a generated image
  // Why the file of image i could not be read (element i - 1), empty (or no
  // element) when it was. Such an image keeps its place, empty, so that the
  // images keep the numbers of their list and a saved job names every file.
  std::vector<std::string> image_unread;
  // The folder of the file of image i (element i - 1) as a whole path, as
  // the series was opened; empty (or no element) when not known. A job
  // saved names each image in its own folder.
  std::vector<std::string> image_folder;
  // The frame of its file that image i is (element i - 1, from 1), for the
  // images of a file of several frames; empty (or no element) where each
  // file holds one image. A job saved names each file once: its reading
  // gives every frame of a file.
  std::vector<int32_t> image_frame;
};

// The folder image img was read from; empty when not known.
inline std::string_view image_folder_of(const image_stack_record& s, int32_t img) {
  if (img < 1 || static_cast<std::size_t>(img) > s.image_folder.size()) return {};
  return s.image_folder[static_cast<std::size_t>(img - 1)];
}

// The frame of its file that image img is, 1 where not known.
inline int32_t image_frame_of(const image_stack_record& s, int32_t img) {
  if (img < 1 || static_cast<std::size_t>(img) > s.image_frame.size()) return 1;
  return std::max(s.image_frame[static_cast<std::size_t>(img - 1)], 1);
}

// The folder image img was read from, else the images' directory; empty
// when neither is known.
inline std::string_view image_folder_or_directory(const image_stack_record& s, int32_t img) {
  const std::string_view own = image_folder_of(s, img);
  return own.empty() ? vorx::trim_right(s.image_directory) : own;
}

// The file of image img as the series read it: its folder (that of the
// image, else the images' directory) and its name; the name alone when
// neither folder is known, empty for an image outside the stack.
inline std::string image_path_of(const image_stack_record& s, int32_t img) {
  if (img < 1 || img > s.file_im.size()) return {};
  const std::string_view name = vorx::trim_right(s.file_im(img));
  std::string folder(image_folder_or_directory(s, img));
  if (folder.empty()) return std::string(name);
  if (folder.back() != '/') folder += '/';
  return folder + std::string(name);
}

// The offsets file that belongs to an image's file: beside it, its name
// up to the last "." of the base name, then ".corr"; empty for a name
// without an extension, which has none. The openings read it there, and
// the refinement of the image writes it there.
inline std::string offsets_file_beside(std::string_view image_path) {
  const std::string path(vorx::trim_right(image_path));
  const std::size_t slash = path.rfind('/');
  const std::string_view base = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  return base.find('.') == std::string_view::npos ? std::string() : vorx::file_stem(path) + ".corr";
}

// The reason image img of the stack could not be read; empty when it was.
inline std::string_view image_unread_reason(const image_stack_record& s, int32_t img) {
  if (img < 1 || static_cast<std::size_t>(img) > s.image_unread.size()) return {};
  return s.image_unread[static_cast<std::size_t>(img - 1)];
}

// The instrument with its refinable offsets and distortions.
struct instrument_record {
  // A new record is the start instrument: "LAUE_DIFF", cylindrical, 159.155 mm,
  // 800 x 400 mm, identity detector matrix, every other number 0.
  laue_diffractometer_type lauediff;
  std::string instrm_file;
  bool instrm_loaded = false;
  excluded_regions_type exclr;
  excl_mask_type mask_excl;  // pixels of the stack's images that exclr leaves out, built by set_mask_excl
  bool showexcluded = false;
  bool monochromatic = false;
  float mosaic_spread = 0.0052360f;   // radians (0.3 degree)
  float max_divergence = 0.0034907f;  // radians (0.2 degree)
  float spindle_value = 0.0f;
  // Where the job's peak file was taken (the spindle in force, chi, phi):
  // the orientation read with the offsets is put in force there.
  goniometer_setting peaks_setting;

  // Refinable offsets of the instrument (with the refined cell and
  // orientation) and their standard deviations, the Chebyshev distortion
  // coefficients with theirs, and the flags that put the corrections in force.
  instrument_offsets_type off_set;
  instrument_offsets_type sigma_off_set;
  cheb_table cheb{};
  cheb_table sigma_cheb{};
  int32_t ncoeff = 8;
  bool cheb_ref = false;       // the Chebyshev correction is applied
  bool apply_offsets = false;  // offsets in force: in the images' instruments, on the calculated spots
  // The refined spindle offset of each image (element img - 1; a missing
  // element is 0): in force with the offsets, read through setting_in_force.
  std::vector<float> spindle_offset;
  // What a job file read gives of its images' offsets, for the opening of
  // the images, which takes them: the images whose instrument stands apart
  // (their number and their own offsets to the job's instrument; the other
  // images take off_set), and that the job keeps the offsets switched off
  // (the offsets files beside its images are not put in force).
  std::vector<std::pair<int32_t, instrument_offsets_type>> job_image_offsets;
  bool job_offsets_off = false;
};

// The crystal: cell, group, atoms, propagation vectors and twins.
struct crystal_record {
  // The one cell of the crystal: the simulation, the refinement and the job
  // files all take this one (laue/job_files/crystal_in_force.hpp).
  vorx::cell_type cell;
  vorx::space_group_type spg;
  vorx::atom_list_type a;
  bool cell_loaded = false;
  bool atoms_given = false;
  bool struc_fact_new = true;
  std::array<vorx::vec3f, 4> kvec{};  // propagation vector k is kvec[k - 1]
  int32_t nkvec = 0;
  std::array<int32_t, 4> nharm{1, 1, 1, 1};
  bool kvec_given = false;
  bool kvec_supress = false;
  std::array<vorx::group_k_type, 4> g_k{};  // little group and star of propagation vector k: g_k[k - 1]
  std::array<bool, 4> multik{};
  float dklim = 1.5f;
  vorx::twinlaw_type tw;
  bool twin_given = false;
};

// The orientation of the crystal, in its frames.
struct orientation_record {
  // The crystal with the goniometer at zero (UB, U, the angles of U) and
  // as it stands on the image shown: the goniometer setting in force there,
  // its rotation R, M = R UB and R U with its laboratory angles. Only
  // update_orientation writes them, so they always describe one orientation.
  ub_spindle0 current_ub;
  vorx::mat3f current_u{};
  lab_ub current_m;
  goniometer_setting current_setting;
  vorx::mat3f current_r{};
  vorx::mat3f current_rot{};
  u_angles curr_u_angles;  // phi_x, phi_y, phi_z of U
  lab_angles curr_orient;  // of R U at current_setting
  u_angles saved_u_angles;
  ub_spindle0 saved_ub;
  vorx::mat3f bl{};  // Busing-Levy B of the cell
  vorx::mat3f bl_inv{};
  bool orient_known = false;
  bool init_ub_given = false;
  bool init_orient_given = false;
  bool newly_rotated = false;
};

// The reflection lists and the peaks: the simulated and visible
// reflections, the observed peaks of each image and those of the job file.
struct reflections_record {
  laue_ref_list_type ref_lst;   // all reflections simulated for the crystal and instrument
  laue_ref_list_type old_refl;  // copy of ref_lst kept by the orientation and simulation windows
  per_image_array<peak_list_type> peak_list;            // observed peaks of each image
  per_image_array<laue_ref_list_type> vref_list;        // calculated reflections visible on each image
  per_image_array<bool> vref_list_set;                  // the visible reflections of the image are computed
  peak_list_type peaks;         // peaks given by the job file
  bool peaks_found = false;
  bool peaks_threshold = false;
  bool ipeak_file = false;
  bool upeak_file = false;
  // Minimum distance, minimum slope, peak radius or minimum area, integration
  // radius factor, cut-off, block size.
  std::array<int32_t, 6> fnd_param{30, 0, 30, 3, 8, 50};
};

// The simulated pattern and its intensity factors.
struct pattern_record {
  generated_reflection_list hkl;  // every reflection the beam can excite, with |F|
  float stlmax = 0.0f;             // 1 / (2 d_min)
  vorx::vec3i ord{{3, 2, 1}};      // generation loop order: h slowest, l fastest
  int32_t maxnumref = 0;           // estimate, then the number generated
  int32_t ref_capacity = 0;        // entries allocated in ref_lst by the generation
  // Why the last generation left hkl empty (an instrument with neither a
  // resolution nor a band, more reflections than the library builds a list
  // for); empty after one that generated.
  std::string generation_refused;
  vorx::space_group_type sp_gr;    // P -1 (etc.) of the lattice, for {k, -k} stars
  lab_ub mrub{};                   // M = R UB of the last visible-list computation
  // The rotation of the last angles given to each visible-list operation; the
  // twin domains are placed with it.
  vorx::mat3f siml_u = vorx::mat3f::identity();
  vorx::mat3f siml_u_mono = vorx::mat3f::identity();
  laue_sample_type sample;             // the simulated sample of the calculated image
  header_type calcimage_header;        // header written with the calculated image
  intensity_corrections_type icorr;    // factors of each reflection of ref_lst (white beam)
};

// The job's files, directories and names.
struct files_record {
  int32_t i_sf = 31;  // unit of the job's output listing
  std::string program_name;         // set to "Tessaryne" by the entry point
  std::string morvatine_directory;  // ends in "/" once set
  std::string var_docs;
  std::string kxl_file;
  std::string kxl_directory;
  std::string current_directory;
  std::string filecod;
  std::string hkl_file;
  std::string calcimage_file;
  vorx::file_list_type fich_kxl;           // lines of the last job file, 132 characters each
  std::array<int32_t, 6> kxl_file_cond{};  // blocks the job-file writer writes
  // What the last job reading refused or could not take as the file gave it
  // (a cell, the instrument, the reflections, a peak count), one sentence
  // each: the console has them too, the Open step shows them in a box.
  std::vector<std::string> job_notes;
};

// What the window shows and the mouse does: above the models, read by no
// stage of the science.
struct view_state {
  int32_t img_n = 0;  // image shown, 1..n_img; 0 when none
  int32_t nrowsmall = 450;
  int32_t ncolsmall = 900;
  bool new_spindle = false;  // the spindle angle changed with the current image
  bool repaint = false;      // a repaint is pending
  int32_t circl_siz = 10;    // pixels
  bool drag_orient = false;
  vorx::vec3f near_mouse_r_vec{};
};

// The whole job but its pixels.
struct job_record : image_stack_record,
                    instrument_record,
                    crystal_record,
                    orientation_record,
                    reflections_record,
                    pattern_record,
                    files_record,
                    view_state {};

// The pixel arrays of the job, all nrow x ncol: the images with their peak
// masks and background, the maps of the calculated spots, the display's
// copies.
struct image_pixels {
  pixel_array<int32_t> data2d;        // (nrow, ncol, n_img) counts
  pixel_array<int8_t> mask2d;         // (nrow, ncol, n_img) peak mask
  pixel_array<int32_t> background2d;  // (nrow, ncol): one for the stack
};
struct pattern_pixels {
  pixel_array<int32_t> vref_mask;   // (nrow, ncol) pixels of the visible calculated reflections
  pixel_array<int32_t> hkl_mask;    // (nrow, ncol) reflection number per pixel, 0 none
  pixel_array<int32_t> calc_image;  // (nrow, ncol) calculated Laue image
};
struct view_pixels {
  pixel_array<int32_t> data2dsmall;  // (nrowsmall, ncolsmall, n_img) display copies
};

struct job_state : job_record, image_pixels, pattern_pixels, view_pixels {};

}  // namespace tessaryne

#endif
