// The programs the benchmark starts, and every process they start in turn.
// The benchmark is a child subreaper: helpers that detach from their parent
// stay below it, so "the whole process tree" is every descendant.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Makes orphaned descendants children of this process instead of init.
void become_subreaper();

// Every live descendant of this process.
std::vector<pid_t> descendants();

// Proportional set size of these processes together, in KiB; processes that
// end while they are read count for what was read.
uint64_t pss_kib(const std::vector<pid_t>& pids);

// Resident memory of these processes together, in KiB, each physical page
// counted once however many of them map it. Unlike PSS it does not depend on
// what other programs on the machine share with them. None when the page
// frames cannot be read (it needs CAP_SYS_ADMIN).
std::optional<uint64_t> distinct_resident_kib(const std::vector<pid_t>& pids);

// CPU time (user and system) each of these processes has used so far, in
// seconds; processes that cannot be read are left out.
std::map<pid_t, double> cpu_seconds(const std::vector<pid_t>& pids);

// Whether `pid` (a child of this process) is still running; reaps it if not.
bool running(pid_t pid);

// Ends every descendant: SIGTERM, then SIGKILL to what is left after
// `grace`; reaps them all. Returns when none is left.
void end_all(std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace bench
