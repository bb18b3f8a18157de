#include "gpx/templates/field_templates.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "gpx/scanner/cdata_markers.h"
#include "gpx/templates/placeholders.h"
#include "gpx/templates/template_pieces.h"
#include "support/text_utils.h"

namespace {

using ChildView = TemplateFiller::ChildView;
using FilledText = TemplateFiller::FilledText;
using PlanPiece = TemplateFiller::PlanPiece;
using Plan = TemplateFiller::Plan;
using PlannedTag = TemplateFiller::PlannedTag;
constexpr int32_t kMostPlannedPlaceholders = TemplateFiller::kMostPlannedPlaceholders;

// The markers go in both cases, but '|' is replaced here only without a conversion, because the
// converter makes that change itself.
void PrepareChildText(std::string& value, const TextConversion* conversion)
{
    StripCdataMarkers(value);
    if (conversion == nullptr) {
        std::replace(value.begin(), value.end(), '|', ' ');
        return;
    }
    std::string converted;
    converted.reserve(value.size());
    conversion->convert(value.data(), value.data() + value.size(), converted, conversion->context);
    value.swap(converted);
}

// The next placeholder of a text at or after from, as the offsets of its '<' and '>'.
bool NextPlaceholder(const std::string& text, size_t from, size_t& open, size_t& close)
{
    const char *openAt, *closeAt;
    // The '::' reaches the form that takes pointers; the plain name would find only this function,
    // whose parameters do not fit.
    if (!::NextPlaceholder(text.data() + from, text.data() + text.size(), openAt, closeAt)) return false;
    open = static_cast<size_t>(openAt - text.data());
    close = static_cast<size_t>(closeAt - text.data());
    return true;
}

// Where the first placeholder with this tag begins, or npos.
size_t FindPlaceholderNamed(const std::string& text, TextView name)
{
    for (size_t from = 0, open, close; NextPlaceholder(text, from, open, close); from = close + 1) {
        // Whole tags are compared, so a child called name does not take a placeholder tagged
        // name2.
        size_t tagLength = close - open - 1;
        if (tagLength == static_cast<size_t>(name.Length()) &&
            std::memcmp(text.data() + open + 1, name.begin, tagLength) == 0) {
            return open;
        }
    }
    return std::string::npos;
}

// The origin of a template's own bytes beside its working text; a child's are kChildByte.
constexpr char kTemplateByte = 'T', kChildByte = 'c';

// Removes every placeholder left, left to right in one pass, noting each tag whose '<' the
// template itself holds: markup that a child's text brought in (HTML in a desc, say) goes without
// a word, since no template asked for it.
void RemoveUnfilledPlaceholders(std::string& working, const std::string& origins, MissingTags& missing, int32_t record)
{
    std::string kept;
    size_t from = 0;
    for (size_t open, close; NextPlaceholder(working, from, open, close); from = close + 1) {
        kept.append(working, from, open - from);
        if (origins[open] != kTemplateByte) continue;
        NoteMissingTag(missing, working.data() + open + 1, static_cast<int32_t>(close - open - 1), record);
    }
    kept.append(working, from, std::string::npos);
    working.swap(kept);
}

void CopyToRecordField(char* field, const std::string& text, size_t width)
{
    const auto length = static_cast<size_t>(
        CharacterCut(text.data(), static_cast<int32_t>(text.size()), static_cast<int32_t>(width - 1)));
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

void ListPlannedTags(TemplateFiller& filler)
{
    filler.plannedTags.clear();
    for (int k = 0; k < kTemplateCount; ++k) {
        const Plan& plan = filler.plans[k];
        int32_t slot = 0;
        for (const PlanPiece& piece : plan.pieces) {
            if (!piece.placeholder) continue;
            filler.plannedTags.push_back({plan.text.data() + piece.begin, piece.length, k, slot++});
        }
    }
}

// Splits the text at its placeholders, leaving out empty constants. In a text of 10 bytes with '<'
// at 3 and '>' at 8, the pieces are constant (0, 3), tag (4, 4) and constant (9, 1).
void PlanTemplate(Plan& plan, const char* text)
{
    plan.text = text;
    plan.pieces.clear();
    plan.placeholders = 0;
    const std::string& t = plan.text;
    size_t from = 0;
    for (size_t open, close; NextPlaceholder(t, from, open, close); from = close + 1) {
        if (open > from) plan.pieces.push_back({false, int32_t(from), int32_t(open - from)});
        plan.pieces.push_back({true, int32_t(open + 1), int32_t(close - open - 1)});
        ++plan.placeholders;
    }
    if (from < t.size()) plan.pieces.push_back({false, int32_t(from), int32_t(t.size() - from)});
}

// Whether the plans match the templates, planning them again when the templates changed.
// Every waypoint asks, so the answer is kept until the list changes.
bool PlansReady(TemplateFiller& filler)
{
    if (filler.plannedRevision == filler.templates.Revision()) return filler.plansUsable;
    bool usable = true;
    for (int k = 0; k < kTemplateCount; ++k) {
        const char* item = filler.templates.ItemAt(k);
        PlanTemplate(filler.plans[k], item != nullptr ? item : "");
        // filledIn and fills have room for this many slots per template, so a single template
        // above the limit sends every waypoint the long way until the list changes.
        usable = usable && filler.plans[k].placeholders <= kMostPlannedPlaceholders;
    }
    ListPlannedTags(filler);
    filler.plannedRevision = filler.templates.Revision();
    filler.plansUsable = usable;
    return usable;
}

bool HoldsByte(TextView text, char c)
{
    // An empty view is answered before memchr is given its pointers.
    return text.begin < text.end && std::memchr(text.begin, c, static_cast<size_t>(text.Length())) != nullptr;
}

// The child's text as it goes into a template; false when it still holds a '<' once prepared.
bool PrepareFill(TextView inner, std::string& prepared, FilledText& fill, const TextConversion* conversion)
{
    bool hasOpen = HoldsByte(inner, '<');
    // Nothing needs changing, so the fill points straight into the file's text and prepared stays
    // untouched.
    if (!hasOpen && !HoldsByte(inner, '|') && conversion == nullptr) {
        fill = {inner.begin, 0, inner.Length()};
        return true;
    }
    if (!hasOpen && conversion != nullptr) {
        // No CDATA section to strip: converted straight from the file's text, without a copy.
        const size_t at = prepared.size();
        // Room for as many bytes up front: a text that grows by doubling would be copied on the
        // way and, long, hold twice its size for a moment.
        prepared.reserve(at + static_cast<size_t>(inner.Length()));
        conversion->convert(inner.begin, inner.end, prepared, conversion->context);
        // An offset rather than a pointer, because a later child can make prepared grow and move.
        // The length is what the converter appended, which may differ from the child's own.
        fill = {nullptr, static_cast<int32_t>(at), static_cast<int32_t>(prepared.size() - at)};
        return true;
    }
    std::string text(inner.begin, static_cast<size_t>(inner.Length()));
    PrepareChildText(text, conversion);
    // A '<' from inside a CDATA section could open a placeholder together with the template text
    // after it, which the plans cannot foresee.
    if ((hasOpen || conversion != nullptr) && text.find('<') != std::string::npos) return false;
    fill = {nullptr, static_cast<int32_t>(prepared.size()), static_cast<int32_t>(text.size())};
    prepared += text;
    return true;
}

// Fills the five fields from the plans; false (nothing noted) when the waypoint needs the long way.
bool FillFromPlans(TemplateFiller& filler, WaypointRecord& record, int32_t recordNumber,
                   const TextConversion* conversion)
{
    std::string& prepared = filler.prepared;
    prepared.clear();
    auto& filledIn = filler.filledIn;
    auto& fills = filler.fills;
    if (++filler.stamp == 0) {
        std::memset(filler.filledIn, 0, sizeof filler.filledIn);
        filler.stamp = 1;
    }
    const uint32_t stamp = filler.stamp;
    for (const ChildView& child : filler.children) {
        bool isPrepared = false;
        FilledText fill{};
        const int32_t nameLength = child.name.Length();
        int takenBy = -1;  // a child fills one placeholder per template: the first free one of its name
        for (const PlannedTag& planned : filler.plannedTags) {
            if (planned.length != nameLength || planned.templateIndex == takenBy ||
                filledIn[planned.templateIndex][planned.slot] == stamp ||
                !(TextView{planned.tag, planned.tag + nameLength} == child.name)) {
                continue;
            }
            if (!isPrepared) {
                if (!PrepareFill(child.inner, prepared, fill, conversion)) return false;
                isPrepared = true;
            }
            filledIn[planned.templateIndex][planned.slot] = stamp;
            fills[planned.templateIndex][planned.slot] = fill;
            takenBy = planned.templateIndex;
        }
    }
    std::vector<TextView>& line = filler.line;
    for (int k = 0; k < kTemplateCount; ++k) {
        const Plan& plan = filler.plans[k];
        size_t used = 0, room = kTextFields[k].size - 1;
        int32_t slot = 0;
        const char* cutAt = nullptr;  // where the text goes on past a full field
        size_t cutLength = 0;
        line.clear();
        for (const PlanPiece& piece : plan.pieces) {
            const char* from = plan.text.data() + piece.begin;
            size_t length = size_t(piece.length);
            if (piece.placeholder) {
                bool isFilled = filledIn[k][slot] == stamp;
                const FilledText& fill = fills[k][slot];
                ++slot;
                if (!isFilled) {
                    NoteMissingTag(filler.missing, from, piece.length, recordNumber);
                    continue;
                }
                from = fill.begin != nullptr ? fill.begin : prepared.data() + fill.preparedAt;
                length = size_t(fill.length);
            }
            if (conversion != nullptr) {
                line.push_back({from, from + length});
                continue;
            }
            size_t take = std::min(length, room - used);
            std::memcpy(TextField(record, k) + used, from, take);
            used += take;
            if (take < length && cutAt == nullptr) {
                cutAt = from + take;
                cutLength = length - take;
            }
        }
        if (conversion != nullptr) {
            WriteDeviceLine(line.data(), line.size(), TextField(record, k), kTextFields[k].size, *conversion);
        } else {
            if (cutAt != nullptr) used = WholeCharactersKept(TextField(record, k), used, cutAt, cutLength);
            TextField(record, k)[used] = '\0';
        }
    }
    return true;
}

}  // namespace

// The long way: the five templates as texts, each child replacing the first placeholder of its
// name. A text that grows long goes on as pieces.
static void FillFromTexts(TemplateFiller& filler, WaypointRecord& record, int32_t recordNumber,
                          const TextConversion* conversion)
{
    std::string working[kTemplateCount], origins[kTemplateCount];
    for (int k = 0; k < kTemplateCount; ++k) {
        const char* item = filler.templates.ItemAt(k);
        if (item != nullptr) working[k] = item;
        origins[k].assign(working[k].size(), kTemplateByte);
    }
    TemplatePieces pieces[kTemplateCount];
    bool asPieces[kTemplateCount] = {};
    // The texts that pieces refer to, unchanged until the fields are written.
    std::deque<std::string> kept;
    std::string prepared;
    for (const ChildView& child : filler.children) {
        bool isPrepared = false;
        const std::string* keptText = nullptr;  // this child's prepared text among the kept ones
        auto prepare = [&]() {
            if (isPrepared) return;
            prepared.assign(child.inner.begin, static_cast<size_t>(child.inner.Length()));
            PrepareChildText(prepared, conversion);
            isPrepared = true;
        };
        for (int k = 0; k < kTemplateCount; ++k) {
            if (asPieces[k]) {
                uint32_t placeholder = FindFirstPlaceholder(pieces[k], child.name);
                if (placeholder == kNoPlaceholderFound) continue;
                if (keptText == nullptr) {
                    prepare();
                    kept.push_back(prepared);
                    keptText = &kept.back();
                }
                FillPlaceholder(pieces[k], placeholder, *keptText);
                continue;
            }
            size_t open = FindPlaceholderNamed(working[k], child.name);
            if (open == std::string::npos) continue;
            prepare();
            working[k].replace(open, static_cast<size_t>(child.name.Length()) + 2, prepared);
            origins[k].replace(open, static_cast<size_t>(child.name.Length()) + 2, prepared.size(), kChildByte);
            if (working[k].size() >= TemplateFiller::kPiecesFromLength) {
                kept.push_back(std::move(working[k]));
                SplitIntoPieces(pieces[k], kept.back(), origins[k], filler.tagHashBase);
                asPieces[k] = true;
            }
        }
    }
    std::vector<TextView>& line = filler.line;
    for (int k = 0; k < kTemplateCount; ++k) {
        char* field = TextField(record, k);
        const size_t width = kTextFields[k].size;
        line.clear();
        if (asPieces[k]) {
            RemovePlaceholdersInto(pieces[k], field, width, filler.missing, recordNumber,
                                   conversion != nullptr ? &line : nullptr);
        } else {
            RemoveUnfilledPlaceholders(working[k], origins[k], filler.missing, recordNumber);
            if (conversion == nullptr) CopyToRecordField(field, working[k], width);
            line.push_back({working[k].data(), working[k].data() + working[k].size()});
        }
        if (conversion != nullptr) WriteDeviceLine(line.data(), line.size(), field, width, *conversion);
    }
}

int ApplyFieldTemplates(TemplateFiller& filler, WaypointRecord& record, int32_t recordNumber, TextView innerText,
                        TextIndexCache& cache, const TextConversion* conversion,
                        const TemplateFiller::ChildView* before, size_t beforeCount)
{
    ElementView child;
    filler.children.assign(before, before + beforeCount);
    const char* cursor = innerText.begin;
    int result;
    while ((result = ScanNextElement(cursor, innerText.end, child, cache)) == kScanFound) {
        filler.children.push_back({child.elementName, child.innerText});
    }
    if (!PlansReady(filler) || !FillFromPlans(filler, record, recordNumber, conversion)) {
        FillFromTexts(filler, record, recordNumber, conversion);
    }
    return result == kScanNoElement ? 1 : 0;
}

void ReplacePipes(TextString& text)
{
    // One byte replaces one byte, so the text keeps its length.
    for (char* p = const_cast<char*>(text.Text()); *p != '\0'; ++p) {
        if (*p == '|') *p = ' ';
    }
}
