// How the top layer hands each layer below it the parts of the image that
// layer works on. Each is a handful of references, built where it is used.
#pragma once

#include "resident/1_image/resident_image.h"
#include "resident/2_task/scheduler.h"
#include "resident/3_line/line_engine.h"
#include "resident/5_files/file_handling.h"
#include "resident/7_receivers/receiver.h"

namespace bkr {

// Inline: the entries build them on every call.
inline TaskCore TaskCoreOf(ResidentImage& im) { return {im.Scheduler, im.Kernel, im.Guards, *im.Status}; }
inline LineEngine LineEngineOf(ResidentImage& im) { return {im.Line, im.Kernel, *im.Status, TaskCoreOf(im)}; }
FileHandling FileHandlingOf(ResidentImage& im);
Receiver ReceiverOf(ResidentImage& im);

}  // namespace bkr
