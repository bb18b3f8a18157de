// The two dialogs and the preview control, created in-process from the program's own
// resources (linked into this test executable) and driven through their messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "app/parameters_form.h"
#include "platform/platform.h"
#include "test_support.h"
#include "ui/icons/icon_grids.h"
#include "ui/win32/icon_preview.h"
#include "ui/win32/main_dialog.h"
#include "ui/win32/parameters_dialog.h"
#include "ui/win32/resource.h"

namespace {

// Fixture for tests that drive real dialogs by messages and then look at the windows, the settings
// globals and the store. The globals (IconNumber, FieldTemplates, PreviewIcon, IconImageList)
// belong to the process, so a test must destroy what it opens: a dialog left over would disturb
// the later checks that IconImageList is null.
class Dialogs : public ::testing::Test {
protected:
    // Runs once, before the first test. The order matters: ProgramInstance is where Open looks for
    // the templates, and creating a dialog fails when a control's window class is not yet
    // registered, as msctls_updown32 is by InitCommonControls.
    static void SetUpTestSuite()
    {
        ProgramInstance = GetModuleHandleA(nullptr);
        InitCommonControls();
        RegisterPreviewClass();
    }

    // The globals outlive the fixture object, so each test puts them back here. Zero lies outside
    // the icon range 1 to 18, so a preview number left by an earlier test cannot satisfy a check.
    void SetUp() override
    {
        ResetSettingsToDefaults();
        PreviewIcon = 0;
    }

    // Creates the dialog modeless, so the test keeps control and sends the messages itself.
    // WM_INITDIALOG is handled before this returns, so the fields can be read at once. The result
    // is null on failure, and the caller must destroy the window: EndDialog merely hides a
    // modeless dialog.
    static HWND Open(int id, DLGPROC procedure)
    {
        return CreateDialogParamA(ProgramInstance, MAKEINTRESOURCEA(id), nullptr, procedure, 0);
    }

    static std::string Text(HWND dialog, int id)
    {
        // Starts empty, so a missing control reads as "". Text beyond 1023 characters is cut.
        char buffer[1024] = "";
        GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
        return buffer;
    }

    // Lives as long as one test, built before SetUp runs. A value that was never written reads as
    // "" through RawValue.
    IsolatedSettingsStore store;
};

struct ExpectedControl {
    int id;
    const char* className;
    const char* text;
    // In dialog units, not pixels; ExpectControls converts them with the font of the dialog under
    // test.
    int x, y, width, height;
    LONG style;  // bits beyond WS_CHILD | WS_VISIBLE that must be set
};

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for the negative values
    // that a signed char gives for non-ASCII letters.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Dialog units to pixels as dialog creation maps them: the position and the size each on its own.
RECT DialogUnits(HWND dialog, int x, int y, int width, int height)
{
    // The right and bottom members carry the width and height here, not a corner, so that
    // MapDialogRect rounds the size by itself. At 6 pixels to 4 units, x 13 gives 20 and width 125
    // gives 188, a right edge of 208; mapping the corner 138 would give 207.
    RECT units = {x, y, width, height};
    MapDialogRect(dialog, &units);
    return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
}

RECT ChildRect(HWND dialog, HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    // A RECT is passed as two points, and the null source window stands for the screen, so the
    // result is in the dialog's client coordinates, like that of DialogUnits.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Every control in template order, with its id, class, text, place and styles.
void ExpectControls(HWND dialog, const std::vector<ExpectedControl>& expected, int buddyResizedBy = 0)
{
    // Dialog creation stacks the controls in template order, so walking the siblings from the
    // first child meets them in the order of the expected rows.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const ExpectedControl& e : expected) {
        // A failed ASSERT leaves this helper only; the calling test goes on to its remaining
        // checks and to DestroyWindow.
        ASSERT_NE(nullptr, child) << "missing control " << e.id;
        char className[64];
        GetClassNameA(child, className, sizeof className);
        char text[256];
        GetWindowTextA(child, text, sizeof text);
        int id = GetDlgCtrlID(child);
        SCOPED_TRACE(std::string("control ") + std::to_string(e.id) + " " + className);
        // An id of -1 is kept in 16 bits and may be read back as 0xFFFF, so both forms count as
        // -1.
        EXPECT_EQ(e.id, id == 0xFFFF ? -1 : id);
        EXPECT_EQ(Lower(e.className), Lower(className));
        // The texts of the number field and the up-down control are not compared here; the tests
        // of the icon number read the field through Text.
        if (e.id != IDC_ICON_NUMBER && e.id != IDC_SPIN) {
            EXPECT_STREQ(e.text, text);
        }
        LONG style = GetWindowLongA(child, GWL_STYLE);
        // In a dialog with the 3-D look an edit's border becomes a sunken client edge.
        if (GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) style |= WS_BORDER;
        // The mask keeps only the expected bits, so extra styles pass. Styles whose value is zero,
        // such as BS_PUSHBUTTON and SS_LEFT, add nothing to the check.
        EXPECT_EQ(e.style | WS_CHILD | WS_VISIBLE, style & (e.style | WS_CHILD | WS_VISIBLE));
        RECT want = DialogUnits(dialog, e.x, e.y, e.width, e.height);
        RECT got = ChildRect(dialog, child);
        if (e.id == IDC_SPIN) {
            // Aligned to the right of its buddy, the up-down control sits at the edit's right edge,
            // over the edit's 2-pixel border, and the edit is narrowed by its width.
            EXPECT_NEAR(ChildRect(dialog, GetDlgItem(dialog, IDC_ICON_NUMBER)).right, got.left, 2);
            // These numbers repeat the IDC_ICON_NUMBER row of the parameters template and must
            // change with it: the pair together ends where the edit alone would have, at 161 + 25
            // = 186 units.
            EXPECT_NEAR(DialogUnits(dialog, 161, 154, 25, 14).right, got.right, 2);
        } else if (e.id == IDC_ICON_NUMBER && buddyResizedBy != 0) {
            // Any nonzero buddyResizedBy drops the check of the right edge, which the up-down
            // control has moved; the amount itself is not measured.
            EXPECT_EQ(want.left, got.left);
            EXPECT_EQ(want.top, got.top);
            EXPECT_EQ(want.bottom, got.bottom);
        } else {
            EXPECT_EQ(want.left, got.left);
            EXPECT_EQ(want.top, got.top);
            EXPECT_EQ(want.right, got.right);
            EXPECT_EQ(want.bottom, got.bottom);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // After the last expected row the walk must have run out of siblings, so a control added to
    // the template fails here until it gets a row.
    EXPECT_EQ(nullptr, child) << "no controls beyond the template's";
}

// All bits of style must be set and all bits of absent clear; bits named in neither are not
// checked. A client rectangle starts at 0,0, so its right and bottom are the size to compare with
// the template's.
void ExpectFrame(HWND dialog, const char* caption, DWORD style, DWORD absent, int width, int height)
{
    char text[128];
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(caption, text);
    const DWORD actual = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    EXPECT_EQ(style, actual & style);
    EXPECT_EQ(0u, actual & absent);
    RECT client;
    GetClientRect(dialog, &client);
    RECT want = DialogUnits(dialog, 0, 0, width, height);
    EXPECT_EQ(want.right, client.right);
    EXPECT_EQ(want.bottom, client.bottom);
}

// Runs a script against whatever modal dialog is up, from a thread timer inside its modal loop.
std::function<void()> timerScript;
// A timer procedure gets no pointer of the caller's, which is why the script is reached through a
// global. The test for an empty function covers a tick that is still queued when the timer has
// been killed.
void CALLBACK RunTimerScript(HWND, UINT, UINT_PTR, DWORD)
{
    if (timerScript) timerScript();
}

// Must be alive before a modal call such as ShowMainDialog, which does not return until its dialog
// ends; the modal loop dispatches the ticks. Only one may exist at a time, since all share
// timerScript. The script runs again about every 20 ms, so it must guard itself against acting
// twice.
struct ScriptTimer {
    explicit ScriptTimer(std::function<void()> script)
    {
        timerScript = std::move(script);
        // With no window, SetTimer ignores the id passed in and makes a new one, which KillTimer
        // needs later.
        id = SetTimer(nullptr, 0, 20, RunTimerScript);
    }
    ~ScriptTimer()
    {
        // The scripts capture the test's locals by reference, so neither the timer nor the
        // function may outlive the block that holds them.
        KillTimer(nullptr, id);
        timerScript = nullptr;
    }
    UINT_PTR id;
};

// Returning TRUE goes on to the next window and FALSE stops at the first match. The match is
// written through the LPARAM, which points to the caller's HWND; without one it keeps its null.
BOOL CALLBACK TakeOpenFileDialog(HWND window, LPARAM result)
{
    char caption[64] = "";
    GetWindowTextA(window, caption, sizeof caption);
    if (!IsWindowVisible(window) || std::strstr(caption, "Open") == nullptr) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// The open-file dialog: a visible window of this thread whose caption holds "Open".
HWND FindOpenFileDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeOpenFileDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

// Checks the state that creation alone leaves, before any message loop has run.
TEST_F(Dialogs, MainDialogTemplate)
{
    HWND dialog = Open(IDD_MAIN, MainDialogProc);
    ASSERT_NE(nullptr, dialog);
    ExpectFrame(dialog, "Quorvia Zendro Create/Conversion", WS_POPUP | WS_CAPTION | DS_SETFONT,
                WS_SYSMENU | DS_CENTER | DS_MODALFRAME, 291, 105);
    const LONG button = BS_PUSHBUTTON | WS_TABSTOP;
    ExpectControls(
        dialog,
        {
            {IDC_SELECT_INPUT, "Button", "&Select Input File", 181, 18, 90, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
            {IDC_CHANGE_PARAMETERS, "Button", "Change &Parameters", 181, 44, 90, 14, button},
            {IDCANCEL, "Button", "E&xit", 181, 70, 90, 14, button},
            {-1, "Static", "Use this program to create a Quorvia Zendro file using data from a GPX waypoint file.", 8,
             31, 151, 29, SS_LEFT | WS_GROUP},
        });
    // Enter chooses the file, as the first button does.
    EXPECT_EQ(IDC_SELECT_INPUT, LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)));
    DestroyWindow(dialog);
}

TEST_F(Dialogs, ParametersDialogTemplate)
{
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    ASSERT_NE(nullptr, dialog);
    ExpectFrame(dialog, "Specify Sources of Data", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                DS_CENTER, 230, 252);
    const LONG edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // SS_LEFT is zero, so for the label rows it is WS_GROUP that is really checked.
    const LONG label = SS_LEFT | WS_GROUP;
    const LONG box = BS_AUTOCHECKBOX | WS_TABSTOP;
    // In the order of the Tab key, which follows the layout; every label has its Alt letter, and
    // stands before the field it reaches.
    ExpectControls(
        dialog,
        {
            {-1, "Static", "For each item, use a constant string, an XML tag in angle brackets, or a combination.", 15,
             10, 196, 22, label},
            {-1, "Static", "&Category:", 13, 37, 100, 8, label},
            {IDC_CATEGORY, "Edit", "<type>", 14, 48, 125, 14, edit},
            {-1, "Static", "&Name:", 13, 64, 100, 8, label},
            {IDC_NAME, "Edit", "<name>", 13, 75, 128, 14, edit},
            {-1, "Static", "Additional Info Line &1:", 13, 91, 100, 8, label},
            {IDC_INFO_LINE_1, "Edit", "<desc>", 13, 102, 128, 14, edit},
            {-1, "Static", "Additional Info Line &2:", 13, 118, 100, 8, label},
            {IDC_INFO_LINE_2, "Edit", "", 13, 129, 128, 14, edit},
            {-1, "Static", "Additional Info Line &3:", 13, 145, 100, 8, label},
            {IDC_INFO_LINE_3, "Edit", "", 13, 155, 128, 14, edit},
            {-1, "Static", "&Icon:", 162, 144, 30, 8, label},
            {IDC_ICON_NUMBER, "Edit", "9", 161, 154, 25, 14, edit | ES_NUMBER},
            {IDC_SPIN, "msctls_updown32", "Spin1", 186, 154, 11, 14,
             UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS},
            {IDC_PREVIEW, "KOVAX", "", 201, 154, 16, 16, 0},
            {IDC_ICON_BY_SYMBOL, "Button", "Icon from each waypoint's s&ymbol", 13, 178, 204, 10, box},
            {IDC_DEVICE_TEXT, "Button", "&Text as the device shows it", 13, 196, 118, 10, box},
            {IDC_CODE_PAGE_LABEL, "Static", "C&ode page:", 136, 197, 38, 8, label},
            {IDC_CODE_PAGE, "Edit", "1252", 175, 194, 42, 14, edit | ES_NUMBER},
            {IDC_SPLIT, "Button", "S&plit into numbered files when one cannot hold them", 13, 214, 204, 10, box},
            {-1, "Static", "Points:", 13, 233, 26, 8, label},
            {IDC_WAYPOINTS, "Button", "&Waypoints", 40, 232, 50, 10, box},
            {IDC_ROUTE_POINTS, "Button", "&Route points", 92, 232, 60, 10, box},
            {IDC_TRACK_POINTS, "Button", "Trac&k points", 156, 232, 60, 10, box},
            {IDOK, "Button", "OK", 163, 47, 56, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
            {IDC_USE_DEFAULTS, "Button", "Use &Defaults", 163, 71, 56, 14, WS_TABSTOP},
            {IDCANCEL, "Button", "Cancel", 163, 95, 56, 14, WS_TABSTOP},
        },
        1);
    // UDS_AUTOBUDDY takes the control just before the up-down control as its buddy, so the number
    // field has to stay directly ahead of IDC_SPIN in the template.
    EXPECT_EQ(GetDlgItem(dialog, IDC_ICON_NUMBER),
              reinterpret_cast<HWND>(SendMessageA(GetDlgItem(dialog, IDC_SPIN), UDM_GETBUDDY, 0, 0)));
    // Needs its own check: ExpectControls looks for bits that are present, so the 0 in the
    // preview's row says nothing about a tab stop.
    EXPECT_EQ(0, GetWindowLongA(GetDlgItem(dialog, IDC_PREVIEW), GWL_STYLE) & WS_TABSTOP)
        << "the preview takes no focus";
    DestroyWindow(dialog);
}

// Follows the choices the whole way round: from the controls to the store by OK, from the store to
// the globals by LoadSettings, and back into a newly opened dialog.
TEST_F(Dialogs, TheCheckBoxesAreStoredAndReadBack)
{
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_ICON_BY_SYMBOL));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_DEVICE_TEXT));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CODE_PAGE)))
        << "the code page matters only for the device's text";
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_SPLIT));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_WAYPOINTS));
    CheckDlgButton(dialog, IDC_ICON_BY_SYMBOL, BST_CHECKED);
    CheckDlgButton(dialog, IDC_DEVICE_TEXT, BST_CHECKED);
    // CheckDlgButton sets the mark without notifying the parent, so the click is sent by hand; the
    // dialog enables the code page field in answer to it.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DEVICE_TEXT, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_CODE_PAGE)));
    SetDlgItemTextA(dialog, IDC_CODE_PAGE, "1250");
    CheckDlgButton(dialog, IDC_SPLIT, BST_CHECKED);
    CheckDlgButton(dialog, IDC_WAYPOINTS, BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_TRACK_POINTS, BST_CHECKED);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    EXPECT_EQ("1", store.RawValue("IconBySymbol"));
    EXPECT_EQ("1", store.RawValue("DeviceText"));
    EXPECT_EQ("1250", store.RawValue("CodePage"));
    EXPECT_EQ("1", store.RawValue("Split"));
    // Waypoints were unchecked and track points checked; route points were never touched, so their
    // absence shows that they start unchecked.
    EXPECT_EQ("trkpt", store.RawValue("Points"));
    // At the next start they come back, and the dialog shows them.
    ResetSettingsToDefaults();
    // The globals were put back to the defaults first, so what the dialog shows next can come only
    // from the store.
    LoadSettings();
    dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_ICON_BY_SYMBOL));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_DEVICE_TEXT));
    EXPECT_EQ("1250", Text(dialog, IDC_CODE_PAGE));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_SPLIT));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_WAYPOINTS));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_TRACK_POINTS));
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    DestroyWindow(dialog);
}

TEST_F(Dialogs, OkNamesAValueItCannotTakeAndStaysOnItsField)
{
    const struct {
        int field;
        const char* text;  // typed into the field; null: every kind of point unchecked
        std::string box;
    } cases[] = {
        {IDC_ICON_NUMBER, "25", "The icon number must be from 1 to 18, not \"25\"."},
        {IDC_ICON_NUMBER, "", "The icon number must be from 1 to 18, not \"\"."},
        {IDC_CODE_PAGE, "99999", "The code page must be a number from 1 to 65535, not \"99999\"."},
        {IDC_CODE_PAGE, "42", "There is no converter to code page 42 on this system: choose another, such as 1252."},
        {IDC_WAYPOINTS, nullptr, "Choose at least one kind of point: waypoints, route points or track points."},
    };
    for (const auto& c : cases) {
        // New for each case, so the count of one belongs to that case alone. It is made ahead of
        // the dialog because opening can bring up a box as well, as the end of this test shows.
        BoxRecorder recorder;
        HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
        ShowWindow(dialog, SW_SHOW);  // focus goes only to a window that shows
        // Done in every case, though only the code page ones need it: the field is disabled
        // without it, and a disabled window cannot take the focus.
        CheckDlgButton(dialog, IDC_DEVICE_TEXT, BST_CHECKED);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DEVICE_TEXT, BN_CLICKED), 0);
        if (c.text != nullptr) {
            SetDlgItemTextA(dialog, c.field, c.text);
        } else {
            // Waypoints are the one kind checked by default, so this leaves none.
            CheckDlgButton(dialog, IDC_WAYPOINTS, BST_UNCHECKED);
        }
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_EQ(1u, recorder.Boxes().size()) << c.box;
        EXPECT_EQ(c.box, recorder.Boxes()[0].text);
        EXPECT_EQ(kBoxWarning, recorder.Boxes()[0].style & kBoxIcons);
        // Ending a modeless dialog hides it without destroying it, so visibility tells whether OK
        // was refused.
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog stays open, not ended";
        EXPECT_EQ(GetDlgItem(dialog, c.field), GetFocus()) << c.box;
        // The store lives through all the cases, so a value let through by an earlier one would
        // show here too.
        EXPECT_EQ("", store.RawValue("Icon")) << "nothing stored";
        DestroyWindow(dialog);
    }
    // A stored code page the system cannot convert to is said as the dialog opens, on its field.
    BoxRecorder recorder;
    // Set directly in the globals, as if LoadSettings had read them, since the dialog fills its
    // fields from there.
    DeviceText = true;
    DeviceCodePage = 42;
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    ShowWindow(dialog, SW_SHOW);
    MSG message;
    // Works off what opening and showing left in the queue, so a warning that arrives by a posted
    // message is counted too. PeekMessage does not wait, so the loop ends with the queue.
    // IsDialogMessage dispatches what it handles; only the rest goes to DispatchMessage.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(dialog, &message)) DispatchMessageA(&message);
    }
    ASSERT_EQ(1u, recorder.Boxes().size());
    EXPECT_EQ(
        "The stored code page cannot be used. There is no converter to code page 42 on this system: choose "
        "another, such as 1252.",
        recorder.Boxes()[0].text);
    EXPECT_EQ(GetDlgItem(dialog, IDC_CODE_PAGE), GetFocus());
    DestroyWindow(dialog);
}

TEST_F(Dialogs, IconNumberIsTypedFreelyAndCheckedAtOk)
{
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    EXPECT_EQ(9, PreviewIcon) << "the stored icon is shown when the dialog opens";
    // While it is typed the field keeps what it holds: emptied, it stays empty, so that typing 7
    // gives 7 (it once snapped to "1", and 7 then gave "71"). The preview follows each number.
    const struct {
        const char* typed;
        // The rows depend on their order, as a refused text leaves the preview of the last good
        // number: "7" gives 7, then "0", "19" and "12abc" keep it, "18" gives 18 and "4.5" keeps
        // that.
        int preview;
    } cases[] = {{"", 9}, {"7", 7}, {"0", 7}, {"19", 7}, {"12abc", 7}, {"18", 18}, {"4.5", 18}};
    for (const auto& c : cases) {
        // Setting an edit's text notifies the dialog as typing does, but ES_NUMBER filters only
        // keystrokes, so texts such as "12abc" get in.
        SetDlgItemTextA(dialog, IDC_ICON_NUMBER, c.typed);
        EXPECT_EQ(c.typed, Text(dialog, IDC_ICON_NUMBER)) << "typed '" << c.typed << "'";
        EXPECT_EQ(c.preview, PreviewIcon) << "typed '" << c.typed << "'";
    }
    DestroyWindow(dialog);
    dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    SetDlgItemTextA(dialog, IDC_ICON_NUMBER, "17");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    EXPECT_EQ(17, IconNumber);
}

TEST_F(Dialogs, TheArrowsRaiseTheNumberUpAndWrapAtTheEnds)
{
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    HWND spin = GetDlgItem(dialog, IDC_SPIN), edit = GetDlgItem(dialog, IDC_ICON_NUMBER);
    int low = 0, high = 0;
    SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    // An up-down control raises its number on Up only when the upper limit is the greater one; its
    // own default range is 100 down to 0, where Up lowers it.
    EXPECT_EQ(1, low);
    EXPECT_EQ(18, high) << "up raises the number";
    // The Up and Down keys in the field, as the arrows do.
    const struct {
        const char* from;
        UINT key;
        const char* to;
    } steps[] = {{"9", VK_UP, "10"}, {"10", VK_DOWN, "9"}, {"18", VK_UP, "1"}, {"1", VK_DOWN, "18"}};
    for (const auto& step : steps) {
        SetDlgItemTextA(dialog, IDC_ICON_NUMBER, step.from);
        // Sent to the edit, not to the arrows: UDS_ARROWKEYS makes the up-down control handle
        // these keys for its buddy, and UDS_WRAP carries 18 on to 1 and 1 back to 18.
        SendMessageA(edit, WM_KEYDOWN, step.key, 0);
        SendMessageA(edit, WM_KEYUP, step.key, 0);
        EXPECT_EQ(step.to, Text(dialog, IDC_ICON_NUMBER)) << step.from << (step.key == VK_UP ? " up" : " down");
    }
    DestroyWindow(dialog);
}

TEST_F(Dialogs, StoredIconOutOfRangeShowsOneCancelKeepsItOkStoresOne)
{
    // Beyond the last icon, 18. The dialog replaces only what it shows: field and preview become
    // 1, while this global stays 25 until OK takes the field's value.
    IconNumber = 25;
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    EXPECT_EQ("1", Text(dialog, IDC_ICON_NUMBER));
    EXPECT_EQ(1, PreviewIcon);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    DestroyWindow(dialog);
    EXPECT_EQ(25, IconNumber);
    TextString stored;
    ReadSetting("Icon", stored);
    EXPECT_STREQ("", stored.Text()) << "Cancel stores nothing";

    dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    EXPECT_EQ(1, IconNumber);
    ReadSetting("Icon", stored);
    EXPECT_STREQ("1", stored.Text());
}

TEST_F(Dialogs, OkStoresPipesAsBlanksAndCutsLongTemplates)
{
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    // The stored string separates the templates with pipes, so one inside a template would shift
    // all that follow it when the string is split again.
    SetDlgItemTextA(dialog, IDC_CATEGORY, "a|b");
    std::string longText(450, 'x');
    SetDlgItemTextA(dialog, IDC_INFO_LINE_2, longText.c_str());
    SetDlgItemTextA(dialog, IDC_ICON_NUMBER, "14");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    EXPECT_STREQ("a b", FieldTemplates.ItemAt(0));
    // Item 3 is the second info line, after category, name and the first info line; its 450
    // characters are cut to 399.
    EXPECT_EQ(std::string(399, 'x'), FieldTemplates.ItemAt(3));
    EXPECT_EQ(5, FieldTemplates.Count());
    EXPECT_EQ(14, IconNumber);
    // Five templates are joined by four pipes; the last template is empty, which is why the string
    // ends in one. With the long template it comes to 418 characters.
    EXPECT_EQ("a b|<name>|<desc>|" + std::string(399, 'x') + "|", store.RawValue("Strings"));
    // Read whole at the next start, however long, the templates and the icon come back.
    TextString strings;
    ReadSetting("Strings", strings);
    EXPECT_EQ("a b|<name>|<desc>|" + std::string(399, 'x') + "|", std::string(strings.Text()));
    ResetSettingsToDefaults();
    LoadSettings();
    EXPECT_EQ(std::string(399, 'x'), FieldTemplates.ItemAt(3));
    EXPECT_EQ(14, IconNumber);
}

TEST_F(Dialogs, ImageListLivesWithEachPreviewControl)
{
    // The second round shows that a new control builds the list again after the first one's was
    // released.
    for (int opening = 0; opening < 2; ++opening) {
        EXPECT_EQ(nullptr, IconImageList);
        HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
        EXPECT_NE(nullptr, IconImageList);
        EXPECT_EQ(kIconImageCount, ImageList_GetImageCount(IconImageList));
        DestroyWindow(dialog);
    }
    EXPECT_EQ(nullptr, IconImageList);
}

TEST_F(Dialogs, PreviewDrawsImageNOfTheStrip)
{
    HWND dialog = Open(IDD_PARAMETERS, ParametersDialogProc);
    HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
    // As the dialog makes it, and as large as a DPI of three times 96 makes it: the picture by
    // whole pixels of its size.
    for (int scale : {1, 3}) {
        // Makes the control 53 by 56, neither square nor a multiple of 16, so the picture has to
        // keep to the whole scale of 3 and be centred in what is left over.
        if (scale > 1) SetWindowPos(preview, nullptr, 0, 0, 16 * scale + 5, 16 * scale + 8, SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        GetClientRect(preview, &client);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = client.right;
        info.bmiHeader.biHeight = -client.bottom;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
        const int side = kIconSize * scale;
        // An odd remainder is rounded up: a side of 48 in a width of 53 gives (53 - 48 + 1) / 2 =
        // 3. The control must round the same way, or every pixel is compared with its neighbour.
        const int left = (client.right - side + 1) / 2, top = (client.bottom - side + 1) / 2;
        for (int n : {1, 9, 18}) {
            SetDlgItemTextA(dialog, IDC_ICON_NUMBER, std::to_string(n).c_str());
            // Overwrites the last picture, so pixels the control leaves unpainted cannot pass as
            // drawn because the image before had the same colour there.
            std::memset(bits, 0x55, static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom) * 4);
            // WM_PRINTCLIENT has the control draw into the given bitmap, so the dialog need not be
            // visible.
            SendMessageA(preview, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
            int wrong = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    // The picture may be larger than the client area; what falls beyond the right
                    // or bottom edge has no pixel to compare.
                    if (left + x >= client.right || top + y >= client.bottom) continue;
                    uint32_t pixel = static_cast<uint32_t*>(bits)[(top + y) * client.right + left + x] & 0xFFFFFF;
                    // Each cell of the grid covers scale by scale pixels: at scale 3, x 0 to 2
                    // belongs to cell 0 and x 45 to 47 to cell 15. The top byte was masked off
                    // because a 32-bit DIB does not use it for colour.
                    if (pixel != kPaletteColours[PaletteIndex(kIconGrids[n][y / scale][x / scale])]) ++wrong;
                }
            }
            EXPECT_EQ(0, wrong) << "pixels of image " << n << " that differ from the strip, at scale " << scale;
        }
        // The context goes first, since a bitmap cannot be deleted while it is selected into one.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DestroyWindow(dialog);
}

TEST_F(Dialogs, UseDefaultsReopensWithTheDefaultsEveryTime)
{
    // Both values differ from the defaults, so the texts recorded at each opening tell which set
    // was shown.
    FieldTemplates.ReplaceAt(0, "mine");
    IconNumber = 4;
    std::vector<std::vector<std::string>> shown;
    HWND handled = nullptr;
    int result;
    {
        ScriptTimer timer([&] {
            HWND dialog = FindWindowA(nullptr, "Specify Sources of Data");
            // The posted command may not have been handled by the next tick; remembering the
            // window makes each opening count once.
            if (dialog == nullptr || dialog == handled) return;
            handled = dialog;
            std::vector<std::string> texts;
            for (int id : kTemplateEditIds) texts.push_back(Text(dialog, id));
            texts.push_back(Text(dialog, IDC_ICON_NUMBER));
            shown.push_back(texts);
            SetDlgItemTextA(dialog, IDC_CATEGORY, "typed and discarded");
            // Counted after the push, so openings one to three ask for the defaults and the fourth
            // cancels. Posting lets the timer procedure return before the dialog ends.
            PostMessageA(dialog, WM_COMMAND, shown.size() <= 3 ? IDC_USE_DEFAULTS : IDCANCEL, 0);
        });
        result = RunParametersDialogs(nullptr);
    }
    EXPECT_EQ(kParametersCancel, result);
    ASSERT_EQ(4u, shown.size());
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"mine", "<name>", "<desc>", "", "", "4"}), shown[0]);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ((std::vector<std::string>{"<type>", "<name>", "<desc>", "", "", "9"}), shown[i]) << "opening " << i;
    }
    EXPECT_STREQ("<type>", FieldTemplates.ItemAt(0)) << "the defaults stay in force after Cancel";
    EXPECT_EQ(9, IconNumber);
    EXPECT_LE(store.ValueCount(), 0) << "and reach the store only through OK";
    EXPECT_EQ(nullptr, IconImageList);
}

TEST_F(Dialogs, MainDialogEndCodes)
{
    const struct {
        UINT message;
        WPARAM wParam;
    } leaving[] = {{WM_COMMAND, IDCANCEL}, {WM_CLOSE, 0}};
    // Both the Exit button's command and closing the window must end the dialog with the same
    // code.
    for (const auto& way : leaving) {
        ScriptTimer timer([&] {
            HWND dialog = FindWindowA(nullptr, "Quorvia Zendro Create/Conversion");
            if (dialog != nullptr) PostMessageA(dialog, way.message, way.wParam, 0);
        });
        EXPECT_EQ(kMainLeft, ShowMainDialog());
    }
}

TEST_F(Dialogs, ParametersReturnToTheMainDialog)
{
    // A small state machine advanced by the timer: each tick acts only when the window its step
    // waits for is there, then moves on. Step 2 also waits for the parameters dialog to be gone,
    // so the final 3 proves that the main dialog came back.
    int step = 0;
    ScriptTimer timer([&] {
        HWND parameters = FindWindowA(nullptr, "Specify Sources of Data");
        HWND main = FindWindowA(nullptr, "Quorvia Zendro Create/Conversion");
        if (step == 0 && main != nullptr) {
            PostMessageA(main, WM_COMMAND, IDC_CHANGE_PARAMETERS, 0);
            step = 1;
        } else if (step == 1 && parameters != nullptr) {
            SetDlgItemTextA(parameters, IDC_NAME, "<cmt>");
            PostMessageA(parameters, WM_COMMAND, IDOK, 0);
            step = 2;
        } else if (step == 2 && parameters == nullptr && main != nullptr) {
            PostMessageA(main, WM_COMMAND, IDCANCEL, 0);
            step = 3;
        }
    });
    EXPECT_EQ(kMainLeft, ShowMainDialog());
    EXPECT_EQ(3, step);
    EXPECT_STREQ("<cmt>", FieldTemplates.ItemAt(1));
}

TEST_F(Dialogs, ChooseInputFileStartsFromTheLastInputAndTakesTheChosenPath)
{
    TemporaryFolder folder;
    std::string path = folder.PathOf("trip.gpx");
    WriteFileBytes(path, "<gpx/>");
    // Only a name: this file is never created, whereas trip.gpx exists and can be chosen.
    InputPath.Assign(folder.PathOf("earlier.gpx").c_str());
    std::string prefilled;
    int answered = 0;
    int result;
    {
        ScriptTimer timer([&] {
            HWND open = FindOpenFileDialog();
            // The dialog may still be up for further ticks after the answer is posted, so the
            // script answers only once.
            if (open == nullptr || answered != 0) return;
            char name[300] = "";
            GetDlgItemTextA(open, 0x47C, name, sizeof name);  // the file name box of the open-file dialog
            prefilled = name;
            // A name in the folder of the pre-filled path. (Wine's dialog checks that a file exists
            // before it adds the default extension, so the name is typed whole here.)
            SetDlgItemTextA(open, 0x47C, "trip.gpx");
            PostMessageA(open, WM_COMMAND, IDOK, 0);
            answered = 1;
        });
        result = ChooseInputFile(nullptr);
    }
    EXPECT_EQ(1, result);
    EXPECT_EQ(1, answered);
    EXPECT_NE(std::string::npos, prefilled.find("earlier.gpx")) << "pre-filled with the last input: " << prefilled;
    // Windows paths ignore case, so the dialog may return another spelling of the same path.
    EXPECT_EQ(Lower(path), Lower(InputPath.Text()));
}

TEST_F(Dialogs, ALastInputPastMaxPathOpensInItsFolderWithItsName)
{
    TemporaryFolder folder;
    // A folder as deep as a folder may be made, and a name that takes the path past MAX_PATH.
    std::string deep = folder.Path();
    // Each round adds 21 characters and must stay below 248, the limit of CreateDirectoryA. From a
    // folder of 50 characters, nine rounds reach 239; a tenth would make 260.
    while (deep.size() + 21 < 248) {
        deep += "\\" + std::string(20, 'd');
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr)) << deep;
    }
    // Sized so that the full path has 273 characters at any depth: for 239, a backslash and a name
    // of 8 + 21 + 4 = 33.
    const std::string name = "earlier-" + std::string(MAX_PATH - deep.size(), 'e') + ".gpx";
    InputPath.Assign((deep + "\\" + name).c_str());
    std::string prefilled, shown;
    // Starts as true so that the check at the end fails if the script never got to look.
    bool readOnlyBox = true;
    {
        ScriptTimer timer([&] {
            HWND open = FindOpenFileDialog();
            if (open == nullptr || !shown.empty()) return;
            char typed[300] = "";
            GetDlgItemTextA(open, 0x47C, typed, sizeof typed);
            prefilled = typed;
            std::vector<char> current(32768, '\0');
            SendMessageA(open, CDM_GETFOLDERPATH, current.size(), reinterpret_cast<LPARAM>(current.data()));
            shown = current.data();
            HWND box = GetDlgItem(open, 0x410);  // "Open as read-only"
            // A box that is missing and one that is hidden both count as not offered.
            readOnlyBox = box != nullptr && IsWindowVisible(box);
            PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
        });
        // Cancelling gives 0, where a chosen file gives 1.
        EXPECT_EQ(0, ChooseInputFile(nullptr));
    }
    EXPECT_EQ(name, prefilled);
    EXPECT_EQ(Lower(deep), Lower(shown));
    EXPECT_FALSE(readOnlyBox) << "no read-only box for a file that is only read";
    std::error_code ignored;
    // Removes the nested folders made here. The error_code overload reports a failure instead of
    // throwing, so leftovers do not fail the test.
    std::filesystem::remove_all(folder.Path(), ignored);
}
