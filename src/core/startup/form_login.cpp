/*
 * Runs the login dialog from the list of stored connections to the opened main window. Once its
 * timer fires, ReadConnections fills the connection box and ComboBox_MandantChange connects
 * briefly to fetch the locations of the chosen database. The login then connects again, brings the
 * database up to date, checks the user, does the daily run, loads the lookup data and opens the
 * location. FConnDatArray owns the connections and FConnDatSelection points into it, while the
 * connection record and DM belong to the whole program. Status texts let pending messages run in
 * between, so IsOnLogin and m_upgrading keep a running step from being entered or closed a second
 * time.
 */
#include "core/startup/form_login.h"

#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/mainwindow/mainwindowiface.h"
#include "core/startup/dailyrun.h"
#include "core/startup/form_dbeinstellungen.h"
#include "core/startup/logincheck.h"
#include "core/startup/registrysettings.h"
#include "core/startup/schemaupgrade.h"
#include "core/startup/startup.h"
#include "platform/application.h"
#include "platform/inifile.h"
#include "platform/registry.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// Null while there is no login dialog; other code, such as the connections dialog, tests it before
// use.
TFORM_LOGIN* FORM_LOGIN = nullptr;

namespace {

// Stands in the connection box when there is no entry. It has index 0 while FConnDatArray is
// empty, so choosing it gives no connection.
const QString NoConnectionText = QStringLiteral("--- Keine Datenbank konfiguriert ---");
const QString MakerAddress = QStringLiteral("https://www.ostradevelop.example");
// Looked up below HKEY_CLASSES_ROOT by doLogin, which stops when the key exists.
const QString SdkProductKey = QStringLiteral("Installer\\Products\\AEDDF78F1F3D2D846B5C5B02D28F9BA8");

// Restores the cursor when the scope ends.
class OverrideCursorGuard
{
public:
    ~OverrideCursorGuard()
    {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
};

// The label is in no layout, so it has to be sized to its text by hand.
QLabel* addLabel(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The login's background: a banner with the program's name above the fields, white below.
QPixmap loginPicture(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF banner(0, 0, size.width(), 128);
    QLinearGradient sky(banner.topLeft(), banner.bottomRight());
    sky.setColorAt(0, QColor(0x0B, 0x4F, 0x6C));
    sky.setColorAt(1, QColor(0x1F, 0x8A, 0x9E));
    p.fillRect(banner, sky);
    // Three swinging curves: movement, the centre's business.
    for (int i = 0; i < 3; ++i) {
        QPainterPath wave;
        // The curves start at heights 92, 103 and 114, all within the banner's 128 pixels.
        const qreal y = 92 + i * 11;
        wave.moveTo(0, y);
        wave.cubicTo(size.width() * 0.3, y - 34 + i * 6, size.width() * 0.6, y + 26 - i * 4, size.width(),
                     y - 12);
        // Each curve is fainter and thinner than the one above: opacity 70, 52, 34 and width 3,
        // 2.3, 1.6.
        p.setPen(QPen(QColor(255, 255, 255, 70 - i * 18), 3 - i * 0.7));
        p.drawPath(wave);
    }
    // A light band that fades the banner into the white of the form.
    QLinearGradient fade(0, 120, 0, 132);
    // The band covers the last 8 pixels of the banner and 4 of the white below, going from clear
    // to white.
    fade.setColorAt(0, QColor(255, 255, 255, 0));
    fade.setColorAt(1, Qt::white);
    p.fillRect(QRectF(0, 120, size.width(), 12), fade);

    QFont name(QStringLiteral("Liberation Sans"));
    // Sizes in pixels, as the picture is drawn for a dialog with fixed pixel positions.
    name.setPixelSize(34);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRectF(24, 18, size.width() - 48, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quorvel"));
    QFont motto(QStringLiteral("Liberation Sans"));
    motto.setPixelSize(13);
    p.setFont(motto);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(26, 60, size.width() - 52, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Rehasport und Funktionstraining"));
    return picture;
}

} // namespace

// Prepares the dialog without touching a database; the connections are read when Timer_ConnectDB
// fires.
TFORM_LOGIN::TFORM_LOGIN(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_LOGIN"));
    IsOnLogin = false;
    build();
    Timer_ConnectDB->stop();
    FormCreate();
}

// Clears the global pointer when it means this dialog; one set to another instance is left alone.
TFORM_LOGIN::~TFORM_LOGIN()
{
    if (FORM_LOGIN == this)
        FORM_LOGIN = nullptr;
}

// Places the controls at fixed positions in a dialog of 489 by 416 pixels, 22 of them for the
// status bar. The width stays, while fitStatusText changes the height when texts need more.
void TFORM_LOGIN::build()
{
    setWindowTitle(QStringLiteral("LOGIN"));
    setFixedSize(489, 416);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image_Login = new QLabel(this);
    Image_Login->setObjectName(QStringLiteral("Image_Login"));
    Image_Login->setGeometry(0, 0, 489, 416 - 22);
    Image_Login->setPixmap(loginPicture(Image_Login->size()));
    // Keeps the picture behind the controls that lie on it.
    Image_Login->lower();

    const int labelX = 150, editX = 250, editW = 200;
    addLabel(this, QStringLiteral("Mandant:"), labelX, 150);
    ComboBox_Mandant = new QComboBox(this);
    ComboBox_Mandant->setObjectName(QStringLiteral("ComboBox_Mandant"));
    ComboBox_Mandant->setGeometry(editX, 146, editW, 22);

    addLabel(this, QStringLiteral("Standort:"), labelX, 180);
    ComboBox_Standort = new QComboBox(this);
    ComboBox_Standort->setObjectName(QStringLiteral("ComboBox_Standort"));
    ComboBox_Standort->setGeometry(editX, 176, editW, 22);

    addLabel(this, QStringLiteral("Benutzername:"), labelX, 210);
    Edit_Benutzername = new QLineEdit(this);
    Edit_Benutzername->setObjectName(QStringLiteral("Edit_Benutzername"));
    Edit_Benutzername->setGeometry(editX, 206, editW, 22);

    addLabel(this, QStringLiteral("Passwort:"), labelX, 240);
    Edit_Passwort = new QLineEdit(this);
    Edit_Passwort->setObjectName(QStringLiteral("Edit_Passwort"));
    Edit_Passwort->setEchoMode(QLineEdit::Password);
    Edit_Passwort->setGeometry(editX, 236, editW, 22);

    BitBtn_Login = new QPushButton(QStringLiteral("&Login"), this);
    BitBtn_Login->setObjectName(QStringLiteral("BitBtn_Login"));
    BitBtn_Login->setGeometry(editX, 272, 96, 26);
    BitBtn_Abort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abort->setObjectName(QStringLiteral("BitBtn_Abort"));
    BitBtn_Abort->setGeometry(editX + 104, 272, 96, 26);
    BitBtn_Connections = new QPushButton(QStringLiteral("&Datenbankverbindungen verwalten"), this);
    BitBtn_Connections->setObjectName(QStringLiteral("BitBtn_Connections"));
    BitBtn_Connections->setGeometry(editX - 40, 306, editW + 40, 26);
    // Enter is handled by eventFilter, which moves the focus on; a default button would be pressed
    // by it instead.
    for (QPushButton* b : {BitBtn_Login, BitBtn_Abort, BitBtn_Connections}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    Label_Version = addLabel(this, QStringLiteral("Version: 0.0.0.0"), 12, 350);
    Label_Version->setObjectName(QStringLiteral("Label_Version"));
    Label_Link = addLabel(this, MakerAddress, 12, 368);
    Label_Link->setObjectName(QStringLiteral("Label_Link"));
    Label_Link->setCursor(Qt::PointingHandCursor);
    // A label sends no clicked signal, so eventFilter catches the mouse button for it.
    Label_Link->installEventFilter(this);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setGeometry(0, 416 - 22, 489, 22);
    StatusPanel_Caption = new QLabel(QStringLiteral("Status:"), StatusBar);
    // 40 pixels, or what the caption needs in the font in use.
    StatusPanel_Caption->setFixedWidth(
        std::max(40, StatusPanel_Caption->fontMetrics().horizontalAdvance(StatusPanel_Caption->text()) + 2));
    StatusPanel_Text = new QLabel(QStringLiteral("Initialisierung..."), StatusBar);
    // An upgrade step's description is longer than one line.
    StatusPanel_Text->setWordWrap(true);
    StatusBar->addWidget(StatusPanel_Caption);
    StatusBar->addWidget(StatusPanel_Text, 1);

    // Belongs to no layout: fitStatusText places it above the status bar while an upgrade runs.
    Panel_Upgrade = new QWidget(this);
    Panel_Upgrade->setObjectName(QStringLiteral("Panel_Upgrade"));
    Panel_Upgrade->setAutoFillBackground(true);
    auto* upgrade = new QVBoxLayout(Panel_Upgrade);
    upgrade->setContentsMargins(12, 6, 12, 6);
    upgrade->setSpacing(4);
    Label_UpgradeStep = new QLabel(Panel_Upgrade);
    Label_UpgradeStep->setObjectName(QStringLiteral("Label_UpgradeStep"));
    QFont bold = Label_UpgradeStep->font();
    bold.setBold(true);
    Label_UpgradeStep->setFont(bold);
    Label_UpgradePart = new QLabel(Panel_Upgrade);
    Label_UpgradePart->setObjectName(QStringLiteral("Label_UpgradePart"));
    ProgressBar_Upgrade = new QProgressBar(Panel_Upgrade);
    ProgressBar_Upgrade->setObjectName(QStringLiteral("ProgressBar_Upgrade"));
    ProgressBar_Upgrade->setTextVisible(false);
    ProgressBar_Upgrade->setFixedHeight(14);
    Label_UpgradeStop = new QLabel(Panel_Upgrade);
    Label_UpgradeStop->setObjectName(QStringLiteral("Label_UpgradeStop"));
    for (QLabel* label : {Label_UpgradeStep, Label_UpgradePart, Label_UpgradeStop}) {
        label->setWordWrap(true);
        upgrade->addWidget(label);
    }
    // The loop has added step, part and stop text; index 2 puts the bar between part and stop
    // text.
    upgrade->insertWidget(2, ProgressBar_Upgrade);
    Panel_Upgrade->hide();

    Timer_ConnectDB = new QTimer(this);
    Timer_ConnectDB->setObjectName(QStringLiteral("Timer_ConnectDB"));
    // 100 milliseconds after its start; the handler stops the timer, so each start gives one run.
    Timer_ConnectDB->setInterval(100);
    connect(Timer_ConnectDB, &QTimer::timeout, this, [this] { Timer_ConnectDBTimer(); });

    // This order also decides where Enter leads, since focusNextFrom follows the focus chain.
    setTabOrder(ComboBox_Mandant, ComboBox_Standort);
    setTabOrder(ComboBox_Standort, Edit_Benutzername);
    setTabOrder(Edit_Benutzername, Edit_Passwort);
    setTabOrder(Edit_Passwort, BitBtn_Login);
    setTabOrder(BitBtn_Login, BitBtn_Abort);
    setTabOrder(BitBtn_Abort, BitBtn_Connections);
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_Mandant), static_cast<QWidget*>(ComboBox_Standort),
                       static_cast<QWidget*>(Edit_Benutzername), static_cast<QWidget*>(Edit_Passwort),
                       static_cast<QWidget*>(BitBtn_Login), static_cast<QWidget*>(BitBtn_Abort),
                       static_cast<QWidget*>(BitBtn_Connections)})
        w->installEventFilter(this);

    // activated comes from a choice of the user. ReadConnections sets the index in code and
    // therefore calls the handler itself.
    connect(ComboBox_Mandant, qOverload<int>(&QComboBox::activated), this,
            [this](int) { ComboBox_MandantChange(); });
    connect(BitBtn_Login, &QPushButton::clicked, this, [this] { BitBtn_LoginClick(); });
    connect(BitBtn_Abort, &QPushButton::clicked, this, [this] { abortClick(); });
    connect(BitBtn_Connections, &QPushButton::clicked, this, [this] { BitBtn_ConnectionsClick(); });
}

QString TFORM_LOGIN::DevelopLoginFileName()
{
    return DevMarkerFileName();
}

// Fills in user name and password from the section DEBUG of the marker file, if it exists; a
// missing value leaves its edit empty.
void TFORM_LOGIN::FormCreate()
{
    const QString file = DevelopLoginFileName();
    if (!QFileInfo::exists(file))
        return;
    TIniFile ini(file);
    Edit_Benutzername->setText(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("USER"), QString()));
    Edit_Passwort->setText(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("PASSWD"), QString()));
}

TModalResult TFORM_LOGIN::ShowModal()
{
    return exec();
}

// Runs FormShow on the first show event alone, as Qt sends another each time the dialog is shown
// again.
void TFORM_LOGIN::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFORM_LOGIN::FormShow()
{
    ProcessPendingMessages();
    ShowStatusText(QStringLiteral("Programm wird initialisiert..."), 0);
    // Stays until Timer_ConnectDBTimer has read the connections and takes it away again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Label_Version->setText(QStringLiteral("Version: ") + GetProgramVersion());
    Label_Version->adjustSize();
}

QString TFORM_LOGIN::StatusText() const
{
    return StatusPanel_Text->text();
}

// Sets the text and fits the dialog to it, without running messages or waiting; the upgrade
// reports through this one.
void TFORM_LOGIN::setStatusText(const QString& Text)
{
    StatusPanel_Text->setText(Text);
    fitStatusText();
}

// Shows the text at once by letting pending messages run. User input can be handled during that,
// so callers have to be ready for it.
void TFORM_LOGIN::ShowStatusText(const QString& Text, int Milliseconds)
{
    setStatusText(Text);
    ProcessPendingMessages();
    // The wait blocks the window's thread and can be switched off with StatusWaits. Testing for
    // more than 0 also keeps a negative value out of the unsigned cast.
    if (StatusWaits && Milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(Milliseconds));
}

// Works out the dialog's height from the bottom of the fixed part at 394 pixels, adding the
// upgrade panel when shown and then the status bar. With one line of status text that is 394 + 22
// = 416; a text lacking 13 pixels makes it 429.
void TFORM_LOGIN::fitStatusText()
{
    int top = 416 - 22;
    // isHidden asks for the panel's own state; isVisible would be false as long as the dialog
    // itself is not on the screen.
    if (!Panel_Upgrade->isHidden()) {
        QLayout* layout = Panel_Upgrade->layout();
        // Each label as high as its text is drawn at the panel's width, which can be a pixel more than
        // the label's own measure.
        const QMargins margins = layout->contentsMargins();
        const int width = 489 - margins.left() - margins.right();
        for (QLabel* label : {Label_UpgradeStep, Label_UpgradePart, Label_UpgradeStop}) {
            const QRect drawn = label->fontMetrics().boundingRect(
                QRect(0, 0, width, 100000), int(label->alignment()) | Qt::TextWordWrap, label->text());
            label->setMinimumHeight(drawn.height() + label->contentsMargins().top() +
                                    label->contentsMargins().bottom());
        }
        // Wrapped labels get higher as they get narrower, so the height is asked for the dialog's
        // width where the layout supports it.
        const int needed =
            layout->hasHeightForWidth() ? layout->totalHeightForWidth(489) : layout->totalSizeHint().height();
        Panel_Upgrade->setGeometry(0, top, 489, needed);
        layout->activate();
        top += needed;
    }
    // Starts from one line each time, so that the dialog shrinks again after a long text.
    int height = 22;
    // Each round gives the status bar what its text still lacks; a few are enough.
    for (int round = 0; round < 4; ++round) {
        StatusBar->setGeometry(0, top, 489, height);
        // Gives the label its new height now; otherwise the measurement below would use the old
        // one.
        if (QLayout* layout = StatusBar->layout())
            layout->activate();
        const int lacking =
            StatusPanel_Text->heightForWidth(StatusPanel_Text->width()) - StatusPanel_Text->height();
        if (lacking <= 0)
            break;
        height += lacking;
    }
    setFixedSize(489, top + height);
}

// DM does not exist until the first ConnectDatabase has created it.
void TFORM_LOGIN::closeDataModuleConnection()
{
    if (DM)
        DM->ADOConnection.Close();
}

// Reads the connections and loads the first choice. Both ways out take the wait cursor from
// FormShow away and close the connection; an error is then passed on.
void TFORM_LOGIN::Timer_ConnectDBTimer()
{
    Timer_ConnectDB->stop();
    Edit_Benutzername->setFocus();
    try {
        ReadConnections();
        // Not reached when the read fails. That matters because ReadConnections has emptied
        // FConnDatArray by then, and writing it would remove the stored entries.
        WriteDBConnections(FConnDatArray);
        // Reading disables the edits for a moment, which takes the focus away from the user name.
        if (Edit_Benutzername->isEnabled())
            Edit_Benutzername->setFocus();
    } catch (...) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        ProcessPendingMessages();
        closeDataModuleConnection();
        throw;
    }
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    ProcessPendingMessages();
    closeDataModuleConnection();
}

// The leading colons call the free function; without them the method would call itself.
void TFORM_LOGIN::ParseQuorvelRegistryKey(TDBConnectionDataArray& DBConData)
{
    ::ParseQuorvelRegistryKey(DBConData);
}

// Fills the connection box from the store, in the order of FConnDatArray, so that an index in the
// box is also an index in the array. It ends by connecting to the chosen entry.
void TFORM_LOGIN::ReadConnections()
{
    ShowStatusText(QStringLiteral("Datenbankverbindungen werden gelesen..."), 0);
    // Comes before clear(), which frees the entry it points to.
    FConnDatSelection = nullptr;
    FConnDatArray.clear();
    ParseQuorvelRegistryKey(FConnDatArray);
    if (FConnDatArray.empty()) {
        // Offered when the store gave no entry; null leaves the array empty.
        if (auto builtIn = BuiltInConnection())
            FConnDatArray.push_back(std::move(builtIn));
    }
    ComboBox_Mandant->clear();
    QPalette pal = ComboBox_Mandant->palette();
    if (!FConnDatArray.empty()) {
        // The first entry is chosen unless one is marked as default; among several marked ones the
        // last wins.
        int selected = 0;
        for (size_t i = 0; i < FConnDatArray.size(); ++i) {
            const TDBConnectionData& d = *FConnDatArray[i];
            ComboBox_Mandant->addItem(d.FIdentifier);
            if (d.FDefaultDB) {
                QFont bold = ComboBox_Mandant->font();
                bold.setBold(true);
                ComboBox_Mandant->setItemData(int(i), bold, Qt::FontRole);
                selected = int(i);
            }
        }
        ComboBox_Mandant->setCurrentIndex(selected);
        // Takes back the red text that an earlier call without connections has set.
        pal = QApplication::palette(ComboBox_Mandant);
    } else {
        ComboBox_Mandant->addItem(NoConnectionText);
        ComboBox_Mandant->setCurrentIndex(0);
        pal.setColor(QPalette::Text, Qt::red);
        pal.setColor(QPalette::ButtonText, Qt::red);
        pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
        pal.setColor(QPalette::Button, QApplication::palette().color(QPalette::Button));
    }
    ComboBox_Mandant->setPalette(pal);
    // Setting the index in code does not raise activated, so the locations have to be loaded by
    // this call.
    ComboBox_MandantChange();
}

// Leaves the connection box and the other two buttons out, so that another database can be chosen
// after a failed connect.
void TFORM_LOGIN::setLoginControlsEnabled(bool Enabled)
{
    ComboBox_Standort->setEnabled(Enabled);
    BitBtn_Login->setEnabled(Enabled);
    Edit_Benutzername->setEnabled(Enabled);
    Edit_Passwort->setEnabled(Enabled);
}

// An index of -1 means no choice, which doLogin refuses.
void TFORM_LOGIN::ResetStandortChoice()
{
    ComboBox_Standort->setCurrentIndex(-1);
}

// Connects to the chosen entry, lists its locations and closes the connection again. An error ends
// in the status line, with the login controls still disabled.
void TFORM_LOGIN::ComboBox_MandantChange()
{
    const int index = ComboBox_Mandant->currentIndex();
    // Gives null for the placeholder text, which has index 0 in an empty array.
    FConnDatSelection =
        index >= 0 && size_t(index) < FConnDatArray.size() ? FConnDatArray[size_t(index)].get() : nullptr;
    try {
        ShowStatusText(QStringLiteral("Datenbankverbindung wird aufgebaut..."), 0);
        // FStandorte and the location box are emptied and filled together, since the index in the
        // box is used to find the ID in FStandorte.
        FStandorte.clear();
        ComboBox_Standort->clear();
        // They come back once the locations have been read.
        setLoginControlsEnabled(false);
        if (FConnDatSelection) {
            FillDBConnection(DBConnection(), *FConnDatSelection);
            if (ConnectDatabase(DBConnection())) {
                ShowStatusText(QStringLiteral("Datenbankverbindung hergestellt..."), 0);
                const TSqlRows rows = DM->ADOConnection.Select(
                    QStringLiteral("SELECT Standort_ID, BezeichnungKurz\r\nFROM tab_standorte\r\nORDER BY "
                                   "BezeichnungKurz ASC\r\n"));
                for (const QVariantList& row : rows.Rows) {
                    FStandorte.append({row.value(0).toString(), row.value(1).toString()});
                    ComboBox_Standort->addItem(row.value(1).toString());
                }
                // The only location needs no choosing (a new installation has one).
                ComboBox_Standort->setCurrentIndex(FStandorte.size() == 1 ? 0 : -1);
                // doLogin remembers the location for the default connection alone, so it is looked
                // up for that one alone.
                if (FConnDatSelection->FDefaultDB) {
                    const QString stored = ReadRegString(QString(), QStringLiteral("StandortID"));
                    for (qsizetype i = 0; i < FStandorte.size(); ++i) {
                        // An ID that is empty or no longer in the list changes nothing, and the
                        // choice made above stays.
                        if (!stored.isEmpty() && FStandorte.at(i).first == stored)
                            ComboBox_Standort->setCurrentIndex(int(i));
                    }
                }
                setLoginControlsEnabled(true);
                ShowStatusText(QStringLiteral("Standorte geladen..."), 0);
            }
        }
        ShowStatusText(QStringLiteral("Warten auf Benutzereingabe..."), 0);
        // Nothing is needed from the server until the login, which connects anew.
        closeDataModuleConnection();
    } catch (const std::exception&) {
        ShowStatusText(QStringLiteral("Keine Verbindung zur Datenbank..."), 0);
        closeDataModuleConnection();
    }
}

// The inner braces destroy the dialog before the store is read again. The read also sets the
// connection record anew, which a test in the dialog may have changed.
void TFORM_LOGIN::BitBtn_ConnectionsClick()
{
    {
        TFORM_DBEINSTELLUNGEN dialog(this);
        dialog.ShowModal();
    }
    ReadConnections();
}

// Whole percent, rounded down: 3 of 8 gives 37. No work at all counts as 100. The finished state
// is held for 100 milliseconds so that it can be seen.
void TFORM_LOGIN::ProgressReport(int Count, int Done)
{
    const int percent = Count == 0 ? 100 : Done * 100 / Count;
    ShowStatusText(DailyRunProgressText(Count, Done), percent >= 100 ? 100 : 0);
}

// The status texts of doLogin let messages run, so a second click or Enter can arrive during a
// login; it is ignored here. The local struct clears the flag on each way out, an exception
// included.
void TFORM_LOGIN::BitBtn_LoginClick()
{
    if (IsOnLogin)
        return;
    IsOnLogin = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{IsOnLogin};
    CallGuarded([this] { doLogin(); });
}

// Carries out the login step by step. A step that fails returns or throws before done(mrOk), which
// leaves the dialog open for another try.
void TFORM_LOGIN::doLogin()
{
    ShowStatusText(QStringLiteral("Prüfe Signatur SDK"), 10);
    {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        // This check lies before the try block, so what Abort() raises goes to CallGuarded and not
        // to the handlers below.
        if (reg.OpenKeyReadOnly(SdkProductKey)) {
            ShowStatusText(QStringLiteral("Signatur SDK wird aktualisiert"), 100);
            Abort();
        }
    }
    const int index = ComboBox_Standort->currentIndex();
    // Catches -1, the value when no location is chosen.
    if (index < 0 || index >= FStandorte.size()) {
        ShowMessage(QStringLiteral("Kein Standort ausgewählt!"));
        return;
    }
    if (!FConnDatSelection)
        return;
    const QString standortId = FStandorte.at(index).first;
    const QString standortName = ComboBox_Standort->currentText();
    // Read back by ComboBox_MandantChange the next time the default connection is chosen.
    if (FConnDatSelection->FDefaultDB)
        WriteRegString(QString(), QStringLiteral("StandortID"), standortId);

    try {
        // The connection was closed after the locations were read, so record and connection are
        // set up again.
        FillDBConnection(DBConnection(), *FConnDatSelection);
        ShowStatusText(QStringLiteral("Verbindungsaufbau..."), 50);
        if (!ConnectDatabase(DBConnection()))
            return;

        DM->LoadTablenameList(this);
        {
            // One small query shows that the connection answers. The braces free it before the
            // upgrade takes over the connection.
            std::unique_ptr<TADOQuery> status = DM->CreateStatusQuery();
            status->SQL = QStringList{QStringLiteral("SELECT 0")};
            status->Open();
            if (!status->Eof())
                ShowStatusText(QStringLiteral("Verbindung hergestellt..."), 100);
        }
        // A database of an earlier version is brought up to date before anything reads it; one the
        // program may not work on keeps the dialog open, with the reason in the status line.
        if (!bringDatabaseUpToDate())
            return;
        ShowStatusText(QStringLiteral("Prüfe Benutzerdaten..."), 100);

        const int code = LoginCheck(Edit_Benutzername->text(), Edit_Passwort->text(), standortId.toInt());
        // Has a message of its own because it names the location; the other codes share
        // ShowLoginError.
        if (code == lrStandortVerweigert) {
            ShowLocationDenied(FStandorte.at(index).second);
            return;
        }
        if (code != lrOK) {
            ShowLoginError(code);
            return;
        }

        // Asked for after LoginCheck has accepted the user, as the following steps use its ID and
        // rights.
        TOstraBenutzerClass* user = LoggedInUser();
        user->SetServername(DBConnection().Hostname);
        user->SetDataBase(DBConnection().DBName);
        ShowStatusText(QStringLiteral("Anmeldung erfolgreich..."), 100);
        ShowStatusText(QStringLiteral("Starte Programm..."), 100);
        ShowStatusText(QStringLiteral("Datenbank wird aktualisiert..."), 100);
        if (!OstraHelper)
            throw Exception(QStringLiteral("Das Hilfsobjekt des Programms fehlt."));
        const TDateTime now = OstraHelper->OstraDateTimeNow(false);
        // Gets ProgressReport as its callback for the status line; false ends the login here.
        if (!RunDailyRunAtLogin(
                DM->ADOConnection, now, DailyRunServices(),
                [this](int count, int done) { ProgressReport(count, done); }, this))
            return;

        ShowStatusText(QStringLiteral("Lade globale Datenmengen..."), 100);
        if (!DM_GlobalLookup->Load_LookupdataOnStart())
            return;

        IMainWindow* mainWindow = MainWindow();
        DM_GlobalLookup->Load_LookupBenutzerSpezifisch(user->BenutzerID());
        // The login also works without a main window; the steps for it are then left out.
        if (mainWindow) {
            mainWindow->SetUserID(BitBtn_Login, user->BenutzerID());
            mainWindow->SetRightsAdministrationAllowed(user->IstAdmin());
            // The exception leads to the handler below, before the main window is enabled and the
            // timer started.
            if (!mainWindow->LoadStandort(standortId.toInt(), standortName))
                throw Exception(QStringLiteral("Der Standort ") + standortName +
                                QStringLiteral(" konnte nicht geöffnet werden."));
            if (mainWindow->LoadDSigZertifikat())
                ShowStatusText(QStringLiteral("Lade Zertifikat für digitale Signatur"), 1000);
        }

        // Only a login that has opened its location gets a usable main window and the timer
        // that works on its data; a failure before leaves neither behind.
        if (mainWindow)
            mainWindow->Widget()->setEnabled(true);
        SetShowMainForm(true);
        DM->Timer_AutoSelect->start();
        ProcessPendingMessages();
        setResult(mrOk);
        ProcessPendingMessages();
        done(mrOk);
    } catch (const EAbort&) {
        // An abort gets the status line and no message box, unlike the other exceptions below.
        ShowStatusText(QStringLiteral("Unbekannter Fehler bei der Anmeldung..."), 0);
    } catch (const std::exception& e) {
        // The user learns why; the developer message of old said it only on developer machines.
        ShowStatusText(QStringLiteral("Unbekannter Fehler bei der Anmeldung..."), 0);
        MessageDlg(QStringLiteral("Die Anmeldung ist fehlgeschlagen:\r\n\r\n") + ExceptionMessage(e), mtError,
                   mbOK);
    }
}

// Runs the upgrade with the login controls locked and passes its result on. The local struct End
// undoes the locking on each way out, an exception included.
bool TFORM_LOGIN::bringDatabaseUpToDate()
{
    // While this is set, abort and Escape ask the upgrade to stop instead of closing the dialog.
    m_upgrading = true;
    // Forgets a stop asked for in an earlier try.
    m_stopUpgrade = false;
    // Nothing on the window's thread may use the connection while the upgrade has it: no other
    // database, no connections dialog, no second login.
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_Mandant), static_cast<QWidget*>(BitBtn_Connections)})
        w->setEnabled(false);
    setLoginControlsEnabled(false);
    struct End
    {
        TFORM_LOGIN& f;
        ~End()
        {
            // Comes first so that showUpgradeState ignores late reports; the panel is hidden
            // before fitStatusText, which then gives its height back.
            f.m_upgrading = false;
            f.Panel_Upgrade->hide();
            f.fitStatusText();
            f.BitBtn_Abort->setEnabled(true);
            f.BitBtn_Abort->setToolTip(QString());
            f.ComboBox_Mandant->setEnabled(true);
            f.BitBtn_Connections->setEnabled(true);
            f.setLoginControlsEnabled(true);
        }
    } end{*this};
    TUpgradeWindow window;
    window.Status = [this](const QString& text) { setStatusText(text); };
    window.State = [this](const TSchemaUpgradeState& state) { showUpgradeState(state); };
    // Read with load() because the upgrade may ask from another thread than the one that handles
    // the button.
    window.StopRequested = [this] { return m_stopUpgrade.load(); };
    return BringDatabaseUpToDate(DM->ADOConnection, window, UpgradeSteps);
}

// Brings the panel in line with one report of the upgrade: step, part, bar and what the abort
// button may do.
void TFORM_LOGIN::showUpgradeState(const TSchemaUpgradeState& State)
{
    // A report that comes after the end would show the panel again.
    if (!m_upgrading)
        return;
    // A step number of 0 means that no step has begun, so a general title is shown.
    Label_UpgradeStep->setText(
        State.Step > 0
            ? QStringLiteral("Schritt %1 von %2: %3").arg(State.Step).arg(State.Steps).arg(State.StepName)
            : QStringLiteral("Aktualisierung der Datenbank"));
    QStringList part;
    if (!State.Part.isEmpty())
        part << State.Part;
    if (!State.Count.isEmpty())
        part << State.Count;
    // Gives "part: count", or just the one that is there; with neither the label is hidden and
    // takes no room.
    Label_UpgradePart->setText(part.join(QStringLiteral(": ")));
    Label_UpgradePart->setVisible(!part.isEmpty());
    if (State.Total > 0) {
        // The bar counts in thousandths: a row count may pass what it holds.
        ProgressBar_Upgrade->setRange(0, 1000);
        // 1500 of 6000 gives 250 thousandths. The clamp holds the bar at its end when more is done
        // than was expected.
        ProgressBar_Upgrade->setValue(int(std::clamp<qint64>(State.Done * 1000 / State.Total, 0, 1000)));
    } else {
        // Not known how far: the bar moves to and fro.
        ProgressBar_Upgrade->setRange(0, 0);
    }
    // Once a stop has been asked for, later reports must not enable the button again.
    if (m_stopUpgrade) {
        BitBtn_Abort->setEnabled(false);
        Label_UpgradeStop->setText(
            QStringLiteral("Die Aktualisierung wird am nächsten sicheren Punkt angehalten..."));
    } else {
        BitBtn_Abort->setEnabled(State.Stoppable);
        Label_UpgradeStop->setText(State.StopText);
    }
    BitBtn_Abort->setToolTip(Label_UpgradeStop->text());
    // Has to come before fitStatusText, which leaves out a hidden panel.
    Panel_Upgrade->show();
    fitStatusText();
}

// Closes the dialog when no upgrade runs. During one it records the wish in m_stopUpgrade and the
// dialog stays open.
void TFORM_LOGIN::abortClick()
{
    if (!m_upgrading) {
        done(mrCancel);
        return;
    }
    // Heard where the upgrade leaves the database whole (TSchemaUpgrade).
    m_stopUpgrade = true;
    // One request is enough; the disabled button also makes reject() do nothing from here on.
    BitBtn_Abort->setEnabled(false);
    Label_UpgradeStop->setText(
        QStringLiteral("Die Aktualisierung wird am nächsten sicheren Punkt angehalten..."));
    BitBtn_Abort->setToolTip(Label_UpgradeStop->text());
    fitStatusText();
}

// QDialog sends Escape and the window's close button here. During an upgrade they count as the
// abort button, as long as that is enabled.
void TFORM_LOGIN::reject()
{
    if (!m_upgrading) {
        QDialog::reject();
        return;
    }
    if (BitBtn_Abort->isEnabled())
        abortClick();
}

// Follows the focus chain to the next control that Tab could reach. The chain is a ring, so coming
// back to From means there is none and the focus stays.
void TFORM_LOGIN::focusNextFrom(QWidget* From)
{
    QWidget* next = From->nextInFocusChain();
    while (next && next != From) {
        if (next->isEnabled() && next->isVisibleTo(this) && (next->focusPolicy() & Qt::TabFocus) &&
            next->window() == this)
            break;
        next = next->nextInFocusChain();
    }
    if (!next || next == From)
        return;
    next->setFocus(Qt::TabFocusReason);
    // Enter in the password edit thus starts the login at once, as the login button is next in the
    // tab order.
    if (next == BitBtn_Login)
        BitBtn_LoginClick();
}

// Opens the maker's page on a click on the link and lets Enter move through the login controls.
// Returning true ends the event, so the control and the dialog do not act on it as well.
bool TFORM_LOGIN::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label_Link && event->type() == QEvent::MouseButtonRelease) {
        QDesktopServices::openUrl(QUrl(MakerAddress));
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched->isWidgetType()) {
            focusNextFrom(static_cast<QWidget*>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
