// The files of a rotated log (app.log, app.log.1, app.log.2.gz, app.log-20270102.gz) in the
// order they were written, told from their names alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a file stands in its rotated set, from its name.
struct RotationPlace {
    enum class Kind {
        Numbered, // app.log.3, app.log.3.gz, app.3.log: the larger the number, the older
        Dated,    // app.log-20270102, app.log.2027-01-02.gz, app-20270102.log: by the date
        Live,     // app.log, or app.log.gz: no number or date, the file being written
    };
    // The name of the set's live file, the same for every member: "app.log".
    std::string base;
    Kind kind = Kind::Live;
    // Numbered: the number.
    uint64_t number = 0;
    // Dated: year, month, day, then any further numbers of the stamp (hour, minutes, seconds,
    // logrotate's %s), to compare in that order.
    std::vector<uint64_t> stamp;
    // The name ends in a compression suffix (.gz, .zst, .bz2, .xz).
    bool compressed = false;
};

// The place of the file named at the end of `path` (folders are not looked at).
//
// The rotation suffix is a number after a dot (app.log.1), or a date, YYYYMMDD or YYYY-MM-DD,
// after a dot, a dash or an underscore, optionally followed by more digits (an hour, minutes,
// seconds, or -%s: app.log-20270102-1767312000), as logrotate's dateext and dateformat make; a
// compression suffix after it is taken off first, and a suffix before the file's own extension
// (logrotate's `extension`: app.1.log, app-20270102.log) counts too. Anything else is no
// rotation suffix: a name such as app.log-20271399 is a live file of that name.
RotationPlace PlaceInRotation(std::string_view path);

// The paths ordered oldest first: by their set's base name, then numbered files from the largest
// number down, then dated files from the earliest date on (numbered files are taken to be older
// than dated ones: a set that changed is usually one that took up dateext), then the live file,
// a compressed one before a plain one. Equal places keep the order of their paths.
std::vector<std::string> OrderRotatedSet(std::vector<std::string> paths);
