// Raw binary images: two 4-byte sizes (rows, then columns) followed by the
// pixels as 16-bit words, column after column, in the machine's byte order.
// The counts of the detectors reach 65535, so a word read as negative is
// the count plus 65536.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "images/read_laue_image.hpp"
#include "laue/simulation/laue_siml_modl.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

void read_binary_image(std::string_view file, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok) {
  ok = false;
  const std::string name(vorx::trim_right(file));
  if (!vorx::file_exists(name)) return;
  // A file another part of the program holds open is read on its own unit
  // and stays open; one opened here is closed on every path.
  vorx::unit_guard own;
  int32_t unit = vorx::unit_of_file(name);
  if (unit > 0) {
    vorx::rewind_unit(unit);
  } else {
    int st = 0;
    unit = vorx::open_free_unit(name, {vorx::unit_action::read, vorx::unit_status::old, vorx::unit_form::stream, 0, false},
                                st);
    if (unit < 0) {
      vorx::put_line(std::nullopt, "=> Error opening the file: " + name);
      return;
    }
    own.reset(unit);
  }
  std::array<int32_t, 2> sizes{0, 0};
  const bool head_read = vorx::read_bytes(unit, sizes.data(), sizeof sizes) == 0;
  if (!head_read) sizes = {0, 0};  // the file is shorter than its size header
  vorx::put_line(std::nullopt, vorx::fmt("(a,i6,a,i6)", {"Nrow-input:", nrow, " Ncol-input:", ncol}));
  vorx::put_line(std::nullopt, vorx::fmt("(a,i6,a,i6)", {"Nrow:", sizes[0], " Ncol:", sizes[1]}));
  if (!head_read || sizes[0] != nrow || sizes[1] != ncol || nrow < 0 || ncol < 0) return;
  const std::size_t n = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
  if (image.size() < n) return;
  std::vector<int16_t> words(n);
  ok = vorx::read_bytes(unit, words.data(), n * sizeof(int16_t)) == 0;
  if (!ok) return;
  for (std::size_t k = 0; k < n; ++k) image[k] = words[k] < 0 ? int32_t{words[k]} + 65536 : int32_t{words[k]};
}

bool write_binary_image(std::string_view file, int32_t nrow, int32_t ncol, std::span<const int32_t> image) {
  // The .bin layout of the image files is this format.
  return write_simple_binary_image(vorx::trim_right(file), nrow, ncol, image);
}

}  // namespace tessaryne
