#include "script/script_watchdog.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr uint64_t kInCall = 1;
// Values only the watchdog stores, while it stops a call. Both are even, so the watchdog never
// takes them for a running call, and a call generation never grows large enough to reach them.
constexpr uint64_t kTerminating = ~uint64_t(0) - 1;
constexpr uint64_t kTerminated = ~uint64_t(0) - 3;

// Often enough that a stopped call ends soon after its limit; rare enough to cost nothing.
constexpr std::chrono::milliseconds kPollInterval{100};
// While a call runs, each look also has the script's thread measure what the script holds
// outside the engine's heap: a script filling WebAssembly memory at a few GB/s goes that much
// further past the limit between two looks.
constexpr std::chrono::milliseconds kInCallPollInterval{20};

// generation << 1 | kInCall while the GUI thread runs a call, generation << 1 between calls.
std::atomic<uint64_t> g_callState{0};

// The item count of the watched call, where it has one; written by script code on the GUI
// thread while the watchdog samples it.
std::atomic<const int32_t*> g_callProgress{nullptr};

int32_t SampleProgress() {
    const int32_t* progress = g_callProgress.load(std::memory_order_acquire);
    return progress ? __atomic_load_n(progress, __ATOMIC_RELAXED) : 0;
}

// Touched by the GUI thread only.
uint64_t g_callGeneration = 0;
bool g_inCall = false;
// The watched call was stopped for its memory (also when it had been stopped for time first).
bool g_outOfMemory = false;

// Moves the published word of a running call to the stopping states and asks the engine to end
// the call; false when the call left in the meantime or is already being stopped. The GUI thread
// leaving a call waits for kTerminated before it cancels the termination, so none can outlive
// the call.
bool Terminate(v8::Isolate* isolate, uint64_t call) {
    uint64_t expected = call;
    if (!g_callState.compare_exchange_strong(expected, kTerminating))
        return false;
    isolate->TerminateExecution();
    g_callState.store(kTerminated, std::memory_order_release);
    return true;
}

class Watchdog {
public:
    Watchdog(v8::Isolate* isolate, v8::InterruptCallback lookInCall)
        : m_isolate(isolate), m_lookInCall(lookInCall), m_thread(&Watchdog::Watch, this) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

private:
    void Watch() {
        uint64_t watched = 0;
        int32_t watchedProgress = 0;
        std::chrono::steady_clock::time_point watchedSince;
        std::unique_lock<std::mutex> lock(m_mutex);
        auto interval = kPollInterval;
        while (!m_wake.wait_for(lock, interval, [this] { return m_stopping; })) {
            const uint64_t state = g_callState.load(std::memory_order_acquire);
            interval = (state & kInCall) && m_lookInCall ? kInCallPollInterval : kPollInterval;
            const int32_t progress = SampleProgress();
            const auto now = std::chrono::steady_clock::now();
            if (!(state & kInCall)) {
                watched = 0;
                continue;
            }
            // Run by the GUI thread where the script next checks for interrupts; safe to ask
            // from here, and a request that comes after the call runs in a later one or none.
            if (m_lookInCall)
                m_isolate->RequestInterrupt(m_lookInCall, nullptr);
            if (state != watched || progress != watchedProgress) {
                watched = state;
                watchedProgress = progress;
                watchedSince = now;
            } else if (now - watchedSince >= kScriptCallLimit) {
                Terminate(m_isolate, state);
                watched = 0;
            }
        }
    }

    v8::Isolate* m_isolate;
    v8::InterruptCallback m_lookInCall;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

void StartScriptWatchdog(v8::Isolate* isolate, v8::InterruptCallback lookInCall) {
    // Destroyed at process exit, which stops and joins the thread.
    static Watchdog s_watchdog(isolate, lookInCall);
}

ScriptCallGuard::ScriptCallGuard(v8::Isolate* isolate, const int32_t* progress)
    : m_isolate(isolate), m_callState(0) {
    if (g_inCall)
        return;
    g_inCall = true;
    g_callProgress.store(progress, std::memory_order_release);
    m_callState = g_callGeneration << 1 | kInCall;
    g_callState.store(m_callState, std::memory_order_release);
}

CallEnd ScriptCallGuard::Leave() {
    if (m_callState == 0)
        return CallEnd::Finished;
    const uint64_t entered = m_callState;
    m_callState = 0;
    g_inCall = false;
    g_callProgress.store(nullptr, std::memory_order_release);
    const CallEnd stopped =
        std::exchange(g_outOfMemory, false) ? CallEnd::OutOfMemory : CallEnd::TooLong;
    const uint64_t idle = ++g_callGeneration << 1;
    uint64_t expected = entered;
    if (g_callState.compare_exchange_strong(expected, idle))
        return CallEnd::Finished;
    // The watchdog is stopping this call: let it finish asking, then take the request back so
    // that the next call runs.
    while (g_callState.load(std::memory_order_acquire) != kTerminated)
        std::this_thread::yield();
    m_isolate->CancelTerminateExecution();
    g_callState.store(idle, std::memory_order_release);
    return stopped;
}

void StopScriptCallForMemory(v8::Isolate* isolate) {
    if (!g_inCall)
        return;
    g_outOfMemory = true;
    // Fails when the watchdog is already stopping the call for its time: stopped it is anyway.
    Terminate(isolate, g_callGeneration << 1 | kInCall);
}

bool ScriptCallStopRequested() {
    const uint64_t state = g_callState.load(std::memory_order_relaxed);
    return state == kTerminating || state == kTerminated;
}
