#pragma once

#include <vector>

// One column of a list whose columns are fitted into the width of its frame.
struct TColumnFit
{
    // The width the column keeps when it does not give way.
    int Width = 0;
    // The width its widest value (and its title) needs.
    int Need = 0;
    // The least it gives way to: room for its title.
    int Least = 0;
    // It gives way, ending longer values in an ellipsis; otherwise it keeps Width.
    bool Elastic = false;
    // It takes the room the others leave.
    bool Fill = false;
    // The width an elastic column was given: it grows to it when every column has its need and
    // room is left (a list printed from it keeps that room).
    int Preferred = 0;
};

// The widths of a list's columns within Room pixels. Columns that do not give way keep their
// width; the others get what they need when it fits, and otherwise share the rest so that the
// narrow ones stay whole and the widest ones are cut to one width, never below their least. Room
// left over brings elastic columns up to their preferred widths, the rest goes to the filling
// column. Only when every column is at its least can the sum be
// wider than Room.
std::vector<int> FitColumnWidths(const std::vector<TColumnFit>& columns, int room);
