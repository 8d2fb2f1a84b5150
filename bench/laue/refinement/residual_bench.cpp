// One evaluation of the refinement residual over 5000 indexed spots (two
// peak sets of 2500), as the engine calls it for a trial point (iflag 1)
// and for a Jacobian column (iflag 2, which also restores the state), with
// and without the Chebyshev correction.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "laue/refinement/refinement_model.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"

namespace {

using namespace tessaryne;
using namespace tessaryne::refinement_model;

constexpr int32_t spots_per_set = 2500;

// The model's record and the job whose offsets it reads.
struct bench_state {
  refinement_state st;
  job_state js;
};

void prepare(bench_state& b, bool chebyshev) {
  refinement_state& st = b.st;
  job_state& js = b.js;
  vorx::set_spacegroup("P 21 21 21", st.spg);
  init_laue_instrm(st.lauediff);
  js.off_set = instrument_offsets_type();
  js.off_set.dist = 0.5f;
  js.off_set.tilt_x = 0.2f;
  js.ncoeff = 8;
  js.cheb_ref = chebyshev;
  for (int k = 0; k < max_cheb_coeff; ++k) js.cheb[0][k] = js.cheb[1][k] = chebyshev && k < 8 ? 0.01f : 0.0f;
  st.local_disp = false;
  vorx::set_crystal_cell({{10.2f, 12.5f, 14.1f}}, {{90.0f, 90.0f, 90.0f}}, st.cell);
  vorx::genb(st.cell, st.bl);
  st.phi_angls = {{12.0f, -25.0f, 40.0f}};
  vorx::set_rotation_matrix(st.phi_angls, st.current_u);
  st.current_ub = st.current_u * st.bl;
  obscalc_reflection_list& obc = st.obc;
  allocate_obscalc(obc, 2, spots_per_set);
  generate_reflections(st, st.lauediff);
  st.nobs = 0;
  for (int32_t s = 1; s <= 2; ++s) {
    obc.spindle[s - 1] = 30.0f * static_cast<float>(s - 1);
    obc.rms[s - 1] = 0.2f;
    obc.npeaks[s - 1] = spots_per_set;
    calc_visible_reflections_list(st, js, st.lauediff, goniometer_rotation(set_setting(obc, s)) * st.current_ub);
    for (int32_t k = 1; k <= spots_per_set; ++k) {
      const laue_ref_type& r = st.ref_list.reflection(1 + (k - 1) % st.ref_list.count);
      obc.obs(k, s) = r;
      obc.obs(k, s).x += 0.05f;
      obc.cal(k, s).indices = r.indices;
      ++st.nobs;
    }
  }
  set_initial_state_vector(st, js);
  std::fill(st.vs.code.begin(), st.vs.code.end(), int16_t{0});
  for (int p : {1, 2, 3, 7, 8, 9, 10, 11}) st.vs.code[p - 1] = 1;
  update_instrument_parameters(st);
  st.i_out = -1;
}

void residual(benchmark::State& state, int32_t iflag, bool chebyshev) {
  const auto b = std::make_unique<bench_state>();
  prepare(*b, chebyshev);
  refinement_state& st = b->st;
  const int32_t m = residual_count(st);
  std::vector<float> x, fvec(static_cast<std::size_t>(m));
  for (int p = 1; p <= st.vs.np; ++p)
    if (st.vs.code[p - 1] != 0) x.push_back(st.vs.pv[p - 1]);
  for (auto _ : state) {
    // A worse point every time: the trial is restored, as most trials are.
    st.sumdist_old = 0.0f;
    int32_t flag = iflag;
    dist_over_sigma(st, b->js, m, static_cast<int32_t>(x.size()), x, fvec, flag);
    benchmark::DoNotOptimize(fvec.data());
  }
  state.SetItemsProcessed(state.iterations() * st.nobs);
}

void BM_residual_trial(benchmark::State& s) { residual(s, 1, false); }
void BM_residual_jacobian_column(benchmark::State& s) { residual(s, 2, false); }
void BM_residual_trial_chebyshev(benchmark::State& s) { residual(s, 1, true); }

BENCHMARK(BM_residual_trial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_residual_jacobian_column)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_residual_trial_chebyshev)->Unit(benchmark::kMicrosecond);

}  // namespace

// Figures (Release, AMD EPYC, 8 cores shared, load about 40), per evaluation
// of 5000 spots:
//   BM_residual_trial             ~0.70 ms CPU  (7.2 M spots/s)
//   BM_residual_jacobian_column   ~0.73 ms CPU  (6.9 M spots/s)
//   BM_residual_trial_chebyshev   ~1.76 ms CPU  (2.8 M spots/s)
// The spot geometry (one ray per spot through the prepared detector) is
// most of it; the Chebyshev series adds two arc cosines and 16 cosines.
