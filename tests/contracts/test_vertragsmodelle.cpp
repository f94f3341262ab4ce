// Contract models: the cost code and the service rules, the editor as a user fills it, what a save
// writes (all or nothing), and the model list with its faded rows and its delete guard.
#include "components/grid/ostradevdbgrid.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "contracts/frame_vertragsmodelle.h"
#include "contracts/vertragsmodelle.h"
#include "contracts/vertragsregeln.h"
#include "core/data/lockconflict.h"
#include "modelfixture.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

using Editor = TFORM_DLG_NEW_VERTRAGSMODELL;

// Fixture for the tests that drive the editor and the model list. Its helpers enter values through
// the widgets, so the editor's own handlers run, and read stored rows back as one string per row,
// so a whole result is compared in a single assertion.
class VertragsmodellTest : public ModelTest
{
protected:
    // Replaces the edit's text as a user does: select all, type, Enter.
    static void type(QWidget* edit, const QString& text)
    {
        // Ctrl+A selects the old text, so the keys that follow replace it instead of being added
        // to it. The closing Return ends the entry; callers look at the dataset or save straight
        // afterwards.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The modifiers are passed on because the add button behaves differently with Ctrl held: it
    // replaces the current service instead of adding one.
    static void click(QAbstractButton* button, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
    }
    // Makes the catalogue service of that name the chosen one.
    static void chooseCatalogue(Editor& e, const char* name)
    {
        // ASSERT_TRUE needs a function returning void, since it leaves by a plain return. Locate
        // moves the catalogue's cursor, and that cursor is what AddLeistung takes as the chosen
        // service.
        ASSERT_TRUE(
            e.ADOQuery_All_Vertragsleistungen.Locate(QStringLiteral("Bezeichnung"), QString::fromUtf8(name)));
    }
    // Reads the rows by index instead of stepping through them with First and Next. The Ctrl test
    // calls this between two replacements that both depend on the same current row.
    static QStringList assigned(Editor& e)
    {
        QStringList out;
        TClientDataSet& s = e.ClientDataSet_VM_Leistungen;
        for (int row = 0; row < s.RecordCount(); ++row)
            out << s.RowValue(row, s.FieldByName(QStringLiteral("Bezeichnung"))).toString();
        return out;
    }
    // "code amount description reason" of every stored cost item of a model.
    static QStringList storedCosts(const char* id)
    {
        // CONCAT_WS drops NULL arguments without leaving a gap, so a missing description is turned
        // into '-'. An item without one reads "2 10 25.00 - 0" and its reason stays in the last
        // place.
        return strings(
            QStringLiteral("SELECT CONCAT_WS(' ', Kosten_LFN, Kosten_Intervall, Kosten_Betrag,"
                           " IFNULL(Kosten_Bezeichnung, '-'), Kosten_Grund) FROM tab_vertragsmodelle_kosten"
                           " WHERE VM_ID = %1 ORDER BY Kosten_LFN")
                .arg(q(id)));
    }
    static QStringList storedServices(const char* id)
    {
        return strings(
            QStringLiteral("SELECT CONCAT_WS(' ', Dienstleistung_ID, DPZ, DPZ_Art, Wochentage)"
                           " FROM tab_vm_dienstleistungen WHERE VM_ID = %1 ORDER BY Dienstleistung_ID")
                .arg(q(id)));
    }
    // Enters a cost item as a user would: new item, interval, amount, then the flags. The interval
    // comes before the flags because a one-off item (10) has its flag boxes disabled. The item is
    // not posted here; tests rely on finding it still in dsInsert after a refused save.
    static void newCost(Editor& e, const QString& amount, int period, bool iv, bool ig)
    {
        click(e.ToolButton_NewKostenItem);
        e.DBLookupComboBox_Kosten_Intervall->SetKeyValue(period);
        type(e.DBEdit_Kosten_Betrag, amount);
        if (iv)
            click(e.DBCheckBox_IV);
        if (ig)
            click(e.DBCheckBox_IG);
    }
};

// Answers ConfirmByCode with the code it shows.
class CodeTyper : public DialogService
{
public:
    // Installs itself as the dialog service for as long as the object lives, and the destructor
    // puts the previous one back. It is therefore used in a block of its own around the action it
    // answers.
    CodeTyper() : m_previous(SetDialogService(this)) {}
    ~CodeTyper() override { SetDialogService(m_previous); }
    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        // Messages are confirmed and kept, so a test can show that none appeared and print their
        // text if one did.
        Messages << request.Text;
        return mrOk;
    }
    bool Input(TInputRequest& request) override
    {
        Prompts << request.Prompt;
        // The prompt must end in "Code: " and four digits, and those digits are handed back as the
        // input. If the prompt has another form, captured(1) is empty and an empty value is
        // entered.
        request.Value =
            QRegularExpression(QStringLiteral("Code: (\\d{4})$")).match(request.Prompt).captured(1);
        return true;
    }
    // Folder and file choices are answered as cancelled; the deletion this class is used for asks
    // for neither.
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }
    QStringList Messages;
    QStringList Prompts;

private:
    DialogService* m_previous;
};

} // namespace

// The stored code is the period plus 10 for IV plus 20 for IG: 12 with both gives 12 + 10 + 20 =
// 42, and 18 with IG alone gives 38. IG is held as 2, not 1, so the split has to give back 2 as
// well.
TEST(VertragsmodellRegeln, TheCostCodeBothWays)
{
    const struct
    {
        int periode, iv, ig, code;
    } cases[] = {
        {12, 1, 2, 42},
        {12, 0, 0, 12},
        {12, 1, 0, 22},
        {12, 0, 2, 32},
        {16, 1, 2, 46},
        {18, 0, 2, 38},
        // A one-off item never carries a flag.
        {10, 1, 2, 10},
        {10, 0, 0, 10},
        {10, -1, -1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(VMKostenIntervallCode(c.periode, c.iv, c.ig), c.code);
        int periode = 0, iv = 0, ig = 0;
        VMKostenIntervallSplit(c.code, periode, iv, ig);
        EXPECT_EQ(periode, c.periode);
        // A one-off item loses its flags on the way to the code, so they cannot come back as they
        // went in: 10 with flags 1 and 2 is stored as 10 and splits into 10, 0, 0.
        if (c.periode != 10) {
            EXPECT_EQ(iv, c.iv);
            EXPECT_EQ(ig, c.ig);
        } else {
            EXPECT_EQ(iv, 0);
            EXPECT_EQ(ig, 0);
        }
    }
}

// Checks the decision alone, without an editor. Six services is the limit for adding, but a
// replacement keeps the count and so works with six assigned: 7 beeps without Ctrl and replaces
// with it. A chosen id of 0 beeps, as does Ctrl without a current row. An assigned service beeps
// when added and does nothing as a replacement.
TEST(VertragsmodellRegeln, AddingAServiceToTheAssignedOnes)
{
    const QList<int> two{3, 5};
    const QList<int> six{1, 2, 3, 4, 5, 6};
    const struct
    {
        QList<int> assigned;
        int chosen;
        bool ctrl;
        bool current;
        TVMLeistungHinzu expected;
    } cases[] = {
        {{}, 3, false, false, vlAnfuegen}, {two, 1, false, true, vlAnfuegen},
        {two, 3, false, true, vlPiep},     {six, 7, false, true, vlPiep},
        {two, 0, false, true, vlPiep},     {two, 1, true, true, vlErsetzen},
        {two, 5, true, true, vlNichts},    {six, 7, true, true, vlErsetzen},
        {{}, 1, true, false, vlPiep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.assigned.size() << " assigned, chosen " << c.chosen << " ctrl " << c.ctrl);
        EXPECT_EQ(VMLeistungHinzufuegen(c.assigned, c.chosen, c.ctrl, c.current), c.expected);
    }
}

// Bit 0 is the master box: ticking it gives 255 and clearing it gives 0, whatever the other bits
// were. The other bits change alone: 255 without bit 2 is 255 - 4 = 251, and 1 with bit 7 is 1 +
// 128 = 129. Clearing a bit that is not set leaves the mask as it was.
TEST(VertragsmodellRegeln, WeekdayBoxesAndFlatrate)
{
    const struct
    {
        int mask, bit;
        bool on;
        int expected;
    } days[] = {
        {255, 0, false, 0},  {0, 0, true, 255}, {255, 2, false, 251},
        {251, 2, true, 255}, {1, 7, true, 129}, {129, 1, false, 129},
    };
    for (const auto& d : days)
        EXPECT_EQ(VMWochentage(d.mask, d.bit, d.on), d.expected) << d.mask << " bit " << d.bit;

    // A flatrate has no count, so its DPZ becomes 0 whatever it was, and the word is matched in
    // either case. Other kinds need at least 1: a 0 left over from a flatrate becomes 1, while 4
    // stays 4.
    EXPECT_EQ(VMDPZFuerArt(QStringLiteral("Flatrate"), 3), 0);
    EXPECT_EQ(VMDPZFuerArt(QStringLiteral("FLATRATE"), 1), 0);
    EXPECT_EQ(VMDPZFuerArt(QStringLiteral("Woche"), 0), 1);
    EXPECT_EQ(VMDPZFuerArt(QStringLiteral("Monat"), 4), 4);
}

// The locations are named only when there is more than one. An empty text means that nothing
// stands in the way of deleting, so callers can use it as the test itself.
TEST(VertragsmodellRegeln, TheRefusalToDeleteAModelInUse)
{
    EXPECT_EQ(VertragsmodellLoeschSperre({3, 2}),
              QStringLiteral("Zu diesem Vertragsmodell gibt es noch 3 aktive Verträge (an 2 Standorten).\n\r"
                             "Löschen daher nicht möglich!"));
    EXPECT_EQ(
        VertragsmodellLoeschSperre({3, 1}),
        QStringLiteral(
            "Zu diesem Vertragsmodell gibt es noch 3 aktive Verträge.\n\rLöschen daher nicht möglich!"));
    EXPECT_TRUE(VertragsmodellLoeschSperre({0, 0}).isEmpty());
}

// A new model: its costs are entered before the first save, its services only after it; a
// monthly item with IV and IG is stored as 42 and shown again as monthly, IV and IG.
TEST_F(VertragsmodellTest, ANewModelTakesItsCostsFirstAndItsServicesAfterTheFirstSave)
{
    Editor e;
    // An empty id together with true opens the editor for a new model, with the given provider
    // already chosen.
    ASSERT_TRUE(e.Load_Vertragsmodell(QString(), QStringLiteral("DL00000001"), true));
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Neues Vertragsmodell erfassen..."));
    EXPECT_FALSE(e.Button_Add_Leistung->isEnabled());
    chooseCatalogue(e, "Sauna");
    // The disabled button is not the sole guard: calling AddLeistung directly on an unsaved model
    // is refused too, although a catalogue service is chosen.
    EXPECT_EQ(e.AddLeistung(false), vlPiep);

    type(e.DBEdit_Modellname, QStringLiteral("Fitness Flex"));
    e.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("AktivAb")).SetAsDateTime(EncodeDate(2025, 1, 1));
    e.DBLookupComboBox_DienstleisterKonto->SetKeyValue(QStringLiteral("BK00000001"));
    // Another provider has other accounts: the chosen one goes, and comes back with its provider.
    exec(QStringLiteral(
        "INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1) VALUES ('DL00000002', 'B')"));
    ASSERT_TRUE(e.ADOQuery_Dienstleister.Active());
    // The second provider was inserted behind the editor's back, so the lookup has to be read
    // again before that key can be chosen.
    e.ADOQuery_Dienstleister.Requery();
    e.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000002"));
    EXPECT_TRUE(e.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("BK_ID_Dienstleister")).IsNull());
    EXPECT_TRUE(e.ADOQuery_DienstleisterKonten.IsEmpty());
    e.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    e.DBLookupComboBox_DienstleisterKonto->SetKeyValue(QStringLiteral("BK00000001"));
    e.DBLookupComboBox_Zahlweise->SetKeyValue(12);
    // The second payment box is stored as ZahlungsArt 2. With the interval 12 set just above, it
    // makes the "12 2" in the row expected below.
    click(e.DBCheckBox_Zahlung[1]);
    // The amount is typed with a decimal comma and stored as 39.90; period 12 with both flags
    // becomes code 42.
    newCost(e, QStringLiteral("39,90"), 12, true, true);
    // The spaces around the description are there to be trimmed: the stored row shows plain
    // "Beitrag".
    type(e.DBEdit_Kosten_Bezeichnung, QStringLiteral("  Beitrag  "));
    newCost(e, QStringLiteral("25"), 10, false, false);
    EXPECT_FALSE(e.DBCheckBox_IV->isEnabled()) << "a one-off item has neither flag";

    // No answer is scripted, because a complete model has to be saved without a question or a
    // message.
    ScriptedDialogs dialogs;
    click(e.BitBtn_Uebernehmen);
    EXPECT_TRUE(dialogs.ShownDialogs().empty());
    EXPECT_EQ(
        strings(QStringLiteral("SELECT CONCAT_WS(' ', VM_ID, Modellname, AktivAb, Dienstleister_ID,"
                               " BK_ID_Dienstleister, ZahlungsIntervall, ZahlungsArt, RezeptArtID, RO)"
                               " FROM tab_vertragsmodelle")),
        QStringList{QStringLiteral("VM00000001 Fitness Flex 2025-01-01 DL00000001 BK00000001 12 2 0 0")});
    EXPECT_EQ(storedCosts("VM00000001"),
              (QStringList{QStringLiteral("1 42 39.90 Beitrag 0"), QStringLiteral("2 10 25.00 - 0")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0)
        << "the id's reservation ends";

    // The saved model is shown again: its costs as entered, its services can be assigned now.
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Vertragsmodell - [ Fitness Flex ]"));
    // After the save the editor works on rows read back in split form, so the stored 42 must show
    // as period 12, iv 1 and ig 2 and not as the raw code.
    TClientDataSet& costs = e.ClientDataSet_VM_Kosten;
    ASSERT_EQ(costs.RecordCount(), 2);
    costs.First();
    EXPECT_EQ(costs.FieldByName(QStringLiteral("Kosten_Intervall")).AsInteger(), 12);
    EXPECT_EQ(costs.FieldByName(QStringLiteral("iv")).AsInteger(), 1);
    EXPECT_EQ(costs.FieldByName(QStringLiteral("ig")).AsInteger(), 2);
    EXPECT_TRUE(e.DBCheckBox_IV->Checked());
    EXPECT_TRUE(e.DBCheckBox_IG->Checked());
    EXPECT_EQ(costs.FieldByName(QStringLiteral("IntervallText")).AsString(), QStringLiteral("monatlich"));
    // Moving to the one-off item must also clear the box ticked for the row before it, which shows
    // that the boxes follow the current row.
    costs.Next();
    EXPECT_EQ(costs.FieldByName(QStringLiteral("Kosten_Intervall")).AsInteger(), 10);
    EXPECT_FALSE(e.DBCheckBox_IV->Checked());

    EXPECT_TRUE(e.Button_Add_Leistung->isEnabled());
    chooseCatalogue(e, "Sauna");
    click(e.Button_Add_Leistung);
    chooseCatalogue(e, "Gerätetraining");
    click(e.Button_Add_Leistung);
    // Sauna was added first but is listed second: the list is in order of name, not in order of
    // adding.
    EXPECT_EQ(assigned(e), (QStringList{QStringLiteral("Gerätetraining"), QStringLiteral("Sauna")}));
    click(e.BitBtn_Close_Save);
    EXPECT_EQ(e.result(), mrOk);
    // Services added from the catalogue start with a count of 1 per week, valid on all days (255).
    EXPECT_EQ(storedServices("VM00000001"),
              (QStringList{QStringLiteral("1 1 Woche 255"), QStringLiteral("3 1 Woche 255")}));
}

TEST_F(VertragsmodellTest, RequiredFieldsAndAmountsOutOfRangeAreRefused)
{
    Editor e;
    // With "#" as the provider none is chosen, so the provider is listed among the missing fields.
    // The three missing fields are reported together in one message.
    ASSERT_TRUE(e.Load_Vertragsmodell(QString(), QStringLiteral("#"), true));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk,
                   "Ergänzen Sie nachfolgende Angaben!\r\n\r\nModellname\r\nGültig ab\r\nDienstleister");
    EXPECT_FALSE(e.SaveVertragsmodell());

    type(e.DBEdit_Modellname, QStringLiteral("Probe"));
    e.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("AktivAb")).SetAsDateTime(EncodeDate(2025, 1, 1));
    e.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    dialogs.Answer(mrOk, "Kalkulation: Kostenbetrag ungültig");
    // One cent above the limit. The limit itself is allowed, as the second attempt with 1000000
    // shows.
    newCost(e, QStringLiteral("1000000,01"), 12, false, false);
    EXPECT_FALSE(e.SaveVertragsmodell());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vertragsmodelle")), 0);
    EXPECT_EQ(e.ClientDataSet_VM_Kosten.State(), dsInsert) << "the item stays for correction";
    // The refused item is still the one being inserted, so typing a new amount corrects it in
    // place. Just one row, number 1, is stored in the end.
    type(e.DBEdit_Kosten_Betrag, QStringLiteral("1000000"));
    EXPECT_TRUE(e.SaveVertragsmodell());
    EXPECT_EQ(storedCosts("VM00000001"), QStringList{QStringLiteral("1 12 1000000.00 - 0")});
    // Fails the test if a scripted answer was never asked for, so a refusal that went missing is
    // noticed.
    dialogs.VerifyAllUsed();
}

// A cost item left blank (no reason, description or amount) is not stored: the save says why and
// the item stays until it is filled in or deleted. One stored blank by an earlier version keeps
// its place while its interval changes.
TEST_F(VertragsmodellTest, ABlankCostItemIsRefused)
{
    Editor e;
    ASSERT_TRUE(e.Load_Vertragsmodell(QString(), QStringLiteral("#"), true));
    type(e.DBEdit_Modellname, QStringLiteral("Probe"));
    e.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("AktivAb")).SetAsDateTime(EncodeDate(2025, 1, 1));
    e.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtWarning, KostenPostenLeerText());
    // An amount of 0 and a description of spaces both count as left blank, so this item is refused
    // although something was typed into each field.
    newCost(e, QStringLiteral("0"), 12, false, false);
    type(e.DBEdit_Kosten_Bezeichnung, QStringLiteral("   "));
    EXPECT_FALSE(e.SaveVertragsmodell());
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vertragsmodelle")), 0);
    EXPECT_EQ(e.ClientDataSet_VM_Kosten.State(), dsInsert);
    // Deleting the item that was never stored removes the obstacle. A model without any cost items
    // can be saved.
    click(e.ToolButton_DeleteKostenItem);
    EXPECT_TRUE(e.SaveVertragsmodell());
    EXPECT_EQ(storedCosts("VM00000001"), QStringList{});

    // Written straight to the table, since the editor itself would refuse the first item. Item 1
    // is blank; item 2 has an amount and is the one emptied further down.
    exec(QStringLiteral("INSERT INTO tab_vertragsmodelle_kosten (VM_ID, Kosten_LFN, Kosten_Betrag,"
                        " Kosten_Intervall, Kosten_Bezeichnung, Kosten_Grund) VALUES"
                        " ('VM00000001', 1, 0, 10, NULL, 0), ('VM00000001', 2, 15, 10, NULL, 0)"));
    ASSERT_TRUE(e.Load_Vertragsmodell(QStringLiteral("VM00000001"), QStringLiteral("DL00000001"), false));
    e.ClientDataSet_VM_Kosten.First();
    // Only the interval of the blank item changes. The save at the end accepts it as "1 12 0.00 -
    // 0", so being blank blocks new and newly emptied items, not one that was stored blank
    // already.
    e.DBLookupComboBox_Kosten_Intervall->SetKeyValue(12);
    e.ClientDataSet_VM_Kosten.Next();
    // Emptying a stored item is refused as well.
    dialogs.Answer(mrOk, mtWarning, KostenPostenLeerText());
    type(e.DBEdit_Kosten_Betrag, QStringLiteral("0"));
    EXPECT_FALSE(e.SaveVertragsmodell());
    dialogs.VerifyAllUsed();
    type(e.DBEdit_Kosten_Betrag, QStringLiteral("15"));
    EXPECT_TRUE(e.SaveVertragsmodell());
    EXPECT_EQ(storedCosts("VM00000001"),
              (QStringList{QStringLiteral("1 12 0.00 - 0"), QStringLiteral("2 10 15.00 - 0")}));
}

// At most six services, none twice; Ctrl replaces the current one after asking.
TEST_F(VertragsmodellTest, ServicesAreAddedUpToSixAndReplacedWithCtrl)
{
    // Model 1 is at the limit of six, model 2 has room left. This separates a refusal for being
    // full from one for a service already assigned.
    addModel("VM00000001", "Sechs", "2025-01-01", nullptr, {1, 2, 3, 4, 5, 6});
    addModel("VM00000002", "Zwei", "2025-01-01", nullptr, {1, 3});
    {
        Editor e;
        ASSERT_TRUE(e.Load_Vertragsmodell(QStringLiteral("VM00000001"), QString(), false));
        chooseCatalogue(e, "Ernährungsberatung");
        EXPECT_EQ(e.AddLeistung(false), vlPiep);
        EXPECT_EQ(assigned(e).size(), 6);
    }
    Editor e;
    ASSERT_TRUE(e.Load_Vertragsmodell(QStringLiteral("VM00000002"), QString(), false));
    chooseCatalogue(e, "Sauna");
    // Sauna is service 3 and belongs to model 2 already, so there is room but it would be there
    // twice.
    EXPECT_EQ(e.AddLeistung(false), vlPiep);
    EXPECT_EQ(e.AddLeistung(true), vlNichts) << "an assigned service is no replacement";

    // The replacement acts on the current row of the assigned services, so the row to be replaced
    // is located first. The question names both services, which proves that the right pair was
    // taken.
    ASSERT_TRUE(e.ClientDataSet_VM_Leistungen.Locate(QStringLiteral("Bezeichnung"),
                                                     QStringLiteral("Gerätetraining")));
    chooseCatalogue(e, "Massage");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrNo,
                   "Soll die Leistung 'Gerätetraining'\r\ndurch die Leistung 'Massage'\r\nersetzt werden?");
    click(e.Button_Add_Leistung, Qt::ControlModifier);
    // Answering No leaves the list as it was and Gerätetraining current, so the same replacement
    // can be asked for again below.
    EXPECT_EQ(assigned(e), (QStringList{QStringLiteral("Gerätetraining"), QStringLiteral("Sauna")}));
    dialogs.Answer(mrYes, "durch die Leistung 'Massage'");
    e.Button_Add_Leistung->setFocus();
    // The second attempt presses the button with Ctrl+Space, because Ctrl has to count for the
    // keyboard as well as for a mouse click.
    QTest::keyClick(e.Button_Add_Leistung, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(assigned(e), (QStringList{QStringLiteral("Massage"), QStringLiteral("Sauna")}));
    ASSERT_TRUE(e.ClientDataSet_VM_Leistungen.Locate(QStringLiteral("Bezeichnung"), QStringLiteral("Sauna")));
    click(e.Button_Delete_Leistung);
    EXPECT_TRUE(e.SaveVertragsmodell());
    // The replaced service keeps its counts; the removed one is gone.
    EXPECT_EQ(storedServices("VM00000002"), QStringList{QStringLiteral("6 2 Woche 255")});
    dialogs.VerifyAllUsed();
}

TEST_F(VertragsmodellTest, FlatrateAndTheWeekdayBoxesSetTheirColumns)
{
    addModel("VM00000001", "Eins", "2025-01-01", nullptr, {2});
    Editor e;
    ASSERT_TRUE(e.Load_Vertragsmodell(QStringLiteral("VM00000001"), QString(), false));
    // On screen, so that a click on a day box hits its label.
    e.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(e.GroupBox_Verfuegbarkeit->title(), QStringLiteral(" Verfügbarkeit für 'Kursangebot' "));
    TClientDataSet& s = e.ClientDataSet_VM_Leistungen;
    EXPECT_EQ(e.DBComboBox_DPZ_Art->Items(),
              (QStringList{QStringLiteral("Einheiten"), QStringLiteral("Tag"), QStringLiteral("Woche"),
                           QStringLiteral("Monat"), QStringLiteral("Flatrate")}));

    // Chosen by its first letter, as the keyboard chooses in a drop-down list.
    e.DBComboBox_DPZ_Art->setFocus();
    // The letter F selects "Flatrate" and Return takes the choice over into the dataset. The count
    // then drops to 0 and its edit is locked.
    QTest::keyClick(e.DBComboBox_DPZ_Art, Qt::Key_F);
    QTest::keyClick(e.DBComboBox_DPZ_Art, Qt::Key_Return);
    EXPECT_EQ(s.FieldByName(QStringLiteral("DPZ")).AsInteger(), 0);
    EXPECT_FALSE(e.DBEdit_DPZ->isEnabled());
    // One step up from "Flatrate" is "Monat". The 0 is raised to 1, not put back to what it was
    // before, and the edit opens again.
    QTest::keyClick(e.DBComboBox_DPZ_Art, Qt::Key_Up);
    QTest::keyClick(e.DBComboBox_DPZ_Art, Qt::Key_Return);
    EXPECT_EQ(s.FieldByName(QStringLiteral("DPZ")).AsInteger(), 1);
    EXPECT_TRUE(e.DBEdit_DPZ->isEnabled());

    EXPECT_TRUE(e.CheckBox_Nutzungstage[0]->isChecked());
    // Unticking box 0 clears the whole mask, so the boxes of the single days have nothing to act
    // on until it is ticked again.
    click(e.CheckBox_Nutzungstage[0]);
    EXPECT_EQ(s.FieldByName(QStringLiteral("Wochentage")).AsInteger(), 0);
    EXPECT_FALSE(e.CheckBox_Nutzungstage[2]->isEnabled()) << "days only count while 'gültig nur:' is ticked";
    click(e.CheckBox_Nutzungstage[0]);
    EXPECT_EQ(s.FieldByName(QStringLiteral("Wochentage")).AsInteger(), 255);
    // Taking out bit 2 leaves 255 - 4 = 251, which is stored together with the 1 and "Monat" set
    // above.
    click(e.CheckBox_Nutzungstage[2]);
    EXPECT_TRUE(e.SaveVertragsmodell());
    EXPECT_EQ(storedServices("VM00000001"), QStringList{QStringLiteral("2 1 Monat 251")});
}

// A cost item or service that cannot be written fails the whole save with its message; the model
// row is not written either, and the editor still holds every change for the next attempt.
TEST_F(VertragsmodellTest, ARowThatCannotBeWrittenFailsTheSaveAndNothingIsLost)
{
    // Costs are given as "amount:interval code", so "30:12" is 30.00 per month. The fixture also
    // gives the item the description "Posten 1" and the reason 1, which show up in the stored rows
    // below.
    addModel("VM00000001", "Alt", "2025-01-01", nullptr, {1}, {QStringLiteral("30:12")});
    // Name, services and costs in one string, so the comparison after the failed save covers all
    // three tables at once.
    const QStringList before = strings(QStringLiteral(
        "SELECT CONCAT_WS('|', Modellname, (SELECT GROUP_CONCAT(Dienstleistung_ID) FROM "
        "tab_vm_dienstleistungen),"
        " (SELECT GROUP_CONCAT(CONCAT(Kosten_LFN, ':', Kosten_Betrag)) FROM tab_vertragsmodelle_kosten))"
        " FROM tab_vertragsmodelle"));
    Editor e;
    ASSERT_TRUE(e.Load_Vertragsmodell(QStringLiteral("VM00000001"), QString(), false));
    type(e.DBEdit_Modellname, QStringLiteral("Neu"));
    chooseCatalogue(e, "Sauna");
    // One change of each sort is pending: a new name, an added service, a changed cost item and a
    // new one.
    e.AddLeistung(false);
    e.ClientDataSet_VM_Kosten.First();
    type(e.DBEdit_Kosten_Betrag, QStringLiteral("35"));
    newCost(e, QStringLiteral("10"), 10, false, false);

    // The trigger blocks inserts but not updates of cost items. Whatever the save wrote before
    // reaching the new item therefore has to be undone with it.
    addFailingTrigger("vmk_kaputt", "BEFORE INSERT ON tab_vertragsmodelle_kosten");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Das Vertragsmodell konnte nicht gespeichert werden.\r\n\r\n");
    EXPECT_FALSE(e.SaveVertragsmodell());
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
    // The message carries the database's own error text after the fixed sentence, so the user can
    // see the cause.
    EXPECT_TRUE(dialogs.ShownDialogs().front().Text.contains(QStringLiteral("kaputt")));
    EXPECT_EQ(
        strings(QStringLiteral(
            "SELECT CONCAT_WS('|', Modellname, (SELECT GROUP_CONCAT(Dienstleistung_ID) FROM "
            "tab_vm_dienstleistungen), (SELECT GROUP_CONCAT(CONCAT(Kosten_LFN, ':', Kosten_Betrag)) FROM "
            "tab_vertragsmodelle_kosten)) FROM tab_vertragsmodelle")),
        before);
    EXPECT_EQ(e.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("Modellname")).AsString(),
              QStringLiteral("Neu"));
    EXPECT_EQ(assigned(e).size(), 2);
    // The changed and the new cost item must still count as unsaved. If the failed save had
    // cleared them, the next one would leave them out without a word.
    EXPECT_EQ(e.ClientDataSet_VM_Kosten.ChangeCount(), 2);

    exec(QStringLiteral("DROP TRIGGER vmk_kaputt"));
    // The trigger was dropped by hand, so the fixture's list of triggers is emptied to match.
    m_triggers.clear();
    // The same editor saves again without anything being typed anew, and the rows below contain
    // all four changes.
    EXPECT_TRUE(e.SaveVertragsmodell());
    EXPECT_EQ(value(QStringLiteral("SELECT Modellname FROM tab_vertragsmodelle")).toString(),
              QStringLiteral("Neu"));
    EXPECT_EQ(storedServices("VM00000001"),
              (QStringList{QStringLiteral("1 2 Woche 255"), QStringLiteral("3 1 Woche 255")}));
    EXPECT_EQ(storedCosts("VM00000001"),
              (QStringList{QStringLiteral("1 12 35.00 Posten 1 1"), QStringLiteral("2 10 10.00 - 0")}));
    dialogs.VerifyAllUsed();
}

// A new model whose write fails gives its reserved id back and stays new.
TEST_F(VertragsmodellTest, AFailedFirstSaveReleasesTheReservedId)
{
    Editor e;
    ASSERT_TRUE(e.Load_Vertragsmodell(QString(), QStringLiteral("DL00000001"), true));
    type(e.DBEdit_Modellname, QStringLiteral("Neu"));
    e.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("AktivAb")).SetAsDateTime(EncodeDate(2025, 1, 1));
    newCost(e, QStringLiteral("12"), 12, false, false);
    // The failure comes from the cost item, at a point where the save already needs the new
    // model's id.
    addFailingTrigger("vmk_kaputt", "BEFORE INSERT ON tab_vertragsmodelle_kosten");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "kaputt");
    EXPECT_FALSE(e.SaveVertragsmodell());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vertragsmodelle")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
    // The empty id marks the model as still new. If the failed id were kept, the next save would
    // take the model for one already stored.
    EXPECT_TRUE(e.VM_ID().isEmpty());

    exec(QStringLiteral("DROP TRIGGER vmk_kaputt"));
    m_triggers.clear();
    EXPECT_TRUE(e.SaveVertragsmodell());
    // The released number is used again: the second attempt stores the model as VM00000001,
    // without a gap.
    EXPECT_EQ(storedCosts("VM00000001"), QStringList{QStringLiteral("1 12 12.00 - 0")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
    dialogs.VerifyAllUsed();
}

// Another workstation has the turn of the model numbers while a new model is saved: its id is made
// within the save's bound, so the turn is waited for no longer than a row lock (the id's own wait
// of ten seconds had come on top of the save's). With the new model's key held there as well the
// save is refused within a quarter of a minute, nothing written and the id given back.
TEST_F(VertragsmodellTest, ANewModelsIdWaitsForItsTurnAtAnotherWorkstationWithinTheSavesTime)
{
    // Both rounds expect the id VM00000001, so each has to start with an empty model table. The
    // first round deletes its model for that reason; the second writes none.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the key held as well" : "only the turn held");
        Editor e;
        ASSERT_TRUE(e.Load_Vertragsmodell(QString(), QStringLiteral("DL00000001"), true));
        type(e.DBEdit_Modellname, QStringLiteral("Neu"));
        e.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("AktivAb"))
            .SetAsDateTime(EncodeDate(2025, 1, 1));
        TConnection other;
        other.Open(Params());
        // The lock belongs to the second connection and is held until the end of the round. It is
        // declared after the connection, so it is destroyed first and can still release itself
        // there.
        const TSequenceLock turn(other, ConnectionDatabase(other), QStringLiteral("tab_vertragsmodelle"),
                                 TSequenceLock::AllLocationsScope);
        ASSERT_TRUE(turn.Held());
        if (held) {
            // In the middle of a write of its own, the other workstation keeps the key's place.
            other.ExecSQL(QStringLiteral("START TRANSACTION"));
            // The row does not exist yet. A locking read of a missing key still blocks that place
            // in the index under InnoDB, so the insert of the new model has to wait there.
            other.Select(
                QStringLiteral("SELECT 1 FROM tab_vertragsmodelle WHERE VM_ID = 'VM00000001' FOR UPDATE"));
            // Set up before the click, because the refusal appears while the click is still being
            // handled.
            TRefusalExpected refusal(VertragsmodellGesperrtText());
            click(e.BitBtn_Uebernehmen);
            refusal.Verify();
            other.ExecSQL(QStringLiteral("ROLLBACK"));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vertragsmodelle")), 0);
            EXPECT_TRUE(e.VM_ID().isEmpty()) << "the next save makes an id again";
        } else {
            ScriptedDialogs dialogs;
            QElapsedTimer timer;
            timer.start();
            click(e.BitBtn_Uebernehmen);
            // The turn stays held throughout, so the save has to go on without it once the wait is
            // over. Two seconds are allowed on top of the lock wait; elapsed() counts
            // milliseconds, hence the factor 1000.
            EXPECT_LT(timer.elapsed(), (InteractiveLockWaitSeconds + 2) * 1000);
            EXPECT_TRUE(dialogs.ShownDialogs().empty());
            EXPECT_EQ(
                strings(QStringLiteral("SELECT CONCAT_WS(' ', VM_ID, Modellname) FROM tab_vertragsmodelle")),
                QStringList{QStringLiteral("VM00000001 Neu")});
            exec(QStringLiteral("DELETE FROM tab_vertragsmodelle"));
        }
        // In both rounds, saved or refused, the reservation of the id must be gone from the lock
        // table.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
    }
}

// Another workstation takes the next running number of the model's costs between this one's
// count and its insert: the save is written again and the item takes the number after it.
TEST_F(VertragsmodellTest, ACostNumberTakenMeanwhileIsTakenAgain)
{
    addModel("VM00000001", "Eins", "2025-01-01", nullptr, {}, {QStringLiteral("30:12")});
    Editor e;
    ASSERT_TRUE(e.Load_Vertragsmodell(QStringLiteral("VM00000001"), QString(), false));
    newCost(e, QStringLiteral("5"), 10, false, false);
    bool taken = false;
    // Runs after statements on the editor's connection and slips in the other workstation's insert
    // at the critical point. Statements outside a transaction are passed over, since the number is
    // counted inside the save's own.
    conn().AfterStatement = [&] {
        // Right after the first read inside the save's transaction: the count of the items.
        if (taken || !conn().InTransaction())
            return;
        // Set before the insert, so the number is taken once only. The repeated save runs through
        // this hook too, and a second insert of number 2 would fail.
        taken = true;
        // The other workstation's item, committed at once.
        exec(QStringLiteral("INSERT INTO tab_vertragsmodelle_kosten (VM_ID, Kosten_LFN, Kosten_Betrag) "
                            "VALUES ('VM00000001', 2, 7)"));
    };
    const bool saved = e.SaveVertragsmodell();
    // The hook refers to the local variable above, so it is removed before the test reads the
    // result and ends.
    conn().AfterStatement = nullptr;
    EXPECT_TRUE(taken);
    EXPECT_TRUE(saved);
    // Number 2 belongs to the other workstation's item, with its amount of 7. This editor's item
    // was first counted as 2 and moves on to 3; neither overwrites the other.
    EXPECT_EQ(storedCosts("VM00000001"),
              (QStringList{QStringLiteral("1 12 30.00 Posten 1 1"), QStringLiteral("2 10 7.00 - 0"),
                           QStringLiteral("3 10 5.00 - 0")}));
}

// Paused contracts count as users of a model as much as active ones; only ended ones do not.
TEST_F(VertragsmodellTest, AModelUsedByAPausedContractIsNotDeleted)
{
    addModel("VM00000001", "Belegt", "2025-01-01", nullptr, {1}, {QStringLiteral("30:12")});
    addModel("VM00000002", "Frei", "2025-01-01", nullptr, {1, 2}, {QStringLiteral("30:12")});
    // Three contracts with status 0 or 2 stay on model 1, at locations 1 and 2, which gives the
    // counts 3 and 2 checked below. The fourth has status 1 and is moved to the other model.
    for (auto [id, status, standort] : {std::tuple{"VG00000001", 0, 1}, std::tuple{"VG00000002", 2, 2},
                                        std::tuple{"VG00000003", 0, 2}, std::tuple{"VG00000004", 1, 1}}) {
        addContract(id, "2025-01-01", nullptr, status, standort);
        exec(QStringLiteral("UPDATE tab_vertraege SET VM_ID = 'VM00000001' WHERE Rezept_ID = %1").arg(q(id)));
    }
    // The model to be deleted has a contract too, but one with status 1. Its deletion succeeds
    // further down, which shows that such a contract does not block it.
    exec(QStringLiteral("UPDATE tab_vertraege SET VM_ID = 'VM00000002' WHERE Rezept_ID = 'VG00000004'"));
    const TVMVerwendung used = VertragsmodellVerwendung(conn(), QStringLiteral("VM00000001"));
    EXPECT_EQ(used.Vertraege, 3);
    EXPECT_EQ(used.Standorte, 2);

    TFRAME_Vertragsmodelle_OstraDevCtrl frame;
    frame.AfterConstruction();
    // The list stays empty until a provider is chosen, so this has to happen before a row can be
    // located or deleted.
    frame.ComboBox_Dienstleister->setCurrentIndex(
        frame.ComboBox_Dienstleister->findData(QStringLiteral("DL00000001")));
    ASSERT_EQ(frame.ADOQuery_Vertragsmodelle.RecordCount(), 2);
    TOstraDevDbGrid* grid = frame.OstraDevDbGrid_Masterdata;
    // The deletion is started by Ctrl+Delete in the grid and acts on the current row, so the tests
    // below locate the model first.
    const auto ctrlDelete = [grid] {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    };
    {
        // The user is shared state outside this test, so the right is taken away for this one
        // attempt and given back at once. The refusal comes before any question about the model.
        user.b_istAdmin = false;
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Löschen nur durch Administratoren!");
        ctrlDelete();
        user.b_istAdmin = true;
    }
    ASSERT_TRUE(frame.ADOQuery_Vertragsmodelle.Locate(QStringLiteral("VM_ID"), QStringLiteral("VM00000001")));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Zu diesem Vertragsmodell gibt es noch 3 aktive Verträge (an 2 Standorten).");
        ctrlDelete();
    }
    ASSERT_TRUE(frame.ADOQuery_Vertragsmodelle.Locate(QStringLiteral("VM_ID"), QStringLiteral("VM00000002")));
    {
        // An unused model is deleted after its confirmation code is typed in: one prompt, and no
        // message before or after it.
        CodeTyper typer;
        ctrlDelete();
        EXPECT_EQ(typer.Prompts.size(), 1);
        EXPECT_TRUE(typer.Messages.isEmpty()) << typer.Messages.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(strings(QStringLiteral("SELECT VM_ID FROM tab_vertragsmodelle")),
              QStringList{QStringLiteral("VM00000001")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vm_dienstleistungen WHERE VM_ID='VM00000002'")),
              0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM tab_vertragsmodelle_kosten WHERE VM_ID='VM00000002'")), 0);
    // The one service left is that of model 1, so the deletion took the rows of its own model and
    // no others.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vm_dienstleistungen")), 1);
    EXPECT_EQ(frame.ADOQuery_Vertragsmodelle.RecordCount(), 1);
}

// The list of a provider: models no longer active drawn faded, the current model's services and
// costs beside it, a search on the name.
TEST_F(VertragsmodellTest, TheListFadesModelsNoLongerActive)
{
    // A fixed today keeps the dates below on their sides of the limit: one model ended the day
    // before, one ends on this very day.
    setToday("2025-06-15");
    addModel("VM00000001", "Abgelaufen", "2024-01-01", "2025-06-14", {1}, {QStringLiteral("30:42")});
    addModel("VM00000002", "Offen", "2024-01-01", nullptr, {2}, {QStringLiteral("20:10")});
    // Without a description and with reason 0 the item has no name of its own; the list then shows
    // "sonstige Kosten" for it, as checked further down.
    exec(QStringLiteral("UPDATE tab_vertragsmodelle_kosten SET Kosten_Bezeichnung = NULL, Kosten_Grund = 0"
                        " WHERE VM_ID = 'VM00000002'"));
    addModel("VM00000003", "Heute", "2024-01-01", "2025-06-15");
    addModel("VM00000004", "Zukunft", "2026-01-01", nullptr);

    TFRAME_Vertragsmodelle_OstraDevCtrl frame;
    frame.AfterConstruction();
    EXPECT_EQ(frame.ADOQuery_Vertragsmodelle.RecordCount(), 0) << "no provider chosen at first";
    frame.ComboBox_Dienstleister->setCurrentIndex(
        frame.ComboBox_Dienstleister->findData(QStringLiteral("DL00000001")));
    EXPECT_EQ(frame.FrameTitle(), QStringLiteral("Vertragsmodelle  -  Fit und Gesund GmbH"));
    ASSERT_EQ(frame.ADOQuery_Vertragsmodelle.RecordCount(), 4);

    frame.resize(1000, 500);
    frame.show();
    QCoreApplication::processEvents();
    TOstraDevDbGrid* grid = frame.OstraDevDbGrid_Masterdata;
    // Rows by name: "Abgelaufen", "Heute", "Offen", "Zukunft" (the current one, drawn selected);
    // the darkest pixel of the name cell of each.
    frame.ADOQuery_Vertragsmodelle.Last();
    QCoreApplication::processEvents();
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    grid->viewport()->render(&image);
    // Measures how dark the text is drawn: the lowest grey value in the cell, from 0 for black to
    // 255 for white. FixedRows skips the heading, so row 0 is the first model.
    const auto darkest = [&](int row) {
        const QRect r = grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows() + row);
        int level = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                level = std::min(level, qGray(image.pixel(x, y)));
        return level;
    };
    // Faded text must stay above 80 and normal text below 60. The gap between the two leaves room
    // for differences in fonts and smoothing.
    EXPECT_GT(darkest(0), 80) << "ended yesterday: faded";
    EXPECT_LT(darkest(1), 60) << "ends today: still active";
    EXPECT_LT(darkest(2), 60) << "open-ended";

    // Back on "Abgelaufen", the services and costs beside the list must have followed the cursor
    // without being opened again.
    frame.ADOQuery_Vertragsmodelle.First();
    EXPECT_EQ(frame.ADOQuery_VM_Leistungen.FieldByName(QStringLiteral("Bezeichnung")).AsString(),
              QStringLiteral("Gerätetraining"));
    EXPECT_EQ(frame.ADOQuery_VM_Kosten.FieldByName(QStringLiteral("Position")).AsString(),
              QStringLiteral("Posten 1"));
    // The item was stored with code 42, and the text names just its period, as it would for a
    // plain 12.
    EXPECT_EQ(frame.ADOQuery_VM_Kosten.FieldByName(QStringLiteral("IntervallText")).AsString(),
              QStringLiteral("monatlich"));
    EXPECT_EQ(frame.ADOQuery_VM_Kosten.FieldByName(QStringLiteral("Kosten_Betrag")).DisplayText(),
              QStringLiteral("30,00"));
    frame.ADOQuery_Vertragsmodelle.Locate(QStringLiteral("VM_ID"), QStringLiteral("VM00000002"));
    EXPECT_EQ(frame.ADOQuery_VM_Kosten.FieldByName(QStringLiteral("Position")).AsString(),
              QStringLiteral("sonstige Kosten"));

    // Setting the text does not start the search by itself here; the action does. "heu" finds
    // "Heute" although the case differs, and none of the other three names contains it.
    frame.Edit_Suchen->setText(QStringLiteral("heu"));
    frame.Action_Search->trigger();
    EXPECT_EQ(frame.ADOQuery_Vertragsmodelle.RecordCount(), 1);
    // A single hit takes the singular "Datensatz". simplified() evens out the spaces, so the
    // layout of the label does not matter.
    EXPECT_EQ(frame.StaticText_Anzahl_DS->text().simplified(),
              QStringLiteral("Ergebnis der Abfrage: 1 Datensatz"));
}
