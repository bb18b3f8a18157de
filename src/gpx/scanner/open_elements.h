// What a whole text leaves open, read as XML nests it: for a text that the scanner found an end
// tag missing in, whether it ends with elements still open (cut short), or nests deeper than a
// walk goes while every element is closed.
#pragma once

#include <cstdint>

#include "support/text_view.h"

struct OpenElements {
    const char* innermostAtEnd = nullptr;  // the '<' of the innermost element still open at the end
    TextView innermostName;
    const char* tooDeep = nullptr;  // the '<' of the first element with deepest elements around it
    bool mismatched = false;        // an end tag that closes no open element: nothing else is told
};

// One pass over [begin, end) with a stack of the open start tags, names read by the scanner's
// own rule; comments, CDATA sections, processing instructions and declarations are skipped.
OpenElements FollowOpenElements(const char* begin, const char* end, int32_t deepest);
