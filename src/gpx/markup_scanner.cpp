#include "gpx/markup_scanner.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

#include "gpx/tag_table.h"
#include "platform/platform.h"

// A build for the scaling tests counts the bytes and entries the reader visits, so that its work
// can be compared across inputs without a clock.
#ifdef ZENDRO_COUNT_VISITS
uint64_t ScannerVisits = 0;
#define COUNT_VISITS(n) (ScannerVisits += static_cast<uint64_t>(n))
#else
#define COUNT_VISITS(n) ((void)0)
#endif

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

// Markup is dense: the byte looked for is mostly a few bytes away, nearer than a call to memchr
// pays off, so the first bytes are searched a block at a time.
inline const char* NextChar(const char* p, const char* end, char c)
{
#ifdef ZENDRO_COUNT_VISITS
    if (p < end) {
        const void* found = std::memchr(p, c, static_cast<size_t>(end - p));
        COUNT_VISITS(found != nullptr ? static_cast<const char*>(found) - p + 1 : end - p);
    }
#endif
    if (p >= end) return nullptr;
    if (*p == c) return p;  // the '>' behind a name, mostly
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i pattern = _mm_set1_epi8(c);
    for (int blocks = 0; blocks < 4 && end - p >= 16; ++blocks, p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#elif defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const uint64_t pattern = kOnes * static_cast<uint8_t>(c);
    for (int words = 0; words < 4 && end - p >= 8; ++words, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        word ^= pattern;
        // A byte equal to c is now zero; the lowest flagged byte is the first zero byte.
        uint64_t zeros = (word - kOnes) & ~word & kHighs;
        if (zeros != 0) return p + (__builtin_ctzll(zeros) >> 3);
    }
#endif
    return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

// The first "</", "<!" or "<?" at or after p whose second byte lies before end: the only places
// where the search for an end tag has anything to do. Start tags are passed over sixteen bytes at
// a time.
inline const char* NextEndTagOrSection(const char* p, const char* end)
{
#ifdef ZENDRO_COUNT_VISITS
    for (const char* q = p; q + 1 < end; ++q) {
        if (*q == '<' && (q[1] == '/' || q[1] == '!' || q[1] == '?')) {
            COUNT_VISITS(q - p + 1);
            break;
        }
        if (q + 2 == end) COUNT_VISITS(end - p);
    }
#endif
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i opens = _mm_set1_epi8('<'), slashes = _mm_set1_epi8('/'), bangs = _mm_set1_epi8('!');
    const __m128i questions = _mm_set1_epi8('?');
    for (; end - p >= 17; p += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        __m128i seconds = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(second, slashes), _mm_cmpeq_epi8(second, bangs)),
                                       _mm_cmpeq_epi8(second, questions));
        int hits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, opens), seconds));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    while ((p = NextChar(p, end, '<')) != nullptr) {
        char next = ByteAt(p + 1, end);
        if (next == '/' || next == '!' || next == '?') return p;
        ++p;
    }
    return nullptr;
}

// Names and runs of blanks are short: four bytes a round, with one bounds check for the four.
inline const char* SkipClass(const char* p, const char* end, uint8_t charClass)
{
#ifdef ZENDRO_COUNT_VISITS
    for (const char* q = p; q < end && (kClasses.bits[static_cast<unsigned char>(*q)] & charClass); ++q) COUNT_VISITS(1);
#endif
    while (end - p >= 4) {
        if (!(kClasses.bits[static_cast<unsigned char>(p[0])] & charClass)) return p;
        if (!(kClasses.bits[static_cast<unsigned char>(p[1])] & charClass)) return p + 1;
        if (!(kClasses.bits[static_cast<unsigned char>(p[2])] & charClass)) return p + 2;
        if (!(kClasses.bits[static_cast<unsigned char>(p[3])] & charClass)) return p + 3;
        p += 4;
    }
    while (Is(p, end, charClass)) ++p;
    return p;
}

const char* SkipName(const char* p, const char* end) { return SkipClass(p, end, kNameChar); }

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
CloserIndex commentClosers;
CloserIndex instructionClosers;
bool indexActive = false;

// A list kept in fixed chunks of 4 MiB: a track file's millions of end tags then take their own
// size in memory, not the up to twice as much that a growing array holds while it moves. The
// first chunk grows as an array up to that size, so that a short list takes little.
template <typename Entry, size_t ChunkBits>
class ChunkedList {
public:
    size_t size() const { return count_; }
    Entry operator[](size_t i) const { return chunks_[i >> ChunkBits][i & kChunkMask]; }
    void push_back(Entry entry)
    {
        if (count_ < kChunkSize) {
            if (first_.size() == first_.capacity()) {
                first_.reserve(std::max<size_t>(1024, std::min(kChunkSize, 2 * first_.size())));
            }
            first_.push_back(entry);
            if (chunks_.empty()) chunks_.push_back(nullptr);
            chunks_[0] = first_.data();
            ++count_;
            return;
        }
        if ((count_ >> ChunkBits) == chunks_.size()) AddChunk();
        chunks_[count_ >> ChunkBits][count_ & kChunkMask] = entry;
        ++count_;
    }
    void clear()
    {
        first_.clear();
        count_ = 0;
    }
    void release()
    {
        std::vector<Entry>().swap(first_);
        std::vector<Entry*>().swap(chunks_);
        std::vector<std::unique_ptr<Entry, BlockRelease>>().swap(storage_);
        count_ = 0;
    }
    // The entries from index i on that lie in i's chunk, at most up to last.
    const Entry* Run(size_t i, size_t last, size_t& length) const
    {
        length = std::min(last, (i | kChunkMask) + 1) - i;
        return chunks_[i >> ChunkBits] + (i & kChunkMask);
    }
    // The first index in [first, last) whose entry is at least value, or last (the entries are in
    // ascending order).
    size_t LowerBound(size_t first, size_t last, Entry value) const
    {
        while (first < last) {
            size_t middle = first + (last - first) / 2;
            if ((*this)[middle] < value) first = middle + 1; else last = middle;
        }
        return first;
    }
    // Whether value is among the entries from index first on.
    bool Holds(size_t first, Entry value) const
    {
        size_t at = LowerBound(first, count_, value);
        return at < count_ && (*this)[at] == value;
    }

private:
    static constexpr size_t kChunkSize = size_t(1) << ChunkBits, kChunkMask = kChunkSize - 1;
    static constexpr size_t kChunkBytes = kChunkSize * sizeof(Entry);
    static_assert(kChunkBytes == size_t(4) << 20, "a chunk is two large pages");
    struct BlockRelease {
        void operator()(Entry* block) const { std::free(block); }
    };
    void AddChunk()
    {
        // A list that needs a second chunk is a large one and fills its chunks to the end.
        chunks_.reserve(chunks_.size() + 1);  // so that nothing can fail once the chunk is had
        storage_.reserve(storage_.size() + 1);
        Entry* chunk = static_cast<Entry*>(AllocateBlock(kChunkBytes));
        if (chunk == nullptr) throw std::bad_alloc();
        storage_.emplace_back(chunk);
        chunks_.push_back(chunk);
    }

    std::vector<Entry> first_;
    std::vector<Entry*> chunks_;
    std::vector<std::unique_ptr<Entry, BlockRelease>> storage_;  // of the chunks after the first
    size_t count_ = 0;
};

using OffsetList = ChunkedList<uint32_t, 20>;
using KeyList = ChunkedList<uint8_t, 22>;

// A byte drawn from a name, the same for the same name. End tags are remembered with the key of
// their name, and a search passes over those of other keys sixteen at a time, without reading
// their offsets or the text.
inline uint8_t NameKey(const TextView& name)
{
    if (name.Empty()) return 0;
    const unsigned length = static_cast<unsigned>(name.Length());
    const unsigned first = static_cast<unsigned char>(name.begin[0]);
    const unsigned last = static_cast<unsigned char>(name.end[-1]);
    return static_cast<uint8_t>(length * 37u + first * 7u + last);
}

// The first index in [i, last) whose key is key, or last.
[[gnu::always_inline]] inline size_t NextWithKey(const KeyList& keys, size_t i, size_t last, uint8_t key)
{
#ifdef ZENDRO_COUNT_VISITS
    for (size_t k = i; k < last; ++k) {
        if (keys[k] == key || k + 1 == last) {
            COUNT_VISITS(k - i + 1);
            break;
        }
    }
#endif
    while (i < last) {
        size_t length = 0;
        const uint8_t* run = keys.Run(i, last, length);
        size_t k = 0;
#if defined(__SSE2__) && defined(__GNUC__)
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(key));
        for (; k + 16 <= length; k += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
            int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted));
            if (hits != 0) return i + k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        }
#endif
        for (; k < length; ++k) {
            if (run[k] == key) return i + k;
        }
        i += length;
    }
    return last;
}

// The search for an end tag visits the text '<' by '<', jumping over complete sections (CDATA,
// comments, processing instructions). Searches that begin at the same '<' within the same bound
// visit the same places, and the walk's searches are nested inside one another: the outermost
// one is remembered as a trail (every end tag it passed and every section it jumped over), and
// the searches inside it only step through its end tags instead of reading the text again, so
// each byte is read once however deep the nesting.
//
// A search can start inside a section that the trail jumped over, when the section began inside
// a start tag: '<b x="<![CDATA[">' is an attribute to the walk, but the outer search jumped from
// there to the next "]]>". Such a search reads the text itself and is remembered as a trail of
// its own, on a stack above the first, until its path meets the path of the trail below (a '<'
// that both visit); from there on the two paths are one, and it follows the trail below. So
//
//   <r><b x="<![CDATA["><c></c></b>]]><n1><n2>...</n2></n1></r>
//
// gives the trail of r's search (it jumps from "<![CDATA[" to "]]>" and then passes "</n2>",
// "</n1>" and stops at "</r>"), a trail for b's search (it passes "</c>" and stops at "</b>"),
// and n1's and n2's searches follow the first trail again. A search whose bound is not on the
// trail's path reads the text itself, and so does every later one inside the same trail.
struct EndTagTrail {
    bool broken = false;
    const char* stop = nullptr;   // where its search ended: its end tag's '<', or its bound
    const char* latest = nullptr; // the latest search start that used the trail
    uint32_t mergedAt = 0;        // kNoEntry, or where its path met the one of the trail below
    OffsetList endTags;   // offsets of every "</" visited, before mergedAt; the stop among them
    KeyList endTagKeys;   // the key of each one's name
    OffsetList sections;  // offset pairs [begin, end) of every section jumped over
    size_t nextEndTag = 0;           // the first entry at or after latest
    size_t nextSection = 0;
    const char* bound = nullptr;     // the bound the remembered search had
    // Deep nesting makes every level step through the end tags of the levels inside it. Once the
    // steps add up to more than a realistic depth gives (16 per end tag), the trail is indexed by
    // name: each entry links to the next one of the same name, and a table keeps, per name, the
    // first entry at or after latest. Searches then cost one look-up, and the walk stays linear.
    size_t steps = 0;
    bool named = false;
    std::vector<uint32_t> nextSameName;  // per entry: the next entry of its name, or kNoEntry
    TagTable firstOfName;  // per name (a range of the buffer): its first entry not yet passed, or kNoEntry
};

constexpr uint32_t kNoEntry = UINT32_MAX;

// The stack of trails: trails[0] is the outermost; each one above met, or may meet, the path of
// the one below it. Trails above trailCount keep their memory for the next ones.
std::vector<std::unique_ptr<EndTagTrail>> trails;
size_t trailCount = 0;
// More nested detours than nesting levels cannot happen; past this, searches read the text.
constexpr size_t kMostTrails = 300;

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
    for (CloserIndex* index : {&cdataClosers, &commentClosers, &instructionClosers}) {
        index->base = begin;
        index->limit = end;
        index->scannedUpTo = begin;
        index->hits.clear();
    }
    cdataClosers.mark = ']';
    cdataClosers.marks = 2;
    commentClosers.mark = '-';
    commentClosers.marks = 2;
    instructionClosers.mark = '?';
    instructionClosers.marks = 1;
    indexActive = true;
    trailCount = 0;
}

ScanBuffer::~ScanBuffer()
{
    indexActive = false;
    trailCount = 0;
    std::vector<std::unique_ptr<EndTagTrail>>().swap(trails);
    for (CloserIndex* index : {&cdataClosers, &commentClosers, &instructionClosers}) {
        std::vector<uint32_t>().swap(index->hits);
    }
}

bool TextView::operator==(const TextView& other) const
{
    // Names are short: a loop beats a call.
    if (Length() != other.Length()) return false;
    for (const char *a = begin, *b = other.begin; a < end; ++a, ++b) {
        if (*a != *b) return false;
    }
    return true;
}

bool IsCharInSet(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

const char* SkipBlanks(const char* p, const char* end) { return SkipClass(p, end, kBlank); }

const char* SkipBlanks(const char* p) { return SkipBlanks(p, p + std::strlen(p)); }

int32_t CdataSectionLength(const char* p, const char* end)
{
    // '<![CDATA[ ... ]]>'
    if (ByteAt(p + 1, end) != '!' || end - p < 9 || std::memcmp(p, "<![CDATA[", 9) != 0) return 0;
    const char* closer = FindCloserFrom(cdataClosers, p + 9, end, ']', 2);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

int32_t CdataSectionLength(const char* p) { return CdataSectionLength(p, p + std::strlen(p)); }

int32_t ProcessingInstructionLength(const char* p, const char* end)
{
    // '<? ... ?>', the '?' of the end behind the opening two bytes
    if (ByteAt(p + 1, end) != '?' || *p != '<') return 0;
    const char* closer = FindCloserFrom(instructionClosers, p + 3, end, '?', 1);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

int32_t ProcessingInstructionLength(const char* p) { return ProcessingInstructionLength(p, p + std::strlen(p)); }

static bool OpensComment(const char* p, const char* end) { return end - p >= 4 && std::memcmp(p, "<!--", 4) == 0; }

static bool OpensCdataSection(const char* p, const char* end)
{
    return end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0;
}

int32_t CommentLength(const char* p, const char* end)
{
    // '<!-- ... -->', the "--" of the end behind the opening four bytes
    if (ByteAt(p + 1, end) != '!' || !OpensComment(p, end)) return 0;
    const char* closer = FindCloserFrom(commentClosers, p + 6, end, '-', 2);
    return closer != nullptr ? static_cast<int32_t>(closer + 1 - p) : 0;
}

int32_t CommentLength(const char* p) { return CommentLength(p, p + std::strlen(p)); }

int32_t DeclarationLength(const char* p, const char* end)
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
            int32_t comment = CommentLength(q, end);
            if (comment == 0) return 0;
            q += comment;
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

int32_t DeclarationLength(const char* p) { return DeclarationLength(p, p + std::strlen(p)); }

// Step over text, CDATA sections, comments, processing instructions and declarations to the '<'
// of the next start tag. Null when there is none; then failure says whether one of those never
// ended.
static const char* FindStartTag(const char* p, const char* end, ScanFailure& failure)
{
    while ((p = NextChar(p, end, '<')) != nullptr) {
        // Only "<!" and "<?" can begin something to step over.
        char next = ByteAt(p + 1, end);
        if (next != '!' && next != '?') return p;
        int32_t skip;
        ScanProblem problem;
        if (next == '?') {
            skip = ProcessingInstructionLength(p, end);
            problem = ScanProblem::kInstructionNeverEnds;
        } else if (OpensCdataSection(p, end)) {
            skip = CdataSectionLength(p, end);
            problem = ScanProblem::kCdataNeverEnds;
        } else if (OpensComment(p, end)) {
            skip = CommentLength(p, end);
            problem = ScanProblem::kCommentNeverEnds;
        } else {
            skip = DeclarationLength(p, end);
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
        while (nameEnd < end && !(kClasses.bits[static_cast<unsigned char>(*nameEnd)] & kEndsAttribute)) ++nameEnd;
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

bool ElementView::NextAttribute(const char*& position, AttributeView& attribute) const
{
    if (position == nullptr) position = attributeText.begin;
    // The tag was read whole before, so its slots end at its '>'.
    bool selfClosing = false;
    ScanFailure unused{};
    return ReadAttributeSlot(position, attributeText.end, attribute, selfClosing, unused) == kAttributeRead;
}

namespace {

// The name of the end tag at s (a '<' followed by '/'), read within end.
TextView EndTagNameAt(const char* s, const char* end)
{
    const char* nameStart = SkipBlanks(s + 2, end);
    return {nameStart, SkipName(nameStart, end)};
}

// Whether the end tag at s has this name, without reading to the end of a name that differs:
// the name at s equals it exactly when its bytes follow and no further name byte does. The
// name's end when it matches, else null.
[[gnu::always_inline]] inline const char* MatchEndTagNamed(const char* s, const char* end, const TextView& name)
{
    const char* nameStart = SkipBlanks(s + 2, end);
    const int32_t length = name.Length();
    if (end - nameStart < length || !(TextView{nameStart, nameStart + length} == name)) return nullptr;
    return Is(nameStart + length, end, kNameChar) ? nullptr : nameStart + length;
}

const char* CloseElement(const char* content, const char* s, const char* nameEnd, const char* end,
                         ElementView& element)
{
    element.innerText = {content, s};
    const char* closing = NextChar(nameEnd, end, '>');
    if (closing != nullptr) return closing + 1;
    element.failure.problem = ScanProblem::kEndTagNeverEnds;
    element.failure.at = s;
    return nullptr;
}


const char* TrailBase() { return cdataClosers.base; }

// The '<' of a remembered end tag or section start, as an offset: whether the trail's path visited
// it. Its entries are in ascending order.
bool TrailVisits(const EndTagTrail& trail, uint32_t at)
{
    if (trail.endTags.Holds(0, at)) return true;
    size_t first = 0, last = trail.sections.size() / 2;  // over the pairs' begins
    while (first < last) {
        size_t middle = first + (last - first) / 2;
        if (trail.sections[2 * middle] < at) first = middle + 1; else last = middle;
    }
    return first < trail.sections.size() / 2 && trail.sections[2 * first] == at;
}

// The trail among trails[0..t] whose own entries hold what lies at offset at: below a trail that
// met the path of the one under it, that one.
size_t TrailHolding(size_t t, uint32_t at)
{
    while (t > 0 && trails[t]->mergedAt != kNoEntry && at >= trails[t]->mergedAt) --t;
    return t;
}

enum : int { kTrailCannot, kTrailAnswered, kTrailInsideSection, kTrailPassesOn };

int FollowTrails(size_t t, const char* from, const char* content, const char* end, ElementView& element,
                 const char*& result);

// The raw search from content, remembered in made when given. A trail that is made above
// trails[below] stops remembering where its path meets the one of the trails below, and the
// search follows them from there.
const char* ReadEndTag(const char* content, const char* end, ElementView& element, EndTagTrail* made,
                       size_t below)
{
    const char* base = TrailBase();
    EndTagTrail* remembered = made;
    const bool meets = made != nullptr && below != kNoEntry;
    const char* s = content;
    while ((s = NextEndTagOrSection(s, end)) != nullptr) {
        if (meets && remembered != nullptr) {
            const uint32_t at = static_cast<uint32_t>(s - base);
            const size_t holder = TrailHolding(below, at);
            if (TrailVisits(*trails[holder], at)) {
                // One path from here on.
                made->mergedAt = at;
                const char* result = nullptr;
                if (FollowTrails(holder, s, content, end, element, result) == kTrailAnswered) {
                    made->stop = result != nullptr ? element.innerText.end : end;
                    return result;
                }
                // The trails below cannot answer for this bound: read on without them.
                made->broken = true;
                remembered = nullptr;
            }
        }
        if (s[1] != '/') {
            // '<![CDATA[...]]>', '<!--...-->' and '<?...?>' are passed over whole; anything else,
            // and one that never ends, a byte at a time.
            int32_t skip = s[1] == '?' ? ProcessingInstructionLength(s, end) : CdataSectionLength(s, end);
            if (skip == 0 && s[1] == '!') skip = CommentLength(s, end);
            if (skip != 0 && remembered != nullptr) {
                remembered->sections.push_back(static_cast<uint32_t>(s - base));
                remembered->sections.push_back(static_cast<uint32_t>(s + skip - base));
            }
            s += skip != 0 ? skip : 1;
            continue;
        }
        const TextView name = EndTagNameAt(s, end);
        if (remembered != nullptr) {
            remembered->endTags.push_back(static_cast<uint32_t>(s - base));
            remembered->endTagKeys.push_back(NameKey(name));
        }
        if (name == element.elementName) {
            if (made != nullptr) made->stop = s;
            return CloseElement(content, s, name.end, end, element);
        }
        s = name.end;
    }
    if (made != nullptr) made->stop = end;
    return nullptr;
}

EndTagTrail& PushTrail(const char* content, const char* end)
{
    if (trails.size() == trailCount) trails.push_back(std::make_unique<EndTagTrail>());
    EndTagTrail& trail = *trails[trailCount++];
    trail.broken = false;
    trail.latest = content;
    trail.stop = end;
    trail.bound = end;
    trail.mergedAt = kNoEntry;
    trail.endTags.clear();
    trail.endTagKeys.clear();
    trail.sections.clear();
    trail.nextEndTag = trail.nextSection = 0;
    trail.steps = 0;
    trail.named = false;
    return trail;
}

// The name of a remembered end tag, read as the remembered search read it.
TextView TrailEndTagName(const EndTagTrail& trail, uint32_t at) { return EndTagNameAt(TrailBase() + at, trail.bound); }

void IndexTrailByName(EndTagTrail& trail)
{
    const char* base = TrailBase();
    const size_t count = trail.endTags.size();
    trail.nextSameName.assign(count, kNoEntry);
    trail.firstOfName.Clear();
    // Backwards, so that each name ends up with its first entry.
    COUNT_VISITS(count);
    for (size_t i = count; i-- > 0;) {
        TextView name = TrailEndTagName(trail, trail.endTags[i]);
        size_t length = static_cast<size_t>(name.Length());
        uint32_t* first = trail.firstOfName.Find(base, name.begin, length);
        if (first != nullptr) {
            trail.nextSameName[i] = *first;
            *first = static_cast<uint32_t>(i);
        } else {
            trail.firstOfName.Insert(base, static_cast<size_t>(name.begin - base), length, static_cast<uint32_t>(i));
        }
    }
    trail.named = true;
}

// The first remembered end tag of this name at or after from, as an offset; kNoEntry for none.
uint32_t NextEndTagNamed(EndTagTrail& trail, const TextView& name, uint32_t from)
{
    uint32_t* next = trail.firstOfName.Find(TrailBase(), name.begin, static_cast<size_t>(name.Length()));
    if (next == nullptr) return kNoEntry;
    while (*next != kNoEntry && trail.endTags[*next] < from) {
        *next = trail.nextSameName[*next];
        COUNT_VISITS(1);
    }
    return *next != kNoEntry ? trail.endTags[*next] : kNoEntry;
}

// Once the trail is indexed, past this many end tags of other names a search looks its name up.
constexpr size_t kStepsBeforeLookUp = 64;

// The search of content's element along one trail's own entries, from the '<' at from on.
// kTrailAnswered: found (or surely absent, result null); kTrailPassesOn: not among the entries
// before the trail met the one below, whose path goes on from mergedAt; kTrailInsideSection: from
// lies inside a section the trail jumped over; kTrailCannot: the bound is off the trail's path.
// Inlined: it runs once for nearly every element of a large file.
[[gnu::always_inline]] inline int FollowTrail(EndTagTrail& trail, const char* fromText, const char* content,
                                              const char* end, ElementView& element, const char*& result)
{
    if (trail.broken) return kTrailCannot;
    const char* base = TrailBase();
    uint32_t from = static_cast<uint32_t>(fromText - base);
    while (trail.nextSection < trail.sections.size() && trail.sections[trail.nextSection + 1] <= from) {
        trail.nextSection += 2;
        COUNT_VISITS(1);
    }
    if (trail.nextSection < trail.sections.size() && trail.sections[trail.nextSection] < from) {
        return kTrailInsideSection;
    }
    while (trail.nextEndTag < trail.endTags.size() && trail.endTags[trail.nextEndTag] < from) {
        ++trail.nextEndTag;
        COUNT_VISITS(1);
    }
    const bool merged = trail.mergedAt != kNoEntry;
    uint32_t bound = static_cast<uint32_t>(end - base);
    if (!trail.named && trail.steps > 16 * trail.endTags.size() + 1024) IndexTrailByName(trail);
    size_t last = trail.named ? std::min(trail.endTags.size(), trail.nextEndTag + kStepsBeforeLookUp)
                              : trail.endTags.size();
    // The search stops at the first entry at or behind its bound, or at the first one of its
    // name. Only an entry with the name's key can be of that name: the names were read within the
    // remembered bound, and no name read before one of the end tags runs into it, so they read the
    // same within any bound the trail can answer for (its stop or one of its end tags). Entries
    // of other keys are passed over without reading their offsets or the text, except to find
    // where the bound lies among them.
    const uint8_t key = NameKey(element.elementName);
    const size_t first = trail.nextEndTag;
    for (size_t i = first; i < last;) {
        const size_t candidate = NextWithKey(trail.endTagKeys, i, last, key);
        const size_t passed = candidate < last ? candidate : last - 1;
        if (trail.endTags[passed] >= bound) {
            const size_t behind = trail.endTags.LowerBound(i, passed, bound);
            trail.steps += behind - first + 1;
            if (trail.endTags[behind] != bound) return kTrailCannot;
            result = nullptr;
            return kTrailAnswered;
        }
        if (candidate == last) break;
        const char* s = base + trail.endTags[candidate];
        const char* nameEnd = MatchEndTagNamed(s, end, element.elementName);
        if (nameEnd != nullptr) {
            trail.steps += candidate - first + 1;
            result = CloseElement(content, s, nameEnd, end, element);
            return kTrailAnswered;
        }
        i = candidate + 1;
    }
    trail.steps += last - first;
    if (last < trail.endTags.size()) {
        // Every bound the walk passes down is one of the trail's end tags or its stop, so the
        // first end tag of this name before the bound is the one a reading of the text finds.
        uint32_t at = NextEndTagNamed(trail, element.elementName, from);
        if (at < bound) {
            const char* s = base + at;
            const char* nameEnd = MatchEndTagNamed(s, end, element.elementName);
            if (nameEnd == nullptr) return kTrailCannot;
            result = CloseElement(content, s, nameEnd, end, element);
            return kTrailAnswered;
        }
        if (merged && bound >= trail.mergedAt) return kTrailPassesOn;
        if (end != trail.stop && !trail.endTags.Holds(trail.nextEndTag, bound)) return kTrailCannot;
        result = nullptr;
        return kTrailAnswered;
    }
    if (merged && bound >= trail.mergedAt) return kTrailPassesOn;
    if (end != trail.stop) return kTrailCannot;
    result = nullptr;
    return kTrailAnswered;
}

// The search along trails[t] and, where it passes on, the trails below it.
int FollowTrails(size_t t, const char* from, const char* content, const char* end, ElementView& element,
                 const char*& result)
{
    const char* base = TrailBase();
    t = TrailHolding(t, static_cast<uint32_t>(from - base));
    for (;;) {
        int answer = FollowTrail(*trails[t], from, content, end, element, result);
        if (answer != kTrailPassesOn) return answer;
        from = base + trails[t]->mergedAt;
        t = TrailHolding(t - 1, trails[t]->mergedAt);
    }
}

// '</name ... >' with the element's own name; sets innerText and returns the position behind '>'.
const char* FindEndTag(const char* content, const char* end, ElementView& element)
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
    if (!InActiveBuffer(content, end)) return ReadEndTag(content, end, element, nullptr, kNoEntry);
    // The searches nest: one that lies behind a trail's search has left it for good.
    while (trailCount > 0 && !(content >= trails[trailCount - 1]->latest && end <= trails[trailCount - 1]->stop)) {
        --trailCount;
    }
    if (trailCount == 0) return ReadEndTag(content, end, element, &PushTrail(content, end), kNoEntry);
    EndTagTrail& top = *trails[trailCount - 1];
    const char* result = nullptr;
    // Mostly there is one trail, or the top one has not met another.
    const int answer = top.mergedAt == kNoEntry ? FollowTrail(top, content, content, end, element, result)
                                                : FollowTrails(trailCount - 1, content, content, end, element, result);
    switch (answer) {
    case kTrailAnswered:
        top.latest = content;
        return result;
    case kTrailInsideSection:
        if (trailCount < kMostTrails) {
            const size_t below = trailCount - 1;
            return ReadEndTag(content, end, element, &PushTrail(content, end), below);
        }
        break;
    default:
        break;
    }
    top.broken = true;
    return ReadEndTag(content, end, element, nullptr, kNoEntry);
}

}  // namespace

int ScanNextElement(const char*& cursor, const char* end, ElementView& element)
{
    element.elementName = {};
    element.attributeText = {};
    element.innerText = {};
    element.textOnly = false;
    element.failure.problem = ScanProblem::kNone;
    const char* p = FindStartTag(cursor, end, element.failure);
    if (p == nullptr) return element.failure.problem == ScanProblem::kNone ? kScanNoElement : kScanMalformed;
    const char* nameStart = SkipBlanks(p + 1, end);
    const char* nameEnd = SkipName(nameStart, end);
    // '<ele/>': a '/' that ends the name right before the '>' makes the element self-closing.
    if (nameEnd > nameStart && nameEnd[-1] == '/' && ByteAt(nameEnd, end) == '>') --nameEnd;
    element.elementName = {nameStart, nameEnd};
    bool selfClosing = false;
    const char* firstSlot = SkipBlanks(nameEnd, end);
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
    const char* behind = FindEndTag(content, end, element);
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
    const char* position = nullptr;
    AttributeView attribute;
    while (view.NextAttribute(position, attribute)) {
        element.attributeNames.AddRange(attribute.name.begin, attribute.name.Length());
        element.attributeValues.AddRange(attribute.value.begin, attribute.value.Length());
    }
    if (!view.innerText.Empty()) element.innerText.SetFromRange(view.innerText.begin, view.innerText.Length());
    cursor = at;
    return result;
}
