// Dialog 101, "Quorvia Zendro Create/Conversion": choose the input file, change the parameters, or leave.
#pragma once

#include <windows.h>

#include "app/parameters_form.h"

// kMainChoseFile when a file was chosen (InputPath then holds it), kMainLeft when the user left.
INT_PTR ShowMainDialog();
// The open-file dialog, pre-filled with InputPath; 1 and InputPath set when a file was chosen.
int ChooseInputFile(HWND owner);
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog 102 until it ends otherwise than with "Use Defaults".
int RunParametersDialogs(HWND owner);
