// Where one closing pattern of a section ("]]>", "-->" or "?>") occurs in a text, so that
// looking for the end of a section costs the same whether it is asked once or at every nesting
// level, and an unterminated "<![CDATA[" repeated many times does not make the reader read the
// rest of the text each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The first '>' at or after from, before end, whose `marks` bytes before it all equal mark,
// searched directly.
const char* FindCloser(const char* from, const char* end, char mark, int marks);

// Hits are found lazily, in one forward pass that never rereads a byte, and kept as offsets.
struct CloserIndex {
    CloserIndex(const char* begin, const char* end, char closingMark, int closingMarks)
        : base(begin), limit(end), scannedUpTo(begin), mark(closingMark), marks(closingMarks)
    {
    }
    const char* base;
    const char* limit;
    const char* scannedUpTo;
    char mark;
    int marks;
    std::vector<uint32_t> hits;  // offsets of the '>' of every hit in [base, scannedUpTo)
    size_t lastAnswer = 0;       // where in hits the last search ended: the next one starts there
};

// The first qualifying '>' at or after from in the whole text, or null.
const char* FirstCloserAtOrAfter(CloserIndex& index, const char* from);
