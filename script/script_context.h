// The engine side of the script host: the one script context with its globals, the script's
// entry points, the one way of calling into the script, and the conversions between script
// values and the program's texts. Only script/ and the tests and benchmark that drive the engine
// directly include this; the rest of the program uses ScriptHost.
#pragma once

#include "core/log_source.h"
#include "script/script_services.h"
#include "script/script_utils.h"
#include "script/script_watchdog.h"

#include <v8.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class EntryPoint {
    HandleLine,
    HandleReset,
    GetColumns,
    GetIdleColors,
    GetIdleSidenote,
    GetCustomFunc1
};

// What a call into the script came to: its result was read; there was nothing to read (the
// result was not what the reader takes, or the entry point is no function); the call or the
// reading of its result threw; or the call was stopped, for running too long or for its memory.
// An exception and a stop have been reported.
enum class CallOutcome { Read, NothingRead, Threw, Stopped };

// Reads the result of a call into the program's own types. It runs inside the watched call, as
// reading a script value may run script code too (a getter on an element). False when the result
// is not what it takes, or when reading it threw (the exception is then pending).
using ResultReader = std::function<bool(v8::Local<v8::Value> result)>;

class ScriptScope;

class ScriptContext {
public:
    ScriptContext(ScriptServices& services, ScriptErrorSink& errors);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    v8::Isolate* Isolate() const { return m_isolate; }
    v8::Local<v8::Context> Context() const { return m_context.Get(m_isolate); }

    // Compiles and runs the source in the context and looks up the entry points again. The
    // context stays: what the new text does not define keeps its earlier value. A script that
    // was switched off starts again in a fresh context.
    void Load(std::string_view utf8Source);
    bool Has(EntryPoint entryPoint) const;

    // Calls an entry point with the global object as receiver and hands its result to `read`,
    // the two as one watched call. The caller holds a ScriptScope. A thrown exception, also one
    // thrown while the result is read, and a call stopped for running too long or for its
    // memory, are reported.
    CallOutcome Call(EntryPoint entryPoint, int argc, v8::Local<v8::Value> argv[],
                     const ResultReader& read = {});

    // Calls handleLine(row, line, source) for each line of `lines` (strings) and its entry of
    // `sources` (see SourceValue), in order, from the line
    // LineDriverWords()[kLinesBegun] says on, as one watched call in which each line has the
    // whole time limit; the row of each is LineDriverWords()[kNextRow] when its turn comes,
    // which `log` moves on. Promise jobs that a line queues run before the next line. The call
    // ends at the first line that throws or is stopped (reported as for any call); the words
    // then say where. The caller holds a ScriptScope.
    CallOutcome HandleLines(v8::Local<v8::Array> lines, v8::Local<v8::Array> sources);

    // The third argument of handleLine for a line of a source: one object for every line of the
    // source ({path, name, index}), made once in this context, and made again when a script is
    // loaded (which may have changed it). SourceSlot makes it if needed and gives the number
    // SourceValue takes; kNoSource gives undefined.
    static constexpr uint32_t kNoSource = UINT32_MAX;
    uint32_t SourceSlot(const SourceIdentity& source);
    v8::Local<v8::Value> SourceValue(uint32_t slot);
    // The third argument for a line with fields of its own (a journal entry's): an object of its
    // own, with its source's path, name and index and the entry's host, unit, identifier, pid,
    // priority, time (ms since the epoch), fields (every text field by its name, the last of a
    // name) and binaryFields (how many were left out). The slot is made already.
    v8::Local<v8::Value> EntrySourceValue(uint32_t slot, const LineFields& fields);
    bool HasSourceObject(size_t index) const {
        return index < m_sourceObjects.size() && !m_sourceObjects[index].IsEmpty();
    }
    // The sources are others now (another log was opened): their objects go.
    void ForgetSources();

    // A script whose call was stopped for its memory and that still holds more than half of the
    // limit afterwards (in its globals: heap, array buffers and WebAssembly memories together)
    // would only run out again: it is switched off. Its context
    // is dropped, which gives the memory back; it finds no entry point until it is loaded again.
    bool IsOff() const { return m_offReason.has_value(); }
    // What the native functions reach through their callback data.
    NativeData& Natives() { return *m_natives; }
    // Why the script is off ("it keeps 2006 of 2048 MB"); empty while it is on.
    std::string OffReason() const { return m_offReason.value_or(std::string()); }

private:
    friend class ScriptScope;
    struct EntryPointRecord {
        bool present = false;
        v8::Global<v8::Value> function;
    };
    EntryPointRecord& Record(EntryPoint entryPoint);
    const EntryPointRecord& Record(EntryPoint entryPoint) const;
    void MakeContext();
    // The script-side loop of HandleLines and what it is handed, made in each new context
    // before any script runs there.
    void MakeLineDriver(v8::Local<v8::Context> context);
    void FindEntryPoints();
    // Runs `code`, which calls into the script, as one watched call inside a TryCatch, then
    // reports a stop, and an exception with `exceptionPrefix` (one is dropped when that is
    // null). Read or NothingRead as `code` says when it ended without either.
    // `progress`, where given, counts the items of script code the call runs, each of which has
    // the whole time limit.
    template <typename Code>
    CallOutcome RunWatched(const Code& code, const char* exceptionPrefix,
                           const int32_t* progress = nullptr);
    void ReportException(const v8::TryCatch& tryCatch, const std::string& prefix);
    void ReportStop(CallEnd end);
    void SwitchOff(size_t heldBytes);
    // A dropped context is collected at the end of the outermost scope: it cannot be freed while
    // it is entered.
    void OnScopeEntered() { ++m_scopeDepth; }
    void OnScopeLeft();

    v8::Isolate* m_isolate;
    ScriptServices& m_services;
    ScriptErrorSink& m_errors;
    // What the native functions reach through their callback data.
    std::unique_ptr<NativeData> m_natives;
    v8::Global<v8::Context> m_context;
    v8::Global<v8::Function> m_lineDriver;
    // The objects of the sources, by their index, and what they were made of.
    std::vector<v8::Global<v8::Object>> m_sourceObjects;
    std::vector<SourceIdentity> m_sourceIdentities;
    // The names of an entry object's properties and of the fields seen, made once (internalized,
    // their hashes known): every journal line has them.
    std::vector<v8::Global<v8::String>> m_entryKeys;
    std::unordered_map<std::string, v8::Global<v8::String>> m_fieldNames;
    v8::Local<v8::String> FieldName(const std::string& name);
    v8::Global<v8::Int32Array> m_lineDriverWords;
    v8::Global<v8::Function> m_runPromiseJobs;
    EntryPointRecord m_handleLine;
    EntryPointRecord m_handleReset;
    EntryPointRecord m_getColumns;
    EntryPointRecord m_getIdleColors;
    EntryPointRecord m_getIdleSidenote;
    EntryPointRecord m_getCustomFunc1;
    std::optional<std::string> m_offReason;
    int m_scopeDepth = 0;
    bool m_contextDropped = false;
};

// A handle scope with the script context entered: what every call into the script, and the
// reading of its result, runs inside.
class ScriptScope {
public:
    explicit ScriptScope(ScriptContext& context);
    ~ScriptScope();
    ScriptScope(const ScriptScope&) = delete;
    ScriptScope& operator=(const ScriptScope&) = delete;

    v8::Isolate* Isolate() const { return m_isolate; }
    v8::Local<v8::Context> Context() const { return m_engineScopes->context; }

private:
    struct EngineScopes {
        explicit EngineScopes(const ScriptContext& owner);
        v8::HandleScope handles;
        v8::Local<v8::Context> context;
        v8::Context::Scope contextScope;
    };
    ScriptContext& m_owner;
    v8::Isolate* m_isolate;
    // Ended before the context hears that the scope is over.
    std::optional<EngineScopes> m_engineScopes;
};

// At most this many elements of a list from the script are read (columns, idle cells, the cells
// of a side note); the rest are ignored, so that a list with a huge length costs nothing.
constexpr uint32_t kMaxListElements = 256;

// A script value's string form as UTF-8. False when the conversion threw; the exception is then
// pending for the caller's TryCatch or for the calling script.
bool ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& utf8);
// A string as UTF-8, measured first and written into `utf8` at its final size: one allocation,
// however long the string.
void StringToUtf8(v8::Isolate* isolate, v8::Local<v8::String> text, std::string& utf8);
v8::Local<v8::String> ToV8String(v8::Isolate* isolate, std::string_view utf8);
// The same for a line of the log, which the line assembler has made well-formed UTF-8: it is not
// checked again (`log` of the line stores its bytes as they are, too).
v8::Local<v8::String> LineToV8String(v8::Isolate* isolate, std::string_view line);

// The first `maxElements` elements of a script list (an array), read by index. False, with no
// elements, for anything else, and when reading an element threw or the call is being stopped.
bool ReadList(v8::Local<v8::Context> context, v8::Local<v8::Value> value,
              std::vector<v8::Local<v8::Value>>& elements, uint32_t maxElements);
