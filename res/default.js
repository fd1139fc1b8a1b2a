// logmon's default script: what a file named alone on the command line (or opened from the
// desktop) is shown through when no --script is given.
//
// Every line becomes a plain row of the log list, as it is. A line that reads as a warning or an
// error (the usual level words, whole and in any case: WARN/WARNING; ERROR/ERR, FATAL, CRIT,
// CRITICAL, ALERT, EMERG, PANIC, FAILED, FAILURE) also becomes a side note, linked to its row:
// errors on a red background, warnings on a yellow one. Copy this file and change it to make a
// script of your own.

var errorWords = /\b(error|err|fatal|crit|critical|alert|emerg|panic|failed|failure)\b/i;
var warningWords = /\b(warn|warning)\b/i;

function getColumns() {
    return [["Level", 70], ["Row", 70], ["Line", 600]];
}

function handleLine(row, text) {
    var index = log(text);
    var level = errorWords.test(text) ? "error" : warningWords.test(text) ? "warning" : "";
    if (level === "error")
        sidenote(index, [level, String(index + 1), text], "#000000", "#ffb4b4");
    else if (level === "warning")
        sidenote(index, [level, String(index + 1), text], "#000000", "#ffe9a0");
}
