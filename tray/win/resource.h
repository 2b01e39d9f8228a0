// Resource ids shared by the tray program and its resource script.
#pragma once

#define IDI_ZENTALLY 101
#define IDD_CONFIGURATION 102
#define IDC_CONFIG_PATH 1001
#define IDC_CONFIG_TEXT 1002
#define IDC_APPLY 1003
