/*
 * Trims glibc's heap, keeping no spare room at its top.
 */
#include "core/freed_memory.h"

#include <malloc.h>

void ReturnFreedMemory() {
    malloc_trim(0);
}
