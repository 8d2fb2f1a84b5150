// vorx/formats/pending_formats.cpp: formats whose readers are not written
// yet refuse plainly instead of returning an empty structure as if read.
#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/error_pair.hpp"

namespace vorx {

namespace {
[[gnu::cold]] void not_available(std::string_view what) {
  raise_error(err_form, err_form_mess, " => Reading " + std::string(what) + " files is not available");
}
}  // namespace

void readn_set_xtal_shx(std::span<const std::string>, int32_t, cell_type&, space_group_type&, atom_list_type&,
                        std::optional<std::string_view>) {
  not_available("SHELX");
}

}  // namespace vorx
