// The functions the script finds on its global object: `log` and `sidenote`, which add rows,
// `md5`, and the property `line`. Each reaches the program through the NativeData given as its
// callback data.
#pragma once

#include "script/script_services.h"

#include <v8.h>

#include <array>
#include <cstdint>

// Scripts pass the same few colour strings, mostly literals, with every line; the engine then
// hands over the very same string each time, which is recognised here without being read. A
// string is looked for from the place its hash picks on, so that strings whose hashes meet there
// are all kept: the engine seeds its hashes afresh in each process, and with one place a string,
// the two colours of a line met in one place in some processes and took turns being read and
// parsed anew for every line.
class ColourMemo {
public:
    // Strings remembered at most; the next one starts the memo afresh.
    static constexpr size_t kCapacity = 64;
    // Longer strings are not remembered: no colour is written so long, and each would keep its
    // memory while it is remembered.
    static constexpr int kLongestText = 64;

    bool Find(v8::Local<v8::String> text, uint32_t& colour) const;
    void Remember(v8::Isolate* isolate, v8::Local<v8::String> text, uint32_t colour);

private:
    struct Entry {
        v8::Global<v8::String> text;
        uint32_t colour = 0;
    };
    // Twice as many places as strings: a search soon meets a place left empty.
    static constexpr size_t kPlaces = 2 * kCapacity;
    static size_t HomeOf(v8::Local<v8::String> text);
    std::array<Entry, kPlaces> m_entries;
    size_t m_count = 0;
};

// The words shared with the script-side loop that calls handleLine for each line of a batch (see
// ScriptContext::HandleLines): the lines of the batch begun (the one in hand is the last of them),
// the row handleLine is given next, and whether promise jobs may be waiting. The engine sees them
// as an Int32Array over this memory. Calls run one at a time, on the GUI thread: one set serves
// every context, and lives as long as the process, as the watchdog samples the first.
enum LineDriverWord { kLinesBegun, kNextRow, kJobsMayWait, kLineDriverWords };
int32_t* LineDriverWords();
// The program's own writes of the lines begun, which the watchdog's thread samples while the
// script runs: atomic, and relaxed, as the sample wants nothing else in order with it.
inline void SetLinesBegun(int32_t lines) {
    __atomic_store_n(&LineDriverWords()[kLinesBegun], lines, __ATOMIC_RELAXED);
}

struct NativeData {
    explicit NativeData(ScriptServices& rowServices) : services(rowServices) {}
    ScriptServices& services;
    ColourMemo colourMemo;
    // The value behind `line`, kept between calls.
    v8::Global<v8::String> lineValue;
    // While a batch is handled: its lines as the strings handleLine gets and as their own bytes,
    // which `log` of that very string takes instead of turning the string back into UTF-8. The
    // line in hand is the last one begun.
    const v8::Local<v8::String>* batchLines = nullptr;
    const std::string_view* batchLineBytes = nullptr;
    size_t batchSize = 0;
    // The texts of the `log` call under way, kept between calls (see LogTextBuffers), and how
    // many `log` calls are under way, one inside the other.
    std::string labelScratch;
    std::string fullTextScratch;
    int logDepth = 0;
    // The bytes of the rows the call under way added, counted afresh for each line of a batch
    // (rowBytesLine is the batch's line they count for): a loop of `log` runs out of rows long
    // before it could run the machine out of memory in the seconds until it is stopped.
    size_t rowBytes = 0;
    int32_t rowBytesLine = 0;
    // The line of the batch (as the lines begun count it) for which `log` last added a row: the
    // line in hand of a call stopped part way has its row already when it is this one.
    int32_t lineLogged = 0;
};

// The most bytes of row text one call into the script, or one line of a batch, may add.
constexpr size_t kRowBytesPerCall = size_t(256) << 20;

// Starts the count of row bytes for a call into the script.
void StartRowBytesCount(NativeData& data);

// Puts log, sidenote, md5 and line on the global template; `data` lives as long as the context.
void AddNativeFunctions(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> global,
                        NativeData& data);

void JsLog(const v8::FunctionCallbackInfo<v8::Value>& info);
void JsSidenote(const v8::FunctionCallbackInfo<v8::Value>& info);
void JsMd5(const v8::FunctionCallbackInfo<v8::Value>& info);
// filter(text, {caseInsensitive, regex, invert}): the window's log filter, as if typed into its
// field; an empty text shows every row. true once applied; for an expression that does not
// compile, what is wrong with it (a string), the list staying as it was.
void JsFilter(const v8::FunctionCallbackInfo<v8::Value>& info);
// Runs the promise jobs waiting, for the loop over a batch of lines: a job that handleLine
// queued runs before the next line is handled, as it would after a call of its own.
void JsRunPromiseJobs(const v8::FunctionCallbackInfo<v8::Value>& info);
// Tells the loop over a batch of lines that promise jobs may be waiting; the isolate's hook.
void OnPromiseEvent(v8::PromiseHookType type, v8::Local<v8::Promise> promise,
                    v8::Local<v8::Value> parent);
// Gives a new context's global object the console below.
void InstallConsole(v8::Local<v8::Context> context);
// console.log, .info, .warn, .error and .debug: the arguments' string forms, separated by spaces,
// on one line of standard error after "script:".
void JsConsoleWrite(const v8::FunctionCallbackInfo<v8::Value>& info);
void JsGetLine(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
void JsSetLine(v8::Local<v8::Name> name, v8::Local<v8::Value> value,
               const v8::PropertyCallbackInfo<void>& info);
