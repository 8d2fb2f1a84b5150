// The integration at the calculated spots as its dialog runs it, on the
// full 4000 x 2000 cylindrical detector: a simulated pattern of a cubic
// crystal (Gaussian spots of 1.5 pixels over a level of 50, counting noise)
// whose visible reflections are the spots; each call makes the background
// under the marked disks (cut_peak) and integrates every spot with its sigma
// from the background's spread. Beside it, call for call, the same command
// with sigmas from a fixed count of background pixels (without_ms,
// x_without: what the spread costs), and the least pass such a command needs
// over the image, one read and one write of a value per pixel (pass_ms,
// ratio). Figures at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_limit.hpp"
#include "bench/laue/cubic_job.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/job/background_under_peaks.hpp"
#include "laue/job/job_state.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "laue/simulation/spot_map.hpp"
#include "vorx/cell/crystal_metrics.hpp"

namespace {

using namespace tessaryne;

job_state js;
constexpr int32_t radius = 6, edge = 3;

// The crystal, its visible spots and their image: a cell of `cell` A, the
// brightest spot of 400,000 counts.
void setup(float cell) {
  bench_laue::cubic_job(js, cell, 0.7f);
  js.apply_offsets = false;
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);

  js.n_img = js.img_n = 1;
  js.nrow = js.lauediff.np_v;
  js.ncol = js.lauediff.np_h;
  js.data2d.allocate(js.nrow, js.ncol, 1);
  js.mask2d.allocate(js.nrow, js.ncol, 1);
  js.peak_list.allocate(1);
  js.vref_list.allocate(1);
  js.file_im.allocate(1, std::string("bench.tif"));
  js.mask_excl = excl_mask_type{};
  js.vref_list(1) = js.ref_lst;

  const laue_ref_list_type& list = js.vref_list(1);
  float top = 0.0f;
  for (int32_t i = 1; i <= list.count; ++i) top = std::max(top, list.reflection(i).int_calc);
  std::vector<double> expected(static_cast<std::size_t>(js.nrow) * static_cast<std::size_t>(js.ncol), 50.0);
  const double sigma = 1.5, scale = top > 0.0f ? 400000.0 / top : 0.0;
  for (int32_t i = 1; i <= list.count; ++i) {
    const laue_ref_type& r = list.reflection(i);
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(js.lauediff, r.x, r.z, px, pz);
    const double total = scale * r.int_calc;
    for (int32_t c = static_cast<int32_t>(px) - 6; c <= static_cast<int32_t>(px) + 6; ++c)
      for (int32_t row = static_cast<int32_t>(pz) - 6; row <= static_cast<int32_t>(pz) + 6; ++row)
        if (row >= 1 && row <= js.nrow && c >= 1 && c <= js.ncol) {
          const double dz = row - pz, dx = c - px;
          expected[static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(js.nrow) * (c - 1)] +=
              total / (2.0 * M_PI * sigma * sigma) * std::exp(-(dz * dz + dx * dx) / (2.0 * sigma * sigma));
        }
  }
  std::mt19937 gen(2026);
  int32_t* counts = js.data2d.plane(1).data;
  for (std::size_t k = 0; k < expected.size(); ++k)
    counts[k] = std::min(65535, std::poisson_distribution<int32_t>(expected[k])(gen));
  set_mask_hkl(js, js.lauediff, js.vref_list(1));
}

// One call of the command from its marks: the disks marked, the background
// made under them, every spot integrated; the spread's recipe or none. The
// work records are kept from call to call, as the dialog keeps them from
// one command to the next for the images' size: the calls timed are what
// it runs after its first command.
double integrate_once(bool spread, background_work& work, integration_work& integrating,
                      spot_integration_result& res) {
  const float right = static_cast<float>(js.ncol), bottom = static_cast<float>(js.nrow);
  std::fill(js.mask2d.all().begin(), js.mask2d.all().end(), int8_t{0});
  const double t0 = bench_limit::now(false);
  mask_trt_f_calculated_pos(js, 1.0f, 1.0f, right, bottom, js.data2d.plane(1), radius, js.mask2d.plane(1));
  make_background(js, 1, 1.0f, 1.0f, right, bottom, edge, background_margin_default, work);
  spot_integration_input in;
  in.instrument = &js.lauediff;
  in.image = js.data2d.plane(1);
  in.background = std::as_const(js.background2d).plane(1);
  in.spot_map = std::as_const(js.vref_mask).plane(1);
  in.excluded = &js.mask_excl;
  if (spread) in.recipe = background_recipe_of(js, 1);
  in.full_scale = 65535;
  in.radius = radius;
  in.edge = edge;
  in.work = &integrating;
  res = integrate_calculated_spots(in, js.vref_list(1), js.peak_list(1));
  return bench_limit::now(false) - t0;
}

void BM_IntegrateCalculatedSpots(benchmark::State& state) {
  setup(static_cast<float>(state.range(0)));
  background_work with_work, without_work;
  integration_work with_integrating, without_integrating;
  spot_integration_result res;
  integrate_once(true, with_work, with_integrating, res);  // the work records' tables, once
  integrate_once(false, without_work, without_integrating, res);
  double spent = 0.0, without = 0.0, calls = 0.0;
  for (auto _ : state) {
    spent += integrate_once(true, with_work, with_integrating, res);
    without += integrate_once(false, without_work, without_integrating, res);
    ++calls;
  }
  std::vector<int32_t> out(js.data2d.plane(1).size(), 1);
  const int32_t* counts = js.data2d.plane(1).data;
  const double pass = bench_limit::best_seconds(
      [&] {
        bench_limit::read_write_pass(counts, out.data(), out.size());
        benchmark::ClobberMemory();
      },
      false, 20);
  const double kernel = spent / std::max(calls, 1.0);
  state.counters["spots"] = res.spots;
  state.counters["good"] = res.good;
  state.counters["kernel_ms"] = 1e3 * kernel;
  state.counters["without_ms"] = 1e3 * without / std::max(calls, 1.0);
  state.counters["x_without"] = spent / std::max(without, 1e-9);
  state.counters["pass_ms"] = 1e3 * pass;
  state.counters["ratio"] = kernel / pass;
}
BENCHMARK(BM_IntegrateCalculatedSpots)->Arg(15)->Arg(25)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Figures (AMD EPYC virtual machine of 15 cores, pinned to one, other
// builds and benchmarks running beside it: load average 3 to 6; medians,
// 5 runs at 15 A and 3 at 25 A, the old and new binaries run in turn; the
// load moves without_ms by some 15 % between runs, x_without by some 5 %):
//   cell   spots    before: kernel_ms without_ms x_without   after: kernel_ms without_ms x_without
//   15 A    5,803            640-740    189-215    3.37-3.52          415-439    192-214    2.04-2.14
//   25 A   26,871            3,737      330        11.5               2,852      356        8.1
// The spread's tile cut down to the pixels a weight can reach (here a box
// of some 730 pixels in place of 3,700), the divisors of the local means
// from a summed table and the squares gathered around the tile by place
// took the 15 A case from 3.4 to 2.1 times the command without it. At
// 25 A the spots' flags join over nearly the whole image: every tile is
// whole, and its sweeps (a quarter of the spread), its hand-over to the
// local means (a quarter), the squares' part of the sum (a fifth) and
// their settling (a seventh) stay; the goal of 2 is not met there.
// Later the same morning (core 11 pinned, other builds and benchmarks
// beside it; medians of five at 15 A, the old and new binaries in turn;
// one run at 25 A), with the integration's work record kept from call to
// call as the dialog now keeps it, and the background's too (the dialog
// made both afresh for each command before):
//   cell   spots    before: kernel_ms without_ms x_without   after: kernel_ms without_ms x_without
//   15 A    5,803            421-436    189-205    2.12-2.27          406-438    199-228    1.92-2.05 (median 2.03)
//   25 A   26,871            -          -          -                  2,873      398        7.2
// The spread's tables of a full image (its flags, the bitmaps of the
// unflagged pixels and their nearest set bits, the summed table of the
// unflagged pixels) are then made once for the images' size, not on every
// command. The records the dialog keeps for a 4000 x 2000 image come to
// some 46 MB (the background's) and 36 MB (the integration's).
// Then the squares' part of the sum outside the tile taken sixteen rows at
// a time in vectors, and their blocks summed down the columns with the
// sixteen columns side by side (core 11 pinned, other builds beside it;
// medians of five, the old and new binaries in turn, four pairs):
//   cell   spots    before: kernel_ms without_ms x_without   after: kernel_ms without_ms x_without
//   15 A    5,803            425-447    219-234    1.93-2.01          391-487    198-252    1.87-2.02
// a few hundredths on the median of the pairs, less than the swing from run to run; the goal of
// 1.8 is not met. The spread is still its tiles' runs and hand-over, the
// squares, the reach and the sweeps, each a small part of it.
