#include "contracts/betrag.h"

#include "platform/dataset.h"
#include "platform/sysutils.h"

namespace {

// FormatFloat's patterns: a comma anywhere asks for the marks between thousands.
QString betragFormat(TTausender Tausender)
{
    return Tausender == TTausender::Mit ? QStringLiteral(",#0.00") : QStringLiteral("#0.00");
}

const QString waehrung = QStringLiteral(" EUR");

} // namespace

QString BetragZahl(double Betrag, TTausender Tausender)
{
    return FormatFloat(betragFormat(Tausender), Betrag);
}

QString BetragText(double Betrag, TTausender Tausender)
{
    return BetragZahl(Betrag, Tausender) + waehrung;
}

void ZeigeBetrag(TField& Field, bool Waehrung, TTausender Tausender)
{
    Field.DisplayFormat = Waehrung ? betragFormat(Tausender) + waehrung : betragFormat(Tausender);
}
