// Structure factors of a full-size list: 100 atoms in general positions of
// P 21/c over 40,000 reflections, as every job evaluates its generated list.
// The tables are built once (init_structure_factors, as the job does), then
// each evaluation recomputes the temperature-factor and phase-sum tables and
// sums; the anisotropic case adds one exponential per operator. Each
// figure's label names the kernels that ran (the machine's own path), and
// BM_StructureFactorsPath runs the list in every path this processor has.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_limit.hpp"
#include "bench/fresh_process.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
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

// The limits. An evaluation's result is its tables, th and ajh, one 4-byte
// real for each atom and reflection, kept for later calls (bjh too where
// the group has no centre at the origin; P 21/c has one, and an evaluation
// leaves bjh as the build left it), and each reflection's |F|, phase, A and
// B, written into its record; the sums of an X-ray list read af0, a table as
// large. The least work that result needs (x_limit, the bound): an
// exponential for each entry of th (each atom has its own B and each
// reflection its own s, so that no two entries share one), from its own
// reduction and polynomial in single precision (the tables' precision),
// and every entry of the tables and every record's results stored where
// they are kept, past the cache, with af0 read where the sums read it: a
// loop for each table, built for this machine (bench/limits/), whose
// stores and reads overlap its arithmetic as far as the machine lets them.
// The phase sums are charged their stores alone: products of per-atom
// tables of exp(2 pi i n x) give them without a cosine or a phase, and the
// anisotropic factors nothing, for the same reason.
struct table_work {
  std::size_t entries = 0, records = 0;
  bool temperature = false, phases = false, reads_af0 = false;
};

struct table_limit {
  // The exponents repeat over this many entries, which stay in the cache.
  static constexpr std::size_t period = 1 << 11;
  table_work w;
  std::vector<float> exponents = std::vector<float>(period);
  bench_limit::whole_pages th, ajh, af0, list;
  bench_limit::result_records results;
  explicit table_limit(const table_work& work)
      : w(work),
        th(w.temperature ? w.entries * sizeof(float) : 0),
        ajh(w.phases ? w.entries * sizeof(float) : 0),
        af0(w.reads_af0 ? w.entries * sizeof(float) : 0),
        list(w.records * sizeof(reflection_type)) {
    for (std::size_t i = 0; i < period; ++i) exponents[i] = -0.001f * static_cast<float>(i % 5000);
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
    if (w.phases) bench_limit::fill_pass(ajh.as<float>(), w.entries, 0.5f);
    benchmark::ClobberMemory();
  }
};

// A kernel's loop with the bound run after each of its runs, the two
// paired (bench_limit::paired: counters limit_ms, x_limit, x_limit_best),
// and the kernels that ran as the label.
template <class Kernel>
void timed_against_limit(benchmark::State& state, const table_work& w, sf_kernel_path kernels, Kernel&& kernel) {
  table_limit bound(w);
  bench_limit::paired pairs;
  for (auto _ : state) {
    pairs.kernel(kernel);
    state.PauseTiming();
    pairs.limit(bound);
    state.ResumeTiming();
  }
  pairs.report(state);
  state.SetLabel(std::string(sf_kernel_name(kernels)));
}

// th and ajh of the whole list.
table_work whole_tables() {
  table_work w;
  w.entries = std::size_t{num_atoms} * num_reflections;
  w.temperature = w.phases = true;
  return w;
}

long process_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The first use of a process, before any table exists (what a job's first
// reflection list costs): the build and the first evaluation, each in wall
// time and the two whole; then a second build and evaluation of the same
// list; and the least the first build needs on this machine: as many fresh
// zero-filled pages as the tables it fills (the operators' indices and
// phases, the absences, th and ajh) obtain from the system, asked for in
// the same calls, in the same process after the rest. Each in a new process
// of this binary (fresh_process.hpp), the median of seven.
int first_use_child() {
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
  const long f2 = process_faults();
  t0 = bench_limit::now(true);
  init_structure_factors(tables, st.list, st.atoms, st.g, "NUC");
  const double second = bench_limit::now(true) - t0;
  t0 = bench_limit::now(true);
  structure_factors(tables, st.atoms, st.g, st.list, "NUC");
  const double second_evaluation = bench_limit::now(true) - t0;
  const std::size_t fresh = tables.hr.size() * sizeof(tables.hr[0]) + tables.ht.size() * sizeof(tables.ht[0]) +
                            tables.lattice_absent.size() + tables.th.size() * sizeof(float) +
                            tables.ajh.size() * sizeof(float);
  t0 = bench_limit::now(true);
  void* block = std::calloc(fresh, 1);
  if (block) {
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + 4095) & ~std::uintptr_t{4095};
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + fresh) & ~std::uintptr_t{4095};
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
  }
  const double limit = bench_limit::now(true) - t0;
  std::free(block);
  fresh_process::print_figures({1e3 * build, 1e3 * evaluation, 1e3 * second, 1e3 * second_evaluation,
                                static_cast<double>(f1 - f0), static_cast<double>(f2 - f1), 1e3 * limit});
  return 0;
}

void BM_FirstUse(benchmark::State& state) {
  std::vector<double> f;
  for (auto _ : state) {
    if (!fresh_process::median_of("first_use", 7, f) || f.size() != 7) {
      state.SkipWithError("the child process gave no figures");
      return;
    }
    state.SetIterationTime((f[0] + f[1]) / 1e3);
  }
  state.counters["first_build_ms"] = f[0];
  state.counters["first_evaluation_ms"] = f[1];
  state.counters["later_build_ms"] = f[2];
  state.counters["later_evaluation_ms"] = f[3];
  state.counters["x_later_use"] = (f[0] + f[1]) / (f[2] + f[3]);
  state.counters["x_first_evaluation"] = f[1] / f[3];
  state.counters["build_faults"] = f[4];
  state.counters["evaluation_faults"] = f[5];
  state.counters["build_limit_ms"] = f[6];
  state.counters["x_build_limit"] = f[0] / f[6];
  state.SetLabel(std::string(sf_kernel_name(sf_machine_kernels())));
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

// A whole evaluation in the kernels given.
void structure_factors_in(benchmark::State& state, const char* mode, bool aniso, sf_kernel_path kernels) {
  structure_factor_tables tables;
  tables.kernels = kernels;
  structure st = make(aniso);
  init_structure_factors(tables, st.list, st.atoms, st.g, mode);
  table_work w = whole_tables();
  w.reads_af0 = std::string(mode) == "XRA";
  w.records = num_reflections;
  timed_against_limit(state, w, kernels, [&] {
    structure_factors(tables, st.atoms, st.g, st.list, mode);
    benchmark::DoNotOptimize(st.list.ref.data());
  });
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

void BM_StructureFactors(benchmark::State& state, const char* mode, bool aniso) {
  structure_factors_in(state, mode, aniso, sf_machine_kernels());
}

// The neutron list in each path of the kernels this processor runs (the
// argument: the path's number, as its label names it).
void BM_StructureFactorsPath(benchmark::State& state, bool aniso) {
  structure_factors_in(state, "NUC", aniso, static_cast<sf_kernel_path>(state.range(0)));
}

// The two tables an evaluation recomputes, apart.
void BM_TemperatureTable(benchmark::State& state) {
  structure_factor_tables tables;
  structure st = make(false);
  init_structure_factors(tables, st.list, st.atoms, st.g, "NUC");
  table_work w = whole_tables();
  w.phases = false;
  timed_against_limit(state, w, tables.kernels, [&] {
    calc_table_th(tables, st.list, st.atoms);
    benchmark::DoNotOptimize(tables.th.data());
  });
  state.SetItemsProcessed(state.iterations() * num_reflections);
}

void BM_PhaseTable(benchmark::State& state) {
  structure_factor_tables tables;
  structure st = make(false);
  init_structure_factors(tables, st.list, st.atoms, st.g, "NUC");
  table_work w = whole_tables();
  w.temperature = false;
  timed_against_limit(state, w, tables.kernels, [&] {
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
  if (const char* what = std::getenv(fresh_process::variable))
    return std::string(what) == "first_use" ? first_use_child() : 1;
  for (const sf_kernel_path p : sf_kernel_paths())
    if (sf_kernel_runs_here(p))
      for (const bool aniso : {false, true})
        benchmark::RegisterBenchmark(aniso ? "BM_StructureFactorsPath/nuc_aniso" : "BM_StructureFactorsPath/nuc",
                                     BM_StructureFactorsPath, aniso)
            ->Arg(static_cast<int>(p))
            ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The opening of a job of a large cell: 20 atoms in a 37 A triclinic cell
// (P 1) to 0.5 A, 1.7 million reflections, evaluated in blocks as the job
// evaluates its generated list (structure_factors_in_blocks), the tables
// of each block built and its rows summed in the cache. The limit is the
// stores of each record's four results, the least the pass must write.
void BM_LargeCellInBlocks(benchmark::State& state) {
  static const structure st = [] {
    structure s;
    set_spacegroup("P 1", s.g);
    cell_type cl;
    set_crystal_cell({{37.0f, 37.5f, 36.5f}}, {{89.0f, 91.0f, 92.0f}}, cl);
    const char* const elements[] = {"C", "O", "N", "Fe", "H"};
    s.atoms.natoms = 20;
    s.atoms.atoms.resize(20);
    for (int j = 0; j < 20; ++j) {
      atom_type& a = s.atoms.atoms[static_cast<std::size_t>(j)];
      a.chem_symbol = a.scatt_symbol = elements[j % 5];
      for (int c = 0; c < 3; ++c) a.x[c] = static_cast<float>(std::fmod(0.1 + (j + 1) * (0.618034 + 0.1 * c), 1.0));
      a.occ = 1.0f;
      a.biso = 0.5f;
    }
    int32_t count = 0;
    hkl_gen_sxtal_list(cl, s.g, 0.0f, 1.0f, count, s.list, {.ord = vec3i{{3, 2, 1}}, .hlim = std::nullopt});
    return s;
  }();
  reflection_list_type list = st.list;
  bench_limit::loop_timer timer;
  for (auto _ : state) {
    structure_factor_tables tables;
    structure_factors_in_blocks(tables, st.atoms, st.g, list, "NUC", std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(list.ref.data());
  }
  timer.stop();
  const double limit = bench_limit::best_seconds([&list] {
    for (reflection_type& r : list.ref) {
      r.f_calc = 1.0f;
      r.phase = 2.0f;
      r.f_real = 3.0f;
      r.f_imag = 4.0f;
    }
    benchmark::ClobberMemory();
  });
  bench_limit::report(state, timer, limit);
  state.SetItemsProcessed(state.iterations() * list.nref);
  state.counters["reflections"] = list.nref;
}

BENCHMARK(BM_FirstUse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCellInBlocks)->Unit(benchmark::kMillisecond);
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
