// logmon script for web server access logs in the common or combined log format:
//   203.0.113.9 - - [21/Dec/2026:08:15:02 +0000] "GET /index.html HTTP/1.1" 200 5120 "-" "curl/8.0"
// Rows are coloured by status class; client and server errors go into the side-note list.
//
//   build/logmon --tail /var/log/nginx/access.log --script examples/access_log.js

var statusColours = {
    2: ["#c8f0c8", "#000000"],
    3: ["#9fd8ff", "#000000"],
    4: ["#ffd24a", "#2e2400"],
    5: ["#ffffff", "#a01010"]
};
var pattern = /^(\S+) \S+ (\S+) \[([^\]]+)\] "(\S+) (\S+)[^"]*" (\d{3}) (\d+|-)/;
var statusCounts = {};
var pathCounts = {};

function getColumns() {
    return [["Time", 160], ["Client", 100], ["Status", 50], ["Request", 300]];
}

// The rows start again (Reload log, Clear log): so do the counts.
function handleReset(reason) {
    statusCounts = {};
    pathCounts = {};
}

function handleLine(row, text) {
    var m = pattern.exec(text);
    if (!m) {
        log(text, "#a0a0a0");
        return;
    }
    var status = m[6];
    var colours = statusColours[status.charAt(0)] || ["white", "black"];
    var index = log(text, colours[0], colours[1]);
    statusCounts[status] = (statusCounts[status] || 0) + 1;
    pathCounts[m[5]] = (pathCounts[m[5]] || 0) + 1;
    if (status.charAt(0) === "4" || status.charAt(0) === "5")
        sidenote(index, [m[3], m[1], status, m[4] + " " + m[5]],
                 status.charAt(0) === "5" ? "#800000" : "#604000");
}

function getIdleColors() {
    return ["black", "#e0e0e0"];
}

function getIdleSidenote() {
    return ["@@message@@", "", "", ""];
}

function getCustomFunc1(rows, selected) {
    function table(counts, title) {
        var keys = Object.keys(counts).sort(function (a, b) { return counts[b] - counts[a]; });
        var html = "<h3>" + title + "</h3><table border='1' cellpadding='3'>";
        for (var i = 0; i < keys.length && i < 20; i++)
            html += "<tr><td>" + keys[i].replace(/</g, "&lt;") + "</td><td align='right'>" +
                    counts[keys[i]] + "</td></tr>";
        return html + "</table>";
    }
    return "<html><head><meta charset='utf-8'></head><body><h2>" + rows + " requests</h2>" +
           table(statusCounts, "By status") + table(pathCounts, "Top paths") + "</body></html>";
}
