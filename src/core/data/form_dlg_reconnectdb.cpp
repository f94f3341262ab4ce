/*
 * Builds and shows the modal dialog for a lost database connection. The constructor creates the
 * widgets and layouts, ShowModal centres the dialog and runs it, and the button ends it with
 * mrAbort. The link only opens the support page and leaves the dialog open.
 */
#include "core/data/form_dlg_reconnectdb.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

TFORM_DLG_ReConnectDB::TFORM_DLG_ReConnectDB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DLG_ReConnectDB"));
    setWindowTitle(QStringLiteral("Verbindungsabbruch"));
    setModal(true);
    // Qt::WindowCloseButtonHint is left out, which asks for a title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    Image->setAlignment(Qt::AlignTop);

    Label_Text = new QLabel(this);
    Label_Text->setObjectName(QStringLiteral("Label_Text"));
    Label_Text->setText(QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen.\n"
                                       "Das Programm wird nun beendet und nicht gespeicherte Daten\n"
                                       "gehen verloren. Sollte es öfter zu Verbindungsabbrüchen kommen\n"
                                       "informieren Sie bitte Ihren Administrator oder wenden Sie sich\n"
                                       "an unser Support-Team"));

    auto* linkLine = new QLabel(QStringLiteral("unter "), this);
    Label_Link = new QLabel(this);
    Label_Link->setObjectName(QStringLiteral("Label_Link"));
    Label_Link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(SupportWebAddress()));
    Label_Link->setCursor(Qt::PointingHandCursor);
    // The label must accept the mouse for linkActivated to be sent. It does not open links by
    // itself, so the handler does that.
    Label_Link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(Label_Link, &QLabel::linkActivated, this, [this] { Label_LinkClick(); });

    Button_Beenden = new QPushButton(QStringLiteral("Programm beenden"), this);
    Button_Beenden->setObjectName(QStringLiteral("Button_Beenden"));
    // As the default button it also reacts to the Enter key.
    Button_Beenden->setDefault(true);
    connect(Button_Beenden, &QPushButton::clicked, this, [this] { Button_BeendenClick(); });

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);

    auto* textColumn = new QVBoxLayout;
    textColumn->addWidget(Label_Text);
    auto* linkRow = new QHBoxLayout;
    // The text "unter " brings its own space, so the row adds none.
    linkRow->setSpacing(0);
    linkRow->addWidget(linkLine);
    linkRow->addWidget(Label_Link);
    linkRow->addStretch();
    textColumn->addLayout(linkRow);

    auto* body = new QHBoxLayout;
    body->addWidget(Image);
    body->addLayout(textColumn, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_Beenden);

    auto* root = new QVBoxLayout(this);
    // Without a bottom margin the status bar sits on the lower edge of the dialog.
    root->setContentsMargins(8, 8, 8, 0);
    root->addLayout(body, 1);
    root->addLayout(buttons);
    root->addWidget(StatusBar);
    // At least the classic size, wider where the text needs it in the font in use.
    setFixedSize(sizeHint().expandedTo(QSize(346, 197)));
}

QString TFORM_DLG_ReConnectDB::SupportWebAddress()
{
    return QStringLiteral("https://www.quorvel.de/support");
}

// Centres the dialog on its parent, or on the active window if it has none; without either, the
// position is left to the window system. With the main window's centre at (500, 400) and a dialog
// of 346 by 197, whose own centre is (172, 98), it moves to (328, 302). The result is the value
// given to done().
TModalResult TFORM_DLG_ReConnectDB::ShowModal()
{
    if (QWidget* main = parentWidget() ? parentWidget() : QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    return exec();
}

void TFORM_DLG_ReConnectDB::Button_BeendenClick()
{
    done(mrAbort);
}

void TFORM_DLG_ReConnectDB::Label_LinkClick()
{
    QDesktopServices::openUrl(QUrl(SupportWebAddress()));
}
