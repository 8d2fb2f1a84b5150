// bench/app/commands/undo_bench.cpp: what keeping a failed command undoable
// costs the user, through the program's message loop. Every key, push
// button, field change, mouse-up and pointer move over a dialog first keeps
// a copy of the job; the job here is a large one: ten 4000 x 2000 images of
// a 37 A triclinic cell of 20 atoms down to 0.5 A over the band 0.8-3.2 A
// (about 1.7 million reflections generated with their structure factors,
// some 180 thousand visible on each image), 500 peaks on each image and the
// excluded-region mask of the detector.
//
// BM_event_changing_nothing: a message whose handler changes nothing (a key
// the window ignores, a field change and a pointer move in the orientation
// window), through loopmessage; the limit is the handler alone, without the
// guard.
// BM_command_undo_copy: a command that changes the job's large lists in
// place (one record of the simulated list, of the shown image's visible
// list, and one peak, as the listings and the integration do), through the
// guard the loop runs it in; the limit is a copy of those two lists'
// records, the least a copy of what the command changes can cost.
// BM_failed_command_undo: the same command failing: the job put back.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "app/commands/command_guard.hpp"
#include "app/resources/resources.hpp"
#include "app/state/global_parameters.hpp"
#include "bench/bench_limit.hpp"
#include "kit/codes.hpp"
#include "kit/headless/harness.hpp"
#include "kit/windows.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/excluded_regions.hpp"
#include "view/current_message.hpp"
#include "vorx/cell/crystal_metrics.hpp"

namespace {

using namespace tessaryne;

constexpr int32_t images = 10, rows = 2000, cols = 4000;
constexpr int32_t dlg_orient = 106;

// The program's state, with the kit headless and the large job loaded once
// for every benchmark of the run.
struct large_job {
  kit::headless::harness* h = nullptr;
  large_job() {
    const std::string store = "/tmp/tess_undo_bench_settings_" + std::to_string(getpid());
    setenv("TESSARYNE_SETTINGS", store.c_str(), 1);
    h = new kit::headless::harness();
    register_resources();
    kit::WInitialise();
    kit::WindowOpen({.flags = 39, .width = 1000, .height = 500, .menu = 30001, .toolbar = 30102,
                     .title = "Tessaryne"});
    job_state& js = job();
    vorx::set_crystal_cell(vorx::vec3f{{37.0f, 37.5f, 36.5f}}, vorx::vec3f{{89.0f, 91.0f, 92.0f}}, js.cell);
    vorx::set_spacegroup("P 1", js.spg);
    js.cell_loaded = true;
    init_laue_instrm(js.lauediff);  // the 4000 x 2000 cylinder
    js.lauediff.lambda_min = 0.8f;
    js.lauediff.lambda_max = 3.2f;
    js.lauediff.lambda_c = 2.0f;
    js.lauediff.d_min = 0.5f;
    js.instrm_loaded = true;
    const char* const elements[] = {"C", "O", "N", "Fe", "H"};
    js.a.natoms = 20;
    js.a.atoms.resize(20);
    for (int j = 0; j < 20; ++j) {
      vorx::atom_type& a = js.a.atoms[static_cast<std::size_t>(j)];
      a.label = a.chem_symbol = a.scatt_symbol = elements[j % 5];
      for (int c = 0; c < 3; ++c) a.x[c] = static_cast<float>(std::fmod(0.1 + (j + 1) * (0.618034 + 0.1 * c), 1.0));
      a.occ = 1.0f;
      a.biso = 0.5f;
    }
    js.struc_fact_new = true;
    reflection_generation(js, false);

    js.n_img = images;
    js.nrow = rows;
    js.ncol = cols;
    js.data2d.allocate(rows, cols, images);
    js.mask2d.allocate(rows, cols, images);
    js.data2dsmall.allocate(rows / 2, cols / 2, images);
    js.background2d.allocate(rows, cols, 1);
    js.file_im.allocate(images);
    js.img_spdl.allocate(images, 0.0f);
    js.img_phi_ang.allocate(images, 0.0f);
    js.img_chi_ang.allocate(images, 0.0f);
    js.img_gam_ang.allocate(images, 0.0f);
    js.mod_ldiff.allocate(images, js.lauediff);
    js.hd.allocate(images);
    js.peak_list.allocate(images);
    js.vref_list.allocate(images);
    js.vref_list_set.allocate(images, false);
    set_mask_excl(js.exclr, js.data2d.plane(1), js.mask_excl);
    orientation_update u;
    u.u_angles = tessaryne::u_angles{vorx::vec3f{{70.0f, 300.0f, 150.0f}}};
    update_orientation(js, u);
    js.orient_known = true;
    for (int32_t k = 1; k <= images; ++k) {
      js.file_im(k) = "image_" + std::to_string(k) + ".hbin";
      js.img_spdl(k) = 18.0f * static_cast<float>(k - 1);
      peak_list_type& p = js.peak_list(k);
      p.n = 500;
      p.peak.resize(500);
      for (int32_t i = 0; i < 500; ++i) p.peak[static_cast<std::size_t>(i)].pos = {1.0f + 3.9f * i, 1.0f + 1.9f * i};
      visible_reflections_of(js, k);
    }
    // The window shows no texture of them: the benchmarks time the job's
    // copy, not the drawing that follows a failure.
    js.img_n = 1;
  }
};

large_job& the_job() {
  static large_job j;
  return j;
}

void send(int32_t kind, int32_t win, int32_t value1, int32_t value2 = 0) {
  itype = kind;
  message = {};
  message.win = win;
  message.value1 = value1;
  message.value2 = value2;
  bool quit = false;
  loopmessage(quit);
}

// The three messages that change nothing: a key the window ignores, a
// change of a field without a handler in the orientation window, a pointer
// move over it.
struct quiet_event {
  int32_t kind, win, value1, value2;
  void (*handler)();
};
const quiet_event quiet[] = {
    {kit::msg_key_down, kit::main_window, 'z', 0, handlekeypress},
    {kit::msg_field_changed, dlg_orient, 0, 1, handlefieldchange},
    {kit::msg_mouse_move, dlg_orient, 0, 0, handlemousemove},
};

void BM_event_changing_nothing(benchmark::State& state) {
  the_job();
  const quiet_event& e = quiet[state.range(0)];
  bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    send(e.kind, e.win, e.value1, e.value2);
    benchmark::DoNotOptimize(job().img_n);
  }
  timer.stop();
  bench_limit::report(state, timer, bench_limit::best_seconds([&] {
    itype = e.kind;
    message = {};
    message.win = e.win;
    message.value1 = e.value1;
    message.value2 = e.value2;
    for (int i = 0; i < 1000; ++i) e.handler();
    benchmark::DoNotOptimize(job().img_n);
  }, true) / 1000.0);
  state.counters["visible_per_image"] = static_cast<double>(job().vref_list(1).count);
  state.counters["generated"] = static_cast<double>(job().hkl.nref);
}
BENCHMARK(BM_event_changing_nothing)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One record of the simulated list and of the shown image's visible list
// and one peak changed in place: each list the command writes to is copied
// once, for the undo, by that write.
void change_lists() {
  job_state& js = job();
  js.ref_lst.reflection(1).int_obs += 1.0f;
  js.vref_list(js.img_n).reflection(1).int_obs += 1.0f;
  js.peak_list(js.img_n).peak[0].intensity += 1.0f;
}

// The bytes the command's writes make the undo copy: the two lists' records.
double copied_limit() {
  const job_state& js = job();
  const std::size_t bytes = (js.ref_lst.reflections.size() + js.vref_list(1).reflections.size()) * sizeof(laue_ref_type);
  // The least a copy of them costs: the quicker of the system's memcpy and
  // the string copy built for this machine, between buffers in whole pages
  // touched before (memcpy alone, on small pages, was slower than the undo).
  static const bench_limit::whole_pages from(bytes), to(bytes);
  const double system = bench_limit::best_seconds([&] {
    std::memcpy(to.as<char>(), from.as<char>(), bytes);
    benchmark::DoNotOptimize(to.as<char>());
  }, true);
  const double string = bench_limit::best_seconds([&] {
    bench_limit::copy_pass(from.as<char>(), to.as<char>(), bytes);
    benchmark::DoNotOptimize(to.as<char>());
  }, true);
  return std::min(system, string);
}

void BM_command_undo_copy(benchmark::State& state) {
  the_job();
  bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    run_guarded(kit::msg_push_button, dlg_orient, 1, true, change_lists);
    benchmark::DoNotOptimize(job().ref_lst.count);
  }
  timer.stop();
  bench_limit::report(state, timer, copied_limit());
  state.counters["copied_MB"] =
      static_cast<double>((job().ref_lst.reflections.size() + job().vref_list(1).reflections.size()) *
                          sizeof(laue_ref_type)) /
      1e6;
}
BENCHMARK(BM_command_undo_copy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_failed_command_undo(benchmark::State& state) {
  the_job();
  // The message box of each failure says what failed on the console too.
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* quiet_out = std::freopen("/dev/null", "w", stdout);
  bench_limit::loop_timer timer(true);
  for (auto _ : state) {
    run_guarded(kit::msg_push_button, dlg_orient, 1, true, [] {
      change_lists();
      throw std::runtime_error("the disk is full");
    });
    benchmark::DoNotOptimize(job().ref_lst.count);
  }
  timer.stop();
  std::fflush(stdout);
  if (quiet_out) dup2(saved, 1);
  close(saved);
  bench_limit::report(state, timer, copied_limit());
}
BENCHMARK(BM_failed_command_undo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Figures (RelWithDebInfo, 15 cores, load average 17 from other builds):
//   BM_event_changing_nothing/0    0.074 ms   the handler alone 3.8 us
//   BM_event_changing_nothing/1    0.071 ms   4.0 us
//   BM_event_changing_nothing/2    0.080 ms   2.6 us
//   BM_command_undo_copy          12.6 ms     36 MB copied, 1.07 x memcpy of them
//   BM_failed_command_undo        15.4 ms     1.40 x that memcpy
// Before the lists shared their records, each message copied them whole
// (every visible list at the simulated list's full room, 815,857 records of
// 128 bytes): 1.15 GB for this job, 410-445 ms a message.
// Later (2026-12-18, core pinned, load about 10; the limit the quicker of
// memcpy and the machine's string copy between buffers in whole pages):
//   BM_command_undo_copy          10.5 ms     1.68 x the 6.2 ms limit
//   BM_failed_command_undo        12.9 ms     2.11 x
