#include "line/line_services.h"

#include "line/frames.h"
#include "line/serial.h"
#include "line/status_line.h"

namespace bkr {

const LineServices kLineServices = {
    .OpenLine = &OpenLine,
    .CloseLine = &CloseLine,
    .SendByte = &SendByte,
    .ReadByte = &ReadByte,
    .ReadByteShort = &ReadByteShort,
    .ReadByteLong = &ReadByteLong,
    .CarrierPresent = &CarrierPresent,
    .CarrierLost = &CarrierLost,
    .AbortRequested = &AbortRequested,
    .PurgeLine = &PurgeLine,
    .ReadEscapedByte = &ReadEscapedByte,
    .StoreHeader = &StoreHeader,
    .SendHexHeader = &SendHexHeader,
    .ReceiveHeader = &ReceiveHeader,
    .ReceiveData = &ReceiveData,
    .SendFinish = &SendFinish,
    .SendCancel = &SendCancel,
    .ShowFrameName = &ShowFrameName,
    .ShowFileName = &ShowFileName,
    .ShowReceivedSize = &ShowReceivedSize,
    .ShowFileSize = &ShowFileSize,
};

}  // namespace bkr
