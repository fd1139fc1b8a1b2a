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
//   access logs (common/combined) status 5xx error, 4xx warning
//   nginx / Apache error logs     "[error]", "[core:error]"
//   JSON lines                    "level"/"lvl" (a name, or pino's 50+ error, 40 warning),
//                                 "severity"/"PRIORITY" (a name, or syslog's 0-7)
//   logfmt                        level=, lvl=, severity= (Go slog, logrus)
//   application loggers           the level word after the time stamp (log4j, logback, Spring,
//                                 Python, Rust tracing, zap), Python's "ERROR:root:msg", glog and
//                                 klog's "E0102 ...", logrus's "ERRO[0000]"
//
// Every line is looked at only in its first few kilobytes, with character tests at known places
// rather than regular expressions: this script costs little more than one that only calls
// log(text). Copy this file and change it to make a script of your own.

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
    return [["Time", 150], ["Level", 60], ["Source", 100], ["Message", 400]];
}

function handleLine(row, text) {
    var shown = text.charCodeAt(0) === 27 ? withoutColourCodes(text) : text;
    var level = levelOfLine(shown);
    var entry = shown === text ? text : [shown, text];
    if (level === ERROR)
        note(log(entry, errorText, errorBackground), "error", errorNoteBackground);
    else if (level === WARNING)
        note(log(entry, warningText, warningBackground), "warning", warningNoteBackground);
    else
        log(entry);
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

// The level of a line: the format is told by its first character.
function levelOfLine(text) {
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

// Where the token from p ends (a blank or the end of the line), or -1 beyond `limit`.
function tokenEnd(text, p, limit) {
    var end = p;
    for (var length = text.length; end < length && !isBlank(text.charCodeAt(end)); ++end)
        if (end >= limit)
            return -1;
    return end;
}

// The first `c` in [from, limit), or -1.
function findChar(text, c, from, limit) {
    if (limit > text.length)
        limit = text.length;
    for (var p = from; p < limit; ++p)
        if (text.charCodeAt(p) === c)
            return p;
    return -1;
}

// The closing quote of a string that starts at `from` (just after its opening quote), skipping
// backslash escapes; -1 when there is none before `limit`.
function quoteEnd(text, from, limit) {
    if (limit > text.length)
        limit = text.length;
    for (var p = from; p < limit; ++p) {
        var c = text.charCodeAt(p);
        if (c === 34)
            return p;
        if (c === 92)
            ++p;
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

// The level the letters text[p, end) name, in any case.
function levelOfWord(text, p, end) {
    var n = end - p;
    if (n < 3 || n > 13)
        return NO_LEVEL;
    switch (text.charCodeAt(p) | 32) {
    case 101: // e
        return isWord(text, p, n, "error") || isWord(text, p, n, "err") ||
                       isWord(text, p, n, "erro") || isWord(text, p, n, "eror") ||
                       isWord(text, p, n, "emerg") ||
                       isWord(text, p, n, "emergency")
                   ? ERROR
                   : NO_LEVEL;
    case 119: // w
        return isWord(text, p, n, "warn") || isWord(text, p, n, "warning") ? WARNING : NO_LEVEL;
    case 102: // f
        if (isWord(text, p, n, "fatal") || isWord(text, p, n, "fata"))
            return ERROR;
        return isWord(text, p, n, "fine") || isWord(text, p, n, "finer") ||
                       isWord(text, p, n, "finest")
                   ? OTHER_LEVEL
                   : NO_LEVEL;
    case 99: // c
        if (isWord(text, p, n, "crit") || isWord(text, p, n, "critical"))
            return ERROR;
        return isWord(text, p, n, "config") ? OTHER_LEVEL : NO_LEVEL;
    case 97: // a
        return isWord(text, p, n, "alert") ? ERROR : NO_LEVEL;
    case 112: // p
        return isWord(text, p, n, "panic") || isWord(text, p, n, "pani") ? ERROR : NO_LEVEL;
    case 115: // s
        return isWord(text, p, n, "severe") ? ERROR : NO_LEVEL;
    case 105: // i
        return isWord(text, p, n, "info") || isWord(text, p, n, "inf") ||
                       isWord(text, p, n, "information") || isWord(text, p, n, "informational")
                   ? OTHER_LEVEL
                   : NO_LEVEL;
    case 100: // d
        return isWord(text, p, n, "debug") || isWord(text, p, n, "debu") ||
                       isWord(text, p, n, "dbug") || isWord(text, p, n, "dbg")
                   ? OTHER_LEVEL
                   : NO_LEVEL;
    case 116: // t
        return isWord(text, p, n, "trace") || isWord(text, p, n, "trac") ? OTHER_LEVEL : NO_LEVEL;
    case 110: // n
        return isWord(text, p, n, "notice") ? OTHER_LEVEL : NO_LEVEL;
    case 118: // v
        return isWord(text, p, n, "verbose") ? OTHER_LEVEL : NO_LEVEL;
    }
    return NO_LEVEL;
}

// The level of a word that leads a message: "error:", "[error]", "<warn>", "(crit)", or a word in
// capitals followed by a blank ("ERROR disk full"). "Error handling" and "errors" are none.
function leadingLevel(text, p) {
    var open = text.charCodeAt(p);
    var close = open === 91 ? 93 : open === 60 ? 62 : open === 40 ? 41 : 0;
    var start = close ? p + 1 : p;
    var end = lettersEnd(text, start);
    var level = levelOfWord(text, start, end);
    if (level < WARNING)
        return NO_LEVEL;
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
// where they follow; -1 when there is no time at p.
function timeOfDayEnd(text, p) {
    if (!digitsAt(text, p, 2) || text.charCodeAt(p + 2) !== 58 || !digitsAt(text, p + 3, 2) ||
        text.charCodeAt(p + 5) !== 58 || !digitsAt(text, p + 6, 2))
        return -1;
    p += 8;
    var c = text.charCodeAt(p);
    if (c === 46 || c === 44) { // . ,
        var digits = p + 1;
        while (p - digits < 9 && isDigit(text.charCodeAt(p + 1)))
            ++p;
        ++p;
        c = text.charCodeAt(p);
    }
    if (c === 90) // Z
        return p + 1;
    if ((c === 43 || c === 45) && digitsAt(text, p + 1, 2)) { // + -
        p += 3;
        if (text.charCodeAt(p) === 58)
            ++p;
        return digitsAt(text, p, 2) ? p + 2 : p;
    }
    return p;
}

// The end of an ISO 8601 time "yyyy-mm-dd hh:mm:ss" or "yyyy-mm-ddThh:mm:ss..." at p, or -1.
function isoTimeEnd(text, p) {
    if (!digitsAt(text, p, 4) || text.charCodeAt(p + 4) !== 45 || !digitsAt(text, p + 5, 2) ||
        text.charCodeAt(p + 7) !== 45 || !digitsAt(text, p + 8, 2))
        return -1;
    var c = text.charCodeAt(p + 10);
    return c === 32 || c === 84 ? timeOfDayEnd(text, p + 11) : -1;
}

// The end of a syslog time "Mmm dd hh:mm:ss" ("Jan  3 06:30:40", "Jan 03 06:30:40.123"), or -1.
function syslogTimeEnd(text, p) {
    var day = text.charCodeAt(p + 4);
    if (!isUpper(text.charCodeAt(p)) || !isLetter(text.charCodeAt(p + 1)) ||
        !isLetter(text.charCodeAt(p + 2)) || text.charCodeAt(p + 3) !== 32 ||
        !(day === 32 || isDigit(day)) || !isDigit(text.charCodeAt(p + 5)) ||
        text.charCodeAt(p + 6) !== 32)
        return -1;
    return timeOfDayEnd(text, p + 7);
}

// ---- Lines that start with a digit: ISO times, nginx and Go's "yyyy/mm/dd", a time of day,
// RFC 5424 without a priority, access logs ----

function digitLine(text) {
    var c = text.charCodeAt(4);
    if (c === 45) { // yyyy-
        var end = isoTimeEnd(text, 0);
        return end < 0 ? NO_LEVEL : afterTime(text, end);
    }
    if (c === 47) { // yyyy/mm/dd hh:mm:ss: nginx's error log, Go's log
        if (!digitsAt(text, 5, 2) || text.charCodeAt(7) !== 47 || !digitsAt(text, 8, 2) ||
            text.charCodeAt(10) !== 32)
            return NO_LEVEL;
        var timeEnd = timeOfDayEnd(text, 11);
        return timeEnd < 0 ? NO_LEVEL : messageLevel(text, 0, timeEnd, "", skipBlanks(text, timeEnd));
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
    var p = skipBlanks(text, timeEnd);
    var c = text.charCodeAt(p);
    if (c === 27) { // a colour code before the level
        p = skipBlanks(text, colourCodeEnd(text, p));
        c = text.charCodeAt(p);
    }
    var wordEnd = lettersEnd(text, p);
    var level = levelOfWord(text, p, wordEnd);
    // A zone name after the time ("UTC"), as PostgreSQL writes it.
    if (level === NO_LEVEL && wordEnd - p >= 3 && wordEnd - p <= 4 && isUpper(text.charCodeAt(p)) &&
        isUpper(text.charCodeAt(wordEnd - 1)) && text.charCodeAt(wordEnd) === 32) {
        p = wordEnd + 1;
        c = text.charCodeAt(p);
        wordEnd = lettersEnd(text, p);
        level = levelOfWord(text, p, wordEnd);
    }
    var bracket = "";
    if (c === 91) { // [
        var close = findChar(text, 93, p + 1, p + 120);
        if (close < 0)
            return NO_LEVEL;
        var inside = levelOfWord(text, p + 1, close);
        if (inside !== NO_LEVEL)
            return inside < WARNING ? NO_LEVEL : levelFound(text, timeEnd, inside, "", close + 1);
        bracket = text.slice(p + 1, close);
        p = skipBlanks(text, close + 1);
        wordEnd = lettersEnd(text, p);
        level = levelOfWord(text, p, wordEnd);
    } else if (c === 45 && text.charCodeAt(p + 1) === 32) { // Python: "- name - LEVEL - msg"
        var nameStart = p + 2;
        var nameEnd = dashSeparator(text, nameStart, nameStart + 200);
        if (nameEnd < 0)
            return NO_LEVEL;
        p = nameEnd + 3;
        wordEnd = lettersEnd(text, p);
        level = levelOfWord(text, p, wordEnd);
        if (level < WARNING)
            return NO_LEVEL;
        var messageAt = dashSeparator(text, wordEnd, wordEnd + 1) === wordEnd ? wordEnd + 3 : wordEnd;
        setFound(text.slice(0, timeEnd), text.slice(nameStart, nameEnd),
                 text.slice(skipBlanks(text, messageAt)));
        return level;
    }
    var after = text.charCodeAt(wordEnd);
    if (level !== NO_LEVEL &&
        (isBlank(after) || after === 58 || after === 27 || wordEnd === text.length)) {
        if (level < WARNING)
            return NO_LEVEL;
        return levelFound(text, timeEnd, level, bracket, wordEnd);
    }
    if (bracket !== "")
        return NO_LEVEL;
    return hostAndProgram(text, 0, timeEnd, p);
}

// The side note of a level that follows the time: the source is a logger name ending in ":",
// " -" or " :" (Rust's target, log4j's logger, Spring's), a tab-separated caller (zap), or the
// bracketed thread or service before the level.
function levelFound(text, timeEnd, level, bracket, wordEnd) {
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
        var close = findChar(text, 93, p + 1, p + 200);
        if (close < 0)
            break;
        bracket = text.slice(p + 1, close);
        p = skipBlanks(text, close + 1);
    }
    var source = bracket.trim(), message = p;
    var end = tokenEnd(text, p, p + 200);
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

// syslog's "host program[pid]: message" (the host may be left out): the level is a word that
// leads the message.
function hostAndProgram(text, timeStart, timeEnd, p) {
    var first = tokenEnd(text, p, p + 256);
    if (first <= p)
        return NO_LEVEL;
    var program = p;
    var programEnd = first;
    if (text.charCodeAt(first - 1) !== 58) { // the first token is the host
        program = first + 1;
        programEnd = tokenEnd(text, program, program + 256);
        if (programEnd <= program || text.charCodeAt(programEnd - 1) !== 58)
            return NO_LEVEL;
    }
    return messageLevel(text, timeStart, timeEnd, text.slice(program, programEnd - 1),
                        skipBlanks(text, programEnd));
}

// A message whose level is a word leading it.
function messageLevel(text, timeStart, timeEnd, program, messageStart) {
    var level = leadingLevel(text, messageStart);
    if (level < WARNING)
        return NO_LEVEL;
    var pid = program.indexOf("[");
    setFound(text.slice(timeStart, timeEnd), pid > 0 ? program.slice(0, pid) : program,
             text.slice(messageStart));
    return level;
}

// ---- syslog with a priority: "<PRI>Mmm dd hh:mm:ss host prog: msg" (RFC 3164) and
// "<PRI>1 time host app procid msgid [data] msg" (RFC 5424) ----

function syslogWithPriority(text) {
    var close = findChar(text, 62, 1, 5);
    if (close < 2 || !digitsAt(text, 1, close - 1))
        return NO_LEVEL;
    var severity = Number(text.slice(1, close)) % 8;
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
    var hostEnd = tokenEnd(text, first, first + 256);
    var program = text.charCodeAt(hostEnd - 1) === 58 ? first : hostEnd + 1;
    var programEnd = tokenEnd(text, program, program + 256);
    if (programEnd > program && text.charCodeAt(programEnd - 1) === 58) {
        var pid = findChar(text, 91, program, programEnd);
        found.source = text.slice(program, pid > 0 ? pid : programEnd - 1);
        found.message = text.slice(skipBlanks(text, programEnd));
    } else {
        found.message = text.slice(first);
    }
    return level;
}

// RFC 5424 from its time: "time host app procid msgid [data] msg". With no priority (`level`
// NO_LEVEL) the level is a word leading the message.
function rfc5424(text, p, level) {
    var fields = [];
    for (var i = 0; i < 5; ++i) {
        var end = tokenEnd(text, p, p + 256);
        if (end <= p)
            return level;
        fields.push(text.slice(p, end));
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
                    close = quoteEnd(text, close + 1, HEAD);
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
    setFound(fields[0], fields[2], text.slice(p));
    return level;
}

// ---- Lines that start with a letter ----

function letterLine(text, c) {
    // glog and klog: "E0102 15:04:05.123456 1234 file.go:12] msg" (I, W, E, F).
    if (digitsAt(text, 1, 4) && text.charCodeAt(5) === 32) {
        var level = c === 69 || c === 70 ? ERROR : c === 87 ? WARNING : NO_LEVEL;
        if (level === NO_LEVEL || timeOfDayEnd(text, 6) < 0)
            return NO_LEVEL;
        var close = findChar(text, 93, 6, 300);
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
    var wordEnd = lettersEnd(text, 0);
    var after = text.charCodeAt(wordEnd);
    var leading = leadingLevel(text, 0);
    if (leading !== NO_LEVEL)
        return lineLedByLevel(text, leading, wordEnd);
    if (after === 91 && wordEnd === 4) { // logrus on a terminal: "ERRO[0000] msg"
        var logrus = levelOfWord(text, 0, 4);
        var closeAt = findChar(text, 93, 5, 40);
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
        var colon = findChar(text, 58, p, p + 100);
        var blank = findChar(text, 32, p, p + 100);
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
    var timeEnd = findChar(text, 93, 1, 64);
    if (timeEnd < 0)
        return NO_LEVEL;
    var p = skipBlanks(text, timeEnd + 1);
    var source = "";
    var level = NO_LEVEL;
    var after = 0;
    if (text.charCodeAt(p) === 91) {
        var close = findChar(text, 93, p + 1, p + 64);
        if (close < 0)
            return NO_LEVEL;
        var colon = findChar(text, 58, p + 1, close);
        var start = colon < 0 ? p + 1 : colon + 1;
        level = lettersEnd(text, start) === close ? levelOfWord(text, start, close) : NO_LEVEL;
        if (level < WARNING)
            return NO_LEVEL;
        source = colon < 0 ? "" : text.slice(p + 1, colon);
        after = close + 1;
    } else {
        var wordEnd = lettersEnd(text, p);
        if (text.charCodeAt(wordEnd) === 46) { // channel.LEVEL:
            source = text.slice(p, wordEnd);
            p = wordEnd + 1;
            wordEnd = lettersEnd(text, p);
        }
        level = levelOfWord(text, p, wordEnd);
        var next = text.charCodeAt(wordEnd);
        if (level < WARNING || !(next === 58 || isBlank(next)))
            return NO_LEVEL;
        after = next === 58 ? wordEnd + 1 : wordEnd;
    }
    // Apache's "[pid 123]" and "[client 1.2.3.4:5]" after the level.
    p = skipBlanks(text, after);
    while (text.charCodeAt(p) === 91) {
        var groupEnd = findChar(text, 93, p + 1, p + 200);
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
    var requestEnd = quoteEnd(text, open + 30, HEAD);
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
    var limit = Math.min(text.length, HEAD);
    var level = NO_LEVEL;
    var p = 0;
    for (var field = 0; field < 64 && p < limit; ++field) {
        var keyStart = p;
        while (p < limit && text.charCodeAt(p) !== 61 && !isBlank(text.charCodeAt(p)))
            ++p;
        if (text.charCodeAt(p) !== 61)
            return NO_LEVEL;
        var keyEnd = p;
        var valueStart = p + 1;
        var valueEnd;
        if (text.charCodeAt(valueStart) === 34) {
            valueEnd = quoteEnd(text, valueStart + 1, limit);
            if (valueEnd < 0)
                return NO_LEVEL;
            ++valueStart;
            p = valueEnd + 1;
        } else {
            valueEnd = tokenEnd(text, valueStart, limit);
            if (valueEnd < 0)
                return NO_LEVEL;
            p = valueEnd;
        }
        var n = keyEnd - keyStart;
        if (isWord(text, keyStart, n, "level") || isWord(text, keyStart, n, "lvl") ||
            isWord(text, keyStart, n, "severity")) {
            level = lettersEnd(text, valueStart) === valueEnd
                        ? levelOfWord(text, valueStart, valueEnd)
                        : NO_LEVEL;
            if (level < WARNING)
                return NO_LEVEL;
            return logfmtFields(text, level);
        }
        p = skipBlanks(text, p);
    }
    return NO_LEVEL;
}

// The time, source and message fields of a logfmt line that has a level.
function logfmtFields(text, level) {
    setFound("", "", "");
    var pair = /([\w.@-]+)=("((?:[^"\\]|\\.)*)"|\S*)/y;
    var head = text.length > HEAD ? text.slice(0, HEAD) : text;
    for (var field = 0; field < 64; ++field) {
        var m = pair.exec(head);
        if (!m)
            break;
        var key = m[1].toLowerCase();
        var value = m[3] !== undefined ? m[3].replace(/\\(.)/g, "$1") : m[2];
        if (key === "time" || key === "ts" || key === "t" || key === "timestamp")
            found.time = value;
        else if (key === "msg" || key === "message")
            found.message = value;
        else if (key === "logger" || key === "caller" || key === "source" || key === "component" ||
                 key === "module" || key === "service")
            found.source = value;
        while (pair.lastIndex < head.length && isBlank(head.charCodeAt(pair.lastIndex)))
            ++pair.lastIndex;
    }
    return level;
}

// ---- JSON lines: a top-level "level", "lvl", "severity" or "PRIORITY" field ----

var LEVEL_KEY = 1, SYSLOG_KEY = 2, TIME_KEY = 3, SOURCE_KEY = 4, MESSAGE_KEY = 5;

function jsonKey(text, p, end) {
    var n = end - p;
    if (isWord(text, p, n, "level") || isWord(text, p, n, "lvl"))
        return LEVEL_KEY;
    if (isWord(text, p, n, "severity") || isWord(text, p, n, "priority"))
        return SYSLOG_KEY;
    return NO_LEVEL;
}

function jsonLine(text) {
    var level = walkJson(text, false);
    if (level < WARNING)
        return NO_LEVEL;
    setFound("", "", "");
    walkJson(text, true);
    return level;
}

// The top-level fields in a JSON line's head: the level its level field gives, or with
// `noteFields` the time, source and message, into `found`.
function walkJson(text, noteFields) {
    var limit = Math.min(text.length, HEAD);
    var depth = 0;
    for (var p = 0; p < limit; ++p) {
        var c = text.charCodeAt(p);
        if (c === 34) {
            var end = quoteEnd(text, p + 1, limit);
            if (end < 0)
                return NO_LEVEL;
            var colon = skipBlanks(text, end + 1);
            if (depth === 1 && text.charCodeAt(colon) === 58) {
                var value = skipBlanks(text, colon + 1);
                if (noteFields) {
                    noteJsonField(text.slice(p + 1, end).toLowerCase(), text, value, limit);
                } else {
                    var kind = jsonKey(text, p + 1, end);
                    if (kind !== NO_LEVEL)
                        return jsonLevel(text, value, kind, limit);
                }
            }
            p = end;
        } else if (c === 123 || c === 91) {
            ++depth;
        } else if (c === 125 || c === 93) {
            --depth;
        }
    }
    return NO_LEVEL;
}

// A level field's value: a name, or a number (pino's and bunyan's for "level", syslog's for
// "severity" and "PRIORITY"), also as a string ("3").
function jsonLevel(text, p, kind, limit) {
    var start = p, end;
    if (text.charCodeAt(p) === 34) {
        start = p + 1;
        end = quoteEnd(text, start, limit);
        if (end < 0)
            return NO_LEVEL;
    } else {
        end = p;
        while (end < limit && isDigit(text.charCodeAt(end)))
            ++end;
    }
    if (lettersEnd(text, start) === end)
        return levelOfWord(text, start, end);
    if (end === start || end - start > 3 || !digitsAt(text, start, end - start))
        return NO_LEVEL;
    var number = Number(text.slice(start, end));
    if (kind === SYSLOG_KEY)
        return number <= 3 ? ERROR : number === 4 ? WARNING : OTHER_LEVEL;
    return number >= 50 ? ERROR : number >= 40 ? WARNING : OTHER_LEVEL;
}

function noteJsonField(key, text, value, limit) {
    var kind = fieldKey(key);
    if (kind === TIME_KEY)
        found.time = readableTime(jsonValue(text, value, limit));
    else if (kind === SOURCE_KEY)
        found.source = found.source || jsonValue(text, value, limit);
    else if (kind === MESSAGE_KEY)
        found.message = jsonValue(text, value, limit);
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

function fieldKey(key) {
    switch (key) {
    case "time": case "ts": case "t": case "timestamp": case "@timestamp": case "date":
    case "__realtime_timestamp":
        return TIME_KEY;
    case "logger": case "name": case "module": case "target": case "caller": case "source":
    case "component": case "service": case "syslog_identifier":
        return SOURCE_KEY;
    case "msg": case "message":
        return MESSAGE_KEY;
    }
    return NO_LEVEL;
}

// A JSON value at p as text: a string without its quotes and escapes, else its source text.
function jsonValue(text, p, limit) {
    if (text.charCodeAt(p) === 34) {
        var end = quoteEnd(text, p + 1, limit);
        if (end < 0)
            return "";
        try {
            return String(JSON.parse(text.slice(p, end + 1)));
        } catch (e) {
            return text.slice(p + 1, end);
        }
    }
    var stop = p;
    while (stop < limit && ",}] \t".indexOf(text.charAt(stop)) < 0)
        ++stop;
    return text.slice(p, stop);
}
