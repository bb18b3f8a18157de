#include "app/parameters_form.h"

#include <cstring>

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "model/coordinates.h"
#include "gpx/templates/field_templates.h"

const char* TemplateTextForEdit(int32_t i)
{
    const char* text = FieldTemplates.ItemAt(i);
    return text != nullptr ? text : "";
}

bool ApplyIconCheck(const char* iconText)
{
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

void SetTemplateText(int32_t i, const char* text)
{
    TextString cut = TextString::Left(TextString(text), kLongestTemplateText);
    ReplacePipes(cut);
    FieldTemplates.ReplaceAt(i, cut.Text());
}

void StoreParameters(const char* const templateTexts[kTemplateCount], const char* iconText)
{
    for (int32_t i = 0; i < kTemplateCount; ++i) SetTemplateText(i, templateTexts[i]);
    IconNumber = ParseScaledDecimal(iconText, 0);
    SaveSettings();
}

int RunParametersLoop(int (*openParameters)(void* context), void* context)
{
    for (;;) {
        int code = openParameters(context);
        if (code != kParametersUseDefaults) return code;
        ResetSettingsToDefaults();
    }
}
