/*
 * Works out who attended one course interval in a period and lays the result into a client dataset
 * as a pivot. Booked visits and the dates planned by the interval's rhythm pass through one
 * helper, which opens a customer's row on first sight and keeps the strongest code per date, so
 * either source may reach a cell first. Dates, attendance counts and the order by name are settled
 * once both have run. The pivot takes its columns from the collected dates, so a cell whose date
 * is not among them would have no column to go to.
 */
#include "checkin/attendance/kursstatistik.h"

#include "checkin/attendance/kursanwesenheitdb.h"
#include "checkin/courses/kursdb.h"
#include "core/data/sqlhelpers.h"
#include "platform/clientdataset.h"
#include "platform/connection.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The customer of a Rehasport or Funktionstraining prescription or a contract at the location.
QString kundeJoins(const QString& alias, const QString& rkv)
{
    // The prefix of the record id decides which of the two tables can match, so at most one side
    // delivers a customer and COALESCE takes it. For any other prefix both sides are NULL, and the
    // inner join on the customer then drops the row.
    return QStringLiteral("LEFT JOIN tab_rezepte rz ON (LEFT(") + rkv +
           QStringLiteral(",2) IN ('RR','FR') AND rz.Rezept_ID=") + rkv +
           QStringLiteral(" AND rz.StandortID=") + alias +
           QStringLiteral(") LEFT JOIN tab_vertraege vg ON (LEFT(") + rkv +
           QStringLiteral(",2)='VG' AND vg.Rezept_ID=") + rkv + QStringLiteral(" AND vg.StandortID=") +
           alias +
           QStringLiteral(") INNER JOIN tab_kunden k ON (k.Kunden_ID=COALESCE(rz.Kunden_ID,vg.Kunden_ID) AND "
                          "k.StandortID=") +
           alias + QStringLiteral(")");
}

// The weight by which codes for the same cell displace each other: A and S 4, K 3, E 2, "-" 1,
// empty 0. A customer who is booked ill and also came on the same date therefore shows as present.
// The attendance count relies on 4 meaning that the customer came.
int rang(const QString& code)
{
    if (code == QLatin1String("A") || code == QLatin1String("S"))
        return 4;
    if (code == QLatin1String("K"))
        return 3;
    if (code == QLatin1String("E"))
        return 2;
    return code == QLatin1String("-") ? 1 : 0;
}

struct TZuordnung
{
    QString RKV_ID;
    QString Verordnung_ID; // of a contract bound to a prescription
    TDateTime Ab = NullDate;
    // A null date here means the assignment has no end.
    TDateTime Bis = NullDate;
    int Standort_ID = 0;
    QString Kunden_ID;
    QString Kunde;

    // Both ends count as valid days and the time of day plays no part: an assignment from 3 to 10
    // March still holds on 10 March at 18:00.
    bool GiltAm(TDateTime Tag) const
    {
        return CompareDate(Ab, Tag) <= 0 && (IsNullDate(Bis) || CompareDate(Bis, Tag) >= 0);
    }
};

} // namespace

TKursstatistik BerechneKursstatistik(TConnection& Connection, int StandortID, const QString& Serien_ID,
                                     TDateTime Von, TDateTime Bis)
{
    TKursstatistik out;
    // An id of the wrong length, a missing end of the period and an unknown interval all give an
    // empty result instead of an exception, so a caller cannot tell them from a period without
    // attendance.
    if (Serien_ID.size() != 10 || IsNullDate(Von) || IsNullDate(Bis))
        return out;
    const std::optional<TKursIntervall> gefunden = LadeKursIntervall(Connection, StandortID, Serien_ID);
    if (!gefunden)
        return out;
    const TKursIntervall& intervall = *gefunden;
    const QString l = QString::number(StandortID);
    const QString s = sqlfString(Serien_ID, true);

    // The assignments are loaded once, without regard to the period. Their validity is tested in
    // memory for each visit and planned date, because one participant may hold several with
    // different ranges.
    QList<TZuordnung> zuordnungen;
    for (const QVariantList& row :
         Connection
             .Select(QStringLiteral(
                         "SELECT kuzu.RKV_ID, IFNULL(vg.Verordnung_ID,''), kuzu.GueltigAb, kuzu.GueltigBis, "
                         "kuzu.Standort_ID, k.Kunden_ID, ") +
                     NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
                     QStringLiteral(" FROM tab_kurse_zuordnungen kuzu ") +
                     kundeJoins(QStringLiteral("kuzu.Standort_ID"), QStringLiteral("kuzu.RKV_ID")) +
                     QStringLiteral(" WHERE kuzu.Serien_ID=") + s + QStringLiteral(" AND kuzu.Standort_ID=") +
                     l)
             .Rows)
        zuordnungen << TZuordnung{row.at(0).toString(), row.at(1).toString(), KursTag(row.at(2)),
                                  KursTag(row.at(3)),   row.at(4).toInt(),    row.at(5).toString(),
                                  row.at(6).toString()};

    // Positions are kept instead of pointers, because the list of rows may move its elements while
    // it grows.
    QHash<QString, int> index; // Kunden_ID -> row
    QSet<TDateTime> termine;
    const auto zelle = [&](int standort, const QString& kunde, const QString& name, TDateTime termin,
                           const QString& code) {
        // A customer seen through several records, say a prescription and a contract, still gets
        // one row. Name and location come from whichever source named the customer first.
        int row = index.value(kunde, -1);
        if (row < 0) {
            row = int(out.Zeilen.size());
            index.insert(kunde, row);
            out.Zeilen << TKursstatistikZeile{standort, kunde, name, {}, 0};
        }
        termine.insert(termin);
        // The access creates the cell even when the code is empty, so a visit without a code still
        // has its date. Only a higher rank replaces the content: "-" after "A" changes nothing,
        // and of "A" and "S" the earlier one stays.
        QString& cell = out.Zeilen[row].Zellen[termin];
        if (rang(code) > rang(cell))
            cell = code;
    };

    const QString visits =
        QStringLiteral("SELECT bv.Datum, bv.RKV_ID, bv.Leistung, bv.StandortID, k.Kunden_ID, ") +
        NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
        QStringLiteral(" FROM tab_besuchsverlauf bv INNER JOIN "
                       "tab_besuchsverlauf_details bvd ON (bvd.Verlauf_ID=bv.Verlauf_ID AND "
                       "bvd.Standort_ID=bv.StandortID) ") +
        kundeJoins(QStringLiteral("bv.StandortID"), QStringLiteral("bv.RKV_ID")) +
        QStringLiteral(" WHERE bv.StandortID=") + l + QStringLiteral(" AND bvd.Serien_ID=") + s +
        QStringLiteral(" AND bv.Datum BETWEEN ") + sqlfDayRange(true, Von, Bis);
    for (const QVariantList& row : Connection.Select(visits).Rows) {
        // Only the day of the visit is used and the interval's start is added below. A visit
        // booked at 17:52 for a course at 18:00 thus lands in the 18:00 column, where the planned
        // date is entered too.
        const TDateTime tag = KursTag(row.at(0));
        const QString rkv = row.at(1).toString();
        // Held through the visit's own record or a contract bound to it: two assignments of one
        // participant still make one attendance.
        const bool zugeordnet =
            std::any_of(zuordnungen.cbegin(), zuordnungen.cend(), [&](const TZuordnung& z) {
                // A contract without a prescription carries an empty Verordnung_ID. It cannot
                // match here, since the join only lets through visits whose record begins with RR,
                // FR or VG.
                return (z.RKV_ID == rkv || z.Verordnung_ID == rkv) && z.GiltAm(tag);
            });
        QString code;
        // The whole value is compared, not its bits. A 129 falls to the default and shows "-" for
        // an assigned participant and an empty cell for any other.
        switch (row.at(2).toInt()) {
        case 1:
            code = QStringLiteral("K");
            break;
        case 2:
            code = zugeordnet ? QStringLiteral("A") : QStringLiteral("S");
            break;
        case 128:
            code = QStringLiteral("E");
            break;
        default:
            code = zugeordnet ? QStringLiteral("-") : QString();
        }
        zelle(row.at(3).toInt(), row.at(4).toString(), row.at(5).toString(),
              tag + KursZeit(intervall.Zeit_Start), code);
    }

    // Planned dates exist only for the rhythms counted in weeks.
    if (intervall.SerieIntervall >= kiWoechentlich)
        for (const TKursTermin& t : KursTermine(intervall, Von, Bis))
            for (const TZuordnung& z : zuordnungen)
                if (z.GiltAm(t.Datum))
                    zelle(z.Standort_ID, z.Kunden_ID, z.Kunde, t.Beginn, QStringLiteral("-"));

    // The set has no order, so the columns would come out at random without the sort.
    out.Termine = termine.values();
    std::sort(out.Termine.begin(), out.Termine.end());
    for (TKursstatistikZeile& z : out.Zeilen)
        z.ATN = int(
            std::count_if(z.Zellen.cbegin(), z.Zellen.cend(), [](const QString& c) { return rang(c) == 4; }));
    // Customers of the same name keep the order in which they were first met, as the sort is
    // stable.
    std::stable_sort(
        out.Zeilen.begin(), out.Zeilen.end(),
        [](const TKursstatistikZeile& a, const TKursstatistikZeile& b) { return a.Kunde < b.Kunde; });
    return out;
}

// The cells A, S, K, "-" and one empty cell give "2/4 TN": the empty one is not listed, and K and
// "-" are listed but not present. K and "-" alone give "-".
QString KursstatistikSumme(const QStringList& Zellen)
{
    int listed = 0, present = 0;
    for (const QString& c : Zellen) {
        if (c.isEmpty() || !QStringLiteral("ASEK-").contains(c.at(0)))
            continue;
        ++listed;
        if (c.at(0) == QLatin1Char('A') || c.at(0) == QLatin1Char('S'))
            ++present;
    }
    if (present == 0)
        return QStringLiteral("-");
    return QString::number(present) + QLatin1Char('/') + QString::number(listed) + QStringLiteral(" TN");
}

QString KursstatistikSpalte(TDateTime Termin)
{
    // The year belongs in the field name, since a period longer than a year could otherwise give
    // two columns the same name. The visible title leaves it out.
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), Termin);
}

void FuelleKursstatistik(TClientDataSet& Pivot, const TKursstatistik& Statistik)
{
    // The old fields and the index must go before the new definitions are set, because the date
    // columns differ from one period to the next.
    Pivot.Close();
    Pivot.ClearFields();
    Pivot.SetIndexFieldNames(QString());
    TFieldDefs& defs = Pivot.FieldDefs();
    defs.Clear();
    defs.Add(QStringLiteral("SRC"), ftSmallint, 0, true);
    defs.Add(QStringLiteral("Standort_ID"), ftInteger, 0, true);
    defs.Add(QStringLiteral("Kunden_ID"), ftString, 10, true);
    defs.Add(QStringLiteral("Kunde"), ftString, 50);
    defs.Add(QStringLiteral("ATN"), ftInteger);
    for (TDateTime t : Statistik.Termine)
        defs.Add(KursstatistikSpalte(t), ftString, 8);
    Pivot.LogChanges = false;
    Pivot.CreateDataSet();
    for (TDateTime t : Statistik.Termine)
        Pivot.FieldByName(KursstatistikSpalte(t))
            .SetDisplayLabel(FormatDateTime(QStringLiteral("dd.mm hh:nn"), t));

    // The summary row belongs to no customer, but Standort_ID and Kunden_ID are required fields
    // and so must be filled. SRC 0 puts it ahead of the customers' rows with SRC 1.
    Pivot.Append();
    Pivot.FieldByName(QStringLiteral("SRC")).SetAsInteger(0);
    Pivot.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(0);
    Pivot.FieldByName(QStringLiteral("Kunden_ID")).SetAsString(QStringLiteral("KN00000000"));
    Pivot.FieldByName(QStringLiteral("Kunde")).SetAsString(QString());
    for (TDateTime t : Statistik.Termine) {
        QStringList cells;
        for (const TKursstatistikZeile& z : Statistik.Zeilen)
            cells << z.Zellen.value(t);
        Pivot.FieldByName(KursstatistikSpalte(t)).SetAsString(KursstatistikSumme(cells));
    }
    Pivot.Post();
    for (const TKursstatistikZeile& z : Statistik.Zeilen) {
        Pivot.Append();
        Pivot.FieldByName(QStringLiteral("SRC")).SetAsInteger(1);
        Pivot.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(z.Standort_ID);
        Pivot.FieldByName(QStringLiteral("Kunden_ID")).SetAsString(z.Kunden_ID);
        Pivot.FieldByName(QStringLiteral("Kunde")).SetAsString(z.Kunde);
        Pivot.FieldByName(QStringLiteral("ATN")).SetAsInteger(z.ATN);
        // A date without a cell leaves its field unset. Each key has a column, because the
        // calculation enters a date in the list together with its cell.
        for (auto it = z.Zellen.cbegin(); it != z.Zellen.cend(); ++it)
            Pivot.FieldByName(KursstatistikSpalte(it.key())).SetAsString(it.value());
        Pivot.Post();
    }
    Pivot.SetIndexFieldNames(QStringLiteral("SRC;Kunde"));
    Pivot.First();
}
