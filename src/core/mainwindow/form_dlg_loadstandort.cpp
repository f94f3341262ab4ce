/*
 * Lets a user pick one of the permitted locations and opens it through the main form.
 * Load_StandorteByUser fills the query, which feeds the grid through the data source, and has to
 * run before the dialog is shown, because a click on an inactive query ends in an error message.
 * The filter box narrows the same query. The button and a double click in the grid both read the
 * query's current record, so the choice is passed on through the dataset and not through the grid.
 */
#include "core/mainwindow/form_dlg_loadstandort.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_DLG_LoadStandort::TForm_DLG_LoadStandort(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_DLG_LoadStandort"));
    setWindowTitle(QStringLiteral("Standort öffnen - an weiterem Standort anmelden"));
    setFixedSize(423, 399);

    // Without the data module the query is created with no connection, so the dialog itself can
    // still be built.
    ADOQuery_Standorte = std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr);
    m_source = std::make_unique<TDataSource>();
    m_source->SetDataSet(ADOQuery_Standorte.get());

    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout();
    Edit_Filter = new QLineEdit(this);
    Edit_Filter->setObjectName(QStringLiteral("Edit_Filter"));
    filterRow->addWidget(Edit_Filter, 1);
    BitBtn_Suchen = new QPushButton(QStringLiteral("Suchen"), this);
    BitBtn_Suchen->setObjectName(QStringLiteral("BitBtn_Suchen"));
    filterRow->addWidget(BitBtn_Suchen);
    layout->addLayout(filterRow);

    OstraDevDbGrid_Standorte = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Standorte->setObjectName(QStringLiteral("OstraDevDbGrid_Standorte"));
    OstraDevDbGrid_Standorte->SetOptions(OstraDevDbGrid_Standorte->Options() | dgRowSelect);
    // This column has no field name; its content comes from the cdsIndex draw style and not from
    // the query.
    TOstraDevColumn* nr = OstraDevDbGrid_Standorte->Columns().Add();
    nr->SetDrawStyle(cdsIndex);
    nr->SetTitleCaption(QStringLiteral("Nr"));
    nr->SetWidth(30);
    TOstraDevColumn* standort = OstraDevDbGrid_Standorte->Columns().Add();
    standort->SetFieldName(QStringLiteral("Standort"));
    standort->SetAutoWidth(true);
    OstraDevDbGrid_Standorte->SetDataSource(m_source.get());
    OstraDevDbGrid_Standorte->DoLoaded();
    layout->addWidget(OstraDevDbGrid_Standorte, 1);

    GroupBox_Anmeldeinformationen = new QGroupBox(QStringLiteral(" Anmeldeinformationen "), this);
    GroupBox_Anmeldeinformationen->setVisible(false);
    layout->addWidget(GroupBox_Anmeldeinformationen);

    auto* buttons = new QHBoxLayout();
    BitBtn_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abbrechen->setObjectName(QStringLiteral("BitBtn_Abbrechen"));
    BitBtn_LoadStandort = new QPushButton(QStringLiteral("Anmeldung am ausgewählten Standort"), this);
    BitBtn_LoadStandort->setObjectName(QStringLiteral("BitBtn_LoadStandort"));
    buttons->addWidget(BitBtn_Abbrechen);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_LoadStandort);
    layout->addLayout(buttons);

    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(BitBtn_LoadStandort, &QPushButton::clicked, this, [this] { BitBtn_LoadStandortClick(); });
    OstraDevDbGrid_Standorte->OnCellsDblClick = [this](TOstraDevDbGrid*) { BitBtn_LoadStandortClick(); };
    connect(Edit_Filter, &QLineEdit::textChanged, this, [this] { Edit_FilterChange(); });
    // The filter already follows each change of the text, so this button just applies the same
    // filter again.
    connect(BitBtn_Suchen, &QPushButton::clicked, this, [this] { Edit_FilterChange(); });
}

// The members are destroyed after this body, in reverse order of declaration: m_source goes before
// ADOQuery_Standorte, so the data source does not outlive the query it points to. The child
// widgets follow in the base class.
TForm_DLG_LoadStandort::~TForm_DLG_LoadStandort()
{
    // The grid (a child widget) outlives the data source; it lets go of it first.
    OstraDevDbGrid_Standorte->SetDataSource(nullptr);
}

bool TForm_DLG_LoadStandort::Load_StandorteByUser(int AUser_ID)
{
    TADOQuery& q = *ADOQuery_Standorte;
    // Closing and clearing first lets the method be called again for another user; otherwise the
    // new lines would be added to the old statement.
    q.Close();
    q.SQL.Clear();
    // The three branches of the join decide which locations appear. A supervisor with rows for
    // locations 3 and 7 gets just these two. A supervisor without rows has a NULL bns.Standort_ID,
    // so the second branch matches every location. For an ordinary user without rows no branch
    // matches, which leaves a single row with a NULL location.
    for (const char* line :
         {"SELECT", "s.Standort_ID", ",s.Bezeichnung Standort", ",bn.Benutzername",
          ",IF(bn.Supervisor = 1,\"SUPERVISOR\",IF(bn.istAdmin,\"ADMINISTRATOR\",bng.Bezeichnung)) "
          "Benutzergruppe",
          "FROM systab_benutzer bn", "LEFT JOIN systab_benutzer_standorte bns USING(Benutzer_ID)",
          "LEFT JOIN tab_standorte s ON", " (",
          "     (bn.Supervisor = 1 AND s.Standort_ID = bns.Standort_ID)",
          "  OR (bn.Supervisor = 1 AND bns.Standort_ID IS NULL)",
          "  OR (bn.Supervisor = 0 AND s.Standort_ID = bns.Standort_ID)", " )",
          "LEFT JOIN systab_benutzergruppen bng ON", " (", "   bng.Benutzergruppe_ID = bn.Benutzergruppen_ID",
          " )", "WHERE 1"})
        q.SQL.Add(QString::fromUtf8(line));
    q.SQL.Add(QStringLiteral("AND bn.Benutzer_ID =") + QString::number(AUser_ID));
    // Grouping returns a location once even if it is assigned to the user several times.
    q.SQL.Add(QStringLiteral("GROUP BY bn.Benutzer_ID,s.Standort_ID"));
    // The alias the list selects: a user without any location gets an empty list.
    q.SQL.Add(QStringLiteral("HAVING Standort IS NOT NULL"));
    q.SQL.Add(QStringLiteral("ORDER BY Standort"));
    q.Open();
    // An open but empty result also gives true, so the return value does not tell whether there is
    // a location to choose.
    return q.Active();
}

void TForm_DLG_LoadStandort::BitBtn_LoadStandortClick()
{
    TADOQuery& q = *ADOQuery_Standorte;
    // The filter or the user's rights can leave no record to read, so this is checked before the
    // fields are accessed. The dialog then closes with mrCancel.
    if (!q.Active() || q.IsEmpty() || q.Eof()) {
        MessageDlg(QStringLiteral("Fehler beim Laden des Standortes!"), mtError, mbOK);
        done(mrCancel);
        return;
    }
    const int id = q.FieldByName(QStringLiteral("Standort_ID")).AsInteger();
    // "Standort" is the alias the statement gives to s.Bezeichnung. The grid column, the filter
    // and the sorting use it too, so a renaming has to cover them all.
    const QString name = q.FieldByName(QStringLiteral("Standort")).AsString();
    hide();
    // Without the main form or its list of locations the result is null, which is treated like a
    // location that could not be opened.
    TOstraDevStandort* standort = (FORM_HF && FORM_HF->OstraDevStandorte)
                                      ? FORM_HF->OstraDevStandorte->LoadAStandort(id, name, true)
                                      : nullptr;
    if (standort)
        done(mrOk);
    else
        show();
}

void TForm_DLG_LoadStandort::Edit_FilterChange()
{
    TADOQuery& q = *ADOQuery_Standorte;
    // Filtering is off while the expression is replaced and comes back on only for a text that is
    // not blank. Typing just spaces therefore shows the full list again.
    q.SetFiltered(false);
    q.SetFilter(LikeDataSetFilter(true, QStringLiteral("Standort"), Edit_Filter->text()));
    q.SetFiltered(!Edit_Filter->text().trimmed().isEmpty());
}

TModalResult TForm_DLG_LoadStandort::ShowModal()
{
    return exec();
}
