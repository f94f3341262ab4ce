// The insurance-card dialog of the customer record.
#include "components/grid/ostradevdbgrid.h"
#include "core/data/ostrahelperclass.h"
#include "customers/record/form_dlg_kvk_edit.h"
#include "kvkfixture.h"
#include "platform/colors.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "support/typeinto.h"
#include "support/whenmodal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class KVKDialogTest : public KVKTest
{
protected:
    void SetUp() override
    {
        KVKTest::SetUp();
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"),
                 QStringLiteral("'1970-02-01'"));
        record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
    }
    // The dialog as the record opens it, shown without its modal loop.
    std::unique_ptr<TFORM_DLG_KVK_Edit> openDialog()
    {
        auto dialog = std::make_unique<TFORM_DLG_KVK_Edit>(record);
        EXPECT_TRUE(dialog->Load_KVKOfKunde(record));
        dialog->show();
        QCoreApplication::processEvents();
        return dialog;
    }
    static void click(QWidget* button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
    }
    // A new row with valid values, then the change given.
    static void newValidRow(TFORM_DLG_KVK_Edit& dialog)
    {
        click(dialog.BitBtn_NewKVK);
        TClientDataSet& edit = dialog.ClientDataSet_Kunde_KVK_Edit;
        for (auto [name, text] : {std::pair{"KK_Nummer", "1234567"},
                                  {"Vorname", "Max"},
                                  {"Familienname", "Mann"},
                                  {"VersichertenNr", "B987654321"},
                                  {"Statusergaenzung", "1"},
                                  {"Geburtsdatum", "01021970"},
                                  {"Gueltigkeit", "1239"}})
            edit.FieldByName(QString::fromLatin1(name)).SetAsString(QString::fromLatin1(text));
    }
    static QStringList listRows(TFORM_DLG_KVK_Edit& dialog)
    {
        TClientDataSet& list = dialog.ClientDataSet_Kunde_KVK_List;
        QStringList rows;
        const TBookmark mark = list.GetBookmark();
        for (list.First(); !list.Eof(); list.Next())
            rows << fieldText(list, "KVK_ID") + QLatin1Char('|') + fieldText(list, "istArchiv");
        list.GotoBookmark(mark);
        return rows;
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
};

} // namespace

// Without card rows the list says so in red and the fields are grey and locked; "Neu" unlocks
// them with the new row active; the insurer name follows the typed number, whose edit takes
// digits only; Escape ends the new row and then closes the dialog.
TEST_F(KVKDialogTest, EmptyListLocksTheFieldsUntilANewRow)
{
    auto dialog = openDialog();
    EXPECT_TRUE(dialog->ClientDataSet_Kunde_KVK_List.IsEmpty());
    for (TDBEdit* e : {dialog->DBEdit_KassenNr, dialog->DBEdit_Nachname, dialog->DBEdit_Gueltigkeit}) {
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
        EXPECT_FALSE(e->isEnabled());
        EXPECT_EQ(e->palette().color(QPalette::Base), ToQColor(clBtnFace));
    }
    EXPECT_EQ(dialog->DBEdit_Kassenname->text(), QStringLiteral("Keine KVK-Daten vorhanden!"));
    EXPECT_FALSE(dialog->DBCheckBox_istArchiv->isEnabled());

    // The insurer-name cell of the empty list holds the text in red.
    TOstraDevDbGrid* grid = dialog->OstraDevDbGrid_KVKList;
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    grid->viewport()->render(&image);
    const QRect cell = grid->CellRect(grid->GridColOfColumn(2), grid->FixedRows());
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom() && y < image.height(); ++y)
        for (int x = cell.left(); x <= cell.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    EXPECT_GT(red, 20);

    click(dialog->BitBtn_NewKVK);
    TClientDataSet& edit = dialog->ClientDataSet_Kunde_KVK_Edit;
    ASSERT_EQ(edit.State(), dsInsert);
    EXPECT_TRUE(dialog->DBEdit_KassenNr->isEnabled());
    EXPECT_FALSE(dialog->DBEdit_KassenNr->isReadOnly());
    EXPECT_TRUE(dialog->DBCheckBox_istArchiv->Checked());
    EXPECT_FALSE(dialog->OstraDevDbGrid_KVKList->isEnabled());
    EXPECT_EQ(fieldText(edit, "PatientenNr"), QStringLiteral("KN00000001"));
    EXPECT_EQ(dialog->DBEdit_Kassenname->text(), QStringLiteral("-- Kassennummer eingeben --"));

    QTest::keyClicks(dialog->DBEdit_KassenNr, QStringLiteral("12a3-4567"));
    EXPECT_EQ(dialog->DBEdit_KassenNr->text(), QStringLiteral("1234567"));
    EXPECT_EQ(dialog->DBEdit_Kassenname->text(), QStringLiteral("Beispielkasse Sachsen"));
    QTest::keyClick(dialog->DBEdit_KassenNr, Qt::Key_Backspace);
    EXPECT_EQ(dialog->DBEdit_KassenNr->text(), QStringLiteral("123456"));
    EXPECT_EQ(dialog->DBEdit_Kassenname->text(), QStringLiteral("-- Kassennummer ungültig --"));
    QTest::keyClicks(dialog->DBEdit_Gueltigkeit, QStringLiteral("1x2/3"));
    EXPECT_EQ(dialog->DBEdit_Gueltigkeit->text(), QStringLiteral("123"));
    QTest::keyClicks(dialog->DBEdit_Nachname, QStringLiteral("mann"));
    EXPECT_EQ(dialog->DBEdit_Nachname->text(), QStringLiteral("Mann"));

    // Escape while entering ends the row and keeps the dialog; the fields lock again.
    QTest::keyClick(dialog->DBEdit_Nachname, Qt::Key_Escape);
    EXPECT_EQ(edit.State(), dsBrowse);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->DBEdit_KassenNr->isReadOnly());
    EXPECT_TRUE(dialog->OstraDevDbGrid_KVKList->isEnabled());
    QTest::keyClick(dialog->BitBtn_Close, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), mrCancel);
    EXPECT_TRUE(CardRows(QStringLiteral("KN00000001")).isEmpty());
}

// The four checks, in their order, each with its message; the row stays in entry.
TEST_F(KVKDialogTest, ChecksRefuseWhatCannotBeStored)
{
    auto dialog = openDialog();
    TClientDataSet& edit = dialog->ClientDataSet_Kunde_KVK_Edit;
    click(dialog->BitBtn_NewKVK);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            "Ergänzen Sie nachfolgende Angaben!\n\nKassennummer\nVorname\nNachname\nVersichertennummer\n"
            "Statusergaenzung");
        EXPECT_FALSE(dialog->ValidateAndSaveKVK());
    }
    EXPECT_EQ(edit.State(), dsInsert);
    edit.Cancel();

    const struct
    {
        const char* field;
        const char* value;
        const char* message;
    } refusals[] = {
        {"Gueltigkeit", "1324", "Ungültiger Wert für \"Karte gültig bis\"!"},
        {"Gueltigkeit", "0025", "Ungültiger Wert für \"Karte gültig bis\"!"},
        {"Gueltigkeit", "12a4", "Ungültiger Wert für \"Karte gültig bis\"!"},
        {"Geburtsdatum", "0102197",
         "\"0102197\" ist ein ungültiger Wert für Geburtsdatum!\n\r\n\rDer Eingabewert"},
        {"Geburtsdatum", "31021990", "\"31021990\" ist ein ungültiger Wert für Geburtsdatum!"},
        {"Statusergaenzung", "B", "Der Statusergänzungscode ist nicht gültig"},
        {"Statusergaenzung", "11", "Der Statusergänzungscode ist nicht gültig"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(std::string(r.field) + " " + r.value);
        newValidRow(*dialog);
        edit.FieldByName(QString::fromLatin1(r.field)).SetAsString(QString::fromLatin1(r.value));
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, r.message);
        EXPECT_FALSE(dialog->ValidateAndSaveKVK());
        EXPECT_EQ(edit.State(), dsInsert);
        edit.Cancel();
    }
    // A month already past asks; Abort keeps the row in entry.
    newValidRow(*dialog);
    edit.FieldByName(QStringLiteral("Gueltigkeit")).SetAsString(QStringLiteral("0120"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrAbort, mtError, "Gültigkeit der KV-Karte überschritten!");
        EXPECT_FALSE(dialog->ValidateAndSaveKVK());
    }
    EXPECT_EQ(edit.State(), dsInsert);
    EXPECT_TRUE(CardRows(QStringLiteral("KN00000001")).isEmpty());
}

// The card's birth date keeps the card's format (eight digits), and, typed over the filled one, a
// day after the server's day is refused as every birth date is, with nothing stored; today is taken.
TEST_F(KVKDialogTest, ABirthDateAfterTodayIsRefusedInTheCardsFormatToo)
{
    const TDateTime today = OstraHelper->OstraDateToday();
    auto dialog = openDialog();
    dialog->resize(dialog->sizeHint());
    newValidRow(*dialog);
    {
        ScriptedDialogs dialogs;
        TypeIntoField(dialog->DBEdit_GebDatum, TTypeFrom::CtrlA,
                      FormatDateTime(QStringLiteral("ddmmyyyy"), today + 1));
        dialogs.Answer(mrOk, mtError, "Das Geburtsdatum darf nicht in der Zukunft liegen!");
        click(dialog->BitBtn_Save);
    }
    EXPECT_EQ(dialog->ClientDataSet_Kunde_KVK_Edit.State(), dsInsert);
    EXPECT_TRUE(CardRows(QStringLiteral("KN00000001")).isEmpty());

    TypeIntoField(dialog->DBEdit_GebDatum, TTypeFrom::CtrlA,
                  FormatDateTime(QStringLiteral("ddmmyyyy"), today));
    click(dialog->BitBtn_Save);
    EXPECT_EQ(value(QStringLiteral("SELECT Geburtsdatum FROM tab_kundendaten_kvk")),
              FormatDateTime(QStringLiteral("ddmmyyyy"), today));
}

// What the checks let through and how it is stored: the validity confirmed past, an empty
// validity, a birth date with blanks around it, a lower-case status supplement on a new row; a
// row saved as not active leaves the active card as it is.
TEST_F(KVKDialogTest, RowsAreStoredThroughTheRecord)
{
    auto dialog = openDialog();
    TClientDataSet& edit = dialog->ClientDataSet_Kunde_KVK_Edit;

    newValidRow(*dialog);
    edit.FieldByName(QStringLiteral("Gueltigkeit")).SetAsString(QStringLiteral("0120"));
    edit.FieldByName(QStringLiteral("Statusergaenzung")).SetAsString(QStringLiteral("x"));
    edit.FieldByName(QStringLiteral("Geburtsdatum")).SetAsString(QStringLiteral(" 01021970 "));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrIgnore, mtError, "Gültigkeit der KV-Karte überschritten!");
        click(dialog->BitBtn_Save);
    }
    EXPECT_EQ(CardRows(QStringLiteral("KN00000001")),
              QStringList{QStringLiteral("1234567|B987654321|Mann|0120|0")});
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT(Statusergaenzung, '|', Geburtsdatum, '|', PatientenNr) FROM "
                             "tab_kundendaten_kvk")),
        QStringLiteral("X|01021970|KN00000001"));
    EXPECT_EQ(Locks(), QStringLiteral("0"));
    const QString first = value(QStringLiteral("SELECT KVK_ID FROM tab_kundendaten_kvk"));
    EXPECT_EQ(fieldText(dialog->ClientDataSet_Kunde_KVK_List, "KVK_ID"), first);
    EXPECT_EQ(fieldText(edit, "KVK_ID"), first);
    EXPECT_TRUE(dialog->OstraDevDbGrid_KVKList->isEnabled());
    // The record's page shows the stored card.
    EXPECT_EQ(fieldText(record->ClientDataSet_Kunde_KVKDaten, "VersichertenNr"),
              QStringLiteral("B987654321"));

    // Not active: stored archived, and the customer keeps the active card; its validity is not
    // checked.
    newValidRow(*dialog);
    edit.FieldByName(QStringLiteral("VersichertenNr")).SetAsString(QStringLiteral("C1"));
    edit.FieldByName(QStringLiteral("Gueltigkeit")).SetAsString(QStringLiteral("1324"));
    QTest::keyClick(dialog->DBCheckBox_istArchiv, Qt::Key_Space);
    EXPECT_FALSE(dialog->DBCheckBox_istArchiv->Checked());
    click(dialog->BitBtn_Save);
    QStringList rows = CardRows(QStringLiteral("KN00000001"));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1234567|B987654321|Mann|0120|0"),
                                 QStringLiteral("1234567|C1|Mann|1324|1")}));

    // An empty validity passes; the new active row archives the other one.
    newValidRow(*dialog);
    edit.FieldByName(QStringLiteral("VersichertenNr")).SetAsString(QStringLiteral("D1"));
    edit.FieldByName(QStringLiteral("Gueltigkeit")).Clear();
    click(dialog->BitBtn_Save);
    rows = CardRows(QStringLiteral("KN00000001"));
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("1234567|B987654321|Mann|0120|1"),
                           QStringLiteral("1234567|C1|Mann|1324|1"), QStringLiteral("1234567|D1|Mann|-|0")}));
    EXPECT_EQ(listRows(*dialog).first().section(QLatin1Char('|'), 1), QStringLiteral("0"))
        << "the active row comes first";
}

// Editing a stored row: the list is locked, "Neu" refuses instead of dropping the changes, a
// lower-case status supplement is stored upper-case; a card read onto the row keeps its VKNR,
// the program's own customer card changes nothing; a row used in billing cannot be changed.
TEST_F(KVKDialogTest, StoredRowsAreEditedAndNothingTypedIsDropped)
{
    AddCardRow(QStringLiteral("KV00000001"), QStringLiteral("KN00000001"), QStringLiteral("1234567"), 1,
               QStringLiteral("2023-01-01 10:00:00"));
    AddCardRow(QStringLiteral("KV00000002"), QStringLiteral("KN00000001"), QStringLiteral("1234567"), 0,
               QStringLiteral("2022-01-01 10:00:00"));
    AddCardRow(QStringLiteral("KV00000003"), QStringLiteral("KN00000001"), QStringLiteral("1234567"), 1,
               QStringLiteral("2024-01-01 10:00:00"));
    auto dialog = openDialog();
    EXPECT_EQ(listRows(*dialog), (QStringList{QStringLiteral("KV00000002|0"), QStringLiteral("KV00000003|1"),
                                              QStringLiteral("KV00000001|1")}));
    TClientDataSet& edit = dialog->ClientDataSet_Kunde_KVK_Edit;
    EXPECT_EQ(fieldText(edit, "KVK_ID"), QStringLiteral("KV00000002"));

    QTest::keyClicks(dialog->DBEdit_Vorname, QStringLiteral("imilian"));
    EXPECT_EQ(edit.State(), dsEdit);
    EXPECT_FALSE(dialog->OstraDevDbGrid_KVKList->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Sie müssen die Daten erst speichern!");
        click(dialog->BitBtn_NewKVK);
    }
    EXPECT_EQ(edit.State(), dsEdit);
    EXPECT_EQ(fieldText(edit, "KVK_ID"), QStringLiteral("KV00000002"));
    edit.FieldByName(QStringLiteral("Statusergaenzung")).SetAsString(QStringLiteral("a"));
    click(dialog->BitBtn_Save);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT(Vorname, '|', Statusergaenzung, '|', istArchiv) FROM "
                                   "tab_kundendaten_kvk WHERE KVK_ID = 'KV00000002'")),
              QStringLiteral("Maximilian|A|0"));

    // A card read onto the selected row fills it and keeps its contract-insurer number.
    Insert(Kvk());
    click(dialog->BitBtn_ReadKVK);
    EXPECT_EQ(edit.State(), dsEdit);
    EXPECT_EQ(fieldText(edit, "Familienname"), QStringLiteral("Müßig"));
    EXPECT_EQ(fieldText(edit, "VKNR"), QStringLiteral("55555"));
    QTest::keyClick(dialog->DBEdit_Vorname, Qt::Key_Escape);
    EXPECT_EQ(fieldText(edit, "Familienname"), QStringLiteral("Mann"));
    Insert("type = customer\nnumber = KN00000009\n");
    click(dialog->BitBtn_ReadKVK);
    EXPECT_EQ(edit.State(), dsBrowse);

    // A row in use by a corrected, unfinished prescription keeps its values.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, KVK_ID, "
        "istFertig, korrigiert) VALUES ('RR00000001', 1, 'KN00000001', 1, 'KV00000002', 0, 1)"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, "werden für einen aktuellen Abrechnungsvorgang verwendet");
        QTest::keyClick(dialog->DBEdit_Vorname, Qt::Key_X);
    }
    EXPECT_EQ(edit.State(), dsBrowse);
    EXPECT_EQ(dialog->DBEdit_Vorname->text(), QStringLiteral("Maximilian"));
    EXPECT_TRUE(dialog->OstraDevDbGrid_KVKList->isEnabled());
}

// "Neu" with Ctrl held takes name, street, place and the birth date of the record; "Schließen"
// asks for pending changes: a failing check keeps the dialog open, No closes without saving.
TEST_F(KVKDialogTest, NewRowFromTheRecordAndClosingWithPendingChanges)
{
    auto dialog = openDialog();
    TClientDataSet& edit = dialog->ClientDataSet_Kunde_KVK_Edit;
    click(dialog->BitBtn_NewKVK, Qt::ControlModifier);
    ASSERT_EQ(edit.State(), dsInsert);
    EXPECT_EQ(
        QStringList({fieldText(edit, "Familienname"), fieldText(edit, "Vorname"), fieldText(edit, "Strasse"),
                     fieldText(edit, "PLZ"), fieldText(edit, "Ortsname"), fieldText(edit, "Geburtsdatum")})
            .join(QLatin1Char('|')),
        QStringLiteral("Mann|Max|Hauptstr. 1|01067|Dresden|01021970"));
    edit.Cancel();
    click(dialog->BitBtn_NewKVK);
    EXPECT_TRUE(fieldText(edit, "Familienname").isEmpty());

    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Änderungen speichern?");
        dialogs.Answer(mrOk, mtError, "Ergänzen Sie nachfolgende Angaben!");
        click(dialog->BitBtn_Close);
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(edit.State(), dsInsert);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, mtConfirmation, "Änderungen speichern?");
        click(dialog->BitBtn_Close);
    }
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), mrCancel);
    EXPECT_TRUE(CardRows(QStringLiteral("KN00000001")).isEmpty());
}

// From the record's page: the dialog comes up with the customer's name in its caption, a row
// entered there is saved and the page shows it afterwards.
TEST_F(KVKDialogTest, RecordOpensTheDialogAndShowsWhatWasSaved)
{
    record->TabSet_KVK_Kontaktdaten->setCurrentIndex(0);
    QString caption;
    WhenModal<TFORM_DLG_KVK_Edit>([&](TFORM_DLG_KVK_Edit& dialog) {
        caption = dialog.windowTitle();
        newValidRow(dialog);
        click(dialog.BitBtn_Close);
    });
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Änderungen speichern?");
        QTest::mouseClick(record->BitBtn_DLG_KVK, Qt::LeftButton);
    }
    EXPECT_EQ(caption, QStringLiteral("KVK - [Mann, Max]"));
    EXPECT_EQ(CardRows(QStringLiteral("KN00000001")),
              QStringList{QStringLiteral("1234567|B987654321|Mann|1239|0")});
    EXPECT_EQ(fieldText(record->ClientDataSet_Kunde_KVKDaten, "Kassenname"),
              QStringLiteral("Beispielkasse Sachsen"));
    EXPECT_FALSE(record->DataChanged());

    // A card read on the page but not saved is not given up for the dialog.
    Insert(Kvk());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Wollen Sie die KVK-Daten hinzufügen?");
        QTest::mouseClick(record->BitBtn_Read_KVK_Card, Qt::LeftButton);
        dialogs.Answer(mrOk, mtInformation, "Sie müssen die Daten erst speichern!");
        QTest::mouseClick(record->BitBtn_DLG_KVK, Qt::LeftButton);
    }
    EXPECT_EQ(record->ClientDataSet_Kunde_KVKDaten.State(), dsInsert);
}
