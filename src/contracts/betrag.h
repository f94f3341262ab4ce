#pragma once

#include <QString>

class TField;

// Amounts of money on the contract screens always carry two decimals after a comma. Lists, sums
// and texts show them without a mark between thousands ("1234,50"); the cost grids and the
// interval costs group the thousands ("1.234,50"). A text that stands on its own names the
// currency ("1234,50 EUR").
enum class TTausender
{
    Ohne,
    Mit,
};

QString BetragZahl(double Betrag, TTausender Tausender = TTausender::Ohne);
QString BetragText(double Betrag, TTausender Tausender = TTausender::Ohne);
// A list column of amounts shows them so, with the currency when Waehrung; typing into it starts
// from the plain number.
void ZeigeBetrag(TField& Field, bool Waehrung = false, TTausender Tausender = TTausender::Ohne);
