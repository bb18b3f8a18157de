#include "app/parameters_form.h"

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "gpx/coordinates.h"
#include "gpx/field_templates.h"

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

void StoreParameters(const char* const templateTexts[5], const char* iconText)
{
    for (int32_t i = 0; i < kTemplateCount; ++i) {
        TextString text = TextString::Left(TextString(templateTexts[i]), kLongestTemplateText);
        ReplacePipes(text);
        FieldTemplates.ReplaceAt(i, text.Text());
    }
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
