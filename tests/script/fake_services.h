// What the script tests share: the services a script host needs, made to record what the script
// hands them, and a fixture that runs a host on them without a window.
#pragma once

#include "core/rows.h"
#include "script/script_host.h"
#include "script/script_services.h"
#include "script_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ScriptContext;

// Keeps every row the script's `log` and `sidenote` add; colours are parsed as the program
// parses them, with a few colour names of its own.
class FakeServices : public ScriptServices {
public:
    int AddLogRow(const LogRowView& row, size_t labelCharsAtMost) override;
    int NextLogRow() const override { return int(logRows.size()); }
    // The window's filter: no list here to filter.
    std::string SetFilter(const std::string&, const FilterOptions&) override { return ""; }
    void AddSidenoteRow(const SidenoteRowView& row) override;
    uint32_t ParseColour(std::string_view colourText) override;
    void OnScriptSwitchedOff() override { ++switchedOff; }

    std::vector<LogRow> logRows;
    std::vector<SidenoteRow> sidenoteRows;
    int switchedOff = 0;
};

// Keeps the texts of the script problems reported, in order.
class RecordingErrorSink : public ScriptErrorSink {
public:
    void ReportScriptError(const std::string& utf8Message) override;
    // The texts reported since the last call.
    std::vector<std::string> Take();

private:
    std::vector<std::string> m_messages;
};

// Columns as "title/width" (width "-" when absent), space-separated; "(none)" for no list.
std::string Described(const std::optional<std::vector<ScriptColumn>>& columns);

// A script host on fake services; every step checks the problems it reports.
class ScriptTest : public ::testing::Test {
protected:
    // Makes a fresh host (a context of its own) and loads `script` into it.
    void Open(const std::string& script, const std::vector<std::string>& messages = {});
    // Loads `text` into the same context, as "Reload above script" does.
    void Reload(const std::string& text, const std::vector<std::string>& messages = {});
    std::string HandleLine(int row, const std::string& text,
                           const std::vector<std::string>& messages = {});
    std::string Eval(const std::string& code);
    // The names of the entry points the host found.
    std::string FoundEntryPoints() const;

    ScriptHost& Host() { return *m_host; }
    ScriptContext& Context() { return m_host->Context(); }

    FakeServices m_services;
    RecordingErrorSink m_errors;
    std::unique_ptr<ScriptHost> m_host;
};
