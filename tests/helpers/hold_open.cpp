// Holds a file open in a process of its own until told to let go, so that a
// test meets a file that another program has open.
//   hold_open <file> <ready-event> <release-event> [exclusive]
// The file is opened for reading, shared with readers only (or with nobody
// when "exclusive" is given); <ready-event> is set once it is open, and the
// file is held until <release-event> is set or 60 seconds have passed.
// Exit code: 0 after a release, 1 after the time-out, 2 when the file or an
// event cannot be opened.
#include <cstring>

#include <windows.h>

#include "vcl/UniqueHandle.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const bool exclusive = argc > 4 && std::strcmp(argv[4], "exclusive") == 0;
    UniqueFileHandle file(CreateFileA(argv[1], GENERIC_READ, exclusive ? 0 : FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    UniqueKernelHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]));
    UniqueKernelHandle release(OpenEventA(SYNCHRONIZE, FALSE, argv[3]));
    if (!file || !ready || !release) return 2;
    SetEvent(ready.get());
    return WaitForSingleObject(release.get(), 60000) == WAIT_OBJECT_0 ? 0 : 1;
}
