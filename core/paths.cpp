/*
 * Turns file paths into text fit for display and finds the default script on disk. PathForDisplay
 * accepts valid UTF-8 as it is, then tries the locale's character set, and falls back on
 * ToValidUtf8. The script search starts from an executable's path, such as ExecutablePath returns:
 * DefaultScriptCandidates lists places in order of preference and FindDefaultScript takes the
 * first that is a regular file.
 */
#include "core/paths.h"

#include "core/utf8.h"

#include <climits>
#include <cwchar>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef LOGMON_DATA_DIR
#error "the build names the installed data folder in LOGMON_DATA_DIR"
#endif

namespace {

// Expects a code point up to 0x10ffff that is no surrogate, which DecodeWithLocale checks first.
// 0x20ac, for example, becomes the bytes e2 82 ac.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// The path decoded with the locale's character set; false when a byte makes no character there.
bool DecodeWithLocale(const std::string& path, std::string& text) {
    std::mbstate_t state{};
    const char* next = path.data();
    const char* const end = path.data() + path.size();
    while (next < end) {
        wchar_t c = 0;
        const size_t length = std::mbrtowc(&c, next, size_t(end - next), &state);
        // size_t(-1) reports an invalid sequence, size_t(-2) one cut off by the end of the path.
        // On failure `text` keeps what was decoded so far, so it is usable only after true.
        if (length == size_t(-1) || length == size_t(-2) || uint32_t(c) > 0x10ffff ||
            (c >= 0xd800 && c <= 0xdfff))
            return false;
        // A NUL byte cannot be in a path; it would only end the name.
        if (length == 0)
            return false;
        AppendUtf8(char32_t(c), text);
        next += length;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/logmon" gives "/", not an empty string; "/usr/bin" gives "/usr".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string PathForDisplay(const std::string& path) {
    if (IsValidUtf8(path))
        return path;
    std::string decoded;
    if (!LocaleIsUtf8() && DecodeWithLocale(path, decoded))
        return decoded;
    return ToValidUtf8(path);
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long target silently, so a full buffer may hold a truncated path and is
    // refused.
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return std::string();
    return std::string(buffer, size_t(length));
}

std::vector<std::string> DefaultScriptCandidates(const std::string& executablePath) {
    const std::string relative = "share/logmon/default.js";
    std::vector<std::string> candidates;
    if (!executablePath.empty()) {
        const std::string folder = FolderOf(executablePath);
        // For /opt/bin/logmon this looks under /opt/bin/share first, then under /opt/share.
        candidates.push_back(Join(folder, relative));
        candidates.push_back(Join(FolderOf(folder), relative));
    }
    candidates.push_back(std::string(LOGMON_DATA_DIR) + "/logmon/default.js");
    return candidates;
}

std::string FindDefaultScript(const std::string& executablePath) {
    for (const std::string& candidate : DefaultScriptCandidates(executablePath))
        if (IsRegularFile(candidate))
            return candidate;
    return std::string();
}
