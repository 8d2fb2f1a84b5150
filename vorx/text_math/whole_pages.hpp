// vorx/text_math/whole_pages.hpp: hints to the system about fresh memory
// that a large list or table is about to be written into. A fresh page
// costs a fault, which on a virtual machine takes some microseconds: a
// list of 100 MB faults 25,000 times in small pages and 50 times in whole
// ones, wherever it is first written.
#ifndef VORX_TEXT_MATH_WHOLE_PAGES_HPP
#define VORX_TEXT_MATH_WHOLE_PAGES_HPP

#include <cstddef>

namespace vorx {

// Asks the system to back [p, p + bytes) with 2 MB pages where it can
// (Linux transparent huge pages on request); nothing under 4 MB. Only a
// hint: where the system has none to give, or refuses, small pages serve.
void advise_whole_pages(const void* p, std::size_t bytes);

// Asks the system for the pages of [p, p + bytes) at once, zero-filled as a
// first write would fault them in (Linux: MADV_POPULATE_WRITE); nothing
// where it has no such call.
void fault_in(const void* p, std::size_t bytes);

}  // namespace vorx

#endif
