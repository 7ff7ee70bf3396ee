#include "transfer/file_names.h"

#include "kernel/resident_image.h"

namespace bkr {

namespace {

// The name as DOS stores it: the name part cut to 8 bytes and the
// extension to 3, a double-byte character never split. DOS pads both
// fields with blanks, so blanks at the end of a field name nothing.
void DosStoredForm(const PString& name, PString& out) {
    out.Clear();
    auto drop_padding = [&out] {
        while (out.length && out.last() == ' ') out.Truncate(out.length - 1);
    };
    int part_limit = 8;
    int taken = 0;
    for (int i = 0; i < name.length;) {
        const uint8_t b = name.ch[i];
        const int width = (IsShiftJisLead(b) && i + 1 < name.length) ? 2 : 1;
        if (width == 1 && b == '.' && part_limit == 8) {
            drop_padding();
            out.Append('.');
            part_limit = 3;
            taken = 0;
            ++i;
            continue;
        }
        if (taken + width <= part_limit) {
            for (int k = 0; k < width; ++k) out.Append(name.ch[i + k]);
        }
        taken += width;
        i += width;
    }
    drop_padding();
    if (out.length && out.last() == '.') out.Truncate(out.length - 1);
}

}  // namespace

bool EndsInBackslash(const uint8_t* bytes, int length) {
    bool backslash = false;
    for (int i = 0; i < length; ++i) {
        backslash = bytes[i] == '\\';
        if (IsShiftJisLead(bytes[i])) ++i;
    }
    return backslash;
}

bool FitsAsDownloadPath(const uint8_t* bytes, int length) {
    return length + (EndsInBackslash(bytes, length) ? 0 : 1) <= kMaxDownloadPath;
}

void EndWithBackslash(PString& path) {
    if (!EndsInBackslash(path.ch, path.length)) path.Append('\\');
}

PString FullName(const ResidentImage& im, const PString& name) {
    PString full = im.Transfer.DownloadFolder;
    full.Append(name);
    return full;
}

void StripDirectories(PString& name) {
    int start = 0;
    for (int i = 0; i < name.length; ++i) {
        const uint8_t b = name.ch[i];
        if (IsShiftJisLead(b)) {
            ++i;  // its trail byte belongs to it, 5Ch or not
        } else if (b == ':' || b == '\\' || b == '/') {
            start = i + 1;
        }
    }
    name.DropFront(start);
}

bool IsSafeFileName(const PString& name) {
    if (name.empty() || name == std::string_view(".") || name == std::string_view(".."))
        return false;
    PString stored;
    DosStoredForm(name, stored);
    PString upper = stored;
    for (int i = 0; i < upper.length; ++i) {
        if (IsShiftJisLead(upper.ch[i])) {
            ++i;
        } else if (upper.ch[i] >= 'a' && upper.ch[i] <= 'z') {
            upper.ch[i] = static_cast<uint8_t>(upper.ch[i] - 'a' + 'A');
        }
    }
    return !(upper == std::string_view(kLogFileName));
}

}  // namespace bkr
