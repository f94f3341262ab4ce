// A new user's first contract on a fresh database with the operator's rows: a model with two
// services and a monthly cost, a contract for a customer, its services in the details view and
// the contract in the contract list, everything opened as the program opens it.
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/ostradevtabscontrol.h"
#include "contracts/contractmodules.h"
#include "contracts/form_dlg_new_vertrag.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "contracts/frame_vertraege.h"
#include "contracts/frame_vertrag_details.h"
#include "contracts/frame_vertragsmodelle.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "customers/adminwindow.h"
#include "customers/record/vertragsaktionen.h"
#include "modelfixture.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/registry.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Drives the contract module through its real windows. SetUp seeds the database, loads the lookup
// data and builds the main window; a test then opens a module through the navigation tree with
// open() and picks up the resulting frame by name with frame(). Modal dialogs are scripted: a
// WhenModal handler is registered first and runs inside the later click or call that brings the
// dialog up. After the dialog closes, the tests read the frames' own datasets to see what was
// saved. The hooks and the settings file name are process-wide, so TearDown puts them back.
class ContractWalkThroughTest : public DbTest
{
protected:
    // The order matters: connection, then rows, then lookup data, then window, since each step
    // builds on the one before. Google Test skips the test body after a fatal failure here but
    // still runs TearDown.
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterContractModules();
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        Conn().ExecScript(ContractOperatorRows());
        // The customer for whom the tests make contracts. The contract list shows Name_2 before
        // Name_1, so this row reads "Mann, Max" there, and Anrede_ID 1 reads "Herr".
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID)"
                           " VALUES ('KN00000001', 1, 'Max', 'Mann', 1)"));
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        // An ASSERT inside a helper leaves only that helper, hence the HasFailure() check after
        // OpenAdminMainWindow(): it stops SetUp before window is used.
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
        window = OpenAdminMainWindow();
        ASSERT_FALSE(HasFailure());
        // Set before FillTreeViews(), so that the navigation tree is built with this flag in
        // place.
        window->OstraBenutzerClass->FistSupervisor = true;
        window->FillTreeViews();
    }
    // Takes things down in the reverse order of SetUp: the window first, then the lookup module,
    // which was given a pointer to dm. The two hooks are cleared so that they don't carry over
    // into the next test.
    void TearDown() override
    {
        window.reset();
        lookup.reset();
        SetNeuerVertragHook({});
        SetVertragDetailsFactory({});
        SetRegistryFileName(previousRegistry);
    }

    // Triggers the first node with exactly this caption at any depth of the tree. A failed ASSERT
    // ends open() but not the calling test, which is why callers check the frame pointer
    // afterwards.
    void open(const QString& caption)
    {
        const QList<QTreeWidgetItem*> items =
            window->TreeView_Navigation->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << caption.toStdString();
        ASSERT_NE(NavNodeAction(items.first()), nullptr);
        NavNodeAction(items.first())->trigger();
    }
    // Gives null both when no component has this name and when it is of another class than T.
    template <class T> T* frame(const QString& name)
    {
        return dynamic_cast<T*>(window->ActiveFrameManager()->FindComponent(name));
    }
    // Ctrl+A selects the old content, so the typed text replaces it instead of being added to it.
    // Return then finishes the entry.
    static void type(QWidget* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Finds a button by the exact text of its action. The result is null if no action matches or
    // if the action is shown by a widget other than a QToolButton.
    static QToolButton* toolButton(QToolBar* bar, const QString& text)
    {
        for (QAction* a : bar->actions())
            if (a->text() == text)
                return qobject_cast<QToolButton*>(bar->widgetForAction(a));
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder outlives everything below it, and dm
    // outlives the lookup module and the window.
    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TDM_GlobalLookup> lookup;
    std::unique_ptr<TFORM_HF> window;
};

} // namespace

TEST_F(ContractWalkThroughTest, AModelAContractItsServicesAndTheList)
{
    // The models of the provider.
    open(QStringLiteral("Vertragsmodelle"));
    auto* models = frame<TFRAME_Vertragsmodelle_OstraDevCtrl>(QStringLiteral("FRAME_Vertragsmodelle"));
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->ComboBox_Dienstleister->itemText(1), QStringLiteral("Fit und Gesund GmbH"));
    // The choice made here carries over into the new model's dialog: the handler below checks the
    // provider there without setting it.
    models->ComboBox_Dienstleister->setCurrentIndex(1);

    // A model with a monthly cost; its services once it is saved.
    WhenModal<TFORM_DLG_NEW_VERTRAGSMODELL>([this](TFORM_DLG_NEW_VERTRAGSMODELL& e) {
        // These steps run while the dialog is modal, inside the click on the tool button further
        // down. That click returns only when BitBtn_Close_Save has closed the dialog.
        type(e.DBEdit_Modellname, QStringLiteral("Fitness Flex"));
        type(e.DBEdit_AnzeigeTagesliste, QStringLiteral("FF"));
        e.DBDateTimePicker_AktivAb->setFocus();
        // No date is typed; Ctrl+Insert is the only input this picker gets, and it goes to the
        // picker once that has the focus.
        QTest::keyClick(e.DBDateTimePicker_AktivAb, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(e.DBLookupComboBox_Dienstleister->currentText(), QStringLiteral("Fit und Gesund GmbH"));
        e.OstraDevTabsControl_VM_LK->SetTabIndex(1);
        e.DBLookupComboBox_DienstleisterKonto->SetKeyValue(QStringLiteral("BK00000001"));
        // Only the key was set, so this text shows that the lookup found the account's row and put
        // it together from bank code and account number.
        EXPECT_EQ(e.DBLookupComboBox_DienstleisterKonto->currentText(),
                  QStringLiteral("BLZ 85050300 / KTO 3120012345"));
        e.DBLookupComboBox_Zahlweise->SetKeyValue(12);
        QTest::mouseClick(e.DBCheckBox_Zahlung[1], Qt::LeftButton);
        e.OstraDevTabsControl_VM_LK->SetTabIndex(2);
        // The click starts a new cost item, and the three cost fields below fill that item, so it
        // has to come first.
        QTest::mouseClick(e.ToolButton_NewKostenItem, Qt::LeftButton);
        e.DBLookupComboBox_Kostengrund->SetKeyValue(1);
        // The amount is typed as a user would type it, with a decimal comma.
        type(e.DBEdit_Kosten_Betrag, QStringLiteral("39,90"));
        e.DBLookupComboBox_Kosten_Intervall->SetKeyValue(12);
        // Saves without closing: the dialog is still used below and its title now carries the
        // model's name. The services are added only after this, as they need a saved model to
        // belong to.
        QTest::mouseClick(e.BitBtn_Uebernehmen, Qt::LeftButton);
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Vertragsmodell - [ Fitness Flex ]"));
        e.OstraDevTabsControl_VM_LK->SetTabIndex(0);
        for (const char* service : {"Gerätetraining", "Kursangebot"}) {
            // Button_Add_Leistung takes the service on which this query stands, so the row is
            // located by name before each click. Two rounds give the two services counted after
            // the dialog.
            e.ADOQuery_All_Vertragsleistungen.Locate(QStringLiteral("Bezeichnung"),
                                                     QString::fromUtf8(service));
            QTest::mouseClick(e.Button_Add_Leistung, Qt::LeftButton);
        }
        QTest::mouseClick(e.BitBtn_Close_Save, Qt::LeftButton);
    });
    QTest::mouseClick(toolButton(models->ToolBar_Buttons, QStringLiteral("Neues Vertragsmodell anlegen")),
                      Qt::LeftButton);
    // The list has to show the new model without a reload by the test. It is an ASSERT because the
    // checks below read the current row.
    ASSERT_EQ(models->ADOQuery_Vertragsmodelle.RecordCount(), 1);
    EXPECT_EQ(models->ADOQuery_Vertragsmodelle.FieldByName(QStringLiteral("Modellname")).AsString(),
              QStringLiteral("Fitness Flex"));
    // The detail queries belong to the model selected in the list: two services, and one cost
    // whose reason, entered as key 1, is shown as text.
    EXPECT_EQ(models->ADOQuery_VM_Leistungen.RecordCount(), 2);
    EXPECT_EQ(models->ADOQuery_VM_Kosten.FieldByName(QStringLiteral("Position")).AsString(),
              QStringLiteral("Mitgliedsbeitrag"));

    // The customer record's "Neuen Vertrag erfassen".
    WhenModal<TFORM_DLG_NEW_VERTRAG>([](TFORM_DLG_NEW_VERTRAG& d) {
        d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
        // Choosing the provider fills the grid with its models, here just the one saved above.
        ASSERT_EQ(d.ClientDataSet_Vertragsmodelle.RecordCount(), 1);
        TOstraDevDbGrid* grid = d.OstraDevDbGrid_Vertragsmodelle;
        // The click selects the model to use. GridColOfColumn() turns a data column into a grid
        // column, and FixedRows() is the index of the first data row: with one title row as row 0,
        // that is row 1. The click goes to the viewport because a scrolling widget gets its mouse
        // events there.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows()).center());
        QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    });
    // Runs the dialog, and with it the handler above, and returns the number of the contract made.
    // The table is empty before this, so the first number is expected.
    const QString contract =
        NeuenVertragErfassen(QStringLiteral("KN00000001"), 1, QStringLiteral("Herr Max Mann"), QString());
    EXPECT_EQ(contract, QStringLiteral("VG00000001"));

    // Its services in the record's details view.
    QWidget record;
    TVertragDetailsView* details = CreateVertragDetailsView(&record);
    ASSERT_TRUE(details->Load_Vertrag_Details(contract, 1));
    // The factory hands out the general interface. The cast shows that the contract module's own
    // view stands behind it and gives access to its query.
    auto* view = dynamic_cast<TFrame_Vertrag_Details*>(details);
    ASSERT_NE(view, nullptr);
    QStringList shown;
    // Starts from First() because loading may have left the query on another row. Each service
    // becomes one text, such as "1. Gerätetraining" and "noch 1 von 1 in der Woche" joined by a
    // colon, so one comparison covers names, numbers and order.
    for (view->ADOQuery_Leistungen.First(); !view->ADOQuery_Leistungen.Eof();
         view->ADOQuery_Leistungen.Next())
        shown << view->ADOQuery_Leistungen.FieldByName(QStringLiteral("Dienstleistung")).AsString() +
                     QStringLiteral(": ") +
                     view->ADOQuery_Leistungen.FieldByName(QStringLiteral("Durchfuehrungen")).AsString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1. Gerätetraining: noch 1 von 1 in der Woche"),
                                  QStringLiteral("2. Kursangebot: noch 1 von 1 in der Woche")}));

    // The contract in the list, signed today.
    open(QStringLiteral("Übersicht Verträge"));
    auto* list = frame<TFRAME_Vertraege>(QStringLiteral("FRAME_VERTRAEGE"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->FrameTitle(), QStringLiteral("Übersicht der Verträge"));
    // focusWidget() remembers the child that last asked for the focus, so this holds even while
    // the window is not active.
    EXPECT_EQ(list->focusWidget(), list->Edit_Suchen);
    ASSERT_EQ(list->ClientDataSet_VG.RecordCount(), 1);
    EXPECT_EQ(list->ClientDataSet_VG.FieldByName(QStringLiteral("Kunde")).AsString(),
              QStringLiteral("Mann, Max"));
    EXPECT_EQ(list->ClientDataSet_VG.FieldByName(QStringLiteral("Modellname")).AsString(),
              QStringLiteral("Fitness Flex"));
    EXPECT_EQ(list->ClientDataSet_VG.FieldByName(QStringLiteral("Anrede")).AsString(),
              QStringLiteral("Herr"));
}

TEST_F(ContractWalkThroughTest, TheModelListFollowsProvidersEnteredWhileItIsOpen)
{
    open(QStringLiteral("Vertragsmodelle"));
    auto* models = frame<TFRAME_Vertragsmodelle_OstraDevCtrl>(QStringLiteral("FRAME_Vertragsmodelle"));
    ASSERT_NE(models, nullptr);
    // Tests isHidden(), not isVisible(): the window has not been shown yet, so a label meant to be
    // seen would also count as not visible.
    EXPECT_TRUE(models->Label_Einrichtung->isHidden());
    QComboBox* providers = models->ComboBox_Dienstleister;
    // One provider at index 1 and one entry before it.
    ASSERT_EQ(providers->count(), 2);

    // F5 in the main window reloads the providers with the list.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2)"
                                  " VALUES ('DL00000002', 'Aqua', 'Club')"));
    // Qt matches a window's shortcuts only while that window is active, so it is shown and
    // activated before F5 is sent to a field inside it.
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    models->Edit_Suchen->setFocus();
    QTest::keyClick(models->Edit_Suchen, Qt::Key_F5);
    // findText() returns -1 when nothing matches. The entry joins Name_1 and Name_2 with a space.
    EXPECT_GE(providers->findText(QStringLiteral("Aqua Club")), 0);

    // A provider entered after that: the first model saved under it is listed with it.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2)"
                                  " VALUES ('DL00000003', 'Zentrum', 'Nord')"));
    WhenModal<TFORM_DLG_NEW_VERTRAGSMODELL>([](TFORM_DLG_NEW_VERTRAGSMODELL& e) {
        type(e.DBEdit_Modellname, QStringLiteral("Nord Basis"));
        e.DBDateTimePicker_AktivAb->setFocus();
        QTest::keyClick(e.DBDateTimePicker_AktivAb, Qt::Key_Insert, Qt::ControlModifier);
        // The list was last loaded before DL00000003 existed, so the provider is chosen in the
        // dialog, whose own lookup has to offer it.
        e.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000003"));
        QTest::mouseClick(e.BitBtn_Close_Save, Qt::LeftButton);
    });
    QTest::mouseClick(toolButton(models->ToolBar_Buttons, QStringLiteral("Neues Vertragsmodell anlegen")),
                      Qt::LeftButton);
    // Nothing in the test selects this provider in the list. After the save the list must have
    // reloaded its providers and moved to the one of the new model.
    EXPECT_EQ(providers->currentData().toString(), QStringLiteral("DL00000003"));
    ASSERT_EQ(models->ADOQuery_Vertragsmodelle.RecordCount(), 1);
    EXPECT_EQ(models->ADOQuery_Vertragsmodelle.FieldByName(QStringLiteral("Modellname")).AsString(),
              QStringLiteral("Nord Basis"));
}

TEST_F(ContractWalkThroughTest, WithoutAProviderTheModelListSaysWhatSetupIsMissing)
{
    // A fresh installation: none of the operator's rows yet.
    for (const char* table : {"tab_vertrag_dienstleister", "tab_vertrag_dienstleistungen",
                              "tab_bankverbindungen", "tab_vertraege_kostengruende"})
        Conn().ExecSQL(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    open(QStringLiteral("Vertragsmodelle"));
    auto* models = frame<TFRAME_Vertragsmodelle_OstraDevCtrl>(QStringLiteral("FRAME_Vertragsmodelle"));
    ASSERT_NE(models, nullptr);
    EXPECT_FALSE(models->Label_Einrichtung->isHidden());
    // Four tables were emptied, but only these three are looked for in the hint. The table name is
    // added to the failure message to show which one is absent.
    for (const char* table :
         {"tab_vertrag_dienstleister", "tab_bankverbindungen", "tab_vertrag_dienstleistungen"})
        EXPECT_TRUE(models->Label_Einrichtung->text().contains(QLatin1String(table))) << table;

    // "Neues Vertragsmodell anlegen" says so too instead of an editor whose model cannot be saved.
    ScriptedDialogs dialogs;
    // The answer is queued before the click because the message box blocks until it is answered.
    // VerifyAllUsed() then fails if the box did not come up.
    dialogs.Answer(mrOk, mtInformation, "Es ist noch kein Dienstleister eingerichtet.");
    QTest::mouseClick(toolButton(models->ToolBar_Buttons, QStringLiteral("Neues Vertragsmodell anlegen")),
                      Qt::LeftButton);
    dialogs.VerifyAllUsed();

    // Once the provider is entered, F5 takes it and the hint goes.
    Conn().ExecScript(ContractOperatorRows());
    // Triggers the action directly, so unlike a key press it needs no active window.
    models->ExtRefresh->trigger();
    EXPECT_TRUE(models->Label_Einrichtung->isHidden());
    EXPECT_EQ(models->ComboBox_Dienstleister->count(), 2);
}

// "Neuen Vertrag erfassen" before any model was made: the refusal says that none exists yet and
// where models are made, and that place is the program's own: the navigation's path to the model
// list, whose button makes the model the next contract takes.
TEST_F(ContractWalkThroughTest, WithoutAnyModelTheNewContractSaysWhereModelsAreMade)
{
    // The model's entry in the list of missing data. Both refusals end with it, so it is kept in
    // one place.
    const QString hinweis = QStringLiteral(
        "Vertragsmodell (noch kein Vertragsmodell vorhanden, neue Vertragsmodelle werden unter "
        "„Verwaltung“ → „Verträge“ → „Vertragsmodelle“ mit „Neues Vertragsmodell anlegen“ angelegt)");
    ScriptedDialogs dialogs;
    // Captures dialogs by reference, which is fine because the handler runs inside
    // NeuenVertragErfassen() below, while dialogs still exists.
    WhenModal<TFORM_DLG_NEW_VERTRAG>([&](TFORM_DLG_NEW_VERTRAG& d) {
        // First attempt with nothing filled in: provider and model are both missing. Once the
        // provider is set, the second attempt lacks only the model.
        dialogs.Answer(mrOk, mtWarning);
        QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
        d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
        dialogs.Answer(mrOk, mtWarning);
        QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
        // A refusal must leave the dialog open. Only Abbrechen closes it, and the empty result
        // below stands for "no contract made".
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.BitBtn_Abbrechen, Qt::LeftButton);
    });
    EXPECT_TRUE(NeuenVertragErfassen(QStringLiteral("KN00000001"), 1, QString(), QString()).isEmpty());
    // Exactly two boxes, checked as an ASSERT because the lines below index into the list.
    ASSERT_EQ(dialogs.ShownDialogs().size(), 2u);
    EXPECT_EQ(dialogs.ShownDialogs()[0].Text,
              QStringLiteral("Ergänzen Sie folgende Angaben!\r\n\r\nAnbieter\r\n") + hinweis);
    EXPECT_EQ(dialogs.ShownDialogs()[1].Text,
              QStringLiteral("Ergänzen Sie folgende Angaben!\r\n\r\n") + hinweis);

    // The path the text names, node by node.
    const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
        QStringLiteral("Vertragsmodelle"), Qt::MatchExactly | Qt::MatchRecursive);
    // The caption must be unique in the tree, as open() simply takes the first match.
    ASSERT_EQ(items.size(), 1);
    QStringList path;
    // Climbs from the node to the root and puts each caption in front, so the path reads from the
    // top down.
    for (QTreeWidgetItem* item = items.first(); item; item = item->parent())
        path.prepend(item->text(0));
    EXPECT_EQ(path, (QStringList{QStringLiteral("Verwaltung"), QStringLiteral("Verträge"),
                                 QStringLiteral("Vertragsmodelle")}));
    open(QStringLiteral("Vertragsmodelle"));
    auto* models = frame<TFRAME_Vertragsmodelle_OstraDevCtrl>(QStringLiteral("FRAME_Vertragsmodelle"));
    ASSERT_NE(models, nullptr);
    // This handler sets no provider in the dialog, so the model gets the one chosen here.
    models->ComboBox_Dienstleister->setCurrentIndex(1);
    WhenModal<TFORM_DLG_NEW_VERTRAGSMODELL>([](TFORM_DLG_NEW_VERTRAGSMODELL& e) {
        type(e.DBEdit_Modellname, QStringLiteral("Fitness Flex"));
        e.DBDateTimePicker_AktivAb->setFocus();
        QTest::keyClick(e.DBDateTimePicker_AktivAb, Qt::Key_Insert, Qt::ControlModifier);
        QTest::mouseClick(e.BitBtn_Close_Save, Qt::LeftButton);
    });
    QToolButton* neu = toolButton(models->ToolBar_Buttons, QStringLiteral("Neues Vertragsmodell anlegen"));
    ASSERT_NE(neu, nullptr);
    QTest::mouseClick(neu, Qt::LeftButton);

    // The model was saved with neither costs nor services and must still be offered for a
    // contract.
    WhenModal<TFORM_DLG_NEW_VERTRAG>([](TFORM_DLG_NEW_VERTRAG& d) {
        d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
        ASSERT_EQ(d.ClientDataSet_Vertragsmodelle.RecordCount(), 1);
        TOstraDevDbGrid* grid = d.OstraDevDbGrid_Vertragsmodelle;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows()).center());
        QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    });
    // Still the first number: the cancelled attempt above must not have used one up.
    EXPECT_EQ(NeuenVertragErfassen(QStringLiteral("KN00000001"), 1, QString(), QString()),
              QStringLiteral("VG00000001"));
}
