// peaks/work_record_impl.hpp: the members of a work record, for the source
// file that defines its tables and instantiates it.
#ifndef TESSARYNE_PEAKS_WORK_RECORD_IMPL_HPP
#define TESSARYNE_PEAKS_WORK_RECORD_IMPL_HPP

#include <memory>

#include "peaks/work_memory.hpp"

namespace tessaryne {

template <class Tag>
work_record<Tag>::work_record() : t_(std::make_unique<tables>()) {}
template <class Tag>
work_record<Tag>::~work_record() = default;

}  // namespace tessaryne

#endif
