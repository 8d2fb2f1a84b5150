// vorx/instruments/qvt_instrm_data.hpp: module vorx_qvt_instrm_data, the
// instrument-data records: the current instrument, the current orientation
// and the single-crystal run ("numor") record. For now it holds the fields
// that the single-crystal diffractometer geometry reads; the readers and
// writers of instrument and run files add to these records as they land.
#ifndef VORX_INSTRUMENTS_QVT_INSTRM_DATA_HPP
#define VORX_INSTRUMENTS_QVT_INSTRM_DATA_HPP

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// Maximum number of angular motors of an instrument.
inline constexpr int max_angular_motors = 15;

// The instrument in use. Lengths are in the instrument's own unit, angles in
// degrees. Until an instrument is read or set, numbers are 0, texts empty.
struct instrument_definition_type {
  std::string geom;             // geometry description
  float dist_samp_detr = 0.0f;  // sample-detector distance
  float agap = 0.0f;            // spacing of the anodes (vertical)
  float cgap = 0.0f;            // spacing of the cathodes (horizontal)
  int32_t np_vert = 0;          // pixels along the vertical
  int32_t np_horiz = 0;         // pixels along the horizontal
  int32_t igeom = 0;            // geometry code (1..4 for the four-circle angle calculation)
  int32_t ipsd = 0;             // detector kind code
  int32_t num_ang = 0;          // number of angular motors
  // ang_limits[m][0] lower, [m][1] upper limit of motor m + 1.
  std::array<std::array<float, 2>, max_angular_motors> ang_limits{};
  vec3f det_offsets{};  // detector offsets along x, y, z
};

// The orientation in use: ub is the setting matrix times the UB matrix given.
struct orientation_record_type {
  bool orient_set = false;
  float wave = 0.0f;
  mat3f ub{};
  mat3f ubinv{};
  mat3f setting{};
};

// One single-crystal run in memory.
struct sxtal_numor_type {
  std::string scan_type;             // "omega", "phi", "q-scan", ...
  std::array<float, 5> angles{};     // phi, chi, omega, gamma, psi
  int32_t n_frames = 0;
  int32_t n_angles = 0;
  // frame_values[f]: the values of frame f + 1: time, monitor, counts, then
  // the angles of the frame.
  std::vector<std::vector<float>> frame_values;
};

inline instrument_definition_type current_instrm;
inline bool current_instrm_set = false;
inline orientation_record_type current_orient;

}  // namespace vorx

#endif
