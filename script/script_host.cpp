/*
 * Hands log lines to the script and asks it for columns, idle texts and a page, turning each
 * result into plain C++ values while the watched call is still running. A line goes over at once,
 * or, while a LineBatch lives, is copied into a waiting list that is flushed when it is full,
 * before a long line, or when the outermost batch ends. The line driver's words, shared with the
 * script side, tell how many lines have begun and which row comes next; after a failed line they
 * are set so that the next call resumes behind it. While the script is off, lines become plain
 * rows.
 */
#include "script/script_host.h"

#include "core/log_source.h"

#include "script/script_context.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// A line longer than this goes to the script in a call of its own, without being copied.
constexpr size_t kLongLineBytes = size_t(64) << 10;

// Nothing for a value that is not a string: a number is not converted, so callers can tell a
// missing text from an empty one.
std::optional<std::string> StringText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    std::string text;
    // A string's string form is itself: no script code runs here.
    if (!value->IsString() || !ToUtf8(isolate, value, text))
        return std::nullopt;
    return text;
}

// Elements that are not lists are skipped and leave no gap: [["Time", 80], 7, ["Text"]] gives two
// columns, the second with its default width. On false, `columns` may hold those read so far,
// which the caller must drop.
bool ReadColumns(v8::Local<v8::Context> context, v8::Local<v8::Value> list,
                 std::vector<ScriptColumn>& columns) {
    std::vector<v8::Local<v8::Value>> descriptions;
    if (!ReadList(context, list, descriptions, kMaxListElements))
        return false;
    std::vector<v8::Local<v8::Value>> description;
    for (v8::Local<v8::Value> element : descriptions) {
        if (!element->IsArray())
            continue;
        // Title and width: what follows them is never read.
        if (!ReadList(context, element, description, 2))
            return false;
        ScriptColumn& column = columns.emplace_back();
        if (description.size() > 0 && description[0]->IsString())
            ToUtf8(context->GetIsolate(), description[0], column.title);
        // A fractional width is cut towards zero, 80.7 to 80; a width given as a string is
        // ignored.
        if (description.size() > 1 && description[1]->IsNumber()) {
            const v8::Maybe<int32_t> width = description[1]->Int32Value(context);
            if (width.IsJust())
                column.width = width.FromJust();
        }
    }
    return true;
}

} // namespace

ScriptHost::ScriptHost(ScriptServices& services, ScriptErrorSink& errors)
    : m_services(services), m_errors(errors),
      m_context(std::make_unique<ScriptContext>(services, errors)) {}

ScriptHost::~ScriptHost() = default;

void ScriptHost::Load(std::string_view utf8Source) {
    // A function that failed is not asked again until a load, so the new text gets a fresh try.
    m_idleColorsFailed = false;
    m_idleSidenoteFailed = false;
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

bool ScriptHost::IsOff() const {
    return m_context->IsOff();
}

std::string ScriptHost::OffReason() const {
    return m_context->OffReason();
}

// Batches may nest: each enters the context, but only the outermost one's `goesOn` is kept, and
// that of an inner one is ignored.
ScriptHost::LineBatch::LineBatch(ScriptHost& host, std::function<bool()> goesOn)
    : m_host(host), m_scope(std::make_unique<ScriptScope>(*host.m_context)) {
    if (m_host.m_lineBatches++ == 0)
        m_host.m_batchGoesOn = std::move(goesOn);
}

ScriptHost::LineBatch::~LineBatch() {
    // Flushed while the count is still 1: HandleLines then relies on the context this batch has
    // entered, and can still ask `m_batchGoesOn`. The scope itself is a member and ends only after
    // this body.
    if (m_host.m_lineBatches == 1)
        m_host.FlushLines();
    if (--m_host.m_lineBatches == 0)
        m_host.m_batchGoesOn = nullptr;
}

// While the script is on but has no handleLine, the line is dropped without a row. `line` and
// `fields` are copied if the line has to wait, so the caller need not keep them; `nextRow` counts
// only for the first line of a call, as the driver's words carry the row on from there.
void ScriptHost::HandleLine(int nextRow, std::string_view line, const SourceIdentity* source,
                            const LineFields* fields) {
    if (IsOff()) {
        AddPlainRow(line);
        return;
    }
    if (!HasHandleLine())
        return;
    const uint32_t slot = source ? SourceSlotOf(*source) : ScriptContext::kNoSource;
    // A long line is not worth copying to save a call.
    if (m_lineBatches == 0 || line.size() > kLongLineBytes) {
        // The lines already waiting came earlier and must reach the script first.
        FlushLines();
        // With a single line, the addresses of the parameters serve as arrays of one element.
        HandleLines(&line, &slot, 1, nextRow, fields ? &fields : nullptr);
        return;
    }
    if (m_waiting.ends.empty())
        m_waiting.firstRow = nextRow;
    if (fields) {
        // `fieldLines` says how many entries of `fields` are in use; those beyond are left from
        // earlier calls and are overwritten rather than made anew.
        const size_t used = m_waiting.fieldLines.size();
        if (used < m_waiting.fields.size())
            m_waiting.fields[used] = *fields;
        else
            m_waiting.fields.push_back(*fields);
        m_waiting.fieldLines.push_back(m_waiting.ends.size());
    }
    m_waiting.bytes.append(line);
    // Offsets, not views, as `bytes` may move when it grows: "ab" and "cde" are kept as "abcde"
    // with the ends 2 and 5.
    m_waiting.ends.push_back(m_waiting.bytes.size());
    m_waiting.sources.push_back(slot);
    if (m_waiting.ends.size() == kLinesPerCall)
        FlushLines();
}

void ScriptHost::FlushLines() {
    const size_t count = m_waiting.ends.size();
    if (count == 0)
        return;
    // Taken out before the script runs: a command run from a box's event loop finds none.
    WaitingLines waiting = std::move(m_waiting);
    m_waiting = WaitingLines();
    std::array<std::string_view, kLinesPerCall> lines;
    // Each line starts where the one before ended. The views point into the local `waiting`, which
    // therefore has to outlive the call below.
    for (size_t i = 0, start = 0; i < count; start = waiting.ends[i++])
        lines[i] = std::string_view(waiting.bytes).substr(start, waiting.ends[i] - start);
    std::array<const LineFields*, kLinesPerCall> fields{};
    // Spreads the packed fields over the lines: a line without any keeps the null pointer it was
    // initialised with.
    for (size_t i = 0; i < waiting.fieldLines.size(); ++i)
        fields[waiting.fieldLines[i]] = &waiting.fields[i];
    HandleLines(lines.data(), waiting.sources.data(), count, waiting.firstRow,
                waiting.fieldLines.empty() ? nullptr : fields.data());
    // Kept for the next lines, unless a long run of them grew it.
    if (waiting.bytes.capacity() <= kLinesPerCall * kLongLineBytes) {
        // `fields` is not cleared: with `fieldLines` empty its entries count as free, and
        // HandleLine reuses them.
        waiting.bytes.clear();
        waiting.ends.clear();
        waiting.sources.clear();
        waiting.fieldLines.clear();
        m_waiting = std::move(waiting);
    }
}

// `count` must not exceed kLinesPerCall, the size of the arrays here. `fields` is null, or has an
// entry for each line, null where the line has none.
void ScriptHost::HandleLines(const std::string_view* lines, const uint32_t* sources, size_t count,
                             int firstRow, const LineFields* const* fields) {
    // Within a batch the context is entered already: a handle scope of its own is all a call
    // needs.
    std::optional<ScriptScope> scope;
    std::optional<v8::HandleScope> handles;
    if (m_lineBatches > 0)
        handles.emplace(m_context->Isolate());
    else
        scope.emplace(*m_context);
    v8::Isolate* isolate = m_context->Isolate();
    std::array<v8::Local<v8::String>, kLinesPerCall> strings;
    std::array<v8::Local<v8::Value>, kLinesPerCall> values;
    // Kept twice: `strings` stays for the native functions during the call, while `values` is
    // filled again with the sources once the array of lines is made.
    for (size_t i = 0; i < count; ++i)
        values[i] = strings[i] = LineToV8String(isolate, lines[i]);
    const v8::Local<v8::Array> array = v8::Array::New(isolate, values.data(), count);
    // Most lines of a call share their source.
    uint32_t lastSlot = ScriptContext::kNoSource;
    v8::Local<v8::Value> lastSource = v8::Undefined(isolate);
    for (size_t i = 0; i < count; ++i) {
        if (fields && fields[i]) {
            values[i] = m_context->EntrySourceValue(sources[i], *fields[i]);
            continue;
        }
        // kNoSource and undefined are the starting pair, so leading lines without a source need no
        // lookup.
        if (sources[i] != lastSlot) {
            lastSlot = sources[i];
            lastSource = m_context->SourceValue(lastSlot);
        }
        values[i] = lastSource;
    }
    const v8::Local<v8::Array> sourceArray = v8::Array::New(isolate, values.data(), count);
    // `log(text)` of a line itself then takes the line's bytes as they are.
    NativeData& natives = m_context->Natives();
    // These point to arrays of this function and are valid only until it returns, so they are
    // reset at its end.
    natives.batchLines = strings.data();
    natives.batchLineBytes = lines;
    natives.batchSize = count;
    m_sourcesInHand = sources;
    m_linesInHand = count;
    int32_t* words = LineDriverWords();
    SetLinesBegun(0);
    words[kNextRow] = firstRow;
    natives.lineLogged = 0;
    // One pass usually handles all lines. When a line throws or is stopped, the next pass goes on
    // with the line after it, over the same two arrays.
    for (;;) {
        const CallOutcome outcome = m_context->HandleLines(array, sourceArray);
        if (outcome != CallOutcome::Threw && outcome != CallOutcome::Stopped)
            break;
        // The line in hand threw or was stopped, and that was reported.
        const int32_t begun = words[kLinesBegun];
        // `begun` counts from 1: with 3 begun, the line in hand has index 2. A call stopped before
        // any line began gives 0, which is taken as index 0.
        const size_t inHand = size_t(std::max(begun, 1) - 1);
        if (IsOff()) {
            // No line is lost to a script that is off, and none is shown twice: the line in
            // hand keeps the rows it logged before the stop.
            const bool inHandLogged = begun > 0 && natives.lineLogged == begun;
            // With 5 lines and 3 begun, plain rows are added for indexes 3 and 4 if the third line
            // had logged, and for 2, 3 and 4 if it had not.
            for (size_t i = inHand + (inHandLogged ? 1 : 0); i < count; ++i)
                AddPlainRow(lines[i]);
            break;
        }
        // `m_batchGoesOn` is asked only here, after a failed line; when it says no, the remaining
        // lines of the call are not handed over.
        if (inHand + 1 >= count || (m_batchGoesOn && !m_batchGoesOn()))
            break;
        // Rows may have come meanwhile (the idle notice's, from the box's event loop).
        SetLinesBegun(int32_t(inHand + 1));
        words[kNextRow] = m_services.NextLogRow();
    }
    m_sourcesInHand = nullptr;
    m_linesInHand = 0;
    natives.batchLines = nullptr;
    natives.batchLineBytes = nullptr;
    natives.batchSize = 0;
}

// The slot is the source's index. Once the object exists no scope is needed, which keeps the usual
// case cheap.
uint32_t ScriptHost::SourceSlotOf(const SourceIdentity& source) {
    if (m_context->HasSourceObject(source.index))
        return uint32_t(source.index);
    // Made in the context: within a batch it is entered already.
    std::optional<ScriptScope> scope;
    if (m_lineBatches == 0)
        scope.emplace(*m_context);
    return m_context->SourceSlot(source);
}

// Gives kNoSource outside a call as well: the words keep their last count then, but
// `m_sourcesInHand` is null.
uint32_t ScriptHost::SourceInHand() const {
    // The driver counts a line begun before it calls handleLine for it.
    const int32_t begun = LineDriverWords()[kLinesBegun];
    if (!m_sourcesInHand || begun < 1 || size_t(begun) > m_linesInHand)
        return ScriptContext::kNoSource;
    return m_sourcesInHand[begun - 1];
}

void ScriptHost::ForgetSources() {
    m_context->ForgetSources();
}

void ScriptHost::GiveBackUnusedMemory() {
    // V8 answers this with a full garbage collection on the calling thread, so it is nothing to do
    // for every line.
    m_context->Isolate()->LowMemoryNotification();
}

void ScriptHost::AddPlainRow(std::string_view line) {
    m_services.AddLogRow(LogRowView{line, std::nullopt, DefaultLogRowColours(line)}, SIZE_MAX);
}

void ScriptHost::HandleReset(std::string_view reason) {
    if (!m_context->Has(EntryPoint::HandleReset))
        return;
    ScriptScope scope(*m_context);
    v8::Local<v8::Value> args[] = {ToV8String(scope.Isolate(), reason)};
    m_context->Call(EntryPoint::HandleReset, 1, args);
}

// Nothing when the function is missing, fails or returns no list; an empty list gives an empty
// vector instead.
std::optional<std::vector<ScriptColumn>> ScriptHost::Columns() {
    if (!HasGetColumns())
        return std::nullopt;
    ScriptScope scope(*m_context);
    std::vector<ScriptColumn> columns;
    const CallOutcome outcome =
        m_context->Call(EntryPoint::GetColumns, 0, nullptr, [&](v8::Local<v8::Value> result) {
            return ReadColumns(scope.Context(), result, columns);
        });
    if (outcome != CallOutcome::Read)
        return std::nullopt;
    return columns;
}

std::vector<std::optional<std::string>> ScriptHost::IdleColors() {
    std::vector<std::optional<std::string>> colours;
    if (!HasGetIdleColors() || m_idleColorsFailed)
        return colours;
    ScriptScope scope(*m_context);
    const CallOutcome outcome =
        m_context->Call(EntryPoint::GetIdleColors, 0, nullptr, [&](v8::Local<v8::Value> result) {
            // Text and background: what follows them is never read.
            std::vector<v8::Local<v8::Value>> elements;
            if (!ReadList(scope.Context(), result, elements, 2))
                return false;
            // An element that is no string keeps its place as nullopt: [null, "blue"] sets only
            // the background.
            for (v8::Local<v8::Value> element : elements)
                colours.push_back(StringText(scope.Isolate(), element));
            return true;
        });
    // Called on every tick of the notice: a failure would come back ten times a second.
    m_idleColorsFailed = outcome == CallOutcome::Threw || outcome == CallOutcome::Stopped;
    if (outcome != CallOutcome::Read)
        colours.clear();
    return colours;
}

std::optional<std::vector<std::string>> ScriptHost::IdleSidenote() {
    if (!HasGetIdleSidenote() || m_idleSidenoteFailed)
        return std::nullopt;
    ScriptScope scope(*m_context);
    std::vector<std::string> cells;
    const CallOutcome outcome =
        m_context->Call(EntryPoint::GetIdleSidenote, 0, nullptr, [&](v8::Local<v8::Value> result) {
            std::vector<v8::Local<v8::Value>> elements;
            if (!ReadList(scope.Context(), result, elements, kMaxListElements))
                return false;
            cells.reserve(elements.size());
            for (v8::Local<v8::Value> element : elements)
                cells.push_back(StringText(scope.Isolate(), element).value_or(std::string()));
            return true;
        });
    m_idleSidenoteFailed = outcome == CallOutcome::Threw || outcome == CallOutcome::Stopped;
    if (outcome != CallOutcome::Read)
        return std::nullopt;
    return cells;
}

std::optional<std::string> ScriptHost::CustomFunc1(int rowCount, long selectedRow) {
    if (!HasGetCustomFunc1())
        return std::nullopt;
    ScriptScope scope(*m_context);
    v8::Isolate* isolate = scope.Isolate();
    v8::Local<v8::Value> args[] = {v8::Number::New(isolate, rowCount),
                                   v8::Number::New(isolate, double(selectedRow))};
    std::optional<std::string> page;
    bool refused = false;
    m_context->Call(EntryPoint::GetCustomFunc1, 2, args, [&](v8::Local<v8::Value> result) {
        if (!result->IsString())
            return false;
        // Measured before it is copied: a UTF-16 unit is at least one byte of UTF-8.
        v8::Local<v8::String> text = result.As<v8::String>();
        // The length in units is known at once, while the UTF-8 length means walking the text; the
        // cheap test comes first and spares that walk for a hopeless page.
        refused = size_t(text->Length()) > kMaxPageBytes ||
                  size_t(text->Utf8Length(isolate)) > kMaxPageBytes;
        if (refused)
            return false;
        page = StringText(isolate, text);
        return true;
    });
    // To Call, a refused page is just a result that was not read, which it does not report;
    // `refused` carries the reason out of the reader.
    if (refused)
        m_errors.ReportScriptError("The page of getCustomFunc1 is not shown: it is larger than " +
                                   std::to_string(kMaxPageBytes / kMiB) +
                                   " MB, the most a page may have.");
    return page;
}
