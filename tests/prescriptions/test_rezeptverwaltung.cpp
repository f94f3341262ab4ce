// The management buttons of a prescription page: provision for billing through the billing
// module's checker and dialog (played here by fakes), course assignment, the finished state and
// the billing history, and what the buttons say while billing and courses are not there.
#include "components/grid/ostradevdbgrid.h"
#include "core/data/rezeptlocks.h"
#include "platform/dbradiogroup.h"
#include "rezeptfixture.h"
#include "support/heldrows.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLayout>

namespace {

// What the billing module answers, and what the page asked of it.
struct FakeBilling
{
    // GetArInfo copies this struct out as the answer. A test shapes the prescription the page sees
    // by changing it before the click.
    TArInfo info;
    bool infoOk = true;
    bool checkOk = true;
    bool withErrors = false;
    bool errorsAccepted = false;
    bool withdrawOk = true;
    bool provideOk = true;
    QList<TDateTime> contractEnds; // the days the ended contracts end on
    QString contractWarning;
    // Cancel is the default, so a click that reaches the dialog ends without a provision unless
    // the test sets mrOk.
    int dialogResult = mrCancel;
    // The page turns this into the last argument of BereitstellenVerordnung: 0 is logged there as
    // "TA", 2 as "EA".
    int mode = 0;
    // While this is NullDate the dialog hands back the date the page proposed; any other value
    // stands for a day the user picked.
    TDateTime chosen = NullDate;
    // One log for the checker, the findings, the dialog and the history frame, so a test can
    // compare the order of calls across all of them.
    QStringList calls;
};

// The findings list of a failed check. Its answer to Show decides whether the page goes on, and
// errorsAccepted is false by default, which stops the provision.
class FakeErrors : public TCheckArErrors
{
public:
    explicit FakeErrors(FakeBilling& b) : m_b(b) {}
    void SetGridCaption(const QString& Caption) override
    {
        m_b.calls << QStringLiteral("Caption ") + Caption;
    }
    bool CheckErrorCountAndShow() override
    {
        m_b.calls << QStringLiteral("Show");
        return m_b.errorsAccepted;
    }

private:
    FakeBilling& m_b;
};

// Stands in for the billing module's checker. Apart from TakeErrorList, each override first writes
// its name to the shared log and then returns what the test put into FakeBilling.
class FakeCheckAr : public TCheckAr
{
public:
    FakeCheckAr(QObject* owner, const QString& id, int st, FakeBilling& b) : TCheckAr(owner, id, st), m_b(b)
    {
    }
    // The info is filled in even when the answer is false, so the "info not read" case shows that
    // the page goes by the return value.
    bool GetArInfo(TArInfo& info) override
    {
        m_b.calls << QStringLiteral("GetArInfo");
        info = m_b.info;
        return m_b.infoOk;
    }
    // This succeeds whatever the test sets; the outcome of the check comes from CheckVoStatus
    // alone.
    bool LoadVOStatus() override
    {
        m_b.calls << QStringLiteral("LoadVOStatus");
        return true;
    }
    bool CheckVoStatus() override
    {
        m_b.calls << QStringLiteral("CheckVoStatus");
        return m_b.checkOk;
    }
    // Not logged. Null means a failed check has nothing to show, and the page then goes on to the
    // dialog, as the "failed check without findings" case expects.
    std::unique_ptr<TCheckArErrors> TakeErrorList() override
    {
        return m_b.withErrors ? std::make_unique<FakeErrors>(m_b) : nullptr;
    }
    bool BereitstellenVerordnung(TDateTime datum, int ik, bool final) override
    {
        // DateToStr leaves out the time of day. A final provision for noon on 10 March 2025 with
        // IK 7 reads "Bereitstellen 10.03.2025 IK 7 EA".
        m_b.calls << QStringLiteral("Bereitstellen %1 IK %2 %3")
                         .arg(DateToStr(datum))
                         .arg(ik)
                         .arg(final ? QStringLiteral("EA") : QStringLiteral("TA"));
        return m_b.provideOk;
    }
    bool BereitstellungZuruecknehmen() override
    {
        m_b.calls << QStringLiteral("Zuruecknehmen");
        return m_b.withdrawOk;
    }
    QList<TDateTime> VertragMitVOBeenden(const QString& kunde, const QString& id, int st, TDateTime ende,
                                         QString& warnung) override
    {
        // The two strings go in together, filling %1 and %2 in one pass, before the site and the
        // date take %3 and %4. A result is "VertragMitVOBeenden KN00000001 RR00000001 1
        // 10.03.2025".
        m_b.calls
            << QStringLiteral("VertragMitVOBeenden %1 %2 %3 %4").arg(kunde, id).arg(st).arg(DateToStr(ende));
        // The warning is written on each call, also when empty, and is independent of the returned
        // days: a test can have ended contracts, a warning, or both.
        warnung = m_b.contractWarning;
        return m_b.contractEnds;
    }

private:
    FakeBilling& m_b;
};

// The history is a widget and an implementation of the billing interface in one object.
// FrameWidget gives the page the widget side, and the grid is a child that Qt deletes along with
// the frame.
class FakeVerlauf : public QFrame, public TAbrechnungVerlaufFrame
{
public:
    FakeVerlauf(QWidget* owner, FakeBilling& b) : QFrame(owner), m_b(b), grid(new TOstraDevDbGrid(this))
    {
        // The frame starts with a box and the grid with titles and lines, so the embedding test
        // can see that the page takes them off.
        setFrameShape(QFrame::Box);
        grid->SetOptions(grid->Options() | dgTitles | dgColLines | dgRowLines);
    }
    QWidget* FrameWidget() override { return this; }
    bool Set_Rezept_Key(const QString& id, int st) override
    {
        // Only the dialog path leaves this entry. An embedded frame gets its prescription through
        // the factory's arguments, and its test expects no "Key" call.
        m_b.calls << QStringLiteral("Key %1 %2").arg(id).arg(st);
        return true;
    }
    bool Load_AR_Verlauf() override
    {
        m_b.calls << QStringLiteral("Load_AR_Verlauf");
        return true;
    }
    TOstraDevDbGrid* OstraDevDbGrid_AR_Verlauf() override { return grid; }

private:
    FakeBilling& m_b;

public:
    TOstraDevDbGrid* grid;
};

class FakeDialog : public TBereitstellungDialog
{
public:
    // The history frame is a member of the dialog and so must not have a parent widget: a Qt
    // parent would try to delete it a second time.
    explicit FakeDialog(FakeBilling& b) : m_b(b), m_verlauf(nullptr, b) {}
    void SetARDatum(TDateTime value) override
    {
        m_datum = value;
        m_b.calls << QStringLiteral("Datum ") + DateToStr(value);
    }
    // NullDate is recognised by the NaN test, not by comparison, because NaN is not equal even to
    // itself. Without a chosen day the last value given to SetARDatum comes back.
    TDateTime ARDatum() const override { return std::isnan(m_b.chosen) ? m_datum : m_b.chosen; }
    void SetGestern(TDateTime value) override { m_b.calls << QStringLiteral("Gestern ") + DateToStr(value); }
    TAbrechnungVerlaufFrame* GetVerlaufFrame() override { return &m_verlauf; }
    int ShowModal() override
    {
        m_b.calls << QStringLiteral("ShowModal");
        return m_b.dialogResult;
    }
    int GetArModus() const override { return m_b.mode; }

private:
    FakeBilling& m_b;
    FakeVerlauf m_verlauf;
    TDateTime m_datum = NullDate;
};

// Fixture for the tests below. The fakes hold references to its billing member, so what a test
// changes there takes effect even on fakes that exist already.
class VerwaltungTest : public RezeptPageTest
{
protected:
    void SetUp() override
    {
        RezeptPageTest::SetUp();
        // The prescriptions added with "IK_lfd = 7" refer to this entry; the number comes back as
        // "IK 7" in the provision call.
        addIK(7, 1, 1);
        // These values pass the checks on the info: an active customer and visits both in total
        // and since the last billing. Each case then spoils just what it needs.
        billing.info.istAktiv = true;
        billing.info.AnzTNtotal = 5;
        billing.info.AnzTNneu = 2;
    }

    // Kept out of SetUp because some tests need the page without the billing module. The factories
    // capture the fixture and pass its billing member to each fake they build.
    void installBilling()
    {
        TRezeptAbrechnungServices& services = RezeptAbrechnungServices();
        services.CreateCheckAr = [this](QObject* owner, const QString& id, int st) -> TCheckAr* {
            return new FakeCheckAr(owner, id, st, billing);
        };
        services.CreateBereitstellungDialog = [this](QWidget*) -> std::unique_ptr<TBereitstellungDialog> {
            return std::make_unique<FakeDialog>(billing);
        };
    }

    // Clicks a management button as the user does, on the management page.
    static void click(TFRAME_Rezept_DEFAULT* p, int index)
    {
        // The buttons are on the third tab, which has to be in front for a simulated mouse click
        // to reach them. The indexes are 0 billing, 1 course assignment, 2 receipt number, 3
        // billing notes and 4 archiving.
        p->TabSet_Rezept_Default->setCurrentIndex(2);
        QTest::mouseClick(p->ButtonGroup_Verwaltung->Button(index), Qt::LeftButton);
    }

    FakeBilling billing;
};

// Also the beginning of the longer message that names the days on which contracts end.
const QString kProvided = QStringLiteral("Die Verordnung wurde zur Abrechnung bereitgestellt");
const QString kNotProvided = QStringLiteral("Bereitstellung nicht erfolgt!");

} // namespace

// The checks before a provision, in their order, each with its message; the provision dialog
// comes only after all of them passed.
TEST_F(VerwaltungTest, ProvisionChecksRunInOrderWithTheirMessages)
{
    installBilling();
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("IK_lfd = 7"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    const QString withdraw = QStringLiteral(
        "Die Verordnung ist schon zur Abrechnung bereitgestellt.\n\rBereitstellung zurücknehmen?");
    // The full run up to the dialog. This prescription has no visits entered, so the proposed date
    // is the same 11.03.2025 that is passed as "Gestern".
    const QStringList upToDialog = {QStringLiteral("GetArInfo"),          QStringLiteral("LoadVOStatus"),
                                    QStringLiteral("CheckVoStatus"),      QStringLiteral("Datum 11.03.2025"),
                                    QStringLiteral("Gestern 11.03.2025"), QStringLiteral("Key RR00000001 1"),
                                    QStringLiteral("Load_AR_Verlauf"),    QStringLiteral("ShowModal")};
    // Each row changes the fake, scripts the message boxes it expects and lists the exact calls. A
    // check that lets the page run too far shows up as extra entries in the log.
    const struct
    {
        const char* name;
        std::function<void(FakeBilling&)> setup;
        std::function<void(CodeTypingDialogs&)> answers;
        QStringList calls;
    } cases[] = {
        {"info not read",
         [](FakeBilling& b) { b.infoOk = false; },
         [](CodeTypingDialogs&) {},
         {QStringLiteral("GetArInfo")}},
        {"inactive customer",
         [](FakeBilling& b) { b.info.istAktiv = false; },
         [](CodeTypingDialogs& d) {
             d.Answer(mrOk, mtError, "Das Kundenkonto muss aktiv sein (Kundenstammdaten)!");
         },
         {QStringLiteral("GetArInfo")}},
        {"finished",
         [](FakeBilling& b) { b.info.istFertig = true; },
         [](CodeTypingDialogs& d) { d.Answer(mrOk, mtError, "Die Verordnung ist auf fertig gesetzt!"); },
         {QStringLiteral("GetArInfo")}},
        {"final billing before billing under way",
         [](FakeBilling& b) {
             // Both flags are set, so the message proves which check comes first.
             b.info.istEndabgerechnet = true;
             b.info.wirdAbgerechnet = true;
         },
         [](CodeTypingDialogs& d) { d.Answer(mrOk, mtError, "Die Verordnung ist bereits endabgerechnet!"); },
         {QStringLiteral("GetArInfo")}},
        {"billing under way",
         [](FakeBilling& b) { b.info.wirdAbgerechnet = true; },
         [](CodeTypingDialogs& d) {
             d.Answer(mrOk, mtError, "Die Verordnung befindet sich gerade in der Abrechnung!");
         },
         {QStringLiteral("GetArInfo")}},
        {"no visits",
         [](FakeBilling& b) { b.info.AnzTNtotal = b.info.AnzTNneu = 0; },
         [](CodeTypingDialogs& d) { d.Answer(mrOk, mtError, "Keine Teilnahmen eingetragen!"); },
         {QStringLiteral("GetArInfo")}},
        {"none since the last billing",
         [](FakeBilling& b) { b.info.AnzTNneu = 0; },
         [](CodeTypingDialogs& d) {
             // The total stays at 5 here, which tells this message apart from the one for no
             // visits at all.
             d.Answer(mrOk, mtError, "Keine Teilnahmen seit der letzten Abrechnung!");
         },
         {QStringLiteral("GetArInfo")}},
        {"provided, withdrawal declined",
         [](FakeBilling& b) { b.info.istBereitgestellt = true; },
         [&](CodeTypingDialogs& d) { d.Answer(mrNo, mtConfirmation, withdraw); },
         {QStringLiteral("GetArInfo")}},
        {"provided, code not typed",
         [](FakeBilling& b) { b.info.istBereitgestellt = true; },
         [&](CodeTypingDialogs& d) {
             // Agreeing is not enough: the code prompt follows, and cancelling it leaves the
             // provision in place, so "Zuruecknehmen" is missing from the log.
             d.Answer(mrYes, mtConfirmation, withdraw);
             d.CancelInput("Code: ");
         },
         {QStringLiteral("GetArInfo")}},
        {"provided, withdrawal fails",
         [](FakeBilling& b) {
             b.info.istBereitgestellt = true;
             b.withdrawOk = false;
         },
         [&](CodeTypingDialogs& d) {
             // Here the code is typed, so the withdrawal is really tried. Its failure ends the
             // click before LoadVOStatus.
             d.Answer(mrYes, mtConfirmation, withdraw);
             d.Codes = 1;
             d.Answer(mrOk, mtError, "Die Bereitstellung konnte nicht zurückgenommen werden!");
         },
         {QStringLiteral("GetArInfo"), QStringLiteral("Zuruecknehmen")}},
        {"findings not accepted",
         [](FakeBilling& b) {
             // errorsAccepted stays false, so the page stops after "Show" and no further message
             // box is scripted.
             b.checkOk = false;
             b.withErrors = true;
         },
         [](CodeTypingDialogs&) {},
         {QStringLiteral("GetArInfo"), QStringLiteral("LoadVOStatus"), QStringLiteral("CheckVoStatus"),
          QStringLiteral("Caption Fehlerhafte Angaben in der Verordnung vom 01.02.2025"),
          QStringLiteral("Show")}},
        {"failed check without findings, dialog cancelled", [](FakeBilling& b) { b.checkOk = false; },
         [](CodeTypingDialogs& d) { d.Answer(mrOk, kNotProvided); }, upToDialog},
        {"withdrawn, then dialog cancelled", [](FakeBilling& b) { b.info.istBereitgestellt = true; },
         [&](CodeTypingDialogs& d) {
             // After a successful withdrawal the page goes straight on to the checks without
             // reading the info again, hence mid(1) in the expected list, which drops the second
             // GetArInfo.
             d.Answer(mrYes, mtConfirmation, withdraw);
             d.Codes = 1;
             d.Answer(mrOk, kNotProvided);
         },
         QStringList{QStringLiteral("GetArInfo"), QStringLiteral("Zuruecknehmen")} + upToDialog.mid(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset at the end of the round would also wipe the values from SetUp, so they are
        // saved before the row changes them.
        const TArInfo info = billing.info;
        billing.calls.clear();
        c.setup(billing);
        {
            CodeTypingDialogs dialogs;
            c.answers(dialogs);
            click(p, 0);
            // Rows that never reach the code prompt leave this list empty and skip the loop.
            for (const QString& prompt : std::as_const(dialogs.Prompts))
                EXPECT_EQ(prompt,
                          QStringLiteral("Bereitstellung zurücknehmen|Um die Bereitstellung zurückzunehmen"));
        }
        EXPECT_EQ(billing.calls, c.calls);
        // None of the rows ends in a provision, so the page has to stay open. The next row clicks
        // on the same page, which is why this is an assertion that stops the test.
        ASSERT_FALSE(page.isNull());
        billing = FakeBilling();
        billing.info = info;
    }

    // A corrected and provided prescription is withdrawn only by a user with the billing right.
    addRezept(QStringLiteral("RR00000002"), QStringLiteral("korrigiert = 1"));
    setAbrechnungsrecht(false);
    TestRezeptPage* corrected = openPage(QStringLiteral("RR00000002"));
    billing.info.istBereitgestellt = true;
    billing.calls.clear();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtInformation,
            "Die Verodnung ist bereits korrigiert und zur Abrechnung bereitgestellt.\n\rRücknahme der "
            "Bereitstellung nur durch berechtigte Benutzer!");
        click(corrected, 0);
    }
    // The refusal comes right after the info is read, before any question or code prompt.
    EXPECT_EQ(billing.calls, QStringList{QStringLiteral("GetArInfo")});
}

// Provided: the billing date proposed is the day of the last attended visit; a final billing
// ends the contract bound to the prescription; the page closes.
TEST_F(VerwaltungTest, ProvisionOfferTheLastVisitsDayAndEndsTheContractOnAFinalBilling)
{
    installBilling();
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("IK_lfd = 7"));
    // Only the first visit counts. The one on 10 March has Leistung 1 instead of 2, and the one on
    // 11 March belongs to site 2, so the proposed date is 07.03.2025 although both others are
    // later.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                       "VALUES ('BV00000001', 1, 'RR00000001', '2025-03-07 18:30:00', 2), "
                       "('BV00000002', 1, 'RR00000001', '2025-03-10 18:30:00', 1), "
                       "('BV00000003', 2, 'RR00000001', '2025-03-11 18:30:00', 2)"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));

    // Partial billing: no contract is ended.
    billing.dialogResult = mrOk;
    billing.mode = 0;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, kProvided);
        click(p, 0);
    }
    // The first three entries are the checks. Comparing all of the rest also proves that no
    // VertragMitVOBeenden followed the partial billing.
    EXPECT_EQ(billing.calls.mid(3),
              (QStringList{QStringLiteral("Datum 07.03.2025"), QStringLiteral("Gestern 11.03.2025"),
                           QStringLiteral("Key RR00000001 1"), QStringLiteral("Load_AR_Verlauf"),
                           QStringLiteral("ShowModal"), QStringLiteral("Bereitstellen 07.03.2025 IK 7 TA")}));
    settle();
    EXPECT_TRUE(page.isNull());

    // Final billing with the end of treatment, on a day the user chose.
    p = openPage(QStringLiteral("RR00000001"));
    // The log must start empty for mid(8) below: three checks and five dialog entries come before
    // the provision itself.
    billing.calls.clear();
    billing.mode = 2;
    // Noon on the chosen day. It replaces the proposed 7 March both in the provision and in the
    // day passed for ending the contract.
    billing.chosen = EncodeDate(2025, 3, 10) + 0.5;
    billing.contractEnds = {EncodeDate(2025, 3, 10)};
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk,
                       kProvided + QStringLiteral("\n\rDer verknüpfte Vertrag wird zum 10.03.2025 beendet."));
        click(p, 0);
    }
    EXPECT_EQ(billing.calls.mid(8), (QStringList{QStringLiteral("Bereitstellen 10.03.2025 IK 7 EA"),
                                                 QStringLiteral("VertragMitVOBeenden KN00000001 RR00000001 1 "
                                                                "10.03.2025")}));
    settle();
    EXPECT_TRUE(page.isNull());

    // Contracts whose runtime ended before the billing day end on that runtime's end: the message
    // names the days they really end on, then the warning says why.
    const struct
    {
        QList<TDateTime> ends;
        const char* line;
    } earlier[] = {
        {{EncodeDate(2025, 2, 28)}, "Der verknüpfte Vertrag wird zum 28.02.2025 beendet."},
        {{EncodeDate(2025, 2, 28), EncodeDate(2025, 3, 10)},
         "Die verknüpften Verträge werden zum 28.02.2025 und zum 10.03.2025 beendet."},
        {{EncodeDate(2025, 1, 31), EncodeDate(2025, 2, 28), EncodeDate(2025, 3, 10)},
         "Die verknüpften Verträge werden zum 31.01.2025, zum 28.02.2025 und zum 10.03.2025 beendet."},
    };
    // The warning stays set for all rows, so each one expects two boxes: the result, then the
    // warning. Mode 2 and the chosen day also carry over from above.
    billing.contractWarning =
        QStringLiteral("Der Vertrag VG00000001 endet schon am 28.02.2025, dem letzten Tag seiner Laufzeit.");
    for (const auto& c : earlier) {
        SCOPED_TRACE(c.line);
        // A successful provision closes the page, so each row needs a new one.
        p = openPage(QStringLiteral("RR00000001"));
        billing.contractEnds = c.ends;
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, kProvided);
        dialogs.Answer(mrOk, mtWarning, billing.contractWarning);
        click(p, 0);
        dialogs.VerifyAllUsed();
        // The scripted answer gives only the first sentence and is accepted for the longer message
        // too. The complete texts are therefore compared here, with their order and the "," and
        // "und" between the days.
        EXPECT_EQ(dialogs.Texts(),
                  (QStringList{kProvided + QStringLiteral("\n\r") + QString::fromUtf8(c.line),
                               billing.contractWarning}));
        settle();
    }

    // The contract could not be ended: the provision's result first, then why the contract was not.
    p = openPage(QStringLiteral("RR00000001"));
    // With no days returned there is no end to announce, and the reason comes from the warning
    // alone.
    billing.contractEnds.clear();
    billing.contractWarning =
        QStringLiteral("Der verknüpfte Vertrag wurde nicht zum 10.03.2025 beendet: ...");
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, kProvided);
        dialogs.Answer(mrOk, mtWarning, billing.contractWarning);
        click(p, 0);
        dialogs.VerifyAllUsed();
    }
    settle();
    EXPECT_TRUE(page.isNull());
    billing.contractWarning.clear();

    // Writing refused: not provided, the page stays.
    p = openPage(QStringLiteral("RR00000001"));
    // The dialog is still confirmed with mrOk here; only the write fails. The message is the same
    // as for a cancelled dialog.
    billing.provideOk = false;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, kNotProvided);
        click(p, 0);
    }
    settle();
    EXPECT_FALSE(page.isNull());
}

// Without billing and courses, the buttons say so and write nothing; the therapy kinds are not
// billed here, and a changed customer record must be saved first.
TEST_F(VerwaltungTest, ButtonsWithoutTheirModulesSaySoAndWriteNothing)
{
    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    // Captions in the order of the button indexes. Archiving, index 4, is left out because it
    // works without these modules.
    const char* const buttons[] = {"Abrechnung", "Kurszuordnung", "Belegnummer", "Zusatzinfos AR"};
    for (int index : {0, 1, 2, 3}) {
        SCOPED_TRACE(index);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation,
                       QLatin1Char('"') + QString::fromUtf8(buttons[index]) +
                           QStringLiteral("\" ist noch nicht verfügbar!"));
        click(p, index);
    }
    EXPECT_TRUE(pageStatements.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar")), QStringLiteral("0"));

    installBilling();
    // Billing is installed now, so the refusal comes from the unsaved customer record and no
    // longer from the missing module.
    record->SetDataChangedSubframe();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Der Kundendatensatz muss erst gespeichert werden!");
        click(p, 0);
    }
    // The checker was not even asked for the info, so the unsaved record is noticed before the
    // first check.
    EXPECT_TRUE(billing.calls.isEmpty());

    addRezept(QStringLiteral("PR00000002"));
    TestRezeptPage* pt = openPage(QStringLiteral("PR00000002"));
    // One answer serves three clicks: only the billing button may open a box.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Abrechnung z.Z. nur für Rehasport und Funktionstraining möglich!");
    click(pt, 0);
    // Receipt number and billing notes: nothing for these kinds.
    click(pt, 2);
    click(pt, 3);
}

TEST_F(VerwaltungTest, CourseAssignmentOpensForTheSavedCustomer)
{
    QStringList opened;
    KurszuordnungServices().ShowKurszuweisung = [&](QWidget* owner, const QString& id, const QString& kunde,
                                                    const QString& art, const QString& standort) {
        // The log joins prescription, customer, kind and site, so "FR00000001 KN00000001 2 1"
        // means kind 2 at site 1.
        opened << QStringList{id, kunde, art, standort}.join(QLatin1Char(' '));
        return owner != nullptr;
    };
    addRezept(QStringLiteral("FR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("FR00000001"));
    click(p, 1);
    EXPECT_EQ(opened, QStringList{QStringLiteral("FR00000001 KN00000001 2 1")});

    record->SetDataChangedSubframe();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, "Der Kundendatensatz muss erst gespeichert werden!");
    click(p, 1);
    // Still the one opening from before the change; the refused click did not reach the service.
    EXPECT_EQ(opened.size(), 1);
}

// "Archivieren" works with the checker of the prescription module alone: refused while the
// prescription is provided or corrected, otherwise finished after the typed code, its course
// assignments ended and the page closed.
TEST_F(VerwaltungTest, ArchivingSetsTheFinishedStateAfterTheTypedCode)
{
    QStringList ended;
    // The function refers to the local list, so it may be called only while this test is running.
    KurszuordnungServices().BeendeKurszuordnungen = [&](const QString& id, int st) {
        ended << QStringLiteral("%1 %2").arg(id).arg(st);
        return true;
    };
    addRezept(QStringLiteral("RR00000001"));
    addRezept(QStringLiteral("RR00000002"), QStringLiteral("korrigiert = 1"));
    // This row alone makes the prescription count as provided; deleting it further down lifts the
    // refusal.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                                  "('RR00000001', 1, '2999-12-31', 'bereitEA')"));

    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError,
                       "Die Verordnung ist zur Abrechnung bereitgestellt!\r\nkann nicht archiviert werden.");
        click(p, 4);
    }
    // An open edit counts as an unsaved record. The prescription is still provided at this point,
    // so the message also shows that the unsaved state is checked first.
    p->ADOQuery_Rezept()->Edit();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Der Kundendatensatz muss erst gespeichert werden!");
        click(p, 4);
    }
    // Both the open edit and the record's changed state are dropped, or the next click would be
    // refused for the same reason.
    p->ADOQuery_Rezept()->Cancel();
    record->Action_Cancel_Kunde_MasterDetailDataExecute();
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar"));
    {
        CodeTypingDialogs dialogs;
        // A cancelled code leaves the prescription unfinished, as the value read afterwards shows.
        dialogs.CancelInput("Code: ");
        click(p, 4);
    }
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "istFertig"), QStringLiteral("0"));

    {
        CodeTypingDialogs dialogs;
        dialogs.Codes = 1;
        click(p, 4);
        EXPECT_EQ(dialogs.Prompts,
                  QStringList{QStringLiteral("Fertigstatus setzen|Um den Status auf \"Fertig\" zu setzen")});
    }
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "istFertig"), QStringLiteral("1"));
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "CAST(FertigDatum AS CHAR)"),
              QStringLiteral("2025-03-12"));
    // A single entry: neither the two refusals nor the cancelled code ended any course assignment.
    EXPECT_EQ(ended, QStringList{QStringLiteral("RR00000001 1")});
    // The finished state is already written, so the customer record must not be left marked as
    // changed.
    EXPECT_FALSE(record->FDataChangedValue());
    settle();
    EXPECT_TRUE(page.isNull());

    TestRezeptPage* corrected = openPage(QStringLiteral("RR00000002"));
    // No code is scripted, because the correction mode is refused before the prompt.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError,
                   "Verordnung befindet sich im Korrekturmodus, kann nicht archiviert werden!");
    click(corrected, 4);
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000002"), "istFertig"), QStringLiteral("0"));
}

// Another workstation holds the prescription: "Archivieren" is refused in German within a quarter
// of a minute after the typed code; the prescription stays unfinished and its page open.
TEST_F(VerwaltungTest, ArchivingAPrescriptionHeldAtAnotherWorkstationIsRefusedWithinSeconds)
{
    // The refusal, and the code typed as asked.
    class CodedRefusal : public TRefusalExpected
    {
    public:
        using TRefusalExpected::TRefusalExpected;
        // Reads the four digits at the end of the prompt and types them back, so "Code: 1234" is
        // answered with 1234. Any other prompt goes to the base class.
        bool Input(TInputRequest& request) override
        {
            static const QRegularExpression code(QStringLiteral("Code: (\\d{4})$"));
            const QRegularExpressionMatch match = code.match(request.Prompt);
            if (!match.hasMatch())
                return TRefusalExpected::Input(request);
            request.Value = match.captured(1);
            return true;
        }
    };
    QStringList ended;
    KurszuordnungServices().BeendeKurszuordnungen = [&](const QString& id, int st) {
        ended << QStringLiteral("%1 %2").arg(id).arg(st);
        return true;
    };
    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    {
        // Holds the prescription's row until the end of this block, so the click and the check of
        // the refusal both happen while it is held, and the values are read after its release.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
        CodedRefusal refusal(VerordnungGesperrtText());
        click(p, 4);
        refusal.Verify();
    }
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "istFertig"), QStringLiteral("0"));
    // Course assignments may end only together with a successful finish, so a refused write must
    // not have touched them.
    EXPECT_TRUE(ended.isEmpty());
    settle();
    EXPECT_FALSE(page.isNull()) << "the page stays open";
}

TEST_F(VerwaltungTest, BillingHistoryIsEmbeddedInTheManagementPage)
{
    RezeptAbrechnungServices().CreateAbrechnungVerlauf = [this](QWidget* owner, const QString&,
                                                                int) -> TAbrechnungVerlaufFrame* {
        return new FakeVerlauf(owner, billing);
    };
    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    p->ShowAbrechnungsVerlauf(false);
    // The page knows the frame only through a more general type. The cast reaches the fake's grid,
    // and the assertion after it protects the lines that use the pointer.
    auto* first = dynamic_cast<FakeVerlauf*>(p->Frame_Rezept_Abrechnung_Verlauf);
    ASSERT_NE(first, nullptr);
    // The name is a fixed prefix, the prescription and the site: "RR00000001" and "1" give the
    // ending "RR000000011".
    EXPECT_EQ(first->objectName(), QStringLiteral("Frame_AR_VerlaufRR000000011"));
    EXPECT_EQ(first->parentWidget(), p->GroupBox_Kurszuordnung);
    EXPECT_FALSE(first->grid->Options() & (dgTitles | dgColLines | dgRowLines));
    EXPECT_EQ(first->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(billing.calls, QStringList{QStringLiteral("Load_AR_Verlauf")});

    // Shown again: the same frame; recreated: a new one in its place.
    p->ShowAbrechnungsVerlauf(false);
    EXPECT_EQ(p->Frame_Rezept_Abrechnung_Verlauf, first);
    // The guarded pointer turns null when the frame is destroyed. It is checked without settle(),
    // so the old frame has to be gone by the time the call returns.
    QPointer<QFrame> old(first);
    p->ShowAbrechnungsVerlauf(true);
    EXPECT_TRUE(old.isNull());
    EXPECT_NE(p->Frame_Rezept_Abrechnung_Verlauf, nullptr);
    // Counts the history frames in the group box: 2 would mean that the old one was left beside
    // the new one.
    int frames = 0;
    for (QObject* child : p->GroupBox_Kurszuordnung->children())
        frames += dynamic_cast<FakeVerlauf*>(child) != nullptr;
    EXPECT_EQ(frames, 1);
}
