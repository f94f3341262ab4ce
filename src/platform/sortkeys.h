#pragma once

#include <QCollatorSortKey>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

struct TSortKey
{
    QString Field;
    bool Descending = false;
    bool CaseInsensitive = false;

    bool operator==(const TSortKey&) const = default;
};

// Reads "A;B" (index field names), "A ASC, B DESC", "A DESC;B", extra blanks and [bracketed
// names]. An empty text gives an empty list. Throws EDatabaseError on a malformed text.
QList<TSortKey> ParseSortSpec(const QString& text);

// Orders two values: NULL before everything, numbers numerically (integers and floats mixed),
// dates and times chronologically, false before true, strings by German collation
// (case-insensitive when asked), mixed types by their string forms. Returns <0, 0 or >0.
int CompareVariants(const QVariant& a, const QVariant& b, bool caseInsensitive = false);

// The collation key of a string in the order CompareVariants gives strings: comparing two keys
// orders as comparing the strings, at the cost of a byte comparison. A sort of many strings
// makes each key once instead of collating the strings again at every comparison.
QCollatorSortKey TextSortKey(const QString& text, bool caseInsensitive = false);

// The keys of many strings at once (none for a null pointer), in their order. A long list is
// shared among several threads: each key depends on its string alone, and making them one after
// another took most of the time a large list needed to sort.
std::vector<std::optional<QCollatorSortKey>> TextSortKeys(const std::vector<const QString*>& texts,
                                                          bool caseInsensitive = false);

// How many threads share a list of n items, each taking at least perThread of them: one for a
// short list, at most eight.
size_t ThreadsFor(size_t n, size_t perThread);

// Runs part(0) to part(parts - 1) at once, part 0 on the calling thread, and returns when all
// have ended. A part whose thread cannot be started runs on the calling thread instead.
void RunParts(size_t parts, const std::function<void(size_t)>& part);

// Sorts as std::stable_sort does. A long list is sorted in parts on several threads and the parts
// are then merged, which keeps equal elements in their order as well (the left part's first).
template <typename T, typename Less> void StableSortOnThreads(std::vector<T>& v, Less less)
{
    const size_t threads = ThreadsFor(v.size(), 16384);
    std::vector<size_t> bounds(threads + 1);
    for (size_t t = 0; t <= threads; ++t)
        bounds[t] = v.size() * t / threads;
    const auto at = [&](size_t t) { return v.begin() + std::ptrdiff_t(bounds[std::min(t, threads)]); };
    RunParts(threads, [&](size_t t) { std::stable_sort(at(t), at(t + 1), less); });
    // Neighbouring parts merged pairwise, the merges of a round at once.
    for (size_t width = 1; width < threads; width *= 2)
        RunParts((threads + 2 * width - 1) / (2 * width), [&](size_t m) {
            const size_t first = m * 2 * width;
            if (first + width < threads)
                std::inplace_merge(at(first), at(first + width), at(first + 2 * width), less);
        });
}

// The integer types a QVariant carries (bool not among them).
bool IsIntegerVariant(const QVariant& v);

// Milliseconds from 30.12.1899 00:00 of a date and a time of day, either of them invalid for
// none, so that QDate, QDateTime and QTime values order together. A date outside the years
// 1 to 9999 counts as invalid.
qint64 MSecsFromDayZero(const QDate& date, const QTime& time);
