// How many files the program may hold open at once.
#pragma once

#include <cstdint>

namespace trovalen::platform {

// What the program asks for: the web engine's page processes, which inherit the program's limit,
// keep a shared-memory file for each area of a page they draw, so that one process showing page
// after page (the overlay previews) held a thousand of them after about sixteen pages and stopped
// loading any under the 1,024 a Linux desktop session gives by default. The engine raises the
// program's own limit to as many, but only once the processes that start its page processes have
// started with the limit they were given. Descriptors past 1,024 are never given to code that
// waits with select(): none here does (the event loops use poll and epoll).
inline constexpr std::uint64_t kOpenFilesWanted = 8192;

// Raises the process's soft limit of open files to `wanted`, or to the hard limit when that is
// lower; never lowers it. The limit in force afterwards. Called once at the start, before the web
// engine starts its processes.
std::uint64_t raise_open_file_limit(std::uint64_t wanted = kOpenFilesWanted);

}  // namespace trovalen::platform
