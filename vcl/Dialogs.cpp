#include "vcl/Dialogs.h"

#include <windows.h>

#include "vcl/Forms.h"

void ShowMessage(const std::string& message) {
    MessageBoxA(Application->Handle(), message.c_str(), Application->Title().c_str(), MB_OK);
}
