#include "gpx/field_templates.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/app_state.h"
#include "support/text_utils.h"

namespace {

constexpr int kTemplateCount = 5;

// The tags already in MissingTagList, for a constant-time look-up. Rebuilt when the
// list was cleared or changed behind our back (it is a plain global list).
std::unordered_set<std::string> missingTagIndex;

void SyncMissingTagIndex()
{
    if (static_cast<size_t>(MissingTagList.Count()) == missingTagIndex.size()) return;
    missingTagIndex.clear();
    for (int32_t i = 0; i < MissingTagList.Count(); ++i) missingTagIndex.insert(MissingTagList.ItemAt(i));
}

void StripCdataMarkers(std::string& text)
{
    // Each round takes the first opener that has a closer behind it; an opener
    // without one means no later opener has one either. Removing a pair can only
    // form a new opener from the 8 bytes before the removed one.
    size_t from = 0;
    for (;;) {
        size_t opener = text.find("<![CDATA[", from);
        if (opener == std::string::npos) return;
        size_t closer = text.find("]]>", opener + 9);
        if (closer == std::string::npos) return;
        text.erase(closer, 3);
        text.erase(opener, 9);
        from = opener >= 8 ? opener - 8 : 0;
    }
}

void PrepareChildText(std::string& value)
{
    StripCdataMarkers(value);
    std::replace(value.begin(), value.end(), '|', ' ');
}

// One working template, with an index of its placeholders once it has grown large: every child
// looks for the first placeholder of its name, and a template that took in a child holding
// thousands of tags would otherwise be read from its start for every later child.
struct WorkingTemplate {
    std::string text;
    bool indexed = false;
    std::unordered_map<std::string, size_t> firstPlaceholder;  // tag -> position of its first '<'
};

constexpr size_t kIndexFromLength = 4096;

// The placeholders of a text are found left to right: a '<', then the first '>' after it.
void IndexPlaceholders(WorkingTemplate& working)
{
    working.firstPlaceholder.clear();
    for (size_t from = 0;;) {
        size_t open = working.text.find('<', from);
        if (open == std::string::npos) break;
        size_t close = working.text.find('>', open);
        if (close == std::string::npos) break;
        working.firstPlaceholder.emplace(working.text.substr(open + 1, close - open - 1), open);
        from = close + 1;
    }
    working.indexed = true;
}

// Where the first placeholder with this tag begins, or npos.
size_t FindPlaceholderNamed(WorkingTemplate& working, TextView name)
{
    if (working.text.size() >= kIndexFromLength) {
        if (!working.indexed) IndexPlaceholders(working);
        auto found = working.firstPlaceholder.find(std::string(name.begin, static_cast<size_t>(name.Length())));
        return found != working.firstPlaceholder.end() ? found->second : std::string::npos;
    }
    for (size_t from = 0;;) {
        size_t open = working.text.find('<', from);
        if (open == std::string::npos) return std::string::npos;
        size_t close = working.text.find('>', open);
        if (close == std::string::npos) return std::string::npos;
        size_t tagLength = close - open - 1;
        if (tagLength == static_cast<size_t>(name.Length()) &&
            std::memcmp(working.text.data() + open + 1, name.begin, tagLength) == 0) {
            return open;
        }
        from = close + 1;
    }
}

// Puts the child's text in place of the first placeholder whose tag is name; false when there is none.
bool FillFirstPlaceholderNamed(WorkingTemplate& working, TextView name, TextView inner, std::string& prepared,
                               bool& isPrepared)
{
    size_t open = FindPlaceholderNamed(working, name);
    if (open == std::string::npos) return false;
    if (!isPrepared) {
        prepared.assign(inner.begin, static_cast<size_t>(inner.Length()));
        PrepareChildText(prepared);
        isPrepared = true;
    }
    working.text.replace(open, static_cast<size_t>(name.Length()) + 2, prepared);
    working.indexed = false;
    return true;
}

// Removes every placeholder left, left to right in one pass, noting each tag.
void RemoveUnfilledPlaceholders(std::string& working)
{
    std::string kept;
    size_t from = 0;
    for (;;) {
        size_t open = working.find('<', from);
        size_t close = open == std::string::npos ? std::string::npos : working.find('>', open);
        if (close == std::string::npos) {
            kept.append(working, from, std::string::npos);
            break;
        }
        kept.append(working, from, open - from);
        NoteMissingTag(working.data() + open + 1, static_cast<int32_t>(close - open - 1));
        from = close + 1;
    }
    working.swap(kept);
}

void CopyToRecordField(char* field, const std::string& text, size_t width)
{
    size_t length = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

void NoteMissingTag(const char* tag, int32_t length)
{
    SyncMissingTagIndex();
    auto inserted = missingTagIndex.emplace(tag, static_cast<size_t>(length));
    if (inserted.second) MissingTagList.AddRange(tag, length);
}

int ApplyFieldTemplates(WaypointRecord& record, TextView innerText)
{
    WorkingTemplate working[kTemplateCount];
    for (int k = 0; k < kTemplateCount; ++k) {
        const char* item = FieldTemplates.ItemAt(k);
        if (item != nullptr) working[k].text = item;
    }

    static ElementView child;  // reused from waypoint to waypoint for its attribute storage
    std::string prepared;
    const char* cursor = innerText.begin;
    int result;
    while ((result = ScanNextElement(cursor, innerText.end, child)) == kScanFound) {
        bool isPrepared = false;
        for (WorkingTemplate& text : working) {
            FillFirstPlaceholderNamed(text, child.elementName, child.innerText, prepared, isPrepared);
        }
    }
    for (WorkingTemplate& text : working) RemoveUnfilledPlaceholders(text.text);

    CopyToRecordField(record.category, working[0].text, sizeof record.category);
    CopyToRecordField(record.pointName, working[1].text, sizeof record.pointName);
    CopyToRecordField(record.info1, working[2].text, sizeof record.info1);
    CopyToRecordField(record.info2, working[3].text, sizeof record.info2);
    CopyToRecordField(record.info3, working[4].text, sizeof record.info3);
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
