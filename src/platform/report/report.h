#pragma once

#include "platform/report/pagemodel.h"
#include "platform/report/reporttemplate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class TDataSet;
class QPageLayout;
class QPrinter;
class QWidget;

// A named view of a dataset for reports. Its objectName() is the name templates use.
class TReportDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TReportDataSet(QObject* owner = nullptr, const QString& name = QString(),
                            TDataSet* dataSet = nullptr);
    ~TReportDataSet() override;

    QString UserName() const { return objectName(); }
    TDataSet* DataSet = nullptr;
    // What the template author is told about a field, by field name (say, that the list fills it
    // only on request).
    QHash<QString, QString> FieldDescriptions;
};

// A registered report function: its declaration as the template author sees it.
struct TReportFunction
{
    QString Name; // taken from the declaration
    QString Declaration;
    QString Category;
    QString Description; // what the template author is told about it
};

// A report: a template, its data sets, variables and functions; preparing fills Prepared().
class TReport : public QObject
{
    Q_OBJECT
public:
    explicit TReport(QObject* owner = nullptr);
    ~TReport() override;

    TReportTemplate& Template() { return m_template; }
    const TReportTemplate& Template() const { return m_template; }

    // Throws EReportError for a malformed template; the old template stays on failure.
    void LoadFromXml(const QString& xml);
    QString SaveToXml() const { return m_template.ToXml(); }
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    // Data sets the template reads, matched by name without case. Not owned.
    void AddDataSet(TReportDataSet* dataSet);
    void RemoveDataSet(TReportDataSet* dataSet);
    void ClearDataSets();
    TReportDataSet* FindDataSet(const QString& name) const;
    QList<TReportDataSet*> DataSets() const;

    // Variables (typed values), matched by name without case; template variables are defaults.
    void SetVariable(const QString& name, const QVariant& value);
    QVariant Variable(const QString& name) const;
    bool HasVariable(const QString& name) const;

    // Functions: "function Name(A: String; B: Integer): Boolean". A call reaches OnUserFunction
    // with the name in upper case and the arguments in declaration order.
    void AddFunction(const QString& declaration, const QString& category = QString(),
                     const QString& description = QString());
    bool HasFunction(const QString& name) const;
    const QList<TReportFunction>& Functions() const { return m_functions; }
    std::function<QVariant(const QString& methodName, const QVariantList& params)> OnUserFunction;

    TReportBand* FindBand(const QString& name) const { return m_template.FindBand(name); }
    TReportObject* FindObject(const QString& name) const { return m_template.FindObject(name); }

    // Lays the template out over the data sets. Throws EReportError naming the object and the
    // expression that failed; the data sets' positions are restored either way.
    void PrepareReport();
    const TPreparedReport& Prepared() const { return m_prepared; }
    TPreparedReport& Prepared() { return m_prepared; }

    // Prepares and shows the modal preview.
    void ShowReport(QWidget* parent = nullptr);
    // Shows the prepared pages in the modal preview.
    void ShowPreparedReport(QWidget* parent = nullptr);
    // Prepares and prints; with a dialog the user picks printer, copies and pages.
    // Returns false when the user cancelled.
    bool Print(bool showDialog = true, QWidget* parent = nullptr);
    void ExportToPdf(const QString& fileName) const { ExportPreparedReportToPdf(m_prepared, fileName); }

    // Replace the modal preview and the printer (tests, batch runs). Null: the real ones.
    static void SetPreviewHandler(std::function<void(TReport&)> handler);
    static void SetPrintHandler(std::function<bool(TReport&, bool showDialog)> handler);

private:
    TReportTemplate m_template;
    QList<QPointer<TReportDataSet>> m_dataSets;
    std::vector<TReportVariable> m_variables;
    QList<TReportFunction> m_functions;
    TPreparedReport m_prepared;
};

// Prints prepared pages on a printer, honouring its page range and copies, on the paper of the
// layout when one is given. A printer that prints into a PDF file (the print dialog offers one)
// writes it as every exported PDF is written.
void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer,
                         const QPageLayout* layout = nullptr);
