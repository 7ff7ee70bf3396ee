#include "resident/8_program/texts.h"

namespace bkr {

// BEL "常駐の解除が出来ません.\r\n"
const uint8_t kCannotRemoveText[] =
    "\x07\x8F\xED\x92\x93\x82\xCC\x89\xF0\x8F\x9C\x82\xAA\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1.\r\n$";

// BEL "Removed (^^)/~~\r\n"
const uint8_t kRemovedText[] = "\x07Removed (^^)/~~\r\n$";

// Also printed by the run time's divide-error handler, which is resident
// code though it is in place only during start-up.
const uint8_t kRuntimeErrorText[] = "Runtime error 200\r\n$";

}  // namespace bkr
