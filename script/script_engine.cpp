#include "script/script_engine.h"

#include "script/script_watchdog.h"

#include <libplatform/libplatform.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sys/resource.h>

namespace {

// Stack room for scripts: half of the GUI thread's stack, so that deep recursion ends in a
// RangeError long before the real stack runs out. With the usual 8 MiB that is 4 MiB, four times
// the engine's default.
size_t ScriptStackRoom() {
    constexpr size_t kAssumedStack = size_t(8) << 20;
    struct rlimit limit {};
    size_t stack = kAssumedStack;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        stack = size_t(limit.rlim_cur);
    return std::min(stack, size_t(256) << 20) / 2;
}

v8::Isolate* CreateIsolate() {
    static std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();

    static std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(
        v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* isolate = v8::Isolate::New(params);
    // The stack limit is the only constraint; the heap keeps the engine's defaults. It is set on
    // the isolate itself, before any script runs: a limit given in the creation parameters is
    // replaced by the engine's default when the isolate sets up its thread.
    const char here = 0;
    isolate->SetStackLimit(reinterpret_cast<uintptr_t>(&here) - ScriptStackRoom());
    // One thread uses the engine for the life of the process.
    isolate->Enter();
    StartScriptWatchdog(isolate);
    return isolate;
}

} // namespace

v8::Isolate* ScriptIsolate() {
    static v8::Isolate* const isolate = CreateIsolate();
    return isolate;
}
