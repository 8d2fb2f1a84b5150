// vorx/text_math/instruction_sets.hpp: whether this processor runs an
// instruction set of the machine kernels' tables, named as the compilers'
// targets name it ("x86-64", "x86-64-v3", "x86-64-v4"), for every layer's
// kernels (the library's, the peak searches', the orientation's).
#ifndef VORX_TEXT_MATH_INSTRUCTION_SETS_HPP
#define VORX_TEXT_MATH_INSTRUCTION_SETS_HPP

#include <span>
#include <string_view>

namespace vorx {

// False for a name this processor has no set of.
bool processor_has(std::string_view instructions);

// The machine's choice among tables of kernels listed widest set first,
// each naming its set in `instructions`: the first this processor runs, or
// the last (the baseline's).
template <class Table>
const Table& first_table_run_here(std::span<const Table> tables) {
  for (const Table& k : tables)
    if (processor_has(k.instructions)) return k;
  return tables.back();
}

// The names of the instruction sets, as the tables name them.
inline constexpr char baseline_set[] = "x86-64", v3_set[] = "x86-64-v3", v4_set[] = "x86-64-v4";

// A kernel body, a template of the lane width written once, compiled for
// one instruction set as the entry point of a table:
// kernel_entry<at_v3, &body<8>> is body<8> built for x86-64-v3, the body
// inlined into an entry of that target.
template <auto Body, class Sig>
struct at_baseline;
template <auto Body, class R, class... A>
struct at_baseline<Body, R (*)(A...)> {
  static R call(A... a) { return Body(a...); }
};
#if defined(__x86_64__)
template <auto Body, class Sig>
struct at_v3;
template <auto Body, class R, class... A>
struct at_v3<Body, R (*)(A...)> {
  [[gnu::target("arch=x86-64-v3")]] static R call(A... a) { return Body(a...); }
};
template <auto Body, class Sig>
struct at_v4;
template <auto Body, class R, class... A>
struct at_v4<Body, R (*)(A...)> {
  [[gnu::target("arch=x86-64-v4")]] static R call(A... a) { return Body(a...); }
};
#endif

template <template <auto, class> class Entry, auto Body>
constexpr auto kernel_entry = &Entry<Body, decltype(Body)>::call;

}  // namespace vorx

#endif
