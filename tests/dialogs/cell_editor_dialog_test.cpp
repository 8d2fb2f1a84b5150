// Cell editor: a new cell's proposal, the symbol check on leaving its field,
// the vectors taken on OK, and what Cancel leaves.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/cell_editor_dialog.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"

#include "image_stack_fixture.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

using kit::headless::harness;

class cell_editor : public dialogs {
 protected:
  void SetUp() override {
    dialogs::SetUp();
    cell_loaded = false;
    nkvec = 0;
    kvec = {};
    nharm = {1, 1, 1, 1};
    multik = {};
    kvec_given = false;
    dklim = 1.5f;
  }
  static double real(int32_t field) { return std::stod(harness::field_text(fields::edit_cell::dialog, field)); }
  // A cell of P 21/c with two vectors, as a job would have left it.
  void load_cell() {
    vorx::set_spacegroup("P 21/c", spg);
    vorx::set_crystal_cell({5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}, cell);
    cell_loaded = true;
    nkvec = 2;
    kvec[0] = {0.5f, 0.0f, 0.0f};
    kvec[1] = {0.0f, 0.5f, 0.0f};
    nharm = {2, 1, 1, 1};
    multik = {false, true, false, false};
  }
};

TEST_F(cell_editor, NewCellIsProposedAndTakenOnOk) {
  std::string symbol;
  double a = 0, alpha = 0;
  int32_t rows = 0, state = -1;
  h.then([&] {
    symbol = harness::field_text(fields::edit_cell::dialog, fields::edit_cell::symbol);
    a = real(1033);
    alpha = real(1047);
    rows = harness::field(fields::edit_cell::dialog, fields::edit_cell::grid)->grid_rows;
    state = harness::field_state(fields::edit_cell::dialog, fields::edit_cell::grid);
  });
  h.type(fields::edit_cell::dialog, fields::edit_cell::symbol, "P 1")
      .type(fields::edit_cell::dialog, 1033, "4.5")
      .type(fields::edit_cell::dialog, 1047, "120")
      .push(fields::edit_cell::dialog, 1);
  dlog_edit_cell();
  EXPECT_EQ(symbol, "type Sps Grp");
  EXPECT_DOUBLE_EQ(a, 5.0);
  EXPECT_DOUBLE_EQ(alpha, 90.0);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(state, kit::field_disabled);
  EXPECT_EQ(spg.number, 1);
  EXPECT_FLOAT_EQ(cell.lengths[0], 4.5f);
  EXPECT_FLOAT_EQ(cell.angles[2], 120.0f);
  EXPECT_TRUE(cell_loaded);
  EXPECT_TRUE(struc_fact_new);
  EXPECT_FALSE(kvec_given);
}

TEST_F(cell_editor, SymbolIsNormalisedOrReplacedOnLeavingItsField) {
  struct row {
    const char* typed;
    int32_t answer;  // to the box, 0 when none comes
    const char* want;
    bool box;
  };
  const row rows[] = {
      {"p -1", 0, "P -1", false},
      {"p 21/c", 0, "P 21/c", false},
      {"nonsense", kit::answer_first, "P 1", true},
      {"nonsense", kit::answer_second, "nonsense", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.typed);
    const std::size_t boxes_before = harness::common_dialogs().size();
    if (r.answer) h.answer_box(r.answer);
    std::string shown;
    h.type(fields::edit_cell::dialog, fields::edit_cell::symbol, r.typed)
        .then([&] { shown = harness::field_text(fields::edit_cell::dialog, fields::edit_cell::symbol); })
        .push(fields::edit_cell::dialog, 2);
    dlog_edit_cell();
    EXPECT_EQ(vorx::cut(shown, 20), r.want);
    EXPECT_EQ(harness::common_dialogs().size() - boxes_before, r.box ? 1u : 0u);
    EXPECT_FALSE(struc_fact_new);
    EXPECT_FALSE(cell_loaded);
  }
}

TEST_F(cell_editor, VectorsFromTheGridAndTheirClearing) {
  load_cell();
  std::string k1;
  h.then([&] { k1 = harness::field(fields::edit_cell::dialog, fields::edit_cell::grid)->cells.at(0).at(0).text; });
  h.type(fields::edit_cell::dialog, fields::edit_cell::nkvec, "3")
      .grid(fields::edit_cell::dialog, fields::edit_cell::grid, 1, 3, "0.25")
      .grid(fields::edit_cell::dialog, fields::edit_cell::grid, 3, 3, "0.5")
      .grid(fields::edit_cell::dialog, fields::edit_cell::grid, 4, 3, "3");
  h.grid(fields::edit_cell::dialog, fields::edit_cell::grid, 5, 3, "1").push(fields::edit_cell::dialog, 1);
  dlog_edit_cell();
  EXPECT_NEAR(std::stod(k1), 0.5, 1e-6);
  ASSERT_EQ(nkvec, 3);
  EXPECT_TRUE(kvec_given);
  EXPECT_FLOAT_EQ(kvec[2][0], 0.25f);
  EXPECT_FLOAT_EQ(kvec[2][2], 0.5f);
  EXPECT_EQ(nharm[2], 3);
  EXPECT_TRUE(multik[2]);
  EXPECT_TRUE(multik[1]);
  EXPECT_FLOAT_EQ(kvec[0][0], 0.5f);  // kept through the grid
  EXPECT_EQ(spg.number, 14);

  h.type(fields::edit_cell::dialog, fields::edit_cell::nkvec, "0").push(fields::edit_cell::dialog, 1);
  dlog_edit_cell();
  EXPECT_EQ(nkvec, 0);
  EXPECT_FALSE(kvec_given);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(kvec[k], (vorx::vec3f{0, 0, 0}));
    EXPECT_EQ(nharm[k], 1);
    EXPECT_FALSE(multik[k]);
  }
}

// A symbol that names no group is refused on OK with its reason; the cell
// and group of the job stay. A compact spelling is the table's group.
TEST_F(cell_editor, RefusedSymbolOnOkKeepsTheLoadedCell) {
  load_cell();
  const std::size_t boxes_before = harness::common_dialogs().size();
  h.answer_box(kit::answer_second)
      .type(fields::edit_cell::dialog, fields::edit_cell::symbol, "P 21/q")
      .type(fields::edit_cell::dialog, 1033, "9.0")
      .push(fields::edit_cell::dialog, 1);
  dlog_edit_cell();
  const auto& boxes = harness::common_dialogs();
  ASSERT_EQ(boxes.size() - boxes_before, 2u);  // on leaving the field, and on OK
  EXPECT_EQ(boxes.back().title, "Error");
  EXPECT_NE(boxes.back().text.find("Error in the provided symbol/number of the space group"), std::string::npos)
      << boxes.back().text;
  EXPECT_EQ(spg.number, 14);
  EXPECT_EQ(spg.multiplicity, 4);
  EXPECT_FLOAT_EQ(cell.lengths[0], 5.0f);
  EXPECT_FALSE(struc_fact_new);

  h.type(fields::edit_cell::dialog, fields::edit_cell::symbol, "Fm-3m").push(fields::edit_cell::dialog, 1);
  dlog_edit_cell();
  EXPECT_EQ(spg.number, 225);
  EXPECT_EQ(spg.hm_symbol, "F m -3 m");
}

// The crystal has one cell: an edited one is the cell of the orientation in
// force (the crystal keeps its U, its lattice changed: UB = U B with the new
// B, as the job file that writes the angles and the cell reopens it) and
// the cell the refinement window starts from.
TEST_F(cell_editor, AnEditedCellIsTheCellOfTheOrientationAndOfTheRefinement) {
  load_cell();
  bl = cell.BL_M;
  bl_inv = cell.BL_Minv;
  orientation_update up;
  up.u_angles = u_angles{{{10.0f, 20.0f, 30.0f}}};
  update_orientation(job(), up);
  h.type(fields::edit_cell::dialog, 1033, "5.25").type(fields::edit_cell::dialog, 1046, "101.5").push(fields::edit_cell::dialog, 1);
  dlog_edit_cell();
  ASSERT_FLOAT_EQ(cell.lengths[0], 5.25f);
  vorx::cell_type edited;
  vorx::set_crystal_cell({5.25f, 6.0f, 7.0f}, {90.0f, 101.5f, 90.0f}, edited);
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{10.0f, 20.0f, 30.0f}}, u);
  const vorx::mat3f want = u * edited.BL_M;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(bl(i, j), edited.BL_M(i, j), 1e-6f) << i << j;
      EXPECT_NEAR(current_ub.m(i, j), want(i, j), 1e-6f) << i << j;
    }
  EXPECT_EQ(curr_u_angles.deg, (vorx::vec3f{{10.0f, 20.0f, 30.0f}}));
  // The refinement window shows the edited cell as the one it refines.
  std::string a, beta;
  h.then([&] {
     a = harness::field_text(138, 1220);
     beta = harness::field_text(138, 1224);
   }).push(138, 1);
  refinement_procedure();
  EXPECT_NEAR(std::stod(a), 5.25, 1e-5);
  EXPECT_NEAR(std::stod(beta), 101.5, 1e-4);
}

TEST_F(cell_editor, CancelKeepsTheNewCountButNotTheVectors) {
  load_cell();
  h.type(fields::edit_cell::dialog, fields::edit_cell::nkvec, "3")
      .grid(fields::edit_cell::dialog, fields::edit_cell::grid, 1, 3, "0.25")
      .type(fields::edit_cell::dialog, 1033, "9.0")
      .push(fields::edit_cell::dialog, 2);
  dlog_edit_cell();
  EXPECT_EQ(nkvec, 3);
  EXPECT_FLOAT_EQ(kvec[2][0], 0.0f);
  EXPECT_FLOAT_EQ(cell.lengths[0], 5.0f);
  EXPECT_FALSE(struc_fact_new);
}

}  // namespace
}  // namespace dialogs_test
