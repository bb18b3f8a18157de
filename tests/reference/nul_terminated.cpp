/*
 * Lets C strings be passed to scanner functions that work on ranges: the wrappers find the end
 * with strlen, call the overload that takes begin and end, and turn the views or pointers they get
 * back into owned texts and offsets. The differing parameters select the overload, so a wrapper
 * does not call itself.
 */
#include "nul_terminated.h"

#include <cstring>
#include <string>

#include "gpx/scanner/cdata_markers.h"
#include "gpx/scanner/tag_hash.h"
#include "gpx/templates/placeholders.h"

int ScanNextElement(const char*& cursor, ScannedElement& element)
{
    element.elementName.Clear();
    element.attributeNames.Clear();
    element.attributeValues.Clear();
    element.innerText.Clear();
    ElementView view;
    // The scan advances this copy; the caller's cursor is set from it on success alone.
    const char* at = cursor;
    const char* end = cursor + std::strlen(cursor);
    TextIndexCache cache(cursor, end, ProcessTagHashBase());
    int result = ScanNextElement(at, end, view, cache);
    // On any other result the element stays cleared.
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

int32_t CdataSectionLength(const char* p) { return CdataSectionLength(p, p + std::strlen(p)); }

int32_t ProcessingInstructionLength(const char* p) { return ProcessingInstructionLength(p, p + std::strlen(p)); }

int32_t CommentLength(const char* p) { return CommentLength(p, p + std::strlen(p)); }

int32_t DeclarationLength(const char* p) { return DeclarationLength(p, p + std::strlen(p)); }

const char* SkipBlanks(const char* p) { return SkipBlanks(p, p + std::strlen(p)); }

// strchr also matches the NUL that ends the set, so without the first test a NUL would count as a
// member.
bool IsCharInSet(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// The outputs are left untouched when there is no placeholder.
bool FindPlaceholder(const char* text, int32_t* position, int32_t* length, TextString* tag)
{
    const char *open, *close;
    if (!NextPlaceholder(text, text + std::strlen(text), open, close)) return false;
    *position = static_cast<int32_t>(open - text);
    *length = static_cast<int32_t>(close - open) + 1;
    tag->SetFromRange(open + 1, static_cast<int32_t>(close - open) - 1);
    return true;
}

void StripCdataMarkers(TextString& text)
{
    std::string working = text.Text();
    StripCdataMarkers(working);
    text.Assign(working.c_str());
}
