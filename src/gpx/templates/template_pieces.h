// A working template that has grown large, kept as pieces: constant text and placeholders,
// in text order.
//
// Filled as one text, a template costs its whole length for every child that fills it, and
// a child whose text holds thousands of tags makes it long. As pieces, a fill costs the length
// of the child's text: only the pieces where that text goes in change, up to the first '>'
// behind it, for from there on placeholders are read as before. Each tag keeps its
// placeholders in a heap ordered by their place in the text, so the first one of a name is
// found at once. For the working text "a<x>b<y>" and a child x whose text is "<y":
//
//   before:  [a] <x> [b] <y>      heaps: x {<x>}, y {<y>}
//   after:   [a] <yb<y>           heaps: x {}, y {}, "yb<y" {<yb<y>}
//
// the child's "<y" has no '>' of its own, so its '<' runs on to the first '>' behind it, the one
// of <y>: the pieces between join into one placeholder, as "a<yb<y>" read as one text has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gpx/scanner/markup_scanner.h"
#include "gpx/templates/missing_tags.h"
#include "gpx/scanner/tag_table.h"
#include "platform/platform.h"

struct TemplatePieces {
    // Texts of any kind here are parts of one input, so their lengths fit 31 bits.
    struct Piece {
        uint64_t place;    // ascending along the text: tells which of two pieces comes first
        const char* text;  // constant text: its bytes
        uint64_t hash;     // placeholder: its tag's hash
        int64_t length;    // the constant text's, or the tag's
        uint32_t prev, next;
        int32_t firstCloser;                 // constant text: where its first '>' is, -1 for none
        uint32_t firstSegment, lastSegment;  // placeholder: its tag as a chain of segments
        uint32_t heap, slot;                 // placeholder: its tag's heap and where in it; kOnlyOne when it has none
        bool placeholder;
        bool fromTemplate;  // placeholder: its '<' is the template's own, not one a child's text brought
    };
    struct Segment {
        const char* text;
        int32_t length;
        uint32_t next;
    };

    // Large ones fill what they reserve, so they come from the block allocator.
    BlockVector<Piece> pieces;  // 0 and 1: the ends of the text
    BlockVector<Segment> segments;
    // Per tag, by its length and hash: no placeholder, one (kOneIndexFlag and its piece), or the
    // index of a heap of them.
    TagTable tags;
    uint64_t hashBase = 0;  // the tags', given when the text is taken apart
    // Heaps of the placeholders of one tag in the text, the first at the front. A placeholder
    // leaves its heap as it leaves the text, so that only pieces in the text are compared by place.
    std::vector<std::vector<uint32_t>> heaps;
    // From this piece on, no piece holds a '>'; the end of the text when the last one does.
    uint32_t closerFree = 1;
};

// Takes the text apart into pieces, their tags hashed under the base given; origins holds for each
// byte of the text 'T' where it is the template's own and another byte where a child's text put
// it. The text must stay where it is while pieces refer to it.
void SplitIntoPieces(TemplatePieces& pieces, const std::string& text, const std::string& origins, uint64_t tagHashBase);
// The first placeholder whose tag is name, for FillPlaceholder; kNoPlaceholderFound for none.
constexpr uint32_t kNoPlaceholderFound = UINT32_MAX;
uint32_t FindFirstPlaceholder(const TemplatePieces& pieces, TextView name);
// Puts a child's prepared text in place of that placeholder (all of it a child's). The text must stay where it is
// while pieces refer to it.
void FillPlaceholder(TemplatePieces& pieces, uint32_t placeholder, const std::string& text);
// Notes every placeholder left whose '<' is the template's own as missing for record, left to right, and writes the text without
// them to field, cut to width - 1 bytes and NUL-terminated; with literals, gives its pieces there
// instead, whole, and leaves field alone.
void RemovePlaceholdersInto(TemplatePieces& pieces, char* field, size_t width, MissingTags& missing, int32_t record,
                            std::vector<TextView>* literals = nullptr);
