/*
 * Moves the templates, the icon number and the three text choices between the shared globals and
 * the per-user store. A load either takes the stored icon and templates or resets both to the
 * defaults, and reads the text choices in both cases. A save joins the templates with '|', so a
 * template is known only by its position. Load and save each hold the store's lock until they
 * return.
 */
#include "app/conversion_settings.h"

#include <cstring>

#include "app/app_state.h"
#include "model/coordinates.h"
#include "platform/platform.h"
#include "support/text_utils.h"

const char* const kDefaultTemplates[kTemplateCount] = {"<type>", "<name>", "<desc>", "", ""};
const char* const kTemplateLabels[kTemplateCount] = {"Category:", "Name:", "Additional Info Line 1:",
                                                     "Additional Info Line 2:", "Additional Info Line 3:"};

void ResetSettingsToDefaults()
{
    FieldTemplates.Clear();
    for (const char* text : kDefaultTemplates) FieldTemplates.Add(text);
    IconNumber = kDefaultIconNumber;
    IconBySymbol = false;
    DeviceText = false;
    DeviceCodePage = kDefaultCodePage;
}

// The three choices of how texts and icons are made, stored beside the templates.
static void LoadTextChoices()
{
    TextString value;
    ReadSetting("IconBySymbol", value);
    IconBySymbol = std::strcmp(value.Text(), "1") == 0;
    ReadSetting("DeviceText", value);
    DeviceText = std::strcmp(value.Text(), "1") == 0;
    ReadSetting("CodePage", value);
    if (!ReadWholeNumber(value.Text(), 1, kLastCodePage, &DeviceCodePage)) DeviceCodePage = kDefaultCodePage;
}

namespace {

// The store held for as long as a load or a save lasts.
struct HeldStore {
    // The destructor unlocks on every return, the early one in LoadSettings included; a copy would
    // unlock twice, so copying is deleted.
    HeldStore() : lock(LockSettings()) {}
    ~HeldStore() { UnlockSettings(lock); }
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;
    SettingsLock* lock;
};

}  // namespace

void LoadSettings()
{
    HeldStore held;
    TextString icon;
    ReadSetting("Icon", icon);  // reading first also creates the store for a new user
    IconNumber = ParseScaledDecimal(icon.Text(), 0);
    TextString strings;
    ReadSetting("Strings", strings);
    if (IconNumber == 0 || strings.Length() == 0) {
        ResetSettingsToDefaults();
        // Must follow the reset, which also sets the three choices and would otherwise overwrite
        // the stored ones.
        LoadTextChoices();
        return;
    }
    LoadTextChoices();
    int32_t checked = 0;
    const char* iconText = icon.Text();
    // A stored 25 passes the non-zero test above but becomes 9 here, and the stored templates
    // still load.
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
    HeldStore held;
    // A missing template is saved as an empty text so that the later ones keep their places; the
    // defaults give "<type>|<name>|<desc>||".
    TextString joined(FieldTemplates.ItemAt(0) != nullptr ? FieldTemplates.ItemAt(0) : "");
    for (int32_t i = 1; i < kTemplateCount; ++i) {
        joined.Append("|").Append(FieldTemplates.ItemAt(i) != nullptr ? FieldTemplates.ItemAt(i) : "");
    }
    // Stops at the first failure: values before it stay stored, those after it are not written.
    return StoreSetting("Strings", joined.Text()) && StoreSetting("Icon", TextString(IconNumber).Text()) &&
           StoreSetting("IconBySymbol", IconBySymbol ? "1" : "0") && StoreSetting("DeviceText", DeviceText ? "1" : "0") &&
           StoreSetting("CodePage", TextString(DeviceCodePage).Text());
}
