/*
 * Fills the page of an administration frame with a searchable list. The constructor puts the
 * search line and the splitter with grid and filter panel into PageLayout(), and the navigation
 * buttons and record count into the tool bar the base class has made. The search button and the
 * Enter key both trigger one action, which ends in a virtual method for derived frames to
 * override. Navigation goes through gridDataSet, so it does nothing without an open data set that
 * holds rows. The count caption does not follow the grid by itself: RefreshAbfragemenge writes it
 * for the data set it is given.
 */
#include "core/frames/frame_default_admin_list.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/frames/ostradevdynframesql.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/textcut.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_ADMIN_OstraDevCtrl(parent)
{
    // Virtual calls made in a constructor stop at this class, so this reaches the admin version,
    // which needs the page panel that the base constructor has already created.
    SetFrameTitle(QStringLiteral("Übersicht - Bereich - Liste (überschreiben)"));
    // Created before the search line because the button below connects to it and the event filter
    // triggers it. The lambda makes the virtual call when the action fires, so a derived override
    // is run although the connection is made in this constructor.
    Action_MasterData_Search = new QAction(QStringLiteral("Suchen"), this);
    Action_MasterData_Search->setObjectName(QStringLiteral("Action_MasterData_Search"));
    connect(Action_MasterData_Search, &QAction::triggered, this,
            [this] { Action_MasterData_SearchExecute(); });

    auto* searchPanel = new QFrame(OstraDevPCPanel_Default);
    searchPanel->setObjectName(QStringLiteral("Panel_Suchen_Buttons"));
    searchPanel->setFixedHeight(25);
    auto* search = new QHBoxLayout(searchPanel);
    search->setContentsMargins(2, 0, 2, 0);
    auto* label = new QLabel(QStringLiteral("Suchen nach:"), searchPanel);
    label->setObjectName(QStringLiteral("Label_Suchen_nach"));
    Edit_Suchen = new QLineEdit(searchPanel);
    Edit_Suchen->setObjectName(QStringLiteral("Edit_Suchen"));
    SetMaxCharacters(Edit_Suchen, 100);
    Edit_Suchen->installEventFilter(this);
    search->addWidget(label);
    search->addWidget(Edit_Suchen, 1);
    for (const auto& [name, text] : {std::pair{"SpeedButton_Suchen", "Suchen"},
                                     std::pair{"SpeedButton_Suchen_InFeldern", "in allen Feldern"},
                                     std::pair{"SpeedButton_Feldliste", "Filterpanel anzeigen"}}) {
        auto* b = new QToolButton(searchPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        search->addWidget(b);
        // The click goes through the action and not straight to the method, so disabling the
        // action switches off the button and the Enter key together.
        if (qstrcmp(name, "SpeedButton_Suchen") == 0)
            connect(b, &QToolButton::clicked, Action_MasterData_Search, &QAction::trigger);
    }
    PageLayout()->addWidget(searchPanel);

    auto* splitter = new QSplitter(OstraDevPCPanel_Default);
    splitter->setObjectName(QStringLiteral("Splitter_Filterpanel"));
    OstraDevDbGrid_Masterdata = new TOstraDevDbGrid(splitter);
    OstraDevDbGrid_Masterdata->setObjectName(QStringLiteral("OstraDevDbGrid_Masterdata"));
    // The row selection flag is added to the options the grid already has; passing dgRowSelect
    // alone would clear the others.
    OstraDevDbGrid_Masterdata->SetOptions(OstraDevDbGrid_Masterdata->Options() | dgRowSelect);
    OstraDevDbGrid_Masterdata->DoLoaded();
    Panel_Filter = new QFrame(splitter);
    Panel_Filter->setObjectName(QStringLiteral("Panel_Filter"));
    Panel_Filter->setMinimumWidth(150);
    CheckBox_Filter_Enabled = new QCheckBox(QStringLiteral("Filter anwenden"), Panel_Filter);
    CheckBox_Filter_Enabled->setObjectName(QStringLiteral("CheckBox_Filter_Enabled"));
    (new QVBoxLayout(Panel_Filter))->addWidget(CheckBox_Filter_Enabled, 0, Qt::AlignTop);
    // Splitter children are numbered in the order they are created: 0 is the grid, 1 the filter
    // panel. The grid therefore takes the extra width when the frame grows, and creating the two
    // in another order would hand it to the panel.
    splitter->setStretchFactor(0, 1);
    PageLayout()->addWidget(splitter, 1);

    const struct
    {
        const char* action;
        const char* button;
        const char* text;
        void (TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::*run)();
    } nav[] = {{"Action_MasterData_First", "ToolButton_First", "|<",
                &TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_FirstExecute},
               {"Action_MasterData_Prior", "ToolButton_Prior", "<",
                &TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_PriorExecute},
               {"Action_MasterData_Next", "ToolButton_Next", ">",
                &TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_NextExecute},
               {"Action_MasterData_Last", "ToolButton_Last", ">|",
                &TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_LastExecute}};
    for (const auto& n : nav) {
        auto* action = new QAction(QString::fromLatin1(n.text), this);
        action->setObjectName(QString::fromLatin1(n.action));
        // Copied by value because nav, to which n refers, is gone once the constructor returns,
        // while the lambda lives as long as the connection.
        const auto run = n.run;
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        auto* button = new QToolButton(ToolBar_Buttons);
        button->setObjectName(QString::fromLatin1(n.button));
        // The button takes its text from the action and triggers it when clicked, so it needs
        // neither a setText nor a connect of its own.
        button->setDefaultAction(action);
        ToolBar_Buttons->addWidget(button);
    }
    ToolBar_Buttons->addSeparator();
    StaticText_Anzahl_DS =
        new QLabel(QStringLiteral(" Ergebnis der Abfrage: 0 Datensätze "), ToolBar_Buttons);
    StaticText_Anzahl_DS->setObjectName(QStringLiteral("StaticText_Anzahl_DS"));
    ToolBar_Buttons->addWidget(StaticText_Anzahl_DS);
}

// Gives the grid's data set only when it is assigned, open and not empty, otherwise null. The
// tests run in that order, so a missing data set is never asked for its state and a closed one
// never for its rows.
TDataSet* TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::gridDataSet() const
{
    TDataSet* ds = OstraDevDbGrid_Masterdata->DataSet();
    return ds && ds->Active() && !ds->IsEmpty() ? ds : nullptr;
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_FirstExecute()
{
    if (TDataSet* ds = gridDataSet())
        ds->First();
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_PriorExecute()
{
    if (TDataSet* ds = gridDataSet())
        ds->Prior();
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_NextExecute()
{
    if (TDataSet* ds = gridDataSet())
        ds->Next();
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_LastExecute()
{
    if (TDataSet* ds = gridDataSet())
        ds->Last();
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::Action_MasterData_SearchExecute()
{
    ShowMessage(objectName() + QStringLiteral(" Action_MasterData_Search überschreiben"));
}

bool TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::RefreshAbfragemenge(TDataSet* FDataSet)
{
    // Without a data set the caption becomes the bare error text. With one, the same text is
    // handed to AbfragemengeText as an argument. The caption stays as it is until the next call,
    // so call this again after the query has been reopened.
    StaticText_Anzahl_DS->setText(FDataSet
                                      ? BlankQuoted(AbfragemengeText(FDataSet, 0, QStringLiteral("Fehler!")))
                                      : QStringLiteral("Fehler!"));
    return false;
}

bool TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Suchen && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the number pad. Returning true
        // swallows the key press, so the line edit does not handle it and emits no returnPressed;
        // a search has to hang on the action instead.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Action_MasterData_Search->trigger();
            return true;
        }
    }
    return TFRAME_DEFAULT_ADMIN_OstraDevCtrl::eventFilter(watched, event);
}
