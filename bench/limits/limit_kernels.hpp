// bench/limits/limit_kernels.hpp: the least work of a pass, built for the
// machine the benchmarks run on. The kernels are defined in
// limit_kernels.cpp, the one translation unit of the benchmarks compiled
// with -O3 -march=native (and contraction into fused multiply-adds
// allowed), so that each is the machine's best vector loop and a true lower
// bound of any kernel of the program, which stays on portable flags.
#ifndef TESSARYNE_BENCH_LIMITS_LIMIT_KERNELS_HPP
#define TESSARYNE_BENCH_LIMITS_LIMIT_KERNELS_HPP

#include <cstddef>
#include <cstdint>

namespace bench_limit {

// One read of n counts, ORed together (no carry, no conversion).
int32_t read_pass(const int32_t* p, std::size_t n);

// One read of n counts and one write of n 32-bit values: out[i] = p[i] + 1
// (the least a pass that writes a result for each count can cost). This
// and the other passes that write a whole image store past the cache.
void read_write_pass(const int32_t* p, int32_t* out, std::size_t n);

// n bytes copied with the string instruction the system's own copies use
// (rep movsb), which on some machines (AMD EPYC here) reads memory faster
// than any loop of vector loads: the least a copy of the bytes can cost.
void copy_pass(const void* from, void* to, std::size_t n);

// n 16-bit counts widened to 32 bits: what the least reader of a 16-bit
// image does once its bytes are in memory.
void widen_pass(const uint16_t* p, int32_t* out, std::size_t n);

// out[i] the OR of p[i], p[i + n], p[i + 2n] and p[i + 3n].
void read_four_write_one(const int32_t* p, int32_t* out, std::size_t n);

// Each count's entry of a table of 4096 RGB texels (its place in lo..hi,
// shifted to fit), three bytes written per count.
void lookup_stream(const int32_t* v, std::size_t n, int32_t lo, int32_t hi, const uint8_t* table, uint8_t* out);

// out[i] += a[i] s, and every out[i] set to v.
void multiply_add_pass(const float* a, float s, float* out, std::size_t n);
void fill_pass(float* out, std::size_t n, float v);

// Cosines, sines with cosines, and exponentials of n arguments, each from
// its own reduction and polynomial (accurate to about an ulp of the type
// over the arguments the structure factors meet, |x| below 10^4 and
// exponents from -80 to 0).
void cos_pass(const float* x, float* out, std::size_t n);
void cos_pass(const double* x, double* out, std::size_t n);
void sincos_pass(const float* x, float* s, float* c, std::size_t n);
void sincos_pass(const double* x, double* s, double* c, std::size_t n);
void exp_pass(const float* x, float* out, std::size_t n);
void exp_pass(const double* x, double* out, std::size_t n);

}  // namespace bench_limit

#endif
