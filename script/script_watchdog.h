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

// Starts the watchdog thread for the isolate, once per process; it ends when the process does.
void StartScriptWatchdog(v8::Isolate* isolate);

// Marks one call into the script, from entering the engine to Leave(); the watchdog may stop the
// call in between. A guard made while another one watches (a call from inside a running call)
// watches nothing: the outer call's limit covers all of it.
class ScriptCallGuard {
public:
    explicit ScriptCallGuard(v8::Isolate* isolate);
    ~ScriptCallGuard() { Leave(); }
    ScriptCallGuard(const ScriptCallGuard&) = delete;
    ScriptCallGuard& operator=(const ScriptCallGuard&) = delete;

    // Ends the watch; true, once, when the watchdog stopped the call. A stopped call is over for
    // good: the termination is cancelled here, so that it cannot reach a later call, and the
    // engine forgets it (a TryCatch no longer reports HasTerminated()), so this is the one
    // place that knows.
    bool Leave();

private:
    v8::Isolate* m_isolate;
    uint64_t m_callState; // the word published at entry; 0 when not watching
};
