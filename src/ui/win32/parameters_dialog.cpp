#include "ui/win32/parameters_dialog.h"

#include <commctrl.h>

#include <string>

#include "app/app_state.h"
#include "app/parameters_form.h"
#include "model/coordinates.h"
#include "ui/win32/resource.h"

const int kTemplateEditIds[kTemplateCount] = {IDC_CATEGORY, IDC_NAME, IDC_INFO_LINE_1, IDC_INFO_LINE_2,
                                              IDC_INFO_LINE_3};

void ReadItemText(HWND dialog, int controlId, TextString& out)
{
    // Whole: 399 characters of UTF-8 are more than 399 bytes; the templates are cut where they go.
    HWND control = GetDlgItem(dialog, controlId);
    const int length = control != nullptr ? GetWindowTextLengthA(control) : 0;
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    if (control != nullptr) GetWindowTextA(control, &buffer[0], length + 1);
    out.Assign(buffer.c_str());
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

// The code page matters only for the device's text.
static void OnDeviceTextClicked(HWND dialog)
{
    const BOOL on = IsDlgButtonChecked(dialog, IDC_DEVICE_TEXT) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, IDC_CODE_PAGE_LABEL), on);
    EnableWindow(GetDlgItem(dialog, IDC_CODE_PAGE), on);
}

// WM_INITDIALOG: the templates and the icon number in force, checked once; the arrows run from 1
// up to 18 (the control's own range runs the other way, from 100 down to 0) and wrap at the ends.
static INT_PTR OnInitDialog(HWND dialog)
{
    for (int i = 0; i < kTemplateCount; ++i) SetDlgItemTextA(dialog, kTemplateEditIds[i], TemplateTextForEdit(i));
    SendDlgItemMessageA(dialog, IDC_SPIN, UDM_SETRANGE32, kFirstIcon, kLastIcon);
    WriteItemNumber(dialog, IDC_ICON_NUMBER, IconNumber);
    TextString text;
    ReadItemText(dialog, IDC_ICON_NUMBER, text);
    if (ApplyIconCheck(text.Text())) WriteItemNumber(dialog, IDC_ICON_NUMBER, kFirstIcon);
    CheckDlgButton(dialog, IDC_ICON_BY_SYMBOL, IconBySymbol ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_DEVICE_TEXT, DeviceText ? BST_CHECKED : BST_UNCHECKED);
    WriteItemNumber(dialog, IDC_CODE_PAGE, DeviceCodePage);
    OnDeviceTextClicked(dialog);
    return TRUE;
}

// EN_CHANGE of the icon edit: the preview follows a number from 1 to 18. Anything else stays as
// typed, so that the user can empty the field and type another number; OK checks it.
static void OnIconChanged(HWND dialog)
{
    TextString text;
    ReadItemText(dialog, IDC_ICON_NUMBER, text);
    if (PreviewTypedIcon(text.Text())) InvalidateRect(GetDlgItem(dialog, IDC_PREVIEW), nullptr, TRUE);
}

// OK: store the edits' texts and the icon number.
static void OnOk(HWND dialog)
{
    TextString texts[kTemplateCount];
    const char* pointers[5];
    for (int i = 0; i < kTemplateCount; ++i) {
        ReadItemText(dialog, kTemplateEditIds[i], texts[i]);
        pointers[i] = texts[i].Text();
    }
    TextString icon;
    ReadItemText(dialog, IDC_ICON_NUMBER, icon);
    // The icon check, once the user is done: what is no number from 1 to 18 becomes 1.
    if (ApplyIconCheck(icon.Text())) icon = TextString(kFirstIcon);
    TextString codePage;
    ReadItemText(dialog, IDC_CODE_PAGE, codePage);
    SetTextChoices(IsDlgButtonChecked(dialog, IDC_ICON_BY_SYMBOL) == BST_CHECKED,
                   IsDlgButtonChecked(dialog, IDC_DEVICE_TEXT) == BST_CHECKED, codePage.Text());
    StoreParameters(pointers, icon.Text());
    EndDialog(dialog, kParametersOk);
}

// WM_COMMAND: the three buttons, and changes of the icon edit.
static INT_PTR OnCommand(HWND dialog, int command, int notification)
{
    switch (command) {
    case IDOK: OnOk(dialog); return TRUE;
    case IDCANCEL: EndDialog(dialog, kParametersCancel); return TRUE;
    case IDC_USE_DEFAULTS: EndDialog(dialog, kParametersUseDefaults); return TRUE;
    case IDC_ICON_NUMBER:
        if (notification == EN_CHANGE) OnIconChanged(dialog);
        return FALSE;
    case IDC_DEVICE_TEXT:
        if (notification == BN_CLICKED) OnDeviceTextClicked(dialog);
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK ParametersDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_CLOSE: EndDialog(dialog, kParametersCancel); return TRUE;
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    }
    return FALSE;
}
