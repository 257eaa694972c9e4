// A child that lasts until its parent has done something: it ends when the
// named event is set (exit code 0), or after the time-out in milliseconds
// (exit code 3); 4 when the event cannot be opened.
//   sysops_wait_event <event> <timeout-ms>
#include <cstdlib>

#include <windows.h>

#include "vcl/UniqueHandle.h"

int main(int argc, char** argv) {
    if (argc < 3) return 4;
    const UniqueKernelHandle event(OpenEventA(SYNCHRONIZE, FALSE, argv[1]));
    if (!event) return 4;
    const DWORD timeout = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    return WaitForSingleObject(event.get(), timeout) == WAIT_OBJECT_0 ? 0 : 3;
}
