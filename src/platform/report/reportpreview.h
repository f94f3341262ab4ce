#pragma once

#include "platform/report/pagemodel.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPageLayout;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TReportPageView;

// Names the program's export folder (may be empty); the program installs it at start-up.
using TReportExportFolderProvider = std::function<QString()>;
// Installs the provider (empty: none) and returns the one installed before.
TReportExportFolderProvider SetReportExportFolderProvider(TReportExportFolderProvider provider);
// The folder the preview's file choosers start in: the program's export folder when it exists,
// else the user's documents folder (the home folder without one); never the working folder.
QString ReportExportFolder();

// The modal preview of a prepared report: pages, zoom, navigation, find, an outline of the pages
// and the groups that start on them, print, quick PDF export, page setup, saving and loading the
// prepared report, and editing a text of a page by double-clicking it.
class TReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TReportPreview(TPreparedReport& report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    int PageIndex() const { return m_page; }
    void SetPageIndex(int index);
    int PageCount() const { return m_report.PageCount(); }
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);

    // Moves to the next page (after the shown one, wrapping) whose texts contain the text;
    // false when no page does.
    bool FindNext(const QString& text);
    // Replaces the text of a text item of the shown page (the edit a double click offers).
    void EditText(int itemIndex, const QString& text);
    // Index of the text item under a point of the shown page in report units, or -1.
    int TextItemAt(const QPointF& unitsPoint) const;

    // The page setup for printing and PDF export from the preview (what the page setup dialog
    // sets); until one is chosen every page prints on its own paper size.
    void SetPageLayout(const QPageLayout& layout);
    const QPageLayout* PageLayout() const { return m_pageLayout.get(); }
    // Prints the prepared pages on a printer as the page setup says.
    void PrintOn(QPrinter& printer);

    // Shows the page and scrolls to a place on it (report units from the page's top).
    void ShowPlace(int pageIndex, double top);
    // Vertical scroll position of the page view.
    int ScrollTop() const;

    void ExportPdf(const QString& fileName);
    void SavePrepared(const QString& fileName);
    void LoadPrepared(const QString& fileName);

    QPrinter& Printer() { return *m_printer; }

    // Handlers of the tool bar.
    void Action_PrintExecute();
    void Action_PdfExecute();
    void Action_SaveExecute();
    void Action_OpenExecute();
    void Action_PageSetupExecute();
    void Action_FindExecute();
    void PageView_DblClick(const QPointF& unitsPoint);
    // Page Up/Down and Ctrl+Home/End turn the pages; true when the key was one of them.
    bool NavigationKey(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshPages();
    void showPage();
    void Outline_Click(QTreeWidgetItem* item);

    TPreparedReport& m_report;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPageLayout> m_pageLayout;
    int m_page = 0;
    double m_zoom = 1.0;
    QToolBar* m_toolBar = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QTreeWidget* m_outline = nullptr;
    QScrollArea* m_scroll = nullptr;
    TReportPageView* m_view = nullptr;
};
