#include "script/script_context.h"

#include "core/freed_memory.h"
#include "core/rows.h"
#include "core/utf8.h"
#include "script/script_engine.h"

#include <algorithm>
#include <stdexcept>

namespace {

// How much of an exception's text a report shows.
constexpr size_t kShownExceptionChars = 1000;

} // namespace

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// Calls handleLine for the lines of a batch: one call into the engine for many lines, where a
// call of its own for each line cost more than most scripts take for the line. What it uses is
// taken before the user's script runs, which may replace Function.prototype.call; handleLine
// gets the global object as receiver, as a call of its own gives it.
const char kLineDriverSource[] = R"js(
(function () {
    'use strict';
    var call = Function.prototype.call.bind(Function.prototype.call);
    var global = globalThis;
    return function handleLines(handleLine, lines, sources, words, runPromiseJobs) {
        var count = lines.length;
        for (var i = words[0]; i < count;) {
            var line = lines[i];
            var source = sources[i];
            words[0] = ++i;
            call(handleLine, global, words[1], line, source);
            if (words[2] !== 0)
                runPromiseJobs();
        }
    };
})()
)js";

std::string Megabytes(size_t bytes) {
    return std::to_string(bytes / kMiB) + " MB";
}

} // namespace

ScriptScope::EngineScopes::EngineScopes(const ScriptContext& owner)
    : handles(owner.Isolate()), context(owner.Context()), contextScope(context) {}

ScriptScope::ScriptScope(ScriptContext& context) : m_owner(context), m_isolate(context.Isolate()) {
    m_owner.OnScopeEntered();
    m_engineScopes.emplace(m_owner);
}

ScriptScope::~ScriptScope() {
    m_engineScopes.reset();
    m_owner.OnScopeLeft();
}

bool ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& utf8) {
    v8::Local<v8::String> text;
    if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text))
        return false;
    StringToUtf8(isolate, text, utf8);
    return true;
}

void StringToUtf8(v8::Isolate* isolate, v8::Local<v8::String> text, std::string& utf8) {
    const size_t length = size_t(text->Utf8Length(isolate));
    utf8.resize(length);
    text->WriteUtf8(isolate, utf8.data(), int(length), nullptr,
                    v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
}

namespace {

v8::Local<v8::String> OneByteString(v8::Isolate* isolate, const uint8_t* bytes, size_t length) {
    return v8::String::NewFromOneByte(isolate, bytes, v8::NewStringType::kNormal, int(length))
        .FromMaybe(v8::String::Empty(isolate));
}

// Units decoded from UTF-8 into the engine's string: a byte a character when they are all
// below 256, as the engine keeps such text (narrowed in place, each byte written where units
// already read were).
v8::Local<v8::String> StringOfUnits(v8::Isolate* isolate, uint16_t* units, size_t count,
                                    bool latin1) {
    if (latin1) {
        auto* bytes = reinterpret_cast<uint8_t*>(units);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(units[i]);
        return OneByteString(isolate, bytes, count);
    }
    return v8::String::NewFromTwoByte(isolate, units, v8::NewStringType::kNormal, int(count))
        .FromMaybe(v8::String::Empty(isolate));
}

// Decoded here rather than by the engine, whose decoder took three times as long for a line with
// a few characters beyond ASCII; it has the last word on anything ill-formed, which it replaces.
// `valid` text is not checked first.
v8::Local<v8::String> DecodedString(v8::Isolate* isolate, std::string_view utf8, uint16_t* units,
                                    bool valid) {
    bool latin1 = false;
    if (valid)
        return StringOfUnits(isolate, units, ValidUtf8ToUtf16(utf8, units, latin1), latin1);
    if (const std::optional<size_t> count = Utf8ToUtf16(utf8, units, latin1))
        return StringOfUnits(isolate, units, *count, latin1);
    return v8::String::NewFromUtf8(isolate, utf8.data(), v8::NewStringType::kNormal,
                                   int(utf8.size()))
        .FromMaybe(v8::String::Empty(isolate));
}

v8::Local<v8::String> NewString(v8::Isolate* isolate, std::string_view utf8, bool valid) {
    // Every line goes through here; the engine copies ASCII, as nearly all log text is, without
    // decoding it.
    if (IsAscii(utf8))
        return OneByteString(isolate, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    // The room for the units of a line is kept for the next; that of a long text goes with it.
    constexpr size_t kKeptUnits = size_t(1) << 16;
    static uint16_t s_units[kKeptUnits];
    if (utf8.size() > kKeptUnits) {
        std::unique_ptr<uint16_t[]> units(new uint16_t[utf8.size()]);
        return DecodedString(isolate, utf8, units.get(), valid);
    }
    return DecodedString(isolate, utf8, s_units, valid);
}

} // namespace

v8::Local<v8::String> ToV8String(v8::Isolate* isolate, std::string_view utf8) {
    return NewString(isolate, utf8, false);
}

v8::Local<v8::String> LineToV8String(v8::Isolate* isolate, std::string_view line) {
    return NewString(isolate, line, true);
}

bool ReadList(v8::Local<v8::Context> context, v8::Local<v8::Value> value,
              std::vector<v8::Local<v8::Value>>& elements, uint32_t maxElements) {
    elements.clear();
    if (!value->IsArray())
        return false;
    // An array's length is its own data property, never script code.
    v8::Local<v8::Array> array = value.As<v8::Array>();
    const uint32_t count = std::min(array->Length(), maxElements);
    elements.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // An element, or a hole that the prototype fills, may be a getter.
        v8::Local<v8::Value> element;
        if (ScriptCallStopRequested() || !array->Get(context, i).ToLocal(&element)) {
            elements.clear();
            return false;
        }
        elements.push_back(element);
    }
    return true;
}

// Every line goes through here: the code is a template argument, no function object.
template <typename Code>
CallOutcome ScriptContext::RunWatched(const Code& code, const char* exceptionPrefix,
                                      const int32_t* progress) {
    v8::TryCatch tryCatch(m_isolate);
    ScriptCallGuard watched(m_isolate, progress);
    StartRowBytesCount(*m_natives);
    const bool read = code();
    // Reports come after the watch: a box waiting for its OK is no script code running long.
    const CallEnd end = watched.Leave();
    if (end != CallEnd::Finished) {
        ReportStop(end);
        return CallOutcome::Stopped;
    }
    if (tryCatch.HasCaught()) {
        if (exceptionPrefix)
            ReportException(tryCatch, exceptionPrefix);
        return CallOutcome::Threw;
    }
    return read ? CallOutcome::Read : CallOutcome::NothingRead;
}

ScriptContext::ScriptContext(ScriptServices& services, ScriptErrorSink& errors)
    : m_isolate(ScriptIsolate()), m_services(services), m_errors(errors),
      m_natives(std::make_unique<NativeData>(services)) {
    MakeContext();
}

ScriptContext::~ScriptContext() = default;

void ScriptContext::MakeContext() {
    v8::HandleScope handles(m_isolate);
    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(m_isolate);
    AddNativeFunctions(m_isolate, global, *m_natives);
    const v8::Local<v8::Context> context = v8::Context::New(m_isolate, nullptr, global);
    InstallConsole(context);
    m_context.Reset(m_isolate, context);
    ForgetSources();
    MakeLineDriver(context);
}

void ScriptContext::MakeLineDriver(v8::Local<v8::Context> context) {
    static_assert(kLinesBegun == 0 && kNextRow == 1 && kJobsMayWait == 2,
                  "the words as the line driver reads them");
    const v8::Context::Scope entered(context);
    // Memory of the program's, which the engine must never free.
    std::shared_ptr<v8::BackingStore> words = v8::ArrayBuffer::NewBackingStore(
        LineDriverWords(), kLineDriverWords * sizeof(int32_t), [](void*, size_t, void*) {},
        nullptr);
    const v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(m_isolate, std::move(words));
    m_lineDriverWords.Reset(m_isolate, v8::Int32Array::New(buffer, 0, kLineDriverWords));
    v8::Local<v8::Function> runJobs;
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> driver;
    if (!v8::Function::New(context, JsRunPromiseJobs).ToLocal(&runJobs) ||
        !v8::Script::Compile(context, ToV8String(m_isolate, kLineDriverSource)).ToLocal(&script) ||
        !script->Run(context).ToLocal(&driver) || !driver->IsFunction())
        throw std::logic_error("the line driver does not compile");
    m_runPromiseJobs.Reset(m_isolate, runJobs);
    m_lineDriver.Reset(m_isolate, driver.As<v8::Function>());
}

uint32_t ScriptContext::SourceSlot(const SourceIdentity& source) {
    if (HasSourceObject(source.index))
        return uint32_t(source.index);
    if (source.index >= m_sourceObjects.size()) {
        m_sourceObjects.resize(source.index + 1);
        m_sourceIdentities.resize(source.index + 1);
    }
    m_sourceIdentities[source.index] = source;
    v8::HandleScope handles(m_isolate);
    const v8::Local<v8::Context> context = Context();
    const v8::Context::Scope entered(context);
    v8::Local<v8::Name> names[] = {ToV8String(m_isolate, "path"), ToV8String(m_isolate, "name"),
                                   ToV8String(m_isolate, "index")};
    // A path's bytes need not be UTF-8: what is not becomes U+FFFD.
    v8::Local<v8::Value> values[] = {ToV8String(m_isolate, source.path),
                                     ToV8String(m_isolate, source.name),
                                     v8::Number::New(m_isolate, double(source.index))};
    const v8::Local<v8::Object> object =
        v8::Object::New(m_isolate, v8::Object::New(m_isolate)->GetPrototype(), names, values, 3);
    m_sourceObjects[source.index].Reset(m_isolate, object);
    return uint32_t(source.index);
}

v8::Local<v8::Value> ScriptContext::SourceValue(uint32_t slot) {
    if (slot == kNoSource || slot >= m_sourceObjects.size() || m_sourceObjects[slot].IsEmpty())
        return v8::Undefined(m_isolate);
    return m_sourceObjects[slot].Get(m_isolate);
}

v8::Local<v8::String> ScriptContext::FieldName(const std::string& name) {
    // A journal has some dozens of field names; the cache stops growing where a writer makes up
    // names without end.
    constexpr size_t kMostNames = 4096;
    const auto known = m_fieldNames.find(name);
    if (known != m_fieldNames.end())
        return known->second.Get(m_isolate);
    v8::Local<v8::String> key;
    if (!v8::String::NewFromUtf8(m_isolate, name.data(), v8::NewStringType::kInternalized,
                                 int(name.size()))
             .ToLocal(&key))
        return ToV8String(m_isolate, name);
    if (m_fieldNames.size() < kMostNames)
        m_fieldNames.emplace(name, v8::Global<v8::String>(m_isolate, key));
    return key;
}

v8::Local<v8::Value> ScriptContext::EntrySourceValue(uint32_t slot, const LineFields& fields) {
    const auto text = [this](std::string_view utf8) { return ToV8String(m_isolate, utf8); };
    const auto numberOr = [this](auto value) -> v8::Local<v8::Value> {
        if (!value)
            return v8::Undefined(m_isolate);
        return v8::Number::New(m_isolate, double(*value));
    };
    const v8::Local<v8::Value> prototype = v8::Object::New(m_isolate)->GetPrototype();
    // The last field of a name is the one kept, as journalctl shows it.
    std::vector<v8::Local<v8::Name>> fieldNames;
    std::vector<v8::Local<v8::Value>> fieldValues;
    fieldNames.reserve(fields.fields.size());
    fieldValues.reserve(fields.fields.size());
    for (size_t i = 0; i < fields.fields.size(); ++i) {
        const std::string& name = fields.fields[i].first;
        const bool later = std::any_of(fields.fields.begin() + long(i) + 1, fields.fields.end(),
                                       [&](const auto& field) { return field.first == name; });
        if (later)
            continue;
        fieldNames.push_back(FieldName(name));
        fieldValues.push_back(text(fields.fields[i].second));
    }
    const v8::Local<v8::Object> fieldObject = v8::Object::New(
        m_isolate, prototype, fieldNames.data(), fieldValues.data(), fieldNames.size());
    const SourceIdentity* source =
        slot < m_sourceIdentities.size() ? &m_sourceIdentities[slot] : nullptr;
    static const char* const kKeys[] = {"path", "name",       "index",       "host",
                                        "unit", "identifier", "pid",         "priority",
                                        "time", "fields",     "binaryFields"};
    constexpr size_t kKeyCount = std::size(kKeys);
    if (m_entryKeys.empty())
        for (const char* key : kKeys)
            m_entryKeys.emplace_back(m_isolate, FieldName(key));
    v8::Local<v8::Name> names[kKeyCount];
    for (size_t i = 0; i < kKeyCount; ++i)
        names[i] = m_entryKeys[i].Get(m_isolate);
    v8::Local<v8::Value> values[] = {
        text(source ? source->path : ""),
        text(source ? source->name : ""),
        source ? v8::Local<v8::Value>(v8::Number::New(m_isolate, double(source->index)))
               : v8::Local<v8::Value>(v8::Undefined(m_isolate)),
        text(fields.host),
        text(fields.unit),
        text(fields.identifier),
        numberOr(fields.pid),
        numberOr(fields.priority),
        v8::Number::New(m_isolate, double(fields.timeMs)),
        fieldObject,
        v8::Number::New(m_isolate, double(fields.binaryFields))};
    static_assert(std::size(names) == std::size(values));
    return v8::Object::New(m_isolate, prototype, names, values, std::size(names));
}

void ScriptContext::ForgetSources() {
    m_sourceObjects.clear();
    m_sourceIdentities.clear();
}

CallOutcome ScriptContext::HandleLines(v8::Local<v8::Array> lines, v8::Local<v8::Array> sources) {
    const v8::Local<v8::Value> handleLine = Record(EntryPoint::HandleLine).function.Get(m_isolate);
    if (handleLine.IsEmpty() || !handleLine->IsFunction())
        return CallOutcome::NothingRead;
    v8::Local<v8::Context> context = Context();
    v8::Local<v8::Value> args[] = {handleLine, lines, sources, m_lineDriverWords.Get(m_isolate),
                                   m_runPromiseJobs.Get(m_isolate)};
    return RunWatched(
        [&] {
            return !m_lineDriver.Get(m_isolate)
                        ->Call(context, v8::Undefined(m_isolate), 5, args)
                        .IsEmpty();
        },
        "", &LineDriverWords()[kLinesBegun]);
}

ScriptContext::EntryPointRecord& ScriptContext::Record(EntryPoint entryPoint) {
    switch (entryPoint) {
    case EntryPoint::HandleLine:
        return m_handleLine;
    case EntryPoint::HandleReset:
        return m_handleReset;
    case EntryPoint::GetColumns:
        return m_getColumns;
    case EntryPoint::GetIdleColors:
        return m_getIdleColors;
    case EntryPoint::GetIdleSidenote:
        return m_getIdleSidenote;
    case EntryPoint::GetCustomFunc1:
        break;
    }
    return m_getCustomFunc1;
}

const ScriptContext::EntryPointRecord& ScriptContext::Record(EntryPoint entryPoint) const {
    return const_cast<ScriptContext*>(this)->Record(entryPoint);
}

bool ScriptContext::Has(EntryPoint entryPoint) const {
    return Record(entryPoint).present;
}

void ScriptContext::Load(std::string_view utf8Source) {
    m_offReason.reset();
    // A script loaded again gets objects it has not changed.
    ForgetSources();
    ScriptScope scope(*this);
    v8::Local<v8::Context> context = scope.Context();
    {
        v8::TryCatch tryCatch(m_isolate);
        v8::Local<v8::Script> script;
        if (!v8::Script::Compile(context, ToV8String(m_isolate, utf8Source)).ToLocal(&script)) {
            ReportException(tryCatch, "Compile exception: ");
        } else {
            RunWatched([&] { return !script->Run(context).IsEmpty(); }, "Runtime js exc: ");
            // Ran out of memory and kept it: nothing of this script is called.
            if (IsOff())
                return;
        }
    }
    FindEntryPoints();
}

void ScriptContext::FindEntryPoints() {
    struct Lookup {
        EntryPoint entryPoint;
        const char* name;
        const char* missingMessage;
    } const lookups[] = {
        {EntryPoint::HandleLine, "handleLine",
         "Could not find the handleLine() function in script!"},
        {EntryPoint::GetColumns, "getColumns",
         "Could not find the getColumns() function in script!"},
        {EntryPoint::HandleReset, "handleReset", nullptr},
        {EntryPoint::GetIdleColors, "getIdleColors", nullptr},
        {EntryPoint::GetIdleSidenote, "getIdleSidenote", nullptr},
        {EntryPoint::GetCustomFunc1, "getCustomFunc1", nullptr},
    };
    v8::Local<v8::Context> context = Context();
    for (const Lookup& lookup : lookups) {
        // A global may be a getter: script code, watched like any other, each on its own so that
        // one stopped leaves the others found. One that throws or is stopped counts as missing.
        v8::Local<v8::Value> value;
        RunWatched(
            [&] {
                return context->Global()
                    ->Get(context, ToV8String(m_isolate, lookup.name))
                    .ToLocal(&value);
            },
            nullptr);
        // Ran out of memory and kept it: nothing of this script is called.
        if (IsOff())
            return;
        EntryPointRecord& record = Record(lookup.entryPoint);
        record.present = !value.IsEmpty() && value->IsFunction();
        if (!record.present && lookup.missingMessage)
            m_errors.ReportScriptError(lookup.missingMessage);
        if (value.IsEmpty())
            record.function.Reset();
        else
            record.function.Reset(m_isolate, value);
    }
}

CallOutcome ScriptContext::Call(EntryPoint entryPoint, int argc, v8::Local<v8::Value> argv[],
                                const ResultReader& read) {
    v8::Local<v8::Context> context = Context();
    v8::Local<v8::Value> callee = Record(entryPoint).function.Get(m_isolate);
    if (callee.IsEmpty() || !callee->IsFunction())
        return CallOutcome::NothingRead;
    return RunWatched(
        [&] {
            v8::Local<v8::Value> result;
            return callee.As<v8::Function>()
                       ->Call(context, context->Global(), argc, argv)
                       .ToLocal(&result) &&
                   (!read || read(result));
        },
        "");
}

void ScriptContext::ReportStop(CallEnd end) {
    if (end == CallEnd::TooLong) {
        m_errors.ReportScriptError("Script stopped: a call ran longer than " +
                                   std::to_string(kScriptCallLimit.count()) + " seconds.");
        return;
    }
    // What the stopped call made and dropped is garbage now; what the script keeps in its
    // globals is not: its heap, array buffers and WebAssembly memories.
    m_isolate->LowMemoryNotification();
    v8::HeapStatistics heap;
    m_isolate->GetHeapStatistics(&heap);
    const size_t limit = ScriptHeapLimitBytes();
    const size_t held = heap.used_heap_size() + ScriptExternalBytes(m_isolate);
    if (held > limit / 2)
        SwitchOff(held);
    m_errors.ReportScriptError("Script stopped: it used more than " + Megabytes(limit) +
                               " of memory.");
}

void ScriptContext::SwitchOff(size_t heldBytes) {
    m_offReason =
        "it keeps " + std::to_string(heldBytes / kMiB) + " of " + Megabytes(ScriptHeapLimitBytes());
    for (EntryPoint entryPoint :
         {EntryPoint::HandleLine, EntryPoint::GetColumns, EntryPoint::GetIdleColors,
          EntryPoint::GetIdleSidenote, EntryPoint::GetCustomFunc1}) {
        Record(entryPoint).present = false;
        Record(entryPoint).function.Reset();
    }
    // A fresh context now, so that there always is one; the old one goes with its memory once
    // no scope has it entered.
    MakeContext();
    m_contextDropped = true;
    m_services.OnScriptSwitchedOff();
}

void ScriptContext::OnScopeLeft() {
    if (--m_scopeDepth > 0 || !m_contextDropped)
        return;
    m_contextDropped = false;
    m_isolate->ContextDisposedNotification();
    m_isolate->LowMemoryNotification();
    // The allocator keeps the freed buffers' memory for reuse otherwise.
    ReturnFreedMemory();
}

void ScriptContext::ReportException(const v8::TryCatch& tryCatch, const std::string& prefix) {
    std::string text;
    // The exception's own toString() is script code too: it may throw, which leaves the text
    // empty, or run without end, or run out of memory, which is reported as for any call.
    const CallOutcome conversion = RunWatched(
        [&] {
            return !tryCatch.Exception().IsEmpty() && ToUtf8(m_isolate, tryCatch.Exception(), text);
        },
        nullptr);
    if (conversion == CallOutcome::Stopped)
        return;
    if (conversion == CallOutcome::Threw)
        text.clear();
    // A box lays out its whole text: two million characters thrown take it seconds and a window
    // wider than the screen.
    const std::string_view shown = Utf8Prefix(text, kShownExceptionChars);
    if (shown.size() < text.size())
        text = std::string(shown) + "\u2026";
    m_errors.ReportScriptError(prefix + text);
}
