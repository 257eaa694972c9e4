/*
 * Runs the QVuDRemove console commands. Parse turns the UTF-16 arguments into one Arguments record
 * that holds at most its first error, and RunConsoleCommand dispatches it to List, Plan or Remove.
 * All three read the spooler's family printers through ListFamilyPrinters. Plan and Remove also go
 * through ResolveRequest and then hand a RemovalRequest to PlanRemoval or RunRemoval. Printer and
 * driver names stay ANSI text until output, where they become UTF-8 for the console streams and
 * the optional append-only RunLog.
 */
#include "app/ConsoleCommand.h"

#include <cstdio>
#include <optional>

#include <windows.h>

#include "app/untMain.h"
#include "removal/RemovalLock.h"
#include "removal/RemovalRun.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

namespace {

// Written line by line to standard output for help, and to standard error after an argument error.
const char* const kUsage[] = {
    "Usage:",
    "  QVuDRemove list [--json]",
    "  QVuDRemove plan (--printer NAME | --all) [--json]",
    "  QVuDRemove remove (--printer NAME | --all) [--log FILE] [--quiet]",
    "  QVuDRemove --help",
    "Options begin with -- or /, in any case (/all, --ALL).",
    "list    the family printers and their drivers",
    "plan    what a removal would delete now; changes nothing",
    "remove  deletes the printers, and with the last family printer the",
    "        drivers, installed files and setup information files",
    "Exit codes: 0 done (or nothing to remove with --all), 1 bad arguments or",
    "an unusable log file, 2 no such family printer, 3 done with warnings,",
    "4 printer deletion refused, 5 driver deletion refused, 6 spooler did not",
    "stop (nothing swept), 7 Setup API not loaded, 8 another removal is",
    "running, 740 not run as administrator.",
};

// ---- Text ---------------------------------------------------------------------

std::wstring Widen(const std::string& text, UINT codePage) {
    // Sized in two calls: the first, with a null buffer, returns the needed length, and the second
    // fills a string of exactly that length; Narrow works the same way, counted in bytes.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring& text, UINT codePage) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr,
                        nullptr);
    return narrow;
}

// Program text (the ANSI code page, as the spooler's names are held) for output.
std::string Utf8(const std::string& ansi) { return Narrow(Widen(ansi, CP_ACP), CP_UTF8); }

// A name typed on the command line as the printer lists hold names; none when
// the ANSI code page has no exact form of it (no printer can be named so).
std::optional<std::string> AnsiName(const std::wstring& name) {
    if (name.empty()) return std::string();
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS keeps look-alike substitutions out, so any character without an exact
    // ANSI form sets usedDefault and the name yields none.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), static_cast<int>(name.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), static_cast<int>(name.size()), &ansi[0], length,
                        nullptr, &usedDefault);
    if (usedDefault || length == 0) return std::nullopt;
    return ansi;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// ---- Arguments ----------------------------------------------------------------

enum class Command { None, List, Plan, Remove };

// hasPrinter and hasLog record that the option appeared even when its value ended up empty; Parse
// needs them to catch repeats and to pair --printer with --all.
struct Arguments {
    bool help = false;
    Command command = Command::None;
    bool all = false;
    bool hasPrinter = false;
    std::wstring printer;
    bool json = false;
    bool hasLog = false;
    std::wstring log;
    bool quiet = false;
    std::string error;  // why the arguments are not usable; "" when they are
};

// "--name", "-name" and "/name" alike; "" when `arg` is no option. A value
// may follow "=" (or ":" after "/") in the same argument.
bool SplitOption(const std::wstring& arg, std::wstring& name, std::optional<std::wstring>& value) {
    // "--Log=x" and "/LOG:x" both give the name "log" and the value "x". "--log:x" gives the name
    // "log:x", which Parse rejects, because ":" separates only after "/". "-" or "--" alone gives
    // an empty name. Only the name is lower-cased.
    size_t start;
    if (arg.rfind(L"--", 0) == 0) start = 2;
    else if (!arg.empty() && (arg[0] == L'/' || arg[0] == L'-')) start = 1;
    else return false;
    name = arg.substr(start);
    const size_t separator = name.find_first_of(arg[0] == L'/' ? L"=:" : L"=");
    if (separator != std::wstring::npos) {
        value = name.substr(separator + 1);
        name.erase(separator);
    }
    name = Lower(name);
    return true;
}

// Starts at index 1, skipping the program name. The first word that is not an option becomes the
// command, and any later such word is an error. fail keeps only the first error, so the message
// names the earliest problem.
Arguments Parse(const std::vector<std::wstring>& args) {
    Arguments a;
    auto fail = [&a](const std::string& why) {
        if (a.error.empty()) a.error = why;
    };
    for (size_t i = 1; i < args.size(); ++i) {
        std::wstring name;
        std::optional<std::wstring> value;
        if (!SplitOption(args[i], name, value)) {
            const std::wstring word = Lower(args[i]);
            if (a.command != Command::None) fail("unexpected argument \"" + Narrow(args[i], CP_UTF8) + "\"");
            else if (word == L"list") a.command = Command::List;
            else if (word == L"plan") a.command = Command::Plan;
            else if (word == L"remove") a.command = Command::Remove;
            else fail("unknown command \"" + Narrow(args[i], CP_UTF8) + "\"");
            continue;
        }
        // The value comes from the same argument or else from the next one, which is consumed
        // whatever it is: "--printer --all" names a printer "--all". A repeated option, a missing
        // value and an empty value ("--log=") each fail.
        auto takeValue = [&](std::wstring& into, bool& seen) {
            if (seen) fail("--" + Narrow(name, CP_UTF8) + " given twice");
            seen = true;
            if (value) into = *value;
            else if (i + 1 < args.size()) into = args[++i];
            else fail("--" + Narrow(name, CP_UTF8) + " needs a value");
            if (into.empty()) fail("--" + Narrow(name, CP_UTF8) + " needs a value");
        };
        auto flag = [&](bool& into) {
            if (value) fail("--" + Narrow(name, CP_UTF8) + " takes no value");
            into = true;
        };
        if (name == L"?" || name == L"h" || name == L"help") a.help = true;
        else if (name == L"all") flag(a.all);
        else if (name == L"json") flag(a.json);
        else if (name == L"quiet") flag(a.quiet);
        else if (name == L"printer") takeValue(a.printer, a.hasPrinter);
        else if (name == L"log") takeValue(a.log, a.hasLog);
        else fail("unknown option \"" + Narrow(args[i], CP_UTF8) + "\"");
    }
    // Help, or an error from the loop, skips the per-command checks; RunConsoleCommand looks at
    // help before errors.
    if (a.help || !a.error.empty()) return a;
    switch (a.command) {
    case Command::None:
        fail("no command given");
        break;
    case Command::List:
        if (a.all || a.hasPrinter || a.hasLog || a.quiet) fail("list takes only --json");
        break;
    case Command::Plan:
        if (a.hasLog || a.quiet) fail("plan takes --printer NAME or --all, and --json");
        break;
    case Command::Remove:
        if (a.json) fail("remove takes --printer NAME or --all, --log FILE and --quiet");
        break;
    }
    // True both when both options are given and when neither is, so exactly one must be present.
    if ((a.command == Command::Plan || a.command == Command::Remove) && a.all == a.hasPrinter)
        fail("give either --printer NAME or --all");
    return a;
}

void PrintUsage(ConsoleStreams& streams, bool toError) {
    for (const char* line : kUsage) toError ? streams.Err(line) : streams.Out(line);
}

// ---- The log --------------------------------------------------------------------

// Appended to, never truncated: one line per event, local time in ISO 8601
// with its offset, UTF-8. Others may read it while it is written.
class RunLog {
public:
    // OPEN_ALWAYS creates a missing file. Append-only access makes every write land at the current
    // end, and the share modes let others read or append meanwhile.
    bool Open(const std::wstring& path) {
        file_.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) return false;
        // A folder opens too, for appending nothing.
        BY_HANDLE_FILE_INFORMATION info{};
        return GetFileInformationByHandle(file_.get(), &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    bool IsOpen() const { return static_cast<bool>(file_); }

    // `text` is program text (ANSI).
    void Line(const std::string& text) {
        // With no --log the file is never opened and each call does nothing, so Remove logs
        // unconditionally.
        if (!file_) return;
        const std::string line = Timestamp() + " " + Utf8(text) + "\r\n";
        DWORD written = 0;
        WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

private:
    static std::string Timestamp() {
        FILETIME utc{}, local{};
        GetSystemTimeAsFileTime(&utc);
        FileTimeToLocalFileTime(&utc, &local);
        SYSTEMTIME t{};
        FileTimeToSystemTime(&local, &t);
        const auto ticks = [](const FILETIME& f) {
            return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
        };
        // FILETIME counts 100-nanosecond ticks, so 600,000,000 ticks make one minute. At UTC+9 the
        // difference is 540 minutes, giving "+09:00"; at UTC−3:30 it is −210, whose magnitude 210
        // gives "-03:30".
        const long long offsetMinutes = (ticks(local) - ticks(utc)) / 600000000LL;
        const long long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        char text[64];
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02lld:%02lld", t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute, t.wSecond, offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
        return text;
    }

    UniqueFileHandle file_;
};

// ---- The run, told on the console and in the log -----------------------------

class ConsoleReporter : public RemovalReporter {
public:
    // With --quiet, progress and status are kept off standard output only; messages still go to
    // standard error, and everything reaches the log.
    ConsoleReporter(ConsoleStreams& streams, RunLog& log, bool quiet) : streams_(streams), log_(log), quiet_(quiet) {}
    void Progress(int position) override {
        const std::string text = std::to_string(position) + "%";
        if (!quiet_) streams_.Out(text);
        log_.Line("Progress " + text);
    }
    void Status(const std::string& text) override {
        if (!quiet_) streams_.Out(Utf8(text));
        log_.Line(text);
    }
    void Animation(bool) override {}
    void Message(const std::string& text) override {
        streams_.Err(Utf8(text));
        log_.Line(text);
    }
    // Lists the spooler again and logs the remaining family printer names, or "none"; nothing
    // reaches the console.
    void PrintersChanged() override {
        std::string left;
        for (const FamilyPrinter& printer : ListFamilyPrinters()) left += (left.empty() ? "" : "; ") + printer.name;
        log_.Line("Family printers left: " + (left.empty() ? std::string("none") : left));
    }

private:
    ConsoleStreams& streams_;
    RunLog& log_;
    bool quiet_;
};

// Ends that stop the run map to their own codes. OtherPrintersRemain and Complete both count as
// done, and then any warning turns 0 into 3.
int ExitCodeOf(const RemovalOutcome& outcome) {
    switch (outcome.end) {
    case RemovalEnd::NotSelected: return kExitNoSuchPrinter;
    case RemovalEnd::SetupApiNotLoaded:
    case RemovalEnd::SetupApiEntryMissing: return kExitSetupApi;
    case RemovalEnd::PrinterDeletionRefused: return kExitPrinterRefused;
    case RemovalEnd::DriverDeletionRefused: return kExitDriverRefused;
    case RemovalEnd::SpoolerNotStopped: return kExitSpoolerNotStopped;
    case RemovalEnd::OtherPrintersRemain:
    case RemovalEnd::Complete: break;
    }
    return outcome.warnings.empty() ? kExitDone : kExitWarnings;
}

const char* Meaning(int code) {
    switch (code) {
    case kExitDone: return "done";
    case kExitUsage: return "bad arguments or unusable log file";
    case kExitNoSuchPrinter: return "no such family printer";
    case kExitWarnings: return "done with warnings";
    case kExitPrinterRefused: return "printer deletion refused";
    case kExitDriverRefused: return "driver deletion refused";
    case kExitSpoolerNotStopped: return "spooler did not stop; nothing swept";
    case kExitSetupApi: return "Setup API could not be loaded";
    case kExitBusy: return "another removal is running";
    case kExitNotElevated: return "not run as administrator";
    default: return "";
    }
}

// The printers a plan or a removal works on; false (and `why`) when the
// named printer is not a family printer.
bool ResolveRequest(const Arguments& a, RemovalRequest& request, std::string& why) {
    // listedCount counts every family printer in both branches. With --all and no family printers
    // the request is empty but still succeeds.
    const std::vector<FamilyPrinter> family = ListFamilyPrinters();
    request.listedCount = static_cast<int>(family.size());
    if (a.all) {
        request.printers = family;
        return true;
    }
    // The match is exact and case-sensitive on the ANSI form, and the first printer of that name
    // wins. A name without an ANSI form goes straight to the error.
    const std::optional<std::string> name = AnsiName(a.printer);
    if (name) {
        for (const FamilyPrinter& printer : family)
            if (printer.name == *name) {
                request.printers.push_back(printer);
                return true;
            }
    }
    why = "No family printer is named \"" + Narrow(a.printer, CP_UTF8) + "\".";
    return false;
}

// Prints one printer per line as name, tab, driver, or a single JSON array. With no family
// printers the text form prints nothing and JSON prints "[]".
int List(const Arguments& a, ConsoleStreams& streams) {
    const std::vector<FamilyPrinter> family = ListFamilyPrinters();
    if (a.json) {
        std::string json = "[";
        for (size_t i = 0; i < family.size(); ++i)
            json += (i ? "," : "") + std::string("{\"printer\":") + JsonString(Utf8(family[i].name)) +
                    ",\"driver\":" + JsonString(Utf8(family[i].driver)) + "}";
        streams.Out(json + "]");
    } else {
        for (const FamilyPrinter& printer : family) streams.Out(Utf8(printer.name) + "\t" + Utf8(printer.driver));
    }
    return kExitDone;
}

// Resolves printers as Remove does, then prints the planned kind and target. Targets are converted
// from ANSI; kinds are written as they are.
int Plan(const Arguments& a, ConsoleStreams& streams) {
    RemovalRequest request;
    std::string why;
    if (!ResolveRequest(a, request, why)) {
        streams.Err(why);
        return kExitNoSuchPrinter;
    }
    PlainTextBuffer textBuffer;
    const RemovalPlan plan = PlanRemoval(request, textBuffer);
    if (a.json) {
        std::string json = "[";
        for (size_t i = 0; i < plan.Items().size(); ++i)
            json += (i ? "," : "") + std::string("{\"kind\":") + JsonString(plan.Items()[i].kind) +
                    ",\"target\":" + JsonString(Utf8(plan.Items()[i].target)) + "}";
        streams.Out(json + "]");
    } else {
        for (const PlannedItem& item : plan.Items()) streams.Out(item.kind + "\t" + Utf8(item.target));
    }
    return kExitDone;
}

// The log opens first, so a refusal for missing elevation or a held lock is still recorded.
// Elevation is checked before the lock is taken, and printers are resolved only while the lock is
// held.
int Remove(const Arguments& a, ConsoleStreams& streams) {
    RunLog log;
    if (a.hasLog && !log.Open(a.log)) {
        streams.Err("The log file \"" + Narrow(a.log, CP_UTF8) + "\" cannot be opened for appending; nothing was changed.");
        return kExitUsage;
    }
    auto finish = [&](int code) {
        log.Line("Exit code " + std::to_string(code) + ": " + Meaning(code));
        return code;
    };
    // A printer name without an ANSI form is logged as "?".
    log.Line(std::string("remove ") + (a.all ? "--all" : "--printer " + AnsiName(a.printer).value_or("?")));

    if (!RunsElevated()) {
        const std::string why = "Removing printers needs administrator rights: run it elevated (or as SYSTEM). Nothing was changed.";
        streams.Err(why);
        log.Line(why);
        return finish(kExitNotElevated);
    }
    RemovalLock lock;
    if (!lock.Held()) {
        streams.Err(kAnotherRemovalRunning);
        log.Line(kAnotherRemovalRunning);
        return finish(kExitBusy);
    }

    RemovalRequest request;
    std::string why;
    if (!ResolveRequest(a, request, why)) {
        streams.Err(why);
        log.Line(why);
        return finish(kExitNoSuchPrinter);
    }
    // Reached only with --all, since a named printer either resolves to one entry or fails above.
    if (request.printers.empty()) {
        const std::string nothing = "No family printer is installed: nothing to remove.";
        if (!a.quiet) streams.Out(nothing);
        log.Line(nothing);
        return finish(kExitDone);
    }
    std::string names;
    for (const FamilyPrinter& printer : request.printers) names += (names.empty() ? "" : "; ") + printer.name;
    log.Line("Printers to remove: " + names);

    ConsoleReporter reporter(streams, log, a.quiet);
    PlainTextBuffer textBuffer;
    try {
        // Warnings do not stop the run; each is logged with its subject in parentheses, and their
        // presence makes the exit code 3.
        const RemovalOutcome outcome = RunRemoval(request, reporter, textBuffer);
        for (const RemovalWarning& warning : outcome.warnings)
            log.Line("Warning: " + warning.message + (warning.subject.empty() ? "" : " (" + warning.subject + ")"));
        return finish(ExitCodeOf(outcome));
    } catch (const Exception& e) {
        // A setup information file that cannot be read ends the run there,
        // as in the window; the removal before it is done.
        streams.Err(Utf8(e.Message()));
        log.Line("Warning: " + e.Message());
        return finish(kExitWarnings);
    }
}

}  // namespace

// Any failure to open or query the token counts as not elevated, which Remove reports as 740.
bool RunsElevated() {
    UniqueKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return false;
    return elevation.TokenIsElevated != 0;
}

// Because help is checked first, "--help" beside bad arguments still prints usage to standard
// output and returns 0.
int RunConsoleCommand(const std::vector<std::wstring>& args, ConsoleStreams& streams) {
    const Arguments a = Parse(args);
    if (a.help) {
        PrintUsage(streams, false);
        return kExitDone;
    }
    if (!a.error.empty()) {
        streams.Err("QVuDRemove: " + a.error);
        PrintUsage(streams, true);
        return kExitUsage;
    }
    switch (a.command) {
    case Command::List: return List(a, streams);
    case Command::Plan: return Plan(a, streams);
    case Command::Remove: return Remove(a, streams);
    case Command::None: break;
    }
    return kExitUsage;
}
