/*
 * Shows a read-only list of remedy positions and narrows it while the user types. Each change of
 * the search text goes through HMLSuchFilter into the filter of m_liste, and the grid and the name
 * below it follow through the shared m_source. The constructor sets the query up without opening
 * it. The dialog itself answers only accepted or rejected; the choice is the row the list then
 * stands on.
 */
#include "prescriptions/form_dlg_hml_find.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dbedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

// Spaces round the text are dropped first, so a search made of spaces alone counts as empty and
// gives an empty filter.
QString HMLSuchFilter(const QString& Text)
{
    const QString trimmed = Text.trimmed();
    return trimmed.isEmpty() ? QString()
                             : LikeDataSetFilter(false, QStringLiteral("Bezeichnung_bei_KK"), trimmed);
}

TForm_DLG_HML_FIND::TForm_DLG_HML_FIND(QWidget* AOwner)
    : QDialog(AOwner), m_liste(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("Form_DLG_HML_FIND"));
    setWindowTitle(QStringLiteral("Heilmittelpositionsnummer suchen"));
    m_liste->Name = QStringLiteral("ADOQuery_HM_Liste");
    m_liste->LockType = ltReadOnly;
    // Users type names in any case.
    m_liste->SetFilterOptions(TFilterOption::CaseInsensitive);
    m_source.SetDataSet(m_liste.get());

    auto* layout = new QVBoxLayout(this);
    OstraDevDbGrid_HM_Liste = new TOstraDevDbGrid(this);
    OstraDevDbGrid_HM_Liste->setObjectName(QStringLiteral("OstraDevDbGrid_HM_Liste"));
    OstraDevDbGrid_HM_Liste->SetOptions(OstraDevDbGrid_HM_Liste->Options() | dgRowSelect);
    OstraDevDbGrid_HM_Liste->SetReadOnly(true);
    OstraDevDbGrid_HM_Liste->Columns().Add(QStringLiteral("Positionsnummer"), QStringLiteral("Pos.-Nr."), 70);
    OstraDevDbGrid_HM_Liste->Columns().Add(QStringLiteral("Bezeichnung_bei_KK"),
                                           QStringLiteral("Bezeichnung laut HMK des Leistungsträgers"), 380);
    OstraDevDbGrid_HM_Liste->SetDataSource(&m_source);
    OstraDevDbGrid_HM_Liste->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn*) { accept(); };
    OstraDevDbGrid_HM_Liste->OnIndicatorsDblClick = [this](TOstraDevDbGrid*) { accept(); };
    layout->addWidget(OstraDevDbGrid_HM_Liste, 1);
    DBText_Bezeichnung = new TDBText(this);
    DBText_Bezeichnung->setObjectName(QStringLiteral("DBText_Bezeichnung"));
    DBText_Bezeichnung->setWordWrap(true);
    DBText_Bezeichnung->SetDataSource(&m_source);
    DBText_Bezeichnung->SetDataField(QStringLiteral("Bezeichnung_bei_KK"));
    layout->addWidget(DBText_Bezeichnung);

    layout->addWidget(new QLabel(QStringLiteral(" Volltextsuche nach Heilmittel:"), this));
    Edit_HML_Suche = new QLineEdit(this);
    Edit_HML_Suche->setObjectName(QStringLiteral("Edit_HML_Suche"));
    connect(Edit_HML_Suche, &QLineEdit::textChanged, this, [this] { Edit_HML_SucheChange(); });
    layout->addWidget(Edit_HML_Suche);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    // Keeps this button from becoming the default one when it gets the focus, so that Übernehmen
    // stays the default.
    Button_Abbrechen->setAutoDefault(false);
    Button_Uebernehmen = new QPushButton(QStringLiteral("Übernehmen"), this);
    Button_Uebernehmen->setObjectName(QStringLiteral("Button_Uebernehmen"));
    Button_Uebernehmen->setDefault(true);
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_Uebernehmen, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(Button_Abbrechen);
    buttons->addWidget(Button_Uebernehmen);
    layout->addLayout(buttons);
    resize(560, 420);
    FOnGetFilter = false;
}

// The grid and the text are child widgets, which the QWidget base deletes only after the members
// m_source and m_liste are gone. They are unbound here, while both still exist.
TForm_DLG_HML_FIND::~TForm_DLG_HML_FIND()
{
    OstraDevDbGrid_HM_Liste->SetDataSource(nullptr);
    DBText_Bezeichnung->SetDataSource(nullptr);
}

void TForm_DLG_HML_FIND::Edit_HML_SucheChange()
{
    if (FOnGetFilter)
        return;
    // Held until the method returns, so a call arriving while the filter is being changed ends at
    // the test above.
    const QScopedValueRollback guard(FOnGetFilter, true);
    const QString filter = HMLSuchFilter(Edit_HML_Suche->text());
    // The filter is off while its text changes and comes on again only for a non-empty one, so
    // clearing the search field brings back the whole list.
    m_liste->SetFiltered(false);
    m_liste->SetFilter(filter);
    m_liste->SetFiltered(!filter.isEmpty());
}
