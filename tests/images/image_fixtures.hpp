// Byte layouts of detector image files, built by hand for the reader tests:
// little-endian TIFF files with any directory entries, raw byte files, and
// a capture of what a call prints on standard output.
#ifndef TESTS_IMAGES_IMAGE_FIXTURES_HPP
#define TESTS_IMAGES_IMAGE_FIXTURES_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"


namespace image_test {

using bytes_t = std::vector<unsigned char>;

inline std::string scratch(const std::string& name) { return tess_test::scratch_dir() + "/" + name; }

inline std::string write_bytes(const std::string& name, const bytes_t& b) {
  const std::string path = scratch(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

inline bytes_t read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes_t(std::istreambuf_iterator<char>(in), {});
}

inline void put16(bytes_t& b, std::size_t at, uint32_t v, bool big = false) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at + (big ? 1 : 0)] = static_cast<unsigned char>(v & 0xff);
  b[at + (big ? 0 : 1)] = static_cast<unsigned char>((v >> 8) & 0xff);
}

inline void put32(bytes_t& b, std::size_t at, uint32_t v, bool big = false) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int k = 0; k < 4; ++k) b[at + (big ? 3 - k : k)] = static_cast<unsigned char>((v >> (8 * k)) & 0xff);
}

inline void push16(bytes_t& b, uint32_t v, bool big = false) { put16(b, b.size(), v, big); }
inline void push32(bytes_t& b, uint32_t v, bool big = false) { put32(b, b.size(), v, big); }
inline void push_f32(bytes_t& b, float f, bool big = false) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  push32(b, v, big);
}

// One directory entry. With a blob, the value field is patched to the
// blob's offset in the file (texts longer than 4, rationals, doubles).
struct tiff_tag {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 1;
  uint32_t value = 0;
  bytes_t blob;
};

inline tiff_tag short_tag(uint16_t tag, uint32_t v) { return {tag, 3, 1, v, {}}; }
inline tiff_tag long_tag(uint16_t tag, uint32_t v) { return {tag, 4, 1, v, {}}; }
inline tiff_tag text_tag(uint16_t tag, const std::string& s) {
  tiff_tag t{tag, 2, static_cast<uint32_t>(s.size() + 1), 0, {}};
  bytes_t b(s.begin(), s.end());
  b.push_back(0);
  if (b.size() <= 4) {
    for (std::size_t k = 0; k < b.size(); ++k) t.value |= uint32_t{b[k]} << (8 * k);
  } else {
    t.blob = b;
  }
  return t;
}
inline tiff_tag rational_tag(uint16_t tag, uint32_t first, uint32_t second) {
  tiff_tag t{tag, 5, 1, 0, {}};
  push32(t.blob, first);
  push32(t.blob, second);
  return t;
}
inline tiff_tag double_tag(uint16_t tag, double d) {
  tiff_tag t{tag, 12, 1, 0, {}};
  uint64_t v;
  std::memcpy(&v, &d, 8);
  push32(t.blob, static_cast<uint32_t>(v));
  push32(t.blob, static_cast<uint32_t>(v >> 32));
  return t;
}

// A little-endian TIFF: the 8-byte header, filler up to data_offset, the
// pixels (row after row), then the directory, then the blobs.
inline bytes_t make_tiff(int width, int height, const std::vector<uint16_t>& pixels, std::vector<tiff_tag> tags,
                         uint32_t data_offset = 8, bool standard_tags = true) {
  bytes_t b{'I', 'I'};
  push16(b, 42);
  push32(b, 0);
  b.resize(data_offset, 0);
  for (uint16_t p : pixels) push16(b, p);
  if (standard_tags) {
    tags.insert(tags.begin(), {short_tag(256, static_cast<uint32_t>(width)), short_tag(257, static_cast<uint32_t>(height)),
                               short_tag(258, 16), short_tag(259, 1), long_tag(273, data_offset), short_tag(277, 1)});
  }
  const std::size_t ifd = b.size();
  put32(b, 4, static_cast<uint32_t>(ifd));
  push16(b, static_cast<uint32_t>(tags.size()));
  std::vector<std::size_t> fields;
  for (const tiff_tag& t : tags) {
    push16(b, t.tag);
    push16(b, t.type);
    push32(b, t.count);
    fields.push_back(b.size());
    push32(b, t.value);
  }
  push32(b, 0);
  for (std::size_t k = 0; k < tags.size(); ++k) {
    if (tags[k].blob.empty()) continue;
    put32(b, fields[k], static_cast<uint32_t>(b.size()));
    b.insert(b.end(), tags[k].blob.begin(), tags[k].blob.end());
  }
  return b;
}

// A .hbin file of `frames` 16-bit column-order frames of nrow x ncol: the
// text header with the mandatory keys and one line per motor, its length
// stated exactly, then per frame the motor values and the pixels.
// pixels(frame, k) gives pixel k (storage order) of a frame, frames from 1.
template <class Pixel>
bytes_t make_hbin(int nrow, int ncol, int frames, const std::vector<std::string>& motors,
                  const std::vector<std::vector<float>>& motor_values, Pixel&& pixels) {
  auto i6 = [](long v) {
    std::string s = std::to_string(v);
    return std::string(s.size() < 6 ? 6 - s.size() : 0, ' ') + s;
  };
  std::string body = "Title: by hand\nN_Frames: " + i6(frames) + "\nNbits:   16\nNrow-Ncol: " + i6(nrow) + i6(ncol) +
                     "\nInstrument_Name: HANDMADE\nDetector_Type: FLAT\nColRow_Order: Column_Order\n"
                     "Pixel_size_h(mm):      0.20000\nPixel_size_v(mm):      0.20000\n"
                     "Sample_Detector_Dist(mm):      100.000\nLambda range(angstroms):      0.80000      5.00000\n"
                     "Scan_Type: ACQ\n";
  if (!motors.empty()) {
    body += "N_motors: " + i6(static_cast<long>(motors.size())) + "\n";
    for (std::size_t m = 0; m < motors.size(); ++m)
      body += "Motor item #  " + std::to_string(m + 1) + " (" + motors[m] + "):     " +
              std::to_string(motor_values[0][m]) + "~Degrees\n";
  }
  // "Image Offset: " and "Header_Length: " lines are 27 and 28 bytes long.
  const long length = static_cast<long>(body.size()) + 27 + 28;
  const std::string text = "Image Offset: " + i6(length + 4 * static_cast<long>(motors.size())) + " bytes\n" +
                           "Header_Length: " + i6(length) + " bytes\n" + body;
  bytes_t b(text.begin(), text.end());
  for (int f = 1; f <= frames; ++f) {
    for (std::size_t m = 0; m < motors.size(); ++m) push_f32(b, motor_values[static_cast<std::size_t>(f - 1)][m]);
    for (int k = 0; k < nrow * ncol; ++k) push16(b, static_cast<uint32_t>(pixels(f, k)));
  }
  return b;
}

// What a call writes on standard output, as lines.
template <class F>
std::vector<std::string> stdout_lines(F&& f) {
  testing::internal::CaptureStdout();
  f();
  std::istringstream in(testing::internal::GetCapturedStdout());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Pixel (row, col), both from 1, of a column-major plane.
inline int32_t& px(std::vector<int32_t>& img, int nrow, int row, int col) {
  return img[static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(nrow) * static_cast<std::size_t>(col - 1)];
}

}  // namespace image_test

#endif
