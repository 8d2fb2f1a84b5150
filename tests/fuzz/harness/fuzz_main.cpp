// The libFuzzer entry of one reader family, chosen when the harness is
// built: TESS_FUZZ_TARGET names the corpus folder, TESS_FUZZ_TABLE the
// layer's table that holds it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/targets/fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const tessaryne::fuzz::fuzz_target* target = [] {
    const auto* t = tessaryne::fuzz::find_fuzz_target(tessaryne::fuzz::TESS_FUZZ_TABLE(), TESS_FUZZ_TARGET);
    if (!t) std::abort();
    return t;
  }();
  target->run({data, size});
  return 0;
}
