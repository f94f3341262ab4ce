// The Rehasport and Funktionstraining page of the 2011 form in a customer record, driven by clicks.
#include "core/mainwindow/form_hf.h"
#include "prescriptions/frame_rezept_reha_funktion_2011.h"
#include "rezeptfixture.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "platform/dbcheckbox.h"
#include "support/fakeclock.h"
#include "support/typedorpasted.h"
#include "support/typeover.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGroupBox>
#include <QTabBar>
#include <QToolButton>

namespace {

class RehaPageTest : public RezeptPageTest
{
protected:
    void TearDown() override
    {
        delete reha.data();
        RezeptPageTest::TearDown();
    }

    TFRAME_Rezept_REHA_FUNKTION_2011* openReha(const QString& id) { return openKindPage(reha, id, 2); }

    void showTab(const QString& caption)
    {
        QTabBar* tabs = reha->TabSet_Rezept_Default;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }

    void click(const char* box)
    {
        auto* widget = reha->findChild<TDBCheckBox*>(QString::fromLatin1(box));
        ASSERT_NE(widget, nullptr) << box;
        ASSERT_TRUE(widget->isVisible()) << box;
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    }

    TDBCheckBox* box(const char* name) const
    {
        return reha->findChild<TDBCheckBox*>(QString::fromLatin1(name));
    }
    int field(const char* name) const
    {
        return reha->ADOQuery_Rezept()->FieldByName(QString::fromLatin1(name)).AsInteger();
    }

    // Clicks the "X" cell of a special case in the grid.
    void clickSonderfall(const QString& disease)
    {
        TOstraDevDbGrid* grid = reha->OstraDevDbGrid_Rehasport_fuer_Krankheiten;
        TClientDataSet& list = reha->ClientDataSet_REHA_Sonderfaelle;
        int row = -1;
        int n = 0;
        for (list.First(); !list.Eof(); list.Next(), ++n)
            if (list.FieldByName(QStringLiteral("Krankheit")).AsString() == disease)
                row = n;
        ASSERT_GE(row, 0);
        int gridRow = -1;
        for (int r = grid->FixedRows(); r < grid->FixedRows() + grid->VisibleDataRows(); ++r)
            if (grid->ModelRowOfGridRow(r) == row)
                gridRow = r;
        ASSERT_GE(gridRow, 0) << "not in view: " << disease.toStdString();
        const QRect cell = grid->CellRect(grid->GridColOfColumn(0), gridRow);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QPointer<TFRAME_Rezept_REHA_FUNKTION_2011> reha;
};

} // namespace

TEST_F(RehaPageTest, RehasportClicksAreStoredAndReloaded)
{
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("FormVersion = 2, Ausstellungsdatum = '2012-08-31'"));
    ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
    EXPECT_EQ(RezeptPageClassName(1, 2), QStringLiteral("TFRAME_Rezept_REHA_FUNKTION_2011"));
    EXPECT_EQ(reha->Label_VerordnungsArt_Reha_Fkt->text(), QStringLiteral("für Rehabilitationssport"));

    showTab(QStringLiteral("Empfohlener Herzsport"));
    click("DBCheckBox_Herzsport_90_UE");
    EXPECT_EQ(field("UebungseinheitenEmpfohlen"), 4);
    EXPECT_EQ(field("Anzahl"), 50);
    click("DBCheckBox_HG");
    click("DBCheckBox_HGI");
    EXPECT_EQ(field("Herzgruppenart"), 2);
    EXPECT_FALSE(box("DBCheckBox_HG")->Checked());

    showTab(QStringLiteral("Empfohlener Rehasport"));
    click("DBCheckBox_Reha_Sportart_Schwimmen");
    click("DBCheckBox_Reha_Sportart_Bewegungsspiele");
    EXPECT_EQ(field("Sportart"), 2 + 8);
    clickSonderfall(QStringLiteral("Morbus Parkinson"));
    clickSonderfall(QStringLiteral("Glasknochen"));
    EXPECT_EQ(field("Sonderfaelle"), 544);

    showTab(QStringLiteral("Kostenübernahme"));
    click("DBCheckBox_KUE_Rehasport_45_12");
    EXPECT_EQ(field("EinheitenUndLaufzeit"), 6);
    EXPECT_EQ(field("Anzahl"), 45);
    EXPECT_EQ(reha->ADOQuery_Rezept()->FieldByName(QStringLiteral("GueltigBis")).AsDateTime(),
              EncodeDate(2013, 8, 31));

    // Once approved, a recommendation no longer changes the count.
    showTab(QStringLiteral("Empfohlener Rehasport"));
    click("DBCheckBox_Rehasport_120_UE");
    EXPECT_EQ(field("UebungseinheitenEmpfohlen"), 3);
    EXPECT_EQ(field("Anzahl"), 45);

    {
        // Without a period the check only hints.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, "Zeitraum der Kostenübernahme muss angegeben werden!");
        ASSERT_TRUE(reha->Save_Rezept());
    }
    const QString id = QStringLiteral("RR00000001");
    EXPECT_EQ(rezeptValue(id, "UebungseinheitenEmpfohlen"), QStringLiteral("3"));
    EXPECT_EQ(rezeptValue(id, "EinheitenUndLaufzeit"), QStringLiteral("6"));
    EXPECT_EQ(rezeptValue(id, "Anzahl"), QStringLiteral("45"));
    EXPECT_EQ(rezeptValue(id, "Herzgruppenart"), QStringLiteral("2"));
    EXPECT_EQ(rezeptValue(id, "Sportart"), QStringLiteral("10"));
    EXPECT_EQ(rezeptValue(id, "Sonderfaelle"), QStringLiteral("544"));
    EXPECT_EQ(rezeptValue(id, "GueltigBis"), QStringLiteral("31.08.2013"));

    // Reloaded: the boxes follow the stored bits and the ticked diseases lead the grid.
    ASSERT_NE(openReha(id), nullptr);
    EXPECT_TRUE(box("DBCheckBox_Reha_Sportart_Schwimmen")->Checked());
    EXPECT_FALSE(box("DBCheckBox_Reha_Sportart_Gymnastik")->Checked());
    EXPECT_TRUE(box("DBCheckBox_HGI")->Checked());
    TClientDataSet& list = reha->ClientDataSet_REHA_Sonderfaelle;
    QStringList top;
    for (list.First(); !list.Eof() && top.size() < 3; list.Next())
        top << list.FieldByName(QStringLiteral("Krankheit")).AsString() + QLatin1Char('=') +
                   list.FieldByName(QStringLiteral("SEL")).AsString();
    EXPECT_EQ(top.mid(0, 2),
              (QStringList{QStringLiteral("Morbus Parkinson=1"), QStringLiteral("Glasknochen=1")}));
    EXPECT_EQ(top.value(2).right(2), QStringLiteral("=0"));
}

TEST_F(RehaPageTest, FunktionstrainingCountFollowsWeeklySessions)
{
    addRezept(QStringLiteral("FR00000001"),
              QStringLiteral("FormVersion = 2, Ausstellungsdatum = '2013-01-01', EmpfAnzProWoche = 2"));
    ASSERT_NE(openReha(QStringLiteral("FR00000001")), nullptr);
    EXPECT_EQ(reha->TabSet_Rezept_Default->count(), 5);

    // Without approved sessions the approval leaves the count; the check takes the recommended ones.
    showTab(QStringLiteral("Kostenübernahme"));
    click("DBCheckBox_KUE_FKT_12_Mo");
    EXPECT_EQ(field("EinheitenUndLaufzeit"), 1);
    EXPECT_EQ(field("Anzahl"), 0);
    EXPECT_EQ(reha->ADOQuery_Rezept()->FieldByName(QStringLiteral("GueltigBis")).AsDateTime(),
              EncodeDate(2014, 1, 1));
    reha->ADOQuery_Rezept()->FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(EncodeDate(2013, 1, 1));
    ScriptedDialogs dialogs;
    EXPECT_TRUE(reha->Check_DataComplete());
    EXPECT_EQ(field("DurchfuehrungProWoche"), 2);
    EXPECT_EQ(field("Anzahl"), 104);
    // Stored; the daily recount owns the count of a running Funktionstraining from here on.
    ASSERT_TRUE(reha->Save_Rezept());
    EXPECT_EQ(rezeptValue(QStringLiteral("FR00000001"), "DurchfuehrungProWoche"), QStringLiteral("2"));
    EXPECT_EQ(rezeptValue(QStringLiteral("FR00000001"), "EinheitenUndLaufzeit"), QStringLiteral("1"));

    // Three sessions, then the 24-month approval: 104 weeks of three.
    ASSERT_NE(openReha(QStringLiteral("FR00000001")), nullptr);
    showTab(QStringLiteral("Kostenübernahme"));
    click("DBCheckBox_KUE_FKT_AnzWo_3");
    click("DBCheckBox_KUE_FKT_24_Mo");
    EXPECT_EQ(field("Anzahl"), 312);
    EXPECT_FALSE(box("DBCheckBox_KUE_FKT_AnzWo_2")->Checked());
}

TEST_F(RehaPageTest, ConsentFirstParticipationAndDiagnoses)
{
    ASSERT_NE(FORM_HF, nullptr);
    FORM_HF->DSigZertifikatLoaded = true;
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 2, Diagnose2 = 'Knie'"));
    ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
    // A filled diagnosis opens with the diagnosis edits locked.
    EXPECT_FALSE(reha->CheckBox_Diagnose_Ziele_Aktive->isChecked());
    EXPECT_FALSE(reha->DiagnoseEdits.first()->isEnabled());

    // Typed as month and year, stored as the first of that month.
    showTab(QStringLiteral("Kostenübernahme"));
    TypeOver(reha->DBEdit_Erstteilnahme, TTypeOver::CtrlA, QStringLiteral("0569"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    showTab(QStringLiteral("Verwaltung"));
    ASSERT_TRUE(reha->GroupBox_DSig->isEnabled());
    click("DBCheckBox_DSig_Erteilt");
    ASSERT_TRUE(reha->Save_Rezept());
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Erstteilnahme"), QStringLiteral("01.05.2069"));
    // No dates given: the consent starts today (the prescription has no period).
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', Rezept_ID, Standort_ID, gueltigAb, IFNULL(gueltigBis, '-')) "
                  "FROM tab_rezepte_dsig")),
              QStringLiteral("RR00000001|1|2025-03-12|-"));

    ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Verwaltung"));
    EXPECT_TRUE(box("DBCheckBox_DSig_Erteilt")->Checked());
    click("DBCheckBox_DSig_Erteilt");
    ASSERT_TRUE(reha->Save_Rezept());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_dsig")), QStringLiteral("0"));
    FORM_HF->DSigZertifikatLoaded = false;
}

// The first participation is the month and year of the printed form, typed by the rule of every
// date field and stored as the first of that month: over a filled field or into an empty one (on
// the 31st too, when the month typed has no such day), with the form's years (from 70 on in the
// 1900s), pasted as it shows, chosen in the calendar. What is no month is refused in German with
// the date kept.
TEST_F(RehaPageTest, TheFirstParticipationIsTheFormsMonthAndYearTypedByTheDateRule)
{
    FakeClock clock(2025, 1, 31, 10, 0, 0);
    const struct
    {
        const char* before;
        TTypeOver way;
        const char* typed;
        const char* stored;
        const char* refusal = nullptr;
    } cases[] = {
        {nullptr, TTypeOver::CtrlA, "0225", "01.02.2025"},
        {"2024-05-01", TTypeOver::CtrlA, "0569", "01.05.2069"},
        {"2024-05-01", TTypeOver::Home, "05|70", "01.05.1970"},
        {"2024-05-01", TTypeOver::CtrlA, "12.00", "01.12.2000"},
        {"2024-05-31", TTypeOver::CtrlA, "02", "01.02.2024"},
        {"2024-05-01", TTypeOver::CtrlA, "1325", "01.05.2024", "„13|25“ ist kein gültiges Datum."},
        {"2024-05-01", TTypeOver::CtrlA, "0025", "01.05.2024", "„00|25“ ist kein gültiges Datum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "NULL") + " " + TypeOverName(c.way) + " " + c.typed);
        addRezept(QStringLiteral("RR00000001"),
                  QStringLiteral("FormVersion = 2, Erstteilnahme = %1")
                      .arg(c.before ? QStringLiteral("'%1'").arg(QLatin1String(c.before))
                                    : QStringLiteral("NULL")));
        ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
        showTab(QStringLiteral("Kostenübernahme"));
        TOstraDevDbDateTimePicker* erst = reha->DBEdit_Erstteilnahme;
        {
            ScriptedDialogs dialogs;
            if (c.refusal)
                dialogs.Answer(mrOk, mtError, c.refusal);
            TypeOver(erst, c.way, QString::fromUtf8(c.typed));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        if (c.refusal)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), erst);
        EXPECT_TRUE(reha->Save_Rezept());
        EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Erstteilnahme"), QString::fromLatin1(c.stored));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte"));
    }

    // Pasted as the field shows it; a day chosen in the calendar stands for its month.
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 2"));
    ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Kostenübernahme"));
    TOstraDevDbDateTimePicker* erst = reha->DBEdit_Erstteilnahme;
    TypeOver(erst, TTypeOver::CtrlA, QString());
    QGuiApplication::clipboard()->setText(QStringLiteral(" 03|24 "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(erst->text(), QStringLiteral("03|24"));
    ASSERT_TRUE(reha->Save_Rezept());
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Erstteilnahme"), QStringLiteral("01.03.2024"));
    QTest::mouseClick(erst->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_TRUE(erst->DroppedDown());
    emit erst->Calendar()->clicked(QDate(2024, 7, 17));
    EXPECT_EQ(erst->text(), QStringLiteral("07|24"));
    ASSERT_TRUE(reha->Save_Rezept());
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Erstteilnahme"), QStringLiteral("01.07.2024"));
}

// A year typed in four digits is that year, whatever separates it from the month; before, the
// entry was complete after two digits of the year, and the rest began a new month. A text gives
// the same typed key by key as pasted: the month and year it names, or a refusal that keeps the
// month held and says what to type. A key more after a month and year typed in full is no new
// month: before, "01.20255" stored May 2025, "1/02025" February 2005, and "15.03.2025" was
// refused at "15|03" and then stored December 2025.
TEST_F(RehaPageTest, AFirstParticipationWithAYearOfFourDigitsIsThatMonthAndYear)
{
    FakeClock clock(2026, 12, 16, 10, 0, 0);
    const QString hint = QStringLiteral(" Bitte Monat und Jahr eingeben, z. B. 03|25 oder 03|2025.");
    const struct
    {
        const char* text;
        const char* stored;
        const char* refusal = nullptr;
    } cases[] = {
        {"01.20255", "01.12.2026", "„01.20255“ ist kein gültiges Datum."},
        {"1/02025", "01.12.2026", "„1/02025“ ist kein gültiges Datum."},
        {"15.03.2025", "01.12.2026", "„15.03.2025“ ist kein gültiges Datum."},
        {"010125", "01.12.2026", "„010125“ ist kein gültiges Datum."},
        {"1.1.25", "01.12.2026", "„1.1.25“ ist kein gültiges Datum."},
        {"01|0025", "01.12.2026", "„01|0025“ ist kein gültiges Datum."},
        {" 05/2025", "01.05.2025"},
        {"00/2025", "01.12.2026", "„00|2025“ ist kein gültiges Datum."},
        {"13/25", "01.12.2026", "„13|25“ ist kein gültiges Datum."},
        {"01|202", "01.12.2026", "„01|202“ ist kein gültiges Datum."},
        {"01|1234", "01.12.2026", "„01|1234“ liegt vor dem 14.09.1752."},
        {"01.2025", "01.01.2025"},
        {"1.2025", "01.01.2025"},
        {"05/2011", "01.05.2011"},
        {"022005", "01.02.2005"},
        {"11|1954", "01.11.1954"},
        // Two digits of the year are still the form's year.
        {"0120", "01.01.2020"},
        {"12|00", "01.12.2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + '"');
        QString outcome[2];
        for (const TEntered way : {TEntered::Typed, TEntered::Pasted}) {
            addRezept(QStringLiteral("RR00000001"),
                      QStringLiteral("FormVersion = 2, Erstteilnahme = '2026-12-01'"));
            ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
            showTab(QStringLiteral("Kostenübernahme"));
            TypeOver(reha->DBEdit_Erstteilnahme, TTypeOver::Click, QString());
            const QStringList said = EnterIntoFocusedField(way, QString::fromLatin1(c.text));
            EXPECT_TRUE(reha->Save_Rezept());
            outcome[int(way)] = rezeptValue(QStringLiteral("RR00000001"), "Erstteilnahme") + QLatin1Char(' ') +
                                said.join(QLatin1Char('/'));
            Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte"));
        }
        EXPECT_EQ(outcome[0], outcome[1]);
        QString refusal = QString::fromUtf8(c.refusal ? c.refusal : "");
        if (refusal.contains(QStringLiteral("kein gültiges")))
            refusal += hint;
        EXPECT_EQ(outcome[0], QString::fromLatin1(c.stored) + QLatin1Char(' ') + refusal);
    }
}

// Ctrl+Delete over a month being typed that is no month only refuses it: the page's question
// does not follow, and Delete over the whole text, selected again after the refusal, asks it.
TEST_F(RehaPageTest, CtrlDeleteOverARefusedMonthOnlyRefusesIt)
{
    FakeClock clock(2026, 12, 16, 10, 0, 0);
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 2, Erstteilnahme = '2024-05-01'"));
    ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Kostenübernahme"));
    TOstraDevDbDateTimePicker* erst = reha->DBEdit_Erstteilnahme;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "„13|24“ ist kein gültiges Datum.");
        TypeOver(erst, TTypeOver::CtrlA, QStringLiteral("13"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(erst->text(), QStringLiteral("05|24"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Datum der Erstteilnahme löschen?");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    }
    EXPECT_EQ(erst->text(), QString());
    ASSERT_TRUE(reha->Save_Rezept());
    EXPECT_EQ(value(QStringLiteral("SELECT IFNULL(Erstteilnahme, 'NULL') FROM tab_rezepte")),
              QStringLiteral("NULL"));
}

// The first participation may be emptied with any of the field's keys, after the page's
// question; answered No, it keeps its date.
TEST_F(RehaPageTest, TheFirstParticipationIsEmptiedAfterThePagesQuestion)
{
    for (const TEmptyingKeys& way : EmptyingKeys()) {
        SCOPED_TRACE(way.Name);
        addRezept(QStringLiteral("RR00000001"),
                  QStringLiteral("FormVersion = 2, Erstteilnahme = '2024-05-01'"));
        ASSERT_NE(openReha(QStringLiteral("RR00000001")), nullptr);
        showTab(QStringLiteral("Kostenübernahme"));
        TOstraDevDbDateTimePicker* erst = reha->DBEdit_Erstteilnahme;
        for (const TModalResult answer : {mrNo, mrYes}) {
            TypeOver(erst, TTypeOver::Click, QString());
            ScriptedDialogs dialogs;
            dialogs.Answer(answer, mtConfirmation, "Datum der Erstteilnahme löschen?");
            for (const auto& [key, mods] : way.Keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(erst->text(), QString());
        EXPECT_FALSE(box("DBCheckBox_Erstteilnahme")->Checked());
        ASSERT_TRUE(reha->Save_Rezept());
        EXPECT_EQ(value(QStringLiteral("SELECT IFNULL(Erstteilnahme, 'NULL') FROM tab_rezepte")),
                  QStringLiteral("NULL"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte"));
    }
}
