/*
 * Counts how often a contract service was used in its current usage period. NutzungsZeitraum turns
 * a period kind and a day into two bounds, NutzungsZeitraumSQL turns these into a condition, and
 * both counters put that condition into their statement. One counter answers for a single service,
 * the other is a subquery for a statement over many.
 */
#include "contracts/vertragsnutzung.h"

#include "core/data/sqlhelpers.h"
#include "platform/connection.h"

namespace {

// The kinds NutzungsZaehlerSQL writes out; each has to be one NutzungsZeitraum knows, and a kind
// missing here falls to ELSE 0.
const char* const countedKinds[] = {"Einheiten", "Tag", "Woche", "Monat"};

} // namespace

bool NutzungsZeitraum(const QString& DPZ_Art, TDateTime Day, TDateTime& Von, TDateTime& Bis)
{
    Von = NullDate;
    Bis = NullDate;
    const QString art = DPZ_Art.trimmed().toUpper();
    if (art == QLatin1String("EINHEITEN"))
        return true;
    if (IsNullDate(Day))
        return false;
    const TDateTime day = DateOf(Day);
    if (art == QLatin1String("TAG")) {
        Von = Bis = day;
    } else if (art == QLatin1String("WOCHE")) {
        Von = DateOf(StartOfTheWeek(day));
        // Wednesday, 01.01.2025, gives 30.12.2024 to 05.01.2025.
        Bis = IncDay(Von, 6);
    } else if (art == QLatin1String("MONAT")) {
        Von = DateOf(StartOfTheMonth(day));
        Bis = DateOf(EndOfTheMonth(day));
    } else {
        return false;
    }
    return true;
}

QString NutzungsZeitraumSQL(const QString& DPZ_Art, TDateTime Day, const QString& DatumColumn)
{
    TDateTime von = NullDate;
    TDateTime bis = NullDate;
    if (!NutzungsZeitraum(DPZ_Art, Day, von, bis))
        return QStringLiteral("0");
    // No bounds after a true result means "Einheiten": every visit counts.
    if (IsNullDate(von))
        return QStringLiteral("1");
    return DatumColumn + QStringLiteral(" BETWEEN ") + sqlfDayRange(true, von, bis);
}

QString NutzungsZaehlerSQL(TDateTime Day, const QString& VertragColumn, const QString& StandortColumn,
                           const QString& LeistungColumn, const QString& ArtColumn)
{
    QString sql = QStringLiteral("(SELECT COUNT(*) FROM tab_besuchsverlauf nv WHERE nv.RKV_ID=") +
                  VertragColumn + QStringLiteral(" AND nv.StandortID=") + StandortColumn +
                  QStringLiteral(" AND nv.Leistung&(1<<") + LeistungColumn +
                  QStringLiteral(") AND CASE CAST(") + ArtColumn + QStringLiteral(" AS CHAR)");
    // Day becomes fixed dates in the text, one condition per kind; the service row's own kind then
    // picks one on the server.
    for (const char* kind : countedKinds) {
        const QString art = QString::fromLatin1(kind);
        sql += QStringLiteral(" WHEN ") + sqlfString(art, true) + QStringLiteral(" THEN ") +
               NutzungsZeitraumSQL(art, Day, QStringLiteral("nv.Datum"));
    }
    return sql + QStringLiteral(" ELSE 0 END)");
}

int VertragLeistungNutzung(TConnection& Connection, const QString& VertragID, int StandortID, int LeistungID,
                           const QString& DPZ_Art, TDateTime Day)
{
    const QString period = NutzungsZeitraumSQL(DPZ_Art, Day, QStringLiteral("Datum"));
    // Slots 1 to 30 keep 1 << LeistungID within a positive int; slot 3 tests mask 8.
    if (period == QLatin1String("0") || LeistungID < 1 || LeistungID > 30)
        return 0;
    return Connection
        .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE RKV_ID=") +
                     sqlfString(VertragID, true) + QStringLiteral(" AND StandortID=") +
                     QString::number(StandortID) + QStringLiteral(" AND Leistung&") +
                     QString::number(1 << LeistungID) + QStringLiteral(" AND ") + period)
        .toInt();
}
