// The Rehasport and Funktionstraining page of the older form in a customer record, driven by
// clicks and keys; the server's day is Wednesday 12.03.2025.
#include "prescriptions/form_dlg_vo_freie_anzahl.h"
#include "prescriptions/frame_rezept_reha_funktion.h"
#include "rezeptfixture.h"

#include "components/ostradevdbctrls.h"
#include "core/data/sqlhelpers.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

namespace {

// Fixture for the tests below: each inserts its rows first, opens the page with openAlt, then
// works the controls. There are two ways to look at the result, and they must not be mixed up:
// field, number and date read the page's open dataset, including changes not yet saved, while
// stored reads what is in the database.
class RehaAltPageTest : public RezeptPageTest
{
protected:
    // The page has to go before the base fixture takes its own things down. When no page was
    // opened, or it is already gone, the pointer is null and the delete does nothing.
    void TearDown() override
    {
        delete reha.data();
        RezeptPageTest::TearDown();
    }

    // Opens the record and leaves its page in reha. The window is activated because typed keys and
    // focus changes need an active window. Returns null when opening fails, so callers compare
    // with nullptr under ASSERT_NE before they touch reha.
    TFRAME_Rezept_REHA_FUNKTION* openAlt(const QString& id)
    {
        if (!openKindPage(reha, id, 1))
            return nullptr;
        reha->activateWindow();
        // EXPECT and not ASSERT, as the fatal macros of GoogleTest return without a value and so
        // cannot stand in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(reha.data()));
        return reha;
    }

    // Saves past the check's hints, which must include Hint.
    void saveWithHint(const char* Hint)
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, Hint);
        // A fatal failure here leaves this helper, not the calling test, which then goes on with
        // its own checks.
        ASSERT_TRUE(reha->Save_Rezept());
    }
    // Bound to RR00000001; a test with another record has to call rezeptValue with its own id.
    static QString stored(const char* column) { return rezeptValue(QStringLiteral("RR00000001"), column); }

    QStringList tabs() const
    {
        QStringList out;
        for (int i = 0; i < reha->TabSet_Rezept_Default->count(); ++i)
            out << reha->TabSet_Rezept_Default->tabText(i);
        return out;
    }

    // Goes by caption because the position depends on the kind: "Kostenübernahme" has index 4 for
    // Rehasport but 3 for Funktionstraining, which has no "Koronarsport" tab. Controls on a tab
    // that is not in front are not visible, so this comes before a click on them.
    void showTab(const QString& caption)
    {
        const int index = tabs().indexOf(caption);
        ASSERT_GE(index, 0) << caption.toStdString();
        reha->TabSet_Rezept_Default->setCurrentIndex(index);
        // Lets the events posted by the switch run, so that the following checks see the new tab
        // settled.
        QCoreApplication::processEvents();
    }

    // Finds a control by its object name. The result is null when the name is unknown or the
    // control is not a T, so a wrong type argument looks the same as a missing control.
    template <class T = TDBCheckBox> T* child(const char* name) const
    {
        return reha->findChild<T*>(QString::fromLatin1(name));
    }

    // Clicks as a user would, which is why a hidden control fails the test instead of taking the
    // event. As with showTab, a failed ASSERT ends this helper and not the test.
    void click(QAbstractButton* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        // Six pixels from the left edge hits the box itself. The default position is the centre of
        // the widget, and a check box wider than its caption does not react there.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    }
    // Searches for QAbstractButton, so it serves all sorts of check boxes and buttons; a name that
    // is not found arrives as null and is reported by the overload above.
    void click(const char* box) { click(child<QAbstractButton>(box)); }

    // Gives access to the live field, so a test can also write through it and bypass the controls.
    TField& field(const char* name) const
    {
        return reha->ADOQuery_Rezept()->FieldByName(QString::fromLatin1(name));
    }
    int number(const char* name) const { return field(name).AsInteger(); }
    // An empty date becomes "-", which keeps a cleared field distinct from a real date when the
    // strings are compared.
    QString date(const char* name) const
    {
        const TField& f = field(name);
        return f.IsNull() ? QStringLiteral("-")
                          : ToQDateTime(f.AsDateTime()).toString(QStringLiteral("dd.MM.yyyy"));
    }

    // Inserts one visit a day starting with from: a count of 3 from 2025-03-01 gives 01., 02. and
    // 03.03.2025. The ids begin at BV00000001 in every call, so a second call in the same test
    // would repeat them.
    static void addVisits(const QString& rezept, int count,
                          const QString& from = QStringLiteral("2025-01-01"))
    {
        for (int n = 0; n < count; ++n)
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                               "Leistung) VALUES ('BV%1', 1, '%2', DATE_ADD('%3', INTERVAL %4 DAY), 2)")
                    .arg(n + 1, 8, 10, QLatin1Char('0'))
                    .arg(rezept, from)
                    .arg(n));
    }

    // A QPointer turns null by itself when the page is destroyed elsewhere, which keeps the delete
    // in TearDown from hitting a dead object.
    QPointer<TFRAME_Rezept_REHA_FUNKTION> reha;
};

} // namespace

// Stored prescriptions of the older form open in this page, with the tabs of their kind.
TEST_F(RehaAltPageTest, OlderFormOpensWithTheTabsOfItsKind)
{
    // Both kinds share one page class, so the tabs, the label and the panels have to be switched
    // by the page itself; the rest of the test compares them for one record of each kind.
    EXPECT_EQ(RezeptPageClassName(1, 1), QStringLiteral("TFRAME_Rezept_REHA_FUNKTION"));
    EXPECT_EQ(RezeptPageClassName(2, 1), QStringLiteral("TFRAME_Rezept_REHA_FUNKTION"));
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 1"));
    addRezept(QStringLiteral("FR00000002"), QStringLiteral("FormVersion = 1"));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    EXPECT_EQ(tabs(), (QStringList{"Basisdaten", "Verordnungsangaben", "Empf. Rehasport", "Koronarsport",
                                   "Kostenübernahme", "Rezeptverlauf", "Verwaltung"}));
    EXPECT_EQ(reha->Label_VerordnungsArt_Reha_Fkt->text(), QStringLiteral("für Rehabilitationssport"));
    showTab(QStringLiteral("Kostenübernahme"));
    EXPECT_TRUE(reha->Panel_KUE_Rehasport->isVisible());
    EXPECT_FALSE(reha->Panel_KUE_Fkt->isVisible());
    EXPECT_TRUE(reha->DBCheckBox_Freie_Anzahl->isVisible());

    // From here on reha stands for the page of the second record.
    ASSERT_NE(openAlt(QStringLiteral("FR00000002")), nullptr);
    EXPECT_EQ(tabs(), (QStringList{"Basisdaten", "Verordnungsangaben", "Empf. Funktionstraining",
                                   "Kostenübernahme", "Rezeptverlauf", "Verwaltung"}));
    EXPECT_EQ(reha->Label_VerordnungsArt_Reha_Fkt->text(), QStringLiteral("für Funktionstraining"));
    showTab(QStringLiteral("Kostenübernahme"));
    EXPECT_FALSE(reha->Panel_KUE_Rehasport->isVisible());
    EXPECT_TRUE(reha->Panel_KUE_Fkt->isVisible());
    EXPECT_FALSE(reha->DBCheckBox_Freie_Anzahl->isVisible());
    // The lists of both kinds exist whatever the kind, in bit order.
    EXPECT_EQ(reha->SonderfaelleCheckBoxenListe.size(), 17);
    EXPECT_EQ(reha->FktSonderfaelleCheckBoxenListe.size(), 7);
    EXPECT_EQ(reha->SportartenCheckBoxenListe.size(), 6);
    EXPECT_EQ(reha->FktSportartenCheckBoxenListe.size(), 2);
}

TEST_F(RehaAltPageTest, DefaultCountIsFiftyOrFiftyTwo)
{
    for (const char* id : {"RR00000001", "FR00000002"}) {
        // Names the record in a failure message, as both rounds fail on the same line.
        SCOPED_TRACE(id);
        addRezept(QString::fromLatin1(id), QStringLiteral("FormVersion = 1"));
        ASSERT_NE(openAlt(QString::fromLatin1(id)), nullptr);
        reha->SetDefaultRezeptData();
        // Read from the database without a Save_Rezept in between, so SetDefaultRezeptData has to
        // store the count itself. The first letter of the id picks the expected value: R gives 50,
        // F gives 52.
        EXPECT_EQ(rezeptValue(QString::fromLatin1(id), "Anzahl"),
                  QString::fromLatin1(id[0] == 'R' ? "50" : "52"));
    }
}

// Boxes write their codes; the count follows the approval alone, and the end of the approval is
// tied to its "längstens bis" box.
TEST_F(RehaAltPageTest, ApprovalSetsCountAndLaengstensBis)
{
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("FormVersion = 1, Ausstellungsdatum = '2010-03-15'"));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Empf. Rehasport"));
    click("DBCheckBox_Reha_Sportart_Schwimmen");
    click("DBCheckBox_Reha_Sonderfall_16");
    click("DBCheckBox_Laengere_Leistungsdauer");
    // The sports are kept as bits in one number; this box is bit 1, hence 2.
    EXPECT_EQ(number("Sportart"), 2);
    // Box 16 is the last of the 17 special cases counted from 0, so its bit is 1 << 16, that is
    // 65536.
    EXPECT_EQ(number("Sonderfaelle"), 1 << 16);
    EXPECT_EQ(number("UebungseinheitenEmpfohlen"), 2);
    EXPECT_EQ(number("Anzahl"), 0); // a recommendation leaves the count

    showTab(QStringLiteral("Kostenübernahme"));
    click("DBCheckBox_Herzgruppen_Kostenuebernahme");
    // Unlike the bit fields above, this one holds a single code, so another approval replaces it.
    EXPECT_EQ(number("EinheitenUndLaufzeit"), 3);
    EXPECT_EQ(number("Anzahl"), 90);
    EXPECT_EQ(reha->Label_Anzahl_Genehmigt->text(), QStringLiteral("90"));
    click(reha->DBCheckBox_Laengstens_Bis_Kostenuebernahme);
    EXPECT_EQ(number("istLaengstensBis"), 1);
    // The record has no GueltigAb, and the end is reckoned from the issue date: 15.03.2010 plus 30
    // months is 15.09.2012.
    EXPECT_EQ(date("GueltigBis"), QStringLiteral("15.09.2012"));
    // Unticked, the end goes; an end typed into the picker ticks the box again.
    click(reha->DBCheckBox_Laengstens_Bis_Kostenuebernahme);
    EXPECT_EQ(date("GueltigBis"), QStringLiteral("-"));
    TOstraDevDbDateTimePicker* bis = reha->OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme;
    bis->setFocus();
    // Ctrl+Insert makes the picker enter a date. Which one is left open here; what counts is that
    // the field is no longer empty and the box follows.
    QTest::keyClick(bis, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_FALSE(field("GueltigBis").IsNull());
    EXPECT_TRUE(reha->DBCheckBox_Laengstens_Bis_Kostenuebernahme->Checked());
    EXPECT_EQ(number("istLaengstensBis"), 1);
    // An emptied end unticks the box without asking anything.
    field("GueltigBis").Clear();
    // The field was cleared directly and not through the picker, so the box must react to the
    // change of the data and not to a key or click.
    EXPECT_FALSE(reha->DBCheckBox_Laengstens_Bis_Kostenuebernahme->Checked());
    EXPECT_EQ(number("istLaengstensBis"), 0);
}

// "abweichende Anzahl Übungseinheiten" asks for the number, knowing what was attended and billed;
// a cancel puts the approval back as it was.
TEST_F(RehaAltPageTest, FreeNumberThroughItsDialog)
{
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("FormVersion = 1, EinheitenUndLaufzeit = 1, Anzahl = 50"));
    // Twelve daily visits, 01.01. to 12.01.2025.
    addVisits(QStringLiteral("RR00000001"), 12);
    // Billed up to and including 05.01.2025, which covers the first 5 of the 12 visits; the dialog
    // has to arrive at the same two numbers.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                                  "('RR00000001', 1, '2025-01-05', 'TA')"));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Kostenübernahme"));

    // Starting at -1 makes the checks below fail if the dialog never appears, since its handler
    // would then not have set them.
    int tn = -1, ar = -1;
    // The handler must be in place before the click: the dialog is modal, so the click does not
    // return until the handler has closed it. For the same reason the captured locals are still
    // alive when it runs.
    WhenModal<TFORM_DLG_VO_FREIE_ANZAHL>([&](TFORM_DLG_VO_FREIE_ANZAHL& d) {
        tn = d.Anz_TN;
        ar = d.Anz_AR;
        EXPECT_EQ(d.OstraSoftEdit_VM->text(), QStringLiteral("50"));
        QTest::mouseClick(d.BitBtn_Abbruch, Qt::LeftButton);
    });
    click(reha->DBCheckBox_Freie_Anzahl);
    EXPECT_EQ(tn, 12);
    EXPECT_EQ(ar, 5);
    // The click had already changed the box when the dialog was cancelled, so code, count and box
    // are each checked for the old state.
    EXPECT_EQ(number("EinheitenUndLaufzeit"), 1);
    EXPECT_EQ(number("Anzahl"), 50);
    EXPECT_FALSE(reha->DBCheckBox_Freie_Anzahl->Checked());

    WhenModal<TFORM_DLG_VO_FREIE_ANZAHL>([](TFORM_DLG_VO_FREIE_ANZAHL& d) {
        d.OstraSoftEdit_VM->selectAll();
        QTest::keyClicks(d.OstraSoftEdit_VM, QStringLiteral("70"));
        QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
    });
    click(reha->DBCheckBox_Freie_Anzahl);
    EXPECT_EQ(number("EinheitenUndLaufzeit"), 5);
    EXPECT_EQ(number("Anzahl"), 70);
    // 70 approved less 12 attended leaves 58; the label has to follow the new number at once,
    // before the save.
    EXPECT_EQ(reha->Label_Anzahl_Rest->text(), QStringLiteral("58"));
    saveWithHint("Bitte beachten");
    EXPECT_EQ(stored("Anzahl"), QStringLiteral("70"));
    EXPECT_EQ(stored("EinheitenUndLaufzeit"), QStringLiteral("5"));
}

// The counters show approved, attended and remaining units; the remainder may be negative.
TEST_F(RehaAltPageTest, CountersShowWhatRemains)
{
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("FormVersion = 1, EinheitenUndLaufzeit = 1, Anzahl = 50"));
    // 53 daily visits run from 01.12.2024 to 22.01.2025, three more than the 50 approved.
    addVisits(QStringLiteral("RR00000001"), 53, QStringLiteral("2024-12-01"));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Kostenübernahme"));
    EXPECT_EQ(reha->Label_Anzahl_Genehmigt->text(), QStringLiteral("50"));
    EXPECT_EQ(reha->Label_Anzahl_TN->text(), QStringLiteral("53"));
    EXPECT_EQ(reha->Label_Anzahl_Rest->text(), QStringLiteral("-3"));
}

// The participation boxes take the server's day, one excluding the other; the break-off box
// does the same with the break-off day.
TEST_F(RehaAltPageTest, ParticipationAndBreakOffTakeTheServersDay)
{
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("FormVersion = 1, Erstteilnahme = '2025-01-01', EinheitenUndLaufzeit = 1, "
                             "GueltigAb = '2025-02-01', GueltigBis = '2026-08-01', istLaengstensBis = 1, "
                             "Sportart = 1, UebungseinheitenEmpfohlen = 1"));
    // Visits on 01., 02. and 03.03.2025; the last of them falls after the break-off day set at the
    // end of the test.
    addVisits(QStringLiteral("RR00000001"), 3, QStringLiteral("2025-03-01"));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    EXPECT_TRUE(reha->DBCheckBox_Bereits_Teilnahme->isChecked());
    EXPECT_FALSE(reha->DBCheckBox_Voraussichtlich_Beginn->isChecked());
    EXPECT_TRUE(reha->OstraDevDbDateTimePicker_Bereits_Teilnahme_Seit->isEnabled());
    EXPECT_FALSE(reha->OstraDevDbDateTimePicker_Voraussichtlich_Beginn->isEnabled());

    // One click has to do three things: empty the date of the other box, enter the server's day in
    // its own field and swap which picker is enabled.
    click(reha->DBCheckBox_Voraussichtlich_Beginn);
    EXPECT_EQ(date("Erstteilnahme"), QStringLiteral("-"));
    EXPECT_EQ(date("GeplanteErstteilnahme"), QStringLiteral("12.03.2025"));
    EXPECT_TRUE(reha->DBCheckBox_Voraussichtlich_Beginn->isChecked());
    EXPECT_FALSE(reha->DBCheckBox_Bereits_Teilnahme->isChecked());
    EXPECT_TRUE(reha->OstraDevDbDateTimePicker_Voraussichtlich_Beginn->isEnabled());
    // The way back goes by the space bar, so that keyboard and mouse are both shown to take the
    // same path.
    reha->DBCheckBox_Bereits_Teilnahme->setFocus();
    QTest::keyClick(reha->DBCheckBox_Bereits_Teilnahme, Qt::Key_Space);
    EXPECT_EQ(date("Erstteilnahme"), QStringLiteral("12.03.2025"));
    EXPECT_EQ(date("GeplanteErstteilnahme"), QStringLiteral("-"));
    EXPECT_TRUE(reha->DBCheckBox_Bereits_Teilnahme->isChecked());

    showTab(QStringLiteral("Verwaltung"));
    click(reha->CheckBox_istAbgebrochenAm);
    EXPECT_EQ(date("AbgebrochenAm"), QStringLiteral("12.03.2025"));
    click(reha->CheckBox_istAbgebrochenAm);
    EXPECT_EQ(date("AbgebrochenAm"), QStringLiteral("-"));
    EXPECT_FALSE(reha->CheckBox_istAbgebrochenAm->isChecked());

    // A break-off before the last visit is a hint only: the save goes on.
    field("AbgebrochenAm").SetAsDateTime(EncodeDate(2025, 3, 2));
    // The date was written to the field and not by a click, so the box has to take its state from
    // whether a date is there.
    EXPECT_TRUE(reha->CheckBox_istAbgebrochenAm->isChecked());
    // With the break-off on 02.03.2025 the visit of 03.03.2025 lies after it, which raises this
    // hint.
    saveWithHint("Nach dem Abbruchdatum sind noch Besuche erfolgt!");
    EXPECT_EQ(stored("AbgebrochenAm"), QStringLiteral("02.03.2025"));
    EXPECT_EQ(stored("Erstteilnahme"), QStringLiteral("12.03.2025"));
}

// A blocking finding stops the save and brings its control into view.
TEST_F(RehaAltPageTest, BlockingFindingStopsTheSave)
{
    // A free number has no period: ticking "längstens bis" proposes no end.
    addRezept(
        QStringLiteral("RR00000001"),
        QStringLiteral("FormVersion = 1, EinheitenUndLaufzeit = 5, Anzahl = 70, GueltigAb = '2025-02-01', "
                       "Sportart = 1, UebungseinheitenEmpfohlen = 1"));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Kostenübernahme"));
    click(reha->DBCheckBox_Laengstens_Bis_Kostenuebernahme);
    ASSERT_TRUE(field("GueltigBis").IsNull());
    // Leaves the tab with the faulty control on purpose: the visibility check after the refused
    // save then proves that the page switched back by itself.
    showTab(QStringLiteral("Basisdaten"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Das Rezept kann so nicht gespeichert werden.");
        EXPECT_FALSE(reha->Save_Rezept());
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
        // The finding stands at the end of the message, after the general sentence.
        EXPECT_TRUE(dialogs.ShownDialogs()[0].Text.endsWith(QStringLiteral("längstens-bis-Datum fehlt")));
    }
    EXPECT_TRUE(reha->OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme->isVisible());
    // The box is ticked on the page, yet the database still has the old value.
    EXPECT_EQ(stored("istLaengstensBis"), QStringLiteral("0"));
}

// A save writes the visits, the heart-group findings and the record together or not at all: one
// the check refuses writes nothing, and a cancel then shows what is stored; one whose last write
// fails leaves nothing of the others, and keeps them pending for the next save.
TEST_F(RehaAltPageTest, ASaveWritesAllOfThePageOrNothing)
{
    addRezept(
        QStringLiteral("RR00000001"),
        QStringLiteral("FormVersion = 1, EinheitenUndLaufzeit = 5, Anzahl = 70, GueltigAb = '2025-02-01', "
                       "Sportart = 1, UebungseinheitenEmpfohlen = 1, EmpfAnzProWoche = 2"));
    // Hides the fixture's stored within this test and puts all three targets of a save into one
    // string: number of visits, findings, diagnosis and the "längstens bis" flag. The IFNULLs are
    // needed because CONCAT_WS leaves out NULL arguments, which would shift the later parts. The
    // visits are counted over the whole table, so no others may be inserted.
    const auto stored = [] {
        return value(QStringLiteral("SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM tab_besuchsverlauf), "
                                    "IFNULL(HerzgruppenZusatzAngaben, '-'), IFNULL(Diagnose1, '-'), "
                                    "istLaengstensBis) FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
    };
    const QString before = stored();
    ASSERT_EQ(before, QStringLiteral("0|-|-|0"));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    // A visit, the findings and the record, each changed as the user does.
    showTab(QStringLiteral("Koronarsport"));
    TDBEdit* efr = child<TDBEdit>("DBEdit_HZA_EFR");
    efr->setFocus();
    efr->selectAll();
    QTest::keyClicks(efr, QStringLiteral("55"));
    // Leaving the control with Tab hands the typed text over to the data; the changed flag is
    // checked after that.
    QTest::keyClick(efr, Qt::Key_Tab);
    ASSERT_TRUE(reha->IsHZAChanged);
    showTab(QStringLiteral("Rezeptverlauf"));
    reha->New_Verlaufseintrag();
    TClientDataSet& visit = reha->ClientDataSet_Rezeptverlauf_Edit;
    // The new visit stays in insert state and is never posted by the test, so it is up to the save
    // or the cancel to deal with the open row.
    ASSERT_EQ(visit.State(), dsInsert);
    visit.FieldByName(QStringLiteral("Datum")).SetAsDateTime(EncodeDate(2025, 3, 10));
    showTab(QStringLiteral("Kostenübernahme"));
    click(reha->DBCheckBox_Laengstens_Bis_Kostenuebernahme);

    // Refused by the check ("längstens bis" without a date).
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Das Rezept kann so nicht gespeichert werden.");
        EXPECT_FALSE(reha->Save_Rezept());
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(stored(), before);
    reha->Cancel_Rezept();
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(reha->HasPendingChanges());
    EXPECT_EQ(reha->ClientDataSet_Rezeptverlauf()->RecordCount(), 2);
    showTab(QStringLiteral("Koronarsport"));
    // The page was not reopened, so the 55 can vanish only if the cancel also resets the findings
    // shown on it.
    EXPECT_EQ(efr->text(), QString());

    // The same changes, the record's last: the server refuses its write.
    Conn().ExecSQL(QStringLiteral(
        "CREATE TRIGGER qv_test_diagnose BEFORE UPDATE ON tab_rezepte FOR EACH ROW BEGIN IF NEW.Diagnose1 = "
        "'abgelehnt' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Diagnose abgelehnt'; END IF; END"));
    // The trigger lives in the database and would outlast this test. A destructor drops it even
    // when an ASSERT returns early; IF EXISTS covers the normal course, where the test has already
    // dropped it.
    struct Drop
    {
        ~Drop() { DbTest::Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_diagnose")); }
    } drop;
    efr->setFocus();
    efr->selectAll();
    QTest::keyClicks(efr, QStringLiteral("55"));
    QTest::keyClick(efr, Qt::Key_Tab);
    showTab(QStringLiteral("Rezeptverlauf"));
    reha->New_Verlaufseintrag();
    visit.FieldByName(QStringLiteral("Datum")).SetAsDateTime(EncodeDate(2025, 3, 10));
    TADOQuery& q = *reha->ADOQuery_Rezept();
    // The field is written without a control that would open the edit state, so Edit has to come
    // first.
    q.Edit();
    field("Diagnose1").SetAsString(QStringLiteral("abgelehnt"));
    {
        ScriptedDialogs dialogs;
        // The text signalled by the trigger must reach the user in the error message.
        dialogs.Answer(mrOk, mtError, "Diagnose abgelehnt");
        EXPECT_FALSE(reha->Save_Rezept());
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(stored(), before);
    // The failed write must not mark anything as saved, or the next save would skip the visit or
    // the findings.
    EXPECT_TRUE(reha->HasPendingChanges());

    Conn().ExecSQL(QStringLiteral("DROP TRIGGER qv_test_diagnose"));
    // Nothing is entered again before this save. Visit, findings and diagnosis all have to come
    // from what was kept after the failure.
    EXPECT_TRUE(reha->Save_Rezept());
    const QString after = stored();
    EXPECT_TRUE(after.startsWith(QStringLiteral("1|"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("EFR=\"55.0\""))) << after.toStdString();
    EXPECT_TRUE(after.endsWith(QStringLiteral("|abgelehnt|0"))) << after.toStdString();
    EXPECT_FALSE(reha->HasPendingChanges());
}

// The heart-group findings load when "Koronarsport" is first shown and are stored in their text
// form; the text is never part of a statement, so a crafted one reads back as it stands.
TEST_F(RehaAltPageTest, HeartGroupFindingsAreStoredAndReadBack)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 1"));
    // Written for a reader that pasted the values into a statement.
    const QString crafted = QStringLiteral(
        "BFD=\"2010-01-05\";EFR=\"40.5\";ABR=\"x\") as dbquery; DELETE FROM tab_kunden; select (\"\";"
        "MED=\"ASS; \"\"forte\"\" \\\\ 100\"");
    // sqlfString quotes the text for this statement, so the column receives it exactly as written
    // above.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET HerzgruppenZusatzAngaben = %1 WHERE Rezept_ID = "
                                  "'RR00000001'")
                       .arg(sqlfString(crafted, true)));
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    // Opening the page does not read the findings yet; the switch to the tab does.
    EXPECT_FALSE(reha->IsHZALoaded);
    showTab(QStringLiteral("Koronarsport"));
    ASSERT_TRUE(reha->IsHZALoaded);
    // The value ends at its closing quote, and the stray text between it and MED is passed over.
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_ABR")->text(), QStringLiteral("x"));
    // Inside a value a doubled quote stands for one quote and a doubled backslash for one
    // backslash.
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_MED")->text(), QStringLiteral("ASS; \"forte\" \\ 100"));
    // Stored with a point, shown with the German decimal comma.
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_EFR")->text(), QStringLiteral("40,5"));
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_MBL")->text(), QString());
    // Still the one customer: the DELETE inside the stored text was read as text and not run.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("1"));

    // Typed as a user types: EFR 55, MBL emptied.
    TDBEdit* efr = child<TDBEdit>("DBEdit_HZA_EFR");
    efr->setFocus();
    efr->selectAll();
    QTest::keyClicks(efr, QStringLiteral("55"));
    QTest::keyClick(efr, Qt::Key_Tab);
    EXPECT_TRUE(reha->IsHZAChanged);
    TDBEdit* abr = child<TDBEdit>("DBEdit_HZA_ABR");
    abr->setFocus();
    abr->selectAll();
    // Quotes, semicolons, a comment mark and a backslash, all characters that the text form or a
    // statement could trip over; they must come back unchanged after the reopening below.
    QTest::keyClicks(abr, QStringLiteral("Luftnot\"; select 1; -- 'Knie' \\\""));
    QTest::keyClick(abr, Qt::Key_Tab);
    EXPECT_TRUE(record->FDataChangedValue());
    ASSERT_TRUE(reha->Save_Rezept());
    const QString text = stored("HerzgruppenZusatzAngaben");
    // Numbers are written with one decimal and a point, so 55 becomes 55.0, and an empty one is
    // written as 0.0. The entries follow one another in a fixed order, parted by CR and LF.
    EXPECT_TRUE(text.contains(QStringLiteral("EFR=\"55.0\"\r\nMBL=\"0.0\""))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("BFD=\"2010-01-05\"\r\n"))) << text.toStdString();
    EXPECT_FALSE(reha->IsHZAChanged);

    // Opened anew so that the values come from the database and not from the controls just typed
    // into.
    ASSERT_NE(openAlt(QStringLiteral("RR00000001")), nullptr);
    showTab(QStringLiteral("Koronarsport"));
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_EFR")->text(), QStringLiteral("55"));
    // The 0.0 written for the empty control has to read back as empty, not as a zero.
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_MBL")->text(), QString());
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_ABR")->text(),
              QStringLiteral("Luftnot\"; select 1; -- 'Knie' \\\""));
    EXPECT_EQ(child<TDBEdit>("DBEdit_HZA_MED")->text(), QStringLiteral("ASS; \"forte\" \\ 100"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("1"));
}

// Funktionstraining counts 52 or 104 weeks of the approved weekly sessions, whichever is set last.
TEST_F(RehaAltPageTest, FunktionstrainingCountFollowsWeeksAndSessions)
{
    addRezept(QStringLiteral("FR00000001"),
              QStringLiteral("FormVersion = 1, Ausstellungsdatum = '2010-05-31'"));
    ASSERT_NE(openAlt(QStringLiteral("FR00000001")), nullptr);
    showTab(QStringLiteral("Kostenübernahme"));
    click("DBCheckBox_2DPW_Kostenuebernahme");
    click("DBCheckBox_Fkt_12Mon_Kostenuebernahme");
    // 52 weeks with 2 sessions each make 104.
    EXPECT_EQ(number("Anzahl"), 104);
    click("DBCheckBox_3DPW_Kostenuebernahme");
    // The sessions are held as a plain number and not as bits, so 3 replaces the earlier 2; the
    // count follows with 52 times 3, that is 156.
    EXPECT_EQ(number("DurchfuehrungProWoche"), 3);
    EXPECT_EQ(number("Anzahl"), 156);
    click("DBCheckBox_Fkt_24Mon_Kostenuebernahme");
    // The other order: now the weeks change while the 3 sessions stay, and 104 times 3 makes 312.
    EXPECT_EQ(number("Anzahl"), 312);
    click(reha->DBCheckBox_Laengstens_Bis_Kostenuebernahme);
    // 24 months from the issue date of 31.05.2010, with the last day of the month kept.
    EXPECT_EQ(date("GueltigBis"), QStringLiteral("31.05.2012"));
}
