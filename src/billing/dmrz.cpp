/*
 * Turns the prescriptions of a billing run into one CSV file and ties that file to the run's
 * database changes. ExportDMRZ walks the entries of the TAbrechnungslauf: a first run updates the
 * billing stage of each prescription, then GetContentCSV reads the billing row and its visits back
 * over the same connection and appends one row per visit. The rows go to a temporary file from
 * TPendingFiles, which is committed before the database transaction. A prescription that yields no
 * rows throws and so ends the whole run. The re-export takes the same path without the stage
 * update, so the billing rows must already exist.
 */
#include "billing/dmrz.h"

#include "billing/billingrun.h"
#include "core/data/sqlhelpers.h"
#include "platform/codec.h"
#include "platform/pendingfiles.h"
#include "platform/transaction.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One field, quoted, with its quotes doubled. The file has one row a line: a line break, tab or
// other control character pasted into a name or street becomes a blank.
QString csvFeld(const QString& Text)
{
    // The quotes around the field let a semicolon stay inside it without starting a new column.
    // The text 5" Rohr becomes "5"" Rohr", and an empty text becomes "".
    QString t = BlankControlChars(Text);
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString datum(const QVariant& Value)
{
    // A missing date gives an empty field instead of the text of the null date.
    const TDateTime d = VariantToDateTime(Value);
    return IsNullDate(d) ? QString() : FormatDateTime(QStringLiteral("dd.mm.yyyy"), d);
}

// "AA" for the first row of a prescription, "AB" for the second, up to "ZZ".
QString MakeBNSuffix(int n)
{
    // n counts from 1. Row 1 gives AA, row 27 gives 26/26 = 1 and 26%26 = 0, so BA, and row 676
    // gives ZZ. A larger n would run past the letter Z, which is why GetContentCSV refuses more
    // than 676 visits.
    return QString(QChar(u'A' + (n - 1) / 26)) + QChar(u'A' + (n - 1) % 26);
}

} // namespace

QString DmrzDateiName(const QString& IK, TDateTime AbrechnungsDateTime)
{
    // In this format mm is the month and nn the minutes, so 5 March 2024, 14:07:09 gives
    // 240305140709. The name depends on nothing but the IK and the billing time, so a re-export of
    // the same run gets the same file name.
    return QStringLiteral("DMRZ-IK%1-%2.csv")
        .arg(IK, FormatDateTime(QStringLiteral("yymmddhhnnss"), AbrechnungsDateTime));
}

bool GetContentCSV(TConnection& Connection, QStringList& Zeilen, TDateTime AR_Datum, const QString& Rezept_ID,
                   int StID, const QString& Vers_ID, QString& AError)
{
    // The billing row is looked up by its exact AR_Datum and must be in stage TA or EA. The card,
    // insurer, doctor and IK tables are joined with LEFT JOIN, so a missing one leaves empty
    // values for the checks below instead of hiding the prescription.
    const TSqlRows fall = Connection.Select(
        QStringLiteral(
            "SELECT a.BN, a.AR_Datum, a.AR_Bis, r.Ausstellungsdatum, r.GueltigAb, r.GKZ, kv.Vorname, "
            "kv.Familienname, kv.Strasse, kv.PLZ, kv.Ortsname, kv.Geburtsdatum, kv.VersichertenNr, "
            "kv.Versichertenstatus, kk.KassenNrAR, md.VertragsArztNr, r.RehaPosNr, r.BSNR, i.IK_Nummer "
            "FROM tab_rezepte_ar a INNER JOIN tab_rezepte r ON r.Rezept_ID=a.Rezept_ID AND "
            "r.StandortID=a.Standort_ID "
            "LEFT JOIN tab_kundendaten_kvk kv ON kv.KVK_ID=r.KVK_ID AND kv.StandortID=r.StandortID "
            "LEFT JOIN tab_krankenkassen_daten kk ON kk.KassenNr=kv.KK_Nummer "
            "LEFT JOIN tab_aerzte md ON md.Arzt_ID=r.Arzt_ID "
            "LEFT JOIN tab_iknummern i ON i.IK_lfd=r.IK_lfd AND i.Standort_ID=r.StandortID "
            "AND i.RezeptArtID=r.RezeptArtID "
            "WHERE a.Rezept_ID=%1 AND a.Standort_ID=%2 AND a.AR_Datum=%3 AND a.Stufe IN (\"TA\",\"EA\") "
            "LIMIT 1")
            .arg(sqlfString(Rezept_ID, true))
            .arg(StID)
            .arg(sqlfDateTime(true, AR_Datum)));
    if (fall.Rows.isEmpty()) {
        AError = QStringLiteral("Verordnung nicht gefunden!");
        return false;
    }
    // f refers into fall and is read until the last row is built. The indexes follow the column
    // order of the SELECT above, so a column inserted there shifts every later index.
    const QVariantList& f = fall.Rows.first();
    const QString bn = f.value(0).toString();
    // The birth date is stored as eight digits without separators: 05031962 is 5 March 1962 and is
    // written as 05.03.1962. An empty or impossible date stops the export of the run.
    const QDate geburt = QDate::fromString(f.value(11).toString().trimmed(), QStringLiteral("ddMMyyyy"));
    if (!geburt.isValid()) {
        AError = QStringLiteral("ungültiges Geburtsdatum");
        return false;
    }
    const QString kasse = AbrechnungsIK(f.value(14).toString());
    if (kasse.size() != 9) {
        AError = QStringLiteral("ungültige Kassennummer");
        return false;
    }
    // Takes the first four characters, fills them up with zeros on the right and adds one more
    // zero, so the result has five characters: 1 becomes 10000, 30001 becomes 30000, and an empty
    // status becomes 00000.
    const QString status =
        f.value(13).toString().left(4).leftJustified(4, QLatin1Char('0')) + QLatin1Char('0');

    // The window is read for this row's AR_Bis, so visits that belong to another billing period of
    // the same prescription stay out.
    const TAbrechnungsFenster fenster =
        LeseAbrechnungsFenster(Connection, Rezept_ID, StID, VariantToDateTime(f.value(2)));
    // DMRZ bills the Rehasport and Funktionstraining unit itself; other services of a visit are
    // counted by the stage update but not sent.
    const TSqlRows besuche = Connection.Select(
        QStringLiteral(
            "SELECT bv.Datum, hm.WertInCent, hm.Bezeichnung FROM tab_besuchsverlauf bv "
            "INNER JOIN tab_rezepte r ON r.Rezept_ID=bv.RKV_ID AND r.StandortID=bv.StandortID "
            "LEFT JOIN tab_hmk_rehakatalog hm ON hm.RehaKatNr=r.RehaKatNr AND hm.RehaPosNr=r.RehaPosNr "
            "AND hm.GueltigAb=(SELECT MAX(h2.GueltigAb) FROM tab_hmk_rehakatalog h2 "
            "WHERE h2.RehaKatNr=r.RehaKatNr AND h2.RehaPosNr=r.RehaPosNr AND h2.GueltigAb<=DATE(bv.Datum)) "
            "WHERE bv.RKV_ID=%1 AND bv.StandortID=%2 AND (bv.Leistung&2)<>0 AND %3 ORDER BY bv.Datum")
            .arg(sqlfString(Rezept_ID, true))
            .arg(StID)
            .arg(AbrechnungsFensterSQL(fenster, QStringLiteral("bv"))));
    // All checks come before the first append, so a false result leaves Zeilen as it was.
    if (besuche.Rows.isEmpty()) {
        AError = QStringLiteral("keine Besuche gefunden");
        return false;
    }
    if (besuche.Rows.size() > 676) {
        AError = QStringLiteral("Zu viele Verordnungen im Abrechnungslauf");
        return false;
    }
    const QString pos = f.value(16).toString();
    int n = 0;
    for (const QVariantList& b : besuche.Rows) {
        // The visits are sorted by date, so the number and the suffix made from it follow the
        // order of the visits.
        ++n;
        const QString tag = datum(b.value(0));
        // The list starts with 68 empty strings. A column not set below is still written as an
        // empty quoted field, which keeps every later column at its fixed position.
        QStringList row(68);
        row[0] = bn;
        row[1] = datum(f.value(1));
        row[3] = datum(f.value(3));
        row[4] = datum(f.value(4));
        row[6] = f.value(5).toString();
        row[7] = Vers_ID;
        row[8] = f.value(6).toString();
        row[9] = f.value(7).toString();
        row[10] = f.value(8).toString();
        row[11] = f.value(9).toString();
        row[12] = f.value(10).toString();
        row[13] = geburt.toString(QStringLiteral("dd.MM.yyyy"));
        row[14] = f.value(12).toString();
        row[15] = status;
        row[16] = kasse;
        row[17] = f.value(15).toString();
        row[23] = bn + MakeBNSuffix(n);
        row[24] = tag;
        row[25] = tag;
        row[26] = tag;
        row[27] = QStringLiteral("00");
        row[29] = CentToText(100);
        // The price comes from the catalogue entry valid on the day of the visit. A visit without
        // such an entry has NULL here, which toLongLong turns into 0.
        row[30] = CentToText(b.value(1).toLongLong());
        row[31] = CentToText(0);
        row[32] = QStringLiteral("1");
        row[33] = CentToText(0);
        row[34] = CentToText(0);
        row[35] = pos;
        row[36] = pos;
        row[38] = QStringLiteral("40");
        row[39] = b.value(2).toString();
        row[40] = f.value(17).toString();
        row[48] = f.value(18).toString();
        row[53] = CentToText(0);
        row[67] = QStringLiteral("0");
        QStringList quotedRow;
        quotedRow.reserve(68);
        for (const QString& field : row)
            quotedRow << csvFeld(field);
        Zeilen << quotedRow.join(QLatin1Char(';'));
    }
    return true;
}

QString GetDMRZHinweis(bool Erneut, const QString& FileName)
{
    return QStringLiteral("Die Abrechnungsdaten wurden ") + (Erneut ? QStringLiteral("erneut ") : QString()) +
           QStringLiteral("zur Übertragung an das DMRZ bereitgestellt:\r\n\r\n \"") + FileName +
           QStringLiteral(
               "\"\r\n\r\nNach erfolgreicher Übertragung der CSV-Datei an das DMRZ werden dort "
               "Rechnungen erstellt, die als PDF-Dokument heruntergeladen und ausgedruckt werden "
               "können.\r\n\r\nDie Rechnungsnummern werden bei der Rechnungserstellung durch das DMRZ "
               "vergebenen und können den Rechnungen entnommen und nach QUORVEL übertragen werden.\r\n");
}

void ExportDMRZ(TAbrechnungslauf& Lauf, bool Erneut)
{
    TConnection& conn = Lauf.Connection();
    QString folder = Lauf.ExportFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    // The IK becomes part of the file name, so a separator or dot in it could lead to another
    // path. The check stands before the try block because no document number has been taken yet
    // that would have to be released.
    for (const QChar c : Lauf.IK)
        if (!c.isLetterOrNumber())
            throw Exception(QStringLiteral("Ungültiges IK \"%1\"").arg(Lauf.IK));
    const QString name = DmrzDateiName(Lauf.IK, Lauf.AbrechnungsDateTime);
    const QString fileName = QDir::cleanPath(folder + name);
    Lauf.CaptionHint(name);

    try {
        // Everything of the run is one transaction and the file appears only after its commit:
        // a stop, an error or a lost session leaves every prescription provided and no file.
        if (Erneut)
            Lauf.SetBN_Base(0);
        else
            Lauf.InitBelegnummer();
        // The order of these declarations matters. When something throws, out is closed first,
        // then files is destroyed and then transaction, all before the catch block runs.
        TTransaction transaction(conn);
        TPendingFiles files;
        QString error;
        const QString temp = files.Add(fileName, error);
        if (temp.isEmpty())
            throw Exception(
                QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2").arg(fileName, error));
        QFile out(temp);
        // Opened without the Text flag, since the rows bring their own CR LF and Windows would
        // otherwise expand the LF again.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2")
                                .arg(fileName, out.errorString()));
        QStringList zeilen;
        while (Lauf.LoopState() < Lauf.RezeptIdListe.size()) {
            const TAbrechnungslauf::TEintrag e = Lauf.NextRunEntry();
            // The re-export reads the stored rows of the run and bills nothing.
            if (!Erneut)
                Lauf.UpdateAbrechnungsStufe(e.StID, e.Rezept_ID, Lauf.Belegnummer(Lauf.LoopState()),
                                            QString());
            // GetContentCSV appends, so without this the rows of earlier prescriptions would be
            // written again.
            zeilen.clear();
            if (!GetContentCSV(conn, zeilen, Lauf.AbrechnungsDateTime, e.Rezept_ID, e.StID, e.Vers_ID, error))
                throw Exception(error);
            const QByteArray bytes = ToWin1252(zeilen.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            // The flush brings a full disk to light here, at the prescription being written; close
            // would not report it.
            if (out.write(bytes) != bytes.size() || !out.flush())
                throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                    .arg(fileName, out.errorString()));
            Lauf.StepProgress();
        }
        // The file must be closed before it is committed, because Windows does not rename a file
        // that is held open this way.
        out.close();
        // A file that cannot be put in place throws while the transaction is still uncommitted, so
        // no stage update is kept without its file.
        if (!files.Commit(error))
            throw Exception(
                QStringLiteral("Die Datei \"%1\" kann nicht abgelegt werden: %2").arg(fileName, error));
        transaction.Commit();
        files.Finish();
        Lauf.ReleaseBelegnummer();
    } catch (const Exception& e) {
        Lauf.ReleaseBelegnummer();
        Lauf.Fehlerhinweis(e);
        throw;
    }
    Lauf.Progress(100);
    Lauf.Hinweis(GetDMRZHinweis(Erneut, QDir::toNativeSeparators(fileName)));
    if (Lauf.OnJingle)
        Lauf.OnJingle();
}

void RegisterDmrzMethoden()
{
    // Both methods share one function; the lambdas only fix the Erneut flag.
    RegisterAbrechnungsMethode(AbrMethodeDMRZ, [](TAbrechnungslauf& L) { ExportDMRZ(L, false); });
    RegisterAbrechnungsMethode(AbrMethodeDMRZErneut, [](TAbrechnungslauf& L) { ExportDMRZ(L, true); });
}
