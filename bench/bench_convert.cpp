// bench-convert FILE RUNS: converts FILE in this process RUNS times, as the program does with the
// default templates, the overwrite question answered Yes and no message shown, and prints the
// median time of a run in seconds and the process's peak memory in bytes. Built for both systems
// from the same code, so that the Windows program can be timed under Wine beside the native one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app_state.h"
#include "app/command_options.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

static int AnswerYesQuietly(const char*, const char*, uint32_t style)
{
    return (style & kBoxYesNo) ? kAnswerYes : kAnswerOk;
}

static double PeakBytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<double>(counters.PeakWorkingSetSize);
#else
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
#ifdef __APPLE__
    return static_cast<double>(usage.ru_maxrss);  // bytes there
#else
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
#endif
#endif
}

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: bench-convert FILE RUNS\n");
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    PlatformServices quiet = InstalledServices();
    quiet.messageBox = AnswerYesQuietly;
    InstallServices(quiet);
    ResetSettingsToDefaults();
    std::vector<double> seconds;
    int written = 0;
    ConversionChoices choices;
    choices.templates = &FieldTemplates;
    choices.icon = IconNumber;
    choices.threads = DefaultWalkThreads();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        written = RunConversion({{argv[1], nullptr}}, choices).converted ? 1 : 0;
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const size_t half = seconds.size() / 2;
    const double median = seconds.size() % 2 == 1 ? seconds[half] : (seconds[half - 1] + seconds[half]) / 2;
    std::printf("%.4f %.0f %s\n", median, PeakBytes(), written != 0 ? "written" : "not-written");
    return written != 0 ? 0 : 1;
}
