// Launchers of the sibling programs: the argument vectors they start, the
// orienting launcher's dialog, and the box-integration parameter file.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/launchers.hpp"
#include "dialogs_fixture.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

using args = std::vector<std::string>;

// The path is cut up to its last slash and trailing blanks are dropped, while blanks and the
// semicolon inside a name stay in the one argument. A name with no slash goes through as it is.
TEST_F(simdialogs, FileLaunchersPassTheBaseNameAsOneArgument) {
  EXPECT_EQ(file_launcher_command("Kelpmoor", "/data/run1/scan.sat"), (args{"Kelpmoor", "scan.sat"}));
  EXPECT_EQ(file_launcher_command("Torvelle", "/d/my job; rm -rf ~.kxl  "), (args{"Torvelle", "my job; rm -rf ~.kxl"}));
  EXPECT_EQ(file_launcher_command("Pellvane", "plain.kxl"), (args{"Pellvane", "plain.kxl"}));
}

// The system code picks the program name: "WIND" gives the .exe form. The float is written with
// six decimals, so 0.25 becomes 0.250000. The job code is what stands between the last separator,
// which the caller passes in, and a lower-case .kxl.
TEST_F(simdialogs, OrientingCommandAndJobCode) {
  EXPECT_EQ(ostrevin_command("X12", 1.0f, 50, "LINU"), (args{"Ostrevin", "X12", "1.000000", "50"}));
  EXPECT_EQ(ostrevin_command("X12", 0.25f, 7, "WIND"), (args{"ostrevin.exe", "X12", "0.250000", "7"}));
  EXPECT_EQ(job_code_of("/data/j/X12.kxl", "/"), "X12");
  EXPECT_EQ(job_code_of("/data/j/X12.KXL", "/"), "") << "upper-case extension gives no code";
  EXPECT_EQ(job_code_of("C:\\d\\Y.kxl", "\\"), "Y");
}

// On macOS the command goes through Terminal's shell: every name is quoted
// for it and the script is escaped for its AppleScript string.
TEST_F(simdialogs, TwinLawCommandQuotesEveryNameForTerminal) {
  // On "LINU" neither directory appears in the result; on "MACO" both go into the script.
  EXPECT_EQ(gannisway_command("B.kxl", "/data/tw", "/opt/suite/", "LINU"), (args{"Gannisway", "B.kxl"}));
  EXPECT_EQ(gannisway_command("B.kxl", "/data/tw", "/opt/suite/", "MACO"),
            (args{"osascript", "-e",
                  "tell application \"Terminal\" to do script \"cd '/data/tw';'/opt/suite/Gannisway' 'B.kxl'\""}));
  // Two layers apply in order. Shell quoting turns a'b".kxl into 'a'\''b".kxl', then the
  // AppleScript escaping doubles the backslash and puts one before the double quote. The bare ~
  // stays unquoted, since a shell does not expand it inside quotes.
  EXPECT_EQ(gannisway_command("a'b\".kxl", "~", "/s/", "MACO")[2],
            "tell application \"Terminal\" to do script \"cd ~;'/s/Gannisway' 'a'\\\\''b\\\".kxl'\"");
  EXPECT_EQ(shell_quoted("it's"), "'it'\\''s'");
}

TEST_F(simdialogs, OrientingDialogNeedsACodeAndStartsWithDefaults) {
  op_system = "LINU";
  // The answers are queued before run_orient starts. The first push meets an empty code, which is
  // reported and leaves the dialog open for the typed code and the second push.
  h.push(fields::launch_ostrevin::dialog, 1)
      .type(fields::launch_ostrevin::dialog, fields::launch_ostrevin::file_code, "X12")
      .push(fields::launch_ostrevin::dialog, 1);
  testing::internal::CaptureStdout();
  run_orient();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" => No File Code"), std::string::npos);
  EXPECT_NE(out.find(" => Ostrevin X12 1.000000 50"), std::string::npos) << out;
  EXPECT_FALSE(kit::headless::harness::dialog_loaded(119));

  h.push(fields::launch_ostrevin::dialog, 2);
  testing::internal::CaptureStdout();
  run_orient();
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" => Run Ostrevin canceled!"), std::string::npos);
}

TEST_F(simdialogs, BoxIntegrationParameterFileLayout) {
  const float p[8] = {3.0f, 2.0f, 0.1f, 1.0f, 4.0f, 0.8f, 5.0f, 8.0f};
  lauediff.xo = 2000.0f;
  lauediff.zo = 1000.5f;
  exclr = excluded_regions_type{};
  args lines = brk_fld_lines(p);
  // The list lines stay as blanks when the counts are 0, so the file has 14 lines either way.
  const args want_empty = {"BRACKENFOLD parameter file: Version 1",
                           "   3.000", "   2.000", "   0.100", "   1.000", "   4.000", "   0.800", "   5.000", "   8.000",
                           "  2000.000  1000.500   795.775",
                           "       0", "", "       0", ""};
  EXPECT_EQ(lines, want_empty);

  exclr.ncirc = 1;
  // The row is i_c and the column j_c, but the file puts the column first: i_c 10 and j_c 20 come
  // out as 20 then 10.
  exclr.circ = {{.i_c = 10, .j_c = 20, .radius = 5}};
  exclr.nrect = 1;
  exclr.rect = {{.i_min = 1, .j_min = 2, .i_max = 3, .j_max = 4}};
  lines = brk_fld_lines(p);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[11], "      20      10       5") << "column, row, radius";
  EXPECT_EQ(lines[13], "       2       4       1       3") << "columns of both corners, then rows";
  // The regions are shared state, so they are emptied again for whatever runs next.
  exclr = excluded_regions_type{};
}

}  // namespace
}  // namespace simdialogs_test
