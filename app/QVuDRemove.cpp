// Entry of the console program QVuDRemove: reads the command line as UTF-16
// and hands it to the command logic; writes its text to the console as
// UTF-16, or as UTF-8 bytes when the output goes to a file or a pipe.
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "app/ConsoleCommand.h"

namespace {

class StandardStreams : public ConsoleStreams {
public:
    void Out(const std::string& line) override { Write(GetStdHandle(STD_OUTPUT_HANDLE), line); }
    void Err(const std::string& line) override { Write(GetStdHandle(STD_ERROR_HANDLE), line); }

private:
    static void Write(HANDLE stream, const std::string& utf8Line) {
        if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
        const std::string line = utf8Line + "\r\n";
        DWORD mode = 0, written = 0;
        if (GetConsoleMode(stream, &mode)) {
            const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
            std::wstring wide(static_cast<size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &wide[0], length);
            WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        } else {
            WriteFile(stream, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        }
    }
};

}  // namespace

int main() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    for (int i = 0; argv && i < count; ++i) args.emplace_back(argv[i]);
    if (argv) LocalFree(argv);
    StandardStreams streams;
    return RunConsoleCommand(args, streams);
}
