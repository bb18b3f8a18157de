// Where the point elements of a text lie, found in one pass with a stack of the open elements,
// for texts whose markup is plain enough that this pass and the level-by-level walk cannot differ.
//
// The walk finds each element by searching for its end tag, and the search for the end of the
// outermost element reads the whole text before any point is looked at. This pass reads each
// '<' once instead: a start tag opens an element, an end tag closes the innermost one. Both find
// the same elements when every end tag closes the innermost open element, no element lies inside
// one of the same name (the walk closes an element at the first end tag of its name), no '<'
// stands inside a tag (the walk's end-tag searches read through quotes), no declaration appears
// (the walk steps over it but its searches read through it), nothing is nested deeper than the
// walk takes, and every section ends. For any other text the pass answers that it is not plain,
// and the text is walked as before; the pass itself changes nothing but the index cache.
#pragma once

#include <cstdint>
#include <vector>

#include "gpx/scanner/markup_scanner.h"
#include "support/text_view.h"

// One point element, as offsets from the text's begin.
struct PointSpan {
    uint32_t start;     // its '<'
    uint32_t content;   // behind its start tag's '>'
    uint32_t endTag;    // its end tag's '<'; content for a self-closing one
    bool textOnly;      // its inner text holds no '<'
};

// The elements named by one of names are the points; one inside another point is a child of it.
// True, with every point in document order, for a plain text; false otherwise (points then
// holds what was found so far). Nesting beyond depth counts as not plain.
bool FindPointSpans(const char* begin, const char* end, const TextView* names, int nameCount, int depth,
                    TextIndexCache& cache, std::vector<PointSpan>& points);

// The element of a span, as the walk's scan of it gives it.
ElementView PointElement(const char* begin, const char* end, const PointSpan& span);
