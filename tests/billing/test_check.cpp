/*
 * Tests the check that runs on a prescription before it is billed, and the dialog that lists its
 * findings. The key and name rules are tried without a database. The fixture tests write a
 * prescription, spoil single fields with SQL, run the checker and compare its findings as plain
 * strings, so order and details count as much as the codes. The dialog tests fill a TForm_Errors
 * by hand and drive it with real mouse clicks while it is modal. Handlers and scripted answers
 * have to be set up before the call that opens a dialog, because that call returns only once the
 * dialog is closed.
 */
#include "billing/test_arstufen_fixture.h"
#include "billing/vorabpruefung.h"
#include "components/tilegrid/ostradevgridcollection.h"
#include "platform/exceptions.h"
#include "support/whenmodal.h"

#include <QPushButton>
#include <QTest>

namespace {

const QString RR = QStringLiteral("RR00000001");

// The findings of a list as "code:details", by category in the order of their first finding.
QStringList findings(const TForm_Errors& list)
{
    QStringList out;
    // Findings with the same code stay separate entries, so a rule that reports twice shows up
    // twice here.
    for (const auto& category : list.ErrorCategoryList())
        for (const auto& e : category->ErrorList)
            out << QString::number(e->ErrorCode) +
                       (e->ErrorStrDetails.isEmpty() ? QString() : ":" + e->ErrorStrDetails);
    return out;
}

// Builds an expected entry in the format findings() produces: code 7 with details "2" gives "7:2",
// and without details just "7". The two have to change together, or the comparisons fail although
// the check is right.
QString f(int code, const QString& details = QString())
{
    return QString::number(code) + (details.isEmpty() ? QString() : ":" + details);
}

} // namespace

// A key is RR or FR followed by eight digits that are not all zero, and the number beside it runs
// from 1 to 9999. Both ends of that range are tried from inside (1, 9999) and from outside (0,
// 10000).
TEST(CheckArKeys, OnlyWellFormedKeysMakeAChecker)
{
    EXPECT_NO_THROW(TCheckArAbrechnung(nullptr, QStringLiteral("RR00000001"), 1));
    EXPECT_NO_THROW(TCheckArAbrechnung(nullptr, QStringLiteral("FR00000001"), 9999));
    for (const auto& [id, st] : std::vector<std::pair<const char*, int>>{{"RR00000000", 1},
                                                                         {"XR00000001", 1},
                                                                         {"RX00000001", 1},
                                                                         {"RR0000001", 1},
                                                                         {"RR00000001", 0},
                                                                         {"RR00000001", 10000}}) {
        SCOPED_TRACE(id);
        // A plain EXPECT_THROW would not look at the text, so the exception is caught by hand.
        // ADD_FAILURE is reached only when the constructor lets the bad key through.
        try {
            TCheckArAbrechnung c(nullptr, QString::fromLatin1(id), st);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            // The number fills %1 and the key %2, so the last case ends in (10000"RR00000001").
            // The line break is LF before CR, and the comparison is exact.
            EXPECT_EQ(e.Message(), QStringLiteral("Interner Fehler CheckAr: Schlüssel ungültig\n\r(%1\"%2\")")
                                       .arg(st)
                                       .arg(QLatin1String(id)));
        }
    }
}

TEST(CheckArNames, PatientNamesAndInsuranceNumbers)
{
    // Umlauts, ß, blank, dot and hyphen pass; apostrophe and underscore do not. An empty name is
    // accepted here, whereas an empty insurance number below is refused. The literals hold
    // umlauts, hence fromUtf8.
    for (const auto& [name, ok] : std::vector<std::pair<const char*, bool>>{{"Dr. Hans", true},
                                                                            {"O'Neil", false},
                                                                            {"Müller-Lüdenscheidt", true},
                                                                            {"Straßer", true},
                                                                            {"", true},
                                                                            {"Ann_a", false}})
        EXPECT_EQ(IsValidPatientName(QString::fromUtf8(name)), ok) << name;
    // Nine digits pass with or without one leading letter in either case; a letter at the end does
    // not.
    for (const auto& [nr, ok] : std::vector<std::pair<const char*, bool>>{{"A123456789", true},
                                                                          {"a123456789", true},
                                                                          {"123456789", true},
                                                                          {"123456789A", false},
                                                                          {"", false}})
        EXPECT_EQ(IsValidVersichertenNr(QString::fromLatin1(nr)), ok) << nr;
}

// Adds to the billing fixture one helper that takes a stored prescription through the whole check.
// The prescription and its visits must be in the database before check() is called, because the
// status is read there.
class CheckArTest : public BillingTest
{
protected:
    // Runs the check of a prescription; the findings it left (empty when none).
    QStringList check(const QString& id, bool& result)
    {
        auto c = checker(id);
        TArInfo info;
        // The steps run in the order info, status, check. These expectations do not stop the
        // helper, so a failed step is reported and the findings are still collected.
        EXPECT_TRUE(c->GetArInfo(info));
        EXPECT_TRUE(c->LoadVOStatus());
        result = c->CheckVoStatus();
        // The list now belongs to this function and is freed on return. It is null when the check
        // found nothing, which becomes an empty list below.
        std::unique_ptr<TCheckArErrors> list = c->TakeErrorList();
        // The findings have to stay in the checker's own list; a shared list existing at this
        // point would mean they had leaked into it.
        EXPECT_EQ(SharedFormErrors(), nullptr);
        return list ? findings(dynamic_cast<TForm_Errors&>(*list)) : QStringList();
    }
};

// Each case changes one valid prescription; the findings come by category in the order the
// rules report them.
TEST_F(CheckArTest, RulesReportTheirFindingsInOrder)
{
    struct Case
    {
        const char* name;
        const char* id;
        // Statements run after the prescription is stored and before its visits are added.
        std::vector<const char*> sql;
        std::vector<std::pair<const char*, const char*>> visits; // moment, signed not needed
        QStringList expected;
    };
    // Worked example, "four doubled days": 3, 4, 5 and 10 March 2025 have two visits each. One
    // finding names at most three days here, so the fourth day opens a second one. Week 10 holds
    // six visits with three allowed and is reported; week 11 holds two and is not. In "visits
    // after the end", two of three visits fall after 31.01.2025, which gives the detail "2", and
    // three visits exceed Anzahl = 2. The FR case has two visits with Anzahl = 1 and expects no
    // finding about the total.
    const std::vector<Case> cases = {
        {"valid", "RR00000001", {}, {{"2025-01-07 10:00:00", ""}}, {}},
        {"no insurance card",
         "RR00000001",
         {"UPDATE tab_rezepte SET KVK_ID = NULL"},
         {{"2025-01-07 10:00:00", ""}},
         {f(checkArErrorKeineVersichertendaten)}},
        {"card data",
         "RR00000001",
         {"UPDATE tab_kundendaten_kvk SET Familienname = 'O''Neil', VersichertenNr = '123A', Geburtsdatum = "
          "'31021960', Statusergaenzung = 'Z', Gueltigkeit = '0125', PLZ = ' '",
          "UPDATE tab_krankenkassen_daten SET KassenNrAR = '12345678'"},
         {{"2025-01-07 10:00:00", ""}},
         {f(checkArErrorKostentraegerNichtGefunden,
            QStringLiteral(": Kasse 1234567 ohne Abrechnungs-IK (KassenNrAR)")),
          f(checkArErrorGeburtsdatum), f(checkArErrorAnschrift), f(checkArErrorPatientennameSonderzeichen),
          f(checkArErrorVersNummer), f(checkArErrorVersStatus), f(checkArErrorKarteAbgelaufen)}},
        {"doctor and prescription",
         "RR00000001",
         {"UPDATE tab_rezepte SET BSNR = '001111100', IK_lfd = 0, RehaPosNr = '', RehaKatNr = 0, GueltigAb = "
          "'1999-12-31', EinheitenUndLaufzeit = 7, EmpfAnzProWoche = 0",
          "UPDATE tab_aerzte SET VertragsArztNr = '12345678'"},
         {{"2025-01-07 10:00:00", ""}},
         {f(checkArErrorBSNR), f(checkArErrorVertragsarztNr),
          f(checkArErrorIKfehlt, QStringLiteral(": auf der Verordnung keine IK gewählt")),
          f(checkArErrorHMPosNr), f(checkArErrorHMKategorieFehlt), f(checkArErrorGenehmigung),
          f(checkArErrorDPWfehlt), f(checkArErrorEinheitenUndLaufzeitReha)}},
        {"missing issue date suppresses the date comparisons",
         "RR00000001",
         {"UPDATE tab_rezepte SET Ausstellungsdatum = NULL, GueltigAb = '2024-09-10'"},
         {{"2024-08-01 10:00:00", ""}},
         {f(checkArErrorAusstellung)}},
        {"four doubled days",
         "RR00000001",
         {"UPDATE tab_rezepte SET EmpfAnzProWoche = 3"},
         {{"2025-03-03 09:00:00", ""},
          {"2025-03-03 18:00:00", ""},
          {"2025-03-04 09:00:00", ""},
          {"2025-03-04 18:00:00", ""},
          {"2025-03-05 09:00:00", ""},
          {"2025-03-05 18:00:00", ""},
          {"2025-03-10 09:00:00", ""},
          {"2025-03-10 18:00:00", ""}},
         {f(checkArErrorBesucheProTag, QStringLiteral(" 03.03.2025,  04.03.2025,  05.03.2025")),
          f(checkArErrorBesucheProTag, QStringLiteral(" 10.03.2025")),
          f(checkArErrorBesucheProWoche, QStringLiteral(" 10-2025"))}},
        // The week of 30.12.2024 is week 1 of 2025: three visits with two a week allowed.
        {"ISO week across New Year",
         "RR00000001",
         {},
         {{"2024-12-30 10:00:00", ""}, {"2024-12-31 10:00:00", ""}, {"2025-01-02 10:00:00", ""}},
         {f(checkArErrorBesucheProWoche, QStringLiteral(" 1-2025"))}},
        {"visits after the end, before approval and issue",
         "RR00000001",
         {"UPDATE tab_rezepte SET GueltigBis = '2025-01-31', Anzahl = 2"},
         {{"2024-08-10 10:00:00", ""}, {"2025-02-03 10:00:00", ""}, {"2025-02-10 10:00:00", ""}},
         {f(checkArErrorBesucheNachLaengstenBis, QStringLiteral("2")), f(checkArErrorBesucheInsgesamt),
          f(checkArErrorBesucheVorGenehmigung), f(checkArErrorBesucheVorAusstellung)}},
        {"approval before issue, issue before birth",
         "RR00000001",
         {"UPDATE tab_rezepte SET GueltigAb = '2024-08-01'",
          "UPDATE tab_kundendaten_kvk SET Geburtsdatum = '01012025'"},
         {{"2024-12-20 10:00:00", ""}},
         {f(checkArErrorGenehmigungVorAusstell), f(checkArErrorAusstellungVorGeburtsdatum),
          f(checkArErrorBesucheVorGeburtsdatum)}},
        {"Funktionstraining",
         "FR00000001",
         {"UPDATE tab_rezepte SET EinheitenUndLaufzeit = 4, Anzahl = 1"},
         {{"2025-01-07 10:00:00", ""}, {"2025-01-14 10:00:00", ""}},
         {f(checkArErrorEinheitenUndLaufzeitFkt)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying these tables keeps one case's changes and visits out of the next. It also lets
        // the cases use UPDATE without a WHERE, as the one prescription and the one card added
        // below are the rows they hit.
        exec("DELETE FROM tab_rezepte");
        exec("DELETE FROM tab_besuchsverlauf");
        exec("DELETE FROM tab_kundendaten_kvk");
        // Insurers and doctors are kept between cases, so the two columns that cases overwrite are
        // set back to valid values instead.
        exec("UPDATE tab_krankenkassen_daten SET KassenNrAR = '104212505'");
        exec("UPDATE tab_aerzte SET VertragsArztNr = '111111100'");
        addKarte(QStringLiteral("KV00000001"), QStringLiteral("1234567"));
        const QString id = QString::fromLatin1(c.id);
        addRezept(id);
        // Must follow addKarte and addRezept: an UPDATE run earlier would find no row and the case
        // would silently test a valid prescription.
        for (const char* sql : c.sql)
            exec(sql);
        for (const auto& v : c.visits)
            addVisit(id, QString::fromLatin1(v.first));
        bool result = true;
        const QStringList got = check(id, result);
        // Compares the whole list, so an extra finding or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(got, c.expected);
        // Warnings alone fail the check too, so the caller shows them.
        EXPECT_EQ(result, c.expected.isEmpty());
    }
}

TEST_F(CheckArTest, AnUnreadableStatusStopsTheCheckWithTheDatabaseError)
{
    addRezept(RR);
    auto c = checker(RR);
    // Renaming the table makes the status query fail with a genuine database error. It happens
    // after the checker is built, so the failure falls into the reading of the status.
    exec("RENAME TABLE tab_aerzte TO tab_aerzte_weg");
    ScriptedDialogs dialogs;
    // One answer for each of the two reads below; both messages must name the table that cannot be
    // read.
    dialogs.Answer(mrOk, mtError, "tab_aerzte").Answer(mrOk, mtError, "tab_aerzte");
    EXPECT_FALSE(c->LoadVOStatus());
    // A check without its status reads it again and stops once more.
    EXPECT_FALSE(c->CheckVoStatus());
    // The table gets its name back before the remaining expectations, since later tests need it.
    exec("RENAME TABLE tab_aerzte_weg TO tab_aerzte");
    dialogs.VerifyAllUsed();
    EXPECT_EQ(SharedFormErrors(), nullptr);
}

// --- the list of findings ---

namespace {

// Clicks the tick box of a finding's row in the shown list.
void clickTick(TForm_Errors& form, int row)
{
    // Row counts from 0 over the findings as listed. The ASSERT leaves only this helper, not the
    // calling test.
    TGridControl* grid = form.GridCollection()->GetGrid(0);
    ASSERT_NE(grid, nullptr);
    const auto [l, r] = grid->ColumnEdges(1);
    // Aims at the middle of the cell. One row height is skipped ahead of row 0: with rows 20 high,
    // row 0 is clicked at 22 + 20 + 10 = 52 and row 1 at 72.
    const QPoint at((l + r) / 2, 22 + grid->RowHeight() * (row + 1) + grid->RowHeight() / 2);
    QTest::mouseClick(grid, Qt::LeftButton, {}, at);
}

} // namespace

TEST(FormErrors, StoresCountsAndFindsFindings)
{
    TForm_Errors list;
    // A finding without a category or without a code is dropped, so the list is still empty after
    // both calls.
    list.AddCategoryAndError(0, checkArErrorBSNR, QString());
    list.AddCategoryAndError(checkArErrorCatArztdaten, 0, QString());
    EXPECT_EQ(list.CountErrors(false), 0);
    // Nothing to show: true without a dialog.
    EXPECT_TRUE(list.CheckErrorCountAndShow());

    list.AddCategoryAndError(checkArErrorCatBesuche, checkArErrorBesucheProTag,
                             QStringLiteral(" 03.03.2025"));
    list.AddCategoryAndError(checkArErrorCatBesuche, checkArErrorBesucheNachLaengstenBis,
                             QStringLiteral("2"));
    // An ignored finding still counts in CountErrors and is still found by HasError; only
    // CountActiveErrors leaves it out, hence 2 against 1.
    list.ErrorCategoryList()[0]->ErrorList[0]->DoIgnore = true;
    EXPECT_EQ(list.CountErrors(false), 2);
    EXPECT_EQ(list.CountActiveErrors(), 1);
    EXPECT_TRUE(list.HasError(checkArErrorBesucheProTag));
    // The details go into the caption as they are. Their leading blank is why two blanks stand
    // before the date.
    EXPECT_EQ(list.ErrorCategoryList()[0]->ErrorList[0]->GetCaption(),
              QStringLiteral("Mehrere TN am  03.03.2025"));
    EXPECT_EQ(list.ErrorCategoryList()[0]->ErrorList[1]->GetCaption(),
              QStringLiteral("2 Besuche nach \"längstens bis\""));
}

TEST(FormErrors, InformationOnlyIsTickedAndConfirmable)
{
    TForm_Errors list;
    list.AddCategoryAndError(checkArErrorCatVersichertendaten, checkArErrorKarteAbgelaufen, QString());
    bool okEnabled = false;
    WhenModal<TForm_Errors>([&](TForm_Errors& shown) {
        // The button state is read before the click, because the click closes the dialog. No box
        // is ticked here: a list of pure information can be confirmed at once.
        okEnabled = shown.ButtonOk()->isEnabled();
        QTest::mouseClick(shown.ButtonOk(), Qt::LeftButton);
    });
    EXPECT_TRUE(list.CheckErrorCountAndShow());
    EXPECT_TRUE(okEnabled);
}

TEST(FormErrors, WarningsMustAllBeTickedAndErrorsNever)
{
    TForm_Errors list;
    list.SetGridCaption(QStringLiteral("Fehlerhafte Angaben in der Verordnung vom 20.08.2024"));
    // Rows follow the order of adding: row 0 is a warning, row 1 an error, row 2 a warning.
    list.AddCategoryAndError(checkArErrorCatArztdaten, checkArErrorBSNR, QString());
    list.AddCategoryAndError(checkArErrorCatArztdaten, checkArErrorVertragsarztNr, QString());
    list.AddCategoryAndError(checkArErrorCatVerordnung, checkArErrorDPWfehlt, QString());
    QStringList states;
    ScriptedDialogs dialogs;
    // Answers the message that appears when the error's box is clicked.
    dialogs.Answer(mrAbort, mtWarning, "nicht ignorieren");
    WhenModal<TForm_Errors>([&](TForm_Errors& shown) {
        EXPECT_EQ(shown.GridCollection()->GetGrid(0)->Caption(),
                  QStringLiteral("Fehlerhafte Angaben in der Verordnung vom 20.08.2024"));
        const auto ok = [&] { states << (shown.ButtonOk()->isEnabled() ? "on" : "off"); };
        ok();
        clickTick(shown, 0); // warning
        ok();
        clickTick(shown, 2); // the other warning
        ok();
        // Both warnings are ticked by now and OK is still off, since the error cannot be ticked
        // away. The refused click leaves its cell locked, and cancelling makes the call return
        // false.
        clickTick(shown, 1); // the error: refused with a message
        ok();
        EXPECT_EQ(shown.GridCollection()->GetGrid(0)->GetCell(1, 1)->CheckedState(), csLocked);
        QTest::mouseClick(shown.ButtonAbbrechen(), Qt::LeftButton);
    });
    EXPECT_FALSE(list.CheckErrorCountAndShow());
    EXPECT_EQ(states, (QStringList{"off", "off", "off", "off"}));
    dialogs.VerifyAllUsed();

    // Two warnings: OK once both are ticked, off again when one is unticked.
    TForm_Errors warnings;
    warnings.AddCategoryAndError(checkArErrorCatArztdaten, checkArErrorBSNR, QString());
    warnings.AddCategoryAndError(checkArErrorCatVerordnung, checkArErrorDPWfehlt, QString());
    // The list is shared with the first half and would otherwise still hold its four entries.
    states.clear();
    WhenModal<TForm_Errors>([&](TForm_Errors& shown) {
        const auto ok = [&] { states << (shown.ButtonOk()->isEnabled() ? "on" : "off"); };
        clickTick(shown, 0);
        ok();
        clickTick(shown, 1);
        ok();
        // A second click on the same row takes the tick away again, which has to switch OK off.
        clickTick(shown, 1);
        ok();
        clickTick(shown, 1);
        ok();
        QTest::mouseClick(shown.ButtonOk(), Qt::LeftButton);
    });
    EXPECT_TRUE(warnings.CheckErrorCountAndShow());
    EXPECT_EQ(states, (QStringList{"off", "on", "off", "on"}));
    // Confirming a warning does not remove it; the caller can still ask for it after the dialog
    // has closed.
    EXPECT_TRUE(warnings.HasError(checkArErrorBSNR));
}
