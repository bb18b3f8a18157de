// The scanner on arbitrary text: the fast scanner must give exactly the literal one's elements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gpx/scanner/markup_scanner.h"
#include "literal_gpx.h"

static std::string Describe(const ScannedElement& e)
{
    std::string text = std::string(e.elementName.Text()) + "\x01";
    for (int32_t i = 0; i < e.attributeNames.Count(); ++i) {
        text += std::string(e.attributeNames.ItemAt(i)) + "=" + e.attributeValues.ItemAt(i) + "\x02";
    }
    return text + "\x03" + e.innerText.Text();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the text ends at its first NUL, as a read file does
    const char* fast = text.c_str();
    const char* slow = text.c_str();
    ScannedElement a, b;
    for (int steps = 0; steps < 10000; ++steps) {
        int x = ScanNextElement(fast, a);
        int y = literal::ScanNextElement(slow, b);
        if (x != y || fast != slow) std::abort();
        if (x != 1) break;
        if (Describe(a) != Describe(b)) std::abort();
    }
    return 0;
}
