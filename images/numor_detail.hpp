// images/numor_detail.hpp: what the run-file converters share: the header
// of a run's .hbin file, the run file read as text line by line, and the
// output file written under a temporary name and renamed once complete.
#ifndef TESSARYNE_IMAGES_NUMOR_DETAIL_HPP
#define TESSARYNE_IMAGES_NUMOR_DETAIL_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "images/header_type.hpp"
#include "images/numor_conversion.hpp"
#include "images/hbin_file.hpp"
#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::numor_detail {

// One environment item of a run's header: its name, unit and which of the
// record's five sample conditions it shows (from 1).
struct environment_item {
  std::string_view name, unit;
  int condition;
};

// The run's header before its per-frame values: reset, then instrument,
// user text, sizes, detector kind, n_frames frames, the record's flags,
// pixel sizes (kept at their reset when the geometry has none), distance
// and wavelength, and the item groups with the values of frame 1 copied
// into every frame. Prints the suggested header length.
void run_header(const vorx::sxtal_numor_type& num, const numor_geometry& geometry, std::string_view detector_type,
                int32_t n_frames, std::span<const environment_item> environment, header_type& hdr);

// Position of the Omega motor in the header's motor list.
inline constexpr int32_t omega_motor = 2;

// The range text at the end of a title: the prefix, start and end in F8.3,
// then "] Step:" and the step in F8.4 when with_step, else "]".
std::string range_text(std::string_view prefix, float start, float end, float step, bool with_step);
// The title of a file: the run title and the range text, both trimmed, cut
// to the header's field.
std::string title_with_range(std::string_view title, std::string_view range);

// A run file read as text, each line cut to 80 characters.
class text_run_file {
 public:
  // False when the file cannot be opened.
  bool open(const std::string& path);
  const std::string& name() const { return name_; }
  // The next line; false at the end of the file.
  bool line(std::string& text);
  bool skip(int32_t n);
  // A free-format read: from the start of the next line, over as many
  // lines as the targets need, the rest of the last line skipped.
  // read_ok, read_end when the file ends first, read_bad_value.
  int values(std::span<const vorx::ftarget> targets);

 private:
  vorx::unit_guard unit_;
  std::string name_;
  std::string text_;
};

// Reads the header part, up to the line that holds end_key (after an
// "Inst User" line, the last of the twelve lines it opens is the one
// tested), and the ten reads of the parameter block into num: instrument,
// user text (header), title, number of frames, hkl range and steps,
// angles, UB (given row by row), wavelength, distance, scan, coupling
// factor and the five sample conditions. False with the reason in why.
bool read_text_header(text_run_file& in, std::string_view end_key, vorx::sxtal_numor_type& num, std::string& why);

// What the sixth line of a frame gives; omega in degrees.
struct frame_values {
  float time = 0.0f, monitor = 0.0f, counts = 0.0f, omega = 0.0f;
};

// The counts of one image as targets of a free-format read.
std::vector<vorx::ftarget> count_targets(std::span<int32_t> image);

// Reads frame `frame` (from 1): five lines skipped, the four values of the
// sixth, two lines skipped, then the counts into the image behind targets
// (set to 0 first). False with the reason in why.
bool read_text_frame(text_run_file& in, int32_t frame, std::span<int32_t> image,
                     std::span<const vorx::ftarget> targets, frame_values& values, std::string& why);

// The frame writer's failure left the frame out of the file (as opposed
// to a frame written with saturated counts).
inline bool frame_not_written(std::string_view mess) { return mess.starts_with("Write_Binary_2D_Image -> Error"); }

// A .hbin file of a conversion, put in place of an older one only once
// complete (the header writer's whole-file writer); dropped when not.
class staged_hbin {
 public:
  // write_header_2d_image of `name` (".hbin" appended when it has no
  // extension); ok and mess as the header writer gives them.
  void write_header(std::string_view name, const header_type& hdr, bool& ok, std::string& mess,
                    const header_text_out& header_text = {});
  int32_t unit() const { return out_.unit(); }
  const std::string& file_name() const { return out_.status().file; }
  // Closes and puts the file in place; false with mess (the file and why)
  // when it is not whole (nothing is left of it then).
  bool commit(std::string& mess);
  void discard() { out_.abandon(); }

 private:
  vorx::whole_file_writer out_;
};

}  // namespace tessaryne::numor_detail

#endif
