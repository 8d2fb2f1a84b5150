// Twin laws: the keyword block, its error texts, the report and the final
// matrices of law types 2 and 3.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

// Fills the vector and its separate line count together, since assigning the lines alone would
// leave the count behind.
file_list_type list_of(const std::vector<std::string>& lines) {
  file_list_type l;
  l.lines = lines;
  l.line_count = static_cast<int32_t>(lines.size());
  return l;
}

// Takes the largest absolute difference over the nine stored elements, so one tolerance bounds the
// whole matrix. Each difference is formed in double, which adds no rounding of its own to the
// float values.
double max_diff(const mat3f& a, const mat3f& b) {
  double d = 0.0;
  for (int k = 0; k < 9; ++k) d = std::max(d, std::abs(static_cast<double>(a.a[k]) - b.a[k]));
  return d;
}

// Shared by the reading test and the report test. The two blanks after TWIN_nam matter: both tests
// expect them as part of the name.
const std::vector<std::string> example = {"TWIN_nam  Two-fold about c", "TWIN_typ  4", "TWIN_rot  0 0 1  180",
                                          "TWIN_end"};

TEST(ReadTwinLaw, ExampleBlock) {
  twinlaw_type law;
  bool ok = false;
  const auto lines = list_of(example);
  read_twinlaw(law, ok, std::nullopt, &lines);
  ASSERT_TRUE(ok);
  EXPECT_EQ(law.law_type, 4);
  // One TWIN_rot line gives two domains because type 4 reserves domain 1 for the unrotated
  // crystal. The line therefore fills index 1 of the arrays, and index 0 holds the identity.
  EXPECT_EQ(law.n_domains, 2);
  // The name is what follows the eight characters of the keyword, with its leading blanks kept.
  EXPECT_EQ(law.law_name, "  Two-fold about c");
  EXPECT_EQ(law.domain_mat[0], mat3f::identity());
  EXPECT_EQ(law.domain_axis[1], (vec3f{{0, 0, 1}}));
  EXPECT_EQ(law.domain_angle[1], 180.0f);
  EXPECT_LT(max_diff(law.domain_mat[1], mat3f::from_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}})), 1e-7);
  EXPECT_EQ(law.domain_mat_inv[1], transpose(law.domain_mat[1]));

  // The same block read from a unit, among other keywords of a job file.
  const std::string name = tess_test::scratch_dir() + "/twin_block.kxl";
  {
    // The enclosing braces end the stream's life here, so the text is flushed and the file closed
    // before open_unit reads it.
    std::ofstream f(name);
    f << "TITLE some job\nCELL 5 5 5 90 90 90\n";
    for (const auto& l : example) f << "   " << l << "\n";
    f << "TWIN_rot 1 0 0 90\n";  // after TWIN_end: not read
  }
  const int32_t unit = get_logunit();
  ASSERT_EQ(open_unit(unit, name), 0);
  twinlaw_type law2;
  read_twinlaw(law2, ok, unit);
  close_unit(unit);
  std::remove(name.c_str());
  EXPECT_TRUE(ok);
  // A count of 2 also shows that reading stopped at TWIN_end; the rotation after it would have
  // made 3.
  EXPECT_EQ(law2.n_domains, 2);
  EXPECT_EQ(law2.domain_mat[1], law.domain_mat[1]);
}

// One input block with the expected state after reading. For a failing block, n_domains of -1
// means that the count must keep the value it had before the call. law_type is the type accepted
// before the failure: a bad TWIN_typ line gives 0, while a bad TWIN_rot after TWIN_typ 4 still
// gives 4.
struct block_case {
  std::vector<std::string> lines;
  bool ok;
  int n_domains;  // -1: not checked
  int law_type;
  const char* mess;  // nullptr: the pair stays clear
  const char* why;
};

TEST(ReadTwinLaw, BlocksAndTheirErrors) {
  // TWIN_typ 4 sets the domain count to 1, so three rotations after it give 4. When it follows two
  // rotations, the count goes back to 1 and the one rotation left makes 2. The missing type is
  // reported only after the block has been read, which is why that failing row still has a count
  // of 2.
  const block_case cases[] = {
      {{"TWIN_end"}, true, 0, 0, nullptr, "empty block"},
      {{"CELL 1 2 3", "SPGR P 1"}, true, 0, 0, nullptr, "job without twin lines"},
      {{}, true, 0, 0, nullptr, "empty list"},
      {{"TWIN_typ 4", "TWIN_rot 1 0 0 90", "TWIN_rot 0 1 0 90", "TWIN_rot 0 0 1 90", "TWIN_end"}, true, 4, 4,
       nullptr, "type 4 counts domain 1"},
      {{"TWIN_rot 1 0 0 90", "TWIN_rot 0 1 0 90", "TWIN_typ 4", "TWIN_rot 0 0 1 90"}, true, 2, 4, nullptr,
       "type 4 after domains restarts the numbering"},
      {{"TWIN_mat 1 0 0 0 1 0 0 0 1", "TWIN_mat 0 1 0 1 0 0 0 0 -1"}, false, 2, 0,
       " => Error: The type of twin is unknown! TWIN_typ not given!", "two matrices without a type"},
      {{"TWIN_mat 1 0 0 0 1 0 0 0 1"}, true, 1, 0, nullptr, "one matrix without a type"},
      {{"twin_mat 1 0 0 0 1 0 0 0 1", "TWIN-mat 1 0 0 0 1 0 0 0 1", "TWIN_mat 1 0 0 0 1 0 0 0 1"}, true, 1, 0,
       nullptr, "lower case and hyphen are not keywords"},
      {{"TWIN_material 1 0 0 0 1 0 0 0 1"}, false, -1, 0, " => Error reading the TWIN law file, item: TWIN_mat",
       "TWIN_material is TWIN_mat with letters for values"},
      {{"   ! TWIN_typ 9", "# TWIN_typ 9", "   TWIN_typ 2", "TWIN_end"}, true, 0, 2, nullptr,
       "comments; leading blanks before a keyword"},
      {{"TWIN_typ 5"}, false, -1, 0, " => Illegal TWIN_typ: It should be 1, 2, 3 or 4!", "type out of range"},
      {{"TWIN_typ 0"}, false, -1, 0, " => Illegal TWIN_typ: It should be 1, 2, 3 or 4!", "type 0"},
      {{"TWIN_typ four"}, false, -1, 0, " => Error reading the TWIN law file, item: TWIN_typ", "word for type"},
      {{"TWIN_typ 4", "TWIN_rot 0 0 1"}, false, -1, 4, " => Error reading the TWIN law file, item: TWIN_rot",
       "angle missing"},
      {{"TWIN_typ 1", "TWIN_uma 10 x 30"}, false, -1, 1, " => Error reading the TWIN law file, item: TWIN_uma",
       "bad angle"},
      {{"TWIN_typ 1", "TWIN_mat 1 0 0 0 1 0 0 0"}, false, -1, 1,
       " => Error reading the TWIN law file, item: TWIN_mat", "eight numbers"},
  };
  for (const auto& c : cases) {
    // The error pair is global, so it is cleared for each row; otherwise the message of a failing
    // row could be taken for that of the next.
    init_err_sxtgeom();
    twinlaw_type law;
    // No block can produce -7, so finding it afterwards proves that the reader did not store a
    // count.
    law.n_domains = -7;
    // Starts as the opposite of the expected result, so a reader that never assigns it fails the
    // row.
    bool ok = !c.ok;
    const auto lines = list_of(c.lines);
    read_twinlaw(law, ok, std::nullopt, &lines);
    EXPECT_EQ(ok, c.ok) << c.why;
    if (c.n_domains >= 0) {
      EXPECT_EQ(law.n_domains, c.n_domains) << c.why;
    } else if (!c.ok) {
      EXPECT_EQ(law.n_domains, -7) << c.why << ": failure on a keyword line";
    }
    EXPECT_EQ(law.law_type, c.law_type) << c.why;
    // The flag must be set exactly when a message is expected, so a successful block that raises
    // it fails too.
    EXPECT_EQ(err_sxtgeom, c.mess != nullptr) << c.why;
    if (c.mess) {
      EXPECT_EQ(err_sxtgeom_mess, c.mess) << c.why;
    }
  }
  init_err_sxtgeom();
  twinlaw_type law;
  bool ok = false;
  read_twinlaw(law, ok);  // neither unit nor lines: an empty block
  EXPECT_TRUE(ok);
  EXPECT_EQ(law.n_domains, 0);
  // Without a TWIN_nam line the name is this default, blanks at both ends included.
  EXPECT_EQ(law.law_name, " No-name ");
}

TEST(ReadTwinLaw, ReadErrorOnTheUnitAndTooManyDomains) {
  init_err_sxtgeom();
  twinlaw_type law;
  bool ok = true;
  // A unit number with no file behind it fails on its first line.
  read_twinlaw(law, ok, 498);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err_sxtgeom_mess, " => Error reading in the input file, at line:     1");
  EXPECT_EQ(law.n_domains, 0);

  std::vector<std::string> many = {"TWIN_typ 1"};
  // Every line is well formed and the type is given, so only the number of domains can make this
  // block fail.
  for (int k = 0; k < 49; ++k) many.push_back("TWIN_mat 1 0 0 0 1 0 0 0 1");
  const auto lines = list_of(many);
  init_err_sxtgeom();
  read_twinlaw(law, ok, std::nullopt, &lines);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(err_sxtgeom);
  init_err_sxtgeom();
}

TEST(ReadTwinLaw, AxisAndAngleOfEulerDomains) {
  // A turn of -120 degrees about y is the same rotation as +120 degrees about -y. The second
  // domain is therefore expected with a positive angle and a reversed axis, and the first simply
  // as 90 degrees about +z.
  const auto lines = list_of({"TWIN_typ 4", "TWIN_uma 0 0 90", "TWIN_uma 0 -120 0"});
  twinlaw_type law;
  bool ok = false;
  read_twinlaw(law, ok, std::nullopt, &lines);
  ASSERT_TRUE(ok);
  ASSERT_EQ(law.n_domains, 3);
  EXPECT_NEAR(law.domain_angle[1], 90.0f, 1e-5);
  EXPECT_NEAR(law.domain_axis[1][2], 1.0f, 1e-6);
  EXPECT_NEAR(law.domain_angle[2], 120.0f, 1e-4);
  EXPECT_NEAR(law.domain_axis[2][1], -1.0f, 1e-6);
  // The axis and angle rebuild the domain's matrix.
  EXPECT_LT(max_diff(rot_matrix(law.domain_axis[2], law.domain_angle[2]), law.domain_mat[2]), 1e-6);
}

// Writes the report to a scratch file and returns it line by line. The law is passed by non-const
// reference because write_twinlaw replaces the domain matrices of types 2 and 3 with the final
// ones, which callers check afterwards. The tag keeps the file names of different reports apart.
std::vector<std::string> report(twinlaw_type& law, const cell_type* cell, const char* tag) {
  const std::string name = tess_test::scratch_dir() + "/twin_report_" + tag + ".txt";
  unit_options w;
  w.action = unit_action::write;
  w.status = unit_status::replace;
  const int32_t unit = get_logunit();
  EXPECT_EQ(open_unit(unit, name, w), 0);
  write_twinlaw(law, unit, cell);
  // The unit must be closed before the file is read back, or buffered lines could be missing.
  close_unit(unit);
  std::vector<std::string> out;
  std::ifstream f(name);
  for (std::string s; std::getline(f, s);) out.push_back(s);
  std::remove(name.c_str());
  return out;
}

TEST(WriteTwinLaw, ReportOfTheExample) {
  twinlaw_type law;
  bool ok;
  const auto lines = list_of(example);
  read_twinlaw(law, ok, std::nullopt, &lines);
  const std::vector<std::string> want = {
      "",
      "    INFORMATION GIVEN IN THE TWIN-LAW COMMANDS",
      "    ------------------------------------------",
      "",
      " => Name of the twin-law:   Two-fold about c",
      " => Type of the twin-law:  TWIN_typ=4 ",
      "         The input indices correspond to the first domain. The orientation       ",
      "         of the n-domain (n/=1) is obtained by a rotation matrix for which       ",
      "         only the direction in the Busing-Levy cartesian frame attached to the   ",
      "         crystal and the value of the angle are given. The program calculates    ",
      "         the Cartesian vectors  z1(n)= U R(n) B h for h indices corresponding to ",
      "         all equivalent reflections plus those that have a close value of        ",
      "         d-spacing. If |z1(n)-z1(1)| < delta the corresponding indices may       ",
      "         contribute to the total intensity.                                      ",
      "          ",
      " => Number of matrices describing the twin-law:   2",
      "",
      " => Input axis and angle for domain Number:   2",
      "            [uvw]=[   0.00000   0.00000   1.00000]   ang= 180.00000",
      "    Rotation matrix: ",
      // sin(180 degrees) in 4-byte reals is 1.2e-16, not 0: its negative shows.
      std::string(19, ' ') + "  -1.00000  -0.00000   0.00000",
      std::string(19, ' ') + "   0.00000  -1.00000   0.00000",
      std::string(19, ' ') + "   0.00000   0.00000   1.00000",
  };
  const auto got = report(law, nullptr, "example");
  // Stops the test on a length mismatch, so the loop below cannot index past the end of the
  // report.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(WriteTwinLaw, FinalMatricesOfTypesTwoAndThree) {
  // Type 2: P(d) = M(d) M(1)^-1.
  twinlaw_type law;
  bool ok;
  // Domain 1 is twice the identity and domain 2 a quarter turn R about z. With M(1)^-1 equal to
  // half the identity, P(1) is the identity and P(2) is 0.5 R, whose inverse is 2 times the
  // transpose of R.
  auto lines = list_of({"TWIN_nam test", "TWIN_typ 2", "TWIN_mat 2 0 0 0 2 0 0 0 2", "TWIN_mat 0 -1 0 1 0 0 0 0 1"});
  read_twinlaw(law, ok, std::nullopt, &lines);
  ASSERT_TRUE(ok);
  const auto got = report(law, nullptr, "type2");
  EXPECT_LT(max_diff(law.domain_mat[0], mat3f::identity()), 1e-6);
  const mat3f r = mat3f::from_rows({{0, -1, 0}}, {{1, 0, 0}}, {{0, 0, 1}});
  EXPECT_LT(max_diff(law.domain_mat[1], 0.5f * r), 1e-6);
  EXPECT_LT(max_diff(law.domain_mat_inv[1], 2.0f * transpose(r)), 1e-6);
  // Each row prints the direct matrix on the left and its inverse on the right, so -0.5 in the
  // first row of domain 2 stands beside 2.
  const std::vector<std::string> tail = {
      " => Final direct and inverse matrices acting on (hkl): ",
      " => Matrices for domain Number:   1",
      "            1.00000   0.00000   0.00000        1.00000   0.00000   0.00000",
      "            0.00000   1.00000   0.00000        0.00000   1.00000   0.00000",
      "            0.00000   0.00000   1.00000        0.00000   0.00000   1.00000",
      " => Matrices for domain Number:   2",
      "            0.00000  -0.50000   0.00000        0.00000   2.00000   0.00000",
      "            0.50000   0.00000   0.00000       -2.00000   0.00000   0.00000",
      "            0.00000   0.00000   0.50000        0.00000   0.00000   2.00000",
  };
  // Without this check the unsigned subtraction in the loop would wrap round for a report shorter
  // than the tail.
  ASSERT_GE(got.size(), tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    EXPECT_EQ(got[got.size() - tail.size() + i], tail[i]) << "line " << i + 1 << " of the final matrices";
  EXPECT_EQ(got[5], " => Type of the twin-law:  TWIN_typ=2 ");
  // This index depends on the five lines that separate the type line from the count for type 2; a
  // longer description would shift it. The input matrix that follows is still the 2 that was read,
  // as it is printed before the replacement.
  EXPECT_EQ(got[11], " => Number of matrices describing the twin-law:   2");
  EXPECT_EQ(got[12], " => Input matrix for domain Number:   1");
  EXPECT_EQ(got[13], "                      2.00000   0.00000   0.00000");

  // Type 3 with the directions of the cell axes for domain 1 and the same
  // axes turned by R for domain 2: P(2) = B(2) B(1)^-1, B(d) holding the
  // axes as rows.
  cell_type cell;
  set_crystal_cell({{4.1f, 5.2f, 6.3f}}, {{88, 97, 104}}, cell);
  mat3f rot;
  set_rotation_matrix({{0, 0, 90}}, rot);
  // The cell axes are the columns of Cr_Orth_cel, so the transpose puts them in rows. The rotation
  // acts on the columns and has to be applied before transposing.
  const mat3f b1 = transpose(cell.Cr_Orth_cel), b2 = transpose(rot * cell.Cr_Orth_cel);
  // Lists the elements row by row, each with a leading blank, so the text can follow the keyword
  // directly. std::to_string keeps six decimals.
  auto row_text = [](const mat3f& m, float scale) {
    std::string s;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += ' ' + std::to_string(m(i, j) * scale);
    return s;
  };
  // The axes of domain 2 are written three times too long while the expected matrix uses them
  // unscaled. The test passes only if the lengths come from the cell and the input supplies
  // directions alone.
  lines = list_of({"TWIN_typ 3", "TWIN_mat" + row_text(b1, 1.0f), "TWIN_mat" + row_text(b2, 3.0f)});
  read_twinlaw(law, ok, std::nullopt, &lines);
  ASSERT_TRUE(ok);
  init_err_sxtgeom();
  // Called for its effect on the law; the text itself is not needed here.
  report(law, &cell, "type3");
  EXPECT_FALSE(err_sxtgeom);
  EXPECT_LT(max_diff(law.domain_mat[0], mat3f::identity()), 1e-5);
  // The tolerance is wider than for domain 1 because the rounded text and a single-precision
  // inverse both enter the comparison.
  EXPECT_LT(max_diff(law.domain_mat[1], b2 * invert_sp(b1)), 1e-4);

  // Identical directions for every domain give identities.
  lines = list_of({"TWIN_typ 3", "TWIN_mat 1 0 0 0 1 0 0 0 1", "TWIN_mat 1 0 0 0 1 0 0 0 1"});
  // The same law object is read again, so the final matrices left by the previous report must be
  // overwritten. Equal directions give B(2) = B(1), and the product with the inverse is the
  // identity whatever the cell.
  read_twinlaw(law, ok, std::nullopt, &lines);
  report(law, &cell, "type3same");
  EXPECT_LT(max_diff(law.domain_mat[1], mat3f::identity()), 1e-5);

  // Without a cell: no final matrices, the error pair set.
  read_twinlaw(law, ok, std::nullopt, &lines);
  init_err_sxtgeom();
  const auto nocell = report(law, nullptr, "type3nocell");
  EXPECT_TRUE(err_sxtgeom);
  EXPECT_EQ(err_sxtgeom_mess, " => Error: fow TWIN_typ=3, cell must be given!");
  // The report ends with the last row of the input matrix of domain 2, so nothing was printed
  // after the input section.
  EXPECT_EQ(nocell.back(), "                      0.00000   0.00000   1.00000");
  // Leaves the global error pair clear for whatever test runs next.
  init_err_sxtgeom();
}

}  // namespace
}  // namespace vorx
