// vorx/symmetry/binary_record.cpp: the binary record of a space group on an
// unformatted sequential unit, the symmetry codes of distance listings, and
// the copy of a real-rotation group into an integral one.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vorx/symmetry/setting_changes.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// One record being written: items appended in their in-memory form,
// little-endian as the platform stores them.
class record_writer {
 public:
  void i32(int32_t v) { bytes(&v, 4); }
  void f32(float v) { bytes(&v, 4); }
  // True goes out as -1 and false as 0, in four bytes; the reader takes any non-zero value as
  // true.
  void logical(bool v) { i32(v ? -1 : 0); }
  // Each text takes a field of exactly n bytes whatever its own length, which is what lets the
  // reader work out record sizes beforehand. The padded string must hold at least n characters,
  // since n are copied from it.
  void text(std::string_view s, std::size_t n) {
    const std::string f = fixed(s, n);
    bytes(f.data(), n);
  }
  // Ends the record: everything appended since the last flush goes out as one unit, and the
  // emptied buffer starts the next. Each flush must be matched by one next() in the reader.
  void flush(int unit) {
    write_unformatted(unit, buf_);
    buf_.clear();
  }

 private:
  void bytes(const void* p, std::size_t n) {
    const std::size_t at = buf_.size();
    buf_.resize(at + n);
    std::memcpy(buf_.data() + at, p, n);
  }
  std::vector<unsigned char> buf_;
};

// One record being read: every item must be there, and nothing may be left
// over, or the record is not the one expected.
class record_reader {
 public:
  // Loads the next record and rewinds to its start. The item readers below do no bounds check of
  // their own, so the size tested here must be the sum of the items then taken from the record.
  bool next(int unit, std::size_t expected) {
    pos_ = 0;
    return read_unformatted(unit, buf_) == 0 && buf_.size() == expected;
  }
  int32_t i32() {
    int32_t v;
    bytes(&v, 4);
    return v;
  }
  float f32() {
    float v;
    bytes(&v, 4);
    return v;
  }
  bool logical() { return i32() != 0; }
  // Takes n bytes and drops the padding at the end; leading blanks stay. A field that held only
  // blanks comes back as an empty string.
  std::string text(std::size_t n) {
    std::string s(reinterpret_cast<const char*>(buf_.data() + pos_), n);
    pos_ += n;
    // An unset representative is held as NULs; it reads back empty.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
  }

 private:
  void bytes(void* p, std::size_t n) {
    std::memcpy(p, buf_.data() + pos_, n);
    pos_ += n;
  }
  std::vector<unsigned char> buf_;
  std::size_t pos_ = 0;
};

// Bytes of the first record, 168 in all, in the order written: number, seven texts, the hexagonal
// flag, lattice letter, lattice symbol, centring count. A change to the items in the writer must
// be made here and in the reader too.
constexpr std::size_t head_size = 4 + 20 + 16 + 12 + 5 + 5 + 5 + 90 + 4 + 1 + 2 + 4;
// Nine rotation integers, three translation floats and the text: 36 + 12 + 50 = 98 bytes.
constexpr std::size_t operator_size = 9 * 4 + 3 * 4 + operator_text_length;
// Room the record can hold: a group never has more operators than this.
constexpr int max_operators = 192 * 48;

// Differs from a default-constructed record in one place: the upper limits of the asymmetric unit
// become 0 instead of 1.
void reset(space_group_type& spg) {
  spg = space_group_type{};
  spg.asymmetric_unit = {vec3f{}, vec3f{}};
}

}  // namespace

// Writes the group as a chain of records: head, lattice and counts, one per operator, asymmetric
// unit, number of special positions, then for each position its text count, its representative and
// its texts. Counts precede what they size, so read_bin_spacegroup can check them first. The
// general Hall symbol and the orbit multiplicities are not stored and read back at their reset
// values.
void write_bin_spacegroup(const space_group_type& spg, int unit) {
  record_writer w;
  w.i32(spg.number);
  w.text(spg.hm_symbol, hm_symbol_length);
  w.text(spg.hall_symbol, hall_symbol_length);
  w.text(spg.crystal_system, crystal_system_length);
  w.text(spg.laue_symbol, laue_symbol_length);
  w.text(spg.point_group_symbol, point_group_length);
  w.text(spg.table_setting, table_setting_length);
  w.text(spg.setting_text, setting_text_length);
  w.logical(spg.hexagonal);
  w.text(std::string_view(&spg.lattice_letter, 1), 1);
  w.text(spg.lattice_symbol, 2);
  // The counts written are the ones the arrays really hold, so the reader
  // never sizes past what follows.
  const int nc = static_cast<int>(std::min<std::size_t>(std::max(spg.centring_count, 0), spg.centring_vectors.size()));
  w.i32(nc);
  w.flush(unit);

  for (int j = 0; j < nc; ++j)
    for (int i = 0; i < 3; ++i) w.f32(spg.centring_vectors[static_cast<std::size_t>(j)][i]);
  w.text(spg.lattice_text, lattice_text_length);
  w.text(spg.centre_text, centre_text_length);
  w.i32(spg.centre_flag);
  for (int i = 0; i < 3; ++i) w.f32(spg.centre_coords[i]);
  w.i32(spg.reduced_op_count);
  const int m = static_cast<int>(std::min<std::size_t>(std::max(spg.multiplicity, 0), spg.operators.size()));
  w.i32(m);
  w.i32(spg.generator_count);
  w.flush(unit);

  for (int k = 0; k < m; ++k) {
    const sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
    for (int q = 0; q < 9; ++q) w.i32(op.rotation.a[q]);
    for (int i = 0; i < 3; ++i) w.f32(op.translation[i]);
    // The texts may be fewer than the operators; a blank one then keeps the operator record at its
    // full size.
    w.text(static_cast<std::size_t>(k) < spg.operator_texts.size() ? spg.operator_texts[static_cast<std::size_t>(k)] : "",
           operator_text_length);
    w.flush(unit);
  }

  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < 3; ++i) w.f32(spg.asymmetric_unit[static_cast<std::size_t>(b)][i]);
  w.flush(unit);
  // Held within the capacity of the orbit array, so the loop below stays inside it and the
  // reader's range test accepts the count.
  const int ns = std::clamp(spg.wyckoff.count, 0, max_wyckoff_positions);
  w.i32(ns);
  w.flush(unit);
  for (int j = 0; j < ns; ++j) {
    const special_orbit_type& o = spg.wyckoff.orbits[static_cast<std::size_t>(j)];
    const int t = std::clamp(o.text_count, 0, max_orbit_texts);
    w.i32(t);
    w.flush(unit);
    // Written even when empty, because the reader expects this record for every orbit.
    w.text(o.representative, special_text_length);
    w.flush(unit);
    for (int k = 0; k < t; ++k) {
      w.text(o.texts[static_cast<std::size_t>(k)], special_text_length);
      w.flush(unit);
    }
  }
}

// Mirrors write_bin_spacegroup record by record. ok turns true only after the last record; an
// early return leaves spg holding what was read so far, so the caller must test ok before using
// it.
void read_bin_spacegroup(space_group_type& spg, int unit, bool& ok) {
  reset(spg);
  ok = false;
  record_reader r;
  if (!r.next(unit, head_size)) return;
  spg.number = r.i32();
  spg.hm_symbol = r.text(hm_symbol_length);
  spg.hall_symbol = r.text(hall_symbol_length);
  spg.crystal_system = r.text(crystal_system_length);
  spg.laue_symbol = r.text(laue_symbol_length);
  spg.point_group_symbol = r.text(point_group_length);
  spg.table_setting = r.text(table_setting_length);
  spg.setting_text = r.text(setting_text_length);
  spg.hexagonal = r.logical();
  const std::string letter = r.text(1);
  // A blank letter has been stripped to an empty string by text(), so the blank is put back here.
  spg.lattice_letter = letter.empty() ? ' ' : letter[0];
  spg.lattice_symbol = r.text(2);
  const int nc = r.i32();
  // Tested before the count enters the size below, where a negative value would turn into a huge
  // unsigned one.
  if (nc < 0 || nc > max_centring) return;
  spg.centring_count = nc;

  // 12 bytes per centring vector, the two texts, the centre flag, the centre coordinates and three
  // counts. With one vector this is 12 + 51 + 80 + 4 + 12 + 12 = 171.
  const std::size_t second = static_cast<std::size_t>(nc) * 12 + lattice_text_length + centre_text_length + 4 + 12 + 12;
  if (!r.next(unit, second)) return;
  spg.centring_vectors.resize(static_cast<std::size_t>(nc));
  for (auto& v : spg.centring_vectors)
    for (int i = 0; i < 3; ++i) v[i] = r.f32();
  spg.lattice_text = r.text(lattice_text_length);
  spg.centre_text = r.text(centre_text_length);
  spg.centre_flag = r.i32();
  for (int i = 0; i < 3; ++i) spg.centre_coords[i] = r.f32();
  spg.reduced_op_count = r.i32();
  const int m = r.i32();
  spg.generator_count = r.i32();
  // The bound comes before the resizes, so a damaged count cannot ask for an enormous allocation.
  if (m < 0 || m > max_operators) return;
  spg.multiplicity = m;

  spg.operators.resize(static_cast<std::size_t>(m));
  spg.operator_texts.resize(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) {
    if (!r.next(unit, operator_size)) return;
    sym_oper_type& op = spg.operators[static_cast<std::size_t>(k)];
    for (int q = 0; q < 9; ++q) op.rotation.a[q] = r.i32();
    for (int i = 0; i < 3; ++i) op.translation[i] = r.f32();
    spg.operator_texts[static_cast<std::size_t>(k)] = r.text(operator_text_length);
  }

  if (!r.next(unit, 24)) return;
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < 3; ++i) spg.asymmetric_unit[static_cast<std::size_t>(b)][i] = r.f32();
  if (!r.next(unit, 4)) return;
  const int ns = r.i32();
  if (ns < 0 || ns > max_wyckoff_positions) return;
  spg.wyckoff.count = ns;
  for (int j = 0; j < ns; ++j) {
    special_orbit_type& o = spg.wyckoff.orbits[static_cast<std::size_t>(j)];
    if (!r.next(unit, 4)) return;
    const int t = r.i32();
    // The texts array has a fixed size, so a larger count would index past its end.
    if (t < 0 || t > max_orbit_texts) return;
    o.text_count = t;
    if (!r.next(unit, special_text_length)) return;
    o.representative = r.text(special_text_length);
    for (int k = 0; k < t; ++k) {
      if (!r.next(unit, special_text_length)) return;
      o.texts[static_cast<std::size_t>(k)] = r.text(special_text_length);
    }
  }
  ok = true;
}

// Gives "_n" for operator n, followed by "." and three digits when there is a lattice shift, each
// digit being 5 plus the rounded shift. Operator 3 with shift (1, 0, -1) gives "_3.654". Operator
// 1 unshifted, and n of 0 or less, give an empty code.
void write_symtrans_code(int n, const vec3f& translation, std::string& code) {
  code.clear();
  if (n <= 0) return;
  code.assign(1, '_');
  code.append(std::to_string(n));
  int d[3];
  bool moved = false;
  for (int i = 0; i < 3; ++i) {
    d[i] = static_cast<int>(std::lround(translation[i])) + 5;
    if (d[i] != 5) moved = true;
  }
  if (moved) {
    code += '.';
    // One character holds shifts from -5 to 4 only; a shift of 5 would need 10 and becomes "*".
    for (int i = 0; i < 3; ++i) code += d[i] >= 0 && d[i] <= 9 ? static_cast<char>('0' + d[i]) : '*';
  } else if (code == "_1") {
    code.clear();
  }
}

// Inverse of write_symtrans_code: an empty code is operator 1 without shift. The underscore is
// optional. An unreadable operator number gives n = 0 with a null translation, while an unreadable
// shift, such as one with "*", keeps n and leaves the translation null.
void read_symtrans_code(std::string_view code, int& n, vec3f& translation) {
  translation = vec3f{};
  n = 1;
  std::string_view c = trim_both(code);
  if (c.empty()) return;
  c = c.substr(0, 20);
  const std::size_t us = c.find('_');
  const std::size_t dot = c.find('.');
  const std::size_t i = us == std::string_view::npos ? 0 : us + 1;
  const std::size_t j = dot == std::string_view::npos ? c.size() : dot;
  const auto integer = [](std::string_view s, int& v) {
    s = trim_both(s);
    // Nine digits at most, so the value cannot overflow an int.
    if (s.empty() || s.size() > 9) return false;
    v = 0;
    for (char ch : s) {
      if (ch < '0' || ch > '9') return false;
      v = 10 * v + (ch - '0');
    }
    return true;
  };
  // j < i means the dot stands before the underscore. n is set back to 0 because the parse may
  // have left a partial value in it.
  if (j < i || !integer(c.substr(i, j - i), n)) {
    n = 0;
    return;
  }
  if (dot == std::string_view::npos) return;
  int v = 0;
  if (!integer(c.substr(dot + 1), v)) return;
  // Splits the number into its three digits and takes 5 from each: 654 gives 6 - 5 = 1, 5 - 5 = 0
  // and 4 - 5 = -1.
  const int t1 = v / 100 - 5;
  const int r = v - 100 * (v / 100);
  const int t2 = r / 10 - 5;
  const int t3 = r - 10 * (r / 10) - 5;
  translation = vec3f{{static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)}};
}

// All rotations are tested before anything is copied, so a refusal raises the error pair and
// leaves spg in its reset state. The hexagonal flag, the Wyckoff block and the asymmetric unit are
// not copied and keep their reset values.
void copy_ns_spg_to_spg(const ns_space_group_type& ns_group, space_group_type& spg) {
  reset(spg);
  init_err_symm();
  const int m = std::min(std::max(ns_group.multiplicity, 0), static_cast<int>(ns_group.operators.size()));
  for (int k = 0; k < m; ++k)
    for (float r : ns_group.operators[static_cast<std::size_t>(k)].rotation.a) {
      // Hundredths of the fractional part. An element passes when it lies within about 0.005 of an
      // integer on either side: 0.998 gives 99.8 and passes, 0.5 gives 50 and is refused.
      const float f = 100.0f * std::fabs(r - std::trunc(r));
      if (f > 0.5f && f < 99.5f) {
        symm_fail("No copy was possible for SpgN to Spg ");
        return;
      }
    }
  spg.number = ns_group.number;
  spg.hm_symbol = ns_group.hm_symbol;
  spg.hall_symbol = ns_group.hall_symbol;
  spg.general_hall_symbol = ns_group.general_hall_symbol;
  spg.crystal_system = ns_group.crystal_system;
  spg.laue_symbol = ns_group.laue_symbol;
  spg.point_group_symbol = ns_group.point_group_symbol;
  spg.table_setting = ns_group.table_setting;
  spg.setting_text = ns_group.setting_text;
  spg.lattice_letter = ns_group.lattice_letter;
  spg.lattice_symbol = ns_group.lattice_symbol;
  spg.centring_count = ns_group.centring_count;
  spg.centring_vectors = ns_group.centring_vectors;
  spg.lattice_text = ns_group.lattice_text;
  spg.centre_text = ns_group.centre_text;
  spg.centre_flag = ns_group.centre_flag;
  spg.centre_coords = ns_group.centre_coords;
  spg.reduced_op_count = ns_group.reduced_op_count;
  spg.multiplicity = m;
  spg.generator_count = ns_group.generator_count;
  spg.operator_texts = ns_group.operator_texts;
  // Brings the texts to one per copied operator; a group without texts stays without them.
  if (!spg.operator_texts.empty()) spg.operator_texts.resize(static_cast<std::size_t>(m));
  spg.operators.resize(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) {
    const ns_sym_oper_type& src = ns_group.operators[static_cast<std::size_t>(k)];
    sym_oper_type& dst = spg.operators[static_cast<std::size_t>(k)];
    // Rounded rather than truncated, since an accepted 0.998 must become 1 and not 0.
    for (int q = 0; q < 9; ++q) dst.rotation.a[q] = static_cast<int32_t>(std::lround(src.rotation.a[q]));
    dst.translation = src.translation;
  }
}

}  // namespace vorx
