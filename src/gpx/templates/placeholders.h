// The one rule for a template's placeholders: a '<', then the first '>' after it; the tag is
// everything between. "a<b<c>d" holds one placeholder, "<b<c>", whose tag is "b<c".
#pragma once

#include <cstring>

// The first placeholder in [from, end): open is its '<' and close its '>'. False when there is
// none; open is then the '<' of one that never closes, or null.
inline bool NextPlaceholder(const char* from, const char* end, const char*& open, const char*& close)
{
    open = from < end ? static_cast<const char*>(std::memchr(from, '<', static_cast<size_t>(end - from))) : nullptr;
    close = open != nullptr ? static_cast<const char*>(std::memchr(open, '>', static_cast<size_t>(end - open)))
                            : nullptr;
    return close != nullptr;
}
