// The text in what programs write to the PC-9801's console, for a
// transcript: the escape sequences the console would act on taken out
// whole (ESC and one byte; ESC [ up to its final byte; ESC = and its two
// bytes; ESC ) and its one), and the control codes but CR, LF, TAB and BS.
// A sequence may span the pieces it is fed in.
#pragma once

#include <string>
#include <string_view>

namespace views {

class ConsoleText {
public:
    // The text of `bytes` (Shift-JIS).
    std::string Feed(std::string_view bytes);

private:
    enum class State { Text, Escape, Csi, Skip };
    State state_ = State::Text;
    int skip_ = 0;  // bytes still to skip in State::Skip
};

}  // namespace views
