// The example of a centre's first setup (db/examples/first-setup.sql) loaded on the seed: the
// program's own readers find every setting it enters, so the example stays valid as the schema
// and the readers change.
#include "billing/arstufen.h"
#include "billing/billingrun.h"
#include "billing/form_errors.h"
#include "billing/teilnahmebestaetigung.h"
#include "billing/transfer/srzhrun.h"
#include "billing/verordnungsabrechnungen.h"
#include "checkin/courses/frame_kursuebersicht.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/grid/ostradevdbgrid.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "contracts/vertragslastschrift.h"
#include "core/admin/standorte.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "prescriptions/form_dlg_new_rezept.h"
#include "support/dbfixture.h"
#include "support/examplecentre.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The example's centre, with the screens the settings are read by.
class FirstSetup : public ExampleCentreTest
{
protected:
    static void exec(const QString& sql) { Conn().ExecSQL(sql); }
    TConnection& conn() { return m_dm.ADOConnection; }

    // The frame a navigation node opens.
    QWidget* openNode(const char* caption, const char* component)
    {
        const QList<QTreeWidgetItem*> items = m_window->TreeView_Navigation->findItems(
            QString::fromUtf8(caption), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty() || !NavNodeAction(items.first()))
            return nullptr;
        NavNodeAction(items.first())->trigger();
        QApplication::processEvents();
        return m_window->ActiveFrameManager()->FindComponent(QString::fromLatin1(component));
    }

    // A customer of location 1 with a card of the example's insurer and a Rehasport prescription of
    // the example's position that takes the IK a new prescription gets; a visit at 08:00 today.
    void addCustomerWithPrescription()
    {
        TFORM_DLG_NEW_REZEPT dialog;
        const int ik = dialog.GetDefaultIK_lfd(1, 1);
        exec(QStringLiteral(
            "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, istAktiv) "
            "VALUES ('KN00000001', 1, 1, 'Max', 'Mann', 1)"));
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, IK_lfd, Anzahl, "
                 "Ausstellungsdatum, GueltigAb, GueltigBis, KVK_ID, RehaKatNr, RehaPosNr) VALUES "
                 "('RR00000001', "
                 "1, 'KN00000001', 1, %1, 50, CURDATE() - INTERVAL 30 DAY, CURDATE() - INTERVAL 20 DAY, "
                 "CURDATE() + INTERVAL 300 DAY, 'KV00000001', 1, '604503')")
                 .arg(ik));
        exec(QStringLiteral(
            "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
            "VersichertenNr) VALUES ('KV00000001', 1, 'KN00000001', '1234567', 'A123456780')"));
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV00000001', 1, 'RR00000001', CONCAT(CURDATE(), ' 08:00:00'), 2)"));
    }
};

const QString Example = ExampleCentreTest::Example;

// Every table the example writes, row by row.
QStringList exampleRows()
{
    QStringList out;
    for (const char* sql :
         {"SELECT * FROM tab_standorte ORDER BY Standort_ID", "SELECT * FROM tab_orte ORDER BY Ort_ID",
          "SELECT * FROM tab_adressen ORDER BY Adress_lfd",
          "SELECT * FROM tab_iknummern ORDER BY Standort_ID, IK_lfd",
          "SELECT * FROM systab_global_values ORDER BY Standort_ID, name",
          "SELECT * FROM tab_umkleiden ORDER BY Umkleide_ID",
          "SELECT * FROM tab_schraenke ORDER BY Umkleide_ID, Schrank_ID",
          "SELECT * FROM tab_kursorte ORDER BY Kursort_ID",
          "SELECT * FROM tab_bankverbindungen ORDER BY BK_ID",
          "SELECT * FROM tab_vertrag_dienstleister ORDER BY Dienstleister_ID",
          "SELECT * FROM tab_vertrag_dienstleistungen ORDER BY Dienstleistung_ID",
          "SELECT * FROM tab_vertraege_kostengruende ORDER BY Kosten_Grund",
          "SELECT * FROM tab_krankenkassen_daten ORDER BY KassenNr",
          "SELECT * FROM tab_hmk_rehakatalog ORDER BY RehaKatNr, RehaPosNr, GueltigAb"})
        for (const QVariantList& row : DbTest::Conn().Select(QString::fromLatin1(sql)).Rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
    return out;
}

} // namespace

// Loaded again, over rows an operator changed meanwhile, the example sets them back and adds
// nothing.
TEST_F(FirstSetup, LoadsAgainToTheSameRows)
{
    const QStringList once = exampleRows();
    EXPECT_GE(once.size(), 25);
    exec(QStringLiteral("UPDATE tab_iknummern SET Beschreibung = 'anders', istAktiv = 0, AnzeigeRE = NULL"));
    exec(QStringLiteral("UPDATE systab_global_values SET value = '1' WHERE name = 'TARIFBEREICH'"));
    exec(QStringLiteral("UPDATE tab_krankenkassen_daten SET KassenNrAR = NULL"));
    exec(QStringLiteral("UPDATE tab_hmk_rehakatalog SET WertInCent = 1"));
    RunSqlFile(Example);
    EXPECT_EQ(exampleRows(), once);
}

// A database in use already holds rows at the ids a fresh one would give the example: a
// customer's account, another location's course place, the centre's own IK, rooms (one of them
// named "Umkleide Damen", as the example's women's room is but for its mark) and lockers,
// service, cost reason, provider and catalogue. Loaded twice, the example adds its own rows once each under the next free ids,
// leaves the centre's rows as they were, and its provider debits its own account.
class FirstSetupInUse : public DbTest
{
};

TEST_F(FirstSetupInUse, TheExampleNeverTakesOverACentresRow)
{
    struct Case
    {
        const char* what;
        const char* centre;  // the centre's row, entered first
        const char* row;     // that row, read back
        const char* example; // how many rows of the example there are, 1 for each
        int rows;
    };
    const Case cases[] = {
        {"a customer's account",
         "INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, Kontonummer, Kontoinhaber) "
         "VALUES ('BK00000001', 1, 'KN00000001', 10010010, '1234567890', 'Erika Kundin')",
         "SELECT CONCAT_WS('|', KLM_ID, BLZ, Kontonummer, Kontoinhaber, aktive) FROM tab_bankverbindungen "
         "WHERE BK_ID = 'BK00000001'",
         "SELECT COUNT(*) FROM tab_bankverbindungen b JOIN tab_vertrag_dienstleister d ON d.BK1_ID = "
         "b.BK_ID AND d.Dienstleister_ID = b.KLM_ID WHERE b.Standort_ID = 1 AND b.Kontoinhaber = "
         "'Beispiel-Reha GmbH' AND b.BK_ID = 'BK00000002'",
         1},
        {"the centre's own provider",
         "INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2, Strasse) VALUES "
         "('DL00000001', 'Studio', 'Eigen', 'Hauptweg 2')",
         "SELECT CONCAT_WS('|', Name_1, Name_2, Strasse, IFNULL(BK1_ID, '-')) FROM tab_vertrag_dienstleister "
         "WHERE Dienstleister_ID = 'DL00000001'",
         "SELECT COUNT(*) FROM tab_vertrag_dienstleister WHERE Name_1 = 'Beispiel-Reha' AND Dienstleister_ID "
         "= 'DL00000002'",
         1},
        {"another location's course place",
         "INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES (1, 'Halle Nord', 2)",
         "SELECT CONCAT_WS('|', Bezeichnung, Standort_ID) FROM tab_kursorte WHERE Kursort_ID = 1",
         "SELECT COUNT(*) FROM tab_kursorte WHERE Standort_ID = 1 AND Bezeichnung IN ('Gymnastikraum', "
         "'Bewegungsbad') AND Kursort_ID > 2",
         2},
        {"the location's own course place",
         "INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES (2, 'Saal', 1)",
         "SELECT CONCAT_WS('|', Bezeichnung, Standort_ID) FROM tab_kursorte WHERE Kursort_ID = 2", nullptr,
         0},
        {"the centre's services",
         "INSERT INTO tab_vertrag_dienstleistungen (Dienstleistung_ID, Bezeichnung, Typ) VALUES (1, "
         "'Schwimmen', 0), (2, 'Massage', 0), (3, 'Solarium', 0)",
         "SELECT GROUP_CONCAT(CONCAT_WS('|', Dienstleistung_ID, Bezeichnung, Typ) ORDER BY "
         "Dienstleistung_ID) "
         "FROM tab_vertrag_dienstleistungen WHERE Dienstleistung_ID <= 3",
         "SELECT COUNT(*) FROM tab_vertrag_dienstleistungen WHERE Bezeichnung IN ('Gerätetraining', "
         "'Kursangebot', 'Sauna') AND Typ = 0",
         3},
        {"the centre's cost reason",
         "INSERT INTO tab_vertraege_kostengruende (Kosten_Grund, Bezeichnung) VALUES (1, 'Kursgebühr')",
         "SELECT Bezeichnung FROM tab_vertraege_kostengruende WHERE Kosten_Grund = 1",
         "SELECT COUNT(*) FROM tab_vertraege_kostengruende WHERE Bezeichnung IN ('Mitgliedsbeitrag', "
         "'Aufnahmegebühr')",
         2},
        {"the centre's own IK",
         "INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung, istAktiv, "
         "IK_ID) VALUES (1, 1, 3, '987654321', 'Physiotherapie', 1, 2)",
         "SELECT CONCAT_WS('|', RezeptArtID, IK_Nummer, Beschreibung, istAktiv, IK_ID) FROM tab_iknummern "
         "WHERE IK_lfd = 1 AND Standort_ID = 1",
         "SELECT COUNT(*) FROM tab_iknummern WHERE Standort_ID = 1 AND IK_Nummer = '123456780' AND IK_lfd > "
         "1",
         2},
        {"the centre's room and locker",
         "INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht, Gesperrt) VALUES "
         "('U1', 1, 'Halle', 3, 1); INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID, "
         "gesperrt) VALUES ('101', 'U1', 1, 1)",
         "SELECT CONCAT_WS('|', u.Bezeichnung, u.Geschlecht, u.Gesperrt, GROUP_CONCAT(CONCAT(s.Schrank_ID, "
         "':', s.gesperrt))) FROM tab_umkleiden u JOIN tab_schraenke s USING (Umkleide_ID, Standort_ID) "
         "WHERE u.Umkleide_ID = 'U1' GROUP BY u.Umkleide_ID",
         "SELECT COUNT(*) FROM tab_umkleiden u JOIN tab_schraenke s USING (Umkleide_ID, Standort_ID) WHERE "
         "u.Bezeichnung LIKE '%(Beispiel)' AND u.Gesperrt = 0 AND s.gesperrt = 0",
         8},
        {"the centre's own \"Umkleide Damen\", locked, and its locked locker",
         "INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht, Gesperrt) VALUES "
         "('U2', 1, 'Umkleide Damen', 3, 1); INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, "
         "Standort_ID, gesperrt) VALUES ('201', 'U2', 1, 1)",
         "SELECT CONCAT_WS('|', u.Bezeichnung, u.Geschlecht, u.Gesperrt, GROUP_CONCAT(CONCAT(s.Schrank_ID, "
         "':', s.gesperrt))) FROM tab_umkleiden u JOIN tab_schraenke s USING (Umkleide_ID, Standort_ID) "
         "WHERE u.Umkleide_ID = 'U2' GROUP BY u.Umkleide_ID",
         "SELECT COUNT(*) FROM tab_umkleiden WHERE Standort_ID = 1 AND Bezeichnung LIKE 'Umkleide "
         "Damen%' AND Umkleide_ID NOT IN ('U1', 'U2')",
         1},
        {"the centre's catalogue",
         "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Kategorie, Wert, "
         "WertInCent) VALUES (1, '604503', '2024-01-01', 'Rehasport', 'Vertrag 2024', 17.10, 1710)",
         "SELECT CONCAT_WS('|', Bezeichnung, Kategorie, Wert, WertInCent) FROM tab_hmk_rehakatalog WHERE "
         "RehaKatNr = 1",
         "SELECT COUNT(*) FROM tab_hmk_rehakatalog WHERE Kategorie = 'Beispielkatalog' AND RehaKatNr = 2", 2},
    };
    LoadSeed();
    TConnection& c = Conn();
    const auto read = [&c](const char* sql) { return c.SelectValue(QString::fromUtf8(sql)).toString(); };
    QStringList before;
    for (const Case& k : cases) {
        c.ExecScript(QString::fromUtf8(k.centre));
        before << read(k.row);
    }
    RunSqlFile(Example);
    RunSqlFile(Example);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        EXPECT_EQ(read(k.row), before[int(i)]) << k.what;
        if (k.example) {
            EXPECT_EQ(read(k.example).toInt(), k.rows) << k.what;
        }
    }
    // The direct debits of the example's provider go to the example's account, with its creditor id.
    TLastschriftKonto konto;
    ASSERT_TRUE(LeseLastschriftKonto(c, QStringLiteral("DL00000002"), QStringLiteral("BK00000002"), konto));
    EXPECT_EQ(konto.IBAN(), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(konto.GlaeubigerID, QStringLiteral("DE98ZZZ09999999999"));
}

// An insurer the operator entered on the directory's screen first keeps its name and address; the
// example adds only the billing IK.
TEST_F(FirstSetup, TheInsurersBillingIKJoinsAnInsurerEnteredBefore)
{
    exec(QStringLiteral("DELETE FROM tab_krankenkassen_daten"));
    exec(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, Adress_ID) VALUES "
                        "('1234567', 'AOK Beispiel', 'AD00000001')"));
    RunSqlFile(Example);
    EXPECT_EQ(
        Conn()
            .SelectValue(QStringLiteral("SELECT CONCAT_WS('|', KassenNr, KK_Name, KassenNrAR, Adress_ID) "
                                        "FROM tab_krankenkassen_daten"))
            .toString(),
        QStringLiteral("1234567|AOK Beispiel|101234567|AD00000001"));
}

// The list of locations shows the example's address of location 1: the one row of the location,
// with street, postal code and place.
TEST_F(FirstSetup, TheLocationsListShowsTheAddress)
{
    // Administration screens ask the program's main window for the logged-in administrator.
    SetMainWindow(m_window.get());
    const auto restore = qScopeGuard([] { SetMainWindow(nullptr); });
    m_window->WindowAction(QStringLiteral("Action_Show_FRAME_Standorteliste"))->trigger();
    QApplication::processEvents();
    auto* list = dynamic_cast<TFRAME_Standorteliste*>(
        m_window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Standorteliste")));
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_Standorte;
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Strasse")).AsString(), QStringLiteral("Musterstraße 1"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PLZ")).AsString(), QStringLiteral("12345"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Ort")).AsString(), QStringLiteral("Musterstadt"));
}

// Loaded where a customer's address already took the first id of the location, the example gives
// the location an address of its own and leaves the customer's as it was.
TEST_F(FirstSetup, TheLocationsAddressNeverOverwritesACustomersAddress)
{
    exec(QStringLiteral("UPDATE tab_standorte SET Adress_ID = NULL"));
    exec(QStringLiteral("DELETE FROM tab_adressen"));
    exec(QStringLiteral("INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, istArchiv) VALUES "
                        "('AD00000001', 1, 'Kundenweg 5', 0)"));
    RunSqlFile(Example);
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT Adress_ID FROM tab_standorte WHERE Standort_ID = 1"))
                  .toString(),
              QStringLiteral("AD00000002"));
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(Adress_ID, '|', Strasse) ORDER BY "
                                              "Adress_ID) FROM tab_adressen"))
                  .toString(),
              QStringLiteral("AD00000001|Kundenweg 5,AD00000002|Musterstraße 1"));
}

// A new prescription takes the example's IK, the pre-billing check finds it, the worklist has
// nothing to say about it, the run numbers its receipts in the IK's block, the confirmations
// name the provider, and no location of a run lacks its tariff area.
TEST_F(FirstSetup, BillingFindsTheIKAndTheTariffArea)
{
    TFORM_DLG_NEW_REZEPT dialog;
    EXPECT_EQ(dialog.GetDefaultIK_lfd(1, 1), 1);
    EXPECT_EQ(dialog.GetDefaultIK_lfd(2, 1), 2);
    addCustomerWithPrescription();

    {
        TCheckArAbrechnung checker(nullptr, QStringLiteral("RR00000001"), 1);
        TArInfo info;
        ASSERT_TRUE(checker.GetArInfo(info));
        ASSERT_TRUE(checker.LoadVOStatus());
        checker.CheckVoStatus(); // the doctor is missing; the IK, the insurer and the position are not
        for (const int found : {checkArErrorIKfehlt, checkArErrorKostentraegerNichtGefunden,
                                checkArErrorHMPosNr, checkArErrorHMKategorieFehlt})
            EXPECT_FALSE(TCheckArAbrechnung::HasError(found)) << found;
        checker.TakeErrorList();
    }

    auto* worklist = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(
        openNode("Abrechnung von Verordnungen", "FRAME_Verordnungsabrechnungen"));
    ASSERT_NE(worklist, nullptr);
    EXPECT_FALSE(worklist->Label_Hinweis->isVisible());

    EXPECT_EQ(StandorteOhneTarifbereich(conn(), {QStringLiteral("RR000000010011")}), QStringList());

    TAbrechnungslauf lauf(&conn());
    lauf.SetIK(QStringLiteral("123456780"));
    lauf.RezeptArtID = 1;
    lauf.AbrechnungsDateTime = Now();
    lauf.InitBelegnummer();
    EXPECT_EQ(lauf.Belegnummer(1), QStringLiteral("01000001"));
    lauf.ReleaseBelegnummer();

    QString name, anschrift;
    GetLEBDaten(conn(), QStringLiteral("123456780"), name, anschrift, 1, QStringLiteral("RR00000001"));
    EXPECT_EQ(name, QStringLiteral("Beispiel-Reha GmbH"));
    EXPECT_EQ(anschrift, QStringLiteral("Beispiel-Reha GmbH\nMusterstraße 1\n12345 Musterstadt"));
}

// The catalogue the prescription page offers holds the example's Rehasport and Funktionstraining
// positions, each with its value in euros and the same in cents.
TEST_F(FirstSetup, PrescriptionsFindTheCataloguePositions)
{
    TADOQuery& katalog = m_lookup->ADOQuery_HMK_Rehakatalog;
    for (const auto& [pos, cents] : {std::pair{"604503", 1500}, std::pair{"704503", 1250}}) {
        ASSERT_TRUE(katalog.Locate(QStringLiteral("RehaPosNr"), QString::fromLatin1(pos))) << pos;
        EXPECT_EQ(katalog.FieldByName(QStringLiteral("RehaKatNr")).AsInteger(), 1);
        EXPECT_EQ(katalog.FieldByName(QStringLiteral("Kategorie")).AsString(),
                  QStringLiteral("Beispielkatalog"));
        EXPECT_EQ(katalog.FieldByName(QStringLiteral("WertInCent")).AsInteger(), cents);
        EXPECT_EQ(qRound(katalog.FieldByName(QStringLiteral("Wert")).AsFloat() * 100), cents);
    }
}

// The location's signature row switches the digital signatures on.
TEST_F(FirstSetup, SignaturesAreOnAtTheLocation)
{
    EXPECT_TRUE(m_window->GetDSigZertifikat(QString()));
    EXPECT_EQ(m_window->DSigZertifikatLEAdress,
              QStringLiteral("Beispiel-Reha GmbH\nMusterstraße 1\n12345 Musterstadt"));
    EXPECT_EQ(m_window->StatusText(3), QStringLiteral("NDS - Aktiv"));
}

// A man checked in today is offered the men's and the shared changing room, and once he has the
// men's room its lockers; nothing is said about missing rooms.
TEST_F(FirstSetup, DayListOffersTheRoomsAndTheirLockers)
{
    addCustomerWithPrescription();
    ScriptedDialogs dialogs;
    TFRAME_TAGESLISTE frame;
    frame.resize(1400, 800);
    frame.show();
    QApplication::processEvents();
    ASSERT_EQ(frame.ClientDataSet_Tagesliste.RecordCount(), 1);
    TOstraDevDbGrid& grid = *frame.OstraDevDbGrid_Tagesliste;
    const auto click = [&](const char* field) {
        TOstraDevDbGridColumns& cols = grid.Columns();
        for (int i = 0; i < cols.Count(); ++i)
            if (cols[i]->FieldName() == QLatin1String(field)) {
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                                  grid.CellRect(grid.GridColOfColumn(i), grid.FixedRows()).center());
                QApplication::processEvents();
                return cols[i]->DropDownItems();
            }
        return QStringList{QStringLiteral("no column")};
    };
    EXPECT_EQ(click("Umkleideraum"), (QStringList{QStringLiteral("Umkleide Herren (Beispiel)"),
                                                  QStringLiteral("Familienumkleide (Beispiel)")}));
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Umkleide Herren (Beispiel)"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT Umkleide_ID FROM tab_tagesliste")).toString(),
              QStringLiteral("U1"));
    EXPECT_EQ(click("Schrank_ID"),
              (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")}));
    dialogs.VerifyAllUsed();
}

// The course planner offers the location's course places.
TEST_F(FirstSetup, CoursePlannerOffersThePlaces)
{
    auto* planner =
        dynamic_cast<TFRAME_KURSUEBERSICHT_OSTRADEVCtrl*>(openNode("Kursplanung", "FRAME_KURSUEBERSICHT"));
    ASSERT_NE(planner, nullptr);
    QStringList places;
    for (int i = 0; i < planner->ComboBox_Kursort->count(); ++i)
        places << planner->ComboBox_Kursort->itemText(i);
    EXPECT_TRUE(places.contains(QStringLiteral("Gymnastikraum")))
        << places.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(places.contains(QStringLiteral("Bewegungsbad")))
        << places.join(QLatin1Char(',')).toStdString();
}

// A new contract model offers the provider, its account, the services and the cost reasons; the
// account's direct debits know its IBAN and creditor id.
TEST_F(FirstSetup, ContractsFindProviderAccountServicesAndCreditorId)
{
    TFORM_DLG_NEW_VERTRAGSMODELL editor;
    ASSERT_TRUE(editor.Load_Vertragsmodell(QString(), QStringLiteral("DL00000001"), true));
    EXPECT_EQ(editor.ADOQuery_Dienstleister.RecordCount(), 1);
    EXPECT_EQ(editor.ADOQuery_DienstleisterKonten.RecordCount(), 1);
    EXPECT_EQ(editor.ADOQuery_All_Vertragsleistungen.RecordCount(), 3);
    EXPECT_GE(DM_GlobalLookup->ADOQuery_Vertrag_KostenGruende.RecordCount(), 2);

    TLastschriftKonto konto;
    ASSERT_TRUE(
        LeseLastschriftKonto(conn(), QStringLiteral("DL00000001"), QStringLiteral("BK00000001"), konto));
    EXPECT_EQ(konto.IBAN(), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(konto.Inhaber, QStringLiteral("Beispiel-Reha GmbH"));
    EXPECT_EQ(konto.GlaeubigerID, QStringLiteral("DE98ZZZ09999999999"));
}
