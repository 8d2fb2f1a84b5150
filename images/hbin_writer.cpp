// images/hbin_writer.cpp: the text-header writer and the frame writer of
// the .hbin format.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "images/pixel_blocks.hpp"
#include "images/hbin_file.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

using vorx::trim_right;
using vorx::write_f;
using vorx::write_i;

// Elements a record may lack when its counts and arrays disagree read as
// 0 or blank rather than past the end.
template <class T>
T element(const std::vector<T>& v, std::size_t i) {
  return i < v.size() ? v[i] : T{};
}
// An array that is present but empty gives 0, so its line still appears in the header, showing
// 0.0.
float first_frame(const std::optional<std::vector<float>>& a) { return a && !a->empty() ? (*a)[0] : 0.0f; }

struct line_builder {
  std::string text;

  // Text lines keep the key's blank: "Title: " then the trimmed field.
  void text_line(std::string_view key, std::string_view value) {
    // The value is trimmed, not the key: an empty title gives "Title: " with its blank kept, where
    // formatted() would drop it.
    text.append(key);
    text.append(trim_right(value));
    text.push_back('\n');
  }
  // Lines built from formatted values end at their last non-blank character.
  // Item lines are kept whole even past 132 characters (a comment of 132,
  // a matrix with a 15-character name): cutting one would lose values.
  void formatted(const std::string& line) {
    text.append(trim_right(line));
    text.push_back('\n');
  }
};

// The values follow each other without a separator, each in w columns: the two lambda limits at
// width 12 take 24 characters.
std::string reals(const float* v, std::size_t n, int w, int d) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += write_f(v[i], w, d);
  return s;
}

// Lines 3 onwards of the text header, in their fixed order.
std::string header_body(const header_type& h) {
  line_builder b;
  b.text.reserve(2048);
  b.text_line("Title: ", h.title);
  b.text_line("User_LC_Date_time: ", h.user_lc_date_time);
  b.formatted("N_Frames: " + write_i(h.n_frames, 6));
  b.formatted("Nbits: " + write_i(h.nbits, 4));
  b.formatted("Nrow-Ncol: " + write_i(h.nrow, 6) + write_i(h.ncol, 6));
  b.text_line("Instrument_Name: ", h.instrument_name);
  b.text_line("Detector_Type: ", h.detector_type);
  b.text_line("ColRow_Order: ", h.colrow_order);
  {
    std::string s = "Flags: ";
    for (int32_t f : h.flags) s += write_i(f, 4);
    b.formatted(s);
  }
  b.formatted("Pixel_size_h(mm): " + write_f(h.pixel_size_h, 12, 5));
  b.formatted("Pixel_size_v(mm): " + write_f(h.pixel_size_v, 12, 5));
  b.formatted("Sample_Detector_Dist(mm): " + write_f(h.sample_detector_dist, 12, 3));
  b.formatted("Lambda range(angstroms): " + reals(h.lambda_range.data(), 2, 12, 5));
  b.text_line("Scan_Type: ", h.scan_type);
  // A scan type beginning with "ACQ" leaves this line out; any other type, an empty one included,
  // writes start, step and end.
  if (vorx::substr1(h.scan_type, 1, 3) != "ACQ") b.formatted("Scan Values: " + reals(h.scan_values.data(), 3, 12, 5));

  const auto item_no = [](int32_t k) { return write_i(k, 3); };
  // Items count from 1 and the vectors from 0, hence k - 1; element() turns a missing name into an
  // empty one.
  const auto name = [](const std::vector<std::string>& v, int32_t k) {
    return std::string(trim_right(element(v, static_cast<std::size_t>(k - 1))));
  };
  // A count of 0 drops the count line as well, even when comment_items still holds texts from an
  // earlier use of the record.
  if (h.n_comment_items != 0) {
    b.formatted("N_comment_Items: " + write_i(h.n_comment_items, 6));
    for (int32_t k = 1; k <= h.n_comment_items; ++k)
      b.formatted("Comment item #" + item_no(k) + ": " + name(h.comment_items, k));
  }
  // Groups of values per item (scalars, vectors, matrices).
  const auto value_group = [&](std::string_view count_key, std::string_view label, int32_t n,
                               const std::vector<std::string>& names, const std::vector<float>& values,
                               std::size_t per_item, int w, int d) {
    if (n == 0) return;
    b.formatted(std::string(count_key) + write_i(n, 6));
    // The values of one item lie side by side: with per_item 3, item 2 takes elements 3, 4 and 5;
    // with per_item 9, elements 9 to 17.
    for (int32_t k = 1; k <= n; ++k) {
      std::string s = std::string(label) + item_no(k) + " (" + name(names, k) + "):";
      for (std::size_t c = 0; c < per_item; ++c)
        s += write_f(element(values, static_cast<std::size_t>(k - 1) * per_item + c), w, d);
      b.formatted(s);
    }
  };
  value_group("N_scalar_Items: ", "Scalar item #", h.n_scalar_items, h.scalar_names, h.scalar_values, 1, 12, 5);
  value_group("N_vector_Items: ", "Vector item #", h.n_vector_items, h.vector_names, h.vector_values, 3, 12, 5);
  value_group("N_matrix_Items: ", "Matrix item #", h.n_matrix_items, h.matrix_names, h.matrix_values, 9, 11, 6);

  b.formatted("Sigma_Factor: " + write_f(h.sigma_factor, 12, 5));
  b.formatted("Normalization_Tim: " + write_f(h.normalization_time, 12, 5));
  b.formatted("Normalization_Mon: " + write_f(h.normalization_monitor, 12, 5));
  // The label tells whether the value speaks for the whole record: from 2 frames on it says that
  // it belongs to the first frame.
  const bool one = h.n_frames < 2;
  if (h.time)
    b.formatted(std::string(one ? "Time   : " : "Time   (1st frame): ") + write_f(first_frame(h.time), 12, 1));
  if (h.monitor)
    b.formatted(std::string(one ? "Monitor: " : "Monitor(1st frame): ") + write_f(first_frame(h.monitor), 12, 1));
  if (h.counts)
    b.formatted(std::string(one ? "Counts : " : "Counts (1st frame): ") + write_f(first_frame(h.counts), 12, 1));

  // Environment and motors show the value of frame 1, then "~" and the unit.
  const auto frame_group = [&](std::string_view count_key, std::string_view label, int32_t n,
                               const std::vector<std::string>& names, const std::vector<std::string>& units,
                               const std::vector<float>& values) {
    if (n == 0) return;
    b.formatted(std::string(count_key) + write_i(n, 6));
    // Values are stored frame after frame, so k - 1 with no frame offset falls in the block of
    // frame 1.
    for (int32_t k = 1; k <= n; ++k)
      b.formatted(std::string(label) + item_no(k) + " (" + name(names, k) +
                  "):" + write_f(element(values, static_cast<std::size_t>(k - 1)), 12, 5) + "~" + name(units, k));
  };
  frame_group("N_environment: ", "Environment item #", h.n_environment, h.environment_names, h.environment_units,
              h.environment_values);
  frame_group("N_motors: ", "Motor item #", h.n_motors, h.motor_names, h.motor_units, h.motor_values);
  // b.text is a member of a local object, so a plain return would copy it; the move hands the
  // string over.
  return std::move(b.text);
}

}  // namespace

// Builds the whole text in memory first and writes it in one go, so a header that does not fit
// never reaches the file. On success with a file, out is left open just after the text, ready for
// the frames to follow on its unit; each failure sets ok to false and explains itself in mess.
void write_header_2d_image(std::string_view filename, const header_type& hdr, bool& ok, std::string& mess,
                           vorx::whole_file_writer& out, const write_header_options& options) {
  ok = true;
  mess.clear();
  // Whatever the writer held from an earlier image is given up before anything else, also when
  // only the text is wanted.
  out.abandon();
  if (!options.only_text) {
    std::string name;
    if (!hbin_file_name(filename, name)) {
      ok = false;
      mess = "Write_Header_2D_Image -> Error: Image file with extension different from .hbin!";
      return;
    }
    out = vorx::whole_file_writer(name, vorx::unit_form::stream);
    if (!out.is_open()) {
      ok = false;
      mess = "Write_Header_2D_Image -> Error opening the file: " + name;
      return;
    }
  }

  const std::string body = header_body(hdr);
  // The first two lines state sizes, so the body must exist before them. Their own length is
  // fixed: 14 + 6 + 7 = 27 characters for the offset line and 15 + 6 + 7 = 28 for the length line,
  // 55 together. Changing either text or width means changing this number.
  const auto length = static_cast<long long>(body.size()) + 55;
  // Capacity is inclusive: a body of 1000 bytes gives length 1055, which passes with header_length
  // 1055 and is refused with 1054. A negative header_length counts as 0 and refuses every header.
  if (length > std::max<int32_t>(hdr.header_length, 0)) {
    ok = false;
    mess = "Header's length overflow! Data not written!";
    // An empty file in place of an older image would lose it: nothing is
    // put in its place.
    out.abandon();
    return;
  }
  const long long offset = length + 12 + 4 * (static_cast<long long>(hdr.n_environment) + hdr.n_motors);
  std::string text =
      "Image Offset: " + write_i(offset, 6) + " bytes\n" + "Header_Length: " + write_i(length, 6) + " bytes\n";
  text += body;

  // With only_text no file was opened above, and the text goes on to the caller without being
  // written.
  if (out.is_open() && vorx::write_bytes(out.unit(), text.data(), text.size()) != 0) {
    ok = false;
    mess = "Write_Header_2D_Image -> Error writing the file: " + out.status().file;
    out.abandon();
    return;
  }
  // Reached on success alone, so a failure leaves the caller's string as it was. Length 0 hands
  // over the text at its full size.
  if (options.header_text.text)
    *options.header_text.text = options.header_text.length ? vorx::fixed(text, options.header_text.length) : text;
}

namespace {

// Pixels go out through a bounded buffer, in file order; store(bytes, v)
// puts one converted pixel of value_size bytes.
template <class Store>
bool write_pixels(int32_t unit, const int32_t* image, std::size_t nrow, std::size_t ncol, bool by_columns,
                  std::size_t value_size, Store store) {
  const std::size_t npix = nrow * ncol;
  constexpr std::size_t chunk = std::size_t{1} << 16;
  // The buffer holds at most 65536 pixels, or the whole image if smaller: 32 x 32 pixels of 4
  // bytes need 4096 bytes and one write. An empty image gives an empty buffer, and put() is never
  // called.
  std::vector<unsigned char> buf(std::min(chunk, npix) * value_size);
  std::size_t filled = 0;
  bool good = true;
  const auto put = [&](int32_t v) {
    store(buf.data() + filled, v);
    filled += value_size;
    // The buffer size is a multiple of value_size, so filled meets it exactly and no pixel is
    // split between two writes.
    if (filled == buf.size()) {
      // The write stands before "&& good" so that it is still carried out after an earlier
      // failure, while that failure stays recorded.
      good = vorx::write_bytes(unit, buf.data(), filled) == 0 && good;
      filled = 0;
    }
  };
  // In memory the image lies by columns, pixel (r, c) at r + c * nrow, so column order is a
  // straight pass. Row order has to jump: 2 rows by 3 columns go out as elements 0, 2, 4, 1, 3, 5.
  if (by_columns) {
    for (std::size_t i = 0; i < npix; ++i) put(image[i]);
  } else {
    for (std::size_t r = 0; r < nrow; ++r)
      for (std::size_t c = 0; c < ncol; ++c) put(image[r + c * nrow]);
  }
  // Writes the last, partly filled buffer: 256 x 640 pixels leave 32768 after two full ones.
  if (filled) good = vorx::write_bytes(unit, buf.data(), filled) == 0 && good;
  return good;
}

// Stores the bit pattern of the float through the same helper, with the same last argument, as the
// 32-bit pixels.
bool write_value(int32_t unit, float v) {
  unsigned char b[4];
  pixel_blocks::store_u32(b, std::bit_cast<uint32_t>(v), false);
  return vorx::write_bytes(unit, b, 4) == 0;
}

}  // namespace

// A frame is its values in the order time, monitor, counts, environment, motors, then the pixels,
// with nothing between them. It is appended where the unit stands, so frames must be written in
// sequence.
void write_binary_2d_image(int32_t unit, const header_type& hdr, std::span<const int32_t> image, int32_t frame,
                           bool* ok, std::string* mess) {
  const std::size_t nrow = hdr.nrow > 0 ? static_cast<std::size_t>(hdr.nrow) : 0;
  const std::size_t ncol = hdr.ncol > 0 ? static_cast<std::size_t>(hdr.ncol) : 0;
  const std::size_t npix = nrow * ncol;
  const bool bits16 = hdr.nbits == 16;
  // The range check needs both ok and mess; with one of them missing it is skipped, and ok keeps
  // the caller's value unless something fails.
  const bool check = ok && mess;
  // Tested before the first write, so a refused image adds no bytes to the file.
  if (image.size() < npix) {
    if (ok) *ok = false;
    if (mess) *mess = "Write_Binary_2D_Image -> Error: image smaller than Nrow x Ncol of the header!";
    return;
  }
  if (check) {
    const int32_t vmax = npix ? *std::max_element(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(npix)) : 0;
    // This sets ok to false but does not stop the frame, which is still written with the large
    // values cut to 65535.
    if (bits16 && vmax >= 65536) {
      *ok = false;
      *mess = "Intensity overflow! 16 bit is not enough to represent the image ... saturated values in final image!";
    } else {
      *ok = true;
      *mess = "Image representation is correct!";
    }
  }

  // A frame number the record has no values for writes zeros in their place.
  const bool numbered = frame >= 1;
  const auto k = static_cast<std::size_t>(numbered ? frame - 1 : 0);
  bool good = true;
  // An absent array writes nothing, while one too short for this frame writes 0, which keeps the
  // frame's size the same.
  for (const auto* arr : {&hdr.time, &hdr.monitor, &hdr.counts})
    if (*arr) good = write_value(unit, numbered ? element(**arr, k) : 0.0f) && good;
  const auto block = [&](int32_t count, const std::vector<float>& values) {
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(count);
    // For frame 3 with 2 items, k is 2 and the elements are 4 and 5.
    for (std::size_t i = 0; i < n; ++i) good = write_value(unit, numbered ? element(values, k * n + i) : 0.0f) && good;
  };
  block(hdr.n_environment, hdr.environment_values);
  block(hdr.n_motors, hdr.motor_values);

  const bool by_columns = vorx::text_equal(hdr.colrow_order, "Column_Order");
  if (bits16) {
    good = write_pixels(
               unit, image.data(), nrow, ncol, by_columns, 2,
               [](unsigned char* p, int32_t v) {
                 // Clamps instead of wrapping: -5 becomes 0 and 70000 becomes 65535.
                 const uint16_t u = v <= 0 ? uint16_t{0} : v >= 65535 ? uint16_t{65535} : static_cast<uint16_t>(v);
                 pixel_blocks::store_u16(p, u, false);
               }) &&
           good;
  } else {
    // At 32 bits nothing is clamped; a negative count keeps its two's complement bits.
    good = write_pixels(
               unit, image.data(), nrow, ncol, by_columns, 4,
               [](unsigned char* p, int32_t v) { pixel_blocks::store_u32(p, static_cast<uint32_t>(v), false); }) &&
           good;
  }
  // A failed write (disk full) must not pass for a written frame.
  if (!good && ok) {
    *ok = false;
    // Replaces any message of the range check, since lost data matters more than saturated pixels.
    if (mess) *mess = "Write_Binary_2D_Image -> Error writing the frame data!";
  }
}

}  // namespace tessaryne
