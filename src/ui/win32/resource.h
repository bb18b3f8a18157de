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
// Added after the controls of the original dialog, which keep their ids, texts and places.
#define IDC_ICON_BY_SYMBOL 1018
#define IDC_DEVICE_TEXT 1019
#define IDC_CODE_PAGE_LABEL 1020
#define IDC_CODE_PAGE 1021
#define IDC_SPLIT 1022
#define IDC_WAYPOINTS 1023
#define IDC_ROUTE_POINTS 1024
#define IDC_TRACK_POINTS 1025

#define PREVIEW_CLASS "KOVAX"
