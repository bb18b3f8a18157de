// POSIX systems (Linux): the device's text through iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
// ---- Device text ------------------------------------------------------------------------------

struct DeviceTextConverter {
    iconv_t toCodePoints;  // the file's encoding to UTF-32
    iconv_t toCodePage;    // UTF-32 to the device's code page
    // The code page's bytes of each character of the Basic Multilingual Plane, found the first
    // time it is met: asking the converter for every character would cost a call apiece. An entry
    // holds the length in its top byte (0: not asked yet) and up to three bytes below it.
    std::vector<uint32_t> known = std::vector<uint32_t>(0x10000, 0);
};

namespace {

// What a code point's bytes in the code page are, by the device's rules: '?' for one the code
// page lacks, and for one whose bytes hold a '|', which would split the point's lines.
void EncodeThroughConverter(iconv_t toCodePage, char32_t point, std::string& out)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(point), static_cast<unsigned char>(point >> 8),
                              static_cast<unsigned char>(point >> 16), static_cast<unsigned char>(point >> 24)};
    char* from = reinterpret_cast<char*>(bytes);
    size_t fromLeft = sizeof bytes;
    char result[16];
    char* put = result;
    size_t putLeft = sizeof result;
    iconv(toCodePage, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toCodePage, &from, &fromLeft, &put, &putLeft) == static_cast<size_t>(-1) || put == result ||
        std::memchr(result, '|', static_cast<size_t>(put - result)) != nullptr) {
        out += '?';
        return;
    }
    out.append(result, static_cast<size_t>(put - result));
}

// Whether the file's encoding reads markup as ASCII does: UTF-16, UTF-32 or UTF-7 named in the
// declaration of an 8-bit file would turn every text into something else.
bool ReadsAsciiAsAscii(iconv_t toCodePoints)
{
    // '+' starts a run of base64 in UTF-7, and '~' and '\\' are no characters of it.
    static const char kSample[] = "<?xml version='1.0'?><a b=\"c\">&#233; | z9 a+b ~\\</a>";
    char32_t points[sizeof kSample];
    char* in = const_cast<char*>(kSample);
    size_t inLeft = sizeof kSample - 1;
    char* out = reinterpret_cast<char*>(points);
    size_t outLeft = sizeof points;
    iconv(toCodePoints, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toCodePoints, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    iconv(toCodePoints, nullptr, nullptr, nullptr, nullptr);
    if (sizeof points - outLeft != (sizeof kSample - 1) * sizeof(char32_t)) return false;
    for (size_t k = 0; k + 1 < sizeof kSample; ++k) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&points[k]);
        if (b[0] != static_cast<unsigned char>(kSample[k]) || b[1] != 0 || b[2] != 0 || b[3] != 0) return false;
    }
    return true;
}

}  // namespace

DeviceTextConverter* NativeOpenDeviceTextConverter(const char* fileEncoding, const char* codePage)
{
    iconv_t toCodePoints = iconv_open("UTF-32LE", fileEncoding);
    if (toCodePoints == reinterpret_cast<iconv_t>(-1)) return nullptr;
    if (!ReadsAsciiAsAscii(toCodePoints)) {
        iconv_close(toCodePoints);
        return nullptr;
    }
    iconv_t toCodePage = iconv_open(codePage, "UTF-32LE");
    if (toCodePage == reinterpret_cast<iconv_t>(-1)) {
        iconv_close(toCodePoints);
        return nullptr;
    }
    return new DeviceTextConverter{toCodePoints, toCodePage};
}

void NativeCloseDeviceTextConverter(DeviceTextConverter* converter)
{
    if (converter == nullptr) return;
    iconv_close(converter->toCodePoints);
    iconv_close(converter->toCodePage);
    delete converter;
}

static void EncodeUncached(char32_t point, std::string& out, void* toCodePage)
{
    EncodeThroughConverter(static_cast<iconv_t>(toCodePage), point, out);
}

void NativeEncodeDeviceCharacter(char32_t point, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    EncodeThroughCache(converter->known, point, out, EncodeUncached, converter->toCodePage);
}

void NativeConvertToDeviceText(const char* begin, const char* end, std::string& out, void* context)
{
    DeviceTextConverter* converter = static_cast<DeviceTextConverter*>(context);
    // Bytes to code points a chunk at a time, so that a long text needs no second copy of itself
    // as code points; a byte that the encoding does not read is one '?'.
    iconv(converter->toCodePoints, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(begin);
    size_t inLeft = static_cast<size_t>(end - begin);
    while (inLeft > 0) {
        char32_t chunk[1024];
        char* put = reinterpret_cast<char*>(chunk);
        size_t putLeft = sizeof chunk;
        size_t done = iconv(converter->toCodePoints, &in, &inLeft, &put, &putLeft);
        const size_t got = (sizeof chunk - putLeft) / sizeof(char32_t);
        for (size_t k = 0; k < got; ++k) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&chunk[k]);
            char32_t point = static_cast<char32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                                   static_cast<uint32_t>(b[2]) << 16 |
                                                   static_cast<uint32_t>(b[3]) << 24);
            // '|' separates the point's lines: a blank, before the code page can make it part of
            // another character's bytes.
            NativeEncodeDeviceCharacter(point == U'|' ? U' ' : point, out, converter);
        }
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
            iconv(converter->toCodePoints, nullptr, nullptr, nullptr, nullptr);
        }
    }
}
