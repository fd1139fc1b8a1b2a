// A logmon script for lines like
//   2026-12-21 08:15:02.123 ERROR [billing] payment declined for order 1234
// Colours rows by level and adds a side note for every warning and error.

var levelColours = {
    ERROR: ["#ff5050", "#400000"],
    WARN: ["#ffd050", "#302000"],
    INFO: ["#d0ffd0"],
    DEBUG: ["#8080a0"]
};

function getColumns() {
    return [["Time", 170], ["Level", 60], ["Service", 90], ["Message", 400]];
}

function handleLine(row, text) {
    var m = /^(\S+ \S+) (\w+) \[([^\]]+)\] (.*)$/.exec(text);
    if (!m) {
        log(text, "#c0c0c0");
        return;
    }
    var colours = levelColours[m[2]] || ["white"];
    var index = colours.length > 1 ? log(text, colours[0], colours[1]) : log(text, colours[0]);
    if (m[2] === "ERROR" || m[2] === "WARN")
        sidenote(index, [m[1], m[2], m[3], m[4]]);
}

function getIdleColors() {
    return ["black", "#80ffff"];
}

function getIdleSidenote() {
    return ["", "IDLE", "", "@@message@@"];
}
