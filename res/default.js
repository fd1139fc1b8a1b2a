// logmon's default script: what a file named alone on the command line (or opened from the
// desktop) is shown through when no --script is given.
//
// It recognises the usual log formats and colours each row by the level the format gives it:
// errors white on red, warnings black on yellow, every other line as it is. Errors and warnings
// also become side notes, with the time, level, source and message the format gave. The level
// is read only where the format puts it: a package named libgpg-error, a path /api/errors or the
// word "error" inside the message of an INFO line are no error, and a line of no known format
// stays a plain row.
//
//   syslog (RFC 3164, RFC 5424)   <PRI> severity 0-3 error, 4 warning; without one, a level word
//                                 leading the message
//   journal short / short-iso     "Jan 03 06:30:40 host prog[12]: msg": a level word leading the
//                                 message ("error:", "[error]", "<warn>", "ERROR ...")
//   the journal itself            its entry's priority (source.priority): 0-3 error, 4 warning;
//   (--journal, --journal-dir)    a message of several lines shows its first in the row, and
//                                 the whole entry in the full text
//   access logs (common/combined) status 5xx error, 4xx warning
//   nginx / Apache error logs     "[error]", "[core:error]"
//   JSON lines                    "level"/"lvl" (a name, or pino's 50+ error, 40 warning),
//                                 "severity"/"PRIORITY" (a name, or syslog's 0-7)
//   logfmt                        level=, lvl=, severity= (Go slog, logrus)
//   application loggers           the level word after the time stamp (log4j, logback, Spring,
//                                 Python, Rust tracing, zap), Python's "ERROR:root:msg", glog and
//                                 klog's "E0102 ...", logrus's "ERRO[0000]"
//
// Every line is looked at only in its first 4 kB, with character tests at the places the formats
// put things and the engine's indexOf, no regular expression over a line but the one that takes
// terminal colour codes out of a coloured line's head, and a plain line allocates nothing but,
// beyond 4 kB, the view of its head: a binary line or one of 100 kB costs what logging it costs.
// Copy this file and change it to make a script of your own.

var errorText = "#ffffff", errorBackground = "#b71c1c";
var warningText = "#000000", warningBackground = "#ffd54f";
var errorNoteBackground = "#ffb4b4", warningNoteBackground = "#ffe9a0";

// What a word or a field says: nothing, a level that is no problem (info, debug...), a warning
// or an error.
var NO_LEVEL = 0, OTHER_LEVEL = 1, WARNING = 2, ERROR = 3;

// How far into a line the formats are looked for.
var HEAD = 4096;

// The side note's cells of the last error or warning, set by the format that found it.
var found = { time: "", source: "", message: "" };

function getColumns() {
    return [["Time", 175], ["Level", 60], ["Source", 80], ["Message", 400]];
}

// Kept small, as every function a plain line passes through, so that the engine compiles the
// way of a plain line as one piece.
function handleLine(row, text, source) {
    if (source !== undefined && source.fields !== undefined) {
        journalEntry(text, source);
        return;
    }
    if (text.charCodeAt(0) === 27) {
        var shown = withoutColourCodes(text);
        logLevelled(levelOfLine(shown), shown === text ? text : [shown, text]);
        return;
    }
    var level = levelOfLine(text);
    if (level === NO_LEVEL)
        log(text);
    else
        logLevelled(level, text);
}

// A line of `level` (as levelOfLine found it, with its side note's cells in `found`), or one
// whose colour codes were taken out of its label: `entry` is what log() is given.
function logLevelled(level, entry) {
    if (level === ERROR)
        note(log(entry, errorText, errorBackground), "error", errorNoteBackground);
    else if (level === WARNING)
        note(log(entry, warningText, warningBackground), "warning", warningNoteBackground);
    else
        log(entry);
}

// A journal's entry, "2027-01-03T06:30:40+0000 host prog[12]: msg": its priority is its level
// (without one, a level word leading the message). Its first line is the row's label, the
// whole entry the row's full text.
function journalEntry(text, source) {
    var lineEnd = text.indexOf("\n");
    var first = lineEnd < 0 ? text : text.slice(0, lineEnd);
    var entry = lineEnd < 0 ? text : [first, text];
    var priority = source.priority;
    if (priority === undefined) {
        logLevelled(levelOfLine(first), entry);
        return;
    }
    var level = priority <= 3 ? ERROR : priority === 4 ? WARNING : OTHER_LEVEL;
    if (level >= WARNING) {
        var timeEnd = first.indexOf(" ");
        var messageStart = first.indexOf(": ", timeEnd);
        setFound(first.slice(0, timeEnd), source.identifier,
                 messageStart < 0 ? "" : first.slice(messageStart + 2));
    }
    logLevelled(level, entry);
}

function note(index, levelName, background) {
    sidenote(index, [found.time, levelName, found.source, found.message], "#000000", background);
}

// Terminal colour codes (Rust tracing, and others writing to a terminal) out of the line's head.
function withoutColourCodes(text) {
    var head = text.length > HEAD ? text.slice(0, HEAD) : text;
    return head.replace(/\x1b\[[0-9;]*[A-Za-z]/g, "");
}

function setFound(time, source, message) {
    found.time = time;
    found.source = source;
    found.message = message;
}

// The level of a line: the format is told by its first character. Only the line's head is
// looked at: every search below ends with it.
function levelOfLine(text) {
    if (text.length > HEAD)
        text = text.slice(0, HEAD);
    var c = text.charCodeAt(0);
    if (c >= 48 && c <= 57)
        return digitLine(text);
    if (c === 60) // <
        return syslogWithPriority(text);
    if (c === 123) // {
        return jsonLine(text);
    if (c === 91) // [
        return bracketedTimeLine(text);
    if (isLetter(c))
        return letterLine(text, c);
    return NO_LEVEL;
}

// ---- Characters and words ----

function isDigit(c) {
    return c >= 48 && c <= 57;
}

function isLetter(c) {
    c |= 32;
    return c >= 97 && c <= 122;
}

function isUpper(c) {
    return c >= 65 && c <= 90;
}

function isBlank(c) {
    return c === 32 || c === 9;
}

function digitsAt(text, p, count) {
    for (var i = 0; i < count; ++i)
        if (!isDigit(text.charCodeAt(p + i)))
            return false;
    return true;
}

function skipBlanks(text, p) {
    while (isBlank(text.charCodeAt(p)))
        ++p;
    return p;
}

// Where the run of letters from p ends (a run longer than any level word is cut).
function lettersEnd(text, p) {
    var end = p;
    while (end - p < 14 && isLetter(text.charCodeAt(end)))
        ++end;
    return end;
}

// Where the token from p ends (a space or the end of the line), or -1 beyond `limit`.
function tokenEnd(text, p, limit) {
    var end = text.indexOf(" ", p);
    if (end < 0)
        end = text.length;
    return end > limit ? -1 : end;
}

// The first `c` (a one-character string) in [from, limit), or -1.
function findChar(text, c, from, limit) {
    var p = text.indexOf(c, from);
    return p < limit ? p : -1;
}

// The closing quote of a string that starts at `from` (just after its opening quote): the first
// quote after an even number of backslashes; -1 when there is none.
function quoteEnd(text, from) {
    for (var p = text.indexOf('"', from); p >= 0; p = text.indexOf('"', p + 1)) {
        var escapes = 0;
        while (text.charCodeAt(p - 1 - escapes) === 92)
            ++escapes;
        if (escapes % 2 === 0)
            return p;
    }
    return -1;
}

// Whether text[p, p + length) is `word` (lower case), in any case.
function isWord(text, p, length, word) {
    if (length !== word.length)
        return false;
    for (var i = 0; i < length; ++i) {
        var c = text.charCodeAt(p + i);
        if (isUpper(c))
            c += 32;
        if (c !== word.charCodeAt(i))
            return false;
    }
    return true;
}

// Four letters in one number, in lower case: a word is told by one comparison.
function key4(text, p) {
    return (text.charCodeAt(p) | 32) << 21 | (text.charCodeAt(p + 1) | 32) << 14 |
           (text.charCodeAt(p + 2) | 32) << 7 | (text.charCodeAt(p + 3) | 32);
}

var ERRO = key4("erro", 0), EROR = key4("eror", 0), WARN = key4("warn", 0),
    INFO = key4("info", 0), DEBU = key4("debu", 0), DBUG = key4("dbug", 0),
    TRAC = key4("trac", 0), FATA = key4("fata", 0), CRIT = key4("crit", 0),
    ALER = key4("aler", 0), EMER = key4("emer", 0), PANI = key4("pani", 0),
    SEVE = key4("seve", 0), NOTI = key4("noti", 0), VERB = key4("verb", 0),
    FINE = key4("fine", 0), CONF = key4("conf", 0);

// Where the word levelAt last found ends.
var levelWordEnd = 0;
var DBG = key4("dbg ", 0) >> 7;

// The level the whole word at p names, in any case (no letter may follow it), with its end in
// levelWordEnd; NO_LEVEL when it names none. Most lines ask it about INFO or DEBUG: those are
// told first, each by one comparison.
function levelAt(text, p) {
    var key = key4(text, p);
    var fifth = text.charCodeAt(p + 4) | 32;
    var n = key === INFO ? (fifth === 114 ? 0 : 4)
            : key === DEBU ? (fifth === 103 ? 5 : 4)
            : key === ERRO ? (fifth === 114 ? 5 : 4)
            : key === WARN ? (fifth === 105 ? 0 : 4)
            : 0;
    if (n === 0)
        return rareLevelAt(text, p, key, fifth);
    var after = text.charCodeAt(p + n) | 32;
    if (after >= 97 && after <= 122)
        return NO_LEVEL;
    levelWordEnd = p + n;
    return key === ERRO ? ERROR : key === WARN ? WARNING : OTHER_LEVEL;
}

// levelAt's words but for the usual INFO, DEBUG, ERROR and WARN.
function rareLevelAt(text, p, key, fifth) {
    var n = 4, level = OTHER_LEVEL;
    if (key === INFO) {
        n = isWord(text, p, 13, "informational") ? 13 : isWord(text, p, 11, "information") ? 11 : 0;
    } else if (key === WARN) {
        level = WARNING;
        n = isWord(text, p, 7, "warning") ? 7 : 0;
    } else if (key === TRAC) {
        n = fifth === 101 ? 5 : 4; // trace
    } else if (key === FATA) {
        level = ERROR;
        n = fifth === 108 ? 5 : 4; // fatal
    } else if (key === CRIT) {
        level = ERROR;
        if (fifth === 105) // i
            n = isWord(text, p, 8, "critical") ? 8 : 0;
    } else if (key === EMER) {
        level = ERROR;
        n = fifth !== 103 ? 0 : isWord(text, p, 9, "emergency") ? 9 : 5; // emerg
    } else if (key === PANI) {
        level = ERROR;
        n = fifth === 99 ? 5 : 4; // panic
    } else if (key === ALER) {
        level = ERROR;
        n = fifth === 116 ? 5 : 0; // alert
    } else if (key === EROR) {
        level = ERROR;
    } else if (key === DBUG) {
        // as it is
    } else if (key === SEVE) {
        level = ERROR;
        n = isWord(text, p, 6, "severe") ? 6 : 0;
    } else if (key === NOTI) {
        n = isWord(text, p, 6, "notice") ? 6 : 0;
    } else if (key === VERB) {
        n = isWord(text, p, 7, "verbose") ? 7 : 0;
    } else if (key === FINE) {
        n = fifth === 114 ? 5 : fifth !== 115 ? 4 : isWord(text, p, 6, "finest") ? 6 : 0;
    } else if (key === CONF) {
        n = isWord(text, p, 6, "config") ? 6 : 0;
    } else {
        var three = key >> 7; // err, inf, dbg
        if (three === ERRO >> 7)
            level = ERROR;
        else if (three !== INFO >> 7 && three !== DBG)
            return NO_LEVEL;
        n = 3;
    }
    var after = text.charCodeAt(p + n) | 32;
    if (n === 0 || (after >= 97 && after <= 122))
        return NO_LEVEL;
    levelWordEnd = p + n;
    return level;
}

// The level the letters text[p, end) name, in any case.
function levelOfWord(text, p, end) {
    var level = levelAt(text, p);
    return level !== NO_LEVEL && levelWordEnd === end ? level : NO_LEVEL;
}

// The level of a word that leads a message: "error:", "[error]", "<warn>", "(crit)", or a word in
// capitals followed by a blank ("ERROR disk full"). "Error handling" and "errors" are none.
function leadingLevel(text, p) {
    var open = text.charCodeAt(p);
    var close = open === 91 ? 93 : open === 60 ? 62 : open === 40 ? 41 : 0;
    var start = close ? p + 1 : p;
    var level = levelAt(text, start);
    if (level < WARNING)
        return NO_LEVEL;
    var end = levelWordEnd;
    var after = text.charCodeAt(end);
    if (close)
        return after === close ? level : NO_LEVEL;
    if (after === 58) // :
        return level;
    var capitals = isUpper(text.charCodeAt(start)) && isUpper(text.charCodeAt(start + 1));
    return capitals && (end === text.length || isBlank(after)) ? level : NO_LEVEL;
}

// ---- Time stamps ----

// The end of "hh:mm:ss", with a fraction (".123", ",123") and a zone ("Z", "+01:00", "-0500")
// where they follow; -1 when there is no time at p. The separators tell a time: the digits
// between them are not looked at.
function timeOfDayEnd(text, p) {
    if (text.charCodeAt(p + 2) !== 58 || text.charCodeAt(p + 5) !== 58)
        return -1;
    p += 8;
    var c = text.charCodeAt(p);
    if (c === 46 || c === 44) { // . ,
        var limit = p + 10;
        do
            c = text.charCodeAt(++p);
        while (c >= 48 && c <= 57 && p < limit);
    }
    if (c === 90) // Z
        return p + 1;
    if (c === 43 || c === 45) { // + -
        c = text.charCodeAt(p + 1);
        if (c < 48 || c > 57)
            return p;
        p += 3;
        if (text.charCodeAt(p) === 58)
            ++p;
        c = text.charCodeAt(p);
        return c >= 48 && c <= 57 ? p + 2 : p;
    }
    return p;
}

// The end of an ISO 8601 time "yyyy-mm-dd hh:mm:ss" or "yyyy-mm-ddThh:mm:ss..." at p, or -1.
function isoTimeEnd(text, p) {
    var c = text.charCodeAt(p);
    if (c < 48 || c > 57 || text.charCodeAt(p + 4) !== 45 || text.charCodeAt(p + 7) !== 45)
        return -1;
    c = text.charCodeAt(p + 10);
    return c === 32 || c === 84 ? timeOfDayEnd(text, p + 11) : -1;
}

// The end of a syslog time "Mmm dd hh:mm:ss" ("Jan  3 06:30:40", "Jan 03 06:30:40.123"), or -1.
function syslogTimeEnd(text, p) {
    if (!isUpper(text.charCodeAt(p)) || text.charCodeAt(p + 3) !== 32 ||
        text.charCodeAt(p + 6) !== 32)
        return -1;
    return timeOfDayEnd(text, p + 7);
}

// ---- Lines that start with a digit: ISO times, nginx and Go's "yyyy/mm/dd", a time of day,
// RFC 5424 without a priority, access logs ----

// Where the level word stood in the last line of an ISO time and a level: the lines of a log
// share their shape, and an INFO or DEBUG line of that shape is told by a look at that place.
var levelColumn = 0;

function digitLine(text) {
    var c = text.charCodeAt(4);
    if (c === 45) { // yyyy-
        if (levelColumn > 0 && text.charCodeAt(13) === 58 && isQuietAt(text, levelColumn))
            return NO_LEVEL;
        var end = isoTimeEnd(text, 0);
        return end < 0 ? NO_LEVEL : afterTime(text, end);
    }
    return otherDigitLine(text, c);
}

// Whether INFO or DEBUG stands at p as a word of its own, between blanks.
function isQuietAt(text, p) {
    var before = text.charCodeAt(p - 1);
    if (before !== 32 && before !== 9)
        return false;
    var key = (text.charCodeAt(p) | 32) << 21 | (text.charCodeAt(p + 1) | 32) << 14 |
              (text.charCodeAt(p + 2) | 32) << 7 | (text.charCodeAt(p + 3) | 32);
    var after = key === INFO ? text.charCodeAt(p + 4)
                : key === DEBU && (text.charCodeAt(p + 4) | 32) === 103 ? text.charCodeAt(p + 5)
                : 0;
    return after === 32 || after === 9;
}

function otherDigitLine(text, c) {
    if (c === 47) { // yyyy/mm/dd hh:mm:ss: nginx's error log, Go's log
        if (text.charCodeAt(7) !== 47 || text.charCodeAt(10) !== 32)
            return NO_LEVEL;
        var timeEnd = timeOfDayEnd(text, 11);
        return timeEnd < 0 ? NO_LEVEL
                           : messageLevel(text, 0, timeEnd, -1, -1, skipBlanks(text, timeEnd));
    }
    if (text.charCodeAt(2) === 58) { // hh:mm:ss, as logback's and log4j's default patterns
        var dayTimeEnd = timeOfDayEnd(text, 0);
        return dayTimeEnd < 0 ? NO_LEVEL : afterTime(text, dayTimeEnd);
    }
    if (text.charCodeAt(0) === 49 && text.charCodeAt(1) === 32) // "1 ": RFC 5424's version
        return rfc5424(text, 2, NO_LEVEL);
    return accessLog(text);
}

// What follows a time stamp: a level ("ERROR", "[ERROR]", after a "[thread]" or a pid, after
// Python's "- name -"), else a host and a program as syslog writes them.
function afterTime(text, timeEnd) {
    var p = timeEnd;
    var c = text.charCodeAt(p);
    while (c === 32 || c === 9)
        c = text.charCodeAt(++p);
    // The usual: a level word and a blank.
    var level = levelAt(text, p);
    if (level === OTHER_LEVEL && isBlank(text.charCodeAt(levelWordEnd))) {
        levelColumn = p;
        return NO_LEVEL;
    }
    return levelAfterTime(text, timeEnd, p, c, level);
}

// `level`: what levelAt found at p (levelWordEnd still its end).
function levelAfterTime(text, timeEnd, p, c, level) {
    if (c === 27) { // a colour code before the level
        p = skipBlanks(text, colourCodeEnd(text, p));
        c = text.charCodeAt(p);
        level = levelAt(text, p);
    }
    // A zone name after the time ("UTC"), as PostgreSQL writes it.
    if (level === NO_LEVEL && isUpper(c) && isUpper(text.charCodeAt(p + 1)) &&
        isUpper(text.charCodeAt(p + 2))) {
        var zoneEnd = isUpper(text.charCodeAt(p + 3)) ? p + 4 : p + 3;
        if (text.charCodeAt(zoneEnd) === 32) {
            p = zoneEnd + 1;
            c = text.charCodeAt(p);
            level = levelAt(text, p);
        }
    }
    var bracketStart = -1, bracketEnd = -1;
    if (level === NO_LEVEL && c === 91) { // [
        var inside = levelAt(text, p + 1);
        if (inside !== NO_LEVEL && text.charCodeAt(levelWordEnd) === 93)
            return inside < WARNING ? NO_LEVEL
                                    : levelFound(text, timeEnd, inside, -1, -1, levelWordEnd + 1);
        var close = findChar(text, "]", p + 1, p + 120);
        if (close < 0)
            return NO_LEVEL;
        bracketStart = p + 1;
        bracketEnd = close;
        p = skipBlanks(text, close + 1);
        level = levelAt(text, p);
        if (level === NO_LEVEL)
            return NO_LEVEL;
    } else if (level === NO_LEVEL && c === 45 && text.charCodeAt(p + 1) === 32) {
        return pythonLevel(text, timeEnd, p + 2); // "- name - LEVEL - msg"
    }
    if (level === NO_LEVEL)
        return hostAndProgram(text, 0, timeEnd, p);
    var wordEnd = levelWordEnd;
    var after = text.charCodeAt(wordEnd);
    if (!(after === 32 || after === 9 || after === 58 || after === 27 || wordEnd === text.length))
        return bracketStart < 0 ? hostAndProgram(text, 0, timeEnd, p) : NO_LEVEL;
    return level < WARNING ? NO_LEVEL
                           : levelFound(text, timeEnd, level, bracketStart, bracketEnd, wordEnd);
}

// Python's "time - name - LEVEL - msg", from the name.
function pythonLevel(text, timeEnd, nameStart) {
    var nameEnd = dashSeparator(text, nameStart, nameStart + 200);
    if (nameEnd < 0)
        return NO_LEVEL;
    var level = levelAt(text, nameEnd + 3);
    if (level < WARNING)
        return NO_LEVEL;
    var wordEnd = levelWordEnd;
    var messageAt = dashSeparator(text, wordEnd, wordEnd + 1) === wordEnd ? wordEnd + 3 : wordEnd;
    setFound(text.slice(0, timeEnd), text.slice(nameStart, nameEnd),
             text.slice(skipBlanks(text, messageAt)));
    return level;
}

// The side note of a level that follows the time: the source is a logger name ending in ":",
// " -" or " :" (Rust's target, log4j's logger, Spring's), a tab-separated caller (zap), or the
// bracketed thread or service before the level.
function levelFound(text, timeEnd, level, bracketStart, bracketEnd, wordEnd) {
    var bracket = bracketStart < 0 ? "" : text.slice(bracketStart, bracketEnd);
    var p = skipBlanks(text, wordEnd);
    if (text.charCodeAt(p) === 58) // "ERROR: msg"
        p = skipBlanks(text, p + 1);
    // Spring's "12345 --- [main]", and a thread in brackets after the level.
    var pidEnd = p;
    while (isDigit(text.charCodeAt(pidEnd)))
        ++pidEnd;
    if (pidEnd > p && text.slice(pidEnd, pidEnd + 5) === " --- ")
        p = pidEnd + 5;
    while (text.charCodeAt(p) === 91) {
        var close = findChar(text, "]", p + 1, p + 200);
        if (close < 0)
            break;
        bracket = text.slice(p + 1, close);
        p = skipBlanks(text, close + 1);
    }
    var source = bracket.trim(), message = p;
    var end = tokenEnd(text, p, p + 200);
    var tab = findChar(text, "\t", p, end < 0 ? p + 200 : end);
    if (tab > p)
        end = tab;
    if (end > p) {
        var separator = skipBlanks(text, end);
        var mark = text.charCodeAt(separator);
        if (text.charCodeAt(end - 1) === 58 && end - p > 1) { // "target: msg"
            source = text.slice(p, end - 1);
            message = end + 1;
        } else if (text.charCodeAt(end) === 9) { // zap: "file.go:12\tmsg"
            source = text.slice(p, end);
            message = end + 1;
        } else if ((mark === 45 || mark === 58) && isBlank(text.charCodeAt(separator + 1))) {
            source = text.slice(p, end); // "c.e.App - msg", "c.e.App   : msg"
            message = separator + 2;
        }
    }
    setFound(text.slice(0, timeEnd), source, text.slice(skipBlanks(text, message)));
    return level;
}

// Where " - " stands in [from, limit), or -1.
function dashSeparator(text, from, limit) {
    for (var p = from; p < limit && p < text.length; ++p)
        if (text.charCodeAt(p) === 32 && text.charCodeAt(p + 1) === 45 &&
            text.charCodeAt(p + 2) === 32)
            return p;
    return -1;
}

// The end of a terminal colour code "ESC [ digits ; ... letter" at p.
function colourCodeEnd(text, p) {
    if (text.charCodeAt(p + 1) !== 91)
        return p;
    var end = p + 2;
    while (end - p < 16 && (isDigit(text.charCodeAt(end)) || text.charCodeAt(end) === 59))
        ++end;
    return isLetter(text.charCodeAt(end)) ? end + 1 : p;
}

// Where the program of syslog's "host program[pid]: " (the host may be left out) starts, as
// programHeadEnd last found it.
var programStart = 0;

// The end of syslog's "host program[pid]:" from p, just after its colon, with the program's
// start in programStart; -1 where the text has no such head.
function programHeadEnd(text, p) {
    var first = tokenEnd(text, p, p + 256);
    if (first <= p)
        return -1;
    programStart = p;
    if (text.charCodeAt(first - 1) === 58) // :
        return first;
    // The first token is the host.
    programStart = first + 1;
    var end = tokenEnd(text, programStart, programStart + 256);
    return end > programStart && text.charCodeAt(end - 1) === 58 ? end : -1;
}

// syslog's "host program[pid]: message": the level is a word that leads the message.
function hostAndProgram(text, timeStart, timeEnd, p) {
    var end = programHeadEnd(text, p);
    if (end < 0)
        return NO_LEVEL;
    return messageLevel(text, timeStart, timeEnd, programStart, end - 1, skipBlanks(text, end));
}

// A message whose level is a word leading it; the program, "name[pid]", is text[program,
// programEnd) (none when program is -1).
function messageLevel(text, timeStart, timeEnd, program, programEnd, messageStart) {
    var level = leadingLevel(text, messageStart);
    if (level < WARNING)
        return NO_LEVEL;
    var pid = program < 0 ? -1 : findChar(text, "[", program, programEnd);
    setFound(text.slice(timeStart, timeEnd),
             program < 0 ? "" : text.slice(program, pid > 0 ? pid : programEnd),
             text.slice(messageStart));
    return level;
}

// ---- syslog with a priority: "<PRI>Mmm dd hh:mm:ss host prog: msg" (RFC 3164) and
// "<PRI>1 time host app procid msgid [data] msg" (RFC 5424) ----

function syslogWithPriority(text) {
    var priority = 0, close = 1;
    for (var c = text.charCodeAt(1); c >= 48 && c <= 57 && close < 4; c = text.charCodeAt(++close))
        priority = priority * 10 + c - 48;
    if (close === 1 || text.charCodeAt(close) !== 62) // >
        return NO_LEVEL;
    var severity = priority % 8;
    var level = severity <= 3 ? ERROR : severity === 4 ? WARNING : OTHER_LEVEL;
    if (level < WARNING)
        return NO_LEVEL;
    var p = close + 1;
    if (text.charCodeAt(p) === 49 && text.charCodeAt(p + 1) === 32)
        return rfc5424(text, p + 2, level);
    var timeEnd = syslogTimeEnd(text, p);
    if (timeEnd < 0)
        timeEnd = isoTimeEnd(text, p);
    setFound("", "", text.slice(p));
    if (timeEnd < 0)
        return level;
    found.time = text.slice(p, timeEnd);
    var first = skipBlanks(text, timeEnd);
    var end = programHeadEnd(text, first);
    if (end > 0) {
        var pid = findChar(text, "[", programStart, end);
        found.source = text.slice(programStart, pid > 0 ? pid : end - 1);
        found.message = text.slice(skipBlanks(text, end));
    } else {
        found.message = text.slice(first);
    }
    return level;
}

// RFC 5424 from its time: "time host app procid msgid [data] msg". With no priority (`level`
// NO_LEVEL) the level is a word leading the message. The time and the app are kept as where
// they stand, so that a plain line allocates nothing.
function rfc5424(text, p, level) {
    // A line of a priority that ends before its message still gets a side note of its own.
    if (level !== NO_LEVEL)
        setFound("", "", text.slice(p));
    var timeStart = p, timeEnd = p, appStart = p, appEnd = p;
    for (var i = 0; i < 5; ++i) {
        var end = tokenEnd(text, p, p + 256);
        if (end <= p)
            return level;
        if (i === 0) {
            timeEnd = end;
        } else if (i === 2) {
            appStart = p;
            appEnd = end;
        }
        p = end + 1;
    }
    // Structured data: "-" or one or more "[id name="value" ...]".
    if (text.charCodeAt(p) === 45) {
        ++p;
    } else {
        while (text.charCodeAt(p) === 91) {
            var close = p + 1;
            for (; close < HEAD && close < text.length; ++close) {
                var c = text.charCodeAt(close);
                if (c === 92)
                    ++close;
                else if (c === 34)
                    close = quoteEnd(text, close + 1);
                else if (c === 93)
                    break;
                if (close < 0)
                    return level;
            }
            p = close + 1;
        }
    }
    p = skipBlanks(text, p);
    if (text.charCodeAt(p) === 0xfeff)
        ++p;
    if (level === NO_LEVEL)
        level = leadingLevel(text, p);
    if (level < WARNING)
        return NO_LEVEL;
    setFound(text.slice(timeStart, timeEnd), text.slice(appStart, appEnd), text.slice(p));
    return level;
}

// ---- Lines that start with a letter ----

function letterLine(text, c) {
    // glog and klog: "E0102 15:04:05.123456 1234 file.go:12] msg" (I, W, E, F).
    var second = text.charCodeAt(1);
    if (second >= 48 && second <= 57 && text.charCodeAt(5) === 32) {
        var level = c === 69 || c === 70 ? ERROR : c === 87 ? WARNING : NO_LEVEL;
        if (level === NO_LEVEL || timeOfDayEnd(text, 6) < 0)
            return NO_LEVEL;
        var close = findChar(text, "]", 6, 300);
        var fileStart = close < 0 ? -1 : text.lastIndexOf(" ", close) + 1;
        setFound(text.slice(1, tokenEnd(text, 6, 40)), close < 0 ? "" : text.slice(fileStart, close),
                 close < 0 ? text.slice(6) : text.slice(skipBlanks(text, close + 1)));
        return level;
    }
    var timeEnd = syslogTimeEnd(text, 0);
    if (timeEnd > 0)
        return hostAndProgram(text, 0, timeEnd, skipBlanks(text, timeEnd));
    if (text.charCodeAt(keyEnd(text)) === 61) // key=
        return logfmt(text);
    var leading = leadingLevel(text, 0);
    if (leading !== NO_LEVEL)
        return lineLedByLevel(text, leading, levelWordEnd);
    var logrus = levelAt(text, 0);
    if (logrus !== NO_LEVEL && levelWordEnd === 4 && text.charCodeAt(4) === 91) {
        // logrus on a terminal: "ERRO[0000] msg"
        var closeAt = findChar(text, "]", 5, 40);
        if (logrus < WARNING || closeAt < 0)
            return NO_LEVEL;
        setFound(text.slice(5, closeAt), "", text.slice(skipBlanks(text, closeAt + 1)));
        return logrus;
    }
    return accessLog(text);
}

// Where a logfmt key at the start of the line ends ("time", "log.level", "request_id").
function keyEnd(text) {
    var end = 0;
    for (; end < 64; ++end) {
        var c = text.charCodeAt(end);
        if (!(isLetter(c) || isDigit(c) || c === 95 || c === 46 || c === 45))
            break;
    }
    return end;
}

// "ERROR:root:msg" (Python's basic format), "error: msg", "WARN msg".
function lineLedByLevel(text, level, wordEnd) {
    var p = wordEnd;
    var source = "";
    if (text.charCodeAt(p) === 58) {
        ++p;
        var colon = findChar(text, ":", p, p + 100);
        var blank = findChar(text, " ", p, p + 100);
        if (colon > p && (blank < 0 || colon < blank)) { // "name:" before any blank
            source = text.slice(p, colon);
            p = colon + 1;
        }
    }
    setFound("", source, text.slice(skipBlanks(text, p)));
    return level;
}

// ---- "[time] ...": Apache's error log "[Sun Jan 03 06:30:40.123 2027] [core:error] [pid 1]
// msg", Monolog's "[time] channel.ERROR: msg", Flask's "[time] ERROR in app: msg" ----

function bracketedTimeLine(text) {
    // The shortest time, "[hh:mm:ss]", closes at 9.
    var timeEnd = findChar(text, "]", 9, 64);
    if (timeEnd < 0)
        return NO_LEVEL;
    var p = skipBlanks(text, timeEnd + 1);
    var source = "";
    var level = NO_LEVEL;
    var after = 0;
    if (text.charCodeAt(p) === 91) {
        var close = findChar(text, "]", p + 1, p + 64);
        if (close < 0)
            return NO_LEVEL;
        var colon = findChar(text, ":", p + 1, close);
        var start = colon < 0 ? p + 1 : colon + 1;
        level = levelOfWord(text, start, close);
        if (level < WARNING)
            return NO_LEVEL;
        source = colon < 0 ? "" : text.slice(p + 1, colon);
        after = close + 1;
    } else {
        var wordEnd = lettersEnd(text, p);
        if (text.charCodeAt(wordEnd) === 46) { // channel.LEVEL:
            source = text.slice(p, wordEnd);
            p = wordEnd + 1;
        }
        level = levelAt(text, p);
        wordEnd = levelWordEnd;
        var next = text.charCodeAt(wordEnd);
        if (level < WARNING || !(next === 58 || isBlank(next)))
            return NO_LEVEL;
        after = next === 58 ? wordEnd + 1 : wordEnd;
    }
    // Apache's "[pid 123]" and "[client 1.2.3.4:5]" after the level.
    p = skipBlanks(text, after);
    while (text.charCodeAt(p) === 91) {
        var groupEnd = findChar(text, "]", p + 1, p + 200);
        if (groupEnd < 0)
            break;
        p = skipBlanks(text, groupEnd + 1);
    }
    setFound(text.slice(1, timeEnd), source, text.slice(p));
    return level;
}

// ---- Access logs: "host ident user [dd/Mmm/yyyy:hh:mm:ss zone] "request" status ...", a
// virtual host before them ----

function accessLog(text) {
    var p = 0;
    var open = -1;
    for (var field = 0; field < 5 && open < 0; ++field) {
        var end = tokenEnd(text, p, p + 256);
        if (end <= p || text.charCodeAt(end) !== 32)
            return NO_LEVEL;
        if (text.charCodeAt(end + 1) === 91)
            open = end + 1;
        p = end + 1;
    }
    if (open < 0 || text.charCodeAt(open + 3) !== 47 || text.charCodeAt(open + 7) !== 47 ||
        text.charCodeAt(open + 12) !== 58 || text.charCodeAt(open + 27) !== 93 ||
        text.charCodeAt(open + 28) !== 32 || text.charCodeAt(open + 29) !== 34)
        return NO_LEVEL;
    var requestEnd = quoteEnd(text, open + 30);
    if (requestEnd < 0 || text.charCodeAt(requestEnd + 1) !== 32)
        return NO_LEVEL;
    var status = requestEnd + 2;
    var c = text.charCodeAt(status);
    var level = c === 53 ? ERROR : c === 52 ? WARNING : NO_LEVEL;
    if (level === NO_LEVEL || !digitsAt(text, status + 1, 2) || isDigit(text.charCodeAt(status + 3)))
        return NO_LEVEL;
    setFound(text.slice(open + 1, open + 27), text.slice(0, tokenEnd(text, 0, 256)),
             text.slice(open + 29, status + 3));
    return level;
}

// ---- logfmt: "time=... level=error msg=..." (Go's slog, logrus) ----

function logfmt(text) {
    return levelAndFields(text, walkLogfmt(text, false), walkLogfmt);
}

// The level a first walk over a line's fields found; a warning's or an error's fields are noted
// by a second walk.
function levelAndFields(text, level, walk) {
    if (level < WARNING)
        return NO_LEVEL;
    setFound("", "", "");
    walk(text, true);
    return level;
}

// From pair to pair: the level its level key gives, or with `noteFields` the time, source and
// message, into `found`.
function walkLogfmt(text, noteFields) {
    var p = 0;
    for (var field = 0; field < 64 && p < text.length; ++field) {
        var keyStart = p;
        for (var c = text.charCodeAt(p); c > 32 && c !== 61 && c !== 34; c = text.charCodeAt(++p))
            ;
        if (c !== 61 || p === keyStart) // =
            return NO_LEVEL;
        var keyEnd = p;
        var valueStart = p + 1, valueEnd, next;
        if (text.charCodeAt(valueStart) === 34) {
            valueEnd = quoteEnd(text, valueStart + 1);
            if (valueEnd < 0)
                return NO_LEVEL;
            ++valueStart;
            next = valueEnd + 1;
        } else {
            valueEnd = tokenEnd(text, valueStart, text.length);
            next = valueEnd;
        }
        if (noteFields) {
            var value = text.slice(valueStart, valueEnd);
            noteField(text.slice(keyStart, keyEnd).toLowerCase(),
                      value.indexOf("\\") < 0 ? value : value.replace(/\\(.)/g, "$1"));
        } else if (jsonKey(text, keyStart, keyEnd) !== NO_LEVEL) {
            return levelOfWord(text, valueStart, valueEnd);
        }
        p = skipBlanks(text, next);
    }
    return NO_LEVEL;
}

// The side note's cell a field of a JSON or logfmt line gives.
function noteField(key, value) {
    switch (key) {
    case "time": case "ts": case "t": case "timestamp": case "@timestamp": case "date":
    case "__realtime_timestamp":
        found.time = readableTime(value);
        break;
    case "logger": case "name": case "module": case "target": case "caller": case "source":
    case "component": case "service": case "syslog_identifier":
        found.source = found.source || value;
        break;
    case "msg": case "message":
        found.message = value;
        break;
    }
}

// ---- JSON lines: a top-level "level", "lvl", "severity" or "PRIORITY" field ----

var LEVEL_KEY = 1, SYSLOG_KEY = 2;

// What a key text[p, end) names: a level, a syslog severity, or nothing.
function jsonKey(text, p, end) {
    var n = end - p;
    if (isWord(text, p, n, "level") || isWord(text, p, n, "lvl"))
        return LEVEL_KEY;
    if (isWord(text, p, n, "severity") || isWord(text, p, n, "priority"))
        return SYSLOG_KEY;
    return NO_LEVEL;
}

function jsonLine(text) {
    return levelAndFields(text, walkJson(text, false), walkJson);
}

// From key to key of the top-level object, each value skipped by a search for its end: the
// level its level field gives, or with `noteFields` the time, source and message, into `found`.
function walkJson(text, noteFields) {
    var p = skipBlanks(text, 1);
    for (var field = 0; field < 64; ++field) {
        if (text.charCodeAt(p) !== 34)
            return NO_LEVEL;
        var keyEnd = quoteEnd(text, p + 1);
        var colon = skipBlanks(text, keyEnd + 1);
        if (keyEnd < 0 || text.charCodeAt(colon) !== 58)
            return NO_LEVEL;
        var value = skipBlanks(text, colon + 1);
        var end = jsonValueEnd(text, value);
        if (noteFields) {
            noteField(text.slice(p + 1, keyEnd).toLowerCase(), jsonValue(text, value, end));
        } else {
            var kind = jsonKey(text, p + 1, keyEnd);
            if (kind !== NO_LEVEL)
                return jsonLevel(text, value, end, kind);
        }
        p = skipBlanks(text, end);
        if (end < 0 || text.charCodeAt(p) !== 44) // ,
            return NO_LEVEL;
        p = skipBlanks(text, p + 1);
    }
    return NO_LEVEL;
}

// Where the JSON value at p ends: after a string's closing quote or a nested object's or array's
// closing bracket, or at the comma after a number or a word; -1 when it does not end.
function jsonValueEnd(text, p) {
    var c = text.charCodeAt(p);
    if (c === 34) {
        var close = quoteEnd(text, p + 1);
        return close < 0 ? -1 : close + 1;
    }
    if (c !== 123 && c !== 91)
        return text.indexOf(",", p);
    for (var depth = 0; p < text.length; ++p) {
        c = text.charCodeAt(p);
        if (c === 34)
            p = quoteEnd(text, p + 1);
        else if (c === 123 || c === 91)
            ++depth;
        else if ((c === 125 || c === 93) && --depth === 0)
            return p + 1;
        if (p < 0)
            return -1;
    }
    return -1;
}

// A level field's value, text[p, end): a name, or a number (pino's and bunyan's for "level",
// syslog's for "severity" and "PRIORITY"), also as a string ("3").
function jsonLevel(text, p, end, kind) {
    if (text.charCodeAt(p) === 34) {
        ++p;
        end = quoteEnd(text, p);
    }
    if (end < 0)
        return NO_LEVEL;
    var named = levelOfWord(text, p, end);
    if (named !== NO_LEVEL)
        return named;
    var number = 0;
    for (var i = p; i < end && i < p + 3; ++i) {
        var c = text.charCodeAt(i);
        if (c < 48 || c > 57)
            break;
        number = number * 10 + c - 48;
    }
    if (i === p)
        return NO_LEVEL;
    if (kind === SYSLOG_KEY)
        return number <= 3 ? ERROR : number === 4 ? WARNING : OTHER_LEVEL;
    return number >= 50 ? ERROR : number >= 40 ? WARNING : OTHER_LEVEL;
}

// A JSON value text[p, end) as text: a string without its quotes and escapes, else as it is.
function jsonValue(text, p, end) {
    if (end < 0)
        return "";
    if (text.charCodeAt(p) !== 34)
        return text.slice(p, end).trim();
    var inside = text.slice(p + 1, end - 1);
    if (inside.indexOf("\\") < 0)
        return inside;
    try {
        return String(JSON.parse(text.slice(p, end)));
    } catch (e) {
        return inside;
    }
}

// Epoch seconds, milliseconds or microseconds (the journal's) as an ISO time; other times as
// they are.
function readableTime(value) {
    var digits = value.indexOf(".") === 10 ? 10 : value.length;
    if (!/^\d+(\.\d+)?$/.test(value) || (digits !== 10 && digits !== 13 && digits !== 16))
        return value;
    var milliseconds = Math.round(Number(value) / (digits === 10 ? 0.001 : digits === 13 ? 1 : 1000));
    return new Date(milliseconds).toISOString();
}
