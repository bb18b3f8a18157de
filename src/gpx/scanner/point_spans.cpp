#include "gpx/scanner/point_spans.h"

#include "gpx/scanner/byte_search.h"
#include "gpx/scanner/markup_names.h"

namespace {

struct OpenElement {
    TextView name;
    uint8_t key;
};

// Whether an element of this name is open.
bool IsOpen(const std::vector<OpenElement>& open, const TextView& name)
{
    const uint8_t key = NameKey(name);
    for (const OpenElement& element : open) {
        if (element.key == key && element.name == name) return true;
    }
    return false;
}

bool HoldsOpen(const char* from, const char* to) { return HoldsChar(from, to, '<'); }

// A section at s ('<!' or '<?') stepped over as the walk steps over it between elements: its
// length, or 0 for one the pass does not take (a declaration, or one that never ends).
int32_t SectionLength(const char* s, const char* end, TextIndexCache& cache)
{
    if (s[1] == '?') return ProcessingInstructionLength(s, end, cache);
    const int32_t cdata = CdataSectionLength(s, end, cache);
    return cdata != 0 ? cdata : CommentLength(s, end, cache);
}

// The point's inner text, read as every end-tag search around it reads it: no end tag in it may
// close an element that is open, since their searches would stop there.
bool ClosesNothingOpen(const ElementView& point, const char* end, TextIndexCache& cache,
                       const std::vector<OpenElement>& open)
{
    const char* s = point.innerText.begin;
    const char* stop = point.innerText.end;
    while ((s = NextEndTagOrSection(s, stop)) != nullptr) {
        if (s[1] != '/') {
            int32_t skip = s[1] == '?' ? ProcessingInstructionLength(s, end, cache) : CdataSectionLength(s, end, cache);
            if (skip == 0 && s[1] == '!') skip = CommentLength(s, end, cache);
            s += skip != 0 ? skip : 1;
            continue;
        }
        const TextView name = EndTagNameAt(s, end);
        if (IsOpen(open, name)) return false;
        s = name.end;
    }
    return true;
}

}  // namespace

bool FindPointSpans(const char* begin, const char* end, const TextView* names, int nameCount, int depth,
                    TextIndexCache& cache, std::vector<PointSpan>& points)
{
    std::vector<OpenElement> open;
    const char* p = begin;
    while ((p = NextChar(p, end, '<')) != nullptr) {
        const char next = ByteAt(p + 1, end);
        if (next == '!' || next == '?') {
            const int32_t skip = SectionLength(p, end, cache);
            if (skip == 0) return false;
            p += skip;
            continue;
        }
        if (next == '/') {
            const TextView name = EndTagNameAt(p, end);
            const char* closing = NextChar(name.end, end, '>');
            if (open.empty() || !(open.back().name == name) || closing == nullptr || HoldsOpen(p + 1, closing))
                return false;
            open.pop_back();
            p = closing + 1;
            continue;
        }
        const char* nameStart = SkipBlanks(p + 1, end);
        const char* nameEnd = SkipName(nameStart, end);
        if (nameEnd > nameStart && nameEnd[-1] == '/' && ByteAt(nameEnd, end) == '>') --nameEnd;
        const TextView name{nameStart, nameEnd};
        if (name.Empty()) return false;
        bool point = false;
        for (int k = 0; k < nameCount; ++k) point = point || name == names[k];
        if (point) {
            // Found as the walk finds it, and within what is open: nothing in it closes an open element.
            ElementView element;
            const char* cursor = p;
            if (ScanNextElement(cursor, end, element, cache) != kScanFound) return false;
            if (HoldsOpen(p + 1, element.attributeText.end - 1)) return false;
            const bool selfClosing = element.innerText.begin == cursor;
            if (!selfClosing && (HoldsOpen(element.innerText.end + 1, cursor - 1) ||
                                 !ClosesNothingOpen(element, end, cache, open)))
                return false;
            points.push_back({static_cast<uint32_t>(p - begin), static_cast<uint32_t>(element.innerText.begin - begin),
                              static_cast<uint32_t>(element.innerText.end - begin), element.textOnly});
            p = cursor;
            continue;
        }
        bool selfClosing = false;
        ScanFailure failure{};
        const char* tagEnd = FindStartTagEnd(SkipBlanks(nameEnd, end), end, selfClosing, failure);
        if (tagEnd == nullptr || HoldsOpen(p + 1, tagEnd)) return false;
        p = tagEnd + 1;
        if (selfClosing) continue;
        if (IsOpen(open, name) || static_cast<int>(open.size()) + 1 >= depth) return false;
        open.push_back({name, NameKey(name)});
    }
    return open.empty();
}

ElementView PointElement(const char* begin, const char* end, const PointSpan& span)
{
    ElementView element;
    element.failure = ScanFailure{};
    const char* p = begin + span.start;
    const char* nameStart = SkipBlanks(p + 1, end);
    const char* nameEnd = SkipName(nameStart, end);
    if (nameEnd > nameStart && nameEnd[-1] == '/' && ByteAt(nameEnd, end) == '>') --nameEnd;
    element.elementName = {nameStart, nameEnd};
    element.attributeText = {SkipBlanks(nameEnd, end), begin + span.content};
    element.innerText = {begin + span.content, begin + span.endTag};
    element.textOnly = span.textOnly;
    return element;
}
