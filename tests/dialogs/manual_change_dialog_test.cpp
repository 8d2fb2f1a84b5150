// Manual change of parameters: the bounds and track-bar position of each
// kind of entry, a move that sets the parameter, and Cancel that puts every
// value back.
#include <cmath>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/manual_change_dialog.hpp"

#include "image_stack_fixture.hpp"
#include "kit/messages.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "view/current_message.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

using kit::headless::harness;

class manual_change : public dialogs {
 protected:
  void SetUp() override {
    dialogs::SetUp();
    lauediff = laue_diffractometer_type{};
    lauediff.np_h = 400;
    lauediff.np_v = 200;
    lauediff.xo = 2000.0f;
    lauediff.zo = 100.0f;
    lauediff.d_min = 0.5f;
    lauediff.lambda_min = 0.7f;
    lauediff.lambda_max = 4.0f;
    vorx::set_spacegroup("P 1", spg);
    vorx::set_crystal_cell({5.5f, 6.0f, 7.0f}, {90.0f, 90.0f, 90.0f}, cell);
    cell_loaded = true;
    kvec = {};
    kvec[0] = {-0.5f, 0.0f, 0.0f};
    nharm = {1, 1, 1, 1};
    nkvec = 0;
  }
  // Serves the next message as the main loop would.
  static void serve() {
    kit::WMessage(itype, message);
    if (itype == kit::msg_field_changed) manualchange_fieldchanged();
    if (itype == kit::msg_push_button) manualchange_pushbutton();
  }
  static double number(int32_t field) { return std::stod(harness::field_text(fields::manual_change::dialog, field)); }
};

TEST_F(manual_change, BoundsAndPositionOfEachKindOfEntry) {
  struct row {
    int32_t entry;
    double lower, upper;
    int32_t position;
  };
  const row rows[] = {
      {1, 2000, 2010, 0},    // x-offset, spans 10 pixels
      {3, 5, 6, 50},         // lattice a at 5.5
      {9, -1, 0, 50},        // kx at -0.5
      // The position truncates: 0.1 and 0.2 are a little above themselves in
      // single precision, so these fall just short of 40 and 50.
      {18, 0.1, 1.1, 39},    // min,d-spacing at 0.5
      {19, 0.2, 1.2, 49},    // Lambda-min at 0.7
      {20, 4, 5, 0},         // Lambda-max at 4
      {12, 0, 10, 10},       // # of harmonics1 at 1
  };
  dlog_manualchange();
  EXPECT_EQ(harness::field_state(fields::manual_change::dialog, fields::manual_change::real_lower), kit::field_enabled);
  EXPECT_EQ(harness::field_state(fields::manual_change::dialog, fields::manual_change::int_lower), kit::field_hidden);
  for (const row& r : rows) {
    SCOPED_TRACE(refinables[r.entry - 1].name);
    h.option(fields::manual_change::dialog, fields::manual_change::list, r.entry);
    serve();
    EXPECT_EQ(refinableselected, r.entry);
    const bool integer = refinables[r.entry - 1].is_integer;
    EXPECT_NEAR(number(integer ? 1373 : 1370), r.lower, 1e-4);
    EXPECT_NEAR(number(integer ? 1372 : 1371), r.upper, 1e-4);
    EXPECT_EQ(harness::field(fields::manual_change::dialog, fields::manual_change::track)->track_pos, r.position);
    EXPECT_EQ(harness::field_state(fields::manual_change::dialog, integer ? 1176 : 1374), kit::field_enabled);
    EXPECT_EQ(harness::field_state(fields::manual_change::dialog, integer ? 1374 : 1176), kit::field_hidden);
  }
  h.push(fields::manual_change::dialog, fields::manual_change::apply);
  serve();
  EXPECT_FALSE(harness::dialog_loaded(146));
}

TEST_F(manual_change, MovesSetTheParameterAndCancelPutsEveryOneBack) {
  dlog_manualchange();
  h.trackbar(fields::manual_change::dialog, fields::manual_change::track, 30);
  serve();
  EXPECT_FLOAT_EQ(lauediff.xo, 2003.0f);
  EXPECT_NEAR(number(1374), 2003.0, 1e-3);
  // Typed bounds wait for the next move.
  h.type(fields::manual_change::dialog, fields::manual_change::real_lower, "1000")
      .type(fields::manual_change::dialog, fields::manual_change::real_upper, "1100");
  serve();
  serve();
  EXPECT_FLOAT_EQ(lauediff.xo, 2003.0f);
  h.trackbar(fields::manual_change::dialog, fields::manual_change::track, 50);
  serve();
  EXPECT_FLOAT_EQ(lauediff.xo, 1050.0f);

  h.option(fields::manual_change::dialog, fields::manual_change::list, 12)
      .trackbar(fields::manual_change::dialog, fields::manual_change::track, 55);
  serve();
  serve();
  EXPECT_EQ(nharm[0], 5);
  EXPECT_EQ(number(1176), 5);

  h.option(fields::manual_change::dialog, fields::manual_change::list, 21)
      .trackbar(fields::manual_change::dialog, fields::manual_change::track, 20);
  serve();
  serve();
  EXPECT_NEAR(lauediff.dist, 159.2f, 1e-3f);

  h.push(fields::manual_change::dialog, 2);
  serve();
  EXPECT_FLOAT_EQ(lauediff.xo, 2000.0f);
  EXPECT_EQ(nharm[0], 1);
  EXPECT_FLOAT_EQ(lauediff.dist, 159.155f);
  EXPECT_FALSE(harness::dialog_loaded(146));
}

// A lattice entry moves the cell the orientation stands on: the scattering
// vector UB h of (1 0 0) is 1/d = 1/a long at each value of a, the U angles
// staying, and Cancel brings back the cell with its UB.
TEST_F(manual_change, LatticeMovesTheUbInForce) {
  orientation_update up;
  up.u_angles = u_angles{{{10.0f, 20.0f, 30.0f}}};
  update_orientation(job(), up);
  const auto length_100 = [] {
    const vorx::vec3f q = current_ub.m * vorx::vec3f{{1.0f, 0.0f, 0.0f}};
    return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  };
  dlog_manualchange();
  h.option(fields::manual_change::dialog, fields::manual_change::list, 3)
      .trackbar(fields::manual_change::dialog, fields::manual_change::track, 70);
  serve();
  serve();
  ASSERT_NEAR(cell.lengths[0], 5.7f, 1e-5f);
  EXPECT_NEAR(length_100(), 1.0f / 5.7f, 1e-6f);
  EXPECT_EQ(curr_u_angles.deg, (vorx::vec3f{{10.0f, 20.0f, 30.0f}}));
  h.push(fields::manual_change::dialog, 2);
  serve();
  EXPECT_FLOAT_EQ(cell.lengths[0], 5.5f);
  EXPECT_NEAR(length_100(), 1.0f / 5.5f, 1e-6f);
}

}  // namespace
}  // namespace dialogs_test
