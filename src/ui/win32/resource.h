// Resource and control ids of the Windows program.
#pragma once

#define IDI_PROGRAM 1
#define IDD_MAIN 101
#define IDD_PARAMETERS 102
#define IDB_ICON_STRIP 103

// Dialog 101
#define IDC_SELECT_INPUT 1013
#define IDC_CHANGE_PARAMETERS 1014

// Dialog 102
#define IDC_SPIN 1009
#define IDC_ICON_NUMBER 1010
#define IDC_CATEGORY 1011
#define IDC_NAME 1012
#define IDC_INFO_LINE_1 1013
#define IDC_INFO_LINE_2 1014
#define IDC_INFO_LINE_3 1015
#define IDC_PREVIEW 1016
#define IDC_USE_DEFAULTS 1017

#define PREVIEW_CLASS "KOVAX"
