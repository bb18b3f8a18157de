// Where the point elements of a text lie, found in one pass with a stack of the open elements,
// for texts whose markup is plain enough that this pass and the level-by-level walk cannot differ.
//
// The walk finds each element by searching for its end tag, and the search for the end of the
// outermost element reads the whole text before any point is looked at. This pass reads each
// '<' once instead: a start tag opens an element, an end tag closes the innermost one. Both find
// the same elements when every end tag closes the innermost open element, no element lies inside
// one of the same name (the walk closes an element at the first end tag of its name), no '<'
// inside a tag begins an end tag of an open element or a section that runs past the tag (the
// walk's end-tag searches read through quotes), no '<' stands inside an end tag, no declaration
// appears (the walk steps over it but its searches read through it), nothing is nested deeper
// than the walk takes, and every section ends. For any other text the pass answers that it is not plain,
// and the text is walked as before; the pass itself changes nothing but the index cache.
#pragma once

#include <cstdint>
#include <vector>

#include "gpx/scanner/markup_scanner.h"
#include "support/text_view.h"

// One point element, as offsets from the text's begin.
struct PointSpan {
    uint32_t start;    // its '<'
    uint32_t content;  // behind its start tag's '>'
    uint32_t endTag;   // its end tag's '<'; content for a self-closing one
    bool textOnly;     // its inner text holds no '<'
};

// The elements named by one of names are the points; one inside another point is a child of it.
// True, with every point in document order, for a plain text; false otherwise (points then
// holds what was found so far). Nesting beyond depth counts as not plain.
bool FindPointSpans(const char* begin, const char* end, const TextView* names, int nameCount, int depth,
                    TextIndexCache& cache, std::vector<PointSpan>& points);

// The same pass over one chunk of a text, [from, limit) of [begin, end), from a '<' that is taken
// to stand between elements; what it cannot know, the elements open at from, it reports for the
// chunks before it to answer. A construct that begins before limit is read whole.
struct ChunkSpans {
    struct UsedName {
        TextView name;
        uint8_t key;
        uint32_t closedBefore;  // how many of the elements open at from were closed when it came
    };
    bool plain = true;               // false: the text, or this reading of the chunk, is not plain
    bool unsure = false;             // with plain false: it uses more names than it keeps
    std::vector<PointSpan> points;   // in document order
    std::vector<TextView> closed;    // end tags that close elements open at from, in order
    std::vector<TextView> leftOpen;  // elements it opens and leaves open, outermost first
    std::vector<UsedName> used;      // names that may not be open from before: of elements it
                                     // opens, and of end tags inside its points
    int32_t deepest = 0;             // most elements open at once, less those closed from before
    const char* stopsAt = nullptr;   // behind the last construct that begins before limit
};
// A chunk that opens depth elements more than it closes of those before it is not plain, whatever
// comes before it.
void FindChunkSpans(const char* begin, const char* from, const char* limit, const char* end, const TextView* names,
                    int nameCount, int depth, TextIndexCache& cache, ChunkSpans& chunk);

// Whether a chunk read from where the text was open as open (outermost first) is plain there,
// within depth: its end tags close what is open, and no name it uses is open. Then open becomes
// what is open behind it.
bool ContinuesOpenElements(const ChunkSpans& chunk, int depth, std::vector<TextView>& open);

// The element of a span, as the walk's scan of it gives it.
ElementView PointElement(const char* begin, const char* end, const PointSpan& span);
