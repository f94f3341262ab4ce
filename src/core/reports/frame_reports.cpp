// The report side of the frame base: report holders, report data sets, the script functions
// and the report dialog.
#include "core/data/belegnummer.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/reports/ostradevreport.h"
#include "core/reports/reportfunctions.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"
#include "platform/report/signaturerenderer.h"

#include <QCoreApplication>

#include <QRegularExpression>
#include <cxxabi.h>
#include <typeinfo>

namespace {

const QString kCategory = QStringLiteral("OstraDevelop");
const QString kRefused = QStringLiteral("Unerlaubte SQL-Abfrage an Quorvel-Datenbank!");

// Lets the window repaint while a statement runs, but no click or key in: a frame must not be
// closed and freed while its report is running.
void processPaintEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Blanks and control characters at both ends, as the classic Trim removes them.
QString trimControls(const QString& s)
{
    // a and b enclose the part to keep. "  ab" followed by a line feed gives a = 2 and b = 4, so
    // two characters from position 2. Text of blanks only ends with a equal to b and yields an
    // empty string.
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= 0x20)
        ++a;
    while (b > a && s[b - 1].unicode() <= 0x20)
        --b;
    return s.mid(a, b - a);
}

} // namespace

// The check behind the script function SelectData. The words are searched as plain substrings in
// any case, so "systab_reports" is refused, and so is a text value such as "Eintopf", which
// contains INTO.
bool IsAllowedSelectData(const QString& SQLString)
{
    if (trimControls(SQLString).left(6).toUpper() != QStringLiteral("SELECT"))
        return false;
    const QString upper = SQLString.toUpper();
    return !upper.contains(QStringLiteral("SYSTAB")) && !upper.contains(QStringLiteral("INTO")) &&
           !upper.contains(QStringLiteral("INFORMATION_SCHEMA"));
}

// The check behind GetReportData. Unlike IsAllowedSelectData it matches INTO as a whole word, does
// not look at table names and accepts a single statement only.
bool IsReadStatement(const QString& SQLCmd)
{
    const QString text = trimControls(SQLCmd);
    // The character after SELECT must not continue the word: "SELECT*" passes, "SELECTED" does
    // not. The size test keeps the index valid when the text is just "SELECT".
    if (text.left(6).toUpper() != QStringLiteral("SELECT") || (text.size() > 6 && text[6].isLetterOrNumber()))
        return false;
    static const QRegularExpression into(QStringLiteral("\\bINTO\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (into.match(text).hasMatch())
        return false;
    // One statement only: a ";" may end it, nothing may follow.
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    // "SELECT 1;" has 9 characters with the semicolon at index 8, so it passes; "SELECT 1;;" has
    // 10 and is refused. A semicolon inside a text value counts as well.
    return semicolon < 0 || semicolon == text.size() - 1;
}

// The result is compared with fixed class names and stored as FrameClassname with each saved
// template, so a different result for the same frame would no longer find its templates.
QString TFRAME_DEFAULT::ClassName() const
{
    // The frame manager records the class a frame was created as.
    const QString recorded = property("FrameClass").toString();
    if (!recorded.isEmpty())
        return recorded;
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    const QString name =
        status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(typeid(*this).name());
    // __cxa_demangle allocates the buffer with malloc, so it is released with free, after the name
    // has been copied into the QString. A null pointer is allowed here.
    std::free(demangled);
    // Drops the namespace: "ns::TFoo" has its last colon at index 3, so the name starts at 4.
    // Without a colon the index is -1 and the whole name remains.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// Looks the query up by name, ignoring case, and creates it only on request. The frame owns it
// through a unique_ptr, so the returned pointer stays valid when more queries are added.
TADOQuery* TFRAME_DEFAULT::ReportQuery(const QString& Name, bool Create)
{
    for (const auto& q : m_reportQueries)
        if (q->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return q.get();
    if (!Create)
        return nullptr;
    auto q = std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr);
    q->Name = Name;
    m_reportQueries.push_back(std::move(q));
    return m_reportQueries.back().get();
}

bool TFRAME_DEFAULT::CanPrint()
{
    // Empties only the list; the data sets stay children of the frame. AddReportDataSet searches
    // those children and replaces the old "Statistik" instead of adding a second one.
    ReportsDataSets.clear();
    m_adoQueryStatistik = ReportQuery(QStringLiteral("ADOQuery_Statistik"), true);
    m_adoQueryStatistik->LockType = ltReadOnly;
    AddReportDataSet(QStringLiteral("Statistik"), m_adoQueryStatistik);
    return true;
}

bool TFRAME_DEFAULT::CanRunReport(TReport& Report)
{
    Q_UNUSED(Report);
    return true;
}

OstraDevReport* TFRAME_DEFAULT::AddReport(const QString& FReportName, const QString& FDescription,
                                          const QString& FRepID, const QString& FStandortID,
                                          OstraDevReportSource RepSource)
{
    const QString name = QStringLiteral("Report_") + FRepID + QStringLiteral("_") + FStandortID;
    // The object name is the key for one holder per id and location. A holder found this way is
    // returned unchanged, even when the name or description passed in differs.
    if (auto* existing = findChild<OstraDevReport*>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto* rep = new OstraDevReport(this);
    rep->setObjectName(name);
    rep->BlankReport = false;
    rep->ReportName = FReportName;
    rep->Beschreibung = FDescription;
    rep->ReportFrame = this;
    rep->Source = RepSource;
    // For other sources the id and location only shape the object name; the holder keeps its own
    // defaults.
    if (RepSource == OstraDevReportSource::rsDB) {
        if (!FRepID.isEmpty())
            rep->Report_ID = FRepID;
        if (!FStandortID.isEmpty())
            rep->Standort_ID = FStandortID;
    }
    Reports.append(rep);
    return rep;
}

TReportDataSet* TFRAME_DEFAULT::AddReportDataSet(const QString& ReportDSName, TDataSet* Source)
{
    // Removes an earlier data set of this name first, so pointers to that one become invalid.
    DeleteReportDataSet(ReportDSName);
    auto* ds = new TReportDataSet(this, ReportDSName, Source);
    ReportsDataSets.append(ds);
    return ds;
}

void TFRAME_DEFAULT::DeleteReportDataSet(const QString& ReportDSName)
{
    // findChildren returns a list of its own, so deleting a child does not disturb the loop. The
    // entry leaves ReportsDataSets before the delete, so no dangling pointer stays there.
    for (TReportDataSet* ds : findChildren<TReportDataSet*>(QString(), Qt::FindDirectChildrenOnly))
        if (ds->objectName() == ReportDSName) {
            ReportsDataSets.removeAll(ds);
            delete ds;
        }
}

void TFRAME_DEFAULT::DisableDataSetsBeforePrint()
{
    ReportsDataSetsBMList.clear();
    for (TReportDataSet* rds : ReportsDataSets) {
        TDataSet* source = rds ? rds->DataSet : nullptr;
        if (!source || !source->Active())
            continue;
        // Only active data sets get an entry. The entry records the position and also that
        // DisableControls was called, so EnableDataSetsAfterPrint makes exactly one matching call
        // for it.
        auto entry = std::make_unique<OstraDevReportDataSetBM>();
        entry->DS = source;
        entry->BM = source->GetBookmark();
        source->DisableControls();
        ReportsDataSetsBMList.push_back(std::move(entry));
    }
}

void TFRAME_DEFAULT::EnableDataSetsAfterPrint()
{
    // Empties the list on leaving, also when restoring a position throws.
    struct TClear
    {
        OstraDevReportDataSetsBMList& list;
        ~TClear() { list.clear(); }
    } clear{ReportsDataSetsBMList};
    for (auto& entry : ReportsDataSetsBMList) {
        // A data set that was closed, or whose bookmark no longer fits, keeps its position but
        // still gets its controls back. Moving comes before EnableControls, so the controls do not
        // follow the jump.
        if (entry->BM && entry->DS->Active() && entry->DS->BookmarkValid(entry->BM))
            entry->DS->GotoBookmark(entry->BM);
        entry->DS->FreeBookmark(entry->BM);
        entry->DS->EnableControls();
    }
}

void TFRAME_DEFAULT::LoadReportsDlg()
{
    TForm_Print_Reports_Dlg dialog(this, window());
    dialog.LoadAndCreateOstraDevReportsOnFrame(this);
    dialog.GetReportsOnListView(Reports);
    DisableDataSetsBeforePrint();
    // Restores positions and controls when the method is left, also by an exception from the
    // dialog. Declared after the dialog, it runs before the dialog is destroyed.
    struct TRestore
    {
        TFRAME_DEFAULT* frame;
        ~TRestore() { frame->EnableDataSetsAfterPrint(); }
    } restore{this};
    processPaintEvents();
    dialog.ShowModal();
}

// Declares what a report script may call. DoReportUserFunction answers these calls by the name in
// capitals, so a new function needs an entry in both places.
void TFRAME_DEFAULT::AddReportFunctions(TReport& Report)
{
    Report.AddFunction(QStringLiteral("function SelectData(SQLString: String): Boolean"), kCategory);
    Report.AddFunction(
        QStringLiteral("function GetReportData(Report:Cardinal;DSName:String;SQLCmd:String):Boolean"),
        kCategory);
    Report.AddFunction(QStringLiteral("function GetStandort_ID:Integer"), kCategory);
    Report.AddFunction(QStringLiteral("function sqlfString(AValue: String): String"), kCategory);
    Report.AddFunction(QStringLiteral("function GetSignaturBitmap(ABVID: String;AStandort_ID:Integer)"),
                       kCategory);
    Report.AddFunction(QStringLiteral("function MakeIBAN(BLZ:String;KNTONR:String)"), kCategory);
    if (ClassName() == QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"))
        Report.AddFunction(QStringLiteral("function MakeBelegnummerOnPrint(AIK: String; ARezept_ID:String; "
                                          "AStandort_ID:Integer): String"),
                           kCategory);
}

QVariant TFRAME_DEFAULT::DoReportUserFunction(const QString& MethodName, const QVariantList& Params)
{
    // value(i) yields an invalid QVariant for a missing parameter, which then reads as an empty
    // string or 0 instead of failing.
    auto param = [&](int i) { return Params.value(i); };
    if (MethodName == QStringLiteral("SELECTDATA")) {
        const QString sql = param(0).toString();
        if (!IsAllowedSelectData(sql)) {
            MessageDlg(kRefused, mtError, mbOK);
            return false;
        }
        // The query exists only after CanPrint has run; before that the script gets an invalid
        // value instead of a Boolean.
        if (!m_adoQueryStatistik)
            return QVariant();
        // The query is closed before its text changes. Its rows reach the report through the data
        // set "Statistik", which CanPrint tied to this same query.
        m_adoQueryStatistik->Close();
        processPaintEvents();
        m_adoQueryStatistik->SetCommandText(sql);
        m_adoQueryStatistik->Open();
        processPaintEvents();
        return m_adoQueryStatistik->Active();
    }
    if (MethodName == QStringLiteral("GETREPORTDATA")) {
        const quintptr handle = quintptr(param(0).toULongLong());
        const QString name = param(1).toString();
        const QString sql = param(2).toString();
        // The handle passed by the script selects the holder whose report receives the data. An
        // unknown handle ends here, before any SQL is looked at.
        OstraDevReport* holder = OstraDevReport::HolderOf(this, handle);
        if (!holder)
            return false;
        if (!IsReadStatement(sql)) {
            MessageDlg(kRefused, mtError, mbOK);
            return false;
        }
        // A repeated call with the same name reuses its query: "Orte" runs on "Query_Orte" each
        // time, and the new rows replace the old ones.
        TADOQuery* query = ReportQuery(QStringLiteral("Query_") + name, true);
        query->Close();
        query->SetCommandText(sql);
        query->Open();
        TReportDataSet* ds = findChild<TReportDataSet*>(name, Qt::FindDirectChildrenOnly);
        if (!ds)
            ds = new TReportDataSet(this, name, query);
        // Set also for a data set that already existed, since it may have pointed to another
        // source. One created here is not entered in ReportsDataSets; it is handed to the calling
        // report, and only once.
        ds->DataSet = query;
        if (!holder->Report().DataSets().contains(ds)) {
            holder->Report().AddDataSet(ds);
            processPaintEvents();
        }
        return query->Active();
    }
    if (MethodName == QStringLiteral("GETSTANDORT_ID"))
        return OstraHelper ? OstraHelper->ActiveStandortID() : 0;
    if (MethodName == QStringLiteral("SQLFSTRING"))
        return sqlfString(param(0).toString(), true);
    if (MethodName == QStringLiteral("GETSIGNATURBITMAP")) {
        QString signature;
        if (DM) {
            TADOQuery query(&DM->ADOConnection);
            query.LockType = ltReadOnly;
            query.CursorType = ctOpenForwardOnly;
            query.SQL.Add(QStringLiteral("SELECT"));
            query.SQL.Add(QStringLiteral(" DS"));
            query.SQL.Add(QStringLiteral(",Erfassungszeitpunkt"));
            query.SQL.Add(QStringLiteral("FROM tab_besuchsverlauf_dsig"));
            // The constant condition lets each real one start with AND.
            query.SQL.Add(QStringLiteral("WHERE 1"));
            query.SQL.Add(QStringLiteral("AND Verlauf_ID = ") + sqlfString(param(0).toString(), true));
            query.SQL.Add(QStringLiteral("AND Standort_ID = ") + QString::number(param(1).toInt()));
            query.Open();
            // Without a database module or a matching row the text stays empty, and
            // RenderSignature is still called with it.
            if (!query.IsEmpty())
                signature = query.FieldByName(QStringLiteral("DS")).AsString();
        }
        // The report keeps the image as a value: nothing is left to free.
        return RenderSignature(signature);
    }
    if (MethodName == QStringLiteral("MAKEIBAN"))
        return TOstraDevSepaWriter().MakeIBAN(param(0).toString(), param(1).toString());
    if (MethodName == QStringLiteral("MAKEBELEGNUMMERONPRINT"))
        return MakeBelegnummer(param(0).toString(), param(1).toString(), param(2).toInt());
    return QVariant();
}
