#include "pc98/cables/telnet_protocol.h"

namespace pc98::cables {

namespace {
constexpr uint8_t kCr = 0x0D;
}  // namespace

bool TelnetProtocol::WeWill(uint8_t option) {
    return option == kOptionBinary || option == kOptionSuppressGoAhead;
}

bool TelnetProtocol::WeAccept(uint8_t option) {
    return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionEcho;
}

void TelnetProtocol::Say(uint8_t verb, uint8_t option, std::string& out) {
    out += static_cast<char>(kIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

std::string TelnetProtocol::Opening() {
    std::string out;
    for (uint8_t option : {kOptionBinary, kOptionSuppressGoAhead}) {
        Say(kDo, option, out);
        his_[option].asked = true;
        Say(kWill, option, out);
        ours_[option].asked = true;
    }
    return out;
}

void TelnetProtocol::Negotiate(uint8_t verb, uint8_t option, std::string& reply) {
    const bool about_him = verb == kWill || verb == kWont;
    Side& side = about_him ? his_[option] : ours_[option];
    const bool on = verb == kWill || verb == kDo;
    const bool wanted = about_him ? WeAccept(option) : WeWill(option);
    const bool asked = side.asked;
    side.asked = false;
    if (on && !wanted) {
        Say(about_him ? kDont : kWont, option, reply);
        return;
    }
    // Only a change is answered, and not when it answers our own request.
    if (side.enabled == on) return;
    side.enabled = on;
    if (on && !asked) Say(about_him ? kDo : kWill, option, reply);
    if (!on && !asked) Say(about_him ? kDont : kWont, option, reply);
}

void TelnetProtocol::FromNetwork(uint8_t byte, std::string& data, std::string& reply) {
    switch (state_) {
        case State::AfterCr:
            state_ = State::Data;
            if (byte == 0) return;  // CR NUL is a bare CR
            [[fallthrough]];
        case State::Data:
            if (byte == kIac) {
                state_ = State::Iac;
                return;
            }
            data += static_cast<char>(byte);
            if (byte == kCr && !binary_in()) state_ = State::AfterCr;
            return;
        case State::Iac:
            if (byte == kIac) {
                data += static_cast<char>(kIac);
                state_ = State::Data;
            } else if (byte >= kWill && byte <= kDont) {
                verb_ = byte;
                state_ = State::Option;
            } else {
                // SB starts a subnegotiation; the other commands (NOP, GA,
                // DM, AYT, ...) ask nothing of a line that only carries data.
                state_ = byte == kSb ? State::Sub : State::Data;
            }
            return;
        case State::Option:
            Negotiate(verb_, byte, reply);
            state_ = State::Data;
            return;
        case State::Sub:
            if (byte == kIac) state_ = State::SubIac;
            return;
        case State::SubIac:
            state_ = byte == kSe ? State::Data : State::Sub;
            return;
    }
}

void TelnetProtocol::ToNetwork(uint8_t byte, std::string& out) const {
    out += static_cast<char>(byte);
    if (byte == kIac) out += static_cast<char>(kIac);
    if (byte == kCr && !binary_out()) out += '\0';
}

}  // namespace pc98::cables
