// dialogs/kept_work.hpp: the working memory of the peak search, of the
// background under peaks and of the integration, kept from one command to
// the next for the images' size. "Integrate Peaks" and the integration at
// the calculated spots share it: a record's tables cost fresh pages on their
// first call only, so only the first command on images of a size pays for
// them. Images of another size take new records, and the old ones are freed.
#ifndef TESSARYNE_DIALOGS_KEPT_WORK_HPP
#define TESSARYNE_DIALOGS_KEPT_WORK_HPP

#include <cstdint>
#include <memory>

#include "peaks/peak_search.hpp"

namespace tessaryne {

struct kept_work {
  int32_t rows = 0, cols = 0;
  std::unique_ptr<slope_work> search;
  std::unique_ptr<background_work> under;
  std::unique_ptr<integration_work> integrating;
};

kept_work& work_for(int32_t image_rows, int32_t image_cols);

}  // namespace tessaryne

#endif
