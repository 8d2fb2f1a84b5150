// The image files: TIFF, .hbin with its frames, and any image by its extension.
#include <vector>
#include "images/read_laue_image.hpp"
#include "images/hbin_file.hpp"
#include "images/tiff_image.hpp"
#include "tests/fuzz/targets/fuzz_targets.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne::fuzz {

namespace {

// ---- images

// The instrument's image size for the image readers: small, so that seeds
// and mutations stay fast.
constexpr int32_t seed_rows = 16, seed_cols = 12;

std::string run_tiff(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".tif");
  // The size the instrument expects; the seeds have it.
  int32_t nrow = seed_rows, ncol = seed_cols;
  std::vector<int32_t> image(static_cast<std::size_t>(nrow * ncol));
  bool ok = false;
  image_conditions_type conditions;
  read_tiff_image(path, image, nrow, ncol, ok, conditions);
  return outcome(!ok, tiff_read_error_message);
}

std::string run_hbin(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".hbin");
  header_type hdr;
  bool ok = false;
  std::string mess;
  int32_t unit = -1;
  read_header_2d_image(path, 65536, hdr, ok, mess, unit);
  if (!ok) return outcome(true, mess.empty() ? "header refused" : mess);
  // The frames, as the series loader reads them, when their size is sane.
  const int64_t pixels = int64_t{hdr.nrow} * hdr.ncol;
  if (pixels > 0 && pixels <= (1 << 22)) {
    std::vector<int32_t> image(static_cast<std::size_t>(pixels));
    for (int32_t f = 1; f <= std::min(hdr.n_frames, 64); ++f) read_binary_2d_image(unit, hdr, image, f);
  }
  if (unit > 0) vorx::close_unit(unit);
  return {};
}

std::string run_image(std::span<const uint8_t> bytes) {
  static constexpr std::array<std::string_view, 10> extensions = {".hbin", ".tif", ".img", ".reo", ".raw",
                                                                  ".kcd",  ".mccd", ".bn", ".bin", ".tiff"};
  const std::string_view ext = pick(variant(bytes), extensions);
  const std::string path = scratch(bytes, ext);
  int32_t nrow = seed_rows, ncol = seed_cols;
  std::vector<int32_t> image(static_cast<std::size_t>(nrow * ncol));
  bool ok = false;
  header_type hdr;
  image_conditions_type conditions;
  read_laue_image(path, nrow, ncol, image, ok, {.conditions = &conditions, .header = &hdr, .directory = std::nullopt});
  return outcome(!ok, "image not read");
}


constexpr fuzz_target targets[] = {{"tiff", run_tiff}, {"hbin", run_hbin}, {"image", run_image}};

}  // namespace

std::span<const fuzz_target> images_fuzz_targets() { return targets; }

}  // namespace tessaryne::fuzz
