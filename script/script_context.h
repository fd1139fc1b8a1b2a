// The engine side of the script host: the one script context with its globals, the script's
// entry points, the one way of calling into the script, and the conversions between script
// values and the program's texts. Only script/ and the tests and benchmark that drive the engine
// directly include this; the rest of the program uses ScriptHost.
#pragma once

#include "script/script_services.h"
#include "script/script_utils.h"

#include <v8.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class EntryPoint { HandleLine, GetColumns, GetIdleColors, GetIdleSidenote, GetCustomFunc1 };

class ScriptContext {
public:
    ScriptContext(ScriptServices& services, ScriptErrorSink& errors);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    v8::Isolate* Isolate() const { return m_isolate; }
    v8::Local<v8::Context> Context() const { return m_context.Get(m_isolate); }

    // Compiles and runs the source in the context and looks up the entry points again. The
    // context stays: what the new text does not define keeps its earlier value.
    void Load(std::string_view utf8Source);
    bool Has(EntryPoint entryPoint) const;

    // Calls an entry point with the global object as receiver. The caller holds a ScriptScope
    // and reads the result inside it. A thrown exception (or a call stopped for running too
    // long) is reported and gives an empty result; an entry point that is not a function gives
    // an empty result too.
    v8::MaybeLocal<v8::Value> Call(EntryPoint entryPoint, int argc, v8::Local<v8::Value> argv[]);
    // Calls an entry point without arguments and reads its result as a list; false, with no
    // elements, when it threw or gave no list.
    bool CallForList(EntryPoint entryPoint, std::vector<v8::Local<v8::Value>>& elements);

private:
    struct EntryPointRecord {
        bool present = false;
        v8::Global<v8::Value> function;
    };
    EntryPointRecord& Record(EntryPoint entryPoint);
    const EntryPointRecord& Record(EntryPoint entryPoint) const;
    void ReportException(const v8::TryCatch& tryCatch, const std::string& prefix = "");
    void ReportStoppedCall();

    v8::Isolate* m_isolate;
    ScriptErrorSink& m_errors;
    // What the native functions reach through their callback data.
    std::unique_ptr<NativeData> m_natives;
    v8::Global<v8::Context> m_context;
    EntryPointRecord m_handleLine;
    EntryPointRecord m_getColumns;
    EntryPointRecord m_getIdleColors;
    EntryPointRecord m_getIdleSidenote;
    EntryPointRecord m_getCustomFunc1;
};

// A handle scope with the script context entered: what every call into the script, and the
// reading of its result, runs inside.
class ScriptScope {
public:
    explicit ScriptScope(const ScriptContext& context);
    ScriptScope(const ScriptScope&) = delete;
    ScriptScope& operator=(const ScriptScope&) = delete;

    v8::Isolate* Isolate() const { return m_isolate; }
    v8::Local<v8::Context> Context() const { return m_context; }

private:
    v8::Isolate* m_isolate;
    v8::HandleScope m_handles;
    v8::Local<v8::Context> m_context;
    v8::Context::Scope m_contextScope;
};

// A script value's string form as UTF-8. False when the conversion threw; the exception is then
// pending for the caller's TryCatch or for the calling script.
bool ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& utf8);
v8::Local<v8::String> ToV8String(v8::Isolate* isolate, std::string_view utf8);

// The elements of a script list: an array whose `length` is a number, read by index. False,
// with no elements, for anything else.
bool ReadList(v8::Local<v8::Context> context, v8::Local<v8::Value> value,
              std::vector<v8::Local<v8::Value>>& elements);
