// Runs a step in a child process of its own and reports what the system counted for it, so
// that a benchmark times whole processes: their start, their work and their exit.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

struct ChildRun {
  double wallSeconds = 0, cpuSeconds = 0;  // CPU time: user and system
  double peakMegabytes = 0;                // the most resident memory
};

// body returns the child's exit status.
template <typename Body>
ChildRun RunInChild(Body body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  ChildRun run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakMegabytes = double(usage.ru_maxrss) * 1024 / 1e6;  // ru_maxrss is in kilobytes
  return run;
}
