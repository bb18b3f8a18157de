// The one XML reader: finds the next element of one level of a text.
//
// It is tolerant and non-validating: text between elements, CDATA sections,
// comments, processing instructions and document type declarations are
// skipped where a start tag is looked for, entity references stay undecoded,
// namespaces are unknown (a prefix is part of the name), and the first end tag
// with the element's name closes it.
//
// The walk works on views: a text is the bytes [begin, end) of one buffer that
// holds no NUL in that range, and every position at or past end reads as NUL.
// An element's inner text is a view of the same buffer, never a copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpx/scanner/closer_index.h"
#include "gpx/scanner/end_tag_trail.h"
#include "support/string_list.h"
#include "support/text_string.h"
#include "support/text_view.h"

// Why a scan found the markup malformed, and where the trouble begins.
enum class ScanProblem : uint8_t {
    kNone,
    kStartTagNeverEnds,  // at the start tag's '<'; name: the element's
    kValueNotQuoted,     // at the byte after '='; name: the attribute's
    kValueNeverCloses,   // at the opening quote; name: the attribute's
    kNoEndTag,           // at the start tag's '<'; name: the element's
    kEndTagNeverEnds,    // at the end tag's '<'; name: the element's
    kCdataNeverEnds,     // at the '<' of each of these four
    kCommentNeverEnds,
    kInstructionNeverEnds,
    kDeclarationNeverEnds,
};

// Plain fields without defaults: an element view is made for every level of a walk, and only a
// scan that fails sets them.
struct ScanFailure {
    ScanProblem problem;
    const char* at;
    const char* nameBegin;
    const char* nameEnd;
    void SetName(const TextView& name)
    {
        nameBegin = name.begin;
        nameEnd = name.end;
    }
    TextView Name() const { return TextView{nameBegin, nameEnd}; }
};

struct AttributeView {
    TextView name;
    TextView value;
};

// One element as a view: elementName, its attributes, the raw innerText. The attributes are
// kept as the text of the start tag that holds them and read when asked for, so that a tag
// with millions of them costs no memory.
struct ElementView {
    TextView elementName;
    TextView attributeText;  // from the first attribute slot through the '>' of the start tag
    TextView innerText;
    bool textOnly = false;  // innerText was seen to hold no '<', so no element either
    ScanFailure failure;    // set by every scan: problem kNone unless it answers -1
    // The attribute that follows position, in start-tag order; false behind the last one. A walk
    // starts with position null.
    bool NextAttribute(const char*& position, AttributeView& attribute) const;
};

enum : int { kScanMalformed = -1, kScanNoElement = 0, kScanFound = 1 };

// The indexes the reader keeps over one text while it walks it, so that no search is made twice:
// where the sections close, and the end-tag trail. Every view it scans lies within [begin, end);
// whoever walks a text makes one, with the base that the trail's names are hashed under.
struct TextIndexCache {
    TextIndexCache(const char* textBegin, const char* textEnd, uint64_t tagHashBase);
    TextIndexCache(const TextIndexCache&) = delete;
    TextIndexCache& operator=(const TextIndexCache&) = delete;
    bool Holds(const char* from, const char* to) const { return from >= begin && to <= end; }

    const char* begin;
    const char* end;
    CloserIndex cdataClosers;        // "]]>"
    CloserIndex commentClosers;      // "-->"
    CloserIndex instructionClosers;  // "?>"
    TrailStack trails;
};

// 1: an element was found and the cursor stands behind its closing '>';
// 0: the text holds no further element; -1: malformed markup. On 0 and -1 the cursor stays.
// [cursor, end) lies within the cache's text.
int ScanNextElement(const char*& cursor, const char* end, ElementView& element, TextIndexCache& cache);

// The '>' that ends a start tag whose attributes begin at firstSlot, as the scan reads them; null
// for malformed markup, told in failure. selfClosing is set for a '/' among them.
const char* FindStartTagEnd(const char* firstSlot, const char* end, bool& selfClosing, ScanFailure& failure);

// Length of a complete "<![CDATA[ ... ]]>" at p, or 0. With a cache, through its index.
int32_t CdataSectionLength(const char* p, const char* end);
int32_t CdataSectionLength(const char* p, const char* end, TextIndexCache& cache);
// Length of a complete processing instruction "<? ... ?>" at p, or 0.
int32_t ProcessingInstructionLength(const char* p, const char* end);
int32_t ProcessingInstructionLength(const char* p, const char* end, TextIndexCache& cache);
// Length of a complete comment "<!-- ... -->" at p, or 0. The "-->" comes after the opening four
// bytes, so "<!-->" does not end itself.
int32_t CommentLength(const char* p, const char* end);
int32_t CommentLength(const char* p, const char* end, TextIndexCache& cache);
// Length of a complete declaration "<!DOCTYPE ... >" at p (any "<!" that opens neither a comment
// nor a CDATA section), or 0. It ends at the first '>' outside quoted strings, comments and
// square brackets (which nest; a ']' without an open '[' is ignored).
int32_t DeclarationLength(const char* p, const char* end);
// The first position at or after p that holds no blank (bytes 0x01-0x20 and 0x80-0xFF).
const char* SkipBlanks(const char* p, const char* end);
