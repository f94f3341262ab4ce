/*
 * Carries out one billing run over a list of prescriptions, using an export method found by its
 * text. Ausfuehren checks the input and passes the run object to the registered method, which can
 * walk the list with NextRunEntry, number receipts and turn provided rows into billed ones.
 * m_loopState is the shared cursor: it counts the entries taken and is set to -1 when the run
 * ends. InitBelegnummer has to come before Belegnummer and outside a transaction, while
 * UpdateAbrechnungsStufe relies on row locks that last for one transaction. The free functions
 * work out the billed date window, insurer numbers and text formats.
 */
#include "billing/billingrun.h"

#include "billing/arstufen.h"
#include "billing/transfer/srzhrun.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "prescriptions/arstufe.h"

#include <QList>
#include <QPair>

#include <cmath>

namespace {

QList<QPair<QString, TAbrechnungsMethode>>& methoden()
{
    // A static inside the function is built on first use, so a method can be registered from
    // another file whatever the order of static initialisation.
    static QList<QPair<QString, TAbrechnungsMethode>> list;
    return list;
}

// The end date that marks a billing row as still open. The quotes are part of the text, so it goes
// into SQL as it is, without quoted().
const QString offenBis = QStringLiteral("\"2999-12-31\"");

QString quoted(const QString& Text)
{
    return sqlfString(Text, true);
}

// The methods whose case files carry each location's tariff area: without it the centre gets
// files it refuses. (The database transfer asks for it itself.)
bool sendetTarifbereich(const QString& MethodText)
{
    return MethodText == AbrMethodeARNI || MethodText == AbrMethodeASBerlin ||
           MethodText == AbrMethodeASBremen || MethodText == AbrMethodeDVZ;
}

} // namespace

// The negative test has to come first: -1 has its lowest bit set and would otherwise count as odd.
// So -1 gives the repeat method, 1 the external one, and 0 or 2 the full list, whose first item is
// the placeholder that Ausfuehren leaves out.
QStringList AbrechnungsMethodenFuer(int IK_Modus)
{
    if (IK_Modus < 0)
        return {AbrMethodeDMRZErneut};
    if (IK_Modus & 1)
        return {AbrMethodeExtern};
    return {AbrMethodePlatzhalter,    AbrMethodeADH, AbrMethodeARNI, AbrMethodeASBerlin,
            AbrMethodeASBremen,       AbrMethodeAZH, AbrMethodeDMRZ, AbrMethodeDVZ,
            AbrMethodeRechnungsdruck, AbrMethodeSRZH};
}

// A text registered twice keeps its place in the list and gets the newer method, so each text
// occurs once and the lookup is unambiguous.
void RegisterAbrechnungsMethode(const QString& Text, TAbrechnungsMethode Methode)
{
    for (auto& entry : methoden())
        if (entry.first == Text) {
            entry.second = std::move(Methode);
            return;
        }
    methoden().append({Text, std::move(Methode)});
}

// An unknown text gives an empty method, which tests false; Ausfuehren depends on this to report
// the format as unavailable.
TAbrechnungsMethode FindAbrechnungsMethode(const QString& Text)
{
    for (const auto& entry : methoden())
        if (entry.first == Text)
            return entry.second;
    return {};
}

// Works out which visits a billing up to PeriodEnde covers. Von is the end of the latest billed
// period before PeriodEnde and is itself excluded; Bis is included. With a period end of 30 April,
// an earlier billing up to 31 March and a break-off on 12 April, the window runs from 1 to 12
// April.
TAbrechnungsFenster LeseAbrechnungsFenster(TConnection& Connection, const QString& Rezept_ID, int StID,
                                           TDateTime PeriodEnde)
{
    const TSqlRows rows = Connection.Select(
        QStringLiteral("SELECT (SELECT MAX(a.AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID "
                       "AND a.Standort_ID=r.StandortID AND a.Stufe IN (\"TA\",\"EA\") AND a.AR_Bis<%1) Von, "
                       "r.AbgebrochenAm FROM tab_rezepte r WHERE r.Rezept_ID=%2 AND r.StandortID=%3")
            .arg(sqlfDate(true, PeriodEnde), quoted(Rezept_ID), QString::number(StID)));
    TAbrechnungsFenster f;
    f.Bis = DateOf(PeriodEnde);
    // For an unknown prescription the window has its end but no start read from the database.
    if (rows.Rows.isEmpty())
        return f;
    // MAX over no rows is NULL, so a first billing has a null start and AbrechnungsFensterSQL
    // leaves out the lower bound.
    f.Von = VariantToDateTime(rows.Rows.first().value(0));
    const TDateTime abbruch = VariantToDateTime(rows.Rows.first().value(1));
    // A break-off can only shorten the window; one after the period end changes nothing.
    if (!IsNullDate(abbruch) && DateOf(abbruch) < f.Bis)
        f.Bis = DateOf(abbruch);
    return f;
}

// Both bounds are moved on by a day and compared with the start of that day. This keeps visits at
// any time on the day Bis and drops those on the day Von, which the earlier billing covered.
QString AbrechnungsFensterSQL(const TAbrechnungsFenster& Fenster, const QString& Alias)
{
    QString sql = QStringLiteral("%1.Datum<%2").arg(Alias, sqlfDayStart(true, IncDay(Fenster.Bis)));
    if (!IsNullDate(Fenster.Von))
        sql += QStringLiteral(" AND %1.Datum>=%2").arg(Alias, sqlfDayStart(true, IncDay(Fenster.Von)));
    return sql;
}

// The same window as pure SQL, for queries over many prescriptions at once. Its arguments are
// table aliases and an SQL expression, not values, so they are inserted unquoted. The far dates
// replace NULL, because a comparison with NULL would drop the visit: no earlier billing gives a
// start in the year 1000, no break-off an end in 2999. Changes here and in LeseAbrechnungsFenster
// must go together.
QString AbrechnungsFensterSQL(const QString& Visit, const QString& Rezept, const QString& PeriodEnde)
{
    return QStringLiteral(
               "%1.Datum>=DATE_ADD(IFNULL((SELECT MAX(b.AR_Bis) FROM tab_rezepte_ar b WHERE "
               "b.Rezept_ID=%2.Rezept_ID AND b.Standort_ID=%2.StandortID AND b.Stufe IN (\"TA\",\"EA\") "
               "AND b.AR_Bis<%3),\"1000-01-01\"), INTERVAL 1 DAY) AND %1.Datum<DATE_ADD("
               "LEAST(%3,IFNULL(DATE(%2.AbgebrochenAm),\"2999-12-31\")), INTERVAL 1 DAY)")
        .arg(Visit, Rezept, PeriodEnde);
}

// Seven characters are completed to nine with a leading 10, so "1234567" becomes "101234567".
// Other lengths are only trimmed.
QString AbrechnungsIK(const QString& KassenNrAR)
{
    const QString ik = KassenNrAR.trimmed();
    return ik.size() == 7 ? QStringLiteral("10") + ik : ik;
}

// The SQL twin of AbrechnungsIK, with one difference: a blank number gives NULL here, where the
// C++ version returns an empty string.
QString AbrechnungsIKSQL(const QString& KassenNrAR)
{
    return QStringLiteral("IF(CHAR_LENGTH(TRIM(%1))=7,CONCAT(\"10\",TRIM(%1)),NULLIF(TRIM(%1),\"\"))")
        .arg(KassenNrAR);
}

// Packs the prescription number, kind and location into six bytes and writes them in base 32. 48
// bits make nine full groups of five and a rest of three, so the result has ten characters. Number
// 1 with kind 1 and location 1 gives the bytes 1, 0, 0, 0, 1, 4 and the text "AEAAAAABAQ".
QString MakeVersID(int RezeptArtID, const QString& Rezept_ID, int StandortID)
{
    bool ok = false;
    const quint32 nummer = Rezept_ID.right(8).toUInt(&ok);
    // If the last eight characters are not a number, 0 is packed instead.
    const quint32 n = ok ? nummer : 0;
    // The location fills the lower ten bits and the kind those above. The double modulo brings a
    // negative location into 0 to 1023, so it can't disturb the kind's bits: -1 becomes 1023. Kind
    // 2 with location 5 gives 2053.
    const quint16 art = quint16(RezeptArtID * 1024 + ((StandortID % 1024 + 1024) % 1024));
    const quint8 bytes[6] = {quint8(n),       quint8(n >> 8), quint8(n >> 16),
                             quint8(n >> 24), quint8(art),    quint8(art >> 8)};
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (quint8 b : bytes) {
        // Old bits may fall off the top of the buffer. At most four unread bits remain from the
        // byte before, so the bits still needed stay in place.
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // The last three bits are moved to the top of a group of five and filled up with zeros.
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// Eight digits with leading zeros, so 42 becomes "00000042". InitBelegnummer counts only numbers
// of exactly this form when it looks for the highest one.
QString FormatBN(qint64 BN)
{
    if (BN < 1 || BN > 99999999)
        throw Exception(QStringLiteral("Ungültige Belegnummer"));
    return QStringLiteral("%1").arg(BN, 8, 10, QLatin1Char('0'));
}

// The sign is set apart because whole-number division loses it for small amounts: -5 / 100 is 0,
// yet the text has to be "-0,05".
QString CentToText(qint64 Cents)
{
    const QString sign = Cents < 0 ? QStringLiteral("-") : QString();
    const qint64 a = std::llabs(Cents);
    return sign + QString::number(a / 100) + QLatin1Char(',') +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

TAbrechnungslauf::TAbrechnungslauf(TConnection* Connection) : m_connection(Connection) {}

// Returns false, with progress -1, for input it refuses. Errors raised by the method itself pass
// on to the caller.
bool TAbrechnungslauf::Ausfuehren(const QString& MethodText)
{
    m_loopState = 0;
    Progress(0);
    // All accepted texts from the three groups. mid(1) cuts off the placeholder, so leaving it
    // selected is refused as an unknown format.
    const QStringList bekannt =
        AbrechnungsMethodenFuer(0).mid(1) + AbrechnungsMethodenFuer(-1) + AbrechnungsMethodenFuer(1);
    const auto failed = [&](const QString& Text) {
        Hinweis(Text);
        Progress(-1);
        m_loopState = -1;
        return false;
    };
    if (!bekannt.contains(MethodText))
        return failed(QStringLiteral("Unbekanntes Exportformat"));
    if (RezeptIdListe.isEmpty() || !m_connection || !m_connection->Connected() || IsNullDate(BisDatum) ||
        BisDatum == 0 || (RezeptArtID != 1 && RezeptArtID != 2) || IK.isEmpty())
        return failed(QStringLiteral("Ungültige Verordnungsdaten"));
    const TAbrechnungsMethode methode = FindAbrechnungsMethode(MethodText);
    if (!methode) {
        ShowNochNichtVerfuegbar(MethodText);
        return failed(QLatin1Char('"') + MethodText + QStringLiteral("\" ist noch nicht verfügbar."));
    }
    // Asked before the method starts, so a refusal ends the run before any prescription is
    // handled.
    if (sendetTarifbereich(MethodText) && !CheckTarifbereich(*this)) {
        Progress(-1);
        m_loopState = -1;
        return false;
    }
    Hinweis(QStringLiteral("Verordnungen werden bearbeitet ...\r\n"));
    try {
        methode(*this);
    } catch (...) {
        // Ends the run before passing the error on. From then on LastEntry is empty, so a method
        // that wants Fehlerhinweis to name the prescription has to call it before the error leaves
        // the method.
        m_loopState = -1;
        throw;
    }
    m_loopState = -1;
    return true;
}

namespace {

// The prescription and location of an entry of the run's list.
TAbrechnungslauf::TEintrag runEntry(const QString& Entry)
{
    // An entry is ten characters of id followed by three of location: "0000000012003" is
    // prescription "0000000012" at location 3. An unreadable location becomes 0.
    TAbrechnungslauf::TEintrag e;
    e.Rezept_ID = Entry.left(10);
    bool ok = false;
    e.StID = Entry.mid(10, 3).toInt(&ok);
    if (!ok)
        e.StID = 0;
    return e;
}

} // namespace

// Moves the cursor on with each call. Past the end of the list it yields an empty id instead of
// failing, so the caller has to stop at the list's size.
TAbrechnungslauf::TEintrag TAbrechnungslauf::NextRunEntry()
{
    TEintrag e = runEntry(RezeptIdListe.value(m_loopState));
    e.Vers_ID = MakeVersID(RezeptArtID, e.Rezept_ID, e.StID);
    ++m_loopState;
    return e;
}

QString TAbrechnungslauf::LastEntry() const
{
    // The cursor already points to the next entry, so the one being worked on lies one before it.
    return m_loopState > 0 ? RezeptIdListe.value(m_loopState - 1) : QString();
}

// Reserves the receipt numbers of the run's IK and finds the highest one used in the billing year.
// Each block spans a million numbers: block 3 has 3000000 to 3999999. If 03000041 is the highest,
// Belegnummer(1) gives 03000042.
void TAbrechnungslauf::InitBelegnummer()
{
    if (RezeptArtID != 1 && RezeptArtID != 2)
        throw Exception(QStringLiteral("Ungültige Rezeptart"));
    // The block's highest number must be read once the block is held: a transaction opened before
    // reads it as it stood before the run that held the block last committed, and numbers twice.
    if (m_connection->SelectValue(QStringLiteral("SELECT @@in_transaction")).toInt() != 0)
        throw Exception(QStringLiteral("Die Belegnummern können nicht innerhalb einer offenen Transaktion "
                                       "vergeben werden."));
    // DISTINCT lets an IK occur in several rows as long as they agree on the block; -1 stands for
    // no block.
    const TSqlRows rows = m_connection->Select(
        QStringLiteral("SELECT DISTINCT IFNULL(IK_ID,-1) FROM tab_iknummern WHERE IK_Nummer=") + quoted(IK));
    if (rows.Rows.isEmpty())
        throw Exception(QStringLiteral("IK-ID nicht gefunden"));
    bool ok = false;
    const int id = rows.Rows.first().value(0).toInt(&ok);
    // An IK with two blocks would number its receipts twice.
    if (rows.Rows.size() > 1 || !ok || id < -1 || id > 99)
        throw Exception(QStringLiteral("Fehler bei Erstellung der Belegnummer"));
    // An IK without a block numbers in block 0.
    const qint64 block = std::max(id, 0);
    // Held by the session until the run ends (its connection closes it at the latest), so two
    // runs of one block never hand out the same numbers.
    const QString lock = BelegnummernLockName(ConnectionDatabase(*m_connection), int(block));
    // Waits up to ten seconds. GET_LOCK returns 1 only when the lock was obtained; 0 for a timeout
    // and NULL for an error both end here.
    const QVariant got =
        m_connection->SelectValue(QStringLiteral("SELECT GET_LOCK(%1,10)").arg(quoted(lock)));
    if (got.toInt() != 1)
        throw Exception(QStringLiteral("Die Belegnummern des IK %1 werden gerade von einem anderen "
                                       "Abrechnungslauf vergeben.")
                            .arg(IK));
    // Noted only after the lock is held, so ReleaseBelegnummer does nothing when the lock was
    // refused.
    m_lockedBlock = int(block);
    m_lockName = lock;
    const qint64 first = block * 1000000;
    const qint64 last = first + 999999;
    const int year = YearOf(AbrechnungsDateTime);
    // Counts only the billing year, so numbering starts again each January. The pattern keeps
    // texts that aren't eight digits out of the maximum, and the range keeps out other blocks.
    const QVariant max = m_connection->SelectValue(
        QStringLiteral("SELECT IFNULL(MAX(CAST(ra.BN AS UNSIGNED)),0) FROM tab_rezepte_ar ra "
                       "WHERE ra.AR_Datum>=\"%1-01-01\" AND ra.AR_Datum<\"%2-01-01\" "
                       "AND ra.BN REGEXP \"^[0-9]{8}$\" AND CAST(ra.BN AS UNSIGNED) BETWEEN %3 AND %4")
            .arg(year)
            .arg(year + 1)
            .arg(first)
            .arg(last));
    // With no number used yet the base is the block's start, and position 1 gives the first
    // number, 3000001 in block 3.
    m_bnBase = std::max(first, max.toLongLong());
    m_bnLast = last;
}

// The run's rows have to be committed before this: another run could otherwise take the lock, read
// the old maximum and hand out the same numbers.
void TAbrechnungslauf::ReleaseBelegnummer()
{
    if (m_lockedBlock < 0)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit release, does
    // nothing.
    m_lockedBlock = -1;
    try {
        if (m_connection && m_connection->Connected())
            m_connection->SelectValue(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(quoted(m_lockName)));
    } catch (const Exception&) {
        // A lost session has released its locks with it.
    }
}

QString TAbrechnungslauf::BelegnummernLockName(const QString& Database, int Block)
{
    return TSequenceLock::Name(Database, QStringLiteral("belegnummern"), Block);
}

TAbrechnungslauf::~TAbrechnungslauf()
{
    ReleaseBelegnummer();
}

// Positions start at 1. Position 0 would repeat the highest number in use or, in an unused block
// 0, be refused by FormatBN. Running past the block's end raises instead of reaching into the next
// block.
QString TAbrechnungslauf::Belegnummer(int Position) const
{
    const qint64 bn = m_bnBase + Position;
    if (m_bnLast > 0 && bn > m_bnLast)
        throw Exception(QStringLiteral("Fehler bei Erstellung der Belegnummer"));
    return FormatBN(bn);
}

// Turns the one open, provided row of a prescription into a billed row: the provision date becomes
// the period's end, and the run's time the billing date. It has to run inside the transaction that
// covers the whole run, since its locks end with that transaction. It raises if the prescription
// is not provided exactly once.
void TAbrechnungslauf::UpdateAbrechnungsStufe(int StID, const QString& Rezept_ID, const QString& BN,
                                              const QString& RN)
{
    const QString key = QStringLiteral("Rezept_ID=%1 AND Standort_ID=%2").arg(quoted(Rezept_ID)).arg(StID);
    // The prescriptions' rows before their billing rows, as every writer of a prescription takes
    // them: the older billing columns written below (opt_FixLegacyARFields) would otherwise meet a
    // visit save in a deadlock. All of the run's at once, in the one order of every writer: taken
    // one by one in the list's order, they would meet a payment entry or a customer deletion of
    // two of them in the other order.
    if (m_lockedTransaction == 0 || m_lockedTransaction != m_connection->TransactionId()) {
        QList<TVerordnungsSchluessel> run;
        for (const QString& entry : std::as_const(RezeptIdListe)) {
            const TEintrag e = runEntry(entry);
            run << TVerordnungsSchluessel{QStringLiteral("tab_rezepte"), e.Rezept_ID, e.StID};
        }
        // Added separately so that this prescription is locked even if it is not in the list.
        run << TVerordnungsSchluessel{QStringLiteral("tab_rezepte"), Rezept_ID, StID};
        LockVerordnungen(*m_connection, run, TRezeptSperre::Abrechnung);
        m_lockedTransaction = m_connection->TransactionId();
    }
    // Reads the row with a lock, so its stage and date can't change before the update below.
    const TSqlRows open = m_connection->Select(
        QStringLiteral("SELECT Stufe, AR_Datum FROM tab_rezepte_ar WHERE %1 AND Stufe IN (\"%2\",\"%3\") "
                       "AND AR_Bis=%4 FOR UPDATE")
            .arg(key, ARStufeBereitTA, ARStufeBereitEA, offenBis));
    // Named as the worklist shows it, in the error box and the hints alike.
    const auto verordnung = [&] { return VerordnungBezeichnung(*m_connection, Rezept_ID, StID); };
    if (open.Rows.isEmpty())
        throw Exception(QStringLiteral("Die Verordnung %1 ist nicht mehr zur Abrechnung bereitgestellt.")
                            .arg(verordnung()));
    if (open.Rows.size() > 1)
        throw Exception(QStringLiteral("Die Verordnung %1 ist mehrfach zur Abrechnung bereitgestellt.")
                            .arg(verordnung()));
    const QString stufe = open.Rows.first().value(0).toString();
    const TDateTime provision = VariantToDateTime(open.Rows.first().value(1));
    if (IsNullDate(provision))
        throw Exception(QStringLiteral("Die Verordnung %1 hat kein Abrechnungsdatum.").arg(verordnung()));
    const TAbrechnungsFenster fenster = LeseAbrechnungsFenster(*m_connection, Rezept_ID, StID, provision);
    try {
        // Counts the treated visits in the window and averages their price. Each visit takes the
        // catalogue value with the latest start not after its date; visits without one are left
        // out of the average. Prices of 2500, 2500 and 2600 cents give 2533.
        const TSqlRows counted = m_connection->Select(
            QStringLiteral("SELECT COUNT(*), ROUND(AVG((SELECT hm.WertInCent FROM tab_hmk_rehakatalog hm "
                           "WHERE hm.RehaKatNr=r.RehaKatNr AND hm.RehaPosNr=r.RehaPosNr "
                           "AND hm.GueltigAb<=DATE(bv.Datum) ORDER BY hm.GueltigAb DESC LIMIT 1))) "
                           "FROM tab_besuchsverlauf bv INNER JOIN tab_rezepte r ON r.Rezept_ID=bv.RKV_ID "
                           "AND r.StandortID=bv.StandortID WHERE bv.RKV_ID=%1 AND bv.StandortID=%2 "
                           "AND (bv.Leistung&126)<>0 AND %3")
                .arg(quoted(Rezept_ID))
                .arg(StID)
                .arg(AbrechnungsFensterSQL(fenster, QStringLiteral("bv"))));
        const QVariantList c = counted.Rows.value(0);
        // Without any price the average is NULL, and is stored as NULL rather than as a price of
        // 0.
        const QString ep =
            c.value(1).isNull() ? QStringLiteral("NULL") : QString::number(c.value(1).toLongLong());
        const QString neu = stufe.compare(ARStufeBereitTA, Qt::CaseInsensitive) == 0   ? ARStufeTA
                            : stufe.compare(ARStufeBereitEA, Qt::CaseInsensitive) == 0 ? ARStufeEA
                                                                                       : ARStufeInv;
        QString sql =
            QStringLiteral("UPDATE tab_rezepte_ar SET Stufe=%1, AR_Bis=%2, AR_Datum=%3, EP=%4, BN=%5, "
                           "ATN=%6")
                .arg(quoted(neu), sqlfDate(true, provision), sqlfDateTime(true, AbrechnungsDateTime), ep,
                     quoted(BN), QString::number(c.value(0).toLongLong()));
        // Without an invoice number the column is left out, so a value already stored stays.
        if (!RN.isEmpty())
            sql += QStringLiteral(", RN=") + quoted(RN);
        // Repeats the old stage and the open end, so exactly one row has to change. Any other
        // count raises an error without text, which the handler below turns into the plain message
        // without a colon.
        sql += QStringLiteral(" WHERE %1 AND Stufe=%2 AND AR_Bis=%3").arg(key, quoted(stufe), offenBis);
        if (m_connection->ExecSQL(sql) != 1)
            throw Exception(QString());
    } catch (const Exception& e) {
        Exception wrapped(QStringLiteral("Die Verordnung konnte nicht aktualisiert werden"));
        if (!e.Message().isEmpty())
            wrapped.SetMessage(wrapped.Message() + QStringLiteral(":\r\n") + e.Message());
        throw wrapped;
    }
    // The prescription's older billing columns follow its billed rows, within the run.
    TCheckArAbrechnung check(nullptr, Rezept_ID, StID);
    check.FixLegacyARFields(*m_connection);
}

// Whole percent of the entries taken so far: after the first of three it reports 33. An empty list
// counts as finished.
void TAbrechnungslauf::StepProgress()
{
    const int n = int(RezeptIdListe.size());
    Progress(n > 0 ? m_loopState * 100 / n : 100);
    if (OnStep)
        OnStep();
}

void TAbrechnungslauf::Hinweis(const QString& Text)
{
    if (OnHinweis)
        OnHinweis(Text);
}

void TAbrechnungslauf::Progress(int Value)
{
    if (OnProgress)
        OnProgress(Value);
}

void TAbrechnungslauf::CaptionHint(const QString& Text)
{
    if (OnCaptionHint)
        OnCaptionHint(Text);
}

QString TAbrechnungslauf::VerordnungText(const TEintrag& Eintrag)
{
    return m_connection ? VerordnungBezeichnung(*m_connection, Eintrag.Rezept_ID, Eintrag.StID)
                        : Eintrag.Rezept_ID;
}

// Reports a failed run to the user. An EAbort shows its own message; other errors also name the
// entry taken last.
void TAbrechnungslauf::Fehlerhinweis(const Exception& E)
{
    QString text;
    if (dynamic_cast<const EAbort*>(&E)) {
        text = E.Message() + QStringLiteral("\r\n\r\n");
    } else {
        text = QStringLiteral("Fehler bei der Bearbeitung");
        const QString entry = LastEntry();
        if (!entry.isEmpty())
            text += QStringLiteral(" der Verordnung ") + VerordnungText(runEntry(entry));
        text += QStringLiteral(":\r\n\r\n") + E.Message() + QStringLiteral("\r\n\r\n");
    }
    // Nothing is undone here. The text is true only if the caller rolls back the transaction and
    // leaves no file behind.
    text += QStringLiteral("Es wurde keine Verordnung abgerechnet und keine Datei geschrieben.\r\n");
    Hinweis(text);
    Progress(-1);
    CaptionHint(QString());
}
