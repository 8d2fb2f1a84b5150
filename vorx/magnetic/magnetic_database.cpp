// vorx/magnetic/magnetic_database.cpp: allocation of the magnetic
// space-group table and its reader for magnetic_data.txt, a fixed sequence
// of free-format reads (each starting on a fresh line and running on to the
// following lines while values are missing).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void magg_fail(std::string_view why) {
  err_magg = true;
  err_magg_mess.assign(why.substr(0, magg_message_length));
}

// The reads of the file, one after the other, over its lines in memory.
class free_read_cursor {
 public:
  explicit free_read_cursor(const std::vector<std::string>& lines) : lines_(lines) {}

  // One list-directed read from the next line on; false (with the pair set)
  // when the file ends first or a value is not of its field's kind.
  bool read(std::span<const ftarget> targets) {
    if (next_ >= lines_.size()) return fail_at(next_, "ends before this read");
    if (targets.empty()) {
      ++next_;
      return true;
    }
    std::string record;
    for (std::size_t last = next_; last < lines_.size(); ++last) {
      if (last > next_) record += ' ';  // a line end separates values
      record += lines_[last];
      const int st = read_list(record, targets);
      if (st == read_ok) {
        next_ = last + 1;
        return true;
      }
      if (st > 0) return fail_at(next_, "holds a value of the wrong kind");
    }
    return fail_at(next_, "ends before this read is complete");
  }
  bool read(std::initializer_list<ftarget> targets) {
    return read(std::span<const ftarget>(targets.begin(), targets.size()));
  }
  bool fail_at(std::size_t line0, std::string_view why) {
    magg_fail(" => magnetic_data.txt, read from line " + std::to_string(line0 + 1) + ": the file " +
              std::string(why));
    return false;
  }
  std::size_t line() const { return next_; }
  // Nothing but blank lines from the next read on.
  bool at_end() const {
    return std::all_of(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(next_, lines_.size())), lines_.end(),
                       [](const std::string& l) { return trim_right(l).empty(); });
  }

 private:
  const std::vector<std::string>& lines_;
  std::size_t next_ = 0;
};

// Texts keep their field's width at most, trailing blanks dropped.
void fit(std::string& text, std::size_t width) { text = cut(text, width); }

mat3i matrix_by_rows(const std::array<int32_t, 9>& v) {
  mat3i m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = v[static_cast<std::size_t>(3 * i + j)];
  return m;
}

mat3i matrix_by_columns(const int32_t* v) {
  mat3i m;
  for (int k = 0; k < 9; ++k) m.a[k] = v[k];
  return m;
}

bool read_point_ops(free_read_cursor& in, std::span<point_op_entry> table, std::string_view numbering_error) {
  for (std::size_t n = 0; n < table.size(); ++n) {
    int32_t number = 0;
    std::array<int32_t, 9> v{};
    point_op_entry& e = table[n];
    if (!in.read({number, e.label, e.xyz, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]})) return false;
    fit(e.label, point_op_label_length);
    fit(e.xyz, point_op_xyz_length);
    e.matrix = matrix_by_rows(v);
    if (number != static_cast<int32_t>(n + 1)) {
      magg_fail(numbering_error);
      return false;
    }
  }
  return true;
}

bool check_count(free_read_cursor& in, int32_t count, int32_t capacity, std::string_view what) {
  if (count >= 0 && count <= capacity) return true;
  return in.fail_at(in.line() - 1, "gives " + std::to_string(count) + " " + std::string(what) + ", beyond the " +
                                       std::to_string(capacity) + " a group can hold");
}

bool read_operators(free_read_cursor& in, int32_t& count, std::vector<magnetic_op_entry>& ops) {
  if (!in.read({count}) || !check_count(in, count, magnetic_max_operators, "operators")) return false;
  ops.assign(static_cast<std::size_t>(count), {});
  std::vector<ftarget> t;
  t.reserve(ops.size() * 6);
  for (auto& o : ops) {
    t.insert(t.end(), {o.point_op, o.trans[0], o.trans[1], o.trans[2], o.trans_denom, o.timeinv});
  }
  return in.read(t);
}

bool read_lattice(free_read_cursor& in, int32_t& count, std::vector<magnetic_lattice_entry>& lat) {
  if (!in.read({count}) || !check_count(in, count, magnetic_max_lattice_vectors, "lattice vectors")) return false;
  lat.assign(static_cast<std::size_t>(count), {});
  std::vector<ftarget> t;
  t.reserve(lat.size() * 4);
  for (auto& l : lat) t.insert(t.end(), {l.vector[0], l.vector[1], l.vector[2], l.denom});
  return in.read(t);
}

// Sites of one setting; the counts, multiplicities and letters are shared by
// the two settings, so the second block overwrites them.
bool read_wyckoff(free_read_cursor& in, magnetic_group_entry& g, bool og) {
  int32_t sites = 0;
  if (!in.read({sites}) || !check_count(in, sites, magnetic_max_wyckoff_sites, "Wyckoff sites")) return false;
  g.wyckoff_site_count = sites;
  if (g.wyckoff.size() < static_cast<std::size_t>(sites)) g.wyckoff.resize(static_cast<std::size_t>(sites));
  for (int32_t l = 0; l < sites; ++l) {
    wyckoff_site_entry& s = g.wyckoff[static_cast<std::size_t>(l)];
    std::string letter;
    if (!in.read({s.pos_count, s.mult, letter}) ||
        !check_count(in, s.pos_count, magnetic_max_site_positions, "positions of a site"))
      return false;
    s.label = letter.empty() ? ' ' : letter[0];
    auto& pos = og ? s.og : s.bns;
    pos.assign(static_cast<std::size_t>(s.pos_count), {});
    for (auto& p : pos) {
      std::array<int32_t, 18> m{};
      std::vector<ftarget> t{p.fract[0], p.fract[1], p.fract[2], p.fract_denom};
      for (auto& v : m) t.emplace_back(v);
      if (!in.read(t)) return false;
      p.xyz = matrix_by_columns(m.data());
      p.mag = matrix_by_columns(m.data() + 9);
    }
  }
  return true;
}

bool read_group_labels(free_read_cursor& in, magnetic_group_entry& g) {
  return in.read({g.nlabelparts_bns[0], g.nlabelparts_bns[1], g.nlabel_bns, g.spacegroup_label_bns, g.nlabelparts_og[0],
                g.nlabelparts_og[1], g.nlabelparts_og[2], g.nlabel_og, g.spacegroup_label_og});
}

bool read_group(free_read_cursor& in, magnetic_group_entry& g) {
  if (!read_group_labels(in, g)) return false;
  fit(g.nlabel_bns, magnetic_nlabel_length);
  fit(g.spacegroup_label_bns, magnetic_group_label_length);
  fit(g.nlabel_og, magnetic_nlabel_length);
  fit(g.spacegroup_label_og, magnetic_group_label_length);
  if (!in.read({g.magtype})) return false;
  if (g.magtype == 4) {
    std::array<int32_t, 9> m{};
    if (!in.read({m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], g.bnsog_origin[0], g.bnsog_origin[1],
                  g.bnsog_origin[2], g.bnsog_origin_denom}))
      return false;
    g.bnsog_point_op = matrix_by_columns(m.data());
  }
  if (!read_operators(in, g.ops_count, g.ops_bns) || !read_lattice(in, g.lattice_bns_vectors_count, g.lattice_bns) ||
      !read_wyckoff(in, g, false))
    return false;
  if (g.magtype != 4) return true;
  return read_operators(in, g.ops_count, g.ops_og) && read_lattice(in, g.lattice_og_vectors_count, g.lattice_og) &&
         read_wyckoff(in, g, true);
}

}  // namespace

void allocate_database() {
  if (database_allocated) return;
  magnetic_group_table.assign(static_cast<std::size_t>(magnetic_group_total), {});
  database_allocated = true;
}

void deallocate_database() {
  if (!database_allocated) return;
  std::vector<magnetic_group_entry>().swap(magnetic_group_table);
  database_allocated = false;
}

std::string magnetic_data_path() {
  const char* env = std::getenv("PARDOVIN");
  std::string dir = env ? std::string(trim_both(env)) : std::string();
  if (dir.empty()) return dir;
  if (dir.back() != '/') dir += '/';
  return dir + "Databases/magnetic_data.txt";
}

void read_magnetic_data() {
  err_magg = false;
  err_magg_mess.clear();
  const std::string path = magnetic_data_path();
  if (path.empty()) {
    magg_fail(
        " => The PARDOVIN environment variable is not defined! \n"
        "    This is needed for localizing the data base: magnetic_data.txt\n"
        "    that should be within the $PARDOVIN/Databases directory");
    return;
  }
  std::ifstream file(path);
  if (!file) {
    magg_fail("     Error opening the data base: " + path);
    return;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  file.close();
  allocate_database();

  free_read_cursor in(lines);
  if (!read_point_ops(in, point_op_table, "Error in numbering of nonhexagonal point operators")) return;
  if (!read_point_ops(in, point_op_hex_table, "Error in numbering of hexagonal point operators")) return;
  // The table is the 1651 groups: a file that ends early, or goes on with
  // further group records, is another table (another conversion of the
  // data, or a different one), and taking part of it would build the wrong
  // group for a number.
  for (std::size_t k = 0; k < magnetic_group_table.size(); ++k) {
    auto& g = magnetic_group_table[k];
    g = magnetic_group_entry{};
    if (in.at_end()) {
      magg_fail(" => magnetic_data.txt holds " + std::to_string(k) + " group records, not the " +
                std::to_string(magnetic_group_total) + " of the magnetic space groups");
      return;
    }
    if (!read_group(in, g)) return;
  }
  magnetic_group_entry extra;
  if (!in.at_end() && read_group_labels(in, extra)) {
    magg_fail(" => magnetic_data.txt holds more group records than the " + std::to_string(magnetic_group_total) +
              " of the magnetic space groups");
    return;
  }
  // Anything else after the last record is no part of the table.
  err_magg = false;
  err_magg_mess.clear();
}

}  // namespace vorx
