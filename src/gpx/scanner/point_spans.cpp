#include "gpx/scanner/point_spans.h"

#include <algorithm>
#include <cstring>

#include "gpx/scanner/byte_search.h"
#include "gpx/scanner/markup_names.h"

namespace {

struct OpenElement {
    TextView name;
    uint16_t hash;
};

// The open elements, innermost last, with how many of them fall on each hash of a name, so that
// asking whether a name is open looks at the list only when one of its hash is: a document 250
// levels deep asks at every start tag.
struct OpenElements {
    static constexpr uint32_t kHashes = 4096;
    std::vector<OpenElement> list;
    std::vector<uint16_t> counts = std::vector<uint16_t>(kHashes);

    static uint16_t HashOf(const TextView& name)
    {
        uint32_t hash = 2166136261u;
        for (const char* p = name.begin; p < name.end; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
        return static_cast<uint16_t>((hash ^ (hash >> 16)) % kHashes);
    }
    bool Contains(const TextView& name) const
    {
        const uint16_t hash = HashOf(name);
        if (counts[hash] == 0) return false;
        for (const OpenElement& element : list) {
            if (element.hash == hash && element.name == name) return true;
        }
        return false;
    }
    void Push(const TextView& name)
    {
        const uint16_t hash = HashOf(name);
        list.push_back({name, hash});
        ++counts[hash];
    }
    void Pop()
    {
        --counts[list.back().hash];
        list.pop_back();
    }
};

bool HoldsOpen(const char* from, const char* to) { return HoldsChar(from, to, '<'); }

// A section at s ('<!' or '<?') stepped over as the walk steps over it between elements: its
// length, or 0 for one the pass does not take (a declaration, or one that never ends).
int32_t SectionLength(const char* s, const char* end, TextIndexCache& cache)
{
    if (s[1] == '?') return ProcessingInstructionLength(s, end, cache);
    const int32_t cdata = CdataSectionLength(s, end, cache);
    return cdata != 0 ? cdata : CommentLength(s, end, cache);
}

// Whether [from, to), a point's inner text or the inside of a start tag, leaves the end-tag
// searches around it as they would be without it. Those searches read through quotes, stepping
// over sections: no end tag in it may close an element that is open, and no section begun in it
// may run past it.
template <typename Use>
bool StopsNoSearch(const char* from, const char* to, const char* end, TextIndexCache& cache, const OpenElements& open,
                   const Use& use)
{
    if (!HoldsOpen(from, to)) return true;
    const char* s = from;
    while ((s = NextEndTagOrSection(s, to)) != nullptr) {
        if (s[1] != '/') {
            int32_t skip = s[1] == '?' ? ProcessingInstructionLength(s, end, cache) : CdataSectionLength(s, end, cache);
            if (skip == 0 && s[1] == '!') skip = CommentLength(s, end, cache);
            if (s + skip > to) return false;
            s += skip != 0 ? skip : 1;
            continue;
        }
        const TextView name = EndTagNameAt(s, end);
        if (open.Contains(name) || !use(name)) return false;
        s = name.end;
    }
    return true;
}

// The pass itself. Names that may be open from before the chunk, and end tags that close such
// elements, are reported in chunk; in a pass over the whole text none may be.
void PassOver(const char* begin, const char* from, const char* limit, const char* end, const TextView* names,
              int nameCount, int depth, TextIndexCache& cache, ChunkSpans& chunk)
{
    constexpr size_t kMostUsedNames = 256;
    OpenElements open;
    // A name used here, to be checked against what was open before the chunk; nothing was before
    // the text's beginning.
    auto use = [&](const TextView& name) {
        if (begin == from) return true;
        const uint8_t key = NameKey(name);
        const uint32_t closed = static_cast<uint32_t>(chunk.closed.size());
        for (const ChunkSpans::UsedName& used : chunk.used) {
            if (used.key == key && used.closedBefore == closed && used.name == name) return true;
        }
        if (chunk.used.size() == kMostUsedNames) {
            chunk.unsure = true;
            return false;
        }
        chunk.used.push_back({name, key, closed});
        return true;
    };
    const char* p = from;
    chunk.stopsAt = from;
    auto notPlain = [&] {
        chunk.plain = false;
        return;
    };
    while ((p = NextChar(p, end, '<')) != nullptr && p < limit) {
        const char next = ByteAt(p + 1, end);
        if (next == '!' || next == '?') {
            const int32_t skip = SectionLength(p, end, cache);
            if (skip == 0) return notPlain();
            p += skip;
        } else if (next == '/') {
            // Mostly "</name>" of the innermost element, whose name holds no '<' (its start tag held none).
            if (!open.list.empty()) {
                const TextView& top = open.list.back().name;
                const int32_t length = top.Length();
                if (end - p > length + 2 && p[2 + length] == '>' &&
                    std::memcmp(p + 2, top.begin, static_cast<size_t>(length)) == 0) {
                    open.Pop();
                    p += length + 3;
                    chunk.stopsAt = p;
                    continue;
                }
            }
            const TextView name = EndTagNameAt(p, end);
            const char* closing = NextChar(name.end, end, '>');
            if (closing == nullptr || HoldsOpen(p + 1, closing)) return notPlain();
            if (!open.list.empty()) {
                if (!(open.list.back().name == name)) return notPlain();
                open.Pop();
            } else {
                if (begin == from || name.Empty()) return notPlain();
                chunk.closed.push_back(name);
            }
            p = closing + 1;
        } else {
            const TextView name = StartTagNameAt(p, end);
            if (name.Empty()) return notPlain();
            bool point = false;
            for (int k = 0; k < nameCount; ++k) point = point || name == names[k];
            if (point) {
                // Found as the walk finds it, and within what is open: nothing in it closes an
                // open element.
                ElementView element;
                const char* cursor = p;
                if (ScanNextElement(cursor, end, element, cache) != kScanFound) return notPlain();
                if (!StopsNoSearch(p + 1, element.attributeText.end - 1, end, cache, open, use)) return notPlain();
                const bool selfClosing = element.innerText.begin == cursor;
                if (!selfClosing &&
                    (HoldsOpen(element.innerText.end + 1, cursor - 1) ||
                     !StopsNoSearch(element.innerText.begin, element.innerText.end, end, cache, open, use)))
                    return notPlain();
                chunk.points.push_back({static_cast<uint32_t>(p - begin),
                                        static_cast<uint32_t>(element.innerText.begin - begin),
                                        static_cast<uint32_t>(element.innerText.end - begin), element.textOnly});
                p = cursor;
            } else {
                bool selfClosing = false;
                ScanFailure failure{};
                const char* tagEnd = FindStartTagEnd(SkipBlanks(name.end, end), end, selfClosing, failure);
                if (tagEnd == nullptr || !StopsNoSearch(p + 1, tagEnd, end, cache, open, use)) return notPlain();
                p = tagEnd + 1;
                if (!selfClosing) {
                    const int32_t now = static_cast<int32_t>(open.list.size() + 1) -
                                        static_cast<int32_t>(chunk.closed.size());
                    if (open.Contains(name) || now >= depth || !use(name)) return notPlain();
                    chunk.deepest = std::max(chunk.deepest, now);
                    open.Push(name);
                }
            }
        }
        chunk.stopsAt = p;
    }
    for (const OpenElement& element : open.list) chunk.leftOpen.push_back(element.name);
}

}  // namespace

bool FindPointSpans(const char* begin, const char* end, const TextView* names, int nameCount, int depth,
                    TextIndexCache& cache, std::vector<PointSpan>& points)
{
    ChunkSpans whole;
    PassOver(begin, begin, end, end, names, nameCount, depth, cache, whole);
    points.swap(whole.points);
    return whole.plain && whole.leftOpen.empty();
}

void FindChunkSpans(const char* begin, const char* from, const char* limit, const char* end, const TextView* names,
                    int nameCount, int depth, TextIndexCache& cache, ChunkSpans& chunk)
{
    // The depth below what was open before the chunk is checked when it is joined.
    PassOver(begin, from, limit, end, names, nameCount, depth, cache, chunk);
}

bool ContinuesOpenElements(const ChunkSpans& chunk, int depth, std::vector<TextView>& open)
{
    if (!chunk.plain || chunk.closed.size() > open.size()) return false;
    if (static_cast<int64_t>(open.size()) + chunk.deepest >= depth) return false;
    for (size_t k = 0; k < chunk.closed.size(); ++k) {
        if (!(open[open.size() - 1 - k] == chunk.closed[k])) return false;
    }
    // A name is used when the elements open from before are those below the ones it had closed.
    for (const ChunkSpans::UsedName& used : chunk.used) {
        for (size_t k = 0; k + used.closedBefore < open.size(); ++k) {
            if (open[k] == used.name) return false;
        }
    }
    open.resize(open.size() - chunk.closed.size());
    open.insert(open.end(), chunk.leftOpen.begin(), chunk.leftOpen.end());
    return true;
}

ElementView PointElement(const char* begin, const char* end, const PointSpan& span)
{
    ElementView element;
    element.failure = ScanFailure{};
    element.elementName = StartTagNameAt(begin + span.start, end);
    element.attributeText = {SkipBlanks(element.elementName.end, end), begin + span.content};
    element.innerText = {begin + span.content, begin + span.endTag};
    element.textOnly = span.textOnly;
    return element;
}
