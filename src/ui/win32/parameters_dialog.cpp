#include "ui/win32/parameters_dialog.h"

#include "app/app_state.h"
#include "app/parameters_form.h"
#include "gpx/coordinates.h"
#include "ui/win32/resource.h"

const int kTemplateEditIds[5] = {IDC_CATEGORY, IDC_NAME, IDC_INFO_LINE_1, IDC_INFO_LINE_2, IDC_INFO_LINE_3};

void ReadItemText(HWND dialog, int controlId, TextString& out)
{
    char buffer[kLongestTemplateText + 1];
    buffer[0] = '\0';
    GetDlgItemTextA(dialog, controlId, buffer, sizeof buffer);
    out.Assign(buffer);
}

int ReadItemNumber(HWND dialog, int controlId)
{
    TextString text;
    ReadItemText(dialog, controlId, text);
    return ParseScaledDecimal(text.Text(), 0);
}

void WriteItemNumber(HWND dialog, int controlId, int number)
{
    SetDlgItemTextA(dialog, controlId, TextString(number).Text());
}

// WM_INITDIALOG: the templates and the icon number in force; setting the icon runs the icon check.
static INT_PTR OnInitDialog(HWND dialog)
{
    for (int i = 0; i < 5; ++i) SetDlgItemTextA(dialog, kTemplateEditIds[i], TemplateTextForEdit(i));
    WriteItemNumber(dialog, IDC_ICON_NUMBER, IconNumber);
    return TRUE;
}

// EN_CHANGE of the icon edit: keep it within 1 to 18 and repaint the preview.
static void OnIconChanged(HWND dialog)
{
    TextString text;
    ReadItemText(dialog, IDC_ICON_NUMBER, text);
    if (ApplyIconCheck(text.Text())) WriteItemNumber(dialog, IDC_ICON_NUMBER, kFirstIcon);
    InvalidateRect(GetDlgItem(dialog, IDC_PREVIEW), nullptr, TRUE);
}

// OK: store the edits' texts and the icon number.
static void OnOk(HWND dialog)
{
    TextString texts[5];
    const char* pointers[5];
    for (int i = 0; i < 5; ++i) {
        ReadItemText(dialog, kTemplateEditIds[i], texts[i]);
        pointers[i] = texts[i].Text();
    }
    TextString icon;
    ReadItemText(dialog, IDC_ICON_NUMBER, icon);
    StoreParameters(pointers, icon.Text());
    EndDialog(dialog, kParametersOk);
}

// WM_COMMAND: the three buttons, and changes of the icon edit.
static INT_PTR OnCommand(HWND dialog, int command, int notification)
{
    switch (command) {
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, kParametersCancel);
        return TRUE;
    case IDC_USE_DEFAULTS:
        EndDialog(dialog, kParametersUseDefaults);
        return TRUE;
    case IDC_ICON_NUMBER:
        if (notification == EN_CHANGE) OnIconChanged(dialog);
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK ParametersDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_CLOSE:
        EndDialog(dialog, kParametersCancel);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    }
    return FALSE;
}
