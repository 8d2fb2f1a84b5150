// images/numor_text.cpp: a run file read as text, the way the omega-scan
// and banana-detector converters read it: the identification after the
// "Inst User" line, the parameter block, then one frame at a time.
#include <algorithm>
#include <array>

#include "images/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne::numor_detail {

namespace {

// The same width cuts each line read and bounds the last field taken from the identification
// lines, so text past column 80 reaches no field.
constexpr std::size_t line_length = 80;

}  // namespace

bool text_run_file::open(const std::string& path) {
  // The name is kept even when opening fails, so that name() can still serve in a message.
  name_ = path;
  int iostat = 0;
  unit_.reset(vorx::open_free_unit(path, vorx::unit_options{}, iostat));
  return unit_.get() > 0;
}

bool text_run_file::line(std::string& text) {
  // A failed read counts as the end of the file, and so does a unit that was not opened.
  if (unit_.get() <= 0 || vorx::read_record(unit_.get(), text) != 0) return false;
  if (text.size() > line_length) text.resize(line_length);
  return true;
}

// A count of zero or less reads nothing and gives true. The skipped lines overwrite text_.
bool text_run_file::skip(int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (!line(text_)) return false;
  return true;
}

// Each pass takes a new line and fills what it can: five targets over a line of three numbers
// leave two for the next line. An empty target list consumes no line and gives read_ok.
int text_run_file::values(std::span<const vorx::ftarget> targets) {
  while (!targets.empty()) {
    if (!line(text_)) return vorx::read_end;
    std::size_t taken = 0;
    const int status = vorx::read_list(text_, targets, taken);
    if (status != vorx::read_end) return status;
    // The bound keeps the offset inside the span, as subspan requires.
    targets = targets.subspan(std::min(taken, targets.size()));
  }
  return vorx::read_ok;
}

// On false, num may already hold part of the header, since fields are stored as they are read.
bool read_text_header(text_run_file& in, std::string_view end_key, vorx::sxtal_numor_type& num, std::string& why) {
  const std::string key(end_key);
  bool identified = false;
  std::string l;
  for (;;) {
    if (!in.line(l)) {
      why = "it ends before the line holding \"" + key + "\"";
      return false;
    }
    if (l.starts_with("Inst User")) {
      std::vector<std::string> id(12);
      // The twelve lines are taken as a block: the key is looked for in the last one only, and a
      // later "Inst User" block replaces the values of an earlier one.
      for (std::string& t : id)
        if (!in.line(t)) {
          why = "it ends inside the lines after \"Inst User\"";
          return false;
        }
      num.instrument = vorx::cut(vorx::substr1(id[0], 1, 4), 4);
      num.header = vorx::cut(vorx::substr1(id[0], 5, line_length), line_length);
      num.title = vorx::cut(vorx::substr1(id[4], 1, 72), 72);
      // Read into a local first, so a failed read leaves num.n_frames alone. The value is not
      // checked for sign here; the converters refuse a run with fewer than one frame.
      int32_t n = 0;
      if (vorx::read_list(vorx::substr1(id[11], 50, line_length), {n}) != vorx::read_ok) {
        why = "the number of frames cannot be read";
        return false;
      }
      num.n_frames = n;
      identified = true;
      l = id[11];
    }
    if (l.find(key) != std::string::npos) break;
  }
  if (!identified) {
    why = "no \"Inst User\" line gives its number of frames";
    return false;
  }
  // Takes the values that are not kept; several targets share it and its content is never used.
  float skip = 0.0f;
  vorx::mat3f& ub = num.ub;
  std::array<float, 3>& scan = num.scan;
  std::array<float, 5>& env = num.environment;
  // Ten reads, each starting on a new line: what each takes, in order.
  const vorx::ftarget targets[] = {
      num.hkl_min[0], num.hkl_min[1], num.hkl_min[2], num.angles[0], num.angles[1],  //
      num.angles[2], num.angles[3], num.angles[4], ub(0, 0), ub(0, 1),              //
      ub(0, 2), ub(1, 0), ub(1, 1), ub(1, 2), ub(2, 0),                              //
      ub(2, 1), ub(2, 2), num.wavelength,                                            //
      skip, num.hkl_max[0], num.hkl_max[1], num.hkl_max[2], num.delta_hkl[0],        //
      num.delta_hkl[1], num.delta_hkl[2], skip, skip, num.detector_distance,         //
      skip, skip, skip, skip,                                                        //
      scan[0], scan[1], scan[2], skip,                                               //
      skip, skip, num.coupling_factor,                                               //
      env[0], env[1], env[2], env[3], env[4]};
  // The sizes add up to the 44 targets and must stay so, because first(n) may not pass the end.
  // They also mark the line breaks: the wavelength is the third value of the fourth read, and
  // whatever follows it on that line is dropped.
  static constexpr std::size_t per_read[] = {5, 5, 5, 3, 5, 5, 4, 4, 3, 5};
  std::span<const vorx::ftarget> rest(targets);
  for (std::size_t n : per_read) {
    const int status = in.values(rest.first(n));
    if (status != vorx::read_ok) {
      why = status == vorx::read_end ? "it ends inside the parameter block" : "a parameter value cannot be read";
      return false;
    }
    rest = rest.subspan(n);
  }
  return true;
}

// The targets refer to the elements of image, so its storage must stay in place while they are
// used; one list then serves every frame.
std::vector<vorx::ftarget> count_targets(std::span<int32_t> image) {
  std::vector<vorx::ftarget> t;
  t.reserve(image.size());
  for (int32_t& v : image) t.emplace_back(v);
  return t;
}

bool read_text_frame(text_run_file& in, int32_t frame, std::span<int32_t> image,
                     std::span<const vorx::ftarget> targets, frame_values& values, std::string& why) {
  const std::string which = "frame " + std::to_string(frame);
  if (!in.skip(5)) {
    why = "it ends before " + which;
    return false;
  }
  float thousandths = 0.0f;
  const vorx::ftarget sixth[] = {values.time, values.monitor, values.counts, thousandths};
  int status = in.values(sixth);
  if (status == vorx::read_ok && !in.skip(2)) status = vorx::read_end;
  if (status == vorx::read_ok) {
    // The buffer may still hold the frame before, and a read that stops early must not leave those
    // counts behind.
    std::fill(image.begin(), image.end(), 0);
    status = in.values(targets);
  }
  if (status != vorx::read_ok) {
    why = status == vorx::read_end ? "it ends inside " + which : "a value of " + which + " cannot be read";
    return false;
  }
  // The file gives omega in thousandths of a degree: 12500 becomes 12.5.
  values.omega = thousandths * 0.001f;
  return true;
}

}  // namespace tessaryne::numor_detail
