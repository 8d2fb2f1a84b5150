// vorx/tables/table_fill.hpp: filling a module table from its constant rows
// and releasing it, the same for every table of the module.
#ifndef VORX_TABLES_TABLE_FILL_HPP
#define VORX_TABLES_TABLE_FILL_HPP

#include <cstddef>
#include <vector>

namespace vorx {

// Every call stores all rows again, so whatever a caller wrote into a row is
// undone. A filled table keeps its storage; its size is restored should a
// caller have changed it, so that the stores never run past the end.
template <class Record, class Row, std::size_t N, class Convert>
void fill_table(std::vector<Record>& table, const Row (&rows)[N], Convert convert) {
  if (table.size() != N) table.resize(N);
  for (std::size_t i = 0; i < N; ++i) table[i] = convert(rows[i]);
}

// Frees the storage, not only the rows: an empty table is an unallocated one.
template <class Record>
void release_table(std::vector<Record>& table) {
  std::vector<Record>().swap(table);
}

}  // namespace vorx

#endif
