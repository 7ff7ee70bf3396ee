#include "resident/1_image/resident_image.h"

#include "resident/3_line/line_services.h"

namespace bkr {

ResidentImage::ResidentImage() : Services(&kLineServices) {}

}  // namespace bkr
