// vorx/tables/scattering_chemical_tables.hpp: the element table with its
// look-ups and the X-ray form-factor, anomalous-dispersion and magnetic
// form-factor tables.
//
// Every table is filled on demand by its set_ operation and released by its
// remove_ operation; an empty vector is an unallocated table. The structure
// factor code fills a table when it starts and releases it when done, so the
// tables cost nothing between jobs. Row n of a table (1-based, as the callers
// count rows) is element n-1 of its vector; the *_index finders return 1-based
// rows. The module owns no error pair: nothing here can fail.
#ifndef VORX_TABLES_SCATTERING_CHEMICAL_TABLES_HPP
#define VORX_TABLES_SCATTERING_CHEMICAL_TABLES_HPP

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

// ---------------------------------------------------------------- elements

// One chemical element or species. Texts are held blank-padded to their width.
struct element_record_type {
  std::string symbol;  // 2 characters, upper case: "FE", "H "
  std::string name;    // 12 characters, mixed case: "Iron        "
  int32_t z = 0;
  float atomic_mass = 0.0f;      // g/mol
  float covalent_radius = 0.0f;  // angstrom, 0 where unknown
  float second_radius = 0.0f;    // angstrom (van der Waals), 0 where unknown
  float atomic_vol = 0.0f;       // cm^3/mol, 0 where unknown
  std::array<int32_t, 5> oxidation_states{};  // from the first slot, then 0
  std::array<float, 5> ionic_radii{};         // angstrom, slot of its state
  float fermi_length = 0.0f;  // bound coherent scattering length, 1e-12 cm
  float inc_xs = 0.0f;        // incoherent cross-section, barn
  float abs_xs = 0.0f;        // absorption cross-section at 2200 m/s, barn
};

inline constexpr int num_chem_info = 108;

// Rows 1-105 are Z = 1..105; rows 106-108 are "BS" (boron-11), "ZE" (a
// species that scatters nothing) and "D " (deuterium). The row order is part
// of the contract: empirical formulas list their elements in it.
inline std::vector<element_record_type> chem_info;

void set_chem_info();
void remove_chem_info();

// Chemical symbol of an atom label: leading blanks skipped, first letter upper
// and second lower case, a second character among "1234567890+-." blanked.
// "Fe3+" -> "Fe", "OW1" -> "Ow". symbol gets 2 characters. When z is given it
// receives the atomic number of the element found (filling the table first);
// it keeps its value when no element matches.
void get_chemsymb(std::string_view label, std::string& symbol, int32_t* z = nullptr);

// Constants by element symbol. Only the first two characters count, upper-cased;
// all but get_atomic_mass and get_atomic_vol also blank a second character that
// is not a letter, so "Fe1", "FE3+" and "H1" find iron and hydrogen. An element
// not found gives 0.0 (1.4 for the covalent radius).
void get_atomic_mass(std::string_view symbol, float& value);
void get_atomic_vol(std::string_view symbol, float& value);
void get_covalent_radius(std::string_view symbol, float& value);
void get_fermi_length(std::string_view symbol, float& value);
void get_inc_xs(std::string_view symbol, float& value);
void get_abs_xs(std::string_view symbol, float& value);
// Radius of the first slot whose oxidation state equals valence; 0.0 if none.
void get_ionic_radius(std::string_view symbol, int32_t valence, float& value);

// Key of a magnetic ion in magnetic_form, 6 characters blank-padded:
// "Fe3+" -> "MFE3", "Fe" -> "MFE2", "Ce3+" and "Ce" -> "JCE3".
std::string get_magnetic_form_factor(std::string_view label);

// ------------------------------------------------------ X-ray form factors

// f(s) = sum a_i exp(-b_i s^2) + c, s = sin(theta)/lambda in 1/angstrom.
struct xray_form_type {
  std::string symbol;  // 4 characters, lower case: "fe+2", "cv  ", "h   "
  int32_t z = 0;
  std::array<float, 4> a{};  // electrons
  std::array<float, 4> b{};  // angstrom^2
  float c = 0.0f;            // electrons
};

inline constexpr int num_xray_form = 214;

// Rows 1-211: neutral atoms, valence forms and ions, hydrogen to californium;
// 212 "o-2", 213 "ze" (all zero), 214 "d" (the coefficients of hydrogen).
inline std::vector<xray_form_type> xray_form;

void set_xray_form();
void remove_xray_form();

// First row whose symbol equals key: the key's letters A-Z lower-cased, all
// four characters compared (blanks included, nothing trimmed or shifted), rows
// 1..num_xray_form. 0 when no row matches or the table is not filled.
int xray_form_index(std::string_view key);

// ------------------------------------------------- anomalous dispersion

// Anode lines; rows 1-5 (Cr, Fe, Cu, Mo, Ag) are the columns of fp and fpp.
struct xray_wavelength_type {
  const char* symbol;          // 2 characters, upper case: "CR"
  std::array<float, 2> kalfa;  // K-alpha1, K-alpha2, angstrom
  float kbeta;                 // K-beta, angstrom
};

inline constexpr int num_xray_wavelengths = 7;
extern const xray_wavelength_type xray_wavelengths[num_xray_wavelengths];

struct anomalous_dispersion_type {
  std::string symbol;          // 2 characters, lower case: "fe", "h "
  std::array<float, 5> fp{};   // f', electrons, at Cr, Fe, Cu, Mo, Ag K-alpha
  std::array<float, 5> fpp{};  // f'', electrons, same columns
};

inline constexpr int num_delta_fp = 98;

// Rows 1-97: hydrogen to berkelium by atomic number; row 98 "ze", all zero.
inline std::vector<anomalous_dispersion_type> anomalous_scfac;

void set_delta_fp_fpp();
void remove_delta_fp_fpp();

// First row whose symbol equals the lower-cased symbol, trailing blanks
// ignored ("FE", "fe  " find "fe"). 0 when none or the table is not filled.
int anomalous_scfac_index(std::string_view symbol);

// Column (1..5) of the anode whose K-alpha1 line is nearest to lambda; of two
// equally near lines the first (the longer wavelength) wins; 0 for a NaN.
int anode_column(float lambda);

// ------------------------------------------------- magnetic form factors

// <jn>(s) coefficients A, a, B, b, C, c, D; for <j0>:
// A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D.
struct magnetic_form_type {
  std::string symbol;  // 4 characters, upper case: "MFE3", "MV0 ", "FE3 "
  std::array<float, 7> coeff{};
};

inline constexpr int num_mag_form = 119;
inline constexpr int num_mag_j2 = 97;
inline constexpr int num_mag_j4 = 97;
inline constexpr int num_mag_j6 = 39;

inline std::vector<magnetic_form_type> magnetic_form;  // <j0>, keys "M.."/"J.."
inline std::vector<magnetic_form_type> magnetic_j2;
inline std::vector<magnetic_form_type> magnetic_j4;
inline std::vector<magnetic_form_type> magnetic_j6;

void set_magnetic_form();
void remove_magnetic_form();

// First row of magnetic_form (1..num_mag_form) whose symbol equals key byte for
// byte over four characters (case matters; a shorter key is blank-padded).
// 0 when none or the table is not filled.
int magnetic_form_index(std::string_view key);

}  // namespace vorx

#endif
