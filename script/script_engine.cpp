#include "script/script_engine.h"

#include "script/script_utils.h"
#include "script/script_watchdog.h"

#include <libplatform/libplatform.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// The default heap limit stays within these: a machine's memory is shared with the window, its
// rows and everything else that runs.
constexpr size_t kSmallestDefaultHeap = size_t(256) * kMiB;
constexpr size_t kLargestDefaultHeap = size_t(2048) * kMiB;
// Below this the engine cannot even start its context.
constexpr size_t kSmallestHeapLimit = 16 * kMiB;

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

// LOGMON_SCRIPT_HEAP_MB, in MiB; 0 when it is not set or no number.
size_t HeapLimitFromEnvironment() {
    const char* text = std::getenv("LOGMON_SCRIPT_HEAP_MB");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(text, &end, 10);
    if (*end != '\0' || megabytes == 0 || megabytes > (1ull << 24))
        return 0;
    return std::max(size_t(megabytes) * kMiB, kSmallestHeapLimit);
}

size_t ChooseHeapLimit() {
    if (const size_t fromEnvironment = HeapLimitFromEnvironment())
        return fromEnvironment;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kSmallestDefaultHeap;
    const size_t quarter = size_t(pages) / 4 * size_t(pageSize);
    return std::clamp(quarter, kSmallestDefaultHeap, kLargestDefaultHeap);
}

// The largest single object the engine makes (a list of 2^27 numbers) is about 1 GiB.
constexpr size_t kLargestObject = size_t(1024) * kMiB;

// Called by the engine, inside an allocation, when its heap nears the limit. It asks for the stop
// of the running call and gives the heap room enough to finish the allocation at hand and reach
// the point where the stop takes effect; the code that made the call reports it once the call has
// returned. The room never goes beyond the limit plus one largest object: past that, a call that
// still allocates after its stop ends the program as the engine would without this.
size_t OnNearHeapLimit(void* data, size_t currentLimit, size_t initialLimit) {
    v8::Isolate* isolate = static_cast<v8::Isolate*>(data);
    StopScriptCallForMemory(isolate);
    v8::HeapStatistics heap;
    isolate->GetHeapStatistics(&heap);
    const size_t room = std::max(initialLimit / 4, kSmallestHeapLimit);
    return std::min(std::max(currentLimit, heap.total_heap_size()) + room,
                    initialLimit + kLargestObject);
}

// Array buffers live outside the engine's heap, in memory of their own: together they are held to
// the heap's limit. A buffer past it is refused, which the script sees as a RangeError ("Array
// buffer allocation failed"), and the watched call is stopped for its memory as one that fills
// the heap is, so that a script catching the error cannot go on holding what it has.
class BoundedArrayBufferAllocator : public v8::ArrayBuffer::Allocator {
public:
    explicit BoundedArrayBufferAllocator(size_t limit)
        : m_limit(limit), m_memory(v8::ArrayBuffer::Allocator::NewDefaultAllocator()) {}

    // The isolate whose calls a refusal stops; buffers are refused before it is known too.
    void StopCallsOf(v8::Isolate* isolate) { m_isolate = isolate; }

    void* Allocate(size_t length) override {
        return Reserve(length) ? Taken(m_memory->Allocate(length), length) : nullptr;
    }
    void* AllocateUninitialized(size_t length) override {
        return Reserve(length) ? Taken(m_memory->AllocateUninitialized(length), length) : nullptr;
    }
    // Buffers are also freed on the engine's own threads.
    void Free(void* data, size_t length) override {
        m_memory->Free(data, length);
        m_used.fetch_sub(length);
    }

private:
    // Buffers are made on the thread that runs the script, which a refusal stops.
    bool Reserve(size_t length) {
        size_t used = m_used.load();
        do {
            if (length > m_limit - used) {
                if (m_isolate)
                    StopScriptCallForMemory(m_isolate);
                return false;
            }
        } while (!m_used.compare_exchange_weak(used, used + length));
        return true;
    }
    void* Taken(void* data, size_t length) {
        if (!data)
            m_used.fetch_sub(length);
        return data;
    }

    const size_t m_limit;
    std::unique_ptr<v8::ArrayBuffer::Allocator> m_memory;
    std::atomic<size_t> m_used{0};
    v8::Isolate* m_isolate = nullptr;
};

// A WebAssembly memory is mapped by the engine itself, not through the allocator above: one is
// held to the limit by its largest number of 64 KiB pages, and all of them together with the
// array buffers by the watchdog's look at the engine's external memory (ScriptExternalBytes).
std::string WasmMemoryFlag() {
    constexpr size_t kWasmPage = size_t(64) << 10;
    return "--wasm-max-mem-pages=" + std::to_string(ScriptHeapLimitBytes() / kWasmPage);
}

// Asked inside a running call, a few times a second: array buffers and WebAssembly memories
// together past the limit stop it as a full heap does.
void StopCallHoldingTooMuchOutsideTheHeap(v8::Isolate* isolate, void*) {
    if (ScriptExternalBytes(isolate) > ScriptHeapLimitBytes())
        StopScriptCallForMemory(isolate);
}

v8::Isolate* CreateIsolate() {
    static std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    // The engine looks at a termination in a loop only when the loop has used up its interrupt
    // budget, counted in bytes of bytecode run: with the default of 132 KiB, a loop whose every
    // pass takes a slow built-in (a search through a long text) ran on for another 20 s after
    // its stop. A budget of 8 KiB ends it within a fraction of a second; the budget also paces
    // the decisions to optimise, which come sooner, at no cost the benchmark can tell.
    v8::V8::SetFlagsFromString("--interrupt-budget=8192");
    v8::V8::SetFlagsFromString(WasmMemoryFlag().c_str());
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();

    static BoundedArrayBufferAllocator allocator(ScriptHeapLimitBytes());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = &allocator;
    params.constraints.ConfigureDefaultsFromHeapSize(0, ScriptHeapLimitBytes());
    v8::Isolate* isolate = v8::Isolate::New(params);
    allocator.StopCallsOf(isolate);
    // The stack limit is set on the isolate itself, before any script runs: a limit given in the
    // creation parameters is replaced by the engine's default when the isolate sets up its
    // thread.
    const char here = 0;
    isolate->SetStackLimit(reinterpret_cast<uintptr_t>(&here) - ScriptStackRoom());
    isolate->AddNearHeapLimitCallback(OnNearHeapLimit, isolate);
    // The room given to a stopped call is taken back once its garbage is collected.
    isolate->AutomaticallyRestoreInitialHeapLimit(0.5);
    // Lines handled in one call each run the promise jobs they queue before the next line.
    isolate->SetPromiseHook(OnPromiseEvent);
    // One thread uses the engine for the life of the process.
    isolate->Enter();
    StartScriptWatchdog(isolate, StopCallHoldingTooMuchOutsideTheHeap);
    return isolate;
}

} // namespace

size_t ScriptHeapLimitBytes() {
    static const size_t limit = ChooseHeapLimit();
    return limit;
}

v8::Isolate* ScriptIsolate() {
    static v8::Isolate* const isolate = CreateIsolate();
    return isolate;
}

size_t ScriptExternalBytes(v8::Isolate* isolate) {
    // The bytes of the buffers the heap's objects hold. The count that
    // AdjustAmountOfExternalAllocatedMemory gives is no measure of them: a WebAssembly memory
    // grown and dropped stayed in it after every collection.
    v8::HeapStatistics heap;
    isolate->GetHeapStatistics(&heap);
    return heap.external_memory();
}
