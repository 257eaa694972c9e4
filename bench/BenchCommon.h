// Timing and summary helpers shared by the benchmark programs.
#pragma once

#include <string>
#include <vector>

// Milliseconds since an arbitrary start, from QueryPerformanceCounter.
double NowMs();

// Prints "<case> <side> reps=N min=... median=... <unit>" plus the samples.
struct Summary {
    double min;
    double median;
};
Summary Summarize(std::vector<double> samples);
void PrintSamples(const std::string& caseName, const std::string& side, const std::vector<double>& samples,
                  const char* unit);

// Refuses to run outside the throwaway sandbox: the benchmarks add and delete
// printers and write trees into the prefix's drive C:.
bool InSandboxOrSay();
