// The handlers' far addresses in this run's code segment.
#pragma once

#include "resident/1_image/entry_points.h"

namespace bkr {

struct ResidentImage;

// Makes the handlers of this run's code segment reachable.
EntryPoints DefineEntries(ResidentImage& im);
// The receive interrupt of the channel the command line chose.
void SelectReceiveChannel(ResidentImage& im);

}  // namespace bkr
