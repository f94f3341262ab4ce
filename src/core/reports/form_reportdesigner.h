#pragma once

#include <QDialog>

class OstraDevReport;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTreeWidget;
struct TReportBand;
struct TReportObject;

// The report designer: pages, bands and objects of a template in a tree, the selected item's
// properties in a table (editable), the template's XML, a preview on the frame's data sets and
// saving through the holder.
class TFORM_ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit TFORM_ReportDesigner(OstraDevReport& report, QWidget* parent = nullptr);
    ~TFORM_ReportDesigner() override;

    QTreeWidget* TreeView_Objects = nullptr;
    QTableWidget* Grid_Properties = nullptr;
    QTabWidget* PageControl = nullptr;
    QPlainTextEdit* Memo_XML = nullptr;
    QPushButton* Button_ApplyXML = nullptr;
    QPushButton* Button_Preview = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_Close = nullptr;

    void RefreshTree();
    void TreeView_ObjectsChange();
    void Grid_PropertiesEdited(int row);
    void Button_ApplyXMLClick();
    void Button_PreviewClick();
    void Button_SaveClick();

private:
    void showProperties();

    OstraDevReport& m_report;
    TReportBand* m_band = nullptr;
    TReportObject* m_object = nullptr;
    bool m_filling = false;
};
