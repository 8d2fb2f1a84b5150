// bench/limits/limit_kernels.hpp: the least work of a pass, built for the
// machine the benchmarks run on. The kernels are defined in
// limit_kernels.cpp, the one source of the benchmarks compiled with -O3
// -march=native (and contraction into fused multiply-adds allowed), twice,
// for two widths of vector, so that the quicker of the two is the
// machine's best vector loop and a true lower bound of any kernel of the
// program, which stays on portable flags.
#ifndef TESSARYNE_BENCH_LIMITS_LIMIT_KERNELS_HPP
#define TESSARYNE_BENCH_LIMITS_LIMIT_KERNELS_HPP

#include <cstddef>
#include <cstdint>

namespace bench_limit {

// Where a list keeps its results: `count` records of `stride` floats from
// `first`, each taking four results at the floats `fields` of it, one
// record for every `per` entries of the table a pass fills.
struct result_records {
  float* first = nullptr;
  std::size_t stride = 0, per = 0, count = 0;
  std::size_t fields[4]{};
};

// The quicker here of the two builds below, chosen on each pass's first
// call by timing both on that call's own arguments (limit_dispatch.cpp).
#include "bench/limits/limit_passes.inc"

// The passes built for vectors of 256 bits, and for the machine's widest
// (512 bits where it has AVX-512; the same code as w256 where it has not).
// On some processors the wider loops run faster (AMD Zen 4 takes the
// trigonometric loops in some 0.6 of the time), on others slower (the
// processor's clock drops, or it splits each instruction in two without
// gain): the least a pass costs is the quicker of the two.
namespace w256 {
#include "bench/limits/limit_passes.inc"
}
namespace w512 {
#include "bench/limits/limit_passes.inc"
}

}  // namespace bench_limit

#endif
