// vorx/cell/record_io.hpp: what the cell and atom modules share to put their
// reports and unformatted records on units: one report line to a unit or to
// standard output, and little-endian packing and unpacking of record
// payloads. Internal to vorx/cell.
#ifndef VORX_CELL_RECORD_IO_HPP
#define VORX_CELL_RECORD_IO_HPP

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx::cell_detail {

// The frame a Cartesian-frame code names ("CA", "AB", "BC", "BA"; one
// letter stands for its frame, anything else for CA): left-justified, upper
// case, two characters. invalid: two letters that name no frame.
std::string frame_code(std::optional<std::string_view> code, bool& invalid);

// Report lines go through the library's one line writer.
using vorx::put_line;
using vorx::stdout_unit;

// Payload of one unformatted record, built item after item without padding.
// Numbers are little-endian whatever the host; logicals are 32-bit with true
// as all bits set, the way the records have always been read.
class record_writer {
 public:
  explicit record_writer(std::size_t reserve = 0) { bytes_.reserve(reserve); }
  void put(int32_t v) { put_u32(static_cast<uint32_t>(v)); }
  void put(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_u32(u);
  }
  void put_logical(bool v) { put_u32(v ? 0xffffffffu : 0u); }
  // A text of n characters: cut or blank-padded to its declared length.
  void put_text(std::string_view s, std::size_t n) {
    const std::string f = fixed(s, n);
    bytes_.insert(bytes_.end(), f.begin(), f.end());
  }
  template <class C>
  void put_all(const C& c) {
    for (const auto& v : c) put(v);
  }
  void put(const mat3f& m) {
    for (float v : m.a) put(v);  // column by column
  }
  std::span<const unsigned char> bytes() const { return bytes_; }

 private:
  void put_u32(uint32_t u) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(u >> (8 * i)));
  }
  std::vector<unsigned char> bytes_;
};

// Reads items back in the order they were put. An item that the payload no
// longer holds in full is not transferred, and every later get fails too, so
// a short record leaves the earlier items read and the rest untouched.
class record_reader {
 public:
  explicit record_reader(std::span<const unsigned char> bytes) : b_(bytes) {}
  bool get(int32_t& v) {
    uint32_t u;
    if (!get_u32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool get(float& v) {
    uint32_t u;
    if (!get_u32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
  // Any non-zero value reads as true.
  bool get_logical(bool& v) {
    uint32_t u;
    if (!get_u32(u)) return false;
    v = u != 0;
    return true;
  }
  // A text of n characters, kept without its trailing blanks as every text
  // of the library is.
  bool get_text(std::string& s, std::size_t n) {
    if (!take(n)) return false;
    s.assign(trim_right(std::string_view(reinterpret_cast<const char*>(b_.data() + pos_ - n), n)));
    return true;
  }
  template <class C>
  bool get_all(C& c) {
    for (auto& v : c)
      if (!get(v)) return false;
    return true;
  }
  bool get(mat3f& m) {
    // Element by element, so that a short record keeps the elements it held.
    for (float& v : m.a)
      if (!get(v)) return false;
    return true;
  }
  bool failed() const { return failed_; }

 private:
  bool take(std::size_t n) {
    if (failed_ || b_.size() - pos_ < n) {
      failed_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }
  bool get_u32(uint32_t& u) {
    if (!take(4)) return false;
    const unsigned char* p = b_.data() + pos_ - 4;
    u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
        (static_cast<uint32_t>(p[3]) << 24);
    return true;
  }
  std::span<const unsigned char> b_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace vorx::cell_detail

#endif
