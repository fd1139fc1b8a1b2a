/*
 * Runs script text and handleLine calls against a ScriptContext and turns the outcome into plain
 * strings, so that tests compare text and hold no V8 handles. The calling functions open their own
 * ScriptScope and convert the result before that scope ends, since the handles live no longer.
 * Failures come back as text too, so a caller has to compare the whole answer.
 */
#include "script_calls.h"

#include "script/script_context.h"
#include "script/script_host.h"

const char kQuietScript[] = "function handleLine(row, text) {}\n"
                            "function getColumns() { return []; }\n";

namespace {

// The string form of a value, or "(no string form)" when the conversion threw.
std::string TextOf(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    // Converting an object can run its toString(); what that throws ends here and leaves the
    // caller's TryCatch alone.
    v8::TryCatch tryCatch(isolate);
    std::string text;
    if (!ToUtf8(isolate, value, text))
        return "(no string form)";
    return text;
}

} // namespace

std::string EvalInContext(ScriptContext& context, const std::string& code) {
    ScriptScope scope(context);
    v8::Isolate* isolate = scope.Isolate();
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (!v8::Script::Compile(scope.Context(), ToV8String(isolate, code)).ToLocal(&script) ||
        !script->Run(scope.Context()).ToLocal(&result))
        return "exception: " + TextOf(isolate, tryCatch.Exception());
    return TextOf(isolate, result);
}

std::string CallHandleLineEntry(ScriptContext& context, int row, const std::string& text) {
    ScriptScope scope(context);
    v8::Isolate* isolate = scope.Isolate();
    v8::Local<v8::Value> args[] = {v8::Number::New(isolate, row), ToV8String(isolate, text)};
    std::string answer = "(no result)";
    // When no result arrives, this callback leaves the preset text standing.
    context.Call(EntryPoint::HandleLine, 2, args, [&](v8::Local<v8::Value> result) {
        answer = TextOf(isolate, result);
        return true;
    });
    return answer;
}

std::string CallHandleLine(ScriptHost& host, int row, const std::string& text) {
    if (!host.HasHandleLine())
        return "(not called)";
    return CallHandleLineEntry(host.Context(), row, text);
}
