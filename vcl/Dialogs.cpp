/*
 * Shows an OK message box captioned with the application title.
 */
#include "vcl/Dialogs.h"

#include <windows.h>

#include "vcl/Forms.h"

void ShowMessage(const std::string& message) {
    Application->ShowMessageBox(message, Application->Title(), MB_OK);
}
