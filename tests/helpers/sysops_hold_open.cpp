// Holds a file open in a process of its own, shared with readers only, so
// that nobody can delete it until it is let go.
//   sysops_hold_open <file> <ready-event> <release-event>
// <ready-event> is set once the file is open; the file is held until
// <release-event> is set or 60 seconds have passed.
// Exit code: 0 after a release, 1 after the time-out, 2 when the file or an
// event cannot be opened.
#include <windows.h>

#include "vcl/UniqueHandle.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const UniqueFileHandle file(CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const UniqueKernelHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]));
    const UniqueKernelHandle release(OpenEventA(SYNCHRONIZE, FALSE, argv[3]));
    if (!file || !ready || !release) return 2;
    SetEvent(ready.get());
    return WaitForSingleObject(release.get(), 60000) == WAIT_OBJECT_0 ? 0 : 1;
}
