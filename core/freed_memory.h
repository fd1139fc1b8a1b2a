// Memory the program freed, given back to the system.
#pragma once

// The allocator keeps freed memory for reuse that may never come: what the side notes of a large
// log held after "Clear log", the read blocks of a long load once it is over. This gives the free
// pages back; it takes a few milliseconds, so it is for the end of such work, not for each step.
void ReturnFreedMemory();
