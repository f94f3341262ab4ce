#include "components/grid/ostradevdbgrid.h"
#include "core/data/crypto.h"
#include "customers/record/form_dlg_kunde_bank_edit.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "recordfixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class SubpartTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
    }
    QStringList rows(const QString& sql) const
    {
        TADOQuery q(&Conn());
        q.SQL.Add(sql);
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.Fields(0).AsString();
        return out;
    }
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
};

} // namespace

// A contact entered in the edit view: defaults, reachability times, its "KO" id, whose
// reservation ends once the row is written; editing it writes only the changed column.
TEST_F(SubpartTest, ContactIsEnteredWithDefaultsAndItsIdReservationEndsWhenWritten)
{
    EXPECT_FALSE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));
    record->Action_Neu_Kontakt->trigger();
    TClientDataSet& edit = record->ClientDataSet_Kontakt_EditView;
    EXPECT_TRUE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));
    EXPECT_EQ(edit.State(), dsInsert);
    EXPECT_EQ(edit.FieldByName(QStringLiteral("Kontaktart_ID")).AsInteger(), 1);
    EXPECT_EQ(edit.FieldByName(QStringLiteral("istPrivat")).AsInteger(), 1);
    EXPECT_FALSE(record->OstraDevDbGrid_Kontakt_TelFaMo->isEnabled());

    // A second new contact while this one is open is refused.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Vor Neuanlage eines Kontaktes");
        EXPECT_THROW(record->Action_Neu_KontaktExecute(), EAbort);
    }
    edit.FieldByName(QStringLiteral("Erreichbarkeit1von")).SetAsDateTime(EncodeTime(9, 30, 0, 0));
    record->DBCheckBox_Erreichbarkeit_1->click(); // keeps the start, fills the end
    record->DBCheckBox_Erreichbarkeit_2->click();
    record->DBCheckBox_Erreichbarkeit_2->click(); // unticked again: both empty
    record->DBCheckBox_Erreichbarkeit_2->click();
    QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("0351 4711"));
    record->ToolButton_Save->click();

    const QStringList stored = rows(QStringLiteral(
        "SELECT CONCAT_WS('|', Kontakt_ID, KAM_ID, StandortID, Kontaktart_ID, Kontakt, istPrivat, Erreichbarkeit1von, "
        "Erreichbarkeit1bis, IFNULL(Erreichbarkeit2von, '-'), IFNULL(Erreichbarkeit2bis, '-')) FROM tab_kontakte"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].section(QLatin1Char('|'), 1),
              QStringLiteral("KN00000001|1|1|0351 4711|1|09:30:00|12:00:00|13:00:00|18:00:00"));
    const QString id = stored[0].section(QLatin1Char('|'), 0, 0);
    EXPECT_TRUE(id.startsWith(QLatin1String("KO")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    EXPECT_EQ(edit.FieldByName(QStringLiteral("Kontakt_ID")).AsString(), id);
    EXPECT_TRUE(record->OstraDevDbGrid_Kontakt_TelFaMo->isEnabled());
    EXPECT_FALSE(record->DataChanged());

    statements.clear();
    edit.Edit();
    edit.FieldByName(QStringLiteral("Bemerkungen")).SetAsString(QStringLiteral("abends nicht"));
    record->ToolButton_Save->click();
    ASSERT_EQ(statements.size(), 1);
    EXPECT_TRUE(statements[0].startsWith(QLatin1String("UPDATE tab_kontakte SET \r\nBemerkungen =")));
    EXPECT_EQ(value(QStringLiteral("SELECT Bemerkungen FROM tab_kontakte")), QStringLiteral("abends nicht"));

    // A contact without text cannot be stored; Abbrechen drops it.
    record->Action_Neu_Kontakt->trigger();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Das Feld Kontakt muss augefüllt werden!");
        EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EAbort);
        EXPECT_EQ(edit.State(), dsInsert);
        dialogs.Answer(mrAbort, mtError, "Das Feld Kontakt muss augefüllt werden!");
        EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EAbort);
        EXPECT_EQ(edit.State(), dsBrowse);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));

    // Ctrl+Delete in a list deletes its current contact after the question.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "löschen?");
        QTest::keyClick(record->OstraDevDbGrid_Kontakt_TelFaMo, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), QStringLiteral("0"));
    EXPECT_FALSE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));
}

TEST_F(SubpartTest, BankAccountIsAddedInItsDialogWithHolderAndIban)
{
    QString proposedHolder, ibanShown;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TFORM_DLG_KUNDE_BANK_EDIT*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        proposedHolder = dialog->DBEdit_kontoinhaber->text();
        QTest::keyClicks(dialog->DBEdit_Kontonummer, QStringLiteral("12345678"));
        QTest::keyClick(dialog->DBEdit_Kontonummer, Qt::Key_Return);
        QTest::keyClicks(dialog->DBEdit_BLZ, QStringLiteral("1001001"));
        QTest::keyClick(dialog->DBEdit_BLZ, Qt::Key_Return);
        EXPECT_EQ(dialog->DBText_IBAN->text(), QString()); // seven digits: no IBAN
        dialog->DBEdit_BLZ->selectAll();
        QTest::keyClicks(dialog->DBEdit_BLZ, QStringLiteral("10010010"));
        QTest::keyClick(dialog->DBEdit_BLZ, Qt::Key_Return);
        ibanShown = dialog->DBText_IBAN->text();
        dialog->BitBtn_Save->click();
    });
    record->Action_Neu_Kontodaten->trigger();
    EXPECT_EQ(proposedHolder, QStringLiteral("Mann  Max"));
    EXPECT_TRUE(ibanShown.startsWith(QLatin1String("DE"))) << ibanShown.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', KLM_ID, Standort_ID, BLZ, Kontonummer, Kontoinhaber, aktive) "
                                   "FROM tab_bankverbindungen")),
              QStringLiteral("KN00000001|1|10010010|12345678|Mann  Max|1"));
    EXPECT_TRUE(value(QStringLiteral("SELECT BK_ID FROM tab_bankverbindungen")).startsWith(QLatin1String("BK")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    ASSERT_TRUE(record->ADOQuery_Bankverbindungen->Active());
    EXPECT_EQ(record->ADOQuery_Bankverbindungen->FieldByName(QStringLiteral("IBAN")).AsString(), ibanShown);
}

// The tag page lists the customers' categories (area 1) only; a tick is one REPLACE, an
// untick one DELETE, each written with the record's save.
TEST_F(SubpartTest, TagPageShowsCustomerCategoriesAndWritesTicksOnSave)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_kategorien VALUES ('EK00000001', 1, 'Interessen'), "
                                  "('EK00000002', 2, 'Kurse intern')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) VALUES ('ET00000001', 'Yoga'), "
                                  "('ET00000002', 'Aqua')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zu_kat VALUES ('ET00000001', 'EK00000001'), "
                                  "('ET00000002', 'EK00000001'), ('ET00000002', 'EK00000002')"));
    ASSERT_TRUE(lookup->Load_ETK_Kategorien());
    record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Etiketten);
    TClientDataSet& kategorien = record->ClientDataSet_ETK_Kategorien;
    ASSERT_TRUE(kategorien.Active());
    EXPECT_EQ(kategorien.RecordCount(), 1);
    EXPECT_EQ(kategorien.FieldByName(QStringLiteral("Kategorie")).AsString(), QStringLiteral("Interessen"));
    TClientDataSet& tags = record->ClientDataSet_ETK_Kunde;
    ASSERT_EQ(tags.RecordCount(), 2);
    EXPECT_EQ(tags.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Aqua"));

    record->OstraDevDbGrid_Etiketten_Werte->SetSelectedIndex(0);
    QTest::keyClick(record->OstraDevDbGrid_Etiketten_Werte, Qt::Key_Space);
    EXPECT_TRUE(record->DataChanged());
    statements.clear();
    record->ToolButton_Save->click();
    ASSERT_EQ(statements.size(), 1);
    EXPECT_TRUE(statements[0].startsWith(QLatin1String("REPLACE INTO tab_etk_zuordnungen")));
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Standort_ID, FK_ID, Etk_ID) FROM tab_etk_zuordnungen")),
              QStringLiteral("1|KN00000001|ET00000002"));
    ASSERT_TRUE(tags.Locate(QStringLiteral("Etk_ID"), QStringLiteral("ET00000002")));
    EXPECT_EQ(tags.FieldByName(QStringLiteral("SEL")).AsInteger(), 1);

    record->OstraDevDbGrid_Etiketten_Werte->SetSelectedIndex(0);
    QTest::keyClick(record->OstraDevDbGrid_Etiketten_Werte, Qt::Key_Space);
    record->ToolButton_Save->click();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_etk_zuordnungen")), QStringLiteral("0"));
}

// The anamnesis is stored enciphered with the user's (empty) data key and shown plain; a stored
// text of odd length that is no cipher shows unchanged.
TEST_F(SubpartTest, AnamnesisIsStoredEncipheredAndShownPlain)
{
    record->Action_Neu_Anamnese->trigger();
    EXPECT_EQ(record->PageControl_Kunde->currentWidget(), record->TabSheet_Kunde_Anamnese);
    ASSERT_TRUE(record->ADOQuery_Kunde_Anamnese->Active());
    EXPECT_FALSE(record->DataChanged());
    QTest::keyClicks(record->DBMemo_Kunde_Anamnese, QStringLiteral("Knie links,"));
    record->DBMemo_Kunde_Anamnese->insertPlainText(QStringLiteral(" keine Sprünge"));
    record->DBMemo_Kunde_Anamnese->UpdateRecord();
    EXPECT_TRUE(record->DataChanged());
    record->ToolButton_Save->click();
    const QString stored = value(QStringLiteral("SELECT Anamnese FROM tab_kunden_details"));
    EXPECT_NE(stored, QStringLiteral("Knie links, keine Sprünge"));
    EXPECT_EQ(DecryptString(stored, QString()), QStringLiteral("Knie links, keine Sprünge"));

    Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden_details SET Anamnese = 'alt'"));
    ASSERT_TRUE(record->Load_Anamnese(QStringLiteral("KN00000001")));
    EXPECT_EQ(record->DBMemo_Kunde_Anamnese->toPlainText(), QStringLiteral("alt"));
    EXPECT_FALSE(record->DataChanged());
}

TEST_F(SubpartTest, DiagnosesAreGroupedByPrescriptionNewestFirst)
{
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, Diagnose1, "
        "Diagnose2, Diagnose3) VALUES ('RR00000001', 1, 'KN00000001', 1, '2024-03-01', 'Rücken', ' ', 'Ziel A'), "
        "('FR00000002', 1, 'KN00000001', 2, '2024-05-01', 'Knie', NULL, NULL)"));
    ASSERT_TRUE(record->Load_Diagnosen(QStringLiteral("KN00000001"), 1, 2));
    TMemTable& list = record->ClientDataSet_Kunde_Diagnosen;
    QStringList shown;
    for (list.First(); !list.Eof(); list.Next())
        shown << list.FieldByName(QStringLiteral("Daten")).AsString() + QLatin1Char('/') +
                     list.FieldByName(QStringLiteral("NumOfColor")).AsString() +
                     list.FieldByName(QStringLiteral("LineBts")).AsString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Funktionstraining - 01.05.2024/11"), QStringLiteral(" • Knie/10"),
                                  QStringLiteral("Rehasport - 01.03.2024/01"), QStringLiteral(" • Rücken/00")}));
    ASSERT_TRUE(record->Load_Diagnosen(QStringLiteral("KN00000001"), 1, 3));
    EXPECT_EQ(list.RecordCount(), 5);
    ASSERT_TRUE(record->Load_Diagnosen(QStringLiteral("KN00000099"), 1, 2));
    EXPECT_EQ(list.FieldByName(QStringLiteral("Daten")).AsString(), QStringLiteral("Keine Diagnosen vorhanden..."));
}

// Changes of the master data, a contact, a tag and the anamnesis wait for one save, which
// writes them all; one cancel drops them all.
TEST_F(SubpartTest, OneSaveAndOneCancelActOnEverySubpart)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_kategorien VALUES ('EK00000001', 1, 'Interessen')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) VALUES ('ET00000001', 'Yoga')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zu_kat VALUES ('ET00000001', 'EK00000001')"));
    ASSERT_TRUE(lookup->Load_ETK_Kategorien());
    const auto changeAll = [&](const QString& suffix) {
        TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
        q.Edit();
        q.FieldByName(QStringLiteral("Strasse")).SetAsString(QStringLiteral("Neue Str. ") + suffix);
        record->Action_Neu_Kontakt->trigger();
        QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("max@example.org"));
        record->DBEdit_Kontakt->UpdateRecord();
        record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Etiketten);
        record->OstraDevDbGrid_Etiketten_Werte->SetSelectedIndex(0);
        QTest::keyClick(record->OstraDevDbGrid_Etiketten_Werte, Qt::Key_Space);
        record->Action_Neu_Anamnese->trigger();
        record->DBMemo_Kunde_Anamnese->insertPlainText(QStringLiteral("Text ") + suffix);
        record->DBMemo_Kunde_Anamnese->UpdateRecord();
        EXPECT_TRUE(record->DataChanged());
    };
    const auto stored = [&] {
        return QStringList{value(QStringLiteral("SELECT Strasse FROM tab_kunden")),
                           value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")),
                           value(QStringLiteral("SELECT COUNT(*) FROM tab_etk_zuordnungen")),
                           DecryptString(value(QStringLiteral("SELECT IFNULL(Anamnese, '') FROM tab_kunden_details")),
                                         QString())};
    };
    changeAll(QStringLiteral("1"));
    record->ToolButton_Cancel->click();
    EXPECT_FALSE(record->DataChanged());
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("Hauptstr. 1"), QStringLiteral("0"), QStringLiteral("0"), QString()}));
    EXPECT_FALSE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));

    changeAll(QStringLiteral("2"));
    record->ToolButton_Save->click();
    EXPECT_FALSE(record->DataChanged());
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("Neue Str. 2"), QStringLiteral("1"), QStringLiteral("1"),
                                     QStringLiteral("Text 2")}));
}
