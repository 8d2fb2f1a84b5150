// vorx/text_math/instruction_sets.cpp: the processor's instruction sets.
#include "vorx/text_math/instruction_sets.hpp"

namespace vorx {

bool processor_has(std::string_view instructions) {
#if defined(__x86_64__)
  // The features of the sets that the compilers can ask for; every
  // processor with AVX2 has the others of its set too.
  const bool has_v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("popcnt");
  if (instructions == "x86-64-v3") return has_v3;
  if (instructions == "x86-64-v4")
    return has_v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512cd");
#endif
  return instructions == "x86-64";
}

}  // namespace vorx
