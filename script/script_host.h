// The script host: the user's script and the calls the program makes into it, in the program's
// own types. The engine behind it (script/script_context.h) stays out of every other header.
#pragma once

#include "script/script_services.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LineFields;
struct SourceIdentity;

class ScriptContext;
class ScriptScope;

// One column description of getColumns: [title, width]. An entry of the wrong type is left out.
struct ScriptColumn {
    std::string title; // UTF-8
    std::optional<int> width;
};

// Every call runs under the watchdog, from the call to the end of the reading of its result; a
// call that throws, runs too long or runs out of memory is reported to the error sink and gives
// no result. Lists are read up to kMaxListElements (script_context.h) elements.
class ScriptHost {
public:
    // The largest page getCustomFunc1 may give, in bytes of UTF-8. The window's HTML view takes
    // about 10 s to lay out 2 MiB of short paragraphs, and four times as long for twice as much.
    static constexpr size_t kMaxPageBytes = size_t(2) << 20;

    ScriptHost(ScriptServices& services, ScriptErrorSink& errors);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;

    // A read pass that hands many lines to handleLine: while it lives the context stays
    // entered, and the lines go to the script kLinesPerCall at a time, in one call into the
    // engine (each line still has the whole time limit, and its exception or stop is reported
    // as before). `goesOn` is asked after a line whose call ended in a box, whose event loop may
    // have run a command: false when the lines after it are no longer wanted (delivery was
    // stopped or started again). The lines still waiting go to the script when the batch ends.
    class LineBatch {
    public:
        LineBatch(ScriptHost& host, std::function<bool()> goesOn);
        ~LineBatch();
        LineBatch(const LineBatch&) = delete;
        LineBatch& operator=(const LineBatch&) = delete;

    private:
        ScriptHost& m_host;
        std::unique_ptr<ScriptScope> m_scope;
    };
    // As many lines as the reader of a file handles between two looks at its clock.
    static constexpr size_t kLinesPerCall = 16;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Compiles and runs the script's text and looks up its entry points; see ScriptContext. A
    // script that was switched off, or whose idle functions failed, is on again in full.
    void Load(std::string_view utf8Source);

    bool HasHandleLine() const;
    bool HasGetColumns() const;
    bool HasGetIdleColors() const;
    bool HasGetIdleSidenote() const;
    bool HasGetCustomFunc1() const;

    // Switched off for keeping too much memory after a call was stopped for it: nothing of the
    // script runs until it is loaded again. OffReason() says why, empty while it is on.
    bool IsOff() const;
    std::string OffReason() const;

    // handleLine(nextRow, line), for one line of the log: well-formed UTF-8, as the line
    // assembler hands lines over, which is not checked again. While the script is off, and for the
    // line whose call switched it off and those after it in its call, the line becomes a plain
    // log row, as log(line) makes it; the line in hand keeps instead the rows it logged before
    // the stop, when it logged any. In a LineBatch the line may wait for the lines after it,
    // until FlushLines or the end of the batch; each line after the first of a call is given
    // the row after the last one `log` added.
    // `source`: the line's source, handed to handleLine as its third argument (undefined when
    // null); with `fields` (a journal entry's), an object of the line's own that has them too
    // (see ScriptContext::EntrySourceValue).
    void HandleLine(int nextRow, std::string_view line, const SourceIdentity* source = nullptr,
                    const LineFields* fields = nullptr);
    // Another set of sources: the objects of the ones before go.
    void ForgetSources();
    // The index of the source of the line whose handleLine runs now (for the rows it logs);
    // UINT32_MAX outside one, or for a line without a source.
    uint32_t SourceInHand() const;
    // Hands the lines waiting in a LineBatch to handleLine now: before rows that are not the
    // script's are added after them.
    void FlushLines();
    // handleReset(reason), when the script has one: the log rows start again, "reload" for
    // "Reload log" (the file is read again from its start) and "clear" for "Clear log", so that
    // what the script counted about the old rows can go with them.
    void HandleReset(std::string_view reason);
    // The list getColumns gives: one column for each element that is a list; nullopt when the
    // script has no getColumns, or the call failed or gave no list.
    std::optional<std::vector<ScriptColumn>> Columns();
    // The first two elements of the list getIdleColors gives, each its text when it is a
    // string; empty when there is no list. A getIdleColors that throws or is stopped is reported
    // once and not called again until the script is loaded again: the notice keeps its own
    // colours.
    std::vector<std::optional<std::string>> IdleColors();
    // The elements of the list getIdleSidenote gives, each its text when it is a string and
    // empty otherwise; nullopt when there is no list. One that fails is dropped as getIdleColors
    // is: the notice goes on without a side note.
    std::optional<std::vector<std::string>> IdleSidenote();
    // getCustomFunc1(rowCount, selectedRow): the page it gives, when that is a string of at most
    // kMaxPageBytes; a larger one is reported and refused.
    std::optional<std::string> CustomFunc1(int rowCount, long selectedRow);

    // Gives back the engine's memory that the script no longer holds: for the end of a load,
    // whose strings the engine kept room for. Takes a full collection, a few milliseconds.
    void GiveBackUnusedMemory();

    // The engine behind the host, for code that works with script values directly.
    ScriptContext& Context() { return *m_context; }

private:
    // Lines waiting in a batch: their bytes one after another, where each ends, each one's
    // source (ScriptContext::SourceSlot), and the row the first is given.
    // The lines with fields: their places among the lines, and their fields in the first
    // `fieldCount` of `fields` (whose strings are kept for the next lines).
    struct WaitingLines {
        std::string bytes;
        std::vector<size_t> ends;
        std::vector<uint32_t> sources;
        std::vector<size_t> fieldLines;
        std::vector<LineFields> fields;
        int firstRow = 0;
    };
    // Calls handleLine for `count` lines in one call; see HandleLine. `fields`, where given,
    // holds each line's fields (null for a line without).
    void HandleLines(const std::string_view* lines, const uint32_t* sources, size_t count,
                     int firstRow, const LineFields* const* fields = nullptr);
    void AddPlainRow(std::string_view line);
    uint32_t SourceSlotOf(const SourceIdentity& source);

    ScriptServices& m_services;
    ScriptErrorSink& m_errors;
    std::unique_ptr<ScriptContext> m_context;
    // LineBatch objects alive: while there is one, the context is entered already.
    int m_lineBatches = 0;
    std::function<bool()> m_batchGoesOn;
    WaitingLines m_waiting;
    // The sources of the lines of the call under way, and how many.
    const uint32_t* m_sourcesInHand = nullptr;
    size_t m_linesInHand = 0;
    // The idle functions that failed since the last load.
    bool m_idleColorsFailed = false;
    bool m_idleSidenoteFailed = false;
};
