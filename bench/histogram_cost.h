// What the histogram of the log over time costs: the time of every row from its label's
// timestamp, counted into its bucket as it comes, measured on the rows of a load beside that
// load's own time, and the bars a paint reads.
#pragma once

class Rows;

struct HistogramCost {
    long rows = 0;
    // The rows of the load counted one at a time (the best of three), read back from memory:
    // the load counts each row just after storing it, while its label is in the cache, so this
    // is more than the load spends on them.
    double countSeconds = 0;
    // Ten times as many rows, from a copy of the first rows small enough for the cache, taken in
    // turn: what the load spends on ten times the lines.
    double countTenTimesSeconds = 0;
    // The same rows with the timestamp of each one a second after the row before's: no row has
    // the row before's second, and one in sixty starts a minute (the best of three).
    double secondApartSeconds = 0;
    // A minute and a second apart, so that every row is parsed (the best of three).
    double minuteApartSeconds = 0;
    // The bars of a strip 1,000 pixels wide over the buckets of those ten times the rows.
    double barsSeconds = 0;
};

// On the rows a load left.
HistogramCost MeasureHistogramCost(const Rows& rows);
// Beside the load of those rows and, where it was measured (else 0), of ten times the lines.
void PrintHistogramCost(const HistogramCost& cost, double loadSeconds, double tenTimesLoadSeconds);
