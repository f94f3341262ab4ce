/*
 * Formats amounts through one shared number pattern, so that standalone text and list columns show
 * the same two decimals and the same currency suffix.
 */
#include "contracts/betrag.h"

#include "platform/dataset.h"
#include "platform/sysutils.h"

namespace {

const QString betragFormat = QStringLiteral("#0.00");
const QString waehrung = QStringLiteral(" EUR");

} // namespace

QString BetragZahl(double Betrag)
{
    return FormatFloat(betragFormat, Betrag);
}

QString BetragText(double Betrag)
{
    return BetragZahl(Betrag) + waehrung;
}

void ZeigeBetrag(TField& Field, bool Waehrung)
{
    Field.DisplayFormat = Waehrung ? betragFormat + waehrung : betragFormat;
}
