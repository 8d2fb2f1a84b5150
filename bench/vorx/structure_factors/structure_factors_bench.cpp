// Structure factors of a full-size list: 100 atoms in general positions of
// P 21/c over 40,000 reflections, as every job evaluates its generated list.
// The tables are built once (init_structure_factors, as the job does), then
// each evaluation recomputes the temperature-factor and phase-sum tables and
// sums; the anisotropic case adds one exponential per operator.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_limit.hpp"
#include "bench/fresh_process.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/structure_factors/structure_factors.hpp"

namespace {

using namespace vorx;

constexpr int num_atoms = 100;
constexpr int num_reflections = 40000;

struct structure {
  space_group_type g;
  atom_list_type atoms;
  reflection_list_type list;
};

structure make(bool aniso) {
  structure st;
  set_spacegroup("P 1 21/c 1", st.g);
  cell_type cl;
  set_crystal_cell({{10.2f, 12.7f, 15.1f}}, {{90.0f, 104.3f, 90.0f}}, cl);
  const char* const elements[] = {"C", "O", "N", "Fe", "H"};
  st.atoms.natoms = num_atoms;
  st.atoms.atoms.resize(num_atoms);
  for (int j = 0; j < num_atoms; ++j) {
    atom_type& a = st.atoms.atoms[static_cast<std::size_t>(j)];
    a.chem_symbol = a.scatt_symbol = elements[j % 5];
    // Positions spread by an irrational step so no two atoms coincide.
    for (int c = 0; c < 3; ++c) a.x[c] = static_cast<float>(std::fmod(0.1 + (j + 1) * (0.618034 + 0.1 * c), 1.0));
    a.occ = 1.0f;
    a.biso = 0.5f + 0.01f * static_cast<float>(j);
    if (aniso && j % 2 == 0) {
      a.thermal_type = "aniso";
      a.u = {0.004f, 0.003f, 0.002f, 0.0002f, -0.0001f, 0.0003f};
    }
  }
  const int n = 17;  // (2n+1)^3 - 1 = 42874 candidates; the first 40,000 kept
  st.list.ref.reserve(num_reflections);
  for (int h = -n; h <= n && static_cast<int>(st.list.ref.size()) < num_reflections; ++h)
    for (int k = -n; k <= n && static_cast<int>(st.list.ref.size()) < num_reflections; ++k)
      for (int l = -n; l <= n && static_cast<int>(st.list.ref.size()) < num_reflections; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        reflection_type r;
        r.h = {{h, k, l}};
        r.s = hs_i(r.h, cl);
        st.list.ref.push_back(r);
      }
  st.list.nref = static_cast<int32_t>(st.list.ref.size());
  return st;
}

// The limits. An evaluation's result is its tables: th and ajh, one 4-byte
// real for each atom and reflection, kept for later calls (bjh too where the
// group has no centre; P 21/c has one, and an evaluation leaves bjh
// untouched), and each reflection's results (|F|, its phase, A and B),
// written where the list keeps them, in its records; the sums of an X-ray
// list read af0, as large as a table. The least the result needs on this
// machine (x_limit, the bound) is therefore as many cosines and
// exponentials as those tables hold terms, each from its own reduction and
// polynomial (bench/limits/, compiled for this machine), in single
// precision (the tables' entries are 4-byte reals, and a term good to an
// ulp or two of float is as good as any), with each table's entries stored
// where the table keeps them, past the cache, af0 read where the sums read
// it, and the results stored into records of the list's size and layout as
// the rows of th are formed: a loop for each table, eight or sixteen lanes
// to a vector (whichever build the machine runs quicker), whose stores and
// reads overlap its arithmetic as far as the machine lets them. It does
// not pay for forming each phase from the indices and coordinates, the
// anisotropic factors' quadratic forms or the sums. Beside it, the same
// terms with their results left in the cache (terms_x_limit: the
// arithmetic alone), and in double precision, good to the double's last
// place (x_limit_double).

// What an evaluation's tables hold: `entries` of atom and reflection, the
// cosine table's each the sum of `per_entry` terms, the first
// `aniso_entries` of them with an exponential for each term; and the
// `records` whose results the sums write (one row of entries each).
struct table_work {
  std::size_t entries = 0, per_entry = 0, records = 0;
  bool temperature = false, cosines = false, reads_af0 = false;
  std::size_t aniso_entries = 0;
  std::size_t cosine_terms() const { return cosines ? entries * per_entry : 0; }
  std::size_t exponential_terms() const { return (temperature ? entries : 0) + aniso_entries * per_entry; }
};

// The arguments of the limits' terms: phases over a few hundred turns,
// exponents from 0 to -5, repeating over `period` entries that stay in
// the cache.
constexpr std::size_t period = 1 << 13;
template <class T>
T phase_argument(std::size_t i) {
  return T(0.37) * T(i % 977);
}
template <class T>
T exponent_argument(std::size_t i) {
  return T(-0.001) * T(i % 5000);
}

// The arithmetic alone: the terms' cosines and exponentials in T, over
// buffers that stay in the cache.
template <class T>
struct vector_limit {
  std::size_t cosines, exponentials;
  std::vector<T> in = std::vector<T>(period), ein = std::vector<T>(period), out = std::vector<T>(period);
  explicit vector_limit(const table_work& w) : cosines(w.cosine_terms()), exponentials(w.exponential_terms()) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = phase_argument<T>(i);
      ein[i] = exponent_argument<T>(i);
    }
  }
  void operator()() {
    using pass = void (*)(const T*, T*, std::size_t);
    for (std::size_t done = 0; done < cosines; done += in.size())
      static_cast<pass>(bench_limit::cos_pass)(in.data(), out.data(), in.size());
    for (std::size_t done = 0; done < exponentials; done += in.size())
      static_cast<pass>(bench_limit::exp_pass)(ein.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
};

// The bound: the same terms, each table's entries stored in a table of its
// size (whole pages, as the evaluation's own are where the system has
// them) and af0's read from one. The terms' arguments repeat over fewer
// entries than vector_limit's, so that those of all the operators of an
// entry stay in the first cache together.
struct table_limit {
  static constexpr std::size_t period = 1 << 11;
  table_work w;
  std::vector<float> phases, exponents;
  bench_limit::whole_pages th, ajh, af0, list;
  bench_limit::result_records results;
  explicit table_limit(const table_work& work)
      : w(work),
        phases(w.per_entry * period),
        exponents(w.per_entry * period),
        th(w.temperature ? w.entries * sizeof(float) : 0),
        ajh(w.cosines ? w.entries * sizeof(float) : 0),
        af0(w.reads_af0 ? w.entries * sizeof(float) : 0),
        list(w.records * sizeof(reflection_type)) {
    for (std::size_t i = 0; i < phases.size(); ++i) {
      phases[i] = phase_argument<float>(i);
      exponents[i] = exponent_argument<float>(i);
    }
    static_assert(sizeof(reflection_type) % sizeof(float) == 0);
    results = {list.as<float>(), sizeof(reflection_type) / sizeof(float), w.records ? w.entries / w.records : 0,
               w.records,
               {offsetof(reflection_type, f_calc) / sizeof(float), offsetof(reflection_type, phase) / sizeof(float),
                offsetof(reflection_type, f_real) / sizeof(float), offsetof(reflection_type, f_imag) / sizeof(float)}};
  }
  void operator()() {
    if (w.temperature)
      bench_limit::exp_stream_pass(exponents.data(), period, w.reads_af0 ? af0.as<float>() : nullptr, th.as<float>(),
                                   w.entries, w.records ? &results : nullptr);
    if (w.cosines) {
      float* out = ajh.as<float>();
      if (w.aniso_entries > 0)
        bench_limit::cos_sum_stream_pass(phases.data(), exponents.data(), w.per_entry, period, out, w.aniso_entries);
      if (w.entries > w.aniso_entries)
        bench_limit::cos_sum_stream_pass(phases.data(), nullptr, w.per_entry, period, out + w.aniso_entries,
                                         w.entries - w.aniso_entries);
    }
    benchmark::ClobberMemory();
  }
};

// A kernel's loop with the bound run after each of its runs, the two
// paired (bench_limit::paired: counters limit_ms, x_limit, x_limit_best),
// and the arithmetic alone after that (terms_limit_ms, terms_x_limit,
// terms_x_limit_best); and, once after the loop, the double loop as its
// best of seven (limit_double_ms, x_limit_double against the kernel's
// median).
template <class Kernel>
void timed_against_limits(benchmark::State& state, const table_work& w, Kernel&& kernel) {
  table_limit bound(w);
  vector_limit<float> terms(w);
  bench_limit::paired pairs, arithmetic;
  for (auto _ : state) {
    pairs.kernel(kernel);
    state.PauseTiming();
    pairs.limit(bound);
    arithmetic.kernels.push_back(pairs.kernels.back());
    arithmetic.limit(terms);
    state.ResumeTiming();
  }
  pairs.report(state);
  arithmetic.report(state, "terms_");
  vector_limit<double> d(w);
  const double double_seconds = bench_limit::best_seconds(d);
  state.counters["limit_double_ms"] = double_seconds * 1e3;
  state.counters["x_limit_double"] = pairs.kernel_median() / double_seconds;
}

// th and ajh of the whole list, each ajh entry a sum over the reduced
// operators.
table_work whole_tables(const structure& st) {
  table_work w;
  w.entries = std::size_t{num_atoms} * num_reflections;
  w.per_entry = static_cast<std::size_t>(sfac_operator_count(st.g));
  w.temperature = w.cosines = true;
  return w;
}

long process_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The first build of a process, before any table exists (what a job's
// first reflection list costs), the first evaluation, then a second build
// and evaluation of the same list, in wall time; and the least the first
// build needs on this machine: as many fresh bytes as it writes (the
// operators' indices and phases and the absences of every reflection; the
// tables the evaluation fills come zeroed from the system untouched),
// allocated after the tables and zero-filled, in the same process. Each in a
// new process of this binary (fresh_process.hpp), the median of seven.
int first_build_child() {
  structure_factor_tables tables;
  structure st = make(false);
  const long f0 = process_faults();
  double t0 = bench_limit::now(true);
  init_structure_factors(tables, st.list, st.atoms, st.g, "NUC");
  const double build = bench_limit::now(true) - t0;
  const long f1 = process_faults();
  t0 = bench_limit::now(true);
  structure_factors(tables, st.atoms, st.g, st.list, "NUC");
  const double evaluation = bench_limit::now(true) - t0;
  t0 = bench_limit::now(true);
  init_structure_factors(tables, st.list, st.atoms, st.g, "NUC");
  const double second = bench_limit::now(true) - t0;
  t0 = bench_limit::now(true);
  structure_factors(tables, st.atoms, st.g, st.list, "NUC");
  const double second_evaluation = bench_limit::now(true) - t0;
  t0 = bench_limit::now(true);
  const std::size_t written = tables.hr.size() * sizeof(tables.hr[0]) + tables.ht.size() * sizeof(tables.ht[0]) +
                              tables.lattice_absent.size();
  std::vector<unsigned char> fresh(written);
  benchmark::DoNotOptimize(fresh.data());
  const double limit = bench_limit::now(true) - t0;
  fresh_process::print_figures({1e3 * build, 1e3 * second, 1e3 * evaluation, 1e3 * second_evaluation,
                                static_cast<double>(f1 - f0), 1e3 * limit});
  return 0;
}

void BM_FirstInitTables(benchmark::State& state) {
  std::vector<double> f;
  for (auto _ : state) {
    if (!fresh_process::median_of("first_build", 7, f) || f.size() != 6) {
      state.SkipWithError("the child process gave no figures");
      return;
    }
    state.SetIterationTime(f[0] / 1e3);
  }
  state.counters["second_build_ms"] = f[1];
  state.counters["x_second_build"] = f[0] / f[1];
  state.counters["first_evaluation_ms"] = f[2];
  state.counters["second_evaluation_ms"] = f[3];
  state.counters["build_faults"] = f[4];
  state.counters["limit_ms"] = f[5];
  state.counters["x_limit"] = f[0] / f[5];
}

void BM_InitTables(benchmark::State& state, const char* mode) {
  structure_factor_tables tables;
  structure st = make(false);
  for (auto _ : state) {
    init_structure_factors(tables, st.list, st.atoms, st.g, mode);
    benchmark::DoNotOptimize(tables.afp.data());
  }
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

void BM_StructureFactors(benchmark::State& state, const char* mode, bool aniso) {
  structure_factor_tables tables;
  structure st = make(aniso);
  init_structure_factors(tables, st.list, st.atoms, st.g, mode);
  // Half the atoms of the anisotropic case take an exponential per operator.
  table_work w = whole_tables(st);
  w.reads_af0 = std::string(mode) == "XRA";
  w.aniso_entries = aniso ? w.entries / 2 : 0;
  w.records = num_reflections;
  timed_against_limits(state, w,
                       [&] {
                         structure_factors(tables, st.atoms, st.g, st.list, mode);
                         benchmark::DoNotOptimize(st.list.ref.data());
                       });
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

// The two tables an evaluation recomputes, apart.
void BM_TemperatureTable(benchmark::State& state) {
  structure_factor_tables tables;
  structure st = make(false);
  init_structure_factors(tables, st.list, st.atoms, st.g, "NUC");
  table_work w = whole_tables(st);
  w.cosines = false;
  timed_against_limits(state, w, [&] {
    calc_table_th(tables, st.list, st.atoms);
    benchmark::DoNotOptimize(tables.th.data());
  });
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

void BM_PhaseTable(benchmark::State& state) {
  structure_factor_tables tables;
  structure st = make(false);
  init_structure_factors(tables, st.list, st.atoms, st.g, "NUC");
  table_work w = whole_tables(st);
  w.temperature = false;
  timed_against_limits(state, w, [&] {
    calc_table_ab(tables, st.list, st.atoms, st.g);
    benchmark::DoNotOptimize(tables.ajh.data());
  });
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

// One structure factor at a time over the whole list, as a refinement asks
// for them: from the prepared tables, and evaluated on the spot; with
// derivatives, every parameter of every atom refined.
void code_everything(atom_list_type& atoms) {
  int code = 1;
  for (atom_type& a : atoms.atoms) {
    for (int k = 0; k < 3; ++k) a.x_code[k] = code++;
    a.biso_code = code++;
    a.occ_code = code++;
    for (auto& c : a.u_code) c = code++;
  }
}

void BM_ListedReflections(benchmark::State& state, bool derivatives) {
  structure_factor_tables tables;
  structure st = make(true);
  code_everything(st.atoms);
  init_calc_strfactors(tables, st.list, st.atoms, st.g, "XRA", 1.54059f);
  std::vector<float> d(static_cast<std::size_t>(11 * num_atoms));
  for (auto _ : state) {
    float total = 0;
    for (int n = 1; n <= num_reflections; ++n) {
      const float s = st.list.ref[static_cast<std::size_t>(n - 1)].s;
      float sf2 = 0;
      if (derivatives)
        calc_strfactor(tables, "S", "X", n, s * s, st.atoms, st.g, sf2, std::span<float>(d));
      else
        calc_strfactor(tables, "S", "X", n, s * s, st.atoms, st.g, sf2);
      total += sf2;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

void BM_ArbitraryReflections(benchmark::State& state) {
  structure_factor_tables tables;
  structure st = make(true);
  init_calc_hkl_strfactors(tables, st.atoms, "XRA", 1.54059f);
  for (auto _ : state) {
    float total = 0;
    for (const reflection_type& r : st.list.ref) {
      float sf2 = 0;
      calc_hkl_strfactor(tables, "S", "X", r.h, r.s * r.s, st.atoms, st.g, sf2);
      total += sf2;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* what = std::getenv(fresh_process::variable)) return std::string(what) == "first_build" ? first_build_child() : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

BENCHMARK(BM_FirstInitTables)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListedReflections, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListedReflections, derivatives, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArbitraryReflections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemperatureTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseTable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InitTables, nuc, "NUC")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InitTables, xra, "XRA")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructureFactors, nuc, "NUC", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructureFactors, xra, "XRA", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StructureFactors, nuc_aniso, "NUC", true)->Unit(benchmark::kMillisecond);

// Figures of 2026-12-19, last (RelWithDebInfo, the same VM, pinned with
// taskset -c 14; medians of 5 repetitions, the build before and this one
// run in turn, four pairs; CPU times). x_limit is now held against the
// bound that pays for the tables the evaluation leaves (its terms with th
// and ajh stored past the cache, af0 read for X-rays), terms_x_limit
// against the arithmetic alone (the bound before):
//                                 before       now          x_limit              terms_x_limit
//                                                           before    now        before    now
//   BM_StructureFactors/nuc       5.1-5.8 ms   4.7-5.1 ms   1.75-1.80 1.57-1.64  1.87-1.93 1.68-1.72
//   BM_StructureFactors/xra       6.6-7.3 ms   5.8-6.1 ms   2.01-2.09 1.79-1.88  2.30-2.45 1.82-2.11
//   BM_StructureFactors/nuc_aniso 8.9-9.6 ms   8.1-9.1 ms   2.44-2.50 2.27-2.35  2.52-2.63 2.21-2.44
// Each row's operators and products of the tables are now made ready while
// the row before is formed: a row's blocks had waited on the pointers, the
// coefficients and the translations' factors its own setup had just
// stored (run twice, the setup cost 0.7 ms of nuc's 5.5; run once for the
// whole list, as an experiment with wrong results, nuc took 4.0), and a
// prefetch of hr and the records 16 rows ahead changed nothing. A row
// formed from the tables' products takes of its operators only the
// products of the indices the anisotropic factors need; the test that
// those factors stay within the normal exponentials is summed in single
// precision with the same room. The outputs are the same bits as before
// (th, ajh, bjh, f_calc, phase, A, B over five groups, both radiations,
// with and without anisotropic atoms, after modify_sf and a second list).
// Earlier the same day, in a slower state of the machine (nuc 8.6-11 ms),
// the same build before gave x_limit nuc 2.19-2.30, xra 2.29-2.36,
// nuc_aniso 3.05-3.08 over five runs: the ratios move with the machine's
// state too. The bound's stores cost its loop little (it runs within a few
// per cent of the arithmetic alone). What is left over the bound in
// nuc_aniso: two exponentials of the anisotropic factors for each of its
// atoms and row (some 3.5 ms of 19 in the slow state; the bound pays one
// per term as well), those atoms' products of the tables taken for each
// operator (not shared by the operators as the isotropic atoms' are), the
// sums put back in the atoms' order, and the setup's own instructions
// (some 60 cycles a row). Tried and left: the sums put back in order one
// row later (no change); the setup's coefficients summed in a local array
// (no change).
//
// Figures of 2026-12-19, later (RelWithDebInfo, the same VM, pinned with
// taskset -c 14, other helpers' work on other cores at a load of 1 to 5;
// medians of 5 repetitions, the build before and this one run in turn,
// seven pairs of all five; CPU times, each x_limit against the limit timed
// in the same run):
//                                 before       now          x_limit              x_limit_double
//                                                           before    now        before    now
//   BM_StructureFactors/nuc       6.1-8.1 ms   5.3-7.5 ms   2.14-2.39 1.70-2.18  0.72-0.78 0.62-0.75
//   BM_StructureFactors/xra       7.1-11.1 ms  6.5-9.2 ms   2.56-2.97 1.52-2.35  0.85-0.98 0.74-0.85
//   BM_StructureFactors/nuc_aniso 9.4-12.8 ms  8.8-10.5 ms  2.70-2.96 2.44-2.63  0.86-1.09 0.83-0.88
//   BM_TemperatureTable           1.4-2.0 ms   1.2-2.1 ms   1.87-2.38 1.86-2.34  0.56-0.74 0.55-0.69
//   BM_PhaseTable                 4.4-7.1 ms   3.0-3.8 ms   2.05-2.45 1.40-1.53  0.71-0.89 0.51-0.54
// (medians of the seven: nuc 2.22 before, 1.90 now; xra 2.59, 2.26;
// nuc_aniso 2.74, 2.55; the temperature table, the same code, 1.94, 1.89;
// the phase table 2.10, 1.51; seven earlier pairs with a build on four other
// cores: 2.71 and 2.14, 3.10 and 2.57, 3.15 and 3.15, 2.47 and 2.37, 2.44
// and 1.75). The kernel now evaluates far fewer cosines than the limit's
// terms: none for the rows whose indices stay within max_turn_index (all of
// this list), where each term of ajh and bjh is a product of per-atom tables
// of exp(2 pi i n x) (formed in double once an evaluation, kept as floats,
// index-major) and the translation's factor exp(2 pi i h.t), and one
// product of the tables serves all the operators whose rotated indices
// differ only in sign (both of P 21/c: 8 operations for its two terms of a
// block of sixteen atoms, against some 56 for two phases and cosines). The
// limit stays as many cosines as there are terms. The entries are no longer
// the phase-and-cosine bits: within 24 + nops half-ulps of 1 a term of a
// direct sum in double (the worst seen 0.11 of that), closer than the
// single-precision phase, whose rounding grows with the indices. The goal
// of 2 is reached for the phase table and nuc, not for xra (the sums read
// af0, 16 MB an evaluation) nor nuc_aniso: its anisotropic atoms still take
// an exponential a term (as the limit does), for whole blocks of sixteen,
// and their terms one product an operator. Tried and left out: the products
// without the shared one (phase table 2.0-2.1), the temperature table
// written a line of 64 bytes at a time from the vector that forms it, without
// the row held in the cache (2.8-4.3: slower, the cause not found).
//
// Figures of 2026-12-19 (RelWithDebInfo, AMD EPYC Zen 4 in a KVM VM, AVX2,
// FMA and AVX-512, pinned with taskset -c 14, other helpers' builds and
// benchmarks on other cores; medians of 5 repetitions, the build before and
// this one run in turn, seven pairs of the whole file; CPU times, each
// x_limit against the limit timed in the same run, now the quicker of its
// 256- and 512-bit builds, 2.1-3.2 ms for the neutron list):
//                                 before       now          x_limit              x_limit_double
//                                                           before    now        before    now
//   BM_StructureFactors/nuc       15.2-20.7 ms 6.3-8.9 ms   4.61-5.43 2.29-3.03  1.50-1.78 0.75-1.01
//   BM_StructureFactors/xra       13.1-22.3 ms 7.9-10.7 ms  4.68-6.75 2.80-3.44  1.53-2.22 0.95-1.13
//   BM_StructureFactors/nuc_aniso 19.3-28.3 ms 10.7-14.7 ms 5.09-5.70 2.87-3.47  1.63-1.90 0.96-1.16
//   BM_TemperatureTable           2.3-4.5 ms   1.6-2.4 ms   3.16-6.34 2.14-2.68  0.88-1.84 0.60-0.81
//   BM_PhaseTable                 7.4-12.9 ms  4.8-7.7 ms   3.31-5.10 2.07-2.73  1.12-1.75 0.75-0.97
// (medians of the seven: nuc 4.89 before, 2.97 now; xra 6.13, 3.06; nuc_aniso
// 5.47, 3.10; the phase table 3.90, 2.50). The builds, the first build and the
// single reflections are unchanged within the noise (BM_InitTables/xra
// 10.9-16.7 ms before, 11.5-20.5 now; its loop over the atoms of a reflection,
// the same code, had come to straddle a 64-byte line and lost some 10 per
// cent, and is shorter now: 9.9-17.6 against 10.3-13.9 in five more pairs of
// it alone). The goal of 2 is not reached: the medians are 1.5 to 1.6 times
// it. What changed: a path of sixteen lanes (x86-64-v4) beside the eight-lane
// one, both built from one source (sf_lanes.inc), a short row's last eight
// atoms or fewer in a vector of eight (104 lanes for 100 atoms); the phase's
// product with 2 pi in single precision, a pair of floats rounded with its
// error bound either way, the row formed again with the product in double
// where the two roundings differ (the same bits; the four conversions between
// float and double for sixteen lanes took 8 cycles of the 30 a phase and
// cosine took); the products of the bracket formed once for the operators
// whose indices differ only in sign (half of them for P 21/c); the cosine's
// odd multiple of pi/2 from one rounding, the polynomials by Horner's rule and
// the negations inside the multiply-adds (the 512-bit multiply-adds, one a
// cycle, are the limit: 10 a cosine and 4.5 a phase, 28 operations of all
// kinds for the two, against 12 and 20 for the limit's cosine); the sums of
// each row in the kernel, one reflection behind the row being formed, written
// into its record with |F| and the phase (no second pass over the records; a
// zero B without atan2), in sixteen running sums, the same order on every path
// and in sum_ab; af0's rows asked for ahead; the rows' operators set up inside
// the kernel, the list's key hashed in four lanes. Tried and left out: the
// phases and their cosines in one loop (1.3 to 2 times slower here: one long
// chain of steps per block), the operators' loop unrolled for two operators,
// three blocks side by side instead of two (no gain), the lines of a row's
// tables streamed through the next row's work instead of at its end (slower),
// ordinary stores for them (the same). Measured apart, as the best of sixty
// evaluations in each of four processes against the best of their limits (the
// benchmark's mean time in this VM runs 15-40 per cent above the best, at
// times twice it): the phase table 2.04 (8 lanes: 2.77), the temperature table
// 1.72 (2.30), nuc 2.21 (2.56), xra 2.50 (3.20), nuc_aniso 2.75 (4.02); of
// nuc's 6 ms, 3.45 the phase rows (the limit's cosines 2.1), 0.9 th, 0.85 the
// 32 MB of stores of th and ajh, 0.5 the sums. Left over the bound: the phase,
// 12.5 of the 28 operations a cosine and its phase take for sixteen lanes; the
// stores of the tables; the per-row work (the operators, the sums and the
// reduction of each row, some 40 cycles a row); for nuc_aniso the anisotropic
// factors of whole blocks of sixteen (64 lanes for 50 atoms) and the atoms put
// back in order.
//
// Figures of 2026-12-18, last step (RelWithDebInfo, pinned with taskset -c
// 14, load 4 to 10 with builds on other cores; medians of 5 repetitions,
// the build before and this one run in turn, three pairs of all five and
// two more of nuc_aniso and the phase table; CPU times, each x_limit
// against the single-precision loop timed in the same run):
//                                 before        now           x_limit              x_limit_double
//                                                             before    now        before    now
//   BM_StructureFactors/nuc       31.3-36.1 ms  30.6-32.2 ms  2.03-2.17 1.98-2.05  0.68-0.73 0.66-0.68
//   BM_StructureFactors/xra       32.7-36.2 ms  32.4-33.0 ms  2.16-2.35 2.11-2.13  0.72-0.75 0.70-0.71
//   BM_StructureFactors/nuc_aniso 43.9-46.9 ms  43.4-49.9 ms  2.33-2.48 2.28-2.41  0.74-0.79 0.73-0.76
//   BM_TemperatureTable           6.5-6.7 ms    6.5-6.7 ms    1.82-1.87 1.84-1.85  0.49-0.50 0.49-0.50
//   BM_PhaseTable                 21.1-22.5 ms  20.5-21.1 ms  1.79-1.86 1.73-1.79  0.65-0.67 0.63-0.64
// (nuc_aniso's medians 44.1 before and 43.6 now, the phase table's 21.8 and
// 20.7). The anisotropic factors are now taken beside the cosines of their
// block instead of through a row of their own, and the blocks without them
// go through a loop with no test of their own: the phase table and nuc gain
// a few per cent, nuc now at 1.98-1.99 in the two quieter pairs, the rest
// within the noise; the goal of 2 is not met with room. Tried and left out:
// the sums read back from their lanes one atom at a time instead of by
// gathers (42.0 and 43.1 ms either way). A profile of nuc_aniso puts about
// a tenth of the kernel's samples on the read-back and an eighth on the
// phases' widening and narrowing.
//
// Figures of 2026-12-18, latest (RelWithDebInfo, pinned with taskset -c 14,
// the same VM at a load of 2 to 7; medians of 5 repetitions, the build
// before and this one run in turn twice, each x_limit against the
// single-precision loop timed in the same run):
//                                 before        now         x_limit              x_limit_double
//                                                           before    now        before    now
//   BM_StructureFactors/nuc       29-31 ms      30-32 ms    2.04-2.10 2.05-2.13  0.68-0.71 0.69-0.70
//   BM_StructureFactors/xra       34 ms         29-39 ms    2.16-2.28 2.21-2.41  0.72-0.74 0.74-0.78
//   BM_StructureFactors/nuc_aniso 40-47 ms      44 ms       2.43-2.48 2.32-2.44  0.78      0.74-0.76
//   BM_TemperatureTable           6.7-6.9 ms    6.4-6.5 ms  1.91-2.08 1.81       0.51-0.55 0.49
//   BM_PhaseTable                 20-22 ms      21-22 ms    1.79-1.84 1.81       0.64-0.68 0.65-0.66
// and, in four earlier pairs of runs against the steps before the last,
// nuc_aniso 2.48-2.60 before against 2.37-2.40. An evaluation without
// sines no longer writes bjh, which already holds zeros (16 of the 48 MB
// of stores); th is formed in the atoms' own order and the phase sums read
// back from their lanes eight at a time by gathers; the exponentials of th
// and of the anisotropic factors skip the test of each group's range where
// a bound for the row or the operator keeps them normal. The goal of 2 is
// not reached: within the noise of this machine (the bound itself moves by
// 15 per cent from run to run) only nuc_aniso and the temperature table
// gain. Left over the bound: the phases' products in double (not tried: a
// float-only form exact to the same bits, with its test of doubtful lanes,
// counts more operations than the conversions it would save), the phases
// (a fifth of the kernel's samples), the sums.
//
// Figures of 2026-12-18, later (RelWithDebInfo, one thread pinned with
// taskset -c 14, the same AMD EPYC VM of 15 cores with AVX2 and FMA, no
// AVX-512, shared with other helpers' builds and benchmarks at a load of 3.4
// to 5.6; medians of 5 repetitions, the build before and this one run in
// turn twice; x_limit is now the single-precision loop, the bound, and
// "before" is held against that loop timed beside it).
//                                 before        now         x_limit      x_limit_double
//                                                           before now   before  now
//   BM_StructureFactors/nuc       66-75 ms      26-31 ms    4.8-5.0 2.02-2.05  1.62-1.67 0.68-0.69
//   BM_StructureFactors/xra       72-74 ms      29-34 ms    5.5-5.7 2.19-2.20  1.84-1.91 0.73
//   BM_StructureFactors/nuc_aniso 96-98 ms      39-48 ms    5.8-6.0 2.42-2.65  1.86-1.90 0.77-0.85
//   BM_TemperatureTable           17 ms         5.8-7.0 ms  5.6-5.7 1.91-1.98  1.50-1.52 0.51-0.52
//   BM_PhaseTable                 46 ms         18-22 ms    4.2-4.5 1.78-1.84  1.55-1.61 0.64-0.66
// The tables no longer hold the correctly rounded float of each term: the
// cosines, sines and exponentials are taken in single precision, eight
// lanes with fused multiply-adds (within two ulps of float, three for a
// cosine without its sine), and the checks against the rounding
// boundaries and the second pass they called for are gone. The phase is
// still formed as the one-atom loop forms it, its product with 2 pi in
// double (some 3 ms of the neutron list's 26-31: a float product alone gave
// 24 ms beside 27.6). Each row of th, ajh and bjh is summed as soon as it
// is formed and streamed past the cache into the tables. The phases, the
// anisotropic factors and the cosines of a row go in separate loops (short
// chains of dependent steps, more of them in flight: 26 ms to 20 ms for the
// phase table). Tried and left: the whole row's operators in one flat loop
// of cosines (no gain), ordinary stores in place of the streaming ones (no
// gain beyond the noise). What is left over the bound: the phases' products
// in double, the sums, the stores of th, ajh and bjh (48 MB, some 4 ms of
// the neutron list), the anisotropic atoms put back in the atoms' order
// (some 3 ms of nuc_aniso) and their h beta h.
//
// Earlier figures of 2026-12-18 (RelWithDebInfo, one thread pinned with taskset -c
// 13, AMD EPYC VM of 15 cores with AVX2 and FMA, no AVX-512, 8 MB of L3,
// shared with another helper's runs at a load of 4.4 to 4.8; medians of 5
// repetitions, the build before and this one run in turn twice).
// x_limit_rounding was then the bound (a double loop good to 10^-13), "before" held against
// the bound timed beside it; the full double loop and the single-precision
// one are shown too.
//                                 before    now       x_limit_rounding  x_limit_double       x_limit
//                                                     before  now       before    now        now
//   BM_StructureFactors/nuc       82 ms     77-79 ms  1.95    1.83-1.84 1.77-1.78 1.65-1.68  5.0
//   BM_StructureFactors/xra       96 ms     86-88 ms  2.28    2.02-2.07 2.09      1.84-1.87  5.5-5.6
//   BM_StructureFactors/nuc_aniso 122-125   117-119   2.31    2.20-2.21 2.05-2.09 1.96-1.99  6.1-6.2
//   BM_TemperatureTable           21 ms     20 ms     1.89    1.74-1.77 1.57-1.58 1.47-1.49  5.5
//   BM_PhaseTable                 55 ms     51-52 ms  1.78    1.66-1.70 1.66-1.67 1.55-1.58  4.3
//   BM_InitTables/nuc             9.3-9.5   9.5-10.4 ms
//   BM_FirstInitTables            3.6 ms (x_limit 2.7 against 1.3 ms of fresh bytes, 333 faults)
// The limits for the neutron list: 42 ms (rounding), 46 ms (double), 15.5 ms
// (single). The sums now take a block of rows while it is in the cache and
// eight reflections at a time (xra gained most: its sums read af0 too); the
// fused exponential's polynomial was a rolled loop, and the two halves of
// every eight lanes now step side by side. Tried and left (no gain beyond
// the noise of some 5 %): Estrin's scheme for the polynomials, one
// half-period polynomial for the cosines without sines, bjh left unwritten
// where already zero, the rows' reordering deferred by a row. What is left
// is the kernels' own work over the bare loop: the narrowing of each phase
// to float and back, the check of every value against the rounding
// boundaries, the anisotropic factors' quadratic forms, and the stores of
// th, ajh and bjh (48 MB an evaluation), none of which the bound pays.
//
// Earlier figures (RelWithDebInfo, one thread, AMD EPYC VM of 8 cores with
// AVX-512, shared with seven other builds at a load of 10 to 25). x_limit is
// the time over the vector cosine (or exponential) of as many terms, timed
// in the same run; "before" is the scalar cosf/expf loop of the same tables
// in the same conditions.
//                                  now      before   limit    x_limit
//   BM_TemperatureTable           7.7 ms   22.7 ms   6.1 ms   1.3   4.0M exponentials
//   BM_PhaseTable                24.5 ms    143 ms  11.2 ms   2.4   8.0M cosines (no sines: centre at the origin)
//   BM_StructureFactors/nuc      36.9 ms    163 ms  11.4 ms   3.6
//   BM_StructureFactors/xra      38.1 ms    165 ms
//   BM_StructureFactors/nuc_aniso 62.9 ms   188 ms            half the atoms anisotropic
//   BM_InitTables/nuc             3-5 ms   5.9 ms
//   BM_FirstInitTables         200-350 ms            the first build of a process
// cctbx's direct sum on the same atoms and reflections (cctbx_direct_sum.py,
// same machine and hour): 535 ms, 14.5 times BM_StructureFactors/nuc.
// The first build of a process stays slow on this virtual machine, where
// the system hands out fresh pages at some 4 ms a megabyte: the 65 MB of
// zeroed tables are written on the spot. Later builds of a list of the same
// size keep the storage. One reflection at a time (unchanged):
//   BM_ListedReflections/plain        187 ms   from the tables, sines and cosines
//   BM_ListedReflections/derivatives  455 ms   1100 coded parameters
//   BM_ArbitraryReflections           271 ms   h.R and form factors on the spot
// Later figures (same machine and day): BM_FirstInitTables 847-1097 ms
// against BM_InitTables/nuc 3.5-5.3 ms. The cost is the machine's own: a
// plain std::vector<float> of 16 MB zero-filled in a fresh process took
// 288-437 ms, 0.4-0.9 ms once the storage was reused; advising huge pages
// (the tables from whole 2 MB pages) gave 17 ms in one run and 200-314 ms
// in others, as the system had huge pages to give, and prefaulting the
// block in one call (MADV_POPULATE_WRITE) nothing. Not zeroing th, ajh and
// bjh at the build would only move their first touch into the first
// evaluation.
// Then (same machine, load 30-33, the builds before and after linked side
// by side and run in turn, seven fresh processes each, BM_FirstInitTables,
// NUC, wall time):
//                                   first build          faults   later builds
//   before                          349-1434 ms, med 508  15956    2.6-10 ms
//                                   640-1033 ms, med 683           (second run)
//   whole pages for big tables       56-461 ms,  med 171   1829
//   and their ends filled at once    42-139 ms,  med 89    1829    2.6-8 ms
//                                    66-390 ms,  med 175           (second run)
// against a fresh 16 MB vector of small pages in the same processes,
// 68-452 ms (median 120-150): the first build of 48 MB costs about what that
// one plain table does, 4-6 times less than before, but still 20-50 times a
// later build. The neutron modes no longer keep af0 (16 MB of zeros nothing
// reads), so a neutron list takes th, ajh, bjh, hr and ht alone; a fresh
// table is reserved untouched, advised into 2 MB pages, and the small pages
// at its two ends (nearly 2 MB, where the block does not begin on a whole
// page) are filled in one call, as is all of hr and ht. The faults left are
// those small pages (counted as faults also when filled in one call) and
// hr, ht. The first evaluation then writes tables already in memory (29-87
// ms, as later ones). Where the system has no whole pages free the tables
// fall back to small ones, as before.
// Then (AVX2, load 13 to 21), each figure the median of seven fresh
// processes in one run: the first build 16.4-17.6 ms (1,830 faults), a
// second build 5.6-5.8 ms, x_second_build 2.9-3.0; the first evaluation
// 140-144 ms, the second 137 ms. 48 MB of th, ajh and bjh, which the build
// zero-filled, came from the system.
// Now (AVX2, load about 6, the build before beside this one in the same
// minutes): the tables are zeroed_table records taken from calloc, whose
// fresh pages are zero already, so the build touches only hr, ht and the
// absences: first build 2.6-3.0 ms (333 faults) against 22 ms before,
// second build 5.1-5.4 ms (it clears the kept storage), x_second_build
// 0.5-0.55 against 3.9. The pages of th, ajh and bjh are faulted in by the
// first evaluation, which takes 160-168 ms against 147-150 ms for later ones.

// Figures of 2026-12-19, evening (RelWithDebInfo, the same VM, pinned with
// taskset -c 5, nothing else running; medians of 5 repetitions, the build
// of the morning and this one run in turn, four pairs, then six runs of
// this one; CPU times). Both against the bound as it now is: it stores
// each reflection's four results into records of the list's size and
// layout as the rows of th are formed (an evaluation writes them into its
// list; the bound had left them out, some 5 % of it).
//                                 before       now          x_limit              terms_x_limit
//                                                           before    now        before    now
//   BM_StructureFactors/nuc       4.9-5.6 ms   4.0-5.4 ms   1.57-1.70 1.35-1.50  1.67-1.88 1.37-1.60
//   BM_StructureFactors/xra       5.8-6.4 ms   5.2-5.9 ms   1.59-1.79 1.59-1.69  2.03-2.17 1.59-2.25
//   BM_StructureFactors/nuc_aniso 8.3-9.6 ms   7.1-7.7 ms   2.16-2.36 1.63-1.93  2.39-2.59 1.70-2.01
//   BM_TemperatureTable           1.3-1.8 ms   1.2-1.4 ms   1.68-2.24 1.62-1.70  1.81-2.50 1.67-1.87
// What changed: the anisotropic atoms of a row whose operators' indices
// are the first's up to their signs take the shared product too (their
// terms operator by operator from Z = X E_c^rho, and the quadratic forms
// of every operator from the first's indices, even + rho odd), where each
// had taken its own complex products of the tables and its own quadratic
// form (a third of their multiply-adds); the exponential of sixteen lanes
// as 2^(n/16) from a table in one permutation, times a cubic over a
// sixteenth of the range (two multiply-adds fewer, for th and for the
// anisotropic factors); the coefficients of a shared product summed eight
// side by side (the setup's scalar arithmetic runs on the same units as
// the lanes); and the range of the rotated indices kept in registers (its
// loop had waited on a store at every step: some 0.3 ms). Run
// alone, the setups of a list's rows took 1.3 ms of nuc's 6.2 and the work
// outside the rows (the list's key, the tables of the axes) 0.6 ms, in a
// slower state. Earlier in the evening, in that slower state (nuc 6-8 ms),
// the build without the new exponential gave nuc_aniso 2.03-2.32 and nuc
// 1.55-1.89: the ratios move with the machine's state. Tried and left:
// the anisotropic blocks four at a time (no change); the sums put back in
// the atoms' order from whole blocks of lanes as they were stored (no
// change).
