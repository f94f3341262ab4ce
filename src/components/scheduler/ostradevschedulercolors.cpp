/*
 * Supplies the built-in colour sets as a constant table and applies changes to the scheduler's
 * current set. SchedulerColorScheme hands out one row of the table, Assign copies a whole set such
 * as that row, and Set overwrites a single field. Both store first and notify afterwards, so a
 * handler that reads Colors() already sees the new values.
 */
#include "components/scheduler/ostradevschedulercolors.h"

namespace {

// Values are blue-green-red: 0x0000FF is pure red.
constexpr TSchedulerColorSet kSchemes[] = {
    // Default
    {0xD99D6F, 0xC17033, 0xCA824B, 0xA25522, 0xD3A07A, 0xFFFFFF, //
     0xFBEBDC, 0xECD9BF, 0xE6D0AF, 0xFAE4CE,                     //
     0xD5EFD5, 0xB0E1AF, 0x9EDA9E, 0xB3E2B3,                     //
     0xC4EDF9, 0x88DAF3, 0x70D3F1, 0x8CDCF4,                     //
     0xD3A07A, 0x8B5938,                                         //
     0xFBEBDC, 0xECD9BF, 0xB98255, 0x8B5938,                     //
     0xFFFFFF, 0xF0F0F0, 0x969493, 0xBDBDBD,                     //
     0xF0F0F0, 0xD99D6F,                                         //
     0xD1D1D1, 0x87CA6A, 0xDEAE7E},
    // Tuerkis
    {0xB6B14F, 0x99920F, 0xA8A22D, 0x807A0B, 0x99920F, 0xFFFFFF, //
     0xEFEED8, 0xD1CD90, 0xCCC883, 0xE6E4C3,                     //
     0xF3E1EB, 0xDEACC7, 0xDDAAC7, 0xEED3E2,                     //
     0xD4E8FB, 0x75B4F3, 0x6CB1F3, 0xB0D4F8,                     //
     0x807C7C, 0x474545,                                         //
     0xEFEED8, 0xDAD7A5, 0x8F891A, 0x5C5925,                     //
     0xFFFFFF, 0xF0F0F0, 0x969493, 0xBDBDBD,                     //
     0xF0F0F0, 0x99920F,                                         //
     0xD1D1D1, 0x87CA6A, 0xDEAE7E},
    // Rustikal
    {0x007EE7, 0x005EAA, 0x0076D7, 0x004884, 0xD1F4FF, 0xD1F4FF, //
     0x33ADFF, 0x007EE7, 0x007BDF, 0x2BAAFF,                     //
     0x96D896, 0x47B544, 0x43B143, 0x9BD99B,                     //
     0xEEB640, 0xCC8F13, 0xC48A13, 0xEDB53F,                     //
     0x00639F, 0xD1F4FF,                                         //
     0x91D2FF, 0x3CB0FF, 0x00639F, 0x004475,                     //
     0xFFFFFF, 0xDDF9FF, 0x649DB7, 0x7CC8DB,                     //
     0xF0F0F0, 0x00639F,                                         //
     0xD1D1D1, 0x87CA6A, 0xDEAE7E},
    // Silver
    {0xA39D9D, 0x877E7E, 0x8C8484, 0x726868, 0x737070, 0xFFFFFF, //
     0xF0F0F0, 0xBEBEBE, 0xBABABA, 0xDCDCDC,                     //
     0xF5EADC, 0xDDC296, 0xDBBB8A, 0xEAD8BB,                     //
     0xE1E1F9, 0xADACEE, 0xA6A5ED, 0xD2D2F6,                     //
     0x807C7C, 0x474545,                                         //
     0xE8E8E8, 0xCECECE, 0x807C7C, 0x474545,                     //
     0xFFFFFF, 0xF0F0F0, 0x969493, 0xBDBDBD,                     //
     0xF0F0F0, 0x737070,                                         //
     0xD1D1D1, 0x87CA6A, 0xDEAE7E},
};

} // namespace

// The enumerator is the row index, so the rows of kSchemes must stay in the order of the enum:
// scsRustikal is 2 and selects the third row. Inside a row the values meet the fields of
// TSchedulerColorSet by position alone, so a field inserted in the struct needs a value at the
// same place in each row.
const TSchedulerColorSet& SchedulerColorScheme(TSchedulerColorScheme scheme)
{
    return kSchemes[scheme];
}

// The field is chosen by a pointer to member, which spares a setter per colour. The event fires
// even when the value equals the old one.
void TOstraDevSchedulerColors::Set(TColor TSchedulerColorSet::*color, TColor value)
{
    m_set.*color = value;
    if (OnChangeColors)
        OnChangeColors(nullptr);
}

// One notification covers the whole set, whereas changing the fields through Set would fire once
// per field.
void TOstraDevSchedulerColors::Assign(const TSchedulerColorSet& set)
{
    m_set = set;
    if (OnChangeColors)
        OnChangeColors(nullptr);
}
