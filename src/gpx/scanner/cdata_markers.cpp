#include "gpx/scanner/cdata_markers.h"

#include <cstring>
#include <vector>

// The rule, step by step: each round takes the first opener that has a closer behind it and
// removes it and the first closer behind it; an opener without one means no later opener has
// one either. Removing markers can join the bytes around them into new markers.
//
// Done literally, every round moves the rest of the text, and nested openers make each round
// read the same stretch again: k sections cost k times the text. Here the text is read once.
// The text left of the search is final except for its last 8 bytes (an opener is 9), so it is
// moved to the output as the search passes it. Closers are removed where they stand, as ranges
// that later reading skips. And the stretch a closer search has read stays free of closers, but
// for the 2 bytes before the closer it found, so the next search goes on from there.
namespace {

constexpr char kOpener[] = "<![CDATA[";
constexpr size_t kOpenerLength = 9;
constexpr size_t kCloserLength = 3;

struct Range {
    size_t begin, end;
};

// The bytes of the text not removed, in order. Only closer bytes (']' and '>') are ever removed.
class LiveBytes {
public:
    explicit LiveBytes(const std::string& text) : text_(text) {}

    size_t Size() const { return text_.size(); }
    char At(size_t i) const { return text_[i]; }

    // The first live position at or after i (Size() at the end). Looked up from the end of the
    // removed ranges: the closer search, which asks this, stands beyond all of them but a few.
    size_t LiveFrom(size_t i) const
    {
        size_t k = removed_.size();
        while (k > 0 && removed_[k - 1].end > i) --k;
        return LiveFrom(i, k);
    }
    // The same for the opener search, far behind the ranges: hint is an index before which every
    // range ends at or before i. Ranges are only ever removed ahead of the opener search, so a
    // hint stays good while i does not go back.
    size_t LiveFrom(size_t i, size_t& hint) const
    {
        while (hint < removed_.size() && removed_[hint].end <= i) ++hint;
        while (hint < removed_.size() && removed_[hint].begin <= i) i = removed_[hint++].end;
        return i;
    }
    size_t Next(size_t i) const { return LiveFrom(i + 1); }

    // The live position before i, or npos when there is none at or after floor.
    size_t Previous(size_t i, size_t floor) const
    {
        while (i > floor) {
            --i;
            size_t k = removed_.size();
            while (k > 0 && removed_[k - 1].begin > i) --k;
            if (k > 0 && removed_[k - 1].end > i) {
                i = removed_[k - 1].begin;
                continue;
            }
            return i;
        }
        return std::string::npos;
    }

    void Remove(size_t i)
    {
        size_t k = removed_.size();
        while (k > 0 && removed_[k - 1].begin > i) --k;
        bool joinsBefore = k > 0 && removed_[k - 1].end == i;
        bool joinsAfter = k < removed_.size() && removed_[k].begin == i + 1;
        if (joinsBefore && joinsAfter) {
            removed_[k - 1].end = removed_[k].end;
            removed_.erase(removed_.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (joinsBefore) {
            removed_[k - 1].end = i + 1;
        } else if (joinsAfter) {
            removed_[k].begin = i;
        } else {
            removed_.insert(removed_.begin() + static_cast<std::ptrdiff_t>(k), Range{i, i + 1});
        }
    }

    // Appends the live bytes of [from, to) to out; from and hint as for LiveFrom.
    void CopyLive(size_t from, size_t to, std::string& out, size_t& hint) const
    {
        for (size_t i = LiveFrom(from, hint); i < to; i = LiveFrom(i, hint)) {
            size_t stop = hint < removed_.size() ? std::min(to, removed_[hint].begin) : to;
            out.append(text_, i, stop - i);
            i = stop;
        }
    }

private:
    const std::string& text_;
    std::vector<Range> removed_;  // sorted, apart from one another
};

// Whether the live bytes from i on spell the closer; its positions go to at.
bool CloserAt(const LiveBytes& live, size_t i, size_t at[kCloserLength])
{
    for (size_t k = 0; k < kCloserLength; ++k, i = live.Next(i)) {
        if (i >= live.Size() || live.At(i) != "]]>"[k]) return false;
        at[k] = i;
    }
    return true;
}

}  // namespace

void StripCdataMarkers(std::string& text)
{
    size_t first = text.find(kOpener);
    if (first == std::string::npos || text.find("]]>", first + kOpenerLength) == std::string::npos) return;

    LiveBytes live(text);
    std::string out(text, 0, first);  // final
    std::string pending;              // up to 8 bytes before the cursor that may still begin an opener
    size_t cursor = first;            // the next live byte of the text after pending
    size_t resume = 0;                // no closer starts at a live byte from the search start up to here
    size_t hint = 0;                  // for the opener search's look-ups, see LiveFrom
    for (;;) {
        // The opener search, over pending and then the live bytes from the cursor.
        auto byteAt = [&](size_t k, size_t& position, size_t& peekHint) {
            if (k < pending.size()) return pending[k];
            position = k == pending.size() ? cursor : live.LiveFrom(position + 1, peekHint);
            return position < live.Size() ? live.At(position) : '\0';
        };
        size_t openerEnd = 0;  // the live position behind the opener's last byte
        bool found = false;
        while (!found) {
            if (pending.empty()) {
                // '<' is never removed, so the next one in the text is the next live one.
                size_t lt = text.find('<', cursor);
                if (lt == std::string::npos) break;
                live.CopyLive(cursor, lt, out, hint);
                cursor = lt;
            }
            size_t position = cursor, peekHint = hint;
            size_t k = 0;
            while (k < kOpenerLength && byteAt(k, position, peekHint) == kOpener[k]) ++k;
            if (k == kOpenerLength) {
                openerEnd = live.LiveFrom(position + 1, peekHint);
                found = true;
                break;
            }
            // The first byte is not an opener's: it is final.
            if (!pending.empty()) {
                out += pending[0];
                pending.erase(0, 1);
            } else {
                if (cursor >= live.Size()) break;
                out += live.At(cursor);
                cursor = live.LiveFrom(cursor + 1, hint);
            }
        }
        if (!found) break;

        size_t closer[kCloserLength];
        bool closed = false;
        for (size_t i = openerEnd > resume ? openerEnd : resume; !closed;) {
            i = text.find(']', i);
            if (i == std::string::npos) break;
            size_t at = live.LiveFrom(i);
            if (at != i) {
                i = at;  // that ']' was removed
                continue;
            }
            closed = CloserAt(live, i, closer);
            ++i;
        }
        if (!closed) break;
        // The next search may find a closer formed from the 2 live bytes before this one.
        size_t before = live.Previous(closer[0], openerEnd);
        size_t twoBefore = before == std::string::npos ? std::string::npos : live.Previous(before, openerEnd);
        resume = twoBefore != std::string::npos ? twoBefore : before != std::string::npos ? before : closer[0];
        for (size_t at : closer) live.Remove(at);

        // The opener goes: its bytes in pending, then the rest from the cursor.
        pending.clear();
        cursor = live.LiveFrom(openerEnd, hint);
        size_t back = out.size() < kOpenerLength - 1 ? out.size() : kOpenerLength - 1;
        pending.assign(out, out.size() - back, back);
        out.resize(out.size() - back);
    }
    out += pending;
    live.CopyLive(cursor, live.Size(), out, hint);
    text.swap(out);
}
