// The JavaScript engine of the process: V8's platform and one isolate, made on first use on the
// GUI thread and kept until the process ends.
#pragma once

#include <v8.h>

v8::Isolate* ScriptIsolate();
