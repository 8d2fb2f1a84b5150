// vorx/instruments/numor_records.cpp: the numor records, the module's error
// pair, and the operating-system services of the library (directory test,
// date-and-time stamp).
#include <chrono>
#include <ctime>
#include <filesystem>

#include "vorx/instruments/qvt_instrm_data.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

// Clears flag and message together, whereas the readers that only lower the flag leave the old
// text in place.
void init_err_qvtdata() { clear_error(err_qvtdata, err_qvtdata_mess); }

namespace {

// Shared by the powder and single-crystal records. Sizes not given become 0, and whatever the
// record held before is lost.
template <class Num>
void reset(Num& num, std::optional<int32_t> n_angles, std::optional<int32_t> nbdata, std::optional<int32_t> n_frames) {
  num = Num{};
  num.n_angles = n_angles.value_or(0);
  num.nbdata = nbdata.value_or(0);
  num.n_frames = n_frames.value_or(0);
  // Both arrays have one column a frame, so without a frame number nothing can be allocated.
  if (!n_frames) return;
  // Allocates only when both extents are positive: 3 angles and 2 frames give 3 rows by 2 columns.
  // The readers allocate again with extra rows for time and monitor.
  if (n_angles && num.n_frames > 0 && num.n_angles > 0) num.frame_values.allocate(num.n_angles, num.n_frames);
  if (nbdata && num.n_frames > 0 && num.nbdata > 0) num.counts.allocate(num.nbdata, num.n_frames);
}

}  // namespace

void init_powder_numor(powder_numor_type& num, std::optional<int32_t> n_angles, std::optional<int32_t> nbdata,
                       std::optional<int32_t> n_frames) {
  reset(num, n_angles, nbdata, n_frames);
}

void init_sxtal_numor(sxtal_numor_type& num, std::optional<int32_t> n_angles, std::optional<int32_t> nbdata,
                      std::optional<int32_t> n_frames) {
  reset(num, n_angles, nbdata, n_frames);
}

void allocate_powder_numors(int32_t num_max, int32_t nbdata, int32_t n_angles, int32_t n_frames,
                            std::vector<powder_numor_type>& numors) {
  // A negative num_max gives an empty list; unclamped, the cast would turn it into a huge size.
  numors.assign(static_cast<std::size_t>(std::max(num_max, 0)), powder_numor_type{});
  for (powder_numor_type& n : numors) init_powder_numor(n, n_angles, nbdata, n_frames);
}

void allocate_sxtal_numors(int32_t num_max, int32_t nbdata, int32_t n_angles, int32_t n_frames,
                           std::vector<sxtal_numor_type>& numors) {
  numors.assign(static_cast<std::size_t>(std::max(num_max, 0)), sxtal_numor_type{});
  for (sxtal_numor_type& n : numors) init_sxtal_numor(n, n_angles, nbdata, n_frames);
}

// ---- vorx_globaldeps

bool directory_exists(std::string_view dirname) {
  std::string d(trim_right(dirname.substr(0, std::min<std::size_t>(512, dirname.size()))));
  // A blank name is refused first, which also keeps back() below from being called on an empty
  // string.
  if (trim_both(d).empty()) return false;
  if (d.back() != '/') d += '/';
  std::error_code ec;
  // With the error code, a path that cannot be examined gives false and no exception.
  return std::filesystem::is_directory(d, ec);
}

void write_date_time(std::optional<int32_t> lun, std::string* dtim, std::size_t dtim_len) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The part of the second that time_t drops, taken from the same instant so that both agree.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // tm_mon counts from 0 and tm_year from 1900, so March is stored as 2 and printed as 03.
  const std::string date = write_i(local.tm_mday, 2, 2) + "/" + write_i(local.tm_mon + 1, 2, 2) + "/" +
                           write_i(local.tm_year + 1900, 4, 4);
  const std::string time = write_i(local.tm_hour, 2, 2) + ":" + write_i(local.tm_min, 2, 2) + ":" +
                           write_i(local.tm_sec, 2, 2) + "." + write_i(ms, 3, 3);
  if (lun) {
    put_line(*lun, "");
    put_line(*lun, " => Date: " + date + "  Time: " + time);
  }
  // The string begins with "#" where the unit's line has "=>", and is held to dtim_len characters;
  // either output may be left out.
  if (dtim) *dtim = cut("#   Date: " + date + "  Time: " + time, dtim_len);
}

}  // namespace vorx
