#include "pc98/cables/line_settings.h"

#include <array>
#include <utility>

namespace pc98::cables {

namespace {
// Ascending, as <termios.h> names them.
constexpr std::array<std::pair<uint32_t, speed_t>, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};
}  // namespace

std::optional<speed_t> ExactSpeed(uint32_t bps) {
    for (const auto& [rate, code] : kSpeeds) {
        if (rate == bps) return code;
    }
    return std::nullopt;
}

speed_t NearestSpeed(uint32_t bps) {
    speed_t best = kSpeeds.front().second;
    for (const auto& [rate, code] : kSpeeds) {
        if (rate <= bps) best = code;
    }
    return best;
}

void MakeRaw(termios& t, speed_t speed, bool modem_lines) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD;
    if (modem_lines) {
        t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    } else {
        t.c_cflag |= CLOCAL;
    }
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
}

}  // namespace pc98::cables
