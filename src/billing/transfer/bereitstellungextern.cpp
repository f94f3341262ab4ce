/*
 * Turns card data into checked fields, finds the catalogue row of a day and writes a prescription
 * with its visits into two tables for the outside billing. A broken rule raises an exception with
 * a German message at the first fault, so a result that is returned has passed its checks. The
 * prescription row and its visit rows are tied together by the same four key values. No
 * transaction is opened here: when a later insert fails, undoing the earlier ones is up to the
 * caller.
 */
#include "billing/transfer/bereitstellungextern.h"

#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

[[noreturn]] void fail(const char* text)
{
    // The messages hold umlauts, so the bytes are read as UTF-8.
    throw Exception(QString::fromUtf8(text));
}

QString required(const QString& value, int length, const char* message, bool trim = true)
{
    // The cut comes before the trim, so blanks in front count towards the length. Without trim the
    // blanks around the text stay, but a text of blanks alone still raises the message.
    const QString cut = trim ? value.left(length).trimmed() : value.left(length);
    if (cut.trimmed().isEmpty())
        fail(message);
    return cut;
}

QString price(double value)
{
    // The number goes unquoted into the VALUES list, where a decimal comma would split it into two
    // values; the point is therefore given explicitly. 12.5 becomes 12.50.
    return FormatFloat(QStringLiteral("0.00"), value, QLatin1Char('.'), QChar());
}

void expectOneRow(qint64 affected)
{
    if (affected != 1)
        fail("Fehler bei Erstellen der Exportdaten");
}

} // namespace

TVersichertenDaten GetVersichertenDaten(const TKVKDaten& Karte)
{
    TVersichertenDaten d;
    // A seven-character number gets "10" in front: "1234567" becomes "101234567". Nine characters
    // pass unchanged. Eight become ten and an empty number becomes "10", and both fail the length
    // check.
    d.VersKasse = Karte.KK_Nummer.left(9).trimmed();
    if (d.VersKasse.size() < 9)
        d.VersKasse.prepend(QStringLiteral("10"));
    if (d.VersKasse.size() != 9)
        fail("Ungültige Kassennummer");
    d.VersNr = required(Karte.VersichertenNr, 12, "Ungültige Versichertennummer");
    QString status = Karte.Versichertenstatus.left(4);
    if (status.isEmpty())
        fail("Ungültiger Versichertenstatus");
    // Filled up on the right to four characters, then the first character of the supplement
    // follows: "1" with "5" becomes "10005", and without a supplement "1000".
    while (status.size() < 4)
        status += QLatin1Char('0');
    d.VersStatus = status + Karte.Statusergaenzung.trimmed().left(1);
    d.Nachname = required(Karte.Familienname, 47, "Nachname fehlt");
    d.Vorname = required(Karte.Vorname, 30, "Vorname fehlt");
    d.Strasse = required(Karte.Strasse, 30, "Strasse fehlt");
    d.PLZ = required(Karte.PLZ, 5, "Postleitzahl fehlt");
    d.Ort = required(Karte.Ortsname, 25, "Ortsname fehlt", false);
    const QString born = Karte.Geburtsdatum.trimmed().left(8);
    if (born.isEmpty())
        fail("Geburtsdatum fehlt");
    static const QRegularExpression digits(QStringLiteral("^\\d{8}$"));
    TDateTime date = NullDate;
    // The pattern runs first, so the three parts are known to be digits. "31021980" passes it, but
    // is refused by TryEncodeDate because 31 February does not exist.
    if (!digits.match(born).hasMatch() ||
        !TryEncodeDate(born.mid(4, 4).toInt(), born.mid(2, 2).toInt(), born.left(2).toInt(), date))
        fail("Geburtsdatum ungültig");
    d.GebDatum = date;
    return d;
}

QString MandantIdOf(const QString& StoredValue)
{
    // Characters after the tenth are ignored, while a blank in front makes the value invalid.
    static const QRegularExpression form(QStringLiteral("^QV\\d{8}$"));
    const QString id = StoredValue.left(10);
    return form.match(id).hasMatch() ? id : QString();
}

QString NormalizeKatalogText(const QString& Text)
{
    // A run of blanks is only remembered and written when the next character comes, so blanks in
    // front vanish. One blank is kept at the end: "  a \t b  " becomes "a b ". Running the result
    // through again changes nothing, which matters because catalogue texts pass here on reading
    // and again on writing.
    QString out;
    bool blank = false;
    for (const QChar c : Text) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    if (blank && !out.isEmpty())
        out += QLatin1Char(' ');
    return out.left(255);
}

TKatalogZeile KatalogZeileAm(TConnection& Connection, int RehaKatNr, const QString& RehaPosNr, TDateTime Tag)
{
    const TSqlRows rows = Connection.Select(
        QStringLiteral("SELECT WertInCent,Bezeichnung,TK FROM tab_hmk_rehakatalog WHERE RehaKatNr=%1 AND RehaPosNr=%2 "
                       "AND GueltigAb<=%3 ORDER BY GueltigAb DESC LIMIT 1")
            .arg(QString::number(RehaKatNr), sqlfString(RehaPosNr, true), sqlfDate(true, Tag)));
    // A null day raises the same message as a missing row, even if the select found something.
    if (rows.Rows.isEmpty() || IsNullDate(Tag))
        fail("Fehler bei Auslesen des Abrechnungskatalogs");
    const QVariantList& row = rows.Rows.first();
    TKatalogZeile z;
    // Divided by 100.0 and not by 100, as whole-number division would turn 535 cents into 5 euros.
    z.Preis = row.at(0).toLongLong() / 100.0;
    z.Bezeichnung = NormalizeKatalogText(row.at(1).toString());
    const QString tk = row.at(2).toString();
    if (tk.size() == 5)
        z.TarifKennzeichen = tk;
    return z;
}

void WriteBereitstellungExtern(TConnection& Connection, const TArsVerordnung& Verordnung,
                               const QList<TArsLeistung>& Leistungen)
{
    const TVersichertenDaten& v = Verordnung.Versicherter;
    // These four values open both inserts, so their order must match the first four columns of
    // both column lists.
    const QString key = sqlfString(Verordnung.Mandant_ID, true) + QLatin1Char(',') +
                        sqlfString(Verordnung.Rezept_ID, true) + QLatin1Char(',') +
                        QString::number(Verordnung.Standort_ID) + QLatin1Char(',') +
                        sqlfDateTime(true, Verordnung.Bereitstellung_Datum);
    const QString genehmigt = sqlfDate(true, Verordnung.GenehmigtAm);
    // Matched to the column list below by position alone: 27 entries fill 30 columns, as key holds
    // four. A new column needs its value at the same place.
    const QStringList values = {
        key,
        sqlfString(Verordnung.Abrechnung_IK, true),
        QStringLiteral("NULL"),
        QStringLiteral("NULL"),
        sqlfString(Verordnung.Abrechnung_BN, true),
        sqlfDate(true, Verordnung.VerordnetAm),
        genehmigt,
        genehmigt,
        sqlfString(QString(), true),
        sqlfString(v.Nachname, true),
        sqlfString(v.Vorname, true),
        sqlfDate(true, v.GebDatum),
        sqlfString(v.Strasse, true),
        sqlfString(v.PLZ, true),
        sqlfString(v.Ort, true),
        sqlfString(v.VersNr, true),
        sqlfString(v.VersStatus, true),
        sqlfString(v.VersKasse, true),
        sqlfString(Verordnung.ArztNr, true),
        sqlfString(Verordnung.ArztBSNR, true),
        sqlfString(QString(), true),
        sqlfString(QString(), true),
        sqlfString(QString(), true),
        sqlfString(Verordnung.TarifKennzeichen, true),
        QStringLiteral("0.0"),
        QStringLiteral("1"),
        sqlfDate(true, Verordnung.Bereitstellung_Datum),
    };
    expectOneRow(Connection.ExecSQL(
        QStringLiteral(
            "INSERT INTO tab_ars_verordnungen (Mandant_ID,Rezept_ID,Standort_ID,Bereitstellung_Datum,"
            "Abrechnung_IK,Abrechnung_Datum,Abrechnung_RN,Abrechnung_BN,VerordnetAm,GenehmigtAM,"
            "GenehmigtAZ,GenehmigtAP,Nachname,Vorname,GebDatum,Strasse,PLZ,Ort,VersNr,VersStatus,"
            "VersKasse,ArztNr,ArztBSNR,UnfallKennzeichen,VerordnungsArt,Indikation,TarifKennzeichen,"
            "RezeptGebuehr,Status,Status_Datum) VALUES (") +
        values.join(QLatin1Char(',')) + QLatin1Char(')')));
    // The numbers follow the order of the list. An empty list writes the prescription row without
    // visits, and two visits on one day stay apart by LfdNr.
    int lfdNr = 0;
    for (const TArsLeistung& l : Leistungen)
        expectOneRow(Connection.ExecSQL(
            QStringLiteral(
                "INSERT INTO tab_ars_leistungen (Mandant_ID,Rezept_ID,Standort_ID,Bereitstellung_Datum,"
                "LfdNr,Leistung_Datum,Leistung_PosNr,Bezeichnung,Menge,EinzelPreis) VALUES (") +
            key + QLatin1Char(',') + QString::number(++lfdNr) + QLatin1Char(',') + sqlfDate(true, l.Datum) +
            QLatin1Char(',') + sqlfString(l.PosNr, true) + QLatin1Char(',') +
            sqlfString(NormalizeKatalogText(l.Bezeichnung), true) + QStringLiteral(",1.00,") +
            price(l.EinzelPreis) + QLatin1Char(')')));
}
