// The program's global state: one of each per process, set up before the
// entry logic runs and released at exit. Single-threaded: nothing is locked.
#pragma once

#include <cstdint>

#include "model/coordinates.h"
#include "model/waypoint_record.h"
#include "support/string_list.h"
#include "support/text_string.h"

// The five text templates (Category, Name, Additional Info Lines 1 to 3).
extern StringList FieldTemplates;
// The icon number of every point written.
extern int32_t IconNumber;
// Each point's icon from its waypoint's symbol, through the icon map (else IconNumber for all).
extern bool IconBySymbol;
// The texts as the device shows them (references decoded, in code page DeviceCodePage).
extern bool DeviceText;
extern int32_t DeviceCodePage;
// Points that no one file holds go into numbered files without a question; and the kinds of
// elements that become points (PointKind bits), as the parameters dialog chose them.
extern bool SplitWhenNeeded;
extern uint8_t PointKinds;
// The icon the preview control draws.
extern int32_t PreviewIcon;
// The input chosen in the main dialog or screen, or stored as the last one.
extern TextString InputPath;
// The output file last written, for the shell to open.
extern TextString OutputPath;
