// Fault injection for the tests: replaces one imported function in this
// executable's import table for as long as the patch lives. The program's
// code is linked into the test executable, so its calls go through that table;
// the program itself carries no hook.
#pragma once

class ImportPatch {
public:
    // `dll` as the import table names it (case ignored), e.g. "winspool.drv".
    ImportPatch(const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // The function that was there before, for replacements that pass calls on.
    void* original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};
