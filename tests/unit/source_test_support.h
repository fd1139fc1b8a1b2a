// What the tests of log sources and the source set share: a sink that records what it is handed
// as text (dividers among the lines), files written whole or appended, gzip files.
#pragma once

#include "core/log_source.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

// A divider as the tests see it among the lines.
inline std::string DividerEntry(const SourceDivider& divider) {
    switch (divider.kind) {
    case SourceDivider::Kind::Restart:
        return "--- restart " + std::to_string(int(divider.restart.why));
    case SourceDivider::Kind::NewFile:
        return "--- new file " + divider.text;
    case SourceDivider::Kind::Broken:
        return "--- broken";
    case SourceDivider::Kind::Lost:
        return "--- lost " + divider.text;
    }
    return "--- ?";
}

class RecordingSourceSink : public SourceSink {
public:
    void OnLine(std::string_view line) override { entries.emplace_back(line); }
    void OnDivider(const SourceDivider& divider) override {
        entries.push_back(DividerEntry(divider));
        dividers.push_back(divider);
    }
    std::vector<std::string> entries;
    std::vector<SourceDivider> dividers;
};

inline void WriteText(const std::string& path, const std::string& text, const char* mode = "wb") {
    FILE* file = std::fopen(path.c_str(), mode);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
}

inline void AppendText(const std::string& path, const std::string& text) {
    WriteText(path, text, "ab");
}

// A gzip file holding `text`, as gzip(1) writes one.
inline void WriteGzip(const std::string& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(gzwrite(file, text.data(), unsigned(text.size())), int(text.size()));
    gzclose(file);
}

// Lines given without their line feeds, as a file's text.
inline std::string TextOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
