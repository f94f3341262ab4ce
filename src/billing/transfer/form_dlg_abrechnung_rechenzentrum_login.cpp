/*
 * Builds and runs the login dialog for a billing centre. The constructor creates the widgets and
 * then fills in the texts and contact data of the centre held in Abrechnungszentrum. Login checks
 * that both entries are filled. For arSRZH it also opens the database connection supplied in
 * AbrechnungszentrumConnection, while for the other known centres it closes the dialog with mrOk
 * without connecting. A missing entry or a failed connection leaves the dialog unaccepted.
 */
#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"

#include "core/data/functions_global.h"
#include "platform/connection.h"
#include "platform/connectiontls.h"
#include "platform/exceptions.h"
#include "platform/statusbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The password edit shows "#" for every typed character.
class HashMaskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // QLineEdit asks its style for the mask character in password mode; other hints go on to
        // the base style unchanged.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The wording that differs between the centres: the name for the window title and the labels of
// the two edits.
struct CentreTexts
{
    QString Name;
    QString UserLabel;
    QString PasswordLabel;
};

CentreTexts centreTexts(TAbrechnungszentrum RZ)
{
    const QString kunde = QStringLiteral("Kundennummer"), passwort = QStringLiteral("Passwort");
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // here when a centre is added. arUnknow ends in the empty texts below.
    switch (RZ) {
    case arSRZH:
        return {QStringLiteral("NOVENTI HealthCare GmbH - SRZH"), kunde, QStringLiteral("Zugangscode")};
    case arASBremen:
        return {QStringLiteral("die AS-Bremen"), kunde, passwort};
    case arARNI:
        return {QStringLiteral("die ARNI"), kunde, passwort};
    case arDVZGera:
        return {QStringLiteral("DVZ Gera GmbH"), kunde, passwort};
    case arUnknow:
        break;
    }
    return {};
}

QLabel* namedLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The object name lets findChild and style sheets reach the label; the parent owns it.
    label->setObjectName(name);
    return label;
}

} // namespace

TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN::TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_DLG_ABRECHNUNG_Rechenzentrum_LOGIN"));
    auto* layout = new QVBoxLayout(this);
    // Keeps the dialog at the size its contents need: the user cannot resize it, and it adapts
    // when the centre's texts change their width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    StaticText_Hinweis = namedLabel(
        QStringLiteral("StaticText_Hinweis"),
        QStringLiteral(
            "Für den Verbindungsaufbau mit dem Rechenzentrum zur Übertragung der Abrechnungsdaten werden "
            "Zugangsdaten benötigt - Diese erhalten Sie vom jeweiligen Dienstleister"),
        this);
    StaticText_Hinweis->setAlignment(Qt::AlignCenter);
    StaticText_Hinweis->setWordWrap(true);
    // A label with word wrap has no firm width of its own; the minimum keeps the hint from being
    // wrapped into a narrow column.
    StaticText_Hinweis->setMinimumWidth(380);
    layout->addWidget(StaticText_Hinweis);

    Label_Benutzername =
        namedLabel(QStringLiteral("Label_Benutzername"), QStringLiteral("Benutzername"), this);
    Edit_Benutzername = new QLineEdit(this);
    Edit_Benutzername->setObjectName(QStringLiteral("Edit_Benutzername"));
    Label_Benutzername->setBuddy(Edit_Benutzername);
    Label_Passwort = namedLabel(QStringLiteral("Label_Passwort"), QStringLiteral("Passwort"), this);
    Edit_Passwort = new QLineEdit(this);
    Edit_Passwort->setObjectName(QStringLiteral("Edit_Passwort"));
    // Owned by the dialog, so it outlives the edit that uses it.
    auto* mask = new HashMaskStyle;
    // setStyle does not take ownership, so without a parent the style would never be deleted.
    mask->setParent(this);
    Edit_Passwort->setStyle(mask);
    Edit_Passwort->setEchoMode(QLineEdit::Password);
    Label_Passwort->setBuddy(Edit_Passwort);
    // The casts give the list one common element type, which the loop needs because labels and
    // edits differ. The order of the list is the order on screen.
    for (QWidget* w : {static_cast<QWidget*>(Label_Benutzername), static_cast<QWidget*>(Edit_Benutzername),
                       static_cast<QWidget*>(Label_Passwort), static_cast<QWidget*>(Edit_Passwort)})
        layout->addWidget(w);

    GroupBox_Kontakt = new QGroupBox(QStringLiteral(" Kontaktinformationen - Dienstleister "), this);
    GroupBox_Kontakt->setObjectName(QStringLiteral("GroupBox_Kontakt"));
    auto* grid = new QGridLayout(GroupBox_Kontakt);
    // The three value labels start empty and are filled in BrandRZData.
    Label_RZ_Tel = namedLabel(QStringLiteral("Label_RZ_Tel"), QString(), GroupBox_Kontakt);
    Label_RZ_Webseite = namedLabel(QStringLiteral("Label_RZ_Webseite"), QString(), GroupBox_Kontakt);
    Label_RZ_EMail = namedLabel(QStringLiteral("Label_RZ_EMail"), QString(), GroupBox_Kontakt);
    grid->addWidget(new QLabel(QStringLiteral("Telefon:"), GroupBox_Kontakt), 0, 0);
    grid->addWidget(Label_RZ_Tel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Webseite:"), GroupBox_Kontakt), 1, 0);
    grid->addWidget(Label_RZ_Webseite, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("E-Mail:"), GroupBox_Kontakt), 2, 0);
    grid->addWidget(Label_RZ_EMail, 2, 1);
    // Spare width goes to the values, so the captions keep their own width.
    grid->setColumnStretch(1, 1);
    layout->addWidget(GroupBox_Kontakt);

    CheckBox_TransferVO =
        new QCheckBox(QStringLiteral("gescannte Verordnungen an den Dienstleister senden"), this);
    CheckBox_TransferVO->setObjectName(QStringLiteral("CheckBox_TransferVO"));
    // Sending the scanned prescriptions is something the user has to choose.
    CheckBox_TransferVO->setChecked(false);
    layout->addWidget(CheckBox_TransferVO);

    auto* buttons = new QHBoxLayout;
    Button_Anmelden = new QPushButton(QStringLiteral("Anmelden und &Daten übertragen"), this);
    Button_Anmelden->setObjectName(QStringLiteral("Button_Anmelden"));
    // Return in one of the edits triggers this button, the same as a click.
    Button_Anmelden->setDefault(true);
    Button_Abort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Abort->setObjectName(QStringLiteral("Button_Abort"));
    buttons->addStretch(1);
    buttons->addWidget(Button_Anmelden);
    buttons->addWidget(Button_Abort);
    layout->addLayout(buttons);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Creates panel 0, the one ShowStatus writes to.
    StatusBar1->Panels().Add(QString(), 400);
    layout->addWidget(StatusBar1);

    connect(Button_Anmelden, &QPushButton::clicked, this, [this] { Login(); });
    connect(Button_Abort, &QPushButton::clicked, this, [this] { done(mrCancel); });
    Edit_Benutzername->setFocus();
    // Comes last because it writes into the labels and the check box created above.
    BrandRZData(Abrechnungszentrum);
}

// Changes the display but does not store RZ. Login and ConnectSRZH go by Abrechnungszentrum, so a
// caller who brands the dialog for another centre has to set that member as well.
void TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN::BrandRZData(TAbrechnungszentrum RZ)
{
    const CentreTexts texts = centreTexts(RZ);
    setWindowTitle(QStringLiteral("Anmeldedaten für ") + texts.Name);
    // Without a known centre the general labels from the constructor stay, and the title ends
    // after its fixed part.
    if (RZ == arUnknow)
        return;
    Label_Benutzername->setText(texts.UserLabel);
    Label_Passwort->setText(texts.PasswordLabel);
    const TRechenzentrumSettings settings = LoadRechenzentrumSettings(RZ);
    Label_RZ_Tel->setText(settings.Telefon);
    Label_RZ_Webseite->setText(settings.Webseite);
    Label_RZ_EMail->setText(settings.EMail);
    // Disabling a check box does not clear it, so the tick is removed as well; otherwise isChecked
    // would still report a choice made for another centre.
    CheckBox_TransferVO->setEnabled(RZ != arSRZH);
    if (RZ == arSRZH)
        CheckBox_TransferVO->setChecked(false);
}

TModalResult TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN::ShowModal()
{
    // Centred over the parent or, without one, over the active window. If there is neither, the
    // position is left to the window system.
    if (QWidget* owner = parentWidget() ? parentWidget() : QApplication::activeWindow()) {
        // The size must be settled before the move, as the position depends on it: with the
        // owner's centre at 500,400 and a dialog of 420 by 300, rect().center() is 209,149 and the
        // dialog goes to 291,251.
        adjustSize();
        move(owner->geometry().center() - rect().center());
    }
    // Set again here because the same dialog can be shown more than once, with the focus left
    // elsewhere.
    Edit_Benutzername->setFocus();
    return exec();
}

void TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN::ShowStatus(const QString& Text, int Milliseconds)
{
    ShowStatusText(StatusBar1, 0, Text, Milliseconds);
}

bool TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN::ConnectSRZH()
{
    if (!AbrechnungszentrumConnection)
        return false;
    // Closed before the centre is compared, so an earlier session ends even when no new one is
    // opened.
    AbrechnungszentrumConnection->Close();
    if (Abrechnungszentrum != arSRZH)
        return false;
    const TRechenzentrumSettings settings = LoadRechenzentrumSettings(arSRZH);
    TConnectionParams params;
    params.Host = settings.Host;
    // An empty or non-numeric port setting becomes 0.
    params.Port = settings.Port.toUInt();
    params.Database = settings.Datenbank;
    // Trimmed the same way as in Login's check, so what was checked there is what is sent. Blanks
    // around a password are therefore not part of it.
    params.User = Edit_Benutzername->text().trimmed();
    params.Password = Edit_Passwort->text().trimmed();
    params.SslCa = settings.SslCa;
    params.SslCert = settings.SslCert;
    params.SslKey = settings.SslKey;
    OpenVerifiedTls(*AbrechnungszentrumConnection, params);
    return AbrechnungszentrumConnection->Connected();
}

void TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN::Login()
{
    if (Abrechnungszentrum == arUnknow)
        return;
    // This centre needs a connection object from the caller; without one the click has no effect
    // and the dialog stays open.
    if (Abrechnungszentrum == arSRZH && !AbrechnungszentrumConnection)
        return;
    // Picks the first empty entry, user name before password, so the focus goes where typing has
    // to start. Blanks alone count as empty.
    QLineEdit* missing = Edit_Benutzername->text().trimmed().isEmpty() ? Edit_Benutzername
                         : Edit_Passwort->text().trimmed().isEmpty()   ? Edit_Passwort
                                                                       : nullptr;
    if (missing) {
        // The message takes its words from the labels, so it names the entries as the chosen
        // centre does.
        ShowStatus(QStringLiteral("Bitte %1 und %2 eingeben")
                       .arg(Label_Benutzername->text(), Label_Passwort->text()),
                   0);
        missing->setFocus();
        return;
    }
    ShowStatus(QStringLiteral("Verbindungsaufbau zum Rechenzentrum..."), 10);
    if (Abrechnungszentrum == arSRZH) {
        try {
            // No connection and no exception: the dialog stays open for another try.
            if (!ConnectSRZH())
                return;
        } catch (const EDatabaseError& e) {
            // The connecting text is cleared first, so it does not remain on the bar after the
            // failure. Exceptions that are not an EDatabaseError pass through unchanged.
            ShowStatus(QString(), 0);
            throw Exception(QStringLiteral("Fehler beim Verbindungsaufbau\n\r") + e.Message());
        }
    }
    ShowStatus(QStringLiteral("Verbindung hergestellt..."), 150);
    // Closes the dialog, and ShowModal returns mrOk; the edits keep their texts as long as the
    // dialog object exists.
    done(mrOk);
}
