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

}  // namespace vorx

#endif
