// Fitted-parameter text: fixed values marked as such, positions turned into
// pixels, the difference block, and no peaks.
#include "dialogs/fitted_parameters_dialog.hpp"
#include "dialogs_fixture.hpp"
#include "peaks/profile_fitting.hpp"

namespace simdialogs_test {
namespace {

namespace pv = tessaryne::profile_fitting;

class fitted : public simdialogs {
 protected:
  void SetUp() override {
    simdialogs::SetUp();
    fit.df.n_vert = fit.df.n_hori = 21;
    fit.df.z_first = 100;
    fit.df.z_last = 120;
    fit.df.x_first = 200;
    fit.df.x_last = 220;
  }
  pv::profile_fit_state fit;
};

TEST_F(fitted, FixedValuesAndPixelPositions) {
  fit.df.n_peaks = 2;
  fit.rint[0] = 12345.6f;  // fixed
  fit.rint[1] = 2.0e6f;    // fixed and too wide for its field
  fit.pos_v[0] = 11.0f;    // point 11 of rows 100..120: row 110
  fit.pos_h[0] = 26.0f;    // point 5 of the horizontal profile: column 204
  fit.fwhmv[0] = 3.5f;
  fit.etav[0] = 0.5f;
  const std::array<float, 2> start[] = {{111.0f, 203.0f}, {0.0f, 0.0f}};
  const int32_t peaks[] = {1, 2};
  const std::string text = vh_fitted_parameters_text(fit, 0.001f, start, peaks);
  const std::size_t eol = text.find('\n');
  const std::string row = text.substr(0, eol);
  EXPECT_EQ(row.substr(14, 18), std::string(9, ' ') + "12.35(99)");
  EXPECT_EQ(row.substr(32, 18), std::string(8, ' ') + " 110.00(0)");
  EXPECT_EQ(row.substr(50, 18), std::string(8, ' ') + " 204.00(0)");
  EXPECT_NE(text.find("******(99)"), std::string::npos);
  EXPECT_NE(text.find("\n\n       Difference between initial and refined positions (Z,X)\n \n"), std::string::npos);
  EXPECT_NE(text.find(" Initial:(  111.00  203.00 )   Refined:(  110.00  204.00 )   Diff:(    1.00   -1.00 )"),
            std::string::npos)
      << text;
}

TEST_F(fitted, NoPeaksAndOnePointProfiles) {
  fit.df.n_peaks = 0;
  EXPECT_EQ(vh_fitted_parameters_text(fit, 0.001f, {}, {}),
            "\n\n       Difference between initial and refined positions (Z,X)\n \n");
  // A one-point profile has no step: the peak sits on its only pixel.
  fit.df.n_peaks = 1;
  fit.df.n_vert = fit.df.n_hori = 1;
  fit.df.z_last = 100;
  fit.pos_v[0] = 1.0f;
  const int32_t peaks[] = {1};
  const std::string text = vh_fitted_parameters_text(fit, 0.001f, {}, peaks);
  EXPECT_NE(text.find(" 100.00(0)"), std::string::npos) << text;
}

}  // namespace
}  // namespace simdialogs_test
