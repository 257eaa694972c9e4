/*
 * Times benchmark samples in milliseconds from the performance counter and reduces each set to its
 * minimum and median. The results go out as one flushed RESULT line on standard output. Runs
 * outside a throwaway sandbox are refused.
 */
#include "BenchCommon.h"

#include <algorithm>
#include <cstdio>

#include <windows.h>

#include "support/SandboxGuard.h"

double NowMs() {
    // The counter frequency is queried once, on first call, and kept.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

Summary Summarize(std::vector<double> samples) {
    if (samples.empty()) return {0, 0};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // Even counts average the two middle values: {3,1,2,4} sorts to {1,2,3,4}, giving (2+3)/2 =
    // 2.5.
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {samples.front(), median};
}

void PrintSamples(const std::string& caseName, const std::string& side, const std::vector<double>& samples,
                  const char* unit) {
    const Summary s = Summarize(samples);
    std::printf("RESULT %s %s reps=%zu min=%.3f median=%.3f %s samples:", caseName.c_str(), side.c_str(),
                samples.size(), s.min, s.median, unit);
    for (double v : samples) std::printf(" %.3f", v);
    std::printf("\n");
    std::fflush(stdout);
}

bool InSandboxOrSay() {
    std::string why;
    if (InThrowawaySandbox(&why)) return true;
    std::fprintf(stderr, "Refusing to run: %s\n", why.c_str());
    return false;
}
