#pragma once

#include <QString>

class TField;

// Amounts of money on the contract screens: two decimals after a comma, no mark between
// thousands ("1234,50"); a text that stands on its own names the currency ("1234,50 EUR").
QString BetragZahl(double Betrag);
QString BetragText(double Betrag);
// A list column of amounts shows them so, with the currency when Waehrung; typing into it starts
// from the plain number.
void ZeigeBetrag(TField& Field, bool Waehrung = false);
