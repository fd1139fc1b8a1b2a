// logmon demo script, for lines like
//   2026-12-21 08:15:02.123 ERROR [billing] payment declined for order 1234: card expired (code 51)
//
// It shows what a script can do:
//   - colour every row by its level (log with a text and a background colour);
//   - put warnings and errors into the side-note list, linked to their row (sidenote);
//   - recognise repeated messages by the md5 of their text with the numbers taken out;
//   - keep a little state between calls in the `line` property, and start it again with the rows
//     (handleReset);
//   - show an idle notice when nothing noteworthy happened for two seconds;
//   - turn what it has seen into an HTML summary page (Action 1, Alt+1).

var levelColours = {
    ERROR: ["#ffffff", "#a01010"],
    WARN: ["#ffd24a", "#3a2c00"],
    INFO: ["#d8f0d8", "#000000"],
    DEBUG: ["#7f8fa6", "#000000"]
};

var countsByLevel = {};
var countsByService = {};
var repeats = {};        // md5 of a message with its numbers taken out -> times seen
var firstText = {};      // the same key -> the first message of that shape
var recentTexts = {};    // log row -> line, for the selected row of the summary
var recentRows = [];
var keepRows = 10000;

function getColumns() {
    return [["Time", 175], ["Level", 50], ["Service", 70], ["Seen", 40], ["Message", 400]];
}

// The rows start again ("Reload log" reads the file again, "Clear log" empties the list): what
// was counted belonged to the rows that are gone.
function handleReset(reason) {
    countsByLevel = {};
    countsByService = {};
    repeats = {};
    firstText = {};
    recentTexts = {};
    recentRows = [];
    line = "";
}

function remember(row, text) {
    recentTexts[row] = text;
    recentRows.push(row);
    if (recentRows.length > keepRows)
        delete recentTexts[recentRows.shift()];
}

function handleLine(row, text) {
    var m = /^(\S+ \S+) +(ERROR|WARN|INFO|DEBUG) +\[([^\]]+)\] (.*)$/.exec(text);
    if (!m) {
        remember(log(text, "#c0c0c0"), text);
        return;
    }
    var time = m[1], level = m[2], service = m[3], message = m[4];
    countsByLevel[level] = (countsByLevel[level] || 0) + 1;
    countsByService[service] = (countsByService[service] || 0) + 1;

    var colours = levelColours[level];
    var index = log(text, colours[0], colours[1]);
    remember(index, text);

    if (level === "ERROR" || level === "WARN") {
        // The same complaint with other numbers is the same problem.
        var key = md5(service + " " + message.replace(/[0-9]+/g, "#"));
        repeats[key] = (repeats[key] || 0) + 1;
        if (!firstText[key])
            firstText[key] = "[" + service + "] " + message;
        var seen = repeats[key] > 1 ? "x" + repeats[key] : "";
        sidenote(index, [time, level, service, seen, message],
                 level === "ERROR" ? "#800000" : "#604000");
        if (level === "ERROR")
            line = time; // the time of the last error, kept between calls
    }
}

function getIdleColors() {
    return ["black", "#9fe8ff"];
}

function getIdleSidenote() {
    var lastError = line ? "last error at " + line : "no error yet";
    return ["", "IDLE", "", "", "@@message@@ (" + lastError + ")"];
}

function escapeHtml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function tableOf(counts, title) {
    var names = Object.keys(counts).sort(function (a, b) { return counts[b] - counts[a]; });
    var html = "<h3>" + title + "</h3><table border='1' cellpadding='3'>";
    for (var i = 0; i < names.length; i++)
        html += "<tr><td>" + escapeHtml(names[i]) + "</td><td align='right'>" + counts[names[i]] +
                "</td></tr>";
    return html + "</table>";
}

function getCustomFunc1(rows, selected) {
    var html = "<html><head><meta charset='utf-8'><title>logmon summary</title></head><body>";
    html += "<h2>Summary of " + rows + " rows</h2>";
    if (selected >= 0)
        html += "<p><b>Selected row " + selected + ":</b> " +
                escapeHtml(recentTexts[selected] || "(no longer kept)") + "</p>";
    else
        html += "<p>No row selected.</p>";
    html += tableOf(countsByLevel, "Lines per level");
    html += tableOf(countsByService, "Lines per service");
    var problems = {};
    for (var key in repeats)
        problems[firstText[key]] = repeats[key];
    html += tableOf(problems, "Warnings and errors, grouped");
    return html + "</body></html>";
}
