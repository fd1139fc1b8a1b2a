// Counts the numbered lines of bench/rotation_run's writer as they arrive, without logging them:
// every line is "<seq> <filler> <seq>" with both numbers ten digits wide, 99 characters in all.
// A bit per sequence number tells first arrivals from duplicates. The script adds no rows, so the
// row index handleLine is given moves only when logmon adds a row of its own (a divider where the
// file started again): a jump of k between two lines is k such rows.
//
// "Action 1" reports the counts, one "key=value" a line between "@@report" and "@@end".

var kLineLength = 99;
var kListed = 20000; // gap ranges and jump places listed in full; the rest are only counted

var bits = new Uint32Array(1 << 16);
var received = 0;   // lines handed to handleLine
var distinct = 0;   // well-formed lines whose number was new
var duplicates = 0; // well-formed lines whose number had come before
var outOfOrder = 0; // new numbers lower than the highest already received
var malformed = 0;  // lines that are not one whole writer line (cut or joined)
var malformedSamples = [];
var highest = -1;
var lastRow = 0;        // rows before the first line were added by logmon as well
var jumps = 0;          // places where the row index moved between two lines
var jumpRows = 0;       // rows it moved by in all
var jumpPlaces = [];    // "highest number before:rows"
var latePlaces = [];    // out-of-order arrivals, "number<highest before"

function mark(seq) {
    var word = seq >>> 5;
    if (word >= bits.length) {
        var size = bits.length;
        while (size <= word)
            size *= 2;
        var grown = new Uint32Array(size);
        grown.set(bits);
        bits = grown;
    }
    var mask = 1 << (seq & 31);
    if (bits[word] & mask)
        return false;
    bits[word] |= mask;
    return true;
}

function handleLine(row, text) {
    ++received;
    if (row !== lastRow) {
        ++jumps;
        jumpRows += row - lastRow;
        if (jumpPlaces.length < kListed)
            jumpPlaces.push(highest + ":" + (row - lastRow));
        lastRow = row;
    }
    var head = text.length === kLineLength ? text.substring(0, 10) : "";
    if (head === "" || head !== text.substring(kLineLength - 10) || !/^[0-9]{10}$/.test(head)) {
        ++malformed;
        if (malformedSamples.length < 5)
            malformedSamples.push(JSON.stringify(text.substring(0, 120)));
        return;
    }
    var seq = Number(head);
    if (!mark(seq)) {
        ++duplicates;
        return;
    }
    ++distinct;
    if (seq < highest) {
        ++outOfOrder;
        if (latePlaces.length < kListed)
            latePlaces.push(seq + "<" + highest);
    } else
        highest = seq;
}

// The numbers below the highest that never came, as ranges "first-last".
function gaps() {
    var ranges = [];
    var count = 0;
    var missing = 0;
    var start = -1;
    for (var seq = 0; seq <= highest; ++seq) {
        var word = bits[seq >>> 5];
        if (start < 0 && word === 0xffffffff && (seq & 31) === 0 && seq + 31 <= highest) {
            seq += 31;
            continue;
        }
        var present = (word & (1 << (seq & 31))) !== 0;
        if (!present && start < 0)
            start = seq;
        if (present && start >= 0) {
            ++count;
            missing += seq - start;
            if (ranges.length < kListed)
                ranges.push(start + "-" + (seq - 1));
            start = -1;
        }
    }
    return {ranges: ranges, count: count, missing: missing};
}

function getColumns() { return [["Text", 300]]; }

function getCustomFunc1(rows, selected) {
    var g = gaps();
    var lines = [
        "rows=" + rows,
        "received=" + received,
        "distinct=" + distinct,
        "duplicates=" + duplicates,
        "out_of_order=" + outOfOrder,
        "malformed=" + malformed,
        "highest=" + highest,
        "jumps=" + jumps,
        "jump_rows=" + jumpRows,
        "gap_count=" + g.count,
        "gap_missing=" + g.missing,
        "gaps=" + g.ranges.join(","),
        "jump_places=" + jumpPlaces.join(","),
        "late_places=" + latePlaces.join(","),
        "malformed_samples=" + malformedSamples.join(" "),
    ];
    return "<html><body><pre>\n@@report\n" + lines.join("\n") + "\n@@end\n</pre></body></html>";
}
