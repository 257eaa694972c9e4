// Puts the stand-in net.exe in place of the sandbox's own for as long as the
// object lives, with a script of exit codes (see tests/helpers/standin_net.cpp).
#pragma once

#include <string>
#include <vector>

class StandInNet {
public:
    // `script`: one line per net call, "<code> [<wait ms>]" or "sc".
    explicit StandInNet(const std::vector<std::string>& script = {});
    ~StandInNet();
    StandInNet(const StandInNet&) = delete;
    StandInNet& operator=(const StandInNet&) = delete;

    void SetScript(const std::vector<std::string>& script);
    // The command lines net.exe was run with, in order.
    std::vector<std::string> Calls() const;
    // "stop"/"start" per call, from lines that name the "Print Spooler" service.
    std::vector<std::string> Verbs() const;

private:
    std::string systemNet_;
    std::string backup_;
};
