#include "gpx/templates/template_pieces.h"

#include <algorithm>
#include <cstring>

#include "gpx/templates/indexed_heap.h"
#include "gpx/templates/one_or_many.h"
#include "gpx/templates/ordered_labels.h"
#include "gpx/templates/placeholders.h"
#include "gpx/scanner/tag_hash.h"
#include "support/text_utils.h"

namespace {

using Piece = TemplatePieces::Piece;
using Segment = TemplatePieces::Segment;

constexpr uint32_t kNone = UINT32_MAX;
constexpr uint32_t kStart = 0, kEnd = 1;  // the two end pieces, never part of the text

int32_t FirstCloser(const char* text, int64_t length)
{
    const void* at = length > 0 ? std::memchr(text, '>', static_cast<size_t>(length)) : nullptr;
    return at != nullptr ? static_cast<int32_t>(static_cast<const char*>(at) - text) : -1;
}

// ---- Places: the pieces' order labels (gpx/templates/ordered_labels.h) -------------------------

uint32_t NewPieceAfter(TemplatePieces& t, uint32_t after)
{
    uint32_t index = static_cast<uint32_t>(t.pieces.size());
    Piece piece{};
    piece.prev = after;
    piece.next = t.pieces[after].next;
    piece.firstSegment = piece.lastSegment = kNone;
    t.pieces.push_back(piece);
    BlockVector<Piece>& p = t.pieces;
    p[p[index].next].prev = index;
    p[after].next = index;
    LabelNewNode(
        index, kStart, kEnd, [&p](uint32_t at) { return p[at].prev; }, [&p](uint32_t at) { return p[at].next; },
        [&p](uint32_t at) -> uint64_t& { return p[at].place; });
    return index;
}

void Unlink(TemplatePieces& t, uint32_t index)
{
    Piece& piece = t.pieces[index];
    t.pieces[piece.prev].next = piece.next;
    t.pieces[piece.next].prev = piece.prev;
}

uint32_t AddLiteral(TemplatePieces& t, uint32_t after, const char* text, int64_t length)
{
    uint32_t index = NewPieceAfter(t, after);
    Piece& piece = t.pieces[index];
    piece.text = text;
    piece.length = length;
    piece.firstCloser = FirstCloser(text, length);
    return index;
}

uint32_t AddSegment(TemplatePieces& t, const char* text, int64_t length)
{
    t.segments.push_back({text, static_cast<int32_t>(length), kNone});
    return static_cast<uint32_t>(t.segments.size() - 1);
}

void AppendSegment(TemplatePieces& t, Piece& piece, uint32_t segment)
{
    if (piece.lastSegment == kNone) {
        piece.firstSegment = segment;
    } else {
        t.segments[piece.lastSegment].next = segment;
    }
    piece.lastSegment = segment;
}

// ---- Heaps of placeholders, by place --------------------------------------------------------

bool ComesBefore(const TemplatePieces& t, uint32_t a, uint32_t b) { return t.pieces[a].place < t.pieces[b].place; }

// The order and the slot keeping of the heaps: each placeholder knows where it stands in its own.
auto ByPlace(const TemplatePieces& t)
{
    return [&t](uint32_t a, uint32_t b) { return ComesBefore(t, a, b); };
}
auto KeepSlot(TemplatePieces& t)
{
    return [&t](uint32_t index, size_t slot) { t.pieces[index].slot = static_cast<uint32_t>(slot); };
}

// ---- The tag table ----------------------------------------------------------------------------

// Each entry of the tag table holds no placeholder, the tag's one placeholder, or its heap.
constexpr uint32_t kNoPlaceholder = kEmptyEntry;
constexpr uint32_t kOnlyOne = UINT32_MAX;  // Piece::heap of a placeholder alone with its tag

// Tags of equal length and hash share one entry: the heap tells them apart by their bytes.
constexpr auto kAnyOfThisHash = [](uint32_t) { return true; };

// The entry of the tags with this length and hash, made (holding kNoPlaceholder) when there is none.
uint32_t& TagEntry(TemplatePieces& t, int64_t length, uint64_t hash)
{
    uint32_t* entry = t.tags.Find(hash, static_cast<size_t>(length), kAnyOfThisHash);
    if (entry != nullptr) return *entry;
    t.tags.Insert(hash, static_cast<size_t>(length), 0, kNoPlaceholder, kAnyOfThisHash);
    return *t.tags.Find(hash, static_cast<size_t>(length), kAnyOfThisHash);
}

// The placeholders of a text read from its start: each '<' with the first '>' behind it.
size_t CountPlaceholders(const char* text, const char* end)
{
    size_t count = 0;
    for (const char *open, *close; NextPlaceholder(text, end, open, close); text = close + 1) ++count;
    return count;
}

void IndexPlaceholder(TemplatePieces& t, uint32_t index)
{
    const Piece& piece = t.pieces[index];
    uint32_t& entry = TagEntry(t, piece.length, piece.hash);
    if (entry == kNoPlaceholder) {
        entry = EntryOfOne(index);
        t.pieces[index].heap = kOnlyOne;
        return;
    }
    if (HoldsOne(entry)) {
        // A second placeholder of the tag: the two go into a heap.
        uint32_t other = OneIndexOf(entry);
        entry = EntryOfList(static_cast<uint32_t>(t.heaps.size()));
        t.heaps.emplace_back(1, other);
        t.pieces[other].heap = ListOf(entry);
        t.pieces[other].slot = 0;
    }
    t.pieces[index].heap = ListOf(entry);
    PushOntoHeap(t.heaps[ListOf(entry)], index, ByPlace(t), KeepSlot(t));
}

void LeaveHeap(TemplatePieces& t, uint32_t index)
{
    const Piece& piece = t.pieces[index];
    if (piece.heap == kOnlyOne) {
        TagEntry(t, piece.length, piece.hash) = kNoPlaceholder;
        return;
    }
    RemoveFromHeap(t.heaps[piece.heap], piece.slot, ByPlace(t), KeepSlot(t));
}

// A placeholder piece whose tag is the given bytes. For a placeholder the length is its tag's.
uint32_t AddPlaceholder(TemplatePieces& t, uint32_t after, const char* tag, int64_t length, bool fromTemplate)
{
    uint32_t index = NewPieceAfter(t, after);
    Piece& piece = t.pieces[index];
    piece.placeholder = true;
    piece.fromTemplate = fromTemplate;
    piece.length = length;
    piece.hash = HashTagBytes(t.hashBase, 0, tag, length);
    AppendSegment(t, piece, AddSegment(t, tag, length));
    IndexPlaceholder(t, index);
    return index;
}

bool TagEquals(const TemplatePieces& t, const Piece& piece, TextView name)
{
    if (piece.length != name.Length()) return false;
    const char* at = name.begin;
    for (uint32_t s = piece.firstSegment; s != kNone; s = t.segments[s].next) {
        const Segment& segment = t.segments[s];
        if (std::memcmp(at, segment.text, static_cast<size_t>(segment.length)) != 0) return false;
        at += segment.length;
    }
    return true;
}

// A '<' at partial that no '>' of the inserted text closes: it runs on into the pieces behind,
// up to the first '>' there, and all of that becomes one placeholder. Without a '>' behind, it
// stays constant text.
void CloseRunningPlaceholder(TemplatePieces& t, uint32_t after, const char* partial, int64_t length, bool fromTemplate)
{
    BlockVector<Piece>& p = t.pieces;
    uint32_t closer = p[after].next;
    while (closer != kEnd && closer != t.closerFree && !p[closer].placeholder && p[closer].firstCloser < 0) {
        closer = p[closer].next;
    }
    if (closer == kEnd || closer == t.closerFree) {
        t.closerFree = AddLiteral(t, after, partial, length);
        return;
    }
    uint32_t merged = NewPieceAfter(t, after);
    uint64_t hash = 0;
    auto take = [&](const char* text, int64_t bytes) {
        if (bytes == 0) return;
        hash = HashTagBytes(t.hashBase, hash, text, bytes);
        AppendSegment(t, t.pieces[merged], AddSegment(t, text, bytes));
        t.pieces[merged].length += bytes;
    };
    t.pieces[merged].placeholder = true;
    t.pieces[merged].fromTemplate = fromTemplate;
    take(partial + 1, length - 1);
    for (uint32_t at = t.pieces[merged].next; at != closer;) {
        uint32_t next = t.pieces[at].next;
        take(t.pieces[at].text, t.pieces[at].length);
        Unlink(t, at);
        at = next;
    }
    Piece& last = t.pieces[closer];
    if (last.placeholder) {
        // Its '<' belongs to the tag now, and its own tag follows; its '>' closes.
        static const char kOpen[] = "<";
        take(kOpen, 1);
        hash = HashFollowedBy(t.hashBase, hash, last.length, last.hash);
        t.pieces[merged].length += last.length;
        t.segments[t.pieces[merged].lastSegment].next = last.firstSegment;
        t.pieces[merged].lastSegment = last.lastSegment;
        LeaveHeap(t, closer);
        Unlink(t, closer);
    } else {
        take(last.text, last.firstCloser);
        last.text += last.firstCloser + 1;
        last.length -= last.firstCloser + 1;
        last.firstCloser = FirstCloser(last.text, last.length);
        if (last.length == 0) Unlink(t, closer);
    }
    t.pieces[merged].hash = hash;
    IndexPlaceholder(t, merged);
}

// Reads text as a template reads it, adding its pieces after the given one. origins tells for each
// byte of the text whether it came from the template ('T') or from a child; null: all from a child.
void InsertText(TemplatePieces& t, uint32_t after, const char* text, int64_t length, const char* origins)
{
    auto fromTemplate = [&](const char* open) { return origins != nullptr && origins[open - text] == 'T'; };
    const char* end = text + length;
    const char* from = text;
    for (;;) {
        const char *open, *close;
        NextPlaceholder(from, end, open, close);
        if (open == nullptr) {
            if (end > from) AddLiteral(t, after, from, end - from);
            return;
        }
        if (open > from) after = AddLiteral(t, after, from, open - from);
        if (close == nullptr) {
            CloseRunningPlaceholder(t, after, open, end - open, fromTemplate(open));
            return;
        }
        after = AddPlaceholder(t, after, open + 1, close - open - 1, fromTemplate(open));
        from = close + 1;
    }
}

}  // namespace

void SplitIntoPieces(TemplatePieces& t, const std::string& text, const std::string& origins, uint64_t tagHashBase)
{
    t.hashBase = tagHashBase;
    t.pieces.clear();
    t.segments.clear();
    t.tags.Clear();
    t.heaps.clear();
    // Every placeholder makes one segment and at most one constant text before it, and one more
    // constant text may end the text. The tag table is sized once for all of them, where growing
    // would rehash them again and again.
    const size_t placeholders = CountPlaceholders(text.data(), text.data() + text.size());
    t.pieces.reserve(2 * placeholders + 3);
    t.segments.reserve(placeholders + 1);
    t.tags.Reserve(placeholders + 1);
    Piece start{}, end{};
    start.prev = kNone;
    start.next = kEnd;
    end.prev = kStart;
    end.next = kNone;
    start.place = 0;
    end.place = kLastLabel;
    start.firstSegment = start.lastSegment = end.firstSegment = end.lastSegment = kNone;
    t.pieces.push_back(start);
    t.pieces.push_back(end);
    t.closerFree = kEnd;
    InsertText(t, kStart, text.data(), static_cast<int64_t>(text.size()), origins.data());
    // The text read from its start: everything behind its last '>' is free of them.
    uint32_t free = kEnd;
    while (t.pieces[free].prev != kStart) {
        const Piece& before = t.pieces[t.pieces[free].prev];
        if (before.placeholder || before.firstCloser >= 0) break;
        free = t.pieces[free].prev;
    }
    t.closerFree = free;
}

uint32_t FindFirstPlaceholder(const TemplatePieces& t, TextView name)
{
    const uint32_t* found = t.tags.Find(HashTagBytes(t.hashBase, 0, name.begin, name.Length()),
                                        static_cast<size_t>(name.Length()), kAnyOfThisHash);
    if (found == nullptr || *found == kNoPlaceholder) return kNoPlaceholderFound;
    const uint32_t value = *found;
    uint32_t first = kNoPlaceholderFound;
    if (HoldsOne(value)) {
        // Alone with its length and hash: it is the one, or there is none.
        first = OneIndexOf(value);
        if (!TagEquals(t, t.pieces[first], name)) return kNoPlaceholderFound;
    } else {
        const std::vector<uint32_t>& heap = t.heaps[ListOf(value)];
        if (heap.empty()) return kNoPlaceholderFound;
        first = heap.front();
        if (!TagEquals(t, t.pieces[first], name)) {
            // Another tag with the same length and hash: the first of this one in the text.
            first = kNoPlaceholderFound;
            for (uint32_t index : heap) {
                if (TagEquals(t, t.pieces[index], name) &&
                    (first == kNoPlaceholderFound || ComesBefore(t, index, first))) {
                    first = index;
                }
            }
        }
    }
    return first;
}

void FillPlaceholder(TemplatePieces& t, uint32_t placeholder, const std::string& text)
{
    LeaveHeap(t, placeholder);
    uint32_t before = t.pieces[placeholder].prev;
    Unlink(t, placeholder);
    InsertText(t, before, text.data(), static_cast<int64_t>(text.size()), nullptr);
}

void RemovePlaceholdersInto(TemplatePieces& t, char* field, size_t width, MissingTags& missing, int32_t record,
                            std::vector<TextView>* literals)
{
    size_t used = 0;
    const char* cutAt = nullptr;  // where the text goes on past a full field
    size_t cutLength = 0;
    std::string tag;
    for (uint32_t at = t.pieces[kStart].next; at != kEnd; at = t.pieces[at].next) {
        const Piece& piece = t.pieces[at];
        if (piece.placeholder && !piece.fromTemplate) continue;  // markup a child's text brought: no word
        if (piece.placeholder) {
            // Most tags are one segment, in place already.
            if (piece.firstSegment != kNone && t.segments[piece.firstSegment].next == kNone) {
                const Segment& only = t.segments[piece.firstSegment];
                NoteMissingTag(missing, only.text, only.length, record);
                continue;
            }
            tag.clear();
            for (uint32_t s = piece.firstSegment; s != kNone; s = t.segments[s].next) {
                tag.append(t.segments[s].text, static_cast<size_t>(t.segments[s].length));
            }
            NoteMissingTag(missing, tag.data(), static_cast<int32_t>(tag.size()), record);
            continue;
        }
        if (literals != nullptr) {
            literals->push_back({piece.text, piece.text + piece.length});
            continue;
        }
        size_t take = std::min(static_cast<size_t>(piece.length), width - 1 - used);
        std::memcpy(field + used, piece.text, take);
        used += take;
        if (take < static_cast<size_t>(piece.length) && cutAt == nullptr) {
            cutAt = piece.text + take;
            cutLength = static_cast<size_t>(piece.length) - take;
        }
    }
    if (cutAt != nullptr) used = WholeCharactersKept(field, used, cutAt, cutLength);
    if (literals == nullptr) field[used] = '\0';
}
