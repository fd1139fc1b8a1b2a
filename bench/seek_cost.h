// What the keys that move to the next error cost: where the rows shown hold none, every one of
// them is looked at, on the window's thread and the pool's.
#pragma once

class MainWindow;

struct SeekCost {
    long rowsShown = 0;
    // "Next error" among the rows a filter keeps that are no errors (the best of three).
    double noneSeconds = 0;
    // "Next error" from the first row, which finds one a few rows below (the best of three).
    double nearSeconds = 0;
};

// On the rows the window holds, which must have errors among them.
SeekCost MeasureSeekCost(MainWindow& window);
void PrintSeekCost(const SeekCost& cost);
