/*
 * Shows the note on using electronic signatures together with a small table that tells whether
 * certificate and pad are ready. ShowFormInfoDigitaleSignatur builds the dialog, lets
 * GetDSigStatus fill the table and only then runs it, so the pad is tried once, before the dialog
 * appears. Each table row keeps its state as a number behind the icon: setValue writes both
 * together, and StatusValue reads the number back.
 */
#include "devices/signature/form_dlg_infodigitalesignatur.h"

#include "core/mainwindow/form_hf.h"
#include "devices/signature/ostradevsignature.h"
#include "platform/screenfit.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The status cell has no text, only an icon, so its number is kept under a role of its own.
constexpr int ValueRole = Qt::UserRole + 1;

// The text is ten lines long, and the minimum height of the memo in the constructor counts on
// that. Whoever adds or removes a line must change the 10 there too.
QString infoText()
{
    return QStringList{
        QStringLiteral("Klären Sie bitte vor der Verwendung der digitalen Unterschrift ab, "),
        QStringLiteral("ob das von Ihnen genutzte Abrechnungszentrum die Teilnahmebestätigungen "),
        QStringLiteral("in elektronisch signierter Form annimmt."),
        QString(),
        QStringLiteral("Holen Sie sich von jedem einzelnen Teilnehmer das schriftliche Einverständnis"),
        QStringLiteral("zur Erhebung, Verarbeitung und Nutzung seiner elektronischen Unterschrift "),
        QStringLiteral("ein."),
        QString(),
        QStringLiteral("Die datenschutzkonforme Einverständniserklärung können Sie im Reiter "),
        QStringLiteral("Verwaltung der jeweiligen Verordung des Kunden ausdrucken.")}
        .join(QLatin1Char('\n'));
}

} // namespace

// Draws the icon in code, so no image resource is needed. Only 1 gives the tick; every other value
// gives the cross.
QIcon TForm_DLG_InfoDigitaleSignatur::StatusImage(int Value)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before the lines are drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (Value == 1) {
        // A green tick.
        p.setPen(QPen(QColor(0x2e, 0x9d, 0x3a), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)});
    } else {
        // A red cross.
        p.setPen(QPen(QColor(0xd0, 0x2b, 0x2b), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pixmap);
}

TForm_DLG_InfoDigitaleSignatur::TForm_DLG_InfoDigitaleSignatur(QWidget* AOwner) : QDialog(AOwner, Qt::Tool)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("Form_DLG_InfoDigitaleSignatur"));
    setWindowTitle(QStringLiteral("Informationen zur digitalen Signatur"));
    auto* layout = new QVBoxLayout(this);

    GroupBox_DS_Infotext =
        new QGroupBox(QStringLiteral(" Hinweis zur Verwendung der digitalen Signatur "), this);
    GroupBox_DS_Infotext->setObjectName(QStringLiteral("GroupBox_DS_Infotext"));
    auto* infoLayout = new QVBoxLayout(GroupBox_DS_Infotext);
    Memo_DS_Infotext = new QPlainTextEdit(GroupBox_DS_Infotext);
    Memo_DS_Infotext->setObjectName(QStringLiteral("Memo_DS_Infotext"));
    Memo_DS_Infotext->setReadOnly(true);
    // Without wrapping, the line breaks of the note stay where infoText sets them, and the width
    // can be measured line by line.
    Memo_DS_Infotext->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_DS_Infotext->setPlainText(infoText());
    // Room for every line of the note without a scroll bar.
    const QFontMetrics fm(Memo_DS_Infotext->font());
    // The longest line sets the width, with 24 pixels added for frame and margins: a widest line
    // of 500 gives 524. The height is ten lines plus 16, so a line spacing of 15 gives 166.
    int widest = 0;
    for (const QString& line : infoText().split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    Memo_DS_Infotext->setMinimumSize(widest + 24, fm.lineSpacing() * 10 + 16);
    infoLayout->addWidget(Memo_DS_Infotext);
    layout->addWidget(GroupBox_DS_Infotext);

    GroupBox_DS_Status = new QGroupBox(QStringLiteral(" Statusinformation "), this);
    GroupBox_DS_Status->setObjectName(QStringLiteral("GroupBox_DS_Status"));
    auto* statusLayout = new QVBoxLayout(GroupBox_DS_Status);
    DBGrid_DSigStatus = new QTableWidget(0, 2, GroupBox_DS_Status);
    DBGrid_DSigStatus->setObjectName(QStringLiteral("DBGrid_DSigStatus"));
    DBGrid_DSigStatus->setHorizontalHeaderLabels({QStringLiteral("Wert"), QStringLiteral("Status")});
    DBGrid_DSigStatus->verticalHeader()->hide();
    DBGrid_DSigStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_DSigStatus->setSelectionMode(QAbstractItemView::NoSelection);
    DBGrid_DSigStatus->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGrid_DSigStatus->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Height for the header and three rows, one more than the two that GetDSigStatus fills in.
    DBGrid_DSigStatus->setMinimumHeight(DBGrid_DSigStatus->horizontalHeader()->sizeHint().height() +
                                        3 * DBGrid_DSigStatus->verticalHeader()->defaultSectionSize());
    statusLayout->addWidget(DBGrid_DSigStatus);
    layout->addWidget(GroupBox_DS_Status);

    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    // OK, Esc and closing the window all end in reject, so exec returns 0 each time.
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(Button_OK, 0, Qt::AlignRight);
}

// Adds the row at the end. Both items have to be in place before setValue, which uses the item of
// column 1 without a check.
void TForm_DLG_InfoDigitaleSignatur::appendRow(const QString& Wert, int Value)
{
    const int row = DBGrid_DSigStatus->rowCount();
    DBGrid_DSigStatus->insertRow(row);
    DBGrid_DSigStatus->setItem(row, 0, new QTableWidgetItem(Wert));
    DBGrid_DSigStatus->setItem(row, 1, new QTableWidgetItem());
    setValue(row, Value);
}

// Number and icon are set in one place so that they cannot differ. The row must have come from
// appendRow.
void TForm_DLG_InfoDigitaleSignatur::setValue(int row, int Value)
{
    QTableWidgetItem* item = DBGrid_DSigStatus->item(row, 1);
    item->setData(ValueRole, Value);
    item->setIcon(StatusImage(Value));
}

// Finds the row by its exact text. The -1 keeps a missing row apart from one whose value is 0, not
// ready.
int TForm_DLG_InfoDigitaleSignatur::StatusValue(const QString& Wert) const
{
    for (int row = 0; row < DBGrid_DSigStatus->rowCount(); ++row)
        if (DBGrid_DSigStatus->item(row, 0)->text() == Wert)
            return DBGrid_DSigStatus->item(row, 1)->data(ValueRole).toInt();
    return -1;
}

void TForm_DLG_InfoDigitaleSignatur::GetDSigStatus(TFORM_HF& Window, TOstraDevSignature* Signature)
{
    // The result is stored in the window, so opening this dialog also renews the state the window
    // itself holds.
    Window.DSigZertifikatLoaded = Window.GetDSigZertifikat(QString());
    // Emptying the table first lets the method run again without doubling the rows.
    DBGrid_DSigStatus->setRowCount(0);
    appendRow(QStringLiteral("Zertifikat"), Window.DSigZertifikatLoaded ? 1 : 0);
    // Starts as not ready and is raised only after a successful connection. It has to be the
    // second row, because setValue below addresses it by index 1.
    appendRow(QStringLiteral("Signaturpad"), 0);
    // Without a certificate or a signature component the pad is not tried, and its row keeps 0.
    if (!Window.DSigZertifikatLoaded || !Signature)
        return;
    // A test connection; a pad that fails to answer only leaves the value 0.
    Signature->DisconnectSigPad();
    try {
        Signature->ConnectSigPad();
        // ConnectSigPad can return without an exception and still have no connection, so the flag
        // is asked. The disconnect before it cleared the flag, which means a 1 here comes from
        // this attempt.
        setValue(1, Signature->PadConnected() ? 1 : 0);
    } catch (...) {
    }
    // Runs after success and after failure, as the catch block lets both reach it; the test leaves
    // no connection open.
    Signature->DisconnectSigPad();
}

int ShowFormInfoDigitaleSignatur(TFORM_HF& Window, TOstraDevSignature* Signature)
{
    TForm_DLG_InfoDigitaleSignatur dialog(&Window);
    // Has to come before exec, which returns only when the dialog is closed.
    dialog.GetDSigStatus(Window, Signature);
    return dialog.exec();
}
