// laue/simulation/laue_pattern.hpp: the Laue pattern of the crystal. Once
// per crystal and instrument every reflection the white beam can excite is
// generated with its nuclear structure factor (hkl); for each orientation
// the visible ones are placed on the detector with their intensities
// (ref_lst, icorr); the simulated reflections are written as lists and
// calculated images and sampled along profile cuts. Their integration on the
// measured image is laue/integration/, the job files that load and save
// what the simulation works on laue/job_files/.
//
// The program's routines work on the job's state passed in and report on
// standard output as "=> " lines; the structure-factor and star listings go
// to the job's log on unit i_sf. The stages of the road beneath them
// (generate_reflections, visible_reflections, integrate_calculated_spots)
// take the records they read and return what they found with its outcome,
// printing nothing.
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
#include "laue/job/stage_result.hpp"
#include "laue/simulation/spot_map.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/vecmat.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// Reflection generation
// ---------------------------------------------------------------------------

// Reads instrm_file into lauediff (with the excluded regions into exclr when
// read_excluded is set), decides the monochromatic switch from the relative
// wavelength spread (below 2 %) and regenerates. size_changed (when given)
// is true unless an instrument was loaded before with the same pixel counts.
void read_instrument(job_state& js, bool* size_changed = nullptr, bool read_excluded = false);

// With struc_fact_new, the reflections up to the instrument's resolution and
// their nuclear structure factors (listed on i_sf); always re-sizes ref_lst
// for the band, the propagation-vector stars and the twin domains, and
// copies the B matrices into bl and bl_inv. A generation that makes nothing
// (no resolution nor band, more reflections than a list is made for) says
// why on the console and in the job's log, verbose or not, and leaves the
// reason in generation_refused with hkl and ref_lst empty.
void reflection_generation(job_state& js, bool verbose = true);

// What a generation of the reflections found.
struct generation_result {
  stage_outcome outcome;
  int32_t reflections = 0;         // in the pattern's hkl
  bool structure_factors = false;  // computed from the atoms (else every |F| is that of the list: 0)
};

// The generation of reflection_generation on the records it reads and
// writes: every reflection up to the instrument's resolution with its
// nuclear structure factor (from the atoms, when the crystal has any) into
// pattern.hkl, and ref_lst sized for the band, the stars and the twins. A
// crystal without a cell or an instrument without a band or resolution is
// said in the outcome; nothing is printed (the structure-factor listing goes
// to log_unit when it is given and open).
generation_result generate_reflections(const crystal_record& crystal, const instrument_record& instrument,
                                       pattern_record& pattern, laue_ref_list_type& ref_lst,
                                       std::optional<int32_t> log_unit = std::nullopt);

// The star of propagation vector ik (1..4) in g_k, reduced to one arm, to
// the pair {k, -k}, augmented with -k or kept whole as multik asks.
void regenerateksatellites(job_state& js, int32_t ik);
// The reduction alone, on the star already in g_k, with its message to the
// unit when one is given.
void reduce_star(job_state& js, int32_t ik, std::optional<int32_t> log_unit);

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

// The visible reflections of one orientation, found alone.
struct visible_result {
  stage_outcome outcome;
  laue_ref_list_type list;          // those that reach the detector, with their intensities
  intensity_corrections_type icorr;  // the factors of each
};

// The white-beam list of recalc_reflection_list for the laboratory matrix m
// (the crystal's UB at the image's goniometer setting) on the instrument
// inst (the one in force on the image), from the reflections the generation
// left in the pattern. Without generated reflections or an instrument, the
// outcome says so; nothing of the records changes.
visible_result visible_reflections(const crystal_record& crystal, const instrument_record& instrument,
                                   const pattern_record& pattern, const lab_ub& m,
                                   const laue_diffractometer_type& inst);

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
  // Each file not written says why; the spectrum file goes with the list
  // of intensities.
  vorx::file_write_status list_status, spectrum_status, image_status;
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
