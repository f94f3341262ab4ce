// The prescription overview: its statement per filter, the rules that decide which prescriptions
// a filter lists, the calculated and painted columns, opening a row and archiving.
#include "components/grid/ostradevdbgrid.h"
#include "core/data/rezeptlocks.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "platform/clientdataset.h"
#include "platform/report/report.h"
#include "prescriptions/arstufe.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "rxlistfixture.h"
#include "support/golden.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Fills the text of thirteen filters and leaves FilterNeueTN as constructed. FilterGenehmigung
// holds "abc", which is no number, so the statement built from it goes through the fallback to a
// default. The result is returned by value because building a statement can rewrite the fields:
// each call hands out an unchanged set.
TVerordnungenFilterWerte typedValues()
{
    TVerordnungenFilterWerte w;
    w.FilterAbzurLeistung = QStringLiteral("544");
    w.FilterArzt = QStringLiteral("Som");
    w.FilterBereitstellung = QStringLiteral("AOK");
    w.FilterEtikette = QStringLiteral("VIP");
    w.FilterFehlendeAngaben = QStringLiteral("IK");
    w.FilterFertige = QStringLiteral("2023");
    w.FilterGenehmigung = QStringLiteral("abc");
    w.FilterRezeptKennung = QStringLiteral("RR0");
    w.FilterKasse = QStringLiteral("Barmer");
    w.FilterAbwesend = QStringLiteral("14");
    w.FilterLaufzeit = QStringLiteral("Wo");
    w.FilterVRE = QStringLiteral("5");
    w.FilterVertrag = QStringLiteral("Gold");
    return w;
}

// Collects every statement in one text, each under a label line with the filter's number and name,
// and compares that text as a whole. The order of the add calls is therefore part of the expected
// result: a new filter or a moved call changes the stored text as well.
TEST(VerordnungenSQL, EveryFilterWithTheKindAndTheTwoCheckBoxes)
{
    TVerordnungenAbfrage a;
    a.StandortID = 1;
    // A fixed day instead of today's date: the date goes into the statements, and the stored text
    // would otherwise differ from one day to the next.
    a.Heute = EncodeDate(2024, 3, 15);
    QString text;
    // The values come in by copy on purpose. VerordnungenSQL takes them by reference and writes
    // corrected values back, so it needs a variable it may change, and the temporaries passed by
    // the callers could not be bound to it directly.
    const auto add = [&](const QString& label, const TVerordnungenAbfrage& abfrage,
                         TVerordnungenFilterWerte w) {
        text += QStringLiteral("-- ") + label + QLatin1Char('\n') +
                VerordnungenSQL(abfrage, w).join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    };
    // Filter numbers run from 0 up to vfCount without a gap, so a filter added before vfCount is
    // covered without touching this loop.
    for (int filter = 0; filter < vfCount; ++filter) {
        a.Filter = filter;
        add(QStringLiteral("%1 %2").arg(filter).arg(VerordnungenFilterDef(filter).Text), a, typedValues());
    }
    // The filters whose condition depends on a typed value, without one.
    for (int filter : {vfAbzurLeistung, vfFehlendeAngaben, vfNeueTeilnahmen, vfLaufzeit}) {
        // The default-constructed values stand for a user who has typed nothing. These four
        // statements can differ from the typed ones by a whole condition and not just by a
        // literal.
        a.Filter = filter;
        add(QStringLiteral("%1 without a value").arg(filter), a, TVerordnungenFilterWerte());
    }
    // The query object is reused from here on and each setting stays until it is overwritten. Art
    // 1 holds for one statement, while Art 2, both check boxes and the search text set below apply
    // to the last two.
    a.Filter = vfBereitgestellt;
    a.Art = 1;
    add(QStringLiteral("3 Rehasport only"), a, typedValues());
    a.Filter = vfAlle;
    a.Art = 2;
    a.InaktiveKunden = true;
    a.ArchivierteVO = true;
    a.Suchtext = QStringLiteral("Mül\"ler\\");
    add(QStringLiteral("1 Funktionstraining only, inactive customers, archived, searched"), a, typedValues());
    a.Filter = vfFertige;
    // Only the filter changes here, so this statement still carries kind 2, the inactive customers
    // and the search text in addition to the archived prescriptions named in its label.
    add(QStringLiteral("8 with archived prescriptions shown"), a, typedValues());
    ExpectGolden(text, QStringLiteral("prescriptions"), "verordnungen.sql");
}

// GetFilterDays returns the number and also corrects the text it was given. Whole numbers from 0
// to 999 are accepted and kept as typed; anything else gives the default passed as second
// argument, in the result and in the text.
TEST(VerordnungenSQL, DayAndUnitLimitsFallBackToTheirDefaults)
{
    // The limits are tested on both sides: 0 and 999 stay, -1 and 1000 become 30. "1e2" would be
    // 100 as a floating-point number, but it is no plain whole number and becomes 30 too.
    const struct
    {
        const char* typed;
        int days;
        const char* kept;
    } cases[] = {{"abc", 30, "30"}, {"", 30, "30"},      {"-1", 30, "30"}, {"1000", 30, "30"},
                 {"0", 0, "0"},     {"999", 999, "999"}, {"12", 12, "12"}, {"1e2", 30, "30"}};
    for (const auto& c : cases) {
        // A new string for each case, because the call below overwrites it when the typed text is
        // not accepted.
        QString filter = QString::fromLatin1(c.typed);
        EXPECT_EQ(TFRAME_Verordnungen::GetFilterDays(filter, QStringLiteral("30")), c.days) << c.typed;
        EXPECT_EQ(filter, QString::fromLatin1(c.kept)) << c.typed;
    }
    // The statement keeps the corrected value in the frame's field.
    TVerordnungenFilterWerte w;
    // "viele" is no number, so the filter for new participations falls back to its own default of
    // 15, not to the 30 used for days. Both the condition in the statement and the field must show
    // it, or the user would read one limit and get the list of another.
    w.FilterNeueTN = QStringLiteral("viele");
    TVerordnungenAbfrage a;
    a.Filter = vfNeueTeilnahmen;
    a.Heute = EncodeDate(2024, 3, 15);
    EXPECT_TRUE(VerordnungenSQL(a, w).join(QLatin1Char('\n')).contains(QStringLiteral("ATNoAR>=15")));
    EXPECT_EQ(w.FilterNeueTN, QStringLiteral("15"));
}

// Covers three conversions that build on each other: the stored code to a stage, the stage with
// the number of billings to the column text, and the prescription's key to its kind.
TEST(VerordnungenSQL, BillingStageCodesAndTheirColumnText)
{
    // Upper and lower case make no difference, and "SysStorno" gives the same stage as "storno".
    // The code must match as a whole: "bereit" is just the beginning of two valid codes and gives
    // arsInvalid, as do an unknown and an empty text.
    const std::pair<const char*, TARStufe> codes[] = {
        {"bereitTA", arsBereitTA}, {"BEREITea", arsBereitEA}, {"ta", arsTA},       {"Ea", arsEA},
        {"storno", arsStorno},     {"SysStorno", arsStorno},  {"INV", arsInvalid}, {"", arsInvalid},
        {"bereit", arsInvalid},
    };
    for (const auto& [text, code] : codes)
        EXPECT_EQ(StrToARStufe(QString::fromLatin1(text)), code) << text;

    // GetARStufe takes a data set and reads the field "Stufe" of its current record. After
    // AppendRecord the cursor stands on the new row, so no positioning is needed before the call.
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("Stufe"), ftString, 10);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("bereitEA")});
    EXPECT_EQ(GetARStufe(ds), arsBereitEA);

    // For arsBereitTA the text names the billing to come, cAR + 1: with 2 done it reads "zur
    // 3.TA". For arsTA it names the one done, so the same 2 reads "2. TA". The final stages ignore
    // the count, and abgebrochen adds "Abb" to a final billing. Cancelled and invalid stages show
    // nothing.
    const struct
    {
        TARStufe stufe;
        qint64 cAR;
        bool abgebrochen;
        const char* text;
    } shown[] = {{arsBereitTA, 0, false, "zur 1.TA"},
                 {arsBereitTA, 2, false, "zur 3.TA"},
                 {arsBereitEA, 2, false, "zur EAR"},
                 {arsTA, 2, false, "2. TA"},
                 {arsEA, 3, false, "EAR"},
                 {arsEA, 3, true, "EAR Abb"},
                 {arsStorno, 1, false, ""},
                 {arsInvalid, 0, false, ""}};
    for (const auto& s : shown)
        EXPECT_EQ(AnzeigeAR(s.stufe, s.cAR, s.abgebrochen), QString::fromLatin1(s.text)) << s.text;

    const std::pair<const char*, const char*> kinds[] = {
        {"RR00000001", "Reha"}, {"FR00000001", "Fkt"}, {"XR00000001", "?"}, {"PR00000001", "?"},
        {"RF00000001", "??"},   {"R", "??"},           {"", "??"}};
    for (const auto& [key, kind] : kinds)
        EXPECT_EQ(AnzeigeVOArt(QString::fromLatin1(key)), QString::fromLatin1(kind)) << key;
}

// Adds customers, a doctor and helpers for the overview to the base fixture. The usual course of a
// test is to insert prescriptions, visits and billings first, then open() the frame, choose() a
// filter and compare the listed keys. Rows inserted after the list was read would not show until
// it is read again.
class VerordnungenTest : public RxListTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: the inserts below need the database it prepares.
        RxListTest::SetUp();
        // The names begin with A, B and C because the list comes in the order of the customers'
        // names. Tests that compare keys without sorting rely on it: a prescription of KN00000001
        // stands before one of KN00000002 whatever its own number.
        kunde(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"));
        kunde(QStringLiteral("KN00000002"), QStringLiteral("Bauer"), QStringLiteral("Bernd"));
        kunde(QStringLiteral("KN00000003"), QStringLiteral("Cäsar"), QStringLiteral("Carl"));
        // The contract number has nine digits. A shorter one makes the doctor count as invalid in
        // the filter for missing data, and then each plain prescription of this doctor would show
        // up there.
        exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES "
                            "('MD00000001', 'Dr. Sommer', '123456789')"));
    }

    TFRAME_Verordnungen* open()
    {
        // The window creates the frame and the lookup then finds it by its component name. The
        // lookup can come back empty, which is why the tests check the pointer before they use it.
        window->LoadFrame_Verordnungen();
        return frame<TFRAME_Verordnungen>(QStringLiteral("FRAME_VERORDNUNGEN"));
    }

    static void choose(TFRAME_Verordnungen& f, int filter)
    {
        // The index in the box is the filter's number, so the entries must stand in the order of
        // the constants. Qt reports an index change only when the index differs: choosing the
        // filter already shown does not trigger a new read this way.
        f.ComboBox_Filter_Verordnungen->setCurrentIndex(filter);
    }

    // Types into the filter's value edit and confirms with Enter.
    static void typeFlex(TFRAME_Verordnungen& f, const QString& text)
    {
        // Emptied first, because typed keys go in beside the text already there: "10" typed next
        // to a leftover "30" would make a four-digit text and fall back to the default.
        f.Edit_Flex->clear();
        type(f.Edit_Flex, text);
    }

    // Works on its own copy. It is used where a test asks which prescriptions are listed and the
    // order among them is not its subject.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    // Reads the calculated column of one prescription. A key that is not in the list gives a text
    // of its own, so a missing row cannot be mistaken for a row with an empty column. As a side
    // effect the cursor of the list moves to that prescription.
    static QString flex(TFRAME_Verordnungen& f, const QString& id)
    {
        return gotoRezept(*f.ADOQuery_VO, id) ? f.ADOQuery_VO->FieldByName(QStringLiteral("Flex")).AsString()
                                              : QStringLiteral("<not listed>");
    }
};

// The latest billing decides. RR1 and RR2 end with "EA" and disappear from the ordinary filters,
// RR3 ends with a partial billing and RR4 with a cancellation, so those two stay. The check box
// for archived prescriptions is clicked twice, and its state carries over from one filter to the
// next.
TEST_F(VerordnungenTest, AFinalBillingHidesThePrescriptionExceptUnderItsTwoFilters)
{
    // RR1 finally billed and still open, RR2 finally billed and finished in 2023, RR3 billed in
    // part, RR4 finally billed once, but that billing was cancelled since.
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    // A partial billing before the final one: the later of the two sets the stage shown, while
    // both count in cAR below.
    abrechnung(QStringLiteral("RR00000001"), QStringLiteral("TA"), day(-60));
    abrechnung(QStringLiteral("RR00000001"), QStringLiteral("EA"), day(-5));
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000003"), 10,
           QStringLiteral("istFertig = 1, FertigDatum = '2023-11-30'"));
    // A fixed date goes in with its own SQL quotes, as this argument becomes part of the
    // statement. The day of the billing differs from the day of finishing, so the check on Flex
    // below can tell which of the two is shown.
    abrechnung(QStringLiteral("RR00000002"), QStringLiteral("EA"), QStringLiteral("'2023-11-20'"));
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000002"), 10);
    abrechnung(QStringLiteral("RR00000003"), QStringLiteral("TA"), day(-5));
    rezept(QStringLiteral("RR00000004"), QStringLiteral("KN00000001"), 10);
    abrechnung(QStringLiteral("RR00000004"), QStringLiteral("TA"), day(-40));
    abrechnung(QStringLiteral("RR00000004"), QStringLiteral("storno"), day(-30));

    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfAlle);
    EXPECT_EQ(ids(*f->ADOQuery_VO),
              (QStringList{QStringLiteral("RR00000004"), QStringLiteral("RR00000003")}));
    // Switches the archived prescriptions on. The list must stay the same, since RR2 is kept out
    // by its final billing and not just by being finished.
    f->CheckBox_archivierteVO->click();
    EXPECT_EQ(ids(*f->ADOQuery_VO), (QStringList{QStringLiteral("RR00000004"), QStringLiteral("RR00000003")}))
        << "a finished prescription with a final billing stays hidden under the other filters";

    // The box is still checked here, so the finished RR2 is listed beside RR1. Adler comes before
    // Cäsar.
    choose(*f, vfEndabgerechnet);
    EXPECT_EQ(ids(*f->ADOQuery_VO),
              (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000002")}));
    // Switches the archived prescriptions off again, which takes RR2 out and leaves the one that
    // is finally billed but still open.
    f->CheckBox_archivierteVO->click();
    EXPECT_EQ(ids(*f->ADOQuery_VO), QStringList{QStringLiteral("RR00000001")});
    // The fields read next belong to the current record, so the cursor has to be put on RR1 first.
    gotoRezept(*f->ADOQuery_VO, QStringLiteral("RR00000001"));
    EXPECT_EQ(f->ADOQuery_VO->FieldByName(QStringLiteral("Anzeige_AR")).AsString(), QStringLiteral("EAR"));
    EXPECT_EQ(f->ADOQuery_VO->FieldByName(QStringLiteral("cAR")).AsInteger(), 2);

    // "Fertige" of a year lists the finished ones, whatever the check box says.
    choose(*f, vfFertige);
    // The box is off at this point and RR2 is listed all the same: this filter looks for finished
    // prescriptions itself. The year is compared with FertigDatum, 2023-11-30, which is also what
    // the column shows.
    typeFlex(*f, QStringLiteral("2023"));
    EXPECT_EQ(ids(*f->ADOQuery_VO), (QStringList{QStringLiteral("RR00000002")}));
    EXPECT_EQ(flex(*f, QStringLiteral("RR00000002")), QStringLiteral("2023-11-30"));
    typeFlex(*f, QStringLiteral("2024"));
    EXPECT_TRUE(ids(*f->ADOQuery_VO).isEmpty());
}

// Approved units are compared with attended ones. RR1 and RR3 have 3 of 3 and are due; RR4 has 3
// of 4 and is not. RR2 is complete too but already provided for the final billing, so it is left
// out, whereas RR3, provided for a partial one, stays.
TEST_F(VerordnungenTest, DueForFinalBillingWhenEveryApprovedUnitWasAttended)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 3);
    besuche(QStringLiteral("RR00000001"), 3);
    // Absences (1) and planned rows (128) are no attendance.
    besuch(QStringLiteral("RR00000001"), today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 09:00:00")),
           1);
    besuch(QStringLiteral("RR00000001"), today.addDays(3).toString(QStringLiteral("yyyy-MM-dd 09:00:00")),
           128);
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000001"), 3);
    besuche(QStringLiteral("RR00000002"), 3);
    abrechnung(QStringLiteral("RR00000002"), QStringLiteral("bereitEA"), QStringLiteral("'2999-12-31'"));
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000002"), 3);
    besuche(QStringLiteral("RR00000003"), 3);
    abrechnung(QStringLiteral("RR00000003"), QStringLiteral("bereitTA"), QStringLiteral("'2999-12-31'"));
    rezept(QStringLiteral("RR00000004"), QStringLiteral("KN00000002"), 4);
    besuche(QStringLiteral("RR00000004"), 3);

    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfFaelligEndabrechnung);
    EXPECT_EQ(ids(*f->ADOQuery_VO),
              (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000003")}));
    gotoRezept(*f->ADOQuery_VO, QStringLiteral("RR00000001"));
    // A reference to the list and not a copy of a row: after the cursor moves to RR3 further down,
    // the same name reads the values of RR3.
    const TDataSet& row = *f->ADOQuery_VO;
    EXPECT_EQ(row.FieldByName(QStringLiteral("ATN")).AsInteger(), 3);
    // Units left are approved minus attended, 3 - 3 = 0. The absence and the planned row must not
    // count, or the result would drop below zero.
    EXPECT_EQ(row.FieldByName(QStringLiteral("VRE")).AsString(), QStringLiteral("0"));
    // The last attendance is two days ago. Yesterday's absence and the row planned in three days
    // are later, but neither moves this date. The value is compared as a plain day without a time.
    EXPECT_EQ(row.FieldByName(QStringLiteral("LTN")).AsDateTime(), FromQDate(today.addDays(-2)));
    EXPECT_EQ(row.FieldByName(QStringLiteral("Anzeige_VO_Art")).AsString(), QStringLiteral("Reha"));
    gotoRezept(*f->ADOQuery_VO, QStringLiteral("RR00000003"));
    // Being provided for billing is not counted as a billing yet: cAR is 0 and the text names the
    // first one to come.
    EXPECT_EQ(row.FieldByName(QStringLiteral("Anzeige_AR")).AsString(), QStringLiteral("zur 1.TA"));
}

// The filter asks for at least so many days since the last visit. RR2 was here 20 days ago and RR3
// 2 days ago; RR1 has an absence and no visit, so there is no day to count from and it is listed
// under each limit tried.
TEST_F(VerordnungenTest, APrescriptionWithoutVisitsIsAbsentWhateverTheDays)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 10);
    besuch(QStringLiteral("RR00000002"), today.addDays(-20).toString(QStringLiteral("yyyy-MM-dd 10:00:00")));
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000003"), 10);
    besuch(QStringLiteral("RR00000003"), today.addDays(-2).toString(QStringLiteral("yyyy-MM-dd 10:00:00")));
    // An absence is no visit.
    besuch(QStringLiteral("RR00000001"), today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 10:00:00")),
           1);

    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfAbwesenheit);
    // Nothing has been typed yet, so the edit shows the default limit, and the list below already
    // uses it: 20 days are fewer than 30, which keeps RR2 out.
    EXPECT_EQ(f->Edit_Flex->text(), QStringLiteral("30"));
    EXPECT_EQ(f->Label_Flex->text(), QStringLiteral("Tage abwesend (min.)"));
    EXPECT_EQ(f->Label_Flex->toolTip(), QStringLiteral("Abwesenheit in Tagen"));
    EXPECT_EQ(ids(*f->ADOQuery_VO), (QStringList{QStringLiteral("RR00000001")}));
    // With 10 the 20 days of RR2 are enough, with 0 everybody is listed, and with 999 just the
    // prescription without a visit is left. "x" falls back to 30 and gives the first list again.
    // It must stay the last case, because the checks after the loop look at the text it leaves
    // behind.
    const struct
    {
        const char* days;
        QStringList listed;
    } cases[] = {
        {"10", {QStringLiteral("RR00000001"), QStringLiteral("RR00000002")}},
        {"0", {QStringLiteral("RR00000001"), QStringLiteral("RR00000002"), QStringLiteral("RR00000003")}},
        {"999", {QStringLiteral("RR00000001")}},
        {"x", {QStringLiteral("RR00000001")}}};
    for (const auto& c : cases) {
        typeFlex(*f, QString::fromLatin1(c.days));
        EXPECT_EQ(ids(*f->ADOQuery_VO), c.listed) << c.days;
    }
    EXPECT_EQ(f->Edit_Flex->text(), QStringLiteral("30"))
        << "a typed text that is no number shows the default";
    // The frame's field has to agree with the edit. It is what the edit is filled from when the
    // filter is chosen again.
    EXPECT_EQ(f->FilterAbwesend, QStringLiteral("30"));
}

// Lists approvals that end within the typed number of days. With the fallback of 30, RR1 with 20
// days left is in and RR2 with 40 is out; RR3 has no end date at all and is listed too.
TEST_F(VerordnungenTest, ATypedTextThatIsNoNumberSetsTheApprovalDaysBackTo30)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("GueltigBis = CURDATE() + INTERVAL 20 DAY"));
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("GueltigBis = CURDATE() + INTERVAL 40 DAY"));
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000002"), 10,
           QStringLiteral("GueltigBis = NULL"));
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfGenehmigungLaeuftAus);
    typeFlex(*f, QStringLiteral("abc"));
    EXPECT_EQ(f->Edit_Flex->text(), QStringLiteral("30"));
    EXPECT_EQ(f->FilterGenehmigung, QStringLiteral("30"));
    EXPECT_EQ(ids(*f->ADOQuery_VO),
              (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000003")}));
    // A limit of 50 days takes in the 40 days of RR2 as well, so all three are listed.
    typeFlex(*f, QStringLiteral("50"));
    EXPECT_EQ(ids(*f->ADOQuery_VO).size(), 3);
    // The value stays with its filter while another one is chosen.
    choose(*f, vfAbwesenheit);
    choose(*f, vfGenehmigungLaeuftAus);
    EXPECT_EQ(f->Edit_Flex->text(), QStringLiteral("50"));
}

// RR1 is complete and serves as the counter-check: it must not appear. Each other prescription has
// one assignment that opens a gap, and the column must name exactly what is missing.
TEST_F(VerordnungenTest, MissingDataNamesEveryGapAndAnEmptyOrBlankSiteNumber)
{
    // A contract number of five digits: the doctor exists, but counts as invalid.
    exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES "
                        "('MD00000002', 'Dr. Kurz', '12345')"));
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    // Each case pairs an SQL assignment with the text expected in the column. RR7 has three gaps
    // at once, which are joined by commas in a fixed order. A site number of blanks counts as
    // missing just like an empty one or NULL.
    const struct
    {
        const char* id;
        const char* set;
        const char* shown;
    } cases[] = {
        {"RR00000002", "BSNR = NULL", "BSNR fehlt"},
        {"RR00000003", "BSNR = ''", "BSNR fehlt"},
        {"RR00000004", "BSNR = '   '", "BSNR fehlt"},
        {"RR00000005", "Arzt_ID = 'MD00000002'", "ung. Arzt"},
        {"RR00000006", "Arzt_ID = NULL", "ung. Arzt"},
        {"RR00000007", "GueltigBis = NULL, KVK_ID = NULL, IK_lfd = 0",
         "ohne Genehm., keine KV-Daten, IK fehlt"},
        {"RR00000008", "RehaKatNr = 0", "k.A. abzur. Leistung"},
        {"FR00000009", "DurchfuehrungProWoche = 4", "k.A. Anz wöch. ÜbuStd"},
    };
    // The assignment holds umlauts in no case but is converted as UTF-8 like the expected texts,
    // which do. All cases belong to one customer, so the list gives no order by name among them.
    for (const auto& c : cases)
        rezept(QString::fromLatin1(c.id), QStringLiteral("KN00000002"), 10, QString::fromUtf8(c.set));

    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfFehlendeAngaben);
    // The count matches the table exactly, which shows both that RR1 is absent and that no
    // prescription is listed twice for having several gaps.
    EXPECT_EQ(ids(*f->ADOQuery_VO).size(), int(std::size(cases)));
    EXPECT_EQ(flex(*f, QStringLiteral("RR00000001")), QStringLiteral("<not listed>"));
    for (const auto& c : cases)
        EXPECT_EQ(flex(*f, QString::fromLatin1(c.id)), QString::fromUtf8(c.shown)) << c.set;
    // The typed text is looked up in the text of the gaps: it keeps the three prescriptions
    // without a site number and drops the other five.
    typeFlex(*f, QStringLiteral("BSNR"));
    EXPECT_EQ(sorted(ids(*f->ADOQuery_VO)),
              (QStringList{QStringLiteral("RR00000002"), QStringLiteral("RR00000003"),
                           QStringLiteral("RR00000004")}));
}

// The text in the column is put together from the kind of prescription, a code for units and
// duration, and in some cases from months or dates stored with it. The second half of the test
// uses the same six prescriptions to show that two price entries for one position do not double
// the rows.
TEST_F(VerordnungenTest, DurationOfTheCoverageAndAPositionWithALaterPriceListedOnce)
{
    // Code 1 means 12 months for this kind. The end lies 70 days ahead, and 70 / 7 gives the "noch
    // 10 Wochen" in the text.
    rezept(QStringLiteral("FR00000001"), QStringLiteral("KN00000001"), 0,
           QStringLiteral(
               "EinheitenUndLaufzeit = 1, DurchfuehrungProWoche = 2, GueltigBis = CURDATE() + INTERVAL "
               "70 DAY"));
    // Code 5 takes the duration from the prescription's own data, here the 18 months of
    // AnzGenMon_Fkt. The end has passed by 4 days, so the remaining weeks give way to
    // "abgelaufen".
    rezept(QStringLiteral("FR00000002"), QStringLiteral("KN00000001"), 0,
           QStringLiteral(
               "EinheitenUndLaufzeit = 5, DurchfuehrungProWoche = 1, AnzGenMon_Fkt = 18, GueltigBis = "
               "CURDATE() - INTERVAL 4 DAY"));
    // The same code 1 as in the first prescription, but under an RR key it stands for 18 months
    // and not for 12.
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000002"), 50,
           QStringLiteral("EinheitenUndLaufzeit = 1"));
    rezept(QStringLiteral("RR00000004"), QStringLiteral("KN00000002"), 90,
           QStringLiteral("EinheitenUndLaufzeit = 3, FormVersion = 1"));
    // For an RR key, code 5 derives the months from the two dates: 10 January to 9 July 2024 is 6
    // full months when the last day is included.
    rezept(QStringLiteral("RR00000005"), QStringLiteral("KN00000002"), 30,
           QStringLiteral("EinheitenUndLaufzeit = 5, GueltigAb = '2024-01-10', GueltigBis = '2024-07-09'"));
    rezept(QStringLiteral("RR00000006"), QStringLiteral("KN00000002"), 30,
           QStringLiteral("EinheitenUndLaufzeit = 0"));
    // One position with two entries that differ in their start date. A plain join on the position
    // would return each prescription twice, once per entry.
    exec(QStringLiteral(
        "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung) VALUES "
        "(1, '54410', '2022-01-01', 'Rehasport Gruppe'), (1, '54410', '2024-01-01', 'Rehasport "
        "in der Gruppe')"));

    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfLaufzeit);
    // The texts contain words in German spelling and are compared character by character,
    // including the blanks around the slash and inside "k. A.".
    const std::pair<const char*, const char*> shown[] = {
        {"FR00000001", "2 X d. Wo./ 12 Mon (noch 10 Wochen)"},
        {"FR00000002", "1 X d. Wo./ 18 Mon (abgelaufen)"},
        {"RR00000003", "50 TN in 18 Mon"},
        {"RR00000004", "90 TN in 30 Mon"},
        {"RR00000005", "30 TN in 6 Mon"},
        {"RR00000006", "k. A."},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(flex(*f, QString::fromLatin1(id)), QString::fromUtf8(text)) << id;
    // The text is searched in the calculated column and not in a stored field: "abgelaufen" exists
    // nowhere in the tables.
    typeFlex(*f, QStringLiteral("abgelaufen"));
    EXPECT_EQ(ids(*f->ADOQuery_VO), QStringList{QStringLiteral("FR00000002")});

    choose(*f, vfAbzurLeistung);
    // Six prescriptions and two matching price entries would make twelve rows if the entries were
    // not reduced to one.
    EXPECT_EQ(ids(*f->ADOQuery_VO).size(), 6) << "each prescription once";
    // The description comes from the entry with the later start, 2024-01-01.
    EXPECT_EQ(flex(*f, QStringLiteral("RR00000003")), QStringLiteral("54410 Rehasport in der Gruppe"));
}

// A typed insurer lists the open prescriptions of the location whose card names an insurer with
// the text in its number or name: one or several insurers, a part of a name or number, any case;
// without a text, those whose card names a known insurer.
TEST_F(VerordnungenTest, TheInsurerFilterFindsByNumberOrNameAmongSeveralInsurers)
{
    // Two of the four names begin with "AOK", so a part of a name can match several insurers while
    // the full name matches one.
    exec(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) VALUES ('101575519', "
                        "'AOK Plus'), ('104940005', 'Barmer'), ('105313145', 'DAK'), ('108310400', "
                        "'AOK Niedersachsen')"));
    // The card KV3 names DAK here and AOK Plus at location 2; KV5 an insurer nobody knows.
    exec(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer) VALUES "
                        "('KV00000001', 1, 'KN00000001', '101575519'), ('KV00000002', 1, 'KN00000002', "
                        "'104940005'), ('KV00000003', 1, 'KN00000003', '105313145'), ('KV00000004', 1, "
                        "'KN00000001', '108310400'), ('KV00000005', 1, 'KN00000002', '999999999'), "
                        "('KV00000003', 2, 'KN00000005', '101575519')"));
    // This customer belongs to location 2, while the list is read for location 1.
    kunde(QStringLiteral("KN00000005"), QStringLiteral("Dorn"), QStringLiteral("Dora"), 1, 2);
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 10,
           QStringLiteral("KVK_ID = 'KV00000002'"));
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000003"), 10,
           QStringLiteral("KVK_ID = 'KV00000003'"));
    rezept(QStringLiteral("FR00000004"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("KVK_ID = 'KV00000004'"));
    // The last of the cases with a card that leads nowhere: its number belongs to no insurer in
    // the table, so there is no name to show and the prescription stays out even without a typed
    // text.
    rezept(QStringLiteral("RR00000005"), QStringLiteral("KN00000002"), 10,
           QStringLiteral("KVK_ID = 'KV00000005'"));
    rezept(QStringLiteral("RR00000006"), QStringLiteral("KN00000003"), 10, QStringLiteral("KVK_ID = NULL"));
    rezept(QStringLiteral("RR00000007"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("istFertig = 1, FertigDatum = CURDATE()"));
    // This prescription uses the card key KV00000003, which exists at both locations. Cards must
    // be joined by key and location together: by key alone, RR3 would also meet the AOK card of
    // location 2 and turn up under "aok".
    rezept(QStringLiteral("RR00000008"), QStringLiteral("KN00000005"), 10,
           QStringLiteral("KVK_ID = 'KV00000003'"), 2);

    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfKostentraeger);
    // "k" matches the two AOK names and DAK but not Barmer. "1049" is the beginning of Barmer's
    // number. "999" matches the number on the card of RR5, yet finds nothing, because the search
    // goes through the known insurers and not through the cards.
    const struct
    {
        const char* typed;
        QStringList listed;
    } cases[] = {
        // Without a text, every open prescription whose card names a known insurer.
        {"",
         {QStringLiteral("FR00000004"), QStringLiteral("RR00000001"), QStringLiteral("RR00000002"),
          QStringLiteral("RR00000003")}},
        {"aok", {QStringLiteral("FR00000004"), QStringLiteral("RR00000001")}},
        {"AOK Plus", {QStringLiteral("RR00000001")}},
        {"Barmer", {QStringLiteral("RR00000002")}},
        {"k", {QStringLiteral("FR00000004"), QStringLiteral("RR00000001"), QStringLiteral("RR00000003")}},
        {"1049", {QStringLiteral("RR00000002")}},
        {"999", {}},
        {"Techniker", {}},
    };
    for (const auto& c : cases) {
        typeFlex(*f, QString::fromLatin1(c.typed));
        EXPECT_EQ(sorted(ids(*f->ADOQuery_VO)), c.listed) << c.typed;
    }
    typeFlex(*f, QStringLiteral("aok"));
    // The column names the insurer that made the row match, so the two hits of "aok" can be told
    // apart.
    EXPECT_EQ(flex(*f, QStringLiteral("FR00000004")), QStringLiteral("AOK Niedersachsen"));
    EXPECT_EQ(flex(*f, QStringLiteral("RR00000001")), QStringLiteral("AOK Plus"));
}

// An insurer typed into the value field before the insurer filter is chosen stays there and lists
// that insurer's prescriptions: typed under any filter that takes a text and not confirmed yet, or
// confirmed with Enter under the other filter that looks for an insurer; picked from the list at
// once or wheeled to through the filters between. A text confirmed for another kind of filter, or a
// number of days, belongs to its filter: the insurer filter keeps its own text.
TEST_F(VerordnungenTest, TheTextTypedBeforeChoosingTheInsurerFilterStaysAndLists)
{
    exec(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) VALUES ('101575519', "
                        "'AOK Plus'), ('104940005', 'Barmer')"));
    exec(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer) VALUES "
                        "('KV00000001', 1, 'KN00000001', '101575519'), ('KV00000002', 1, 'KN00000002', "
                        "'104940005')"));
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 10,
           QStringLiteral("KVK_ID = 'KV00000002'"));
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    // The frame opens with this filter, and the first case relies on it: it types under the filter
    // that is already chosen.
    ASSERT_EQ(f->Filter(), vfBereitgestellt);
    // The cases run on one frame and build on each other. The last two type something that must
    // not be taken over and expect "barm", the text the third case left in the insurer filter.
    // Moving or removing the third case changes what they have to show.
    const struct
    {
        const char* Name;
        int Before;
        const char* Typed;
        bool Enter;
        bool Wheel;
        const char* Shown;
        QStringList Listed;
    } cases[] = {
        {"typed under the provided ones, picked",
         vfBereitgestellt,
         "Barmer",
         false,
         false,
         "Barmer",
         {QStringLiteral("RR00000002")}},
        {"confirmed under the provided ones, picked",
         vfBereitgestellt,
         "aok",
         true,
         false,
         "aok",
         {QStringLiteral("RR00000001")}},
        {"typed under the doctor, wheeled to",
         vfArzt,
         "barm",
         false,
         true,
         "barm",
         {QStringLiteral("RR00000002")}},
        {"confirmed under the doctor", vfArzt, "Sommer", true, false, "barm", {QStringLiteral("RR00000002")}},
        {"a number of days", vfAbwesenheit, "7", true, false, "barm", {QStringLiteral("RR00000002")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        choose(*f, c.Before);
        // Goes through mouse and keys as a user would. The old text is selected with Ctrl+A so
        // that typing replaces it; clearing the edit from code would not count as an edit by the
        // user in Qt.
        QTest::mouseClick(f->Edit_Flex, Qt::LeftButton);
        QTest::keyClick(f->Edit_Flex, Qt::Key_A, Qt::ControlModifier);
        // The last argument decides whether Enter follows. Without it the text is still
        // unconfirmed when the filter changes, which is the point of the first and third case.
        type(f->Edit_Flex, QString::fromLatin1(c.Typed), c.Enter);
        if (c.Wheel) {
            // Notch by notch over the closed list, through the filters between.
            QComboBox* box = f->ComboBox_Filter_Verordnungen;
            // The loop ends when the insurer filter is reached. The count of notches is a second
            // bound: if the box ignored the wheel, the test would fail at the check below and not
            // hang. It works because vfArzt comes before vfKostentraeger in the list.
            for (int notch = 0; notch < vfCount && f->Filter() < vfKostentraeger; ++notch) {
                const QPointF at(box->width() / 2.0, box->height() / 2.0);
                // A vertical angle of -120 is one notch towards the user, which moves a closed
                // combo box to its next entry.
                QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                // Sent directly, so the box has handled the notch when the call returns and the
                // loop condition reads the new filter. The event lives on the stack, which rules
                // out posting it.
                QApplication::sendEvent(box, &wheel);
            }
        } else {
            choose(*f, vfKostentraeger);
        }
        // Stops here when the wheel did not arrive at the filter: the text and list of another one
        // would say nothing.
        ASSERT_EQ(f->Filter(), vfKostentraeger);
        EXPECT_EQ(f->Edit_Flex->text(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(sorted(ids(*f->ADOQuery_VO)), c.Listed);
    }
}

// Walks through the controls above the list, each on top of the ones set before. RR4 belongs to
// location 2 and must not appear at any step, although its customer is also listed with RR1.
TEST_F(VerordnungenTest, KindSearchAndInactiveCustomers)
{
    // The fourth argument marks the customer as inactive. The prescription of this customer
    // appears once the box for all customers is checked.
    kunde(QStringLiteral("KN00000004"), QStringLiteral("Müller"), QStringLiteral("Max"), 0);
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    rezept(QStringLiteral("FR00000002"), QStringLiteral("KN00000002"), 10);
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000004"), 10);
    rezept(QStringLiteral("RR00000004"), QStringLiteral("KN00000001"), 10, QString(), 2);
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfAlle);
    EXPECT_EQ(ids(*f->ADOQuery_VO),
              (QStringList{QStringLiteral("RR00000001"), QStringLiteral("FR00000002")}));
    f->CheckBox_AlleKunden->click();
    EXPECT_EQ(ids(*f->ADOQuery_VO), (QStringList{QStringLiteral("RR00000001"), QStringLiteral("FR00000002"),
                                                 QStringLiteral("RR00000003")}));
    // Index 2 lists just the FR prescriptions. It is set back to 0 before the search, which looks
    // for an RR prescription and would otherwise find nothing.
    f->ComboBox_Filter_Art_VO->setCurrentIndex(2);
    EXPECT_EQ(ids(*f->ADOQuery_VO), QStringList{QStringLiteral("FR00000002")});
    f->ComboBox_Filter_Art_VO->setCurrentIndex(0);
    // Typed as text: the test keyboard knows no umlauts.
    f->Edit_Suchen->setText(QStringLiteral("müll"));
    // Setting the text from code does not count as typing, so Enter is sent to start the search.
    // "müll" finds "Müller": part of a name is enough and case makes no difference.
    QTest::keyClick(f->Edit_Suchen, Qt::Key_Return);
    EXPECT_EQ(ids(*f->ADOQuery_VO), QStringList{QStringLiteral("RR00000003")});
    f->Edit_Suchen->clear();
    // The search also looks at the customer's key, not just at the name.
    type(f->Edit_Suchen, QStringLiteral("KN00000002"));
    EXPECT_EQ(ids(*f->ADOQuery_VO), QStringList{QStringLiteral("FR00000002")});
    // Runs of blanks in the label are reduced to one before the comparison. One hit uses the
    // singular "Datensatz".
    EXPECT_EQ(f->StaticText_Anzahl_DS->text().simplified(),
              QStringLiteral("Ergebnis der Abfrage: 1 Datensatz"));
}

// Checks what a filter does to the controls around the list: label, value edit, the variable
// column and the archive action. No prescriptions are needed for it.
TEST_F(VerordnungenTest, TheFilterPanelFollowsTheChosenFilter)
{
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ComboBox_Filter_Verordnungen->currentText(),
              QStringLiteral("Bereitgestellt zur Abrechnung"));
    EXPECT_EQ(f->ComboBox_Filter_Verordnungen->count(), 18);
    // These two filters begin with a value of their own: the current year and 5 units.
    EXPECT_EQ(f->FilterFertige, QString::number(today.year()));
    EXPECT_EQ(f->FilterVRE, QStringLiteral("5"));
    EXPECT_FALSE(f->Action_VOohneTNinsArchiv->isEnabled());
    // The variable column is taken by its position, so columns inserted before it shift this
    // index. The pointer stays valid while filters change, because a filter alters the column's
    // caption and visibility and does not replace it.
    TOstraDevColumn* flexColumn = f->OstraDevDbGrid_Masterdata->Columns()[13];
    const struct
    {
        int filter;
        const char* label;
        const char* caption;
        bool visible;
        bool archive;
    } cases[] = {{vfAbzurLeistung, "Leistung oder PositionsNr", "Abzurechnende Leistung", true, false},
                 {vfAlle, "", "IK", true, false},
                 {vfEndabgerechnet, "", "", false, true},
                 {vfBaldEnde, "Offene Teilnahmen (VRE)", "", false, false},
                 {vfVertragsbindung, "Modell, Abschlussdatum", "Vertrag", true, false},
                 {vfAbgelaufenOhneTN, "", "", false, true}};
    // A filter with a label takes a value and one without does not: the edit is disabled then and
    // shows a fixed text. The caption is compared where the column is visible. The archive action
    // is offered under the finally billed ones and under the expired ones without attendance.
    for (const auto& c : cases) {
        choose(*f, c.filter);
        EXPECT_EQ(f->Label_Flex->text(), QString::fromUtf8(c.label)) << c.filter;
        EXPECT_EQ(f->Edit_Flex->isEnabled(), *c.label != 0) << c.filter;
        if (*c.label == 0) {
            EXPECT_EQ(f->Edit_Flex->text(), QStringLiteral("- keine Angaben nötig -"));
        }
        if (c.visible) {
            EXPECT_EQ(flexColumn->TitleCaption(), QString::fromUtf8(c.caption)) << c.filter;
        }
        EXPECT_EQ(flexColumn->Visible(), c.visible) << c.filter;
        EXPECT_EQ(f->Action_VOohneTNinsArchiv->isEnabled(), c.archive) << c.filter;
    }
    // The filter before this one had put the fixed text into the edit. That text must not end up
    // as a value: the 5 comes back.
    choose(*f, vfBaldEnde);
    EXPECT_EQ(f->Edit_Flex->text(), QStringLiteral("5"));
}

// Renders the grid into an image and judges the colours of single cells, as the marks exist
// nowhere but in the painting. It counts pixels and does not compare with a stored picture, so
// fonts and themes have some room.
TEST_F(VerordnungenTest, ThePaintedListMarksEndsMissingVisitsAndInactiveRows)
{
    kunde(QStringLiteral("KN00000004"), QStringLiteral("Dorn"), QStringLiteral("Dora"), 0);
    // Adler: no visit yet, 10 units left; Bauer: 2 left and valid until today; Dorn inactive.
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    // 5 units with 3 attended leave 2, few enough for a mark, while the 10 of the first
    // prescription are not.
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 5,
           QStringLiteral("GueltigBis = CURDATE()"));
    besuche(QStringLiteral("RR00000002"), 3);
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000004"), 10);
    besuche(QStringLiteral("RR00000003"), 1);
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    f->CheckBox_AlleKunden->click();
    choose(*f, vfAlle);
    // The order matters beyond this check: the row numbers passed to the cells below, 0 to 2,
    // refer to it.
    ASSERT_EQ(ids(*f->ADOQuery_VO), (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000002"),
                                                 QStringLiteral("RR00000003")}));
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Masterdata;
    // Wide enough that the cells examined lie inside the image. A column outside it would yield no
    // pixels to count.
    grid.resize(1200, 300);
    QImage image(grid.size(), QImage::Format_RGB32);
    grid.render(&image);

    // The red pixels of a cell, and its darkest text pixel.
    const auto cell = [&](const char* field, int row) {
        int column = -1;
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i]->FieldName() == QLatin1String(field))
                column = i;
        return grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows() + row);
    };
    // A pixel counts as red when its red part is above 150 and both others are below 100, so edge
    // pixels blended with the background mostly drop out. Right and bottom of a QRect are its last
    // pixels, hence the <= in both loops.
    const auto reds = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return n;
    };
    // Returns the lowest grey value, 0 for black and 255 for white. On a light background this is
    // the colour of the text, whatever share of the cell it covers.
    const auto darkest = [&](const QRect& r) {
        int best = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::min(best, qGray(image.pixel(x, y)));
        return best;
    };
    // A limit of 20 pixels and not just one: a whole text is expected in red here, not a speck.
    EXPECT_GT(reds(cell("LTN", 0)), 20) << "kein Besuch";
    EXPECT_EQ(reds(cell("LTN", 1)), 0);
    EXPECT_EQ(reds(cell("VRE", 0)), 0) << "10 left";
    EXPECT_GT(reds(cell("VRE", 1)), 0) << "2 left";
    EXPECT_GT(reds(cell("GueltigBis", 1)), 0) << "valid until today";
    EXPECT_EQ(reds(cell("GueltigBis", 0)), 0);
    EXPECT_LT(darkest(cell("Kunde", 1)), 60) << "an active customer in full colour";
    // The limits 60 and 90 leave a gap between them, so a faint difference in shade does not pass
    // for the dimmed text of an inactive customer.
    EXPECT_GT(darkest(cell("Kunde", 2)), 90) << "an inactive customer half-way to the background";
}

// Goes through the three ways out of a row. The finished prescription of Bauer is refused with a
// message both from the menu and by double click. Each expected message is registered before the
// action that raises it, since the action does not return until its dialog is answered.
TEST_F(VerordnungenTest, ARowOpensTheCustomerThePrescriptionOrTheRemarks)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 10, QStringLiteral("istFertig = 1"));
    // On screen, as the user sees it.
    window->resize(1200, 800);
    window->show();
    // The clicks below go to positions inside cells, which are settled once the window is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfAlle);
    f->CheckBox_archivierteVO->click();
    ASSERT_EQ(ids(*f->ADOQuery_VO).size(), 2);

    // The pop-up offers the three actions on a row only.
    f->PopupMenu->aboutToShow();
    // Emitting aboutToShow runs the connected handlers at once and without opening a menu, so the
    // state of the actions can be read right after it.
    EXPECT_TRUE(f->Action_LoadKNVO->isEnabled());

    ScriptedDialogs dialogs;
    gotoRezept(*f->ADOQuery_VO, QStringLiteral("RR00000002"));
    dialogs.Answer(mrOk, "Archivierte Verordnung kann nicht angezeigt werden!");
    f->Action_LoadKNVO->trigger();
    EXPECT_EQ(manager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000002")), nullptr);

    // A double click on the first row opens its customer; the prescription opens the customer too.
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Masterdata;
    // The cursor is put on the second prescription on purpose. The double click then has to move
    // it to the row under the mouse first, or Bauer would be opened.
    gotoRezept(*f->ADOQuery_VO, QStringLiteral("RR00000002"));
    const QRect first = grid.CellRect(grid.GridColOfColumn(3), grid.FixedRows());
    // A double click arrives as a press and release, then the double click and its release.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(grid.DataSet()->FieldByName(QStringLiteral("Kunden_ID")).AsString(),
              QStringLiteral("KN00000001"));
    auto* kunde =
        frame<TFRAME_Kundenstammdaten_OstraDevCtrl>(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    ASSERT_NE(kunde, nullptr);
    EXPECT_EQ(manager()->FActiveFrame(), kunde);
    // Closing can leave the frame waiting for its deletion. Delivering the deferred deletions now
    // makes it really go, so the later check for the same component name finds a newly opened
    // frame and not this one.
    manager()->CloseFrame(kunde);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(manager()->FActiveFrame(), f);

    // With Ctrl held the double click opens the prescription instead: an archived one is refused.
    const QRect second = grid.CellRect(grid.GridColOfColumn(3), grid.FixedRows() + 1);
    // Ctrl is pressed as a key and also passed with each click, so the grid sees it held whichever
    // of the two it looks at. It is released afterwards, or the key would still count as held.
    QTest::keyPress(&grid, Qt::Key_Control);
    dialogs.Answer(mrOk, "Archivierte Verordnung kann nicht angezeigt werden!");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    QTest::keyRelease(&grid, Qt::Key_Control);
    // The row is selected although its prescription is refused, which shows that the refusal
    // concerns the clicked one.
    EXPECT_EQ(grid.DataSet()->FieldByName(QStringLiteral("Kunden_ID")).AsString(),
              QStringLiteral("KN00000002"));
    EXPECT_EQ(manager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000002")), nullptr);

    gotoRezept(*f->ADOQuery_VO, QStringLiteral("RR00000001"));
    // The record opens on the prescription's page.
    f->Action_LoadKNVO->trigger();
    EXPECT_NE(manager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001")), nullptr);

    // The handler is set up before the action, because the dialog is modal and the trigger below
    // does not return until it closes. The handler closes it itself; without the reject the test
    // would wait there.
    whenModal<TForm_Kunde_Bemerkungen>([](TForm_Kunde_Bemerkungen& dlg) {
        EXPECT_EQ(dlg.Kunden_ID, QStringLiteral("KN00000001"));
        EXPECT_EQ(dlg.Standort_ID, 1);
        dlg.reject();
    });
    f->Action_KNBemerkungen->trigger();
    // Both refusals must have been shown: an answer that is left over means that a message did not
    // appear.
    dialogs.VerifyAllUsed();

    // A closed list has no current row, so none of the three actions has anything to work on.
    f->ADOQuery_VO->Close();
    f->PopupMenu->aboutToShow();
    EXPECT_FALSE(f->Action_LoadSelectedKN->isEnabled());
    EXPECT_FALSE(f->Action_KNBemerkungen->isEnabled());
    EXPECT_FALSE(f->Action_LoadKNVO->isEnabled());
}

// The action is enabled for everybody under this filter, and the rights are checked when it is
// clicked. The test goes from refused, through declined, to confirmed, and counts the finished
// prescriptions in the table after each step.
TEST_F(VerordnungenTest, ArchivingNeedsAnAdministratorWithBillingManagement)
{
    // Expired without attendance since the last billing: RR1 never attended, RR2 billed up to its
    // last visit. RR3 attended after its billing, RR4 still valid.
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("GueltigBis = CURDATE() - INTERVAL 1 DAY"));
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("GueltigBis = CURDATE() - INTERVAL 1 DAY"));
    besuche(QStringLiteral("RR00000002"), 2);
    // The billing covers the day of the last visit, two days ago, so nothing has been attended
    // since. For RR3 the billing ends one day earlier, which leaves that visit unbilled and keeps
    // the prescription out.
    abrechnung(QStringLiteral("RR00000002"), QStringLiteral("TA"), day(-2));
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000002"), 10,
           QStringLiteral("GueltigBis = CURDATE() - INTERVAL 1 DAY"));
    besuche(QStringLiteral("RR00000003"), 2);
    abrechnung(QStringLiteral("RR00000003"), QStringLiteral("TA"), day(-3));
    rezept(QStringLiteral("RR00000004"), QStringLiteral("KN00000002"), 10);

    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfAbgelaufenOhneTN);
    ASSERT_EQ(sorted(ids(*f->ADOQuery_VO)),
              (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000002")}));
    ASSERT_TRUE(f->ToolButtonArchivieren->isEnabled());

    ScriptedDialogs dialogs;
    // Counts in the table and not in the list, and over all prescriptions, so one archived by
    // mistake would show as well.
    const auto archived = [] {
        return count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE istFertig = 1"));
    };
    // Each case has one of the two rights and lacks the other: neither is enough alone.
    const struct
    {
        bool admin;
        bool billing;
    } refused[] = {{true, false}, {false, true}};
    for (const auto& r : refused) {
        // The user is set first and the administrator flag afterwards, so that the value of the
        // case is the one in force when the button is clicked.
        setUser(QStringLiteral("anna"), r.billing);
        window->OstraBenutzerClass->b_istAdmin = r.admin;
        dialogs.Answer(mrOk, "Archivierung nur als Administrator mit Abrechnungsmanagement möglich!");
        QTest::mouseClick(f->ToolButtonArchivieren, Qt::LeftButton);
        EXPECT_EQ(archived(), 0);
    }
    setUser(QStringLiteral("admin"), true);
    // Declining the question must leave the table as it was. The same question is answered with
    // yes further down.
    dialogs.Answer(mrNo, "Verordnungen archivieren?");
    QTest::mouseClick(f->ToolButtonArchivieren, Qt::LeftButton);
    EXPECT_EQ(archived(), 0);

    dialogs.Answer(mrYes, "Verordnungen archivieren?");
    QTest::mouseClick(f->ToolButtonArchivieren, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // Two counts together: this one shows that the right two are finished, the next that no other
    // is.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE istFertig = 1 AND Rezept_ID IN "
                                   "('RR00000001', 'RR00000002')")),
              2);
    EXPECT_EQ(archived(), 2);
    EXPECT_TRUE(ids(*f->ADOQuery_VO).isEmpty()) << "the list is read again";
    // While archiving runs the frame may be locked and refuse to close. Afterwards it must be
    // usable again, and the same is expected after a refusal in the next test.
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->CanClose);
    // Even with archived prescriptions shown the list stays empty, because this filter asks for
    // open ones.
    f->CheckBox_archivierteVO->click();
    EXPECT_TRUE(ids(*f->ADOQuery_VO).isEmpty()) << "an archived prescription is no longer open";
}

// Another workstation holds an expired prescription: "Verordnungen archivieren" is refused in
// German within a quarter of a minute, the prescription stays open and the list usable.
TEST_F(VerordnungenTest, ArchivingAPrescriptionHeldAtAnotherWorkstationIsRefusedWithinSeconds)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("GueltigBis = CURDATE() - INTERVAL 1 DAY"));
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, vfAbgelaufenOhneTN);
    ASSERT_EQ(ids(*f->ADOQuery_VO), QStringList{QStringLiteral("RR00000001")});
    setUser(QStringLiteral("admin"), true);
    {
        // The row is held as long as this object lives, which is why it has a block of its own:
        // the block ends before the table is read below.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
        TRefusalExpected refusal(VerordnungGesperrtText());
        // The question still comes first and is answered with yes. The refusal can arise only
        // after that, when the row is to be changed.
        refusal.Answer(mrYes, "Verordnungen archivieren?");
        QTest::mouseClick(f->ToolButtonArchivieren, Qt::LeftButton);
        // Checked inside the block, while the row is still held.
        refusal.Verify();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE istFertig = 1")), 0);
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->CanClose);
}

TEST_F(VerordnungenTest, PrintingListsTheOverviewAsReportData)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    TFRAME_Verordnungen* f = open();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->CanPrint());
    // The report finds its data by this object name, so the component has to be a child of the
    // frame and keep the name.
    auto* data = f->findChild<TReportDataSet*>(QStringLiteral("UebersichtVO"));
    ASSERT_NE(data, nullptr);
    // Compares the pointers: the report reads the very list on screen, with its filter and order,
    // and not a second query.
    EXPECT_EQ(data->DataSet, f->ADOQuery_VO.get());
    EXPECT_FALSE(f->OstraDevDbGrid_Masterdata->Columns()[0]->Visible());
}

} // namespace

// The statement the overview runs decides before counting and counts the visits after the last
// billing only where there is a billing; under every filter, kind, search and check box it lists
// the rows, with every column, of the statement that counts everything and decides afterwards.
TEST_F(VerordnungenTest, TheListedRowsAreThoseOfTheStatementThatCountsEverything)
{
    kunde(QStringLiteral("KN00000004"), QStringLiteral("Dorn"), QStringLiteral("Dora"), 0);
    kunde(QStringLiteral("KN00000005"), QStringLiteral("Bauer"), QStringLiteral("Berta"), 1, 2);
    // One doctor with a number that is too short and one with a valid number, so that the filter
    // for missing data and the one for doctors have rows to keep and rows to drop.
    exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES "
                        "('MD00000002', 'Dr. Kurz', '12345'), ('MD00000003', 'Dr. Winter', '987654321')"));
    // Location 1 holds prescriptions of three insurers and one of an insurer nobody knows, and the
    // one of location 2 has a card of the same key there.
    exec(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer) VALUES "
                        "('KV00000001', 1, 'KN00000001', '101575519'), ('KV00000001', 2, 'KN00000005', "
                        "'104940005'), ('KV00000002', 1, 'KN00000002', '104940005'), ('KV00000003', 1, "
                        "'KN00000003', '105313145'), ('KV00000004', 1, 'KN00000001', '999999999')"));
    exec(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) VALUES ('101575519', "
                        "'AOK Plus'), ('104940005', 'Barmer'), ('105313145', 'DAK')"));
    exec(
        QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) VALUES ('ET1', 'VIP'), ('ET2', 'Rücken')"));
    // KN00000002 has two tags, which the statement joins into one column. KN00000001 and
    // KN00000003 have one each, and the last assignment belongs to the other location.
    exec(QStringLiteral(
        "INSERT INTO tab_etk_zuordnungen (Standort_ID, FK_ID, Etk_ID) VALUES (1, 'KN00000001', "
        "'ET1'), (1, 'KN00000002', 'ET1'), (1, 'KN00000002', 'ET2'), (1, 'KN00000003', 'ET2'), "
        "(2, 'KN00000005', 'ET1')"));
    // 54410 has two entries with different starts, so a statement that does not settle on one
    // would return extra rows here. 54420 gives one prescription another service.
    exec(QStringLiteral(
        "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung) VALUES "
        "(1, '54410', '2020-01-01', 'Rehasport'), (1, '54410', '2024-01-01', 'Rehasport neu'), "
        "(1, '54420', '2020-01-01', 'Herzsport')"));
    exec(QStringLiteral(
        "INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung) "
        "VALUES (1, 1, 1, '123456789', 'Zentrum')"));
    exec(QStringLiteral(
        "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, Dienstleister_ID) VALUES "
        "('VM1', 'Gold', '2020-01-01', 'DL1'), ('VM2', 'Silber', '2020-01-01', 'DL1')"));
    // Two contracts with different models, each tied to one prescription: the typed "Gold" keeps
    // RR2 and drops RR1.
    exec(QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Verordnung_ID, VM_ID, "
                        "Vertragsabschluss) VALUES ('VT00000001', 1, 'KN00000002', 'RR00000002', 'VM1', "
                        "CURDATE() - INTERVAL 20 DAY), ('VT00000002', 1, 'KN00000001', 'RR00000001', 'VM2', "
                        "CURDATE() - INTERVAL 10 DAY)"));
    // The filter for finished prescriptions needs a year in both sets of values. With the current
    // one RR11, finished today, is listed in whichever year the test runs.
    const QString thisYear = QString::number(today.year());

    // Billed in part with visits before and after; provided for the next or the final billing;
    // finally billed; billed and cancelled; finished; expired; without visits or approval end.
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10);
    besuche(QStringLiteral("RR00000001"), 6);
    abrechnung(QStringLiteral("RR00000001"), QStringLiteral("TA"), day(-5));
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 8,
           QStringLiteral("KVK_ID = 'KV00000002'"));
    besuche(QStringLiteral("RR00000002"), 8);
    abrechnung(QStringLiteral("RR00000002"), QStringLiteral("TA"), day(-20));
    abrechnung(QStringLiteral("RR00000002"), QStringLiteral("bereitTA"), QStringLiteral("'2999-12-31'"));
    // The same key at the other location, finally billed there.
    abrechnung(QStringLiteral("RR00000002"), QStringLiteral("EA"), day(-1), 2);
    rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000003"), 4,
           QStringLiteral("BSNR = '', KVK_ID = 'KV00000003', Arzt_ID = 'MD00000003'"));
    besuche(QStringLiteral("RR00000003"), 4);
    abrechnung(QStringLiteral("RR00000003"), QStringLiteral("bereitEA"), QStringLiteral("'2999-12-31'"));
    rezept(QStringLiteral("RR00000004"), QStringLiteral("KN00000001"), 10);
    besuche(QStringLiteral("RR00000004"), 10);
    abrechnung(QStringLiteral("RR00000004"), QStringLiteral("TA"), day(-40));
    abrechnung(QStringLiteral("RR00000004"), QStringLiteral("EA"), day(-3));
    // The absence and the planned row of this prescription must stay out of both counts. Its final
    // billing is followed by a cancellation, so it is open again.
    rezept(QStringLiteral("RR00000005"), QStringLiteral("KN00000002"), 20,
           QStringLiteral("Arzt_ID = 'MD00000002'"));
    besuche(QStringLiteral("RR00000005"), 3);
    besuch(QStringLiteral("RR00000005"), today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 09:00:00")),
           1);
    besuch(QStringLiteral("RR00000005"), today.addDays(2).toString(QStringLiteral("yyyy-MM-dd 09:00:00")),
           128);
    abrechnung(QStringLiteral("RR00000005"), QStringLiteral("EA"), day(-30));
    abrechnung(QStringLiteral("RR00000005"), QStringLiteral("storno"), day(-10));
    rezept(QStringLiteral("RR00000006"), QStringLiteral("KN00000004"), 10);
    besuche(QStringLiteral("RR00000006"), 2);
    abrechnung(QStringLiteral("RR00000006"), QStringLiteral("bereitTA"), QStringLiteral("'2999-12-31'"));
    rezept(QStringLiteral("FR00000007"), QStringLiteral("KN00000003"), 0,
           QStringLiteral("GueltigBis = NULL, DurchfuehrungProWoche = 4, EinheitenUndLaufzeit = 1"));
    besuche(QStringLiteral("FR00000007"), 1);
    rezept(QStringLiteral("RR00000008"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("istFertig = 1, FertigDatum = '2023-11-30'"));
    besuche(QStringLiteral("RR00000008"), 10);
    abrechnung(QStringLiteral("RR00000008"), QStringLiteral("EA"), QStringLiteral("'2023-11-20'"));
    rezept(
        QStringLiteral("RR00000009"), QStringLiteral("KN00000002"), 10,
        QStringLiteral("GueltigBis = CURDATE() - INTERVAL 3 DAY, KVK_ID = NULL, EinheitenUndLaufzeit = 2"));
    rezept(QStringLiteral("FR00000010"), QStringLiteral("KN00000003"), 0,
           QStringLiteral(
               "GueltigBis = CURDATE() - INTERVAL 1 DAY, EinheitenUndLaufzeit = 5, AnzGenMon_Fkt = 12"));
    besuche(QStringLiteral("FR00000010"), 3);
    abrechnung(QStringLiteral("FR00000010"), QStringLiteral("TA"), day(-1));
    // Finished, but just provided for the final billing and not finally billed. This separates the
    // two conditions, which coincide in RR8.
    rezept(QStringLiteral("RR00000011"), QStringLiteral("KN00000001"), 3,
           QStringLiteral("IK_lfd = 0, RehaKatNr = 0, istFertig = 1, FertigDatum = CURDATE()"));
    besuche(QStringLiteral("RR00000011"), 3);
    abrechnung(QStringLiteral("RR00000011"), QStringLiteral("bereitEA"), QStringLiteral("'2999-12-31'"));
    rezept(QStringLiteral("RR00000012"), QStringLiteral("KN00000005"), 10, QString(), 2);
    besuche(QStringLiteral("RR00000012"), 5, 2, 2);
    abrechnung(QStringLiteral("RR00000012"), QStringLiteral("bereitTA"), QStringLiteral("'2999-12-31'"), 2);
    abrechnung(QStringLiteral("RR00000012"), QStringLiteral("EA"), day(-2), 2);
    // An old final billing followed by a provided partial one, the reverse of the usual order: a
    // statement that looked for just any final billing would treat it differently from one that
    // takes the latest.
    rezept(QStringLiteral("RR00000013"), QStringLiteral("KN00000002"), 6,
           QStringLiteral("KVK_ID = 'KV00000002', RehaPosNr = '54420', Arzt_ID = 'MD00000003'"));
    besuche(QStringLiteral("RR00000013"), 6);
    abrechnung(QStringLiteral("RR00000013"), QStringLiteral("EA"), day(-50));
    abrechnung(QStringLiteral("RR00000013"), QStringLiteral("bereitTA"), QStringLiteral("'2999-12-31'"));
    // A visit on the billing's last day is billed; one just after midnight is new.
    rezept(QStringLiteral("FR00000014"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("KVK_ID = 'KV00000004'"));
    besuch(QStringLiteral("FR00000014"), today.addDays(-4).toString(QStringLiteral("yyyy-MM-dd 23:59:59")));
    besuch(QStringLiteral("FR00000014"), today.addDays(-3).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    abrechnung(QStringLiteral("FR00000014"), QStringLiteral("TA"), day(-4));

    // Runs a statement and turns each record into one text such as "name=value|name=value".
    // Comparing the results covers the names and order of the columns, their values and the number
    // of equal rows. The order of the rows is left out, as the list is sorted at the end.
    const auto rows = [](const QStringList& sql, bool tags) {
        TADOQuery q(&Conn());
        q.SQL.Assign(sql);
        q.Open();
        QStringList list;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const TField& f = q.Fields(i);
                // NULL gets a text of its own: as strings, NULL and an empty value would look the
                // same and a difference between the statements would go unseen.
                QString value = f.IsNull() ? QStringLiteral("<null>") : f.AsString();
                // The tags are joined in no particular order.
                if (tags && f.FieldName() == QLatin1String("Flex")) {
                    // "VIP,Rücken" and "Rücken,VIP" become the same text. This is done for the
                    // filter by tags alone, since in other filters a comma belongs to the value
                    // and its order matters.
                    QStringList parts = value.split(QLatin1Char(','));
                    parts.sort();
                    value = parts.join(QLatin1Char(','));
                }
                row << f.FieldName() + QLatin1Char('=') + value;
            }
            list << row.join(QLatin1Char('|'));
        }
        list.sort();
        return list;
    };
    // Each text is chosen to match some rows of the data above and to leave out others. "neu", for
    // example, stands only in the later description of position 54410.
    TVerordnungenFilterWerte typed;
    typed.FilterAbzurLeistung = QStringLiteral("neu");
    typed.FilterArzt = QStringLiteral("Som");
    typed.FilterBereitstellung = QStringLiteral("AOK");
    typed.FilterEtikette = QStringLiteral("VIP");
    typed.FilterFehlendeAngaben = QStringLiteral("BSNR");
    typed.FilterFertige = thisYear;
    typed.FilterGenehmigung = QStringLiteral("2");
    typed.FilterRezeptKennung = QStringLiteral("FR");
    typed.FilterKasse = QStringLiteral("aok");
    typed.FilterAbwesend = QStringLiteral("3");
    typed.FilterLaufzeit = QStringLiteral("Wo");
    typed.FilterNeueTN = QStringLiteral("1");
    typed.FilterVRE = QStringLiteral("4");
    typed.FilterVertrag = QStringLiteral("Gold");
    // Everything but the year is left as constructed, so these runs go without a text or with the
    // defaults of the statements.
    TVerordnungenFilterWerte defaults;
    defaults.FilterFertige = thisYear;
    // Totals per filter over all combinations, once overall and once split by typed and default
    // values. They are used after the loops to show that the comparisons were not made on empty
    // lists.
    int listed[vfCount] = {};
    int listedTyped[vfCount] = {}, listedEmpty[vfCount] = {};
    for (int filter = 0; filter < vfCount; ++filter)
        for (const bool getippt : {true, false})
            for (int art = 0; art < 3; ++art)
                for (int boxes = 0; boxes < 4; ++boxes)
                    for (const char* suche : {"", "bau"}) {
                        // For one filter there are 2 * 3 * 4 * 2 = 48 combinations, each with two
                        // statements. A filter or a kind added later multiplies the running time
                        // accordingly.
                        TVerordnungenAbfrage a;
                        a.Filter = filter;
                        a.Art = art;
                        // The counter holds both check boxes as bits: 1 is the inactive customers,
                        // 2 the archived prescriptions, so 3 has both checked and 0 neither.
                        a.InaktiveKunden = boxes & 1;
                        a.ArchivierteVO = boxes & 2;
                        a.Suchtext = QString::fromLatin1(suche);
                        a.StandortID = 1;
                        a.Heute = FromQDate(today);
                        // Read through the location's index or the whole table, half the cases each.
                        a.WeitereStandorte = (art + boxes) % 2 == 1;
                        // Two copies made before either statement is built: each call may correct
                        // the values it is given, and the second must begin with the same input as
                        // the first.
                        TVerordnungenFilterWerte w1 = getippt ? typed : defaults;
                        TVerordnungenFilterWerte w2 = w1;
                        // The statement that counts everything gives the expected rows;
                        // VerordnungenListeSQL, the one the overview runs, is held against it.
                        const QStringList expected = rows(VerordnungenSQL(a, w1), filter == vfEtiketten);
                        EXPECT_EQ(rows(VerordnungenListeSQL(a, w2), filter == vfEtiketten), expected)
                            << VerordnungenFilterDef(filter).Text.toStdString() << " kind " << art
                            << " boxes " << boxes << " search '" << suche << "'"
                            << (getippt ? " typed" : " defaults");
                        listed[filter] += int(expected.size());
                        (getippt ? listedTyped : listedEmpty)[filter] += int(expected.size());
                    }
    // The fixture lists rows under every filter, so that each comparison shows something.
    for (int filter = 0; filter < vfCount; ++filter)
        EXPECT_GT(listed[filter], 0) << VerordnungenFilterDef(filter).Text.toStdString();
    // A typed text leaves some rows out, so that a comparison shows a lost text condition.
    for (int filter : {vfAbzurLeistung, vfArzt, vfBereitgestellt, vfEtiketten, vfFehlendeAngaben,
                       vfInterneKennung, vfKostentraeger, vfLaufzeit, vfVertragsbindung})
        EXPECT_LT(listedTyped[filter], listedEmpty[filter])
            << VerordnungenFilterDef(filter).Text.toStdString();
}
