// What the process holds: the address space it has mapped and the memory resident in it.
#pragma once

#include <cstddef>

struct ProcessMemory {
    size_t mappedBytes = 0;
    size_t residentBytes = 0;
};

// Both 0 where the system does not tell (no /proc).
ProcessMemory ReadProcessMemory();
