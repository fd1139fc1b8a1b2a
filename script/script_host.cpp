#include "script/script_host.h"

#include "script/script_context.h"

namespace {

std::optional<std::string> StringText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    std::string text;
    if (!value->IsString() || !ToUtf8(isolate, value, text))
        return std::nullopt;
    return text;
}

} // namespace

ScriptHost::ScriptHost(ScriptServices& services, ScriptErrorSink& errors)
    : m_context(std::make_unique<ScriptContext>(services, errors)) {}

ScriptHost::~ScriptHost() = default;

void ScriptHost::Load(std::string_view utf8Source) {
    m_context->Load(utf8Source);
}

bool ScriptHost::HasHandleLine() const {
    return m_context->Has(EntryPoint::HandleLine);
}
bool ScriptHost::HasGetColumns() const {
    return m_context->Has(EntryPoint::GetColumns);
}
bool ScriptHost::HasGetIdleColors() const {
    return m_context->Has(EntryPoint::GetIdleColors);
}
bool ScriptHost::HasGetIdleSidenote() const {
    return m_context->Has(EntryPoint::GetIdleSidenote);
}
bool ScriptHost::HasGetCustomFunc1() const {
    return m_context->Has(EntryPoint::GetCustomFunc1);
}

void ScriptHost::HandleLine(int nextRow, std::string_view line) {
    if (!HasHandleLine())
        return;
    ScriptScope scope(*m_context);
    v8::Isolate* isolate = scope.Isolate();
    v8::Local<v8::Value> args[] = {v8::Number::New(isolate, nextRow), ToV8String(isolate, line)};
    m_context->Call(EntryPoint::HandleLine, 2, args);
}

std::optional<std::vector<ScriptColumn>> ScriptHost::Columns() {
    if (!HasGetColumns())
        return std::nullopt;
    ScriptScope scope(*m_context);
    v8::Local<v8::Context> context = scope.Context();
    std::vector<v8::Local<v8::Value>> descriptions;
    if (!m_context->CallForList(EntryPoint::GetColumns, descriptions))
        return std::nullopt;
    std::vector<ScriptColumn> columns;
    std::vector<v8::Local<v8::Value>> description;
    for (v8::Local<v8::Value> element : descriptions) {
        if (!ReadList(context, element, description))
            continue;
        ScriptColumn& column = columns.emplace_back();
        if (description.size() > 0 && description[0]->IsString())
            ToUtf8(scope.Isolate(), description[0], column.title);
        if (description.size() > 1 && description[1]->IsNumber()) {
            const v8::Maybe<int32_t> width = description[1]->Int32Value(context);
            if (width.IsJust())
                column.width = width.FromJust();
        }
    }
    return columns;
}

std::vector<std::optional<std::string>> ScriptHost::IdleColors() {
    std::vector<std::optional<std::string>> colours;
    if (!HasGetIdleColors())
        return colours;
    ScriptScope scope(*m_context);
    std::vector<v8::Local<v8::Value>> elements;
    if (!m_context->CallForList(EntryPoint::GetIdleColors, elements))
        return colours;
    for (size_t i = 0; i < elements.size() && i < 2; ++i)
        colours.push_back(StringText(scope.Isolate(), elements[i]));
    return colours;
}

std::optional<std::vector<std::string>> ScriptHost::IdleSidenote() {
    if (!HasGetIdleSidenote())
        return std::nullopt;
    ScriptScope scope(*m_context);
    std::vector<v8::Local<v8::Value>> elements;
    if (!m_context->CallForList(EntryPoint::GetIdleSidenote, elements))
        return std::nullopt;
    std::vector<std::string> cells;
    cells.reserve(elements.size());
    for (v8::Local<v8::Value> element : elements)
        cells.push_back(StringText(scope.Isolate(), element).value_or(std::string()));
    return cells;
}

std::optional<std::string> ScriptHost::CustomFunc1(int rowCount, long selectedRow) {
    if (!HasGetCustomFunc1())
        return std::nullopt;
    ScriptScope scope(*m_context);
    v8::Isolate* isolate = scope.Isolate();
    v8::Local<v8::Value> args[] = {v8::Number::New(isolate, rowCount),
                                   v8::Number::New(isolate, double(selectedRow))};
    v8::Local<v8::Value> result;
    if (!m_context->Call(EntryPoint::GetCustomFunc1, 2, args).ToLocal(&result))
        return std::nullopt;
    return StringText(isolate, result);
}
