#include "e2e/StandInNet.h"

#include <fstream>
#include <stdexcept>

#include <windows.h>

#include "support/AppDriver.h"
#include "tests/sandbox/SampleInstall.h"

namespace {
const char* const kFolder = "C:\\qvud-net";
}

StandInNet::StandInNet(const std::vector<std::string>& script) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    systemNet_ = std::string(system) + "\\net.exe";
    backup_ = systemNet_ + ".qvud-original";
    if (GetFileAttributesA(backup_.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !MoveFileA(systemNet_.c_str(), backup_.c_str()))
        throw std::runtime_error("cannot move the sandbox's net.exe aside");
    if (!CopyFileA((TestBinDir() + "standin_net.exe").c_str(), systemNet_.c_str(), FALSE))
        throw std::runtime_error("cannot put the stand-in net.exe in place");
    SetScript(script);
}

StandInNet::~StandInNet() {
    DeleteFileA(systemNet_.c_str());
    MoveFileA(backup_.c_str(), systemNet_.c_str());
    sample::RemoveTree(kFolder);
}

void StandInNet::SetScript(const std::vector<std::string>& script) {
    sample::RemoveTree(kFolder);
    std::string text;
    for (const std::string& line : script) text += line + "\r\n";
    sample::WriteTextFile(std::string(kFolder) + "\\script.txt", text);
}

std::vector<std::string> StandInNet::Calls() const {
    std::vector<std::string> calls;
    std::ifstream in(std::string(kFolder) + "\\log.txt");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        calls.push_back(line);
    }
    return calls;
}

std::vector<std::string> StandInNet::Verbs() const {
    std::vector<std::string> verbs;
    for (const std::string& call : Calls()) {
        if (call.find("stop \"Print Spooler\"") != std::string::npos) verbs.push_back("stop");
        else if (call.find("start \"Print Spooler\"") != std::string::npos) verbs.push_back("start");
        else verbs.push_back("? " + call);
    }
    return verbs;
}
