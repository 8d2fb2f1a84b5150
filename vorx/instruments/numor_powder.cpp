// vorx/instruments/numor_powder.cpp: the powder numor readers (K7Q, K7R,
// K8R, Q5, P48), their entry by instrument name, and the generic reader of
// the P48 block layout.
#include <algorithm>
#include <cmath>

#include "vorx/instruments/numor_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

using namespace numor_detail;

namespace {

// Block kinds as 1-based places in n_keytypes: the number of F blocks is n_keytypes[F - 1], the
// fourth entry of the layouts listed below.
constexpr int R = 1, A = 2, F = 4, I = 5, J = 6;

// One powder reader's common frame: reset, lines, marks. Empty lines on
// failure (the message is set).
struct frame_start {
  std::vector<std::string> lines;
  numor_blocks_type blocks;
  // Stays false until the lines are loaded and the blocks numbered; each reader returns at once on
  // false and leaves the message set by start.
  bool ok = false;
};

// Resets the record, loads the lines and counts the blocks of each kind, but does not locate them:
// the reader can refuse a wrong layout by its counts before it calls locate.
frame_start start(std::string_view filename, powder_numor_type& num, std::string_view unreadable) {
  frame_start s;
  init_powder_numor(num);
  // The flag must be down before the first block is read, since read_block takes a raised flag as
  // the sign of a refused block.
  err_qvtdata = false;
  s.lines = load_lines(filename);
  if (s.lines.empty()) {
    fail(std::string(unreadable) + std::string(trim_right(filename)));
    return s;
  }
  number_keytypes_on_file(s.blocks, s.lines, static_cast<int32_t>(s.lines.size()));
  s.ok = true;
  return s;
}

// The four-iterator form of std::equal compares lengths as well, so a list of other than seven
// counts cannot match.
bool counts_are(const numor_blocks_type& blocks, std::initializer_list<int32_t> want) {
  return std::equal(blocks.n_keytypes.begin(), blocks.n_keytypes.end(), want.begin(), want.end());
}

// Each reader runs this after the blocks are numbered and before its first block lookup.
void locate(numor_blocks_type& blocks, const std::vector<std::string>& lines) { set_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size())); }

// The message of the first block of the file read that was refused (it
// announces more than the file holds); the next block read clears the error
// pair, so the reader gives this message back when it ends.
std::string refused_block;

// Reads block l of kind k when the file holds it; false when it does not.
bool read_block(numor_blocks_type& blocks, const std::vector<std::string>& lines, int k, int32_t l) {
  // A true result means only that the block is in the file, not that its values were accepted, so
  // callers also test nval_f or nval_i.
  const block b = block_of(blocks, k, l);
  if (!b.exists()) {
    // The values of the block read before are dropped. Callers that ignore the result, such as the
    // frame loop of K8R, then see a count of 0 and not the previous frame's numbers.
    if (k == F) blocks.nval_f = 0, blocks.rvalues.clear();
    if (k == I || k == J) blocks.nval_i = 0, blocks.ivalues.clear();
    return false;
  }
  switch (k) {
    case F: read_f_keytype(blocks, lines, b.first, b.last); break;
    case I: read_i_keytype(blocks, lines, b.first, b.last); break;
    case J: read_j_keytype(blocks, lines, b.first, b.last); break;
    default: break;
  }
  // Only the first refusal is kept, as later ones may merely follow from it.
  if (err_qvtdata && refused_block.empty()) refused_block = err_qvtdata_mess;
  return true;
}

// A refused block fails the read, whatever the reader made of it.
void keep_refusal() {
  // An error the reader raised itself stands; the kept message is put back only when the reader
  // ended with the flag down.
  if (!refused_block.empty() && !err_qvtdata) fail(refused_block);
  refused_block.clear();
}

// Gives 0 when there is no R block; the second number the block yields is not used here.
int32_t read_numor_of(numor_blocks_type& blocks, const std::vector<std::string>& lines) {
  const block b = block_of(blocks, R, 1);
  int32_t numor = 0, third = 0;
  if (b.exists()) read_r_keytype(blocks, lines, b.first, b.last, numor, third);
  return numor;
}

// The text of A block l in a field of len characters; nchar 0 when absent.
std::string read_text(numor_blocks_type& blocks, const std::vector<std::string>& lines, int32_t l, int32_t& nchar, std::size_t len = 80) {
  nchar = 0;
  std::string text;
  const block b = block_of(blocks, A, l);
  if (b.exists()) read_a_keytype(blocks, lines, b.first, b.last, nchar, text, len);
  return text;
}

template <class Num>
void identification(numor_blocks_type& blocks, const std::vector<std::string>& lines, Num& num, bool upper_instrument = false) {
  // Columns count from 1 and both ends are included: 1-4 hold the instrument, 5-14 and 15-32 are
  // joined by three blanks into the header. Without a first A block the numor is still set and the
  // texts keep their reset values.
  num.numor = read_numor_of(blocks, lines);
  int32_t nchar = 0;
  const std::string t = read_text(blocks, lines, 1, nchar);
  if (nchar >= 1) {
    num.instrument = std::string(trim_right(chars(t, 1, 4)));
    if (upper_instrument) num.instrument = u_case(num.instrument);
    num.header = std::string(trim_right(chars(t, 5, 14) + "   " + chars(t, 15, 32)));
  }
}

}  // namespace

void read_numor_k7q(std::string_view filename, powder_numor_type& num, bool instrm_info_only) {
  frame_start s = start(filename, num, " Problems trying to read the Numor for K7Q Instrument in file ");
  if (!s.ok) return;
  numor_blocks_type& blocks = s.blocks;
  blocks.instrm_info_only = instrm_info_only;
  const char* format = "This numor does not correspond with K7Q Format";
  if (!counts_are(blocks, {1, 2, 1, 1, 2, 0, 0})) return fail(format);
  locate(blocks, s.lines);
  identification(blocks, s.lines, num);
  // The name has to be tested too, because the second K7R layout has exactly the same block
  // counts.
  if (u_case(num.instrument).find("K7Q") == std::string::npos) return fail(format);
  int32_t nchar = 0;
  const std::string t2 = read_text(blocks, s.lines, 2, nchar);
  if (nchar >= 1) num.title = cut(t2, 32);
  if (read_block(blocks, s.lines, I, 1) && blocks.nval_i >= 1) {
    num.principal_angle = ival(blocks, 4);
    num.n_angles = ival(blocks, 5);
    num.n_frames = ival(blocks, 7);
    num.nbdata = ival(blocks, 24);
  }
  // The sizes are used below for array extents and offsets, so negative ones end the read here.
  if (!counts_not_negative(num.numor, num.n_frames, num.nbdata, num.n_angles)) return;
  if (read_block(blocks, s.lines, F, 1) && blocks.nval_f >= 1) {
    num.scan_type = "2theta";
    num.wavelength = fval(blocks, 18);
    for (int k = 0; k < 5; ++k) num.environment[static_cast<std::size_t>(k)] = fval(blocks, 46 + k);
  }
  // One I block holds every frame's angles and counts, 10 a line; the
  // header is held to it in every mode.
  const auto nlines = static_cast<int64_t>(s.lines.size());
  // The three tests cover a whole frame group, the counts alone and the angles alone. The sums are
  // made in 64 bits, so large header values cannot overflow before they are compared.
  if (!file_holds(nlines, num.n_frames, static_cast<int64_t>(num.nbdata) + num.n_angles + 2, 10) ||
      !file_holds(nlines, num.n_frames, num.nbdata, 10) || !file_holds(nlines, num.n_frames, static_cast<int64_t>(num.n_angles) + 2, 10))
    return header_exceeds_file(num.numor, "counts");
  // Time and monitor of K7Q come from the data block, so in this mode they keep their reset
  // values.
  if (instrm_info_only) return;
  num.counts.allocate(num.nbdata, num.n_frames);
  num.frame_values.allocate(num.n_angles + 2, num.n_frames);
  if (!read_block(blocks, s.lines, I, 2) || blocks.nval_i < 1) return;
  const int64_t group = static_cast<int64_t>(num.nbdata) + num.n_angles + 2;
  // The block must hold exactly n_frames groups, since the offsets below depend on it. The product
  // is made in 64 bits, and n_frames below 1 is refused because the monitor is divided by it.
  if (static_cast<int64_t>(blocks.nval_i) != static_cast<int64_t>(num.n_frames) * group || num.n_frames < 1)
    return fail("Counts problems in Numor format for K7Q Instrument");
  float time = 0.0f, monitor = 0.0f;
  for (int32_t j = 1; j <= num.n_frames; ++j) {
    // Values before frame j. With 400 counts and 3 angles a group is 405 values, so frame 2 has
    // base 405: monitor at 406, time at 407, first angle at 408 and counts at 411 to 810. The cast
    // cannot overflow, as the block's own 32-bit count was found equal to the total.
    const auto base = static_cast<int32_t>((j - 1) * group);
    // The file gives the monitor before the time; the rows are swapped so that row 1 is the time
    // and row 2 the monitor, as in the K8R reader. Time and angle are scaled by 0.001, the monitor
    // is not.
    num.frame_values(1, j) = static_cast<float>(ival(blocks, base + 2)) * 0.001f;
    num.frame_values(2, j) = static_cast<float>(ival(blocks, base + 1));
    // Row 3 exists only when the header announces at least one angle.
    if (num.frame_values.rows >= 3) num.frame_values(3, j) = static_cast<float>(ival(blocks, base + 3)) * 0.001f;
    for (int32_t i = 1; i <= num.nbdata; ++i) num.counts(i, j) = static_cast<float>(ival(blocks, base + num.n_angles + 2 + i));
    time += num.frame_values(1, j);
    monitor += num.frame_values(2, j);
  }
  num.time = time;
  // Time is the sum over the frames but monitor is their mean: monitors of 1000 and 1200 give
  // 1100.
  num.monitor = monitor / static_cast<float>(num.n_frames);
}

// Three block layouts are accepted, and they differ in where sizes, time, monitor and counts are
// found. The record has one frame in each of them.
void read_numor_k7r(std::string_view filename, powder_numor_type& num, bool instrm_info_only) {
  frame_start s = start(filename, num, " Problems trying to read the Numor for K7R Instrument in file ");
  if (!s.ok) return;
  numor_blocks_type& blocks = s.blocks;
  blocks.instrm_info_only = instrm_info_only;
  int layout = counts_are(blocks, {1, 2, 1, 2, 2, 0, 0}) ? 1 : counts_are(blocks, {1, 2, 1, 1, 2, 0, 0}) ? 2 : counts_are(blocks, {1, 2, 1, 2, 1, 0, 0}) ? 3 : 0;
  if (layout == 0) return fail("This numor does not correspond with K7R Format");
  locate(blocks, s.lines);
  num.scan_type = "2theta";
  num.n_frames = 1;
  identification(blocks, s.lines, num);
  // Needs the numor, so it must follow identification: 102576 gives 0.2 and 102577 gives 0.1.
  num.scan[1] = num.numor < 102577 ? 0.2f : 0.1f;
  int32_t nchar = 0;
  const std::string t2 = read_text(blocks, s.lines, 2, nchar);
  if (nchar >= 1) num.title = cut(t2, 32);
  if (read_block(blocks, s.lines, I, 1) && blocks.nval_i >= 1) {
    // Only layout 1 takes nbdata and n_angles from the header; the other two get nbdata from the
    // length of their data block.
    if (layout == 1) {
      num.principal_angle = ival(blocks, 4);
      num.n_angles = ival(blocks, 5);
      num.angle_calc_type = ival(blocks, 9);
      num.nbdata = ival(blocks, 24);
      for (int k = 0; k < 7; ++k) num.acquisition_flags[static_cast<std::size_t>(k)] = ival(blocks, 25 + k);
    } else {
      num.acquisition_flags[0] = ival(blocks, 8);
    }
  }
  if (read_block(blocks, s.lines, F, 1) && blocks.nval_f >= 1) {
    num.wavelength = fval(blocks, 18);
    if (layout == 3) {
      num.environment[0] = fval(blocks, 15);
      num.environment[1] = fval(blocks, 16);
      num.environment[2] = fval(blocks, 17);
      num.scan[0] = fval(blocks, 3);
      num.monitor = fval(blocks, 1);
      num.time = fval(blocks, 2);
    } else {
      for (int k = 0; k < 3; ++k) num.environment[static_cast<std::size_t>(k)] = fval(blocks, 46 + k);
      if (layout == 1) {
        num.environment[3] = fval(blocks, 49);
        num.environment[4] = fval(blocks, 50);
        num.scan[0] = fval(blocks, 7);
      }
    }
  }
  // The size checks belong to this layout alone, because only here do header numbers size the
  // arrays.
  if (layout == 1) {
    if (!counts_not_negative(num.numor, num.n_frames, num.nbdata, num.n_angles)) return;
    const auto nlines = static_cast<int64_t>(s.lines.size());
    if (!file_holds(nlines, 1, num.nbdata, 10)) return header_exceeds_file(num.numor, "counts");
    if (!file_holds(nlines, 1, static_cast<int64_t>(num.n_angles) + 4, 5)) return header_exceeds_file(num.numor, "angles");
    num.counts.allocate(num.nbdata, 1);
    num.frame_values.allocate(num.n_angles + 4, 1);
    num.monitor = num.time = 0.0f;
    if (!read_block(blocks, s.lines, F, 2) || blocks.nval_f < 1)
      return fail("Problem reading Time, Monitor, Counts, Angles parameters in Numor:" + numor_text(num.numor));
    const int32_t rows = std::min(blocks.nval_f, num.frame_values.rows);  // never beyond the frame's rows
    // Values 2 and 3 are stored as they are and the others scaled by 0.001: a first value of 60000
    // becomes a time of 60.
    for (int32_t k = 1; k <= rows; ++k) num.frame_values(k, 1) = k == 2 || k == 3 ? fval(blocks, k) : fval(blocks, k) * 0.001f;
    num.time = num.frame_values.rows >= 1 ? num.frame_values(1, 1) : 0.0f;
    num.monitor = num.frame_values.rows >= 2 ? num.frame_values(2, 1) : 0.0f;
    // The return comes after the second F block because time and monitor are part of the
    // information asked for.
    if (instrm_info_only) return;
    if (!read_block(blocks, s.lines, I, 2) || blocks.nval_i != num.nbdata)
      return fail("Problem reading Counts in Numor:" + numor_text(num.numor));
    for (int32_t i = 1; i <= num.nbdata; ++i) num.counts(i, 1) = static_cast<float>(ival(blocks, i));
  } else if (layout == 2) {
    if (!read_block(blocks, s.lines, I, 2) || blocks.nval_i < 1) return;
    // Monitor, time and scan[0] come before the counts, so a block of 403 values holds 400 counts
    // and count i is value 3 + i.
    num.nbdata = blocks.nval_i - 3;
    num.monitor = static_cast<float>(ival(blocks, 1));
    num.time = static_cast<float>(ival(blocks, 2)) * 0.001f;
    num.scan[0] = static_cast<float>(ival(blocks, 3)) * 0.001f;
    // A block of three values or fewer has no counts, and nbdata must not reach allocate below 1.
    if (instrm_info_only || num.nbdata < 1) return;
    num.counts.allocate(num.nbdata, 1);
    for (int32_t i = 1; i <= num.nbdata; ++i) num.counts(i, 1) = static_cast<float>(ival(blocks, 3 + i));
  } else {
    if (!read_block(blocks, s.lines, F, 2) || blocks.nval_f < 1) return;
    // Here the counts are reals in the second F block, with nothing before them, so the block's
    // length is nbdata.
    num.nbdata = blocks.nval_f;
    if (instrm_info_only) return;
    num.counts.allocate(num.nbdata, 1);
    for (int32_t i = 1; i <= num.nbdata; ++i) num.counts(i, 1) = fval(blocks, i);
  }
}

// The number of blocks grows with the frames, so there is no fixed layout to compare. The
// instrument name is checked first, then the block counts against the announced frames.
void read_numor_k8r(std::string_view filename, powder_numor_type& num, bool instrm_info_only) {
  frame_start s = start(filename, num, " Problems trying to read the Numor for K8R Instrument in file ");
  if (!s.ok) return;
  numor_blocks_type& blocks = s.blocks;
  blocks.instrm_info_only = instrm_info_only;
  const char* format = "This numor does not correspond to K8R Format";
  locate(blocks, s.lines);
  int32_t nchar = 0;
  if (u_case(chars(read_text(blocks, s.lines, 1, nchar), 1, 4)).find("K8R") == std::string::npos) return fail(format);
  identification(blocks, s.lines, num);
  const std::string t2 = read_text(blocks, s.lines, 2, nchar);
  if (nchar >= 1) {
    num.title = std::string(trim_right(chars(t2, 1, 32)));
    // Columns 73 to 80 are the end of the 80-character field that read_text takes by default.
    num.scan_type = std::string(trim_right(chars(t2, 73, 80)));
  }
  if (read_block(blocks, s.lines, I, 1) && blocks.nval_i >= 1) {
    // The frame, count and angle numbers tested next come from this call; without the block they
    // stay at their reset values.
    take_scan_integers(blocks, num);
  }
  if (!counts_not_negative(num.numor, num.n_frames, num.nbdata, num.n_angles)) return;
  if (read_block(blocks, s.lines, F, 1) && blocks.nval_f >= 1) {
    num.wavelength = fval(blocks, 18);
    for (int k = 0; k < 3; ++k) num.scan[static_cast<std::size_t>(k)] = fval(blocks, 36 + k);
    for (int k = 0; k < 5; ++k) num.environment[static_cast<std::size_t>(k)] = fval(blocks, 46 + k);
  }
  // Every frame needs its own F and I block.
  if (blocks.n_keytypes[F - 1] < num.n_frames + 1 || blocks.n_keytypes[I - 1] < num.n_frames + 1) return fail(format);
  const auto nlines = static_cast<int64_t>(s.lines.size());
  // Counts are reckoned at 10 a line and the F values at 5 a line, before either array is
  // allocated.
  if (!file_holds(nlines, num.n_frames, num.nbdata, 10)) return header_exceeds_file(num.numor, "counts");
  if (!file_holds(nlines, num.n_frames, static_cast<int64_t>(num.n_angles) + 3, 5))
    return header_exceeds_file(num.numor, "angles");
  num.counts.allocate(num.nbdata, num.n_frames);
  num.frame_values.allocate(num.n_angles + 3, num.n_frames);
  num.time = num.monitor = 0.0f;
  for (int32_t j = 1; j <= num.n_frames; ++j) {
    read_block(blocks, s.lines, F, j + 1);
    // Time, monitor and one further value come on top of the angles. The number wanted is at least
    // 3, so an absent block, left at 0 values, fails here too.
    if (blocks.nval_f != num.n_angles + 3)
      return fail("Problem reading Time, Monitor, Counts, Angles parameters in Frame: " + frame_text(j) + " Numor:" +
                  numor_text(num.numor));
    for (int32_t k = 1; k <= num.n_angles + 3; ++k) num.frame_values(k, j) = k == 2 || k == 3 ? fval(blocks, k) : fval(blocks, k) * 0.001f;
    num.time += num.frame_values(1, j);
    num.monitor += num.frame_values(2, j);
    // In this mode the loop ends within frame 1: time and monitor are those of the first frame,
    // neither summed nor averaged.
    if (instrm_info_only) return;
    read_block(blocks, s.lines, I, j + 1);
    if (blocks.nval_i != num.nbdata) return fail("Problem reading Counts in Frame: " + frame_text(j));
    for (int32_t i = 1; i <= num.nbdata; ++i) num.counts(i, j) = static_cast<float>(ival(blocks, i));
  }
  // Without frames the loop does not run and the monitor stays 0; the test avoids dividing by
  // zero.
  if (num.n_frames > 0) num.monitor /= static_cast<float>(num.n_frames);
}

void read_numor_q5(std::string_view filename, powder_numor_type& num, bool instrm_info_only) {
  frame_start s = start(filename, num, " Problems trying to read the Numor for Q5 Instrument in file ");
  if (!s.ok) return;
  numor_blocks_type& blocks = s.blocks;
  blocks.instrm_info_only = instrm_info_only;
  const char* format = "This numor does not correspond with Q5 Format";
  locate(blocks, s.lines);
  int32_t nchar = 0;
  if (u_case(chars(read_text(blocks, s.lines, 1, nchar), 1, 4)).find("Q5") == std::string::npos) return fail(format);
  if (blocks.n_keytypes[F - 1] < 2 || blocks.n_keytypes[I - 1] < 9 || blocks.n_keytypes[A - 1] < 2) return fail(format);
  num.n_frames = 9;
  num.nbdata = 64;
  num.counts.allocate(64, 9);
  num.frame_values.allocate(12, 9);
  identification(blocks, s.lines, num, true);
  const std::string t2 = read_text(blocks, s.lines, 2, nchar);
  if (nchar >= 1) {
    // The search minds case, so "Title" is not found inside "Subtitle", whose t is small.
    const std::size_t title = t2.find("Title"), subtitle = t2.find("Subtitle");
    if (title != std::string::npos) {
      const std::size_t from = title + 5;
      // The title is what lies between the two labels. If "Subtitle" is missing or comes first,
      // the piece is empty and the record's title is left alone.
      std::string piece = subtitle != std::string::npos && subtitle > from ? t2.substr(from, subtitle - from) : std::string();
      std::size_t lead = piece.find_first_not_of(' ');
      // An all-blank piece gives npos, and substr would throw on that position.
      piece = lead == std::string::npos ? std::string() : piece.substr(lead);
      if (std::size_t colon = piece.find(':'); colon != std::string::npos)
        num.title = cut(piece.substr(colon + 1), 32);
    }
    num.scan_type = "2Theta";
  }
  if (read_block(blocks, s.lines, F, 1) && blocks.nval_f >= 1) {
    num.wavelength = fval(blocks, 5);
    // The block has monitor first and time second, the reverse of rows 1 and 2. These values go
    // into the first column only.
    num.frame_values(1, 1) = fval(blocks, 2);
    num.frame_values(2, 1) = fval(blocks, 1);
    num.frame_values(3, 1) = fval(blocks, 11);
    // Rows 4 to 12 take values 31 to 39.
    for (int32_t r = 4; r <= 12; ++r) num.frame_values(r, 1) = fval(blocks, 31 + r - 4);
    num.monitor = fval(blocks, 1);
    num.time = fval(blocks, 2);
    num.scan[0] = fval(blocks, 12);
  }
  if (read_block(blocks, s.lines, F, 2) && blocks.nval_f >= 1) {
    num.environment[0] = fval(blocks, 3);
    num.environment[1] = fval(blocks, 2);
    num.environment[2] = fval(blocks, 1);
  }
  if (instrm_info_only) return;
  for (int32_t j = 1; j <= 9; ++j) {
    read_block(blocks, s.lines, I, j);
    // The size was fixed in advance, so each detector must bring exactly 64 counts; an absent or
    // shorter block fails with the detector's number.
    if (blocks.nval_i != 64) return fail("Problem reading Counts for Detector " + std::string(trim_both(write_i(j, 3))) + " for Q5 Instrument");
    for (int32_t i = 1; i <= 64; ++i) num.counts(i, j) = static_cast<float>(ival(blocks, i));
  }
}

// Takes the title from labels in a long text, the other values from several of the six F blocks,
// and the counts from the single J block.
void read_numor_p48(std::string_view filename, powder_numor_type& num, bool instrm_info_only) {
  frame_start s = start(filename, num, " Problems trying to read the numor for P48 Instrument in file ");
  if (!s.ok) return;
  numor_blocks_type& blocks = s.blocks;
  blocks.instrm_info_only = instrm_info_only;
  if (!counts_are(blocks, {1, 2, 1, 6, 0, 1, 0}))
    return fail("This numor: " + std::string(trim_right(filename)) + " does not correspond with P48 Format");
  locate(blocks, s.lines);
  num.scan_type = "2theta";
  num.n_frames = 1;
  identification(blocks, s.lines, num);
  int32_t nchar = 0;
  // The labels may lie well past column 80, hence the wider field.
  const std::string t2 = read_text(blocks, s.lines, 2, nchar, 1024);
  if (nchar >= 1) {
    // Positions from 1, as the labels are counted in the text.
    auto part = [&](std::string_view a, std::size_t skip, std::string_view b) -> std::optional<std::string> {
      // No value means that label a is missing, an empty string that b is missing or leaves no
      // room. The callers depend on the difference: a missing sample label keeps the plain title.
      const std::size_t p = t2.find(a), q = t2.find(b);
      if (p == std::string::npos) return std::nullopt;
      if (q == std::string::npos) return std::string();
      // skip is the length of label a, and the character just before b is left out. In "Title :
      // alumina Local" p is 0 and q is 16, so from is 8 and to is 15, which gives " alumina".
      const std::size_t from = p + 1 + skip, to = q + 1 >= 2 ? q + 1 - 2 : 0;  // 1-based, inclusive
      if (to < from) return std::string();
      return std::string(trim_right(std::string_view(t2).substr(from - 1, to - from + 1)));
    };
    std::string title;
    if (auto t = part("Title :", 7, "Local")) title = *t;
    num.title = cut(title, 32);
    // When the sample label is found, the title set above is replaced by sample, two dashes and
    // title, again held to 32 characters.
    if (auto sample = part("SAMPLE             :", 20, "Experimentalist"))
      num.title = cut(*sample + "--" + std::string(trim_right(title)), 32);
  }
  if (read_block(blocks, s.lines, F, 1) && blocks.nval_f >= 1) num.wavelength = fval(blocks, 4);
  if (read_block(blocks, s.lines, F, 5) && blocks.nval_f >= 1) {
    num.monitor = fval(blocks, 51);
    num.time = fval(blocks, 52);
  }
  if (read_block(blocks, s.lines, F, 6) && blocks.nval_f >= 1) {
    num.environment[0] = fval(blocks, 2);
    num.environment[1] = fval(blocks, 3);
    num.environment[2] = fval(blocks, 4);
    num.scan[0] = fval(blocks, 5);
  }
  // The number of counts is known only from the J block, so nbdata and scan[1] are not set in this
  // mode.
  if (instrm_info_only) return;
  read_block(blocks, s.lines, J, 1);
  num.nbdata = blocks.nval_i;
  if (blocks.nval_i < 1) return;
  // Must stay below the test for an empty block, as it divides by the number of counts: 1600
  // counts give 0.1.
  num.scan[1] = 160.0f / static_cast<float>(blocks.nval_i);
  num.counts.allocate(num.nbdata, 1);
  for (int32_t i = 1; i <= num.nbdata; ++i) num.counts(i, 1) = static_cast<float>(ival(blocks, i));
}

// Resets record and error pair, splits and shortens the path, and picks the reader by instrument
// code. A blank file or instrument name returns the reset record without an error.
void read_powder_numor(std::string_view filename, std::string_view instrm, powder_numor_type& num,
                       std::optional<bool> info) {
  init_powder_numor(num);
  init_err_qvtdata();
  if (trim_both(filename).empty() || trim_both(instrm).empty()) return;
  std::string code = u_case(trim_both(instrm));
  // Only four characters count, and the blank left by the cut is trimmed further down: "p48 old"
  // becomes "P48 " and then "P48".
  code = code.substr(0, std::min<std::size_t>(4, code.size()));
  const std::string_view whole = trim_right(filename);
  const std::size_t slash = whole.rfind('/');
  std::string dir = slash == std::string_view::npos ? std::string() : std::string(whole.substr(0, slash + 1));
  std::string name = std::string(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  dir = dir.substr(0, std::min<std::size_t>(512, dir.size()));
  name = name.substr(0, std::min<std::size_t>(80, name.size()));
  // Only the file name is searched, so a directory with ".Z" in its name does no harm.
  if (name.find(".Z") != std::string::npos)
    return fail(" Numor file is compressed. Please uncompress the numor before to use this routine");
  const bool only = info.value_or(false);
  const std::string path = std::string(trim_right(dir)) + std::string(trim_right(name));
  code = std::string(trim_right(code));
  // The readers can also be called directly, and a message kept from such a call must not fail
  // this read.
  refused_block.clear();
  if (code == "K7Q") read_numor_k7q(path, num, only);
  else if (code == "K7R") read_numor_k7r(path, num, only);
  else if (code == "K8R") read_numor_k8r(path, num, only);
  else if (code == "Q5") read_numor_q5(path, num, only);
  else if (code == "P48") read_numor_p48(path, num, only);
  else fail(" Not Implemented for the Powder Instrument name: " + std::string(trim_right(instrm)));
  keep_refusal();
}

// ---- generic reader

namespace {

// The generic reader's work; the entry below gives back a refused block.
void generic_blocks(std::string_view filename, generic_numor_type& record) {
  const std::vector<std::string> lines = load_lines(filename);
  if (lines.empty())
    return fail(" Problems trying to read the numor for P48 Instrument in file " + std::string(trim_right(filename)));
  numor_blocks_type blocks;
  number_keytypes_on_file(blocks, lines, static_cast<int32_t>(lines.size()));
  const std::array<int32_t, 7> p48{1, 2, 1, 6, 0, 1, 0};
  // The layout alone decides here; the instrument name is stored but not tested.
  if (!equal_vector_i(blocks.n_keytypes, p48, 7))
    return fail("This numor: " + std::string(trim_right(filename)) + " does not correspond with P48 Format");
  locate(blocks, lines);
  record.numor = read_numor_of(blocks, lines);
  int32_t nchar = 0;
  std::string t = read_text(blocks, lines, 1, nchar, 1024);
  if (nchar > 0) {
    record.instrument = std::string(trim_right(chars(t, 1, 4)));
    record.experiment_name = std::string(trim_right(chars(t, 5, 14)));
    record.date = std::string(trim_right(chars(t, 15, 32)));
  }
  t = read_text(blocks, lines, 2, nchar, 1024);
  basic_numc_type& si = record.sample_info;
  // A short text has no labelled entries: the four names are fixed and only the first value, the
  // title, is filled.
  if (nchar >= 1 && nchar <= 80) {
    si.n = 4;
    si.names = {"Name", "Local Contact", "Experimentalist", "Proposal Number"};
    si.values.assign(4, std::string());
    record.title = cut(t, 80);
    si.values[0] = record.title;
  } else if (nchar > 80) {
    // One entry a line of the text at most: the count is the block's word.
    if (!file_holds(static_cast<int64_t>(lines.size()), 1, nchar, 80)) return header_exceeds_file(record.numor, "text");
    si.n = nchar / 80 + nchar % 80;
    si.names.assign(static_cast<std::size_t>(si.n), std::string());
    si.values.assign(static_cast<std::size_t>(si.n), std::string());
    for (int32_t j = 0; j < si.n; ++j) {
      // Each entry ends at a tab and is taken off the front of the text. Once no tab is left, the
      // remaining names and values stay empty.
      const std::size_t tab = t.find('\t');
      std::string entry = tab == std::string::npos ? std::string() : t.substr(0, tab);
      entry = entry.substr(0, std::min<std::size_t>(80, entry.size()));
      if (tab != std::string::npos) t = t.substr(tab + 1);
      const std::size_t colon = entry.find(':');
      // Only the first colon divides, so "Time: 12:30" gives the name "Time" and the value "
      // 12:30". An entry without a colon has an empty name and is kept whole as the value.
      si.names[static_cast<std::size_t>(j)] = colon == std::string::npos ? std::string() : cut(entry.substr(0, colon), 40);
      si.values[static_cast<std::size_t>(j)] =
          std::string(trim_right(colon == std::string::npos ? entry : entry.substr(colon + 1)));
    }
  }
  // The order is that of the F blocks in the file: block g fills groups[g - 1], so the entries
  // must not be rearranged.
  basic_numr_type* groups[6] = {&record.optics_reactor, &record.mono_motors, &record.diff_motors,
                                &record.detector_das,   &record.acq_params,  &record.sample_status};
  for (int32_t g = 1; g <= 6; ++g) {
    read_block(blocks, lines, F, g);
    // An absent or empty block leaves its group as the reset record had it.
    if (blocks.nval_f < 1) continue;
    basic_numr_type& grp = *groups[g - 1];
    grp.n = blocks.nval_f;
    grp.names.assign(static_cast<std::size_t>(blocks.nval_f), std::string());
    for (int32_t j = 2; j <= blocks.ntext; ++j)
      for (int32_t k = 0; k < 5; ++k) {
        const std::size_t at = static_cast<std::size_t>(5 * (j - 2) + k);
        if (at >= grp.names.size()) break;  // names beyond the values are dropped
        grp.names[at] = std::string(trim_right(chars(blocks.text_qvt[static_cast<std::size_t>(j - 1)], 16 * static_cast<std::size_t>(k) + 1, 16 * static_cast<std::size_t>(k) + 16)));
      }
    // names was sized by nval_f, so a value whose name is not in the text has an empty one at its
    // index.
    grp.values = blocks.rvalues;
  }
  read_block(blocks, lines, J, 1);
  if (blocks.nval_i >= 1) {
    record.counts_info.n = blocks.nval_i;
    record.counts_info.names = {" N. of Counts"};
    record.counts_info.values = blocks.ivalues;
  }
}

}  // namespace

// Wraps generic_blocks, whose many early returns would otherwise each have to put back the refused
// block's message.
void read_numor_generic(std::string_view filename, generic_numor_type& record) {
  record = generic_numor_type{};
  err_qvtdata = false;
  refused_block.clear();
  generic_blocks(filename, record);
  keep_refusal();
}

}  // namespace vorx
