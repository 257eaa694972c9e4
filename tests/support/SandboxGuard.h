#pragma once

#include <string>

// True inside a throwaway sandbox made by tests/sandbox/sandbox.sh: its
// prefix carries a mark in the registry that no real machine has. `why` says
// what is missing otherwise.
bool InThrowawaySandbox(std::string* why);
