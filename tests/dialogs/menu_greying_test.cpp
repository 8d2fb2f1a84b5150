// Menu greying: the items follow the loaded state; items a rule does not
// reach keep the state they had.
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/menu_greying.hpp"
#include "dialogs_fixture.hpp"

namespace simdialogs_test {
namespace {

// With no member named, every flag is false, which is the start-up state. The rows use designated
// initialisers, so members must be named in the order they are declared here.
struct loaded {
  bool img = false, ins = false, cel = false, atm = false, pkf = false, ori = false, upk = false, sld = false,
       fnd = false, thr = false;
};

// Every flag is written, false ones included, so nothing carries over from the row before. One
// flag sets both image counters, to 1 or 0.
void apply(const loaded& s) {
  n_img = img_n = s.img ? 1 : 0;
  instrm_loaded = s.ins;
  cell_loaded = s.cel;
  atoms_given = s.atm;
  ipeak_file = s.pkf;
  orient_known = s.ori;
  upeak_file = s.upk;
  slid_diag = s.sld;
  peaks_found = s.fnd;
  peaks_threshold = s.thr;
}

// want: 1 enabled, 0 greyed, -1 kept (checked by presetting both ways).
struct row {
  const char* why;
  loaded state;
  int32_t command;
  int want;
};

// One command can have all three outcomes, depending on how much is loaded. Command 40115 is kept
// while there is no cell, greyed once instrument and cell are there but the slider dialog is
// closed, and enabled when it is open. A rule for a later stage thus leaves its items alone until
// the earlier stage is reached.
const row rows[] = {
    {"start-up greys the image commands", {}, 40020, 0},
    {"start-up greys the instrument commands", {}, 40019, 0},
    {"start-up keeps Save Instrument", {}, 40025, -1},
    {"start-up keeps the orienting-angles window", {}, 40148, -1},
    {"images enable the image commands", {.img = true}, 40149, 1},
    {"no image greys the import of peaks into it", {}, 40159, 0},
    {"images enable the import of peaks", {.img = true}, 40159, 1},
    {"an instrument enables Save Instrument", {.ins = true}, 40025, 1},
    {"no cell greys Modify Cell", {.ins = true}, 40027, 0},
    {"no cell keeps the slider commands", {.ins = true}, 40115, -1},
    {"no cell keeps the peak commands", {.ins = true}, 40024, -1},
    {"atoms enable the theoretical image", {.ins = true, .cel = true, .atm = true}, 40103, 1},
    {"no atoms keep the theoretical image", {.ins = true, .cel = true}, 40103, -1},
    {"peak file without orientation greys refinement",
     {.img = true, .ins = true, .cel = true, .pkf = true}, 40116, 0},
    {"peak file without orientation greys re-indexing",
     {.img = true, .ins = true, .cel = true, .pkf = true, .upk = true}, 40119, 0},
    {"offsets shown with images", {.img = true, .ins = true, .cel = true, .pkf = true}, 40118, 1},
    {"peak file and orientation enable refinement",
     {.img = true, .ins = true, .cel = true, .pkf = true, .ori = true}, 40116, 1},
    {"without the unindexed file re-indexing is kept",
     {.img = true, .ins = true, .cel = true, .pkf = true, .ori = true}, 40119, -1},
    {"with it re-indexing is enabled",
     {.img = true, .ins = true, .cel = true, .pkf = true, .ori = true, .upk = true}, 40119, 1},
    {"no images grey the offsets", {.ins = true, .cel = true}, 40118, 0},
    {"no images grey the orienting-angles window", {.ins = true, .cel = true}, 40148, 0},
    {"slider dialog enables distortions", {.ins = true, .cel = true, .sld = true}, 40115, 1},
    {"closed slider dialog greys distortions", {.ins = true, .cel = true}, 40115, 0},
    {"closed slider dialog greys integration", {.ins = true, .cel = true}, 40091, 0},
    {"threshold peaks enable method 1", {.ins = true, .cel = true, .fnd = true, .thr = true}, 40105, 1},
    {"threshold peaks keep method 2", {.ins = true, .cel = true, .fnd = true, .thr = true}, 40007, -1},
    {"slope peaks enable method 2", {.ins = true, .cel = true, .fnd = true}, 40007, 1},
    {"slope peaks keep method 1", {.ins = true, .cel = true, .fnd = true}, 40105, -1},
    {"no peaks grey the saved indexed peaks", {.ins = true, .cel = true}, 40120, 0},
    {"no peaks keep method 2", {.ins = true, .cel = true}, 40007, -1},
};

TEST_F(simdialogs, CheckGrayedFollowsTheLoadedState) {
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // A single preset could not tell a kept item from one that was set to the same value. Running
    // from both sides also shows that an enabled or greyed result does not depend on the state
    // before.
    for (const bool before : {false, true}) {
      set_enabled(r.command, before);
      apply(r.state);
      check_grayed();
      // For a kept item the expected state is the preset itself: -1 with the item preset enabled
      // wants enabled, and preset greyed wants greyed.
      const bool want = r.want < 0 ? before : r.want == 1;
      EXPECT_EQ(enabled(r.command), want) << "command " << r.command << " preset " << before;
    }
  }
}

TEST_F(simdialogs, IniSimGuiResetsSlidersAndGreysLikeAnEmptyStack) {
  // Everything the reset must clear is first given a value it should not keep, otherwise the
  // checks below would pass without any reset.
  guimat(0, 1) = 0.5f;
  phi_x = 10.0f;
  slid_diag = true;
  instrm_loaded = cell_loaded = peaks_found = peaks_threshold = true;
  n_img = 3;
  // With threshold peaks found, the method 2 command is kept, so the greyed preset must survive.
  // The two commands after it are preset enabled, so that greying them shows.
  set_enabled(40007, false);
  set_enabled(40149, true);
  set_enabled(40148, true);
  ini_sim_gui();
  EXPECT_EQ(n_img, 0);
  EXPECT_FALSE(slid_diag);
  EXPECT_EQ(phi_x, 0.0f);
  EXPECT_EQ(guimat(0, 1), 0.0f);
  // The matrix goes back to the identity: the 0.5 off the diagonal becomes 0 and the diagonal
  // reads 1.
  EXPECT_EQ(guimat(1, 1), 1.0f);
  EXPECT_TRUE(enabled(40105));
  EXPECT_FALSE(enabled(40007));
  EXPECT_FALSE(enabled(40149));
  EXPECT_FALSE(enabled(40148));
  // Only the image stack counts as empty: the instrument and cell commands come out enabled.
  EXPECT_TRUE(enabled(40019));
  EXPECT_TRUE(enabled(40027));
}

}  // namespace
}  // namespace simdialogs_test
