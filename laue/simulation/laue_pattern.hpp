// laue/simulation/laue_pattern.hpp: module laue_siml_modl, the Laue
// pattern of the crystal. Once per crystal and instrument every reflection
// the white beam can excite is generated with its nuclear structure factor
// (hkl); for each orientation the visible ones are placed on the detector
// with their intensities (ref_lst, icorr); the simulated reflections are
// written as lists and calculated images, integrated on the measured image
// and sampled along profile cuts; raw binary images are read and written.
// The job keyword file is read into the job's state and written back, as a
// job for the application or the sibling programs and as the refinement's
// job (whose own reader is in laue_utilities_mod.hpp).
//
// Everything works on the job's state passed in and reports on standard
// output as "=> " lines; the structure-factor and star listings go to the
// job's log on unit i_sf.
#ifndef LAUE_SIMULATION_LAUE_PATTERN_HPP
#define LAUE_SIMULATION_LAUE_PATTERN_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/laue_image.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/job/job_state.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// Reflection generation
// ---------------------------------------------------------------------------

// Reads instrm_file into lauediff (with the excluded regions into exclr when
// read_excluded is set), decides the monochromatic switch from the relative
// wavelength spread (below 2 %) and regenerates. size_changed (when given)
// is true unless an instrument was loaded before with the same pixel counts.
void read_instrument(job_state& js, bool* size_changed = nullptr, bool read_excluded = false);
// True when the file holds a line other than blanks and comments ("!", "#"):
// one without names no instrument, and reading it would put the defaults in
// the place of one.
bool instrument_file_has_content(const std::string& name);

// With struc_fact_new, the reflections up to the instrument's resolution and
// their nuclear structure factors (listed on i_sf); always re-sizes ref_lst
// for the band, the propagation-vector stars and the twin domains, and
// copies the B matrices into bl and bl_inv.
void reflection_generation(job_state& js, bool verbose = true);

// The star of propagation vector ik (1..4) in g_k, reduced to one arm, to
// the pair {k, -k}, augmented with -k or kept whole as multik asks.
void regenerateksatellites(job_state& js, int32_t ik);
// The reduction alone, on the star already in g_k, with its message to the
// unit when one is given.
void reduce_star(job_state& js, int32_t ik, std::optional<int32_t> log_unit);

// ---------------------------------------------------------------------------
// Job files
// ---------------------------------------------------------------------------

// Loads the job file kxl_file into the job's state: crystal, log file,
// orientation, mosaic and divergence, twins, propagation vectors, excluded
// regions, and (read_instr) the instrument; without reload also the image
// list, the job's peaks and the detector offsets. ok tells that the file
// exists.
void read_kxl_file(job_state& js, bool& ok, bool read_instr = false, bool* resize = nullptr, bool reload = false);

// The peaks of the job's peaks file (the image's indexed and unindexed peaks,
// or its peak-search list) into peaks, with the spindle angle of the image.
void load_job_peaks(job_state& js);

// Optional arguments of the job file writer.
struct kxl_write_options {
  std::optional<int32_t> nf;                        // last image number
  std::optional<std::string> code_ext;              // template of image names, "run_.tif"
  std::optional<std::span<const std::string>> list_files;  // explicit names, entry i at [i - 1]
  bool adjust = false;                              // the spindle-adjust instruction
};

// A new job file: the head (title, cell, space group, instrument), then for
// a reference image ni other than -1 the blocks kxl_file_cond selects:
// orientation, images, threshold and slope peak-search conditions, current
// peaks (with an orient peaks file per image) and indexing conditions.
void write_kxl_file(job_state& js, std::string_view kxl_name, std::string_view cell_string, std::string_view spg_symb,
                    std::string_view instrm_name, int32_t ni, const kxl_write_options& options = {});

// The orient peaks file of image n: the peaks marked 2, then those marked 1,
// as millimetre positions with their intensities.
void peak_write(job_state& js, int32_t n, std::string_view fil_nam);

// A small peak record that nothing fills or reads.
struct simple_peaks_type {
  int32_t n = 0;
  std::vector<float> x, z, intensity;
};
void allocate_simple_peaks(int32_t n, simple_peaks_type& sp);

// The refinement job file code.kxl from the offsets record (cell, angles,
// detector offsets, or zeros with zero_offsets), the Chebyshev coefficients,
// the least-squares conditions and the parameter lines (a bare "VARY" line
// is left out).
void write_refinement_file(job_state& js, std::string_view code, std::span<const std::string> vary_lines, float correl,
                           float tol, int32_t maxfun, bool zero_offsets = false);

// An empty line and " => Date: dd/mm/yyyy  Time: hh:mm:ss.sss" on the unit.
void datim(int32_t lun);

// ---------------------------------------------------------------------------
// Visible reflections
// ---------------------------------------------------------------------------

// Optional arguments of the visible-list computations.
struct recalc_options {
  std::optional<lab_ub> ub;                        // M = R UB in place of the angles
  bool all_reflections = false;                    // every excited reflection, with its status
  const laue_diffractometer_type* instrument = nullptr;  // in place of lauediff
};

// White beam: ref_lst and icorr for UB = Rx Ry Rz(phi) bl (or the given
// UB), satellites and twin domains included, spot positions corrected for
// the detector distortion, intensities L P E lambda^3 |F|^2 S.
void recalc_reflection_list(job_state& js, float phi_x, float phi_y, float phi_z, const recalc_options& options = {});

// The visible reflections of image img (white beam) for the job's UB at
// the image's goniometer setting, with its instrument, both as in force
// (laue/job/instrument_in_force.hpp): into ref_lst, vref_list(img) with
// vref_list_set(img), and the pixel map vref_mask. The current orientation
// is not changed. An image outside the stack: nothing is done.
void visible_reflections_of(job_state& js, int32_t img);

// Nearly monochromatic beam on lauediff: ref_lst with plain |F|^2.
void recalc_reflection_list_monochromatic(job_state& js, float phi_x, float phi_y, float phi_z,
                                          std::optional<lab_ub> ub = std::nullopt);

// ---------------------------------------------------------------------------
// Reflection files and calculated image
// ---------------------------------------------------------------------------

struct reflection_file_options {
  bool visible = false;    // the visible list instead of every excited reflection
  bool intensity = false;  // the intensity list (and incident_spectrum.dat)
  bool calc = false;       // the calculated image as well
  std::optional<std::string> file;   // default "Reflections_File.hkl"
  const laue_sample_type* sample = nullptr;
  // The goniometer setting the list and the image are made at: the crystal
  // stands there as on the image (spindle, chi and phi).
  std::optional<goniometer_setting> setting;
  pixel_array<int32_t>* calc_image = nullptr;
  // The instrument that places the spots and makes the image, in place of
  // lauediff (the one in force on the image the list is made for).
  const laue_diffractometer_type* instrument = nullptr;
};

// What write_reflection_file wrote.
struct reflection_file_result {
  std::string list_file;
  bool list_written = false;
  std::string image_file;  // the calculated image's file, when one was to be written
  bool image_written = false;
};

// The reflection list (and with calc, spindle and calc_image the calculated
// image, whose file is calcimage_file, or a default; with a header it is an
// .hbin file: another extension gives way to .hbin, and calcimage_file
// becomes the name written).
reflection_file_result write_reflection_file(job_state& js, const reflection_file_options& options = {});

// The file the calculated image is written to: the name given (a default
// when blank), with the header an .hbin file.
std::string calculated_image_file(std::string_view name, bool with_header);

// Fills calcimage_header from the sample for option 1; resets it otherwise
// (the next calculated image is then written as a raw binary image).
void set_calcimage_header(job_state& js, const laue_sample_type& sample, int32_t option);

// End hook of the simulation.
void finl();

// ---------------------------------------------------------------------------
// Raw binary images: two 4-byte sizes (rows, columns) and 16-bit words,
// column after column; counts 32768..65535 are held as negative words.
// ---------------------------------------------------------------------------

// ok true when an image of exactly nrow x ncol was read into image (at
// least nrow * ncol elements).
void read_binary_image(std::string_view file, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok);
// Each value as its low 16 bits. False when the file cannot be written.
bool write_binary_image(std::string_view file, int32_t nrow, int32_t ncol, std::span<const int32_t> image);

// ---------------------------------------------------------------------------
// Integration at the calculated spots of the current image
// ---------------------------------------------------------------------------

// What stands in the way of a calculated spot's intensity, as bits: a spot
// without any is integrated and good.
enum spot_flag : uint32_t {
  spot_saturated = 1,      // a pixel of its disk at the detector's full scale
  spot_edge = 2,           // its disk runs off the image
  spot_overlap = 4,        // another spot's disk crosses its own, or a reflection of another row on its pixel
  spot_excluded = 8,       // its disk holds excluded pixels (its centre one: not integrated)
  spot_off_image = 16,     // its spot lies off the image: not integrated
  spot_no_background = 32  // no background image of this image: not integrated
};
// The flags as the words the integrated-intensity file writes, blank-separated.
std::string spot_flag_text(uint32_t flags);

// What an integration at the calculated spots did.
struct spot_integration_result {
  bool ran = false;        // the image and its arrays were there
  std::string file;        // the integrated-intensity file
  bool written = false;    // and it was written
  int32_t spots = 0;       // spots on the image (harmonics on one pixel are one spot)
  int32_t good = 0;        // of them integrated without a flag
  int32_t saturated = 0, edge = 0, overlap = 0, excluded = 0, no_background = 0;  // with that flag
  int32_t off_image = 0;   // reflections whose spot lies off the image
  std::vector<uint32_t> flags;  // per reflection of the visible list (entry i - 1 for i)
};

// Integrates every spot of the current image's visible reflections once, at
// its pixel of the map built from the instrument in force on the image
// (set_mask_hkl), over the job's background image; the reflections on one
// pixel (harmonics) share the spot's intensity. A good spot's reflections
// take its intensity (0.1 when negative) and sigma; a flagged one that was
// integrated keeps its intensity with the sigma negative; one that could not
// be integrated gets 0 with sigma -1. The spots become the image's peak
// list (largest first), and the integrated-intensity file is written.
spot_integration_result integrate_circular_boundary(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut);
void integrate_circular_boundary_old(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut);
// Writes the visible reflections, by ascending 2theta, with their integrated
// intensities (the harmonics of one spot share its pixel position, from the
// instrument given, else the one in force on the image shown; the flags of a
// reflection follow its line), and the first 200 lines on the console.
// False when the file could not be written.
bool write_integrated_reflections(job_state& js, std::string_view filename, laue_ref_list_type& reflections,
                                  std::span<const uint32_t> flags = {},
                                  const laue_diffractometer_type* instrument = nullptr);
// The name of the integrated-intensity file of an image file.
std::string integrated_file_name(std::string_view image_name);

// Marks the integration areas of the calculated spots of the map vref_mask
// (set_mask_hkl) in the box (columns xmin..xmax, rows ymin..ymax, pixels): 1
// at each spot centre, 4 on the still empty pixels closer than radius.
// image is not read.
void mask_trt_f_calculated_pos(job_state& js, float xmin, float ymin, float xmax, float ymax,
                               image_view<const int32_t> image, int32_t radius, image_view<int8_t> mask);

// ---------------------------------------------------------------------------
// Profile cut
// ---------------------------------------------------------------------------

// Samples image along (dx, dz) from (x0, z0) (column, row): npts =
// |(dx, dz)| + 1, and trunc(npts) samples, each the pixel on the line plus
// its diagonal neighbour, with the indices of the reflection hkl_mask marks
// there. profile and indices (3 per sample) are cleared whole first; samples
// beyond their size are not written.
void prof_cut(job_state& js, image_view<const int32_t> image, float dx, float dz, float x0, float z0, float& npts,
              std::span<int32_t> profile, std::span<int32_t> indices);

}  // namespace tessaryne

#endif
