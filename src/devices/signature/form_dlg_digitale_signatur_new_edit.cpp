/*
 * Runs the dialog that accompanies a participant's signature from the pad's start to the result.
 * getDSignatureObject has to run before the dialog is shown: it fetches the signature component,
 * borrows its signature control and fills the customer labels, and showEvent then brings up the
 * pad. The pad's buttons come in through DoMessageFromPad. Both the pad's "Ok" and the button
 * "Erfassung beenden" lead to finishCapture, which swaps the instruction text for the captured
 * signature and refreshes the day's list. Button_CloseClick ends the dialog, with m_result once
 * the pad is no longer connected.
 */
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"

#include "core/mainwindow/form_hf.h"
#include "devices/signature/signatureworkflow.h"
#include "platform/exceptions.h"
#include "platform/screenfit.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT* TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance = nullptr;

TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT(TFORM_HF& Window,
                                                                           TDeviceModule& Devices,
                                                                           QWidget* AOwner)
    : QDialog(AOwner, Qt::Tool), m_window(Window), m_devices(Devices)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("FORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT"));
    setWindowTitle(QStringLiteral("SIGNATUR - ERFASSUNG"));
    auto* layout = new QVBoxLayout(this);
    // Builds one caption and value pair and hands the value label back through the reference, so
    // the member is set here. The "---" stays visible until getDSignatureObject or finishCapture
    // puts in the real text.
    const auto labelRow = [](QGroupBox* box, QGridLayout* grid, int row, const QString& caption,
                             QLabel*& label, const char* name) {
        grid->addWidget(new QLabel(caption, box), row, 0);
        label = new QLabel(QStringLiteral("---"), box);
        label->setObjectName(QString::fromLatin1(name));
        grid->addWidget(label, row, 1);
        // Column 1 takes the spare width, which keeps the captions narrow and the values aligned.
        grid->setColumnStretch(1, 1);
    };
    GroupBox_Information = new QGroupBox(QStringLiteral(" Informationen zur Signatur "), this);
    GroupBox_Information->setObjectName(QStringLiteral("GroupBox_Information"));
    auto* info = new QGridLayout(GroupBox_Information);
    labelRow(GroupBox_Information, info, 0, QStringLiteral("für:"), Label_fuer, "Label_fuer");
    labelRow(GroupBox_Information, info, 1, QStringLiteral("am:"), Label_am_2, "Label_am_2");
    layout->addWidget(GroupBox_Information);

    Panel_Signatur = new QWidget(this);
    Panel_Signatur->setObjectName(QStringLiteral("Panel_Signatur"));
    Panel_Signatur->setMinimumSize(400, 240);
    auto* panel = new QVBoxLayout(Panel_Signatur);
    // Without margins the signature control can fill the whole panel.
    panel->setContentsMargins(0, 0, 0, 0);
    Label_Signaturerfassung = new QLabel(Panel_Signatur);
    Label_Signaturerfassung->setObjectName(QStringLiteral("Label_Signaturerfassung"));
    Label_Signaturerfassung->setAlignment(Qt::AlignCenter);
    Label_Signaturerfassung->setWordWrap(true);
    Label_Signaturerfassung->setText(QStringLiteral("Der Erfassungsmodus ist aktiv - lassen Sie nun\n\r"
                                                    "die Unterschrift durch den Teilnehmer leisten\n\r"
                                                    "bestätigen Sie dann \"Erfassung beenden\"\n\r"));
    panel->addWidget(Label_Signaturerfassung);
    // Stretch 1 gives the panel the extra height; the group boxes keep their natural size.
    layout->addWidget(Panel_Signatur, 1);

    GroupBox_Kunde_Leistung = new QGroupBox(QStringLiteral(" Kunde / Signaturgrund "), this);
    GroupBox_Kunde_Leistung->setObjectName(QStringLiteral("GroupBox_Kunde_Leistung"));
    auto* kunde = new QGridLayout(GroupBox_Kunde_Leistung);
    labelRow(GroupBox_Kunde_Leistung, kunde, 0, QStringLiteral("Kunde:"), Label_Kunde, "Label_Kunde");
    labelRow(GroupBox_Kunde_Leistung, kunde, 1, QStringLiteral("Grund:"), Label_Signaturgrund,
             "Label_Signaturgrund");
    labelRow(GroupBox_Kunde_Leistung, kunde, 2, QStringLiteral("am:"), Label_am_1, "Label_am_1");
    layout->addWidget(GroupBox_Kunde_Leistung);

    auto* buttons = new QHBoxLayout();
    Button_Erfassung_wiederholen = new QPushButton(QStringLiteral("Wiederholen"), this);
    Button_Erfassung_wiederholen->setObjectName(QStringLiteral("Button_Erfassung_wiederholen"));
    Button_Erfassung_wiederholen->setEnabled(false);
    Button_Erfassung_Beenden = new QPushButton(QStringLiteral("Erfassung beenden"), this);
    Button_Erfassung_Beenden->setObjectName(QStringLiteral("Button_Erfassung_Beenden"));
    Button_Close = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(Button_Erfassung_wiederholen);
    buttons->addStretch(1);
    buttons->addWidget(Button_Erfassung_Beenden);
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);
    connect(Button_Erfassung_Beenden, &QPushButton::clicked, this,
            [this] { Button_Erfassung_BeendenClick(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { Button_CloseClick(); });
}

TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::~TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT()
{
    // Cleared only when it still points here, so that destroying this dialog does not drop the
    // entry of another one.
    if (Instance == this)
        Instance = nullptr;
    // The signature control belongs to the component, not to the dialog.
    if (FSigCtl) {
        // Detaching must happen before the base class destructor deletes the panel's children,
        // otherwise the component would be left with a deleted control. FSigCtl is a QPointer and
        // is already null when the component has deleted the control first.
        FSigCtl->hide();
        FSigCtl->setParent(nullptr);
    }
}

void TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::getDSignatureObject()
{
    // Kept for showEvent and Button_CloseClick, which do nothing with the pad while it is null.
    FSignature = &m_devices.Signature(m_window);
    // Without a pad type or a control FSigCtl stays null, and finishCapture then returns at once.
    // The labels below are filled in either case.
    if (FSignature->SigPadType() != spTUndefined && FSignature->WacomSigCtl()) {
        FSigCtl = FSignature->WacomSigCtl();
        // The control shares the panel with the instruction text and stays hidden until
        // finishCapture exchanges the two.
        FSigCtl->hide();
        FSigCtl->setParent(Panel_Signatur);
        Panel_Signatur->layout()->addWidget(FSigCtl);
    }
    const OstraDevDSData& d = m_window.DSData;
    setWindowTitle(QStringLiteral("SIGNATUR - [") + d.Kunde + QLatin1Char(']'));
    Label_Kunde->setText(d.Kunde);
    Label_Signaturgrund->setText(QStringLiteral("Teilnahmebestätigung ") + d.Leistung);
    // In this format "nn" stands for the minutes, as "mm" is already the month.
    Label_am_1->setText(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), d.Leistungszeitpunkt));
}

void TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FSignature && FSignature->PadConnected() && FSignature->SignaturePad())
        FSignature->SignaturePad()->ShowOver(this);
}

void TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::finishCapture()
{
    if (!FSignature || !FSigCtl)
        return;
    // Comes before the signature is read, so the labels show its state after this call.
    m_devices.DSignatureCardRemove(m_window);
    const TOstraDevSignatureObject& signature = FSigCtl->Signature();
    Label_fuer->setText(signature.Why());
    // When the participant signed; a capture without a stroke is not stored and has no time.
    Label_am_2->setText(signature.Data.IsEmpty()
                            ? QString()
                            : FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), signature.When()));
    setWindowTitle(QStringLiteral("Signatur [ ") + m_window.DSData.Kunde + QStringLiteral(" ]"));
    Label_Signaturerfassung->hide();
    FSigCtl->show();
    // Lets the exchanged panel be painted before the list refresh starts. It also delivers waiting
    // clicks, so handlers of this dialog can run in the middle of this method.
    QCoreApplication::processEvents();
    m_devices.RefreshTageslisteAfterDSSignature(m_window, false);
}

// Handles the pad's button IDs "Cancel" and "Ok"; others, such as "Clear", change nothing here.
// Neither one closes the dialog: they set the result that Button_CloseClick hands to done later.
void TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::DoMessageFromPad(const QString& AID)
{
    if (AID == QLatin1String("Cancel")) {
        Button_Close->setText(QStringLiteral("Abbrechen"));
        m_result = mrAbort;
    } else if (AID == QLatin1String("Ok")) {
        // Disabled before finishCapture, whose event processing could otherwise deliver a click
        // that starts a second capture.
        Button_Erfassung_Beenden->setEnabled(false);
        Button_Close->setText(QStringLiteral("OK"));
        // Set before finishCapture for the same reason: a close handled during its event
        // processing already finds mrOk.
        m_result = mrOk;
        finishCapture();
    }
}

void TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Button_Erfassung_BeendenClick()
{
    finishCapture();
}

void TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Button_CloseClick()
{
    // While the pad is connected, closing means cancelling: after a "Yes" the pad is released and
    // the result is mrCancel, whatever m_result holds. Any other answer leaves dialog and pad as
    // they are.
    if (FSignature && FSignature->PadConnected()) {
        if (MessageDlg(QStringLiteral("Die Signaturerfassung abbrechen?"), mtConfirmation, mbYes | mbNo) !=
            mrYes)
            return;
        FSignature->DisconnectSigPad();
        done(mrCancel);
        return;
    }
    // With the pad disconnected the earlier pad button decides: "Ok" ends the dialog with mrOk,
    // "Cancel" with mrAbort.
    if (m_result != mrNone)
        done(m_result);
}
