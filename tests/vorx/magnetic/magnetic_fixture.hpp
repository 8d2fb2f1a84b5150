// tests/vorx/magnetic/magnetic_fixture.hpp: a small magnetic_data.txt
// written in the database layout. Groups 1-9 are written by hand (the seven
// triclinic groups, P2_1'/c' and C2'); groups 10-1651 repeat P1 under
// labels of their own so that the reader finds its 1651 records.
#ifndef TESTS_VORX_MAGNETIC_MAGNETIC_FIXTURE_HPP
#define TESTS_VORX_MAGNETIC_MAGNETIC_FIXTURE_HPP

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace magnetic_test {

// Point operator lines: signed permutation matrices, row by row.
inline std::string point_op_lines(int count, int wrong_at = 0, int wrong_number = 0) {
  static const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
  std::ostringstream s;
  for (int n = 1; n <= count; ++n) {
    const int p = (n - 1) / 8 % 6, sg = (n - 1) % 8;
    int m[3][3] = {};
    for (int i = 0; i < 3; ++i) m[i][perms[p][i]] = (sg >> i & 1) ? -1 : 1;
    s << (n == wrong_at ? wrong_number : n) << " \"op" << n << "\" \"xyz" << n << "\"";
    for (auto& row : m)
      for (int v : row) s << ' ' << v;
    s << '\n';
  }
  return s.str();
}

// P1 body: one operator, the basis, the general position.
inline const char* p1_body =
    "1\n"
    "1\n"
    "1 0 0 0 1 1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "1 1 a\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n";

// Hand-made groups; Wyckoff matrices are written by columns, point
// operators numbered as Litvin (1 identity, 3 2y, 25 -1, 27 my).
inline const char* hand_groups =
    // 1: P1
    "1 1 \"1.1\" \"P1\" 1 1 1 \"1.1.1\" \"P1\"\n"
    "1\n"
    "1\n"
    "1 0 0 0 1 1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "1 1 a\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    // 2: P11' (grey): 1 and 1'; as in the database, the site lists the
    // point once, with no moment
    "1 2 \"1.2\" \"P11'\" 1 2 2 \"1.2.2\" \"P11'\"\n"
    "2\n"
    "2\n"
    "1 0 0 0 1 1  1 0 0 0 1 -1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "1 1 a\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  0 0 0 0 0 0 0 0 0\n"
    // 3: P_S1, anti-translation (0,0,1/2); the OG block in the halved cell
    "1 3 \"1.3\" \"P_S1\" 1 2 3 \"1.2.3\" \"P_2s1\"\n"
    "4\n"
    "1 0 0 0 1 0 0 0 2  0 0 0 1\n"
    "2\n"
    "1 0 0 0 1 1  1 0 0 1 2 -1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "2 2 a\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 0 1 2  1 0 0 0 1 0 0 0 1  -1 0 0 0 -1 0 0 0 -1\n"
    "2\n"
    "1 0 0 0 1 1,\n"
    "1 0 0 1 1 -1\n"
    "4\n"
    "1 0 0 1  0 1 0 1  0 0 2 1  0 0 1 1\n"
    "1\n"
    "2 2 a\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 0 1 1  1 0 0 0 1 0 0 0 1  -1 0 0 0 -1 0 0 0 -1\n"
    // 4: P-1
    "2 4 \"2.4\" \"P-1\" 2 1 4 \"2.1.4\" \"P-1\"\n"
    "1\n"
    "2\n"
    "1 0 0 0 1 1  25 0 0 0 1 1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "2 2 i\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 0 0 1  -1 0 0 0 -1 0 0 0 -1  1 0 0 0 1 0 0 0 1\n"
    // 5: P-11'
    "2 5 \"2.5\" \"P-11'\" 2 2 5 \"2.2.5\" \"P-11'\"\n"
    "2\n"
    "4\n"
    "1 0 0 0 1 1  25 0 0 0 1 1  1 0 0 0 1 -1  25 0 0 0 1 -1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "2 2 i\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  0 0 0 0 0 0 0 0 0\n"
    "0 0 0 1  -1 0 0 0 -1 0 0 0 -1  0 0 0 0 0 0 0 0 0\n"
    // 6: P-1'
    "2 6 \"2.6\" \"P-1'\" 2 3 6 \"2.3.6\" \"P-1'\"\n"
    "3\n"
    "2\n"
    "1 0 0 0 1 1  25 0 0 0 1 -1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "2 2 i\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 0 0 1  -1 0 0 0 -1 0 0 0 -1  -1 0 0 0 -1 0 0 0 -1\n"
    // 7: P_S-1
    "2 7 \"2.7\" \"P_S-1\" 2 4 7 \"2.4.7\" \"P_2s-1\"\n"
    "4\n"
    "1 0 0 0 1 0 0 0 2  0 0 0 1\n"
    "4\n"
    "1 0 0 0 1 1  25 0 0 0 1 1  1 0 0 1 2 -1  25 0 0 1 2 -1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "4 4 i\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 0 0 1  -1 0 0 0 -1 0 0 0 -1  1 0 0 0 1 0 0 0 1\n"
    "0 0 1 2  1 0 0 0 1 0 0 0 1  -1 0 0 0 -1 0 0 0 -1\n"
    "0 0 1 2  -1 0 0 0 -1 0 0 0 -1  -1 0 0 0 -1 0 0 0 -1\n"
    "4\n"
    "1 0 0 0 1 1  25 0 0 0 1 1  1 0 0 1 1 -1  25 0 0 1 1 -1\n"
    "0\n"
    "\n"
    "1\n"
    "4 4 i\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 0 0 1  -1 0 0 0 -1 0 0 0 -1  1 0 0 0 1 0 0 0 1\n"
    "0 0 1 1  1 0 0 0 1 0 0 0 1  -1 0 0 0 -1 0 0 0 -1\n"
    "0 0 1 1  -1 0 0 0 -1 0 0 0 -1  -1 0 0 0 -1 0 0 0 -1\n"
    // 8: P2_1'/c' (unique axis b): 1, 2_1' (0,1/2,1/2), -1, c' (0,1/2,1/2)
    "14 79 \"14.79\" \"P2_1'/c'\" 14 4 96 \"14.4.96\" \"P2_1'/c'\"\n"
    "3\n"
    "4\n"
    "1 0 0 0 1 1  3 0 1 1 2 -1  25 0 0 0 1 1  27 0 1 1 2 -1\n"
    "3\n"
    "1 0 0 1  0 1 0 1  0 0 1 1\n"
    "1\n"
    "4 4 e\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 1 1 2  -1 0 0 0 1 0 0 0 -1  1 0 0 0 -1 0 0 0 1\n"
    "0 0 0 1  -1 0 0 0 -1 0 0 0 -1  1 0 0 0 1 0 0 0 1\n"
    "0 1 1 2  1 0 0 0 -1 0 0 0 1  1 0 0 0 -1 0 0 0 1\n"
    // 9: C2' (unique axis b), centring (1/2,1/2,0)
    "5 15 \"5.15\" \"C2'\" 5 3 15 \"5.3.15\" \"C2'\"\n"
    "3\n"
    "2\n"
    "1 0 0 0 1 1  3 0 0 0 1 -1\n"
    "4\n"
    "1 0 0 1  0 1 0 1  0 0 1 1  1 1 0 2\n"
    "1\n"
    "2 4 c\n"
    "0 0 0 1  1 0 0 0 1 0 0 0 1  1 0 0 0 1 0 0 0 1\n"
    "0 0 0 1  -1 0 0 0 1 0 0 0 -1  1 0 0 0 -1 0 0 0 1\n";

// The whole file; the label of group 10 is longer than its field.
inline std::string magnetic_data_text(int wrong_point_op = 0, int wrong_number = 0, bool truncated = false) {
  std::string s = point_op_lines(48, wrong_point_op, wrong_number);
  s += point_op_lines(24, wrong_point_op > 48 ? wrong_point_op - 48 : 0, wrong_number);
  s += hand_groups;
  const int last = truncated ? 1000 : 1651;
  for (int k = 10; k <= last; ++k) {
    // appended piecewise: joining a literal to a temporary upsets the
    // compiler's overlap check
    const std::string number = std::to_string(k);
    std::string label = "F";
    if (k == 10)
      label = "ABCDEFGHIJKLMNOP";
    else
      label += number;
    s += "1 1 \"";
    s += number;
    s += ".1\" \"";
    s += label;
    s += "\" 1 1 1 \"";
    s += number;
    s += ".1.1\" \"";
    s += label;
    s += "\"\n";
    s += p1_body;
  }
  return s;
}

// A scratch directory that holds Databases/magnetic_data.txt and is named
// by PARDOVIN while the object lives.
class database_dir {
 public:
  explicit database_dir(const std::string& text) {
    char tmpl[] = "/tmp/magnetic_db_XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/Databases");
    std::ofstream(dir_ + "/Databases/magnetic_data.txt") << text;
    setenv("PARDOVIN", dir_.c_str(), 1);
  }
  ~database_dir() {
    unsetenv("PARDOVIN");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace magnetic_test

#endif
