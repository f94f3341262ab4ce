/*
 * Shares a given width among columns: fixed ones are served first, then elastic ones up to a
 * common cap, and what remains is handed out in a second pass. The result has one width per
 * column, in the order of the input.
 */
#include "components/grid/columnfit.h"

#include <algorithm>

std::vector<int> FitColumnWidths(const std::vector<TColumnFit>& columns, int room)
{
    std::vector<int> widths(columns.size());
    int rest = room;
    for (size_t i = 0; i < columns.size(); ++i)
        if (!columns[i].Elastic) {
            widths[i] = columns[i].Width;
            rest -= widths[i];
        }
    // The total of the elastic columns under a cap. With needs of 50, 200 and 300, small leasts
    // and 350 pixels, the cap becomes 150: 50 + 150 + 150.
    const auto sumAt = [&](int cap) {
        int sum = 0;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Elastic)
                sum += std::max(columns[i].Least, std::min(columns[i].Need, cap));
        return sum;
    };
    int widest = 0;
    for (const TColumnFit& c : columns)
        if (c.Elastic)
            widest = std::max(widest, c.Need);
    // The largest cap of the elastic columns that still fits (binary search: the sum grows with it).
    int cap = widest;
    if (sumAt(widest) > rest) {
        int low = 0;
        int high = widest;
        while (low < high) {
            // Rounding up matters: with high = low + 1, rounding down would give mid = low and the
            // loop would not end.
            const int mid = (low + high + 1) / 2;
            if (sumAt(mid) <= rest)
                low = mid;
            else
                high = mid - 1;
        }
        // The cap is 0 when even the least widths do not fit; each elastic column then gets its
        // least.
        cap = low;
    }
    int used = 0;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Elastic) {
            widths[i] = std::max(columns[i].Least, std::min(columns[i].Need, cap));
            used += widths[i];
        }
    // Negative when the columns are wider than the room; both steps below are then skipped.
    int left = rest - used;
    if (cap >= widest)
        for (size_t i = 0; i < columns.size() && left > 0; ++i)
            if (columns[i].Elastic && !columns[i].Fill && columns[i].Preferred > widths[i]) {
                // Columns are served in order, so an earlier one can use up the room before a
                // later one reaches its preferred width.
                const int more = std::min(left, columns[i].Preferred - widths[i]);
                widths[i] += more;
                left -= more;
            }
    // What is left (also the pixels the cap could not share) goes to the filling column, else to
    // the first elastic column that was cut.
    if (left > 0) {
        auto takes = std::find_if(columns.begin(), columns.end(), [](const TColumnFit& c) { return c.Fill; });
        if (takes == columns.end())
            takes = std::find_if(columns.begin(), columns.end(),
                                 [&](const TColumnFit& c) { return c.Elastic && c.Need > cap; });
        if (takes != columns.end()) {
            const size_t i = size_t(takes - columns.begin());
            widths[i] += columns[i].Fill ? left : std::min(left, columns[i].Need - widths[i]);
        }
    }
    return widths;
}
