/*
 * Follows a report from the stored template to the finished pages: listing templates for a frame,
 * previewing, printing, designing and saving them, and the script functions they call.
 * FrameReportsTest supplies a database, a workstation and a list frame with five customers, and
 * replaces the preview and designer windows with handlers that record what they are given. The
 * usual path is CanPrint, which registers the frame's data sets, then AddReport or the dialog,
 * then LoadReport, whose pages end up in previews. Dialogs are answered in advance or driven by
 * timers, because a modal dialog blocks the test until it closes.
 */
#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/reports/form_save_reports_dlg.h"
#include "core/reports/ostradevreport.h"
#include "core/reports/reportfunctions.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/report/report.h"
#include "platform/report/signaturerenderer.h"
#include "support/dbfixture.h"
#include "support/heldrows.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"
#include "testframes.h"
#include "workstation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

// The customer record's class name: the only frame whose reports know MakeBelegnummerOnPrint.
class TFRAME_Kundenstammdaten_OstraDevCtrl : public TFRAME_DEFAULT
{
public:
    using TFRAME_DEFAULT::TFRAME_DEFAULT;
};

namespace {

TEST(ReportScriptRules, SelectDataRefusesWhatIsNoPlainSelect)
{
    // Leading white space and letter case don't matter, but the text is searched without regard to
    // word limits or quotes: Intonation and the literal 'into' both contain into and are refused.
    // SELEC covers input shorter than the keyword.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT * FROM tab_kunden", true},
        {"  \t\r\nselect Name from tab_kunden", true},
        {"SHOW TABLES", false},
        {"UPDATE tab_kunden SET Name = ''", false},
        {"SELECT * FROM systab_benutzer", false},
        {"SELECT Intonation FROM tab_x", false},
        {"SELECT 'into' AS t", false},
        {"SELECT * FROM information_schema.tables", false},
        {"SELEC", false},
        {"", false},
    };
    for (const auto& [sql, allowed] : cases)
        EXPECT_EQ(IsAllowedSelectData(QString::fromUtf8(sql)), allowed) << sql;
}

TEST(ReportScriptRules, GetReportDataRunsReadStatementsOnly)
{
    // Looser than the rule for SelectData: systab_ tables may be read, and INTO counts only as a
    // word, so Intonation passes. A closing semicolon is accepted, a second statement after it is
    // not, and SELECTED is not taken for SELECT.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT * FROM systab_reports", true},
        {" select Intonation from tab_x;", true},
        {"SELECT * FROM tab_kunden INTO OUTFILE '/tmp/x'", false},
        {"SELECT 1; DELETE FROM tab_kunden", false},
        {"DELETE FROM tab_kunden", false},
        {"SELECTED", false},
        {"CALL p()", false},
    };
    for (const auto& [sql, allowed] : cases)
        EXPECT_EQ(IsReadStatement(QString::fromUtf8(sql)), allowed) << sql;
}

// A list frame with one report data set "Kunden" over a list of five customers.
class TListFrame : public TTestFrame
{
public:
    using TTestFrame::TTestFrame;
    TMemTable Kunden;
    // Set to false, it makes CanRunReport refuse the run before the base class is asked.
    bool AllowRun = true;
    // Collects the names of the hooks in the order they are called.
    QStringList Hooks;
    bool CanRunReport(TReport& r) override
    {
        Hooks << QStringLiteral("CanRunReport");
        return AllowRun && TFRAME_DEFAULT::CanRunReport(r);
    }
    void SetReportVariables(TReport& r) override
    {
        Hooks << QStringLiteral("SetReportVariables");
        r.SetVariable(QStringLiteral("Titel"), QStringLiteral("Kunden am Standort"));
    }
    void AddReportFunctions(TReport& r) override
    {
        Hooks << QStringLiteral("AddReportFunctions");
        TFRAME_DEFAULT::AddReportFunctions(r);
    }
    void GetAfterPrint() override { Hooks << QStringLiteral("GetAfterPrint"); }
    // Also registers the data set under the name the templates use. Tests that run a report
    // without the dialog therefore call CanPrint first. If the base class refuses, nothing is
    // registered.
    bool CanPrint() override
    {
        if (!TFRAME_DEFAULT::CanPrint())
            return false;
        AddReportDataSet(QStringLiteral("Kunden"), &Kunden);
        return true;
    }
};

class FrameReportsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The tests count on location 1 being active; GETSTANDORT_ID returns 1 below.
        ws = std::make_unique<Workstation>(1, 1);
        frame.Kunden.FieldDefs().Add(QStringLiteral("Name"), ftString, 50);
        frame.Kunden.CreateDataSet();
        for (const char* n : {"Adam", "Berta", "Cäsar", "Dora", "Emil"})
            frame.Kunden.AppendRecord({QString::fromUtf8(n)});
        frame.Kunden.First();
        // The handler keeps a copy of the prepared pages, so a later run can't change what an
        // earlier one recorded. OnPreview lets a test act in the middle of a run.
        TReport::SetPreviewHandler([this](TReport& r) {
            previews.push_back(r.Prepared());
            if (OnPreview)
                OnPreview();
        });
        // Only the pointer is kept, so an entry in designed is usable no longer than its report
        // lives.
        OstraDevReport::SetDesignerHandler([this](OstraDevReport& r) { designed.push_back(&r); });
    }
    void TearDown() override
    {
        // Both handlers are static and capture this fixture, so they must be removed before it is
        // destroyed.
        TReport::SetPreviewHandler(nullptr);
        OstraDevReport::SetDesignerHandler(nullptr);
        DbTest::TearDown();
    }

    static void exec(const QString& sql) { DbTest::Conn().ExecSQL(sql); }
    // The id, name and class go into the SQL text without escaping, so callers pass values without
    // quotes. The XML is full of quotes and is written through a data set instead. An empty xml
    // leaves out the data row, which gives a template that is listed but has no content.
    static void addTemplate(const char* id, const char* name, const char* frameClass, int location,
                            const QString& xml)
    {
        exec(
            QStringLiteral("INSERT INTO systab_reports (Report_ID, Reportname, Beschreibung, FrameClassname, "
                           "Standort_ID) VALUES ('%1', '%2', 'Beschreibung %2', '%3', %4)")
                .arg(QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(frameClass))
                .arg(location));
        if (!xml.isEmpty()) {
            TADOQuery q(&DbTest::Conn());
            // The condition matches nothing: the query only supplies the columns for the row to be
            // appended.
            q.SQL.Add(QStringLiteral("SELECT * FROM systab_reports_data WHERE 1 = 0"));
            q.Open();
            q.Append();
            q.FieldByName(QStringLiteral("Report_ID")).SetAsString(QString::fromLatin1(id));
            q.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(location);
            q.FieldByName(QStringLiteral("Report_Data")).SetAsString(xml);
            q.Post();
        }
    }
    // Returns the object itself so that the caller can go on to bind it to a field.
    static TReportObject& addMemo(TReportBand& band, const QString& name, double width, const QString& text)
    {
        TReportObject& m = band.AddObject(TReportObjectType::Memo, name);
        m.Width = width;
        m.Height = 18;
        m.Text = text;
        return m;
    }
    // One band over Kunden prints a numbered line per record, so the fifth customer becomes "5.
    // Emil". The data set name must match the one registered in CanPrint.
    static QString listTemplate()
    {
        TReportTemplate t;
        TReportBand& band = t.AddPage(QStringLiteral("Page1"))
                                .AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
        band.DataSet = QStringLiteral("Kunden");
        band.Height = 20;
        addMemo(band, QStringLiteral("Memo_Name"), 200, QStringLiteral("[Line#]. [Kunden.\"Name\"]"));
        return t.ToXml();
    }
    // Row 0 is the entry for creating a new report, so the template at index n of frame.Reports
    // stands in row n + 1.
    QStringList listed(TForm_Print_Reports_Dlg& dlg)
    {
        QStringList rows;
        for (int i = 0; i < dlg.ListView_Reports->topLevelItemCount(); ++i)
            rows << dlg.ListView_Reports->topLevelItem(i)->text(0);
        return rows;
    }

    std::unique_ptr<Workstation> ws;
    TListFrame frame;
    std::vector<TPreparedReport> previews;
    std::vector<OstraDevReport*> designed;
    std::function<void()> OnPreview;
};

TEST_F(FrameReportsTest, TheDialogListsTheFramesTemplatesOfAllAndTheActiveLocationOnce)
{
    // Location 0 means all locations and 1 is the active one, so these two are listed. The third
    // belongs to location 2 and the fourth to another frame class. Liste B is stored first but
    // listed second, because the rows are sorted by name.
    addTemplate("RP00000001", "Liste B", "TListFrame", 0, listTemplate());
    addTemplate("RP00000002", "Liste A", "TListFrame", 1, listTemplate());
    addTemplate("RP00000003", "Liste C", "TListFrame", 2, listTemplate());
    addTemplate("RP00000004", "Fremd", "TOtherTestFrame", 1, listTemplate());
    // The second opening proves that the frame's reports are not added again: their number stays
    // at 2.
    for (int opening = 0; opening < 2; ++opening) {
        TForm_Print_Reports_Dlg dlg(&frame);
        dlg.LoadAndCreateOstraDevReportsOnFrame(&frame);
        dlg.GetReportsOnListView(frame.Reports);
        EXPECT_EQ(listed(dlg), (QStringList{QStringLiteral("Neuen Report erstellen"),
                                            QStringLiteral("Liste A"), QStringLiteral("Liste B")}));
        EXPECT_EQ(frame.Reports.size(), 2);
        // The entry for a new report has nothing to preview yet, so the button is off until a
        // template is selected.
        dlg.ListView_Reports->setCurrentItem(dlg.ListView_Reports->topLevelItem(0));
        EXPECT_FALSE(dlg.BitBtn_Preview->isEnabled());
        dlg.ListView_Reports->setCurrentItem(dlg.ListView_Reports->topLevelItem(1));
        EXPECT_TRUE(dlg.BitBtn_Preview->isEnabled());
        EXPECT_TRUE(dlg.BitBtn_Print->isEnabled());
    }
    // The object name joins the template's id and its location, here RP00000002 and 1.
    EXPECT_EQ(frame.Reports[0]->objectName(), QStringLiteral("Report_RP00000002_1"));
}

TEST_F(FrameReportsTest, PreviewFromTheDialogPutsTheGridsBackWhereTheyStood)
{
    addTemplate("RP00000001", "Kundenliste", "TListFrame", 1, listTemplate());
    // The user stands on row 4. The run reads all five rows and OnPreview then jumps to row 1, so
    // returning to 4 takes a position saved beforehand.
    frame.Kunden.SetRecNo(4);
    // Something in the run moves the list (as a report function might).
    OnPreview = [this] { frame.Kunden.First(); };
    // Picks the template and clicks "Vorschau" once the dialog is shown modally.
    QTimer picker;
    // LoadReportsDlg doesn't return while its dialog is open, so the timer must be running before
    // the call. It does nothing until the dialog is the active modal widget, and stops itself to
    // click just once.
    picker.setInterval(10);
    QObject::connect(&picker, &QTimer::timeout, [&picker] {
        auto* dlg = qobject_cast<TForm_Print_Reports_Dlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        picker.stop();
        dlg->ListView_Reports->setCurrentItem(dlg->ListView_Reports->topLevelItem(1));
        dlg->BitBtn_Preview->click();
    });
    picker.start();
    ASSERT_TRUE(frame.CanPrint());
    frame.LoadReportsDlg();
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(previews[0].PageCount(), 1);
    // Index 4 is the fifth line: the report covered all rows although the list stood on row 4.
    EXPECT_EQ(previews[0].Pages[0].Items[4].Text, QStringLiteral("5. Emil"));
    EXPECT_EQ(frame.Kunden.RecNo(), 4);
    EXPECT_FALSE(frame.Kunden.ControlsDisabled());
    // The saved positions are dropped after use, so none is left over for the next run.
    EXPECT_TRUE(frame.ReportsDataSetsBMList.empty());
}

// A list screen whose grid shows places; like most administration lists it hands no report data
// set of its own to its templates.
class TPlaceListFrame : public TTestFrame
{
public:
    TPlaceListFrame()
    {
        Orte.FieldDefs().Add(QStringLiteral("PLZ"), ftString, 11);
        Orte.FieldDefs().Add(QStringLiteral("Ort"), ftString, 50);
        Orte.CreateDataSet();
        Orte.AppendRecord({QStringLiteral("01067"), QStringLiteral("Dresden")});
        Orte.AppendRecord({QStringLiteral("99084"), QStringLiteral("Erfurt")});
        Orte.First();
        // The rows reach the grid through the data source, and the fallback template takes its
        // columns from what the grid shows.
        Source.SetDataSet(&Orte);
        Grid = new TOstraDevDbGrid(this);
        Grid->setObjectName(QStringLiteral("OstraDevDbGrid_Masterdata"));
        Grid->SetDataSource(&Source);
        Grid->Columns().Add(QStringLiteral("PLZ"), QString(), 35);
        Grid->Columns().Add(QStringLiteral("Ort"), QString(), 150);
        SetFrameTitle(QStringLiteral("Orte"));
    }
    // The grid refers to Source, a member. Left to Qt's parent ownership it would be deleted in
    // the base destructor, after the members are gone.
    ~TPlaceListFrame() override { delete Grid; }

    TMemTable Orte;
    TDataSource Source;
    TOstraDevDbGrid* Grid = nullptr;
};

// On a fresh database the dialog of a list screen offers the rows it shows, chosen, so "Vorschau"
// prints them at once; once the centre stores a template of its own for the screen, that one is
// listed instead.
TEST_F(FrameReportsTest, AListScreenWithoutTemplatesOffersItsRowsReadyToPreview)
{
    TPlaceListFrame places;
    QStringList rows;
    bool previewReady = false;
    // The reaction to the dialog is arranged first, because LoadReportsDlg blocks. If the preview
    // isn't ready the dialog is aborted, so a failing test ends instead of hanging.
    const auto openDialog = [&](bool preview) {
        WhenModal<TForm_Print_Reports_Dlg>([&, preview](TForm_Print_Reports_Dlg& dlg) {
            rows = listed(dlg);
            previewReady = dlg.BitBtn_Preview->isEnabled() && dlg.BitBtn_Print->isEnabled();
            if (preview && previewReady)
                QTest::mouseClick(dlg.BitBtn_Preview, Qt::LeftButton);
            else
                QTest::mouseClick(dlg.BitBtn_Abort, Qt::LeftButton);
        });
        ASSERT_TRUE(places.CanPrint());
        places.LoadReportsDlg();
    };

    // Opening twice shows that the generated template is not listed a second time.
    for (int opening = 0; opening < 2; ++opening) {
        openDialog(true);
        EXPECT_EQ(rows,
                  (QStringList{QStringLiteral("Neuen Report erstellen"), QStringLiteral("Liste (Vorlage)")}));
        EXPECT_TRUE(previewReady);
    }
    ASSERT_EQ(previews.size(), 2u);
    QStringList texts;
    // Items of other types, which carry no text to compare, are skipped.
    for (const TPageItem& item : previews[1].Pages[0].Items)
        if (item.Type == TPageItemType::Text)
            texts << item.Text;
    // In order: the frame title, the two column headings, the two rows field by field, and the
    // page footer.
    EXPECT_EQ(texts,
              (QStringList{"Orte", "PLZ", "Ort", "01067", "Dresden", "99084", "Erfurt", "Seite 1 von 1"}));
    EXPECT_EQ(places.Orte.RecNo(), 1);

    addTemplate("RP00000001", "Eigene Liste", "TPlaceListFrame", 0, listTemplate());
    openDialog(false);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Neuen Report erstellen"), QStringLiteral("Eigene Liste")}));
    // The generated template is gone from the frame's reports as well, not only from the list.
    EXPECT_EQ(places.Reports.size(), 1);
}

TEST_F(FrameReportsTest, SavingDecidesNewOverwriteAndLocation)
{
    ASSERT_TRUE(frame.CanPrint());
    OstraDevReport blank;
    blank.ReportFrame = &frame;
    blank.BlankReport = true;
    blank.Report().LoadFromXml(listTemplate());
    const QString name = QStringLiteral("O'Brien \\ Liste");

    ScriptedDialogs dialogs;
    {
        TForm_Save_Reports_Dlg dlg;
        // The report has to be set before FormShow, which sets up the dialog from it.
        dlg.FSaveReport = &blank;
        dlg.FormShow();
        // The answer is queued before the call that opens the message. The name is checked first
        // and the description second, and a missing one stops the save.
        dialogs.Answer(mrOk, "Sie müssen einen Reportnamen angeben!");
        EXPECT_FALSE(dlg.SaveReportToDatabase());
        dlg.Edit_Reportname->setText(name);
        dialogs.Answer(mrOk, "Sie müssen eine Beschreibung angeben!");
        EXPECT_FALSE(dlg.SaveReportToDatabase());
        dlg.Edit_Beschreibung->setText(QStringLiteral("für \"alle\""));
        dlg.CheckBox_AnAllenStandorten->setChecked(true);
        EXPECT_TRUE(dlg.SaveReportToDatabase());
    }
    // The class name stored with the template comes from ReportFrame; without it the listing could
    // not find the template for this frame.
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_reports WHERE Standort_ID = 0 AND "
                                              "FrameClassname = 'TListFrame'"))
                  .toInt(),
              1);
    // Saving writes the new id and location back into the report, and the later saves rely on
    // them.
    const QString id = blank.Report_ID;
    EXPECT_TRUE(id.startsWith(QStringLiteral("RP")));
    EXPECT_EQ(blank.Standort_ID, QStringLiteral("0"));
    // An empty lock table shows that the save gave back the lock it took.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);

    // The name with an apostrophe and a backslash is found again by the listing.
    TForm_Print_Reports_Dlg list(&frame);
    list.LoadAndCreateOstraDevReportsOnFrame(&frame);
    ASSERT_EQ(frame.Reports.size(), 1);
    EXPECT_EQ(frame.Reports[0]->ReportName, name);
    EXPECT_EQ(frame.Reports[0]->Beschreibung, QStringLiteral("für \"alle\""));

    // Saving again asks; No changes nothing, Yes overwrites the same row.
    blank.Report().Template().Pages[0]->Bands[0]->Height = 40;
    for (TModalResult answer : {mrNo, mrYes}) {
        TForm_Save_Reports_Dlg dlg;
        dlg.FSaveReport = &blank;
        dlg.FormShow();
        // FormShow derived the tick from the stored location 0.
        EXPECT_TRUE(dlg.CheckBox_AnAllenStandorten->isChecked());
        dialogs.Answer(answer, "Soll der bestehende Report überschrieben werden?");
        dlg.BitBtn_Save_ReportClick();
        // No leaves the result at 0, so the dialog has not been accepted; Yes ends it with mrOk.
        EXPECT_EQ(dlg.result(), answer == mrYes ? int(mrOk) : 0);
        const QString stored = Conn()
                                   .SelectValue(QStringLiteral("SELECT Report_Data FROM systab_reports_data "
                                                               "WHERE Report_ID = '%1'")
                                                    .arg(id))
                                   .toString();
        // The height of 40 exists only in memory until the save, so finding it in the stored XML
        // tells whether the row was written.
        EXPECT_EQ(stored.contains(QStringLiteral("Height=\"40\"")), answer == mrYes);
        // Still a single row: the overwrite updates it rather than adding another.
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_reports")).toInt(), 1);
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
    }

    // Unticked, the same name is a new template of the active location.
    TForm_Save_Reports_Dlg dlg;
    dlg.FSaveReport = &blank;
    dlg.FormShow();
    dlg.CheckBox_AnAllenStandorten->setChecked(false);
    EXPECT_TRUE(dlg.SaveReportToDatabase());
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_reports WHERE Standort_ID = 1"))
                  .toInt(),
              1);
    // The report now carries the id of the new row, not the one for all locations.
    EXPECT_NE(blank.Report_ID, id);
}

// Another workstation holds the template's row: overwriting it is refused in German within a
// quarter of a minute, the dialog stays open and neither the row nor its text changes.
TEST_F(FrameReportsTest, ATemplateHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    OstraDevReport blank;
    blank.ReportFrame = &frame;
    blank.BlankReport = true;
    blank.Report().LoadFromXml(listTemplate());
    {
        TForm_Save_Reports_Dlg dlg;
        dlg.FSaveReport = &blank;
        dlg.FormShow();
        dlg.Edit_Reportname->setText(QStringLiteral("Liste"));
        dlg.Edit_Beschreibung->setText(QStringLiteral("alt"));
        ASSERT_TRUE(dlg.SaveReportToDatabase());
    }
    // Puts both tables into one value: the description, then 1 or 0 for whether the XML contains
    // the height of 40. "alt|0" therefore means that neither has changed.
    const auto stored = [] {
        return Conn()
            .SelectValue(
                QStringLiteral("SELECT CONCAT(r.Beschreibung, '|', d.Report_Data LIKE '%Height=\"40\"%') "
                               "FROM systab_reports r JOIN systab_reports_data d USING (Report_ID)"))
            .toString();
    };
    ASSERT_EQ(stored(), QStringLiteral("alt|0"));
    // Description and height are both changed before the row is held, so a save that got only
    // halfway would show in one of the two parts.
    blank.Report().Template().Pages[0]->Bands[0]->Height = 40;
    TForm_Save_Reports_Dlg dlg;
    dlg.FSaveReport = &blank;
    dlg.FormShow();
    dlg.Edit_Beschreibung->setText(QStringLiteral("neu"));
    {
        // Declared before refusal and therefore released after it: the row stays held for the
        // whole save and its check.
        THeldRows held(
            QStringLiteral("SELECT 1 FROM systab_reports_data WHERE Report_ID = '%1'").arg(blank.Report_ID));
        TRefusalExpected refusal(ReportGesperrtText());
        // The question comes before the row is touched, so it must be answered with Yes for the
        // save to run into the held row.
        refusal.Answer(mrYes, "Soll der bestehende Report überschrieben werden?");
        dlg.BitBtn_Save_ReportClick();
        refusal.Verify();
    }
    EXPECT_NE(dlg.result(), int(mrOk)) << "the dialog stays open";
    EXPECT_EQ(stored(), QStringLiteral("alt|0"));
    // The refused save must release its own lock too, or the template would stay blocked for later
    // attempts.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
}

TEST_F(FrameReportsTest, ASavedTemplateRunsToTheSamePageModel)
{
    ASSERT_TRUE(frame.CanPrint());
    OstraDevReport blank;
    blank.ReportFrame = &frame;
    blank.Report().LoadFromXml(listTemplate());
    // This report was not created through the frame's AddReport, so the data sets have to be
    // handed to it here.
    for (TReportDataSet* ds : frame.ReportsDataSets)
        blank.Report().AddDataSet(ds);
    blank.Report().PrepareReport();
    // The pages are kept as XML so that the whole page model can be compared, not just its texts.
    const QString before = blank.Report().Prepared().ToXml();
    {
        TForm_Save_Reports_Dlg dlg;
        dlg.FSaveReport = &blank;
        dlg.Edit_Reportname->setText(QStringLiteral("Kunden"));
        dlg.Edit_Beschreibung->setText(QStringLiteral("Alle Kunden"));
        ASSERT_TRUE(dlg.SaveReportToDatabase());
    }
    // A second report object knows only the id and location, so its template has to come from the
    // database.
    OstraDevReport* stored = frame.AddReport(QStringLiteral("Kunden"), QStringLiteral("Alle Kunden"),
                                             blank.Report_ID, blank.Standort_ID, OstraDevReportSource::rsDB);
    stored->LoadReport(rmPreview);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].ToXml(), before);
}

TEST_F(FrameReportsTest, SavingAListedTemplateForAllLocationsLeavesItsRowOnItsOwnTemplate)
{
    addTemplate("RP00000001", "Kundenliste", "TListFrame", 1, listTemplate());
    ASSERT_TRUE(frame.CanPrint());
    // Builds a new dialog and fills it again from the database, as a new opening would.
    auto listRows = [this] {
        auto dlg = std::make_unique<TForm_Print_Reports_Dlg>(&frame);
        dlg->LoadAndCreateOstraDevReportsOnFrame(&frame);
        dlg->GetReportsOnListView(frame.Reports);
        return dlg;
    };
    auto firstText = [this] { return previews.back().Pages[0].Items[0].Text; };

    // The listed template is opened in the designer, changed and saved for all locations.
    auto dlg = listRows();
    dlg->ListView_Reports->setCurrentItem(dlg->ListView_Reports->topLevelItem(1));
    dlg->BitBtn_ReportDesigner->click();
    ASSERT_EQ(designed.size(), 1u);
    OstraDevReport* designedHolder = designed[0];
    // Replaces the line number with a fixed word, so that the two templates can be told apart by
    // their first line: "Alle: Adam" against "1. Adam".
    designedHolder->Report().FindObject(QStringLiteral("Memo_Name"))->Text =
        QStringLiteral("Alle: [Kunden.\"Name\"]");
    {
        TForm_Save_Reports_Dlg save;
        save.FSaveReport = designedHolder;
        save.FormShow();
        EXPECT_FALSE(save.CheckBox_AnAllenStandorten->isChecked());
        save.CheckBox_AnAllenStandorten->setChecked(true);
        ASSERT_TRUE(save.SaveReportToDatabase());
    }
    // Changing the location creates a new template instead of moving the old one, and the designed
    // report switches to the new id.
    EXPECT_EQ(designedHolder->Standort_ID, QStringLiteral("0"));
    EXPECT_NE(designedHolder->Report_ID, QStringLiteral("RP00000001"));

    // Listed again, each row previews its own template.
    dlg = listRows();
    // One entry for a new report plus the two templates, which now share a name.
    ASSERT_EQ(dlg->ListView_Reports->topLevelItemCount(), 3);
    ASSERT_EQ(frame.Reports.size(), 2);
    QStringList shown;
    for (int row = 1; row <= 2; ++row) {
        dlg->ListView_Reports->setCurrentItem(dlg->ListView_Reports->topLevelItem(row));
        // Row 1 belongs to index 0, because the entry for a new report takes up row 0.
        const OstraDevReport* holder = frame.Reports[row - 1];
        dlg->BitBtn_Preview->click();
        shown << holder->Standort_ID + QStringLiteral(": ") + firstText();
    }
    // Both templates have the same name, so the test doesn't depend on which is listed first.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0: Alle: Adam"), QStringLiteral("1: 1. Adam")}));
}

TEST_F(FrameReportsTest, ADataSetTheTitleMakesFeedsTheListOnEveryRun)
{
    TReportTemplate t;
    TReportPage& page = t.AddPage(QStringLiteral("Page1"));
    TReportBand& title = page.AddBand(TReportBandType::ReportTitle, QStringLiteral("ReportTitle1"));
    title.Height = 20;
    // The band below names a data set that doesn't exist when the run starts. The title is printed
    // first, and its expression creates Kurse in time. IIF then prints "Kurse", or "keine Kurse"
    // if the query failed.
    addMemo(title, QStringLiteral("Memo_Laden"), 300,
            QStringLiteral("[IIF(GetReportData(<Report>, 'Kurse', 'SELECT Bezeichnung FROM tab_kurse "
                           "ORDER BY Bezeichnung'), 'Kurse', 'keine Kurse')]"));
    TReportBand& band = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData_Kurse"));
    band.DataSet = QStringLiteral("Kurse");
    band.Height = 20;
    TReportObject& m = addMemo(band, QStringLiteral("Memo_Kurs"), 200, QString());
    // Bound to a field directly instead of through an expression, so this kind of binding must
    // also find the data set that appears during the run.
    m.DataSet = QStringLiteral("Kurse");
    m.DataField = QStringLiteral("Bezeichnung");
    addTemplate("RP00000001", "Kurse", "TListFrame", 1, t.ToXml());
    // Wasser is stored first, yet Rücken is expected first because of the ORDER BY.
    exec(QStringLiteral(
        "INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb) VALUES "
        "('KL00000001', 1, 'Wasser', '2024-01-01'), ('KL00000002', 1, 'Rücken', '2024-01-01')"));

    ASSERT_TRUE(frame.CanPrint());
    OstraDevReport* rep = frame.AddReport(QStringLiteral("Kurse"), QString(), QStringLiteral("RP00000001"),
                                          QStringLiteral("1"), OstraDevReportSource::rsDB);
    rep->LoadReport(rmPreview);
    // Now Kurse is already there from the first run and must be filled afresh without changing the
    // pages.
    rep->LoadReport(rmPreview);
    // A new template that the frame does not list yet previews the same from the designer.
    OstraDevReport blank;
    blank.ReportFrame = &frame;
    blank.BlankReport = true;
    // Stands in for a user who builds the template in the designer and previews it from there. It
    // replaces the fixture's handler, so designed stays empty here.
    OstraDevReport::SetDesignerHandler([&t](OstraDevReport& r) {
        r.Report().Template() = t;
        r.Report().ShowReport();
    });
    blank.LoadReport(rmDesign);
    // Two previews come from LoadReport and the third from the designer handler.
    ASSERT_EQ(previews.size(), 3u);
    QStringList texts;
    for (const TPageItem& it : previews[0].Pages[0].Items)
        texts << it.Text;
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Kurse"), QStringLiteral("Rücken"), QStringLiteral("Wasser")}));
    EXPECT_EQ(previews[1].ToXml(), previews[0].ToXml());
    EXPECT_EQ(previews[2].ToXml(), previews[0].ToXml());
}

TEST_F(FrameReportsTest, AStoredTemplateWithoutDataIsAnErrorForPreviewButOpensEmptyInTheDesigner)
{
    // The empty XML creates the head row alone, without a data row.
    addTemplate("RP00000009", "Ohne Daten", "TListFrame", 1, QString());
    ASSERT_TRUE(frame.CanPrint());
    OstraDevReport* rep =
        frame.AddReport(QStringLiteral("Ohne Daten"), QString(), QStringLiteral("RP00000009"),
                        QStringLiteral("1"), OstraDevReportSource::rsDB);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Fehler beim Laden der Reportdaten!");
    // The message is shown and the call returns normally, with no preview.
    rep->LoadReport(rmPreview);
    EXPECT_TRUE(previews.empty());
    // No further answer is queued: the designer opens with an empty template so that the user can
    // fill it.
    rep->LoadReport(rmDesign);
    ASSERT_EQ(designed.size(), 1u);
    EXPECT_TRUE(rep->Report().Template().Pages.empty());

    OstraDevReport* noId =
        frame.AddReport(QStringLiteral("X"), QString(), QString(), QString(), OstraDevReportSource::rsDB);
    dialogs.Answer(mrOk, "Fehler beim Laden der Reportdaten!");
    // A missing id is treated more strictly than missing data: the same message appears, but
    // EAbort then ends the call.
    EXPECT_THROW(noId->LoadReport(rmPreview), EAbort);

    OstraDevReport* file = frame.AddReport(QStringLiteral("gibtsnicht"), QString(), QStringLiteral("F"),
                                           QStringLiteral("1"), OstraDevReportSource::rsFile);
    // For a file report the name of the file is the report name plus .qvr.
    dialogs.Answer(mrOk, "gibtsnicht.qvr ist nicht vorhanden!");
    file->LoadReport(rmPreview);
    EXPECT_TRUE(previews.empty());
}

TEST_F(FrameReportsTest, ScriptFunctionsOfTheFrame)
{
    ASSERT_TRUE(frame.CanPrint());
    TReport plain;
    frame.AddReportFunctions(plain);
    EXPECT_EQ(plain.Functions().size(), 6);
    EXPECT_FALSE(plain.HasFunction(QStringLiteral("MakeBelegnummerOnPrint")));
    TFRAME_Kundenstammdaten_OstraDevCtrl customer;
    TReport customerReport;
    // The additional function depends on the class name of the frame, which is why the small class
    // at the top must be called exactly that.
    customer.AddReportFunctions(customerReport);
    EXPECT_TRUE(customerReport.HasFunction(QStringLiteral("MakeBelegnummerOnPrint")));
    // The result begins with the first argument, 123456789, and carries the digits 00000042 of the
    // prescription id further back.
    EXPECT_EQ(customer.DoReportUserFunction(QStringLiteral("MAKEBELEGNUMMERONPRINT"),
                                            {QStringLiteral("123456789"), QStringLiteral("RR00000042"), 1}),
              QVariant(QStringLiteral("12345678981 6100000042001")));
    EXPECT_EQ(frame.DoReportUserFunction(QStringLiteral("SQLFSTRING"), {QStringLiteral("a\"b\\")}),
              QVariant(QStringLiteral("\"a\"\"b\\\\\"")));
    EXPECT_EQ(frame.DoReportUserFunction(QStringLiteral("GETSTANDORT_ID"), {}), QVariant(1));
    // An unknown function name gives an invalid value rather than an error.
    EXPECT_FALSE(frame.DoReportUserFunction(QStringLiteral("UNBEKANNT"), {}).isValid());

    // A signature renders through the installed renderer; the image belongs to the report.
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES "
                        "('BV00000001', 1, 'QVSIG1:strich')"));
    const QVariantList args{QStringLiteral("BV00000001"), 1};
    // Before the test installs a renderer, the same call yields a null image.
    EXPECT_TRUE(
        frame.DoReportUserFunction(QStringLiteral("GETSIGNATURBITMAP"), args).value<QImage>().isNull());
    // The renderer is shared by the whole program, so the previous one is kept and put back after
    // the call, ahead of the assertions that could leave the test early.
    const TSignatureRenderer previous = SetSignatureRenderer([](const QString& text, const QSize& size) {
        QImage img(size, QImage::Format_RGB32);
        // Black appears only if the stored text arrives unchanged; any other text would give red.
        img.fill(text == QStringLiteral("QVSIG1:strich") ? Qt::black : Qt::red);
        return img;
    });
    const QImage image =
        frame.DoReportUserFunction(QStringLiteral("GETSIGNATURBITMAP"), args).value<QImage>();
    SetSignatureRenderer(previous);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(FrameReportsTest, TemplatesQueryThroughSelectDataAndGetReportData)
{
    TReportTemplate t;
    TReportPage& page = t.AddPage(QStringLiteral("Page1"));
    TReportBand& title = page.AddBand(TReportBandType::ReportTitle, QStringLiteral("Title"));
    title.Height = 20;
    // SelectData puts its rows under the name Statistik, which the band below uses; the lower case
    // and leading blanks are accepted. Zwei is queried twice in a row, first with Y = 5 and then
    // with Y = 6.
    addMemo(title, QStringLiteral("Memo_Select"), 300,
            QStringLiteral("[SelectData('  select 1 AS X UNION SELECT 2')] "
                           "[GetReportData(<Report>, 'Zwei', 'SELECT 5 AS Y')] "
                           "[GetReportData(<Report>, 'Zwei', 'SELECT 6 AS Y')]"));
    TReportBand& band = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    band.DataSet = QStringLiteral("Statistik");
    band.Height = 20;
    addMemo(band, QStringLiteral("Memo_X"), 200, QStringLiteral("[Statistik.\"X\"]/[Zwei.\"Y\"]"));
    addTemplate("RP00000001", "Statistik", "TListFrame", 1, t.ToXml());

    ASSERT_TRUE(frame.CanPrint());
    OstraDevReport* rep =
        frame.AddReport(QStringLiteral("Statistik"), QString(), QStringLiteral("RP00000001"),
                        QStringLiteral("1"), OstraDevReportSource::rsDB);
    rep->LoadReport(rmPreview);
    ASSERT_EQ(previews.size(), 1u);
    const auto& items = previews[0].Pages[0].Items;
    ASSERT_EQ(items.size(), 3u);
    // One True per function call in the title.
    EXPECT_EQ(items[0].Text, QStringLiteral("True True True"));
    // The 1 comes from the first row of Statistik and the 6 from the second query for Zwei, which
    // has replaced the 5.
    EXPECT_EQ(items[1].Text, QStringLiteral("1/6"));
    EXPECT_EQ(items[2].Text, QStringLiteral("2/6"));
    int named = 0;
    // Adds 1 per data set of that name. A second query under the same name must reuse the entry,
    // otherwise the sum would be 2.
    for (TReportDataSet* ds : rep->Report().DataSets())
        named += ds->objectName() == QStringLiteral("Zwei");
    EXPECT_EQ(named, 1);

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Unerlaubte SQL-Abfrage an Quorvel-Datenbank!");
    // The refusal shows a message and returns false, so a template can react to it in an IIF.
    EXPECT_EQ(frame.DoReportUserFunction(QStringLiteral("SELECTDATA"),
                                         {QStringLiteral("SELECT * FROM systab_reports")}),
              QVariant(false));
    dialogs.Answer(mrOk, "Unerlaubte SQL-Abfrage an Quorvel-Datenbank!");
    // The report is passed as its address in an integer. The statement only reads if it passes
    // IsReadStatement, and DELETE does not.
    EXPECT_EQ(frame.DoReportUserFunction(QStringLiteral("GETREPORTDATA"),
                                         {qulonglong(quintptr(&rep->Report())), QStringLiteral("Zwei"),
                                          QStringLiteral("DELETE FROM tab_kunden")}),
              QVariant(false));
}

TEST_F(FrameReportsTest, TheHooksFramePreviewAndPrint)
{
    addTemplate("RP00000001", "Kundenliste", "TListFrame", 1, listTemplate());
    ASSERT_TRUE(frame.CanPrint());
    OstraDevReport* rep =
        frame.AddReport(QStringLiteral("Kundenliste"), QString(), QStringLiteral("RP00000001"),
                        QStringLiteral("1"), OstraDevReportSource::rsDB);
    std::vector<bool> printed;
    // The handler stands in for the printer and refers to local variables, so it is removed again
    // before they go out of scope.
    TReport::SetPrintHandler([&](TReport& r, bool showDialog) {
        printed.push_back(showDialog);
        EXPECT_EQ(r.Prepared().PageCount(), 1);
        return true;
    });
    rep->LoadReport(rmPrint);
    rep->LoadReport(rmPreview);
    // The third run is stopped in CanRunReport, after the variables have been set but before any
    // page is made.
    frame.AllowRun = false;
    rep->LoadReport(rmPreview);
    TReport::SetPrintHandler(nullptr);
    EXPECT_EQ(printed, std::vector<bool>{true});
    EXPECT_EQ(previews.size(), 1u);
    // Set as Titel and read as titel: variable names ignore case.
    EXPECT_EQ(rep->Report().Variable(QStringLiteral("titel")),
              QVariant(QStringLiteral("Kunden am Standort")));
    // The functions are added once per report. A full run then calls SetReportVariables,
    // CanRunReport and GetAfterPrint in this order; the refused run at the end lacks
    // GetAfterPrint.
    EXPECT_EQ(frame.Hooks,
              (QStringList{QStringLiteral("AddReportFunctions"), QStringLiteral("SetReportVariables"),
                           QStringLiteral("CanRunReport"), QStringLiteral("GetAfterPrint"),
                           QStringLiteral("SetReportVariables"), QStringLiteral("CanRunReport"),
                           QStringLiteral("GetAfterPrint"), QStringLiteral("SetReportVariables"),
                           QStringLiteral("CanRunReport")}));
}

// The window a printing frame lives in. Closing it frees the frame, as closing a frame's page
// does; a close that arrives while a report runs is only recorded, the run would not survive it.
class TPrintingWindow : public QWidget
{
public:
    TPrintingWindow()
    {
        Printing = new TListFrame(this);
        Printing->CanPrint();
        Edit = new QLineEdit(Printing);
        // The signal textEdited is sent for typing but not for setText, so it reports real key
        // input only.
        QObject::connect(Edit, &QLineEdit::textEdited, [this](const QString& text) {
            TypedWhileRunning |= Running;
            Typed = text;
        });
        resize(300, 200);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // Recorded instead of acted on while Running is set: deleting the frame here would pull it
        // away from under the report function that is still executing.
        ClosedWhileRunning |= Running;
        if (!Running)
            delete Printing.data();
        event->accept();
    }

    // Guarded, so that the test can see whether the close has deleted the frame.
    QPointer<TListFrame> Printing;
    QLineEdit* Edit = nullptr;
    QString Typed;
    // Set by the test around the call under test; the two flags below remember whether input
    // arrived in that time.
    bool Running = false;
    bool TypedWhileRunning = false;
    bool ClosedWhileRunning = false;
};

// What the user does while the report runs arrives through the window system's queue: a key
// typed into the frame and a click on the window's close button.
void queueUserInput(QWindow* window)
{
    // Asynchronous delivery only puts the events in the queue; they are handled when an event loop
    // next runs. The close must come last, because it deletes the frame and with it the edit field
    // that receives the key.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
}

TEST_F(FrameReportsTest, NoUserInputReachesTheWindowWhileAReportRuns)
{
    enum class Run
    {
        SelectData,
        GetReportData,
        ReportDialog
    };
    const std::pair<Run, const char*> runs[] = {{Run::SelectData, "SelectData"},
                                                {Run::GetReportData, "GetReportData"},
                                                {Run::ReportDialog, "report dialog"}};
    for (const auto& [run, what] : runs) {
        SCOPED_TRACE(what);
        TPrintingWindow window;
        window.show();
        window.activateWindow();
        // A key goes to the focused widget of the active window; without this wait it could be
        // lost and the test would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.Edit->setFocus();
        TListFrame& printing = *window.Printing;
        QTimer cancel;
        if (run == Run::ReportDialog) {
            cancel.setInterval(10);
            QObject::connect(&cancel, &QTimer::timeout, [] {
                // Only once the queued input has met the open dialog: a loop pass runs timers
                // before window-system events, so closing earlier would unblock the window for
                // the input still queued behind this timer.
                if (QWindowSystemInterface::windowSystemEventsQueued() > 0)
                    return;
                if (auto* dlg = qobject_cast<TForm_Print_Reports_Dlg*>(QApplication::activeModalWidget()))
                    dlg->BitBtn_Abort->click();
            });
            cancel.start();
        }

        // Nothing is handled yet. The input waits in the queue and would come through if the
        // function called next let window events pass.
        queueUserInput(window.windowHandle());
        window.Running = true;
        if (run == Run::SelectData) {
            EXPECT_EQ(printing.DoReportUserFunction(QStringLiteral("SELECTDATA"),
                                                    {QStringLiteral("SELECT 1 AS X")}),
                      QVariant(true));
        } else if (run == Run::GetReportData) {
            // Only the report object is needed as the owner of the data set; no template with this
            // id is stored or loaded here.
            OstraDevReport* rep =
                printing.AddReport(QStringLiteral("Kundenliste"), QString(), QStringLiteral("RP00000001"),
                                   QStringLiteral("1"), OstraDevReportSource::rsDB);
            EXPECT_EQ(
                printing.DoReportUserFunction(QStringLiteral("GETREPORTDATA"),
                                              {qulonglong(quintptr(&rep->Report())), QStringLiteral("Zwei"),
                                               QStringLiteral("SELECT 5 AS Y")}),
                QVariant(true));
        } else {
            // Blocks until the timer above aborts the dialog.
            printing.LoadReportsDlg();
        }
        window.Running = false;
        EXPECT_FALSE(window.TypedWhileRunning);
        EXPECT_FALSE(window.ClosedWhileRunning);
        // The frame must have survived the call, since printing refers to it.
        ASSERT_TRUE(window.Printing);

        // Afterwards the input is handled. The report dialog is modal: while it is open the window
        // takes no input at all, so there is nothing to look for afterwards.
        if (run == Run::ReportDialog)
            continue;
        // Window events are let through again for at most two seconds, until the queue is empty.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QWindowSystemInterface::windowSystemEventsQueued() == 0; }, 2000));
        // The key was only delayed, not thrown away. The text is kept in the window, so it can
        // still be read although the close that followed has deleted the frame.
        EXPECT_EQ(window.Typed, QStringLiteral("x"));
        EXPECT_FALSE(window.Printing);
    }
}

} // namespace
