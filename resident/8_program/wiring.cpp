#include "resident/8_program/wiring.h"

namespace bkr {

FileHandling FileHandlingOf(ResidentImage& im) {
    return {im.Transfer.File, im.Transfer.Data, im.Guards, *im.Status, *im.Services, LineEngineOf(im)};
}

Receiver ReceiverOf(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    return {*im.Services, LineEngineOf(im), FileHandlingOf(im), *im.Status, ts.Request,
            ts.File, ts.Data, ts.Headers, ts.Blocks, ts.Qv};
}

}  // namespace bkr
