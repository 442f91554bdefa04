// Benchmarks: the main. Runs every benchmark with standard output on
// /dev/null (the console lines go there) and the results on the original
// standard output, then prints each goal as a ratio of medians measured in
// the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_files.hpp"

namespace {

std::string gScratch;

// Keeps each benchmark's median time per item (per iteration where it
// counts no items), or its only time without repetitions, and its
// allocations per iteration.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text with counters in columns: the results are read in files and
  // logs as often as on a terminal.
  GoalReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
      const auto items = run.counters.find("items_per_second");
      const bool perItem = items != run.counters.end() && items->second.value > 0;
      nanoseconds[name] = perItem ? 1e9 / items->second.value
                                  : run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end()) allocations[name] = allocs->second.value;
    }
  }

  std::map<std::string, double> nanoseconds;
  std::map<std::string, double> allocations;
};

// One goal: our median beside the reference's, both in ns per call, and
// their ratio against the most it may be.
void printGoal(std::ostream &out, const GoalReporter &results, const char *what, const char *ours,
               const char *reference, double goal) {
  const auto a = results.nanoseconds.find(ours);
  const auto b = results.nanoseconds.find(reference);
  if (a == results.nanoseconds.end() || b == results.nanoseconds.end() || b->second <= 0) return;
  const double ratio = a->second / b->second;
  char line[256];
  std::snprintf(line, sizeof line, "%-36s %9.2f ns %7.3f x %-28s %9.2f ns  goal <= %.2f  %s\n", what, a->second,
                ratio, reference, b->second, goal, ratio <= goal ? "met" : "NOT MET");
  out << line;
}

// The lookup on one mix of codes against both of the C library's texts of
// an error number: the plain array index and the translated text.
void printLookupGoals(std::ostream &out, const GoalReporter &results, const char *what, const char *ours) {
  printGoal(out, results, what, ours, "description_strerrordesc_np", 1.5);
  printGoal(out, results, what, ours, "description_strerror_random", 0.1);
}

}  // namespace

namespace errorlog::bench {

std::string benchFile(const std::string &name) {
  const std::string path = gScratch + "/" + name;
  std::filesystem::remove(path);
  return path;
}

}  // namespace errorlog::bench

int main(int argc, char **argv) {
  const char *base = std::getenv("ERRORLOG_BENCH_DIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/errorlog-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("errorlog_bench: scratch folder");
    return 1;
  }
  gScratch = pattern;

  // The results keep the original standard output; the console lines of
  // the benchmarks go to /dev/null.
  std::fflush(stdout);
  const int results = ::dup(1);
  const int devnull = ::open("/dev/null", O_WRONLY);
  ::dup2(devnull, 1);
  ::close(devnull);
  std::ofstream out("/dev/fd/" + std::to_string(results), std::ios::app);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&out);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  out << "\ngoals (ratios of medians in this run, each beside its ns per call):\n";
  printGoal(out, reporter, "file line", "file_line_errorlog", "file_line_floor", 1.10);
  printGoal(out, reporter, "console line", "console_line_errorlog", "console_line_printf_fflush", 1.15);
  printGoal(out, reporter, "description lookup", "description_errorlog", "description_strerror", 0.30);
  printLookupGoals(out, reporter, "lookup, table codes in random order", "description_table_codes_errorlog");
  printLookupGoals(out, reporter, "lookup, sense-derived codes", "description_sense_codes_errorlog");
  printLookupGoals(out, reporter, "lookup, random 32-bit codes", "description_random_codes_errorlog");
  out << "heap allocations per call after creation:";
  double most = 0;
  for (const auto &[name, count] : reporter.allocations) most = count > most ? count : most;
  out << (reporter.allocations.empty() ? " not measured\n" : (most == 0 ? " 0 in every benchmark\n" : " SOME\n"));
  for (const auto &[name, count] : reporter.allocations) {
    if (count != 0) out << "  " << name << ": " << count << " per iteration\n";
  }
  out.flush();
  std::filesystem::remove_all(gScratch);
  return 0;
}
