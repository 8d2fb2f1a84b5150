// images/numor_conversion.hpp: the run files ("numors") of the institute's
// single-crystal diffractometers turned into .hbin files: one whole run into
// one multi-frame file through the run-file reader of vorx/instruments, an
// omega scan into a series of split or summed files, and the banana-detector
// run, both read as text frame by frame so that memory holds one frame (and
// one running sum) however long the scan.
//
// Every output file is written under a temporary name in its own folder and
// renamed when complete: a conversion that fails leaves no partial file.
// Progress and problems go to the console, one "=> " line each.
#ifndef TESSARYNE_IMAGES_NUMOR_CONVERSION_HPP
#define TESSARYNE_IMAGES_NUMOR_CONVERSION_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaryne {

// Detector size and pixel sizes of the instruments whose runs become one
// .hbin file. The name, trailing blanks removed, must be one of "n62",
// "N62", "n62_hb", "N62_hb", "N62_HB" (256 x 640), "m7", "n64" (32 x 32) or
// "m7_new", "n64_new" (64 x 64), case included.
struct numor_geometry {
  int32_t nv = 0;  // rows
  int32_t nh = 0;  // columns
  float pixel_size_h = 0.0f;
  float pixel_size_v = 0.0f;
};
std::optional<numor_geometry> numor_detector_geometry(std::string_view instrm);

// Converts one run file into "<run file>.hbin" holding every frame. ok false
// on every failure: the reader's message printed, or in mess the refused
// instrument (" <-- Instrument not supported") or the writers' message.
// After a success mess holds the frame writer's last message.
void numor_to_hbin(std::string_view numor_file, std::string_view instrm, bool& ok, std::string& mess);

// array (m rows x n columns, by columns) from the vector taken column by
// column; elements beyond m x n are ignored, missing ones leave 0.
void get_counts_vect(std::span<const int16_t> vector, std::span<int16_t> array, int32_t m, int32_t n);

struct sxtal_numor_options {
  bool show_header = false;               // print the text header of every file
  std::optional<std::string> out_name;    // base name of the files; the six-digit run number when absent
  std::optional<std::string> directory;   // folder of the run file; the working directory when absent
};

// Cuts the omega scan of run `numor` of instrument instrm (M7, N64: 32 x 32,
// N62: 256 x 640, N68: 256 x 256) into groups of frames covering
// omega_range degrees: multi-frame files "<base>_kkkk.hbin" in split mode,
// single summed frames "S<base>_kkkk.hbin" otherwise. Takes UB and the
// wavelength from "ubfrom.qrz" in the working directory when it exists.
// True when every file was written without a reported problem.
bool convert_sxtal_numors(std::string_view instrm, int32_t numor, float omega_range, bool split,
                          const sxtal_numor_options& options = {});

// Converts run `numor` of the banana detector, found in the working
// directory as "00nnnn" or else "nnnn", into one .hbin file of that name;
// ok is the result of the last frame written (false when nothing is).
void convert_n62_numors(int32_t numor, bool& ok);

}  // namespace tessaryne

#endif
