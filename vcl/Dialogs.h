#pragma once

#include <string>

// Modal message box with the application title as caption and one OK
// button; returns when the user closes it.
void ShowMessage(const std::string& message);
