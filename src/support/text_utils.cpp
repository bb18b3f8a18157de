#include "support/text_utils.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

char* CopyToField(char* field, const TextString& source, int32_t size)
{
    const char* text = source.Text();
    int32_t length = source.Length();
    if (length + 1 <= size) {
        std::memcpy(field, text, static_cast<size_t>(length) + 1);
    } else if (size > 0) {
        std::memcpy(field, text, static_cast<size_t>(size) - 1);
        field[size - 1] = '\0';
    }
    return field;
}

const char* PathExtension(const char* path)
{
    const char* end = path + std::strlen(path);
    for (const char* p = end; p > path; --p) {
        if (p[-1] == '.') return p;
    }
    return end;
}

static bool EndsFolderOrDrive(char c) { return c == kFolderSeparator || (kHasDrivePrefix && c == ':'); }

bool IsUtf8Text(const char* text, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const ptrdiff_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        if (more == 0 || end - p <= more) return false;
        for (ptrdiff_t k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) || (c == 0xF0 && p[1] < 0x90) ||
            (c == 0xF4 && p[1] > 0x8F)) {
            return false;
        }
        p += more + 1;
    }
    return true;
}

int32_t CharacterCut(const char* text, int32_t length, int32_t room)
{
    if (room >= length) return length;
    if (room <= 0) return 0;
    auto byte = [&](int32_t at) { return static_cast<unsigned char>(text[at]); };
    if ((byte(room) & 0xC0) != 0x80) return room;
    // The lead byte of the character room falls in, at most three bytes back.
    int32_t lead = room - 1;
    while (lead > 0 && lead > room - 3 && (byte(lead) & 0xC0) == 0x80) --lead;
    const unsigned c = byte(lead);
    const int32_t size = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (size == 0 || lead + size <= room || lead + size > length) return room;
    return IsUtf8Text(text + lead, static_cast<size_t>(size)) ? lead : room;
}

size_t WholeCharactersKept(const char* field, size_t used, const char* next, size_t nextLength)
{
    // The three bytes before the cut and the three after hold any character it cuts.
    char window[6];
    const size_t before = std::min<size_t>(used, 3), after = std::min<size_t>(nextLength, 3);
    std::memcpy(window, field + used - before, before);
    std::memcpy(window + before, next, after);
    const int32_t kept = CharacterCut(window, static_cast<int32_t>(before + after), static_cast<int32_t>(before));
    return used - before + static_cast<size_t>(kept);
}

// Cutting at the first dot turns "dir/a.tar.gz" into "a", and a name that starts with a dot into
// the empty text.
TextString FileTitle(const char* path)
{
    const char* name = path + std::strlen(path);
    while (name > path && !EndsFolderOrDrive(name[-1])) --name;
    TextString namePart(name);
    int32_t dot = FindChar(name, '.');
    if (dot < 0) return namePart;
    return TextString::Left(namePart, dot);
}

TextString DirectoryPart(const TextString& path)
{
    const char* text = path.Text();
    int32_t keep = path.Length();
    while (keep > 0 && text[keep - 1] != kFolderSeparator) --keep;
    return TextString::Left(path, keep);
}

int32_t FindChar(const char* text, char c)
{
    for (int32_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] == c) return i;
    }
    return -1;
}

// For "a||c", field 1 is empty and field 2 is "c"; field 3 does not exist and also comes back
// empty, so the text alone cannot tell a blank field from a missing one.
TextString ListField(const char* text, int32_t n)
{
    const char* field = text;
    for (int32_t passed = 0; passed < n; ++passed) {
        const char* separator = std::strchr(field, '|');
        if (separator == nullptr) return TextString();
        field = separator + 1;
    }
    const char* end = std::strchr(field, '|');
    TextString result;
    result.SetFromRange(field, static_cast<int32_t>(end ? end - field : static_cast<long>(std::strlen(field))));
    return result;
}

int ControlBytesAt(const unsigned char* p)
{
    if ((*p != 0 && *p < 0x20 && *p != '\t') || *p == 0x7F) return 1;
    // p[1] is read only after a 0xC2, so at the end of a NUL-terminated text it meets the NUL at
    // worst. 0xC2 0xA9, an ordinary character, yields 0.
    return *p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F ? 2 : 0;
}

std::string ShownOnTerminal(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const unsigned char* end = p + text.size();
    while (p < end) {
        // A NUL inside the text is a control as well.
        int control = *p == 0 ? 1 : ControlBytesAt(p);
        if (control == 0) {
            shown += static_cast<char>(*p++);
            continue;
        }
        // Both bytes of a C1 control are escaped: 0xC2 0x9B becomes \xc2\x9b.
        for (int k = 0; k < control; ++k, ++p) {
            shown += "\\x";
            shown += kHex[*p >> 4];
            shown += kHex[*p & 15];
        }
    }
    return shown;
}

namespace {

// The bytes that may start a control in a message (see ControlBytesAt), and NUL, which ends it:
// the runs between them are written whole.
struct ControlStarts {
    bool marks[256];
    constexpr ControlStarts() : marks()
    {
        for (int c = 0; c < 0x20; ++c) marks[c] = c != '\t';
        marks[0x7F] = true;
        marks[0xC2] = true;
    }
};
constexpr ControlStarts kControlStarts;

}  // namespace

void WriteShownOnTerminal(const char* text, std::FILE* stream)
{
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* run = p;  // the bytes since the last control, written together
    // The table finds candidates and ControlBytesAt then decides. A 0xC2 that starts no control
    // stays in the pending run, so only real controls break the text into separate writes.
    for (;;) {
        while (!kControlStarts.marks[*p]) ++p;
        if (*p == 0) break;
        int controlBytes = ControlBytesAt(p);
        if (controlBytes == 0) {
            ++p;
            continue;
        }
        std::fwrite(run, 1, static_cast<size_t>(p - run), stream);
        for (int k = 0; k < controlBytes; ++k, ++p) {
            const char escaped[4] = {'\\', 'x', kHex[*p >> 4], kHex[*p & 15]};
            std::fwrite(escaped, 1, sizeof escaped, stream);
        }
        run = p;
    }
    std::fwrite(run, 1, static_cast<size_t>(p - run), stream);
}

void AppendUtf8(std::string& out, char32_t character)
{
    const auto c = static_cast<uint32_t>(character);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t XmlReferenceCharacter(const char* name, size_t length)
{
    static const struct {
        const char* name;
        char32_t character;
    } kEntities[] = {{"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    if (length >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        uint32_t value = 0;
        if (length <= (hex ? 2u : 1u)) return 0;
        for (size_t k = hex ? 2 : 1; k < length; ++k) {
            const char c = name[k];
            const int digit = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
            if (digit < 0) return 0;
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            if (value > 0x10FFFF) return 0;
        }
        return value >= 0xD800 && value <= 0xDFFF ? 0 : value;
    }
    for (const auto& entity : kEntities) {
        if (length == std::strlen(entity.name) && std::memcmp(name, entity.name, length) == 0) return entity.character;
    }
    return 0;
}

std::string WithThousands(int64_t count)
{
    const std::string digits = std::to_string(count);
    const size_t sign = count < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, sign);
    for (size_t i = sign; i < digits.size(); ++i) {
        // A comma goes before a digit when a multiple of three digits remains from it on: 1234567
        // has 6 left at index 1 and 3 at index 4, giving 1,234,567. Testing against sign keeps a
        // comma from leading, as it would in -123.
        if (i > sign && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string JoinedList(const std::vector<std::string>& items, const char* last)
{
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) {
        // last must carry its own spaces, such as " or "; with two items it is the only joiner,
        // and a single item gets none.
        if (i > 0) list += i + 1 == items.size() ? last : ", ";
        list += items[i];
    }
    return list;
}
