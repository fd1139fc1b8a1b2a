#include "script/script_utils.h"

#include "core/md5.h"
#include "script/script_host.h"

#include <cstring>

namespace {

// The value behind `line`: one per process, kept alive outside every call's handle scope.
v8::Global<v8::String> g_lineValue;

} // namespace

void JsMd5(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 1)
        return; // undefined
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handles(isolate);
    std::string bytes;
    if (!ToUtf8(isolate, info[0], bytes))
        return; // the exception of toString() reaches the script
    // The digest covers what precedes the first NUL.
    bytes.resize(strnlen(bytes.data(), bytes.size()));
    info.GetReturnValue().Set(ToV8String(isolate, Md5Hex(bytes)));
}

void JsGetLine(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(g_lineValue.Get(info.GetIsolate()));
}

void JsSetLine(v8::Local<v8::Name>, v8::Local<v8::Value> value,
               const v8::PropertyCallbackInfo<void>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::String> text;
    if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text))
        return; // the old value stays; the exception reaches the script
    g_lineValue.Reset(isolate, text);
}

void ResetLineValue(v8::Isolate* isolate) {
    g_lineValue.Reset(isolate, v8::String::Empty(isolate));
}
