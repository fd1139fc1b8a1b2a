// Running the items of a large job on several threads at once, for the matching of many rows.
#pragma once

#include <cstddef>
#include <functional>

// Calls fn(i) once for every i in [0, count), on the calling thread and on the workers of one
// pool shared by the program, and returns when every call has returned. Items are handed out in
// ascending order, one at a time, to whichever thread is free: an item should be a few
// thousand rows' worth of work, so that a thread the machine leaves waiting holds back little.
//
// The calls may run at the same time on different threads: fn must be safe for that. The
// first exception an item throws is thrown again on the calling thread once the items that had
// started have ended; items not yet started are then skipped.
//
// The pool has min(processors the process may run on - 1, 8) workers, started by the first job
// that needs them. A job started while another runs, or from within an item, runs its items on
// its calling thread alone, in order.
void ParallelFor(size_t count, const std::function<void(size_t)>& fn);

// How many threads a job's items may run on at once, the calling thread included.
size_t ParallelThreads();
