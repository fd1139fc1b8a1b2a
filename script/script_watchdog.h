// The watchdog that stops a script call running too long, so that a script stuck in a loop
// cannot freeze the window for good (and take the unsaved text of the script editor with it).
//
// One thread for the process watches the calls the GUI thread makes into the script. A call
// that is still running after kScriptCallLimit is ended with v8::Isolate::TerminateExecution;
// it then fails like a call that threw.
//
// The GUI thread pays two atomic operations per call and never reads a clock: it publishes a
// call state word (call generation << 1 | in call), and the watchdog samples that word a few
// times a second, so it alone keeps time.
#pragma once

#include <v8.h>

#include <chrono>
#include <cstdint>

constexpr std::chrono::seconds kScriptCallLimit{5};

// How a watched call ended: on its own, or stopped by the watchdog for running too long, or by
// the engine's heap-limit callback for running out of memory.
enum class CallEnd { Finished, TooLong, OutOfMemory };

// Starts the watchdog thread for the isolate, once per process; it ends when the process does.
// `lookInCall`, where given, is run on the GUI thread inside a call that runs, at each of the
// watchdog's looks at it (a few times a second): for what only that thread may ask the engine.
void StartScriptWatchdog(v8::Isolate* isolate, v8::InterruptCallback lookInCall = nullptr);

// Marks one call into the script, from entering the engine to Leave(); the watchdog may stop the
// call in between. A guard made while another one watches (a call from inside a running call)
// watches nothing: the outer call's limit covers all of it.
class ScriptCallGuard {
public:
    // A call that works through several items of script code, each entitled to the whole
    // limit, counts them in `progress` (see ScriptContext::HandleLines): the watchdog then times
    // each item, from the moment the count last changed.
    explicit ScriptCallGuard(v8::Isolate* isolate, const int32_t* progress = nullptr);
    ~ScriptCallGuard() { Leave(); }
    ScriptCallGuard(const ScriptCallGuard&) = delete;
    ScriptCallGuard& operator=(const ScriptCallGuard&) = delete;

    // Ends the watch and tells, once, how the call ended. A stopped call is over for good: the
    // termination is cancelled here, so that it cannot reach a later call, and the engine
    // forgets it (a TryCatch no longer reports HasTerminated()), so this is the one place that
    // knows.
    CallEnd Leave();

private:
    v8::Isolate* m_isolate;
    uint64_t m_callState; // the word published at entry; 0 when not watching
};

// Stops the watched call because the engine's heap is at its limit. Called on the GUI thread from
// inside the engine (its near-heap-limit callback, in the middle of an allocation), so it only
// asks for the termination; the guard's Leave() tells the caller, who reports it. Outside a
// watched call it does nothing.
void StopScriptCallForMemory(v8::Isolate* isolate);

// True from the moment a stop of the watched call is asked for until the guard leaves it. The
// engine acts on a termination only where the script code next checks for interrupts, which a
// loop does only every few thousand passes; the native functions therefore check this before
// work that takes long and return at once, so that a loop of them ends soon after its stop.
bool ScriptCallStopRequested();
