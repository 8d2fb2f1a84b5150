// images/hbin_reader.cpp: the .hbin file name rule, the text-header reader
// and the frame reader.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "images/pixel_blocks.hpp"
#include "images/hbin_file.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

bool hbin_file_name(std::string_view name, std::string& resolved) {
  const std::string_view n = vorx::trim_right(name);
  // The extension belongs to the base name: a dot in a directory is no extension.
  const std::size_t slash = n.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? n : n.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) {
    resolved = std::string(n) + ".hbin";
    return true;
  }
  if (!base.substr(dot).starts_with(".hbin")) return false;
  resolved = std::string(n);
  return true;
}

namespace {

using std::string_view;
constexpr std::size_t npos = string_view::npos;

// The header text is searched line by line: a key counts only where a line
// begins with it, so a title or comment that happens to contain a key (or a
// word such as "Time") is never taken for that key's line.
class header_text {
 public:
  explicit header_text(string_view h) : h_(h) {}

  // Start of the first line at or after `from` (itself a line start) that
  // begins with key, npos when none does.
  std::size_t find(string_view key, std::size_t from) const {
    std::size_t p = from;
    while (p < h_.size()) {
      if (h_.substr(p).starts_with(key)) return p;
      const std::size_t lf = h_.find('\n', p);
      if (lf == npos) break;
      p = lf + 1;
    }
    return npos;
  }
  // The text of the line that starts at p, without its line feed.
  string_view line(std::size_t p) const {
    const std::size_t lf = h_.find('\n', p);
    return h_.substr(p, lf == npos ? npos : lf - p);
  }
  // Start of the line after the one that starts at p (the end of the text
  // when it is the last).
  std::size_t next_line(std::size_t p) const {
    const std::size_t lf = h_.find('\n', p);
    return lf == npos ? h_.size() : lf + 1;
  }
  std::size_t size() const { return h_.size(); }
  std::size_t lines_from(std::size_t p) const {
    if (p >= h_.size()) return 0;
    return static_cast<std::size_t>(std::count(h_.begin() + static_cast<std::ptrdiff_t>(p), h_.end(), '\n')) + 1;
  }

 private:
  string_view h_;
};

// Free-format numbers of a value text; false when fewer are found or one is
// not a number.
bool read_numbers(string_view value, std::initializer_list<vorx::ftarget> targets) {
  return vorx::read_list(value, targets) == vorx::read_ok;
}

bool read_floats(string_view value, float* dst, std::size_t n) {
  std::vector<vorx::ftarget> t;
  t.reserve(n);
  for (std::size_t i = 0; i < n; ++i) t.emplace_back(dst[i]);
  return vorx::read_list(value, std::span<const vorx::ftarget>(t)) == vorx::read_ok;
}

std::string key_label(string_view key) { return std::string(vorx::trim_right(key)); }

struct reader {
  header_type& hdr;
  const std::string& name;
  bool& ok;
  std::string& mess;

  bool fail(string_view why) {
    ok = false;
    mess = std::string(why) + name;
    return false;
  }
  bool bad_value(string_view key) {
    return fail("Read_Header_2D_Image -> Error reading the value of '" + key_label(key) + "' in file: ");
  }
};

}  // namespace

void read_header_2d_image(std::string_view filename, int32_t max_length, header_type& hdr, bool& ok, std::string& mess,
                          int32_t& unit, const header_text_out& header_text_arg) {
  hdr = header_type{};
  ok = true;
  mess.clear();
  unit = -1;

  std::string name;
  if (!hbin_file_name(filename, name)) {
    ok = false;
    mess = "Read_Header_2D_Image -> Error: Image file with extension different from .hbin!";
    return;
  }
  reader r{hdr, name, ok, mess};

  int iostat = 0;
  const int32_t u = vorx::open_free_unit(
      name, {vorx::unit_action::read, vorx::unit_status::old, vorx::unit_form::stream, 0, false}, iostat);
  std::error_code ec;
  const auto fsize = u > 0 ? std::filesystem::file_size(name, ec) : 0;
  vorx::unit_guard guard(u);
  if (u <= 0 || ec) {
    r.fail("Read_Header_2D_Image -> Error opening the file: ");
    return;
  }
  const auto file_size = static_cast<unsigned long long>(fsize);

  // The stated length, from a line of the first 132 bytes.
  std::string first(static_cast<std::size_t>(std::min<unsigned long long>(132, file_size)), '\0');
  if (vorx::read_bytes(u, first.data(), first.size()) != 0) {
    r.fail("Read_Header_2D_Image -> Error opening the file: ");
    return;
  }
  int32_t length = 0;
  {
    const header_text t(first);
    const std::size_t p = t.find("Header_Length: ", 0);
    if (p == npos || !read_numbers(t.line(p).substr(15), {length}) || length <= 0) {
      r.fail("Read_Header_2D_Image -> Unknown size of the header in file: ");
      return;
    }
  }
  if (length > max_length) {
    r.fail("Actual size greater than Max_Length in file: ");
    return;
  }
  if (static_cast<unsigned long long>(length) > file_size) {
    r.fail("Read_Header_2D_Image -> File shorter than its Header_Length in file: ");
    return;
  }
  std::string h(static_cast<std::size_t>(length), '\0');
  if (vorx::set_byte_position(u, 0) != 0 || vorx::read_bytes(u, h.data(), h.size()) != 0) {
    r.fail("Read_Header_2D_Image -> File shorter than its Header_Length in file: ");
    return;
  }
  if (header_text_arg.text) {
    *header_text_arg.text = header_text_arg.length ? vorx::fixed(h, header_text_arg.length) : h;
  }
  const header_text t(h);
  // The working text W runs from w to the end; it begins after the
  // Header_Length line, is narrowed while the fixed lines are read and
  // becomes the whole text again after each group of items.
  std::size_t w = t.find("Header_Length: ", 0);
  w = w == npos ? t.size() : t.next_line(w);

  init_header(hdr);

  auto value_of = [&](std::size_t p, string_view key) { return t.line(p).substr(key.size()); };
  auto text_key = [&](string_view key, std::string& field, std::size_t n, bool mandatory, string_view missing) {
    const std::size_t p = t.find(key, w);
    if (p == npos) {
      if (mandatory) return r.fail(missing);
      field.clear();
      return true;
    }
    field = vorx::cut(value_of(p, key), n);
    return true;
  };
  // Mandatory numeric key: false (and the failure recorded) when absent or unreadable.
  auto number_key = [&](string_view key, string_view missing, auto&&... targets) {
    const std::size_t p = t.find(key, w);
    if (p == npos) return r.fail(missing);
    if (!read_numbers(value_of(p, key), {targets...})) return r.bad_value(key);
    return true;
  };

  if (!text_key("Title: ", hdr.title, header_title_length, false, "")) return;
  if (!text_key("User_LC_Date_time: ", hdr.user_lc_date_time, header_user_length, false, "")) return;
  if (!number_key("N_Frames: ", "No number of frames item 'N_Frames:' in file: ", hdr.n_frames)) return;
  if (!number_key("Nbits: ", "No number of bits item 'Nbits:' in file: ", hdr.nbits)) return;
  if (!number_key("Nrow-Ncol: ", "No item 'Nrow-Ncol:' in file: ", hdr.nrow, hdr.ncol)) return;
  if (hdr.nrow < 0 || hdr.ncol < 0) {
    r.bad_value("Nrow-Ncol: ");
    return;
  }
  if (!text_key("Instrument_Name: ", hdr.instrument_name, header_instrument_length, true,
                "No item 'Instrument_Name:' in file: "))
    return;
  if (!text_key("Detector_Type: ", hdr.detector_type, header_code_length, true, "No item 'Detector_Type:' in file: "))
    return;
  if (!text_key("ColRow_Order: ", hdr.colrow_order, header_code_length, true, "No item 'ColRow_Order:' in file: "))
    return;
  if (const std::size_t p = t.find("Flags: ", w); p != npos) {
    std::vector<vorx::ftarget> targets(hdr.flags.begin(), hdr.flags.end());
    if (vorx::read_list(value_of(p, "Flags: "), std::span<const vorx::ftarget>(targets)) != vorx::read_ok) {
      r.bad_value("Flags: ");
      return;
    }
  }
  {
    const std::size_t p = t.find("Pixel_size_h(mm): ", w);
    if (p == npos) {
      r.fail("No item 'Pixel_size_h(mm):' in file: ");
      return;
    }
    if (!read_numbers(value_of(p, "Pixel_size_h(mm): "), {hdr.pixel_size_h})) {
      r.bad_value("Pixel_size_h(mm): ");
      return;
    }
    w = t.next_line(p);
  }
  if (!number_key("Pixel_size_v(mm): ", "No item 'Pixel_size_v(mm):' in file: ", hdr.pixel_size_v)) return;
  if (!number_key(
          "Sample_Detector_Dist(mm): ", "No item 'Sample_Detector_Dist(mm):' in file: ", hdr.sample_detector_dist))
    return;
  if (!number_key("Lambda range(angstroms): ", "No item 'Lambda range(angstroms):' in file: ", hdr.lambda_range[0],
                  hdr.lambda_range[1]))
    return;
  if (!text_key("Scan_Type: ", hdr.scan_type, header_code_length, true, "No item 'Scan_type:' in file: ")) return;
  if (vorx::substr1(hdr.scan_type, 1, 3) != "ACQ") {
    if (!number_key("Scan Values: ", "No item 'Scan Values:' in file: ", hdr.scan_values[0], hdr.scan_values[1],
                    hdr.scan_values[2]))
      return;
  }

  // The pixels are 16-bit or 32-bit words; any other width would be read
  // as words of 32 bits and every pixel after the first would be wrong.
  if (hdr.nbits != 16 && hdr.nbits != 32) {
    r.fail("Read_Header_2D_Image -> Nbits " + std::to_string(hdr.nbits) +
           " is not read (pixels of 16 or 32 bits) in file: ");
    return;
  }

  // Frames must fit in the file before anything is sized by N_Frames: a
  // damaged count must not allocate gigabytes, and no frame may be read past
  // the end of the file. per_frame counts the 4-byte values of a block.
  const unsigned __int128 frames = hdr.n_frames > 0 ? static_cast<unsigned>(hdr.n_frames) : 0u;
  const unsigned __int128 pixel_bytes = static_cast<unsigned __int128>(static_cast<unsigned>(hdr.nrow)) *
                                        static_cast<unsigned>(hdr.ncol) * (hdr.nbits == 16 ? 2u : 4u);
  const unsigned __int128 data_bytes = file_size - static_cast<unsigned long long>(length);
  unsigned __int128 per_frame = 0;
  auto frames_fit = [&](unsigned __int128 more_values) {
    if (frames * (pixel_bytes + 4 * (per_frame + more_values)) <= data_bytes) return true;
    return r.fail("Read_Header_2D_Image -> File too short for its frames: ");
  };
  if (!frames_fit(0)) return;

  // Item groups, each introduced by its count line, its items directly after.
  enum class group { comment, scalar, vector, matrix, environment, motor };
  struct group_key {
    group g;
    string_view key;
  };
  static constexpr group_key groups[] = {{group::comment, "N_comment_Items: "},   {group::scalar, "N_scalar_Items: "},
                                         {group::vector, "N_vector_Items: "},     {group::matrix, "N_matrix_Items: "},
                                         {group::environment, "N_environment: "}, {group::motor, "N_motors: "}};
  const std::size_t nframes = static_cast<std::size_t>(frames);
  for (const group_key& gk : groups) {
    const std::size_t p = t.find(gk.key, w);
    if (p == npos) continue;
    int32_t n = 0;
    if (!read_numbers(value_of(p, gk.key), {n})) {
      r.bad_value(gk.key);
      return;
    }
    w = t.next_line(p);
    if (n == 0) continue;
    const auto item_fail = [&] {
      return r.fail("Read_Header_2D_Image -> Error reading the items of '" + key_label(gk.key) + "' in file: ");
    };
    if (n < 0 || static_cast<std::size_t>(n) > t.lines_from(w)) {
      item_fail();
      return;
    }
    const auto count = static_cast<std::size_t>(n);
    std::vector<std::string>* names = nullptr;
    std::vector<std::string>* units = nullptr;
    std::vector<float>* values = nullptr;
    std::size_t per_item = 1;
    bool per_frame_group = false;
    switch (gk.g) {
      case group::comment:
        hdr.n_comment_items = n;
        hdr.comment_items.assign(count, std::string());
        break;
      case group::scalar:
        hdr.n_scalar_items = n;
        names = &hdr.scalar_names;
        values = &hdr.scalar_values;
        break;
      case group::vector:
        hdr.n_vector_items = n;
        names = &hdr.vector_names;
        values = &hdr.vector_values;
        per_item = 3;
        break;
      case group::matrix:
        hdr.n_matrix_items = n;
        names = &hdr.matrix_names;
        values = &hdr.matrix_values;
        per_item = 9;
        break;
      case group::environment:
      case group::motor: {
        const bool env = gk.g == group::environment;
        (env ? hdr.n_environment : hdr.n_motors) = n;
        names = env ? &hdr.environment_names : &hdr.motor_names;
        units = env ? &hdr.environment_units : &hdr.motor_units;
        values = env ? &hdr.environment_values : &hdr.motor_values;
        per_frame_group = true;
        if (!frames_fit(count)) return;
        per_frame += count;
        break;
      }
    }
    if (names) names->assign(count, std::string());
    if (units) units->assign(count, std::string());
    if (values) values->assign(per_frame_group ? count * nframes : count * per_item, 0.0f);

    for (std::size_t k = 0; k < count; ++k) {
      if (w >= t.size()) {
        item_fail();
        return;
      }
      const string_view line = t.line(w);
      w = t.next_line(w);
      const std::size_t colon = line.find(':');
      if (colon == npos) {
        item_fail();
        return;
      }
      if (gk.g == group::comment) {
        hdr.comment_items[k] = vorx::cut(line.substr(colon + 1), header_comment_length);
        continue;
      }
      const std::size_t open = line.find('(');
      const std::size_t close = line.find(')');
      if (open == npos || close == npos || close < open) {
        item_fail();
        return;
      }
      (*names)[k] = vorx::cut(line.substr(open + 1, close - open - 1), header_name_length);
      if (!per_frame_group) {
        if (!read_floats(line.substr(colon + 1), values->data() + k * per_item, per_item)) {
          item_fail();
          return;
        }
        continue;
      }
      const std::size_t tilde = line.find('~');
      float v = 0.0f;
      if (tilde == npos || tilde < colon || !read_numbers(line.substr(colon + 1, tilde - colon - 1), {v})) {
        item_fail();
        return;
      }
      // With no frames the file carries no values; the names still stand.
      if (nframes > 0) (*values)[k] = v;
      (*units)[k] = vorx::cut(line.substr(tilde + 1), header_name_length);
    }
    w = 0;
  }

  // Per-frame values: the line of the first frame, under its one-frame or
  // several-frame key.
  struct frame_key {
    std::optional<std::vector<float>>* arr;
    string_view one, several;
  };
  const frame_key frame_keys[] = {{&hdr.time, "Time   : ", "Time   (1st frame): "},
                                  {&hdr.monitor, "Monitor: ", "Monitor(1st frame): "},
                                  {&hdr.counts, "Counts : ", "Counts (1st frame): "}};
  for (const frame_key& fk : frame_keys) {
    const std::size_t p1 = t.find(fk.one, w), p2 = t.find(fk.several, w);
    if (p1 == npos && p2 == npos) continue;
    const bool first_form = p2 == npos || (p1 != npos && p1 < p2);
    const std::size_t p = first_form ? p1 : p2;
    const string_view key = first_form ? fk.one : fk.several;
    float v = 0.0f;
    if (!read_numbers(value_of(p, key), {v})) {
      r.bad_value(key);
      return;
    }
    if (!frames_fit(1)) return;
    per_frame += 1;
    fk.arr->emplace(nframes, 0.0f);
    if (nframes > 0) (**fk.arr)[0] = v;
  }

  // The header and the frames it announces must make the file exactly: a
  // stated length one byte short, or frames that carry a value the header
  // does not list, would shift every pixel, and bytes left over mean the
  // header does not describe the file.
  if (const unsigned __int128 needed = frames * (pixel_bytes + 4 * per_frame); needed != data_bytes) {
    const auto text = [](unsigned __int128 v) { return std::to_string(static_cast<unsigned long long>(v)); };
    r.fail("Read_Header_2D_Image -> The file holds " + text(file_size) + " bytes, its header announces " +
           text(needed + static_cast<unsigned>(length)) + " (Header_Length " + std::to_string(length) + ", then " +
           text(frames) + (frames == 1 ? " frame" : " frames") + " of " + text(pixel_bytes + 4 * per_frame) +
           " bytes: " + std::to_string(hdr.nrow) + " x " + std::to_string(hdr.ncol) + " pixels of " +
           std::to_string(hdr.nbits) + " bits and " + text(per_frame) +
           (per_frame == 1 ? " value" : " values") + ") in file: ");
    return;
  }

  // Normalisation, anywhere in the text.
  auto optional_real = [&](string_view key, float& field) {
    const std::size_t p = t.find(key, 0);
    if (p == npos) return std::optional<bool>{};
    if (!read_numbers(value_of(p, key), {field})) {
      r.bad_value(key);
      return std::optional<bool>{false};
    }
    return std::optional<bool>{true};
  };
  auto first_of = [](const std::optional<std::vector<float>>& a) { return a && !a->empty() ? (*a)[0] : 0.0f; };
  if (auto s = optional_real("Sigma_Factor: ", hdr.sigma_factor); s && !*s) return;
  if (auto s = optional_real("Normalization_Tim:", hdr.normalization_time); !s)
    hdr.normalization_time = first_of(hdr.time);
  else if (!*s)
    return;
  if (auto s = optional_real("Normalization_Mon:", hdr.normalization_monitor); !s)
    hdr.normalization_monitor = first_of(hdr.monitor);
  else if (!*s)
    return;

  // The file stays open at the first frame, which follows the text directly.
  unit = guard.release();
}

namespace {

bool read_value(int32_t unit, float& v) {
  unsigned char b[4];
  if (vorx::read_bytes(unit, b, 4) != 0) return false;
  v = pixel_blocks::load_f32(b, false);
  return true;
}

// n values of one frame into the record at `at` when it has room, else dropped.
bool read_block(int32_t unit, std::vector<float>& values, std::size_t at, std::size_t n) {
  if (at + n <= values.size()) {
    if (vorx::read_bytes(unit, values.data() + at, 4 * n) != 0) return false;
    pixel_blocks::order_32_in_place(values.data() + at, n, false);
    return true;
  }
  std::vector<float> skip(n);
  return vorx::read_bytes(unit, skip.data(), 4 * n) == 0;
}

}  // namespace

bool read_binary_2d_image(int32_t unit, header_type& hdr, std::span<int32_t> image, int32_t frame) {
  const std::size_t nrow = hdr.nrow > 0 ? static_cast<std::size_t>(hdr.nrow) : 0;
  const std::size_t ncol = hdr.ncol > 0 ? static_cast<std::size_t>(hdr.ncol) : 0;
  const std::size_t npix = nrow * ncol;
  const std::size_t k = frame >= 1 ? static_cast<std::size_t>(frame - 1) : std::numeric_limits<std::size_t>::max();
  auto failed = [&] {
    std::fill(image.begin(), image.end(), 0);
    return false;
  };

  for (auto* arr : {&hdr.time, &hdr.monitor, &hdr.counts}) {
    if (!*arr) continue;
    float v;
    if (!read_value(unit, v)) return failed();
    if (k < (*arr)->size()) (**arr)[k] = v;
  }
  // A frame number outside the record's frames reads the block and keeps nothing.
  auto block = [&](int32_t count, std::vector<float>& values) {
    if (count <= 0) return true;
    const auto n = static_cast<std::size_t>(count);
    const bool in_range = k != std::numeric_limits<std::size_t>::max() && k < values.size() / n;
    return read_block(unit, values, in_range ? k * n : values.size(), n);
  };
  if (!block(hdr.n_environment, hdr.environment_values) || !block(hdr.n_motors, hdr.motor_values)) return failed();
  if (image.size() < npix) return failed();
  if (npix == 0) return true;

  // Column-order frames are read in large blocks into the plane (16-bit
  // ones widened on the way); row-order frames go band by band through a
  // transpose. The file is read in order: each block follows the one before.
  const bool by_columns = vorx::text_equal(hdr.colrow_order, "Column_Order");
  const bool bits16 = hdr.nbits == 16;
  const auto fetch = [unit](unsigned char* buf, int64_t, std::size_t n) { return vorx::read_bytes(unit, buf, n) == 0; };
  bool good;
  if (by_columns && bits16) {
    good = pixel_blocks::read_u16_widened(fetch, 0, npix, image.data(), false);
  } else if (by_columns) {
    good = vorx::read_bytes(unit, image.data(), 4 * npix) == 0;
    if (good) pixel_blocks::order_32_in_place(image.data(), npix, false);
  } else {
    good = bits16 ? pixel_blocks::read_u16_rows_transposed(fetch, 0, hdr.nrow, hdr.ncol, image.data(), false)
                  : pixel_blocks::read_rows_transposed(
                        fetch, 0, hdr.nrow, hdr.ncol, 4, image.data(),
                        [](const unsigned char* p) { return static_cast<int32_t>(pixel_blocks::load_u32(p, false)); });
  }
  return good ? true : failed();
}

}  // namespace tessaryne
