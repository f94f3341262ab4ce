#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TDesignDataTree;
class TReport;

// "Text bearbeiten": a text object's text with its [expressions]; a double click on a field,
// variable or function puts it in at the cursor. OK keeps a text only when its expressions
// can be read.
class TFORM_ReportTextEditor : public QDialog
{
    Q_OBJECT
public:
    TFORM_ReportTextEditor(const TReport& report, const QString& text, QWidget* parent = nullptr);

    QPlainTextEdit* Memo_Text = nullptr;
    TDesignDataTree* TreeView_Insert = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;

    QString Text() const;
    void Button_OKClick();
    void TreeView_InsertDblClick();
};
