/*
 * Collects waypoints from XML text by walking its elements recursively. CollectWaypointsFromFile
 * settles what NUL bytes mean, then Walk takes one element after another from ScanNextElement,
 * makes a record of each wpt with a usable position and descends into the inner text of other
 * elements. ApplyFieldTemplates runs the same scanner over a wpt's inner text to fill five
 * templates from its children. Callers loop on the scanner, which moves their cursor past an
 * element when it returns 1 and leaves it in place otherwise. Records enter target.table as they
 * are found and stay there if the walk later fails.
 */
#include "literal_gpx.h"

#include <cstring>
#include <new>
#include <string>

#include "app/app_state.h"
#include "model/coordinates.h"
#include "gpx/collection/waypoint_collection.h"
#include "support/text_utils.h"

namespace literal {

namespace {

// Bytes from 0x80 up are negative as signed char, so they count as blank along with the space and
// the control characters. NUL is kept out, which makes Skip stop at the end of the text.
bool IsBlank(char c) { return c != '\0' && static_cast<signed char>(c) <= 32; }
// A '/' is a name character, so the scanner itself must take off the one that closes a tag.
bool IsNameChar(char c) { return static_cast<signed char>(c) > 32 && c != '>'; }

const char* Skip(const char* p)
{
    while (IsBlank(*p)) ++p;
    return p;
}

const char* NameEnd(const char* p)
{
    while (IsNameChar(*p)) ++p;
    return p;
}

}  // namespace

// Length through the closing ]]>, or 0 when p is not at a section or the section has no end. The
// search starts after the nine opening bytes, so a section without content gives 12.
int32_t CdataSectionLength(const char* p)
{
    if (p[0] == '\0' || p[1] != '!' || std::strlen(p) < 9 || std::strncmp(p, "<![CDATA[", 9) != 0) return 0;
    for (const char* q = p + 9; *q != '\0'; ++q) {
        if (*q == '>' && q[-1] == ']' && q[-2] == ']') return static_cast<int32_t>(q - p + 1);
    }
    return 0;
}

// The search starts at p + 2, so the opening '?' cannot serve as the closing one too: <?> gives 0
// and <?x?> gives 5.
int32_t ProcessingInstructionLength(const char* p)
{
    if (p[0] != '<' || p[1] != '?') return 0;
    const char* close = std::strstr(p + 2, "?>");
    return close != nullptr ? static_cast<int32_t>(close + 2 - p) : 0;
}

// The dashes of the opening are not shared with the end: <!--> gives 0 and <!----> gives 7.
int32_t CommentLength(const char* p)
{
    if (std::strncmp(p, "<!--", 4) != 0) return 0;
    const char* close = std::strstr(p + 4, "-->");
    return close != nullptr ? static_cast<int32_t>(close + 3 - p) : 0;
}

// A '>' inside quotes, comments or square brackets does not end the declaration. In <!D [<!E>]>
// the first '>' is passed at depth 1 and the second ends it, giving 11. A quote or comment left
// open gives 0, which the scanner treats as malformed.
int32_t DeclarationLength(const char* p)
{
    if (p[0] != '<' || p[1] != '!' || std::strncmp(p, "<!--", 4) == 0 || std::strncmp(p, "<![CDATA[", 9) == 0) return 0;
    int brackets = 0;
    const char* q = p + 2;
    while (*q != '\0') {
        if (*q == '"' || *q == '\'') {
            const char* close = std::strchr(q + 1, *q);
            if (close == nullptr) return 0;
            q = close + 1;
        } else if (std::strncmp(q, "<!--", 4) == 0) {
            int32_t n = CommentLength(q);
            if (n == 0) return 0;
            q += n;
        } else if (brackets > 0 && std::strncmp(q, "<?", 2) == 0) {
            int32_t n = ProcessingInstructionLength(q);
            if (n == 0) return 0;
            q += n;
        } else if (*q == '[') {
            ++brackets, ++q;
        } else if (*q == ']') {
            // A stray ']' must not take the depth below zero, or no later '>' would end the
            // declaration.
            if (brackets > 0) --brackets;
            ++q;
        } else if (*q == '>' && brackets == 0) {
            return static_cast<int32_t>(q + 1 - p);
        } else {
            ++q;
        }
    }
    return 0;
}

// Returns 1 for an element, 0 when no '<' is left and -1 for malformed text. After -1 the element
// may be partly filled.
int ScanNextElement(const char*& cursor, ScannedElement& element)
{
    element.elementName.Clear();
    element.attributeNames.Clear();
    element.attributeValues.Clear();
    element.innerText.Clear();
    // 2. find the start tag, skipping CDATA sections, processing instructions, comments and
    // declarations; one of them that never ends is malformed
    const char* p = cursor;
    for (;;) {
        p = std::strchr(p, '<');
        if (p == nullptr) return 0;
        int32_t n = 0;
        if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            n = CdataSectionLength(p);
        } else if (std::strncmp(p, "<?", 2) == 0) {
            n = ProcessingInstructionLength(p);
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            n = CommentLength(p);
        } else if (std::strncmp(p, "<!", 2) == 0) {
            n = DeclarationLength(p);
        } else {
            break;
        }
        if (n == 0) return -1;
        p += n;
    }
    // 3. element name; a '/' that ends it right before the '>' makes the element self-closing
    const char* name = Skip(p + 1);
    const char* nameEnd = NameEnd(name);
    // For <a/> the name would run to a/. Stepping back leaves a, and the '/' is then met by the
    // attribute loop, which sets selfClosing.
    if (nameEnd > name && nameEnd[-1] == '/' && *nameEnd == '>') --nameEnd;
    element.elementName.SetFromRange(name, static_cast<int32_t>(nameEnd - name));
    const char* r = Skip(nameEnd);
    // 4. attributes
    bool selfClosing = false;
    for (;;) {
        if (*r == '\0') return -1;
        if (*r == '/') {
            selfClosing = true;
            ++r;
        }
        if (*r == '>') break;
        if (*r == ',') {  // the comma that opens a slot separates attributes
            r = Skip(r + 1);
            continue;
        }
        const char* attributeEnd = r;
        while (*attributeEnd != '\0' && !IsCharInSet(*attributeEnd, "=,> ")) ++attributeEnd;
        element.attributeNames.AddRange(r, static_cast<int32_t>(attributeEnd - r));
        const char* t = Skip(attributeEnd);
        // Stays empty for an attribute without '='. One value is added for each name, so both
        // lists share their indexes; Walk depends on this to fetch a value by the place of its
        // name.
        TextString value;
        if (*t == '=') {
            const char* u = Skip(t + 1);
            if (*u != '"' && *u != '\'') return -1;
            const char* close = std::strchr(u + 1, *u);
            if (close == nullptr) return -1;
            value.SetFromRange(u + 1, static_cast<int32_t>(close - u - 1));
            t = close + 1;
        }
        element.attributeValues.Add(value.Text());
        r = Skip(t);
    }
    // 5.
    ++r;
    if (selfClosing) {
        cursor = r;
        return 1;
    }
    // 6. the matching end tag
    const char* content = r;
    const char* s = r;
    // Nested elements of the same name are not counted: the first end tag with the name closes the
    // element. <a><a>x</a></a> gives the inner text <a>x and leaves the cursor before the second
    // </a>.
    for (;;) {
        s = std::strchr(s, '<');
        if (s == nullptr) return -1;
        // An end tag inside a section, comment or instruction does not close the element. One of
        // these without an end gives 0 and, unlike before the start tag, is passed over as a plain
        // '<'.
        int32_t n = CdataSectionLength(s);
        if (n == 0) n = CommentLength(s);
        if (n == 0) n = ProcessingInstructionLength(s);
        if (n != 0) {
            s += n;
            continue;
        }
        if (s[1] != '/') {
            ++s;
            continue;
        }
        const char* endName = Skip(s + 2);
        const char* endNameEnd = NameEnd(endName);
        TextString found;
        found.SetFromRange(endName, static_cast<int32_t>(endNameEnd - endName));
        if (std::strcmp(found.Text(), element.elementName.Text()) != 0) {
            s = endNameEnd;
            continue;
        }
        element.innerText.SetFromRange(content, static_cast<int32_t>(s - content));
        const char* close = std::strchr(endNameEnd, '>');
        if (close == nullptr) return -1;
        cursor = close + 1;
        return 1;
    }
}

void StripCdataMarkers(TextString& text)
{
    // Each pass starts again from the front, because removing markers can join bytes into a new
    // section: <![CDATA[<![CDATA[a]]>]]> becomes <![CDATA[a]]>, then a.
    for (;;) {
        const char* base = text.Text();
        int32_t at = -1, length = 0;
        for (const char* p = base; *p != '\0'; ++p) {
            if ((length = CdataSectionLength(p)) != 0) {
                at = static_cast<int32_t>(p - base);
                break;
            }
        }
        if (at < 0) return;
        // The tail goes first; erasing the head first would shift the tail by nine bytes.
        text.EraseRange(at + length - 3, 3);
        text.EraseRange(at, 9);
    }
}

// The first placeholder at or after from: '<' then the first '>' after it.
static bool PlaceholderFrom(const TextString& text, int32_t from, int32_t* at, int32_t* length, TextString* tag)
{
    if (from > text.Length()) return false;
    const char* start = text.Text() + from;
    int32_t open = FindChar(start, '<');
    if (open < 0) return false;
    int32_t close = FindChar(start + open, '>');
    if (close < 0) return false;
    *at = from + open;
    *length = close + 1;
    // In ab<name> with from 0, open is 2 and close is 5, so at is 2, the length 6 and the tag the
    // four bytes between.
    tag->SetFromRange(start + open + 1, close - 1);
    return true;
}

// Returns 1 when the children were read to the end, 0 when the text is malformed. The record's
// fields are written in both cases, from the children read so far.
int ApplyFieldTemplates(WaypointRecord& record, const char* text, const StringList& fieldTemplates, StringList& missing)
{
    TextString templates[5];
    // Beside each working template, where each of its bytes came from: 'T' the template, 'c' a child.
    TextString origins[5];
    for (int k = 0; k < 5; ++k) {
        const char* item = fieldTemplates.ItemAt(k);
        templates[k].Assign(item != nullptr ? item : "");
        origins[k].Assign(std::string(static_cast<size_t>(templates[k].Length()), 'T').c_str());
    }
    ScannedElement child;
    const char* cursor = text;
    int result;
    // The qualifier is needed: ScannedElement is a global type, so a plain call would also find
    // the global function with the same parameters and be ambiguous.
    while ((result = literal::ScanNextElement(cursor, child)) == 1) {
        for (int k = 0; k < 5; ++k) {
            TextString& t = templates[k];
            int32_t from = 0, at, length;
            TextString tag;
            while (PlaceholderFrom(t, from, &at, &length, &tag)) {
                if (std::strcmp(tag.Text(), child.elementName.Text()) == 0) {
                    literal::StripCdataMarkers(child.innerText);
                    for (char* c = const_cast<char*>(child.innerText.Text()); *c; ++c) {
                        if (*c == '|') *c = ' ';
                    }
                    t.EraseRange(at, length);
                    t.InsertAt(child.innerText.Text(), at);
                    // The same edit is made to the origins, so that byte i there still describes
                    // byte i of the template.
                    origins[k].EraseRange(at, length);
                    origins[k].InsertAt(std::string(static_cast<size_t>(child.innerText.Length()), 'c').c_str(), at);
                    // One child fills at most one placeholder per template. With <a>-<a> and two
                    // children a holding 1 and 2, the result is 1-2; with the first child alone,
                    // the second placeholder is reported missing and removed.
                    break;
                }
                from = at + length;
            }
        }
    }
    // Only placeholders whose '<' the user wrote in a template are reported; markup that came in
    // with a child's text goes without a word.
    for (int k = 0; k < 5; ++k) {
        TextString& t = templates[k];
        int32_t at, length;
        TextString tag;
        while (PlaceholderFrom(t, 0, &at, &length, &tag)) {
            // The list is shared by all waypoints of a walk, so a tag already in it is not added
            // again.
            if (origins[k].Text()[at] == 'T' && missing.Find(tag.Text()) < 0) missing.Add(tag.Text());
            t.EraseRange(at, length);
            origins[k].EraseRange(at, length);
        }
    }
    // Each field cut where a UTF-8 character ends.
    char* fields[5] = {record.category, record.pointName, record.info1, record.info2, record.info3};
    for (int k = 0; k < 5; ++k) {
        // The cut allows one byte less than the size, for the closing NUL: 63 bytes of the
        // category, 79 of the others.
        const int32_t size = k == 0 ? 64 : 80;
        const TextString& t = templates[k];
        CopyToField(fields[k], TextString::Left(t, CharacterCut(t.Text(), t.Length(), size - 1)), size);
    }
    return result == 0 ? 1 : 0;
}

// Returns 1 at the end of the text, 0 when it is malformed or nested too deep; a 0 from an inner
// level ends the outer ones too.
static int Walk(const char* text, int level, const Target& target)
{
    if (level > kMaximumWalkLevel) return 0;
    const char* cursor = text;
    ScannedElement element;
    for (;;) {
        int found = literal::ScanNextElement(cursor, element);
        if (found == 0) return 1;
        if (found == -1) return 0;
        if (std::strcmp(element.elementName.Text(), "wpt") == 0) {
            // A position that is missing, cannot be read, or lies off the globe leaves the waypoint out.
            int32_t lon = element.attributeNames.Find("lon");
            int32_t lat = element.attributeNames.Find("lat");
            if (lon < 0 || lat < 0) continue;
            const char* lonText = element.attributeValues.ItemAt(lon);
            const char* latText = element.attributeValues.ItemAt(lat);
            int32_t lonValue = 0, latValue = 0;
            if (ReadScaledDecimal(lonText, lonText + std::strlen(lonText), 6, kLongestLongitude, &lonValue) !=
                    DecimalReading::kReadable ||
                ReadScaledDecimal(latText, latText + std::strlen(latText), 6, kLongestLatitude, &latValue) !=
                    DecimalReading::kReadable) {
                continue;
            }
            WaypointRecord record;
            std::memset(&record, 0, sizeof record);
            record.x = MulDivRound(lonValue, kLongitudeFactor);
            record.y = MulDivRound(latValue, kLatitudeFactor);
            record.icon = static_cast<uint16_t>(target.icon);
            record.kind = 3;
            literal::ApplyFieldTemplates(record, element.innerText.Text(), target.templates, target.missing);
            // Lack of memory is thrown, since a 0 would look like malformed text.
            if (AddRecord(target.table, record) == nullptr) throw std::bad_alloc();
        } else if (element.innerText.Length() != 0) {
            TextString inner(element.innerText);  // the walk of a level works on its own copy
            if (Walk(inner.Text(), level + 1, target) == 0) return 0;
        }
    }
}

int CollectWaypoints(const char* text, const Target& target) { return Walk(text, 1, target); }

int CollectWaypointsFromFile(const std::string& bytes, const Target& target)
{
    size_t nul = bytes.find('\0');
    // The set is built with its length, 5, because a plain C string would lose its final NUL.
    // Zeros and line ends after the first NUL pass as padding; any other byte there refuses the
    // file before anything is collected.
    if (nul != std::string::npos && bytes.find_first_not_of(std::string(" \t\r\n\0", 5), nul) != std::string::npos) {
        return 0;
    }
    return CollectWaypoints(bytes.c_str(), target);
}

}  // namespace literal
