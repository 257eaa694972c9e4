// Program entry: the application object, the main window, the message loop.
// The exit code is 0 on every path.
#include <windows.h>

#include "app/untMain.h"
#include "vcl/Forms.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (...) {
        Application->HandleException();
    }
    Application->DestroyForms();
    return 0;
}
