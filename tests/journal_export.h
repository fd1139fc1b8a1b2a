// Journal files that tests write themselves: entries in the journal's export format, handed to
// systemd-journal-remote, which writes them to a journal file as a collector writes what a host
// sends (no running journald is needed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// 2027-01-03 06:30:40 UTC, in microseconds.
inline constexpr uint64_t kBaseUsec = 1798957840000000ULL;

// One entry of the export format: its fields in order (a field that is not text is written in
// the format's binary form), and its time.
struct ExportEntry {
    std::vector<std::pair<std::string, std::string>> fields;
    uint64_t usec = kBaseUsec;
};

inline ExportEntry Entry(uint64_t secondsAfterBase,
                         std::vector<std::pair<std::string, std::string>> fields) {
    return ExportEntry{std::move(fields), kBaseUsec + secondsAfterBase * 1000000};
}

// A typical entry of a host's program.
inline ExportEntry Logged(uint64_t second, const std::string& host, const std::string& message,
                          const std::string& priority = "6") {
    return Entry(second, {{"_HOSTNAME", host},
                          {"SYSLOG_IDENTIFIER", "app"},
                          {"_PID", "42"},
                          {"PRIORITY", priority},
                          {"MESSAGE", message}});
}

inline std::string ExportText(const std::vector<ExportEntry>& entries) {
    std::string text;
    for (const ExportEntry& entry : entries) {
        text += "__REALTIME_TIMESTAMP=" + std::to_string(entry.usec) + "\n";
        text += "__MONOTONIC_TIMESTAMP=" + std::to_string(entry.usec - kBaseUsec + 1000) + "\n";
        text += "_BOOT_ID=0123456789abcdef0123456789abcdef\n";
        for (const auto& [name, value] : entry.fields) {
            const bool plain = value.find_first_of(std::string("\n\0", 2)) == std::string::npos;
            if (plain) {
                text += name + "=" + value + "\n";
                continue;
            }
            // The binary form: the name, a line feed, the length as 64 bits little-endian.
            text += name + "\n";
            uint64_t length = value.size();
            for (int i = 0; i < 8; ++i, length >>= 8)
                text += char(length & 0xff);
            text += value + "\n";
        }
        text += "\n";
    }
    return text;
}

inline std::string JournalRemote() {
    for (const char* path :
         {"/lib/systemd/systemd-journal-remote", "/usr/lib/systemd/systemd-journal-remote"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

// Appends the entries to the journal file at `path` (made if there is none), as a collector
// writes what a host sends.
inline void WriteJournal(const std::string& path, const std::vector<ExportEntry>& entries) {
    const std::string command = JournalRemote() + " -o '" + path + "' - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    const std::string text = ExportText(entries);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), pipe), text.size());
    ASSERT_EQ(pclose(pipe), 0) << command;
}
