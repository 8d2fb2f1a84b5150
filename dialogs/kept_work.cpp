/*
 * Hands out one shared kept_work record whose tables are made anew when either image dimension
 * changes, so pointers taken from it die then.
 */
#include "dialogs/kept_work.hpp"

namespace tessaryne {

kept_work& work_for(int32_t image_rows, int32_t image_cols) {
  static kept_work kept;
  if (!kept.search || kept.rows != image_rows || kept.cols != image_cols) {
    kept = kept_work{};
    kept.search = std::make_unique<slope_work>();
    kept.under = std::make_unique<background_work>();
    kept.integrating = std::make_unique<integration_work>();
    kept.rows = image_rows;
    kept.cols = image_cols;
  }
  return kept;
}

}  // namespace tessaryne
