// Element table and its look-ups: the listed constants of every row, the rules
// the unlisted columns keep, the look-up rules and the table's lifecycle.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace vorx {
namespace {

// Reference values for one table row, limited to the columns that are checked for all 108 rows.
// The radii, the volume and the oxidation states are covered by full_element for a few rows and by
// general rules for the rest. Symbols keep their trailing blank, as in "H ", because they are
// compared at the table's full width of two characters.
struct listed_element {
  const char* symbol;
  const char* name;
  int32_t z;
  // These are compared with EXPECT_EQ, without a tolerance, so a literal here must round to the
  // same float as the one in the table.
  float atomic_mass, fermi_length, inc_xs, abs_xs;
};

// Symbol, name, Z, atomic weight and the neutron constants of Sears (Neutron
// News 3 (1992) 26) of all 108 rows, in table order. Mended rows say what the
// table held before.
const listed_element listed[] = {
    {"H ", "Hydrogen", 1, 1.00797f, -0.3739f, 80.26f, 0.3326f},
    {"HE", "Helium", 2, 4.0026f, 0.326f, 0.0f, 0.00747f},
    {"LI", "Lithium", 3, 6.941f, -0.19f, 0.92f, 70.5f},
    {"BE", "Beryllium", 4, 9.01218f, 0.779f, 0.0018f, 0.0076f},
    {"B ", "Boron", 5, 10.81f, 0.53f, 1.7f, 767.0f},
    {"C ", "Carbon", 6, 12.011f, 0.6646f, 0.001f, 0.0035f},
    {"N ", "Nitrogen", 7, 14.0067f, 0.936f, 0.5f, 1.9f},
    {"O ", "Oxygen", 8, 15.9994f, 0.5803f, 0.0f, 0.00019f},
    {"F ", "Fluorine", 9, 18.9984f, 0.5654f, 0.0008f, 0.0096f},
    {"NE", "Neon", 10, 20.179f, 0.4566f, 0.008f, 0.039f},  // mended, abs was 0.0039
    {"NA", "Sodium", 11, 22.98977f, 0.363f, 1.62f, 0.53f},
    {"MG", "Magnesium", 12, 24.305f, 0.5375f, 0.08f, 0.063f},
    {"AL", "Aluminum", 13, 26.98154f, 0.3449f, 0.0082f, 0.231f},
    {"SI", "Silicon", 14, 28.086f, 0.4149f, 0.004f, 0.171f},
    {"P ", "Phosphorus", 15, 30.97376f, 0.513f, 0.005f, 0.172f},
    {"S ", "Sulfur", 16, 32.06f, 0.2847f, 0.007f, 0.53f},
    {"CL", "Chlorine", 17, 35.453f, 0.9577f, 5.3f, 33.5f},
    {"AR", "Argon", 18, 39.948f, 0.1909f, 0.225f, 0.675f},
    {"K ", "Potassium", 19, 39.098f, 0.367f, 0.27f, 2.1f},
    {"CA", "Calcium", 20, 40.08f, 0.47f, 0.05f, 0.43f},
    {"SC", "Scandium", 21, 44.9559f, 1.229f, 4.5f, 27.5f},
    {"TI", "Titanium", 22, 47.867f, -0.3438f, 2.87f, 6.09f},
    {"V ", "Vanadium", 23, 50.9414f, -0.0382f, 5.08f, 5.08f},
    {"CR", "Chromium", 24, 51.996f, 0.3635f, 1.837f, 3.05f},
    {"MN", "Manganese", 25, 54.938f, -0.373f, 0.4f, 13.3f},
    {"FE", "Iron", 26, 55.847f, 0.945f, 0.4f, 2.56f},
    {"CO", "Cobalt", 27, 58.9332f, 0.249f, 4.8f, 37.18f},
    {"NI", "Nickel", 28, 58.7f, 1.03f, 5.2f, 4.49f},
    {"CU", "Copper", 29, 63.546f, 0.7718f, 0.55f, 3.78f},
    {"ZN", "Zinc", 30, 65.38f, 0.568f, 0.077f, 1.11f},
    {"GA", "Gallium", 31, 69.72f, 0.7288f, 0.16f, 2.75f},
    {"GE", "Germanium", 32, 72.59f, 0.8185f, 0.17f, 2.2f},
    {"AS", "Arsenic", 33, 74.9216f, 0.658f, 0.06f, 4.5f},
    {"SE", "Selenium", 34, 78.96f, 0.797f, 0.32f, 11.7f},
    {"BR", "Bromine", 35, 79.904f, 0.6795f, 0.1f, 6.9f},
    {"KR", "Krypton", 36, 83.8f, 0.781f, 0.01f, 25.0f},
    {"RB", "Rubidium", 37, 85.4678f, 0.709f, 0.5f, 0.38f},
    {"SR", "Strontium", 38, 87.62f, 0.702f, 0.06f, 1.28f},
    {"Y ", "Yttrium", 39, 88.9059f, 0.775f, 0.15f, 1.28f},
    {"ZR", "Zirconium", 40, 91.22f, 0.716f, 0.02f, 0.185f},
    {"NB", "Niobium", 41, 92.9064f, 0.7054f, 0.0024f, 1.15f},
    {"MO", "Molybdenum", 42, 95.94f, 0.6715f, 0.04f, 2.48f},
    {"TC", "Technetium", 43, 97.0f, 0.68f, 0.5f, 20.0f},
    {"RU", "Ruthenium", 44, 101.07f, 0.703f, 0.4f, 2.56f},
    {"RH", "Rhodium", 45, 102.9055f, 0.588f, 0.3f, 144.8f},
    {"PD", "Palladium", 46, 106.4f, 0.591f, 0.093f, 6.9f},
    {"AG", "Silver", 47, 107.868f, 0.5922f, 0.58f, 63.3f},
    {"CD", "Cadmium", 48, 112.4f, 0.487f, 3.46f, 2520.0f},
    {"IN", "Indium", 49, 114.82f, 0.4065f, 0.54f, 193.8f},
    {"SN", "Tin", 50, 118.69f, 0.6225f, 0.022f, 0.626f},
    {"SB", "Antimony", 51, 121.75f, 0.557f, 0.0f, 4.91f},
    {"TE", "Tellurium", 52, 127.6f, 0.58f, 0.09f, 4.7f},
    {"I ", "Iodine", 53, 126.9045f, 0.528f, 0.31f, 6.15f},
    {"XE", "Xenon", 54, 131.3f, 0.492f, 0.0f, 23.9f},
    {"CS", "Cesium", 55, 132.9054f, 0.542f, 0.21f, 29.0f},
    {"BA", "Barium", 56, 137.34f, 0.507f, 0.15f, 1.1f},
    {"LA", "Lanthanum", 57, 138.9055f, 0.824f, 1.13f, 8.97f},
    {"CE", "Cerium", 58, 140.12f, 0.484f, 0.0f, 0.63f},
    {"PR", "Praseodymium", 59, 140.9077f, 0.458f, 0.015f, 11.5f},
    {"ND", "Neodymium", 60, 144.24f, 0.769f, 9.2f, 50.5f},
    {"PM", "Promethium", 61, 145.0f, 1.26f, 1.3f, 168.4f},
    {"SM", "Samarium", 62, 150.4f, 0.080f, 39.0f, 5922.0f},  // mended, b was 0.8
    {"EU", "Europium", 63, 151.96f, 0.722f, 2.5f, 4530.0f},
    {"GD", "Gadolinium", 64, 157.25f, 0.65f, 151.0f, 49700.0f},  // mended, inc was 0
    {"TB", "Terbium", 65, 158.9254f, 0.738f, 0.004f, 23.4f},
    {"DY", "Dysprosium", 66, 162.5f, 1.69f, 54.4f, 994.0f},
    {"HO", "Holmium", 67, 164.9304f, 0.801f, 0.36f, 64.7f},
    {"ER", "Erbium", 68, 167.26f, 0.779f, 1.1f, 159.0f},
    {"TM", "Thulium", 69, 168.9342f, 0.707f, 0.1f, 100.0f},
    {"YB", "Ytterbium", 70, 173.04f, 1.243f, 4.0f, 34.8f},
    {"LU", "Lutetium", 71, 174.97f, 0.721f, 0.7f, 74.0f},
    {"HF", "Hafnium", 72, 178.49f, 0.777f, 2.6f, 104.1f},  // mended, abs was 74
    {"TA", "Tantalum", 73, 180.9479f, 0.691f, 0.01f, 20.6f},
    {"W ", "Tungsten", 74, 183.85f, 0.486f, 1.63f, 18.3f},
    {"RE", "Rhenium", 75, 186.207f, 0.92f, 0.9f, 89.7f},
    {"OS", "Osmium", 76, 190.2f, 1.07f, 0.3f, 16.0f},
    {"IR", "Iridium", 77, 192.22f, 1.06f, 0.0f, 425.0f},
    {"PT", "Platinum", 78, 195.09f, 0.96f, 0.13f, 10.3f},
    {"AU", "Gold", 79, 196.9665f, 0.763f, 0.43f, 98.65f},
    {"HG", "Mercury", 80, 200.59f, 1.2692f, 6.6f, 372.3f},
    {"TL", "Thallium", 81, 204.37f, 0.8776f, 0.21f, 3.43f},
    {"PB", "Lead", 82, 207.2f, 0.9405f, 0.003f, 0.171f},
    {"BI", "Bismuth", 83, 208.9804f, 0.8532f, 0.0084f, 0.034f},
    {"PO", "Polonium", 84, 209.0f, 0.0f, 0.0f, 0.0f},
    {"AT", "Astatine", 85, 210.0f, 0.0f, 0.0f, 0.0f},
    {"RN", "Radon", 86, 222.0f, 0.0f, 0.0f, 0.0f},
    {"FR", "Francium", 87, 223.0f, 0.0f, 0.0f, 0.0f},
    {"RA", "Radium", 88, 226.0254f, 1.0f, 0.0f, 12.8f},
    {"AC", "Actinium", 89, 227.0f, 0.0f, 0.0f, 0.0f},
    {"TH", "Thorium", 90, 232.0381f, 1.031f, 0.0f, 7.37f},
    {"PA", "Protactinium", 91, 231.036f, 0.91f, 0.1f, 200.6f},
    {"U ", "Uranium", 92, 238.029f, 0.8417f, 0.005f, 7.57f},
    {"NP", "Neptunium", 93, 237.0482f, 1.055f, 0.5f, 175.9f},
    {"PU", "Plutonium", 94, 244.0f, 1.41f, 0.0f, 558.0f},
    {"AM", "Americium", 95, 243.0f, 0.83f, 0.3f, 75.3f},
    {"CM", "Curium", 96, 247.0f, 0.95f, 0.0f, 16.2f},
    {"BK", "Berkelium", 97, 247.0f, 0.0f, 0.0f, 0.0f},
    {"CF", "Californium", 98, 251.0f, 0.0f, 0.0f, 0.0f},
    {"ES", "Einsteinium", 99, 254.0f, 0.0f, 0.0f, 0.0f},
    {"FM", "Fermium", 100, 257.0f, 0.0f, 0.0f, 0.0f},
    {"MD", "Mendelevium", 101, 258.0f, 0.0f, 0.0f, 0.0f},
    {"NO", "Nobelium", 102, 255.0f, 0.0f, 0.0f, 0.0f},
    {"LR", "Lawrencium", 103, 260.0f, 0.0f, 0.0f, 0.0f},
    {"KU", "", 104, 261.0f, 0.0f, 0.0f, 0.0f},
    {"HA", "", 105, 262.0f, 0.0f, 0.0f, 0.0f},
    {"BS", "Boron-11", 5, 10.81f, 0.665f, 1.7f, 767.0f},  // boron with the length of boron-11
    {"ZE", "Zero-scatter", 1, 0.0f, 0.0f, 0.0f, 0.0f},
    {"D ", "Deuterium", 1, 2.00797f, 0.6671f, 2.05f, 0.000519f},  // mended, inc was 0, abs was 0
};

// Compares by position: entry i of listed belongs to row i of chem_info, so a new or moved row has
// to be entered at the same place in both.
TEST(ElementTable, EveryRowHoldsItsListedConstants) {
  // Emptying the table first makes the next call build it from nothing, whatever an earlier test
  // left in the shared chem_info.
  remove_chem_info();
  set_chem_info();
  ASSERT_EQ(chem_info.size(), 108u);
  // Both sizes are asserted because the loop indexes both arrays up to 107; a failed ASSERT leaves
  // the test before anything is read out of range.
  ASSERT_EQ(std::size(listed), 108u);
  for (std::size_t i = 0; i < 108; ++i) {
    const element_record_type& row = chem_info[i];
    const listed_element& want = listed[i];
    // The trace counts rows from 1, so for the rows in order of atomic number it shows Z: index 25
    // is reported as row 26 FE.
    SCOPED_TRACE("row " + std::to_string(i + 1) + " " + want.symbol);
    EXPECT_EQ(row.symbol, want.symbol);
    // The listed name is brought to the column width of 12 before the comparison. The longest
    // names, such as Praseodymium, have exactly 12 characters, so none is cut; KU and HA have an
    // empty name.
    EXPECT_EQ(row.name, fixed(want.name, 12));
    EXPECT_EQ(row.z, want.z);
    EXPECT_EQ(row.atomic_mass, want.atomic_mass);
    EXPECT_EQ(row.fermi_length, want.fermi_length);
    EXPECT_EQ(row.inc_xs, want.inc_xs);
    EXPECT_EQ(row.abs_xs, want.abs_xs);
  }
}

// The columns that listed_element leaves out. states and radii are parallel: radii[k] belongs to
// states[k]. For nitrogen, state -3 in the second slot has radius 1.71 and state 5 in the last
// slot has 0.11, while the states 2, 3 and 4 have radius 0, meaning that no radius is held for
// them.
struct full_element {
  const char* symbol;
  float covalent_radius, second_radius, atomic_vol;
  std::array<int32_t, 5> states;
  std::array<float, 5> radii;
};

// Finds its rows by symbol and not by position, so the entries may stand in any order. B and BS
// share their values here and can be told apart only by the symbol.
TEST(ElementTable, RowsShownInFullKeepEveryColumn) {
  const full_element rows[] = {
      {"H ", 0.32f, 1.33f, 14.1f, {-1, 1, 0, 0, 0}, {2.08f, 0, 0, 0, 0}},
      {"HE", 0.93f, 1.5f, 31.8f, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"N ", 0.75f, 1.7f, 17.3f, {2, -3, 3, 4, 5}, {0, 1.71f, 0, 0, 0.11f}},
      {"MN", 1.17f, 2.45f, 7.4f, {2, 3, 4, 6, 7}, {0.8f, 0.72f, 0.53f, 0.46f, 0.46f}},
      {"FE", 1.17f, 2.44f, 7.1f, {2, 3, 0, 0, 0}, {0.76f, 0.64f, 0, 0, 0}},
      {"YB", 0, 3.04f, 24.8f, {2, 3, 0, 0, 0}, {1.13f, 0.94f, 0, 0, 0}},
      {"KU", 0, 0, 0, {4, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"BS", 0.82f, 1.93f, 4.6f, {3, 0, 0, 0, 0}, {0.2f, 0, 0, 0, 0}},
      {"B ", 0.82f, 1.93f, 4.6f, {3, 0, 0, 0, 0}, {0.2f, 0, 0, 0, 0}},  // boron-11 repeats boron
      {"ZE", 0.82f, 1.93f, 4.6f, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"D ", 0.32f, 1.33f, 14.1f, {-1, 1, 0, 0, 0}, {2.08f, 0, 0, 0, 0}},
  };
  set_chem_info();
  for (const full_element& want : rows) {
    SCOPED_TRACE(want.symbol);
    // Reset for each wanted row, so that a missing symbol cannot pass with the row found before
    // it.
    const element_record_type* row = nullptr;
    // The scan runs on after a match, which makes no difference while symbols are unique;
    // ColumnsKeepTheirRules checks that they are. The pointer stays valid because nothing refills
    // or removes the table inside this loop.
    for (const element_record_type& r : chem_info)
      if (r.symbol == want.symbol) row = &r;
    // An ASSERT and not an EXPECT: the lines below dereference row. A missing symbol therefore
    // also ends the test for the entries after it.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->covalent_radius, want.covalent_radius);
    EXPECT_EQ(row->second_radius, want.second_radius);
    EXPECT_EQ(row->atomic_vol, want.atomic_vol);
    // Compares all five slots at once, the trailing zeros included.
    EXPECT_EQ(row->oxidation_states, want.states);
    EXPECT_EQ(row->ionic_radii, want.radii);
  }
}

bool in(const std::set<std::string>& s, const std::string& symbol) { return s.count(symbol) > 0; }

// Checks the rows that are not written out in full. Each set names the symbols whose column holds
// no value, and most checks compare two booleans, so they fail both when a listed symbol has a
// value and when an unlisted one lacks it. YB, for example, must have covalent radius 0 but a
// volume above 0.
TEST(ElementTable, ColumnsKeepTheirRules) {
  // Rows with neither a covalent radius nor a volume; they are merged into those two sets below.
  // They are not merged into no_states, since BK, CF and KU do have oxidation states.
  const std::set<std::string> tail = {"BK", "CF", "ES", "FM", "MD", "NO", "LR", "KU", "HA"};
  std::set<std::string> no_states = {"HE", "NE", "AR", "KR", "XE", "RN", "ES", "FM", "MD", "NO", "LR", "HA", "ZE"};
  std::set<std::string> no_covalent = {"YB", "AT", "RN", "FR", "RA", "AC", "PA", "NP", "PU", "AM", "CM"};
  std::set<std::string> no_volume = {"TC", "PM", "AT", "RN", "FR", "AC", "PU", "CM"};
  const std::set<std::string> no_second = {"ES", "FM", "MD", "NO", "LR", "KU", "HA"};
  // Neutron scattering lengths may be negative, as for hydrogen with -0.3739, so a test for values
  // above 0 would not do for this column.
  const std::set<std::string> no_length = {"PO", "AT", "RN", "FR", "AC", "BK", "CF", "ES", "FM",
                                           "MD", "NO", "LR", "KU", "HA", "ZE"};
  // Both merges must come before the loop, or the rows of tail would be expected to have a radius
  // and a volume.
  no_covalent.insert(tail.begin(), tail.end());
  no_volume.insert(tail.begin(), tail.end());

  set_chem_info();
  std::set<std::string> symbols;
  for (std::size_t i = 0; i < chem_info.size(); ++i) {
    const element_record_type& row = chem_info[i];
    // The sets hold symbols without padding, so the trailing blank of a one-letter symbol is
    // removed before the look-up.
    const std::string s(trim_right(row.symbol));
    SCOPED_TRACE(row.symbol);
    // insert reports false in second when the symbol is already there. A repeated symbol would
    // make a search by symbol depend on the order of the rows.
    EXPECT_TRUE(symbols.insert(s).second) << "symbol twice";
    EXPECT_EQ(row.symbol.size(), 2u);
    // Rows 1 to 105, H to HA, stand in order of atomic number, so Z is the index plus 1. The last
    // three, BS, ZE and D, reuse Z 5, 1 and 1 and are left out.
    if (i < 105) {
      EXPECT_EQ(row.z, static_cast<int32_t>(i + 1));
    }
    // Set at the first empty slot and not cleared again within the row, which is how a gap is
    // noticed: {2, 3, 0, 0, 0} passes, while {2, 0, 3, 0, 0} fails at the third slot.
    bool ended = false;
    bool any_state = false;
    for (int k = 0; k < 5; ++k) {
      const int32_t state = row.oxidation_states[k];
      if (state == 0) {
        ended = true;
        // Valence 0 is also the mark of an empty slot, so a radius stored there could come out of
        // a look-up for valence 0, which must give 0.
        EXPECT_EQ(row.ionic_radii[k], 0.0f) << "a radius for state 0, slot " << k + 1;
      } else {
        EXPECT_FALSE(ended) << "a state after an empty slot " << k + 1;
        any_state = true;
      }
      EXPECT_GE(row.ionic_radii[k], 0.0f);
    }
    // Rows without a value hold 0; every other row has one.
    EXPECT_EQ(any_state, !in(no_states, s));
    EXPECT_EQ(row.covalent_radius > 0.0f, !in(no_covalent, s));
    EXPECT_EQ(row.atomic_vol > 0.0f, !in(no_volume, s));
    EXPECT_EQ(row.second_radius > 0.0f, !in(no_second, s));
    // Checked in one direction only: a row outside no_length that holds 0 is not reported here,
    // but by the comparison with listed.
    if (in(no_length, s)) {
      EXPECT_EQ(row.fermi_length, 0.0f);
    }
  }
}

// Follows chem_info through remove, set, set again, remove and a look-up. The order matters, since
// each step relies on the state that the one before it left.
TEST(ElementTable, SetAndRemoveAreSafeInAnyOrder) {
  remove_chem_info();
  remove_chem_info();  // nothing to free twice
  EXPECT_TRUE(chem_info.empty());

  set_chem_info();
  // Taken before the second call, to show that refilling does not move the rows. Index 25 is iron,
  // whose length must be back at 0.945 afterwards.
  const element_record_type* storage = chem_info.data();
  chem_info[25].fermi_length = 99.0f;  // a caller's scribble
  set_chem_info();
  EXPECT_EQ(chem_info.size(), 108u);
  EXPECT_EQ(chem_info.data(), storage) << "a filled table is refilled in place";
  EXPECT_EQ(chem_info[25].fermi_length, 0.945f);

  remove_chem_info();
  EXPECT_TRUE(chem_info.empty());
  // Starts at a value other than the expected 0.945, so the check passes only if the look-up
  // writes its result.
  float b = 1.0f;
  get_fermi_length("Fe", b);  // a look-up fills the table again
  EXPECT_EQ(b, 0.945f);
  EXPECT_EQ(chem_info.size(), 108u);
}

// One call of a look-up. The function pointer lets a single list cover the six look-ups that share
// this signature; those for the ionic radius and the chemical symbol take other arguments and have
// their own tests.
struct value_case {
  const char* symbol;
  void (*lookup)(std::string_view, float&);
  float want;
  const char* why;
};

// The cases set the look-ups apart where they differ: "H1" finds hydrogen for the scattering
// length but gives 0 for mass and volume, and an unknown symbol gives 1.4 for the covalent radius
// but 0 for the length and the cross-sections.
TEST(ElementLookups, ValueLookupsByTheirRules) {
  const value_case cases[] = {
      {"Fe", get_fermi_length, 0.945f, ""},
      {"fe", get_fermi_length, 0.945f, "case does not matter"},
      {"FE3+", get_fermi_length, 0.945f, "only two characters are read"},
      {"Fe1", get_fermi_length, 0.945f, ""},
      {"H1", get_fermi_length, -0.3739f, "a digit second stands for a blank"},
      {"H ", get_fermi_length, -0.3739f, ""},
      {"H", get_fermi_length, -0.3739f, "a short symbol reads as blank-filled"},
      {"h+", get_fermi_length, -0.3739f, ""},
      {"D ", get_fermi_length, 0.6671f, "deuterium is row 108"},
      {"Xx", get_fermi_length, 0.0f, "not an element"},
      {"Po", get_fermi_length, 0.0f, "found, stored length 0"},
      {"Sm", get_fermi_length, 0.080f, "0.80 fm"},
      {"", get_fermi_length, 0.0f, "empty symbol"},
      {"H ", get_atomic_mass, 1.00797f, ""},
      {"H1", get_atomic_mass, 0.0f, "the mass look-up keeps the digit"},
      {"Fe1", get_atomic_mass, 55.847f, ""},
      {"fe", get_atomic_vol, 7.1f, ""},
      {"H1", get_atomic_vol, 0.0f, "the volume look-up keeps the digit"},
      {"Xx", get_covalent_radius, 1.4f, "not found: a typical radius"},
      {"Yb", get_covalent_radius, 0.0f, "found, stored radius 0"},
      {"N3-", get_covalent_radius, 0.75f, ""},
      {"Gd", get_inc_xs, 151.0f, ""},
      {"Xx", get_inc_xs, 0.0f, ""},
      {"Hf4", get_abs_xs, 104.1f, ""},
      {"Ne", get_abs_xs, 0.039f, ""},
      {"xx", get_abs_xs, 0.0f, ""},
  };
  for (const value_case& c : cases) {
    // No case expects -123, so a look-up that returns without writing its result is caught, also
    // where the expected value is 0.
    float v = -123.0f;
    c.lookup(c.symbol, v);
    EXPECT_EQ(v, c.want) << '"' << c.symbol << "\" " << c.why;
  }
}

// The valence is matched against the oxidation states of the row, and the radius comes from the
// same slot. Manganese has the states {2, 3, 4, 6, 7}, so valence 7 is the fifth slot and gives
// 0.46. Iron has only 2 and 3, so valence 4 gives 0, the same result as for an unknown symbol.
TEST(ElementLookups, IonicRadiusOfAnOxidationState) {
  struct ionic_case {
    const char* symbol;
    int32_t valence;
    float want;
  };
  const ionic_case cases[] = {
      {"Fe", 3, 0.64f}, {"Fe", 4, 0.0f}, {"N", -3, 1.71f}, {"Mn", 7, 0.46f}, {"Mn2+", 2, 0.8f},
      {"Fe", 0, 0.0f},  {"N", 0, 0.0f},  {"Xx", 2, 0.0f},  {"He", 0, 0.0f},
  };
  for (const ionic_case& c : cases) {
    // Radii in the table are not negative, so -1 left in v would show that nothing was written.
    float v = -1.0f;
    get_ionic_radius(c.symbol, c.valence, v);
    EXPECT_EQ(v, c.want) << c.symbol << " valence " << c.valence;
  }
}

// The symbol comes back as two characters, the first upper case and the second lower case, after
// leading blanks are skipped. A digit, sign or point in second place becomes a blank, so "O2-"
// gives "O ", but an underscore stays, so "C_1" gives "C_" and matches no element.
TEST(ElementLookups, ChemicalSymbolOfALabel) {
  struct symb_case {
    const char* label;
    const char* symbol;
    // A label that matches no element leaves the caller's value alone: "OW1" gives "Ow" and z
    // stays 99. 99 is also the Z of einsteinium, so a case for that element could not tell a match
    // from an untouched value.
    int32_t z;  // with z 99 passed in
  };
  const symb_case cases[] = {
      {"Fe3+", "Fe", 26}, {"O2-", "O ", 8},  {"  Cu1", "Cu", 29}, {"CA1", "Ca", 20},
      {"OW1", "Ow", 99},  {"C_1", "C_", 99}, {"h", "H ", 1},      {"D", "D ", 1},
      {"fe.5", "Fe", 26}, {"", "  ", 99},    {"   ", "  ", 99},    {"ze", "Ze", 1},
  };
  for (const symb_case& c : cases) {
    // Longer than a symbol on purpose of the check: the old text has to be replaced as a whole,
    // not just in its first two characters.
    std::string symbol = "junk";
    int32_t z = 99;
    get_chemsymb(c.label, symbol, &z);
    EXPECT_EQ(symbol, c.symbol) << '"' << c.label << '"';
    EXPECT_EQ(z, c.z) << '"' << c.label << '"';
  }
}

// Without the pointer for Z the symbol is formed from the label alone. This differs from
// get_fermi_length, which fills an empty table when it is called.
TEST(ElementLookups, ChemicalSymbolWithoutZLeavesTheTableAlone) {
  // Needed for the last check to mean anything, since an earlier test may have left the table
  // filled.
  remove_chem_info();
  std::string symbol;
  get_chemsymb("Fe3+", symbol);
  EXPECT_EQ(symbol, "Fe");
  EXPECT_TRUE(chem_info.empty());
}

// A key is six characters: M or J, the symbol in upper case, the charge, then blanks. "Fe3+" gives
// M, FE, 3 and two blanks. Among these cases J opens the keys of the rare earths Ce, Nd, Gd and
// Ho. With no charge given, the key takes 2 after M and 3 after J, as in "MFE2  " and "JND3  ". A
// charge of two digits does not fit its single column and shows as an asterisk.
TEST(ElementLookups, MagneticFormFactorKeys) {
  struct key_case {
    const char* label;
    const char* key;
  };
  const key_case cases[] = {
      {"Fe3+", "MFE3  "}, {"Mn2+", "MMN2  "}, {"V3+", "MV3   "},  {"Fe", "MFE2  "},  {"Fe3", "MFE32 "},
      {"Ce3+", "JCE3  "}, {"Ce+3", "JCE3  "}, {"Ce4+", "JCE4  "}, {"Nd", "JND3  "},  {"Ce2", "JCE3  "},
      {"Ce", "JCE3  "},   {"Ce12+", "JCE*  "}, {"Gd3+", "JGD3  "}, {"ho+2", "JHO2  "},
      // The sign first, or a sign alone: the digit after it, or charge 1.
      {"Fe+3", "MFE3  "}, {"Fe+", "MFE1  "},
      // Over-long labels are cut to the six characters of the key.
      {"Fe3+ab", "MFE  A"}, {"Ni2+", "MNI2  "}, {"", "M2    "},
  };
  // The trailing blanks belong to the key and are compared too, so a shortened key such as "MFE3"
  // would fail.
  for (const key_case& c : cases) EXPECT_EQ(get_magnetic_form_factor(c.label), c.key) << '"' << c.label << '"';
}

}  // namespace
}  // namespace vorx
