// The script's `md5` function and its `line` property.
#pragma once

#include <v8.h>

void JsMd5(const v8::FunctionCallbackInfo<v8::Value>& info);
void JsGetLine(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
void JsSetLine(v8::Local<v8::Name> name, v8::Local<v8::Value> value,
               const v8::PropertyCallbackInfo<void>& info);
// Sets the value behind `line` to the empty string.
void ResetLineValue(v8::Isolate* isolate);
