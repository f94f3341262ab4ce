/*
 * Exports one customer as XML, first as bytes from BuildDocument and then as a file through
 * ExportToFile, and checks both against a seeded database. The fixture inserts one well-filled
 * customer before each test, and tests that need other data add a customer of their own. Two tests
 * compare whole documents; the other two answer the save dialog and then look at what is on disk.
 * ScriptedDialogs has to exist and hold its answer before ExportToFile runs, because that call
 * asks for the path while it is running.
 */
#include "customers/overview/quorvelkunde.h"
#include "overviewfixture.h"
#include "support/scripteddialogs.h"
#include "support/sourcedir.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The rows are chosen so that a wrong filter or join shows in the document: two bank accounts, two
// contact types, and prescriptions that differ in RezeptArtID and istFertig.
class CustomerExport : public OverviewTest
{
protected:
    void SetUp() override
    {
        OverviewTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (7, '01067', 'Dresden')"));
        // The fourth argument is the location and the fifth the active flag, so this customer is
        // inactive and the export by number must still find it. The ampersand in the street has to
        // be escaped in the XML attribute.
        addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Müller"), QStringLiteral("Jörg"), 1, false,
                    QStringLiteral("Strasse='Hauptstr. 1 & 2', Ort_ID=7"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kundendaten_kvk SET KVK_ID='KV00000001', "
                                      "StandortID=1, PatientenNr='KN00000001', "
                                      "KK_Nummer='101575519', VersichertenNr='A123456789', "
                                      "Versichertenstatus='1000', Statusergaenzung='1', "
                                      "Gueltigkeit='1226'"));
        // KassenNr repeats the KK_Nummer of the card row above, which is what the two rows have in
        // common; change one and the other has to follow.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_krankenkassen_daten SET KassenNr='101575519', "
                                      "KK_Name='Kasse', KassenNrAR='101575519'"));
        // The inactive account comes first; the export takes the active one.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, Kontonummer, "
                           "Kontoinhaber, aktive) "
                           "VALUES ('BK00000001', 1, 'KN00000001', 10000000, '111', 'Alt', 0), "
                           "('BK00000002', 1, 'KN00000001', 20000000, '222', 'J. \"Müller\"', 1)"));
        addContact(QStringLiteral("KT00000001"), QStringLiteral("KN00000001"), 1, QStringLiteral("0351 1"));
        addContact(QStringLiteral("KT00000002"), QStringLiteral("KN00000001"), 3, QStringLiteral("j@m.de"));
        // Each arg() call replaces the lowest marker still left, so the values go in as number,
        // RezeptArtID, istFertig. The three rows get 1/0, 2/0 and 1/1 for the last two.
        const QString rezept = QStringLiteral(
            "INSERT INTO tab_rezepte SET Rezept_ID='%1', StandortID=1, Kunden_ID='KN00000001', "
            "RezeptArtID=%2, "
            "istFertig=%3, Ausstellungsdatum='2024-01-15', GueltigAb='2024-02-01', GueltigBis='2025-07-31', "
            "Genehmigungsdatum=NULL, Anzahl=50, RehaPosNr='50201', EmpfAnzProWoche=2");
        Conn().ExecSQL(rezept.arg(QStringLiteral("RR00000001")).arg(1).arg(0));
        Conn().ExecSQL(rezept.arg(QStringLiteral("FR00000002")).arg(2).arg(0));
        Conn().ExecSQL(rezept.arg(QStringLiteral("RR00000003")).arg(1).arg(1));
        // All three visits belong to RR00000001, with a different Leistung each; the other two
        // prescriptions have none.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
            "('BV00000001', 1, 'RR00000001', '2024-03-01 10:00', 2), ('BV00000002', 1, 'RR00000001', "
            "'2024-03-08 10:00', 4), ('BV00000003', 1, 'RR00000001', '2024-03-15 10:00', 1)"));
    }
};

} // namespace

TEST_F(CustomerExport, DocumentMatchesTheReferenceFileWithTheActiveAccount)
{
    TQuorvelKunde exporter(nullptr, &Conn());
    QString name;
    // The proposed file name comes back through the optional third argument, which the next test
    // leaves out.
    const QByteArray data = exporter.BuildDocument(QStringLiteral("KN00000001"), 1, &name);
    QFile reference(TestDataDir(QStringLiteral("customers")) + QStringLiteral("/customer_export.xml"));
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    // Only the reference is trimmed, so a line end at the end of that file does no harm, while
    // stray blanks around the built document would still fail the comparison.
    EXPECT_EQ(QString::fromUtf8(data), QString::fromUtf8(reference.readAll()).trimmed());
    EXPECT_EQ(name, QStringLiteral("Jörg_Müller_Quorvel-Export.xml"));
}

TEST_F(CustomerExport, ACustomerWithoutFurtherDataGetsEmptyElementsAndNoPrescriptions)
{
    addCustomer(QStringLiteral("KN00000009"), QStringLiteral("Leer"), QString());
    // The helper's row carries a birth date, so both columns are set to NULL here to reach the
    // case where the export has to write empty attributes.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden SET Anrede_ID=NULL, Geburtsdatum=NULL WHERE "
                                  "Kunden_ID='KN00000009'"));
    TQuorvelKunde exporter(nullptr, &Conn());
    EXPECT_EQ(QString::fromUtf8(exporter.BuildDocument(QStringLiteral("KN00000009"), 1)),
              QStringLiteral(
                  "<?xml version=\"1.0\"?><Kunde Anrede=\"\" Nachname=\"Leer\" Vorname=\"\" "
                  "Geburtsdatum=\"\" Strasse=\"\" PLZ=\"\" Ort=\"\"><Versichertendaten VersichertenNr=\"\" "
                  "Versichertenstatus=\"\" Statusergaenzung=\"\" Gueltigkeit=\"\" "
                  "Kostentraegerkennung=\"\"/><Bankverbindung Kontonummer=\"\" BLZ=\"\" "
                  "Kontoinhaber=\"\"/><Kontaktdaten Telefon=\"\" Mobil=\"\" EMail=\"\"/></Kunde>"));
    // Another location's customer is not found: no document.
    EXPECT_TRUE(exporter.BuildDocument(QStringLiteral("KN00000009"), 2).isEmpty());
}

TEST_F(CustomerExport, TheFileIsWrittenOnlyWhereTheUserConfirms)
{
    TQuorvelKunde exporter(nullptr, &Conn());
    const QString path = dir.filePath(QStringLiteral("export.xml"));
    {
        ScriptedDialogs dialogs;
        // Cancelling must leave nothing behind, not even an empty file. The block ends this script
        // before the second one starts, so the dialog count further down covers the second export
        // alone.
        dialogs.CancelFile();
        exporter.ExportToFile(QStringLiteral("KN00000001"), 1);
        EXPECT_FALSE(QFile::exists(path));
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(
        "older and longer content than the export would leave behind if it did not truncate the file "
        "it replaces, which it must: the old bytes may never survive at the end of the new file.........."
        "................................................................................................"
        "................................................................................................");
    old.close();
    ScriptedDialogs dialogs;
    dialogs.AnswerSaveFile(path);
    exporter.ExportToFile(QStringLiteral("KN00000001"), 1);
    // One dialog is expected although the target exists already. The size is asserted first
    // because the next lines read element 0.
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
    EXPECT_EQ(dialogs.ShownDialogs()[0].Value, QStringLiteral("Jörg_Müller_Quorvel-Export.xml"));
    EXPECT_EQ(dialogs.ShownDialogs()[0].Filter, QStringLiteral("Quorvel Exportdatei (xml)|*.xml"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Comparing all bytes with a freshly built document also catches remains of the old content
    // after the closing tag.
    EXPECT_EQ(written.readAll(), exporter.BuildDocument(QStringLiteral("KN00000001"), 1));
}

// A name with the characters that end an attribute or a line, and letters beyond Latin-1, comes
// back whole from the file; the file holds health and bank data and is the owner's alone.
TEST_F(CustomerExport, HostileNamesKeepTheFileValidAndTheFileIsPrivate)
{
    // An XML parser turns a literal line break or tab inside an attribute into a blank, so the
    // name only survives if these characters are written as character references. The quote, the
    // angle bracket and the ampersand need escaping as well.
    const QString surname = QStringLiteral("Mü\"ller; <A&B>\nZweite Zeile\r\tΩμέγα 王");
    const QString firstName = QStringLiteral("Jörg'; \"\"");
    // XML 1.0 does not allow these two control characters even as references. Dropping both leaves
    // "Weg 2", because the blank before the 2 is an ordinary character.
    const QString street = QStringLiteral("Weg\x01 2\x0B");
    addCustomer(QStringLiteral("KN00000005"), surname, firstName, 1, true,
                QStringLiteral("Strasse=") + Conn().Literal(street));
    const QString path = dir.filePath(QStringLiteral("hostile.xml"));
    // With this mask a file created in the ordinary way would be readable by group and others, so
    // the check below passes only if the export restricts the permissions itself.
    const UmaskScope umask(022);
    ScriptedDialogs dialogs;
    dialogs.AnswerSaveFile(path);
    TQuorvelKunde exporter(nullptr, &Conn());
    exporter.ExportToFile(QStringLiteral("KN00000005"), 1);

    // Qt reports the owner's rights and those of the current user separately; here they are the
    // same account, so both pairs appear, and any group or other flag breaks the equality.
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QXmlStreamReader xml(ReadTestFile(path));
    ASSERT_TRUE(xml.readNextStartElement());
    ASSERT_EQ(xml.name(), QStringLiteral("Kunde"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("Nachname")).toString(), surname);
    EXPECT_EQ(xml.attributes().value(QStringLiteral("Vorname")).toString(), firstName);
    // Characters XML cannot carry at all are left out rather than breaking the file.
    EXPECT_EQ(xml.attributes().value(QStringLiteral("Strasse")).toString(), QStringLiteral("Weg 2"));
    // The reader finds errors only as it advances, so the rest of the document has to be read
    // before hasError() says anything about it.
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // No second file with this stem, such as a temporary one, may remain beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("hostile")),
              QStringList{QStringLiteral("hostile.xml")});
}
