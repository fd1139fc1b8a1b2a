/*
 * Records what a script does to the program around it, so that tests can compare it. Rows and side
 * notes are copied into lists, and reported errors are collected in another. Opening, reloading
 * and handling a line each take the collected errors afterwards and compare them with the expected
 * ones, so an error counts against the call that caused it.
 */
#include "fake_services.h"

#include "core/colour_spec.h"

#include <optional>
#include <utility>

namespace {

std::optional<Rgb> LookUpTestColourName(std::string_view name) {
    static const std::pair<std::string_view, Rgb> kNames[] = {
        {"red", {255, 0, 0}},       {"blue", {0, 0, 255}}, {"yellow", {255, 255, 0}},
        {"white", {255, 255, 255}}, {"black", {0, 0, 0}},
    };
    for (const auto& [known, rgb] : kNames)
        if (name == known)
            return rgb;
    return std::nullopt;
}

} // namespace

// Returns the new row's index, 0 for the first. The label is kept whole, whatever the limit.
int FakeServices::AddLogRow(const LogRowView& row, size_t /*labelCharsAtMost*/) {
    logRows.push_back(LogRow{
        std::string(row.label),
        row.fullText ? std::optional<std::string>(*row.fullText) : std::nullopt, row.colours});
    return int(logRows.size() - 1);
}

void FakeServices::AddSidenoteRow(const SidenoteRowView& row) {
    SidenoteRow& kept = sidenoteRows.emplace_back();
    for (size_t cell = 0; cell < row.cells.size(); ++cell)
        kept.cells.emplace_back(row.cells[cell]);
    kept.colours = row.colours;
    kept.logRow = row.logRow;
}

// Text that is no colour gives 0 instead of an error.
uint32_t FakeServices::ParseColour(std::string_view colourText) {
    const std::optional<Rgb> rgb = ParseColourSpec(colourText, LookUpTestColourName);
    return rgb ? RowColours::PackRgb(*rgb) : 0;
}

// A column without a width shows "-", as in "Time/-"; an empty list gives empty text, unlike
// "(none)".
std::string Described(const std::optional<std::vector<ScriptColumn>>& columns) {
    if (!columns)
        return "(none)";
    std::string text;
    for (const ScriptColumn& column : *columns)
        text += (text.empty() ? "" : " ") + column.title + "/" +
                (column.width ? std::to_string(*column.width) : "-");
    return text;
}

void RecordingErrorSink::ReportScriptError(const std::string& utf8Message) {
    m_messages.push_back(utf8Message);
}

// Leaves the list empty, so the next call returns only later errors.
std::vector<std::string> RecordingErrorSink::Take() {
    return std::exchange(m_messages, {});
}

void ScriptTest::Open(const std::string& script, const std::vector<std::string>& messages) {
    // Without this, make_unique would build the new host while the old one still exists.
    m_host.reset();
    m_host = std::make_unique<ScriptHost>(m_services, m_errors);
    m_host->Load(script);
    EXPECT_EQ(m_errors.Take(), messages);
}

// Loads into the existing host, where Open makes a new one.
void ScriptTest::Reload(const std::string& text, const std::vector<std::string>& messages) {
    m_host->Load(text);
    EXPECT_EQ(m_errors.Take(), messages);
}

std::string ScriptTest::HandleLine(int row, const std::string& text,
                                   const std::vector<std::string>& messages) {
    const std::string result = CallHandleLine(*m_host, row, text);
    EXPECT_EQ(m_errors.Take(), messages);
    return result;
}

std::string ScriptTest::Eval(const std::string& code) {
    return EvalInContext(m_host->Context(), code);
}

std::string ScriptTest::FoundEntryPoints() const {
    const std::pair<const char*, bool> flags[] = {
        {"handleLine", m_host->HasHandleLine()},
        {"getColumns", m_host->HasGetColumns()},
        {"getIdleColors", m_host->HasGetIdleColors()},
        {"getIdleSidenote", m_host->HasGetIdleSidenote()},
        {"getCustomFunc1", m_host->HasGetCustomFunc1()},
    };
    std::string names;
    for (const auto& [name, found] : flags)
        if (found)
            names += names.empty() ? name : std::string(" ") + name;
    return names;
}
