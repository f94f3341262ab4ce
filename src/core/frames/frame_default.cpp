/*
 * Gives every frame a title bar, a set of named actions and a link to the manager that holds it.
 * Actions are triggered from outside by object name and lead to handlers a derived frame can
 * override. SetOwner supplies the manager, without which closing, bringing to front, renaming and
 * refreshing all frames do nothing; AfterConstruction creates the rights object that ApplyRights
 * needs. Qt's show, hide and resize events are passed on to OnShow, OnHide and FrameResize.
 * Helpers for queries and for a panel-based layout complete it.
 */
#include "core/frames/frame_default.h"

#include "components/panels/ostradevpanelcontrol.h"
#include "components/panels/ostradevvcloptimizer.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/rights/secureobjects.h"
#include "platform/adoquery.h"
#include "platform/colors.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

TFRAME_DEFAULT::TFRAME_DEFAULT(QWidget* parent) : QFrame(parent)
{
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(clBtnFace));
    setPalette(pal);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    Panel_Titel = new QFrame(this);
    Panel_Titel->setObjectName(QStringLiteral("Panel_Titel"));
    Panel_Titel->setFixedHeight(22);
    Panel_Titel->setAutoFillBackground(true);
    QPalette titlePal = Panel_Titel->palette();
    titlePal.setColor(QPalette::Window, ToQColor(clGray));
    titlePal.setColor(QPalette::WindowText, Qt::white);
    Panel_Titel->setPalette(titlePal);
    auto* titleLayout = new QHBoxLayout(Panel_Titel);
    titleLayout->setContentsMargins(3, 2, 3, 2);
    titleLayout->setSpacing(2);
    Label_Titel = new QLabel(QStringLiteral("Fenstertitel - überschreiben"), Panel_Titel);
    QFont titleFont = Label_Titel->font();
    titleFont.setBold(true);
    Label_Titel->setFont(titleFont);
    // The stretch of 1 gives the label all spare width, which keeps the buttons at the right edge.
    titleLayout->addWidget(Label_Titel, 1);
    Button_MiniMize = new QPushButton(QStringLiteral("-"), Panel_Titel);
    Button_MiniMize->setObjectName(QStringLiteral("Button_MiniMize"));
    Button_MiniMize->setFixedSize(17, 17);
    // Without focus on click, the button does not take the keyboard focus from the field being
    // edited.
    Button_MiniMize->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(Button_MiniMize);
    Button_Close = new QPushButton(QStringLiteral("X"), Panel_Titel);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setFixedSize(17, 17);
    Button_Close->setToolTip(QStringLiteral("Schließen"));
    Button_Close->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(Button_Close);
    m_layout->addWidget(Panel_Titel);
    QObject::connect(Button_Close, &QPushButton::clicked, this, [this] { Button_CloseClick(); });

    // The text given here becomes the object name by which RefreshAllFrames finds ExtRefresh, so
    // renaming an action breaks such lookups. OnChildSave and OnChildCancel get no handler in this
    // constructor.
    OnNodeDblClick = addAction("OnNodeDblClick");
    FrameManagerShowMe = addAction("FrameManagerShowMe");
    InitFrame = addAction("InitFrame");
    OnChildSave = addAction("OnChildSave");
    OnChildCancel = addAction("OnChildCancel");
    ExtRefresh = addAction("ExtRefresh");
    ExtSave = addAction("ExtSave");
    ExtSelectAll = addAction("ExtSelectAll");
    ExtUnselectAll = addAction("ExtUnselectAll");
    ExtInitNewData = addAction("ExtInitNewData");

    // Handlers are virtual: bound through lambdas so that overrides run.
    QObject::connect(OnNodeDblClick, &QAction::triggered, this, [this] { OnNodeDblClickExecute(); });
    QObject::connect(FrameManagerShowMe, &QAction::triggered, this, [this] { FrameManagerShowMeExecute(); });
    QObject::connect(InitFrame, &QAction::triggered, this, [this] { InitFrameExecute(); });
    QObject::connect(ExtRefresh, &QAction::triggered, this, [this] { ExtRefreshExecute(); });
    QObject::connect(ExtSave, &QAction::triggered, this, [this] { ExtSaveExecute(); });
    QObject::connect(ExtSelectAll, &QAction::triggered, this, [this] { ExtSelectAllExecute(); });
    QObject::connect(ExtUnselectAll, &QAction::triggered, this, [this] { ExtUnselectAllExecute(); });
    QObject::connect(ExtInitNewData, &QAction::triggered, this, [this] { ExtInitNewDataExecute(); });
}

TFRAME_DEFAULT::~TFRAME_DEFAULT() = default;

// The action is a child of the frame, which deletes it and through which findChild reaches it. It
// is not added to the widget's own action list, so it appears in no context menu built from that
// list.
QAction* TFRAME_DEFAULT::addAction(const char* name)
{
    auto* action = new QAction(QString::fromLatin1(name), this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void TFRAME_DEFAULT::SetOwner(QObject* AOwner)
{
    m_owner = AOwner;
    // Null when the owner is no frame manager; the methods that use the manager test for this.
    m_frameManager = dynamic_cast<TOstraDevFrameManager*>(AOwner);
}

TOstraDevFrameManager* TFRAME_DEFAULT::FrameManager() const
{
    return m_frameManager;
}

// A separate step, since nothing of a derived frame exists yet while the base constructor runs.
// The rights object is made once, but the call to the main form is repeated each time.
void TFRAME_DEFAULT::AfterConstruction()
{
    if (!SecObjects)
        SecObjects = new TOstraDevSecureObjects(this);
    if (FORM_HF)
        FORM_HF->AddRightsItemAllPopUpMenus(this);
}

void TFRAME_DEFAULT::ApplyRights()
{
    const TOstraBenutzerClass* user = LoggedInUser();
    // Without the rights object, the data module or a logged-in user this does nothing, so call it
    // after AfterConstruction and after login.
    if (SecObjects && DM && user)
        SecObjects->Execute(DM->ADOConnection, user->i_BenutzergruppenID, user->b_istAdmin);
}

QString TFRAME_DEFAULT::FrameTitle() const
{
    return Label_Titel->text();
}

void TFRAME_DEFAULT::SetFrameTitle(const QString& Title)
{
    if (Label_Titel->text() != Title)
        Label_Titel->setText(Title);
}

// Each showing starts the main form's timer and reads the certificate state anew. Without a main
// form the frame works on without either.
void TFRAME_DEFAULT::OnShow()
{
    if (FORM_HF) {
        FORM_HF->Timer_ActiveFrame->start();
        FORM_HF->DSigZertifikatLoaded = FORM_HF->GetDSigZertifikat(QString());
    }
}

void TFRAME_DEFAULT::OnHide() {}

// Counterpart to OnShow: stops the timer started there, whatever interval is passed.
void TFRAME_DEFAULT::OnGetTimerActiveFrame(int ATimerIntervall)
{
    Q_UNUSED(ATimerIntervall);
    if (FORM_HF)
        FORM_HF->Timer_ActiveFrame->stop();
}

bool TFRAME_DEFAULT::CanFrameClose()
{
    return true;
}

void TFRAME_DEFAULT::Close()
{
    // CanFrameClose is asked first, so an override that returns false keeps the frame open.
    if (!CanFrameClose() || !m_frameManager)
        return;
    m_frameManager->CloseFrame(this);
    // After CloseFrame only the global main form is used. Keep members out of here, as the manager
    // may have given up the frame by then.
    if (FORM_HF)
        FORM_HF->RefreshCountAktiveVorgaenge();
}

void TFRAME_DEFAULT::Button_CloseClick()
{
    Close();
}

void TFRAME_DEFAULT::FrameManagerShowMeExecute()
{
    if (m_frameManager)
        m_frameManager->FrameToFront(this);
}

void TFRAME_DEFAULT::RefreshAllFrames()
{
    if (!m_frameManager)
        return;
    // Covers this frame too if it is loaded. findChild prefers the nearest match, so a frame's own
    // action comes before that of a frame embedded in it; frames without one are passed over.
    for (QWidget* frame : m_frameManager->FLoadedFrames())
        if (auto* action = frame->findChild<QAction*>(QStringLiteral("ExtRefresh")))
            action->trigger();
}

// Replaces the trailing 0 of a new record's frame name with the record's ID, so that the frame can
// be found by it. "FRAME_X_0" with "AB12" becomes "FRAME_X_AB12".
void TFRAME_DEFAULT::RenameFrameForRecord(const QString& RecordID, bool DoRename)
{
    // Two capital letters and then digits only; "AB" without digits matches too.
    static const QRegularExpression idPattern(QStringLiteral("^[A-Z]{2}[0-9]*$"));
    if (RecordID.isEmpty() || !idPattern.match(RecordID).hasMatch() || !DoRename || !m_frameManager)
        return;
    const QString name = objectName();
    // Only names ending in "_0" qualify, so a frame already renamed keeps its name.
    if (!name.endsWith(QLatin1String("_0")))
        return;
    // Cuts off just the "0"; the underscore stays as the separator.
    const QString newName = name.left(name.size() - 1) + RecordID;
    // If the manager already has a component of that name, the old name stays, which keeps names
    // unique.
    if (m_frameManager->FindComponent(newName))
        return;
    setObjectName(newName);
}

// Fetches the data again by closing and opening. A closed query stays closed, an empty one is not
// run again, and the former current record is not restored.
void TFRAME_DEFAULT::ReopenQuery(TADOQuery* Query)
{
    if (!Query || !Query->Active() || Query->RecordCount() < 1)
        return;
    Query->Close();
    Query->Open();
}

bool TFRAME_DEFAULT::event(QEvent* e)
{
    // The base class handles the event first, so OnShow and OnHide run after Qt's own processing.
    const bool result = QFrame::event(e);
    // The frame's own visibility, whatever its window does.
    if (e->type() == QEvent::ShowToParent)
        OnShow();
    else if (e->type() == QEvent::HideToParent)
        OnHide();
    return result;
}

void TFRAME_DEFAULT::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    FrameResize();
}

void TFRAME_DEFAULT::FrameResize()
{
    // Applies to a frame hidden itself, not to one whose parent is hidden.
    if (isHidden())
        return;
    // A frame aligned to its parent's whole area is fitted to it. If this changes the size,
    // another resize event calls FrameResize again; the comparison with the parent's rectangle
    // ends that repetition.
    if (parentWidget() && WidgetAlign(this) == alClient && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    TOstraDevVCLOptimizer& optimizer = VCLOptimizer();
    const bool was = optimizer.Enabled();
    optimizer.SetEnabled(true);
    // Puts the optimizer's former state back at the end of the scope, also when OptimizeControls
    // throws. The optimizer is shared, so leaving it switched on would affect other users.
    struct Restore
    {
        TOstraDevVCLOptimizer& o;
        bool v;
        ~Restore() { o.SetEnabled(v); }
    } restore{optimizer, was};
    optimizer.OptimizeControls(this, {QStringLiteral("TGridPanel")});
}

void GetIKNummerOfRezept(TConnection& Connection, const QString& Rezept_ID, int Standort_ID, QString& IK)
{
    // Cleared first, so the caller never keeps an old number. Only a result of exactly one row
    // fills it; no row or several leave it empty.
    IK.clear();
    TADOQuery query(&Connection);
    query.SQL.Add(QStringLiteral("SELECT"));
    query.SQL.Add(QStringLiteral("ik.IK_Nummer"));
    query.SQL.Add(QStringLiteral("FROM tab_rezepte r"));
    // The LEFT JOIN keeps a prescription without a matching number in the result, as one row whose
    // IK_Nummer is NULL.
    query.SQL.Add(
        QStringLiteral("LEFT JOIN tab_iknummern ik ON (ik.RezeptArtID = r.RezeptArtID AND ik.IK_lfd = "
                       "r.IK_lfd AND ik.Standort_ID = r.StandortID)"));
    // An always-true start, so that each following condition can begin with AND.
    query.SQL.Add(QStringLiteral("WHERE 1"));
    query.SQL.Add(QStringLiteral("AND r.StandortID = ") + QString::number(Standort_ID));
    query.SQL.Add(QStringLiteral("AND r.Rezept_ID = ") + sqlfString(Rezept_ID, true));
    query.Open();
    if (query.Active() && query.RecordCount() == 1)
        IK = query.FieldByName(QStringLiteral("IK_Nummer")).AsString();
}

QVBoxLayout* TFRAME_DEFAULT::CreateDefaultPanelControl(TOstraDevPanelControl*& Control,
                                                       TOstraDevPCPanel*& Page, bool WithMinimize)
{
    // The panel control's header takes the place of the frame's own title bar. The hidden buttons
    // remain in use, see the header callback below.
    Panel_Titel->hide();
    Control = new TOstraDevPanelControl(this);
    Control->setObjectName(QStringLiteral("OstraDevPanelControl_Default"));
    Control->DoLoaded();
    // The options are copied, changed and handed back; changes to the copy have no effect before
    // SetHeaderOptions. The footer is handled the same way.
    TOstraDevHeaderOptions header = *Control->HeaderOptions();
    header.SetButtons(WithMinimize ? TOstraDevPCHButtons{hbsClose, hbsMinimize}
                                   : TOstraDevPCHButtons{hbsClose});
    header.SetBtnHover(true);
    header.SetBtnRounded(true);
    Control->SetHeaderOptions(header);
    TOstraDevFooterOptions footer = *Control->FooterOptions();
    footer.SetVisible(false);
    Control->SetFooterOptions(footer);
    // Header clicks are passed to the title bar's buttons, so both ways run the same handlers.
    // click() also works on a hidden button, but not on a disabled one.
    Control->OnHeaderButtonClick = [this](QObject*, TOstraDevPCHButton button) {
        if (button == hbsClose)
            Button_Close->click();
        else if (button == hbsMinimize)
            Button_MiniMize->click();
    };
    Page = Control->NewPanel();
    Page->setObjectName(QStringLiteral("OstraDevPCPanel_Default"));
    Control->SetActiveIndex(0);
    // The layout belongs to Page; the caller only fills it. Control itself is not put into a
    // layout here, so placing it is up to the caller.
    auto* layout = new QVBoxLayout(Page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

// Direction runs 0 first, 1 previous, 2 next, 3 last; other values and a closed query are ignored.
void TFRAME_DEFAULT::NavigateQuery(TDataSet* Query, int Direction)
{
    if (!Query || !Query->Active())
        return;
    switch (Direction) {
    case 0:
        Query->First();
        break;
    case 1:
        Query->Prior();
        break;
    case 2:
        Query->Next();
        break;
    case 3:
        Query->Last();
        break;
    default:
        break;
    }
}

bool TFRAME_DEFAULT::OpenQuerySQL(TADOQuery* Query, const QString& SQL)
{
    if (!Query)
        return false;
    // The query is closed before its text is replaced, so an open result of the old statement is
    // dropped even if the new one fails. False means no query, or one that is not active after
    // Open.
    Query->Close();
    Query->SetCommandText(SQL);
    Query->Open();
    return Query->Active();
}
