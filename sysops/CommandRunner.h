#pragma once

#include <string>

// Runs a command line as a child process and waits for it to end, handling
// the window messages that arrive meanwhile. Returns the child's exit code,
// or -1 when the process cannot be created. Shows no message.
int RunAndWait(const std::string& commandLine);
