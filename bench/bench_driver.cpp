// Times programs side by side under the same conditions: after warm-up
// runs, every round runs each contender once, in turns whose order flips
// from round to round, so that drift in the machine's load reaches all of
// them alike. Then a few more runs of each program with its memory watched.
//
//   bench-driver.exe <rounds> <warm-up rounds> <memory runs> <contender>...
//   contender:  --program <label> <command line>   one program run
//               --tools <label> <tool log>          the logged tool runs,
//                                                   replayed (tool_replay.h)
//
// Prints one tab-separated line per contender:
//   label, runs, median ms, min ms, max ms, failed runs,
//   peak working set bytes, peak private bytes (0 when not measured)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/timed_process.h"
#include "bench/tool_replay.h"

namespace {

struct Contender {
  std::wstring label;
  std::wstring commandLine;       // a program contender
  std::vector<bench::ToolCall> tools;  // a tools contender
  bool isProgram = true;
  std::vector<double> milliseconds;
  unsigned failures = 0;
  bench::MemoryPeak memory;
};

void runOnce(Contender& contender, bool record) {
  double milliseconds = 0;
  unsigned failures = 0;
  if (contender.isProgram) {
    const bench::TimedRun run = bench::runTimed(L"", contender.commandLine);
    milliseconds = run.milliseconds;
    failures = (!run.started || run.exitCode != 0) ? 1 : 0;
  } else {
    const bench::Replay replay = bench::replayTools(contender.tools);
    milliseconds = replay.milliseconds;
    failures = replay.failures;
  }
  if (!record) return;
  contender.milliseconds.push_back(milliseconds);
  contender.failures += failures;
}

void runRound(std::vector<Contender>& contenders, int round, bool record) {
  if (round % 2 == 0) {
    for (Contender& contender : contenders) runOnce(contender, record);
  } else {
    for (auto it = contenders.rbegin(); it != contenders.rend(); ++it) runOnce(*it, record);
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print(const Contender& contender) {
  const auto [least, most] = std::minmax_element(contender.milliseconds.begin(), contender.milliseconds.end());
  std::wprintf(L"%ls\t%zu\t%.1f\t%.1f\t%.1f\t%u\t%zu\t%zu\n", contender.label.c_str(),
               contender.milliseconds.size(), median(contender.milliseconds),
               contender.milliseconds.empty() ? 0.0 : *least,
               contender.milliseconds.empty() ? 0.0 : *most, contender.failures,
               contender.memory.peakWorkingSet, contender.memory.peakPrivate);
}

int usage() {
  std::fwprintf(stderr, L"usage: bench-driver <rounds> <warm-up rounds> <memory runs> "
                        L"(--program <label> <command line> | --tools <label> <tool log>)...\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 7) return usage();
  const int rounds = _wtoi(argv[1]);
  const int warmUp = _wtoi(argv[2]);
  const int memoryRuns = _wtoi(argv[3]);
  std::vector<Contender> contenders;
  for (int i = 4; i < argc; i += 3) {
    if (i + 2 >= argc) return usage();
    Contender contender;
    contender.label = argv[i + 1];
    if (std::wcscmp(argv[i], L"--program") == 0) {
      contender.commandLine = argv[i + 2];
    } else if (std::wcscmp(argv[i], L"--tools") == 0) {
      contender.isProgram = false;
      contender.tools = bench::readToolLog(argv[i + 2]);
      if (contender.tools.empty()) return usage();
    } else {
      return usage();
    }
    contenders.push_back(std::move(contender));
  }
  if (contenders.empty()) return usage();

  for (int round = 0; round < warmUp; ++round) runRound(contenders, round, false);
  for (int round = 0; round < rounds; ++round) runRound(contenders, round, true);
  for (Contender& contender : contenders) {
    if (!contender.isProgram) continue;
    for (int run = 0; run < memoryRuns; ++run) {
      const bench::MemoryPeak peak = bench::runSampled(contender.commandLine);
      contender.memory.peakWorkingSet = std::max(contender.memory.peakWorkingSet, peak.peakWorkingSet);
      contender.memory.peakPrivate = std::max(contender.memory.peakPrivate, peak.peakPrivate);
    }
  }
  for (const Contender& contender : contenders) print(contender);
  return 0;
}
