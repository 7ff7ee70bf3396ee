// What a real machine would not survive: the run cannot go on.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/types.h"

namespace pc98::x86 {

class GuestFault : public std::runtime_error {
public:
    GuestFault(platform::FarPtr at, const std::string& cause);
    explicit GuestFault(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace pc98::x86
