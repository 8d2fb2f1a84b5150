// vorx/powder/pattern_readers.hpp: the readers of one powder pattern, each
// taking a file the caller has opened (read_pattern_one opens it and picks
// the reader by mode), the multi-bank reader and the background-point file.
// Every reader clears err_diffpatt on entry and sets it at its first failure.
#ifndef VORX_POWDER_PATTERN_READERS_HPP
#define VORX_POWDER_PATTERN_READERS_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorx/powder/diffraction_patterns.hpp"

namespace vorx {

// The one entry point: the file's layout chosen by the mode keyword (free
// format without one). header receives the XYSIGMA header lines; with
// want_sigma the variances become standard deviations.
void read_pattern_one(std::string_view filename, diffraction_pattern_type& pattern,
                      std::optional<std::string_view> mode = std::nullopt, std::string* header = nullptr,
                      bool want_sigma = false);
// Several banks of one file (mode "ISIS"); count is the room of `patterns`
// on input and the number of banks read on output.
void read_pattern_mult(std::string_view filename, std::span<diffraction_pattern_type> patterns, int32_t& count,
                       std::optional<std::string_view> mode = std::nullopt);
void read_pattern_isis_m(int32_t unit, std::span<diffraction_pattern_type> patterns, int32_t& count);
// mode "POL" (polynomial coefficients) or "INT" (points to interpolate).
void read_background_file(std::string_view filename, std::string_view mode, diffraction_pattern_type& pattern);

void read_pattern_free(int32_t unit, diffraction_pattern_type& pattern, std::string_view extension = {});
void read_pattern_xysigma(int32_t unit, diffraction_pattern_type& pattern, bool pair_distribution = false,
                          std::string* header = nullptr);
void read_pattern_gsas(int32_t unit, diffraction_pattern_type& pattern,
                       std::optional<std::string_view> tof_selector = std::nullopt);
void read_pattern_cif(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_k7q_k8r_old(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_dmc(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_nls(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_k7r_p48(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_g41(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_k7q_k8r(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_socabim(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_panalytical_csv(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_panalytical_jcp(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_panalytical_udf(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_panalytical_xrdml(int32_t unit, diffraction_pattern_type& pattern);
void read_pattern_time_variable(int32_t unit, diffraction_pattern_type& pattern);

}  // namespace vorx

#endif
