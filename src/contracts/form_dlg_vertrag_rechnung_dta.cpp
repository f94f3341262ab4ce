/*
 * Collects the target path for a direct-debit file, shows the receiving account and hands the
 * export itself to the OnStart callback. A caller is expected to set the account, the path and the
 * format before showing the dialog; ButtonExportClick then runs OnStart to its end before it
 * returns, and Fortschritt moves the bar. Whether Button_Close is enabled doubles as the sign of a
 * running export, which reject and closeEvent both ask. m_started goes to true once and stays so,
 * which limits a dialog object to one export.
 */
#include "contracts/form_dlg_vertrag_rechnung_dta.h"

#include "core/data/functions_global.h"
#include "platform/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TFORM_DLG_VERTRAG_RECHNUNG_DTA::TFORM_DLG_VERTRAG_RECHNUNG_DTA(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DLG_VERTRAG_RECHNUNG_DTA"));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    // Runs before any widget exists, which works because SetSepa touches just m_sepa and the
    // window title.
    SetSepa(false);
    auto* layout = new QVBoxLayout(this);

    GroupBox_Datei = new QGroupBox(QStringLiteral(" Speicherort der Lastschrift-Datei "), this);
    GroupBox_Datei->setObjectName(QStringLiteral("GroupBox_Datei"));
    auto* datei = new QHBoxLayout(GroupBox_Datei);
    Label_Datei = new QLabel(GroupBox_Datei);
    Label_Datei->setObjectName(QStringLiteral("Label_Datei"));
    Label_Datei->setMinimumWidth(360);
    Label_Datei->setWordWrap(true);
    datei->addWidget(Label_Datei, 1);
    Button_Datei = new QToolButton(GroupBox_Datei);
    Button_Datei->setObjectName(QStringLiteral("Button_Datei"));
    Button_Datei->setText(QStringLiteral("..."));
    Button_Datei->setToolTip(QStringLiteral("Ordner durchsuchen ..."));
    connect(Button_Datei, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ButtonDateiClick(); }); });
    datei->addWidget(Button_Datei);
    layout->addWidget(GroupBox_Datei);

    auto* konto = new QGroupBox(QStringLiteral(" Empfängerkonto "), this);
    konto->setObjectName(QStringLiteral("GroupBox_Konto"));
    auto* form = new QFormLayout(konto);
    const auto value = [konto, form](const char* name, const QString& caption) {
        auto* l = new QLabel(konto);
        l->setObjectName(QString::fromLatin1(name));
        form->addRow(caption, l);
        return l;
    };
    Label_Kontoinhaber = value("Label_Kontoinhaber", QStringLiteral("Kontoinhaber:"));
    Label_Kontonummer = value("Label_Kontonummer", QStringLiteral("Kontonummer:"));
    Label_BLZ = value("Label_BLZ", QStringLiteral("Bankleitzahl:"));
    Label_GlaeubigerID = value("Label_GlaeubigerID", QStringLiteral("Gläubiger-ID:"));
    Label_IBAN = value("Label_IBAN", QStringLiteral("IBAN:"));
    layout->addWidget(konto);

    GroupBox_Fortschritt = new QGroupBox(QStringLiteral(" Fortschritt "), this);
    GroupBox_Fortschritt->setObjectName(QStringLiteral("GroupBox_Fortschritt"));
    auto* fortschritt = new QVBoxLayout(GroupBox_Fortschritt);
    ProgressBar = new QProgressBar(GroupBox_Fortschritt);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    fortschritt->addWidget(ProgressBar);
    layout->addWidget(GroupBox_Fortschritt);

    auto* buttons = new QHBoxLayout;
    Button_Export = new QPushButton(QStringLiteral("Erstellung starten"), this);
    Button_Export->setObjectName(QStringLiteral("Button_Export"));
    // A push button in a dialog is an auto-default button unless told otherwise, so Enter could
    // start the export by accident.
    Button_Export->setAutoDefault(false);
    connect(Button_Export, &QPushButton::clicked, this, [this] { ButtonExportClick(); });
    Button_Close = new QPushButton(QStringLiteral(" Schließen"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setAutoDefault(false);
    connect(Button_Close, &QPushButton::clicked, this, [this] { reject(); });
    buttons->addStretch();
    buttons->addWidget(Button_Export);
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);
}

// Decides the ending and filter of the next file chooser as well as the title; a path already
// shown in Label_Datei keeps its old ending.
void TFORM_DLG_VERTRAG_RECHNUNG_DTA::SetSepa(bool Sepa)
{
    m_sepa = Sepa;
    setWindowTitle(Sepa ? QStringLiteral("Vertragsabrechnung - Lastschrift-Datei (S€PA) erstellen")
                        : QStringLiteral("Vertragsabrechnung - Lastschrift-Datei (DTA) erstellen"));
}

void TFORM_DLG_VERTRAG_RECHNUNG_DTA::SetKonto(const QString& Inhaber, const QString& Kontonummer,
                                              const QString& BLZ, const QString& GlaeubigerID,
                                              const QString& IBAN)
{
    Label_Kontoinhaber->setText(Inhaber);
    Label_Kontonummer->setText(Kontonummer);
    Label_BLZ->setText(BLZ);
    Label_GlaeubigerID->setText(GlaeubigerID);
    Label_IBAN->setText(IBAN);
}

QString TFORM_DLG_VERTRAG_RECHNUNG_DTA::FileName() const
{
    return Label_Datei->text();
}

void TFORM_DLG_VERTRAG_RECHNUNG_DTA::SetFileName(const QString& FileName)
{
    Label_Datei->setText(FileName);
}

void TFORM_DLG_VERTRAG_RECHNUNG_DTA::ButtonDateiClick()
{
    TSaveDialog d;
    d.Title = GroupBox_Datei->title();
    d.FileName = FileName();
    d.DefaultExt = m_sepa ? QStringLiteral("xml") : QStringLiteral("DTA");
    d.Filter = m_sepa ? QStringLiteral("DTA-Dateien (*.xml)|*.xml|alle Dateien (*.*)|*.*")
                      : QStringLiteral("DTA-Dateien (*.DTA)|*.DTA|alle Dateien (*.*)|*.*");
    d.OverwritePrompt = true;
    d.PathMustExist = true;
    if (d.Execute())
        SetFileName(d.FileName);
}

void TFORM_DLG_VERTRAG_RECHNUNG_DTA::ButtonExportClick()
{
    // The method is public and may be called without the button, so the disabled button alone
    // would not stop a second start.
    if (m_started)
        return;
    m_started = true;
    // Button_Close is locked before OnStart because message processing in Fortschritt would
    // otherwise let the user close the dialog in the middle of the export.
    for (QWidget* w : std::initializer_list<QWidget*>{Button_Datei, Button_Export, Button_Close})
        w->setEnabled(false);
    QString caption;
    try {
        if (OnStart)
            caption = OnStart();
    } catch (...) {
        // After a failure the dialog can be closed again, but m_started stays true and the other
        // two buttons stay disabled, so a new try needs a new dialog.
        Button_Close->setEnabled(true);
        throw;
    }
    if (!caption.isEmpty())
        GroupBox_Fortschritt->setTitle(caption);
    Button_Close->setEnabled(true);
}

void TFORM_DLG_VERTRAG_RECHNUNG_DTA::Fortschritt(int Position)
{
    // QProgressBar ignores a value beyond its range, which would leave the bar short of the end;
    // with the default maximum of 100, 103 becomes 100.
    ProgressBar->setValue(std::min(Position, ProgressBar->maximum()));
    // OnStart holds up the event loop, so without this call pending paint and input events would
    // wait until the export ends.
    ProcessPendingMessages();
}

void TFORM_DLG_VERTRAG_RECHNUNG_DTA::reject()
{
    if (!Button_Close->isEnabled()) {
        QApplication::beep();
        return;
    }
    if (!m_started)
        IsCanceled = true;
    QDialog::reject();
}

void TFORM_DLG_VERTRAG_RECHNUNG_DTA::closeEvent(QCloseEvent* event)
{
    // The window system can ask for closing without the close button in the title bar, so the same
    // lock is checked here and the event refused.
    if (!Button_Close->isEnabled()) {
        QApplication::beep();
        event->ignore();
        return;
    }
    if (!m_started)
        IsCanceled = true;
    QDialog::closeEvent(event);
}
