// The contract page inside a customer record on the real server: loading with the runtime
// correction, saving exactly what changed in one transaction, cancelling, visits and cost items
// as the user enters them.
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "contracts/contractmodules.h"
#include "contracts/form_dlg_intervallkosten.h"
#include "contracts/form_dlg_new_vertrag.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "contracts/frame_vertrag_default.h"
#include "contracts/pruefevertraege.h"
#include "contracts/vertragscontrols.h"
#include "contracts/vertragsregeln.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "customers/record/kundenpages.h"
#include "customers/record/vertraglaufzeit.h"
#include "customers/record/vertragsaktionen.h"
#include "customers/recordfixture.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "support/berlintime.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

const QString Kunde = QStringLiteral("KN00000001");
const QString Vertrag = QStringLiteral("VG00000001");

class VertragsSeiteTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        if (HasFatalFailure())
            return;
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-03-20 10:30:00')"));
        OstraHelper->OstraDateTimeNow(true);
        addKunde(Kunde, 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        for (const char* sql :
             {"INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2) VALUES "
              "('DL00000001', 'Fit', 'GmbH')",
              "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, AnzeigeTagesliste, "
              "Dienstleister_ID) VALUES ('VM00000001', 'Fitness Flat', '2024-01-01', 'Fit', 'DL00000001')",
              "INSERT INTO tab_vertrag_dienstleistungen (Dienstleistung_ID, Bezeichnung, Typ) VALUES "
              "(1, 'Geräte', 0), (2, 'Kurse', 0), (3, 'Sauna', 0)",
              "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Modellname, "
              "Dienstleister_ID, GueltigAb, ZahlungsIntervall, ZahlungsArt, istFertig) VALUES "
              "('VG00000001', 1, 'KN00000001', 'VM00000001', '', 'DL00000001', '2025-03-15', 12, 2, 0)",
              "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, "
              "VertragGueltigAb, Erfass_Datum, Erfass_ID) VALUES ('VG00000001', 1, 1, '0', '2025-03-15', "
              "'2025-03-15', 1)",
              "INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID, Dienstleistung_ID, "
              "Typ, DPZ, DPZ_Art) VALUES ('VG00000001', 1, 1, 1, 2, 2, 'Woche')",
              "INSERT INTO tab_vertraege_kosten (Vertrag_ID, Standort_ID, Kosten_LFN, Kosten_Betrag, "
              "Kosten_Von, Kosten_Intervall) VALUES ('VG00000001', 1, 1, 31.00, '2025-03-15', 12)",
              "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung, Bemerkung) "
              "VALUES ('BV00000001', 1, 'VG00000001', '2025-03-17 09:00:00', 2, 'erster')"})
            Conn().ExecSQL(QString::fromUtf8(sql));
        record = open(Kunde);
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        dm.ADOConnection.AfterStatement = nullptr;
        if (contractModules) {
            SetNeuerVertragHook({});
            SetVertragDetailsFactory({});
            SetVertragLaufzeitHook({});
            UnRegisterVertragPage();
        }
        delete page.data();
        for (const QString& name : triggers)
            Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
        RecordTest::TearDown();
    }

    // The page as the record makes it, shown on its own.
    TFRAME_Vertrag_Default* openPage(bool expectLoaded = true)
    {
        delete page.data();
        page = new TFRAME_Vertrag_Default(record, 0);
        page->setParent(nullptr);
        page->resize(1000, 700);
        page->show();
        EXPECT_EQ(page->Load_Vertrag(Kunde, QStringLiteral("1"), Vertrag), expectLoaded);
        return page;
    }

    // The contract page as the customer record shows it: the contract modules registered (until
    // the test's end), the record's window at its first size, active. Null when it did not load.
    TFRAME_Vertrag_Default* recordsContractPage()
    {
        RegisterContractModules();
        contractModules = true;
        TKundeVertragPage* opened = nullptr;
        if (!record->Load_VertragFrame(Kunde, Vertrag, opened))
            return nullptr;
        window->resize(1016, 768);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return dynamic_cast<TFRAME_Vertrag_Default*>(opened);
    }

    // Clicks the record's tab of Sheet.
    void clickRecordTab(QWidget* Sheet)
    {
        QTabWidget* pages = record->PageControl_Kunde;
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                          pages->tabBar()->tabRect(pages->indexOf(Sheet)).center());
    }

    // Write statements of the page's session so far: inserts, updates, deletes, replaces.
    QMap<QString, qint64> writes()
    {
        QMap<QString, qint64> out;
        for (const QVariantList& row :
             dm.ADOConnection
                 .Select(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN "
                                        "('Com_insert', 'Com_update', 'Com_delete', 'Com_replace')"))
                 .Rows)
            out[row.value(0).toString()] = row.value(1).toLongLong();
        return out;
    }
    static qint64 delta(const QMap<QString, qint64>& before, const QMap<QString, qint64>& after,
                        const char* kind)
    {
        return after.value(QString::fromLatin1(kind)) - before.value(QString::fromLatin1(kind));
    }

    void addFailingTrigger(const char* name, const char* event)
    {
        Conn().ExecSQL(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW SIGNAL SQLSTATE '45000' SET "
                                      "MESSAGE_TEXT = 'kaputt'")
                           .arg(QLatin1String(name), QLatin1String(event)));
        triggers << QString::fromLatin1(name);
    }

    // Picks a day in a picker's calendar, as a user does.
    static void choose(TOstraDevDbDateTimePicker* picker, const QDate& day)
    {
        picker->setFocus();
        picker->DropDown();
        emit picker->Calendar()->clicked(day);
    }
    static void click(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Boxes just made visible get their size from the pending layout.
        QCoreApplication::processEvents();
        // A check box takes clicks on its box and caption only.
        const QPoint at = qobject_cast<QCheckBox*>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, mods, at);
    }

    QString kosten()
    {
        return value(
            QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(' ', Kosten_LFN, Kosten_Betrag, "
                           "IFNULL(Kosten_Von, '-'), Kosten_Intervall) ORDER BY Kosten_LFN SEPARATOR ', ') "
                           "FROM tab_vertraege_kosten WHERE Vertrag_ID = 'VG00000001'"));
    }
    QString leistungen()
    {
        return value(
            QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(' ', Leistung_ID, Dienstleistung_ID, DPZ, "
                           "DPZ_Art) ORDER BY Leistung_ID SEPARATOR ', ') FROM tab_vertrag_leistungen "
                           "WHERE Rezept_ID = 'VG00000001'"));
    }
    QString besuche()
    {
        return value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(' ', Leistung, Bemerkung) ORDER BY Datum "
                                    "SEPARATOR ', ') FROM tab_besuchsverlauf WHERE RKV_ID = 'VG00000001'"));
    }
    QString
    vertrag(const char* columns = "istFertig, IFNULL(GueltigBis, '-'), IFNULL(DATE(FertigDatum), '-')")
    {
        return value(
            QStringLiteral("SELECT CONCAT_WS(' ', %1) FROM tab_vertraege WHERE Rezept_ID = 'VG00000001'")
                .arg(QLatin1String(columns)));
    }
    QString laufzeiten()
    {
        return value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(' ', Laufzeit_ID, LaufzeitStatus, "
                                    "IFNULL(VertragGueltigBis, '-')) ORDER BY Laufzeit_ID SEPARATOR ', ') "
                                    "FROM tab_vertraege_laufzeit WHERE Vertrag_ID = 'VG00000001'"));
    }

    // A new cost item of Betrag entered in the grid, posted.
    void neuerKostenposten(const char* betrag)
    {
        page->ShowPage(3);
        click(page->Button_Kosten_Neu);
        TClientDataSet& k = page->ClientDataSet_Kosten;
        EXPECT_EQ(k.State(), dsInsert);
        k.FieldByName(QStringLiteral("Kosten_Betrag")).SetAsString(QString::fromLatin1(betrag));
        k.FieldByName(QStringLiteral("Kosten_IntervallArt")).SetAsInteger(12);
        k.Post();
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
    QPointer<TFRAME_Vertrag_Default> page;
    bool contractModules = false;
    QStringList triggers;
};

TEST_F(VertragsSeiteTest, LoadShowsTheContractWithItsOpenAmountAndTitle)
{
    openPage();
    EXPECT_EQ(page->TabTitle(), QStringLiteral("Fit vom 15.03.2025"));
    EXPECT_EQ(page->DBText_Modellname->text(), QStringLiteral("Fitness Flat"));
    EXPECT_EQ(page->Label_Laufzeit_Status->text(), QStringLiteral("Vertrag ist aktiv"));
    EXPECT_EQ(page->Label_Teilnahmen->text(), QStringLiteral("Teilnahmen: 1"));
    // Monthly from 15 March, nothing billed, seen on 20 March: 17 of 31 days of 31.00 EUR.
    EXPECT_EQ(page->Label_Forderung_Ab->text(), QStringLiteral("15.03.2025"));
    EXPECT_EQ(page->Label_Forderung_Bis->text(), QStringLiteral("31.03.2025"));
    EXPECT_EQ(page->Label_Forderung_Betrag->text(), QStringLiteral("17,00 EUR"));
    EXPECT_TRUE(page->Label_Forderung_Meldung->isHidden());
    EXPECT_FALSE(record->FDataChangedValue());
}

TEST_F(VertragsSeiteTest, LoadTakesOverTheRuntimeRowAndSaysSo)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, "
                       "LaufzeitStatus, VertragGueltigAb, VertragGueltigBis, Erfass_Datum, Erfass_ID) "
                       "VALUES ('VG00000001', 1, 2, '1', '2025-03-15', '2025-03-18', '2025-03-19', 0)"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, "Die Laufzeitdaten wurden angepasst.\r\n");
    openPage();
    dialogs.VerifyAllUsed();
    EXPECT_EQ(vertrag(), QStringLiteral("1 2025-03-18 2025-03-19"));
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 1 2025-03-18"));
    EXPECT_EQ(page->Label_Laufzeit_Status->text(), QStringLiteral("Vertrag ist abgelaufen!"));
    EXPECT_FALSE(record->FDataChangedValue());

    // In step now: loading again says nothing.
    openPage();
}

TEST_F(VertragsSeiteTest, ASaveWithoutChangesSendsNoStatement)
{
    openPage();
    const auto before = writes();
    EXPECT_TRUE(page->Save_Vertrag());
    // Entering the contract row and a service without changing a value is no change either.
    page->ADOQuery_Vertrag->Edit();
    page->ClientDataSet_Leistungen.Edit();
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(page->ADOQuery_Vertrag->State(), dsBrowse);
}

TEST_F(VertragsSeiteTest, ASaveWritesExactlyTheChangedRowsAndOneRuntimeRow)
{
    openPage();
    // A service's count, the remark of the visit, a new cost item and the contract's end.
    page->ShowPage(0);
    page->ClientDataSet_Leistungen.Edit();
    page->ClientDataSet_Leistungen.FieldByName(QStringLiteral("DPZ")).SetAsInteger(3);
    page->ShowPage(1);
    page->DBEdit_Besuch_Bemerkung->setFocus();
    QTest::keyClicks(page->DBEdit_Besuch_Bemerkung, QStringLiteral(" Besuch"));
    page->ShowPage(3);
    neuerKostenposten("12.5");
    page->ShowPage(2);
    choose(page->DBDateTimePicker_GueltigBis, QDate(2025, 12, 31));
    EXPECT_TRUE(record->FDataChangedValue());

    const auto before = writes();
    EXPECT_TRUE(page->Save_Vertrag());
    const auto after = writes();
    // Service, visit and contract updated; the cost item and the runtime row inserted.
    EXPECT_EQ(delta(before, after, "Com_update"), 3);
    EXPECT_EQ(delta(before, after, "Com_insert"), 2);
    EXPECT_EQ(delta(before, after, "Com_delete"), 0);
    EXPECT_EQ(delta(before, after, "Com_replace"), 0);
    EXPECT_EQ(leistungen(), QStringLiteral("1 1 3 Woche"));
    EXPECT_EQ(besuche(), QStringLiteral("2 erster Besuch"));
    EXPECT_EQ(kosten(), QStringLiteral("1 31.00 2025-03-15 12, 2 12.50 - 12"));
    EXPECT_EQ(vertrag(), QStringLiteral("0 2025-12-31 -"));
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 0 2025-12-31"));
    EXPECT_EQ(page->ClientDataSet_Kosten.ChangeCount(), 0);
    EXPECT_EQ(page->ClientDataSet_Leistungen.ChangeCount(), 0);
}

// A visit's "Datum:" may not be empty: Ctrl+A, Delete says why, and the visit keeps its
// date, also in what the save stores.
TEST_F(VertragsSeiteTest, EmptyingAVisitsDateSaysWhyAndKeepsTheDate)
{
    openPage();
    page->ShowPage(1);
    QApplication::setActiveWindow(page);
    TOstraDevDbDateTimePicker* datum = page->DBDateTimePicker_Besuch_Datum;
    ASSERT_EQ(datum->text(), QStringLiteral("17.03.2025 09:00"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Dieses Feld darf nicht leer sein.");
        TypeOver(datum, TTypeOver::CtrlA, QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(datum->text(), QStringLiteral("17.03.2025 09:00"));
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(value(QStringLiteral("SELECT DATE_FORMAT(Datum, '%d.%m.%Y %H:%i') FROM tab_besuchsverlauf")),
              QStringLiteral("17.03.2025 09:00"));
}

TEST_F(VertragsSeiteTest, EndYesterdayAsksOkEndsCancelRestores)
{
    openPage();
    page->ShowPage(2);
    ScriptedDialogs dialogs;
    // The server's day is 20 March 2025, whatever the workstation's clock says: 30 June is no past.
    choose(page->DBDateTimePicker_GueltigBis, QDate(2025, 6, 30));
    EXPECT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("istFertig")).AsInteger(), 0);
    const char* past =
        "Das neue Vertragsende liegt in der Vergangenheit.\r\nDadurch wird der Vertrag beendet!";
    dialogs.Answer(mrCancel, mtInformation, past);
    choose(page->DBDateTimePicker_GueltigBis, QDate(2025, 3, 19));
    EXPECT_EQ(page->DBDateTimePicker_GueltigBis->date(), QDate(2025, 6, 30));
    EXPECT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("istFertig")).AsInteger(), 0);

    dialogs.Answer(mrOk, mtInformation, past);
    choose(page->DBDateTimePicker_GueltigBis, QDate(2025, 3, 19));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("istFertig")).AsInteger(), 1);
    EXPECT_FALSE(page->DBDateTimePicker_GueltigBis->isEnabled());
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(vertrag(), QStringLiteral("1 2025-03-19 2025-03-20"));
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 1 2025-03-19"));
}

TEST_F(VertragsSeiteTest, ServicesSixSlotsUsagePeriodValidityAndWeekdays)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertrag_dienstleistungen (Dienstleistung_ID, Bezeichnung, Typ) "
                       "VALUES (4, 'Massage', 0), (5, 'Pool', 0), (6, 'Yoga', 0), (7, 'Zirkel', 0), "
                       "(8, 'Intern', 1)"));
    openPage();
    page->ShowPage(0);
    for (int id : {2, 3, 4, 5, 6, 1, 7}) {
        ASSERT_TRUE(page->ADOQuery_Katalog->Locate(QStringLiteral("Dienstleistung_ID"), id));
        click(page->Button_Leistung_Zuweisen);
    }
    // One already assigned and a seventh are not added; slots follow in order.
    TClientDataSet& s = page->ClientDataSet_Leistungen;
    EXPECT_EQ(s.RecordCount(), 6);
    EXPECT_FALSE(page->ADOQuery_Katalog->Locate(QStringLiteral("Dienstleistung_ID"), 8));

    // The new service in slot 2: "Flatrate" takes the count away, another period gives it back.
    ASSERT_TRUE(s.Locate(QStringLiteral("Leistung_ID"), 2));
    page->DBComboBox_DPZ_Art->setFocus();
    QTest::keyClick(page->DBComboBox_DPZ_Art, Qt::Key_F);
    EXPECT_EQ(s.FieldByName(QStringLiteral("DPZ_Art")).AsString(), QStringLiteral("Flatrate"));
    EXPECT_EQ(s.FieldByName(QStringLiteral("DPZ")).AsInteger(), 0);
    EXPECT_FALSE(page->DBEdit_DPZ->isEnabled());
    QTest::keyClick(page->DBComboBox_DPZ_Art, Qt::Key_Up);
    EXPECT_EQ(s.FieldByName(QStringLiteral("DPZ")).AsInteger(), 1);
    EXPECT_TRUE(page->DBEdit_DPZ->isEnabled());

    // The validity starts with the contract; the weekday boxes flip their own bit.
    click(page->DBCheckBox_Gueltigkeit);
    EXPECT_EQ(s.FieldByName(QStringLiteral("GueltigAb")).AsDateTime(), EncodeDate(2025, 3, 15));
    EXPECT_TRUE(page->DBDateTimePicker_Leistung_Ab->isEnabled());
    EXPECT_FALSE(page->DBCheckBox_Wochentage[2]->isEnabled());
    click(page->DBCheckBox_Wochentage[0]);
    EXPECT_EQ(s.FieldByName(QStringLiteral("Wochentage")).AsInteger(), 255);
    click(page->DBCheckBox_Wochentage[2]);
    EXPECT_EQ(s.FieldByName(QStringLiteral("Wochentage")).AsInteger(), 251);
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(leistungen(), QStringLiteral("1 1 2 Woche, 2 2 1 Monat, 3 3 1 Woche, 4 4 1 Woche, 5 5 1 Woche, "
                                           "6 6 1 Woche"));
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS(' ', GueltigAb, Wochentage) FROM tab_vertrag_leistungen "
                                   "WHERE Leistung_ID = 2")),
              QStringLiteral("2025-03-15 251"));
}

TEST_F(VertragsSeiteTest, ClosingThePageWithTheFocusOnTheEndDate)
{
    openPage();
    page->ShowPage(2);
    page->activateWindow();
    page->DBDateTimePicker_GueltigBis->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->DBDateTimePicker_GueltigBis->hasFocus());
    // The picker loses the focus while the page goes; its rules must not run on freed data.
    delete page.data();
    EXPECT_TRUE(page.isNull());
}

TEST_F(VertragsSeiteTest, AnEndBeforeTheBilledPeriodIsRefused)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde) "
                       "VALUES ('VG00000001', 1, '2025-04-30')"));
    openPage();
    EXPECT_EQ(page->Label_AbgerechnetBis->text(), QStringLiteral("Abgerechnet bis einschl. 30.04.2025"));
    EXPECT_FALSE(page->DBLookupComboBox_Anbieter->isEnabled());
    EXPECT_FALSE(page->DBDateTimePicker_GueltigAb->isEnabled());
    page->ShowPage(2);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Das Vertragsende kann nicht vor dem letzten Abrechnungsdatum liegen.");
    choose(page->DBDateTimePicker_GueltigBis, QDate(2025, 4, 29));
    dialogs.VerifyAllUsed();
    EXPECT_TRUE(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("GueltigBis")).IsNull());
}

// A contract renewed after a break for a term of its own (01.09.2024-31.01.2025, then from
// 01.04.2025): the page shows the renewal's start, and the end a final billing in the break names
// (31.01.2025, the earlier row's end) must be taken there. Typed as a user types it, the end goes
// by the rule of the contract's end: a day of the first term or of the break ends the contract on
// that term (a day in the break on its end), the renewal not begun by then is taken back by the
// save, and the user is told before; a day before the first term, or a renewal invoiced already,
// is refused.
TEST_F(VertragsSeiteTest, AnEndBeforeARenewalWrittenAsATermOfItsOwnTakesTheRenewalBack)
{
    for (const char* sql :
         {"UPDATE tab_vertraege SET GueltigAb = '2025-04-01', GueltigBis = '2026-03-31'",
          "DELETE FROM tab_vertraege_laufzeit",
          "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, "
          "VertragGueltigAb, VertragGueltigBis, VerlaengerungIntervall, PauseBeginn, PauseEnde, "
          "Erfass_Datum, "
          "Erfass_ID) VALUES ('VG00000001', 1, 1, '0', '2024-09-01', '2025-01-31', NULL, NULL, NULL, "
          "'2024-09-01', 1), ('VG00000001', 1, 2, '0', '2025-04-01', '2026-03-31', '0013', '2025-06-01', "
          "'2025-06-30', '2025-03-01', 1)"})
        Conn().ExecSQL(QString::fromLatin1(sql));
    const auto typeEnd = [this](const char* day) {
        choose(page->DBDateTimePicker_GueltigBis, QDate::fromString(QString::fromLatin1(day), u"dd.MM.yyyy"));
    };
    const auto field = [this](const char* name) {
        return DateToStr(page->ADOQuery_Vertrag->FieldByName(QString::fromLatin1(name)).AsDateTime());
    };
    const QString stored = laufzeiten();
    const char* taken = "Die Verlängerung ab dem 01.04.2025 wird beim Speichern zurückgenommen.\r\n"
                        "Die darin eingetragene Pause wird mit ihr gelöscht.\r\n";
    const char* past =
        "Das neue Vertragsende liegt in der Vergangenheit.\r\nDadurch wird der Vertrag beendet!";

    openPage();
    page->ShowPage(2);
    ASSERT_EQ(page->DBDateTimePicker_GueltigAb->date(), QDate(2025, 4, 1));
    {
        SCOPED_TRACE("before the first term");
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, "Das Vertragsende kann nicht vor dem Vertragsbeginn liegen.");
        typeEnd("15.08.2024");
        dialogs.VerifyAllUsed();
        EXPECT_EQ(field("GueltigBis"), QStringLiteral("31.03.2026"));
    }
    {
        SCOPED_TRACE("the notice cancelled");
        ScriptedDialogs dialogs;
        dialogs.Answer(mrCancel, mtInformation, taken);
        typeEnd("20.01.2025");
        dialogs.VerifyAllUsed();
        EXPECT_EQ(field("GueltigBis"), QStringLiteral("31.03.2026"));
        EXPECT_EQ(field("GueltigAb"), QStringLiteral("01.04.2025"));
        EXPECT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("istFertig")).AsInteger(), 0);
    }
    {
        SCOPED_TRACE("a day in the break ends the first term on its end");
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtInformation,
            QString::fromUtf8(taken) +
                QStringLiteral("Der Vertrag endet am 31.01.2025, dem letzten Tag seiner Laufzeit vor "
                               "der Verlängerung.\r\n\r\n") +
                QString::fromUtf8(past));
        typeEnd("11.03.2025");
        dialogs.VerifyAllUsed();
        EXPECT_EQ(field("GueltigBis"), QStringLiteral("31.01.2025"));
        EXPECT_EQ(field("GueltigAb"), QStringLiteral("01.09.2024"));
        EXPECT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("istFertig")).AsInteger(), 1);
        EXPECT_EQ(laufzeiten(), stored) << "nothing before the save";
    }
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(vertrag("istFertig, GueltigAb, GueltigBis, DATE(FertigDatum)"),
              QStringLiteral("1 2024-09-01 2025-01-31 2025-03-20"));
    // The renewal's row taken back, the page's row after the first term's.
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 2025-01-31, 2 1 2025-01-31"));
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS(' ', VertragGueltigAb, IFNULL(PauseBeginn, '-')) "
                                   "FROM tab_vertraege_laufzeit WHERE Laufzeit_ID = 2")),
              QStringLiteral("2024-09-01 -"));

    // Invoiced into the renewal: refused with the invoices, nothing changed.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_vertraege_laufzeit WHERE Laufzeit_ID = 2"));
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, "
        "VertragGueltigAb, VertragGueltigBis, Erfass_Datum, Erfass_ID) VALUES ('VG00000001', 1, 2, '0', "
        "'2025-04-01', '2026-03-31', '2025-03-01', 1)"));
    Conn().ExecSQL(QStringLiteral("UPDATE tab_vertraege SET istFertig = 0, FertigDatum = NULL, "
                                  "GueltigAb = '2025-04-01', GueltigBis = '2026-03-31'"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, "
                                  "IntervallEnde) VALUES ('VG00000001', 1, '2025-01-31'), "
                                  "('VG00000001', 1, '2025-04-30')"));
    openPage();
    page->ShowPage(2);
    {
        SCOPED_TRACE("a renewal invoiced already");
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning,
                       "Die Verlängerung des Vertrags VG00000001 ab dem 01.04.2025 ist schon abgerechnet:\n"
                       "Rechnung bis 30.04.2025");
        typeEnd("31.01.2025");
        dialogs.VerifyAllUsed();
        EXPECT_EQ(field("GueltigBis"), QStringLiteral("31.03.2026"));
    }
}

TEST_F(VertragsSeiteTest, CancelReloadsServicesCostsAndTheContract)
{
    openPage();
    page->ClientDataSet_Leistungen.Edit();
    page->ClientDataSet_Leistungen.FieldByName(QStringLiteral("DPZ")).SetAsInteger(5);
    page->ClientDataSet_Leistungen.Post();
    neuerKostenposten("9");
    page->ShowPage(2);
    choose(page->DBDateTimePicker_GueltigBis, QDate(2025, 12, 31));
    ASSERT_TRUE(record->FDataChangedValue());

    page->Cancel_Vertrag();
    EXPECT_EQ(page->ClientDataSet_Leistungen.FieldByName(QStringLiteral("DPZ")).AsInteger(), 2);
    EXPECT_EQ(page->ClientDataSet_Kosten.RecordCount(), 1);
    EXPECT_EQ(page->ClientDataSet_Kosten.ChangeCount(), 0);
    EXPECT_TRUE(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("GueltigBis")).IsNull());
    EXPECT_EQ(page->ADOQuery_Vertrag->State(), dsBrowse);
    EXPECT_EQ(leistungen(), QStringLiteral("1 1 2 Woche"));
}

TEST_F(VertragsSeiteTest, AVisitWithoutServiceStopsTheSaveBeforeAnythingIsWritten)
{
    openPage();
    page->ShowPage(0);
    page->ADOQuery_Katalog->Locate(QStringLiteral("Dienstleistung_ID"), 3);
    click(page->Button_Leistung_Zuweisen);
    EXPECT_EQ(page->ClientDataSet_Leistungen.RecordCount(), 2);
    neuerKostenposten("5");
    page->ShowPage(1);
    click(page->Button_Verlauf_Neu);
    ASSERT_EQ(page->ClientDataSet_Besuch_Edit.State(), dsInsert);
    EXPECT_FALSE(page->Button_Verlauf_Neu->isEnabled());
    EXPECT_FALSE(page->OstraDevDbGrid_Besuche->isEnabled());

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Es wurde keine Leistung ausgewählt, Besuch kann nicht gespeichert werden!");
    EXPECT_FALSE(page->Save_Vertrag());
    dialogs.VerifyAllUsed();
    EXPECT_EQ(page->OstraDevPanelControl_Vertrag->ActiveIndex(), 1);
    EXPECT_EQ(leistungen(), QStringLiteral("1 1 2 Woche"));
    EXPECT_EQ(kosten(), QStringLiteral("1 31.00 2025-03-15 12"));
    EXPECT_EQ(besuche(), QStringLiteral("2 erster"));

    // Ticking the new service's box (slot 2, bit 2) lets it through, with the visit's new id.
    QCheckBox* box = page->DBCheckBox_Leistungen[1];
    EXPECT_EQ(box->text(), QStringLiteral("Sauna"));
    ASSERT_TRUE(box->isVisible());
    click(box);
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(leistungen(), QStringLiteral("1 1 2 Woche, 2 3 1 Woche"));
    EXPECT_EQ(besuche(), QStringLiteral("2 erster, 4"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    EXPECT_EQ(page->Label_Teilnahmen->text(), QStringLiteral("Teilnahmen: 2"));
}

TEST_F(VertragsSeiteTest, AFailingCostRowFailsTheSaveAndKeepsEverythingChanged)
{
    openPage();
    page->ClientDataSet_Leistungen.Edit();
    page->ClientDataSet_Leistungen.FieldByName(QStringLiteral("DPZ")).SetAsInteger(4);
    page->ClientDataSet_Leistungen.Post();
    neuerKostenposten("7");
    addFailingTrigger("kosten_kaputt", "BEFORE INSERT ON tab_vertraege_kosten");

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "kaputt");
    EXPECT_FALSE(page->Save_Vertrag());
    dialogs.VerifyAllUsed();
    // The service written before the cost item went back with it.
    EXPECT_EQ(leistungen(), QStringLiteral("1 1 2 Woche"));
    EXPECT_EQ(kosten(), QStringLiteral("1 31.00 2025-03-15 12"));
    EXPECT_EQ(page->ClientDataSet_Leistungen.ChangeCount(), 1);
    EXPECT_EQ(page->ClientDataSet_Kosten.ChangeCount(), 1);
    EXPECT_TRUE(record->FDataChangedValue());

    Conn().ExecSQL(QStringLiteral("DROP TRIGGER kosten_kaputt"));
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(leistungen(), QStringLiteral("1 1 4 Woche"));
    EXPECT_EQ(kosten(), QStringLiteral("1 31.00 2025-03-15 12, 2 7.00 - 12"));
}

TEST_F(VertragsSeiteTest, ACostNumberTakenMeanwhileIsTakenAgain)
{
    openPage();
    neuerKostenposten("7");
    // Another workstation stores item 2 right after this one read the highest number.
    bool taken = false;
    dm.ADOConnection.AfterStatement = [&taken] {
        if (taken)
            return;
        taken = true;
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_vertraege_kosten (Vertrag_ID, Standort_ID, Kosten_LFN, "
                           "Kosten_Betrag, Kosten_Intervall) VALUES ('VG00000001', 1, 2, 99, 10)"));
    };
    EXPECT_TRUE(page->Save_Vertrag());
    dm.ADOConnection.AfterStatement = nullptr;
    EXPECT_TRUE(taken);
    EXPECT_EQ(kosten(), QStringLiteral("1 31.00 2025-03-15 12, 2 99.00 - 10, 3 7.00 - 12"));
}

TEST_F(VertragsSeiteTest, CostItemsOfAContractBilledToEndOfMarch)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde) "
                       "VALUES ('VG00000001', 1, '2025-03-31')"));
    openPage();
    page->ShowPage(3);
    TClientDataSet& k = page->ClientDataSet_Kosten;
    // The billed item cannot go.
    k.First();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk,
                   "Der Kosteneintrag wurde bereits in Abrechnungen berücksichtigt und kann nicht gelöscht "
                   "werden.");
    QTest::keyClick(page->OstraDevDbGrid_Kosten, Qt::Key_Delete, Qt::ControlModifier);
    // A new one starts the day after; moving its start into March is refused.
    click(page->Button_Kosten_Neu);
    EXPECT_EQ(k.FieldByName(QStringLiteral("Kosten_Von")).AsDateTime(), EncodeDate(2025, 4, 1));
    k.FieldByName(QStringLiteral("Kosten_Von")).SetAsDateTime(EncodeDate(2025, 3, 31));
    k.FieldByName(QStringLiteral("Kosten_IntervallArt")).SetAsInteger(12);
    dialogs.Answer(mrOk, "Kalkulation: Beginn des Kostenzeitraums ungültig");
    EXPECT_THROW(k.Post(), EAbort);
    EXPECT_EQ(k.State(), dsInsert);
    EXPECT_EQ(k.FieldByName(QStringLiteral("Kosten_Von")).AsDateTime(), EncodeDate(2025, 4, 1));
    // So is an open start, which would reach back into the billed time.
    k.FieldByName(QStringLiteral("Kosten_Von")).Clear();
    dialogs.Answer(mrOk, "Kalkulation: Beginn des Kostenzeitraums ungültig");
    EXPECT_THROW(k.Post(), EAbort);
    EXPECT_EQ(k.FieldByName(QStringLiteral("Kosten_Von")).AsDateTime(), EncodeDate(2025, 4, 1));

    // Space on the IV and IG cells sets both flags: stored as 42.
    k.FieldByName(QStringLiteral("Kosten_Betrag")).SetAsFloat(20);
    page->OstraDevDbGrid_Kosten->setFocus();
    page->OstraDevDbGrid_Kosten->SetSelectedIndex(ksImVoraus);
    QTest::keyClick(page->OstraDevDbGrid_Kosten, Qt::Key_Space);
    page->OstraDevDbGrid_Kosten->SetSelectedIndex(ksImGanzen);
    QTest::keyClick(page->OstraDevDbGrid_Kosten, Qt::Key_Space);
    k.Post();
    dialogs.VerifyAllUsed();
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(kosten(), QStringLiteral("1 31.00 2025-03-15 12, 2 20.00 2025-04-01 42"));
}

// A new contract has no start and no cost item yet. The first item added takes what is typed into
// its cells and its reason; left blank it is stored by no road that posts it, each saying why.
TEST_F(VertragsSeiteTest, TheFirstCostItemOfAContractWithoutStartTakesTypingAndNeverAsBlank)
{
    for (const char* sql : {"UPDATE tab_vertraege SET GueltigAb = NULL", "DELETE FROM tab_vertraege_laufzeit",
                            "DELETE FROM tab_vertraege_kosten"})
        Conn().ExecSQL(QString::fromLatin1(sql));
    openPage();
    page->ShowPage(3);
    EXPECT_EQ(page->Label_Forderung_Meldung->text(), QStringLiteral("Der Vertrag ist\r\nnicht aktiv"));
    TOstraDevDbGrid& grid = *page->OstraDevDbGrid_Kosten;
    TClientDataSet& k = page->ClientDataSet_Kosten;
    page->activateWindow();
    const struct
    {
        const char* road;
        std::function<void()> post;
    } roads[] = {{"Speichern", [&] { EXPECT_FALSE(page->Save_Vertrag()); }},
                 {"Intervallkosten",
                  [&] {
                      // Shown only for items that could be posted.
                      WhenModal<TFORM_DLG_IntervallKosten>([](TFORM_DLG_IntervallKosten& d) {
                          ADD_FAILURE() << "shown for a blank item";
                          d.reject();
                      });
                      click(page->Button_Intervallkosten);
                  }},
                 {"Einfg", [&] { QTest::keyClick(&grid, Qt::Key_Insert); }},
                 {"Neuer Eintrag", [&] { click(page->Button_Kosten_Neu); }}};
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        if (k.State() != dsInsert)
            click(page->Button_Kosten_Neu);
        ASSERT_EQ(k.State(), dsInsert);
        grid.setFocus();
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, KostenPostenLeerText());
        r.post();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(k.State(), dsInsert);
        EXPECT_EQ(k.ChangeCount(), 0);
        EXPECT_EQ(kosten(), QString());
    }

    // Typed into its cells, with a reason from the box below, it is stored as typed.
    EXPECT_TRUE(page->Button_Kosten_Loeschen->isEnabled());
    ASSERT_TRUE(page->DBLookupComboBox_Kosten_Grund->isEnabled());
    ASSERT_TRUE(page->DBLookupComboBox_Kosten_Intervall->isEnabled());
    grid.setFocus();
    grid.SetSelectedIndex(ksBezeichnung);
    QTest::keyClick(&grid, Qt::Key_Return);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != &grid);
    QTest::keyClicks(editor, QStringLiteral("Aufnahme"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(grid.SelectedIndex(), ksBetrag);
    QTest::keyClick(&grid, Qt::Key_Return);
    editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != &grid);
    QTest::keyClicks(editor, QStringLiteral("25,50"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS(' ', Kosten_LFN, Kosten_Bezeichnung, Kosten_Betrag, "
                                   "Kosten_Intervall, IFNULL(Kosten_Von, '-')) FROM tab_vertraege_kosten")),
              QStringLiteral("1 Aufnahme 25.50 10 -"));
}

TEST_F(VertragsSeiteTest, CtrlDeleteRemovesAVisitAfterAskingPlainDeleteDoesNothing)
{
    openPage();
    page->ShowPage(1);
    page->OstraDevDbGrid_Besuche->setFocus();
    QTest::keyClick(page->OstraDevDbGrid_Besuche, Qt::Key_Delete);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrNo, "Diesen Besuch löschen?");
    QTest::keyClick(page->OstraDevDbGrid_Besuche, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(besuche(), QStringLiteral("2 erster"));
    dialogs.Answer(mrYes, "Diesen Besuch löschen?");
    QTest::keyClick(page->OstraDevDbGrid_Besuche, Qt::Key_Delete, Qt::ControlModifier);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(besuche(), QString());
    EXPECT_EQ(page->Label_Teilnahmen->text(), QStringLiteral("Teilnahmen: 0"));
}

TEST_F(VertragsSeiteTest, ReplacingAServiceKeepsItsSlot)
{
    openPage();
    page->ShowPage(0);
    page->ADOQuery_Katalog->Locate(QStringLiteral("Dienstleistung_ID"), 2);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, "Soll die Leistung \"Geräte\"\r\ndurch die Leistung \"Kurse\"\r\nersetzt werden?");
    click(page->Button_Leistung_Zuweisen, Qt::ControlModifier);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(page->ClientDataSet_Leistungen.RecordCount(), 1);
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(leistungen(), QStringLiteral("1 2 2 Woche"));
}

} // namespace

namespace {

// A contract as the new-contract dialog leaves it: no term, no payment, nobody chosen.
TEST_F(VertragsSeiteTest, ANewUserActivatesAContractAndSeesWhatIsOpen)
{
    for (const char* sql :
         {"UPDATE tab_vertraege SET GueltigAb = NULL, ZahlungsIntervall = 0, ZahlungsArt = 0, "
          "Erfass_ID = NULL WHERE Rezept_ID = 'VG00000001'",
          "DELETE FROM tab_vertraege_laufzeit", "DELETE FROM tab_vertraege_kosten",
          "INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, Kontonummer, "
          "Kontoinhaber) VALUES ('BK00000001', 1, 'KN00000001', 12030000, '1234567', 'Max Mann')"})
        Conn().ExecSQL(QString::fromLatin1(sql));
    openPage();
    EXPECT_EQ(page->Label_Laufzeit_Status->text(), QStringLiteral("Vertrag ist nicht aktiviert"));
    EXPECT_EQ(page->Label_Forderung_Meldung->text(), QStringLiteral("Der Vertrag ist\r\nnicht aktiv"));
    EXPECT_EQ(page->DBLookupComboBox_Vermittler->currentText(),
              QStringLiteral("--- Vermittler auswählen ---"));
    EXPECT_FALSE(page->DBDateTimePicker_GueltigBis->isEnabled());

    page->ShowPage(2);
    choose(page->DBDateTimePicker_GueltigAb, QDate(2025, 3, 15));
    EXPECT_EQ(page->TabTitle(), QStringLiteral("Fit vom 15.03.2025"));
    EXPECT_TRUE(page->DBDateTimePicker_GueltigBis->isEnabled());
    EXPECT_EQ(page->Label_Forderung_Meldung->text(), QStringLiteral("Bitte eine\r\nZahlweise auswählen"));
    page->DBLookupComboBox_Zahlungsintervall->SetKeyValue(12);
    page->DBLookupComboBox_Konto_Kunde->SetKeyValue(QStringLiteral("BK00000001"));
    EXPECT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("KIH_Kunde")).AsString(),
              QStringLiteral("Max Mann"));
    EXPECT_FALSE(page->DBDateTimePicker_LastschriftVon->isEnabled());
    click(page->DBCheckBox_Lastschrift);
    EXPECT_TRUE(page->DBDateTimePicker_LastschriftVon->isEnabled());
    EXPECT_EQ(page->DBDateTimePicker_LastschriftVon->date(), QDate(2025, 3, 15));
    click(page->DBCheckBox_Zahlungsart[1]);
    neuerKostenposten("31");
    EXPECT_EQ(page->Label_Forderung_Betrag->text(), QStringLiteral("17,00 EUR"));

    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(
        vertrag("GueltigAb, ZahlungsIntervall, ZahlungsArt, BK_ID, LastschriftErteilt, LastschriftVon, "
                "IFNULL(Erfass_ID, 'NULL'), IFNULL(Verordnung_ID, 'NULL'), IFNULL(Dienstleister_ID, 'NULL')"),
        QStringLiteral("2025-03-15 12 2 BK00000001 1 2025-03-15 NULL NULL DL00000001"));
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -"));

    // Reopened, it is in step with its runtime row and shows the same amount.
    openPage();
    EXPECT_EQ(page->Label_Laufzeit_Status->text(), QStringLiteral("Vertrag ist aktiv"));
    EXPECT_EQ(page->Label_Forderung_Betrag->text(), QStringLiteral("17,00 EUR"));
}

// A new contract made in the customer record as a new user makes it: provider, model, "Vertrag
// anlegen", then the start and the mandate typed into the date edits, and the record's save.
TEST_F(VertragsSeiteTest, ANewContractKeepsItsModelNameAndTheTypedDates)
{
    const BerlinTime berlin;
    RegisterContractModules();
    const auto unregister = qScopeGuard([] {
        SetNeuerVertragHook({});
        SetVertragDetailsFactory({});
        SetVertragLaufzeitHook({});
        UnRegisterVertragPage();
    });
    // A model without a short name for the day list.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_vertragsmodelle SET AnzeigeTagesliste = NULL"));
    WhenModal<TFORM_DLG_NEW_VERTRAG>([](TFORM_DLG_NEW_VERTRAG& d) {
        d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
        ASSERT_EQ(d.ClientDataSet_Vertragsmodelle.RecordCount(), 1);
        TOstraDevDbGrid* grid = d.OstraDevDbGrid_Vertragsmodelle;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows()).center());
        QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    });
    // The record's "Neu" menu opens and offers "Neuen Vertrag erfassen".
    emit record->PopupMenu_ToolButton_Neu->aboutToShow();
    ASSERT_TRUE(record->Action_Neu_Vertrag->isEnabled());
    record->Action_Neu_Vertrag->trigger();
    const QList<TKundeVertragPage*> pages = record->VertragPages();
    ASSERT_EQ(pages.size(), 1);
    auto* neu = dynamic_cast<TFRAME_Vertrag_Default*>(pages.first());
    ASSERT_NE(neu, nullptr);
    ASSERT_EQ(neu->MyVertragId, QStringLiteral("VG00000002"));
    // Its tab says which contract it is before anything is saved.
    QTabBar* tabs = record->TabSet_Vertraege;
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Fitness Flat"));

    window->resize(1400, 900);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(neu->TabSet_Vertrag_Default, Qt::LeftButton, {},
                      neu->TabSet_Vertrag_Default->tabRect(2).center());
    ASSERT_TRUE(neu->DBDateTimePicker_GueltigAb->isVisible());
    const auto typeDate = [](TOstraDevDbDateTimePicker* picker, const QString& text) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(4, picker->height() / 2));
        ASSERT_TRUE(picker->hasFocus());
        QTest::keyClicks(picker, text);
        QTest::keyClick(picker, Qt::Key_Return);
    };
    // The mandate is ticked before there is a start, so its date is still empty too.
    click(neu->DBCheckBox_Lastschrift);
    ASSERT_TRUE(neu->DBDateTimePicker_LastschriftVon->IsEmpty());
    typeDate(neu->DBDateTimePicker_GueltigAb, QStringLiteral("01.12.2026"));
    EXPECT_EQ(neu->DBDateTimePicker_GueltigAb->date(), QDate(2026, 12, 1));
    typeDate(neu->DBDateTimePicker_LastschriftVon, QStringLiteral("15.11.2026"));
    EXPECT_EQ(neu->DBDateTimePicker_LastschriftVon->date(), QDate(2026, 11, 15));

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation,
                   "Für den Vertrag \"Fitness Flat\" wurden noch keine Leistungen zugewiesen");
    QTest::mouseClick(record->ToolButton_Save, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Modellname, GueltigAb, LastschriftErteilt, "
                                   "LastschriftVon) FROM tab_vertraege WHERE Rezept_ID = 'VG00000002'")),
              QStringLiteral("Fitness Flat|2026-12-01|1|2026-11-15"));
    // Its first runtime row says what the contract row says.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS(' ', v.istFertig, v.GueltigAb, IFNULL(v.GueltigBis, '-'), "
                             "'|', l.Laufzeit_ID, l.LaufzeitStatus, l.VertragGueltigAb, "
                             "IFNULL(l.VertragGueltigBis, '-')) FROM tab_vertraege v JOIN "
                             "tab_vertraege_laufzeit l ON l.Vertrag_ID = v.Rezept_ID WHERE v.Rezept_ID = "
                             "'VG00000002'")),
        QStringLiteral("0 2026-12-01 - | 1 0 2026-12-01 -"));
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Fitness Flat vom 01.12.2026"));
}

// The page is open while the runtime is changed elsewhere (here the stand-alone runtime dialog of
// the services overview gives the contract an end). A runtime change saved from the page then
// would write a runtime row with the page's old term while the contract row kept the new end:
// the save is refused whole, and after discarding, the change is made on the stored runtime.
TEST_F(VertragsSeiteTest, ARuntimeChangedElsewhereSinceLoadingIsNotOverwritten)
{
    openPage();
    ScriptedDialogs dialogs;
    WhenModal<TFORM_DLG_VERTRAG_LAUFZEIT>([](TFORM_DLG_VERTRAG_LAUFZEIT& d) {
        TOstraDevDbDateTimePicker* end = d.DBDateTimePicker_GueltigBis;
        QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(4, end->height() / 2));
        QTest::keyClicks(end, QStringLiteral("31.12.2025"));
        QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
    });
    ASSERT_TRUE(VertragLaufzeitBearbeiten(Vertrag, 1, QString()));
    ASSERT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 0 2025-12-31"));

    // On the page the renewal is switched on.
    const auto renewal = [this] {
        WhenModal<TFORM_DLG_VERTRAG_LAUFZEIT>([](TFORM_DLG_VERTRAG_LAUFZEIT& d) {
            QTest::mouseClick(d.CheckBox_Verlaengerung, Qt::LeftButton, {},
                              QPoint(6, d.CheckBox_Verlaengerung->height() / 2));
            QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
        });
        page->ShowPage(2);
        click(page->Button_Laufzeit);
    };
    renewal();
    ASSERT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("Laufzeit_VI")).AsString(),
              QStringLiteral("0013"));
    dialogs.Answer(mrOk, mtError, "wurde inzwischen an anderer Stelle geändert");
    EXPECT_FALSE(page->Save_Vertrag());
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 0 2025-12-31"));
    EXPECT_EQ(vertrag(), QStringLiteral("0 2025-12-31 -"));

    page->CancelVertrag();
    EXPECT_EQ(page->DBDateTimePicker_GueltigBis->date(), QDate(2025, 12, 31));
    renewal();
    EXPECT_TRUE(page->Save_Vertrag());
    dialogs.VerifyAllUsed();
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 0 2025-12-31, 3 0 2025-12-31"));
    EXPECT_EQ(vertrag(), QStringLiteral("0 2025-12-31 -"));
    EXPECT_EQ(value(QStringLiteral("SELECT VerlaengerungIntervall FROM tab_vertraege_laufzeit WHERE "
                                   "Laufzeit_ID = 3")),
              QStringLiteral("0013"));
}

TEST_F(VertragsSeiteTest, RemovingThePrescriptionBindingClearsItsEndRule)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                       "GueltigAb, GueltigBis) VALUES ('RR00000001', 1, 'KN00000001', 1, 50, "
                       "'2025-01-01', '2025-12-31')"));
    Conn().ExecSQL(QStringLiteral("UPDATE tab_vertraege SET Verordnung_ID = 'RR00000001', EndetMitVO = 32"));
    openPage();
    page->ShowPage(2);
    EXPECT_EQ(page->DBLookupComboBox_BindungTag->currentText(), QStringLiteral(" 31."));
    EXPECT_FALSE(page->DBCheckBox_Sofort->isChecked());
    EXPECT_TRUE(page->DBCheckBox_Sofort->isEnabled());
    EXPECT_EQ(page->DBLookupComboBox_Verordnung->currentText(), QStringLiteral("Rehabilitationssport"));

    page->DBLookupComboBox_Verordnung->SetKeyValue(AuswahlKey);
    EXPECT_EQ(page->ADOQuery_Vertrag->FieldByName(QStringLiteral("EndetMitVO")).AsInteger(), 0);
    EXPECT_FALSE(page->DBCheckBox_Sofort->isEnabled());
    EXPECT_FALSE(page->DBLookupComboBox_BindungTag->isEnabled());
    EXPECT_TRUE(page->Save_Vertrag());
    // The pick row's key is never stored.
    EXPECT_EQ(vertrag("IFNULL(Verordnung_ID, 'NULL'), EndetMitVO"), QStringLiteral("NULL 0"));
}

} // namespace

namespace {

// The darkest grey of a cell's pixels: text drawn faded stays light.
int darkest(const QImage& image, const QRect& cell)
{
    int dark = 255;
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
        for (int x = cell.left() + 1; x < cell.right(); ++x)
            dark = std::min(dark, qGray(image.pixel(x, y)));
    return dark;
}

TEST_F(VertragsSeiteTest, BilledCostCellsAreDrawnFaded)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde) "
                       "VALUES ('VG00000001', 1, '2025-03-31')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_vertraege_kosten (Vertrag_ID, Standort_ID, Kosten_LFN, "
                                  "Kosten_Betrag, Kosten_Von, Kosten_Intervall) VALUES "
                                  "('VG00000001', 1, 2, 40.00, '2025-04-01', 12), "
                                  "('VG00000001', 1, 3, 50.00, '2025-05-01', 12)"));
    openPage();
    page->ShowPage(3);
    page->ClientDataSet_Kosten.Last();
    TOstraDevDbGrid& grid = *page->OstraDevDbGrid_Kosten;
    QCoreApplication::processEvents();
    const QImage image = grid.viewport()->grab().toImage();
    const int col = grid.GridColOfColumn(ksBetrag);
    const QRect billed = grid.CellRect(col, grid.FixedRows());
    const QRect open = grid.CellRect(col, grid.FixedRows() + 1);
    // The amount of the billed item (from 15 March) cannot change any more; the one from April can.
    EXPECT_GT(darkest(image, billed), 100);
    EXPECT_LT(darkest(image, open), 80);
}

} // namespace

namespace {

TEST_F(VertragsSeiteTest, CostGridKeys)
{
    openPage();
    page->ShowPage(3);
    TOstraDevDbGrid& grid = *page->OstraDevDbGrid_Kosten;
    TClientDataSet& k = page->ClientDataSet_Kosten;
    page->activateWindow();
    grid.setFocus();
    QCoreApplication::processEvents();
    // The grid adds no row by itself at the end of the list.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(k.State(), dsBrowse);
    EXPECT_EQ(k.RecordCount(), 1);
    // Insert adds an item with its defaults; Enter types into a cell and moves to the next column.
    QTest::keyClick(&grid, Qt::Key_Insert);
    ASSERT_EQ(k.State(), dsInsert);
    EXPECT_EQ(k.FieldByName(QStringLiteral("Kosten_Intervall")).AsInteger(), 10);
    EXPECT_EQ(k.FieldByName(QStringLiteral("Kosten_ImVoraus")).AsInteger(), -1);
    grid.SetSelectedIndex(ksBezeichnung);
    QTest::keyClick(&grid, Qt::Key_Return);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != &grid);
    QTest::keyClicks(editor, QStringLiteral("  Beitrag  "));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid.SelectedIndex(), ksBetrag);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.SelectedIndex(), ksBetrag);
    // Once-only items carry no flags: space on IV does nothing.
    grid.SetSelectedIndex(ksImVoraus);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(k.FieldByName(QStringLiteral("Kosten_ImVoraus")).AsInteger(), -1);
    k.Post();
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(
        value(QStringLiteral("SELECT Kosten_Bezeichnung FROM tab_vertraege_kosten WHERE Kosten_LFN = 2")),
        QStringLiteral("Beitrag"));
}

} // namespace

namespace {

// The services overview's runtime dialog is open while the contract page saves a new end: its Ok
// would write the term it was opened with over the page's.
TEST_F(VertragsSeiteTest, ADialogOpenWhileThePageSavesARuntimeChangeStoresNothing)
{
    openPage();
    ScriptedDialogs dialogs;
    WhenModal<TFORM_DLG_VERTRAG_LAUFZEIT>([&](TFORM_DLG_VERTRAG_LAUFZEIT& d) {
        page->ShowPage(2);
        choose(page->DBDateTimePicker_GueltigBis, QDate(2025, 12, 31));
        EXPECT_TRUE(page->Save_Vertrag());
        dialogs.Answer(mrOk, mtError, "wurde inzwischen an anderer Stelle geändert");
        TOstraDevDbDateTimePicker* end = d.DBDateTimePicker_GueltigBis;
        QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(4, end->height() / 2));
        QTest::keyClicks(end, QStringLiteral("30.06.2026"));
        QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
    });
    EXPECT_FALSE(VertragLaufzeitBearbeiten(Vertrag, 1, QString()));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 0 2025-12-31"));
    EXPECT_EQ(vertrag(), QStringLiteral("0 2025-12-31 -"));
}

// The page follows a runtime row the contract row is not in step with (here the daily check ended
// the contract on 18 March). Another desk reactivates the contract until the end of the year in
// the moment between the page's reading and its writing: the page follows the runtime as stored
// then, not the row it read. A change the other desk planned before the page's write is refused.
TEST_F(VertragsSeiteTest, ThePageFollowsTheRuntimeRowAsStoredWhenItWrites)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, "
                       "LaufzeitStatus, VertragGueltigAb, VertragGueltigBis, Erfass_Datum, Erfass_ID) "
                       "VALUES ('VG00000001', 1, 2, '1', '2025-03-15', '2025-03-18', '2025-03-19', 0)"));
    // The other desk's runtime dialog, opened now: its change is planned on this runtime.
    const auto otherDesk = [this](TGespeicherteLaufzeit& Geladen) {
        EXPECT_TRUE(LeseLaufzeit(Conn(), Vertrag, 1, Geladen));
        TLaufzeitDaten d = Geladen.Laufzeit;
        d.Status = 0;
        d.GueltigBis = EncodeDate(2025, 12, 31);
        TLaufzeitPlan plan =
            LaufzeitAenderung(Geladen.Laufzeit.Status, Geladen.LaufzeitID, d, EncodeDate(2025, 3, 20), 2);
        plan << VertragStatusSchritt(d, NullDate);
        return plan;
    };

    delete page.data();
    page = new TFRAME_Vertrag_Default(record, 0);
    page->setParent(nullptr);
    page->resize(1000, 700);
    page->show();
    TADOQuery& q = *page->ADOQuery_Vertrag;
    const auto opened = q.AfterOpen;
    bool reactivated = false;
    q.AfterOpen = [&](TDataSet& ds) {
        opened(ds);
        if (std::exchange(reactivated, true))
            return;
        TGespeicherteLaufzeit geladen;
        const TLaufzeitPlan plan = otherDesk(geladen);
        WriteLaufzeitAenderung(Conn(), Vertrag, 1, geladen, plan);
    };
    // Nothing is left to take over: no message.
    ScriptedDialogs dialogs;
    EXPECT_TRUE(page->Load_Vertrag(Kunde, QStringLiteral("1"), Vertrag));
    q.AfterOpen = opened;
    EXPECT_TRUE(reactivated);
    EXPECT_EQ(vertrag(), QStringLiteral("0 2025-12-31 -"));
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 1 2025-03-18, 3 0 2025-12-31"));
    EXPECT_EQ(page->Label_Laufzeit_Status->text(), QStringLiteral("Vertrag ist aktiv"));
    EXPECT_EQ(page->DBDateTimePicker_GueltigBis->date(), QDate(2025, 12, 31));

    // The other order: the other desk plans its change, then the page takes over the runtime row.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_vertraege_laufzeit WHERE Laufzeit_ID = 3"));
    TGespeicherteLaufzeit geladen;
    const TLaufzeitPlan plan = otherDesk(geladen);
    dialogs.Answer(mrOk, mtInformation, "Die Laufzeitdaten wurden angepasst.");
    openPage();
    dialogs.VerifyAllUsed();
    EXPECT_EQ(vertrag(), QStringLiteral("1 2025-03-18 2025-03-19"));
    EXPECT_THROW(WriteLaufzeitAenderung(Conn(), Vertrag, 1, geladen, plan), ELaufzeitGeaendert);
    EXPECT_EQ(vertrag(), QStringLiteral("1 2025-03-18 2025-03-19"));
    EXPECT_EQ(laufzeiten(), QStringLiteral("1 0 -, 2 1 2025-03-18"));
}

// Master data changed, then a visit's remark on the contract page, and the record's "Speichern"
// clicked: both are stored and the contract page stays where the user works.
TEST_F(VertragsSeiteTest, TheRecordStaysOnTheContractPageItSaved)
{
    TFRAME_Vertrag_Default* vertragPage = recordsContractPage();
    ASSERT_NE(vertragPage, nullptr);
    QTabWidget* pages = record->PageControl_Kunde;

    clickRecordTab(record->TabSheet_Kundenstammdaten);
    ASSERT_EQ(pages->currentWidget(), record->TabSheet_Kundenstammdaten);
    QTest::mouseClick(record->DBEdit_Vorname, Qt::LeftButton);
    QTest::keyClick(record->DBEdit_Vorname, Qt::Key_End);
    QTest::keyClicks(record->DBEdit_Vorname, QStringLiteral("imilian"));
    clickRecordTab(record->TabSheet_Kunde_Vertraege);
    ASSERT_EQ(pages->currentWidget(), record->TabSheet_Kunde_Vertraege);
    vertragPage->ShowPage(1);
    QTest::mouseClick(vertragPage->DBEdit_Besuch_Bemerkung, Qt::LeftButton);
    QTest::keyClick(vertragPage->DBEdit_Besuch_Bemerkung, Qt::Key_End);
    QTest::keyClicks(vertragPage->DBEdit_Besuch_Bemerkung, QStringLiteral(" Besuch"));

    QTest::mouseClick(record->ToolButton_Save, Qt::LeftButton);
    EXPECT_FALSE(record->FDataChangedValue());
    EXPECT_EQ(value(QStringLiteral("SELECT Name_1 FROM tab_kunden WHERE Kunden_ID = 'KN00000001'")),
              QStringLiteral("Maximilian"));
    EXPECT_EQ(besuche(), QStringLiteral("2 erster Besuch"));
    EXPECT_EQ(pages->currentWidget(), record->TabSheet_Kunde_Vertraege);
    EXPECT_EQ(record->TabSet_Vertraege->currentIndex(), 1);
}

} // namespace

namespace {

// Another workstation holds the contract's row (a debit export, a save of its own): the record's
// "Speichern" of a visit's remark on the contract page, the services overview's runtime dialog
// and the page following its runtime row as it opens each wait a few seconds a try, then say so
// in German within a quarter of a minute, with nothing written and what the user entered still
// there; once the other workstation is done the same save goes through.
TEST_F(VertragsSeiteTest, AContractHeldAtAnotherWorkstationRefusesItsSavesWithinSeconds)
{
    const auto everything = [this] {
        return QStringList{vertrag(), laufzeiten(), kosten(), leistungen(), besuche()}.join(
            QStringLiteral(" | "));
    };
    struct Case
    {
        const char* name;
        const char* before; // written first, or nullptr
        // Makes the change and saves it while the contract is held; Refused checks the refusal
        // and lets the contract go; then the same change is saved again.
        std::function<void(const std::function<void()>& Refused)> run;
        const char* stored; // the contract's rows after the second save
    };
    const std::vector<Case> cases{
        {"a visit's remark on the contract page, the record's Speichern", nullptr,
         [&](const std::function<void()>& Refused) {
             TFRAME_Vertrag_Default* vertragPage = recordsContractPage();
             ASSERT_NE(vertragPage, nullptr);
             clickRecordTab(record->TabSheet_Kunde_Vertraege);
             vertragPage->ShowPage(1);
             QTest::mouseClick(vertragPage->DBEdit_Besuch_Bemerkung, Qt::LeftButton);
             QTest::keyClick(vertragPage->DBEdit_Besuch_Bemerkung, Qt::Key_End);
             QTest::keyClicks(vertragPage->DBEdit_Besuch_Bemerkung, QStringLiteral(" Besuch"));

             QTest::mouseClick(record->ToolButton_Save, Qt::LeftButton);
             Refused();
             EXPECT_TRUE(record->FDataChangedValue());
             EXPECT_EQ(vertragPage->DBEdit_Besuch_Bemerkung->text(), QStringLiteral("erster Besuch"));

             QTest::mouseClick(record->ToolButton_Save, Qt::LeftButton);
             EXPECT_FALSE(record->FDataChangedValue());
         },
         "0 - - | 1 0 - | 1 31.00 2025-03-15 12 | 1 1 2 Woche | 2 erster Besuch"},
        {"a new end in the services overview's runtime dialog", nullptr,
         [&](const std::function<void()>& Refused) {
             WhenModal<TFORM_DLG_VERTRAG_LAUFZEIT>([&](TFORM_DLG_VERTRAG_LAUFZEIT& d) {
                 TOstraDevDbDateTimePicker* end = d.DBDateTimePicker_GueltigBis;
                 QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(4, end->height() / 2));
                 QTest::keyClicks(end, QStringLiteral("31.12.2025"));
                 QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
                 Refused();
                 // Still open with the new end, to be confirmed again.
                 EXPECT_TRUE(d.isVisible());
                 EXPECT_EQ(end->date(), QDate(2025, 12, 31));
                 QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
             });
             EXPECT_TRUE(VertragLaufzeitBearbeiten(Vertrag, 1, QString()));
         },
         "0 2025-12-31 - | 1 0 -, 2 0 2025-12-31 | 1 31.00 2025-03-15 12 | 1 1 2 Woche | 2 erster"},
        {"the page taking over the runtime row the daily check ended, as it opens",
         "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, "
         "VertragGueltigAb, VertragGueltigBis, Erfass_Datum, Erfass_ID) VALUES ('VG00000001', 1, 2, '1', "
         "'2025-03-15', '2025-03-18', '2025-03-19', 0)",
         [&](const std::function<void()>& Refused) {
             openPage();
             Refused();
             // The contract as stored.
             EXPECT_EQ(page->Label_Laufzeit_Status->text(), QStringLiteral("Vertrag ist aktiv"));
             ScriptedDialogs dialogs;
             dialogs.Answer(mrOk, mtInformation, "Die Laufzeitdaten wurden angepasst.");
             openPage();
             dialogs.VerifyAllUsed();
         },
         "1 2025-03-18 2025-03-19 | 1 0 -, 2 1 2025-03-18 | 1 31.00 2025-03-15 12 | 1 1 2 Woche | 2 erster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_vertraege_laufzeit WHERE Laufzeit_ID > 1"));
        Conn().ExecSQL(
            QStringLiteral("UPDATE tab_vertraege SET istFertig = 0, GueltigBis = NULL, FertigDatum = NULL"));
        Conn().ExecSQL(QStringLiteral("UPDATE tab_besuchsverlauf SET Bemerkung = 'erster'"));
        if (c.before)
            Conn().ExecSQL(QString::fromUtf8(c.before));
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_vertraege WHERE Rezept_ID = 'VG00000001'"));
        const QString before = everything();
        TRefusalExpected refusal(VertragGesperrtText());
        c.run([&] {
            refusal.Verify();
            EXPECT_EQ(everything(), before);
            held.Release();
        });
        EXPECT_EQ(everything(), QString::fromLatin1(c.stored));
    }
}

TEST_F(VertragsSeiteTest, CostAmountsAreShownWithTwoDecimals)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_vertraege_kosten (Vertrag_ID, Standort_ID, Kosten_LFN, "
                                  "Kosten_Betrag, Kosten_Von, Kosten_Intervall) VALUES "
                                  "('VG00000001', 1, 2, 1234.5, '2025-04-01', 12)"));
    openPage();
    page->ShowPage(3);
    TOstraDevDbGrid& grid = *page->OstraDevDbGrid_Kosten;
    EXPECT_EQ(grid.CellPaint(0, ksBetrag).CellText, QStringLiteral("31,00"));
    EXPECT_EQ(grid.CellPaint(1, ksBetrag).CellText, QStringLiteral("1.234,50"));
    // Typing into the cell starts from the plain number.
    page->ClientDataSet_Kosten.Last();
    EXPECT_EQ(page->ClientDataSet_Kosten.FieldByName(QStringLiteral("Kosten_Betrag")).Text(),
              QStringLiteral("1234,5"));
}

} // namespace

namespace {

// The note on a contract without services belongs to a save of that contract: the record's save
// of its master data, with the contract page open and unchanged, shows none; a change on the
// page brings it with the save that writes it.
TEST_F(VertragsSeiteTest, TheNoteOfAContractWithoutServicesComesOnlyWithASaveOfTheContract)
{
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_vertrag_leistungen"));
    TFRAME_Vertrag_Default* vertragPage = recordsContractPage();
    ASSERT_NE(vertragPage, nullptr);

    clickRecordTab(record->TabSheet_Kundenstammdaten);
    QTest::mouseClick(record->DBEdit_Vorname, Qt::LeftButton);
    QTest::keyClick(record->DBEdit_Vorname, Qt::Key_End);
    QTest::keyClicks(record->DBEdit_Vorname, QStringLiteral("imilian"));
    {
        ScriptedDialogs dialogs;
        QTest::mouseClick(record->ToolButton_Save, Qt::LeftButton);
        EXPECT_TRUE(dialogs.ShownDialogs().empty()) << dialogs.ShownDialogs().front().Text.toStdString();
    }
    EXPECT_FALSE(record->FDataChangedValue());
    EXPECT_EQ(value(QStringLiteral("SELECT Name_1 FROM tab_kunden WHERE Kunden_ID = 'KN00000001'")),
              QStringLiteral("Maximilian"));

    clickRecordTab(record->TabSheet_Kunde_Vertraege);
    vertragPage->ShowPage(1);
    QTest::mouseClick(vertragPage->DBEdit_Besuch_Bemerkung, Qt::LeftButton);
    QTest::keyClick(vertragPage->DBEdit_Besuch_Bemerkung, Qt::Key_End);
    QTest::keyClicks(vertragPage->DBEdit_Besuch_Bemerkung, QStringLiteral(" Besuch"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation,
                   "Für den Vertrag \"Fitness Flat\" wurden noch keine Leistungen zugewiesen");
    QTest::mouseClick(record->ToolButton_Save, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(besuche(), QStringLiteral("2 erster Besuch"));
    EXPECT_FALSE(record->FDataChangedValue());
}

// "abgeschlossen am" is never emptied: every way of emptying it is refused with the text the
// new-contract dialog gives, no question first, and the save stores the day it kept.
TEST_F(VertragsSeiteTest, TheSigningDayIsNeverEmptied)
{
    Conn().ExecSQL(QStringLiteral("UPDATE tab_vertraege SET Vertragsabschluss = '2025-03-10'"));
    openPage();
    page->ShowPage(2);
    QApplication::setActiveWindow(page);
    TOstraDevDbDateTimePicker* abschluss = page->DBDateTimePicker_Vertragsabschluss;
    ASSERT_TRUE(abschluss->isVisible());
    ASSERT_EQ(abschluss->text(), QStringLiteral("10.03.2025"));
    for (const TEmptyingKeys& way : EmptyingKeys()) {
        SCOPED_TRACE(way.Name);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, VertragsabschlussLeerText());
        TypeOver(abschluss, TTypeOver::Click, QString());
        for (const auto& [key, mods] : way.Keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        dialogs.VerifyAllUsed();
        EXPECT_EQ(abschluss->text(), QStringLiteral("10.03.2025"));
    }
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(Vertragsabschluss AS CHAR) FROM tab_vertraege")),
              QStringLiteral("2025-03-10"));
}

} // namespace
