/*
 * Writes one prescription into the database centre's tables as a chain of rows: the prescription,
 * its position, the visits of that position and, if there is one, the confirmation document. The
 * key each insert returns links the next row to it, and the small helpers turn dates, amounts and
 * codes into the values those rows take. The caller opens the transaction and commits it; the
 * transfer brackets its rows with a savepoint, so a prescription that fails or stays incomplete
 * vanishes while those sent before it in the same transaction remain.
 */
#include "billing/transfer/srzhtransfer.h"

#include "platform/connection.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <QStringList>

namespace {

// Setting a savepoint again under the same name replaces the earlier one, so one name serves the
// prescriptions that follow each other in a transaction.
const QString Savepoint = QStringLiteral("srzh_fall");

// An empty QVariant is the NULL of the insert. With onlyAfter1900 the limit itself is left out
// too: 01.01.1900 gives NULL, 02.01.1900 is written.
QVariant dateOrNull(TDateTime value, bool onlyAfter1900)
{
    if (IsNullDate(value) || (onlyAfter1900 && value <= EncodeDate(1900, 1, 1)))
        return QVariant();
    return QVariant(ToQDate(value));
}

QString amount(double value)
{
    return FormatFloat(QStringLiteral("0.0#########"), value, QLatin1Char('.'), QChar());
}

// Columns and values are matched by position and their counts are not compared here. Values pass
// through Literal, while table and column names go into the statement as they are.
qint64 insert(TConnection& c, const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList literals;
    for (const QVariant& v : values)
        literals << c.Literal(v);
    // The three texts go into one arg call, which fills the places in a single pass; chained calls
    // would also replace a "%1" that happens to stand in a value.
    c.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, columns.join(QLatin1Char(',')), literals.join(QLatin1Char(','))));
    // Has to follow the insert directly on the same connection, since the next insert would
    // replace the id.
    return qint64(c.LastInsertId());
}

double sumOf(const QList<TSRZHTermin>& termine)
{
    double sum = 0;
    for (const TSRZHTermin& t : termine)
        sum += t.Einzelpreis;
    return sum;
}

} // namespace

// The comparison is case-sensitive, so an id that begins with "rr" gets "62".
QString SRZHAbrechnungscode(const QString& RezeptID)
{
    return RezeptID.startsWith(QStringLiteral("RR")) ? QStringLiteral("61") : QStringLiteral("62");
}

// Blanks around the number are ignored. An unknown number gives an empty text, which the transfer
// writes as NULL.
QString SRZHBezeichnung(const QString& Positionsnummer)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("604503"), QStringLiteral("Rehabilitationssport")},
        {QStringLiteral("604504"), QStringLiteral("Herzsport")},
        {QStringLiteral("604507"), QStringLiteral("Rehabilitationssport schwerstbehinderter Menschen")},
        {QStringLiteral("604508"), QStringLiteral("Kinder-Herzsport")},
        {QStringLiteral("604509"), QStringLiteral("Rehabilitationssport im Wasser")},
        {QStringLiteral("604510"),
         QStringLiteral("Rehabilitationssport zur Stärkung des Selbstbewusstseins")},
    };
    return texts.value(Positionsnummer.trimmed());
}

// Zero signed visits are tested first, so an empty list gives 2 although its count equals its
// size. Two signed visits out of three give 3.
int SRZHEinlieferungsart(const QList<TSRZHTermin>& Termine)
{
    qsizetype signedVisits = 0;
    for (const TSRZHTermin& t : Termine)
        signedVisits += t.eTNB ? 1 : 0;
    if (signedVisits == 0)
        return 2;
    return signedVisits == Termine.size() ? 1 : 3;
}

QString InsertSRZHTransfernummer(TConnection& Centre, const QString& IK, const QString& Benutzer)
{
    return QString::number(insert(Centre, QStringLiteral("abrechnung_transfernummer"),
                                  {QStringLiteral("ik"), QStringLiteral("srzh_abrechnungsnummer")},
                                  {IK, Benutzer}));
}

bool TransferSRZHFall(TConnection& Centre, const QString& Transfernummer, const TSRZHFall& Fall)
{
    // Without an open transaction the savepoint would not hold the inserts together, and they
    // could no longer be undone as a group.
    if (!Centre.InTransaction())
        throw Exception(
            QStringLiteral("Die Übertragung an das Rechenzentrum braucht eine offene Transaktion."));
    Centre.ExecSQL(QStringLiteral("SAVEPOINT ") + Savepoint);
    bool complete = false;
    try {
        const double sum = sumOf(Fall.Termine);
        const QString genehmigung = Fall.Genehmigungskennzeichen.trimmed();
        // The value list below follows the column list item by item, so a new column needs its
        // value at the same place. A Transfernummer that is not a number becomes 0 through
        // toLongLong.
        const qint64 verordnung = insert(Centre, QStringLiteral("abrechnung_verordnung"),
                                         {QStringLiteral("id_transfernummer"),
                                          QStringLiteral("belegnummer"),
                                          QStringLiteral("belegnummerdruck"),
                                          QStringLiteral("name"),
                                          QStringLiteral("vorname"),
                                          QStringLiteral("plz"),
                                          QStringLiteral("ort"),
                                          QStringLiteral("strasse"),
                                          QStringLiteral("geburtsdatum"),
                                          QStringLiteral("versnr"),
                                          QStringLiteral("verschreibungsdatum"),
                                          QStringLiteral("genehmigungsdatum"),
                                          QStringLiteral("genehmigungskennzeichen"),
                                          QStringLiteral("betriebsstaettennummer"),
                                          QStringLiteral("lebenslangearztnummer"),
                                          QStringLiteral("kassenik"),
                                          QStringLiteral("abrechnungscode"),
                                          QStringLiteral("laenderkz"),
                                          QStringLiteral("bruttogesamt"),
                                          QStringLiteral("status"),
                                          QStringLiteral("verordnungstyp"),
                                          QStringLiteral("verordnungsart"),
                                          QStringLiteral("verordnungsmuster"),
                                          QStringLiteral("bundesland"),
                                          QStringLiteral("ideinlieferungsart"),
                                          QStringLiteral("idabrechnungsart")},
                                         {Transfernummer.toLongLong(),
                                          Fall.Belegnummer,
                                          Fall.BelegnummerDruck,
                                          Fall.Name,
                                          Fall.Vorname,
                                          Fall.PLZ,
                                          Fall.Ort,
                                          Fall.Strasse,
                                          dateOrNull(Fall.Geburtsdatum, false),
                                          Fall.VersNr,
                                          dateOrNull(Fall.Verschreibungsdatum, true),
                                          dateOrNull(Fall.Genehmigungsdatum, true),
                                          genehmigung.isEmpty() ? QVariant() : QVariant(genehmigung),
                                          Fall.BSNR,
                                          Fall.LANR,
                                          Fall.KassenIK,
                                          Fall.Abrechnungscode,
                                          QStringLiteral("D"),
                                          amount(sum),
                                          Fall.Status,
                                          1,
                                          Fall.Verordnungsart,
                                          1,
                                          Fall.Bundesland,
                                          SRZHEinlieferungsart(Fall.Termine),
                                          Fall.Abrechnungsart});
        const QString bezeichnung = SRZHBezeichnung(Fall.Positionsnummer);
        // Gets the same total as the prescription row: one position carries the visits, so both
        // sums have to agree.
        const qint64 heilmittel =
            insert(Centre, QStringLiteral("abrechnung_verordnungheilmittel"),
                   {QStringLiteral("id_verordnung"), QStringLiteral("positionsnummer"),
                    QStringLiteral("gesamtpreis"), QStringLiteral("anzahl"), QStringLiteral("bezeichnung")},
                   {verordnung, Fall.Positionsnummer, amount(sum), int(Fall.Termine.size()),
                    bezeichnung.isEmpty() ? QVariant() : QVariant(bezeichnung)});
        // A VALUES list needs at least one row. Without visits complete stays false and the rows
        // written so far are rolled back below.
        if (!Fall.Termine.isEmpty()) {
            QStringList rows;
            for (const TSRZHTermin& t : Fall.Termine)
                rows << QStringLiteral("(%1,%2,%3,%4)")
                            .arg(QString::number(heilmittel),
                                 Centre.Literal(dateOrNull(t.Behandlungsdatum, false)), amount(t.Einzelpreis),
                                 t.eTNB ? QStringLiteral("1") : QStringLiteral("0"));
            // The visits go out in one statement, and its row count decides: with 10 visits and 9
            // rows reported, complete is false and the prescription is undone.
            const qint64 written =
                Centre.ExecSQL(QStringLiteral("INSERT INTO abrechnung_verordnungtermine "
                                              "(id_heilmittel,behandlungsdatum,einzelpreis,eTNB) "
                                              "VALUES ") +
                               rows.join(QLatin1Char(',')));
            complete = written == Fall.Termine.size();
        }
        if (complete && !Fall.Dokument.isEmpty())
            insert(Centre, QStringLiteral("abrechnung_verordnungdokument"),
                   {QStringLiteral("id_verordnung"), QStringLiteral("dokument"), QStringLiteral("lfd_dokNr")},
                   {verordnung, Fall.Dokument, 1});
    } catch (...) {
        // On a lost connection there is nothing left to roll back. A database error of the
        // rollback itself is swallowed, so that the caller gets the first error and not the one
        // that followed from it.
        if (Centre.Connected()) {
            try {
                Centre.ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT ") + Savepoint);
            } catch (const EDatabaseError&) {
            }
        }
        throw;
    }
    // Releasing keeps the rows as part of the caller's transaction but does not commit them.
    // Rolling back leaves that transaction open for the next prescription.
    Centre.ExecSQL(
        (complete ? QStringLiteral("RELEASE SAVEPOINT ") : QStringLiteral("ROLLBACK TO SAVEPOINT ")) +
        Savepoint);
    return complete;
}
