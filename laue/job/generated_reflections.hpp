// laue/job/generated_reflections.hpp: the reflections the beam can excite,
// as the job keeps them: the library's reflection list with its records held
// in a shared_vector, so that the copy of the job taken before each command
// shares the million records instead of copying them. The members are the
// library list's own (nref, ref, reflection(i)); the generation builds a
// library list and hands it over whole.
#ifndef TESSARYNE_LAUE_JOB_GENERATED_REFLECTIONS_HPP
#define TESSARYNE_LAUE_JOB_GENERATED_REFLECTIONS_HPP

#include <cstddef>
#include <cstdint>
#include <utility>

#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/shared_vector.hpp"

namespace tessaryne {

struct generated_reflection_list {
  int32_t nref = 0;
  vorx::shared_vector<vorx::reflection_type> ref;

  generated_reflection_list() = default;
  generated_reflection_list(vorx::reflection_list_type&& list) : nref(list.nref), ref(std::move(list.ref)) {}

  // Reflection i, counted from 1.
  vorx::reflection_type& reflection(int32_t i) { return ref[static_cast<std::size_t>(i - 1)]; }
  const vorx::reflection_type& reflection(int32_t i) const { return ref[static_cast<std::size_t>(i - 1)]; }
};

}  // namespace tessaryne

#endif
