// vorx/magnetic/magnetic_binary.cpp: the binary copy magnetic_data.bin of
// the magnetic space-group table. A plain byte stream of native 32-bit
// integers and fixed-width blank-padded texts, no header and no record
// marks, in the order of the text file; matrices of the point operators by
// rows, the others by columns, as in the text file.
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace vorx {

namespace {

// Saves the point operator tables and the magnetic group table to one binary file and loads them
// back. write_magnetic_binary and read_magnetic_binary walk the same fields in the same order, so
// a field added or moved in one must change in the other too. The helpers between them handle one
// kind of block apiece, a count first and then the entries. Only groups with magtype 4 have a
// second set of blocks, for the og setting. Failures are reported through err_magg and its
// message.
constexpr const char* binary_name = "magnetic_data.bin";

// Raises the flag but does not lower it: an earlier failure stays set until another routine clears
// it.
[[gnu::cold]] void magg_fail(std::string_view why) {
  err_magg = true;
  err_magg_mess.assign(why.substr(0, magg_message_length));
}

class byte_writer {
 public:
  explicit byte_writer(std::ostream& out) : out_(out) {}
  void i(int32_t v) { out_.write(reinterpret_cast<const char*>(&v), sizeof v); }
  void text(const std::string& s, std::size_t width) { out_.write(fixed(s, width).data(), static_cast<long>(width)); }
  // Goes through m(r, c) because m.a is stored by columns: the element of row 0, column 1 comes
  // second here but fourth in columns().
  void rows(const mat3i& m) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) i(m(r, c));
  }
  void columns(const mat3i& m) {
    for (int32_t v : m.a) i(v);
  }

 private:
  std::ostream& out_;
};

class byte_reader {
 public:
  explicit byte_reader(std::ifstream& in) : in_(in) {}
  // After a failed read the stream stores nothing more and this gives 0, so callers can read a
  // whole block and test good() once at its end.
  int32_t i() {
    int32_t v = 0;
    in_.read(reinterpret_cast<char*>(&v), sizeof v);
    return v;
  }
  std::string text(std::size_t width) {
    std::string s(width, ' ');
    in_.read(s.data(), static_cast<long>(width));
    return std::string(trim_right(s));
  }
  mat3i rows() {
    mat3i m;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m(r, c) = i();
    return m;
  }
  mat3i columns() {
    mat3i m;
    for (int32_t& v : m.a) v = i();
    return m;
  }
  bool good() const { return static_cast<bool>(in_); }
  // A count outside 0..capacity ends the load: the stream is not one of ours.
  bool count(int32_t& n, int32_t capacity) {
    // good() is tested as well as the range, since a failed read gives 0, which would pass for an
    // empty list. The failbit makes all later reads fail too, and a wild count never gets to size
    // a vector.
    n = i();
    if (good() && n >= 0 && n <= capacity) return true;
    in_.setstate(std::ios::failbit);
    return false;
  }

 private:
  std::ifstream& in_;
};

void write_ops(byte_writer& w, int32_t count, const std::vector<magnetic_op_entry>& ops) {
  // The loop writes the whole of ops while the reader takes count entries, so the two must agree
  // or everything behind them is read out of step. An entry is six integers, 24 bytes: 8 operators
  // take 4 + 8 * 24 = 196 bytes.
  w.i(count);
  for (const auto& o : ops) {
    w.i(o.point_op);
    for (int32_t t : o.trans) w.i(t);
    w.i(o.trans_denom);
    w.i(o.timeinv);
  }
}

void write_lattice(byte_writer& w, int32_t count, const std::vector<magnetic_lattice_entry>& lat) {
  w.i(count);
  for (const auto& l : lat) {
    for (int32_t t : l.vector) w.i(t);
    w.i(l.denom);
  }
}

// The flag og picks the positions to write. The site count, position counts, multiplicities and
// letters belong to both settings and go out again with the second block; pos_count must equal the
// length of the chosen list.
void write_wyckoff(byte_writer& w, const magnetic_group_entry& g, bool og) {
  w.i(g.wyckoff_site_count);
  for (int32_t l = 0; l < g.wyckoff_site_count; ++l) {
    const auto& s = g.wyckoff[static_cast<std::size_t>(l)];
    w.i(s.pos_count);
    w.i(s.mult);
    w.text(std::string(1, s.label), 1);
    for (const auto& p : og ? s.og : s.bns) {
      // A position is 3 + 1 + 9 + 9 = 22 integers, or 88 bytes.
      for (int32_t f : p.fract) w.i(f);
      w.i(p.fract_denom);
      w.columns(p.xyz);
      w.columns(p.mag);
    }
  }
}

bool read_ops(byte_reader& r, int32_t& count, std::vector<magnetic_op_entry>& ops) {
  if (!r.count(count, magnetic_max_operators)) return false;
  ops.assign(static_cast<std::size_t>(count), {});
  for (auto& o : ops) {
    o.point_op = r.i();
    for (int32_t& t : o.trans) t = r.i();
    o.trans_denom = r.i();
    o.timeinv = r.i();
  }
  return r.good();
}

bool read_lattice(byte_reader& r, int32_t& count, std::vector<magnetic_lattice_entry>& lat) {
  if (!r.count(count, magnetic_max_lattice_vectors)) return false;
  lat.assign(static_cast<std::size_t>(count), {});
  for (auto& l : lat) {
    for (int32_t& t : l.vector) t = r.i();
    l.denom = r.i();
  }
  return r.good();
}

bool read_wyckoff(byte_reader& r, magnetic_group_entry& g, bool og) {
  if (!r.count(g.wyckoff_site_count, magnetic_max_wyckoff_sites)) return false;
  // Grown but not cleared: when the og block is read, the sites already hold the bns positions
  // from the first call.
  if (g.wyckoff.size() < static_cast<std::size_t>(g.wyckoff_site_count))
    g.wyckoff.resize(static_cast<std::size_t>(g.wyckoff_site_count));
  for (int32_t l = 0; l < g.wyckoff_site_count; ++l) {
    auto& s = g.wyckoff[static_cast<std::size_t>(l)];
    if (!r.count(s.pos_count, magnetic_max_site_positions)) return false;
    s.mult = r.i();
    const std::string letter = r.text(1);
    // text() drops a blank letter as padding, so the blank is restored here.
    s.label = letter.empty() ? ' ' : letter[0];
    auto& pos = og ? s.og : s.bns;
    pos.assign(static_cast<std::size_t>(s.pos_count), {});
    for (auto& p : pos) {
      for (int32_t& f : p.fract) f = r.i();
      p.fract_denom = r.i();
      p.xyz = r.columns();
      p.mag = r.columns();
    }
  }
  return r.good();
}

}  // namespace

void write_magnetic_binary() {
  // Made in memory and written whole: a full disk keeps the older copy
  // rather than leave a short one that a later run would read.
  std::ostringstream out(std::ios::binary);
  byte_writer w(out);
  auto write_point_ops = [&](std::span<const point_op_entry> table) {
    int32_t n = 0;
    for (const auto& e : table) {
      w.i(++n);
      w.text(e.label, point_op_label_length);
      w.text(e.xyz, point_op_xyz_length);
      w.rows(e.matrix);
    }
  };
  write_point_ops(point_op_table);
  write_point_ops(point_op_hex_table);
  for (const auto& g : magnetic_group_table) {
    w.i(g.nlabelparts_bns[0]);
    w.i(g.nlabelparts_bns[1]);
    w.text(g.nlabel_bns, magnetic_nlabel_length);
    w.text(g.spacegroup_label_bns, magnetic_group_label_length);
    for (int32_t p : g.nlabelparts_og) w.i(p);
    w.text(g.nlabel_og, magnetic_nlabel_length);
    w.text(g.spacegroup_label_og, magnetic_group_label_length);
    w.i(g.magtype);
    // Nothing in the stream marks these fields or the og blocks further down as present, so
    // magtype has to come before them for the reader to branch on.
    if (g.magtype == 4) {
      w.columns(g.bnsog_point_op);
      for (int32_t o : g.bnsog_origin) w.i(o);
      w.i(g.bnsog_origin_denom);
    }
    write_ops(w, g.ops_count, g.ops_bns);
    write_lattice(w, g.lattice_bns_vectors_count, g.lattice_bns);
    write_wyckoff(w, g, false);
    if (g.magtype == 4) {
      // The og block shares ops_count with the bns one, so both operator lists need the same
      // length.
      write_ops(w, g.ops_count, g.ops_og);
      write_lattice(w, g.lattice_og_vectors_count, g.lattice_og);
      write_wyckoff(w, g, true);
    }
  }
  const std::string bytes = std::move(out).str();
  const file_write_status st = write_whole_file(
      binary_name, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  if (!st.ok()) magg_fail(" => Error writing the binary data base: " + st.message());
}

void read_magnetic_binary() {
  // The group loop fills the entries that the table already has and adds none; on an empty table
  // it would read no group and report no error.
  if (!database_allocated) {
    magg_fail(" => The magnetic data base is not allocated: call allocate_database first");
    return;
  }
  std::ifstream in(binary_name, std::ios::binary);
  if (!in) {
    magg_fail(std::string(" => Error opening the binary data base: ") + binary_name);
    return;
  }
  byte_reader r(in);
  auto read_point_ops = [&](std::span<point_op_entry> table) {
    for (auto& e : table) {
      (void)r.i();  // the running number is not checked
      e.label = r.text(point_op_label_length);
      e.xyz = r.text(point_op_xyz_length);
      e.matrix = r.rows();
    }
  };
  read_point_ops(point_op_table);
  read_point_ops(point_op_hex_table);
  bool ok = r.good();
  for (auto& g : magnetic_group_table) {
    if (!ok) break;
    // Resets the fields that are not read for a group without magtype 4, so that nothing from an
    // earlier load remains in them.
    g = magnetic_group_entry{};
    g.nlabelparts_bns[0] = r.i();
    g.nlabelparts_bns[1] = r.i();
    g.nlabel_bns = r.text(magnetic_nlabel_length);
    g.spacegroup_label_bns = r.text(magnetic_group_label_length);
    for (int32_t& p : g.nlabelparts_og) p = r.i();
    g.nlabel_og = r.text(magnetic_nlabel_length);
    g.spacegroup_label_og = r.text(magnetic_group_label_length);
    g.magtype = r.i();
    if (g.magtype == 4) {
      g.bnsog_point_op = r.columns();
      for (int32_t& o : g.bnsog_origin) o = r.i();
      g.bnsog_origin_denom = r.i();
    }
    // The && chain follows the order of the stream and stops at the first bad block. Groups read
    // before it stay filled, so the table is complete only if no error was raised.
    ok = read_ops(r, g.ops_count, g.ops_bns) && read_lattice(r, g.lattice_bns_vectors_count, g.lattice_bns) &&
         read_wyckoff(r, g, false);
    if (ok && g.magtype == 4)
      ok = read_ops(r, g.ops_count, g.ops_og) && read_lattice(r, g.lattice_og_vectors_count, g.lattice_og) &&
           read_wyckoff(r, g, true);
  }
  if (!ok) magg_fail(std::string(" => The binary data base is damaged or ends too early: ") + binary_name);
}

}  // namespace vorx
