/*
 * Turns selected contract invoices into direct debit files, as SEPA XML or in the DTA format, and
 * stores the exported invoices as paid. Both exports take the selected rows, leave out those that
 * cannot be debited with a reason for the user, and write the invoices in one database
 * transaction. The files are put in place before that transaction commits, so a file error still
 * stops the booking. The SEPA export also splits rows into first and recurring debits and can run
 * again after a lock conflict, while the DTA export gets one try because it fills a writer owned
 * by the caller.
 */
#include "contracts/vertragslastschrift.h"

#include "components/dtaus.h"
#include "components/sepa.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/pendingfiles.h"
#include "platform/transaction.h"

#include <QSet>

#include <cmath>

namespace {

const QString keineAuswahl =
    QStringLiteral("Es wurden keine als Lastschrift exportierbaren Abrechnungen ausgewählt.");

QString fs(const QString& Value)
{
    // Text values in the statements built here pass through this function. The statements add no
    // quotes of their own, so the result has to be a complete SQL literal.
    return sqlfString(Value, true);
}

QString kurz(TDateTime Value)
{
    return IsNullDate(Value) ? QString() : FormatDateTime(QStringLiteral("dd.mm.yy"), Value);
}

QString vertragName(const TRechnungsZeile& z)
{
    return QStringLiteral("Vertrag %1 (%2)").arg(z.Vertrag_ID, z.Kunde);
}

// The selected rows in list order; none is the user's mistake.
QList<TRechnungsZeile> gewaehlt(const QList<TRechnungsZeile>& Zeilen)
{
    QList<TRechnungsZeile> out;
    for (const TRechnungsZeile& z : Zeilen)
        if (z.FSEL == selGewaehlt)
            out << z;
    if (out.isEmpty())
        throw Exception(keineAuswahl);
    return out;
}

TDateTime serverNow(TConnection& Connection)
{
    // The server's clock gives workstations a common time, whatever their own clocks say.
    // ExportSepa takes the message identification and the earliest collection date from it.
    return VariantToDateTime(Connection.SelectValue(QStringLiteral("SELECT NOW()")));
}

QString customerKey(const QString& Kunden_ID, int Standort_ID)
{
    // The separator keeps the two parts apart: without it customer K1 at location 23 and customer
    // K12 at location 3 would both give K123. The ID is trimmed here as it is for the query, so
    // that stored and selected customers match.
    return Kunden_ID.trimmed() + QLatin1Char('\x1f') + QString::number(Standort_ID);
}

// The customers of the rows that were paid by debit before at a location: every stored debit
// row counts, whatever its status or age. The customers' contracts stay locked until the
// export's transaction ends, so a workstation debiting the same customer at the same moment waits
// and then sees this export's debits: a customer's mandate has one first debit only.
QSet<QString> fruehereLastschriften(TConnection& Connection, const QList<TRechnungsZeile>& Zeilen)
{
    QStringList ids;
    for (const TRechnungsZeile& z : Zeilen)
        ids << fs(z.Kunden_ID.trimmed());
    // A fixed order without duplicates lets two workstations ask for the same customers' locks in
    // the same sequence, which makes a deadlock between them less likely.
    ids.removeDuplicates();
    ids.sort();
    QSet<QString> out;
    // Long lists are split to keep the statements short: 1200 customers give blocks of 500, 500
    // and 200.
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QString kunden = ids.mid(i, 500).join(QLatin1Char(','));
        // The result is dropped because the statement is there for its locks. It has to come
        // before the query for earlier debits: read the other way round, a debit stored while this
        // export waits would be missed.
        Connection.Select(QStringLiteral("SELECT Rezept_ID FROM tab_vertraege WHERE Kunden_ID IN(") + kunden +
                          QStringLiteral(") FOR UPDATE"));
        // A locking read sees the latest committed rows, whereas a plain SELECT in a
        // repeatable-read transaction could answer from an older snapshot and miss a debit that
        // was just committed.
        const TSqlRows rows = Connection.Select(
            QStringLiteral(
                "SELECT DISTINCT tv.Kunden_ID,vr.Standort_ID FROM tab_vertraege_rechnungen vr"
                " JOIN tab_vertraege tv ON tv.Rezept_ID=vr.Vertrag_ID AND tv.StandortID=vr.Standort_ID"
                " WHERE 1 AND vr.ZahlungsArt=2 AND tv.Kunden_ID IN(") +
            kunden + QStringLiteral(") LOCK IN SHARE MODE"));
        for (const QVariantList& row : rows.Rows)
            out.insert(customerKey(row.value(0).toString(), row.value(1).toInt()));
    }
    return out;
}

[[noreturn]] void fehler(const QString& Text)
{
    // ExportSepa and exportDta recognise an error that already has this frame by its opening
    // words. Whoever changes them here must change both comparisons too, or the frame is put
    // around the text twice.
    throw Exception(
        QStringLiteral("Fehler bei Lastschrifterstellung:\r\n\r\n") + Text +
        QStringLiteral("\r\n\r\nEs wurden keine Abrechnungen gespeichert und keine Datei geschrieben."));
}

// Stores every row as paid by debit in the open transaction.
void speichere(TConnection& Connection, const TRechnungsZeile& z, TDateTime Abrechnungsdatum)
{
    TRechnungsAenderung a;
    a.Zeile = z;
    a.Status = rsBezahlt;
    a.ZahlungsArt = zaLastschrift;
    SchreibeRechnung(Connection, a, Abrechnungsdatum);
}

} // namespace

QString TLastschriftKonto::IBAN() const
{
    TOstraDevSepaWriter w;
    return w.MakeIBAN(BLZ.trimmed(), Kontonummer.trimmed());
}

// The setting's name is put together by the server from finished literals: provider 7 and bank
// account 12 look up GID_7_12.
QString GlaeubigerIdSQL(const QString& Dienstleister_ID, const QString& BK_ID)
{
    return QStringLiteral(
               "SELECT value AS GID FROM systab_global_values WHERE 1 AND name=CONCAT('GID','_',") +
           fs(Dienstleister_ID.trimmed()) + QStringLiteral(",'_',") + fs(BK_ID.trimmed()) + QLatin1Char(')');
}

bool LeseLastschriftKonto(TConnection& Connection, const QString& Dienstleister_ID, const QString& BK_ID,
                          TLastschriftKonto& Konto)
{
    // Old contents are cleared first, so after a false result Konto holds nothing but the two
    // trimmed IDs.
    Konto = TLastschriftKonto();
    Konto.Dienstleister_ID = Dienstleister_ID.trimmed();
    Konto.BK_ID = BK_ID.trimmed();
    if (Konto.BK_ID.isEmpty())
        return false;
    const TSqlRows rows = Connection.Select(
        QStringLiteral("SELECT BLZ,Kontonummer,Kontoinhaber FROM tab_bankverbindungen WHERE 1"
                       " AND BK_ID=") +
        fs(Konto.BK_ID) + QStringLiteral(" AND Standort_ID=1"));
    if (rows.Rows.isEmpty())
        return false;
    Konto.BLZ = rows.Rows.first().value(0).toString().trimmed();
    Konto.Kontonummer = rows.Rows.first().value(1).toString().trimmed();
    Konto.Inhaber = rows.Rows.first().value(2).toString().trimmed();
    // An empty creditor ID does not make the function fail. ExportSepa refuses it later, while the
    // DTA export does not use it.
    Konto.GlaeubigerID =
        Connection.SelectValue(GlaeubigerIdSQL(Konto.Dienstleister_ID, Konto.BK_ID)).toString().trimmed();
    return true;
}

QString LastschriftDateiVorschlag(const QString& Folder, TDateTime Zeit, const TLastschriftKonto& Konto,
                                  const QString& Extension)
{
    // In this format nn stands for minutes, as mm is the month: 15 January 2024 at 09:30:05 gives
    // 20240115093005. Extension has to bring its own dot.
    return Folder + QLatin1Char('/') + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Zeit) +
           QLatin1Char('_') + Konto.BLZ + QLatin1Char('_') + Konto.Kontonummer + Extension;
}

QString SepaDateiName(const QString& FileName, const QString& Art)
{
    // The suffix goes before an existing extension, whose spelling is kept: a.XML with _ELAS
    // becomes a_ELAS.XML. Any other name gets both appended, so a.dat becomes a.dat_ELAS.xml.
    if (FileName.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return FileName.left(FileName.size() - 4) + Art + FileName.right(4);
    return FileName + Art + QStringLiteral(".xml");
}

TDateTime SepaEinzugsdatum(TDateTime Abrechnungsdatum, TDateTime Heute)
{
    // The collection is at least four calendar days away. With today the 10th, an invoice date of
    // the 12th gives the 14th, while the 20th stays the 20th. A missing invoice date is NaN, fails
    // the comparison and so gives the earliest day.
    const TDateTime frueh = std::floor(Heute) + 4;
    const TDateTime datum = std::floor(Abrechnungsdatum);
    return datum > frueh ? datum : frueh;
}

TDateTime LastschriftEingezogenAm(const TRechnungsZeile& z)
{
    if (z.ZahlungsArt != zaLastschrift || z.Status != rsBezahlt)
        return NullDate;
    // The invoice date takes precedence; the date of the status stands in where it is missing.
    const TDateTime gebucht = IsNullDate(z.RechnungsDatum) ? z.StatusDatum : z.RechnungsDatum;
    return IsNullDate(gebucht) ? NullDate : DateOf(gebucht);
}

QString LastschriftVerwendung(const TRechnungsZeile& z)
{
    // Both exports use this text. A missing period date leaves a gap in it, since kurz gives an
    // empty string.
    return QStringLiteral("VERTRAG ") + z.VertragNr + QStringLiteral(", KOSTEN VON ") +
           kurz(z.IntervallBeginn) + QStringLiteral(" BIS ") + kurz(z.IntervallEnde);
}

QString SepaMandatsreferenz(const TRechnungsZeile& z)
{
    // The location is padded to three digits, so customer K100 at location 1 gets K100001. The
    // reference names a customer at a location and not a contract, the same pair by which
    // ExportSepa tells first debits from recurring ones.
    return z.Kunden_ID + QStringLiteral("%1").arg(z.Standort_ID, 3, 10, QLatin1Char('0'));
}

// Expects a row that SepaHindernis has passed and checks nothing again. IBAN, account holder and
// mandate date are derived in the same way there, so what was tested is what gets written.
void FillSepaDatensatz(TOstraDevSepaDatensatz& d, const TRechnungsZeile& z)
{
    TOstraDevSepaWriter w;
    d.EndToEndId = z.Vertrag_ID;
    d.MndtId = SepaMandatsreferenz(z);
    d.DbtrName = SepaConvertText(z.KIHKD).trimmed();
    d.DbtrIBAN = w.MakeIBAN(z.BLZKD.trimmed(), z.KTOKD.trimmed());
    d.SetInstdAmt(z.ZahlungsBetrag);
    d.Ustrd = SepaConvertText(LastschriftVerwendung(z));
    d.DtOfSgntr = ToQDate(SepaMandatsDatum(z));
}

TDateTime SepaMandatsDatum(const TRechnungsZeile& z)
{
    const auto set = [](TDateTime d) { return !IsNullDate(d) && d != 0; };
    // A debit start before the contract's start does not count: with a contract from 1 March, a
    // debit start of 1 February gives 1 March, while 1 April is taken as it stands. Without a
    // contract start the debit start stands alone.
    const bool vonGilt = set(z.LastschriftVon) && (!set(z.GueltigAb) || z.LastschriftVon >= z.GueltigAb);
    if (vonGilt)
        return std::floor(z.LastschriftVon);
    return set(z.GueltigAb) ? std::floor(z.GueltigAb) : NullDate;
}

// Returns the first obstacle found, or an empty string when the row can be exported.
QString SepaHindernis(const TRechnungsZeile& z)
{
    TOstraDevSepaWriter w;
    const QString iban = w.MakeIBAN(z.BLZKD.trimmed(), z.KTOKD.trimmed());
    if (z.BLZKD.trimmed().isEmpty() || z.KTOKD.trimmed().isEmpty() || !iban.startsWith(QStringLiteral("DE")))
        return vertragName(z) +
               QStringLiteral(": Aus Bankleitzahl und Kontonummer des Kunden lässt sich keine "
                              "IBAN bilden.");
    if (SepaConvertText(z.KIHKD).trimmed().isEmpty())
        return vertragName(z) + QStringLiteral(": Der Kontoinhaber des Kunden fehlt.");
    // The test is made on rounded cents, so an amount of 0.004 counts as zero and is refused.
    if (RoundToCents(z.ZahlungsBetrag) <= 0)
        return vertragName(z) + QStringLiteral(": Der Betrag ist nicht größer als 0,00 EUR.");
    // The bank refuses a whole file with a mandate without its date.
    if (IsNullDate(SepaMandatsDatum(z)))
        return vertragName(z) + QStringLiteral(": Das Lastschriftmandat hat kein Datum (weder \"Lastschrift "
                                               "von\" noch der Vertragsbeginn ist eingetragen).");
    return QString();
}

QString LastschriftHinweis(const TLastschriftErgebnis& Ergebnis)
{
    const QString ausgelassen = MessageListLines(Ergebnis.Ausgelassen).join(QStringLiteral("\r\n\r\n"));
    // Once a file exists, only the omitted rows are worth a message, and without any the text is
    // empty.
    if (!Ergebnis.Dateien.isEmpty())
        return ausgelassen;
    QString text = QStringLiteral("Es wurde keine Lastschrift-Datei geschrieben und keine Abrechnung "
                                  "gespeichert: keine der ausgewählten Abrechnungen kann als Lastschrift "
                                  "exportiert werden.");
    if (!ausgelassen.isEmpty())
        text += QStringLiteral("\r\n\r\n") + ausgelassen;
    return text;
}

QString LastschriftFortschrittText(const TLastschriftErgebnis& Ergebnis)
{
    return Ergebnis.Dateien.isEmpty() ? QStringLiteral(" Keine Lastschrift-Datei erstellt ")
                                      : QStringLiteral(" Lastschrift-Datei wurde erstellt ");
}

TLastschriftErgebnis ExportSepa(TConnection& Connection, const QList<TRechnungsZeile>& Zeilen,
                                const TLastschriftKonto& Konto, TDateTime Abrechnungsdatum,
                                const QString& FileName, int& SepaFileCount,
                                const TLastschriftFortschritt& Fortschritt)
{
    TLastschriftErgebnis result;
    const QList<TRechnungsZeile> rows = gewaehlt(Zeilen);
    // These faults of the creditor's account would affect the whole file, so they end the export
    // with an exception before the transaction starts, instead of leaving out single rows.
    if (Konto.GlaeubigerID.trimmed().isEmpty())
        throw Exception(QStringLiteral("Keine Gläubiger-ID vorhanden - kontaktieren Sie den Support"));
    const QString creditorIban = Konto.IBAN();
    if (!creditorIban.startsWith(QStringLiteral("DE")) || SepaConvertText(Konto.Inhaber).trimmed().isEmpty())
        throw Exception(
            QStringLiteral("Das Konto des Dienstleisters ist unvollständig: Aus Bankleitzahl und "
                           "Kontonummer lässt sich keine IBAN bilden oder der Kontoinhaber fehlt."));

    QList<TRechnungsZeile> ok;
    for (const TRechnungsZeile& z : rows) {
        const QString why = SepaHindernis(z);
        if (why.isEmpty())
            ok << z;
        else
            result.Ausgelassen << why + QStringLiteral(
                                            " Die Abrechnung bleibt fällig und wird nicht exportiert.");
    }
    // With no row left the function returns before touching the database; the caller sees an empty
    // Dateien and the reasons in Ausgelassen.
    if (ok.isEmpty())
        return result;

    // The work is done on a copy, so a failed export leaves the caller's file counter unchanged.
    int count = SepaFileCount;
    try {
        // A workstation exporting at the same moment can meet this one in the server's locks; the
        // export is then run again from the start, with a transaction and files of its own. The
        // user waits for it at the screen: another workstation's locks are waited for seconds.
        RetryInteractiveWrite(Connection, VertragGesperrtText(true), [&] {
            // A repeated run must not keep the counter, file names or number of stored rows from
            // the one before. Ausgelassen stays, since it was filled before the first run.
            count = SepaFileCount;
            result.Dateien.clear();
            result.Gespeichert = 0;
            TTransaction transaction(Connection);
            const TDateTime now = serverNow(Connection);
            QSet<QString> known = fruehereLastschriften(Connection, ok);

            TOstraDevSepaWriter erst, folge;
            erst.SepaSeqTp = stFRST;
            folge.SepaSeqTp = stRCUR;
            const auto transferHeader = [&](QString& AMessageID, QDateTime& ACreateDateTime,
                                            QString& AEmpfaenger) {
                // Both files share the same timestamp, so the counter is what tells their message
                // identifications apart.
                ++count;
                ACreateDateTime = ToQDateTime(now);
                AMessageID = QStringLiteral("Quorvel") +
                             FormatDateTime(QStringLiteral("yyyy-mm-dd-hh:nn:ss"), now) + QLatin1Char(':') +
                             QString::number(count);
                AEmpfaenger = SepaConvertText(Konto.Inhaber).trimmed();
            };
            const auto paymentHeader = [&](QString& APmtInfId, bool& ABtchBookg, QDate& AReqdColltnDt,
                                           QString& ACdtr, QString& ACdtrAcct, QString& APrvtId,
                                           QString& ACoreMode) {
                ACdtr = SepaConvertText(Konto.Inhaber).trimmed();
                ACdtrAcct = creditorIban;
                ABtchBookg = true;
                APmtInfId =
                    QStringLiteral("Quorvel-") + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), now);
                APrvtId = Konto.GlaeubigerID.trimmed();
                ACoreMode = QStringLiteral("CORE");
                AReqdColltnDt = ToQDate(SepaEinzugsdatum(Abrechnungsdatum, now));
            };
            erst.onGetTransferHeaderData = transferHeader;
            folge.onGetTransferHeaderData = transferHeader;
            erst.onGetPaymentHeaderData = paymentHeader;
            folge.onGetPaymentHeaderData = paymentHeader;

            int done = 0;
            for (const TRechnungsZeile& z : ok) {
                const QString k = customerKey(z.Kunden_ID, z.Standort_ID);
                // The lookup comes before the insert: of two invoices for a new customer, the
                // first goes to the first debits and the second to the recurring ones. Inserting
                // first would make every customer a recurring one.
                TOstraDevSepaWriter& writer = known.contains(k) ? folge : erst;
                known.insert(k);
                FillSepaDatensatz(*writer.AddDatensatz(), z);
                speichere(Connection, z, Abrechnungsdatum);
                ++result.Gespeichert;
                // The callback is optional. It counts from 1 again when the export is repeated.
                if (Fortschritt)
                    Fortschritt(++done);
            }

            TPendingFiles files;
            QString error;
            const auto write = [&](TOstraDevSepaWriter& writer, const QString& Art) {
                // A kind of debit without records gets no file, so an export yields one or two
                // names in Dateien.
                if (writer.SepaDatensaetze().isEmpty())
                    return;
                const QString name = SepaDateiName(FileName, Art);
                if (!files.Write(name, writer.SepaXml(), error))
                    fehler(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                               .arg(name, error));
                result.Dateien << name;
            };
            write(erst, QStringLiteral("_ELAS"));
            write(folge, QStringLiteral("_FLAS"));
            // The order matters: a failure to put the files in place throws while the transaction
            // is still uncommitted, and Finish follows only when the invoices are stored.
            if (!files.Commit(error))
                fehler(QStringLiteral("Die Lastschrift-Dateien können nicht abgelegt werden: ") + error);
            transaction.Commit();
            files.Finish();
        });
    } catch (const EAbrechnungGeaendert& e) {
        fehler(e.Message());
    } catch (const EAbort&) {
        // EAbort and ELockRefused go on unchanged, so that a caller can still tell them apart by
        // type; fehler would turn them into a plain Exception.
        throw;
    } catch (const ELockRefused&) {
        throw;
    } catch (const Exception& e) {
        if (e.Message().startsWith(QStringLiteral("Fehler bei Lastschrifterstellung")))
            throw;
        fehler(e.Message());
    }
    SepaFileCount = count;
    return result;
}

namespace {

TLastschriftErgebnis exportDta(TConnection& Connection, const QList<TRechnungsZeile>& Zeilen,
                               const TLastschriftKonto& Konto, TDateTime Abrechnungsdatum,
                               const QString& FileName, TOstraDevDTAWriter& Writer,
                               const TLastschriftFortschritt& Fortschritt)
{
    TLastschriftErgebnis result;
    const QList<TRechnungsZeile> rows = gewaehlt(Zeilen);
    // The writer belongs to the caller and may still be open from earlier use, so it is closed
    // before new account data is set.
    Writer.DTAClose();
    try {
        Writer.SetDTADirection(dtaCreditor);
        Writer.SetMyExecuteDate(QDate());
        Writer.SetMyBankCode(Konto.BLZ.trimmed());
        Writer.SetMyAccountCode(Konto.Kontonummer.trimmed());
        Writer.SetMyAccountName(Konto.Inhaber.trimmed());
        if (!Writer.DTAOpen())
            fehler(QStringLiteral("DTA-Fehler: ") + Writer.DTAError());

        TTransaction transaction(Connection);
        int done = 0;
        for (const TRechnungsZeile& z : rows) {
            // The record goes to the writer first, and only an accepted one is stored as paid. A
            // refused row is reported with the writer's error and the loop carries on.
            if (Writer.DTAWriteRecord(z.BLZKD.trimmed(), z.KTOKD.trimmed(), z.KIHKD.trimmed(),
                                      int(RoundToCents(z.ZahlungsBetrag)), LastschriftVerwendung(z),
                                      dtaPermit)) {
                speichere(Connection, z, Abrechnungsdatum);
                ++result.Gespeichert;
            } else {
                result.Ausgelassen << vertragName(z) + QStringLiteral(":\r\nDTA-Fehler:\r\n\r\n") +
                                          Writer.DTAError() +
                                          QStringLiteral("\r\n\r\nDie Abrechnung wird nicht in die "
                                                         "Lastschrifterstellung übernommen.");
            }
            if (Fortschritt)
                Fortschritt(++done);
        }
        // When every record was refused, nothing was stored and no file is made; the caller gets
        // the reasons alone.
        if (result.Gespeichert == 0) {
            Writer.DTAClose();
            return result;
        }
        if (!Writer.DTAFinalize())
            fehler(QStringLiteral("DTA-Fehler: ") + Writer.DTAError());
        TPendingFiles files;
        QString error;
        // The writer saves under the name that Add returns, and the file takes its final place in
        // Commit, still ahead of the database commit.
        const QString temp = files.Add(FileName, error);
        if (temp.isEmpty())
            fehler(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(FileName, error));
        if (!Writer.DTASaveToFile(temp))
            fehler(QStringLiteral("DTA-Fehler: ") + Writer.DTAError());
        if (!files.Commit(error))
            fehler(QStringLiteral("Die Lastschrift-Datei kann nicht abgelegt werden: ") + error);
        transaction.Commit();
        files.Finish();
        result.Dateien << FileName;
    } catch (const Exception& e) {
        // The writer is closed on the error path too, so the caller gets it back closed.
        Writer.DTAClose();
        const auto* database = dynamic_cast<const EDatabaseError*>(&e);
        // Aborts and lock conflicts keep their type, because RefuseLockConflict in ExportDta has
        // to recognise the conflict. Errors already framed by fehler also pass; the rest are
        // framed below.
        if (dynamic_cast<const EAbort*>(&e) || (database && IsLockConflict(*database)) ||
            e.Message().startsWith(QStringLiteral("Fehler bei Lastschrifterstellung")))
            throw;
        fehler(e.Message());
    }
    Writer.DTAClose();
    return result;
}

} // namespace

TLastschriftErgebnis ExportDta(TConnection& Connection, const QList<TRechnungsZeile>& Zeilen,
                               const TLastschriftKonto& Konto, TDateTime Abrechnungsdatum,
                               const QString& FileName, TOstraDevDTAWriter& Writer,
                               const TLastschriftFortschritt& Fortschritt)
{
    // One try: the writer has taken the records of this one. The user waits for it at the screen.
    return RefuseLockConflict(Connection, VertragGesperrtText(true), [&] {
        // A lock conflict leaves exportDta as an exception, so its transaction object is already
        // destroyed when RefuseLockConflict deals with it.
        return exportDta(Connection, Zeilen, Konto, Abrechnungsdatum, FileName, Writer, Fortschritt);
    });
}
