#include "gpx/scanner/markup_scanner.h"

#include <cstring>

#include "gpx/scanner/byte_search.h"
#include "gpx/scanner/markup_names.h"

#ifdef ZENDRO_COUNT_VISITS
uint64_t ScannerVisits = 0;
#endif

TextIndexCache::TextIndexCache(const char* textBegin, const char* textEnd, uint64_t tagHashBase)
    : begin(textBegin),
      end(textEnd),
      cdataClosers(textBegin, textEnd, ']', 2),
      commentClosers(textBegin, textEnd, '-', 2),
      instructionClosers(textBegin, textEnd, '?', 1),
      trails(textBegin, tagHashBase)
{
}

const char* SkipBlanks(const char* p, const char* end) { return SkipClass(p, end, kBlank); }

// The first closer at or after from, before end: through the cache's index when there is one.
static const char* FindCloserFrom(CloserIndex* index, const char* from, const char* end, char mark, int marks)
{
    if (index != nullptr) {
        const char* hit = FirstCloserAtOrAfter(*index, from);
        return hit != nullptr && hit < end ? hit : nullptr;
    }
    return FindCloser(from, end, mark, marks);
}

// The cache's index when the view lies within its text; a view outside it is searched directly.
static CloserIndex* IndexFor(TextIndexCache* cache, CloserIndex TextIndexCache::*index, const char* p, const char* end)
{
    return cache != nullptr && cache->Holds(p, end) ? &(cache->*index) : nullptr;
}

static int32_t CdataLength(const char* p, const char* end, TextIndexCache* cache)
{
    // '<![CDATA[ ... ]]>'
    if (ByteAt(p + 1, end) != '!' || end - p < 9 || std::memcmp(p, "<![CDATA[", 9) != 0) return 0;
    const char* closer = FindCloserFrom(IndexFor(cache, &TextIndexCache::cdataClosers, p, end), p + 9, end, ']', 2);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

static int32_t InstructionLength(const char* p, const char* end, TextIndexCache* cache)
{
    // '<? ... ?>', the '?' of the end behind the opening two bytes
    if (ByteAt(p + 1, end) != '?' || *p != '<') return 0;
    const char* closer = FindCloserFrom(IndexFor(cache, &TextIndexCache::instructionClosers, p, end), p + 3, end, '?',
                                        1);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

int32_t CdataSectionLength(const char* p, const char* end) { return CdataLength(p, end, nullptr); }
int32_t CdataSectionLength(const char* p, const char* end, TextIndexCache& cache)
{
    return CdataLength(p, end, &cache);
}

int32_t ProcessingInstructionLength(const char* p, const char* end) { return InstructionLength(p, end, nullptr); }
int32_t ProcessingInstructionLength(const char* p, const char* end, TextIndexCache& cache)
{
    return InstructionLength(p, end, &cache);
}

static bool OpensComment(const char* p, const char* end) { return end - p >= 4 && std::memcmp(p, "<!--", 4) == 0; }

static bool OpensCdataSection(const char* p, const char* end)
{
    return end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0;
}

static int32_t CommentLengthIn(const char* p, const char* end, TextIndexCache* cache)
{
    // '<!-- ... -->', the "--" of the end behind the opening four bytes
    if (ByteAt(p + 1, end) != '!' || !OpensComment(p, end)) return 0;
    const char* closer = FindCloserFrom(IndexFor(cache, &TextIndexCache::commentClosers, p, end), p + 6, end, '-', 2);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

int32_t CommentLength(const char* p, const char* end) { return CommentLengthIn(p, end, nullptr); }
int32_t CommentLength(const char* p, const char* end, TextIndexCache& cache) { return CommentLengthIn(p, end, &cache); }

static int32_t DeclarationLengthIn(const char* p, const char* end, TextIndexCache* cache)
{
    // '<!DOCTYPE gpx SYSTEM "a>b" [ <!ENTITY e "]>"> <!-- > --> ]>'
    if (ByteAt(p + 1, end) != '!' || *p != '<' || OpensComment(p, end) || OpensCdataSection(p, end)) return 0;
    int64_t brackets = 0;
    for (const char* q = p + 2; q < end;) {
        COUNT_VISITS(1);
        const char c = *q;
        if (c == '"' || c == '\'') {
            const char* closing = NextChar(q + 1, end, c);
            if (closing == nullptr) return 0;
            q = closing + 1;
        } else if (c == '<' && OpensComment(q, end)) {
            int32_t comment = CommentLengthIn(q, end, cache);
            if (comment == 0) return 0;
            q += comment;
        } else if (c == '<' && brackets > 0 && ByteAt(q + 1, end) == '?') {
            // '[ <?app it's ?> ]': an instruction in the internal subset ends at its "?>", whatever
            // quotes it holds.
            int32_t instruction = InstructionLength(q, end, cache);
            if (instruction == 0) return 0;
            q += instruction;
        } else {
            if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                if (brackets > 0) --brackets;
            } else if (c == '>' && brackets == 0) {
                return static_cast<int32_t>(q + 1 - p);
            }
            ++q;
        }
    }
    return 0;
}

int32_t DeclarationLength(const char* p, const char* end) { return DeclarationLengthIn(p, end, nullptr); }

// Step over text, CDATA sections, comments, processing instructions and declarations to the '<'
// of the next start tag. Null when there is none; then failure says whether one of those never
// ended.
static const char* FindStartTag(const char* p, const char* end, TextIndexCache& cache, ScanFailure& failure)
{
    while ((p = NextChar(p, end, '<')) != nullptr) {
        // Only "<!" and "<?" can begin something to step over.
        char next = ByteAt(p + 1, end);
        if (next != '!' && next != '?') return p;
        int32_t skip;
        ScanProblem problem;
        if (next == '?') {
            skip = InstructionLength(p, end, &cache);
            problem = ScanProblem::kInstructionNeverEnds;
        } else if (OpensCdataSection(p, end)) {
            skip = CdataLength(p, end, &cache);
            problem = ScanProblem::kCdataNeverEnds;
        } else if (OpensComment(p, end)) {
            skip = CommentLengthIn(p, end, &cache);
            problem = ScanProblem::kCommentNeverEnds;
        } else {
            skip = DeclarationLengthIn(p, end, &cache);
            problem = ScanProblem::kDeclarationNeverEnds;
        }
        if (skip == 0) {
            failure.problem = problem;
            failure.at = p;
            failure.SetName(TextView{p, p});
            return nullptr;
        }
        p += skip;
    }
    return nullptr;
}

enum : int { kAttributeRead, kStartTagEnds, kStartTagMalformed };

// One attribute slot of a start tag: 'name="value"', "name='value'" or 'name', from r on.
// kAttributeRead leaves r on the next slot; kStartTagEnds leaves it on the '>' that ends the tag.
// A value without quotes, or without its closing one, is told in failure.
static int ReadAttributeSlot(const char*& r, const char* end, AttributeView& attribute, bool& selfClosing,
                             ScanFailure& failure)
{
    for (;;) {
        if (r >= end) return kStartTagMalformed;
        if (*r == '/') {
            selfClosing = true;
            ++r;
        }
        if (ByteAt(r, end) == '>') return kStartTagEnds;
        if (ByteAt(r, end) == ',') {
            // '<a b="1",c="2">': a comma between attributes separates them.
            r = SkipBlanks(r + 1, end);
            continue;
        }
        const char* nameEnd = r;
        while (nameEnd < end && !HasClass(*nameEnd, kEndsAttribute)) ++nameEnd;
        COUNT_VISITS(nameEnd - r);
        attribute = {{r, nameEnd}, {nameEnd, nameEnd}};
        const char* t = SkipBlanks(nameEnd, end);
        if (ByteAt(t, end) == '=') {
            const char* u = SkipBlanks(t + 1, end);
            char quote = ByteAt(u, end);
            const char* closing = quote == '"' || quote == '\'' ? NextChar(u + 1, end, quote) : nullptr;
            if (closing == nullptr) {
                if (u < end) {
                    failure.problem = quote == '"' || quote == '\'' ? ScanProblem::kValueNeverCloses
                                                                    : ScanProblem::kValueNotQuoted;
                    failure.at = u;
                    failure.SetName(attribute.name);
                }
                return kStartTagMalformed;
            }
            attribute.value = {u + 1, closing};
            t = closing + 1;
        }
        r = SkipBlanks(t, end);
        return kAttributeRead;
    }
}

// Reads the attributes without keeping them, up to the '>' that ends the start tag.
// Returns the position of that '>', or null for malformed markup, told in failure.
static const char* ScanAttributes(const char* r, const char* end, bool& selfClosing, ScanFailure& failure)
{
    if (r < end && *r == '>') return r;  // most tags have no attributes
    AttributeView attribute;
    int step;
    int32_t slots = 0;
    while ((step = ReadAttributeSlot(r, end, attribute, selfClosing, failure)) == kAttributeRead) {
        // A start tag with no '>' anywhere behind it cannot end: refuse it at once rather than
        // read what could be millions of attributes.
        if (++slots == 64 && NextChar(r, end, '>') == nullptr) {
            step = kStartTagMalformed;
            break;
        }
    }
    if (step == kStartTagEnds) return r;
    if (failure.problem == ScanProblem::kNone) failure.problem = ScanProblem::kStartTagNeverEnds;
    return nullptr;
}

const char* FindStartTagEnd(const char* firstSlot, const char* end, bool& selfClosing, ScanFailure& failure)
{
    return ScanAttributes(firstSlot, end, selfClosing, failure);
}

bool ElementView::NextAttribute(const char*& position, AttributeView& attribute) const
{
    if (position == nullptr) position = attributeText.begin;
    // The tag was read whole before, so its slots end at its '>'.
    bool selfClosing = false;
    ScanFailure unused{};
    return ReadAttributeSlot(position, attributeText.end, attribute, selfClosing, unused) == kAttributeRead;
}

namespace {

const char* CloseElement(const char* content, const char* s, const char* nameEnd, const char* end, ElementView& element)
{
    element.innerText = {content, s};
    const char* closing = NextChar(nameEnd, end, '>');
    if (closing != nullptr) return closing + 1;
    element.failure.problem = ScanProblem::kEndTagNeverEnds;
    element.failure.at = s;
    return nullptr;
}

// The element closed by the end tag a trail found, or null when it has none.
const char* Close(const char* content, const EndTagHit& hit, const char* end, ElementView& element)
{
    return hit.tag != nullptr ? CloseElement(content, hit.tag, hit.nameEnd, end, element) : nullptr;
}

// The raw search from content, recorded in trail when given. A trail recorded above
// trails[lowerTrail] stops recording where its path meets the one of the trails lowerTrail, and the
// search follows them from there.
const char* ReadEndTag(const char* content, const char* end, ElementView& element, TextIndexCache& cache,
                       EndTagTrail* trail, size_t lowerTrail)
{
    TrailStack& stack = cache.trails;
    const char* base = stack.base;
    EndTagTrail* recording = trail;
    const bool meets = trail != nullptr && lowerTrail != kNoEntry;
    const char* s = content;
    while ((s = NextEndTagOrSection(s, end)) != nullptr) {
        if (meets && recording != nullptr) {
            const uint32_t at = static_cast<uint32_t>(s - base);
            const size_t holder = TrailHolding(stack, lowerTrail, at);
            if (TrailVisits(*stack.trails[holder], at)) {
                // One path from here on.
                trail->mergedAt = at;
                EndTagHit hit;
                if (FollowTrails(stack, holder, s, end, element.elementName, hit) == kTrailAnswered) {
                    const char* result = Close(content, hit, end, element);
                    trail->stop = result != nullptr ? hit.tag : end;
                    return result;
                }
                // The trails lowerTrail cannot answer for this bound: read on without them.
                trail->broken = true;
                recording = nullptr;
            }
        }
        if (s[1] != '/') {
            // '<![CDATA[...]]>', '<!--...-->' and '<?...?>' are passed over whole; anything else,
            // and one that never ends, a byte at a time.
            int32_t skip = s[1] == '?' ? InstructionLength(s, end, &cache) : CdataLength(s, end, &cache);
            if (skip == 0 && s[1] == '!') skip = CommentLengthIn(s, end, &cache);
            if (skip != 0 && recording != nullptr) RecordSection(stack, *recording, s, s + skip);
            s += skip != 0 ? skip : 1;
            continue;
        }
        const TextView name = EndTagNameAt(s, end);
        if (recording != nullptr) RecordEndTag(stack, *recording, s, name);
        if (name == element.elementName) {
            if (trail != nullptr) trail->stop = s;
            return CloseElement(content, s, name.end, end, element);
        }
        s = name.end;
    }
    if (trail != nullptr) trail->stop = end;
    return nullptr;
}

// '</name ... >' with the element's own name; sets innerText and returns the position behind '>'.
const char* FindEndTag(const char* content, const char* end, ElementView& element, TextIndexCache& cache)
{
    // Most elements of a track are leaves, "<ele>640</ele>": the first '<' behind the start tag is
    // their own end tag, which is what any search finds first, so it is taken at once.
    const char* first = NextChar(content, end, '<');
    if (first != nullptr && ByteAt(first + 1, end) == '/') {
        const TextView name = EndTagNameAt(first, end);
        if (name == element.elementName) {
            element.textOnly = true;
            return CloseElement(content, first, name.end, end, element);
        }
    }
    if (!cache.Holds(content, end)) return ReadEndTag(content, end, element, cache, nullptr, kNoEntry);
    TrailStack& stack = cache.trails;
    // The searches nest: one that lies behind a trail's search has left it for good.
    while (stack.count > 0 &&
           !(content >= stack.trails[stack.count - 1]->latest && end <= stack.trails[stack.count - 1]->stop)) {
        --stack.count;
    }
    if (stack.count == 0) return ReadEndTag(content, end, element, cache, &PushTrail(stack, content, end), kNoEntry);
    EndTagTrail& top = *stack.trails[stack.count - 1];
    EndTagHit hit;
    // Mostly there is one trail, or the top one has not met another.
    const int answer = top.mergedAt == kNoEntry
                           ? FollowTrail(stack, top, content, end, element.elementName, hit)
                           : FollowTrails(stack, stack.count - 1, content, end, element.elementName, hit);
    switch (answer) {
    case kTrailAnswered: top.latest = content; return Close(content, hit, end, element);
    case kTrailInsideSection:
        if (stack.count < TrailStack::kMostTrails) {
            const size_t below = stack.count - 1;
            return ReadEndTag(content, end, element, cache, &PushTrail(stack, content, end), below);
        }
        break;
    default: break;
    }
    top.broken = true;
    return ReadEndTag(content, end, element, cache, nullptr, kNoEntry);
}

}  // namespace

int ScanNextElement(const char*& cursor, const char* end, ElementView& element, TextIndexCache& cache)
{
    element.elementName = {};
    element.attributeText = {};
    element.innerText = {};
    element.textOnly = false;
    element.failure.problem = ScanProblem::kNone;
    const char* p = FindStartTag(cursor, end, cache, element.failure);
    if (p == nullptr) return element.failure.problem == ScanProblem::kNone ? kScanNoElement : kScanMalformed;
    element.elementName = StartTagNameAt(p, end);
    bool selfClosing = false;
    const char* firstSlot = SkipBlanks(element.elementName.end, end);
    const char* tagEnd = ScanAttributes(firstSlot, end, selfClosing, element.failure);
    if (tagEnd == nullptr) {
        if (element.failure.problem == ScanProblem::kStartTagNeverEnds) {
            element.failure.at = p;
            element.failure.SetName(element.elementName);
        }
        return kScanMalformed;
    }
    element.attributeText = {firstSlot, tagEnd + 1};
    const char* content = tagEnd + 1;
    if (selfClosing) {
        element.innerText = {content, content};
        cursor = content;
        return kScanFound;
    }
    const char* behind = FindEndTag(content, end, element, cache);
    if (behind == nullptr) {
        if (element.failure.problem == ScanProblem::kNone) {
            element.failure.problem = ScanProblem::kNoEndTag;
            element.failure.at = p;
        }
        element.failure.SetName(element.elementName);
        return kScanMalformed;
    }
    cursor = behind;
    return kScanFound;
}
