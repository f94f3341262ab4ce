#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TFRAME_DEFAULT;
class TReport;
class QWidget;

enum class OstraDevReportSource
{
    rsFile,
    rsDB,
    rsApp,
    rsNone
};

enum OstraReportMode
{
    rmPreview = 0,
    rmPrint = 1,
    rmDesign = 2
};

// Template files of reports: below the working directory, our own format.
QString ReportFileExtension(); // ".qvr"
QString ReportFilePath(const QString& ReportName);

// One report template of one frame: where it comes from, its report object and the run.
// Component name "Report_" + Report_ID + "_" + Standort_ID.
class OstraDevReport : public QObject
{
    Q_OBJECT
public:
    explicit OstraDevReport(QObject* AOwner = nullptr);
    ~OstraDevReport() override;

    bool BlankReport = false;
    QString ReportName;
    QString Beschreibung;
    QPointer<TFRAME_DEFAULT> ReportFrame;
    bool IsDefault = false;
    OstraDevReportSource Source = OstraDevReportSource::rsNone;
    QString Report_ID;
    QString Standort_ID;
    // The template of an rsApp holder: a resource path such as ":/reports/x.qvr", else the
    // template text the program built (the ready list of a frame).
    QString AppResource;
    QString AppTemplate;

    TReport& Report() const { return *m_report; }
    bool IsLoaded() const { return m_isLoaded; }

    // Loads the template and previews, prints or designs it.
    void LoadReport(OstraReportMode Mode);
    // The designer's save handler: the save dialog for this holder; returns false.
    bool SaveReport(bool SaveAs = false);

    // Replaces the modal designer (tests); receives the holder.
    static void SetDesignerHandler(std::function<void(OstraDevReport&)> handler);

    // The holder of a frame whose report object is `Report`, also a new one the frame does not
    // list yet (a template being designed); null when there is none.
    static OstraDevReport* HolderOf(const TFRAME_DEFAULT* Frame, quintptr Report);

private:
    TReport* m_report = nullptr;
    bool m_isLoaded = false;
};
