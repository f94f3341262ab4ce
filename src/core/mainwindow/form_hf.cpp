/*
 * Builds and runs the application's main window: menu row, side bar trees, client area for frames,
 * status bar and tray icon. The constructor creates the actions, then the layout that shows them,
 * then the user, rights and reader objects; FormShow completes the set-up once the window has been
 * shown. Commands and keys are passed to the active frame, which is reached through the active
 * location and its frame manager. On a change of location, OstraDevStandorteLoadStandort saves the
 * old location's tree nodes and info panel with saveView and brings back the new one's with
 * restoreView.
 */
#include "core/mainwindow/form_hf.h"

#include "components/cardreader/ostradevcardreader.h"
#include "components/classregistry.h"
#include "components/controlhelpers.h"
#include "components/elidedhint.h"
#include "components/melodyplayer.h"
#include "components/ostradevtabscontrol.h"
#include "components/panels/ostradevolbcontrol.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/admin/form_qrcodescan.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/favorites.h"
#include "core/mainwindow/form_dlg_loadstandort.h"
#include "core/mainwindow/form_progress.h"
#include "core/mainwindow/form_userswitch.h"
#include "core/mainwindow/konfiguration.h"
#include "core/mainwindow/moduleregistry.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "core/mainwindow/startpage.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/rights/secureobjects.h"
#include "core/settings/form_dlg_einstellungen.h"
#include "core/startup/registrysettings.h"
#include "core/startup/startup.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/screenfit.h"
#include "platform/sysutils.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadialGradient>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

// Set by the first window constructed and cleared by that same window's destructor, so a second
// instance neither replaces nor resets it. It is null before and after that window's life.
TFORM_HF* FORM_HF = nullptr;

namespace {

// A control the user types text into, where Ctrl+A marks its text.
bool takesText(const QWidget* w)
{
    // A null widget, as QApplication::focusWidget() returns when nothing has the focus, fails each
    // cast and gives false. FormKeyDown then passes Ctrl+A on to the frame.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// The client area: keeps its client-aligned frames filling it.
class TClientPanel : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // The base class handles the event first; the frames are then fitted to the size the panel
        // already has at that point.
        QFrame::resizeEvent(e);
        ApplyClientAlign(this);
    }
};

// Chooses the base colour of the round button in qvButtonPicture: blue for active, grey for
// inactive, lighter blue while the mouse is over the circle.
enum QVButtonState
{
    qvActive,
    qvInactive,
    qvHover
};

// Paints the round menu button on a transparent ground. The circle has its centre at (26, 26) and
// a radius of 21; eventFilter tests the mouse against the same centre, so a change of geometry
// here has to be made there as well.
QPixmap qvButtonPicture(QVButtonState state)
{
    QPixmap pixmap(55, 54);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre lies up and to the left of the circle's own centre, which puts the
    // highlight there and makes the button look raised.
    QRadialGradient gradient(QPointF(22, 20), 26);
    const QColor base = state == qvInactive ? QColor(150, 150, 150)
                        : state == qvHover  ? QColor(70, 150, 230)
                                            : QColor(30, 100, 190);
    gradient.setColorAt(0, base.lighter(170));
    gradient.setColorAt(1, base);
    p.setBrush(gradient);
    p.setPen(QPen(base.darker(140), 1.5));
    p.drawEllipse(QPointF(26, 26), 21, 21);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(5, 5, 42, 42), Qt::AlignCenter, QStringLiteral("Q"));
    return pixmap;
}

QIcon treeIcon(int index)
{
    // 0/1 folder closed/open, 2/3 node selected/normal, 4/5 day list selected/normal.
    static const QList<QColor> colours{QColor(222, 180, 60),  QColor(240, 200, 90), QColor(40, 110, 200),
                                       QColor(110, 150, 200), QColor(40, 150, 60),  QColor(110, 180, 110)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // An index outside the list falls back to grey instead of reading past the end.
    p.setBrush(colours.value(index, Qt::gray));
    p.setPen(colours.value(index, Qt::gray).darker(150));
    // Indexes 0 and 1 get the folder's rounded rectangle, the others a dot. The picture's order
    // must stay the one in which buildLayout hands the six icons to SetNavTreeImages.
    if (index <= 1)
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 2, 2);
    else
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(pixmap);
}

// The symbol updateTabImages puts on the tab of the current location.
QPixmap houseImage()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(200, 60, 40));
    p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(8, 1.5), QPointF(15, 8)}));
    p.setBrush(QColor(240, 230, 200));
    p.drawRect(QRectF(3.5, 8, 9, 7));
    return pixmap;
}

QString versionText()
{
    QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

// Lets waiting events run, so that progress texts get painted, and then blocks the GUI thread for
// the given time. Code called from those events can run in the middle of the caller, which is one
// reason the window is disabled during a change of location.
void pause(int ms)
{
    QCoreApplication::processEvents();
    QThread::msleep(ulong(ms));
}

// A text a message carries in WParam or LParam (the sender keeps it alive while sending).
QString messageText(qintptr p)
{
    // The number is the address of a QString, not a copy of it. The text is copied here, so the
    // result stays valid after the sender's string is gone; a zero parameter gives an empty text.
    return p ? *reinterpret_cast<const QString*>(p) : QString();
}

} // namespace

// The order of the three build steps matters: buildLayout puts the actions from buildActions into
// menus and tool bars, and FormCreate sets properties on actions and widgets that both have made.
TFORM_HF::TFORM_HF(QWidget* parent) : QMainWindow(parent)
{
    if (!FORM_HF)
        FORM_HF = this;
    setObjectName(QStringLiteral("FORM_HF"));
    setProperty("ClassName", QStringLiteral("TFORM_HF"));
    resize(1000, 730);
    // The smallest window fills a 1024 x 768 screen with its title bar and borders; the room
    // inside is what the frame leaves.
    SetMinimumFrameSize(this, QSize(1016, 768));

    // The dialog is registered under its class name with a function that opens it on the window it
    // is given. The string list the registry passes is not used.
    RegisterModuleDialog(QStringLiteral("TForm_QRCodeScan"),
                         [](TFORM_HF& window, const QStringList&) { return RunQRCodeScanDialog(&window); });
    buildActions();
    buildLayout();
    // The menu row keeps its height whatever the style says.
    GridPanel_MainMenu->setMinimumHeight(52);
    GridPanel_MainMenu->setMaximumHeight(52);
    // 54 pixels hold the 52 of the menu row plus a remainder of 2 for the footer line below it.
    // This replaces the maximum of 60 set in buildLayout.
    Panel_Menu->setFixedHeight(54);
    FormCreate();
    // Installed on the application, the filter sees events for widgets throughout the program,
    // which is how eventFilter previews keys before the focused control. It comes last because the
    // filter uses members that the steps above fill.
    qApp->installEventFilter(this);
}

TFORM_HF::~TFORM_HF()
{
    // Goes first, so that events sent while the window is being taken apart no longer reach
    // eventFilter by way of the application.
    qApp->removeEventFilter(this);
    // The poll threads end before the window they report to.
    delete OstraDevCTAPIReader_KundenKarte;
    delete OstraDevCTAPIReader_KVK;
    // The locations free their frames while the trees and the client area still exist.
    delete OstraDevStandorte;
    // ActiveFrameManager and ActiveStandortID test this pointer. With null they answer "none" and
    // 0 to anything that still asks during the rest of the destruction.
    OstraDevStandorte = nullptr;
    // The global login pointer is withdrawn only if it still points to this window's user object.
    // Another object set there in the meantime is left alone.
    if (LoggedInUser() == OstraBenutzerClass.get())
        SetLoggedInUser(nullptr);
    if (FORM_HF == this)
        FORM_HF = nullptr;
}

// Creates an action owned by the window. The object name is functional, not decorative:
// FormKeyDown finds an action among the window's direct children by such a name.
QAction* TFORM_HF::newAction(const char* name, const QString& caption)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Creates the actions and connects them to the window's methods. Those that act on a frame look it
// up when triggered, not here, so one action serves whichever location and frame is active at that
// moment.
void TFORM_HF::buildActions()
{
    Action_NavigatePriorFrame = newAction("Action_NavigatePriorFrame", QStringLiteral("Prior"));
    Action_NavigatePriorFrame->setToolTip(QStringLiteral("Zurück"));
    Action_NavigateNextFrame = newAction("Action_NavigateNextFrame", QStringLiteral("Next"));
    Action_NavigateNextFrame->setToolTip(QStringLiteral("Vor"));
    Action_Refresh_View = newAction("Action_Refresh_View", QStringLiteral("Aktualisieren"));
    Action_Refresh_View->setShortcut(QKeySequence(Qt::Key_F5));
    Action_Print_Preview = newAction("Action_Print_Preview", QStringLiteral("&Drucken"));
    Action_Print_Preview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    Action_Standort_Open = newAction("Action_Standort_Open", QStringLiteral("Standort öffnen"));
    Action_Standort_Open->setToolTip(QStringLiteral("Anmeldung an weiteren Standort(en)"));
    Action_Programmende = newAction("Action_Programmende", QStringLiteral("Programm &beenden"));
    Action_Programm_CheckUpdate =
        newAction("Action_Programm_CheckUpdate", QStringLiteral("Auf Updates prüfen"));
    Action_QuorvelNews = newAction("Action_QuorvelNews", QStringLiteral("Quorvel Informationen und News"));
    Action_Load_DLG_Rechte =
        newAction("Action_Load_DLG_Rechte", QStringLiteral("Dialog Rechteverwaltung laden"));
    Action_ShowItem_Rechte =
        newAction("Action_ShowItem_Rechte", QStringLiteral("Menüpunkt Rechteverwaltung"));
    Action_ShowItem_Rechte->setCheckable(true);
    Action_ShowItem_Rechte->setChecked(false);
    Action_Switch_User = newAction("Action_Switch_User", QStringLiteral("&Benutzer wechseln"));
    Action_Switch_User->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // A shortcut works only while some widget carries its action. buildLayout places this action
    // in no menu or tool bar, so without this line Ctrl+B would do nothing.
    addAction(Action_Switch_User);
    Action_ShowFormSettings = newAction("Action_ShowFormSettings", QStringLiteral("&Einstellungen"));

    for (QAction* a : {Action_Refresh_View, Action_Print_Preview})
        a->setShortcutContext(Qt::WindowShortcut);
    // Added to the window itself, these shortcuts do not depend on the tool bar that also shows
    // the actions.
    addAction(Action_Refresh_View);
    addAction(Action_Print_Preview);
    addAction(Action_NavigatePriorFrame);
    addAction(Action_NavigateNextFrame);

    // Without an open location there is no frame manager, and the command does nothing. The same
    // holds for the next action.
    connect(Action_NavigatePriorFrame, &QAction::triggered, this, [this] {
        if (TOstraDevFrameManager* fm = ActiveFrameManager())
            fm->Navigate(nvaPrior);
    });
    connect(Action_NavigateNextFrame, &QAction::triggered, this, [this] {
        if (TOstraDevFrameManager* fm = ActiveFrameManager())
            fm->Navigate(nvaNext);
    });
    connect(Action_Refresh_View, &QAction::triggered, this, [this] { RefreshFrame(); });
    // The empty report name has no effect, as PrintReportOnFrame ignores it.
    connect(Action_Print_Preview, &QAction::triggered, this,
            [this] { PrintReportOnFrame(ActiveFrame(), QString()); });
    connect(Action_Standort_Open, &QAction::triggered, this, [this] { Action_Standort_OpenExecute(); });
    connect(Action_Programmende, &QAction::triggered, this, [this] { Action_ProgrammendeExecute(); });
    connect(Action_QuorvelNews, &QAction::triggered, this, [this] { ShowNewsFrame(); });
    // StartUpdater is an optional hook and may be unset. It gets false when the user asks for the
    // check and true from CheckUpdateOnAppStart.
    connect(Action_Programm_CheckUpdate, &QAction::triggered, this, [this] {
        if (StartUpdater)
            StartUpdater(false);
    });
    connect(Action_Switch_User, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Switch_UserExecute(); }); });
    connect(Action_ShowFormSettings, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_ShowFormSettingsExecute(); }); });
    // Ticking the menu item shows the rights dialog's action only when the permission is there
    // too. SetRightsAdministrationAllowed applies the same condition from the other side, so
    // either one can change first.
    connect(Action_ShowItem_Rechte, &QAction::toggled, this, [this] {
        Action_Load_DLG_Rechte->setVisible(m_rightsAllowed && Action_ShowItem_Rechte->isChecked());
    });

    buildNavigationActions();
}

// Builds the widgets from top to bottom and connects them. Object names are set throughout because
// other code can find widgets by them; renaming one means searching for its string as well.
void TFORM_HF::buildLayout()
{
    auto* central = new QWidget(this);
    auto* mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    setCentralWidget(central);

    // Top: round button, location tabs and the two tool bars.
    Panel_Menu = new QFrame(central);
    Panel_Menu->setObjectName(QStringLiteral("Panel_Menu"));
    Panel_Menu->setMaximumHeight(60);
    auto* menuLayout = new QVBoxLayout(Panel_Menu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    GridPanel_MainMenu = new QWidget(Panel_Menu);
    GridPanel_MainMenu->setObjectName(QStringLiteral("GridPanel_MainMenu"));
    auto* grid = new QGridLayout(GridPanel_MainMenu);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The left column is as wide as the round button, which spans both rows. The tabs take 24
    // pixels of the fixed 52, leaving 28 for the tool bars; the middle column takes up spare
    // width.
    grid->setColumnMinimumWidth(0, 55);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 52);
    grid->setRowMinimumHeight(0, 24);
    grid->setRowStretch(1, 1);
    Image_QVButton = new QLabel(GridPanel_MainMenu);
    Image_QVButton->setObjectName(QStringLiteral("Image_QVButton"));
    Image_QVButton->setFixedSize(55, 52);
    // Without mouse tracking Qt reports moves only while a button is held, and the hover picture
    // in eventFilter would not appear.
    Image_QVButton->setMouseTracking(true);
    Image_QVButton->installEventFilter(this);
    grid->addWidget(Image_QVButton, 0, 0, 2, 1);
    TabSet_Standorte = new TOstraDevTabsControl(GridPanel_MainMenu);
    TabSet_Standorte->setObjectName(QStringLiteral("TabSet_Standorte"));
    TabSet_Standorte->SetTabHeight(23);
    TabSet_Standorte->setFixedHeight(24);
    grid->addWidget(TabSet_Standorte, 0, 1, 1, 2);
    ActionToolBar_HFMenue_Standard = new QToolBar(GridPanel_MainMenu);
    ActionToolBar_HFMenue_Standard->setObjectName(QStringLiteral("ActionToolBar_HFMenue_Standard"));
    ActionToolBar_HFMenue_Standard->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ActionToolBar_HFMenue_Standard->setIconSize(QSize(16, 16));
    grid->addWidget(ActionToolBar_HFMenue_Standard, 1, 1);
    ActionToolBar_HFMenue_Right = new QToolBar(GridPanel_MainMenu);
    ActionToolBar_HFMenue_Right->setObjectName(QStringLiteral("ActionToolBar_HFMenue_Right"));
    ActionToolBar_HFMenue_Right->setToolButtonStyle(Qt::ToolButtonTextOnly);
    grid->addWidget(ActionToolBar_HFMenue_Right, 1, 2);
    menuLayout->addWidget(GridPanel_MainMenu);
    Shape_MenuFooter = new QFrame(Panel_Menu);
    Shape_MenuFooter->setObjectName(QStringLiteral("Shape_MenuFooter"));
    Shape_MenuFooter->setFrameShape(QFrame::HLine);
    Shape_MenuFooter->setFrameShadow(QFrame::Sunken);
    menuLayout->addWidget(Shape_MenuFooter);
    mainLayout->addWidget(Panel_Menu);

    ActionToolBar_HFMenue_Standard->addAction(Action_NavigatePriorFrame);
    ActionToolBar_HFMenue_Standard->addAction(Action_NavigateNextFrame);
    ActionToolBar_HFMenue_Standard->addSeparator();
    ActionToolBar_HFMenue_Standard->addAction(Action_Refresh_View);
    ActionToolBar_HFMenue_Standard->addSeparator();
    // Each of these actions is followed by its own separator, so the print action after the loop
    // needs none in front of it.
    for (const char* name : {"Action_ShowHideTagesListe", "Action_ShowHideMeldungsliste"}) {
        ActionToolBar_HFMenue_Standard->addAction(WindowAction(QString::fromLatin1(name)));
        ActionToolBar_HFMenue_Standard->addSeparator();
    }
    ActionToolBar_HFMenue_Standard->addAction(Action_Print_Preview);
    for (const char* name : {"Action_ShowFormInfoDigitaleSignatur", "Action_LoadQRCodeScan"}) {
        ActionToolBar_HFMenue_Standard->addSeparator();
        ActionToolBar_HFMenue_Standard->addAction(WindowAction(QString::fromLatin1(name)));
    }
    ActionToolBar_HFMenue_Standard->addSeparator();
    // The favourites drop-down: choosing the item adds the active frame, its menu lists them.
    FavoritesMenuItem = WindowAction(QStringLiteral("Action_AddFavNodeAction"));
    FavoritesMenu = new QMenu(this);
    FavoritesMenu->setObjectName(QStringLiteral("FavoritesMenu"));
    FavoritesMenu->setProperty("NoRightsItem", true);
    FavoritesMenuItem->setMenu(FavoritesMenu);
    ActionToolBar_HFMenue_Standard->addAction(FavoritesMenuItem);
    // The tool button exists only once the action has been added, so this cannot move further up.
    // The popup mode splits the button: its face triggers the action and its arrow opens the menu.
    if (auto* button =
            qobject_cast<QToolButton*>(ActionToolBar_HFMenue_Standard->widgetForAction(FavoritesMenuItem)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    ActionToolBar_HFMenue_Right->addSeparator();
    QAction* help = WindowAction(QStringLiteral("Action_Onlinehilfe"));
    auto* helpSubMenu = new QMenu(this);
    helpSubMenu->setObjectName(QStringLiteral("HelpSubMenu"));
    helpSubMenu->setProperty("NoRightsItem", true);
    helpSubMenu->addAction(Action_QuorvelNews);
    help->setMenu(helpSubMenu);
    ActionToolBar_HFMenue_Right->addAction(help);

    // Left: active frames above the navigation trees.
    Splitter_SideBar = new QSplitter(Qt::Horizontal, central);
    Splitter_SideBar->setObjectName(QStringLiteral("Splitter_SideBar"));
    // Dragging the handle cannot shrink a side to nothing; the side bar stops at its minimum width
    // of 180.
    Splitter_SideBar->setChildrenCollapsible(false);
    Panel_Navi_Favoriten = new QWidget(Splitter_SideBar);
    Panel_Navi_Favoriten->setObjectName(QStringLiteral("Panel_Navi_Favoriten"));
    Panel_Navi_Favoriten->setMinimumWidth(180);
    auto* naviLayout = new QVBoxLayout(Panel_Navi_Favoriten);
    naviLayout->setContentsMargins(0, 0, 0, 0);
    auto* naviSplitter = new QSplitter(Qt::Vertical, Panel_Navi_Favoriten);
    naviSplitter->setChildrenCollapsible(false);
    naviLayout->addWidget(naviSplitter);

    OstraDevOLBControl_AktiveVorgaenge = new TOstraDevOLBControl(naviSplitter);
    OstraDevOLBControl_AktiveVorgaenge->setObjectName(QStringLiteral("OstraDevOLBControl_AktiveVorgaenge"));
    OstraDevOLBControl_AktiveVorgaenge->setMinimumHeight(150);
    auto* olbPanel = new TOstraDevOlbPanel(OstraDevOLBControl_AktiveVorgaenge);
    olbPanel->setObjectName(QStringLiteral("OstraDevOlbPanel_AktiveVorgaenge"));
    olbPanel->SetCaption(QStringLiteral("--- Aktive Vorgänge ---"));
    auto* olbLayout = new QVBoxLayout(olbPanel);
    olbLayout->setContentsMargins(2, 2, 2, 2);
    TreeView_AktiveVorgaenge = new QTreeWidget(olbPanel);
    TreeView_AktiveVorgaenge->setObjectName(QStringLiteral("TreeView_AktiveVorgaenge"));
    TreeView_AktiveVorgaenge->setHeaderHidden(true);
    olbLayout->addWidget(TreeView_AktiveVorgaenge);
    LoadChildren(OstraDevOLBControl_AktiveVorgaenge);

    OstraDevPanelControl_TreeViews = new TOstraDevPanelControl(naviSplitter);
    OstraDevPanelControl_TreeViews->setObjectName(QStringLiteral("OstraDevPanelControl_TreeViews"));
    struct PageDef
    {
        const char* caption;
        const char* hint;
    };
    // The order of the pages is fixed by their users: the trees below go into contents 0, 1 and 2,
    // FormCreate opens page 0, and SetAppTitle rewrites the caption of page 1 with the user's
    // name. "Username" is only there until that happens.
    const PageDef pages[] = {{"Navigation", "Programmnavigation"},
                             {"Arbeitsplatz - Username", "Arbeitsplatz des Benutzers"},
                             {"Administration", nullptr}};
    QList<QWidget*> pageContents;
    for (const PageDef& def : pages) {
        TOstraDevPCPanel* page = OstraDevPanelControl_TreeViews->NewPanel();
        page->SetCaption(QString::fromUtf8(def.caption));
        if (def.hint)
            page->setToolTip(QString::fromUtf8(def.hint));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        pageContents << page;
    }
    TreeView_Navigation = new QTreeWidget(pageContents[0]);
    TreeView_Navigation->setObjectName(QStringLiteral("TreeView_Navigation"));
    pageContents[0]->layout()->addWidget(TreeView_Navigation);
    // This page gets an empty panel instead of a tree; FormCreate has it filled through
    // buildWorkplacePanel.
    Panel_Arbeitsplatz = new QWidget(pageContents[1]);
    Panel_Arbeitsplatz->setObjectName(QStringLiteral("Panel_Arbeitsplatz"));
    pageContents[1]->layout()->addWidget(Panel_Arbeitsplatz);
    TreeView_Administration = new QTreeWidget(pageContents[2]);
    TreeView_Administration->setObjectName(QStringLiteral("TreeView_Administration"));
    pageContents[2]->layout()->addWidget(TreeView_Administration);
    for (QTreeWidget* tree : {TreeView_AktiveVorgaenge, TreeView_Navigation, TreeView_Administration}) {
        tree->setHeaderHidden(true);
        // A label wider than the tree ends in "…" and shows whole on a hover: the side bar never
        // scrolls sideways.
        FitItemsToWidth(tree);
        // Nested entries step in by less than the style's default, so that the longer labels
        // keep room at the window's first size.
        tree->setIndentation(12);
        SetNavTreeImages(tree,
                         {treeIcon(0), treeIcon(1), treeIcon(2), treeIcon(3), treeIcon(4), treeIcon(5)});
    }
    LoadChildren(OstraDevPanelControl_TreeViews);
    // A frame's node shows whole from the moment the frame opens or renames it.
    QAbstractItemModel* activeFrames = TreeView_AktiveVorgaenge->model();
    connect(activeFrames, &QAbstractItemModel::rowsInserted, this, [this] { fitTreesToLabels(); });
    // A renamed node reports dataChanged instead of an insertion, so both signals are needed to
    // keep the labels fitted.
    connect(activeFrames, &QAbstractItemModel::dataChanged, this, [this] { fitTreesToLabels(); });
    naviSplitter->addWidget(OstraDevOLBControl_AktiveVorgaenge);
    naviSplitter->addWidget(OstraDevPanelControl_TreeViews);
    naviSplitter->setSizes({176, 500});
    // Extra height goes to the navigation pages below; the list of active frames keeps its share.
    naviSplitter->setStretchFactor(1, 1);

    Panel_Bereich = new TClientPanel(Splitter_SideBar);
    Panel_Bereich->setObjectName(QStringLiteral("Panel_Bereich"));
    Panel_Bereich->setFrameShape(QFrame::Panel);
    Panel_Bereich->setFrameShadow(QFrame::Sunken);
    Splitter_SideBar->addWidget(Panel_Navi_Favoriten);
    Splitter_SideBar->addWidget(Panel_Bereich);
    Splitter_SideBar->setStretchFactor(1, 1);
    // 200 and 800 add up to the first window width of 1000. The stretch factor gives later growth
    // to the client area.
    Splitter_SideBar->setSizes({200, 800});
    mainLayout->addWidget(Splitter_SideBar, 1);

    // Bottom: status bar with the reader and certificate panels.
    const int widths[5] = {450, 70, 70, 70, 50};
    // The position in this array is the panel number that StatusText and SetStatusText take.
    // Panels 1 to 3 start with the "Aus" texts for CIK, KVK and NDS and are centred; 0 and 4 start
    // empty.
    const QString texts[5] = {QString(), QStringLiteral("CIK - Aus"), QStringLiteral("KVK - Aus"),
                              QStringLiteral("NDS - Aus"), QString()};
    for (int i = 0; i < 5; ++i) {
        StatusBar[size_t(i)] = new QLabel(texts[i], statusBar());
        StatusBar[size_t(i)]->setFixedWidth(widths[i]);
        StatusBar[size_t(i)]->setFrameShape(QFrame::Panel);
        StatusBar[size_t(i)]->setFrameShadow(QFrame::Sunken);
        if (i >= 1 && i <= 3)
            StatusBar[size_t(i)]->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(StatusBar[size_t(i)]);
    }

    Timer_ActiveFrame = new QTimer(this);
    Timer_ActiveFrame->setObjectName(QStringLiteral("Timer_ActiveFrame"));
    // Has to agree with the 500 that Timer_ActiveFrameTimer passes to the frame as the time gone
    // by.
    Timer_ActiveFrame->setInterval(500);
    connect(Timer_ActiveFrame, &QTimer::timeout, this, [this] { Timer_ActiveFrameTimer(); });

    // Round menu.
    QVMenu = new QMenu(this);
    QVMenu->setObjectName(QStringLiteral("QVMenu"));
    QMenu* standortMenu = QVMenu->addMenu(QStringLiteral("&Standort"));
    standortMenu->addAction(Action_Standort_Open);
    QVMenu->addSeparator();
    QMenu* helpMenu = QVMenu->addMenu(QStringLiteral("&Hilfe"));
    helpMenu->addAction(WindowAction(QStringLiteral("Action_Onlinehilfe")));
    helpMenu->addSeparator();
    helpMenu->addAction(Action_Programm_CheckUpdate);
    QMenu* viewMenu = QVMenu->addMenu(QStringLiteral("&Ansicht"));
    viewMenu->addAction(Action_ShowItem_Rechte);
    QVMenu->addAction(Action_ShowFormSettings);
    QVMenu->addSeparator();
    QVMenu->addAction(Action_Programmende);

    // Tray icon. Its menu is no child of the window: the window is disabled during the login,
    // and "Programm beenden" must still work then.
    m_trayMenu = std::make_unique<QMenu>();
    PopupMenu_TrayIcon = m_trayMenu.get();
    PopupMenu_TrayIcon->setObjectName(QStringLiteral("PopupMenu_TrayIcon"));
    PopupMenu_TrayIcon->addAction(Action_Programm_CheckUpdate);
    PopupMenu_TrayIcon->addSeparator();
    PopupMenu_TrayIcon->addAction(Action_Programmende);
    TrayIcon = new QSystemTrayIcon(QIcon(qvButtonPicture(qvActive)), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(PopupMenu_TrayIcon);
    // Trigger is the plain click. Other reasons, such as a request for the context menu, must not
    // bring the window forward.
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            TrayIconClick();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();

    // Active frames: a click and every change of the selected node bring the frame to front.
    connect(TreeView_AktiveVorgaenge, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { treeItemAction(item); });
    // A click on the node that is already current does not change the selection, and moving with
    // the arrow keys is not a click. Each signal covers what the other misses.
    connect(TreeView_AktiveVorgaenge, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { treeItemAction(current); });
    // Keeps the root of the active frames open while it has children. Opening it is put off until
    // the event loop runs again, so the tree can finish collapsing first; the pointer is tested
    // again because the node may be gone by then.
    connect(TreeView_AktiveVorgaenge, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item == Node_ActiveFrames && item->childCount() > 0)
            QTimer::singleShot(0, this, [this] {
                if (Node_ActiveFrames)
                    Node_ActiveFrames->setExpanded(true);
            });
    });
    // An invalid parent means a top-level node was added, and the branch marks at the root are
    // turned off. Only insertions are connected here, so code that removes nodes has to call
    // RefreshCountAktiveVorgaenge itself, as saveView does.
    connect(TreeView_AktiveVorgaenge->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent) {
                if (!parent.isValid())
                    TreeView_AktiveVorgaenge->setRootIsDecorated(false);
                RefreshCountAktiveVorgaenge();
            });
    PopupMenu_TreeViews = new QMenu(this);
    PopupMenu_TreeViews->setObjectName(QStringLiteral("PopupMenu_TreeViews"));
    PopupMenu_TreeViews->addAction(WindowAction(QStringLiteral("Action_AddFavNodeAction")));
    // The navigation trees act on a double click, unlike the active frames, where a single click
    // is enough. Editing is switched off so that the double click cannot open a text editor on the
    // node.
    for (QTreeWidget* tree : {TreeView_Navigation, TreeView_Administration}) {
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* item) { treeItemAction(item); });
        tree->installEventFilter(this);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& pos) {
            // A right click selects; the menu concerns the active frame, not the node.
            if (QTreeWidgetItem* item = tree->itemAt(pos))
                tree->setCurrentItem(item);
            // The position comes in the viewport's coordinates, so the viewport, not the tree, has
            // to convert it to screen coordinates.
            PopupMenu_TreeViews->popup(tree->viewport()->mapToGlobal(pos));
        });
    }

    // Locations.
    OstraDevStandorte = new TOstraDevStandorte(this);
    // Runs while a location is being loaded. It forwards to the method that adds the tab and swaps
    // the views.
    OstraDevStandorte->FOnLoadStandort = [this](QObject* sender, TOstraDevStandort* standort, bool& allow) {
        OstraDevStandorteLoadStandort(sender, standort, allow);
    };
    // Called before the tab index moves. OstraDevStandorteLoadStandort depends on that: it reads
    // the old index to learn which location is being left.
    TabSet_Standorte->OnBeforeChange = [this](QObject*, int newIndex, bool& allow) {
        TabSet_StandorteChange(newIndex, allow);
    };
    TabSet_Standorte->OnChange = [this](QObject*, int) { updateTabImages(); };
    LoadChildren(GridPanel_MainMenu);
}

// Second half of the construction: creates the user, rights, favourites and reader objects. It
// needs the widgets from buildLayout. The database-dependent part waits for InitWorkplace, which
// runs when the window is shown.
void TFORM_HF::FormCreate()
{
    // ShowNewsFrame asks for the frame by this class name, so the registration has to come before
    // the first call.
    RegisterClass<TFRAME_QuorvelNews>(QStringLiteral("TFRAME_QuorvelNews"));
    Action_NavigateNextFrame->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    Action_NavigatePriorFrame->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    // By default the program closes without asking. InitWorkplace changes this if the registry
    // holds a usable value.
    FQuestOnAppClose = false;
    KundenReaderOnUse = false;
    KVKReaderOnUse = false;
    OnReadKundendaten = false;
    FrameInstanz_Kursanwesenheit = 1;
    buildWorkplacePanel();
    OstraDevPanelControl_TreeViews->SetActiveIndex(0);

    auto* helper = new TOstraHelperClass(this);
    // Asked anew on each call, so the helper follows a change of location. Without a location
    // manager it answers 1, whereas the window's own ActiveStandortID answers 0 in that case.
    helper->ActiveStandortSource = [this] {
        return OstraDevStandorte ? OstraDevStandorte->ActiveStandortID() : 1;
    };
    OstraBenutzerClass = std::make_unique<TOstraBenutzerClass>();
    OstraBenutzerClass->i_StandortID = 1;
    // The login pointer and the helper both receive the same object, kept alive by
    // OstraBenutzerClass. Replacing that object means setting both again.
    SetLoggedInUser(OstraBenutzerClass.get());
    helper->SetBenutzer(OstraBenutzerClass.get());
    QuorvelFavorites = std::make_unique<TOstraDevQuorvelFavorites>();
    AddRightsItemAllPopUpMenus(this);
    SecObjects = new TOstraDevSecureObjects(this);
    Image_QVButton->setPixmap(qvButtonPicture(qvActive));

    // The two card terminals: check-in (polled) and insurance card (read on demand).
    OstraDevCTAPIReader_KundenKarte = new TOstraDevCardReader(this);
    OstraDevCTAPIReader_KundenKarte->setObjectName(QStringLiteral("OstraDevCTAPIReader_KundenKarte"));
    OstraDevCTAPIReader_KVK = new TOstraDevCardReader(this);
    OstraDevCTAPIReader_KVK->setObjectName(QStringLiteral("OstraDevCTAPIReader_KVK"));
    Timer_CheckPolling = new QTimer(this);
    Timer_CheckPolling->setObjectName(QStringLiteral("Timer_CheckPolling"));
    // Once a second the device services get the chance to check the polling; what the check does
    // is left to them.
    Timer_CheckPolling->setInterval(1000);
    connect(Timer_CheckPolling, &QTimer::timeout, this,
            [this] { DeviceServices().CheckPollingTimer(*this); });
}

// Null when there is no location manager or no active location. Callers have to test for it, as
// the navigation actions and ShowNewsFrame do.
TOstraDevFrameManager* TFORM_HF::ActiveFrameManager() const
{
    TOstraDevStandort* standort = OstraDevStandorte ? OstraDevStandorte->FActiveStandort() : nullptr;
    return standort ? standort->FrameManager() : nullptr;
}

QWidget* TFORM_HF::ActiveFrame() const
{
    TOstraDevFrameManager* fm = ActiveFrameManager();
    return fm ? fm->FActiveFrame() : nullptr;
}

// 0 stands for "no location". InitWorkplace relies on this when it tests for a value above 0.
int TFORM_HF::ActiveStandortID() const
{
    return OstraDevStandorte ? OstraDevStandorte->ActiveStandortID() : 0;
}

// --- start-up ---

void TFORM_HF::SetUserID(QObject* Sender, int UserID)
{
    // The ID is taken only from a sender with this object name. A call from elsewhere, or with a
    // null sender, is dropped without a message.
    if (Sender && Sender->objectName() == QLatin1String("BitBtn_Login"))
        User_ID = UserID;
}

void TFORM_HF::SetRightsAdministrationAllowed(bool Allowed)
{
    // (An invisible action also counts as disabled: the permission is kept apart.)
    m_rightsAllowed = Allowed;
    Action_Load_DLG_Rechte->setEnabled(Allowed);
    // Permission alone does not show the action; the menu item must be ticked as well. With
    // Allowed true and the item unticked, the action is enabled but stays hidden.
    Action_Load_DLG_Rechte->setVisible(Allowed && Action_ShowItem_Rechte->isChecked());
}

bool TFORM_HF::LoadStandort(int StandortID, const QString& Standortname)
{
    // True means that a location object came back, false that none could be loaded.
    return OstraDevStandorte->LoadAStandort(StandortID, Standortname, true) != nullptr;
}

bool TFORM_HF::LoadDSigZertifikat()
{
    // The result is also stored, so that later code can ask without going to the device again.
    // OstraDevStandorteLoadStandort refreshes the same flag when the location changes.
    DSigZertifikatLoaded = GetDSigZertifikat(QString());
    return DSigZertifikatLoaded;
}

void TFORM_HF::ShowAfterLogin()
{
    // The window is disabled during the login; it is enabled before it is shown, so it takes input
    // from the start.
    setEnabled(true);
    showMaximized();
}

void TFORM_HF::RestoreFromSecondInstance()
{
    // A minimized window has to be restored first: raising it alone would leave it minimized.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TFORM_HF::showEvent(QShowEvent* e)
{
    // Does the rest of the set-up only after the window has really been shown, by way of the event
    // loop. Several show events can arrive before FormShow runs; the flag it sets makes the later
    // calls return at once.
    QMainWindow::showEvent(e);
    if (!m_formShown && ::ShowMainForm())
        QTimer::singleShot(0, this, [this] { CallGuarded([this] { FormShow(); }); });
}

void TFORM_HF::FormShow()
{
    if (m_formShown)
        return;
    // Set before the events are processed in the next step. Otherwise a show event handled there
    // could start the set-up a second time.
    m_formShown = true;
    QCoreApplication::processEvents();
    // A failing step of the workplace is shown and the window is still set up: without trees
    // and rights it could not be used at all.
    CallGuarded([this] { InitWorkplace(true); });
    CallGuarded([this] { LoadFavoritesMenu(); });
    // Each step has its own guard, so a failure in one does not keep the following ones from
    // running.
    CallGuarded([this] { CheckUpdateOnAppStart(); });
    FillTreeViews();
    ApplyRightsActions();
    QCoreApplication::processEvents();
    // Comes last, when the trees exist and the rights are applied.
    ShowNewsFrame();
}

void TFORM_HF::ApplyRightsActions()
{
    // Without a user object the user counts as no administrator, and the rights items are hidden.
    const bool admin = OstraBenutzerClass && OstraBenutzerClass->b_istAdmin;
    SetRightsAdministrationAllowed(admin);
    Action_ShowItem_Rechte->setEnabled(admin);
    Action_ShowItem_Rechte->setVisible(admin);
}

// Runs at the start and again after the settings dialog, so it must bear repetition: sound and
// check-in objects are created once and then kept, while the configuration is read afresh.
void TFORM_HF::InitWorkplace(bool StartReaders)
{
    // Goes through the window's own message handling: event() receives it and calls
    // StartCardReaders.
    if (StartReaders)
        SendMessage(this, WM_STARTCARDREADERS, reinterpret_cast<qintptr>(this));
    if (!Jingle)
        Jingle = new TOstraDevJingle(this);
    if (!CheckInOut)
        CheckInOut = CreateCheckInOut(this);

    // Without an open connection and an active location there is nothing to read the configuration
    // from. The step is left out and the registry setting below is still applied.
    if (DM && DM->ADOConnection.Connected() && ActiveStandortID() > 0) {
        EnsureLocationIniRow(DM->ADOConnection, ActiveStandortID());
        // The pointer is valid only inside this block. The guard object deletes the configuration
        // and sets the member back to null on leaving, even when applying it throws, so no
        // dangling pointer is left.
        Konfiguration = new TKonfiguration(this, &DM->ADOConnection);
        struct Release
        {
            TKonfiguration*& k;
            ~Release()
            {
                delete k;
                k = nullptr;
            }
        } release{Konfiguration};
        ApplyCheckInConfiguration(*Konfiguration, ActiveStandortID(), Jingle, CheckInOut);
    }

    // Accepts "True" and "False" in any case, or a number: "1" turns the question on and "0" turns
    // it off. A text that is none of these leaves the present value as it was.
    const QString quest = ReadRegString(QString(), QStringLiteral("QuestCloseApp"));
    if (quest.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        FQuestOnAppClose = true;
    else if (quest.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        FQuestOnAppClose = false;
    else if (double number = 0; TryStrToFloat(quest.trimmed(), number))
        FQuestOnAppClose = number != 0;
}

void TFORM_HF::Action_ShowFormSettingsExecute()
{
    // The workplace is set up again after the dialog, whatever its outcome, so changed settings
    // apply without a restart.
    ShowFormSettings(this);
    InitWorkplace(true);
}

void TFORM_HF::CheckUpdateOnAppStart()
{
    const QString value = ReadRegString(QStringLiteral("Update"), QStringLiteral("CheckOnAppStart"));
    // A missing or empty value means no check, and a text that is no clear yes falls back to the
    // default false passed here.
    if (!value.isEmpty() && KonfigurationBool(QVariant(value), false) && StartUpdater)
        StartUpdater(true);
}

void TFORM_HF::SetAppTitle()
{
    const TOstraBenutzerClass& user = *OstraBenutzerClass;
    QString database = user.str_DataBase;
    const qsizetype at = database.indexOf(QLatin1String("usr_web"));
    // Cuts the 7 characters of "usr_web" at their first occurrence, so "usr_webdata" is shown as
    // "data". A name without it is shown unchanged.
    if (at >= 0)
        database.remove(at, 7);
    TOstraDevStandort* standort = OstraDevStandorte->FActiveStandort();
    // With no active location the name and the ID are left empty and the title is still set.
    const QString name = standort ? standort->FStandortname : QString();
    const QString id = standort ? QString::number(standort->FStandort_ID) : QString();
    setWindowTitle(QStringLiteral("QUORVEL® - Version [ ") + versionText() +
                   QStringLiteral(" ] - Benutzer: ") + user.str_Benutzername +
                   QStringLiteral(" - Standort: ") + name + QStringLiteral("  (SID: ") + id +
                   QStringLiteral(") - Datenbank: ") + database + QStringLiteral(" auf ") + user.str_Server);
    if (TOstraDevPCPanel* page = OstraDevPanelControl_TreeViews->Panels(1))
        page->SetCaption(QStringLiteral("Arbeitsplatz - ") + user.str_Benutzername);
}

void TFORM_HF::ShowNewsFrame()
{
    TOstraDevFrameManager* fm = ActiveFrameManager();
    if (!fm)
        return;
    TFRAME_QuorvelNews* frame = nullptr;
    if (fm->ShowFrame(frame, QStringLiteral("FRAME_QuorvelNews"), QStringLiteral("TFRAME_QuorvelNews"),
                      nullptr, true) &&
        frame) {
        // Gives the new frame the chance to be painted before its start page is loaded.
        QCoreApplication::processEvents();
        frame->LoadStartpage();
    }
}

// --- commands on the active frame ---

void TFORM_HF::executeOnActiveFrame(const char* actionName)
{
    // Common path of the frame commands. The frame offers a command by owning an action of the
    // given name; a frame without it, or no active frame, means that nothing happens. The names
    // are plain strings, so a misspelt one gives no error.
    auto* frame = dynamic_cast<TFRAME_DEFAULT*>(ActiveFrame());
    if (!frame)
        return;
    if (auto* action = frame->findChild<QAction*>(QString::fromLatin1(actionName)))
        action->trigger();
}

void TFORM_HF::RefreshFrame()
{
    executeOnActiveFrame("ExtRefresh");
}

void TFORM_HF::SaveDataOnFrame()
{
    executeOnActiveFrame("ExtSave");
}

void TFORM_HF::SelectAllOnFrame()
{
    executeOnActiveFrame("ExtSelectAll");
}

void TFORM_HF::InitNewDataOnFrame()
{
    executeOnActiveFrame("ExtInitNewData");
}

void TFORM_HF::PrintReportOnFrame(QWidget* FFrame, const QString& FReportName)
{
    Q_UNUSED(FReportName);
    // The cast also deals with a null frame. A frame that says it cannot print gets no dialog.
    if (auto* frame = dynamic_cast<TFRAME_DEFAULT*>(FFrame); frame && frame->CanPrint())
        frame->LoadReportsDlg();
}

void TFORM_HF::Timer_ActiveFrameTimer()
{
    if (auto* frame = dynamic_cast<TFRAME_DEFAULT*>(ActiveFrame()))
        frame->OnGetTimerActiveFrame(500);
}

// Called from eventFilter before the focused control receives the key. The key is not consumed
// here, so the control still gets it afterwards.
void TFORM_HF::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    const bool alt = Shift.testFlag(Qt::AltModifier);
    switch (Key) {
    // Opens the customer overview and puts the cursor into its search field. The frame is looked
    // up after the trigger, because the action may have changed which one is active; CanFocus
    // keeps the focus from going to a field that cannot take it.
    case Qt::Key_F3:
        if (auto* action = findChild<QAction*>(QStringLiteral("Action_Load_Kundenuebersicht"),
                                               Qt::FindDirectChildrenOnly)) {
            action->trigger();
            if (QWidget* frame = ActiveFrame())
                if (auto* edit = frame->findChild<QWidget*>(QStringLiteral("Edit_Suchen"));
                    edit && CanFocus(edit))
                    edit->setFocus();
        }
        break;
    // Alt+F4 belongs to the window system, which closes the window with it, so it must not open
    // the info panel.
    case Qt::Key_F4:
        if (!alt)
            ShowInfoPanel(true);
        break;
    case Qt::Key_F10:
        ShowQVMenu();
        break;
    case Qt::Key_A:
        // In a field that takes text, Ctrl+A marks the field's text: turning over every row of the
        // list behind it as well would change what the user cannot see (a billing list's ticks).
        if (ctrl && !takesText(QApplication::focusWidget()))
            SelectAllOnFrame();
        break;
    case Qt::Key_N:
        if (ctrl)
            InitNewDataOnFrame();
        break;
    case Qt::Key_S:
        if (ctrl)
            SaveDataOnFrame();
        break;
    default:
        break;
    }
}

// Adds nothing to the base class: the window's own keys are already handled in eventFilter.
void TFORM_HF::keyPressEvent(QKeyEvent* e)
{
    QMainWindow::keyPressEvent(e);
}

bool TFORM_HF::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(e);
        // The window previews every key once, before the focused control gets it. A key a
        // control does not accept travels up to its parents as the same event: those later
        // deliveries are skipped. The address alone does not tell them apart, since the next
        // key event is often built at the same address.
        const bool travelsUp = e == m_lastPreviewed && m_lastReceiver && widget && widget != m_lastReceiver &&
                               widget->isAncestorOf(m_lastReceiver);
        // Keys in other windows, such as a dialog in front, do not trigger the main window's
        // commands. For example, Ctrl+S in a dialog does not save the frame behind it.
        if (widget && widget->window() == this && !travelsUp) {
            m_lastPreviewed = e;
            m_lastReceiver = widget;
            FormKeyDown(key->key(), key->modifiers());
        }
        // Enter does in the two trees what a double click does. Returning true stops the key here,
        // so the tree does not handle it as well.
        if ((watched == TreeView_Navigation || watched == TreeView_Administration) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            treeItemAction(static_cast<QTreeWidget*>(watched)->currentItem());
            return true;
        }
    } else if (e->type() == QEvent::KeyRelease) {
        // With the key released the remembered press is over. Forgetting it keeps a later event at
        // the same address from being taken for the old one.
        m_lastPreviewed = nullptr;
        m_lastReceiver = nullptr;
    } else if (watched == Image_QVButton) {
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress) {
            const QPointF pos = static_cast<QMouseEvent*>(e)->position();
            // The distance from the centre is cut to a whole number, so "up to 20" reaches just
            // short of the drawn radius of 21. At (40, 40) it is 19.8, cut to 19, and counts as
            // inside; at (41, 41) it is 21.2, cut to 21, and counts as outside.
            const int distance = int(std::hypot(pos.x() - 26, pos.y() - 26));
            const bool inside = distance <= 20;
            if (e->type() == QEvent::MouseMove)
                Image_QVButton->setPixmap(qvButtonPicture(inside ? qvHover : qvActive));
            else if (inside && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                ShowQVMenu();
        } else if (e->type() == QEvent::Leave) {
            // When the mouse leaves the label no further move arrives to reset the picture, so it
            // is done here.
            Image_QVButton->setPixmap(qvButtonPicture(qvActive));
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFORM_HF::ShowQVMenu()
{
    // Places the menu at the left edge of the client area, below the menu row. With a frame of
    // 1016 x 768 around a client area of 1000 x 730 the offset is 8 to the right and 19 + 60 = 79
    // down.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QPoint at(frame.left() + (frame.width() - client.width()) / 2,
                    frame.top() + (frame.height() - client.height()) / 2 + 60);
    QVMenu->popup(at);
}

void TFORM_HF::TrayIconClick()
{
    // While the program is not meant to show its main window, a click on the tray icon must not
    // bring it up either.
    if (!::ShowMainForm())
        return;
    show();
    raise();
    activateWindow();
}

QString TFORM_HF::StatusText(int panel) const
{
    // A panel number outside 0 to 4 gives an empty text; SetStatusText ignores such a number in
    // the same way.
    return (panel >= 0 && panel < 5) ? StatusBar[size_t(panel)]->text() : QString();
}

void TFORM_HF::SetStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 5)
        StatusBar[size_t(panel)]->setText(text);
}

// --- closing ---

bool TFORM_HF::CloseAllFrames()
{
    // A frame that refuses to close needs a visible window, even if the program was only in the
    // tray.
    show();
    // Every opened location, the active one first: a frame with unsaved data at another
    // location must be able to refuse as well.
    QList<TOstraDevStandort*> standorte = OstraDevStandorte->FLoadedStandorte();
    // Moving the active location to the front means the user is first asked about what is on the
    // screen, without a change of location.
    if (TOstraDevStandort* active = OstraDevStandorte->FActiveStandort()) {
        standorte.removeAll(active);
        standorte.prepend(active);
    }
    for (TOstraDevStandort* standort : standorte) {
        const QList<QWidget*> frames = standort->FrameManager()->FLoadedFrames();
        // The frames are asked from the last in the list to the first. They are only asked, not
        // closed, so a refusal part of the way through leaves them all loaded.
        for (qsizetype i = frames.size() - 1; i >= 0; --i) {
            // A loaded widget that is no TFRAME_DEFAULT has no say and does not stop the closing.
            if (auto* frame = dynamic_cast<TFRAME_DEFAULT*>(frames.at(i)); frame && !frame->CanFrameClose()) {
                // The refusing frame may belong to a location that is not showing. That location
                // is made active first; only then can bringing the frame to the front make it
                // visible.
                if (standort != OstraDevStandorte->FActiveStandort())
                    OstraDevStandorte->LoadAStandort(standort->FStandort_ID, standort->FStandortname, true);
                standort->FrameManager()->FrameToFront(frame);
                return false;
            }
        }
    }
    return true;
}

bool TFORM_HF::FormCloseQuery()
{
    // The question comes first and only if it is switched on. Any answer but yes ends the attempt
    // before a frame is asked.
    if (FQuestOnAppClose && MessageDlg(QStringLiteral("Programm beenden?"), mtConfirmation, mbYesNo) != mrYes)
        return false;
    return CloseAllFrames();
}

void TFORM_HF::closeEvent(QCloseEvent* e)
{
    // Starts as false, so if the query throws, the window stays open and unsaved data is not lost.
    bool canClose = false;
    CallGuarded([&] { canClose = FormCloseQuery(); });
    if (canClose)
        e->accept();
    else
        e->ignore();
}

void TFORM_HF::Action_ProgrammendeExecute()
{
    // While the login is open the frames are not asked, and the program can end straight away. The
    // hook is used if it is set, otherwise the start-up code's own state.
    const bool loginOpen = LoginDialogExists ? LoginDialogExists() : IsLoginRunning();
    if (!loginOpen && !FormCloseQuery())
        return;
    // A handler that is set replaces the normal request for termination; the two are never both
    // called.
    if (OnTerminate)
        OnTerminate();
    else
        RequestTermination();
}

// --- messages ---

bool TFORM_HF::event(QEvent* e)
{
    // Picks the program's own messages out of Qt's events. Returning true marks a message as
    // handled, even when its content was rejected; other events go to the base class, which the
    // window needs to work at all.
    switch (TMessageEvent::MessageOf(e)) {
    case WM_OPENKUNDE: {
        auto* m = static_cast<TMessageEvent*>(e);
        const QString sender = messageText(m->WParam());
        const QString id = messageText(m->LParam());
        // Only these two senders may open a customer, and the ID must be exactly 10 characters
        // long, the same length GetKundename demands.
        if ((sender == QLatin1String("Form_InfoPanel") || sender == QLatin1String("Neuanlage")) &&
            id.size() == 10)
            LoadFrame_Kunde(id);
        return true;
    }
    case WM_SHOWMULTIKVK: {
        const QString number = messageText(static_cast<TMessageEvent*>(e)->LParam());
        // The check-in object is created in InitWorkplace, so a message that comes earlier finds
        // null and is ignored.
        if (!number.isEmpty() && CheckInOut)
            CheckInOut->ShowMultiKVK(number);
        return true;
    }
    case WM_STARTCARDREADERS:
        DeviceServices().StartCardReaders(*this);
        return true;
    default:
        return QMainWindow::event(e);
    }
}

// --- locations ---

void TFORM_HF::RefreshCountAktiveVorgaenge()
{
    if (!Node_ActiveFrames)
        return;
    const int n = Node_ActiveFrames->childCount();
    // The root is open as long as it has children; with none it is closed.
    Node_ActiveFrames->setExpanded(n > 0);
    const QString text = QStringLiteral("Aktive Vorgänge (") + QString::number(n) + QLatin1Char(')');
    // With three open frames the caption reads "Aktive Vorgänge (3)". A new caption makes the tree
    // report dataChanged, which fits the labels again, so it is written only when it differs.
    if (Node_ActiveFrames->text(0) != text)
        Node_ActiveFrames->setText(0, text);
}

void TFORM_HF::treeItemAction(QTreeWidgetItem* item)
{
    if (QAction* action = NavNodeAction(item))
        action->trigger();
}

QWidget* TFORM_HF::infoPanelOf(TOstraDevStandort* standort) const
{
    return standort ? qobject_cast<QWidget*>(standort->FindComponent(QStringLiteral("Form_InfoPanel")))
                    : nullptr;
}

void TFORM_HF::selectTabOf(TOstraDevStandort* standort)
{
    const qsizetype index = m_tabStandorte.indexOf(standort);
    // A location without a tab leaves the selection as it is. Changing the index can come back to
    // TabSet_StandorteChange, which does nothing while a location is being loaded.
    if (index >= 0)
        TabSet_Standorte->SetTabIndex(int(index));
    updateTabImages();
}

int TFORM_HF::TabSet_StandorteGetImageIndex(int TabIndex) const
{
    // 2 stands for the house and -1 for no symbol; updateTabImages compares with the same 2.
    return TabIndex == TabSet_Standorte->TabIndex() ? 2 : -1;
}

void TFORM_HF::updateTabImages()
{
    // Painted on the first call and then reused. A static inside the function is created only
    // then, when the application object that pixmaps need already exists.
    static const QPixmap house = houseImage();
    for (int i = 0; i < TabSet_Standorte->TabCount(); ++i)
        if (TOstraDevTabItem* item = TabSet_Standorte->TabItem(i))
            item->SetSymbol(TabSet_StandorteGetImageIndex(i) == 2 ? house : QPixmap());
    TabSet_Standorte->ArrangeTabItems();
}

TOstraDevStandort* TFORM_HF::TabStandort(int index) const
{
    // The list runs parallel to the tabs: entry n belongs to tab n. An index outside it gives
    // null.
    return (index >= 0 && index < m_tabStandorte.size()) ? m_tabStandorte.at(index).data() : nullptr;
}

void TFORM_HF::TabSet_StandorteChange(int NewTab, bool& AllowChange)
{
    Q_UNUSED(AllowChange);
    // A tab selected by the loading code itself must not start another load, which would go round
    // in a circle.
    if (OstraDevStandorte->FIsOnLoadAStandort())
        return;
    if (TOstraDevStandort* standort = TabStandort(NewTab))
        OstraDevStandorte->LoadAStandort(standort->FStandort_ID, standort->FStandortname, true);
}

// Puts away the view of the location being left: its nodes and the state of its info panel go into
// a desktop object owned by that location. restoreView reads them back from there.
void TFORM_HF::saveView(TOstraDevStandort* previous)
{
    auto* desktop =
        dynamic_cast<TOstraDevQuorvelDesktop*>(previous->FindComponent(QStringLiteral("QuorvelDesktop")));
    if (!desktop)
        desktop = new TOstraDevQuorvelDesktop(previous);
    if (previous->FrameManager()->FActiveFrame()) {
        // Walks the tree from the top, adding a parent before its children. A std::function is
        // used because the lambda has to call itself.
        std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
            for (int i = 0; i < item->childCount(); ++i) {
                QTreeWidgetItem* child = item->child(i);
                if (TOstraDevNavNode* navNode = TOstraDevNavNode::OfItem(child)) {
                    // Caption and pictures live in the tree item, which is deleted below. They are
                    // copied to the node first, so that it can be built again with the same look.
                    navNode->NodeCaption = child->text(0);
                    navNode->NodeImgIdx = NavNodeImageIndex(child);
                    navNode->NodeSelIdx = NavNodeSelectedIndex(child);
                    desktop->AddNavNodeAV(navNode);
                }
                collect(child);
            }
        };
        for (int i = 0; i < TreeView_AktiveVorgaenge->topLevelItemCount(); ++i)
            collect(TreeView_AktiveVorgaenge->topLevelItem(i));
        previous->FrameManager()->HideFrames(true);
        // The children are taken out of the tree and deleted, while the root stays for the next
        // location. This must follow the collecting above, which reads from these items.
        if (Node_ActiveFrames)
            qDeleteAll(Node_ActiveFrames->takeChildren());
        RefreshCountAktiveVorgaenge();
    }
    if (QWidget* panel = infoPanelOf(previous)) {
        // The visibility is stored before the panel is hidden; the other way round it would be
        // saved as hidden.
        desktop->SaveInfopanel(panel->isVisible());
        panel->hide();
    }
}

void TFORM_HF::restoreView(TOstraDevStandort* standort)
{
    auto* desktop =
        dynamic_cast<TOstraDevQuorvelDesktop*>(standort->FindComponent(QStringLiteral("QuorvelDesktop")));
    // A location that has not been left before may have no desktop object yet. There is then
    // nothing to restore, and only the progress steps run.
    if (desktop) {
        ShowProgress(0, 100, 35, QStringLiteral("Laden der aktiven Vorgänge"));
        pause(50);
        // Its destructor runs at the end of this block, even if a node fails to restore. It
        // empties the saved list so that the next saveView does not add the same nodes again, then
        // updates the count and the info panel.
        struct Finish
        {
            TFORM_HF* w;
            TOstraDevStandort* s;
            TOstraDevQuorvelDesktop* d;
            ~Finish()
            {
                d->FNavNodesAV.clear();
                w->RefreshCountAktiveVorgaenge();
                if (QWidget* panel = w->infoPanelOf(s)) {
                    // Stays false unless the desktop sets it, so the panel is hidden when nothing
                    // says otherwise.
                    bool visible = false;
                    d->RestoreInfoPanel(visible);
                    panel->setVisible(visible);
                }
            }
        } finish{this, standort, desktop};
        // The entries are guarded pointers: a node deleted since it was saved has become null and
        // is skipped.
        for (const QPointer<TOstraDevNavNode>& navNode : desktop->FNavNodesAV)
            if (navNode)
                navNode->RestoreNode(Node_ActiveFrames, TreeView_AktiveVorgaenge);
    }
    ShowProgress(0, 100, 75, QStringLiteral("Laden der Benutzer bezogenen Menüpunkte"));
    pause(50);
    ShowProgress(0, 100, 85, QStringLiteral("Laden und Anwenden administrativer Einstellungen"));
    pause(50);
}

void TFORM_HF::OstraDevStandorteLoadStandort(QObject* Sender, TOstraDevStandort* AStandort, bool& AllowChange)
{
    Q_UNUSED(Sender);
    Q_UNUSED(AllowChange);
    TOstraDevFrameManager* fm = AStandort->FrameManager();
    // Alignment and parent are set before anything else, so frames opened for this location land
    // in the client area and fill it.
    fm->SetDefaultAlign(alClient);
    fm->SetDefaultParent(Panel_Bereich);

    // Loading a location again must not give it a second tab. List and tab control grow together
    // here, which keeps their indexes equal.
    if (!m_tabStandorte.contains(AStandort)) {
        m_tabStandorte.append(AStandort);
        TabSet_Standorte->AddTab(QLatin1Char(' ') + AStandort->FStandortname + QLatin1Char(' '));
    }
    pause(10);

    // The selected tab still belongs to the location being left, since selectTabOf runs only near
    // the end. With a single tab there is no earlier location, hence null.
    TOstraDevStandort* previous =
        TabSet_Standorte->TabCount() > 1 ? TabStandort(TabSet_Standorte->TabIndex()) : nullptr;

    // A location that was loaded without becoming the active one gets its tab, and the present
    // view remains untouched.
    if (AStandort != OstraDevStandorte->FActiveStandort())
        return;
    // The first location has no view to swap, so the progress window and the saving are left out.
    if (OstraDevStandorte->FLoadedStandorte().size() > 1) {
        raise();
        // The pauses below process events; a disabled window keeps the user from starting another
        // command or change of location in the middle of this one.
        setEnabled(false);
        // Whatever happens while saving or restoring, the progress window closes, the window
        // is usable again and the location's front frame shows.
        struct Finish
        {
            TFORM_HF* w;
            TOstraDevFrameManager* fm;
            ~Finish()
            {
                ShowProgress(0, 100, 99, QStringLiteral("Standortwechsel durchgeführt"));
                pause(50);
                ShowProgress(0, 100, 100, QString());
                CloseProgress();
                QCoreApplication::processEvents();
                w->setEnabled(true);
                fm->FrameToFront(fm->FActiveFrame());
            }
        } finish{this, fm};
        for (int i = 1; i <= 5; ++i) {
            // The number also sets the count of dots: at 3 the text ends in "...".
            ShowProgress(0, 100, i, QStringLiteral("Initialisierung läuft") + QString(i, QLatin1Char('.')));
            QThread::msleep(10);
        }
        // The old view has to be put away before the new one is restored, because both use the
        // same tree and the same root node.
        ShowProgress(0, 100, 15, QStringLiteral("Speicherung der aktuellen Ansicht"));
        pause(10);
        if (previous)
            saveView(previous);
        restoreView(AStandort);
    }
    // From here on the tab control names the new location. Doing this earlier would lose the old
    // one, which is read from the tab index above.
    selectTabOf(AStandort);
    SetAppTitle();
    activateWindow();
    QCoreApplication::processEvents();
    // The certificate is asked for again after each change to this location, so the flag does not
    // keep the answer from the previous one.
    DSigZertifikatLoaded = GetDSigZertifikat(QString());
}

void TFORM_HF::Action_Switch_UserExecute()
{
    TFORM_USERSWITCH dialog(this);
    dialog.setWindowIcon(Action_Switch_User->icon());
    // The dialog asks for the location when it needs it, through this function, and has the title
    // updated through the next one.
    dialog.ActiveStandortSource = [this] { return ActiveStandortID(); };
    dialog.OnSetAppTitle = [this] { SetAppTitle(); };
    dialog.GetUserList();
    // Anything but OK leaves trees, frames and rights as they were.
    if (dialog.ShowModal() != mrOk)
        return;
    FillTreeViews();
    // Frames the new user may not see are closed before the refresh further down, so that the
    // refresh reaches a frame that is allowed to stay.
    CloseForbiddenFrames();
    ApplyRightsToOpenForms();
    RefreshFrame();
    LoadFavoritesMenu();
    ApplyRightsActions();
    // Loads the lookup data that depends on the user, with the ID of the user now logged in. The
    // data module may not exist, hence the test.
    if (DM_GlobalLookup)
        DM_GlobalLookup->Load_LookupBenutzerSpezifisch(OstraBenutzerClass->BenutzerID());
}

void TFORM_HF::Action_Standort_OpenExecute()
{
    // Without an active location, further ones cannot be opened and the command does nothing.
    if (!OstraDevStandorte->FActiveStandort())
        return;
    TForm_DLG_LoadStandort dialog(this);
    // The dialog is shown only if loading the user's locations reports success.
    if (dialog.Load_StandorteByUser(OstraBenutzerClass->i_BenutzerID))
        dialog.ShowModal();
}

// --- services ---

QString TFORM_HF::GetKundename(const QString& Kunden_ID, int Standort_ID)
{
    // An ID that is not exactly 10 characters long is answered with an error text, not with an
    // empty one, so the caller can tell it from a customer who was not found. No query is run for
    // it.
    if (Kunden_ID.size() != 10)
        return QStringLiteral("!Interner Fehler!");
    // 0 asks for the active location. If none is active either, the query runs with location 0.
    const int standort = Standort_ID == 0 ? ActiveStandortID() : Standort_ID;
    std::unique_ptr<TADOQuery> query = DM->CreateStatusQuery();
    // The name is put together by the SQL itself and comes back as one column. The ID goes in as a
    // quoted text; the location is a number and needs no quotes.
    query->SQL.Add(
        QStringLiteral("SELECT ") +
        NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1"), QStringLiteral("Namenszusatz")}) +
        QStringLiteral(" k FROM tab_kunden WHERE Kunden_ID=") + sqlfSingleQuoted(Kunden_ID, true) +
        QStringLiteral(" AND StandortID=") + QString::number(standort));
    query->Open();
    // A customer that does not exist has no name.
    if (query->Eof())
        return QString();
    return query->Fields(0).AsString();
}

bool TFORM_HF::GetDSigZertifikat(const QString& AAddress)
{
    // The device services do the work and get the window to work on, the same way as for the card
    // readers. The callers in this class pass an empty address.
    return DeviceServices().GetDSigZertifikat(*this, AAddress);
}
