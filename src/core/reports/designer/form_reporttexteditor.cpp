/*
 * Lets the user edit a text beside a tree of expressions that can be inserted into it. The text
 * comes in through the constructor and is read back with Text() once the dialog has been accepted.
 * Button_OKClick stands between the two and accepts only what CheckReportText lets through;
 * Abbrechen rejects without a check.
 */
#include "core/reports/designer/form_reporttexteditor.h"

#include "core/reports/designer/designdatatree.h"
#include "core/reports/designer/designproperties.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TFORM_ReportTextEditor::TFORM_ReportTextEditor(const TReport& report, const QString& text, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_ReportTextEditor"));
    setWindowTitle(QStringLiteral("Text bearbeiten"));
    resize(640, 400);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    Memo_Text = new QPlainTextEdit(splitter);
    Memo_Text->setObjectName(QStringLiteral("Memo_Text"));
    Memo_Text->setPlainText(text);
    TreeView_Insert = new TDesignDataTree(splitter);
    TreeView_Insert->setObjectName(QStringLiteral("TreeView_Insert"));
    TreeView_Insert->setDragEnabled(false);
    TreeView_Insert->Fill(report);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    // Otherwise Return pressed in the tree could press one of the buttons and close the dialog.
    Button_OK->setAutoDefault(false);
    Button_Cancel->setAutoDefault(false);
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TreeView_Insert, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView_InsertDblClick(); });
    Memo_Text->setFocus();
}

QString TFORM_ReportTextEditor::Text() const
{
    return Memo_Text->toPlainText();
}

void TFORM_ReportTextEditor::Button_OKClick()
{
    try {
        // A text that cannot be read throws; the dialog then stays open with the text as typed,
        // ready to be corrected.
        CheckReportText(Text());
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    accept();
}

void TFORM_ReportTextEditor::TreeView_InsertDblClick()
{
    const QString expression = TDesignDataTree::ExpressionOf(TreeView_Insert->currentItem());
    if (expression.isEmpty())
        return;
    // textCursor() gives a copy: the insertion changes the document at once, but the new position
    // counts only after setTextCursor. Selected text is replaced by the insertion.
    QTextCursor cursor = Memo_Text->textCursor();
    cursor.insertText(QLatin1Char('[') + expression + QLatin1Char(']'));
    // Inside the brackets of a function call, where its arguments go.
    if (expression.endsWith(QStringLiteral("()")))
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 2);
    Memo_Text->setTextCursor(cursor);
    Memo_Text->setFocus();
}
