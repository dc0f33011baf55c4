/* Identifiers of the saver's resources, shared by the resource script and the code. */
#pragma once

/* String 1 is the name Windows lists for the saver. */
#define IDS_SAVER_NAME 1
/* File and section of the saver's settings. */
#define IDS_SETTINGS_FILE 1001
#define IDS_SETTINGS_SECTION 1007

/* The icon the host gives its window class. */
#define IDI_SAVER_WINDOW 100

/* The configuration dialog and its controls. */
#define IDD_CONFIGURE 2003
#define IDC_SECONDS 1000
#define IDC_FILE_PATH 1001
/* The file field's label, which also says how many pictures a folder holds. */
#define IDC_FILE_LABEL 1002
#define IDC_BROWSE 1010
#define IDC_BROWSE_FOLDER 1011
#define IDC_VIEW_FIT 1100
#define IDC_VIEW_CENTRED 1101
#define IDC_VIEW_TILED 1102
#define IDC_VIEW_GRID 1103
#define IDC_VIEW_MOVING 1104
#define IDC_VIEW_RANDOM 1105
#define IDC_BLT_AS_IS 1110
#define IDC_BLT_INVERTED 1111
#define IDC_PREVIEW_ON 1200
#define IDC_PREVIEW_FRAME 1201
#define IDC_PICTURE_SIZE 1300
#define IDC_STATIC_TEXT (-1)
