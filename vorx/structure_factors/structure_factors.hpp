// vorx/structure_factors/structure_factors.hpp: module vorx_structure_factors,
// the structure factors of a reflection list (nuclear neutron, X-ray and
// electron scattering), the per-reflection tables they are summed from, the
// scattering-factor builders of each radiation, the species of a structure
// and the listing of the results.
//
// Sources by topic:
//   sf_tables.cpp          the tables, init_structure_factors, h.R and h.t,
//                          temperature-factor and phase-sum tables
//   neutron_lengths.cpp    Fermi lengths of the atoms (modes NUC, NEU)
//   xray_tables.cpp        X-ray and electron scattering factors, species arrays
//   sf_sums.cpp            structure_factors, the sums, modify_sf
//   sf_listing.cpp         write_structure_factors_crys
//   scattering_species.cpp scattering_species_type and set_form_factors
//   additional_factors.cpp additional_scattering_factors from keyword lines
//   sf_single.cpp          one structure factor at a time, with derivatives:
//                          a reflection of the prepared list, any reflection,
//                          and all three radiations from a species record
//
// The tables are a record the caller owns (structure_factor_tables), sized
// by init_structure_factors for one reflection list, atom list and group,
// and stored 0-based with the first index fastest: af0[j + natoms * i] is
// atom j at reflection i, hr[k + nops * i] operator k at reflection i.
// sf_tables_built records what they were built for; every reader checks it,
// so a table is never read for a list it does not fit.
#ifndef VORX_STRUCTURE_FACTORS_STRUCTURE_FACTORS_HPP
#define VORX_STRUCTURE_FACTORS_STRUCTURE_FACTORS_HPP

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorx/cell/atom_typedef.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/tables/scattering_chemical_tables.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// The module's error pair has no reset: the operations that can fail clear it
// on entry.
inline bool err_sfac = false;
inline std::string err_sfac_mess;

// h.R of one reflection and one operator.
struct rotated_index_type {
  vec3i h{};
  friend bool operator==(const rotated_index_type&, const rotated_index_type&) = default;
};

// A table of trivially copyable values whose zero bits mean zero. Storage
// comes zero-filled from the system (calloc), so a fresh table of tens of
// megabytes costs no pass of writes, and its pages are first touched by
// whoever fills them; a table reset to a size that fits its storage keeps
// it and is cleared, so the next list of a job costs no fresh pages.
template <class T>
class zeroed_table {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  zeroed_table() = default;
  zeroed_table(const zeroed_table& o) { copy_from(o); }
  zeroed_table(zeroed_table&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        capacity_(std::exchange(o.capacity_, 0)),
        fresh_(std::exchange(o.fresh_, false)) {}
  zeroed_table& operator=(const zeroed_table& o) {
    if (this != &o) copy_from(o);
    return *this;
  }
  zeroed_table& operator=(zeroed_table&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    std::swap(fresh_, o.fresh_);
    return *this;
  }
  ~zeroed_table() { std::free(data_); }

  // n zeros. False when the storage cannot be had: the table is then empty.
  bool reset(std::size_t n) {
    fresh_ = false;
    if (n <= capacity_ && capacity_ / 2 <= n) {
      if (n) std::memset(static_cast<void*>(data_), 0, n * sizeof(T));
      size_ = n;
      return true;
    }
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    if (n == 0) return true;
    data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!data_) return false;
    size_ = capacity_ = n;
    fresh_ = true;
    return true;
  }
  // The last reset took new storage, which nothing has written yet.
  bool fresh() const { return fresh_; }
  // No entry; the storage stays for a later reset.
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  operator std::span<T>() { return {data_, size_}; }
  operator std::span<const T>() const { return {data_, size_}; }
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  friend bool operator==(const zeroed_table& a, std::span<const T> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const zeroed_table& a, const zeroed_table& b) { return a == std::span<const T>(b); }
  friend bool operator==(const zeroed_table& a, const std::vector<T>& b) { return a == std::span<const T>(b); }

 private:
  void copy_from(const zeroed_table& o) {
    if (!reset(o.size_)) throw std::bad_alloc();
    if (o.size_) std::memcpy(static_cast<void*>(data_), o.data_, o.size_ * sizeof(T));
    fresh_ = false;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool fresh_ = false;
};

// What the tables were last built for. nops is the number of operators in hr
// and ht: the reduced operators, followed for centre flag 0 by their partners
// through the centre of symmetry. The keys fingerprint the reflections'
// indices and s, the atoms' chemical and scattering symbols, and the group's
// reduced operators, centre and centring; atom positions, occupancies and
// displacements are free to change between evaluations.
struct sf_tables_record {
  int32_t nref = 0;
  int32_t natoms = 0;
  int32_t nops = 0;
  int32_t centre_flag = 1;
  int32_t num_lat = 1;
  std::string mode = "XRA";
  std::optional<float> lambda;
  std::uint64_t reflections_key = 0;
  std::uint64_t atoms_key = 0;
  std::uint64_t group_key = 0;
};

// The paths of the kernels that form the temperature-factor and phase-sum
// tables and sum their rows (sf_kernels.cpp): the one-atom loops of the
// formulas, or lanes of a width built for a kind of processor, all of a
// width from one source. Each path gives the same results on every
// processor that runs it.
enum class sf_kernel_path : uint8_t { one_atom_loops, avx2_8_lanes, avx2_16_lanes, avx512_16_lanes };
// The quickest path this processor runs.
sf_kernel_path sf_machine_kernels();
// Every path, whether this processor runs it, and its name.
std::span<const sf_kernel_path> sf_kernel_paths();
bool sf_kernel_runs_here(sf_kernel_path path);
std::string_view sf_kernel_name(sf_kernel_path path);

// The tables of one computation, owned by its caller and passed to every
// operation that builds or reads them: two lists (a job's and a refinement's)
// keep two records and never overwrite each other's.
struct structure_factor_tables {
  // The kernels that evaluate these tables: the machine's quickest, unless
  // a caller (a test, a benchmark) takes another; a path this processor
  // cannot run is never taken, the machine's own serving instead.
  sf_kernel_path kernels = sf_machine_kernels();

  // (atoms, reflections): f0 (+ f') times the symmetry factor; XRA, ELE.
  // Empty for tables built in a neutron mode, where every entry would be
  // zero: readers take 0 for it.
  zeroed_table<float> af0;
  std::vector<float> afp;               // (atoms): Fermi length x factor (NUC/NEU), f' (XRA, unscaled)
  std::vector<float> afpp;              // (atoms): f'' x factor (XRA with a wavelength)
  zeroed_table<rotated_index_type> hr;  // (operators, reflections)
  zeroed_table<float> ht;               // (operators, reflections): h.t in cycles
  zeroed_table<float> th;               // (atoms, reflections): occ exp(-biso s^2), biso 0 when "aniso"
  zeroed_table<float> ajh;              // (atoms, reflections): cosine sums over the operators
  zeroed_table<float> bjh;              // (atoms, reflections): sine sums; zero for centre flag 2
  // True while every entry of bjh is known to be zero (from the build, or
  // an evaluation without sines): the next evaluation without sines then
  // leaves bjh as it stands rather than write 4 bytes an entry of zeros. A
  // caller that writes bjh itself clears it.
  bool bjh_zero = false;
  // (reflections): 1 where a centring translation extinguishes the
  // reflection. The centring enters the sums only as the factor num_lat,
  // which is right for the reflections the lattice allows; these get F = 0,
  // as the full sum gives.
  zeroed_table<unsigned char> lattice_absent;

  // True once init_structure_factors has built every table without error.
  // Cleared at the start of every initialisation and whenever a builder
  // writes a table of the list behind its back (create_table_fabc_xray with
  // f', f'').
  bool sf_initialized = false;
  sf_tables_record sf_tables_built;

  // Species arrays of the last successful create_table_fabc_xray (read by
  // the structure factor of an arbitrary reflection). p_a[j] is the 1-based
  // species of atom j; ff_a[s], ff_b[s] the four a and b coefficients of
  // species s+1.
  int32_t nspecies = 0;
  std::vector<int32_t> p_a;
  std::vector<std::array<float, 4>> ff_a;
  std::vector<std::array<float, 4>> ff_b;
  std::vector<float> ff_c;
  std::vector<float> ff_z;
};

// ---------------------------------------------------------------------------
// Radiation modes
// ---------------------------------------------------------------------------

// The 3-character code of a mode text: "XRA" when absent, otherwise the text
// moved left past its blanks, cut or blank-padded to 3 and upper-cased. Every
// operation of the module reads its mode through this one rule.
std::string sfac_mode_code(std::optional<std::string_view> mode);
// "XRA", "ELE", "NUC" and "NEU" are the known codes.
bool sfac_mode_known(std::string_view code);
// Codes summed with the neutron lengths ("NUC", "NEU").
bool sfac_mode_nuclear(std::string_view code);

// ---------------------------------------------------------------------------
// Tables of a reflection list
// ---------------------------------------------------------------------------

// Clears the error pair and sf_initialized, sizes and zero-fills every table,
// runs set_fixed_tables and sets sf_initialized on success. An unknown mode
// fails ("Unknown radiation mode ..."); so does a failing builder.
void init_structure_factors(structure_factor_tables& tables, const reflection_list_type& reflections,
                            const atom_list_type& atoms, const space_group_type& group,
                            std::optional<std::string_view> mode = std::nullopt,
                            std::optional<float> lambda = std::nullopt, std::optional<int32_t> unit = std::nullopt);

// hr, ht and, by mode, af0, afp, afpp with the symmetry factor folded in:
// 2 for a centre of symmetry at the origin, times num_lat when above 1. The
// tables must be sized for these lists (init_structure_factors does it).
void set_fixed_tables(structure_factor_tables& tables, const reflection_list_type& reflections,
                      const atom_list_type& atoms, const space_group_type& group,
                      std::optional<std::string_view> mode = std::nullopt, std::optional<float> lambda = std::nullopt,
                      std::optional<int32_t> unit = std::nullopt);

// hr(k, i) = h_i.R_k and ht(k, i) = h_i.t_k over the operators of the tables,
// and lattice_absent of every reflection.
void create_table_hr_ht(structure_factor_tables& tables, const reflection_list_type& reflections,
                        const space_group_type& group);
// th(j, i) = occ_j exp(-biso_j s_i^2), biso taken as 0 for an "aniso" atom,
// whose betas hold its whole displacement.
void calc_table_th(structure_factor_tables& tables, const reflection_list_type& reflections,
                   const atom_list_type& atoms);
// ajh, bjh: the cosine and sine sums of every atom over the operators, with
// the anisotropic factor of "aniso" atoms.
void calc_table_ab(structure_factor_tables& tables, const reflection_list_type& reflections,
                   const atom_list_type& atoms, const space_group_type& group);

// Number of operators the tables hold for a group: the reduced ones, twice
// as many for a centre of symmetry off the origin (flag 0).
int32_t sfac_operator_count(const space_group_type& group);

// ---------------------------------------------------------------------------
// Scattering-factor builders
// ---------------------------------------------------------------------------

// afp[j] = coherent neutron scattering length of atom j (1e-12 cm), with a
// report of the species on the unit.
void create_table_afp_neutnuc(structure_factor_tables& tables, const atom_list_type& atoms,
                              std::optional<int32_t> unit = std::nullopt);

// af0 = f0(s) + f', and with a wavelength afp = f', afpp = f''.
void create_table_af0_xray(structure_factor_tables& tables, const reflection_list_type& reflections,
                           const atom_list_type& atoms, std::optional<float> lambda = std::nullopt,
                           std::optional<int32_t> unit = std::nullopt);

// Species arrays nspecies, p_a, ff_a .. ff_z of an atom list. electrons
// selects the electron variant (no dispersion terms, atomic numbers in the
// report); the X-ray variant with a wavelength also writes afp and afpp.
void create_table_fabc_xray(structure_factor_tables& tables, const atom_list_type& atoms,
                            std::optional<float> lambda = std::nullopt, bool electrons = false,
                            std::optional<int32_t> unit = std::nullopt);

// af0 = 0.023934 (z - f0(s) - f') / s^2 (Mott-Bethe, angstroms).
void create_table_af0_electrons(structure_factor_tables& tables, const reflection_list_type& reflections,
                                const atom_list_type& atoms, std::optional<int32_t> unit = std::nullopt);

// ---------------------------------------------------------------------------
// Structure factors of a reflection list
// ---------------------------------------------------------------------------

// Makes the tables current (initialising when they are not built, or were
// built for another list, atom species, group, mode or wavelength),
// recomputes th, ajh, bjh and writes f_calc, phase, f_real, f_imag of every
// reflection. Clears the error pair on entry; on a failure every reflection
// gets zeros and err_sfac says why.
void structure_factors(structure_factor_tables& tables, const atom_list_type& atoms, const space_group_type& group,
                       reflection_list_type& reflections, std::optional<std::string_view> mode = std::nullopt,
                       std::optional<float> lambda = std::nullopt);

// The same values for a list evaluated once, with its report on the unit:
// init_structure_factors and the sums of structure_factors run over blocks
// of a few thousand reflections in turn, so that the tables hold one block
// (they stay in cache and take no fresh pages after the first) where those
// of the whole list would take several times its memory (20 atoms over 1.7
// million reflections, 400 MB), and the rows of th, ajh and bjh are summed
// as they are formed without being stored. Afterwards the tables hold the
// last block's record and fixed tables, marked not initialised (no later
// evaluation takes them up); on a failure every reflection gets zeros and
// err_sfac says why.
void structure_factors_in_blocks(structure_factor_tables& tables, const atom_list_type& atoms,
                                 const space_group_type& group, reflection_list_type& reflections,
                                 std::optional<std::string_view> mode = std::nullopt,
                                 std::optional<float> lambda = std::nullopt,
                                 std::optional<int32_t> unit = std::nullopt);

// The sums over n atoms: sum_ab with af0 and afpp (X-rays, electrons),
// sum_ab_neutnuc with afp.
void sum_ab(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
            int32_t centre_flag);
void sum_ab_neutnuc(const structure_factor_tables& tables, reflection_list_type& reflections, int32_t natoms,
                    int32_t centre_flag);

// Recomputes the rows of the listed atoms (1-based positions): code "CO"
// (default) their phase sums, "TH" their temperature factors; then sums
// again. Fails without changing a table when an index is out of range, the
// mode is unknown or the tables do not fit the lists.
void modify_sf(structure_factor_tables& tables, reflection_list_type& reflections, const atom_list_type& atoms,
               const space_group_type& group, std::span<const int32_t> indices, int32_t count,
               std::optional<std::string_view> code = std::nullopt,
               std::optional<std::string_view> mode = std::nullopt);

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

// The list with its structure factors, appended to the open unit. The title
// names the radiation of the mode code; without a mode it opens the output
// directly, with no empty lines before it.
void write_structure_factors_crys(int32_t unit, const reflection_list_type& reflections,
                                  std::optional<std::string_view> mode = std::nullopt);
// The same listing of the first nref of the records, written behind the
// caller (write_records_behind): the records are held, and read, until the
// unit has them all. On standard output, written before the call returns.
void write_structure_factors_behind(int32_t unit, std::shared_ptr<const std::vector<reflection_type>> records,
                                    int32_t nref, std::optional<std::string_view> mode = std::nullopt);

// ---------------------------------------------------------------------------
// Scattering species
// ---------------------------------------------------------------------------

// The chemically different species of an atom list with what the formulas
// need of each. Texts are held blank-padded to 6 characters.
struct scattering_species_type {
  int32_t species_count = 0;
  int32_t magnetic_species_count = 0;
  std::vector<std::string> symbol;           // 6
  std::vector<std::string> magnetic_symbol;  // 6
  std::vector<float> b_real;                 // 1e-12 cm
  std::vector<float> b_imag;
  std::vector<float> d_fp;
  std::vector<float> d_fpp;
  std::vector<xray_form_type> xray_coeff;
  std::vector<magnetic_form_type> magnetic_coeff;
};

// Optional arguments of set_form_factors.
struct set_form_factors_options {
  std::optional<float> lambda;
  std::optional<int32_t> unit;
  const scattering_species_type* additional = nullptr;
  bool magnetic = false;
};

void allocate_scattering_species(int32_t n, scattering_species_type& species);

// Fills species from the tables, writes each atom's chem_symbol (normal
// form), z and species_index[0] (with the magnetic switch species_index[1],
// the magnetic species). ok false and message set on failure (a missing
// Fermi length or X-ray row); message is not touched on success. Does not
// touch err_sfac. The magnetic form-factor tables stay loaded afterwards.
void set_form_factors(atom_list_type& atoms, scattering_species_type& species, bool& ok, std::string& message,
                      const set_form_factors_options& options = {});

// User-supplied values per species name from keyword lines: "B_name" with
// the real and imaginary Fermi length, "DELT_name" with f' and f'',
// "XCOEFF_name" with a1..a4, b1..b4, c (keywords in any case, at the start
// of the line after its blanks; the name is cut to 4 and keeps its case).
// One entry per keyword line, at most 20; values a line does not give are 0.
// The result is meant as the additional record of set_form_factors. ok false
// with message on a line whose numbers cannot be read or on too many lines;
// additional then holds no entry. message is blank on success.
void additional_scattering_factors(const file_list_type& lines, scattering_species_type& additional, bool& ok,
                                   std::string& message);

// ---------------------------------------------------------------------------
// One structure factor at a time
// ---------------------------------------------------------------------------
// sf2 is |F|^2, or with a mode text beginning with "P" (either case) the
// Friedel mean (|F(h)|^2 + |F(-h)|^2) / 2. derivatives: the caller's array;
// the derivative of sf2 by each atom parameter with a refinement code c
// (1-based) is added to element c, with the sign of the parameter's
// multiplier; codes 0 and codes beyond the array add nothing. Parameters, in
// order: x, biso, occ, and the six betas of u (11, 22, 33, 12, 13, 23).
// Reflections that the lattice centring extinguishes give F = 0.

// a1 exp(-b1 s^2) + ... + a4 exp(-b4 s^2) + c at s = sin(theta)/lambda.
float fj(float s, const std::array<float, 4>& a, const std::array<float, 4>& b, float c);

// init_structure_factors, then the temperature factors th of every atom and
// reflection; after a failure th is not filled.
void init_calc_strfactors(structure_factor_tables& tables, const reflection_list_type& reflections,
                          const atom_list_type& atoms, const space_group_type& group,
                          std::optional<std::string_view> mode = std::nullopt,
                          std::optional<float> lambda = std::nullopt, std::optional<int32_t> unit = std::nullopt);

// Reflection nn (from 1) of the list prepared by init_calc_strfactors, sn its
// (sin(theta)/lambda)^2. A radiation beginning with "N" (upper case only)
// takes the neutron lengths, any other the tables' af0. Occupancies and biso
// are read through th only. Tables that do not fit nn, the atoms or the group
// set err_sfac and give sf2 = 0, F = 0.
void calc_strfactor(const structure_factor_tables& tables, std::string_view mode, std::string_view radiation,
                    int32_t nn, float sn, const atom_list_type& atoms, const space_group_type& group, float& sf2,
                    std::optional<std::span<float>> derivatives = std::nullopt, std::complex<float>* F = nullptr);

// Neutron, X-ray and electron structure factors of the scattering vector h
// (real indices) at sn = (sin(theta)/lambda)^2, from the species record that
// set_form_factors built for these atoms. The electron value is the Fourier
// sum of Z - f0 alone. An atom whose species_index lies outside the record
// sets err_sfac and gives three zeros.
void calc_general_strfactor(const vec3f& h, float sn, const atom_list_type& atoms, const space_group_type& group,
                            const scattering_species_type& species, std::complex<float>& Fn,
                            std::complex<float>& Fx, std::complex<float>& Fe);

// Prepares calc_hkl_strfactor for an atom list: afp and afpp sized for the
// atoms and zeroed, then "XRA" (the default; with a wavelength also f', f'')
// and "ELE" build the species coefficient tables, "NUC" the neutron
// lengths, any other code nothing. The tables of a reflection list are no
// longer valid afterwards. sf_initialized is set on success.
void init_calc_hkl_strfactors(structure_factor_tables& tables, const atom_list_type& atoms,
                              std::optional<std::string_view> mode = std::nullopt,
                              std::optional<float> lambda = std::nullopt, std::optional<int32_t> unit = std::nullopt);

// Any reflection h at sn = (sin(theta)/lambda)^2, its scattering factors
// evaluated on the spot: radiation "N" neutron lengths, "X" X-ray form
// factors plus f', "E" electron factors by Mott-Bethe (0 at sn = 0); f''
// always. h is used as passed (no reduction, no absence test). Another
// radiation letter, or tables not prepared for these atoms, set err_sfac
// and give sf2 = 0, F = 0.
void calc_hkl_strfactor(const structure_factor_tables& tables, std::string_view mode, std::string_view radiation,
                        const vec3i& h, float sn, const atom_list_type& atoms, const space_group_type& group,
                        float& sf2, std::optional<std::span<float>> derivatives = std::nullopt,
                        std::complex<float>* F = nullptr);

}  // namespace vorx

#endif
