// Windows: the device's text through the system's own converters.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

// ---- Device text ------------------------------------------------------------------------------
// The system's own converters: MultiByteToWideChar from the file's encoding, WideCharToMultiByte
// into the device's code page.

struct DeviceTextConverter {
    UINT fileCodePage;
    UINT deviceCodePage;
    // The code page's bytes of each character of the Basic Multilingual Plane once asked for: the
    // length in the top byte (0: not asked yet), up to three bytes below it.
    std::vector<uint32_t> known = std::vector<uint32_t>(0x10000, 0);
};

namespace {

// The encodings a GPX file names in its declaration, as Windows numbers them.
UINT CodePageOfEncoding(const char* name)
{
    std::string upper;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        if (c != '-' && c != '_' && c != ' ') upper += c;
    }
    static const struct {
        const char* name;
        UINT codePage;
    } kNames[] = {
        {"UTF8", CP_UTF8},   {"USASCII", 20127},  {"ASCII", 20127},     {"ISO88591", 28591},  {"LATIN1", 28591},
        {"ISO88592", 28592}, {"ISO88593", 28593}, {"ISO88594", 28594},  {"ISO88595", 28595},  {"ISO88596", 28596},
        {"ISO88597", 28597}, {"ISO88598", 28598}, {"ISO88599", 28599},  {"ISO885913", 28603}, {"ISO885915", 28605},
        {"LATIN9", 28605},   {"KOI8R", 20866},    {"KOI8U", 21866},     {"SHIFTJIS", 932},    {"SJIS", 932},
        {"WINDOWS31J", 932}, {"EUCJP", 20932},    {"GB2312", 936},      {"GBK", 936},         {"GB18030", 54936},
        {"BIG5", 950},       {"EUCKR", 51949},    {"KSC56011987", 949}, {"TIS620", 874},      {"MACINTOSH", 10000}};
    for (const auto& known : kNames) {
        if (upper == known.name) return known.codePage;
    }
    // "windows-1252", "cp1252", "ibm850": the number is the code page.
    for (const char* prefix : {"WINDOWS", "CP", "IBM"}) {
        const size_t length = std::strlen(prefix);
        if (upper.compare(0, length, prefix) == 0 && upper.size() > length &&
            upper.find_first_not_of("0123456789", length) == std::string::npos) {
            return static_cast<UINT>(std::strtoul(upper.c_str() + length, nullptr, 10));
        }
    }
    return 0;
}

// Whether the encoding reads markup as ASCII does (UTF-16 named in an 8-bit file does not).
bool ReadsAsciiAsAscii(UINT codePage)
{
    static const char kSample[] = "<?xml version='1.0'?><a b=\"c\">&#233; | z9 a+b ~\\</a>";
    wchar_t wide[sizeof kSample];
    const int got = MultiByteToWideChar(codePage, 0, kSample, static_cast<int>(sizeof kSample - 1), wide,
                                        static_cast<int>(sizeof kSample));
    if (got != static_cast<int>(sizeof kSample - 1)) return false;
    for (int k = 0; k < got; ++k) {
        if (wide[k] != static_cast<unsigned char>(kSample[k])) return false;
    }
    return true;
}

void EncodeThroughSystem(UINT codePage, char32_t point, std::string& out)
{
    wchar_t wide[2];
    int units = 1;
    if (point >= 0x10000) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        units = 2;
    } else {
        wide[0] = static_cast<wchar_t>(point);
    }
    char bytes[16];
    BOOL lacked = FALSE;
    // UTF-8 takes no default character; every other code page says when it had to use one.
    const bool utf8 = codePage == CP_UTF8;
    const int got = WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes,
                                        nullptr, utf8 ? nullptr : &lacked);
    if (got <= 0 || lacked || std::memchr(bytes, '|', static_cast<size_t>(got)) != nullptr) {
        out += '?';
        return;
    }
    out.append(bytes, static_cast<size_t>(got));
}

}  // namespace

DeviceTextConverter* NativeOpenDeviceTextConverter(const char* fileEncoding, const char* codePage)
{
    const UINT file = CodePageOfEncoding(fileEncoding);
    const UINT device = CodePageOfEncoding(codePage);
    if (file == 0 || device == 0 || !IsValidCodePage(file) || !IsValidCodePage(device) || !ReadsAsciiAsAscii(file)) {
        return nullptr;
    }
    return new DeviceTextConverter{file, device};
}

void NativeCloseDeviceTextConverter(DeviceTextConverter* converter) { delete converter; }

static void EncodeUncached(char32_t point, std::string& out, void* codePage)
{
    EncodeThroughSystem(static_cast<UINT>(reinterpret_cast<uintptr_t>(codePage)), point, out);
}

void NativeEncodeDeviceCharacter(char32_t point, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    EncodeThroughCache(converter->known, point, out, EncodeUncached,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(converter->deviceCodePage)));
}

void NativeConvertToDeviceText(const char* begin, const char* end, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    if (begin == end) return;
    // A byte the encoding does not read becomes U+FFFD, which no 8-bit code page has: '?'.
    const int length = static_cast<int>(end - begin);
    const int units = MultiByteToWideChar(converter->fileCodePage, 0, begin, length, nullptr, 0);
    if (units <= 0) {
        out.append(static_cast<size_t>(length), '?');
        return;
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(converter->fileCodePage, 0, begin, length, &wide[0], units);
    for (size_t k = 0; k < wide.size(); ++k) {
        char32_t point = wide[k];
        if (point >= 0xD800 && point < 0xDC00 && k + 1 < wide.size() && wide[k + 1] >= 0xDC00 && wide[k + 1] < 0xE000) {
            point = 0x10000 + ((point - 0xD800) << 10) + (wide[k + 1] - 0xDC00);
            ++k;
        }
        // '|' separates the point's lines: a blank, before the code page can make it part of
        // another character's bytes.
        NativeEncodeDeviceCharacter(point == U'|' ? U' ' : point, out, converter);
    }
}
