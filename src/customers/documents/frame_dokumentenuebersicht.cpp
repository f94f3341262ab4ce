/*
 * Shows the documents of the active location in a grid and lets the user mark, archive, delete,
 * open or edit them. The constructor wires query, grid and actions, and SearchDokumente then
 * builds the SQL and reopens the query for a refresh, a search or the archive check box. Marks
 * live in the fetched SEL column, so a new search clears them. Archiving and deleting pass a
 * callback to walkMarked, which runs it per marked row and searches again afterwards. Database
 * changes go out as separate statements, not through the list query.
 */
#include "customers/documents/frame_dokumentenuebersicht.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/ostradevdynframesql.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "customers/documents/dokumente.h"
#include "customers/documents/form_dlg_dokument_add.h"
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Null while the data module does not exist; SearchDokumente then returns before it touches the
// query.
TConnection* connection()
{
    return DM ? &DM->ADOConnection : nullptr;
}

} // namespace

TFRAME_Dokumentenuebersicht::TFRAME_Dokumentenuebersicht(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent), ADOQuery_Dokumentenuebersicht(connection()),
      OstraDevADOCommand_Update(connection())
{
    TADOQuery& q = ADOQuery_Dokumentenuebersicht;
    q.Name = QStringLiteral("ADOQuery_Dokumentenuebersicht");
    // The marks are edited in the fetched rows only.
    q.LockType = ltBatchOptimistic;
    AddDokumentListFields(q);
    // Runs again after each search, because SearchDokumente closes and reopens the query. The
    // handler captures this, so the destructor clears it.
    q.AfterOpen = [this](TDataSet& ds) {
        FormatDokumentListDates(ds);
        RefreshAbfragemenge(&ds, 0);
    };
    DataSource_Dokumentenuebersicht.SetDataSet(&q);

    // Stays empty without a main window or an active location; the title then simply ends after
    // "Standort ".
    QString standort;
    if (FORM_HF && FORM_HF->OstraDevStandorte && FORM_HF->OstraDevStandorte->FActiveStandort())
        standort = FORM_HF->OstraDevStandorte->FActiveStandort()->FStandortname;
    SetFrameTitle(QStringLiteral("Übersicht der Dokumente am Standort ") + standort);
    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect | dgAlwaysShowSelection);
    const struct
    {
        const char* field;
        const char* title;
        int width;
        bool ellipsis;
    } columns[] = {{"SEL", "", 22, false},
                   {"Kunde", "", 200, true},
                   {"Bezeichnung", "Dokument", 201, true},
                   {"Zuordnung", "", 80, false},
                   {"GueltigAb", "", 70, false},
                   {"GueltigBis", "", 70, false},
                   {"DocType_Display", "Dokumententyp", 140, false}};
    // The order of the table above fixes the column indexes used below: 0 is SEL and 2 is
    // Bezeichnung. Moving an entry means changing those indexes too.
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            grid->Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        // This holds for the mark column as well: a mark changes through the cell click handler,
        // not through a cell editor.
        column->SetReadOnly(true);
        column->SetTextEllipsis(c.ellipsis);
    }
    TOstraDevColumn* sel = grid->Columns()[0];
    sel->SetTitleCaption(QStringLiteral(" "));
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    sel->SetAlignment(Qt::AlignCenter);
    grid->Columns()[2]->SetAutoWidth(true);
    // Agrees with the sort that SearchDokumente sets on the query after opening it.
    grid->Columns()[2]->SetSortState(ssAscending);
    grid->SetDataSource(&DataSource_Dokumentenuebersicht);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid*, const QRect& rect, int dataCol, TOstraDevColumn* column,
                                    TGridDrawState state) { drawCell(rect, dataCol, column, state); };
    grid->OnCellsClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { OstraDevDbGrid_MasterdataCellClick(); });
    };
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { OstraDevDbGrid_MasterdataCellsDblClick(); });
    };
    // Routes the grid's key presses through eventFilter, which handles Ctrl+Delete and Enter.
    grid->installEventFilter(this);

    CheckBox_Archivierte_Dokumente = new QCheckBox(QStringLiteral("archivierte Dokumente anzeigen"), this);
    CheckBox_Archivierte_Dokumente->setObjectName(QStringLiteral("CheckBox_Archivierte_Dokumente"));
    // The clicked signal comes from the user's click and not from setChecked, so setting the box
    // in code starts no search.
    connect(CheckBox_Archivierte_Dokumente, &QCheckBox::clicked, this,
            [this] { CallGuarded([this] { SearchDokumente(); }); });
    // Puts the box directly below the filter splitter. If the splitter is not in this layout,
    // indexOf gives -1 and the box lands at index 0, at the top.
    if (auto* page = qobject_cast<QVBoxLayout*>(OstraDevPCPanel_Default->layout()))
        page->insertWidget(page->indexOf(Splitter_Filterpanel) + 1, CheckBox_Archivierte_Dokumente);

    // Builds an action owned by the frame that calls the given member function inside CallGuarded,
    // so the Execute methods wired here need no guard of their own.
    const auto action = [this](const char* name, const QString& caption,
                               void (TFRAME_Dokumentenuebersicht::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { CallGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    Action_DokumenteArchivieren =
        action("Action_DokumenteArchivieren", QStringLiteral("Dokumente archivieren"),
               &TFRAME_Dokumentenuebersicht::Action_DokumenteArchivierenExecute);
    Action_DokumenteArchivieren->setToolTip(QStringLiteral("ausgewählte Dokumente archivieren"));
    Action_DokumenteLoeschen = action("Action_DokumenteLoeschen", QStringLiteral("Dokumente löschen"),
                                      &TFRAME_Dokumentenuebersicht::Action_DokumenteLoeschenExecute);
    Action_DokumentEdit = action("Action_DokumentEdit", QStringLiteral("Dokumentinformationen "),
                                 &TFRAME_Dokumentenuebersicht::Action_DokumentEditExecute);
    ToolButton_Archivieren = new QToolButton(ToolBar_Buttons);
    ToolButton_Archivieren->setObjectName(QStringLiteral("ToolButton_Archivieren"));
    ToolButton_Archivieren->setDefaultAction(Action_DokumenteArchivieren);
    ToolBar_Buttons->addWidget(ToolButton_Archivieren);
    PopupMenu_Dokumente = new QMenu(this);
    PopupMenu_Dokumente->setObjectName(QStringLiteral("PopupMenu_Dokumente"));
    PopupMenu_Dokumente->addAction(Action_DokumentEdit);
    // With this policy Qt emits a signal instead of showing a menu itself. The position comes in
    // grid coordinates, hence the mapping to the screen before the popup.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { PopupMenu_Dokumente->popup(grid->mapToGlobal(pos)); });
}

// The query and the data source are members of this class and are destroyed before the base class
// part with the grid. The grid must let go of the data source first, or it would keep a pointer to
// a destroyed object.
TFRAME_Dokumentenuebersicht::~TFRAME_Dokumentenuebersicht()
{
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    ADOQuery_Dokumentenuebersicht.AfterOpen = nullptr;
}

void TFRAME_Dokumentenuebersicht::OnShow()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::OnShow();
    CallGuarded([this] { ExtRefresh->trigger(); });
}

void TFRAME_Dokumentenuebersicht::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    SearchDokumente();
}

void TFRAME_Dokumentenuebersicht::Action_SearchExecute()
{
    SearchDokumente();
}

void TFRAME_Dokumentenuebersicht::ExtSelectAllExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtSelectAllExecute();
    InvertCheckField(&ADOQuery_Dokumentenuebersicht,
                     ADOQuery_Dokumentenuebersicht.FindField(QStringLiteral("SEL")));
}

// The second argument of NavigateQuery selects the step; the four navigation methods pass 0 for
// first, 1 for prior, 2 for next and 3 for last.
void TFRAME_Dokumentenuebersicht::Action_MasterData_FirstExecute()
{
    NavigateQuery(&ADOQuery_Dokumentenuebersicht, 0);
}

void TFRAME_Dokumentenuebersicht::Action_MasterData_PriorExecute()
{
    NavigateQuery(&ADOQuery_Dokumentenuebersicht, 1);
}

void TFRAME_Dokumentenuebersicht::Action_MasterData_NextExecute()
{
    NavigateQuery(&ADOQuery_Dokumentenuebersicht, 2);
}

void TFRAME_Dokumentenuebersicht::Action_MasterData_LastExecute()
{
    NavigateQuery(&ADOQuery_Dokumentenuebersicht, 3);
}

// Builds the whole statement from the current search text, the check box and the active location,
// then reopens the query, sorts it and goes to the first row. Callers that want to stay on a
// document must remember its id beforehand and call locate afterwards, as walkMarked and the edit
// action do.
void TFRAME_Dokumentenuebersicht::SearchDokumente()
{
    TConnection* conn = connection();
    if (!conn)
        return;
    // Checked before the query is closed, so a database without the document table gets an
    // explanation instead of an SQL error.
    if (!DokumentTableExists(*conn)) {
        MessageDlg(QStringLiteral("Datenbank nicht für das Dokumentenmanagement vorbereitet!\n\nBitte wenden "
                                  "Sie sich an die Support-Hotline Ihres Programmanbieters, die Ihre "
                                  "Datenbank für die Dokumentenverwaltung einrichtet."),
                   mtError, mbOK);
        Abort();
    }
    const QString text = Edit_Suchen->text().trimmed();
    QStringList lines = {QStringLiteral("SELECT * FROM ("),
                         QStringLiteral("SELECT"),
                         QStringLiteral("CAST(0 AS SIGNED) SEL"),
                         QStringLiteral(",d.Dokument_ID"),
                         QStringLiteral(",d.Kunden_ID"),
                         QStringLiteral(",d.Standort_ID"),
                         QStringLiteral(",") +
                             NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
                             QStringLiteral(" Kunde"),
                         QStringLiteral(",d.Bezeichnung"),
                         QStringLiteral(",d.Dateiname"),
                         QStringLiteral(",d.Archiviert"),
                         QStringLiteral(",d.DocType")};
    // These lines follow ",d.DocType" and stand directly before FROM, so they must bring their own
    // leading comma and end without one.
    lines << DokumentZuordnungSQL();
    // The join uses customer id and location together, and as an inner join it drops documents
    // without a matching customer. "WHERE 1" is always true, so each condition below can be
    // appended with a plain AND.
    lines << QStringLiteral("FROM tab_kunden_dokumente d")
          << QStringLiteral(
                 "INNER JOIN tab_kunden k ON (k.Kunden_ID = d.Kunden_ID AND k.StandortID = d.Standort_ID)")
          << QStringLiteral("WHERE 1")
          << QStringLiteral("AND Standort_ID =") + QString::number(ActiveStandortOr1());
    if (!CheckBox_Archivierte_Dokumente->isChecked())
        lines << QStringLiteral("AND Archiviert = 0");
    if (!text.isEmpty()) {
        // The typed text is escaped before the two % signs are added, so these two stay wildcards
        // and the search finds the text anywhere in a field.
        const QString like = QStringLiteral(" LIKE ") +
                             sqlfString(QLatin1Char('%') + LikeTextEscaped(text) + QLatin1Char('%'), true);
        // The brackets are needed because AND binds tighter than OR. Without them, a hit in Name_1
        // or Bezeichnung would bring in documents of other locations and archived ones. Typing
        // "mei" finds a customer "Meier" through either name part as well as a document
        // description containing it.
        lines << QStringLiteral("AND (") << QStringLiteral("k.Name_2") + like
              << QStringLiteral("OR k.Name_1") + like << QStringLiteral("OR d.Bezeichnung") + like
              << QStringLiteral(")");
    }
    // MySQL demands an alias for a subquery in FROM.
    lines << QStringLiteral(") TMP");
    TADOQuery& q = ADOQuery_Dokumentenuebersicht;
    // Marks set so far are lost here: the new rows come back with SEL = 0.
    q.Close();
    q.SQL.Assign(lines);
    q.Open();
    q.SetSort(QStringLiteral("Bezeichnung ASC"));
    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    // The user may have sorted by another column before. The sort marks are reset in all columns
    // so that the titles match the order just set on the query.
    for (int i = 0; i < grid->Columns().Count(); ++i) {
        TOstraDevColumn* column = grid->Columns()[i];
        column->SetSortState(column->FieldName() == QLatin1String("Bezeichnung") ? ssAscending : ssUnsorted);
    }
    q.First();
}

// Guards field access: reading a field needs an open query with a current row.
bool TFRAME_Dokumentenuebersicht::hasRows() const
{
    return ADOQuery_Dokumentenuebersicht.Active() && !ADOQuery_Dokumentenuebersicht.IsEmpty();
}

// Gives an empty string without rows, which locate takes as nothing to look for.
QString TFRAME_Dokumentenuebersicht::currentID() const
{
    return hasRows() ? ADOQuery_Dokumentenuebersicht.FieldByName(QStringLiteral("Dokument_ID")).AsString()
                     : QString();
}

void TFRAME_Dokumentenuebersicht::locate(const QString& Dokument_ID)
{
    if (hasRows() && !Dokument_ID.isEmpty())
        LocateByFields(&ADOQuery_Dokumentenuebersicht, {QStringLiteral("Dokument_ID")}, {Dokument_ID});
}

// Turns the mark of the clicked row over: 1 becomes 0, and another value becomes 1. A click in a
// different column changes nothing. Edit and Post stay within the fetched rows, so no document is
// written here.
void TFRAME_Dokumentenuebersicht::OstraDevDbGrid_MasterdataCellClick()
{
    TField* field = OstraDevDbGrid_Masterdata->SelectedField();
    if (!hasRows() || !field || field->FieldName().compare(QLatin1String("SEL"), Qt::CaseInsensitive) != 0)
        return;
    TDataSet& q = ADOQuery_Dokumentenuebersicht;
    q.Edit();
    field->SetAsInteger(field->AsInteger() == 1 ? 0 : 1);
    q.Post();
}

// With Ctrl held down the customer's record opens instead of the document, addressed by both
// customer id and location.
void TFRAME_Dokumentenuebersicht::OstraDevDbGrid_MasterdataCellsDblClick()
{
    if (!hasRows())
        return;
    TDataSet& q = ADOQuery_Dokumentenuebersicht;
    if (IsCtrlDown()) {
        if (FORM_HF)
            FORM_HF->LoadFrame_Kunde(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                                     q.FieldByName(QStringLiteral("Standort_ID")).AsInteger(), QString());
        return;
    }
    OpenDokument(&q, connection());
}

void TFRAME_Dokumentenuebersicht::drawCell(const QRect& rect, int dataCol, TOstraDevColumn* column,
                                           TGridDrawState state)
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    // Archived documents get their own font colour. It has to be set before the default drawing
    // below, which paints the text.
    if (grid->DrawFieldValue(QStringLiteral("Archiviert")).toInt() == 1)
        grid->Canvas().FontColor = TColor(8421504);
    grid->DefaultDrawColumnCell(rect, dataCol, column, state);
}

// Body runs with the query standing on a marked row and reads its fields from there, so it must
// not move the query. Returning true goes on to the next mark, false ends the walk. With marks on
// rows 2, 5 and 7 and false at row 5, row 7 is not touched. The search afterwards clears the
// remaining marks in each case.
void TFRAME_Dokumentenuebersicht::walkMarked(const std::function<bool()>& Body)
{
    if (!hasRows())
        return;
    const QString current = currentID();
    TDataSet& q = ADOQuery_Dokumentenuebersicht;
    // Keeps the grid from following the cursor through the rows; both ways out of the loop must
    // enable the controls again.
    q.DisableControls();
    try {
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("SEL")).AsInteger() == 1 && !Body())
                break;
    } catch (...) {
        // Rows handled before the error may already be changed in the database, so the list is
        // reloaded before the error goes on to the caller.
        q.EnableControls();
        SearchDokumente();
        locate(current);
        throw;
    }
    q.EnableControls();
    SearchDokumente();
    locate(current);
}

void TFRAME_Dokumentenuebersicht::Action_DokumenteArchivierenExecute()
{
    TDataSet& q = ADOQuery_Dokumentenuebersicht;
    walkMarked([this, &q] {
        TOstraDevADOCommandText& sql = OstraDevADOCommand_Update.SQL();
        // The same command object serves each marked row, so the statement of the previous row has
        // to be cleared first.
        sql.Clear();
        sql.Add(QStringLiteral("UPDATE tab_kunden_dokumente"));
        sql.Add(QStringLiteral("SET Archiviert = 1"));
        sql.Add(QStringLiteral("WHERE 1"));
        sql.Add(QStringLiteral("AND Dokument_ID = ") +
                sqlfString(q.FieldByName(QStringLiteral("Dokument_ID")).AsString(), true));
        sql.Add(QStringLiteral("AND Standort_ID = ") +
                q.FieldByName(QStringLiteral("Standort_ID")).AsString());
        // Refused, the documents from this one on stay as they are.
        return InteractiveSave(connection(), DokumentGesperrtText(),
                               [&] { OstraDevADOCommand_Update.Execute(); });
    });
}

void TFRAME_Dokumentenuebersicht::Action_DokumenteLoeschenExecute()
{
    TDataSet& q = ADOQuery_Dokumentenuebersicht;
    // Declared outside the callback and captured by reference, so "yes to all" given for one
    // document also holds for the following ones.
    bool all = false;
    walkMarked([&q, &all] {
        if (!all) {
            switch (MessageDlg(QStringLiteral("Dokument ") +
                                   q.FieldByName(QStringLiteral("Bezeichnung")).AsString() +
                                   QStringLiteral(" löschen?"),
                               mtConfirmation, mbYes | mbNo | mbAbort | mbYesToAll)) {
            case mrYes:
                break;
            case mrYesToAll:
                all = true;
                break;
            // No skips this document and goes on with the next mark. Abort, or another way of
            // leaving the question, ends the walk; documents deleted before stay deleted.
            case mrNo:
                return true;
            default:
                return false;
            }
        }
        // Refused, the documents from this one on stay.
        return InteractiveSave(connection(), DokumentGesperrtText(), [&] {
            DeleteDokumentRows(*connection(), q.FieldByName(QStringLiteral("Dokument_ID")).AsString(),
                               q.FieldByName(QStringLiteral("Standort_ID")).AsInteger());
        });
    });
}

void TFRAME_Dokumentenuebersicht::Action_DokumentEditExecute()
{
    if (!hasRows())
        return;
    // Taken before the dialog opens, because the search afterwards reloads the rows and moves to
    // the first one.
    const QString current = currentID();
    TDataSet& q = ADOQuery_Dokumentenuebersicht;
    try {
        if (FORM_HF)
            FORM_HF->LoadDLG_DokumentEdit(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                                          q.FieldByName(QStringLiteral("Standort_ID")).AsInteger(), current,
                                          q.FieldByName(QStringLiteral("Kunde")).AsString());
    } catch (...) {
        // The list is reloaded after an error too, as the dialog may have saved something before
        // it failed.
        Action_Search->trigger();
        locate(current);
        throw;
    }
    Action_Search->trigger();
    locate(current);
}

// Returning true consumes the key, so the grid does not act on it as well. Ctrl+Delete goes
// through the action, which brings its own guard; Enter calls OpenDokument directly and therefore
// needs CallGuarded here, since exceptions must not escape into Qt's event handling.
bool TFRAME_Dokumentenuebersicht::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Masterdata && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
            Action_DokumenteLoeschen->trigger();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            CallGuarded([this] { OpenDokument(&ADOQuery_Dokumentenuebersicht, connection()); });
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}

void RegisterCustomerDocumentModules()
{
    RegisterClass<TFRAME_Dokumentenuebersicht>(QStringLiteral("TFRAME_Dokumentenuebersicht"));
    RegisterDokumentDialog();
}
