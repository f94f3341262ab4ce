/*
 * Manages labels by area and the categories linked to each label. Choosing an area loads its
 * labels, and moving to a label loads all categories with a tick on the linked ones. Ticks are
 * collected in the client data set and reach the database only on save, when the provider passes
 * each changed row to writeLink. New labels and categories need an administrator; their ids are
 * reserved through the helper, and the lists are read again afterwards. An area id of 0 means that
 * none is chosen.
 */
#include "customers/masterdata/frame_etiketten.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/navigation.h"
#include "customers/masterdata/masterdatahelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

namespace {

// Lower limit for label and category names. The two error messages spell out the 5 in their text,
// so they have to change along with it.
constexpr int MinNameLength = 5;

} // namespace

TFRAME_Etiketten::TFRAME_Etiketten(QWidget* parent, TConnection* connection, TOstraHelperClass* helper)
    : TFRAME_DEFAULT_ADMIN_OstraDevCtrl(parent), m_connection(connection), m_helper(helper)
{
    SetFrameTitle(QStringLiteral("Etiketten verwalten"));
    ADOQuery_Etiketten_Bereich.SetConnection(&conn());
    ADOQuery_Etiketten_Bereich.Name = QStringLiteral("ADOQuery_Etiketten_Bereich");
    ADOQuery_Etiketten_Bereich.LockType = ltReadOnly;
    // Without a label there is no row to scroll to; ReloadKategorien then closes the category
    // list, so that the previous label's ticks do not stay visible.
    ADOQuery_Etiketten_Bereich.AfterOpen = [this](TDataSet& ds) {
        if (ds.IsEmpty())
            ReloadKategorien();
    };
    // Ties the category list to the current label: each move in the label grid reads the ticks
    // anew.
    ADOQuery_Etiketten_Bereich.AfterScroll = [this](TDataSet&) { ReloadKategorien(); };
    DataSource_Etiketten_Bereich.SetDataSet(&ADOQuery_Etiketten_Bereich);
    ADOQuery_Etk_Kategorien.SetConnection(&conn());
    ADOQuery_Etk_Kategorien.Name = QStringLiteral("ADOQuery_Etk_Kategorien");
    ADOQuery_Etk_Kategorien.LockType = ltReadOnly;
    DataSetProvider_Etk_Kategorien.Name = QStringLiteral("DataSetProvider_Etk_Kategorien");
    DataSetProvider_Etk_Kategorien.DataSet = &ADOQuery_Etk_Kategorien;
    DataSetProvider_Etk_Kategorien.BeforeUpdateRecord = [this](TDataSetProvider&, TDataSet&, TDataSet& delta,
                                                               TUpdateKind kind, bool& applied) {
        // Only a changed tick writes; the list rows themselves are never inserted or deleted.
        if (kind == ukModify)
            writeLink(delta);
        // Tells the provider that the row is dealt with. It must not build its own statement, as
        // the rows come from a computed query and not from one table.
        applied = true;
    };
    ClientDataSet_Etk_Kategorien.Name = QStringLiteral("ClientDataSet_Etk_Kategorien");
    ClientDataSet_Etk_Kategorien.SetProvider(&DataSetProvider_Etk_Kategorien);
    DataSource_Etk_Kategorien.SetDataSet(&ClientDataSet_Etk_Kategorien);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Bereich:"), this));
    DBLookupComboBox_Bereich = new QComboBox(this);
    DBLookupComboBox_Bereich->setObjectName(QStringLiteral("DBLookupComboBox_Bereich"));
    top->addWidget(DBLookupComboBox_Bereich);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Suchen nach:"), this));
    Edit_Suchen = new QLineEdit(this);
    Edit_Suchen->setObjectName(QStringLiteral("Edit_Suchen"));
    top->addWidget(Edit_Suchen, 1);
    SpeedButton_Suchen = new QToolButton(this);
    SpeedButton_Suchen->setObjectName(QStringLiteral("SpeedButton_Suchen"));
    SpeedButton_Suchen->setText(QStringLiteral("Suchen"));
    top->addWidget(SpeedButton_Suchen);
    PageLayout()->addLayout(top);

    auto* lists = new QHBoxLayout;
    OstraDevDbGrid_Etiketten = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Etiketten->setObjectName(QStringLiteral("OstraDevDbGrid_Etiketten"));
    OstraDevDbGrid_Etiketten->SetOptions(OstraDevDbGrid_Etiketten->Options() | dgRowSelect);
    // Labels are only listed here; new ones come from Action_New_EtiketteExecute.
    OstraDevDbGrid_Etiketten->SetReadOnly(true);
    TOstraDevColumn* name = OstraDevDbGrid_Etiketten->Columns().Add();
    name->SetFieldName(QStringLiteral("Bezeichnung"));
    name->SetReadOnly(true);
    name->SetAutoWidth(true);
    OstraDevDbGrid_Etiketten->DoLoaded();
    OstraDevDbGrid_Etiketten->SetDataSource(&DataSource_Etiketten_Bereich);
    lists->addWidget(OstraDevDbGrid_Etiketten, 1);
    OstraDevDbGrid_Kategorien = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Kategorien->setObjectName(QStringLiteral("OstraDevDbGrid_Kategorien"));
    // The grid does not edit the tick itself. A click goes through ToggleKategorie, which also
    // stores the keys that saving needs.
    OstraDevDbGrid_Kategorien->SetReadOnly(true);
    TOstraDevColumn* sel = OstraDevDbGrid_Kategorien->Columns().Add();
    sel->SetFieldName(QStringLiteral("SEL"));
    sel->SetTitleCaption(QStringLiteral("X"));
    sel->SetAlignment(Qt::AlignCenter);
    sel->SetDrawStyle(cdsCheckBox);
    // These texts match the 0 and 1 that ToggleKategorie writes to SEL.
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    sel->SetWidth(24);
    TOstraDevColumn* kategorie = OstraDevDbGrid_Kategorien->Columns().Add();
    kategorie->SetFieldName(QStringLiteral("Kategorie"));
    kategorie->SetAutoWidth(true);
    OstraDevDbGrid_Kategorien->OnCellsClick = [this](TOstraDevDbGrid* grid) {
        TField* field = grid->SelectedField();
        // A click on the category name only selects the row; the tick changes only in the SEL
        // column.
        if (field && field->FieldName().compare(QLatin1String("SEL"), Qt::CaseInsensitive) == 0)
            CallGuarded([this] { ToggleKategorie(); });
    };
    OstraDevDbGrid_Kategorien->DoLoaded();
    OstraDevDbGrid_Kategorien->SetDataSource(&DataSource_Etk_Kategorien);
    lists->addWidget(OstraDevDbGrid_Kategorien, 1);
    PageLayout()->addLayout(lists, 1);

    Action_New_Etikette = new QAction(QStringLiteral("Neue Etikette anlegen"), this);
    Action_New_Etikette->setObjectName(QStringLiteral("Action_New_Etikette"));
    Action_New_Etk_Kategorie = new QAction(QStringLiteral("Neue Kategorie erstellen"), this);
    Action_New_Etk_Kategorie->setObjectName(QStringLiteral("Action_New_Etk_Kategorie"));
    Action_Save_Kategorie_Etk = new QAction(QStringLiteral("Speichern"), this);
    Action_Save_Kategorie_Etk->setObjectName(QStringLiteral("Action_Save_Kategorie_Etk"));
    connect(Action_New_Etikette, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_New_EtiketteExecute(); }); });
    connect(Action_New_Etk_Kategorie, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_New_Etk_KategorieExecute(); }); });
    connect(Action_Save_Kategorie_Etk, &QAction::triggered, this,
            [this] { CallGuarded([this] { SaveKategorien(); }); });
    PopupMenu_ToolButton_Neu = new QMenu(this);
    PopupMenu_ToolButton_Neu->setObjectName(QStringLiteral("PopupMenu_ToolButton_Neu"));
    PopupMenu_ToolButton_Neu->addAction(Action_New_Etikette);
    PopupMenu_ToolButton_Neu->addAction(Action_New_Etk_Kategorie);
    // Rights, area and current label may have changed since the last opening, so the entries are
    // enabled or disabled each time the menu is about to show.
    connect(PopupMenu_ToolButton_Neu, &QMenu::aboutToShow, this,
            [this] { CallGuarded([this] { PopupMenu_ToolButton_NeuPopup(); }); });
    ToolButton_New = new QToolButton(ToolBar_Buttons);
    ToolButton_New->setObjectName(QStringLiteral("ToolButton_New"));
    ToolButton_New->setText(QStringLiteral("Neu"));
    ToolButton_New->setMenu(PopupMenu_ToolButton_Neu);
    ToolButton_New->setPopupMode(QToolButton::MenuButtonPopup);
    // The button itself creates a label at once; its arrow opens the menu with both entries.
    connect(ToolButton_New, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { Action_New_EtiketteExecute(); }); });
    ToolBar_Buttons->addWidget(ToolButton_New);
    ToolButton_Save = new QToolButton(ToolBar_Buttons);
    ToolButton_Save->setObjectName(QStringLiteral("ToolButton_Save"));
    ToolButton_Save->setDefaultAction(Action_Save_Kategorie_Etk);
    ToolBar_Buttons->addWidget(ToolButton_Save);

    // This signal also fires for changes made by code. SetBereich relies on that to load the
    // labels, while InitBereiche blocks it.
    connect(DBLookupComboBox_Bereich, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { CallGuarded([this] { LoadEtiketten(CurrentBereichID()); }); });
    // Stays last, because it fills the combo box and opens the queries set up above.
    InitBereiche(true);
}

// The grids are child widgets, which the QWidget base destroys only after this class's own
// destructor has run, so they are detached from their data sources first. The two handlers capture
// this and must not run during the teardown either.
TFRAME_Etiketten::~TFRAME_Etiketten()
{
    OstraDevDbGrid_Etiketten->SetDataSource(nullptr);
    OstraDevDbGrid_Kategorien->SetDataSource(nullptr);
    ADOQuery_Etiketten_Bereich.AfterOpen = nullptr;
    ADOQuery_Etiketten_Bereich.AfterScroll = nullptr;
}

// Falls back to the data module's connection, so DM has to exist if none was passed to the
// constructor.
TConnection& TFRAME_Etiketten::conn() const
{
    return m_connection ? *m_connection : DM->ADOConnection;
}

TOstraHelperClass& TFRAME_Etiketten::helper() const
{
    return MasterdataHelper(m_helper);
}

// Returns 0 when there is no user; the number is used for id reservations and for Bearb_ID.
int TFRAME_Etiketten::userID() const
{
    const TOstraBenutzerClass* user = MasterdataUser(m_helper);
    return user ? user->BenutzerID() : 0;
}

// Without a user the answer is false, so nothing can be created then.
bool TFRAME_Etiketten::isAdmin() const
{
    const TOstraBenutzerClass* user = MasterdataUser(m_helper);
    return user && user->IstAdmin();
}

// A refresh does not keep the chosen area: the page goes back to its first entry and the label
// list is loaded for area 0.
void TFRAME_Etiketten::ExtRefreshExecute()
{
    InitBereiche(true);
}

// Rebuilds the area choice. With ResetChoice the first entry is selected and the lists are
// reloaded; otherwise the former area is selected again and the lists stay as they are.
bool TFRAME_Etiketten::InitBereiche(bool ResetChoice)
{
    // Clearing and filling the combo box would emit currentIndexChanged and load labels for
    // intermediate states.
    const QSignalBlocker block(DBLookupComboBox_Bereich);
    // Has to be read before clear(), which removes the selection.
    const int previous = CurrentBereichID();
    DBLookupComboBox_Bereich->clear();
    DBLookupComboBox_Bereich->addItem(QStringLiteral("--- Bereich auswählen ---"), 0);
    DBLookupComboBox_Bereich->addItem(QStringLiteral("Kunden"), 1);
    // findData returns -1 for an area that is not listed, and qMax turns that into row 0, the
    // entry without an area.
    DBLookupComboBox_Bereich->setCurrentIndex(
        ResetChoice ? 0 : qMax(0, DBLookupComboBox_Bereich->findData(previous)));
    // The signal is blocked, so the labels have to be loaded explicitly.
    if (ResetChoice)
        LoadEtiketten(0);
    return true;
}

// An empty combo box has index -1 and gives 0, the same value as the entry without an area.
int TFRAME_Etiketten::CurrentBereichID() const
{
    return DBLookupComboBox_Bereich->currentIndex() < 0 ? 0 : DBLookupComboBox_Bereich->currentData().toInt();
}

// An unknown area selects the first entry. Labels are loaded by the combo box's change signal, so
// setting the area already shown reloads nothing.
void TFRAME_Etiketten::SetBereich(int Bereich_ID)
{
    DBLookupComboBox_Bereich->setCurrentIndex(qMax(0, DBLookupComboBox_Bereich->findData(Bereich_ID)));
}

// Reads the labels of one area by name. Opening the query runs the handlers set in the
// constructor, so the categories of the label it lands on are loaded along with it.
bool TFRAME_Etiketten::LoadEtiketten(int Bereich_ID)
{
    ADOQuery_Etiketten_Bereich.Close();
    ADOQuery_Etiketten_Bereich.SQL.Assign({QStringLiteral("SELECT"), QStringLiteral("Etk_ID"),
                                           QStringLiteral(",Bezeichnung"), QStringLiteral("FROM tab_etk"),
                                           QStringLiteral("WHERE 1"),
                                           QStringLiteral("AND Bereich_ID = ") + QString::number(Bereich_ID),
                                           QStringLiteral("ORDER BY Bezeichnung")});
    ADOQuery_Etiketten_Bereich.Open();
    return ADOQuery_Etiketten_Bereich.Active();
}

// An empty string means there is no current label, either because the query is closed or because
// the area has none. Callers use it as their test.
QString TFRAME_Etiketten::currentEtkID() const
{
    if (!ADOQuery_Etiketten_Bereich.Active() || ADOQuery_Etiketten_Bereich.IsEmpty())
        return QString();
    return ADOQuery_Etiketten_Bereich.FieldByName(QStringLiteral("Etk_ID")).AsString();
}

// The list is closed first and stays closed without a label, so no ticks of another label remain
// on screen.
void TFRAME_Etiketten::ReloadKategorien()
{
    ClientDataSet_Etk_Kategorien.Close();
    const QString etk = currentEtkID();
    if (!etk.isEmpty())
        LoadKategorien(etk);
}

// Lists each category, linked or not, for the given label. SEL counts the link rows, so 0 means
// unticked. The two columns ending in _U start as NULL and exist only to carry the keys of a
// changed link to writeLink.
bool TFRAME_Etiketten::LoadKategorien(const QString& Etk_ID)
{
    ADOQuery_Etk_Kategorien.Close();
    ADOQuery_Etk_Kategorien.SQL.Assign(
        {QStringLiteral("SELECT * FROM ("), QStringLiteral("SELECT"),
         QStringLiteral("(SELECT COUNT(*) FROM tab_etk_zu_kat ezk"), QStringLiteral("  WHERE 1"),
         QStringLiteral("  AND ezk.etk_ID = ") + sqlfString(Etk_ID, true),
         QStringLiteral("  AND ezk.kat_ID = ek.kat_ID"), QStringLiteral(" ) SEL"),
         QStringLiteral(",ek.Kategorie"), QStringLiteral(",ek.kat_ID"),
         QStringLiteral(",CAST(NULL AS CHAR (10)) etk_ID_U"),
         QStringLiteral(",CAST(NULL AS CHAR (10)) kat_ID_U"), QStringLiteral("FROM tab_etk_kategorien ek"),
         QStringLiteral(") Kat"), QStringLiteral("ORDER BY Kategorie")});
    ClientDataSet_Etk_Kategorien.Close();
    // Opening the client data set fetches the rows through the provider from the query assigned
    // above.
    ClientDataSet_Etk_Kategorien.Open();
    // The client data set now holds its own copy of the rows, so the query need not stay open.
    ADOQuery_Etk_Kategorien.Close();
    return ClientDataSet_Etk_Kategorien.Active();
}

// Flips the tick of the current category in memory only; the database is not touched before
// SaveKategorien.
void TFRAME_Etiketten::ToggleKategorie()
{
    const QString etk = currentEtkID();
    if (etk.isEmpty() || !ClientDataSet_Etk_Kategorien.Active() || ClientDataSet_Etk_Kategorien.IsEmpty())
        return;
    TDataSet& list = ClientDataSet_Etk_Kategorien;
    list.Edit();
    list.FieldByName(QStringLiteral("SEL"))
        .SetAsInteger(list.FieldByName(QStringLiteral("SEL")).AsInteger() == 0 ? 1 : 0);
    // The row itself takes both keys along, so writeLink does not depend on which label is current
    // when the changes are applied.
    list.FieldByName(QStringLiteral("kat_ID_U"))
        .SetAsString(list.FieldByName(QStringLiteral("kat_ID")).AsString());
    list.FieldByName(QStringLiteral("etk_ID_U")).SetAsString(etk);
    // Posting puts the row among the pending changes that ChangeCount reports and ApplyUpdates
    // sends.
    list.Post();
}

// Writes the final state of one tick instead of the step that led there. A category ticked and
// unticked again arrives with SEL 0, and deleting a link that does not exist changes nothing.
void TFRAME_Etiketten::writeLink(TDataSet& delta)
{
    const QString etk = sqlfString(delta.FieldByName(QStringLiteral("etk_ID_U")).AsString(), true);
    const QString kat = sqlfString(delta.FieldByName(QStringLiteral("kat_ID_U")).AsString(), true);
    if (delta.FieldByName(QStringLiteral("SEL")).AsInteger() == 0)
        conn().ExecSQL(
            SqlLinesText({QStringLiteral("DELETE FROM tab_etk_zu_kat"), QStringLiteral("WHERE 1"),
                          QStringLiteral("AND Etk_ID = ") + etk, QStringLiteral("AND Kat_ID = ") + kat}));
    else
        conn().ExecSQL(
            SqlLinesText({QStringLiteral("REPLACE INTO tab_etk_zu_kat"), QStringLiteral("("),
                          QStringLiteral("Etk_ID"), QStringLiteral(",Kat_ID"), QStringLiteral(")"),
                          QStringLiteral("VALUES ("), etk, QStringLiteral(","), kat, QStringLiteral(")")}));
}

// Sends the collected ticks to the database and reads the list again only if all of them were
// written. A refusal or failed rows end the method early, because reloading would discard the
// changes still pending.
void TFRAME_Etiketten::SaveKategorien()
{
    TClientDataSet& list = ClientDataSet_Etk_Kategorien;
    if (!list.Active() || list.IsEmpty())
        return;
    // With no open edit and no pending change there is nothing to write, and the list is left as
    // it is.
    if (list.State() != dsEdit && list.State() != dsInsert && list.ChangeCount() == 0)
        return;
    // An edit still open is not yet part of the pending changes and would be missed by
    // ApplyUpdates.
    if (list.State() == dsEdit || list.State() == dsInsert)
        list.Post();
    // Taken before the reload, which closes the list and loses the current row.
    const QString current = list.FieldByName(QStringLiteral("kat_ID")).AsString();
    // Every changed link is written first; the list is read again once, afterwards. Refused, the
    // links not written stay ticked as changed for a later save.
    int failed = 0;
    if (!InteractiveSave(conn(), EtikettenGesperrtText(), [&] { failed = list.ApplyUpdates(-1); }))
        return;
    // ApplyUpdates(-1) sets no limit on errors, so one failing row does not stop the others, and
    // it returns the number of failures.
    if (failed > 0) {
        // The failed rows stay ticked as changed, so a second save tries them again.
        MessageDlg(QStringLiteral("Folgende Zuordnungen konnten nicht gespeichert werden:\n") +
                       MessageListLines(list.ApplyErrors()).join(QLatin1Char('\n')),
                   mtError, mbOK);
        return;
    }
    // Reading again takes SEL from the link table and empties the _U columns for the next change.
    ReloadKategorien();
    if (ClientDataSet_Etk_Kategorien.Active() && !current.isEmpty())
        ClientDataSet_Etk_Kategorien.Locate(QStringLiteral("kat_ID"), current);
}

// Answers the question and sets the action's state in one step, so menu entry and check cannot
// disagree.
bool TFRAME_Etiketten::CanNewEtikette()
{
    const bool can = isAdmin() && CurrentBereichID() > 0;
    Action_New_Etikette->setEnabled(can);
    return can;
}

// Needs a current label in addition to the rights and the area, because the category list is
// loaded only for a label.
bool TFRAME_Etiketten::CanNewKategorie()
{
    const bool can = isAdmin() && CurrentBereichID() > 0 && !currentEtkID().isEmpty();
    Action_New_Etk_Kategorie->setEnabled(can);
    return can;
}

void TFRAME_Etiketten::PopupMenu_ToolButton_NeuPopup()
{
    CanNewEtikette();
    CanNewKategorie();
}

void TFRAME_Etiketten::Action_New_EtiketteExecute()
{
    // Checked again here, since the toolbar button calls this method directly without the menu
    // having updated the action.
    if (!CanNewEtikette())
        return;
    QString name;
    if (!InputQuery(QStringLiteral("Neue Etikette anlegen"),
                    QStringLiteral("Bezeichnung der neuen Etikette..."), name))
        return;
    // Counts characters as typed, spaces included: "Stamm" with 5 passes, "Neu" with 3 is refused.
    if (name.size() < MinNameLength) {
        MessageDlg(QStringLiteral("Etikette muss mindestens 5 Zeichen lang sein!"), mtError, mbOK);
        return;
    }
    const int bereich = CurrentBereichID();
    if (bereich == 0)
        return;
    // Reads the area's labels again first, so the duplicate check also sees entries added since
    // the list was loaded.
    LoadEtiketten(bereich);
    // Case is ignored, so "stammkunde" counts as a duplicate of "Stammkunde". The check covers the
    // chosen area only, as the list holds no other labels.
    if (LocateByFields(&ADOQuery_Etiketten_Bereich, {QStringLiteral("Bezeichnung")}, {name},
                       loCaseInsensitive)) {
        MessageDlg(QStringLiteral("Diese Etikette existiert bereits!"), mtError, mbOK);
        return;
    }
    // Declared ahead of the guard, which reads it at the end to find the new label; it stays empty
    // if no id was obtained.
    QString id;
    // Runs however the method ends from here on, so the list is current after a refused or failed
    // save too.
    const auto reload = qScopeGuard([&] {
        LoadEtiketten(bereich);
        if (!id.isEmpty())
            ADOQuery_Etiketten_Bereich.Locate(QStringLiteral("Etk_ID"), id);
    });
    // The id and the row are one write; refused, nothing is stored.
    InteractiveSave(conn(), EtikettenGesperrtText(), [&] {
        id = helper().OstraMakeNewID(QStringLiteral("tab_etk"), QStringLiteral("ET"), userID(), false);
        // Without an id nothing is inserted.
        if (id.isEmpty())
            return;
        // The reservation is needed only until the row is stored. The guard releases it even if
        // the insert throws.
        const auto release = qScopeGuard([&] {
            helper().OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_etk"), id, userID(), false);
        });
        conn().ExecSQL(SqlLinesText(
            {QStringLiteral("REPLACE INTO tab_etk"), QStringLiteral("("), QStringLiteral("Etk_ID"),
             QStringLiteral(",Bereich_ID"), QStringLiteral(",Bezeichnung"), QStringLiteral(",Bearb_ID"),
             QStringLiteral(",istAktiv"), QStringLiteral(")"), QStringLiteral("VALUES ("),
             sqlfString(id, true), QStringLiteral(","), QString::number(bereich), QStringLiteral(","),
             sqlfString(name, true), QStringLiteral(","), QString::number(userID()), QStringLiteral(","),
             QStringLiteral("1"), QStringLiteral(")")}));
    });
}

// Follows the same course as creating a label. The new category is not linked to the current
// label: it appears unticked until the user ticks and saves it.
void TFRAME_Etiketten::Action_New_Etk_KategorieExecute()
{
    if (!CanNewKategorie())
        return;
    QString name;
    if (!InputQuery(QStringLiteral("Neue Kategorie anlegen"),
                    QStringLiteral("Bezeichnung der neuen Kategorie..."), name))
        return;
    if (name.size() < MinNameLength) {
        MessageDlg(QStringLiteral("Kategorie muss mindestens 5 Zeichen lang sein!"), mtError, mbOK);
        return;
    }
    const int bereich = CurrentBereichID();
    if (bereich == 0)
        return;
    // The loaded list is not limited to the chosen area, so a name already used in another area is
    // refused as well.
    if (ClientDataSet_Etk_Kategorien.Active() &&
        LocateByFields(&ClientDataSet_Etk_Kategorien, {QStringLiteral("Kategorie")}, {name},
                       loCaseInsensitive)) {
        MessageDlg(QStringLiteral("Diese Kategorie existiert bereits!"), mtError, mbOK);
        return;
    }
    // Also runs after a refused save. Besides this page's list, the shared category lookup is read
    // again so that other users of it see the new entry; it is skipped if the lookup module does
    // not exist.
    const auto reload = qScopeGuard([&] {
        ReloadKategorien();
        if (DM_GlobalLookup)
            DM_GlobalLookup->Reload_ETK_Kategorien();
    });
    // The id and the row are one write; refused, nothing is stored.
    InteractiveSave(conn(), EtikettenGesperrtText(), [&] {
        const QString id = helper().OstraMakeNewID(QStringLiteral("tab_etk_kategorien"), QStringLiteral("KT"),
                                                   userID(), false);
        if (id.isEmpty())
            return;
        // Declared only after the id is known to exist, so there is always a reservation to
        // release. It takes effect at the end of the lambda, also when the insert throws.
        const auto release = qScopeGuard([&] {
            helper().OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_etk_kategorien"), id, userID(),
                                                     false);
        });
        conn().ExecSQL(SqlLinesText(
            {QStringLiteral("REPLACE INTO tab_etk_kategorien"), QStringLiteral("("), QStringLiteral("Kat_ID"),
             QStringLiteral(",Bereich_ID"), QStringLiteral(",Kategorie"), QStringLiteral(")"),
             QStringLiteral("VALUES ("), sqlfString(id, true), QStringLiteral(","), QString::number(bereich),
             QStringLiteral(","), sqlfString(name, true), QStringLiteral(")")}));
    });
}

// Registers the frame under its class name, and under the same name a hook that refreshes it after
// each showing. Both registrations must use the identical text.
void RegisterEtikettenModule()
{
    RegisterClass<TFRAME_Etiketten>(QStringLiteral("TFRAME_Etiketten"));
    TFrameClassHooks hooks;
    hooks.AfterShow = [](QWidget* frame, bool) {
        // The hook receives a plain QWidget, so the cast guards against a frame of another type.
        // The refresh puts the page back to the state without a chosen area.
        if (auto* etiketten = dynamic_cast<TFRAME_Etiketten*>(frame))
            etiketten->ExtRefresh->trigger();
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_Etiketten"), hooks);
}

// Shared by the three saves on this page, so a refusal reads the same for links, labels and
// categories.
QString EtikettenGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Etikette wird"));
}
