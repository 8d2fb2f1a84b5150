// peaks/peak_types.hpp: the observed-peak record, the peak list of one image
// and the values of the per-image peak mask. The searches write both the mask
// and the list; every later stage (image window, peak files, indexing,
// refinement) reads them.
#ifndef TESSARYNE_PEAKS_PEAK_TYPES_HPP
#define TESSARYNE_PEAKS_PEAK_TYPES_HPP

#include <array>
#include <cstdint>
#include <vector>

namespace tessaryne {

// A 4-byte logical as the peak files and unformatted records hold it: true
// has all bits set.
struct logical32 {
  int32_t bits = 0;
  logical32() = default;
  logical32(bool b) : bits(b ? -1 : 0) {}
  operator bool() const { return bits != 0; }
};

// One observed peak. Pairs are (z, x), row first, in pixels from 1; the pixel
// (z, x) has its centre at the real position (z, x).
struct peak_type {
  int32_t npix = 0;                  // pixels of the region (threshold search)
  int32_t ref_num = -1;              // visible reflection that indexes it, -1 none
  std::array<float, 2> cdm{0, 0};    // plain mean of the region's (z, x)
  std::array<float, 2> pos{0, 0};    // where the peak is marked and integrated
  float lmax = 0;                    // major semi-axis of the ellipse, pixels
  float lmin = 0;                    // minor semi-axis, pixels
  float axis_angle = 0;              // major axis from the x axis towards z, degrees
  float intensity = 0;
  float sigma = 0;
  logical32 satellite;               // picked as a satellite (mask value 5)
  // A pixel of the spot reached the detector's full scale: its counts are a
  // lower bound, never a measured intensity.
  logical32 saturated;
};
static_assert(sizeof(peak_type) == 52, "thirteen 4-byte values: the peak record and the saturation flag");

// The peaks of one image. peak holds exactly n entries (peak[0] is the
// first peak); an empty list has n = 0.
struct peak_list_type {
  int32_t n = 0;
  std::vector<peak_type> peak;

  void clear() {
    n = 0;
    peak.clear();
    peak.shrink_to_fit();
  }
};

// Values of the peak mask (8-bit signed, one per pixel).
inline constexpr int8_t mask_none = 0;        // nothing
inline constexpr int8_t mask_peak = 1;        // a peak pixel
inline constexpr int8_t mask_selected = 2;    // a peak marked a second time / a chosen nodal spot
inline constexpr int8_t mask_region = 3;      // working: spot region / steep flank pixel
inline constexpr int8_t mask_disk = 4;        // working: empty pixel of an integration disk
inline constexpr int8_t mask_satellite = 5;   // a peak picked as a satellite
inline constexpr int8_t mask_no_seed = -1;    // count 0 or excluded: never a threshold seed

// 1, 2 and 5 are the peaks.
inline constexpr bool is_peak_mark(int8_t v) { return v == mask_peak || v == mask_selected || v == mask_satellite; }

}  // namespace tessaryne

#endif
