#include "kernel/resident_image.h"

#include "line/line_services.h"

namespace bkr {

ResidentImage::ResidentImage() : Services(&kLineServices) {}

}  // namespace bkr
