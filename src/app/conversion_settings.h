// The five templates, the icon number and the last input path, kept per user.
//
// Stored as three texts: "Strings" (the templates joined by '|'), "Icon" (the
// number in decimal) and "Input" (the path). Each is read whole, whatever its
// length.
#pragma once

#include "gpx/templates/field_templates.h"

extern const char* const kDefaultTemplates[kTemplateCount];
extern const char* const kTemplateLabels[kTemplateCount];
constexpr int kDefaultIconNumber = 9;
constexpr int32_t kFirstIcon = 1;
constexpr int32_t kLastIcon = 18;
constexpr int32_t kDefaultCodePage = 1252;  // Windows-1252, the device's own
constexpr int32_t kLastCodePage = 65535;

// FieldTemplates and IconNumber from the store; the defaults for both unless
// "Icon" reads as a non-zero number and "Strings" as a non-empty text. A stored
// icon number outside 1 to 18, or one that is no number, would give every point
// an icon the device lacks: it loads as the default, and the templates are kept.
void LoadSettings();
// Also "IconBySymbol" and "DeviceText" ("1" or "0") and "CodePage" (its number) into IconBySymbol,
// DeviceText and DeviceCodePage: off, and 1252, unless stored so; a code page that is no number
// from 1 to 65535 reads as 1252. "Split" ("1" or "0") and "Points" (the kinds as --points takes
// them, "wpt,trkpt") into SplitWhenNeeded and PointKinds: off, and waypoints, unless stored so.
//
// "Strings" and "Icon" from FieldTemplates and IconNumber, and the three choices above, as one
// unit against other saves; false
// (the system's error code left) when a value was not stored. The dialog's OK does not tell.
bool SaveSettings();
// The default templates and icon number, in memory only.
void ResetSettingsToDefaults();
