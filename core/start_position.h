// Where following a file begins, as the way the file was named says.
#pragma once

enum class StartPosition {
    // What the file already holds is read whole, then what is appended: a file named alone or
    // picked in a dialog, as "Open log..." reads one.
    FileStart,
    // What the file holds at the first open is skipped: only what is appended afterwards is read
    // (--tail, as `tail -f` does).
    FileEnd,
};
