// The row store behind the log and side-note lists, and the script's `log` and `sidenote`.
#include "script/script_host.h"
#include "ui/main_window.h"
#include "views/list_rows.h"

#include <algorithm>
#include <array>

namespace {

// The list control the program was first written for read back at most this many characters
// of a label, and every read-back of a label (search, copy) keeps to that.
constexpr size_t kLabelReadBackChars = 511;
// A label the read-back cuts gets this background unless the script gives one.
constexpr uint32_t kLongRowBackground = RowColours::kSet | 0x3c3c3c;
constexpr uint32_t kDefaultLogText = RowColours::kSet | 0xffffff;
constexpr uint32_t kDefaultSidenoteBackground = RowColours::kSet | 0xf5e3cb;
// Strings longer than this are not copied through the shared buffer, which would keep their
// size for the rest of the run.
constexpr size_t kScratchLimit = size_t(1) << 20;

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// The first `maxChars` characters (code points) of UTF-8 text.
std::string_view Utf8Prefix(std::string_view text, size_t maxChars) {
    if (text.size() <= maxChars)
        return text;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuationByte(text[i]) && chars++ == maxChars)
            return text.substr(0, i);
    return text;
}

bool HasMoreCharsThan(std::string_view text, size_t count) {
    return Utf8Prefix(text, count).size() < text.size();
}

uint32_t PackRgb(const Rgb& rgb) {
    return RowColours::kSet | uint32_t(rgb.red) << 16 | uint32_t(rgb.green) << 8 | rgb.blue;
}

// `log` runs for every line, so its strings go through one buffer kept between calls instead of
// being measured first and then written: one pass in the engine and one copy of exact size.
void AssignUtf8(v8::Isolate* isolate, v8::Local<v8::String> text, std::string& utf8) {
    // A UTF-16 unit never needs more than three bytes.
    const size_t capacity = 3 * size_t(text->Length());
    if (capacity > kScratchLimit) {
        ToUtf8(isolate, text, utf8);
        return;
    }
    static std::string s_buffer;
    if (s_buffer.size() < capacity)
        s_buffer.resize(capacity);
    const int written =
        text->WriteUtf8(isolate, s_buffer.data(), int(capacity), nullptr,
                        v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
    utf8.assign(s_buffer.data(), size_t(written));
}

// Scripts pass the same few colour strings, mostly literals, with every line; the engine then
// hands over the very same string each time, which is recognised here without being read.
class ColourMemo {
public:
    bool Find(v8::Local<v8::String> text, uint32_t& colour) const {
        for (const Entry& entry : m_entries)
            if (entry.text == text) {
                colour = entry.colour;
                return true;
            }
        return false;
    }
    void Remember(v8::Isolate* isolate, v8::Local<v8::String> text, uint32_t colour) {
        Entry& entry = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        entry.text.Reset(isolate, text);
        entry.colour = colour;
    }

private:
    struct Entry {
        v8::Global<v8::String> text;
        uint32_t colour = 0;
    };
    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
};

// The colour of a value's string form. False when that conversion threw: the exception is then
// on its way to the calling script.
bool ReadColour(MainWindow& window, v8::Local<v8::Context> context, v8::Local<v8::Value> value,
                uint32_t& colour) {
    // Kept for the whole run with the engine's isolate, which is never disposed.
    static ColourMemo* const s_memo = new ColourMemo;
    const bool isString = value->IsString();
    if (isString && s_memo->Find(value.As<v8::String>(), colour))
        return true;
    v8::Local<v8::String> text;
    if (!value->ToString(context).ToLocal(&text))
        return false;
    static std::string s_spec;
    AssignUtf8(context->GetIsolate(), text, s_spec);
    colour = window.ParseColour(s_spec);
    if (isString)
        s_memo->Remember(context->GetIsolate(), text, colour);
    return true;
}

// The label and full text that `log` reads from its first argument: a string is both, an array
// gives element 0 and element 1 when they are strings, anything else leaves both empty. False
// when reading an element threw.
bool ReadLogTexts(v8::Local<v8::Context> context, v8::Local<v8::Value> first, LogRow& row) {
    v8::Isolate* isolate = context->GetIsolate();
    if (first->IsString()) {
        AssignUtf8(isolate, first.As<v8::String>(), row.label);
        // A label that the read-back keeps whole copies as itself; only a longer one needs its
        // full text stored beside it.
        row.hasFullText = HasMoreCharsThan(row.label, kLabelReadBackChars);
        if (row.hasFullText)
            row.fullText = row.label;
        return true;
    }
    row.hasFullText = true;
    if (!first->IsArray())
        return true;
    v8::Local<v8::Array> array = first.As<v8::Array>();
    const uint32_t length = array->Length();
    std::string* texts[] = {&row.label, &row.fullText};
    for (uint32_t i = 0; i < std::min<uint32_t>(length, 2); ++i) {
        v8::Local<v8::Value> element;
        if (!array->Get(context, i).ToLocal(&element))
            return false;
        if (element->IsString())
            AssignUtf8(isolate, element.As<v8::String>(), *texts[i]);
    }
    return true;
}

} // namespace

int MainWindow::AppendLogRow(LogRow row) {
    const int index = int(m_logRows.size());
    m_logRows.push_back(std::move(row));
    m_rowCount = int(m_logRows.size());
    // The list only stores the count, so this costs the same for every row.
    m_logList->SyncRowCount(m_rowCount);
    return index;
}

int MainWindow::AppendSidenoteRow(SidenoteRow row) {
    const int index = int(m_sidenoteRows.size());
    m_sidenoteRows.push_back(std::move(row));
    m_sidenoteRowCount = int(m_sidenoteRows.size());
    m_sidenoteList->SyncRowCount(m_sidenoteRowCount);
    return index;
}

void MainWindow::RestartIdleNotice() {
    // The timer exists once monitoring has started.
    if (!m_idleTimer)
        return;
    m_idleTimer->Stop();
    if (m_hasGetIdleSidenote)
        m_idleTimer->Start(2000, wxTIMER_CONTINUOUS);
}

uint32_t MainWindow::ParseColour(std::string_view colourText) {
    const std::optional<Rgb> rgb = m_colourCache.Parse(colourText);
    return rgb ? PackRgb(*rgb) : 0;
}

void MainWindow::JsLog(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() == 0)
        return;
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    LogRow row;
    if (!ReadLogTexts(context, info[0], row))
        return;
    MainWindow* window = g_mainWindow;
    if (!window)
        return;

    if (HasMoreCharsThan(row.label, kLabelReadBackChars - 1))
        row.colours.background = kLongRowBackground;
    row.colours.text = kDefaultLogText;
    // Every argument is read before the row is added, so a colour whose string conversion
    // throws adds no row.
    if (info.Length() >= 2 && !ReadColour(*window, context, info[1], row.colours.text))
        return;
    uint32_t background = 0;
    if (info.Length() >= 3 && !ReadColour(*window, context, info[2], background))
        return;
    // A background that is no colour leaves the row's background as it was.
    if (background)
        row.colours.background = background;

    info.GetReturnValue().Set(window->AppendLogRow(std::move(row)));
}

void MainWindow::JsSidenote(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 2 || !info[0]->IsNumber() || !info[1]->IsArray())
        return;
    MainWindow* window = g_mainWindow;
    if (!window)
        return;
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    std::vector<v8::Local<v8::Value>> cells;
    ReadList(context, info[1], cells);
    // No cells, no row: colouring or linking one would change a row that is not there.
    if (cells.empty())
        return;

    SidenoteRow row;
    row.logRow = info[0]->Int32Value(context).FromMaybe(0);
    row.cells.reserve(cells.size());
    for (v8::Local<v8::Value> cell : cells) {
        std::string& text = row.cells.emplace_back();
        if (cell->IsString())
            AssignUtf8(isolate, cell.As<v8::String>(), text);
        else
            text = "***default***";
        text += ' ';
    }
    // Only strings are colours here; the conversions therefore cannot throw.
    if (info.Length() >= 3 && info[2]->IsString())
        ReadColour(*window, context, info[2], row.colours.text);
    row.colours.background = kDefaultSidenoteBackground;
    if (info.Length() >= 4 && info[3]->IsString())
        ReadColour(*window, context, info[3], row.colours.background);

    window->AppendSidenoteRow(std::move(row));
    window->RestartIdleNotice();
}

void MainWindow::ScrollToLogRow(int row) {
    if (m_rowCount == 0)
        return;
    m_logList->EnsureVisible(m_rowCount - 1);
    // Showing the row 20 above the target after the last one puts the target 20 rows below the
    // top of the view; a target among the last rows is only made visible.
    const int64_t target =
        int64_t(m_rowCount) - row > 30 ? std::max<int64_t>(int64_t(row) - 20, 0) : row;
    if (HasRow(*m_logList, long(target)))
        m_logList->EnsureVisible(long(target));
}

wxString MainWindow::LogRowLabel(int row) const {
    const std::string_view label = Utf8Prefix(m_logRows[row].label, kLabelReadBackChars);
    return wxString::FromUTF8(label.data(), label.size());
}
