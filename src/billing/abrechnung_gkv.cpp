/*
 * Dialog that runs a billing export: the user picks a method and, where the method needs one, a
 * folder, and TAbrechnungslauf does the work in ButtonStartClick on the dialog's own thread. The
 * run reports back through hooks set in the constructor, which fill hints, title and progress.
 * m_loopState tells the states apart: negative is idle, 0 or more is running. While running,
 * cancelling or closing only sets IsCanceled; stepProgress lets events through, asks the user and
 * ends the run with an exception.
 */
#include "billing/abrechnung_gkv.h"

#include "components/melodyplayer.h"
#include "core/data/dm.h"
#include "core/data/exportfolder.h"
#include "core/mainwindow/form_hf.h"
#include "platform/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Does nothing without a main window. The true set at the start of a run stays until done()
// replaces it with the result of GetDSigZertifikat.
void setFlag(bool Value)
{
    if (FORM_HF)
        FORM_HF->DSigZertifikatLoaded = Value;
}

} // namespace

TForm_Abrechnung_GKV::TForm_Abrechnung_GKV(QWidget* parent)
    : QDialog(parent), m_lauf(std::make_unique<TAbrechnungslauf>())
{
    setObjectName(QStringLiteral("Form_Abrechnung_GKV"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The dialog keeps to its size hint, so it grows and shrinks by itself as the folder, progress
    // and hints groups are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    GroupBoxFormat = new QGroupBox(QStringLiteral(" Abrechnungsmethode "), this);
    GroupBoxFormat->setObjectName(QStringLiteral("GroupBoxFormat"));
    auto* format = new QHBoxLayout(GroupBoxFormat);
    ComboBoxFormat = new QComboBox(GroupBoxFormat);
    ComboBoxFormat->setObjectName(QStringLiteral("ComboBoxFormat"));
    ComboBoxFormat->setMaxVisibleItems(15);
    ComboBoxFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // This signal also fires when code changes the index, which is why FormShow blocks it while
    // filling the list.
    connect(ComboBoxFormat, &QComboBox::currentIndexChanged, this,
            [this] { CallGuarded([this] { ComboBoxFormatCloseUp(); }); });
    format->addWidget(ComboBoxFormat);
    layout->addWidget(GroupBoxFormat);

    GroupBoxExportFolder = new QGroupBox(QStringLiteral(" Speicherort für Export-Datei(en) "), this);
    GroupBoxExportFolder->setObjectName(QStringLiteral("GroupBoxExportFolder"));
    auto* folder = new QHBoxLayout(GroupBoxExportFolder);
    LabelExportFolder = new QLabel(GroupBoxExportFolder);
    LabelExportFolder->setObjectName(QStringLiteral("LabelExportFolder"));
    LabelExportFolder->setMinimumWidth(420);
    LabelExportFolder->setWordWrap(true);
    folder->addWidget(LabelExportFolder, 1);
    ButtonFolder = new QToolButton(GroupBoxExportFolder);
    ButtonFolder->setObjectName(QStringLiteral("ButtonFolder"));
    ButtonFolder->setText(QStringLiteral("..."));
    ButtonFolder->setToolTip(QStringLiteral("Ordner durchsuchen ..."));
    connect(ButtonFolder, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ButtonExportFolderClick(); }); });
    folder->addWidget(ButtonFolder);
    layout->addWidget(GroupBoxExportFolder);

    GroupBoxProgress = new QGroupBox(this);
    GroupBoxProgress->setObjectName(QStringLiteral("GroupBoxProgress"));
    auto* progress = new QVBoxLayout(GroupBoxProgress);
    ProgressBar = new QProgressBar(GroupBoxProgress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    progress->addWidget(ProgressBar);
    GroupBoxProgress->setVisible(false);
    layout->addWidget(GroupBoxProgress);

    GroupBoxHints = new QGroupBox(QStringLiteral(" Hinweise "), this);
    GroupBoxHints->setObjectName(QStringLiteral("GroupBoxHints"));
    auto* hints = new QVBoxLayout(GroupBoxHints);
    MemoHints = new QPlainTextEdit(GroupBoxHints);
    MemoHints->setObjectName(QStringLiteral("MemoHints"));
    MemoHints->setReadOnly(true);
    MemoHints->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoHints->setMinimumHeight(160);
    hints->addWidget(MemoHints);
    GroupBoxHints->setVisible(false);
    layout->addWidget(GroupBoxHints);

    auto* buttons = new QHBoxLayout;
    ButtonStart = new QPushButton(QStringLiteral("Abrechnung durchführen"), this);
    ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
    ButtonStart->setDefault(true);
    connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
    ButtonExit = new QPushButton(QStringLiteral("Abbrechen"), this);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    ButtonExit->setAutoDefault(false);
    connect(ButtonExit, &QPushButton::clicked, this, [this] { ButtonCancelCloseClick(); });
    buttons->addStretch();
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonExit);
    layout->addLayout(buttons);

    TAbrechnungslauf& L = *m_lauf;
    // These hooks capture the dialog and write straight into its widgets. OnStep is the one that
    // can stop the run, because stepProgress may throw out of it.
    L.OnHinweis = [this](const QString& Text) { MemoHints->appendPlainText(Text); };
    L.OnProgress = [this](int Value) { ShowProgress(Value); };
    L.OnCaptionHint = [this](const QString& Text) { SetCaptionHint(Text); };
    L.OnStep = [this] { stepProgress(); };
    L.OnJingle = [] {
        if (FORM_HF && FORM_HF->Jingle)
            FORM_HF->Jingle->Play(QStringLiteral("I10,D200,71,D150,67"));
    };
}

TForm_Abrechnung_GKV::~TForm_Abrechnung_GKV() = default;

void TForm_Abrechnung_GKV::SetCaption(const QString& Value)
{
    m_caption = Value;
    updateTitle();
}

void TForm_Abrechnung_GKV::SetCaptionHint(const QString& Value)
{
    m_captionHint = Value;
    updateTitle();
}

void TForm_Abrechnung_GKV::updateTitle()
{
    // Both texts are filled in by one arg call, so a "%2" inside the caption is not taken for the
    // place of the hint. Caption "A" with hint "B" gives "A - B".
    setWindowTitle(m_captionHint.isEmpty() ? m_caption
                                           : QStringLiteral("%1 - %2").arg(m_caption, m_captionHint));
}

void TForm_Abrechnung_GKV::SetDbConnection(TConnection* Connection)
{
    m_lauf->SetDbConnection(Connection);
}

void TForm_Abrechnung_GKV::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog is shown again; FormShow must run for the first
    // one only, or it would reset the chosen method.
    if (!m_shown) {
        m_shown = true;
        CallGuarded([this] { FormShow(); });
    }
}

void TForm_Abrechnung_GKV::FormShow()
{
    if (m_loopState >= 0)
        return;
    // The empty text needs its own test: QDir of an empty path means the current directory, which
    // exists.
    if (LabelExportFolder->text().isEmpty() || !QDir(LabelExportFolder->text()).exists())
        LabelExportFolder->setText(GetExportFolder());
    const int modus = m_lauf->IK_Modus;
    // Clearing and filling would call ComboBoxFormatCloseUp for half-filled lists; it is called
    // once below instead, when the list and the enabled states are settled.
    ComboBoxFormat->blockSignals(true);
    ComboBoxFormat->clear();
    ComboBoxFormat->addItems(AbrechnungsMethodenFuer(modus));
    ComboBoxFormat->setCurrentIndex(0);
    ComboBoxFormat->blockSignals(false);
    // Odd modes count as provision: 1 and 3 do, 2 does not. The test for negative values is needed
    // because -1 & 1 is 1.
    const bool provision = modus >= 0 && (modus & 1);
    LabelExportFolder->setEnabled(!provision);
    ButtonFolder->setEnabled(!provision);
    ComboBoxFormatCloseUp();
    // A connection given earlier through SetDbConnection is kept; the shared one only fills the
    // gap.
    if (!m_lauf->DbConnection())
        m_lauf->SetDbConnection(DMConnection());
}

void TForm_Abrechnung_GKV::ComboBoxFormatCloseUp()
{
    const QString text = ComboBoxFormat->currentText();
    const bool usable = !text.isEmpty() && text != AbrMethodePlatzhalter;
    // ButtonStartClick disables the combo box and it stays disabled, so the start button does not
    // come back after a run. An empty method list gives an empty text and also keeps it off.
    ButtonStart->setEnabled(usable && m_loopState < 0 && ComboBoxFormat->isEnabled());
    if (usable) {
        const bool weiter = text == AbrMethodeSRZH || text == AbrMethodeASBremen;
        ButtonStart->setText(weiter ? QStringLiteral("Weiter") : QStringLiteral("Abrechnung durchführen"));
        ButtonStart->setMinimumWidth(weiter ? 80 : 160);
    }
    // Methods for which the folder group is hidden. A method not listed here shows it, so a new
    // one without an export folder has to be added.
    static const QStringList ohneOrdner{AbrMethodePlatzhalter, AbrMethodeSRZH, AbrMethodeASBremen,
                                        AbrMethodeASBerlin,    AbrMethodeADH,  AbrMethodeRechnungsdruck,
                                        AbrMethodeARNI,        AbrMethodeDVZ};
    GroupBoxExportFolder->setVisible(!text.isEmpty() && !ohneOrdner.contains(text));
}

void TForm_Abrechnung_GKV::ButtonExportFolderClick()
{
    // The prompt is the group's title without its outer spaces and with a colon: "Speicherort für
    // Export-Datei(en):".
    const QString chosen = SelectExportFolder(
        LabelExportFolder->text(), GroupBoxExportFolder->title().trimmed() + QLatin1Char(':'), this);
    LabelExportFolder->setText(chosen);
}

// A negative value means the export failed or did not happen, 100 or more means finished, and
// anything between is a running percentage. 42 gives " Abrechnungsdaten werden exportiert (42%) "
// in blue; -1 empties the bar and shows dark red without a percentage.
void TForm_Abrechnung_GKV::ShowProgress(int Value)
{
    QString verb, percent;
    QColor colour;
    if (Value < 0) {
        ProgressBar->setValue(0);
        verb = QStringLiteral("wurden nicht");
        colour = QColor(0x80, 0, 0);
    } else if (Value >= 100) {
        ProgressBar->setValue(100);
        verb = QStringLiteral("wurden");
        percent = QStringLiteral("(100%) ");
        colour = QColor(0, 0x80, 0);
    } else {
        ProgressBar->setValue(Value);
        verb = QStringLiteral("werden");
        percent = QStringLiteral("(%1%) ").arg(Value);
        colour = QColor(0, 0, 0x80);
    }
    GroupBoxProgress->setTitle(QStringLiteral(" Abrechnungsdaten %1 exportiert %2").arg(verb, percent));
    QPalette p = GroupBoxProgress->palette();
    p.setColor(QPalette::WindowText, colour);
    GroupBoxProgress->setPalette(p);
}

void TForm_Abrechnung_GKV::stepProgress()
{
    // Must come before the test: the run occupies the thread, so clicks on cancel, Escape and the
    // window's close button are delivered here and set IsCanceled.
    QApplication::processEvents();
    if (!IsCanceled)
        return;
    // The answer overwrites the request. After "no" the flag is false again, the run goes on and a
    // later cancel asks anew.
    IsCanceled = MessageDlg(QStringLiteral("Soll die Abrechnung abgebrochen werden?"), mtConfirmation,
                            mbYesNo) == mrYes;
    if (IsCanceled) {
        EAbort stop;
        stop.SetMessage(QStringLiteral("*** Abbruch durch Benutzer ***"));
        throw stop;
    }
}

void TForm_Abrechnung_GKV::ButtonStartClick()
{
    // Events are processed during the run, so a second start has to be turned away here.
    if (m_loopState >= 0 || !ButtonStart->isEnabled())
        return;
    setFlag(true);
    m_loopState = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{ComboBoxFormat, ButtonFolder, LabelExportFolder, ButtonStart})
        w->setEnabled(false);
    ShowProgress(0);
    GroupBoxProgress->setVisible(true);
    MemoHints->clear();
    GroupBoxHints->setVisible(true);
    // Lets the disabled controls and the newly shown groups appear before the work takes over the
    // thread.
    QApplication::processEvents();

    TAbrechnungslauf& L = *m_lauf;
    L.ExportFolder = LabelExportFolder->text();
    try {
        if (!L.Ausfuehren(ComboBoxFormat->currentText()))
            QApplication::beep();
    } catch (const std::exception& e) {
        // Back to idle before the error is handled, so that the dialog can be closed again
        // whatever follows.
        m_loopState = -1;
        ButtonExit->setText(QStringLiteral("&Schließen"));
        ButtonExit->setFocus();
        HandleException(e);
        return;
    }
    m_loopState = -1;
    ButtonExit->setText(QStringLiteral("&Schließen"));
    ButtonExit->setFocus();
}

void TForm_Abrechnung_GKV::ButtonCancelCloseClick()
{
    // Calls the base class by name: the dialog's own reject() leads back to this method and would
    // recurse without end.
    if (m_loopState < 0)
        QDialog::reject();
    else
        IsCanceled = true;
}

void TForm_Abrechnung_GKV::reject()
{
    // Escape acts as the cancel button.
    ButtonCancelCloseClick();
}

void TForm_Abrechnung_GKV::closeEvent(QCloseEvent* event)
{
    // The dialog must stay while ButtonStartClick is still on the stack, so closing turns into a
    // cancel request that stepProgress picks up at the next step.
    if (m_loopState >= 0) {
        IsCanceled = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// QDialog's accept and reject both end here, so the main window's certificate flag is determined
// anew whichever way the dialog finishes.
void TForm_Abrechnung_GKV::done(int r)
{
    QDialog::done(r);
    if (FORM_HF)
        FORM_HF->DSigZertifikatLoaded = FORM_HF->GetDSigZertifikat(QString());
}
