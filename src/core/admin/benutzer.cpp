/*
 * Shows the users in a grid fed by a read-only query whose statement is built from the search text
 * and the grid's current sort. The constructor wires query, data source and grid together, and the
 * first load follows in AfterConstruction. Searching, refreshing and changing the sort all end in
 * LoadUsers, which closes the query and opens it anew. A double click hands the row's Benutzer_ID
 * to the main form, which opens the record.
 */
#include "core/admin/benutzer.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/painting.h"
#include "core/admin/benutzersql.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/moduleregistry.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"

#include <QLineEdit>

namespace {

TOstraDevColumn* addColumn(TOstraDevDbGrid* grid, const char* field, const QString& title)
{
    return grid->Columns().Add(QString::fromLatin1(field), title);
}

} // namespace

// Without a data module the query gets no connection; the frame can still be built, and LoadUsers
// then returns without opening anything.
TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users::TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users(QWidget* parent)
    : TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl(parent),
      ADOQuery_Users(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr))
{
    SetFrameTitle(QStringLiteral("Benutzerübersicht"));
    ADOQuery_Users->Name = QStringLiteral("ADOQuery_Users");
    ADOQuery_Users->LockType = ltReadOnly;
    ADOQuery_Users->AfterOpen = [this](TDataSet& ds) { RefreshAbfragemenge(&ds); };
    DataSource_Users.Name = QStringLiteral("DataSource_Users");
    DataSource_Users.SetDataSet(ADOQuery_Users.get());

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    TOstraDevColumn* name = addColumn(grid, "Benutzername", QString());
    name->SetWidth(140);
    addColumn(grid, "Vorname", QString())->SetWidth(120);
    TOstraDevColumn* nachname = addColumn(grid, "Nachname", QString());
    nachname->SetWidth(140);
    addColumn(grid, "Bemerkung", QString())->SetAutoWidth(true);
    addColumn(grid, "istAdmin", QStringLiteral("Admin"))->SetDrawStyle(cdsCheckBox);
    grid->SetColumnSort(name, ssAscending, 0, true);
    grid->SetColumnSort(nachname, ssAscending, 1, true);
    // Assigned only after the default sort is set, so setting that sort cannot start a load from
    // within the constructor.
    grid->OnGridSortChange = [this](TOstraDevDbGrid*) { LoadUsers(); };
    grid->OnDrawColumnCell = [](TOstraDevDbGrid* g, const QRect& rect, int dataCol, TOstraDevColumn* column,
                                TGridDrawState state) {
        const QVariant active = g->DrawFieldValue(QStringLiteral("active"));
        // Only a stored 0 mixes the font colour with the cell's background; a null leaves the row
        // as it is. The colour has to be set before the default drawing below uses it.
        if (!active.isNull() && active.toInt() == 0)
            g->Canvas().FontColor = MixColors(g->Canvas().FontColor, g->Canvas().BrushColor);
        g->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        // An empty list has no current row to take an id from, and the main form may not exist.
        if (ADOQuery_Users->Active() && !ADOQuery_Users->IsEmpty() && FORM_HF)
            FORM_HF->LoadFrame_Admin_User(
                ADOQuery_Users->FieldByName(QStringLiteral("Benutzer_ID")).AsString());
    };
    grid->SetDataSource(&DataSource_Users);
}

TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users::~TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users()
{
    // The grid comes from the base frame and outlives the query and data source held here, so it
    // must let go of them and of the handler that captures this.
    OstraDevDbGrid_Masterdata->OnGridSortChange = nullptr;
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users::AfterConstruction()
{
    TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::AfterConstruction();
    LoadUsers();
}

void MsgBenutzerverwaltungForbidden()
{
    MessageDlg(QStringLiteral("Sie verfügen nicht über die erforderlichen Rechte\n\r"
                              "um die Benutzerverwaltung einsehen zu können!"),
               mtError, mbOK);
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users::MsgForbidden()
{
    MsgBenutzerverwaltungForbidden();
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users::Action_MasterData_SearchExecute()
{
    LoadUsers();
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users::ExtRefreshExecute()
{
    TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl::ExtRefreshExecute();
    LoadUsers();
}

void TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users::LoadUsers()
{
    // Without an open connection the list stays as it is instead of raising an error.
    if (!ADOQuery_Users->Connection() || !ADOQuery_Users->Connection()->Connected())
        return;
    ADOQuery_Users->Close();
    ADOQuery_Users->SQL.Clear();
    // Search text and sort both go into the statement, so a new sort order means a new query.
    ADOQuery_Users->SQL.Add(UserListSQL(Edit_Suchen->text(), OstraDevDbGrid_Masterdata->SortText()));
    ADOQuery_Users->Open();
}

void RegisterBenutzerModule()
{
    RegisterClass<TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users>(
        QStringLiteral("TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users"));
}
