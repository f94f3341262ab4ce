/*
 * Loads a report template from a file, a database row, a resource or ready text into the holder's
 * report object, then previews, prints or designs it. The frame supplies the datasets, script
 * functions, variables and permission to run, so a holder whose frame is gone loads its template
 * and stops there. Live holders enter a shared list on construction and leave it on destruction,
 * and HolderOf uses that list to turn a number from a script back into an object.
 */
#include "core/reports/ostradevreport.h"

#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "core/reports/form_reportdesigner.h"
#include "core/reports/form_save_reports_dlg.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"

#include <QDir>
#include <QFile>

namespace {

std::function<void(OstraDevReport&)>& designerHandler()
{
    // Being local to the function, the handler is created on first use. SetDesignerHandler writes
    // it and LoadReport reads it; storing an empty function brings back the modal designer.
    static std::function<void(OstraDevReport&)> handler;
    return handler;
}

// Every holder alive, so a report passed to a script function as a number is found without
// reading memory through that number.
QList<OstraDevReport*>& liveHolders()
{
    static QList<OstraDevReport*> holders;
    return holders;
}

} // namespace

QString ReportFileExtension()
{
    return QStringLiteral(".qvr");
}

QString ReportFilePath(const QString& ReportName)
{
    // The path is resolved against the current working directory at the time of the call: with
    // /app as that directory, the name Invoice gives /app/Reports/Invoice.qvr.
    return QDir::current().filePath(QStringLiteral("Reports/") + ReportName + ReportFileExtension());
}

OstraDevReport::OstraDevReport(QObject* AOwner) : QObject(AOwner), m_report(new TReport(this))
{
    liveHolders().append(this);
}

OstraDevReport::~OstraDevReport()
{
    liveHolders().removeAll(this);
}

// The number is compared with the addresses of known report objects and is never turned into a
// pointer, so a stale or wrong value ends in null.
OstraDevReport* OstraDevReport::HolderOf(const TFRAME_DEFAULT* Frame, quintptr Report)
{
    if (!Frame)
        return nullptr;
    // The frame's listed holders first, the last match counting.
    OstraDevReport* found = nullptr;
    for (OstraDevReport* rep : Frame->Reports)
        if (quintptr(&rep->Report()) == Report)
            found = rep;
    if (found)
        return found;
    // A holder not yet listed by the frame is found here, provided its ReportFrame was set to this
    // frame.
    for (OstraDevReport* rep : liveHolders())
        if (rep->ReportFrame == Frame && quintptr(&rep->Report()) == Report)
            return rep;
    return nullptr;
}

void OstraDevReport::SetDesignerHandler(std::function<void(OstraDevReport&)> handler)
{
    designerHandler() = std::move(handler);
}

// The steps depend on their order: template first, then datasets, functions and variables, then
// the frame's check, and the run last. A failed file or database load returns before the report
// object is touched, leaving its earlier template in place.
void OstraDevReport::LoadReport(OstraReportMode Mode)
{
    QString text;
    bool haveText = false;
    switch (Source) {
    case OstraDevReportSource::rsFile: {
        const QString path = ReportFilePath(ReportName);
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            MessageDlg(QStringLiteral("Der Report ") + path + QStringLiteral(" ist nicht vorhanden!"),
                       mtError, mbOK);
            return;
        }
        text = QString::fromUtf8(file.readAll());
        haveText = true;
        break;
    }
    case OstraDevReportSource::rsDB: {
        // Both IDs form the key of the query and DM supplies its connection, so the code below
        // relies on Abort not returning.
        if (Report_ID.isEmpty() || Standort_ID.isEmpty() || !DM) {
            MessageDlg(QStringLiteral("Fehler beim Laden der Reportdaten!"), mtError, mbOK);
            Abort();
        }
        TADOQuery query(&DM->ADOConnection);
        query.SQL.Add(QStringLiteral("SELECT Report_ID,Standort_ID,Report_Data"));
        query.SQL.Add(QStringLiteral("FROM systab_reports_data"));
        query.SQL.Add(QStringLiteral("WHERE"));
        query.SQL.Add(QStringLiteral("Report_ID = ") + sqlfSingleQuoted(Report_ID, true));
        query.SQL.Add(QStringLiteral("AND"));
        query.SQL.Add(QStringLiteral("Standort_ID = ") + sqlfSingleQuoted(Standort_ID, true));
        query.Open();
        // In design mode a row count other than one passes through with haveText still false, so
        // the designer opens on a cleared template.
        if (query.RecordCount() == 1) {
            text = query.FieldByName(QStringLiteral("Report_Data")).AsString();
            haveText = true;
        } else if (Mode != rmDesign) {
            // A missing or doubled template would print an empty report as if it were one.
            MessageDlg(QStringLiteral("Fehler beim Laden der Reportdaten!"), mtError, mbOK);
            return;
        }
        break;
    }
    case OstraDevReportSource::rsApp: {
        if (AppResource.isEmpty()) {
            text = AppTemplate;
            haveText = !text.isEmpty();
            break;
        }
        QFile file(AppResource);
        if (file.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(file.readAll());
            haveText = true;
        }
        break;
    }
    case OstraDevReportSource::rsNone:
        break;
    }

    TReport& report = *m_report;
    // BlankReport wins over any text that was loaded: the template is cleared even when the source
    // delivered one.
    if (!BlankReport && haveText && !text.trimmed().isEmpty())
        report.LoadFromXml(text);
    else if (BlankReport || !haveText)
        report.Template().Clear();

    // The report object is reused between runs, so the datasets are emptied and added again;
    // otherwise a second run would add them on top of the first.
    report.ClearDataSets();
    TFRAME_DEFAULT* frame = ReportFrame.data();
    if (!frame)
        return;
    for (TReportDataSet* ds : frame->ReportsDataSets)
        report.AddDataSet(ds);
    if (!m_isLoaded)
        frame->AddReportFunctions(report);
    // Variables are set on every run and before CanRunReport, which receives the report with them
    // already in place.
    frame->SetReportVariables(report);
    if ((Mode == rmPreview || Mode == rmPrint) && !frame->CanRunReport(report))
        return;
    // The callback stays in the report object after this call, so it holds a guarded pointer and
    // answers with an invalid QVariant once the frame is destroyed.
    QPointer<TFRAME_DEFAULT> guard(frame);
    report.OnUserFunction = [guard](const QString& name, const QVariantList& params) -> QVariant {
        return guard ? guard->DoReportUserFunction(name, params) : QVariant();
    };
    switch (Mode) {
    case rmPreview:
        report.ShowReport(frame->window());
        break;
    case rmPrint:
        report.Print(true, frame->window());
        break;
    case rmDesign:
        if (designerHandler())
            designerHandler()(*this);
        else {
            TFORM_ReportDesigner designer(*this, frame->window());
            designer.exec();
        }
        break;
    }
    if (Mode == rmPreview || Mode == rmPrint)
        frame->GetAfterPrint();
    m_isLoaded = true;
}

// The dialog does the saving and learns its holder through FSaveReport, which must be set before
// ShowModal. Without a frame the dialog has no parent window.
bool OstraDevReport::SaveReport(bool SaveAs)
{
    Q_UNUSED(SaveAs);
    TForm_Save_Reports_Dlg dialog(ReportFrame ? ReportFrame->window() : nullptr);
    dialog.FSaveReport = this;
    dialog.ShowModal();
    return false;
}
