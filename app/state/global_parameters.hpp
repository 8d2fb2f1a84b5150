// app/state/global_parameters.hpp: module morvatine_global_parameters, the
// state the whole application shares: the image stack with its per-image
// arrays, the instrument, the crystal, the current orientation, the peaks,
// file and directory names and the flags that tell what is loaded. It has no
// operations: every subsystem reads and writes these variables directly, on
// the one application thread, and there is exactly one of each.
//
// Initial values are those at program start; the re-initialisation of the
// shell brings them back. Images: data2d(row, col, img), row = z (up the
// detector), col = x (across), one image contiguous and column-major; every
// per-image array is indexed by image number 1 to n_img. Angles in degrees
// unless stated, detector lengths in mm, positions on the image in pixels.
#ifndef TESSARYNE_APP_STATE_GLOBAL_PARAMETERS_HPP
#define TESSARYNE_APP_STATE_GLOBAL_PARAMETERS_HPP

#include <array>
#include <cstdint>
#include <string>

#include "app/state/image_stack.hpp"
#include "images/header_type.hpp"
#include "laue/geometry/excluded_regions_type.hpp"
#include "laue/geometry/laue_mod.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "peaks/peak_types.hpp"
#include "vorx/cell/atom_typedef.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/propagation_vectors.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// Declared lengths of the texts; values are held without trailing blanks.
inline constexpr std::size_t program_name_length = 80;
inline constexpr std::size_t path_length = 512;
inline constexpr std::size_t image_file_length = 90000;
inline constexpr std::size_t file_im_length = 80;

// ---------------------------------------------------------------------------
// Image stack and per-image arrays
// ---------------------------------------------------------------------------

inline int32_t n_img = 0;                  // images loaded
inline int32_t img_n = 0;                  // image shown, 1..n_img; 0 when none
inline int32_t nrow = 450;                 // rows of every image
inline int32_t ncol = 900;                 // columns of every image
inline pixel_array<int32_t> data2d;        // (nrow, ncol, n_img) counts
inline pixel_array<int8_t> mask2d;         // (nrow, ncol, n_img) peak mask
inline pixel_array<int32_t> background2d;  // (nrow, ncol): one for the stack
inline pixel_array<int32_t> data2dsmall;   // (nrowsmall, ncolsmall, n_img) display copies
inline int32_t nrowsmall = 450;
inline int32_t ncolsmall = 900;
inline per_image_array<std::string> file_im;  // file name without directory, 80 characters
inline per_image_array<float> img_spdl;       // spindle angle
inline per_image_array<float> img_phi_ang;
inline per_image_array<float> img_chi_ang;
inline per_image_array<float> img_gam_ang;
inline per_image_array<laue_diffractometer_type> mod_ldiff;  // instrument of each image, offsets applied
inline per_image_array<peak_list_type> peak_list;            // observed peaks of each image
inline per_image_array<laue_ref_list_type> vref_list;        // calculated reflections visible on each image
inline per_image_array<bool> vref_list_set;                  // the visible reflections of the image are computed
inline pixel_array<int32_t> vref_mask;   // (nrow, ncol) pixels of the visible calculated reflections
inline pixel_array<int32_t> hkl_mask;    // (nrow, ncol) reflection number per pixel, 0 none
inline pixel_array<int32_t> calc_image;  // (nrow, ncol) calculated Laue image
inline header_type calcimage_header;     // header written with the calculated image
inline std::string image_file;           // image list of the job, 90000 characters
inline std::string image_directory;
inline bool dummy_image = false;  // the stack holds a generated image
inline bool new_spindle = false;  // the spindle angle changed with the current image
inline bool repaint = false;      // a repaint is pending

// ---------------------------------------------------------------------------
// Instrument, sample and geometry
// ---------------------------------------------------------------------------

// A new record is the start instrument: "LAUE_DIFF", cylindrical, 159.155 mm,
// 800 x 400 mm, identity detector matrix, every other number 0.
inline laue_diffractometer_type lauediff;
inline std::string instrm_file;
inline bool instrm_loaded = false;
inline excluded_regions_type exclr;
inline bool showexcluded = false;
inline bool monochromatic = false;
inline float mosaic_spread = 0.0052360f;   // radians (0.3 degree)
inline float max_divergence = 0.0034907f;  // radians (0.2 degree)
inline float spindle_value = 0.0f;
inline int32_t circl_siz = 10;  // pixels

// ---------------------------------------------------------------------------
// Crystal
// ---------------------------------------------------------------------------

inline vorx::cell_type cell;
inline vorx::cell_type acell;
inline vorx::space_group_type spg;
inline vorx::atom_list_type a;
inline bool cell_loaded = false;
inline bool atoms_given = false;
inline bool struc_fact_new = true;
inline std::array<vorx::vec3f, 4> kvec{};  // propagation vector k is kvec[k - 1]
inline int32_t nkvec = 0;
inline std::array<int32_t, 4> nharm{1, 1, 1, 1};
inline bool kvec_given = false;
inline bool kvec_supress = false;
inline std::array<vorx::group_k_type, 4> g_k{};  // little group and star of propagation vector k: g_k[k - 1]
inline std::array<bool, 4> multik{};
inline float dklim = 1.5f;
inline vorx::twinlaw_type tw;
inline bool twin_given = false;
inline int32_t i_sf = 31;  // unit of the job's output listing

// ---------------------------------------------------------------------------
// Orientation
// ---------------------------------------------------------------------------

inline vorx::mat3f current_ub{};
inline vorx::mat3f current_u{};
inline vorx::mat3f current_m{};
inline vorx::mat3f current_r{};
inline vorx::mat3f current_rot{};
inline vorx::vec3f curr_u_angles{};  // phi_x, phi_y, phi_z
inline vorx::vec3f curr_orient{};
inline vorx::vec3f saved_u_angles{};
inline vorx::mat3f saved_ub{};
inline vorx::mat3f bl{};  // Busing-Levy B of the cell
inline vorx::mat3f bl_inv{};
inline bool orient_known = false;
inline bool init_ub_given = false;
inline bool init_orient_given = false;
inline bool newly_rotated = false;
inline bool drag_orient = false;
inline vorx::vec3f near_mouse_r_vec{};

// ---------------------------------------------------------------------------
// Reflections and peaks
// ---------------------------------------------------------------------------

inline laue_ref_list_type ref_lst;   // all reflections simulated for the crystal and instrument
inline laue_ref_list_type old_refl;  // copy of ref_lst kept by the orientation and simulation windows
inline peak_list_type peaks;         // peaks given by the job file
inline bool peaks_found = false;
inline bool peaks_threshold = false;
inline bool ipeak_file = false;
inline bool upeak_file = false;
// Minimum distance, minimum slope, peak radius or minimum area, integration
// radius factor, cut-off, block size.
inline std::array<int32_t, 6> fnd_param{30, 0, 30, 3, 8, 50};
inline std::array<int32_t, 6> kxl_file_cond{};  // blocks the job-file writer writes

// ---------------------------------------------------------------------------
// Files, directories and names
// ---------------------------------------------------------------------------

inline std::string program_name;         // set to "Tessaryne" by the entry point
inline std::string morvatine_directory;  // ends in "/" once set
inline std::string var_docs;
inline std::string kxl_file;
inline std::string kxl_directory;
inline std::string current_directory;
inline std::string filecod;
inline std::string hkl_file;
inline std::string calcimage_file;

// ---------------------------------------------------------------------------
// Windows, dialogs and flags of the shell
// ---------------------------------------------------------------------------

inline int32_t main_win_foc = 0;  // -1 after start-up when the main window has the focus
inline bool slid_diag = false;
inline bool sim_slid_diag = false;
inline bool cut_diag = false;
inline bool view_stereo = false;
inline int32_t stereo_mem_bmp = 0;
inline int32_t ic_editor = -1;
inline std::string op_system;  // "LINU", "MACO", "WIND" or "UNKN"
inline bool refinement_called = false;

}  // namespace tessaryne

#endif
