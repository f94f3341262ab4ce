#pragma once

#include "platform/report/reporttemplate.h"

#include <QDialog>

class OstraDevReport;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDesignDataTree;
class TDesignPropertyTable;
class TDesignRuler;
class TReportDesignDocument;
class TReportDesignView;
enum class TAlignMode;

// The report designer: the template's pages at true scale with rulers and grid, tools to add
// bands and objects, the data tree (fields, variables, functions) to drag from, the property
// table of what is selected, undo and redo, the template's XML for experts, a preview on the
// frame's data sets and "Speichern" through the save dialog.
class TFORM_ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit TFORM_ReportDesigner(OstraDevReport& report, QWidget* parent = nullptr);
    ~TFORM_ReportDesigner() override;

    TReportDesignDocument* Document = nullptr;
    TReportDesignView* View = nullptr;
    TDesignRuler* Ruler_Horizontal = nullptr;
    TDesignRuler* Ruler_Vertical = nullptr;
    QTabBar* TabBar_Pages = nullptr;
    TDesignDataTree* TreeView_Data = nullptr;
    QTreeWidget* TreeView_Objects = nullptr;
    TDesignPropertyTable* Grid_Properties = nullptr;
    QTabWidget* PageControl = nullptr;
    QPlainTextEdit* Memo_XML = nullptr;
    QPushButton* Button_ApplyXML = nullptr;
    QToolBar* ToolBar_Edit = nullptr;
    QToolBar* ToolBar_Insert = nullptr;
    QAction* Action_Undo = nullptr;
    QAction* Action_Redo = nullptr;
    QAction* Action_Cut = nullptr;
    QAction* Action_Copy = nullptr;
    QAction* Action_Paste = nullptr;
    QAction* Action_Delete = nullptr;
    QAction* Action_AddPage = nullptr;
    QAction* Action_DeletePage = nullptr;
    QAction* Action_DeleteBand = nullptr;
    QToolButton* ToolButton_AddBand = nullptr;
    QToolButton* ToolButton_Align = nullptr;
    QActionGroup* ActionGroup_Tools = nullptr;
    QComboBox* ComboBox_Zoom = nullptr;
    QCheckBox* CheckBox_Grid = nullptr;
    QComboBox* ComboBox_GridSize = nullptr;
    QPushButton* Button_Preview = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_Close = nullptr;

    // The tool that places an object of this type, the action that adds a band of this type,
    // the action that aligns so.
    QAction* InsertAction(TReportObjectType type) const;
    QAction* AddBandAction(TReportBandType type) const;
    QAction* AlignAction(TAlignMode mode) const;

    void Button_PreviewClick();
    void Button_SaveClick();
    void Button_ApplyXMLClick();
    // The text editor for a text object; true when the text was changed.
    bool EditObjectText(const QString& name);
    bool IsModified() const;

    void reject() override;

private:
    void buildToolBars();
    void addBand(TReportBandType type);
    void documentChanged();
    void selectionChanged();
    void refreshTitle();
    void refreshPages();
    void refreshObjectTree();
    void showProperties();
    void commitProperty(const QStringList& target, const QString& key, const QVariant& value);
    void editSpecial(const QString& key);
    void objectTreeClicked(QTreeWidgetItem* item);
    // Runs a designer action; its German error, if any, is shown.
    void guarded(const std::function<void()>& action);
    bool askToSave();
    // The XML tab: shows the template; leaving it with XML typed but not taken over asks whether
    // to take it over. False keeps the user on the tab.
    void showXml();
    bool applyXml();
    bool leaveXml();

    OstraDevReport& m_report;
    QList<QPair<TReportObjectType, QAction*>> m_insertActions;
    QList<QPair<TReportBandType, QAction*>> m_bandActions;
    QList<QPair<TAlignMode, QAction*>> m_alignActions;
    bool m_syncing = false;
    QString m_xmlShown;
    bool m_xmlOpen = false;
};
