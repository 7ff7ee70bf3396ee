// The far end for any protocol code, and what a received file and its log
// line then look like: for tests that run downloads of every protocol.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "peers/link.h"

namespace testing_support {

// A file as the sender offers it, under the name it is stored with.
struct Offered {
    std::string name;
    std::string data;
};

// Files named F0.BIN, F1.BIN, ... (after `prefix`) of these sizes.
std::vector<Offered> Files(const std::vector<std::size_t>& sizes, uint32_t seed,
                           const std::string& prefix = "F");

// The sender for a protocol code (Z, Y, T, X, K or V), patient enough for
// a noisy line, so that the receiver's own limits are the ones that count.
// X, K, Y and V send the first file only.
std::unique_ptr<peers::Peer> MakeSender(char code, const std::vector<Offered>& files);

// The name a download request carries: XMODEM's only.
std::string RequestName(char code, const std::vector<Offered>& files);

// The file as received: XMODEM keeps the fill of its last block, the other
// protocols store what was sent.
std::string StoredBytes(char code, const std::string& data);

// How a file's log line begins: its name (for XMODEM the protocol's label)
// and its size, 20 characters.
std::string LogHead(char code, const Offered& file);

// Compares file contents and tells only where they part.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want);

// The error field of a log line: its number; -1 for Quick Van's "--", -2
// if there is none.
int ErrorField(const std::string& line);

}  // namespace testing_support
