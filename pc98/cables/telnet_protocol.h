// The client's side of the telnet protocol (RFC 854) for a line that must
// carry 8-bit data untouched: BINARY (RFC 856) asked for both ways, SGA
// (RFC 858) and the server's ECHO (RFC 857) accepted, every other option
// refused. An IAC (FFh) in the data is doubled; option negotiation is
// answered only where the state changes (RFC 1143's rule against loops);
// subnegotiations are skipped. While a direction is not binary, CR travels
// as CR NUL, as the network virtual terminal has it.
#pragma once

#include <cstdint>
#include <string>

namespace pc98::cables {

class TelnetProtocol {
public:
    static constexpr uint8_t kIac = 255;
    static constexpr uint8_t kDont = 254;
    static constexpr uint8_t kDo = 253;
    static constexpr uint8_t kWont = 252;
    static constexpr uint8_t kWill = 251;
    static constexpr uint8_t kSb = 250;
    static constexpr uint8_t kSe = 240;
    static constexpr uint8_t kOptionBinary = 0;
    static constexpr uint8_t kOptionEcho = 1;
    static constexpr uint8_t kOptionSuppressGoAhead = 3;

    // What the client says as the connection opens.
    std::string Opening();

    // One byte from the network: a data byte is appended to `data`, an
    // answer to the server to `reply`.
    void FromNetwork(uint8_t byte, std::string& data, std::string& reply);
    // One data byte for the network, as it goes on the wire.
    void ToNetwork(uint8_t byte, std::string& out) const;

    // The server sends binary; the client does.
    bool binary_in() const { return his_[kOptionBinary].enabled; }
    bool binary_out() const { return ours_[kOptionBinary].enabled; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac, AfterCr };
    struct Side {
        bool enabled = false;
        bool asked = false;  // our request is out, unanswered
    };
    static bool WeWill(uint8_t option);
    static bool WeAccept(uint8_t option);
    void Negotiate(uint8_t verb, uint8_t option, std::string& reply);
    static void Say(uint8_t verb, uint8_t option, std::string& out);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    Side ours_[256];  // options the client performs
    Side his_[256];   // options the server performs
};

}  // namespace pc98::cables
