#include "pc98/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace pc98 {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns false at the first invalid or
    // incomplete sequence, leaving `in` at it.
    bool Run(std::string_view& in, std::string& out) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> buf(in.size() * 4 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char* dst = buf.data();
        std::size_t dst_left = buf.size();
        const std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
        out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
        in = std::string_view(src, src_left);
        return r != static_cast<std::size_t>(-1);
    }

private:
    iconv_t cd_;
};

Converter& FromCp932() {
    static Converter c("UTF-8", "CP932");
    return c;
}
Converter& ToCp932() {
    static Converter c("CP932", "UTF-8");
    return c;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    if (!FromCp932().Run(cp932, out)) return std::nullopt;
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (!ToCp932().Run(utf8, out)) return std::nullopt;
    return out;
}

std::string Cp932ToUtf8Lossy(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (FromCp932().Run(in, out)) break;
        out += "\xEF\xBF\xBD";
        in.remove_prefix(1);
    }
    return out;
}

}  // namespace pc98
