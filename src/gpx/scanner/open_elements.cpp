#include "gpx/scanner/open_elements.h"

#include <cstring>
#include <vector>

#include "gpx/scanner/markup_names.h"
#include "gpx/scanner/markup_scanner.h"

namespace {

// The length of the comment, CDATA section, processing instruction or declaration at p, or 0.
int32_t SkippedMarkupLength(const char* p, const char* end)
{
    int32_t skip = 0;
    if ((skip = CommentLength(p, end)) > 0 || (skip = CdataSectionLength(p, end)) > 0 ||
        (skip = ProcessingInstructionLength(p, end)) > 0) {
        return skip;
    }
    if (end - p >= 2 && p[1] == '!') {
        skip = DeclarationLength(p, end);
        return skip > 0 ? skip : 2;
    }
    return 0;
}

// The '>' that ends the tag from q on, past quoted values; null when none does.
const char* TagEnd(const char* q, const char* end)
{
    char quote = 0;
    for (; q < end; ++q) {
        if (quote != 0) {
            if (*q == quote) quote = 0;
        } else if (*q == '"' || *q == '\'') {
            quote = *q;
        } else if (*q == '>') {
            return q;
        }
    }
    return nullptr;
}

}  // namespace

OpenElements FollowOpenElements(const char* begin, const char* end, int32_t deepest)
{
    struct Open {
        const char* at;
        TextView name;
    };
    std::vector<Open> open;
    OpenElements found;
    for (const char* p = begin; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        const int32_t skip = SkippedMarkupLength(p, end);
        if (skip > 0) {
            p += skip;
            continue;
        }
        const bool closing = ByteAt(p + 1, end) == '/';
        TextView name = closing ? EndTagNameAt(p, end) : TextView{p + 1, SkipName(p + 1, end)};
        const char* tagEnd = TagEnd(name.end, end);
        if (tagEnd == nullptr) break;  // a tag that never ends: the scanner says so itself
        // '<ele/>': a '/' that ends the name right before the '>' is no part of it.
        if (!closing && name.end == tagEnd && name.Length() > 0 && name.end[-1] == '/') --name.end;
        if (closing) {
            if (open.empty() || !(open.back().name == name)) {
                found.mismatched = true;
                return found;
            }
            open.pop_back();
        } else if (name.Length() > 0 && tagEnd[-1] != '/') {
            // The whole text is level 1: an element with the deepest levels open around it lies
            // where a walk stops, inside the content of the deepest.
            if (open.size() == static_cast<size_t>(deepest) && found.tooDeep == nullptr) found.tooDeep = open.back().at;
            open.push_back({p, name});
        }
        p = tagEnd + 1;
    }
    if (!open.empty()) {
        found.innermostAtEnd = open.back().at;
        found.innermostName = open.back().name;
    }
    return found;
}
