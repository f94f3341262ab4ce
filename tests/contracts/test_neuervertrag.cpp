// A new contract from a contract model: the models offered, the choice in the dialog, the rows
// written (all or nothing, under an id that is taken again when another writer has it), and the
// customer record's hook.
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "contracts/contractmodules.h"
#include "contracts/form_dlg_new_vertrag.h"
#include "contracts/vertragscontrols.h"
#include "customers/record/vertragsaktionen.h"
#include "modelfixture.h"
#include "platform/dbcombobox.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using Dialog = TFORM_DLG_NEW_VERTRAG;

class NeuerVertragTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        setToday("2025-06-15");
        exec(QStringLiteral("INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2) "
                            "VALUES ('DL00000002', 'Anderer', 'Anbieter')"));
        exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2) VALUES "
                            "('MA00000001', 'Erika', 'Muster'), ('MA00000002', 'Hans', 'Berg')"));
    }
    void TearDown() override
    {
        SetNeuerVertragHook({});
        SetVertragDetailsFactory({});
        ModelTest::TearDown();
    }

    static QStringList offered(Dialog& d)
    {
        QStringList names;
        TClientDataSet& m = d.ClientDataSet_Vertragsmodelle;
        for (int row = 0; row < m.RecordCount(); ++row)
            names << m.RowValue(row, m.FieldByName(QStringLiteral("Modellname"))).toString();
        return names;
    }
    // A click into the model grid on the row of that model, as the user clicks.
    static void clickModel(Dialog& d, const char* name)
    {
        TOstraDevDbGrid* grid = d.OstraDevDbGrid_Vertragsmodelle;
        const int row =
            d.ClientDataSet_Vertragsmodelle.Locate(QStringLiteral("Modellname"), QString::fromUtf8(name))
                ? d.ClientDataSet_Vertragsmodelle.RecNo() - 1
                : -1;
        ASSERT_GE(row, 0) << name;
        const QRect cell = grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows() + row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static QString chosenModel(Dialog& d)
    {
        return d.ClientDataSet_NewVertrag.FieldByName(QStringLiteral("VM_ID")).AsString();
    }
    static QStringList contractRows()
    {
        return strings(QStringLiteral(
            "SELECT CONCAT_WS('|', Rezept_ID, StandortID, Kunden_ID, VM_ID, Vertragsabschluss, "
            "Dienstleister_ID,"
            " IFNULL(Erfass_ID, '-'), DATE(bearb_datum), BK_ID_Dienstleister, ZahlungsIntervall, ZahlungsArt,"
            " Abrechnung_Am, IFNULL(GueltigAb, '-'), istFertig) FROM tab_vertraege ORDER BY Rezept_ID"));
    }
    static QStringList serviceRows()
    {
        return strings(
            QStringLiteral("SELECT CONCAT_WS('|', Rezept_ID, Standort_ID, Leistung_ID, Dienstleistung_ID,"
                           " DPZ, DPZ_Art, Wochentage, Typ) FROM tab_vertrag_leistungen"
                           " ORDER BY Rezept_ID, Leistung_ID"));
    }
    static QStringList costRows()
    {
        return strings(
            QStringLiteral("SELECT CONCAT_WS('|', Vertrag_ID, Standort_ID, Kosten_LFN, Kosten_Betrag,"
                           " Kosten_Intervall, Kosten_Bezeichnung, Kosten_Grund, IFNULL(Kosten_Von, '-'),"
                           " IFNULL(Kosten_Bis, '-')) FROM tab_vertraege_kosten"
                           " ORDER BY Vertrag_ID, Kosten_LFN"));
    }
    // The dialog on screen for customer KN00000001 at location 1.
    void open(Dialog& d)
    {
        ASSERT_TRUE(d.AddNewVertrag(QStringLiteral("KN00000001"), 1));
        d.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

// The models of the chosen provider active today: ended yesterday is no longer offered, begun
// today already is.
TEST_F(NeuerVertragTest, TheModelsOfferedAreThoseOfTheProviderActiveToday)
{
    addModel("VM00000001", "Beginnt heute", "2025-06-15", nullptr);
    addModel("VM00000002", "Endete gestern", "2024-01-01", "2025-06-14");
    addModel("VM00000003", "Endet heute", "2024-01-01", "2025-06-15");
    addModel("VM00000004", "Beginnt morgen", "2025-06-16", nullptr);
    addModel("VM00000005", "Anderer Anbieter", "2024-01-01", nullptr);
    exec(QStringLiteral(
        "UPDATE tab_vertragsmodelle SET Dienstleister_ID = 'DL00000002' WHERE VM_ID = 'VM00000005'"));

    Dialog d;
    open(d);
    EXPECT_EQ(d.DBLookupComboBox_Dienstleister->currentText(), QStringLiteral("--- Anbieter auswählen ---"));
    EXPECT_EQ(d.DBLookupComboBox_Mitarbeiter->currentText(), QStringLiteral("--- Vermittler auswählen ---"));
    EXPECT_TRUE(offered(d).isEmpty());
    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    EXPECT_EQ(offered(d), (QStringList{QStringLiteral("Beginnt heute"), QStringLiteral("Endet heute")}));
    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000002"));
    EXPECT_EQ(offered(d), QStringList{QStringLiteral("Anderer Anbieter")});
}

TEST_F(NeuerVertragTest, TheUsersEmployeeIsPreselected)
{
    user.str_MitarbeiterID = QStringLiteral("MA00000002");
    Dialog d;
    open(d);
    EXPECT_EQ(d.DBLookupComboBox_Mitarbeiter->currentText(), QStringLiteral("Berg, Hans"));
    EXPECT_EQ(d.ClientDataSet_NewVertrag.FieldByName(QStringLiteral("Erfass_ID")).AsString(),
              QStringLiteral("MA00000002"));
}

// Provider and model must be chosen; a second click takes the model back, and so does another
// provider.
TEST_F(NeuerVertragTest, AModelIsChosenByAClickAndTakenBackByTheNext)
{
    addModel("VM00000001", "Basis", "2025-01-01", nullptr);
    addModel("VM00000002", "Premium", "2025-01-01", nullptr);
    Dialog d;
    open(d);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Ergänzen Sie folgende Angaben!\r\n\r\nAnbieter\r\nVertragsmodell");
    QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);

    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    clickModel(d, "Premium");
    EXPECT_EQ(chosenModel(d), QStringLiteral("VM00000002"));
    clickModel(d, "Basis");
    EXPECT_EQ(chosenModel(d), QStringLiteral("VM00000001")) << "one model at a time";
    EXPECT_EQ(d.ClientDataSet_Vertragsmodelle
                  .Lookup(QStringLiteral("VM_ID"), QStringLiteral("VM00000002"), QStringLiteral("SEL"))
                  .toInt(),
              0);
    clickModel(d, "Basis");
    EXPECT_TRUE(chosenModel(d).isEmpty());
    dialogs.Answer(mrOk, "Ergänzen Sie folgende Angaben!\r\n\r\nVertragsmodell");
    QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);

    clickModel(d, "Basis");
    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000002"));
    EXPECT_TRUE(chosenModel(d).isEmpty()) << "a model of another provider is no choice";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege")), 0);
    dialogs.VerifyAllUsed();
}

// The signing day is preset to today and never emptied: every way of emptying it is refused with
// the text the contract page gives, and the contract is signed on the day the field kept.
TEST_F(NeuerVertragTest, TheSigningDayIsNeverEmptied)
{
    addModel("VM00000001", "Premium", "2025-01-01", nullptr, {1});
    Dialog d;
    open(d);
    TOstraDevDbDateTimePicker* abschluss = d.DBDateTimePicker_Vertragsabschluss;
    ASSERT_EQ(abschluss->text(), QStringLiteral("15.06.2025"));
    for (const TEmptyingKeys& way : EmptyingKeys()) {
        SCOPED_TRACE(way.Name);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, VertragsabschlussLeerText());
        TypeOver(abschluss, TTypeOver::Click, QString());
        for (const auto& [key, mods] : way.Keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        dialogs.VerifyAllUsed();
        EXPECT_EQ(abschluss->text(), QStringLiteral("15.06.2025"));
    }
    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    clickModel(d, "Premium");
    QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_EQ(strings(QStringLiteral("SELECT CAST(Vertragsabschluss AS CHAR) FROM tab_vertraege")),
              QStringList{QStringLiteral("2025-06-15")});
}

// The contract takes the model's payment details, its services as slots 1, 2, 3 of kind 2 and
// its cost items with their running numbers and without validity, but none a model kept blank
// (no reason, text or amount) from earlier; an employee left on "Auswahl" is stored as none.
TEST_F(NeuerVertragTest, TheContractTakesTheModelsServicesAndCosts)
{
    addModel("VM00000001", "Premium", "2025-01-01", nullptr, {5, 1, 3},
             {QStringLiteral("39.9:42"), QStringLiteral("25:10")});
    exec(QStringLiteral("INSERT INTO tab_vertragsmodelle_kosten (VM_ID, Kosten_LFN, Kosten_Betrag,"
                        " Kosten_Intervall, Kosten_Bezeichnung, Kosten_Grund) VALUES"
                        " ('VM00000001', 3, 0, 10, NULL, 0), ('VM00000001', 4, 0, 12, ' ', 0)"));
    Dialog d;
    open(d);
    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    clickModel(d, "Premium");
    d.ClientDataSet_NewVertrag.FieldByName(QStringLiteral("Vertragsabschluss"))
        .SetAsDateTime(EncodeDate(2025, 6, 1));
    QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_EQ(d.NewVertragID(), QStringLiteral("VG00000001"));
    EXPECT_EQ(contractRows(),
              QStringList{QStringLiteral("VG00000001|1|KN00000001|VM00000001|2025-06-01|DL00000001|-|"
                                         "2025-06-15|BK00000001|12|2|15|-|0")});
    EXPECT_EQ(serviceRows(), (QStringList{QStringLiteral("VG00000001|1|1|1|2|Woche|255|2"),
                                          QStringLiteral("VG00000001|1|2|3|4|Woche|255|2"),
                                          QStringLiteral("VG00000001|1|3|5|6|Woche|255|2")}));
    EXPECT_EQ(costRows(), (QStringList{QStringLiteral("VG00000001|1|1|39.90|42|Posten 1|1|-|-"),
                                       QStringLiteral("VG00000001|1|2|25.00|10|Posten 2|1|-|-")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
}

// A cost item that cannot be written undoes the contract and its services; the id goes back and
// the dialog stays open with the reason.
TEST_F(NeuerVertragTest, ACreationThatFailsLeavesNothingBehind)
{
    addModel("VM00000001", "Premium", "2025-01-01", nullptr, {1, 2}, {QStringLiteral("10:12")});
    addFailingTrigger("vk_kaputt", "BEFORE INSERT ON tab_vertraege_kosten");
    Dialog d;
    open(d);
    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    clickModel(d, "Premium");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Der Vertrag konnte nicht angelegt werden.");
    QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.NewVertragID().isEmpty());
    EXPECT_TRUE(dialogs.ShownDialogs().front().Text.contains(QStringLiteral("kaputt")));
    EXPECT_TRUE(contractRows().isEmpty());
    EXPECT_TRUE(serviceRows().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);

    exec(QStringLiteral("DROP TRIGGER vk_kaputt"));
    QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    EXPECT_EQ(d.NewVertragID(), QStringLiteral("VG00000001"));
    EXPECT_EQ(serviceRows().size(), 2);
    EXPECT_EQ(costRows().size(), 1);
}

// Another program wrote a contract under the id this one had reserved: the contract is written
// again under the next free id, and the other row stays as it was.
TEST_F(NeuerVertragTest, AnIdTakenMeanwhileIsReplacedByTheNextOne)
{
    addModel("VM00000001", "Premium", "2025-01-01", nullptr, {1});
    bool taken = false;
    // Right before the contract's first row is written.
    conn().BeforeStatement = [&] {
        if (taken || !conn().InTransaction())
            return;
        const QVariant reserved = Conn().SelectValue(QStringLiteral(
            "SELECT ID_in_Tabellen FROM systab_sperrtabelle WHERE Tabellennamen = 'tab_vertraege'"));
        if (!reserved.isValid())
            return;
        taken = true;
        exec(QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID) VALUES (%1, 1, "
                            "'KN00000099')")
                 .arg(q(qPrintable(reserved.toString()))));
    };
    TNeuerVertrag v;
    v.Kunden_ID = QStringLiteral("KN00000001");
    v.Standort_ID = 1;
    v.VM_ID = QStringLiteral("VM00000001");
    v.Dienstleister_ID = QStringLiteral("DL00000001");
    v.Vertragsabschluss = EncodeDate(2025, 6, 15);
    const QString id = CreateVertragFromModell(conn(), v);
    conn().BeforeStatement = nullptr;
    EXPECT_TRUE(taken);
    EXPECT_EQ(id, QStringLiteral("VG00000002"));
    EXPECT_EQ(
        strings(QStringLiteral("SELECT CONCAT(Rezept_ID, ' ', Kunden_ID) FROM tab_vertraege ORDER BY 1")),
        (QStringList{QStringLiteral("VG00000001 KN00000099"), QStringLiteral("VG00000002 KN00000001")}));
    EXPECT_EQ(serviceRows(), QStringList{QStringLiteral("VG00000002|1|1|1|2|Woche|255|2")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
}

// "Neuen Vertrag erfassen" of the customer record: not available until the contracts install it;
// then the dialog with the customer's box, and the new contract's id back.
TEST_F(NeuerVertragTest, TheRecordsHookOpensTheDialog)
{
    addModel("VM00000001", "Premium", "2025-01-01", nullptr, {1});
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "\"Neuen Vertrag erfassen\" ist noch nicht verfügbar!");
        EXPECT_TRUE(NeuenVertragErfassen(QStringLiteral("KN00000001"), 1, QString(), QString()).isEmpty());
    }
    RegisterContractModules();
    ASSERT_TRUE(IsNeuerVertragAvailable());
    WhenModal<Dialog>([](Dialog& d) { QTest::mouseClick(d.BitBtn_Abbrechen, Qt::LeftButton); });
    EXPECT_TRUE(NeuenVertragErfassen(QStringLiteral("KN00000001"), 1, QString(), QString()).isEmpty());
    WhenModal<Dialog>([](Dialog& d) {
        EXPECT_EQ(d.Label_Person->text(), QStringLiteral("Herr Max Mann"));
        EXPECT_EQ(d.Label_Anschrift->text(), QStringLiteral("Hauptstraße 1, 01067 Dresden"));
        d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
        clickModel(d, "Premium");
        QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    });
    EXPECT_EQ(NeuenVertragErfassen(QStringLiteral("KN00000001"), 1, QStringLiteral("Herr Max Mann"),
                                   QStringLiteral("Hauptstraße 1, 01067 Dresden")),
              QStringLiteral("VG00000001"));
    EXPECT_EQ(serviceRows().size(), 1);
}
