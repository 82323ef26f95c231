// Runs programs as a user runs them and prints what a run costs: its wall time
// from before the fork to the end of wait4, and the peak resident memory that
// wait4's rusage reports for it.
//
//   bench_run RUNS JOB [--next JOB]...
//   JOB:  NAME [--setup SHELL-COMMAND] [--stdin FILE] [--cwd DIR] [--env NAME=VALUE]...
//         -- PROGRAM [ARGS...]
//
// The jobs run interleaved, RUNS rounds of one run each after one round that
// warms the caches, so that a machine whose load drifts affects all of them
// alike and their ratios are taken in one run. The setup command (run by
// /bin/sh before every run of its job, the warming one included) is not timed.
// Standard output and standard error of the programs go to /dev/null. A run
// that does not end with status 0 ends the benchmark with status 1.
//
// One line a job: NAME MEDIAN_US MIN_US PEAK_KB
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Job {
  std::string name;
  std::string setup;
  std::string input = "/dev/null";
  std::string cwd;
  std::vector<std::string> environment;
  std::vector<std::string> command;
  std::vector<long long> micros;
  long peakKb = 0;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: bench_run RUNS NAME [--setup CMD] [--stdin FILE] [--cwd DIR] [--env NAME=VALUE]..."
               " -- PROGRAM [ARGS...]"
               " [--next NAME ...]\n");
  std::exit(2);
}

std::vector<Job> ParseJobs(int argc, char** argv) {
  std::vector<Job> jobs;
  int i = 2;
  while (i < argc) {
    Job job;
    job.name = argv[i++];
    while (i < argc && std::strcmp(argv[i], "--") != 0) {
      std::string option = argv[i++];
      if (i >= argc) Usage();
      if (option == "--setup") job.setup = argv[i++];
      else if (option == "--stdin") job.input = argv[i++];
      else if (option == "--cwd") job.cwd = argv[i++];
      else if (option == "--env") job.environment.emplace_back(argv[i++]);
      else Usage();
    }
    if (i >= argc) Usage();
    ++i;  // "--"
    while (i < argc && std::strcmp(argv[i], "--next") != 0) job.command.emplace_back(argv[i++]);
    if (job.command.empty()) Usage();
    if (i < argc) ++i;  // "--next"
    jobs.push_back(std::move(job));
  }
  if (jobs.empty()) Usage();
  return jobs;
}

long long NowMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

[[noreturn]] void Fail(const Job& job, const char* what) {
  std::fprintf(stderr, "bench_run: %s: %s\n", job.name.c_str(), what);
  std::exit(1);
}

// One run of the job: its wall time in microseconds; its peak memory is kept.
long long RunOnce(Job& job) {
  if (!job.setup.empty()) {
    int status = std::system(job.setup.c_str());
    if (status != 0) Fail(job, "the setup command failed");
  }
  std::vector<char*> args;
  for (std::string& word : job.command) args.push_back(word.data());
  args.push_back(nullptr);
  long long start = NowMicros();
  pid_t child = ::fork();
  if (child < 0) Fail(job, "fork failed");
  if (child == 0) {
    int in = ::open(job.input.c_str(), O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
    if (!job.cwd.empty() && ::chdir(job.cwd.c_str()) != 0) ::_exit(126);
    for (std::string& setting : job.environment) {
      if (::putenv(setting.data()) != 0) ::_exit(126);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail(job, "wait4 failed");
  }
  long long micros = NowMicros() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(job, "the program did not end with status 0");
  job.peakKb = std::max(job.peakKb, usage.ru_maxrss);
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Usage();
  int runs = std::atoi(argv[1]);
  if (runs < 1) Usage();
  std::vector<Job> jobs = ParseJobs(argc, argv);
  for (Job& job : jobs) (void)RunOnce(job);
  for (int round = 0; round < runs; ++round) {
    for (Job& job : jobs) job.micros.push_back(RunOnce(job));
  }
  for (Job& job : jobs) {
    std::sort(job.micros.begin(), job.micros.end());
    long long median = job.micros[job.micros.size() / 2];
    if (job.micros.size() % 2 == 0) median = (median + job.micros[job.micros.size() / 2 - 1]) / 2;
    std::printf("%s %lld %lld %ld\n", job.name.c_str(), median, job.micros.front(), job.peakKb);
  }
  return 0;
}
