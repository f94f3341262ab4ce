#include "core/data/crypto.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/ostrahelperclass.h"
#include "recordfixture.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

void typeInto(QWidget* edit, const QString& text)
{
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QStringList visiblePages(TFRAME_Kundenstammdaten_OstraDevCtrl* record)
{
    QStringList pages;
    for (int i = 0; i < record->PageControl_Kunde->count(); ++i)
        if (record->PageControl_Kunde->isTabVisible(i))
            pages << record->PageControl_Kunde->tabText(i);
    return pages;
}

QStringList tabs(QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    return texts;
}

} // namespace

// A new customer entered as the front desk does: the empty record, postal code narrowing the
// places, the first save writing both rows and turning the frame into the stored customer's.
TEST_F(RecordTest, NewCustomerIsEnteredSavedAndReopensAsStoredCustomer)
{
    window->findChild<QAction*>(QStringLiteral("Action_New_Kunde"))->trigger();
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = frame(QStringLiteral("FRAME_KundenstammdatenEx_0"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(q.FieldByName(QStringLiteral("IstAktiv")).AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Schichtdienst")).AsInteger(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("IstArchiv")).AsInteger(), 0);
    EXPECT_EQ(record->focusWidget(), record->DBLookupComboBox_Anrede);
    EXPECT_EQ(record->OstraDevPCPanel_Default->Caption(), QStringLiteral("Neuen Kunden erfassen..."));
    EXPECT_EQ(visiblePages(record), (QStringList{QStringLiteral("Stammdaten"), QStringLiteral("Dokumente")}));
    EXPECT_EQ(tabs(record->TabSet_KVK_Kontaktdaten), QStringList{QStringLiteral("KVK-Daten")});

    record->DBLookupComboBox_Anrede->SetKeyValue(1);
    typeInto(record->DBEdit_Vorname, QStringLiteral("erika"));
    typeInto(record->DBEdit_Nachname, QStringLiteral("Musterfrau"));
    typeInto(record->DBEdit_Strasse, QStringLiteral("Lindenweg 3"));
    // Two digits list nothing; the third lists the places whose code begins with them.
    QTest::keyClicks(record->Edit_PlZ, QStringLiteral("01"));
    EXPECT_FALSE(record->ADOQuery_Kunde_Orte->Active());
    QTest::keyClicks(record->Edit_PlZ, QStringLiteral("0"));
    QStringList places;
    for (int i = 0; i < record->DBLookupComboBox_Ort->count(); ++i)
        places << record->DBLookupComboBox_Ort->itemText(i);
    EXPECT_EQ(places, (QStringList{QStringLiteral("Altstadt"), QStringLiteral("Dresden")}));
    record->DBLookupComboBox_Ort->SetKeyValue(1);
    EXPECT_TRUE(record->DataChanged());

    record->ToolButton_Save->click();

    const QString id = value(QStringLiteral("SELECT Kunden_ID FROM tab_kunden"));
    ASSERT_TRUE(id.startsWith(QLatin1String("KN"))) << id.toStdString();
    EXPECT_EQ(id.size(), 10);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', StandortID, Anrede_ID, Name_1, Name_2, Strasse, Ort_ID, "
                                   "IstAktiv, IstArchiv, Bearb_ID) FROM tab_kunden")),
              QStringLiteral("1|1|Erika|Musterfrau|Lindenweg 3|1|1|0|1"));
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Kunden_ID, StandortID, Schichtdienst, IstArchiv) FROM "
                                   "tab_kunden_details")),
              id + QStringLiteral("|1|0|0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    EXPECT_EQ(record->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_") + id);
    EXPECT_FALSE(record->IsNewCustomer());
    EXPECT_FALSE(record->DataChanged());
    EXPECT_EQ(record->OstraDevPCPanel_Default->Caption(),
              QStringLiteral("Kunde - [Musterfrau, Erika - ") + id + QLatin1Char(']'));
    EXPECT_EQ(tabs(record->TabSet_KVK_Kontaktdaten),
              (QStringList{QStringLiteral("KVK-Daten"), QStringLiteral("Kontaktdaten"), QStringLiteral("Bankverbindung")}));
    EXPECT_EQ(visiblePages(record), (QStringList{QStringLiteral("Stammdaten"), QStringLiteral("Dokumente"),
                                                 QStringLiteral("Etiketten")}));
    EXPECT_EQ(record->Edit_PlZ->text(), QStringLiteral("01067"));
}

// What a save of an existing customer sends: one UPDATE per table that has a changed column,
// both in one transaction, nothing for an unchanged record.
TEST_F(RecordTest, SaveSendsAnUpdateOnlyForTablesWithChangedColumns)
{
    addKunde(QStringLiteral("KN00000007"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    const struct
    {
        const char* name;
        std::function<void(TADOQuery&)> change;
        QStringList tables;
        const char* stored;
    } cases[] = {
        {"unchanged", [](TADOQuery& q) { q.Edit(); }, {}, "Max|Mann|0"},
        {"master only",
         [](TADOQuery& q) {
             q.Edit();
             q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Moritz"));
         },
         {QStringLiteral("tab_kunden")},
         "Moritz|Mann|0"},
        {"details only",
         [](TADOQuery& q) {
             q.Edit();
             q.FieldByName(QStringLiteral("Schichtdienst")).SetAsInteger(1);
         },
         {QStringLiteral("tab_kunden_details")},
         "Moritz|Mann|1"},
        {"both",
         [](TADOQuery& q) {
             q.Edit();
             q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("O'Brien \\ Söhne"));
             q.FieldByName(QStringLiteral("Schichtdienst")).SetAsInteger(0);
         },
         {QStringLiteral("tab_kunden"), QStringLiteral("tab_kunden_details")},
         "Moritz|O'Brien \\ Söhne|0"},
    };
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000007"));
    ASSERT_NE(record, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statements.clear();
        c.change(*record->ADOQuery_Kunde_Stammdaten);
        record->Action_Save_Kunde_MasterDetailData->trigger();
        QStringList tables;
        for (const QString& sql : std::as_const(statements)) {
            EXPECT_TRUE(sql.startsWith(QLatin1String("UPDATE "))) << sql.toStdString();
            EXPECT_TRUE(sql.contains(QLatin1String("AND Kunden_ID = 'KN00000007'"))) << sql.toStdString();
            tables << sql.section(QLatin1Char(' '), 1, 1);
        }
        EXPECT_EQ(tables, c.tables);
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', k.Name_1, k.Name_2, d.Schichtdienst) FROM tab_kunden k "
                                       "JOIN tab_kunden_details d USING (Kunden_ID, StandortID)")),
                  QString::fromUtf8(c.stored));
        EXPECT_FALSE(record->DataChanged());
        EXPECT_EQ(record->ADOQuery_Kunde_Stammdaten->State(), dsBrowse);
    }
}

// A first save whose second row cannot be written leaves nothing behind: no customer row and no
// reservation of the drawn id; the record stays in entry.
TEST_F(RecordTest, FailedFirstSaveWritesNothingAndReleasesTheReservedId)
{
    // The details row of the id the save will draw already exists.
    const QString next = OstraHelper->OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1, false);
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), next, 1, false);
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('%1', 1)").arg(next));

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    q.FieldByName(QStringLiteral("Anrede_ID")).SetAsInteger(2);
    q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Erika"));
    q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("Musterfrau"));
    EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EDatabaseError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_TRUE(record->DataChanged());
    EXPECT_EQ(record->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_0"));
}

// Required data: each row is one record state and the lines the refusal lists.
TEST_F(RecordTest, RequiredFieldsAndBirthDateAreCheckedBeforeWriting)
{
    const TDateTime today = OstraHelper->OstraDateToday();
    const struct
    {
        const char* name;
        int anrede;
        const char* vorname;
        TDateTime geburt;
        const char* listed; // nullptr: accepted
    } cases[] = {
        {"salutation 0", 0, "Erika", 0, "Anrede"},
        {"blank first name", 2, "  ", 0, "Vorname"},
        {"born tomorrow", 2, "Erika", today + 1, "Das Geburtsdatum darf nicht in der Zukunft liegen!"},
        {"born today", 2, "Erika", today, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_details"));
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("0"));
        ASSERT_NE(record, nullptr);
        TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
        q.FieldByName(QStringLiteral("Anrede_ID")).SetAsInteger(c.anrede);
        q.FieldByName(QStringLiteral("Name_1")).SetAsString(QString::fromLatin1(c.vorname));
        q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("Zett"));
        if (c.geburt != 0)
            q.FieldByName(QStringLiteral("Geburtsdatum")).SetAsDateTime(c.geburt);
        ScriptedDialogs dialogs;
        if (c.listed)
            dialogs.Answer(mrOk, mtError, QRegularExpression(QStringLiteral("^Ergänzen Sie nachfolgende Angaben!\n\n") +
                                                              QRegularExpression::escape(QString::fromUtf8(c.listed)) +
                                                              QLatin1Char('$')));
        record->Action_Save_Kunde_MasterDetailDataExecute();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QString::number(c.listed ? 0 : 1));
        if (c.listed) {
            EXPECT_EQ(q.State(), dsInsert);
            q.Cancel();
            record->Action_Cancel_Kunde_MasterDetailDataExecute();
        } else {
            window->ActiveFrameManager()->CloseFrame(record);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The two UPDATEs of one save are all or nothing: a refused details row leaves the master row
// as it was, and the record stays in edit with its changes.
TEST_F(RecordTest, EditOfBothTablesIsWrittenAllOrNothing)
{
    addKunde(QStringLiteral("KN00000007"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000007"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    q.Edit();
    q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Moritz"));
    q.FieldByName(QStringLiteral("Schichtdienst")).SetAsInteger(300); // out of the column's range
    EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EDatabaseError);
    EXPECT_EQ(statements.size(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT Name_1 FROM tab_kunden")), QStringLiteral("Max"));
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_TRUE(record->DataChanged());
}
