/*
 * Carries a prescription through its billing stages, which are rows of tab_rezepte_ar: provided,
 * billed, and cancelled as "storno". The interactive writes open a transaction, lock the
 * prescription, change its stage rows and commit, and are run again as a whole on a lock conflict.
 * After billed rows change, FixLegacyARFields copies them into the older columns of tab_rezepte,
 * within the same transaction. Ending the linked contracts is a separate, later write, so its
 * failure is reported as a warning and leaves the provision in place.
 */
#include "billing/arstufen.h"

#include "billing/form_errors.h"
#include "checkin/courses/kurszuordnungen.h"
#include "contracts/pruefevertraege.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/globaldbvalues.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

#include <algorithm>
#include <cmath>

namespace {

// Both lists are appended directly behind "Stufe IN", so they carry their own parentheses.
// "storno" is in neither, which is how cancelled rows drop out of the counts, maxima and updates
// below. The double quotes need a MySQL mode that reads them as string quotes.
const QString StufenBilled = QStringLiteral("(\"TA\",\"EA\")");
// These must stay the values that InsertBereitstellung writes as ARStufeBereitTA and
// ARStufeBereitEA; otherwise its look for an existing provision and the withdrawal would miss the
// rows.
const QString StufenBereit = QStringLiteral("(\"bereitTA\",\"bereitEA\")");

TDateTime fieldDate(const TField& f)
{
    return FieldAsDateTimeOrNaN(&f);
}

} // namespace

// Orders a null date before every real one: a real date against null gives true, null against a
// real date false, and null against null false, so two missing dates count as equal.
bool CmpDateGreaterThan(TDateTime ADate1, TDateTime ADate2)
{
    if (IsNullDate(ADate1))
        return false;
    if (IsNullDate(ADate2))
        return true;
    return ADate1 > ADate2;
}

// For callers that calculate or compare with plain numbers, where a null date would not behave
// like a value.
TDateTime NaNis0(TDateTime ADateTime)
{
    return IsNullDate(ADateTime) ? 0 : ADateTime;
}

// Check and insert are one statement: the SELECT from DUAL yields its row only while no provided
// row exists, so zero affected rows means already provided. Billed and cancelled rows do not block
// a new provision. A database error is not turned into Fehler here but passes to the caller.
TBereitstellung InsertBereitstellung(TConnection& Connection, const QString& Rezept_ID, int Standort_ID,
                                     TDateTime AR_Datum, int IK_lfd, bool istEAR, int Benutzer_ID)
{
    // A date of 0 is refused as well as a null date, because NaNis0 turns one into the other and
    // neither names a billing day.
    if (IsNullDate(AR_Datum) || AR_Datum == 0 || IK_lfd == 0)
        return TBereitstellung::Fehler;
    const QString id = sqlfString(Rezept_ID, true);
    const QString st = QString::number(Standort_ID);
    const qint64 rows = Connection.ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte_ar(Rezept_ID,Standort_ID,AR_bis,Stufe,AR_Datum,IK_lfd,"
                       "Benutzer_ID) SELECT ") +
        id + QLatin1Char(',') + st + QLatin1Char(',') + sqlfString(ARBisBereitgestellt, true) +
        QLatin1Char(',') + sqlfString(istEAR ? ARStufeBereitEA : ARStufeBereitTA, true) + QLatin1Char(',') +
        sqlfDate(true, AR_Datum) + QLatin1Char(',') + QString::number(IK_lfd) + QLatin1Char(',') +
        (Benutzer_ID > 0 ? QString::number(Benutzer_ID) : QStringLiteral("NULL")) +
        QStringLiteral(" FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tab_rezepte_ar b WHERE b.Rezept_ID=") +
        id + QStringLiteral(" AND b.Standort_ID=") + st + QStringLiteral(" AND b.Stufe IN") + StufenBereit +
        QLatin1Char(')'));
    return rows > 0 ? TBereitstellung::Bereitgestellt : TBereitstellung::SchonBereitgestellt;
}

// Runs InsertBereitstellung under the prescription's lock, in a transaction opened anew for each
// try. Refusal is the text for the case that the lock cannot be had.
TBereitstellung BereitstellenInteraktiv(TConnection& Connection, const QString& Rezept_ID, int Standort_ID,
                                        TDateTime AR_Datum, int IK_lfd, bool istEAR, int Benutzer_ID,
                                        const QString& Refusal)
{
    // Checked before the transaction, so unusable input neither waits for a lock nor starts a
    // retry.
    if (IsNullDate(AR_Datum) || AR_Datum == 0 || IK_lfd == 0)
        return TBereitstellung::Fehler;
    return RetryInteractiveWrite(Connection, Refusal, [&] {
        TTransaction tx(Connection);
        // The statement's look for a provided row then reads under the lock, and the provision
        // waits where a billing run or a cancellation of the prescription waits.
        LockVerordnung(Connection, QStringLiteral("tab_rezepte"), Rezept_ID, Standort_ID,
                       TRezeptSperre::Abrechnung);
        const TBereitstellung result =
            InsertBereitstellung(Connection, Rezept_ID, Standort_ID, AR_Datum, IK_lfd, istEAR, Benutzer_ID);
        // Also reached when the prescription was provided already; nothing was written then and
        // the commit just ends the transaction and its lock.
        tx.Commit();
        return result;
    });
}

// Only the error number goes into the text; the database's own message is left out of what the
// user reads.
QString VertragEndeDatenbankfehlerText(const EDatabaseError& Fehler)
{
    return QStringLiteral("Die Datenbank hat das Vertragsende nicht gespeichert (Fehlernummer %1).")
        .arg(Fehler.NativeError());
}

QString VertragAmArbeitsplatzText()
{
    return QStringLiteral("Der Vertrag wird gerade an einem anderen Arbeitsplatz bearbeitet.");
}

// Builds the warning from the reason, what was saved, and one request per contract whose end day
// is known. An empty list is valid: the wording is then singular and the requests are left out
// together with the closing sentence.
QString VertragNichtBeendetText(const QString& Grund, const QList<TVertragsendeVorschau>& Vertraege)
{
    const bool mehrere = Vertraege.size() > 1;
    QString text =
        (mehrere ? QStringLiteral("Die verknüpften Verträge wurden nicht beendet: ")
                 : QStringLiteral("Der verknüpfte Vertrag wurde nicht beendet: ")) +
        Grund.trimmed() + QStringLiteral("\n\nGespeichert ist die Bereitstellung der Verordnung. ") +
        (mehrere ? QStringLiteral("Die Verträge, ihre Laufzeiten und ihre Leistungen sind unverändert.")
                 : QStringLiteral("Der Vertrag, seine Laufzeit und seine Leistungen sind unverändert."));
    QStringList bitte;
    for (const TVertragsendeVorschau& v : Vertraege) {
        // Without a day there is nothing to ask the user to enter. The contract still counts for
        // the plural wording, which goes by the size of the whole list.
        if (IsNullDate(v.Ende))
            continue;
        QString zeile =
            QStringLiteral("Bitte beenden Sie den Vertrag %1 zum %2 auf der Vertragsseite des Kunden")
                .arg(v.VertragID, DateToStr(v.Ende));
        // The days from which extensions are taken back when the contract ends. One day gives the
        // singular clause, two or more are joined by commas in the plural one, none adds nothing.
        QStringList ab;
        for (const TDateTime d : v.ZurueckAb)
            ab << QStringLiteral("ab dem ") + DateToStr(d);
        if (ab.size() == 1)
            zeile += QStringLiteral("; die Verlängerung ") + ab.first() +
                     QStringLiteral(" wird dabei zurückgenommen");
        else if (ab.size() > 1)
            zeile += QStringLiteral("; die Verlängerungen ") + ab.join(QStringLiteral(", ")) +
                     QStringLiteral(" werden dabei zurückgenommen");
        bitte << zeile + QLatin1Char('.');
    }
    // The closing sentence follows the number of contracts, not of requests: with two contracts of
    // which one has no day, a single request is still followed by the plural "beendet sie".
    if (!bitte.isEmpty())
        text += QStringLiteral("\n\n") + bitte.join(QLatin1Char('\n')) +
                (mehrere || bitte.size() > 1
                     ? QStringLiteral(
                           "\nSonst beendet sie erst die tägliche Vertragsprüfung, zu dem Tag, den sie "
                           "berechnet.")
                     : QStringLiteral(
                           "\nSonst beendet ihn erst die tägliche Vertragsprüfung, zu dem Tag, den sie "
                           "berechnet."));
    return text;
}

TCheckArAbrechnung::TCheckArAbrechnung(QObject* AOwner, const QString& ARezept_ID, int AStID)
    : TCheckAr(AOwner, ARezept_ID, AStID)
{
}

// The shared list is deleted only while it is still the one held in m_ownList; a list that has
// since taken its place belongs to someone else and stays.
TCheckArAbrechnung::~TCheckArAbrechnung()
{
    // A list of findings nobody showed goes with the checker that started it.
    if (m_ownList && SharedFormErrors() == m_ownList)
        delete SharedFormErrors();
}

bool TCheckArAbrechnung::GetIstFertig()
{
    return Connection()
               .SelectValue(QStringLiteral("SELECT istFertig FROM tab_rezepte WHERE 1 ") +
                            KeyCondition(false, true))
               .toInt() == 1;
}

// Throws instead of returning null, so the methods here can use the result unchecked. Those with a
// catch turn the exception into false; GetIstFertig, GetMaxAR_Bis, GetMaxAR_Datum and
// CheckVertragBindung let it through.
TConnection& TCheckArAbrechnung::Connection() const
{
    TConnection* conn = DMConnection();
    if (!conn)
        throw EDatabaseError(QStringLiteral("Keine Datenbankverbindung"));
    return *conn;
}

// The text begins with AND, so it must follow a condition; hence the "WHERE 1 " in several
// statements. OldColumn is passed as true for tab_rezepte and false for tab_rezepte_ar, whose
// location columns are spelled StandortID and Standort_ID. With alias, the statement must name its
// table r.
QString TCheckArAbrechnung::KeyCondition(bool WithAlias, bool OldColumn) const
{
    const QString alias = WithAlias ? QStringLiteral("r.") : QString();
    return QStringLiteral("AND ") + alias + QStringLiteral("Rezept_ID=") + sqlfString(Rezept_ID(), true) +
           QStringLiteral(" AND ") + alias + LocationColumnName(OldColumn) + QLatin1Char('=') +
           QString::number(StID());
}

// False means only that the read failed. A prescription that is not found gives true with FARInfo
// at its defaults, so the result does not prove that it exists. As a side effect RezeptArtID is
// set, on which GetCaptionLeistung depends.
bool TCheckArAbrechnung::GetArInfo(TArInfo& FARInfo)
{
    FARInfo = TArInfo();
    // The stage rows are counted in subqueries and not joined, because the visits are joined
    // already: 3 visits times 2 billed rows would make 6 rows and falsify both counts.
    const auto sub = [](const QString& where, const QString& what = QStringLiteral("COUNT(*)")) {
        return QStringLiteral("(SELECT ") + what +
               QStringLiteral(" FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND "
                              "a.Standort_ID=r.StandortID AND ") +
               where + QLatin1Char(')');
    };
    try {
        TADOQuery q(&Connection());
        q.LockType = ltReadOnly;
        // The visit condition sits in the join, so a prescription whose visits are all absences
        // (or that has none) still gives its row.
        q.SQL = QStringList{
            QStringLiteral("SELECT k.istAktiv, r.istFertig, r.Anzahl, r.RezeptArtID, r.AbgebrochenAm,"),
            QStringLiteral(" COUNT(v.Verlauf_ID) cTNall,"),
            QStringLiteral(" COUNT(IF(v.Datum > CONCAT(IFNULL(") +
                sub(QStringLiteral("a.Stufe=\"TA\""), QStringLiteral("MAX(a.AR_Bis)")) +
                QStringLiteral(",\"1900-01-01\"),\" 23:59:59\"), 1, NULL)) cTNnew,"),
            QStringLiteral(" ") + sub(QStringLiteral("a.Stufe=\"EA\"")) + QStringLiteral(" cEAR,"),
            QStringLiteral(" ") + sub(QStringLiteral("a.Stufe IN") + StufenBereit) +
                QStringLiteral(" cBereit,"),
            QStringLiteral(" ") + sub(QStringLiteral("a.Stufe IN") + StufenBilled) + QStringLiteral(" cTAR,"),
            QStringLiteral(" ") +
                sub(QStringLiteral("a.Stufe IN") + StufenBilled + QStringLiteral(" AND a.RN IS NULL")) +
                QStringLiteral(" cTARoRN,"),
            QStringLiteral(" ") +
                sub(QStringLiteral("a.Stufe IN") + StufenBilled + QStringLiteral(" AND a.RN IS NULL"),
                    QStringLiteral("MAX(a.AR_Datum)")) +
                QStringLiteral(" MaxARD"),
            QStringLiteral("FROM tab_rezepte r"),
            QStringLiteral(
                "INNER JOIN tab_kunden k ON k.Kunden_ID=r.Kunden_ID AND k.StandortID=r.StandortID"),
            QStringLiteral(
                "LEFT JOIN tab_besuchsverlauf v ON v.RKV_ID=r.Rezept_ID AND v.StandortID=r.StandortID "
                "AND (v.Leistung&126)"),
            QStringLiteral("WHERE 1 ") + KeyCondition(true, true),
            QStringLiteral("GROUP BY r.Rezept_ID, r.StandortID")};
        q.Open();
        if (q.IsEmpty())
            return true;
        FARInfo.istAktiv = q.FieldByName(QStringLiteral("istAktiv")).AsInteger() == 1;
        FARInfo.istFertig = q.FieldByName(QStringLiteral("istFertig")).AsInteger() == 1;
        FARInfo.istEndabgerechnet = q.FieldByName(QStringLiteral("cEAR")).AsInteger() > 0;
        FARInfo.istBereitgestellt = q.FieldByName(QStringLiteral("cBereit")).AsInteger() > 0;
        // Counts TA and EA rows together, while cEAR above looks at EA alone.
        FARInfo.AR = q.FieldByName(QStringLiteral("cTAR")).AsInteger();
        FARInfo.ARohneRN = q.FieldByName(QStringLiteral("cTARoRN")).AsInteger();
        // New are the visits after the end of the last day billed by a TA row. With a latest
        // AR_Bis of 31 March, a visit on 31 March at 18:00 is not new, one on 1 April is. Without
        // a TA row the limit is 1900-01-01 and each joined visit counts.
        FARInfo.AnzTNneu = q.FieldByName(QStringLiteral("cTNnew")).AsInteger();
        // COUNT over the visit's id skips the null that the left join gives when no visit matches,
        // so such a prescription gets 0 and not 1.
        FARInfo.AnzTNtotal = q.FieldByName(QStringLiteral("cTNall")).AsInteger();
        // Billed, but with an invoice number still missing on at least one row: two billed rows
        // with one number give true, and false once both have one.
        FARInfo.wirdAbgerechnet = FARInfo.AR > 0 && FARInfo.ARohneRN > 0;
        FARInfo.Anzahl = q.FieldByName(QStringLiteral("Anzahl")).AsInteger();
        // Taken over billed rows without an invoice number only, so it is null once all are
        // numbered. GetMaxAR_Datum, in contrast, looks at every billed row.
        FARInfo.MaxAR_Datum = fieldDate(q.FieldByName(QStringLiteral("MaxARD")));
        FARInfo.AbgebrochenAm = fieldDate(q.FieldByName(QStringLiteral("AbgebrochenAm")));
        FARInfo.istAbbruch = !IsNullDate(FARInfo.AbgebrochenAm);
        RezeptArtID = q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    } catch (const Exception&) {
        // The exception may come after some fields were filled; the caller gets defaults instead
        // of a half-read state.
        FARInfo = TArInfo();
        return false;
    }
    return true;
}

// The kinds are grouped by the German article, and the trailing space lets the caller append the
// rest of the sentence. A kind not listed, such as 4, gives the placeholder text.
QString TCheckArAbrechnung::GetCaptionLeistung(bool UpCase) const
{
    switch (RezeptArtID) {
    case 0:
        // Not read yet: the kind follows from the id.
        return TCheckAr::GetCaptionLeistung(UpCase);
    case 1:
    case 2:
        return UpCase ? QStringLiteral("Die Verordnung ") : QStringLiteral("die Verordnung ");
    case 3:
    case 5:
        return UpCase ? QStringLiteral("Das Rezept ") : QStringLiteral("das Rezept ");
    default:
        return QStringLiteral("<ungültige Leistungsart> ");
    }
}

// True only when this call created the provision. An existing provision, unusable input, a refused
// lock and a database error all leave it false, so the caller cannot tell them apart by the
// result.
bool TCheckArAbrechnung::BereitstellenVerordnung(TDateTime AR_Datum, int IK_lfd, bool istEAR)
{
    bool provided = false;
    try {
        ShowingLockRefusal([&] {
            provided = BereitstellenInteraktiv(Connection(), Rezept_ID(), StID(), AR_Datum, IK_lfd, istEAR,
                                               LoggedInUserID(),
                                               VerordnungGesperrtText()) == TBereitstellung::Bereitgestellt;
        });
    } catch (const Exception&) {
        return false;
    }
    return provided;
}

// Deletes provided rows only; billed and cancelled ones stay. It is also a success when there was
// nothing to delete. A refused lock leaves as ELockRefused, so that the caller can show it, while
// other errors become false.
bool TCheckArAbrechnung::RuecknahmeBereitstellung(const QString& Refusal)
{
    try {
        TConnection& conn = Connection();
        RetryInteractiveWrite(conn, Refusal.isEmpty() ? VerordnungGesperrtText() : Refusal, [&] {
            TTransaction tx(conn);
            // The order of a billing run and a cancellation of the prescription: the prescription's
            // row, then its billing rows.
            LockRezeptUndAbrechnung(conn);
            conn.ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar WHERE Stufe IN") + StufenBereit +
                         QLatin1Char(' ') + KeyCondition(false, false));
            tx.Commit();
        });
    } catch (const ELockRefused&) {
        // This handler must stand before the general one, which would otherwise swallow the
        // refusal into a plain false.
        throw;
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// The variant for direct use from the screen: the refusal is dealt with here, and the result then
// stays false.
bool TCheckArAbrechnung::BereitstellungZuruecknehmen()
{
    bool withdrawn = false;
    ShowingLockRefusal([&] { withdrawn = RuecknahmeBereitstellung(); });
    return withdrawn;
}

// The end of the last billed day, so that a visit at any hour of that day compares as covered.
// Null when nothing is billed.
TDateTime TCheckArAbrechnung::GetMaxAR_Bis()
{
    const QVariant v =
        Connection().SelectValue(QStringLiteral("SELECT MAX(AR_Bis) FROM tab_rezepte_ar WHERE Stufe IN") +
                                 StufenBilled + QLatin1Char(' ') + KeyCondition(false, false));
    const TDateTime d = VariantToDateTime(v);
    return IsNullDate(d) || d == 0 ? NullDate : EndOfTheDay(d);
}

// The time of day is kept, because AR_Datum with its time identifies the billing run;
// AbrechnungZuruecknehmen relies on that.
TDateTime TCheckArAbrechnung::GetMaxAR_Datum()
{
    const QVariant v =
        Connection().SelectValue(QStringLiteral("SELECT MAX(AR_Datum) FROM tab_rezepte_ar WHERE Stufe IN") +
                                 StufenBilled + QLatin1Char(' ') + KeyCondition(false, false));
    const TDateTime d = VariantToDateTime(v);
    return IsNullDate(d) || d == 0 ? NullDate : d;
}

// Cancels the latest billing run of the prescription and no earlier one. AR_Datum is the run the
// caller expects to be the latest; null accepts whichever is.
bool TCheckArAbrechnung::AbrechnungZuruecknehmen(TDateTime AR_Datum)
{
    const TDateTime a = GetMaxAR_Datum();
    if (IsNullDate(a))
        return false;
    // The runs are compared as SQL text and not as TDateTime, so values that differ by less than
    // the literal can express still count as the same run.
    const QString run = QStringLiteral(" AND AR_Datum=") + sqlfDateTime(true, a);
    // Cancelled at another workstation meanwhile: the billing before it is not taken in its place.
    if (!IsNullDate(AR_Datum) && run != QStringLiteral(" AND AR_Datum=") + sqlfDateTime(true, AR_Datum))
        return false;
    TConnection& conn = Connection();
    // The whole transaction is in the lambda, so a retry repeats the lock and the collision check
    // too. The run's date was read before the lock, which is why the number of updated rows is
    // tested further down.
    const auto cancel = [&] {
        TTransaction tx(conn);
        // The prescription's row first, then its billing rows: the order of a visit save, which
        // would otherwise meet this cancellation in a deadlock.
        LockRezeptUndAbrechnung(conn);
        // The periods of the run's rows: an earlier cancelled row with one of them would collide.
        QStringList collisions;
        for (const auto& row :
             conn.Select(QStringLiteral("SELECT DISTINCT s.AR_Bis FROM tab_rezepte_ar s "
                                        "INNER JOIN tab_rezepte_ar b ON b.Rezept_ID=s.Rezept_ID "
                                        "AND b.Standort_ID=s.Standort_ID AND b.AR_Bis=s.AR_Bis "
                                        "AND b.Stufe IN") +
                         StufenBilled + QStringLiteral(" AND b.AR_Datum=") + sqlfDateTime(true, a) +
                         QStringLiteral(" WHERE s.Stufe=\"storno\" AND s.Rezept_ID=") +
                         sqlfString(Rezept_ID(), true) + QStringLiteral(" AND s.Standort_ID=") +
                         QString::number(StID()))
                 .Rows)
            collisions << sqlfDate(true, VariantToDateTime(row.value(0)));
        // An empty IN list would be invalid SQL. The delete must precede the update, which turns
        // the billed rows into "storno" rows of the same periods. If the update then finds
        // nothing, the return comes before the commit.
        if (!collisions.isEmpty())
            conn.ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar WHERE Stufe=\"storno\" AND AR_Bis IN (") +
                         collisions.join(QLatin1Char(',')) + QStringLiteral(") ") +
                         KeyCondition(false, false));
        // None left to cancel: another workstation cancelled the run since it was read.
        if (conn.ExecSQL(QStringLiteral("UPDATE tab_rezepte_ar SET Benutzer_ID=") +
                         QString::number(LoggedInUserID()) +
                         QStringLiteral(", Storno=CURDATE(), Stufe=\"storno\" WHERE Stufe IN") +
                         StufenBilled + run + QLatin1Char(' ') + KeyCondition(false, false)) == 0)
            return false;
        // A cancelled billing reopens the prescription. This comes before FixLegacyARFields, which
        // reads the rows that are still billed and marks the prescription finished again if an EA
        // row is among them.
        conn.ExecSQL(
            QStringLiteral("UPDATE tab_rezepte SET istFertig=0, FertigDatum=NULL WHERE istFertig=1 ") +
            KeyCondition(false, true));
        FixLegacyARFields(conn);
        tx.Commit();
        return true;
    };
    try {
        return RetryInteractiveWrite(conn, VerordnungGesperrtText(), cancel);
    } catch (const ELockRefused&) {
        throw;
    } catch (const Exception&) {
        return false;
    }
}

// The one lock that withdrawal, cancellation and invoice number share, with the same kind of lock
// as BereitstellenInteraktiv. Call it inside an open transaction and before touching the billing
// rows, or two workstations could wait for each other.
void TCheckArAbrechnung::LockRezeptUndAbrechnung(TConnection& conn)
{
    LockVerordnung(conn, QStringLiteral("tab_rezepte"), Rezept_ID(), StID(), TRezeptSperre::Abrechnung);
}

// Gives all billed rows of one run the number. Unlike the cancellation it does not retry by
// itself: a lock conflict is thrown on, and false means that the run no longer stands or the write
// failed.
bool TCheckArAbrechnung::Write_Rechnungsnummer(TDateTime AR_Datum, const QString& Rechnungsnummer)
{
    try {
        TConnection& conn = Connection();
        TTransaction tx(conn);
        // The older billing columns of the prescription follow: its row is locked first.
        LockRezeptUndAbrechnung(conn);
        // Only a billing that stands gets its number: a run cancelled at another workstation
        // meanwhile is refused, never given a number as a cancelled row.
        const QString where = QStringLiteral(" WHERE r.Stufe IN") + StufenBilled +
                              QStringLiteral(" AND r.AR_Datum=") + sqlfDateTime(true, AR_Datum) +
                              QLatin1Char(' ') + KeyCondition(true, false);
        // Counts matching rows, so writing a number that is already there succeeds as well. FOR
        // UPDATE holds the rows until the commit, so they cannot be cancelled between this check
        // and the update. The alias r means tab_rezepte_ar here, as KeyCondition needs it.
        if (conn.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar r") + where +
                             QStringLiteral(" FOR UPDATE"))
                .toInt() == 0)
            return false;
        conn.ExecSQL(QStringLiteral("UPDATE tab_rezepte_ar r SET r.RN=") + sqlfStringOrNull(Rechnungsnummer) +
                     where);
        FixLegacyARFields(conn);
        tx.Commit();
    } catch (const EDatabaseError& e) {
        // Another workstation's lock is the caller's write to run again or refuse as a whole.
        if (IsLockConflict(e))
            throw;
        return false;
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// For use outside a transaction; code that already has one open calls the overload with the
// connection. True also comes back when the setting switches the copying off.
bool TCheckArAbrechnung::FixLegacyARFields()
{
    try {
        TConnection& conn = Connection();
        TTransaction tx(conn);
        FixLegacyARFields(conn);
        tx.Commit();
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// Rebuilds the older columns entirely from the billed rows instead of adjusting them, so it can be
// repeated and serves billing and cancelling alike. With no billed row left, AR becomes 0 and the
// empty stages overwrite the old values. Errors pass through, so that the caller's transaction is
// not committed.
void TCheckArAbrechnung::FixLegacyARFields(TConnection& conn)
{
    if (!GlobalDbValues().doFixLegacyARFields())
        return;
    // Reads over the caller's connection, and so sees the stage changes of the still open
    // transaction.
    TADOQuery q(&conn);
    q.LockType = ltReadOnly;
    q.SQL = QStringList{
        QStringLiteral("SELECT a.EP,a.ATN,a.AR_Datum,a.AR_Bis,a.BN,a.RN,a.Stufe"),
        QStringLiteral("FROM tab_rezepte r INNER JOIN tab_rezepte_ar a ON a.Rezept_ID=r.Rezept_ID "
                       "AND a.Standort_ID=r.StandortID AND a.Stufe IN") +
            StufenBilled,
        QStringLiteral("WHERE a.Stufe IN") + StufenBilled + QLatin1Char(' ') + KeyCondition(true, true),
        QStringLiteral("ORDER BY a.AR_Datum")};
    q.Open();

    struct Stage
    {
        double Wert = 0;
        TDateTime Datum = NullDate;
        TDateTime BisDatum = NullDate;
        QString BN;
        QString RN;
    };
    // EP is in cents, so the division by 100 gives euros: EP 2500 and ATN 4 make 100.00.
    const auto wert = [&q] {
        return q.FieldByName(QStringLiteral("EP")).AsFloat() *
               q.FieldByName(QStringLiteral("ATN")).AsFloat() / 100.0;
    };
    // Adding sums only the value; dates and numbers are replaced each time. As the rows come in
    // order of AR_Datum, a summed stage shows those of its latest run.
    const auto take = [&q, &wert](Stage& s, bool add) {
        s.Datum = fieldDate(q.FieldByName(QStringLiteral("AR_Datum")));
        s.BisDatum = fieldDate(q.FieldByName(QStringLiteral("AR_Bis")));
        s.BN = q.FieldByName(QStringLiteral("BN")).AsString();
        s.RN = q.FieldByName(QStringLiteral("RN")).AsString();
        s.Wert = add ? s.Wert + wert() : wert();
    };

    // First the count of billed rows, later of the rows still to be placed in stage 1 or 2.
    int n = q.RecordCount();
    // Must be read before the loops move the cursor: it is the price of the earliest billed row,
    // in euros and without the quantity.
    const double rezeptwert = n > 0 ? FieldCentToEuro(&q.FieldByName(QStringLiteral("EP"))) : 0;
    Stage stage1;
    Stage stage2;
    Stage ea;
    int ar = 0;
    // Looks for a final billing first, because it fixes AR at 3 however many other rows there are.
    // The first EA row supplies the final columns.
    for (q.First(); !q.Eof(); q.Next())
        if (StrToARStufe(q.FieldByName(QStringLiteral("Stufe")).AsString()) == arsEA) {
            take(ea, false);
            ar = 3;
            --n;
            break;
        }
    if (ar == 0 && n > 0)
        ar = n == 1 ? 1 : 2;
    // The older columns have room for two part billings, so the latest goes to stage 2 and all
    // before it are summed in stage 1. Three TA rows without an EA row: n is 3, then 2, and both
    // go to stage 1; at n = 1 the third goes to stage 2.
    for (q.First(); !q.Eof(); q.Next()) {
        if (StrToARStufe(q.FieldByName(QStringLiteral("Stufe")).AsString()) == arsEA)
            continue;
        if (ar == 1) {
            take(stage1, false);
        } else if (n > 1) {
            take(stage1, true);
            --n;
        } else {
            take(stage2, false);
        }
    }
    // In the clause added for a final billing, FertigDatum must stay before istFertig: MySQL
    // assigns from left to right, and after istFertig=1 the IF would always keep the old date,
    // even an empty one.
    const bool final = ar == 3;
    const auto text = [](const QString& s) { return sqlfStringOrNull(s); };
    QString sql =
        QStringLiteral("UPDATE tab_rezepte SET AR=") + QString::number(ar) +
        QStringLiteral(",RezeptwertGesamt1=") + sqlfFloat(false, stage1.Wert) +
        QStringLiteral(",AR1_Datum=") + sqlfDateTime(true, stage1.Datum) + QStringLiteral(",AR1_BisDatum=") +
        sqlfDate(true, stage1.BisDatum) + QStringLiteral(",BN1=") + text(stage1.BN) +
        QStringLiteral(",RN1=") + text(stage1.RN) + QStringLiteral(",RezeptwertGesamt2=") +
        sqlfFloat(false, stage2.Wert) + QStringLiteral(",AR2_Datum=") + sqlfDateTime(true, stage2.Datum) +
        QStringLiteral(",AR2_BisDatum=") + sqlfDate(true, stage2.BisDatum) + QStringLiteral(",BN2=") +
        text(stage2.BN) + QStringLiteral(",RN2=") + text(stage2.RN) + QStringLiteral(",BN=") + text(ea.BN) +
        QStringLiteral(",RN=") + text(ea.RN) + QStringLiteral(",AR3_Datum=") + sqlfDateTime(true, ea.Datum) +
        QStringLiteral(",Rezeptwert=") + sqlfFloat(false, rezeptwert);
    // The day of finishing is kept when the prescription was finished before.
    if (final)
        sql += QStringLiteral(",FertigDatum=IF(istFertig=1,FertigDatum,CURDATE()),istFertig=1");
    conn.ExecSQL(sql + QStringLiteral(" WHERE 1 ") + KeyCondition(false, true));
    // Runs in the caller's transaction, so the end of the course assignments is committed or
    // dropped together with the billing.
    if (final)
        BeendeKurszuordnungen(conn, Rezept_ID(), StID());
}

// True as soon as one contract at the same location names this prescription as its Verordnung_ID,
// whatever the state of that contract.
bool TCheckArAbrechnung::CheckVertragBindung()
{
    return Connection()
               .SelectValue(
                   QStringLiteral("SELECT COUNT(*) c FROM tab_rezepte r INNER JOIN tab_vertraege g ON "
                                  "r.Rezept_ID=g.Verordnung_ID AND r.StandortID=g.StandortID WHERE "
                                  "r.Rezept_ID=") +
                   sqlfString(Rezept_ID(), true) + QStringLiteral(" AND r.StandortID=") +
                   QString::number(StID()))
               .toInt() > 0;
}

// Returns the end days written, sorted and without duplicates. Warnung is set either way: hints
// after a success, the full explanation after a failure. An empty list alone therefore does not
// say which it was. Exceptions from the contract write do not reach the caller.
QList<TDateTime> TCheckArAbrechnung::VertragMitVOBeenden(const QString& Kunden_ID, const QString& ARezept_ID,
                                                         int Standort_ID, TDateTime EndeDatum,
                                                         QString& Warnung)
{
    Warnung.clear();
    QString grund;
    try {
        TConnection& conn = Connection();
        // The day comes from the database server, so workstations with differing clocks judge the
        // contracts by the same date.
        const TDateTime today =
            DateOf(VariantToDateTime(conn.SelectValue(QStringLiteral("SELECT CURDATE()"))));
        // The contracts' writer tries again by itself, within the few tries of the bound.
        QStringList hinweise;
        QList<TDateTime> enden;
        // Nothing of the contracts is written when refused, but the provision before it is: the
        // refusal says only who holds the contract, the warning what was saved.
        RefuseLockConflict(conn, VertragAmArbeitsplatzText(), [&] {
            // The lambda may run more than once; hints and days of an abandoned try must not
            // appear beside those of the final one.
            hinweise.clear();
            enden.clear();
            return VertraegeMitVOBeenden(conn, Kunden_ID, ARezept_ID, Standort_ID, EndeDatum, today,
                                         &hinweise, &enden);
        });
        Warnung = hinweise.join(QStringLiteral("\n\n"));
        std::sort(enden.begin(), enden.end());
        // unique removes only neighbouring duplicates and so needs the sort before it: 30 June, 31
        // March, 30 June becomes 31 March, 30 June.
        enden.erase(std::unique(enden.begin(), enden.end()), enden.end());
        return enden;
    } catch (const EDatabaseError& e) {
        grund = VertragEndeDatenbankfehlerText(e);
    } catch (const Exception& e) {
        // A held contract (VertragGesperrtText) and a contract that cannot end on the day say so
        // in German already.
        grund = e.Message();
    }
    // The provision has been committed before and stays: only the contracts are left as they were.
    // The day named is the day the rule of the contract's end gives (before a break the earlier
    // row's end), read without waiting for the workstation that holds the contract.
    QList<TVertragsendeVorschau> vertraege;
    // Has its own try, as the database may still be failing. The list then stays empty and
    // VertragNichtBeendetText gives its singular form without a request.
    try {
        vertraege = VertraegeMitVOEndeVorschau(Connection(), Kunden_ID, ARezept_ID, Standort_ID, EndeDatum);
    } catch (const Exception&) {
        // Without the days the warning still says what was saved.
    }
    Warnung = VertragNichtBeendetText(grund, vertraege);
    return {};
}
