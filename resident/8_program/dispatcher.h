// The download dispatcher: one download per start request, with the
// receiver of its protocol code.
#pragma once

namespace bkr {

struct ResidentImage;

void DispatchDownload(ResidentImage& im);

}  // namespace bkr
