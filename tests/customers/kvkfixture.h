/*
 * Lets a test play a card through the simulated terminal and look at what the database holds
 * afterwards. Kvk builds the card as text, Insert puts it where the reader from the main window
 * looks, and CardRows returns the stored rows as strings that compare easily. AddCardRow writes
 * earlier rows straight to the table, past the reader.
 */
#pragma once

// The customer record with its insurance-card terminal served by the simulated CT-API library
// (terminal 2) and two insurers on file.

#include "components/cardreader/ostradevcardreader.h"
#include "devices/simterminal.h"
#include "recordfixture.h"
#include "support/scripteddialogs.h"

#include <QMap>

inline QString fieldText(const TDataSet& ds, const char* name)
{
    return ds.FieldByName(QString::fromLatin1(name)).AsString();
}

class KVKTest : public RecordTest
{
protected:
    // Used for both the reader and the simulation; with two different numbers the reader would
    // look at a terminal that has no card.
    static constexpr unsigned short KvkTerminal = 2;

    void SetUp() override
    {
        RecordTest::SetUp();
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) VALUES "
                                      "('1234567', 'Beispielkasse Sachsen'), ('7654321', 'Andere BKK')"));
        // Loaded after the insert above, so that the two new insurers are among those read.
        ASSERT_TRUE(lookup->Load_Kassen());
        TOstraDevCardReader& r = reader();
        // Library, terminal and port are set before Reset, which has to work with them. A failed
        // assertion here keeps the test body from running.
        r.SetCTDll(SimTerminal::Library());
        r.SetCTTerminal(KvkTerminal);
        r.SetCTPort(1);
        ASSERT_TRUE(r.Reset());
    }

    TOstraDevCardReader& reader() const { return *window->OstraDevCTAPIReader_KVK; }

    // A KVK with Jörg Müßig's data; values given replace those of the same name.
    static QByteArray Kvk(const QMap<QString, QString>& changes = {})
    {
        // QMap sorts by key, so the lines of the image follow the field names alphabetically, not
        // the order written here.
        QMap<QString, QString> fields = {
            {QStringLiteral("KrankenkassenName"), QStringLiteral("Beispielkasse Sachsen")},
            {QStringLiteral("KrankenkassenNummer"), QStringLiteral("1234567")},
            {QStringLiteral("VersichertenNummer"), QStringLiteral("123456789")},
            {QStringLiteral("Status"), QStringLiteral("1000")},
            {QStringLiteral("Statusergaenzung"), QStringLiteral("1")},
            {QStringLiteral("Vorname"), QStringLiteral("Jörg")},
            {QStringLiteral("Nachname"), QStringLiteral("Müßig")},
            {QStringLiteral("Geburtsdatum"), QStringLiteral("12031955")},
            {QStringLiteral("Strasse"), QStringLiteral("Hauptstraße 1")},
            {QStringLiteral("Wohnsitz_Land"), QStringLiteral("D")},
            {QStringLiteral("Postleitzahl"), QStringLiteral("01067")},
            {QStringLiteral("Ort"), QStringLiteral("Dresden")},
            {QStringLiteral("Gueltig_bis"), QStringLiteral("1239")},
            {QStringLiteral("VertragskassenNummer"), QStringLiteral("00038")}};
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            fields[it.key()] = it.value();
        QByteArray image = "type = kvk\n";
        // An empty value leaves its line out: Kvk with Ort set to an empty text gives a card that
        // has no Ort at all. A filled one becomes a line such as "Ort = Dresden".
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            if (!it.value().isEmpty())
                image += (it.key() + QStringLiteral(" = ") + it.value() + QLatin1Char('\n')).toUtf8();
        return image;
    }

    // Puts a card image into the insurance-card terminal.
    void Insert(const QByteArray& image, const QString& name = QStringLiteral("card.card"))
    {
        // The card of an earlier call is pulled first, so a test can insert one card after
        // another.
        sim.Pull(KvkTerminal);
        sim.Insert(KvkTerminal, sim.Image(name, image));
    }

    // The customer's card rows, oldest id first:
    // "KK_Nummer|VersichertenNr|Familienname|Gueltigkeit|istArchiv".
    static QStringList CardRows(const QString& Kunden_ID)
    {
        TADOQuery q(&Conn());
        // CONCAT_WS skips NULL together with its separator. IFNULL therefore keeps the place of a
        // missing Gueltigkeit as "-", and the parts after it don't move up.
        q.SQL.Add(QStringLiteral(
                      "SELECT CONCAT_WS('|', KK_Nummer, VersichertenNr, Familienname, IFNULL(Gueltigkeit, "
                      "'-'), istArchiv) FROM tab_kundendaten_kvk WHERE PatientenNr = '%1' ORDER BY KVK_ID")
                      .arg(Kunden_ID));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.Fields(0).AsString();
        return rows;
    }

    // Person, insured number and expiry are fixed. A row with KK_Nummer 1234567 and istArchiv 0
    // comes back from CardRows as "1234567|A123456789|Mann|1239|0".
    static void AddCardRow(const QString& KVK_ID, const QString& Kunden_ID, const QString& KK_Nummer,
                           int istArchiv, const QString& Bearb_Datum = QStringLiteral("2024-01-01 10:00:00"))
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
                           "VersichertenNr, Familienname, Vorname, Geburtsdatum, Statusergaenzung, "
                           "Gueltigkeit, VKNR, istArchiv, Bearb_Datum) VALUES ('%1', 1, '%2', '%3', "
                           "'A123456789', 'Mann', 'Max', '01021970', '1', '1239', '55555', %4, '%5')")
                .arg(KVK_ID, Kunden_ID, KK_Nummer)
                .arg(istArchiv)
                .arg(Bearb_Datum));
    }

    static QString Locks() { return value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")); }

    SimTerminal sim;
};
