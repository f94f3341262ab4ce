/*
 * Decides how long a contract runs and stores changes of that runtime. Rules such as
 * CheckVertragLaufzeit and VertragEndeMitVOPlan work on values alone and return a plan, a list of
 * steps; writePlan carries the steps out in order on the contract row, its numbered runtime rows
 * and its services. The current runtime is the row with the highest Laufzeit_ID above 0, and the
 * contract row mirrors its status and dates. Plans are written inside a WriteWhole, after the
 * contract row was locked and read. The daily checks select candidates without a lock and decide
 * again under it.
 */
#include "contracts/pruefevertraege.h"

#include "contracts/vertragsschreiben.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/dialogs.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A date counts as missing both as the null date and as the plain value 0, so a default or empty
// value from either source takes the same branch in the rules below.
bool isSet(TDateTime d)
{
    return !IsNullDate(d) && d != 0;
}

// Drops the time of day and turns both forms of a missing date into NullDate. The runtime rules
// compare with < and <= on whole days, so a leftover time would make a contract's last day look
// already past.
TDateTime day(TDateTime d)
{
    return isSet(d) ? DateOf(d) : NullDate;
}

// Two missing dates are the same day and a missing one differs from a set one; SameDate is asked
// only when both are set.
bool sameDay(TDateTime a, TDateTime b)
{
    return isSet(a) == isSet(b) && (!isSet(a) || SameDate(a, b));
}

// The later of two dates, either of which may be missing.
TDateTime later(TDateTime a, TDateTime b)
{
    if (!isSet(a))
        return b;
    if (!isSet(b))
        return a;
    return a < b ? b : a;
}

// Keeps the last decimal digit without its sign, so the stored status is one character: 2 gives
// "2" and -12 gives "2" as well. UpdateVertragStatus puts it into the SQL as a number, the runtime
// rows take it as quoted text.
QString statusText(int Status)
{
    return QString::number(std::abs(Status) % 10);
}

QString textOrNull(const QString& Text)
{
    return Text.isEmpty() ? QStringLiteral("NULL") : sqlfString(Text, true);
}

// The result begins with AND, so it has to follow a condition that is already there, which is why
// the callers write WHERE 1 before it. The columns are parameters because the tables name the same
// key differently: Rezept_ID and StandortID in tab_vertraege, Vertrag_ID and Standort_ID in the
// runtime and invoice tables, Rezept_ID and Standort_ID in the services.
QString contractCondition(const QString& IdColumn, const QString& LocationColumn, const QString& VertragID,
                          int StandortID)
{
    return QStringLiteral(" AND ") + IdColumn + QStringLiteral(" = ") + sqlfString(VertragID, true) +
           QStringLiteral(" AND ") + LocationColumn + QStringLiteral(" = ") + QString::number(StandortID);
}

QString laufzeitCondition(const QString& VertragID, int StandortID)
{
    return contractCondition(QStringLiteral("Vertrag_ID"), QStringLiteral("Standort_ID"), VertragID,
                             StandortID);
}

TConnection& programConnection()
{
    // Checks the helper object together with the connection, because the program-level checks at
    // the end of the file take today's date from OstraHelper right after this call without testing
    // it again.
    TConnection* connection = DMConnection();
    if (!connection || !OstraHelper)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return *connection;
}

// Selects the contracts and hands each row to Handle, reporting the number of rows and those done.
template <typename Handle>
void walkContracts(TConnection& Connection, const QStringList& Sql, const TDailyRunProgress& Progress,
                   Handle&& handle)
{
    // The selection is read completely before the first row is handled, so Handle may change the
    // very tables it was selected from without disturbing the walk. Progress hears the total with
    // 0 done even when nothing was found, and an exception from Handle ends the walk at that row.
    const TSqlRows rows = Connection.Select(SqlLinesText(Sql));
    const int count = int(rows.Rows.size());
    if (Progress)
        Progress(count, 0);
    for (int i = 0; i < count; ++i) {
        handle(rows.Rows.at(i));
        if (Progress)
            Progress(count, i + 1);
    }
}

TDateTime dateValue(const QVariant& v)
{
    return day(VariantToDateTime(v));
}

} // namespace

// --- runtime interval codes ---

QString LaufzeitIntervallCode(int Anzahl, int Einheit)
{
    // The code is three digits for the count and one for the unit, where AddLaufzeitIntervall
    // reads 1 as weeks, 2 as months, 3 as years and 0 as days. 14 weeks become "0141". A count
    // outside 0 to 999 or an unknown unit falls back to 0, which keeps the code at four
    // characters.
    if (Anzahl < 0 || Anzahl > 999)
        Anzahl = 0;
    if (Einheit < 0 || Einheit > 3)
        Einheit = 0;
    return QStringLiteral("%1%2").arg(Anzahl, 3, 10, QLatin1Char('0')).arg(Einheit);
}

// Reads the first three characters, so "0141" gives 14. An empty code gives -1 to tell "no
// interval" from a count of zero, while text that is no number gives 0.
int LaufzeitIntervallAnzahl(const QString& Code)
{
    const QString code = Code.trimmed();
    if (code.isEmpty())
        return -1;
    bool ok = false;
    const int count = code.left(3).toInt(&ok);
    return ok && count >= 0 ? count % 1000 : 0;
}

// The unit is the fourth character. A shorter code, a character that is no digit and a digit above
// 3 all give -1, so a caller must expect -1 even where LaufzeitIntervallAnzahl returned a count.
int LaufzeitIntervallEinheit(const QString& Code)
{
    const QString code = Code.trimmed();
    if (code.size() < 4)
        return -1;
    const int unit = code.at(3).digitValue();
    return unit >= 0 && unit <= 3 ? unit : -1;
}

// Reads the code as one number and splits it: "0032" is 32, so the count is 3 and the unit 2,
// which moves the date three months forward, or back with Negate. A missing date stays missing,
// and the result has no time of day.
TDateTime AddLaufzeitIntervall(const QString& Code, bool Negate, TDateTime Date)
{
    if (!isSet(Date))
        return NullDate;
    const TDateTime d = DateOf(Date);
    bool ok = false;
    int code = Code.trimmed().toInt(&ok);
    // An empty or unreadable code becomes 0, which returns the date unchanged.
    // CheckVertragLaufzeit builds on that: without a notice interval the renewal falls due on the
    // end day itself, and a renewal interval of zero shows up as an end that did not move.
    if (!ok || code < 0 || code > 9999)
        code = 0;
    const int n = Negate ? -(code / 10) : code / 10;
    switch (code % 10) {
    case 1:
        return IncDay(d, n * 7);
    case 2:
        return IncMonth(d, n);
    case 3:
        return IncMonth(d, n * 12);
    default:
        return IncDay(d, n);
    }
}

TDateTime LaufzeitVerlaengertBis(const QString& Code, TDateTime GueltigBis)
{
    return AddLaufzeitIntervall(Code, false, GueltigBis);
}

// --- runtime rows ---

void TLaufzeitDaten::ClearPause()
{
    PauseBeginn = NullDate;
    PauseEnde = NullDate;
    PauseGrund.clear();
    PauseKommentar.clear();
    // "0" rather than empty text, because the reads turn a NULL PauseModus into "0" as well and a
    // cleared pause must compare equal to one read back.
    PauseModus = QStringLiteral("0");
}

// Dates compare by day and two missing dates match, but the texts compare exactly. Values from
// different sources therefore go through vergleichbar first, as GleicheLaufzeit does.
bool TLaufzeitDaten::operator==(const TLaufzeitDaten& Other) const
{
    return Status == Other.Status && sameDay(GueltigAb, Other.GueltigAb) &&
           sameDay(GueltigBis, Other.GueltigBis) && KI == Other.KI && VI == Other.VI &&
           sameDay(PauseBeginn, Other.PauseBeginn) && sameDay(PauseEnde, Other.PauseEnde) &&
           PauseGrund == Other.PauseGrund && PauseModus == Other.PauseModus &&
           PauseKommentar == Other.PauseKommentar;
}

bool TLaufzeitSchritt::operator==(const TLaufzeitSchritt& Other) const
{
    return Art == Other.Art && LaufzeitID == Other.LaufzeitID && sameDay(Datum, Other.Datum) &&
           Daten == Other.Daten && sameDay(ErfassDatum, Other.ErfassDatum) && ErfassID == Other.ErfassID;
}

// Adds one runtime row and returns its number. LaufzeitID 0 asks for the next number above the
// current rows, -1 for the next one below zero, and any other value is used as given. With rows -2
// and 3 stored, 0 gives 4 and -1 gives -3; with no rows they give 1 and -1.
int InsertVertragLaufzeit(TConnection& Connection, const QString& VertragID, int StandortID, int LaufzeitID,
                          const TLaufzeitDaten& Daten, TDateTime ErfassDatum, int ErfassID)
{
    int id = LaufzeitID;
    if (id == 0 || id == -1) {
        // Rows below 1 are never current, so a new current row always gets a number above 0.
        const QString next = id == 0 ? QStringLiteral("GREATEST(IFNULL(MAX(Laufzeit_ID), 0), 0) + 1")
                                     : QStringLiteral("LEAST(IFNULL(MIN(Laufzeit_ID), 0), 0) - 1");
        // The number is read in one statement and used in another, so two writers on the same
        // contract could arrive at the same one. Plans avoid that by running under the contract
        // row's lock; a direct caller needs the same protection.
        id = Connection
                 .SelectValue(QStringLiteral("SELECT ") + next +
                              QStringLiteral(" LZID FROM tab_vertraege_laufzeit WHERE 1") +
                              laufzeitCondition(VertragID, StandortID))
                 .toInt();
    }
    // A mode other than "1" is stored as NULL, which leseLaufzeit reads back as "0". The texts
    // below are cut to 4, 1 and 255 characters; vergleichbar cuts to the same lengths and has to
    // change together with them.
    const QString pauseModus =
        Daten.PauseModus.trimmed() == QLatin1String("1") ? QStringLiteral("\"1\"") : QStringLiteral("NULL");
    const QStringList sql{
        QStringLiteral("INSERT INTO tab_vertraege_laufzeit"),
        QStringLiteral(
            "(Vertrag_ID,Standort_ID,Laufzeit_ID,LaufzeitStatus,VertragGueltigAb,VertragGueltigBis,"
            "KuendigungIntervall,VerlaengerungIntervall,PauseBeginn,PauseEnde,PauseGrund,PauseModus,"
            "PauseKommentar,Erfass_Datum,Erfass_ID)"),
        QStringLiteral("VALUES (") + sqlfString(VertragID, true) + QLatin1Char(',') +
            QString::number(StandortID) + QLatin1Char(',') + QString::number(id) + QLatin1Char(',') +
            sqlfString(statusText(Daten.Status), true) + QLatin1Char(',') +
            sqlfDate(true, day(Daten.GueltigAb)) + QLatin1Char(',') + sqlfDate(true, day(Daten.GueltigBis)) +
            QLatin1Char(',') + textOrNull(Daten.KI.trimmed().left(4)) + QLatin1Char(',') +
            textOrNull(Daten.VI.trimmed().left(4)) + QLatin1Char(',') +
            sqlfDate(true, day(Daten.PauseBeginn)) + QLatin1Char(',') + sqlfDate(true, day(Daten.PauseEnde)) +
            QLatin1Char(',') + textOrNull(Daten.PauseGrund.trimmed().left(1)) + QLatin1Char(',') +
            pauseModus + QLatin1Char(',') + textOrNull(Daten.PauseKommentar.left(255)) + QLatin1Char(',') +
            sqlfDate(true, day(ErfassDatum)) + QLatin1Char(',') + QString::number(ErfassID) +
            QLatin1Char(')')};
    Connection.ExecSQL(SqlLinesText(sql));
    return id;
}

// Sets the status and all three dates in one statement, so a caller has to pass the present value
// of whatever should stay as it is. FertigDatum keeps its time of day, the two validity dates lose
// theirs.
void UpdateVertragStatus(TConnection& Connection, const QString& VertragID, int StandortID, int istFertig,
                         TDateTime FertigDatum, TDateTime GueltigAb, TDateTime GueltigBis)
{
    const QStringList sql{
        QStringLiteral("UPDATE tab_vertraege SET"),
        QStringLiteral(" istFertig = ") + statusText(istFertig),
        QStringLiteral(",GueltigAb = ") + sqlfDate(true, day(GueltigAb)),
        QStringLiteral(",GueltigBis = ") + sqlfDate(true, day(GueltigBis)),
        QStringLiteral(",FertigDatum = ") + sqlfDateTime(true, isSet(FertigDatum) ? FertigDatum : NullDate),
        QStringLiteral("WHERE 1") + contractCondition(QStringLiteral("Rezept_ID"),
                                                      QStringLiteral("StandortID"), VertragID, StandortID)};
    Connection.ExecSQL(SqlLinesText(sql));
}

void SetLaufzeitPauseEnde(TConnection& Connection, const QString& VertragID, int StandortID, int LaufzeitID,
                          TDateTime PauseEnde)
{
    const QStringList sql{QStringLiteral("UPDATE tab_vertraege_laufzeit SET"),
                          QStringLiteral(" PauseEnde = ") + sqlfDate(true, day(PauseEnde)),
                          QStringLiteral("WHERE 1") + laufzeitCondition(VertragID, StandortID) +
                              QStringLiteral(" AND Laufzeit_ID = ") + QString::number(LaufzeitID)};
    Connection.ExecSQL(SqlLinesText(sql));
}

namespace {

QString vertragCondition(const QString& VertragID, int StandortID)
{
    return contractCondition(QStringLiteral("Rezept_ID"), QStringLiteral("StandortID"), VertragID,
                             StandortID);
}

// Changes the end of an existing row in place instead of adding a new one. The renewal interval
// has to go with it: CheckVertragLaufzeit renews while that interval is filled, so a contract set
// to end today or later would otherwise be lengthened again by a later check.
void setLaufzeitEnde(TConnection& Connection, const QString& VertragID, int StandortID, int LaufzeitID,
                     const TLaufzeitDaten& Daten)
{
    Connection.ExecSQL(
        SqlLinesText({QStringLiteral("UPDATE tab_vertraege_laufzeit SET"),
                      QStringLiteral(" VertragGueltigBis = ") + sqlfDate(true, day(Daten.GueltigBis)),
                      QStringLiteral(",LaufzeitStatus = ") + sqlfString(statusText(Daten.Status), true),
                      QStringLiteral(",VerlaengerungIntervall = NULL"),
                      QStringLiteral("WHERE 1") + laufzeitCondition(VertragID, StandortID) +
                          QStringLiteral(" AND Laufzeit_ID = ") + QString::number(LaufzeitID)}));
}

// Shortens services and does not lengthen them. With an end of 15 March, a service open-ended or
// valid to 31 March now ends on 15 March, while one that ended on 28 February keeps that date.
void setLeistungenEnde(TConnection& Connection, const QString& VertragID, int StandortID, TDateTime Ende)
{
    const QString e = sqlfDate(true, day(Ende));
    Connection.ExecSQL(SqlLinesText(
        {QStringLiteral("UPDATE tab_vertrag_leistungen"), QStringLiteral("SET GueltigBis=") + e,
         QStringLiteral("WHERE 1") + contractCondition(QStringLiteral("Rezept_ID"),
                                                       QStringLiteral("Standort_ID"), VertragID, StandortID),
         QStringLiteral("AND (GueltigBis IS NULL OR GueltigBis > ") + e + QLatin1Char(')')}));
}

// Since the highest number above 0 is the current runtime, deleting the newest row makes the row
// before it current again. That is how a renewal is taken back.
void deleteLaufzeit(TConnection& Connection, const QString& VertragID, int StandortID, int LaufzeitID)
{
    Connection.ExecSQL(
        SqlLinesText({QStringLiteral("DELETE FROM tab_vertraege_laufzeit"),
                      QStringLiteral("WHERE 1") + laufzeitCondition(VertragID, StandortID) +
                          QStringLiteral(" AND Laufzeit_ID = ") + QString::number(LaufzeitID)}));
}

// Writes the steps in order; the caller holds the contract row's lock inside its transaction.
void writePlan(TConnection& Connection, const QString& VertragID, int StandortID, const TLaufzeitPlan& Plan)
{
    for (const TLaufzeitSchritt& s : Plan) {
        switch (s.Art) {
        case TLaufzeitSchritt::saPauseEnde:
            SetLaufzeitPauseEnde(Connection, VertragID, StandortID, s.LaufzeitID, s.Datum);
            break;
        case TLaufzeitSchritt::saNeueLaufzeit:
            // The 0 makes InsertVertragLaufzeit pick the next number above the existing rows, so
            // the new row becomes the current one. Steps that name an older row, such as ending
            // its pause, carry that row's own number and are not affected by it.
            InsertVertragLaufzeit(Connection, VertragID, StandortID, 0, s.Daten, s.ErfassDatum, s.ErfassID);
            break;
        case TLaufzeitSchritt::saVertragStatus:
            UpdateVertragStatus(Connection, VertragID, StandortID, s.Daten.Status, s.Datum, s.Daten.GueltigAb,
                                s.Daten.GueltigBis);
            break;
        case TLaufzeitSchritt::saLaufzeitEnde:
            setLaufzeitEnde(Connection, VertragID, StandortID, s.LaufzeitID, s.Daten);
            break;
        case TLaufzeitSchritt::saLeistungenEnde:
            setLeistungenEnde(Connection, VertragID, StandortID, s.Datum);
            break;
        case TLaufzeitSchritt::saLaufzeitZurueck:
            deleteLaufzeit(Connection, VertragID, StandortID, s.LaufzeitID);
            break;
        }
    }
}

// The values a runtime comparison looks at, written alike whatever their source.
TLaufzeitDaten vergleichbar(TLaufzeitDaten d)
{
    // Brings a runtime into the form InsertVertragLaufzeit stores: whole days, trimmed and cut
    // texts, PauseModus as "0" or "1". Without this a comment of 300 characters would look
    // different from its own stored first 255, and an unchanged runtime would be reported as
    // changed.
    d.GueltigAb = day(d.GueltigAb);
    d.GueltigBis = day(d.GueltigBis);
    d.PauseBeginn = day(d.PauseBeginn);
    d.PauseEnde = day(d.PauseEnde);
    d.KI = d.KI.trimmed().left(4);
    d.VI = d.VI.trimmed().left(4);
    d.PauseGrund = d.PauseGrund.trimmed().left(1);
    d.PauseModus = d.PauseModus.trimmed() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    d.PauseKommentar = d.PauseKommentar.left(255);
    return d;
}

// Reads the contract row and its current runtime row, and returns false with Gespeichert untouched
// if the contract does not exist. With Sperren both reads lock what they return; taking the
// contract row first in each case gives writers of the same contract one common row to wait on.
bool leseLaufzeit(TConnection& Connection, const QString& VertragID, int StandortID,
                  TGespeicherteLaufzeit& Gespeichert, bool Sperren)
{
    const QString lock = Sperren ? QStringLiteral(" FOR UPDATE") : QString();
    // The contract row first, then its runtime rows.
    const TSqlRows vertrag = Connection.Select(
        QStringLiteral("SELECT istFertig, GueltigAb, GueltigBis, FertigDatum, Verordnung_ID, EndetMitVO"
                       " FROM tab_vertraege WHERE 1") +
        vertragCondition(VertragID, StandortID) + lock);
    if (vertrag.Rows.isEmpty())
        return false;
    const QVariantList& v = vertrag.Rows.first();
    // Clears what an earlier use of the object left behind, because the early return below does
    // not set the fields of a runtime row.
    Gespeichert = {};
    Gespeichert.Vertrag.Status = v.at(0).toInt();
    Gespeichert.Vertrag.GueltigAb = dateValue(v.at(1));
    Gespeichert.Vertrag.GueltigBis = dateValue(v.at(2));
    const TDateTime fertig = VariantToDateTime(v.at(3));
    Gespeichert.FertigDatum = isSet(fertig) ? fertig : NullDate;
    Gespeichert.VerordnungID = v.at(4).toString();
    Gespeichert.EndetMitVO = v.at(5).toInt();
    const TSqlRows laufzeit = Connection.Select(
        QStringLiteral("SELECT Laufzeit_ID, LaufzeitStatus, VertragGueltigAb, VertragGueltigBis,"
                       " KuendigungIntervall, VerlaengerungIntervall, PauseBeginn, PauseEnde, PauseGrund,"
                       " IFNULL(PauseModus, \"0\"), PauseKommentar, Erfass_Datum FROM tab_vertraege_laufzeit"
                       " WHERE Laufzeit_ID > 0") +
        laufzeitCondition(VertragID, StandortID) + QStringLiteral(" ORDER BY Laufzeit_ID DESC LIMIT 1") +
        lock);
    if (laufzeit.Rows.isEmpty()) {
        // A contract without a numbered row runs on the dates and status of its contract row.
        // LaufzeitID keeps its default here, and the rules take a value of 0 or less as the sign
        // that there is no row.
        Gespeichert.Laufzeit = Gespeichert.Vertrag;
        return true;
    }
    const QVariantList& r = laufzeit.Rows.first();
    TLaufzeitDaten& d = Gespeichert.Laufzeit;
    Gespeichert.LaufzeitID = r.at(0).toInt();
    d.Status = r.at(1).toString().trimmed().toInt();
    d.GueltigAb = dateValue(r.at(2));
    d.GueltigBis = dateValue(r.at(3));
    d.KI = r.at(4).toString();
    d.VI = r.at(5).toString();
    d.PauseBeginn = dateValue(r.at(6));
    d.PauseEnde = dateValue(r.at(7));
    d.PauseGrund = r.at(8).toString();
    d.PauseModus = r.at(9).toString();
    d.PauseKommentar = r.at(10).toString();
    Gespeichert.LaufzeitErfasst = dateValue(r.at(11));
    return true;
}

} // namespace

// Compares content, not identity: the row number, FertigDatum and the prescription binding are
// left out. A row that was stored again with the same values under a new number therefore counts
// as unchanged.
bool TGespeicherteLaufzeit::GleicheLaufzeit(const TGespeicherteLaufzeit& Other) const
{
    return vergleichbar(Vertrag) == vergleichbar(Other.Vertrag) &&
           vergleichbar(Laufzeit) == vergleichbar(Other.Laufzeit);
}

bool LeseLaufzeit(TConnection& Connection, const QString& VertragID, int StandortID,
                  TGespeicherteLaufzeit& Gespeichert)
{
    return leseLaufzeit(Connection, VertragID, StandortID, Gespeichert, false);
}

// The lock lasts as long as the transaction around it, so this belongs inside a WriteWhole, with
// the decision and the write following in the same one.
bool LeseLaufzeitGesperrt(TConnection& Connection, const QString& VertragID, int StandortID,
                          TGespeicherteLaufzeit& Gespeichert)
{
    return leseLaufzeit(Connection, VertragID, StandortID, Gespeichert, true);
}

QString LaufzeitGeaendertText()
{
    return QStringLiteral("Die Laufzeit dieses Vertrags wurde inzwischen an anderer Stelle geändert. Es "
                          "wurde nichts gespeichert.");
}

ELaufzeitGeaendert::ELaufzeitGeaendert() : Exception(LaufzeitGeaendertText()) {}

// Stores a change the user planned on a runtime loaded earlier. Under the lock the stored runtime
// is compared with Geladen, and a difference throws ELaufzeitGeaendert before anything is written.
// A contract that is gone throws as well, whereas WriteLaufzeitNachStand passes over it silently.
void WriteLaufzeitAenderung(TConnection& Connection, const QString& VertragID, int StandortID,
                            const TGespeicherteLaufzeit& Geladen, const TLaufzeitPlan& Plan,
                            const std::function<void()>& Also)
{
    WriteWhole(Connection, [&] {
        TGespeicherteLaufzeit gespeichert;
        if (!LeseLaufzeitGesperrt(Connection, VertragID, StandortID, gespeichert))
            throw Exception(QStringLiteral("Der Vertrag wurde nicht gefunden."));
        // The plan carries the whole runtime as the user saw it; written over a runtime that was
        // changed since, the other change would be lost.
        if (!gespeichert.GleicheLaufzeit(Geladen))
            throw ELaufzeitGeaendert();
        TLaufzeitPlan plan = Plan;
        // GleicheLaufzeit ignores row numbers, so the current row may have a new one. If the user
        // loaded row 3 and the same runtime is now row 4, the pause end planned for row 3 has to
        // go to row 4, the row in force.
        for (TLaufzeitSchritt& s : plan)
            if (s.Art == TLaufzeitSchritt::saPauseEnde && s.LaufzeitID == Geladen.LaufzeitID)
                s.LaufzeitID = gespeichert.LaufzeitID;
        writePlan(Connection, VertragID, StandortID, plan);
        // Runs after the plan and inside the same WriteWhole, so it sees the new runtime, and an
        // exception from it leaves the block just as one from the plan does.
        if (Also)
            Also();
    });
}

// Lets Plane decide on the runtime as read under the lock, so there is no loaded state to compare
// with. Returns true if a plan with at least one step was written; a missing contract or an empty
// plan gives false.
bool WriteLaufzeitNachStand(TConnection& Connection, const QString& VertragID, int StandortID,
                            const TLaufzeitPlanung& Plane)
{
    bool written = false;
    WriteWhole(Connection, [&] {
        // Set again inside the body, so that if the body runs more than once the result speaks of
        // the last run.
        written = false;
        TGespeicherteLaufzeit gespeichert;
        if (!LeseLaufzeitGesperrt(Connection, VertragID, StandortID, gespeichert))
            return;
        const TLaufzeitPlan plan = Plane(gespeichert);
        writePlan(Connection, VertragID, StandortID, plan);
        written = !plan.isEmpty();
    });
    return written;
}

// --- daily runtime check ---

namespace {

TLaufzeitSchritt pauseEndeSchritt(int LaufzeitID, TDateTime PauseEnde)
{
    TLaufzeitSchritt s;
    s.Art = TLaufzeitSchritt::saPauseEnde;
    s.LaufzeitID = LaufzeitID;
    s.Datum = PauseEnde;
    return s;
}

TLaufzeitSchritt neueLaufzeitSchritt(const TLaufzeitDaten& Daten, TDateTime Today)
{
    TLaufzeitSchritt s;
    s.Art = TLaufzeitSchritt::saNeueLaufzeit;
    s.Daten = Daten;
    s.ErfassDatum = Today;
    return s;
}

} // namespace

// Copies just the status and the two validity dates, since the contract row holds nothing else of
// a runtime. The finishing date travels in Datum, which writePlan hands to UpdateVertragStatus.
TLaufzeitSchritt VertragStatusSchritt(const TLaufzeitDaten& Daten, TDateTime FertigDatum)
{
    TLaufzeitSchritt s;
    s.Art = TLaufzeitSchritt::saVertragStatus;
    s.Daten.Status = Daten.Status;
    s.Daten.GueltigAb = day(Daten.GueltigAb);
    s.Daten.GueltigBis = day(Daten.GueltigBis);
    s.Datum = FertigDatum;
    return s;
}

// Plans a user's change as a new row, so the earlier row stays as history. If the contract was
// paused, that earlier row's pause is ended today first. The plan has no step for the contract
// row; a caller who wants it to follow adds VertragStatusSchritt.
TLaufzeitPlan LaufzeitAenderung(int StatusVorher, int LaufzeitID, const TLaufzeitDaten& Neu, TDateTime Today,
                                int ErfassID)
{
    TLaufzeitPlan plan;
    const TDateTime today = DateOf(Today);
    if (StatusVorher == 2 && LaufzeitID > 0)
        plan << pauseEndeSchritt(LaufzeitID, today);
    TLaufzeitSchritt row = neueLaufzeitSchritt(Neu, today);
    row.ErfassID = ErfassID;
    plan << row;
    return plan;
}

// Works out what is due today without touching the database, and returns an empty plan if nothing
// is. The order matters: a pause that is over may push the end back, a renewal starts from that
// later end, and just what is still past its end after both is closed. Checking the end first
// would close contracts that should run on.
TLaufzeitPlan CheckVertragLaufzeit(const TVertragLaufzeitStand& Stand, TDateTime Today)
{
    TLaufzeitPlan plan;
    const TDateTime today = DateOf(Today);
    TLaufzeitDaten d = Stand.Daten;
    d.GueltigAb = day(d.GueltigAb);
    d.GueltigBis = day(d.GueltigBis);
    d.PauseBeginn = day(d.PauseBeginn);
    d.PauseEnde = day(d.PauseEnde);
    TDateTime fertig = Stand.FertigDatum;

    // Without a runtime row the contract gets its first one, copied from the contract row, and the
    // remaining rules wait for a later run. The end day itself still counts as running: an end of
    // 31 March is closed on 1 April, with 1 April as the finishing date and 31 March kept as the
    // end.
    if (Stand.LaufzeitID <= 0) {
        if (d.Status == 0 && isSet(d.GueltigBis) && today > d.GueltigBis) {
            d.Status = 1;
            fertig = today;
            plan << VertragStatusSchritt(d, fertig);
        }
        TLaufzeitDaten first;
        first.Status = d.Status;
        first.GueltigAb = d.GueltigAb;
        first.GueltigBis = d.GueltigBis;
        plan << neueLaufzeitSchritt(first, today);
        return plan;
    }

    // An ended contract stays ended, whatever its last row says about renewal; only a user
    // reactivates it.
    if (d.Status == 1)
        return plan;
    bool changed = false;
    // The pause starts on its first day. The next test already sees the new status, so a pause
    // that began and ended while no check ran is started and finished in this one call and still
    // lengthens the contract.
    if (d.Status == 0 && isSet(d.PauseBeginn) && d.PauseBeginn <= today) {
        d.Status = 2;
        changed = true;
    }
    // The last day of a pause still belongs to it, so it is over the day after. With PauseModus
    // "1" the end moves by the difference of the two dates: a pause from 1 to 15 March is 14 days
    // and moves an end of 30 June to 14 July.
    if (d.Status == 2 && isSet(d.PauseEnde) && d.PauseEnde < today) {
        d.Status = 0;
        // A pause end typed before its start is no pause: it never moves the end back.
        if (d.PauseModus == QLatin1String("1") && isSet(d.GueltigBis) && isSet(d.PauseBeginn) &&
            d.PauseEnde > d.PauseBeginn)
            d.GueltigBis = IncDay(d.GueltigBis, int(d.PauseEnde - d.PauseBeginn));
        // The pause must not go into the new row. Its start lies in the past, so the next run
        // would find an active contract with a pause begun and pause it again.
        d.ClearPause();
        changed = true;
    }
    // Every renewal that fell due while no check ran is made now, period by period as the daily
    // runs would have made them: a centre closed for longer than one period keeps its running
    // contracts. A renewal period of nothing would never move the end.
    bool renewed = false;
    // A renewal is due once today reaches the end less the notice interval. With KI "0021" (two
    // weeks), VI "0012" (one month), an end of 15 March and today 10 April, the due days are 1
    // March and 1 April, so the end moves to 15 April and then 15 May; 1 May is not reached and
    // the loop stops. All of it goes into one new row.
    while (!d.VI.trimmed().isEmpty() && isSet(d.GueltigBis) &&
           today >= AddLaufzeitIntervall(d.KI, true, d.GueltigBis)) {
        const TDateTime next = LaufzeitVerlaengertBis(d.VI, d.GueltigBis);
        if (next <= d.GueltigBis)
            break;
        d.GueltigBis = next;
        renewed = true;
    }
    if (renewed) {
        // The new row takes the running pause over with its dates, so the row it replaces is given
        // no pause end of its own.
        if (d.Status == 2)
            plan << pauseEndeSchritt(Stand.LaufzeitID, NullDate);
        changed = true;
    }
    // Reached with the end after pause and renewal, so this closes contracts nothing has carried
    // past today. A pause still running stops on the contract's last day in the old row, and the
    // new row has none. The finishing date is the day the check ran, not the end day.
    if (isSet(d.GueltigBis) && today > d.GueltigBis) {
        if (d.Status == 2)
            plan << pauseEndeSchritt(Stand.LaufzeitID, d.GueltigBis);
        d.Status = 1;
        fertig = today;
        d.ClearPause();
        changed = true;
    }
    // The runtime row and the contract row are planned together, so both show the same status and
    // dates after one write.
    if (changed)
        plan << neueLaufzeitSchritt(d, today) << VertragStatusSchritt(d, fertig);
    return plan;
}

// Plans the step that brings a contract row back in line with its current runtime row, or nothing
// if they agree or no row exists. An ended runtime supplies the day its row was recorded as
// finishing date; otherwise the stored finishing date stays.
TLaufzeitPlan VertragFolgtLaufzeit(const TGespeicherteLaufzeit& Stand)
{
    if (Stand.LaufzeitID <= 0)
        return {};
    const TLaufzeitDaten& l = Stand.Laufzeit;
    const TLaufzeitDaten& v = Stand.Vertrag;
    if (l.Status == v.Status && sameDay(l.GueltigAb, v.GueltigAb) && sameDay(l.GueltigBis, v.GueltigBis))
        return {};
    return {VertragStatusSchritt(l, l.Status == 1 ? Stand.LaufzeitErfasst : Stand.FertigDatum)};
}

// Runs the runtime rule over the contracts and returns false on an exception. Each contract is
// written by its own WriteLaufzeitNachStand, so the failure of one does not undo those written
// before it, but the contracts after it wait for the next run.
bool CheckVertraegeLaufzeit(TConnection& Connection, TDateTime Today, const TDailyRunProgress& Progress)
{
    try {
        const TDateTime today = DateOf(Today);
        const QString t = sqlfDate(true, today);
        // The selection's runtime only spares the contracts with nothing due a lock and a
        // transaction each; what is written is decided on the runtime as read under the contract's
        // lock, so a change stored by another workstation since the selection is what the check
        // goes on from.
        const QStringList sql{
            QStringLiteral("SELECT tV.Rezept_ID VGID, tV.StandortID STID, IFNULL(tL.Laufzeit_ID, 0) LZID"),
            QStringLiteral(",IF(tL.Laufzeit_ID IS NULL, tV.istFertig, tL.LaufzeitStatus) LZST"),
            QStringLiteral(",tV.FertigDatum LZSD"),
            QStringLiteral(",IF(tL.Laufzeit_ID IS NULL, tV.GueltigAb, tL.VertragGueltigAb) LZGA"),
            QStringLiteral(",IF(tL.Laufzeit_ID IS NULL, tV.GueltigBis, tL.VertragGueltigBis) LZGB"),
            QStringLiteral(",tL.KuendigungIntervall LZKI, tL.VerlaengerungIntervall LZVI"),
            QStringLiteral(",tL.PauseBeginn LZPB, tL.PauseEnde LZPE, tL.PauseGrund LZPG"),
            QStringLiteral(",IFNULL(tL.PauseModus, \"0\") LZPM, tL.PauseKommentar LZPK"),
            QStringLiteral("FROM tab_vertraege tV"),
            QStringLiteral("LEFT JOIN tab_vertraege_laufzeit tL ON tL.Vertrag_ID = tV.Rezept_ID"
                           " AND tL.Standort_ID = tV.StandortID"),
            QStringLiteral(" AND tL.Laufzeit_ID = (SELECT MAX(x.Laufzeit_ID) FROM tab_vertraege_laufzeit x"
                           " WHERE x.Vertrag_ID = tV.Rezept_ID AND x.Standort_ID = tV.StandortID"
                           " AND x.Laufzeit_ID > 0)"),
            QStringLiteral("WHERE tL.Laufzeit_ID IS NULL"),
            QStringLiteral(" OR (tL.LaufzeitStatus <> \"1\" AND (tL.VertragGueltigBis < ") + t +
                QStringLiteral(" OR TRIM(IFNULL(tL.VerlaengerungIntervall, \"\")) <> \"\"") +
                QStringLiteral(" OR (tL.LaufzeitStatus = \"2\" AND tL.PauseEnde < ") + t +
                QStringLiteral(")") +
                QStringLiteral(" OR (tL.LaufzeitStatus = \"0\" AND tL.PauseBeginn IS NOT NULL)))"),
            QStringLiteral("ORDER BY tV.StandortID, tV.Rezept_ID")};
        // The selection takes contracts without a runtime row, and those not ended whose current
        // row is past its end, has a renewal interval, has a finished pause or has a pause start
        // entered. It is deliberately wider than the rule: a contract with a renewal interval
        // comes up each day, due or not. The values are read by position, so the column order
        // above must match.
        walkContracts(Connection, sql, Progress, [&](const QVariantList& r) {
            TVertragLaufzeitStand gelesen;
            gelesen.VertragID = r.at(0).toString();
            gelesen.StandortID = r.at(1).toInt();
            gelesen.LaufzeitID = r.at(2).toInt();
            gelesen.Daten.Status = r.at(3).toString().trimmed().toInt();
            gelesen.FertigDatum = VariantToDateTime(r.at(4));
            gelesen.Daten.GueltigAb = dateValue(r.at(5));
            gelesen.Daten.GueltigBis = dateValue(r.at(6));
            gelesen.Daten.KI = r.at(7).toString().left(4);
            gelesen.Daten.VI = r.at(8).toString().left(4);
            gelesen.Daten.PauseBeginn = dateValue(r.at(9));
            gelesen.Daten.PauseEnde = dateValue(r.at(10));
            gelesen.Daten.PauseGrund = r.at(11).toString().left(1);
            gelesen.Daten.PauseModus = r.at(12).toString().left(1);
            gelesen.Daten.PauseKommentar = r.at(13).toString().left(255);
            // The rule runs first on the selected values, which costs no lock. Just a contract
            // with something due goes on to be locked, read again and put through the same rule.
            if (CheckVertragLaufzeit(gelesen, today).isEmpty())
                return;
            const QString& vertragID = gelesen.VertragID;
            const int standortID = gelesen.StandortID;
            // The plan from the selection is dropped and a new one made from the locked runtime.
            // If another workstation has done the work meanwhile, that plan is empty and nothing
            // is written.
            WriteLaufzeitNachStand(Connection, vertragID, standortID, [&](const TGespeicherteLaufzeit& g) {
                TVertragLaufzeitStand stand;
                stand.VertragID = vertragID;
                stand.StandortID = standortID;
                stand.LaufzeitID = g.LaufzeitID;
                stand.FertigDatum = g.FertigDatum;
                stand.Daten = g.Laufzeit;
                return CheckVertragLaufzeit(stand, today);
            });
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// --- contracts bound to a prescription ---

TDateTime VertragEndeMitVO(const TVertragVOBindung& Bindung, TDateTime Yesterday)
{
    // The end is the latest of the last check-in, the last paid interval and the cancellation of
    // the prescription. A cancellation after the prescription had expired counts from the expiry:
    // valid to 31 March and cancelled on 10 April gives 31 March.
    const TDateTime yesterday = DateOf(Yesterday);
    const TDateTime voBis = day(Bindung.VOGueltigBis);
    TDateTime end = later(day(Bindung.LetzteCheckIn), day(Bindung.LKZahlung));
    if (isSet(Bindung.VOAbgebrochenAm)) {
        const TDateTime cancelled = day(Bindung.VOAbgebrochenAm);
        end = later(end, isSet(voBis) && voBis < cancelled ? voBis : cancelled);
    }
    // With no visit, payment or cancellation to go by, the expiry decides if it has passed, and
    // yesterday otherwise, so this fallback does not lie in the future.
    if (!isSet(end))
        end = isSet(voBis) && voBis <= yesterday ? voBis : yesterday;
    const TDateTime start = day(Bindung.VertragGueltigAb);
    if (isSet(start) && end < start)
        end = start;
    // A value of 1 ends the contract on the computed day. A higher value names a day of the month,
    // one more than the day itself: 16 means the 15th, so 10 March becomes 15 March.
    if (Bindung.EndetMitVO <= 1)
        return end;
    int y = 0, m = 0, d = 0;
    DecodeDate(end, y, m, d);
    const int bindingDay = Bindung.EndetMitVO - 1;
    // A binding day the month does not have becomes its last day: 31 in April gives 30 April.
    if (bindingDay > DaysInAMonth(y, m))
        return EncodeDate(y, m, DaysInAMonth(y, m));
    // The binding day can move the end later within its month but not earlier. With the 15th as
    // binding day, an end of 20 March stays 20 March instead of dropping back before the last
    // visit.
    return later(EncodeDate(y, m, bindingDay), end);
}

namespace {

// The rows come in ascending order of their number, and VertragsendeTag relies on that: it
// searches from the last one back and treats those after its find as renewals.
TVertragsverlauf leseVertragsverlauf(TConnection& Connection, const QString& VertragID, int StandortID,
                                     bool Sperren)
{
    const QString lock = Sperren ? QStringLiteral(" FOR UPDATE") : QString();
    TVertragsverlauf v;
    v.VertragID = VertragID;
    const TSqlRows rows = Connection.Select(
        QStringLiteral("SELECT Laufzeit_ID, VertragGueltigAb, VertragGueltigBis, PauseBeginn, PauseEnde"
                       " FROM tab_vertraege_laufzeit WHERE Laufzeit_ID > 0") +
        laufzeitCondition(VertragID, StandortID) + QStringLiteral(" ORDER BY Laufzeit_ID") + lock);
    for (const QVariantList& r : rows.Rows)
        v.Zeilen << TLaufzeitZeile{r.at(0).toInt(), dateValue(r.at(1)), dateValue(r.at(2)),
                                   dateValue(r.at(3)), dateValue(r.at(4))};
    // Invoices are written under the contract row's lock as well: what is read here stays.
    const TSqlRows invoices = Connection.Select(
        QStringLiteral("SELECT IntervallEnde FROM tab_vertraege_rechnungen WHERE 1") +
        laufzeitCondition(VertragID, StandortID) + QStringLiteral(" ORDER BY IntervallEnde") + lock);
    for (const QVariantList& r : invoices.Rows)
        v.RechnungenBis << dateValue(r.at(0));
    return v;
}

} // namespace

TVertragsverlauf LeseVertragsverlaufGesperrt(TConnection& Connection, const QString& VertragID,
                                             int StandortID)
{
    return leseVertragsverlauf(Connection, VertragID, StandortID, true);
}

TVertragsverlauf LeseVertragsverlauf(TConnection& Connection, const QString& VertragID, int StandortID)
{
    return leseVertragsverlauf(Connection, VertragID, StandortID, false);
}

namespace {

// The rows the rule goes by: a contract read without its rows but with a current row has that one.
QList<TLaufzeitZeile> verlaufZeilen(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf)
{
    QList<TLaufzeitZeile> zeilen = Verlauf.Zeilen;
    if (zeilen.isEmpty() && Stand.LaufzeitID > 0)
        zeilen << TLaufzeitZeile{Stand.LaufzeitID, Stand.Laufzeit.GueltigAb, Stand.Laufzeit.GueltigBis};
    return zeilen;
}

// A row without a start of its own runs from the contract's.
TDateTime zeileAb(const TGespeicherteLaufzeit& Stand, const TLaufzeitZeile& Zeile)
{
    return isSet(Zeile.GueltigAb) ? day(Zeile.GueltigAb) : day(Stand.Vertrag.GueltigAb);
}

// The name brings its own trailing space, because the messages put %1 directly before the next
// word. Without an ID both vanish and the sentence still reads correctly.
QString vertragName(const TVertragsverlauf& Verlauf)
{
    return Verlauf.VertragID.isEmpty() ? QString() : Verlauf.VertragID + QLatin1Char(' ');
}

} // namespace

// Takes the earliest start among the rows, where a row without one uses the contract's. The
// contract row's start alone would not do, since after a renewal stored as a term of its own it is
// the renewal's start. Returns NullDate if no start is known.
TDateTime VertragErsterTag(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf)
{
    const QList<TLaufzeitZeile> zeilen = verlaufZeilen(Stand, Verlauf);
    TDateTime first = zeilen.isEmpty() ? day(Stand.Vertrag.GueltigAb) : NullDate;
    for (const TLaufzeitZeile& z : zeilen) {
        const TDateTime ab = zeileAb(Stand, z);
        if (isSet(ab) && (!isSet(first) || ab < first))
            first = ab;
    }
    return first;
}

// Finds which row a wanted end falls in, the day it can really end on and the later rows to take
// back. With rows from 1 January and 1 July and an end of 20 June, the first row is ended on 20
// June and the second taken back. Throws EVertragNichtBeendbar if the contract has not begun by
// then or a later row is already invoiced.
TVertragsendeTag VertragsendeTag(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                                 TDateTime Ende)
{
    const TDateTime ende = day(Ende);
    const QList<TLaufzeitZeile> zeilen = verlaufZeilen(Stand, Verlauf);
    // A row without a known start counts as begun. The message below therefore has a date to show,
    // because it is reached just when the starts are known and lie after the end.
    const auto begun = [&](TDateTime ab) { return !isSet(ab) || ab <= ende; };
    const QString vertrag = vertragName(Verlauf);

    // The row that holds the end is the latest one begun by then; the rows after it begin later.
    qsizetype holding = zeilen.size() - 1;
    while (holding >= 0 && !begun(zeileAb(Stand, zeilen.at(holding))))
        --holding;
    const TDateTime beginn = VertragErsterTag(Stand, Verlauf);
    if (zeilen.isEmpty() ? !begun(beginn) : holding < 0)
        throw EVertragNichtBeendbar(
            QStringLiteral("Der Vertrag %1beginnt erst am %2.").arg(vertrag, DateToStr(beginn)));

    TVertragsendeTag tag;
    tag.Ende = ende;
    // These values stand for a contract without rows: its own start, and a LaufzeitID left at its
    // default, so that VertragEndeMitVOPlan adds no step for a runtime row.
    tag.Beginn = day(Stand.Vertrag.GueltigAb);
    if (holding < 0)
        return tag;
    const TLaufzeitZeile& halter = zeilen.at(holding);
    tag.LaufzeitID = halter.LaufzeitID;
    tag.Beginn = zeileAb(Stand, halter);
    // A row never ends after its own end: an end day in a break ends the contract where the row
    // before the break ended (lengthened, it would run on days it never ran).
    const TDateTime bis = day(halter.GueltigBis);
    // With a row from 1 January to 31 March, the next from 1 May and a wanted end of 15 April, the
    // contract ends on 31 March. A row end before the row's own start is ignored, as it would put
    // the end before the beginning.
    if (isSet(bis) && bis < ende && bis >= tag.Beginn)
        tag.Ende = bis;
    if (holding + 1 == zeilen.size())
        return tag;

    // A renewal that had not begun is taken back, unless something was invoiced on it.
    TDateTime renewal = zeileAb(Stand, zeilen.at(holding + 1));
    for (qsizetype i = holding + 1; i < zeilen.size(); ++i) {
        renewal = std::min(renewal, zeileAb(Stand, zeilen.at(i)));
        tag.Zurueck << zeilen.at(i);
    }
    QStringList invoiced;
    // An invoice blocks the change if its interval ends on or after the first day of the renewal.
    // For a renewal from 1 July, an invoice up to 30 June belongs to the earlier term and passes,
    // one up to 31 July stops it.
    for (const TDateTime bis : Verlauf.RechnungenBis)
        if (isSet(bis) && day(bis) >= renewal)
            invoiced << QStringLiteral("Rechnung bis ") + DateToStr(bis);
    if (!invoiced.isEmpty())
        throw EVertragNichtBeendbar(
            QStringLiteral("Die Verlängerung des Vertrags %1ab dem %2 ist schon abgerechnet:\n")
                .arg(vertrag, DateToStr(renewal)) +
            MessageListLines(invoiced).join(QLatin1Char('\n')));
    return tag;
}

// Turns the end day into steps for a contract that is still active; another status gives an empty
// plan. Exceptions from VertragsendeTag pass through, so a caller gets either a complete plan or
// none.
TLaufzeitPlan VertragEndeMitVOPlan(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                                   TDateTime Ende, TDateTime Today, bool Leistungen)
{
    if (Stand.Vertrag.Status != 0)
        return {};
    const TVertragsendeTag tag = VertragsendeTag(Stand, Verlauf, Ende);
    const TDateTime end = tag.Ende;
    // The end day itself still runs, so a contract ending today keeps its active status. The daily
    // runtime check closes it the day after, which works because saLaufzeitEnde also removes the
    // renewal interval.
    const bool ended = end < DateOf(Today);

    TLaufzeitPlan plan;
    // Takes back the newest row first, so the rows go in the reverse of the order in which they
    // were added.
    for (qsizetype i = tag.Zurueck.size() - 1; i >= 0; --i) {
        TLaufzeitSchritt back;
        back.Art = TLaufzeitSchritt::saLaufzeitZurueck;
        back.LaufzeitID = tag.Zurueck.at(i).LaufzeitID;
        plan << back;
    }

    // The contract row mirrors the row that is current afterwards.
    TLaufzeitDaten d = Stand.Vertrag;
    d.GueltigAb = tag.Beginn;
    d.GueltigBis = end;
    if (ended)
        d.Status = 1;
    plan << VertragStatusSchritt(d, ended ? end : Stand.FertigDatum);
    if (tag.LaufzeitID > 0) {
        TLaufzeitSchritt row;
        row.Art = TLaufzeitSchritt::saLaufzeitEnde;
        row.LaufzeitID = tag.LaufzeitID;
        row.Daten.Status = ended ? 1 : 0;
        row.Daten.GueltigBis = end;
        plan << row;
    }
    if (Leistungen) {
        TLaufzeitSchritt services;
        services.Art = TLaufzeitSchritt::saLeistungenEnde;
        services.Datum = end;
        plan << services;
    }
    return plan;
}

// Reads the end from the plan's contract step, which is the end the contract really gets and may
// be earlier than the one asked for. An empty plan gives NullDate, which the callers take as
// "nothing ended".
TDateTime VertragEndeImPlan(const TLaufzeitPlan& Plan)
{
    for (const TLaufzeitSchritt& s : Plan)
        if (s.Art == TLaufzeitSchritt::saVertragStatus)
            return day(s.Daten.GueltigBis);
    return NullDate;
}

namespace {

// Each renewal a plan takes back, with the pause typed on it, which is deleted with it.
QStringList zurueckHinweise(const TVertragsverlauf& Verlauf, const TLaufzeitPlan& Plan)
{
    const QString vertrag = vertragName(Verlauf);
    QList<TLaufzeitZeile> zurueck;
    // A delete step holds just the row number, so dates and pause are looked up in the history
    // read before the write. The result is sorted by number because the plan lists the newest row
    // first.
    for (const TLaufzeitSchritt& s : Plan)
        if (s.Art == TLaufzeitSchritt::saLaufzeitZurueck)
            for (const TLaufzeitZeile& z : Verlauf.Zeilen)
                if (z.LaufzeitID == s.LaufzeitID)
                    zurueck << z;
    std::sort(zurueck.begin(), zurueck.end(),
              [](const TLaufzeitZeile& a, const TLaufzeitZeile& b) { return a.LaufzeitID < b.LaufzeitID; });
    QStringList out;
    for (const TLaufzeitZeile& z : zurueck) {
        QString text =
            isSet(z.GueltigAb)
                ? QStringLiteral("Die Verlängerung des Vertrags %1ab dem %2 wurde zurückgenommen.")
                      .arg(vertrag, DateToStr(day(z.GueltigAb)))
                : QStringLiteral("Eine Verlängerung des Vertrags %1wurde zurückgenommen.").arg(vertrag);
        if (isSet(z.PauseBeginn) || isSet(z.PauseEnde)) {
            const QString von =
                isSet(z.PauseBeginn) ? QStringLiteral(" vom ") + DateToStr(day(z.PauseBeginn)) : QString();
            const QString bis =
                isSet(z.PauseEnde) ? QStringLiteral(" bis ") + DateToStr(day(z.PauseEnde)) : QString();
            text += QStringLiteral(" Die darin eingetragene Pause%1%2 wurde mit ihr gelöscht.").arg(von, bis);
        }
        out << text;
    }
    return out;
}

} // namespace

QStringList VertragEndeMitVOHinweise(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                                     const TLaufzeitPlan& Plan, TDateTime Ende)
{
    QStringList out;
    const TDateTime end = VertragEndeImPlan(Plan);
    // Tells of an end earlier than the requested one, which happens when that day fell in a break
    // between two rows. If it is the end the contract already had, there is nothing new to tell.
    if (isSet(end) && end < day(Ende) && end != day(Stand.Vertrag.GueltigBis))
        out << QStringLiteral("Der Vertrag %1endet schon am %2, dem letzten Tag seiner Laufzeit.")
                   .arg(vertragName(Verlauf), DateToStr(end));
    return out << zurueckHinweise(Verlauf, Plan);
}

// Words the outcome for the daily check, with the renewals taken back on lines of their own.
// Returns empty text if the plan changes nothing the user would notice; otherwise a bound contract
// still waiting for its end day would be announced again on each run.
QString VertragBeendetHinweis(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                              const TLaufzeitPlan& Plan, TDateTime Ende, TDateTime Today)
{
    const TDateTime end = VertragEndeImPlan(Plan);
    if (!isSet(end))
        return QString();
    const QStringList zurueck = zurueckHinweise(Verlauf, Plan);
    const bool ended = end < DateOf(Today);
    // Planned again on a contract that has its end already, nothing is new.
    if (zurueck.isEmpty() && end == day(Stand.Vertrag.GueltigBis) && (Stand.Vertrag.Status == 1) == ended)
        return QString();
    QString line = ended ? QStringLiteral("Der Vertrag %1wurde zum %2 beendet")
                         : QStringLiteral("Der Vertrag %1endet am %2");
    line = line.arg(vertragName(Verlauf), DateToStr(end));
    if (end < day(Ende))
        line += QStringLiteral(", dem letzten Tag seiner Laufzeit");
    return (QStringList{line + QLatin1Char('.')} << zurueck).join(QLatin1Char('\n'));
}

namespace {

// The active bound contracts whose prescription is used up, cancelled, expired or finished, with
// what their end is computed from; Condition narrows them (to one contract).
QString vertraegeMitVOSQL(TDateTime Today, const QString& Condition = QString())
{
    const QString t = sqlfDate(true, Today);
    return SqlLinesText(
        {QStringLiteral("SELECT vg.Rezept_ID, vg.StandortID, vg.EndetMitVO, vg.GueltigAb"),
         QStringLiteral(",r.GueltigBis, r.AbgebrochenAm"),
         QStringLiteral(",(SELECT MAX(DATE(v.Datum)) FROM tab_besuchsverlauf v WHERE v.RKV_ID = r.Rezept_ID"
                        " AND v.StandortID = r.StandortID AND v.Leistung & 126) LetzteCheckIn"),
         QStringLiteral(",(SELECT MAX(a.IntervallEnde) FROM tab_vertraege_rechnungen a"
                        " WHERE a.Vertrag_ID = vg.Rezept_ID AND a.Standort_ID = vg.StandortID"
                        " AND a.Status = 4) LKZahlung"),
         QStringLiteral("FROM tab_vertraege vg"),
         QStringLiteral(
             "INNER JOIN tab_rezepte r ON r.Rezept_ID = vg.Verordnung_ID AND r.StandortID = vg.StandortID"),
         QStringLiteral("WHERE vg.EndetMitVO >= 1 AND vg.istFertig = 0") + Condition,
         QStringLiteral(" AND ((") + VisitCountSubSQL(2) + QStringLiteral(") >= r.Anzahl") +
             QStringLiteral(" OR r.AbgebrochenAm IS NOT NULL OR r.GueltigBis < ") + t +
             QStringLiteral(" OR (r.istFertig = 1 AND vg.GueltigAb <= ") + t + QStringLiteral("))"),
         QStringLiteral("ORDER BY vg.StandortID, vg.Rezept_ID")});
}

// Ends one bound contract of the daily check, whole, on the end computed under its lock.
QStringList endeMitVO(TConnection& Connection, const QString& vertragID, int standortID, TDateTime today,
                      TDateTime yesterday)
{
    QStringList hinweise;
    WriteLaufzeitNachStand(Connection, vertragID, standortID, [&](const TGespeicherteLaufzeit& g) {
        // The notes belong to one run of the planner, so they start empty each time it is called.
        hinweise.clear();
        // Read again now that the contract is locked: a visit, a payment or a change of the
        // binding stored since the selection counts.
        const TSqlRows rows = Connection.Select(vertraegeMitVOSQL(
            today, contractCondition(QStringLiteral("vg.Rezept_ID"), QStringLiteral("vg.StandortID"),
                                     vertragID, standortID)));
        // The contract no longer meets the conditions, for example because its binding was removed
        // since the selection. The empty plan leaves it as it is.
        if (rows.Rows.isEmpty())
            return TLaufzeitPlan();
        const QVariantList& r = rows.Rows.first();
        TVertragVOBindung bindung;
        bindung.EndetMitVO = r.at(2).toInt();
        bindung.VOGueltigBis = dateValue(r.at(4));
        bindung.VOAbgebrochenAm = dateValue(r.at(5));
        bindung.LetzteCheckIn = dateValue(r.at(6));
        bindung.LKZahlung = dateValue(r.at(7));
        const TVertragsverlauf verlauf = LeseVertragsverlaufGesperrt(Connection, vertragID, standortID);
        // Never before the contract's first day; after a renewal written as a term of its own the
        // contract row's start is the renewal's, and an end clipped to it kept the renewal's first
        // day where the rule ends the earlier row.
        bindung.VertragGueltigAb = VertragErsterTag(g, verlauf);
        // A binding day beyond any month names no day: the contract still ends, its services
        // keep their own validity.
        const TDateTime ende = VertragEndeMitVO(bindung, yesterday);
        // The binding value is one above the day it names, so 32 is the 31st and the last that
        // names a real day. From 33 on the services are left out of the plan.
        const TLaufzeitPlan plan = VertragEndeMitVOPlan(g, verlauf, ende, today, bindung.EndetMitVO <= 32);
        const QString hinweis = VertragBeendetHinweis(g, verlauf, plan, ende, today);
        if (!hinweis.isEmpty())
            hinweise << hinweis;
        return plan;
    });
    return hinweise;
}

} // namespace

bool CheckVertraegeEndetMitVO(TConnection& Connection, TDateTime Today, const TDailyRunProgress& Progress,
                              QStringList* NichtBeendet, QStringList* Hinweise)
{
    const TDateTime today = DateOf(Today);
    const TDateTime yesterday = IncDay(today, -1);
    walkContracts(Connection, {vertraegeMitVOSQL(today)}, Progress, [&](const QVariantList& found) {
        const QString vertragID = found.at(0).toString();
        const int standortID = found.at(1).toInt();
        // Caught for each contract, so one that cannot be ended does not keep the others from
        // being checked. Other exceptions, such as a failed statement, leave the walk and reach
        // the caller.
        try {
            const QStringList hinweise = endeMitVO(Connection, vertragID, standortID, today, yesterday);
            // Reached after the write has returned, so a note is passed on just for a contract
            // whose end was stored.
            if (Hinweise)
                *Hinweise << hinweise;
        } catch (const EVertragNichtBeendbar& e) {
            // Left as stored; the next day's check tries again.
            if (NichtBeendet)
                *NichtBeendet << e.Message();
        }
    });
    return false;
}

namespace {

// The customer's active contracts at the location that end with the prescription, in the order
// they are ended.
TSqlRows vertraegeMitVO(TConnection& Connection, const QString& KundenID, const QString& RezeptID,
                        int StandortID)
{
    // Takes contracts with a binding value of exactly 1. Those bound to a day of the month have a
    // higher value and are left to the daily check.
    return Connection.Select(
        SqlLinesText({QStringLiteral("SELECT Rezept_ID, StandortID FROM tab_vertraege"),
                      QStringLiteral("WHERE ") + KundeStandortWhereSQL(KundenID, StandortID, true),
                      QStringLiteral("AND Verordnung_ID=") + sqlfString(RezeptID, true),
                      QStringLiteral("AND EndetMitVo=1 AND istFertig=0"),
                      QStringLiteral("ORDER BY StandortID, Rezept_ID")}));
}

} // namespace

// Shows what VertraegeMitVOBeenden would do, using the same rule but without locks or writes. Each
// entry has either an end or, in Grund, the reason the contract cannot be ended. The state may
// change before the real run, which therefore decides anew.
QList<TVertragsendeVorschau> VertraegeMitVOEndeVorschau(TConnection& Connection, const QString& KundenID,
                                                        const QString& RezeptID, int StandortID,
                                                        TDateTime Ende)
{
    QList<TVertragsendeVorschau> out;
    for (const QVariantList& c : vertraegeMitVO(Connection, KundenID, RezeptID, StandortID).Rows) {
        TVertragsendeVorschau v;
        v.VertragID = c.at(0).toString();
        const int standortID = c.at(1).toInt();
        TGespeicherteLaufzeit g;
        if (!LeseLaufzeit(Connection, v.VertragID, standortID, g))
            continue;
        try {
            const TVertragsendeTag tag =
                VertragsendeTag(g, LeseVertragsverlauf(Connection, v.VertragID, standortID), Ende);
            v.Ende = tag.Ende;
            for (const TLaufzeitZeile& z : tag.Zurueck)
                if (isSet(z.GueltigAb))
                    v.ZurueckAb << day(z.GueltigAb);
        } catch (const EVertragNichtBeendbar& e) {
            v.Grund = e.Message();
        }
        out << v;
    }
    return out;
}

// Ends the customer's bound contracts together in one WriteWhole and returns how many were
// changed. Unlike in the daily check, EVertragNichtBeendbar is not caught here: one contract that
// cannot be ended breaks off the whole group, and the caller's lists stay untouched.
int VertraegeMitVOBeenden(TConnection& Connection, const QString& KundenID, const QString& RezeptID,
                          int StandortID, TDateTime Ende, TDateTime Today, QStringList* Hinweise,
                          QList<TDateTime>* Enden)
{
    int count = 0;
    QStringList hinweise;
    QList<TDateTime> enden;
    WriteWhole(Connection, [&] {
        count = 0;
        hinweise.clear();
        enden.clear();
        const TSqlRows contracts = vertraegeMitVO(Connection, KundenID, RezeptID, StandortID);
        for (const QVariantList& c : contracts.Rows) {
            const QString vertragID = c.at(0).toString();
            const int standortID = c.at(1).toInt();
            QStringList vertragHinweise;
            TDateTime vertragEnde = NullDate;
            const auto plane = [&](const TGespeicherteLaufzeit& g) {
                vertragHinweise.clear();
                vertragEnde = NullDate;
                // The list was read without locking the contracts, so the binding is tested again
                // on the locked row. A contract meanwhile freed or bound to another prescription
                // is passed over.
                if (g.EndetMitVO != 1 || g.VerordnungID != RezeptID)
                    return TLaufzeitPlan();
                const TVertragsverlauf verlauf =
                    LeseVertragsverlaufGesperrt(Connection, vertragID, standortID);
                const TLaufzeitPlan plan = VertragEndeMitVOPlan(g, verlauf, Ende, Today, true);
                vertragHinweise = VertragEndeMitVOHinweise(g, verlauf, plan, Ende);
                vertragEnde = VertragEndeImPlan(plan);
                return plan;
            };
            // False means the plan was empty, so the contract is neither counted nor given a note
            // or an end. Enden thus receives one date for each contract counted.
            if (WriteLaufzeitNachStand(Connection, vertragID, standortID, plane)) {
                ++count;
                hinweise << vertragHinweise;
                enden << vertragEnde;
            }
        }
    });
    // The results are handed over after the whole group is written; added inside the block, they
    // could report contracts whose write then failed.
    if (Hinweise)
        *Hinweise << hinweise;
    if (Enden)
        *Enden << enden;
    return count;
}

QString VertraegeBeendetHinweisText(const QStringList& Hinweise)
{
    return QStringLiteral(
               "Die tägliche Vertragsprüfung hat an eine Verordnung gebundene Verträge beendet:\n\n") +
           MessageListLines(Hinweise).join(QStringLiteral("\n\n"));
}

QString VertraegeNichtBeendetText(const QStringList& Gruende)
{
    return QStringLiteral("Die tägliche Vertragsprüfung hat diese an eine Verordnung gebundenen Verträge "
                          "nicht beendet:\n\n") +
           MessageListLines(Gruende).join(QStringLiteral("\n\n"));
}

// Runs the check for the program's own connection and shows the messages after the walk, so no
// dialog holds up the contracts still to come. A missing connection throws to the caller here,
// whereas the runtime check below turns it into false.
bool CheckVertraegeEndetMitVO(const TDailyRunProgress& Progress, QWidget*)
{
    TConnection& connection = programConnection();
    QStringList nichtBeendet;
    QStringList hinweise;
    const bool result = CheckVertraegeEndetMitVO(connection, OstraHelper->OstraDateToday(), Progress,
                                                 &nichtBeendet, &hinweise);
    if (!hinweise.isEmpty())
        MessageDlg(VertraegeBeendetHinweisText(hinweise), mtWarning, mbOK);
    if (!nichtBeendet.isEmpty())
        MessageDlg(VertraegeNichtBeendetText(nichtBeendet), mtWarning, mbOK);
    return result;
}

bool CheckVertraegeLaufzeit(const TDailyRunProgress& Progress, QWidget*)
{
    // programConnection stands inside the try, so a missing connection gives false just like a
    // failed check.
    try {
        TConnection& connection = programConnection();
        return CheckVertraegeLaufzeit(connection, OstraHelper->OstraDateToday(), Progress);
    } catch (const std::exception&) {
        return false;
    }
}
