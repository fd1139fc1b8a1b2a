// The JavaScript engine of the process: V8's platform and one isolate, made on first use on the
// GUI thread and kept until the process ends.
#pragma once

#include <v8.h>

#include <cstddef>

v8::Isolate* ScriptIsolate();

// The limit of the engine's heap: a quarter of the machine's physical memory, at least 256 MiB and
// at most 2 GiB; the environment variable LOGMON_SCRIPT_HEAP_MB sets it in MiB instead (at least
// 16), as the tests do to run out of memory quickly. A call that reaches it is stopped; array
// buffers and WebAssembly memories, which live outside the heap, are held to the same limit
// together, and a call whose script holds more of them is stopped too.
size_t ScriptHeapLimitBytes();

// The memory the engine holds outside its heap for the script: array buffers and WebAssembly
// memories; a few microseconds, asked on the thread that runs the script.
size_t ScriptExternalBytes(v8::Isolate* isolate);
