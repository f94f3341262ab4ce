/*
 * Builds a searchable list frame and routes its input to virtual handlers that derived modules
 * override. Enter in the search edit and the search button lead to Edit_SuchenKeyPress, while
 * double clicks and Enter in the grid trigger Action_Open_Edit_SelectedRecord. The search menu
 * keeps FSearchFields->Fields in step with its check marks; an empty list there stands for all
 * fields. Sorting, the field menu and the filter popup work on whatever data set the grid holds at
 * that moment, so a module must give the grid its query before they have any effect.
 */
#include "core/frames/frame_default_list.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/frames/form_filteroptions_default_list.h"
#include "platform/adoquery.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Creates the actions first, because the menu, the grid handlers and the navigation buttons below
// refer to them. The three parts are added to FrameLayout() from top to bottom, and the grid alone
// gets stretch, so it takes all the spare height.
TFRAME_DEFAULT_LIST::TFRAME_DEFAULT_LIST(QWidget* parent) : TFRAME_DEFAULT(parent)
{
    // The main window repeats the search of every list after a customer was deleted.
    setProperty("ListFrame", true);
    // The double quote is the character from which TOstraDevDynFrameSQL builds the empty string in
    // NULLIF, here giving NULLIF(column,"").
    FSelectFields = new TOstraDevDynFrameSQL(this, QLatin1Char('"'));
    FSearchFields = new TOstraDevDynFrameSQL(this, QLatin1Char('"'));

    const auto action = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    Action_SetArchivSuche = action("Action_SetArchivSuche", QStringLiteral("Archivsuche durchführen"));
    Action_SetArchivSuche->setCheckable(true);
    Action_MasterData_First = action("Action_MasterData_First", QStringLiteral("Erster Datensatz"));
    Action_MasterData_Prior = action("Action_MasterData_Prior", QStringLiteral("Vorheriger Datensatz"));
    Action_MasterData_Next = action("Action_MasterData_Next", QStringLiteral("Nächster Datensatz"));
    Action_MasterData_Last = action("Action_MasterData_Last", QStringLiteral("Letzter Datensatz"));
    Action_Open_Edit_SelectedRecord =
        action("Action_Open_Edit_SelectedRecord", QStringLiteral("Detailformular öffnen"));
    // Each lambda calls a virtual method when the action fires, so the override of the derived
    // module runs although the connection is made in the base constructor.
    connect(Action_SetArchivSuche, &QAction::triggered, this, [this] { Action_SetArchivSucheExecute(); });
    connect(Action_MasterData_First, &QAction::triggered, this, [this] { Action_MasterData_FirstExecute(); });
    connect(Action_MasterData_Prior, &QAction::triggered, this, [this] { Action_MasterData_PriorExecute(); });
    connect(Action_MasterData_Next, &QAction::triggered, this, [this] { Action_MasterData_NextExecute(); });
    connect(Action_MasterData_Last, &QAction::triggered, this, [this] { Action_MasterData_LastExecute(); });
    connect(Action_Open_Edit_SelectedRecord, &QAction::triggered, this,
            [this] { Action_Open_Edit_SelectedRecordExecute(); });

    // Search bar.
    Panel_Toolbar = new QFrame(this);
    Panel_Toolbar->setObjectName(QStringLiteral("Panel_Toolbar"));
    Panel_Toolbar->setFixedHeight(29);
    auto* top = new QHBoxLayout(Panel_Toolbar);
    top->setContentsMargins(4, 2, 4, 2);
    Label_Suchen = new QLabel(QStringLiteral("Suchen nach: "), Panel_Toolbar);
    Label_Suchen->setObjectName(QStringLiteral("Label_Suchen"));
    SpeedButton_Search = new QToolButton(Panel_Toolbar);
    SpeedButton_Search->setObjectName(QStringLiteral("SpeedButton_Search"));
    SpeedButton_Search->setText(QStringLiteral("Suchen"));
    Edit_Suchen = new QLineEdit(Panel_Toolbar);
    Edit_Suchen->setObjectName(QStringLiteral("Edit_Suchen"));
    // Lets eventFilter see Enter before the edit handles it.
    Edit_Suchen->installEventFilter(this);
    ToolBar_SearchFields = new QToolBar(Panel_Toolbar);
    ToolBar_SearchFields->setObjectName(QStringLiteral("ToolBar_SearchFields"));
    ToolBar_SearchFields->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PopupMenu_SearchFields = new QMenu(this);
    PopupMenu_SearchFields->setObjectName(QStringLiteral("PopupMenu_SearchFields"));
    auto* archiv = PopupMenu_SearchFields->addAction(Action_SetArchivSuche->text());
    archiv->setObjectName(QStringLiteral("Item_Archivsuche"));
    archiv->setCheckable(true);
    // The menu item and the action mirror each other. Clicking the item sets the action, but
    // setChecked emits no triggered signal, so the handler has to be called by hand; triggering
    // the action itself reaches the handler through its own connection. Either way it runs once.
    connect(archiv, &QAction::triggered, Action_SetArchivSuche, [this](bool on) {
        Action_SetArchivSuche->setChecked(on);
        Action_SetArchivSucheExecute();
    });
    // Carries the state back to the menu item. This cannot loop, because setChecked with an
    // unchanged value emits nothing.
    connect(Action_SetArchivSuche, &QAction::toggled, archiv, &QAction::setChecked);
    PopupMenu_SearchFields->addSeparator();
    Item_SearchFields_All = PopupMenu_SearchFields->addAction(QStringLiteral("Alle Felder durchsuchen"));
    Item_SearchFields_All->setObjectName(QStringLiteral("Item_SearchFields_All"));
    Item_SearchFields_All->setCheckable(true);
    // Matches the initially empty FSearchFields->Fields, which means that all fields are searched.
    Item_SearchFields_All->setChecked(true);
    connect(Item_SearchFields_All, &QAction::triggered, this,
            [this] { Item_SearchFields_AllClick(Item_SearchFields_All); });
    PopupMenu_SearchFields->addSeparator();
    PopupMenu_SearchFields->addAction(QStringLiteral("-- Feldauswahl Suchfelder  --"))->setEnabled(false);
    // The field items are added on opening, since the grid has no query yet while the frame is
    // being built.
    connect(PopupMenu_SearchFields, &QMenu::aboutToShow, this, [this] { PopupMenu_SearchFieldsPopup(); });
    ToolButton_SearchField = new QToolButton(ToolBar_SearchFields);
    ToolButton_SearchField->setObjectName(QStringLiteral("ToolButton_SearchField"));
    ToolButton_SearchField->setText(QStringLiteral("in allen Feldern"));
    ToolButton_SearchField->setMenu(PopupMenu_SearchFields);
    ToolButton_SearchField->setPopupMode(QToolButton::InstantPopup);
    ToolButton_Filter = new QToolButton(ToolBar_SearchFields);
    ToolButton_Filter->setObjectName(QStringLiteral("ToolButton_Filter"));
    ToolButton_Filter->setText(QStringLiteral("Filter (AUS)"));
    connect(ToolButton_Filter, &QToolButton::clicked, this, [this] { PopupMenu_FilterDummyPopup(); });
    // Visibility is set on the action that addWidget returns, because a tool bar shows and hides
    // an embedded widget through that action. Both buttons start hidden.
    ToolBar_SearchFields->addWidget(ToolButton_SearchField)->setVisible(false);
    ToolBar_SearchFields->addWidget(ToolButton_Filter)->setVisible(false);
    top->addWidget(Label_Suchen);
    top->addWidget(SpeedButton_Search);
    top->addWidget(Edit_Suchen, 1);
    top->addWidget(ToolBar_SearchFields);
    connect(SpeedButton_Search, &QToolButton::clicked, this, [this] { SpeedButton_SearchClick(); });
    FrameLayout()->addWidget(Panel_Toolbar);

    // Grid.
    OstraDevDbGrid_Masterdata = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Masterdata->setObjectName(QStringLiteral("OstraDevDbGrid_Masterdata"));
    // Adds row selection to the options already set instead of replacing them.
    OstraDevDbGrid_Masterdata->SetOptions(OstraDevDbGrid_Masterdata->Options() | dgRowSelect);
    OstraDevDbGrid_Masterdata->SetTitleOptions(dgTitleButtons | dgTitleEllipsis | dgTitleNameHints |
                                               dgTitleSortHints);
    OstraDevDbGrid_Masterdata->OnGridSortChange = [this](TOstraDevDbGrid*) {
        OstraDevDbGrid_MasterdataGridSortChange();
    };
    // Goes through the action rather than calling the handler, so disabling the action also stops
    // the double click, as it does for the tool button and Enter.
    OstraDevDbGrid_Masterdata->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        Action_Open_Edit_SelectedRecord->trigger();
    };
    OstraDevDbGrid_Masterdata->OnIndicatorsDblClick = [this](TOstraDevDbGrid*) {
        Action_Open_Edit_SelectedRecord->trigger();
    };
    // Needed for Enter in the grid, which eventFilter turns into opening the selected record.
    OstraDevDbGrid_Masterdata->installEventFilter(this);
    OstraDevDbGrid_Masterdata->DoLoaded();
    FrameLayout()->addWidget(OstraDevDbGrid_Masterdata, 1);

    // Navigation and record count.
    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("Panel_Toolbar_bottom"));
    bottom->setFixedHeight(25);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(2, 0, 4, 0);
    ToolBar_Bottom = new QToolBar(bottom);
    ToolBar_Bottom->setObjectName(QStringLiteral("ToolBar_Bottom"));
    ToolBar_Bottom->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const struct
    {
        const char* name;
        const char* text;
        QAction* action;
    } buttons[] = {{"ToolButton_Nav_First", "|<", Action_MasterData_First},
                   {"ToolButton_Nav_Prior", "<", Action_MasterData_Prior},
                   {"ToolButton_Nav_Next", ">", Action_MasterData_Next},
                   {"ToolButton_Nav_Last", ">|", Action_MasterData_Last}};
    for (const auto& b : buttons) {
        auto* button = new QToolButton(ToolBar_Bottom);
        button->setObjectName(QString::fromLatin1(b.name));
        // setDefaultAction copies text and tooltip from the action, so the short symbol has to be
        // set after it. "ToolButton_Nav_First" thus shows "|<" and has the tooltip "Erster
        // Datensatz".
        button->setDefaultAction(b.action);
        button->setText(QString::fromLatin1(b.text));
        button->setToolTip(b.action->text());
        ToolBar_Bottom->addWidget(button);
    }
    ToolBar_Bottom->addSeparator();
    ToolButton_Edit_SelectedRecord = new QToolButton(ToolBar_Bottom);
    ToolButton_Edit_SelectedRecord->setObjectName(QStringLiteral("ToolButton_Edit_SelectedRecord"));
    ToolButton_Edit_SelectedRecord->setDefaultAction(Action_Open_Edit_SelectedRecord);
    ToolBar_Bottom->addWidget(ToolButton_Edit_SelectedRecord);
    Label_Abfragemenge = new QLabel(QStringLiteral("Abfragemenge: 0 Datensätze "), bottom);
    Label_Abfragemenge->setObjectName(QStringLiteral("Label_Abfragemenge"));
    bottomLayout->addWidget(ToolBar_Bottom);
    bottomLayout->addStretch();
    bottomLayout->addWidget(Label_Abfragemenge);
    FrameLayout()->addWidget(bottom);
}

// Nothing is deleted by hand: the widgets, the actions and the two field objects are children of
// the frame and go with it.
TFRAME_DEFAULT_LIST::~TFRAME_DEFAULT_LIST() = default;

void TFRAME_DEFAULT_LIST::InitFrameExecute()
{
    TFRAME_DEFAULT::InitFrameExecute();
    OstraDevDbGrid_Masterdata->updateGeometry();
}

// Handles Enter for the two widgets the constructor registered. Return and the keypad's Enter are
// different key codes in Qt, so both are tested. Returning true ends the event there, which keeps
// the edit or the grid from also reacting to the key; everything else goes on to the base.
bool TFRAME_DEFAULT_LIST::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && watched == Edit_Suchen) {
            Edit_SuchenKeyPress();
            return true;
        }
        if (enter && watched == OstraDevDbGrid_Masterdata) {
            Action_Open_Edit_SelectedRecord->trigger();
            return true;
        }
    }
    return TFRAME_DEFAULT::eventFilter(watched, event);
}

// Passes the sort order chosen in the grid's title to the query behind it. The cast gives null
// when the grid has no data set or one of another type, and then, as with a closed query, nothing
// happens.
void TFRAME_DEFAULT_LIST::OstraDevDbGrid_MasterdataGridSortChange()
{
    auto* query = dynamic_cast<TADOQuery*>(OstraDevDbGrid_Masterdata->DataSet());
    if (query && query->Active())
        query->SetSort(OstraDevDbGrid_Masterdata->SortText());
}

// Runs each time the menu is about to open. Without an open query the menu keeps the items it has,
// so the fields appear at the first opening after a search has run.
void TFRAME_DEFAULT_LIST::PopupMenu_SearchFieldsPopup()
{
    auto* query = dynamic_cast<TADOQuery*>(OstraDevDbGrid_Masterdata->DataSet());
    if (!query || !query->Active())
        return;
    for (const QString& name : query->FieldNames()) {
        const QString itemName = QStringLiteral("SearchItem_") + name;
        // The object name serves as the key: a field "Name" becomes "SearchItem_Name" and is found
        // again at the next opening. This avoids duplicates and keeps the check marks the user has
        // set.
        if (PopupMenu_SearchFields->findChild<QAction*>(itemName))
            continue;
        auto* item = new QAction(name, PopupMenu_SearchFields);
        item->setObjectName(itemName);
        item->setCheckable(true);
        PopupMenu_SearchFields->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { Item_SearchFields_AllClick(item); });
    }
}

// Keeps three things in agreement: the list FSearchFields->Fields, the check marks of the field
// items and the mark of the "all fields" item. Qt has already toggled Sender when this runs. The
// setChecked calls do not emit triggered, so they do not call this method again.
void TFRAME_DEFAULT_LIST::Item_SearchFields_AllClick(QAction* Sender)
{
    if (!Sender)
        return;
    QStringList& fields = FSearchFields->Fields;
    const QList<QAction*> items = PopupMenu_SearchFields->actions();
    if (Sender == Item_SearchFields_All) {
        fields.clear();
        bool after = false;
        for (QAction* item : items) {
            // Clears the items below "all fields" and leaves those above it alone, because the
            // archive switch stands there and is not a field.
            if (after)
                item->setChecked(false);
            after = after || item == Item_SearchFields_All;
        }
    } else {
        // Removes the ampersand that marks a keyboard shortcut in menu texts, so that the entry in
        // the list is the plain field name.
        const QString name = QString(Sender->text()).remove(QLatin1Char('&'));
        if (Sender->isChecked()) {
            if (!fields.contains(name))
                fields << name;
        } else {
            fields.removeAll(name);
        }
    }
    // Derives the mark from the list in both cases. If "Name" was the last chosen field and is
    // unchecked, the list is empty and "all fields" is marked again. Clicking "all fields" while
    // it is marked would unmark it; this line restores the mark.
    Item_SearchFields_All->setChecked(fields.isEmpty());
}

// Creates the filter form at the first call and reuses it afterwards, so its contents survive
// closing. The callback is set once, together with the form, and shows the filter state in the
// button's text and check mark.
void TFRAME_DEFAULT_LIST::PopupMenu_FilterDummyPopup()
{
    if (!FORM_FILTEROPTIONS) {
        FORM_FILTEROPTIONS = new TFORM_FILTEROPTIONS_DEFAULT_LIST(this);
        FORM_FILTEROPTIONS->OnFilterChanged = [this](bool on) {
            // The button becomes checkable with the first report from the form; before that, a
            // click leaves it without a pressed state.
            ToolButton_Filter->setCheckable(true);
            ToolButton_Filter->setChecked(on);
            ToolButton_Filter->setText(on ? QStringLiteral("Filter (EIN)") : QStringLiteral("Filter (AUS)"));
        };
    }
    // Set at every opening, because the module may have given the grid another data set since the
    // last one.
    FORM_FILTEROPTIONS->SetDataSet(OstraDevDbGrid_Masterdata->DataSet());
    // The form is placed in screen coordinates, so the button's lower left corner has to be
    // converted first.
    FORM_FILTEROPTIONS->move(ToolButton_Filter->mapToGlobal(QPoint(0, ToolButton_Filter->height())));
    FORM_FILTEROPTIONS->show();
}

// Shows the full record count, since no rows are omitted here. A null or closed data set gives
// "Fehler!", which tells a failed query from an open one without rows. The result is false
// whatever the count.
bool TFRAME_DEFAULT_LIST::RefreshAbfragemenge(TDataSet* Query)
{
    Label_Abfragemenge->setText(AbfragemengeText(Query, 0, QStringLiteral("Fehler!")));
    return false;
}
