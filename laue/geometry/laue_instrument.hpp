// laue/geometry/laue_instrument.hpp: the Laue instrument model. The
// instrument record and its .inf file, the detector frame (rotation matrix,
// pixel <-> millimetre conversions), and the refinable detector offsets with
// the two distortion corrections (MOSFLM-type and Chebyshev) and the offsets
// file the refinement leaves beside each image.
#ifndef LAUE_GEOMETRY_LAUE_INSTRUMENT_HPP
#define LAUE_GEOMETRY_LAUE_INSTRUMENT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "laue/geometry/excluded_regions_type.hpp"
#include "vorx/text_math/vecmat.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// The instrument record
// ---------------------------------------------------------------------------

// The Laue diffractometer. The member initialisers are the values of a new
// record; init_laue_instrm gives the default instrument. Texts are kept
// without trailing blanks; the 3-character ones are cut to 3.
struct laue_diffractometer_type {
  std::string info = "Default Laue Diffractometer as MORLAXE";  // 80
  std::string name = "LAUE_DIFF";                                // 80
  std::string det_type = "Cyl";   // "Cyl", "Rec" or "Oct" as written in the file
  std::string rot_order = "xzy";  // order in which the tilts compose rd
  std::string revert_pix = "no";  // stored and shown only
  float dist = 159.155f;          // mm; the radius for "Cyl"
  float gamma_c = 0.0f, nu_c = 0.0f;                   // degrees, detector centre
  float tilt_x = 0.0f, tilt_y = 0.0f, tilt_z = 0.0f;  // degrees
  float dim_h = 800.0f, dim_v = 400.0f;                // mm (arc length across for "Cyl")
  int32_t np_h = 0, np_v = 0;                          // pixels across (columns) and up (rows)
  vorx::vec3f rod{};                                   // mm, displacement of the detector centre
  vorx::mat3f rd = vorx::mat3f::identity();            // detector rotation
  bool tilted = false;
  bool displaced = false;
  bool flip_h = false;
  bool flip_v = false;
  float lambda_min = 0.0f, lambda_max = 0.0f, lambda_c = 0.0f;  // angstrom
  float gamma_p_min = 0.0f, gamma_p_max = 0.0f;                 // degrees
  float gamma_m_min = 0.0f, gamma_m_max = 0.0f;
  float nu_min = 0.0f, nu_max = 0.0f;
  float d_min = 0.0f;  // angstrom
  float x_min = 0.0f, x_max = 0.0f, z_min = 0.0f, z_max = 0.0f;  // mm
  float xo = 0.0f, zo = 0.0f;            // origin pixel (0 mm)
  float shift_x = 0.0f, shift_z = 0.0f;  // mm added to x, z before they become angles
};

// Detector kinds compare without regard to case ("Cyl", "CYL"), whatever the
// file wrote; every test of the kind goes through here.
bool det_type_is(const laue_diffractometer_type& ldiff, std::string_view kind);

// ---------------------------------------------------------------------------
// Error pair: only the instrument reader sets it, and it clears it on entry.
// ---------------------------------------------------------------------------

inline constexpr std::size_t error_mess_laue_mod_length = 120;
inline bool error_laue_mod = false;
inline std::string error_mess_laue_mod;
// The same message before the cut: a long file name leaves the reason past
// the 120 characters, and a message box has room for both.
inline std::string error_full_laue_mod;

void init_err_laue_mod();

// ---------------------------------------------------------------------------
// Instrument file (.inf)
// ---------------------------------------------------------------------------

// Every field to the default instrument (4000 x 2000 pixels, origin at the
// centre, limits from the default size and distance); revert_pix and
// lambda_c keep their values.
void init_laue_instrm(laue_diffractometer_type& ldiff);

struct read_laue_instrm_options {
  // An open input unit read from its current position; the file is then
  // neither opened nor closed.
  std::optional<int32_t> unit = std::nullopt;
  // Receives the EXCL_RECT / EXCL_CIRC lines; without it they are skipped.
  excluded_regions_type* regions = nullptr;
  // Receives a sentence for each keyword the file gives more than once
  // (the last one is used) and one for the lines that name no keyword (left
  // out, the first three quoted), when given.
  std::vector<std::string>* notes = nullptr;
};

// The pixel counts an instrument file may give: each at least 2 (the
// millimetre scale divides by the count less one) and at most
// max_detector_pixels_side, their product at most max_detector_pixels. The
// image stack holds 4 bytes a pixel for every image, with a mask of one
// byte: 2^26 pixels are 256 MB an image, well above any detector of the
// instrument family (4000 x 2000 on the cylinder).
inline constexpr int32_t max_detector_pixels_side = 65536;
inline constexpr int64_t max_detector_pixels = int64_t{1} << 26;

// Why no spot could be placed on the instrument, empty when it can: pixel
// counts outside the bounds above, a detector without width or height, a
// distance at or behind the sample, a wavelength band that is empty or
// reversed, a resolution below zero, or a length, angle or wavelength that
// is no number. The instrument dialogs hold an edit to it.
std::string instrument_fault(const laue_diffractometer_type& ldiff);

// Reads an instrument file. The outcome is error_laue_mod with its message.
// Besides the unreadable values, a file refuses: a number that is not
// finite (nan, inf), pixel counts outside the bounds above, a detector
// without width or height, a distance at or behind the sample (after an
// octagon's is derived from its width), and a file with no keyword of an
// instrument (an empty or a foreign file), which would pass the default
// instrument off as the one read. The file must be a regular file: a device
// is not read. A byte-order mark before the first keyword is passed over.
void read_laue_instrm(std::string_view filename, laue_diffractometer_type& ldiff,
                      const read_laue_instrm_options& options = {});

// Writes the instrument as .inf lines at the unit's position (unit 6 when not
// open in the table: standard output). With banner the lines carry the
// heading block and the " ->.." prefix of a log.
void write_laue_instrm(const laue_diffractometer_type& ldiff, int32_t unit, bool banner = false);

// A text file to be written whole on a free unit of the shared table: it
// replaces an older file of the name at its commit, and only when whole.
// When it cannot be made, the console line "=> Error creating the file: "
// and the name. The writers of peak, reflection and job files share it.
vorx::whole_file_writer create_text_file(std::string_view name);

// ---------------------------------------------------------------------------
// Detector frame and pixel coordinates
// ---------------------------------------------------------------------------

// rd = R1 R2 R3 in the letter order of rot_order (all lower or all upper
// case of xyz, xzy, zxy, zyx, yxz, yzx; anything else keeps rd); for a flat
// detector ("Rec") also rod from dist, gamma_c and nu_c.
void calc_rd_rod(laue_diffractometer_type& ldiff);

// Pixel (from 1, real) to millimetres from the origin pixel, and back, in
// single precision with the operations in this order. Run over whole images,
// hence inline.
inline void pix_to_mil(const laue_diffractometer_type& ldiff, float px, float pz, float& x, float& z) {
  x = ((px - ldiff.xo) * ldiff.dim_h) / static_cast<float>(ldiff.np_h - 1);
  z = ((pz - ldiff.zo) * ldiff.dim_v) / static_cast<float>(ldiff.np_v - 1);
}
inline void mil_to_pix(const laue_diffractometer_type& ldiff, float x, float z, float& px, float& pz) {
  px = (static_cast<float>(ldiff.np_h - 1) * x) / ldiff.dim_h + ldiff.xo;
  pz = (static_cast<float>(ldiff.np_v - 1) * z) / ldiff.dim_v + ldiff.zo;
}

// ---------------------------------------------------------------------------
// Detector offsets and distortion corrections
// ---------------------------------------------------------------------------

// Refinable offsets of the instrument with the refined cell, orientation and
// distortion parameters: 26 single-precision components numbered from 1
// (component 26 is spare). A new record is all zeros.
struct instrument_offsets_type {
  float dist = 0.0f;                                   // 1, mm
  float tilt_x = 0.0f, tilt_y = 0.0f, tilt_z = 0.0f;  // 2-4, degrees
  float gamma_c = 0.0f, nu_c = 0.0f;                   // 5-6, degrees
  float rod_x = 0.0f, rod_y = 0.0f, rod_z = 0.0f;      // 7-9, mm
  float orig_x = 0.0f, orig_z = 0.0f;                  // 10-11, pixels
  float spindle = 0.0f;                                // 12, degrees
  std::array<float, 3> cell{};                         // 13-15, a b c (values)
  std::array<float, 3> cell_angles{};                  // 16-18, degrees (values)
  std::array<float, 3> orient{};                       // 19-21, phi_x phi_y phi_z (values)
  float m_tilt = 0.0f, m_twist = 0.0f, m_bulge = 0.0f;  // 22-24, 1/100 degree
  float m_cross = 0.0f;                                 // 25
  float spare = 0.0f;                                   // 26

  static constexpr int components = 26;
  // Components 22-25, as corr_mosflm takes them.
  std::array<float, 4> mosflm() const { return {m_tilt, m_twist, m_bulge, m_cross}; }
  // Component k = 1..26 (out of range: the spare component).
  float& operator()(int k);
  float operator()(int k) const { return const_cast<instrument_offsets_type&>(*this)(k); }
};

// Chebyshev distortion coefficients: series 0 corrects x, series 1 z;
// coefficient k (from 1) of series j is cheb[j][k - 1].
inline constexpr int max_cheb_coeff = 20;
using cheb_table = std::array<std::array<float, max_cheb_coeff>, 2>;

// The offsets and coefficients in force (off_set, sigma_off_set, cheb,
// sigma_cheb, ncoeff, cheb_ref, apply_offsets) belong to the job's
// instrument: they are members of job_state (laue/job/job_state.hpp).

// Components 1-12 and 19-25 to zero; the cell (13-18) is kept.
void init_offsets(instrument_offsets_type& offsets);

// What a reading of an offsets file says besides its values: why the file
// is refused (empty when it is read), and what it reads otherwise than as
// written (a keyword given again: its last line is taken), each the end of
// a sentence about the file.
struct offsets_file_said {
  std::string refused;
  std::vector<std::string> notes;
};

// Reads an offsets file (.corr) into the record, and a "chebychev" block
// into ncoeff and cheb. Every component the refinement writes there is
// read, the origin offsets ("orig_x", "orig_z") and the spindle offset
// ("spindle") among them. ok is false when the file is refused: it is no
// regular file or cannot be opened, a keyword's values cannot be read or are
// no numbers (nan, inf), a "chebychev" count is not 0 to 20, or no line
// names a keyword (an empty or a foreign file gives no offsets, not zeros).
// A failing Chebyshev block leaves ncoeff and cheb as they were.
void read_offsets(std::string_view filename, instrument_offsets_type& offsets, int32_t& ncoeff, cheb_table& cheb,
                  bool& ok, offsets_file_said* said = nullptr);

// Why offsets read from a file cannot be put in force on the instrument,
// empty when they can: a component that is no number, a correction beyond
// what the detector measures (a distance offset beyond its distance, an
// origin offset beyond its pixels, a displacement beyond its size, an
// angle beyond 180 degrees, a spindle offset beyond a turn, a MOSFLM
// parameter beyond 180 degrees or a cross term beyond 1, a Chebyshev
// coefficient beyond the detector's size), a cell the structure readers
// refuse (when the record gives one), or an instrument with them that
// instrument_fault refuses.
std::string offsets_fault(const laue_diffractometer_type& ldiff, const instrument_offsets_type& offsets,
                          int32_t ncoeff, const cheb_table& cheb);

// The instrument with the offsets added, tilted and displaced set, rd (and
// rod for "Rec") recomputed; the shifts are kept, so that the origin offsets
// move every calculated spot by as many pixels.
void update_instrument(const laue_diffractometer_type& ldiff, const instrument_offsets_type& offsets,
                       laue_diffractometer_type& corrected);

// Chebyshev shift of a position (x, z mm) over the detector limits of the
// instrument: shift_j = -c(1)/2 + sum_k c(k) cos(k theta), t = cos theta the
// position mapped onto [-1, 1] (clamped there outside the limits). With
// derivs, d shift_j / d c(k) for k = 1..n. n is cut to max_cheb_coeff.
void corr_xz_chebychev(const std::array<float, 2>& xz, const laue_diffractometer_type& ldiff, int32_t n,
                       const cheb_table& coeff, std::array<float, 2>& shift, cheb_table* derivs = nullptr);

// MOSFLM-type distortion (tilt, twist, bulge in 1/100 degree, cross term) of
// a position (x, z mm) in place; len is the detector distance.
// mpar is m_tilt, m_twist, m_bulge, m_cross (instrument_offsets_type::mosflm()).
void corr_mosflm(float len, const std::array<float, 4>& mpar, std::array<float, 2>& xz);
// The factor k of corr_mosflm, f = 1 + k (m_tilt x + m_twist z + m_bulge r):
// 1/100 degree in radians over the distance len.
float corr_mosflm_scale(float len);

}  // namespace tessaryne

#endif
