#include "gpx/field_templates.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "gpx/cdata_markers.h"
#include "gpx/tag_table.h"
#include "gpx/template_pieces.h"
#include "support/text_utils.h"

namespace {

constexpr int kTemplateCount = 5;

// The tags already in MissingTagList, for a constant-time look-up: copies of them end to end,
// and a table of where each one is. Rebuilt when the list was cleared or changed behind our
// back (it is a plain global list).
// Each entry's number is its place in the list. Per entry, also how many waypoints lacked the tag,
// and the last one counted (a waypoint lacking it twice counts once).
std::string missingTagTexts;
TagTable missingTagIndex;
std::vector<int32_t> missingTagWaypoints;
std::vector<int32_t> missingTagLastRecord;

void SyncMissingTagIndex()
{
    if (static_cast<size_t>(MissingTagList.Count()) == missingTagIndex.Size()) return;
    missingTagTexts.clear();
    missingTagIndex.Clear();
    missingTagWaypoints.assign(static_cast<size_t>(MissingTagList.Count()), 0);
    missingTagLastRecord.assign(static_cast<size_t>(MissingTagList.Count()), -1);
    for (int32_t i = 0; i < MissingTagList.Count(); ++i) {
        const char* tag = MissingTagList.ItemAt(i);
        size_t offset = missingTagTexts.size();
        missingTagTexts += tag;
        missingTagIndex.Insert(missingTagTexts.data(), offset, std::strlen(tag), static_cast<uint32_t>(i));
    }
}

void PrepareChildText(std::string& value, const TextConversion* conversion)
{
    StripCdataMarkers(value);
    // Decoded before '|' becomes a blank, so that "&#124;" cannot bring in a separator.
    if (conversion != nullptr) conversion->convert(value, conversion->context);
    std::replace(value.begin(), value.end(), '|', ' ');
}

// The placeholders of a text are found left to right: a '<', then the first '>' after it. The
// next one at or after from, as the positions of its '<' and '>'; false when there is none.
bool NextPlaceholder(const std::string& text, size_t from, size_t& open, size_t& close)
{
    open = text.find('<', from);
    close = open == std::string::npos ? std::string::npos : text.find('>', open);
    return close != std::string::npos;
}

// Where the first placeholder with this tag begins, or npos.
size_t FindPlaceholderNamed(const std::string& text, TextView name)
{
    for (size_t from = 0, open, close; NextPlaceholder(text, from, open, close); from = close + 1) {
        size_t tagLength = close - open - 1;
        if (tagLength == static_cast<size_t>(name.Length()) &&
            std::memcmp(text.data() + open + 1, name.begin, tagLength) == 0) {
            return open;
        }
    }
    return std::string::npos;
}

// A working template from this length on is filled as pieces: as one text, every child would
// read it from its start.
constexpr size_t kPiecesFromLength = 512;

// Removes every placeholder left, left to right in one pass, noting each tag.
void RemoveUnfilledPlaceholders(std::string& working)
{
    std::string kept;
    size_t from = 0;
    for (size_t open, close; NextPlaceholder(working, from, open, close); from = close + 1) {
        kept.append(working, from, open - from);
        NoteMissingTag(working.data() + open + 1, static_cast<int32_t>(close - open - 1));
    }
    kept.append(working, from, std::string::npos);
    working.swap(kept);
}

void CopyToRecordField(char* field, const std::string& text, size_t width)
{
    size_t length = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// The five text fields of a record, in template order, with their sizes.
struct RecordFields {
    char* text[kTemplateCount];
    size_t width[kTemplateCount];
};

RecordFields FieldsOf(WaypointRecord& record)
{
    return {{record.category, record.pointName, record.info1, record.info2, record.info3},
            {sizeof record.category, sizeof record.pointName, sizeof record.info1, sizeof record.info2,
             sizeof record.info3}};
}

// The children of one waypoint, as views into the input.
struct ChildView {
    TextView name;
    TextView inner;
};

// The templates taken apart once per run: constant text and placeholders, in order. Filling a
// waypoint then needs no copy of a template; a child's text only needs preparing when it holds
// a '<' or a '|'. A prepared text that still holds a '<' can form new placeholders, and then the
// waypoint is filled the long way, on the texts themselves.
struct TemplatePiece {
    bool placeholder;
    int32_t begin, length;  // in the template's text: the constant text, or the tag
};

struct TemplatePlan {
    std::string text;
    std::vector<TemplatePiece> pieces;
    int32_t placeholders = 0;
};

struct FilledText {
    const char* begin;     // the child's inner text, or null when prepared
    int32_t preparedAt;    // else its offset in the prepared texts
    int32_t length;
};

constexpr int32_t kMostPlannedPlaceholders = 64;

TemplatePlan plans[kTemplateCount];

// Every placeholder of the five templates, template by template, each in order: what a child's
// name is compared with.
struct PlannedTag {
    const char* tag;
    int32_t length;
    int32_t templateIndex, slot;
};
std::vector<PlannedTag> plannedTags;

void ListPlannedTags()
{
    plannedTags.clear();
    for (int k = 0; k < kTemplateCount; ++k) {
        int32_t slot = 0;
        for (const TemplatePiece& piece : plans[k].pieces) {
            if (piece.placeholder) plannedTags.push_back({plans[k].text.data() + piece.begin, piece.length, k, slot++});
        }
    }
}

void PlanTemplate(TemplatePlan& plan, const char* text)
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

// Whether the plans match FieldTemplates, planning them again when the templates changed.
// Every waypoint asks, so the answer is kept until the list changes.
bool PlansReady()
{
    static uint64_t plannedRevision = 0;
    static bool plansUsable = false;
    if (plannedRevision == FieldTemplates.Revision()) return plansUsable;
    bool usable = true;
    for (int k = 0; k < kTemplateCount; ++k) {
        const char* item = FieldTemplates.ItemAt(k);
        PlanTemplate(plans[k], item != nullptr ? item : "");
        usable = usable && plans[k].placeholders <= kMostPlannedPlaceholders;
    }
    ListPlannedTags();
    plannedRevision = FieldTemplates.Revision();
    plansUsable = usable;
    return usable;
}

bool HoldsByte(TextView text, char c)
{
    return text.begin < text.end && std::memchr(text.begin, c, static_cast<size_t>(text.Length())) != nullptr;
}

// The child's text as it goes into a template; false when it still holds a '<' once prepared.
bool PrepareFill(TextView inner, std::string& prepared, FilledText& fill, const TextConversion* conversion)
{
    bool hasOpen = HoldsByte(inner, '<');
    if (!hasOpen && !HoldsByte(inner, '|') && conversion == nullptr) {
        fill = {inner.begin, 0, inner.Length()};
        return true;
    }
    std::string text(inner.begin, static_cast<size_t>(inner.Length()));
    PrepareChildText(text, conversion);
    if ((hasOpen || conversion != nullptr) && text.find('<') != std::string::npos) return false;
    fill = {nullptr, static_cast<int32_t>(prepared.size()), static_cast<int32_t>(text.size())};
    prepared += text;
    return true;
}

// Fills the five fields from the plans; false (nothing noted) when the waypoint needs the long way.
bool FillFromPlans(WaypointRecord& record, const std::vector<ChildView>& children, const TextConversion* conversion)
{
    static std::string prepared;
    prepared.clear();
    // A slot is filled when it carries this waypoint's stamp, so nothing needs clearing per waypoint.
    static uint32_t stamp = 0, filledIn[kTemplateCount][kMostPlannedPlaceholders];
    static FilledText fills[kTemplateCount][kMostPlannedPlaceholders];
    if (++stamp == 0) {
        std::memset(filledIn, 0, sizeof filledIn);
        stamp = 1;
    }
    for (const ChildView& child : children) {
        bool isPrepared = false;
        FilledText fill{};
        const int32_t nameLength = child.name.Length();
        int takenBy = -1;  // a child fills one placeholder per template: the first free one of its name
        for (const PlannedTag& planned : plannedTags) {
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
    const RecordFields fields = FieldsOf(record);
    for (int k = 0; k < kTemplateCount; ++k) {
        const TemplatePlan& plan = plans[k];
        size_t used = 0, room = fields.width[k] - 1;
        int32_t slot = 0;
        for (const TemplatePiece& piece : plan.pieces) {
            const char* from = plan.text.data() + piece.begin;
            size_t length = size_t(piece.length);
            if (piece.placeholder) {
                bool isFilled = filledIn[k][slot] == stamp;
                const FilledText& fill = fills[k][slot];
                ++slot;
                if (!isFilled) {
                    NoteMissingTag(from, piece.length);
                    continue;
                }
                from = fill.begin != nullptr ? fill.begin : prepared.data() + fill.preparedAt;
                length = size_t(fill.length);
            }
            size_t take = std::min(length, room - used);
            std::memcpy(fields.text[k] + used, from, take);
            used += take;
        }
        fields.text[k][used] = '\0';
    }
    return true;
}

}  // namespace

void NoteMissingTag(const char* tag, int32_t length)
{
    SyncMissingTagIndex();
    const uint32_t* found = missingTagIndex.Find(missingTagTexts.data(), tag, static_cast<size_t>(length));
    size_t entry;
    if (found != nullptr) {
        entry = *found;
    } else {
        entry = static_cast<size_t>(MissingTagList.Count());
        size_t offset = missingTagTexts.size();
        missingTagTexts.append(tag, static_cast<size_t>(length));
        MissingTagList.AddRange(tag, length);
        missingTagIndex.Insert(missingTagTexts.data(), offset, static_cast<size_t>(length), static_cast<uint32_t>(entry));
        missingTagWaypoints.push_back(0);
        missingTagLastRecord.push_back(-1);
    }
    // The record being filled is the table's last.
    if (missingTagLastRecord[entry] != WaypointTable.recordCount) {
        missingTagLastRecord[entry] = WaypointTable.recordCount;
        ++missingTagWaypoints[entry];
    }
}

int32_t WaypointsLackingTag(int32_t entry)
{
    SyncMissingTagIndex();
    return entry >= 0 && static_cast<size_t>(entry) < missingTagWaypoints.size() ? missingTagWaypoints[entry] : 0;
}

// The long way: the five templates as texts, each child replacing the first placeholder of its
// name. A text that grows long goes on as pieces.
static void FillFromTexts(WaypointRecord& record, const std::vector<ChildView>& children,
                          const TextConversion* conversion)
{
    std::string working[kTemplateCount];
    for (int k = 0; k < kTemplateCount; ++k) {
        const char* item = FieldTemplates.ItemAt(k);
        if (item != nullptr) working[k] = item;
    }
    TemplatePieces pieces[kTemplateCount];
    bool asPieces[kTemplateCount] = {};
    // The texts that pieces refer to, unchanged until the fields are written.
    std::deque<std::string> kept;
    std::string prepared;
    for (const ChildView& child : children) {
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
            if (working[k].size() >= kPiecesFromLength) {
                kept.push_back(std::move(working[k]));
                SplitIntoPieces(pieces[k], kept.back());
                asPieces[k] = true;
            }
        }
    }
    const RecordFields fields = FieldsOf(record);
    for (int k = 0; k < kTemplateCount; ++k) {
        if (asPieces[k]) {
            RemovePlaceholdersInto(pieces[k], fields.text[k], fields.width[k]);
        } else {
            RemoveUnfilledPlaceholders(working[k]);
            CopyToRecordField(fields.text[k], working[k], fields.width[k]);
        }
    }
}

int ApplyFieldTemplates(WaypointRecord& record, TextView innerText) { return ApplyFieldTemplates(record, innerText, nullptr); }

int ApplyFieldTemplates(WaypointRecord& record, TextView innerText, const TextConversion* conversion)
{
    ElementView child;
    static std::vector<ChildView> children;
    children.clear();
    const char* cursor = innerText.begin;
    int result;
    while ((result = ScanNextElement(cursor, innerText.end, child)) == kScanFound) {
        children.push_back({child.elementName, child.innerText});
    }
    if (!PlansReady() || !FillFromPlans(record, children, conversion)) FillFromTexts(record, children, conversion);
    return result == kScanNoElement ? 1 : 0;
}

int ApplyFieldTemplates(WaypointRecord& record, const char* innerText)
{
    return ApplyFieldTemplates(record, TextView{innerText, innerText + std::strlen(innerText)});
}

bool FindPlaceholder(const char* text, int32_t* position, int32_t* length, TextString* tag)
{
    int32_t open = FindChar(text, '<');
    if (open < 0) return false;
    int32_t close = FindChar(text + open, '>');
    if (close < 0) return false;
    *position = open;
    *length = close + 1;
    tag->SetFromRange(text + open + 1, close - 1);
    return true;
}

void StripCdataMarkers(TextString& text)
{
    std::string working = text.Text();
    StripCdataMarkers(working);
    text.Assign(working.c_str());
}

void ReplacePipes(TextString& text)
{
    for (char* p = const_cast<char*>(text.Text()); *p != '\0'; ++p) {
        if (*p == '|') *p = ' ';
    }
}
