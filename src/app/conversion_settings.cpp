/*
 * Keeps the conversion settings in shared variables and moves them to and from the per-user store
 * as texts. Loading reads all stored values first, then takes the templates and icon together or
 * resets them together, while the other choices are judged one by one. Saving writes the same set
 * of names from the variables, so a load after it finds what was set.
 */
#include "app/conversion_settings.h"

#include <cstring>

#include "app/app_state.h"
#include "gpx/collection/waypoint_collection.h"
#include "model/coordinates.h"
#include "platform/platform.h"
#include "support/text_utils.h"

const char* const kDefaultTemplates[kTemplateCount] = {"<type>", "<name>", "<desc>", "", ""};
const char* const kTemplateLabels[kTemplateCount] = {
    "Category:", "Name:", "Additional Info Line 1:", "Additional Info Line 2:", "Additional Info Line 3:"};

void ResetSettingsToDefaults()
{
    // Add appends, so without the Clear a second reset would leave the old templates in front,
    // where ItemAt(0) finds them.
    FieldTemplates.Clear();
    for (const char* text : kDefaultTemplates) FieldTemplates.Add(text);
    IconNumber = kDefaultIconNumber;
    IconBySymbol = false;
    DeviceText = false;
    DeviceCodePage = kDefaultCodePage;
    SplitWhenNeeded = false;
    PointKinds = kWaypointElements;
}

namespace {

// The values a load reads and a save stores, together.
enum { kStrings, kIcon, kIconBySymbol, kDeviceText, kCodePage, kSplit, kPoints, kStoredValues };
// In the order of the enum above, which indexes this array and the values alike; a new setting
// needs its place in both.
const char* const kStoredNames[kStoredValues] = {"Strings",  "Icon",  "IconBySymbol", "DeviceText",
                                                 "CodePage", "Split", "Points"};

// The three choices of how texts and icons are made, stored beside the templates.
void LoadTextChoices(const SettingValue* values)
{
    // Exactly "1" turns a choice on; an empty text or "true" reads as off.
    IconBySymbol = std::strcmp(values[kIconBySymbol].value.Text(), "1") == 0;
    DeviceText = std::strcmp(values[kDeviceText].value.Text(), "1") == 0;
    if (!ReadWholeNumber(values[kCodePage].value.Text(), 1, kLastCodePage, &DeviceCodePage))
        DeviceCodePage = kDefaultCodePage;
    SplitWhenNeeded = std::strcmp(values[kSplit].value.Text(), "1") == 0;
    if (!ReadPointKinds(values[kPoints].value.Text(), &PointKinds)) PointKinds = kWaypointElements;
}

}  // namespace

void LoadSettings()
{
    SettingValue values[kStoredValues];
    for (int k = 0; k < kStoredValues; ++k) values[k].name = kStoredNames[k];
    ReadSettings(values, kStoredValues);  // on Windows, reading also creates the key for a new user
    const TextString& icon = values[kIcon].value;
    const TextString& strings = values[kStrings].value;
    IconNumber = ParseScaledDecimal(icon.Text(), 0);
    if (IconNumber == 0 || strings.Length() == 0) {
        ResetSettingsToDefaults();
        // After the reset, which has just overwritten these choices too: the other way round, the
        // stored ones would be lost along with the templates.
        LoadTextChoices(values);
        return;
    }
    LoadTextChoices(values);
    int32_t checked = 0;
    const char* iconText = icon.Text();
    // The first parse only tells zero from the rest; this one holds the number to the range. "19"
    // gets here as non-zero, fails, and becomes 9 with the templates kept.
    if (ReadScaledDecimal(iconText, iconText + icon.Length(), 0, kLastIcon, &checked) != DecimalReading::kReadable ||
        checked < kFirstIcon) {
        IconNumber = kDefaultIconNumber;
    }
    FieldTemplates.Clear();
    for (int32_t field = 0; field < kTemplateCount; ++field) {
        FieldTemplates.Add(ListField(strings.Text(), field).Text());
    }
}

bool SaveSettings()
{
    // A missing template is joined as an empty text, so each keeps its position: the defaults give
    // "<type>|<name>|<desc>||".
    TextString joined(FieldTemplates.ItemAt(0) != nullptr ? FieldTemplates.ItemAt(0) : "");
    for (int32_t i = 1; i < kTemplateCount; ++i) {
        joined.Append("|").Append(FieldTemplates.ItemAt(i) != nullptr ? FieldTemplates.ItemAt(i) : "");
    }
    SettingValue values[kStoredValues];
    for (int k = 0; k < kStoredValues; ++k) values[k].name = kStoredNames[k];
    values[kStrings].value = joined;
    values[kIcon].value.Assign(IconNumber);
    values[kIconBySymbol].value.Assign(IconBySymbol ? "1" : "0");
    values[kDeviceText].value.Assign(DeviceText ? "1" : "0");
    values[kCodePage].value.Assign(DeviceCodePage);
    values[kSplit].value.Assign(SplitWhenNeeded ? "1" : "0");
    values[kPoints].value.Assign(PointKindList(PointKinds).c_str());
    return StoreSettings(values, kStoredValues);
}
