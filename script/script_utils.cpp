#include "script/script_utils.h"

#include "core/md5.h"
#include "script/script_context.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Strings longer than this are not copied through the shared buffer, which would keep their
// size for the rest of the run.
constexpr size_t kScratchLimit = size_t(1) << 20;
// What a side note's cell that is no string shows, with the space after every cell.
constexpr std::string_view kNonStringCell = "***default*** ";
// The most of one console message that goes to standard error.
constexpr size_t kConsoleMessageBytes = size_t(64) << 10;

NativeData& DataOf(v8::Local<v8::Value> data) {
    return *static_cast<NativeData*>(data.As<v8::External>()->Value());
}

// `log` runs for every line, so its strings go through one buffer kept between calls instead of
// being measured first and then written: one pass in the engine and one copy of exact size.
void AssignUtf8(v8::Isolate* isolate, v8::Local<v8::String> text, std::string& utf8) {
    constexpr int kFlags = v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8;
    // A UTF-16 unit never needs more than three bytes.
    const size_t capacity = 3 * size_t(text->Length());
    if (capacity > kScratchLimit) {
        StringToUtf8(isolate, text, utf8);
        return;
    }
    static std::string s_buffer;
    if (s_buffer.size() < capacity)
        s_buffer.resize(capacity);
    const int written = text->WriteUtf8(isolate, s_buffer.data(), int(capacity), nullptr, kFlags);
    utf8.assign(s_buffer.data(), size_t(written));
}

// Writes the UTF-8 of a side note's cell and the space that every cell shows after it as the
// builder's next cell; gives the bytes it took.
size_t WriteSidenoteCell(v8::Isolate* isolate, v8::Local<v8::String> text,
                         SidenoteCellsBuilder& cells) {
    constexpr int kFlags = v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8;
    // A UTF-16 unit never needs more than three bytes; a long text is measured rather than
    // given room for three bytes each.
    size_t room = 3 * size_t(text->Length());
    if (room > kScratchLimit)
        room = size_t(text->Utf8Length(isolate));
    char* at = cells.Room(room + 1);
    const size_t written = size_t(text->WriteUtf8(isolate, at, int(room), nullptr, kFlags));
    at[written] = ' ';
    cells.EndCell(room + 1, written + 1);
    return written + 1;
}

// The colour of a value's string form. False when that conversion threw: the exception is then
// on its way to the calling script.
bool ReadColour(NativeData& data, v8::Local<v8::Context> context, v8::Local<v8::Value> value,
                uint32_t& colour) {
    const bool isString = value->IsString();
    if (isString && data.colourMemo.Find(value.As<v8::String>(), colour))
        return true;
    v8::Local<v8::String> text;
    if (!value->ToString(context).ToLocal(&text))
        return false;
    static std::string s_colourText;
    AssignUtf8(context->GetIsolate(), text, s_colourText);
    colour = data.services.ParseColour(s_colourText);
    if (isString)
        data.colourMemo.Remember(context->GetIsolate(), text, colour);
    return true;
}

// Counts `bytes` of row text for the call, or the line of a batch, under way; past its share a
// RangeError is thrown at the script and the row is not to be added.
bool TakeRowBytes(NativeData& data, v8::Isolate* isolate, size_t bytes) {
    const int32_t line = LineDriverWords()[kLinesBegun];
    if (line != data.rowBytesLine) {
        data.rowBytesLine = line;
        data.rowBytes = 0;
    }
    data.rowBytes += bytes;
    if (data.rowBytes <= kRowBytesPerCall)
        return true;
    isolate->ThrowException(v8::Exception::RangeError(
        ToV8String(isolate, "one call may add at most " + std::to_string(kRowBytesPerCall >> 20) +
                                " MB of rows")));
    return false;
}

// Where one `log` call writes the UTF-8 of its texts: buffers kept between calls, so that a row
// costs no allocation; a `log` run from script code that the outer one runs (a getter, a
// toString) gets buffers of its own, as the outer one still holds views of those. A buffer that
// grew for a long text is given back once the outermost call is done.
class LogTextBuffers {
public:
    explicit LogTextBuffers(NativeData& data) : m_data(data) {
        if (m_data.logDepth++ == 0)
            m_buffers = {&m_data.labelScratch, &m_data.fullTextScratch};
    }
    ~LogTextBuffers() {
        if (--m_data.logDepth > 0)
            return;
        for (std::string* buffer : m_buffers)
            if (buffer->capacity() > kScratchLimit)
                std::string().swap(*buffer);
    }
    LogTextBuffers(const LogTextBuffers&) = delete;
    LogTextBuffers& operator=(const LogTextBuffers&) = delete;

    // The label's and the full text's.
    std::string* const* Buffers() { return m_buffers.data(); }

private:
    NativeData& m_data;
    std::string m_ownLabel;
    std::string m_ownFullText;
    std::array<std::string*, 2> m_buffers{&m_ownLabel, &m_ownFullText};
};

// The UTF-8 of a string given to `log`: the line's own bytes when it is the very string
// handleLine was given, otherwise the string's, written into `buffer`.
std::string_view LogText(const NativeData& data, v8::Isolate* isolate, v8::Local<v8::String> text,
                         std::string& buffer) {
    const int32_t inHand = LineDriverWords()[kLinesBegun] - 1;
    if (data.batchLines && inHand >= 0 && size_t(inHand) < data.batchSize &&
        text == data.batchLines[inHand])
        return data.batchLineBytes[inHand];
    AssignUtf8(isolate, text, buffer);
    return buffer;
}

// The label and full text that `log` reads from its first argument: a string is both, an array
// gives element 0 and element 1 when they are strings, anything else leaves both empty; and the
// most characters the label can have, where a string's length tells. False when reading an
// element threw.
bool ReadLogTexts(const NativeData& data, v8::Local<v8::Context> context,
                  v8::Local<v8::Value> first, std::string* const buffers[2], LogRowView& row,
                  size_t& labelCharsAtMost) {
    v8::Isolate* isolate = context->GetIsolate();
    if (first->IsString()) {
        // The label is the full text too: the row copies as its whole label.
        row.label = LogText(data, isolate, first.As<v8::String>(), *buffers[0]);
        labelCharsAtMost = size_t(first.As<v8::String>()->Length());
        return true;
    }
    row.fullText.emplace();
    if (!first->IsArray())
        return true;
    v8::Local<v8::Array> array = first.As<v8::Array>();
    const uint32_t length = array->Length();
    std::string_view* texts[] = {&row.label, &*row.fullText};
    for (uint32_t i = 0; i < std::min<uint32_t>(length, 2); ++i) {
        v8::Local<v8::Value> element;
        if (!array->Get(context, i).ToLocal(&element))
            return false;
        if (element->IsString())
            *texts[i] = LogText(data, isolate, element.As<v8::String>(), *buffers[i]);
    }
    return true;
}

} // namespace

size_t ColourMemo::HomeOf(v8::Local<v8::String> text) {
    // The engine keeps a string's hash once it has it; a literal has it from the start.
    return size_t(unsigned(text->GetIdentityHash())) % kPlaces;
}

bool ColourMemo::Find(v8::Local<v8::String> text, uint32_t& colour) const {
    for (size_t place = HomeOf(text);; place = (place + 1) % kPlaces) {
        const Entry& entry = m_entries[place];
        if (entry.text.IsEmpty())
            return false;
        if (entry.text == text) {
            colour = entry.colour;
            return true;
        }
    }
}

void ColourMemo::Remember(v8::Isolate* isolate, v8::Local<v8::String> text, uint32_t colour) {
    if (text->Length() > kLongestText)
        return;
    // A script that makes its colour strings afresh for every line fills the memo with strings
    // that never come again.
    if (m_count == kCapacity) {
        for (Entry& entry : m_entries)
            entry.text.Reset();
        m_count = 0;
    }
    size_t place = HomeOf(text);
    while (!m_entries[place].text.IsEmpty())
        place = (place + 1) % kPlaces;
    m_entries[place].text.Reset(isolate, text);
    m_entries[place].colour = colour;
    ++m_count;
}

void AddNativeFunctions(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> global,
                        NativeData& data) {
    const v8::Local<v8::External> external = v8::External::New(isolate, &data);
    global->Set(isolate, "log", v8::FunctionTemplate::New(isolate, JsLog, external));
    global->Set(isolate, "sidenote", v8::FunctionTemplate::New(isolate, JsSidenote, external));
    global->Set(isolate, "md5", v8::FunctionTemplate::New(isolate, JsMd5, external));
    global->Set(isolate, "filter", v8::FunctionTemplate::New(isolate, JsFilter, external));
    data.lineValue.Reset(isolate, v8::String::Empty(isolate));
    global->SetAccessor(ToV8String(isolate, "line"), JsGetLine, JsSetLine, external);
}

void InstallConsole(v8::Local<v8::Context> context) {
    // The engine puts a console of its own on every new global object, whose methods do nothing
    // without a debugger attached: its place is taken here.
    v8::Isolate* isolate = context->GetIsolate();
    const v8::Local<v8::ObjectTemplate> methods = v8::ObjectTemplate::New(isolate);
    for (const char* name : {"log", "info", "warn", "error", "debug"})
        methods->Set(isolate, name, v8::FunctionTemplate::New(isolate, JsConsoleWrite));
    v8::Local<v8::Object> console;
    if (methods->NewInstance(context).ToLocal(&console))
        context->Global()->Set(context, ToV8String(isolate, "console"), console).Check();
}

void JsConsoleWrite(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ScriptCallStopRequested())
        return;
    v8::Isolate* isolate = info.GetIsolate();
    std::string text = "script:";
    for (int i = 0; i < info.Length(); ++i) {
        std::string part;
        if (!ToUtf8(isolate, info[i], part))
            return; // the exception of toString() reaches the script
        text += ' ';
        text += part;
    }
    // A message is one line of standard error, and no longer than a reader of it would want.
    if (text.size() > kConsoleMessageBytes)
        text.resize(kConsoleMessageBytes);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Each native returns at once in a call being stopped (see ScriptCallStopRequested): otherwise a
// loop of them would go on long after the stop, adding rows and copying text all the while.

void JsLog(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() == 0 || ScriptCallStopRequested())
        return;
    NativeData& data = DataOf(info.Data());
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    LogTextBuffers buffers(data);
    LogRowView row;
    size_t labelCharsAtMost = SIZE_MAX;
    if (!ReadLogTexts(data, context, info[0], buffers.Buffers(), row, labelCharsAtMost))
        return;
    if (!TakeRowBytes(data, info.GetIsolate(),
                      row.label.size() + (row.fullText ? row.fullText->size() : 0)))
        return;
    row.colours = DefaultLogRowColours(row.label);
    // Every argument is read before the row is added, so a colour whose string conversion
    // throws adds no row.
    uint32_t text = 0;
    if (info.Length() >= 2 && !ReadColour(data, context, info[1], text))
        return;
    // A text colour that is no colour leaves the default white: the list's own text colour is
    // black on its black background.
    if (text)
        row.colours.text = text;
    uint32_t background = 0;
    if (info.Length() >= 3 && !ReadColour(data, context, info[2], background))
        return;
    // A background that is no colour leaves the row's background as it was.
    if (background)
        row.colours.background = background;

    const int index = data.services.AddLogRow(row, labelCharsAtMost);
    // The next line of a batch is handed the row after this one.
    LineDriverWords()[kNextRow] = index + 1;
    data.lineLogged = LineDriverWords()[kLinesBegun];
    info.GetReturnValue().Set(index);
}

void JsSidenote(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 2 || !info[0]->IsNumber() || !info[1]->IsArray() ||
        ScriptCallStopRequested())
        return;
    NativeData& data = DataOf(info.Data());
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    std::vector<v8::Local<v8::Value>> cells;
    // A cell that cannot be read (its getter threw) adds no row; no cells, no row either:
    // colouring or linking one would change a row that is not there.
    if (!ReadList(context, info[1], cells, kMaxListElements) || cells.empty())
        return;

    // From here on no script code runs (the cells are read, and only strings are converted),
    // so the one builder serves every call.
    static SidenoteCellsBuilder s_cells;
    s_cells.Start(cells.size());
    for (v8::Local<v8::Value> cell : cells) {
        size_t bytes = kNonStringCell.size();
        if (cell->IsString())
            bytes = WriteSidenoteCell(isolate, cell.As<v8::String>(), s_cells);
        else
            s_cells.AppendCell(kNonStringCell);
        if (!TakeRowBytes(data, isolate, bytes)) {
            s_cells.ReleaseAbove(kScratchLimit);
            return;
        }
    }
    SidenoteRowView row{s_cells.Cells(), {}, info[0]->Int32Value(context).FromMaybe(0)};
    // Only strings are colours here; the conversions therefore cannot throw.
    if (info.Length() >= 3 && info[2]->IsString())
        ReadColour(data, context, info[2], row.colours.text);
    row.colours.background = kDefaultSidenoteBackground;
    if (info.Length() >= 4 && info[3]->IsString())
        ReadColour(data, context, info[3], row.colours.background);

    data.services.AddSidenoteRow(row);
    s_cells.ReleaseAbove(kScratchLimit);
}

void JsMd5(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 1 || ScriptCallStopRequested())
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

void StartRowBytesCount(NativeData& data) {
    data.rowBytes = 0;
    data.rowBytesLine = LineDriverWords()[kLinesBegun];
}

int32_t* LineDriverWords() {
    alignas(8) static int32_t s_words[kLineDriverWords] = {};
    return s_words;
}

void JsRunPromiseJobs(const v8::FunctionCallbackInfo<v8::Value>& info) {
    LineDriverWords()[kJobsMayWait] = 0;
    // A job that makes or settles a promise sets the word again.
    info.GetIsolate()->PerformMicrotaskCheckpoint();
}

void OnPromiseEvent(v8::PromiseHookType type, v8::Local<v8::Promise>, v8::Local<v8::Value>) {
    if (type == v8::PromiseHookType::kInit || type == v8::PromiseHookType::kResolve)
        LineDriverWords()[kJobsMayWait] = 1;
}

void JsGetLine(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(DataOf(info.Data()).lineValue.Get(info.GetIsolate()));
}

void JsSetLine(v8::Local<v8::Name>, v8::Local<v8::Value> value,
               const v8::PropertyCallbackInfo<void>& info) {
    if (ScriptCallStopRequested())
        return;
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::String> text;
    if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text))
        return; // the old value stays; the exception reaches the script
    DataOf(info.Data()).lineValue.Reset(isolate, text);
}

namespace {

// The option `name` of filter()'s options object as a truth value; false when the object lacks
// it. False when reading it threw: the exception is then on its way to the script.
bool ReadFilterOption(v8::Local<v8::Context> context, v8::Local<v8::Object> options,
                      const char* name, bool& value) {
    v8::Local<v8::Value> option;
    if (!options->Get(context, ToV8String(context->GetIsolate(), name)).ToLocal(&option))
        return false;
    value = option->BooleanValue(context->GetIsolate());
    return true;
}

} // namespace

void JsFilter(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ScriptCallStopRequested())
        return;
    NativeData& data = DataOf(info.Data());
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    std::string text;
    if (info.Length() >= 1 && !info[0]->IsNullOrUndefined() && !ToUtf8(isolate, info[0], text))
        return; // the exception of toString() reaches the script
    FilterOptions options;
    if (info.Length() >= 2 && info[1]->IsObject()) {
        const v8::Local<v8::Object> given = info[1].As<v8::Object>();
        if (!ReadFilterOption(context, given, "caseInsensitive", options.match.caseInsensitive) ||
            !ReadFilterOption(context, given, "regex", options.match.regularExpression) ||
            !ReadFilterOption(context, given, "invert", options.invert))
            return;
    }
    const std::string problem = data.services.SetFilter(text, options);
    if (problem.empty())
        info.GetReturnValue().Set(true);
    else
        info.GetReturnValue().Set(ToV8String(isolate, problem));
}
