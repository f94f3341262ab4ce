#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TDataSet;

// The filter popup of a list: up to ten rows of field, operator and value; the filter button
// turns them into the dataset's Filter and switches filtering on and off. Closing only hides
// the popup, so its rows stay for the next opening.
class TFORM_FILTEROPTIONS_DEFAULT_LIST : public QDialog
{
public:
    explicit TFORM_FILTEROPTIONS_DEFAULT_LIST(QWidget* AOwner);

    TDataSet* DataSet() const { return FFilterDataSet; }
    void SetDataSet(TDataSet* Value);
    void SetFiltered(bool Value) { FFiltered = Value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value);

    // The operators of a row, behind the empty first item.
    static QStringList OperatorItems();
    // Fills the field lists and makes the rows (FormShow).
    void FormShow();
    void ToolButton_FilterOnOffClick();
    // The filter text of the rows as they stand.
    QString FilterText() const;
    int FilterRowCount() const { return FFilterRowCount; }
    QComboBox* FieldBox(int Row) const;
    QComboBox* OperatorBox(int Row) const;
    QLineEdit* ValueEdit(int Row) const;

    QToolBar* ToolBar_Filter = nullptr;
    QToolButton* ToolButton_FilterOnOff = nullptr;
    QToolButton* ToolButton_FieldsOnOff = nullptr;
    QToolButton* ToolButton_FilterListOnOff = nullptr;
    QFrame* Panel_FilterRows = nullptr;
    QTreeWidget* ListView_ListFilter = nullptr;
    QFrame* Panel_Buttons = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;

    // Called with the new state after the filter button was pressed (the list's filter button).
    std::function<void(bool Filtered)> OnFilterChanged;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void createRows(int ExtraRows);
    void arrangeLayout();

    TDataSet* FFilterDataSet = nullptr;
    bool FFiltered = false;
    int FFilterRowCount = 1;
    QString FTitle;
};
