#include "script/script_context.h"

#include "core/line_assembler.h"
#include "script/script_engine.h"
#include "script/script_watchdog.h"

ScriptScope::ScriptScope(const ScriptContext& context)
    : m_isolate(context.Isolate()), m_handles(m_isolate), m_context(context.Context()),
      m_contextScope(m_context) {}

bool ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& utf8) {
    v8::Local<v8::String> text;
    if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text))
        return false;
    utf8.resize(text->Utf8Length(isolate));
    text->WriteUtf8(isolate, utf8.data(), int(utf8.size()), nullptr,
                    v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
    return true;
}

v8::Local<v8::String> ToV8String(v8::Isolate* isolate, std::string_view utf8) {
    // Every line goes through here; the engine copies ASCII, as nearly all log text is, without
    // decoding it.
    if (IsAscii(utf8))
        return v8::String::NewFromOneByte(isolate, reinterpret_cast<const uint8_t*>(utf8.data()),
                                          v8::NewStringType::kNormal, int(utf8.size()))
            .FromMaybe(v8::String::Empty(isolate));
    return v8::String::NewFromUtf8(isolate, utf8.data(), v8::NewStringType::kNormal,
                                   int(utf8.size()))
        .FromMaybe(v8::String::Empty(isolate));
}

bool ReadList(v8::Local<v8::Context> context, v8::Local<v8::Value> value,
              std::vector<v8::Local<v8::Value>>& elements) {
    elements.clear();
    if (!value->IsArray())
        return false;
    v8::Local<v8::Array> array = value.As<v8::Array>();
    v8::Isolate* isolate = context->GetIsolate();
    v8::Local<v8::Value> length;
    if (!array->Get(context, ToV8String(isolate, "length")).ToLocal(&length) || !length->IsNumber())
        return false;
    const int32_t count = length->Int32Value(context).FromMaybe(0);
    for (int32_t i = 0; i < count; ++i) {
        v8::Local<v8::Value> element;
        if (!array->Get(context, uint32_t(i)).ToLocal(&element))
            element = v8::Undefined(isolate);
        elements.push_back(element);
    }
    return true;
}

ScriptContext::ScriptContext(ScriptServices& services, ScriptErrorSink& errors)
    : m_isolate(ScriptIsolate()), m_errors(errors),
      m_natives(std::make_unique<NativeData>(services)) {
    v8::HandleScope handles(m_isolate);
    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(m_isolate);
    AddNativeFunctions(m_isolate, global, *m_natives);
    m_context.Reset(m_isolate, v8::Context::New(m_isolate, nullptr, global));
}

ScriptContext::~ScriptContext() = default;

ScriptContext::EntryPointRecord& ScriptContext::Record(EntryPoint entryPoint) {
    switch (entryPoint) {
    case EntryPoint::HandleLine:
        return m_handleLine;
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
    ScriptScope scope(*this);
    v8::Local<v8::Context> context = scope.Context();
    v8::TryCatch tryCatch(m_isolate);

    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(context, ToV8String(m_isolate, utf8Source)).ToLocal(&script)) {
        ReportException(tryCatch, "Compile exception: ");
    } else {
        ScriptCallGuard watched(m_isolate);
        const bool ran = !script->Run(context).IsEmpty();
        if (watched.Leave())
            ReportStoppedCall();
        else if (!ran)
            ReportException(tryCatch, "Runtime js exc: ");
    }
    tryCatch.Reset();

    struct Lookup {
        EntryPoint entryPoint;
        const char* name;
        const char* missingMessage;
    } const lookups[] = {
        {EntryPoint::HandleLine, "handleLine",
         "Could not find the handleLine() function in script!"},
        {EntryPoint::GetColumns, "getColumns",
         "Could not find the getColumns() function in script!"},
        {EntryPoint::GetIdleColors, "getIdleColors", nullptr},
        {EntryPoint::GetIdleSidenote, "getIdleSidenote", nullptr},
        {EntryPoint::GetCustomFunc1, "getCustomFunc1", nullptr},
    };
    for (const Lookup& lookup : lookups) {
        EntryPointRecord& record = Record(lookup.entryPoint);
        v8::Local<v8::Value> value;
        const bool read =
            context->Global()->Get(context, ToV8String(m_isolate, lookup.name)).ToLocal(&value);
        tryCatch.Reset();
        record.present = read && value->IsFunction();
        if (!record.present && lookup.missingMessage)
            m_errors.ReportScriptError(lookup.missingMessage);
        if (read)
            record.function.Reset(m_isolate, value);
        else
            record.function.Reset();
    }
}

v8::MaybeLocal<v8::Value> ScriptContext::Call(EntryPoint entryPoint, int argc,
                                              v8::Local<v8::Value> argv[]) {
    v8::Local<v8::Context> context = Context();
    v8::Local<v8::Value> callee = Record(entryPoint).function.Get(m_isolate);
    if (callee.IsEmpty() || !callee->IsFunction())
        return {};
    v8::TryCatch tryCatch(m_isolate);
    ScriptCallGuard watched(m_isolate);
    v8::MaybeLocal<v8::Value> result =
        callee.As<v8::Function>()->Call(context, context->Global(), argc, argv);
    if (watched.Leave()) {
        ReportStoppedCall();
        return {};
    }
    if (result.IsEmpty())
        ReportException(tryCatch);
    return result;
}

bool ScriptContext::CallForList(EntryPoint entryPoint,
                                std::vector<v8::Local<v8::Value>>& elements) {
    elements.clear();
    v8::Local<v8::Value> result;
    return Call(entryPoint, 0, nullptr).ToLocal(&result) && ReadList(Context(), result, elements);
}

void ScriptContext::ReportStoppedCall() {
    m_errors.ReportScriptError("Script stopped: a call ran longer than " +
                               std::to_string(kScriptCallLimit.count()) + " seconds.");
}

void ScriptContext::ReportException(const v8::TryCatch& tryCatch, const std::string& prefix) {
    std::string text;
    {
        // The exception's own toString() is script code too: it may throw, which leaves the text
        // empty, or run without end, which the watchdog stops like any other call.
        v8::TryCatch conversion(m_isolate);
        ScriptCallGuard watched(m_isolate);
        if (!tryCatch.Exception().IsEmpty() && !ToUtf8(m_isolate, tryCatch.Exception(), text))
            text.clear();
        if (watched.Leave()) {
            ReportStoppedCall();
            return;
        }
    }
    m_errors.ReportScriptError(prefix + text);
}
