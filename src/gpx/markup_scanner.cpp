#include "gpx/markup_scanner.h"

#include <algorithm>
#include <cstring>

namespace {

// Character classes, one table lookup per byte.
enum : uint8_t {
    kBlank = 1,          // 0x01-0x20 and 0x80-0xFF: a signed byte of at most 32, but not NUL
    kNameChar = 2,       // 0x21-0x7F except '>'
    kEndsAttribute = 4,  // '=', ',', '>', ' ': where an attribute name stops (and NUL)
};

struct CharClassTable {
    uint8_t bits[256];
    constexpr CharClassTable() : bits()
    {
        for (int c = 1; c < 256; ++c) {
            if (c <= 0x20 || c >= 0x80) bits[c] |= kBlank;
            if (c >= 0x21 && c <= 0x7F && c != '>') bits[c] |= kNameChar;
        }
        bits[static_cast<unsigned char>('=')] |= kEndsAttribute;
        bits[static_cast<unsigned char>(',')] |= kEndsAttribute;
        bits[static_cast<unsigned char>('>')] |= kEndsAttribute;
        bits[static_cast<unsigned char>(' ')] |= kEndsAttribute;
    }
};
constexpr CharClassTable kClasses;

inline bool Is(const char* p, const char* end, uint8_t charClass)
{
    return p < end && (kClasses.bits[static_cast<unsigned char>(*p)] & charClass) != 0;
}

inline char ByteAt(const char* p, const char* end) { return p < end ? *p : '\0'; }

const char* NextChar(const char* p, const char* end, char c)
{
    if (p >= end) return nullptr;
    return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

const char* SkipName(const char* p, const char* end)
{
    while (Is(p, end, kNameChar)) ++p;
    return p;
}

// The first '>' at or after from whose `marks` bytes before it all equal mark, searched directly.
const char* FindCloser(const char* from, const char* end, char mark, int marks)
{
    for (const char* p = from; (p = NextChar(p, end, '>')) != nullptr; ++p) {
        bool closes = true;
        for (int k = 1; k <= marks; ++k) closes = closes && p[-k] == mark;
        if (closes) return p;
    }
    return nullptr;
}

// Where one closing pattern ("]]>" or "?>") occurs in the active buffer. Hits are found
// lazily, in one forward pass that never rereads a byte, and kept as offsets.
struct CloserIndex {
    const char* base = nullptr;
    const char* limit = nullptr;
    const char* scannedUpTo = nullptr;
    char mark = 0;
    int marks = 0;
    std::vector<uint32_t> hits;  // offsets of the '>' of every hit in [base, scannedUpTo)

    // The first qualifying '>' at or after from in the whole buffer, or null.
    const char* FirstAtOrAfter(const char* from)
    {
        uint32_t offset = static_cast<uint32_t>(from - base);
        auto found = std::lower_bound(hits.begin(), hits.end(), offset);
        if (found != hits.end()) return base + *found;
        while (scannedUpTo < limit) {
            // A '>' needs its marks before it; they lie at or after base.
            const char* start = std::max(scannedUpTo, base + marks);
            const char* hit = FindCloser(start, limit, mark, marks);
            scannedUpTo = hit != nullptr ? hit + 1 : limit;
            if (hit == nullptr) break;
            hits.push_back(static_cast<uint32_t>(hit - base));
            if (hit >= from) return hit;
        }
        return nullptr;
    }
};

CloserIndex cdataClosers;
CloserIndex declarationClosers;
bool indexActive = false;

bool InActiveBuffer(const char* p, const char* end)
{
    return indexActive && p >= cdataClosers.base && end <= cdataClosers.limit;
}

const char* FindCloserFrom(CloserIndex& index, const char* from, const char* end, char mark, int marks)
{
    if (InActiveBuffer(from, end)) {
        const char* hit = index.FirstAtOrAfter(from);
        return hit != nullptr && hit < end ? hit : nullptr;
    }
    return FindCloser(from, end, mark, marks);
}

}  // namespace

ScanBuffer::ScanBuffer(const char* begin, const char* end)
{
    for (CloserIndex* index : {&cdataClosers, &declarationClosers}) {
        index->base = begin;
        index->limit = end;
        index->scannedUpTo = begin;
        index->hits.clear();
    }
    cdataClosers.mark = ']';
    cdataClosers.marks = 2;
    declarationClosers.mark = '?';
    declarationClosers.marks = 1;
    indexActive = true;
}

ScanBuffer::~ScanBuffer()
{
    indexActive = false;
    std::vector<uint32_t>().swap(cdataClosers.hits);
    std::vector<uint32_t>().swap(declarationClosers.hits);
}

bool TextView::Equals(const char* text) const
{
    size_t length = std::strlen(text);
    return static_cast<size_t>(end - begin) == length && std::memcmp(begin, text, length) == 0;
}

bool TextView::operator==(const TextView& other) const
{
    return Length() == other.Length() && std::memcmp(begin, other.begin, static_cast<size_t>(Length())) == 0;
}

const TextView* ElementView::FindAttribute(const char* name) const
{
    for (const AttributeView& attribute : attributes) {
        if (attribute.name.Equals(name)) return &attribute.value;
    }
    return nullptr;
}

bool IsCharInSet(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

const char* SkipBlanks(const char* p, const char* end)
{
    while (Is(p, end, kBlank)) ++p;
    return p;
}

const char* SkipBlanks(const char* p) { return SkipBlanks(p, p + std::strlen(p)); }

int32_t CdataSectionLength(const char* p, const char* end)
{
    // '<![CDATA[ ... ]]>'
    if (ByteAt(p + 1, end) != '!' || end - p < 9 || std::memcmp(p, "<![CDATA[", 9) != 0) return 0;
    const char* closer = FindCloserFrom(cdataClosers, p + 9, end, ']', 2);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

int32_t CdataSectionLength(const char* p) { return CdataSectionLength(p, p + std::strlen(p)); }

int32_t XmlDeclarationLength(const char* p, const char* end)
{
    // '<?xml ... ?>'
    if (ByteAt(p + 1, end) != '?' || end - p < 5 || std::memcmp(p, "<?xml", 5) != 0) return 0;
    const char* closer = FindCloserFrom(declarationClosers, p + 5, end, '?', 1);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

int32_t XmlDeclarationLength(const char* p) { return XmlDeclarationLength(p, p + std::strlen(p)); }

// Step over text, CDATA sections and declarations to the '<' of the next start tag.
static const char* FindStartTag(const char* p, const char* end)
{
    while ((p = NextChar(p, end, '<')) != nullptr) {
        int32_t skip = CdataSectionLength(p, end);
        if (skip == 0) skip = XmlDeclarationLength(p, end);
        if (skip == 0) return p;
        p += skip;
    }
    return nullptr;
}

// 'name="value"' / "name='value'" / 'name' ... up to the '>' that ends the start tag.
// Returns the position of that '>', or null for malformed markup.
static const char* ScanAttributes(const char* r, const char* end, ElementView& element, bool& selfClosing)
{
    for (;;) {
        if (r >= end) return nullptr;
        if (*r == '/') {
            selfClosing = true;
            ++r;
        }
        if (ByteAt(r, end) == '>') return r;
        if (ByteAt(r, end) == ',') {
            // '<a b="1",c="2">': a comma between attributes separates them.
            r = SkipBlanks(r + 1, end);
            continue;
        }
        const char* nameEnd = r;
        while (nameEnd < end && !(kClasses.bits[static_cast<unsigned char>(*nameEnd)] & kEndsAttribute)) ++nameEnd;
        AttributeView attribute{{r, nameEnd}, {nameEnd, nameEnd}};
        const char* t = SkipBlanks(nameEnd, end);
        if (ByteAt(t, end) == '=') {
            const char* u = SkipBlanks(t + 1, end);
            char quote = ByteAt(u, end);
            if (quote != '"' && quote != '\'') return nullptr;
            const char* closing = NextChar(u + 1, end, quote);
            if (closing == nullptr) return nullptr;
            attribute.value = {u + 1, closing};
            t = closing + 1;
        }
        element.attributes.push_back(attribute);
        r = SkipBlanks(t, end);
    }
}

// '</name ... >' with the element's own name; sets innerText and returns the position behind '>'.
static const char* FindEndTag(const char* content, const char* end, ElementView& element)
{
    const char* s = content;
    while ((s = NextChar(s, end, '<')) != nullptr) {
        int32_t skip = CdataSectionLength(s, end);
        if (skip != 0) {
            s += skip;
            continue;
        }
        if (ByteAt(s + 1, end) != '/') {
            ++s;
            continue;
        }
        const char* nameStart = SkipBlanks(s + 2, end);
        const char* nameEnd = SkipName(nameStart, end);
        if (!(TextView{nameStart, nameEnd} == element.elementName)) {
            s = nameEnd;
            continue;
        }
        element.innerText = {content, s};
        const char* closing = NextChar(nameEnd, end, '>');
        return closing != nullptr ? closing + 1 : nullptr;
    }
    return nullptr;
}

int ScanNextElement(const char*& cursor, const char* end, ElementView& element)
{
    element.elementName = {};
    element.attributes.clear();
    element.innerText = {};
    const char* p = FindStartTag(cursor, end);
    if (p == nullptr) return kScanNoElement;
    const char* nameStart = SkipBlanks(p + 1, end);
    const char* nameEnd = SkipName(nameStart, end);
    element.elementName = {nameStart, nameEnd};
    bool selfClosing = false;
    const char* tagEnd = ScanAttributes(SkipBlanks(nameEnd, end), end, element, selfClosing);
    if (tagEnd == nullptr) return kScanMalformed;
    const char* content = tagEnd + 1;
    if (selfClosing) {
        element.innerText = {content, content};
        cursor = content;
        return kScanFound;
    }
    const char* behind = FindEndTag(content, end, element);
    if (behind == nullptr) return kScanMalformed;
    cursor = behind;
    return kScanFound;
}

int ScanNextElement(const char*& cursor, ScannedElement& element)
{
    element.elementName.Clear();
    element.attributeNames.Clear();
    element.attributeValues.Clear();
    element.innerText.Clear();
    ElementView view;
    const char* at = cursor;
    int result = ScanNextElement(at, cursor + std::strlen(cursor), view);
    if (result != kScanFound) return result;
    element.elementName.SetFromRange(view.elementName.begin, view.elementName.Length());
    for (const AttributeView& attribute : view.attributes) {
        element.attributeNames.AddRange(attribute.name.begin, attribute.name.Length());
        element.attributeValues.AddRange(attribute.value.begin, attribute.value.Length());
    }
    if (!view.innerText.Empty()) element.innerText.SetFromRange(view.innerText.begin, view.innerText.Length());
    cursor = at;
    return result;
}
