/*
 * Defines the process-wide settings with the values they hold until other code assigns them.
 */
#include "app/app_state.h"

StringList FieldTemplates;
int32_t IconNumber = 0;
bool IconBySymbol = false;
bool DeviceText = false;
int32_t DeviceCodePage = 1252;
bool SplitWhenNeeded = false;
uint8_t PointKinds = 1;
int32_t PreviewIcon = 0;
TextString InputPath;
TextString OutputPath;
