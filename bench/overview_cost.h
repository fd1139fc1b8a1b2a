// What the overview strip beside the log list costs: counting the levels of every row as it
// comes, measured on the rows of a load beside that load's own time, and the marks a paint reads.
#pragma once

class Rows;

struct OverviewCost {
    long rows = 0;
    // The rows of the load counted one at a time (the best of three), read back from memory:
    // the load counts each row just after writing it, while it is in the cache, so this is more
    // than the load spends on them.
    double countSeconds = 0;
    // Ten times as many rows counted by one summary, so that its buckets merge as often as for a
    // log of ten times the lines, with the colours of the rows as they come one after the other
    // (from a copy of the first rows' colours small enough for the cache): what the load spends.
    double countTenTimesSeconds = 0;
    // The marks of a strip of 1000 pixel rows over those ten times the rows, with one row in
    // ten found by a search: what a paint reads (the best of three).
    double marksSeconds = 0;
};

// On the rows a load left.
OverviewCost MeasureOverviewCost(const Rows& rows);
// Beside the load of those rows and, where it was measured (else 0), of ten times the lines.
void PrintOverviewCost(const OverviewCost& cost, double loadSeconds, double tenTimesLoadSeconds);
