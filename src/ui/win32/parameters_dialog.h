// Dialog 102, "Specify Sources of Data": the five templates and the icon number.
#pragma once

#include <windows.h>

#include "gpx/templates/field_templates.h"
#include "support/text_string.h"

extern const int kTemplateEditIds[kTemplateCount];

INT_PTR CALLBACK ParametersDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The control's text, at most 399 characters.
void ReadItemText(HWND dialog, int controlId, TextString& out);
// The control's text as a whole number: 0 when empty, -1 when it is not a number.
int ReadItemNumber(HWND dialog, int controlId);
void WriteItemNumber(HWND dialog, int controlId, int number);
