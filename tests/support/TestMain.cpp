// Entry point of every test program: refuses to run anywhere but in a
// throwaway sandbox, since the tests change printers, drivers, the registry
// and system folders.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/SandboxGuard.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!InThrowawaySandbox(&why)) {
        std::fprintf(stderr, "Refusing to run: %s\n", why.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
