// bench/laue/cubic_job.hpp: the job the Laue benchmarks simulate: a cubic
// crystal of P m -3 m on the full 4000 x 2000 cylindrical detector, a white
// beam of 0.8-3.2 A, its reflections generated down to d_min with every
// structure factor 1.
#ifndef TESSARYNE_BENCH_LAUE_CUBIC_JOB_HPP
#define TESSARYNE_BENCH_LAUE_CUBIC_JOB_HPP

#include "laue/job/job_state.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "vorx/cell/crystal_metrics.hpp"

namespace bench_laue {

inline void cubic_job(tessaryne::job_state& js, float edge, float d_min) {
  vorx::set_crystal_cell(vorx::vec3f{{edge, edge, edge}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, js.cell);
  vorx::set_spacegroup("P m -3 m", js.spg);
  js.cell_loaded = true;
  tessaryne::init_laue_instrm(js.lauediff);  // 4000 x 2000 pixels
  js.lauediff.lambda_min = 0.8f;
  js.lauediff.lambda_max = 3.2f;
  js.lauediff.lambda_c = 2.0f;
  js.lauediff.d_min = d_min;
  js.instrm_loaded = true;
  js.struc_fact_new = true;
  tessaryne::reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
}

}  // namespace bench_laue

#endif
