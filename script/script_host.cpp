// The script host: the one script context with its globals, loading the script, finding its
// entry points, and the one way every part of the window calls into the script.
#include "script/script_host.h"

#include "core/line_assembler.h"
#include "script/script_engine.h"
#include "script/script_utils.h"
#include "script/script_watchdog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/textctrl.h>
#include <wx/textfile.h>

ScriptScope::ScriptScope(const MainWindow& window)
    : m_isolate(ScriptIsolate()), m_handles(m_isolate), m_context(window.m_context.Get(m_isolate)),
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

wxString ToWxString(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    std::string utf8;
    if (!ToUtf8(isolate, value, utf8))
        return wxString();
    return wxString::FromUTF8(utf8.data(), utf8.size());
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

namespace {

void ReportStoppedCall() {
    ShowMessage(_("Script stopped: a call ran longer than 5 seconds."));
}

} // namespace

void MainWindow::InitScriptEngine() {
    v8::Isolate* isolate = ScriptIsolate();
    v8::HandleScope handles(isolate);

    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
    global->Set(isolate, "log", v8::FunctionTemplate::New(isolate, JsLog));
    global->Set(isolate, "sidenote", v8::FunctionTemplate::New(isolate, JsSidenote));
    global->Set(isolate, "md5", v8::FunctionTemplate::New(isolate, JsMd5));
    ResetLineValue(isolate);
    global->SetAccessor(ToV8String(isolate, "line"), JsGetLine, JsSetLine);
    m_globalTemplate.Reset(isolate, global);

    v8::Local<v8::Context> context = v8::Context::New(isolate, nullptr, global);
    m_context.Reset(isolate, context);

    ReadScriptFile();
    LoadScript();
    ResetViews();
}

void MainWindow::ReadScriptFile() {
    wxString text;
    wxTextFile file;
    // No fallback encoding: a file that is neither marked nor valid UTF-8 reads as empty.
    wxConvAuto utf8ByDefault(wxFONTENCODING_MAX);
    const wxString path = wxString::FromUTF8(m_scriptPath);
    if (!path.empty() && file.Open(path, utf8ByDefault)) {
        for (size_t i = 0; i < file.GetLineCount(); ++i)
            text << file.GetLine(i) << '\n';
    }
    m_scriptText->SetValue(text);
}

void MainWindow::LoadScript() {
    ScriptScope scope(*this);
    v8::Isolate* isolate = scope.Isolate();
    v8::Local<v8::Context> context = scope.Context();
    v8::TryCatch tryCatch(isolate);

    const v8::Local<v8::String> source =
        ToV8String(isolate, m_scriptText->GetValue().utf8_string());
    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(context, source).ToLocal(&script)) {
        ReportScriptException(tryCatch, _("Compile exception: %s"));
    } else {
        ScriptCallGuard watched(isolate);
        const bool ran = !script->Run(context).IsEmpty();
        if (watched.Leave())
            ReportStoppedCall();
        else if (!ran)
            ReportScriptException(tryCatch, _("Runtime js exc: %s"));
    }
    tryCatch.Reset();

    struct EntryPoint {
        const char* name;
        bool& present;
        v8::Global<v8::Value>& function;
        const char* missingMessage;
    } entryPoints[] = {
        {"handleLine", m_hasHandleLine, m_handleLineFn,
         "Could not find the handleLine() function in script!"},
        {"getColumns", m_hasGetColumns, m_getColumnsFn,
         "Could not find the getColumns() function in script!"},
        {"getIdleColors", m_hasGetIdleColors, m_getIdleColorsFn, nullptr},
        {"getIdleSidenote", m_hasGetIdleSidenote, m_getIdleSidenoteFn, nullptr},
        {"getCustomFunc1", m_hasGetCustomFunc1, m_getCustomFunc1Fn, nullptr},
    };
    for (EntryPoint& entry : entryPoints) {
        v8::Local<v8::Value> value;
        const bool read =
            context->Global()->Get(context, ToV8String(isolate, entry.name)).ToLocal(&value);
        tryCatch.Reset();
        entry.present = read && value->IsFunction();
        if (!entry.present && entry.missingMessage)
            ShowMessage(wxGetTranslation(entry.missingMessage));
        if (read)
            entry.function.Reset(isolate, value);
        else
            entry.function.Reset();
    }
}

v8::MaybeLocal<v8::Value> MainWindow::CallEntryPoint(const v8::Global<v8::Value>& function,
                                                     int argc, v8::Local<v8::Value> argv[]) {
    v8::Isolate* isolate = ScriptIsolate();
    v8::Local<v8::Context> context = m_context.Get(isolate);
    v8::Local<v8::Value> callee = function.Get(isolate);
    if (callee.IsEmpty() || !callee->IsFunction())
        return {};
    v8::TryCatch tryCatch(isolate);
    ScriptCallGuard watched(isolate);
    v8::MaybeLocal<v8::Value> result =
        callee.As<v8::Function>()->Call(context, context->Global(), argc, argv);
    if (watched.Leave()) {
        ReportStoppedCall();
        return {};
    }
    if (result.IsEmpty())
        ReportScriptException(tryCatch);
    return result;
}

bool MainWindow::CallEntryPointForList(const v8::Global<v8::Value>& function,
                                       std::vector<v8::Local<v8::Value>>& elements) {
    elements.clear();
    v8::Local<v8::Value> result;
    return CallEntryPoint(function, 0, nullptr).ToLocal(&result) &&
           ReadList(m_context.Get(ScriptIsolate()), result, elements);
}

void MainWindow::ReportScriptException(const v8::TryCatch& tryCatch, const wxString& format) {
    v8::Isolate* isolate = ScriptIsolate();
    wxString text;
    {
        // The exception's own toString() is script code too: it may throw, which leaves the text
        // empty, or run without end, which the watchdog stops like any other call.
        v8::TryCatch conversion(isolate);
        ScriptCallGuard watched(isolate);
        if (!tryCatch.Exception().IsEmpty())
            text = ToWxString(isolate, tryCatch.Exception());
        if (watched.Leave()) {
            ReportStoppedCall();
            return;
        }
    }
    ShowMessage(wxString::Format(format, text));
}
