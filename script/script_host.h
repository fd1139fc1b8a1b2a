// How the window talks to its script: the scope every call runs in, and the conversions between
// script values and the program's texts.
#pragma once

#include <v8.h>
#include <wx/string.h>

#include <string>
#include <string_view>
#include <vector>

class MainWindow;

// A handle scope with the window's script context entered: what every call into the script,
// and the reading of its result, runs inside.
class ScriptScope {
public:
    explicit ScriptScope(const MainWindow& window);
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
// The string form decoded from UTF-8; empty when the conversion threw.
wxString ToWxString(v8::Isolate* isolate, v8::Local<v8::Value> value);
v8::Local<v8::String> ToV8String(v8::Isolate* isolate, std::string_view utf8);

// The elements of a script list: an array whose `length` is a number, read by index. False,
// with no elements, for anything else.
bool ReadList(v8::Local<v8::Context> context, v8::Local<v8::Value> value,
              std::vector<v8::Local<v8::Value>>& elements);
