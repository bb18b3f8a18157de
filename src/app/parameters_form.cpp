/*
 * Turns the texts of the parameters screen into the shared settings and back, keeping the number
 * previewed while typing apart from the one conversions use. The setters change memory alone;
 * StoreParameters is what saves, and it saves the choices as they stand, so SetTextChoices and
 * SetPointChoices must run before it.
 */
#include "app/parameters_form.h"

#include <cstring>

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "model/coordinates.h"
#include "gpx/templates/field_templates.h"
#include "platform/platform.h"

const char* TemplateTextForEdit(int32_t i)
{
    const char* text = FieldTemplates.ItemAt(i);
    return text != nullptr ? text : "";
}

bool ApplyIconCheck(const char* iconText)
{
    // PreviewIcon takes the parsed number before the test: "7" stays 7, while "19" is replaced by
    // 1.
    PreviewIcon = ParseScaledDecimal(iconText, 0);
    if (PreviewIcon >= kFirstIcon && PreviewIcon <= kLastIcon) return false;
    PreviewIcon = kFirstIcon;
    return true;
}

bool PreviewTypedIcon(const char* iconText) { return ReadWholeNumber(iconText, kFirstIcon, kLastIcon, &PreviewIcon); }

void SetTextChoices(bool iconBySymbol, bool deviceText, const char* codePageText)
{
    IconBySymbol = iconBySymbol;
    DeviceText = deviceText;
    if (!ReadWholeNumber(codePageText, 1, kLastCodePage, &DeviceCodePage)) DeviceCodePage = kDefaultCodePage;
}

void SetPointChoices(bool splitWhenNeeded, uint8_t kinds)
{
    SplitWhenNeeded = splitWhenNeeded;
    if (kinds != 0) PointKinds = kinds;
}

bool HasCodePageConverter(const char* codePage)
{
    // Opening a converter is the whole test; no text is converted, and the probe is closed at
    // once.
    DeviceTextConverter* probe = OpenDeviceTextConverter("UTF-8", codePage);
    if (probe == nullptr) return false;
    CloseDeviceTextConverter(probe);
    return true;
}

std::string CodePageProblem(const char* text)
{
    int32_t number = 0;
    if (!ReadWholeNumber(text, 1, kLastCodePage, &number)) {
        return std::string("The code page must be a number from 1 to 65535, not \"") + text + "\".";
    }
    if (!HasCodePageConverter(("CP" + std::to_string(number)).c_str())) {
        return "There is no converter to code page " + std::to_string(number) +
               " on this system: choose another, such as 1252.";
    }
    return std::string();
}

void SetTemplateText(int32_t i, const char* text)
{
    TextString cut = TextString::Left(TextString(text), kLongestTemplateText);
    // SaveSettings joins the templates with '|', so "a|b" left as it is would load as two fields
    // and shift those after it.
    ReplacePipes(cut);
    FieldTemplates.ReplaceAt(i, cut.Text());
}

void StoreParameters(const char* const templateTexts[kTemplateCount], const char* iconText)
{
    for (int32_t i = 0; i < kTemplateCount; ++i) SetTemplateText(i, templateTexts[i]);
    // No range check here, so the text must have passed ApplyIconCheck: a stored 0 would make the
    // next load reset the templates as well.
    IconNumber = ParseScaledDecimal(iconText, 0);
    SaveSettings();
}

int RunParametersLoop(int (*openParameters)(void* context), void* context)
{
    for (;;) {
        int code = openParameters(context);
        if (code != kParametersUseDefaults) return code;
        // Nothing is saved or restored here: a Cancel after this leaves the defaults in memory and
        // the store as it was.
        ResetSettingsToDefaults();
    }
}
