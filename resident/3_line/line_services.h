// The line services: the one door between the transfer code and the line
// engine (serial driver, frame layer, status line). The transfer code calls
// only through this table.
#pragma once

#include <cstdint>

#include "resident/1_image/pstring.h"

namespace bkr {

struct ResidentImage;

struct LineServices {
    void (*OpenLine)(ResidentImage&);
    void (*CloseLine)(ResidentImage&);
    void (*SendByte)(ResidentImage&, uint8_t);
    uint16_t (*ReadByte)(ResidentImage&);
    uint16_t (*ReadByteShort)(ResidentImage&);
    uint16_t (*ReadByteLong)(ResidentImage&);
    bool (*CarrierPresent)(ResidentImage&);
    bool (*CarrierLost)(ResidentImage&);
    bool (*AbortRequested)(ResidentImage&);
    void (*PurgeLine)(ResidentImage&);
    uint16_t (*ReadEscapedByte)(ResidentImage&);
    void (*StoreHeader)(ResidentImage&, int32_t position);
    void (*SendHexHeader)(ResidentImage&, uint16_t type, const uint8_t* header);
    uint16_t (*ReceiveHeader)(ResidentImage&, uint8_t* header);
    uint16_t (*ReceiveData)(ResidentImage&, uint8_t* buffer);
    void (*SendFinish)(ResidentImage&);
    void (*SendCancel)(ResidentImage&);
    void (*ShowFrameName)(ResidentImage&, uint16_t code);
    void (*ShowFileName)(ResidentImage&, const PString& name);
    void (*ShowReceivedSize)(ResidentImage&, int32_t bytes);
    void (*ShowFileSize)(ResidentImage&, int32_t bytes);
};

extern const LineServices kLineServices;

}  // namespace bkr
