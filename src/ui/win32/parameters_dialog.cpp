#include "ui/win32/parameters_dialog.h"

#include <commctrl.h>

#include <string>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "app/parameters_form.h"
#include "gpx/collection/conversion_context.h"
#include "model/coordinates.h"
#include "platform/platform.h"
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

namespace {

// The check boxes of the kinds of points, by their place in PointKind.
const int kPointKindBoxes[kPointKindCount] = {IDC_WAYPOINTS, IDC_ROUTE_POINTS, IDC_TRACK_POINTS};

// Sent to itself once the dialog shows: a stored code page without a converter is said at once.
constexpr UINT kTellStoredCodePage = WM_APP + 1;

// A value OK cannot take: said in a box, and the dialog stays open on its field.
void RefuseField(HWND dialog, int controlId, const std::string& problem)
{
    ShowMessageBox(problem.c_str(), kProgramCaption, kBoxOk | kBoxWarning);
    HWND field = GetDlgItem(dialog, controlId);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

}  // namespace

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
    CheckDlgButton(dialog, IDC_SPLIT, SplitWhenNeeded ? BST_CHECKED : BST_UNCHECKED);
    for (int kind = 0; kind < kPointKindCount; ++kind) {
        CheckDlgButton(dialog, kPointKindBoxes[kind], (PointKinds & (1 << kind)) != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    if (DeviceText) PostMessageA(dialog, kTellStoredCodePage, 0, 0);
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

// OK: store the edits' texts, the icon number and the choices, once each value is one they can
// take; else the box says which is not, and the dialog stays open on it.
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
    int32_t iconNumber = 0;
    if (!ReadWholeNumber(icon.Text(), kFirstIcon, kLastIcon, &iconNumber)) {
        RefuseField(dialog, IDC_ICON_NUMBER,
                    std::string("The icon number must be from 1 to 18, not \"") + icon.Text() + "\".");
        return;
    }
    TextString codePage;
    ReadItemText(dialog, IDC_CODE_PAGE, codePage);
    const bool deviceText = IsDlgButtonChecked(dialog, IDC_DEVICE_TEXT) == BST_CHECKED;
    const std::string problem = deviceText ? CodePageProblem(codePage.Text()) : std::string();
    if (!problem.empty()) {
        RefuseField(dialog, IDC_CODE_PAGE, problem);
        return;
    }
    uint8_t kinds = 0;
    for (int kind = 0; kind < kPointKindCount; ++kind) {
        if (IsDlgButtonChecked(dialog, kPointKindBoxes[kind]) == BST_CHECKED) kinds |= static_cast<uint8_t>(1 << kind);
    }
    if (kinds == 0) {
        RefuseField(dialog, IDC_WAYPOINTS,
                    "Choose at least one kind of point: waypoints, route points or track points.");
        return;
    }
    SetPointChoices(IsDlgButtonChecked(dialog, IDC_SPLIT) == BST_CHECKED, kinds);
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
    case kTellStoredCodePage: {
        TextString codePage;
        ReadItemText(dialog, IDC_CODE_PAGE, codePage);
        const std::string problem = CodePageProblem(codePage.Text());
        if (!problem.empty()) RefuseField(dialog, IDC_CODE_PAGE, "The stored code page cannot be used. " + problem);
        return TRUE;
    }
    case WM_CLOSE: EndDialog(dialog, kParametersCancel); return TRUE;
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    }
    return FALSE;
}
