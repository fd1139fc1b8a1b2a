/*
 * Reads the first two page counts of /proc/self/statm and multiplies them by the page size, giving
 * bytes.
 */
#include "core/process_memory.h"

#include <fstream>
#include <unistd.h>

ProcessMemory ReadProcessMemory() {
    std::ifstream statm("/proc/self/statm");
    size_t mappedPages = 0, residentPages = 0;
    if (!(statm >> mappedPages >> residentPages))
        return {};
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return {mappedPages * page, residentPages * page};
}
