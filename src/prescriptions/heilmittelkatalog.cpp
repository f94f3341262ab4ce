/*
 * Builds the SQL for searching the catalogue of services, its billing categories and their prices,
 * and checks and writes the data behind them. Functions that take a TConnection run statements on
 * it, while the ones that only return SQL leave running it to the caller. The template table
 * stores four-digit numbers and a bit mask of provider groups; putting a group's digit from 1 to 9
 * in front gives the five-digit number used in the price lists. The check functions return a
 * message, or an empty string if all is well. The writing functions do not call them, so a caller
 * has to check first.
 */
#include "prescriptions/heilmittelkatalog.h"

#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/dataset.h"
#include "platform/sysutils.h"
#include "platform/transaction.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// '%text%' as a LIKE pattern in single quotes.
QString likeContains(const QString& text)
{
    // An empty text would give '%%', which matches any value that is not NULL. The callers
    // therefore leave the condition out when there is nothing to search for.
    return sqlfSingleQuoted(QLatin1Char('%') + text + QLatin1Char('%'), true);
}

// The text needs exactly this length and ASCII digits only. An empty text fails even for length 0,
// because the pattern wants at least one digit.
bool isDigits(const QString& text, int length)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return text.size() == length && digits.match(text).hasMatch();
}

} // namespace

// The position in the list is the group number, with 0 for all groups, so entries must not be
// reordered. HMKGruppeCheckBoxCaption also relies on the four characters of number, dot and blanks
// in front of most names.
const QStringList& HMKGruppenFilter()
{
    static const QStringList entries{
        QStringLiteral("--- Leistungen aller Leistungserbringer anzeigen ---"),
        QStringLiteral("1.  Masseur, Masseur und med. Bademeister"),
        QStringLiteral("2.  Krankengymnast/Physiotherapeut"),
        QStringLiteral(
            "3.  Logopäde/Sprachtherapeut/Atem-, Sprechund Stimmlehrer (Schule Schlaffhorst-Andersen)"),
        QStringLiteral(
            "4.  Sonst. Sprachtherapeut(Verwendung soweit abweichende landesrechtl.Vergütungsregelungen "
            "bestehen)"),
        QStringLiteral("5.  Ergotherapeut"),
        QStringLiteral("6.  Krankenhaus"),
        QStringLiteral("7.  Podologe"),
        QStringLiteral("8.  Leistungserbringer von ambulanten Vorsorgeleistungen in anerkannten Kurorten"),
        QStringLiteral("9. Sonstige")};
    return entries;
}

QString HMKGruppeCheckBoxCaption(int k)
{
    // Group 9 has only one blank after the dot, so cutting four characters would leave "onstige";
    // it needs a text of its own. Group 3 is worded differently here than in the filter. A number
    // outside the list gives an empty caption.
    switch (k) {
    case 3:
        return QStringLiteral(
            "Logopäde/Sprachtherapeut/Atem-, Sprech und Stimmlehrer (Schule Schlaffhorst-Andersen)");
    case 9:
        return QStringLiteral("Sonstiges");
    default:
        // The filter entry without its number.
        return HMKGruppenFilter().value(k).mid(4);
    }
}

// Packs the chosen groups into the number stored as Leistungserbringer. Gruppen[0] stands for
// group 1, but group k sets bit k, so bit 0 stays free: groups 2 and 5 give 4 + 32 = 36. The
// queries read it back with (Leistungserbringer>>k)&1. A result of 0 means no group and is refused
// by HMKLeistungFehler.
int HMKLeistungserbringerMaske(const bool (&Gruppen)[HMKGruppenAnzahl])
{
    int mask = 0;
    for (int k = 1; k <= HMKGruppenAnzahl; ++k)
        if (Gruppen[k - 1])
            mask += 1 << k;
    return mask;
}

// Lists the services once for each group they belong to, with the five-digit number. A service
// stored as 1234 for groups 2 and 5 appears as 21234 and as 51234.
QString HMK_LeistungenSuchSQL(int Gruppe, const QString& Suchbegriff)
{
    QStringList sql{QStringLiteral("SELECT * FROM (SELECT")};
    // The block starts without SELECT, because the text before it, either the opening line or
    // "UNION SELECT", already ends with that word.
    const auto block = [&sql](int k) {
        const QString digit = QString::number(k);
        sql << QStringLiteral("HML_ID,Leistungserbringer,Leistungsbezeichnung,")
            << QStringLiteral("CONCAT('") + digit + QStringLiteral("',Positionsnummer) AS Positionsnummer")
            << QStringLiteral("FROM tab_hmk_vorlage WHERE (Leistungserbringer>>") + digit +
                   QStringLiteral(")&1");
    };
    // A Gruppe outside 1 to HMKGruppenAnzahl, such as the filter's entry 0, means all groups.
    if (Gruppe >= 1 && Gruppe <= HMKGruppenAnzahl) {
        block(Gruppe);
    } else {
        for (int k = 1; k <= HMKGruppenAnzahl; ++k) {
            if (k > 1)
                sql << QStringLiteral("UNION SELECT");
            block(k);
        }
    }
    // The search is applied outside the derived table, so it sees the number with the group's
    // digit: "212" finds 21234, which the stored 1234 would not match.
    sql << QStringLiteral(") HMK");
    if (!Suchbegriff.isEmpty())
        sql << QStringLiteral("WHERE 1=1") << QStringLiteral("AND")
            << QStringLiteral("Positionsnummer LIKE ") + likeContains(Suchbegriff) << QStringLiteral("OR")
            << QStringLiteral("Leistungsbezeichnung LIKE ") + likeContains(Suchbegriff);
    return SqlLinesText(sql);
}

// Only the pair CR LF becomes a blank; a single CR or LF stays in the text.
QString HMKEinzeilig(const QString& Text)
{
    return QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

// Checks a service before it is saved and returns the first problem found, or an empty string. The
// format comes first, so the database is asked only about a four-digit number.
QString HMKLeistungFehler(TConnection& Connection, const THMKLeistung& Leistung)
{
    const QString nummer = Leistung.Positionsnummer;
    // The price lists add the group's digit in front: only four digits give a five-digit number.
    if (!isDigits(nummer, 4))
        return QStringLiteral("Die Positionsnummer muss vierstellig sein!");
    QStringList sql{QStringLiteral("SELECT HML_ID,Positionsnummer"), QStringLiteral("FROM tab_hmk_vorlage"),
                    QStringLiteral("WHERE 1=1"), QStringLiteral("AND"),
                    QStringLiteral("Positionsnummer =") + sqlfSingleQuoted(nummer, true)};
    // A service already stored must not collide with its own row. A new one has no HML_ID yet and
    // is compared with all rows.
    if (!Leistung.HML_ID.isEmpty())
        sql << QStringLiteral("AND") << QStringLiteral("HML_ID <>") + sqlfSingleQuoted(Leistung.HML_ID, true);
    if (!Connection.Select(SqlLinesText(sql)).Rows.empty())
        return QStringLiteral("Die Positionsnummer ") + nummer + QStringLiteral(" ") +
               QStringLiteral("ist schon vorhanden!");
    if (Leistung.Leistungserbringer == 0)
        return QStringLiteral("Leistungserbringer muss zugeordnet werden!");
    return QString();
}

// --- billing categories ---

QString HMK_KategorienSuchSQL(const QString& Suchbegriff, bool ShowArchived)
{
    // A text of blanks only counts as no search.
    const QString text = Suchbegriff.trimmed();
    QStringList sql{QStringLiteral("SELECT *"), QStringLiteral("FROM tab_hmk_abrechnungskategorie"),
                    QStringLiteral("WHERE 1")};
    if (!text.isEmpty())
        sql << QStringLiteral("AND Bezeichnung LIKE ") + likeContains(text);
    if (!ShowArchived)
        sql << QStringLiteral("AND istArchiv = 0");
    return SqlLinesText(sql);
}

QString HMK_KategorieKassenSQL(const QString& AK_ID)
{
    // The LEFT JOIN keeps an assigned KassenNr that has no entry in tab_krankenkassen_daten; its
    // KK_Name is then NULL.
    return SqlLinesText(
        {QStringLiteral("SELECT"), QStringLiteral(" k.KassenNr"), QStringLiteral(",d.KK_Name"),
         QStringLiteral("FROM tab_hmk_krankenkasse_kategorie k"),
         QStringLiteral("LEFT JOIN tab_krankenkassen_daten d using(KassenNr)"), QStringLiteral("WHERE 1"),
         QStringLiteral("AND AK_ID = ") + sqlfSingleQuoted(AK_ID, true),
         QStringLiteral("ORDER BY k.KassenNr")});
}

// Checks a new category in two stages. Missing or invalid entries are collected and reported
// together; only when these are complete is the predecessor examined. An empty result means the
// category may be created.
QString HMKKategorieFehler(TConnection& Connection, const THMKKategorie& Kategorie)
{
    QStringList items;
    if (Kategorie.Bezeichnung.trimmed().isEmpty())
        items << QStringLiteral("Bezeichnung");
    // An empty value is listed as missing, one of fewer than 5 characters as invalid.
    if (Kategorie.TK.isEmpty())
        items << QStringLiteral("Tarifkennzeichen");
    else if (Kategorie.TK.size() < 5)
        items << QStringLiteral("Tarifkennzeichen ist ungültig!");
    if (IsNullDate(Kategorie.GueltigAb))
        items << QStringLiteral("Gültig ab");
    if (!items.isEmpty())
        return QStringLiteral("Ergänzen bzw. berichtigen Sie folgende Angaben:\n\n") +
               items.join(QLatin1Char('\n'));
    if (!Kategorie.HasParent)
        return QString();
    QString entry;
    if (Kategorie.Parent_AK_ID.isEmpty()) {
        entry = QStringLiteral("Wählen Sie einen Vorgängerkatalog aus!");
    } else {
        const QVariant ab = Connection.SelectValue(
            SqlLinesText({QStringLiteral("SELECT GueltigAb FROM tab_hmk_abrechnungskategorie"),
                          QStringLiteral("WHERE 1=1"), QStringLiteral("AND"),
                          QStringLiteral("AK_ID =") + sqlfSingleQuoted(Kategorie.Parent_AK_ID, true)}));
        // A predecessor that is not found, or has no start date, is treated as not chosen.
        // Otherwise the new start must fall on a later day: floor() drops the time, so with a
        // predecessor from 1 July a start on 1 July at 14:00 is refused and 2 July is accepted.
        if (!ab.isValid() || ab.isNull())
            entry = QStringLiteral("Wählen Sie einen Vorgängerkatalog aus!");
        else if (FromQDate(ab.toDate()) >= std::floor(Kategorie.GueltigAb))
            entry = QStringLiteral("Startdatum (Gültig ab) des neuen Kataloges\n\r") +
                    QStringLiteral("liegt vor dem Startdatum des bisherigen Kataloges!");
    }
    return entry.isEmpty() ? QString() : QStringLiteral("Katalog kann nicht erzeugt werden!\n\n") + entry;
}

void InsertHMKKategorie(TConnection& Connection, const QString& AK_ID, const THMKKategorie& Kategorie)
{
    // Parent_AK_ID and HasParent are written from this one condition, so the row holds either an
    // id with 1 or NULL with 0, even if the caller set HasParent without an id.
    const bool parent = Kategorie.HasParent && !Kategorie.Parent_AK_ID.isEmpty();
    // istArchiv is written as 0, so the new category appears in the search without the archived
    // ones.
    Connection.ExecSQL(SqlLinesText(
        {QStringLiteral("INSERT INTO tab_hmk_abrechnungskategorie"),
         QStringLiteral("(AK_ID,Bezeichnung,GueltigAb,TK,istArchiv,Parent_AK_ID,HasParent)"),
         QStringLiteral("VALUES (") + sqlfSingleQuoted(AK_ID, true) + QLatin1Char(',') +
             sqlfSingleQuoted(Kategorie.Bezeichnung, true) + QLatin1Char(',') +
             sqlfDate(true, Kategorie.GueltigAb) + QLatin1Char(',') + sqlfSingleQuoted(Kategorie.TK, true) +
             QStringLiteral(",0,") +
             (parent ? sqlfSingleQuoted(Kategorie.Parent_AK_ID, true) : QStringLiteral("NULL")) +
             QLatin1Char(',') + (parent ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char(')')}));
}

// Gives the new category the same insurers as its predecessor and returns how many were copied. It
// opens no transaction itself; a caller who wants the category and its insurers written together
// has to provide one.
int CopyHMKKassenZuordnungen(TConnection& Connection, const QString& Parent_AK_ID, const QString& AK_ID)
{
    const TSqlRows rows = Connection.Select(SqlLinesText(
        {QStringLiteral("SELECT KassenNr, AK_ID"), QStringLiteral("FROM tab_hmk_krankenkasse_kategorie"),
         QStringLiteral("WHERE 1=1"), QStringLiteral("AND"),
         QStringLiteral("AK_ID = ") + sqlfSingleQuoted(Parent_AK_ID, true)}));
    // Without rows the INSERT would end after VALUES and be invalid SQL.
    if (rows.Rows.empty())
        return 0;
    QStringList values;
    for (const QVariantList& row : rows.Rows)
        values << QLatin1Char('(') + sqlfSingleQuoted(row.value(0).toString(), true) + QLatin1Char(',') +
                      sqlfSingleQuoted(AK_ID, true) + QLatin1Char(')');
    // One statement carries all value pairs, so the copy does not need a round trip for each
    // insurer.
    Connection.ExecSQL(SqlLinesText({QStringLiteral("INSERT INTO tab_hmk_krankenkasse_kategorie"),
                                     QStringLiteral("(KassenNr,AK_ID)"),
                                     QStringLiteral("VALUES ") + values.join(QLatin1Char(','))}));
    return int(rows.Rows.size());
}

void WriteHMKKassenZuordnungen(TConnection& Connection, const QString& AK_ID, const QSet<QString>& Neu,
                               const QSet<QString>& Entfernt)
{
    // With no changes, not even a transaction is started.
    if (Neu.isEmpty() && Entfernt.isEmpty())
        return;
    const QString ak = sqlfSingleQuoted(AK_ID, true);
    // Removals and additions take effect together at Commit(). The removals run first, so a number
    // contained in both sets ends up assigned.
    TTransaction transaction(Connection);
    for (const QString& nr : Entfernt)
        Connection.ExecSQL(QStringLiteral("DELETE FROM tab_hmk_krankenkasse_kategorie WHERE AK_ID = ") + ak +
                           QStringLiteral(" AND KassenNr = ") + sqlfSingleQuoted(nr, true));
    for (const QString& nr : Neu)
        Connection.ExecSQL(
            QStringLiteral("INSERT INTO tab_hmk_krankenkasse_kategorie (KassenNr,AK_ID) VALUES (") +
            sqlfSingleQuoted(nr, true) + QLatin1Char(',') + ak + QLatin1Char(')'));
    transaction.Commit();
}

// Shortens a text from the end until it fits together with the dots. If Fits accepts 8 characters,
// "Krankengymnastik" becomes "Krank...". If not even the dots fit, they are returned all the same,
// so the result is not guaranteed to fit.
QString HMKKuerzen(const QString& Text, const std::function<bool(const QString&)>& Fits)
{
    if (Fits(Text))
        return Text;
    const QString dots = QStringLiteral("...");
    QString shown = Text;
    while (!shown.isEmpty() && !Fits(shown + dots))
        shown.chop(1);
    return shown + dots;
}

// --- prices ---

QString HMK_KategorieKatalogSQL(const QString& AK_ID, int Gruppe, const QString& Suchbegriff,
                                const QString& Buchstabe)
{
    // The result joins two sources: template services without a price in this category, shown with
    // zero prices, and the rows already priced. A Gruppe outside the valid range takes the
    // template rows of all groups.
    const bool eineGruppe = Gruppe >= 1 && Gruppe <= HMKGruppenAnzahl;
    QStringList sql{QStringLiteral("SELECT * FROM (")};
    // Group 2 with the stored number "0106" gives 20000 + 106 = 20106, so leading zeros keep their
    // place. The columns must stay in the order of the second SELECT below, because UNION matches
    // them by position.
    const auto block = [&](int k) {
        // The stored number is text; as a number the five digits compare with the priced rows.
        sql << QStringLiteral("SELECT")
            << sqlfString(AK_ID, true) + QStringLiteral(" AS Abrechnungskategorie_ID,")
            << QString::number(k * 10000) +
                   QStringLiteral("+CAST(Positionsnummer AS SIGNED) AS Positionsnummer,")
            << QStringLiteral(".0 AS Einzelpreis,") << QStringLiteral(".0 AS Einzelzuzahlung,")
            << QStringLiteral("Leistungsbezeichnung AS Bezeichnung_bei_KK")
            << QStringLiteral("FROM tab_hmk_vorlage WHERE")
            << QStringLiteral("(Leistungserbringer>>") + QString::number(k) + QStringLiteral(")&1");
    };
    if (eineGruppe) {
        block(Gruppe);
    } else {
        for (int k = 1; k <= HMKGruppenAnzahl; ++k) {
            if (k > 1)
                sql << QStringLiteral("UNION");
            block(k);
        }
    }
    sql << QStringLiteral(") AS Vorgabe");

    // f1 filters the template rows and f2 the priced rows. A search text takes precedence over the
    // initial letter.
    QStringList f1;
    QStringList f2;
    if (!Suchbegriff.isEmpty()) {
        const QString like = QStringLiteral("LIKE ") + likeContains(Suchbegriff);
        // The outer brackets hold the OR together. Without them a match in the name would bypass
        // the conditions before it, including the exclusion of numbers already priced.
        f1 << QStringLiteral("AND ((Positionsnummer ") + like + QLatin1Char(')')
           << QStringLiteral("OR (Bezeichnung_bei_KK ") + like + QStringLiteral("))");
        f2 = f1;
    } else if (!Buchstabe.isEmpty()) {
        const QString clause = QStringLiteral("AND (Bezeichnung_bei_KK LIKE ") +
                               sqlfSingleQuoted(Buchstabe + QLatin1Char('%'), true) + QLatin1Char(')');
        f1 << clause;
        // The template rows were limited to the group in block(). Priced rows carry the group only
        // as the first digit of their number, so group 2 becomes LIKE '2%'.
        if (eineGruppe)
            f2 << QStringLiteral("AND (Positionsnummer LIKE ") +
                      sqlfSingleQuoted(QString::number(Gruppe) + QLatin1Char('%'), true) + QLatin1Char(')');
        f2 << clause;
    }
    const QString ak = sqlfSingleQuoted(AK_ID, true);
    // NOT IN drops the template row of a number that already has a price here, so the priced row
    // replaces it. The final ORDER BY sorts the whole union.
    sql << QStringLiteral("WHERE Positionsnummer NOT IN")
        << QStringLiteral("(SELECT Positionsnummer FROM tab_hmk_abrechnungskatalog")
        << QStringLiteral("WHERE Abrechnungskategorie_ID = ") + ak + QLatin1Char(')') << f1
        << QStringLiteral("UNION")
        << QStringLiteral("SELECT Abrechnungskategorie_ID, Positionsnummer, Einzelpreis,")
        << QStringLiteral("Einzelzuzahlung,") << QStringLiteral("Bezeichnung_bei_KK")
        << QStringLiteral("FROM tab_hmk_abrechnungskatalog")
        << QStringLiteral("WHERE Abrechnungskategorie_ID =  ") + ak << f2
        << QStringLiteral("ORDER BY Positionsnummer");
    return SqlLinesText(sql);
}

// Positionsnummer is the five-digit number including the group's digit. If the template still has
// the service, HMK_KategorieKatalogSQL afterwards lists it again with zero prices.
void DeleteHMKPreis(TConnection& Connection, const QString& AK_ID, int Positionsnummer)
{
    Connection.ExecSQL(
        QStringLiteral("DELETE FROM tab_hmk_abrechnungskatalog WHERE Abrechnungskategorie_ID = ") +
        sqlfSingleQuoted(AK_ID, true) + QStringLiteral(" AND Positionsnummer = ") +
        QString::number(Positionsnummer));
}

// --- position numbers of a prescription ---

THMPosPruefung HMPosPruefung(const QString& Text)
{
    // Both an empty text and a plain "0" mean that the position is to be cleared.
    if (Text.isEmpty() || Text == QLatin1String("0"))
        return hpLeeren;
    // A text that is no number is no position of any catalogue: the catalogue refuses it, where
    // taking it over would fail on the number column.
    if (Text.size() == 5 || !isDigits(Text, int(Text.size())))
        return hpNachschlagen;
    // What remains is a number of some other length than five digits, such as "1234". It is taken
    // over without asking the catalogue.
    return hpUebernehmen;
}

// Tells whether the category has a price row for this number. Requiring five digits keeps toInt()
// within 0 to 99999, so the number can go into the SQL without quotes.
bool HMPosExists(TConnection& Connection, const QString& AK_ID, const QString& Text)
{
    if (!isDigits(Text, 5))
        return false;
    return Connection
               .SelectValue(
                   SqlLinesText({QStringLiteral("SELECT COUNT(*) AS PosExist"),
                                 QStringLiteral("FROM tab_hmk_abrechnungskatalog"), QStringLiteral("WHERE"),
                                 QStringLiteral("Abrechnungskategorie_ID =") + sqlfSingleQuoted(AK_ID, true),
                                 QStringLiteral("AND"),
                                 QStringLiteral("Positionsnummer =") + QString::number(Text.toInt())}))
               .toLongLong() == 1;
}

// Changes only how the price is displayed; the field's value stays as it is. A NULL price shows as
// empty and so remains distinct from a price of zero.
void ShowHMKPreis(TField& Field)
{
    Field.OnGetText = [](TField& f, QString& text, bool) {
        text = f.IsNull() ? QString() : FormatFloat(QStringLiteral(",0.00 EUR"), f.AsFloat());
    };
}

QString HeilmittelkatalogGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Heilmittelkatalog wird"));
}
