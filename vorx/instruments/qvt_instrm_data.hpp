// vorx/instruments/qvt_instrm_data.hpp: the institute's instrument run files
// ("numors"): their records and block layout, the powder and single-crystal
// readers, frames and counts, the generic reader, data directories and
// run-file paths, detector calibrations and powder numors added into
// patterns, the current instrument and orientation with their file, and the
// listings. Also the operating-system services (directory test, date-and-time
// stamp).
//
// Conventions: texts are held without trailing blanks; the per-frame arrays
// are column-major vectors (value r of frame f at r + rows * f, from 0);
// failures set err_qvtdata / err_qvtdata_mess, and each routine says whether
// it clears the pair on entry. The block variables of a read live in the
// reader's own numor_blocks_type.
#ifndef VORX_INSTRUMENTS_QVT_INSTRM_DATA_HPP
#define VORX_INSTRUMENTS_QVT_INSTRM_DATA_HPP

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/powder/diffraction_patterns.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---- vorx_globaldeps
bool directory_exists(std::string_view dirname);
// dtim receives the 40-character stamp cut to dtim_len characters.
void write_date_time(std::optional<int32_t> lun = std::nullopt, std::string* dtim = nullptr,
                     std::size_t dtim_len = 40);

// ---- error pair and records
inline bool err_qvtdata = false;
inline std::string err_qvtdata_mess;
void init_err_qvtdata();
// A reading that succeeds on what the file format allows yet can hardly be
// what was meant (an instrument file without a keyword) says so here; set
// and cleared by read_current_instrm only.
inline bool warn_qvtdata = false;
inline std::string warn_qvtdata_mess;

// A two-dimensional real array stored by columns, with its extents.
struct frame_array {
  int32_t rows = 0, cols = 0;
  std::vector<float> data;
  bool alloc = false;  // allocated, possibly with a zero extent
  bool allocated() const { return alloc; }
  float& operator()(int32_t r, int32_t c) {  // 1-based
    return data[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(c - 1)];
  }
  float operator()(int32_t r, int32_t c) const {
    return data[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(c - 1)];
  }
  void allocate(int32_t r, int32_t c) {
    rows = std::max(r, 0);
    cols = std::max(c, 0);
    data.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0f);
    alloc = true;
  }
  void release() {
    rows = cols = 0;
    data.clear();
    data.shrink_to_fit();
    alloc = false;
  }
};

struct powder_numor_type {
  int32_t numor = 0;
  int32_t principal_angle = 0;
  int32_t angle_calc_type = 0;
  std::string header;      // 32
  std::string instrument;  // 12
  std::string title;       // 32
  std::string scan_type;   // 8
  std::array<float, 5> angles{};
  std::array<float, 3> scan{};
  float monitor = 0, time = 0, wavelength = 0;
  std::array<float, 5> environment{};
  int32_t nbdata = 0, n_frames = 0, n_angles = 0;
  std::array<int32_t, 11> acquisition_flags{};
  frame_array frame_values;
  frame_array counts;
};

struct instrument_definition_type;

struct sxtal_numor_type {
  std::string filename;  // 512
  int32_t numor = 0;
  int32_t principal_angle = 0;
  int32_t angle_calc_type = 0;
  std::string header;      // 32
  std::string instrument;  // 12
  std::string title;       // 60
  std::string scan_type;   // 8
  std::array<float, 3> hkl_min{}, hkl_max{};
  std::array<float, 5> angles{};
  mat3f ub{};
  std::array<float, 3> delta_hkl{}, scan{};
  float preset = 0, wavelength = 0, detector_distance = 0, coupling_factor = 0;
  std::array<float, 5> environment{};
  int32_t nbdata = 0, n_frames = 0, n_angles = 0;
  std::array<int32_t, 11> acquisition_flags{};
  int32_t header_lines = 0, frame_lines = 0;
  std::vector<int32_t> frame_list;
  frame_array frame_values;
  frame_array counts;
};

void init_powder_numor(powder_numor_type& num, std::optional<int32_t> n_angles = std::nullopt,
                       std::optional<int32_t> nbdata = std::nullopt, std::optional<int32_t> n_frames = std::nullopt);
void init_sxtal_numor(sxtal_numor_type& num, std::optional<int32_t> n_angles = std::nullopt,
                      std::optional<int32_t> nbdata = std::nullopt, std::optional<int32_t> n_frames = std::nullopt);
void allocate_powder_numors(int32_t num_max, int32_t nbdata, int32_t n_angles, int32_t n_frames,
                            std::vector<powder_numor_type>& numors);
void allocate_sxtal_numors(int32_t num_max, int32_t nbdata, int32_t n_angles, int32_t n_frames,
                           std::vector<sxtal_numor_type>& numors);

// ---- numor blocks: kinds R, A, S, F, I, J, V are indices 1..7
// (k, l, 1) mark line and (k, l, 2) last line of block l of kind k, from 1;
// empty (not allocated) when the file has no mark.
struct keytype_lines {
  int32_t m = 0;
  std::vector<int32_t> v;
  bool allocated() const { return !v.empty(); }
  int32_t& at(int32_t k, int32_t l, int32_t e) {
    return v[static_cast<std::size_t>((k - 1) + 7 * ((l - 1) + m * (e - 1)))];
  }
  int32_t at(int32_t k, int32_t l, int32_t e) const {
    return v[static_cast<std::size_t>((k - 1) + 7 * ((l - 1) + m * (e - 1)))];
  }
};

// The block variables of one numor file being read: the count of blocks of
// each kind, where they lie, and what the last block read held. Each read
// owns one, so two files read in turn keep their blocks apart.
struct numor_blocks_type {
  std::array<int32_t, 7> n_keytypes{};
  keytype_lines nl_keytypes;
  std::vector<std::string> text_qvt;
  int32_t ntext = 0;
  int32_t nval_f = 0;
  std::vector<float> rvalues;
  int32_t nval_i = 0;
  std::vector<int32_t> ivalues;
  bool instrm_info_only = false;  // the header only, no frames or counts
};

void number_keytypes_on_file(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t nlines);
void set_keytypes_on_file(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t nlines);
void read_r_keytype(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t first, int32_t last,
                    int32_t& numor, int32_t& third);
// text_len: the declared length of the caller's text.
void read_a_keytype(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t first, int32_t last,
                    int32_t& nchar, std::string& text, std::size_t text_len = 80);
void read_s_keytype(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t first, int32_t last,
                    int32_t& v1, int32_t& v2, int32_t& v3, int32_t& v4, int32_t& v6);
void read_f_keytype(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t first, int32_t last);
void read_i_keytype(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t first, int32_t last);
void read_j_keytype(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t first, int32_t last);
void read_v_keytype(numor_blocks_type& blocks, std::span<const std::string> filevar, int32_t first, int32_t last);

// ---- frames and counts
void define_numor_header_frame_size(std::string_view filename, int32_t& header_lines, int32_t& frame_lines);
// counts has shape (n1, n2), stored by columns.
void get_counts_int(int32_t frame, const sxtal_numor_type& numor, std::string_view machine, std::span<int32_t> counts,
                    int32_t n1, int32_t n2);
void get_counts_real(int32_t frame, const sxtal_numor_type& numor, std::string_view machine, std::span<float> counts,
                     int32_t n1, int32_t n2);
// frame2d has shape (np_horiz, np_vert) of the instrument record instrm, by
// columns.
void get_single_frame_2d(const instrument_definition_type& instrm, int32_t frame, int32_t mode,
                         const sxtal_numor_type& numor, std::span<float> frame2d, bool weight = false);

// ---- generic numor
struct basic_numc_type {
  int32_t n = 0;
  std::vector<std::string> names, values;
};
struct basic_numr_type {
  int32_t n = 0;
  std::vector<std::string> names;
  std::vector<float> values;
};
struct basic_numi_type {
  int32_t n = 0;
  std::vector<std::string> names;
  std::vector<int32_t> values;
};
struct generic_numor_type {
  int32_t numor = 0;
  std::string instrument, experiment_name, date, title;
  basic_numc_type sample_info;
  basic_numr_type optics_reactor, mono_motors, diff_motors, detector_das;
  basic_numi_type acq_flags;
  basic_numr_type acq_params, sample_status;
  basic_numi_type counts_info;
  basic_numr_type extra_values;
};
void read_numor_generic(std::string_view filename, generic_numor_type& record);
void write_generic_numor(const generic_numor_type& num, std::optional<int32_t> unit = std::nullopt);
void write_headerinfo_powder_numor(const powder_numor_type& num, std::optional<int32_t> unit = std::nullopt);
void write_powder_numor(const powder_numor_type& num, std::optional<int32_t> unit = std::nullopt);
// The angles are given in the units of the instrument record instrm.
void write_headerinfo_sxtal_numor(const instrument_definition_type& instrm, const sxtal_numor_type& num,
                                  std::optional<int32_t> unit = std::nullopt);
void write_sxtal_numor(const instrument_definition_type& instrm, const sxtal_numor_type& num,
                       std::optional<int32_t> unit = std::nullopt);

// ---- the current instrument and orientation
inline constexpr int max_angular_motors = 15;
inline constexpr int max_displacement_motors = 10;

// The instrument in use. Lengths are in dist_units, angles in angl_units.
// The defaults are those init_current_instrument gives; until an instrument
// is read or set, numbers are 0 and texts empty.
struct instrument_definition_type {
  std::string info;        // 80
  std::string name_inst;   // 12
  std::string geom;        // 15: contains "Laue" for a Laue instrument
  std::string bl_frame;    // 6
  std::string dist_units;  // 4
  std::string rot_order;   // 3
  std::string angl_units;  // 4
  std::string detector_type;  // 30
  float dist_samp_detr = 0.0f;
  float wave = 0.0f, wave_min = 0.0f, wave_max = 0.0f;
  float vert = 0.0f, horiz = 0.0f;
  float agap = 0.0f;  // spacing of the anodes (vertical)
  float cgap = 0.0f;  // spacing of the cathodes (horizontal)
  int32_t np_vert = 0, np_horiz = 0;
  bool tilted = false;
  mat3f rd{};
  float ga_d = 0.0f, nu_d = 0.0f, tiltx_d = 0.0f, tilty_d = 0.0f, tiltz_d = 0.0f;
  int32_t igeom = 0;  // geometry code (1..4 for the four-circle angle calculation)
  int32_t ipsd = 0;   // detector kind code
  vec3f e1{}, e2{}, e3{};
  bool limits_given = false;
  float gam_p_min = 0, gam_p_max = 0, gam_n_min = 0, gam_n_max = 0, nu_min = 0, nu_max = 0, d_min = 0;
  float x_min = 0, x_max = 0, z_min = 0, z_max = 0;
  int32_t num_ang = 0;
  std::array<std::string, max_angular_motors> ang_names{};
  // ang_limits[m][0] lower, [m][1] upper limit of motor m + 1.
  std::array<std::array<float, 2>, max_angular_motors> ang_limits{};
  std::array<float, max_angular_motors> ang_offsets{};
  std::array<float, max_angular_motors> ang_velocity{};
  int32_t num_disp = 0;
  std::array<std::string, max_displacement_motors> disp_names{};
  std::array<std::array<float, 2>, max_displacement_motors> disp_limits{};
  std::array<float, max_displacement_motors> disp_offsets{};
  vec3f det_offsets{};  // detector offsets along x, y, z
  bool range_time_given = false;
  // range_time[m][k] = {range, time} of pair k + 1 of angular motor m + 1.
  std::vector<std::array<std::array<float, 2>, 10>> range_time;
  frame_array alphas;  // per-pixel efficiencies (rows, columns)
  bool alphas_given = false;
  std::string alpha_file;
  bool res_surf_given = false;
  int32_t res_surf_ncols = 0, res_surf_nrows = 0;
  frame_array res_surf;
};

// The orientation in use: ub is the setting matrix times the UB matrix given.
struct orientation_record_type {
  bool orient_set = false;
  float wave = 0.0f;
  mat3f ub{};
  mat3f ubinv{};
  mat3f setting{};
};

// The instrument and orientation a program works with, and whether an
// instrument has been read or set.
struct current_instrument_type {
  instrument_definition_type current_instrm;
  bool current_instrm_set = false;
  orientation_record_type current_orient;
};

// A keyword value that is not finite (nan, inf) is refused like one that
// cannot be read. A file without any keyword line gives the defaults, as
// the format has it, with warn_qvtdata set.
void read_current_instrm(current_instrument_type& current, std::string_view file_name);
void set_current_orient(current_instrument_type& current, float wave, const mat3f& ub,
                        const mat3f* setting = nullptr);
void init_current_instrument(current_instrument_type& current);
void set_default_instrument(current_instrument_type& current, bool laue = false,
                            std::optional<std::array<float, 2>> wave_limits = std::nullopt);
void update_current_instrm_ub(current_instrument_type& current, std::string_view file_name, const mat3f& ub,
                              float wave);
void write_current_instrm_data(const current_instrument_type& current, std::optional<int32_t> lun = std::nullopt,
                               bool keyword_form = false);

// ---- powder and single-crystal readers
void read_powder_numor(std::string_view filename, std::string_view instrm, powder_numor_type& num,
                       std::optional<bool> info = std::nullopt);
void read_numor_k7q(std::string_view filename, powder_numor_type& num, bool instrm_info_only = false);
void read_numor_k7r(std::string_view filename, powder_numor_type& num, bool instrm_info_only = false);
void read_numor_k8r(std::string_view filename, powder_numor_type& num, bool instrm_info_only = false);
void read_numor_q5(std::string_view filename, powder_numor_type& num, bool instrm_info_only = false);
void read_numor_p48(std::string_view filename, powder_numor_type& num, bool instrm_info_only = false);
void read_sxtal_numor(std::string_view filename, std::string_view instrm, sxtal_numor_type& num,
                      std::optional<bool> info = std::nullopt, std::optional<std::span<const int32_t>> frames = std::nullopt);
void read_numor_m7(std::string_view filename, sxtal_numor_type& num, bool instrm_info_only = false);
void read_numor_n64(std::string_view filename, sxtal_numor_type& num, bool instrm_info_only = false);
void read_numor_n68(std::string_view filename, sxtal_numor_type& num, bool instrm_info_only = false);
void read_numor_n62(std::string_view filename, sxtal_numor_type& num,
                    std::optional<std::span<const int32_t>> frames = std::nullopt, bool instrm_info_only = false);
void read_numor_n62_nxs();

// ---- detector calibrations and powder numors into patterns
struct calibration_detector_type {
  std::string name;  // "K7Q", "K8R", "Q5" or "P48"
  int32_t n_det = 0, n_cells = 0;
  std::vector<float> positions;  // n_det
  frame_array effic;              // (n_cells, n_det)
  std::vector<char> active;       // (n_cells, n_det) by columns, 1 = takes part
  bool set_calibration_detector = false;  // a reader filled this record
  std::vector<int32_t> ipoint;            // P48 cells in ascending position, from 1
  bool is_active(int32_t cell, int32_t det) const {
    return active[static_cast<std::size_t>(cell - 1) + static_cast<std::size_t>(n_cells) * static_cast<std::size_t>(det - 1)] != 0;
  }
};

void read_calibration_file(std::string_view filename, std::string_view instrm, calibration_detector_type& cal);
void read_calibration_file_k7q(std::string_view filename, calibration_detector_type& cal);
void read_calibration_file_k8r(std::string_view filename, calibration_detector_type& cal);
void read_calibration_file_q5(std::string_view filename, calibration_detector_type& cal);
void read_calibration_file_p48(std::string_view filename, calibration_detector_type& cal);

// How a K7R/P48 numor is laid on the angle axis with a calibration.
enum class k7r_mode { nominal, calibrated_angles, ordered_counts };

void powdernumors_to_diffpattern(std::span<const powder_numor_type> numors, int32_t n, std::span<const bool> active_flags,
                                 diffraction_pattern_type& pattern, std::optional<float> norm_monitor = std::nullopt,
                                 std::optional<int32_t> detector = std::nullopt,
                                 const calibration_detector_type* calibration = nullptr,
                                 k7r_mode mode = k7r_mode::nominal);
void adding_numors_k7r_p48(std::span<const powder_numor_type> numors, int32_t n, std::span<const bool> active_flags,
                           powder_numor_type& numor, const calibration_detector_type* calibration = nullptr);
void numork7rp48_to_diffpattern(const powder_numor_type& numor, diffraction_pattern_type& pattern,
                                std::optional<float> norm_monitor = std::nullopt,
                                const calibration_detector_type* calibration = nullptr,
                                k7r_mode mode = k7r_mode::nominal);
void adding_numors_q5_diffpattern(std::span<const powder_numor_type> numors, int32_t n,
                                  std::span<const bool> active_flags, diffraction_pattern_type& pattern,
                                  std::optional<float> norm_monitor = std::nullopt,
                                  std::optional<int32_t> detector = std::nullopt,
                                  const calibration_detector_type* calibration = nullptr);
void adding_numors_k7q_diffpattern(std::span<const powder_numor_type> numors, int32_t n,
                                   std::span<const bool> active_flags, diffraction_pattern_type& pattern,
                                   std::optional<float> norm_monitor = std::nullopt,
                                   const calibration_detector_type* calibration = nullptr);

// ---- data directories
// The data tree one program works in: the data root and temporary
// directory, the instrument directories, the decompressor and the
// year-cycle counter of the numor search.
struct qvt_directories_type {
  std::string qvt_data_directory = "c:\\diffraction_Windows\\qvtdata\\";
  bool got_qvt_data_directory = false;
  std::string qvt_temp_directory = "c:\\diffraction_Windows\\qvtdata\\";
  bool got_qvt_temp_directory = false;
  std::string instrm_directory;
  bool instrm_directory_set = false;
  std::string instrm_geometry_directory;
  bool instrm_geometry_directory_set = false;
  std::string uncompresscommand;
  int32_t year_qvtdata = 0;
  int32_t cycle_number = 0;
};
// The data root used when "QVTDATA" is not set: the institute's data server.
inline constexpr const char* default_qvt_data_root = "/net/serdon/qvtdata";

void initialize_numors_directory(qvt_directories_type& dirs);
void initialize_temp_directory(qvt_directories_type& dirs);
void initialize_data_directory(qvt_directories_type& dirs);
void set_qvt_data_directory(qvt_directories_type& dirs, std::string_view dirname);
void set_instrm_directory(qvt_directories_type& dirs, std::optional<std::string_view> working_dir = std::nullopt,
                          std::optional<std::string_view> instrm = std::nullopt,
                          std::optional<int32_t> iyear = std::nullopt, std::optional<int32_t> icycle = std::nullopt);
void set_instrm_geometry_directory(qvt_directories_type& dirs, std::optional<std::string_view> dirname = std::nullopt);
void define_uncompress_program(qvt_directories_type& dirs, std::string_view command);
void get_next_yearcycle(qvt_directories_type& dirs, std::string& yearcycle, std::optional<bool> reset = std::nullopt);
void get_absolute_data_path(qvt_directories_type& dirs, int32_t numor, std::string_view instrm, std::string& pathdir,
                            std::optional<int32_t> iyear = std::nullopt, std::optional<int32_t> icycle = std::nullopt,
                            std::string* actual_path = nullptr);

}  // namespace vorx

#endif
