// logmon script for a web server's access and error logs followed together:
//   build/logmon /var/log/nginx/access.log /var/log/nginx/error.log --script examples/nginx.js
//   build/logmon --tail '/var/log/nginx/*.log' --script examples/nginx.js
// Access lines (common or combined log format) are coloured by status class; error-log lines by
// their level. The first column of the side notes names the source, so that a 502 in the access
// log and the upstream error behind it in the error log stand side by side.

var accessPattern = /^(\S+) \S+ (\S+) \[([^\]]+)\] "(\S+) (\S+)[^"]*" (\d{3}) (\d+|-)/;
// 2026/12/21 08:15:02 [error] 1234#0: *5 connect() failed ... upstream: "http://10.0.0.5:8080/"
var errorPattern = /^(\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d) \[(\w+)\] (.*)$/;

var statusColours = {
    2: ["#c8f0c8", "#000000"],
    3: ["#9fd8ff", "#000000"],
    4: ["#2e2400", "#ffd24a"],
    5: ["#ffffff", "#a01010"]
};
var levelColours = {
    emerg: ["#ffffff", "#a01010"],
    alert: ["#ffffff", "#a01010"],
    crit: ["#ffffff", "#a01010"],
    error: ["#ffffff", "#c62828"],
    warn: ["#2e2400", "#ffd24a"],
    notice: ["#9fd8ff", "#000000"],
    info: ["#c0c0c0", "#000000"],
    debug: ["#808080", "#000000"]
};
// Lines that are neither: a tint of their source's own, so that each file's other lines stay
// told apart.
var sourceTints = ["#b0c8ff", "#ffc8a0", "#c8ffc8", "#f0b0f0", "#b0f0f0", "#f0f0a0"];

var counts = {};

function getColumns() {
    return [["Source", 90], ["Time", 150], ["Status", 60], ["Message", 400]];
}

// The rows start again (Reload log, Clear log, Open log): so do the counts.
function handleReset(reason) {
    counts = {};
}

function count(name, what) {
    var key = name + " " + what;
    counts[key] = (counts[key] || 0) + 1;
}

// `source` is the same object for every line of a file (undefined only for a script run on
// lines that come from no file).
function handleLine(row, text, source) {
    var name = source ? source.name : "";
    var m = accessPattern.exec(text);
    if (m) {
        var status = m[6];
        var colours = statusColours[status.charAt(0)] || ["white", "black"];
        var index = log(text, colours[0], colours[1]);
        count(name, status);
        if (status.charAt(0) === "4" || status.charAt(0) === "5")
            sidenote(index, [name, m[3], status, m[4] + " " + m[5]],
                     status.charAt(0) === "5" ? "#800000" : "#604000");
        return;
    }
    var e = errorPattern.exec(text);
    if (e) {
        var level = e[2];
        var levelColour = levelColours[level] || ["white", "black"];
        var at = log(text, levelColour[0], levelColour[1]);
        count(name, level);
        if (level !== "info" && level !== "debug" && level !== "notice")
            sidenote(at, [name, e[1], level, e[3]],
                     level === "warn" ? "#604000" : "#800000");
        return;
    }
    var tint = source ? sourceTints[source.index % sourceTints.length] : "#a0a0a0";
    log(text, tint);
}

function getIdleColors() {
    return ["black", "#e0e0e0"];
}

function getIdleSidenote() {
    return ["", "@@message@@", "", ""];
}

function getCustomFunc1(rows, selected) {
    var keys = Object.keys(counts).sort();
    var html = "<html><head><meta charset='utf-8'></head><body><h2>" + rows +
               " rows</h2><table border='1' cellpadding='3'><tr><th>source and status or " +
               "level</th><th>lines</th></tr>";
    for (var i = 0; i < keys.length; i++)
        html += "<tr><td>" + keys[i].replace(/</g, "&lt;") + "</td><td align='right'>" +
                counts[keys[i]] + "</td></tr>";
    return html + "</table></body></html>";
}
