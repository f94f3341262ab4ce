/*
 * Shows the price catalogue for Rehasport and Funktionstraining, kept in tab_hmk_rehakatalog, as a
 * filtered list with an editor dialog. The list builds its SELECT from the search text, the two
 * drop-downs and the check box, and OpenEditor passes the key of the current row to the dialog.
 * The dialog edits a fetched copy of that row in memory; SaveEintrag checks it and writes it
 * through WriteRehaKatalogEintrag, then reloads the saved entry. Once the dialog closes, the list
 * is read again. An entry is addressed by catalogue number, position number and start date, so a
 * later price is a further row with a later date.
 */
#include "prescriptions/rehakatalog.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/serviceusers.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/sysutils.h"
#include "prescriptions/heilmittelkatalog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Stands for "no filter" in the drop-downs. The same text is the first item, a row of both
// drop-down queries and the value the search compares with, so all of them must use this constant.
const QString kAuswaehlen = QStringLiteral("- auswählen -");

// Blank text counts as empty, but a zero does not: a price of 0 passes the completeness check.
bool isEmptyValue(const TField& field)
{
    return field.IsNull() || field.AsString().trimmed().isEmpty();
}

// Fills a filter drop-down from its query and keeps the chosen text when it is still offered.
void fillDropDown(QComboBox* box, TADOQuery& query)
{
    const QString chosen = box->currentText();
    // Keeps clearing and refilling from looking like a choice to anything connected to the box's
    // signals.
    const QSignalBlocker block(box);
    box->clear();
    if (query.Active())
        for (query.First(); !query.Eof(); query.Next())
            box->addItem(query.Fields(0).AsString());
    // A closed or empty query still leaves the placeholder, so the box is not blank.
    if (box->count() == 0)
        box->addItem(kAuswaehlen);
    // If the chosen text has disappeared from the table, the first item is selected instead.
    const int index = box->findText(chosen);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

// Inserts the entry, or updates the existing row when the database reports a duplicate key. The
// update part names only the description, category and the two price columns, so the TK of an
// existing row stays as it is whatever Eintrag.TK holds.
void WriteRehaKatalogEintrag(TConnection& Connection, const TRehaKatalogEintrag& Eintrag)
{
    // Both price columns come from the same rounded number of cents and so can't drift apart:
    // 12.34 is written as 12.34 and 1234.
    const qint64 cents = RoundToCents(Eintrag.Wert);
    const QStringList sql{
        QStringLiteral("INSERT INTO tab_hmk_rehakatalog"),
        QStringLiteral("(RehaKatNr,RehaPosNr,Bezeichnung,Kategorie,Wert,WertInCent,GueltigAb,TK)"),
        QStringLiteral("VALUES (") + QString::number(Eintrag.RehaKatNr) + QLatin1Char(',') +
            sqlfString(QString::number(Eintrag.RehaPosNr), true) + QLatin1Char(',') +
            sqlfString(Eintrag.Bezeichnung, true) + QLatin1Char(',') + sqlfString(Eintrag.Kategorie, true) +
            QLatin1Char(',') + sqlfFloat(false, double(cents) / 100.0) + QLatin1Char(',') +
            QString::number(cents) + QLatin1Char(',') + sqlfDate(true, Eintrag.GueltigAb) + QLatin1Char(',') +
            (Eintrag.TK.isNull() ? QStringLiteral("NULL") : sqlfString(Eintrag.TK.toString(), true)) +
            QLatin1Char(')'),
        QStringLiteral("ON DUPLICATE KEY UPDATE"),
        QStringLiteral(" Bezeichnung = VALUES(Bezeichnung)"),
        QStringLiteral(",Kategorie = VALUES(Kategorie)"),
        QStringLiteral(",Wert = VALUES(Wert)"),
        QStringLiteral(",WertInCent = VALUES(WertInCent)")};
    Connection.ExecSQL(SqlLinesText(sql));
}

// One above the highest number in use: 7 gives 8. On an empty table MAX is NULL, which IFNULL
// turns into 0, so the first catalogue gets 1.
int NextRehaKatNr(TConnection& Connection)
{
    return Connection
               .SelectValue(
                   QStringLiteral("SELECT IFNULL(MAX(RehaKatNr),0) MXKATID FROM tab_hmk_rehakatalog"))
               .toInt() +
           1;
}

// --- list ---

TFRAME_HMK_REHA_FKT_UDF::TFRAME_HMK_REHA_FKT_UDF(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_HMK_Reha_Fkt(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_PositionsNr(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Kategorien(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Heilmittelkatalog - Rehasport und Funktionstraining"));
    // The list and its drop-downs are only displayed; changes go through the editor's own query.
    for (TADOQuery* q : {ADOQuery_HMK_Reha_Fkt.get(), ADOQuery_PositionsNr.get(), ADOQuery_Kategorien.get()})
        q->LockType = ltReadOnly;
    ADOQuery_HMK_Reha_Fkt->Name = QStringLiteral("ADOQuery_HMK_Reha_Fkt");
    // Set as a handler because the fields are looked up in the opened result; the formats are
    // applied again after each search.
    ADOQuery_HMK_Reha_Fkt->AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("GueltigAb")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
        // Changes the displayed text only, the field keeps its number. A missing price shows as
        // blank and not as 0.00 EUR.
        ds.FieldByName(QStringLiteral("Wert")).OnGetText = [](TField& field, QString& text, bool) {
            text = field.IsNull() ? QString() : FormatFloat(QStringLiteral(",#0.00 EUR"), field.AsFloat());
        };
    };
    DataSource_HMK_Reha_Fkt.SetDataSet(ADOQuery_HMK_Reha_Fkt.get());

    // Filters above the grid.
    auto* filters = new QHBoxLayout;
    CheckBox_NurAktuelle =
        new QCheckBox(QStringLiteral("nur aktuelle Einträge anzeigen"), OstraDevPCPanel_Default);
    CheckBox_NurAktuelle->setObjectName(QStringLiteral("CheckBox_NurAktuelle"));
    // Ticked before AfterConstruction runs the first search, so the list starts with the current
    // entries.
    CheckBox_NurAktuelle->setChecked(true);
    ComboBox_PositionsNr = new QComboBox(OstraDevPCPanel_Default);
    ComboBox_PositionsNr->setObjectName(QStringLiteral("ComboBox_PositionsNr"));
    ComboBox_PositionsNr->addItem(kAuswaehlen);
    ComboBox_Kategorie = new QComboBox(OstraDevPCPanel_Default);
    ComboBox_Kategorie->setObjectName(QStringLiteral("ComboBox_Kategorie"));
    ComboBox_Kategorie->addItem(kAuswaehlen);
    ComboBox_Kategorie->setMinimumWidth(200);
    auto* labelPos = new QLabel(QStringLiteral("Positionsnummer:"), OstraDevPCPanel_Default);
    auto* labelKat = new QLabel(QStringLiteral("Kategorie:"), OstraDevPCPanel_Default);
    filters->addWidget(CheckBox_NurAktuelle);
    filters->addSpacing(12);
    filters->addWidget(labelPos);
    filters->addWidget(ComboBox_PositionsNr);
    filters->addSpacing(12);
    filters->addWidget(labelKat);
    filters->addWidget(ComboBox_Kategorie);
    filters->addStretch();
    ListLayout()->addLayout(filters);
    // Shared by the three filters. They are connected to clicked and activated, which follow a
    // user's action and not a change made by code, so refilling the drop-downs during a search
    // does not start another one.
    const auto refresh = [this] { CallGuarded([this] { ExtRefreshExecute(); }); };
    connect(CheckBox_NurAktuelle, &QCheckBox::clicked, this, refresh);
    connect(ComboBox_PositionsNr, &QComboBox::activated, this, refresh);
    connect(ComboBox_Kategorie, &QComboBox::activated, this, refresh);

    const auto action = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    Action_HMK_Edit = action("Action_HMK_Edit", QStringLiteral("Eintrag bearbeiten"));
    Action_HMK_Folge = action("Action_HMK_Folge", QStringLiteral("Folgeeintrag erzeugen"));
    Action_HMK_New = action("Action_HMK_New", QStringLiteral("Neuer Katalogeintrag"));
    // OpenEditor takes two flags, follow-up entry and new entry; with both false it edits the
    // current row.
    connect(Action_HMK_Edit, &QAction::triggered, this,
            [this] { CallGuarded([this] { OpenEditor(false, false); }); });
    connect(Action_HMK_Folge, &QAction::triggered, this,
            [this] { CallGuarded([this] { OpenEditor(true, false); }); });
    connect(Action_HMK_New, &QAction::triggered, this,
            [this] { CallGuarded([this] { OpenEditor(false, true); }); });
    const TOstraBenutzerClass* user = LoggedInUser();
    // New entries are reserved for service users, and without a logged-in user the action is off
    // too. OpenEditor relies on this enabled state as well.
    Action_HMK_New->setEnabled(user && IsServiceUserName(user->str_Benutzername));

    PopupMenu_Edit = new QMenu(this);
    PopupMenu_Edit->setObjectName(QStringLiteral("PopupMenu_Edit"));
    PopupMenu_Edit->addAction(Action_HMK_Folge);
    PopupMenu_Edit->addAction(Action_HMK_New);
    ToolButton_Edit = new QToolButton(ToolBar_Buttons);
    ToolButton_Edit->setObjectName(QStringLiteral("ToolButton_Edit"));
    // A click on the button itself edits the current row; the arrow beside it opens the menu with
    // the follow-up and new entry.
    ToolButton_Edit->setDefaultAction(Action_HMK_Edit);
    ToolButton_Edit->setMenu(PopupMenu_Edit);
    ToolButton_Edit->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar_Buttons->addWidget(ToolButton_Edit);
    PopupMenu_Grid = new QMenu(this);
    PopupMenu_Grid->setObjectName(QStringLiteral("PopupMenu_Grid"));
    PopupMenu_Grid->addAction(Action_HMK_Edit);
    PopupMenu_Grid->addAction(Action_HMK_Folge);
    PopupMenu_Grid->addAction(Action_HMK_New);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    // The order matters: the ellipsis and the automatic width below address columns 1 and 2 by
    // index. The last three columns are hidden.
    const struct
    {
        const char* field;
        const char* title;
        int width;
        bool visible;
    } columns[] = {{"RehaPosNr", "Pos.-Nr.", 70, true},
                   {"Bezeichnung", "Leistungsbezeichnung", 300, true},
                   {"Kategorie", "Katalogbezeichnung", 200, true},
                   {"GueltigAb", "gültig ab", 90, true},
                   {"Wert", "Wert", 90, true},
                   {"RehaKatNr", "Katalog", 60, false},
                   {"WertInCent", "Wert in Cent", 80, false},
                   {"TK", "TK", 50, false}};
    for (const auto& c : columns) {
        grid->Columns()
            .Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width)
            ->SetVisible(c.visible);
    }
    // The list fits its frame: the service and the catalogue give way, ending in "…" and showing
    // whole on a hover, the service taking what is left; the number, the date and the value show
    // whole.
    for (int text : {1, 2})
        grid->Columns()[text]->SetTextEllipsis(true);
    grid->Columns()[1]->SetAutoWidth(true);
    grid->SetFitColumnsToWidth(true);
    TOstraDevDbGridExportOptions exportOptions = grid->ExportOptions();
    exportOptions.ExportFileFormats = efCSV | efHTML;
    grid->SetExportOptions(exportOptions);
    // A double click and the Enter key both trigger the edit action, so they behave like the
    // toolbar button.
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) { Action_HMK_Edit->trigger(); };
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { PopupMenu_Grid->popup(grid->mapToGlobal(pos)); });
    // Lets eventFilter see Enter before the grid does.
    grid->installEventFilter(this);
    grid->SetDataSource(&DataSource_HMK_Reha_Fkt);
}

TFRAME_HMK_REHA_FKT_UDF::~TFRAME_HMK_REHA_FKT_UDF()
{
    // Takes the handler off before the members are destroyed, so it can't run while the frame is
    // being torn down.
    ADOQuery_HMK_Reha_Fkt->AfterOpen = nullptr;
}

void TFRAME_HMK_REHA_FKT_UDF::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    // The first search runs here, after the base class has finished its own step, and without a
    // search term.
    HMK_Reha_FKT_Suche(QString());
}

// Rebuilds the whole statement on each call from the term and the present state of the filters,
// then reads the list, applies the sorting again and refreshes the drop-downs. The refresh, the
// search action and a closed editor all end up here.
void TFRAME_HMK_REHA_FKT_UDF::HMK_Reha_FKT_Suche(const QString& Suchbegriff)
{
    const QString text = Suchbegriff.trimmed();
    // WHERE 1 is always true, so each filter below can simply add a line that starts with AND.
    QStringList sql{QStringLiteral("SELECT * FROM tab_hmk_rehakatalog hmk"), QStringLiteral("WHERE 1")};
    // Per position and catalogue this keeps the latest entry already in force and those starting
    // today or later. With start dates in 2020, 2022 and 2099 and a day in 2024, the rows of 2022
    // and 2099 stay and 2020 drops out. An entry that lies wholly in the future has no date for
    // the subquery to find and is kept by the OR part.
    if (CheckBox_NurAktuelle->isChecked())
        sql << QStringLiteral("AND (gueltigAb = (SELECT MAX(gueltigAb)")
            << QStringLiteral("  FROM tab_hmk_rehakatalog") << QStringLiteral("  WHERE 1")
            << QStringLiteral("  AND RehaPosNr = hmk.RehaPosNr")
            << QStringLiteral("  AND RehaKatNr = hmk.RehaKatNr")
            << QStringLiteral("  AND gueltigAb <= CURDATE()") << QStringLiteral(")")
            << QStringLiteral(" OR gueltigAb >= CURDATE())");
    if (!text.isEmpty()) {
        const QString pattern =
            sqlfString(QLatin1Char('%') + QString(text).replace(QLatin1Char('%'), QStringLiteral("%%")) +
                           QLatin1Char('%'),
                       true);
        // The brackets hold the three alternatives together; without them the OR would bypass the
        // filters joined by AND before and after.
        sql << QStringLiteral("AND (Bezeichnung LIKE ") + pattern
            << QStringLiteral("OR RehaPosNr LIKE ") + pattern
            << QStringLiteral("OR Kategorie LIKE ") + pattern + QLatin1Char(')');
    }
    // The placeholder adds no condition, so the list then covers all position numbers.
    if (ComboBox_PositionsNr->currentIndex() >= 0 && ComboBox_PositionsNr->currentText() != kAuswaehlen)
        sql << QStringLiteral("AND RehaPosNr =") + sqlfString(ComboBox_PositionsNr->currentText(), true);
    if (ComboBox_Kategorie->currentIndex() >= 0 && ComboBox_Kategorie->currentText() != kAuswaehlen)
        sql << QStringLiteral("AND Kategorie =") + sqlfString(ComboBox_Kategorie->currentText(), true);
    OpenQuerySQL(ADOQuery_HMK_Reha_Fkt.get(), SqlLinesText(sql));
    OstraDevDbGrid_MasterdataGridSortChange();
    RefreshAbfragemenge(ADOQuery_HMK_Reha_Fkt.get(), 0);
    // Done last, after the statement has used the chosen texts; fillDropDown then restores them.
    reloadDropDowns();
}

// Offers the values found in the whole table, not just in the filtered list, so the user can
// switch from one value straight to another.
void TFRAME_HMK_REHA_FKT_UDF::reloadDropDowns()
{
    // The placeholder comes as a row of the query itself. Both halves of the UNION are cast to the
    // same text type, and the UNION removes duplicates.
    SetQueryLines(*ADOQuery_PositionsNr,
                  {QStringLiteral("SELECT"),
                   QStringLiteral("CAST(") + sqlfString(kAuswaehlen, true) +
                       QStringLiteral(" AS CHAR(15)) PositionsNr"),
                   QStringLiteral("UNION"), QStringLiteral("SELECT"),
                   QStringLiteral("CAST(RehaPosNr AS CHAR(15)) PositionsNr"),
                   QStringLiteral("FROM tab_hmk_rehakatalog GROUP BY PositionsNr ORDER BY PositionsNr")});
    ADOQuery_PositionsNr->Open();
    fillDropDown(ComboBox_PositionsNr, *ADOQuery_PositionsNr);
    SetQueryLines(
        *ADOQuery_Kategorien,
        {QStringLiteral("SELECT"),
         QStringLiteral("CAST(") + sqlfString(kAuswaehlen, true) + QStringLiteral(" AS CHAR(250)) Kategorie"),
         QStringLiteral("UNION"), QStringLiteral("SELECT"), QStringLiteral(" Kategorie"),
         QStringLiteral("FROM tab_hmk_rehakatalog GROUP BY Kategorie ORDER BY Kategorie")});
    ADOQuery_Kategorien->Open();
    fillDropDown(ComboBox_Kategorie, *ADOQuery_Kategorien);
}

void TFRAME_HMK_REHA_FKT_UDF::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    HMK_Reha_FKT_Suche(Edit_Suchen->text());
}

void TFRAME_HMK_REHA_FKT_UDF::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    // Passes the text from the search box again, so a refresh keeps the search term.
    HMK_Reha_FKT_Suche(Edit_Suchen->text());
}

// The four navigation actions differ only in the number given to NavigateQuery: 0, 1, 2 and 3 for
// first, prior, next and last.
void TFRAME_HMK_REHA_FKT_UDF::Action_MasterData_FirstExecute()
{
    NavigateQuery(ADOQuery_HMK_Reha_Fkt.get(), 0);
}

void TFRAME_HMK_REHA_FKT_UDF::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_HMK_Reha_Fkt.get(), 1);
}

void TFRAME_HMK_REHA_FKT_UDF::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_HMK_Reha_Fkt.get(), 2);
}

void TFRAME_HMK_REHA_FKT_UDF::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_HMK_Reha_Fkt.get(), 3);
}

// Opens the editor for the current row, for a follow-up to it or for a new entry, then reads the
// list again.
void TFRAME_HMK_REHA_FKT_UDF::OpenEditor(bool isFolgeEintrag, bool isNewKatEintrag)
{
    // Checked here again, so a direct call can't get past the disabled action.
    if (isNewKatEintrag && !Action_HMK_New->isEnabled())
        return;
    TADOQuery& q = *ADOQuery_HMK_Reha_Fkt;
    const bool onRow = q.Active() && !q.IsEmpty();
    // Editing and follow-up need a row; a new entry can also be started from an empty list.
    if (!onRow && !isNewKatEintrag)
        return;
    {
        // The dialog lives in its own block, so it is gone with its queries before the list is
        // read again.
        TForm_DLG_HMK_Reha_Fkt editor(window());
        // Without a row the key falls back to zeros and NullDate, which is enough because a new
        // entry is loaded without using the key.
        const int kat = onRow ? q.FieldByName(QStringLiteral("RehaKatNr")).AsInteger() : 0;
        const int pos = onRow ? q.FieldByName(QStringLiteral("RehaPosNr")).AsInteger() : 0;
        const TDateTime ab = onRow ? q.FieldByName(QStringLiteral("GueltigAb")).AsDateTime() : NullDate;
        if (editor.Load_HMKatalog(kat, pos, isFolgeEintrag, isNewKatEintrag, ab))
            editor.ShowModal();
    }
    // Runs even after a cancelled dialog: entries taken over before the cancel are already in the
    // table.
    HMK_Reha_FKT_Suche(Edit_Suchen->text());
}

bool TFRAME_HMK_REHA_FKT_UDF::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Masterdata && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Action_HMK_Edit->trigger();
            // Returning true uses up the key, so the grid does not handle Enter as well.
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}

// --- editor ---

TForm_DLG_HMK_Reha_Fkt::TForm_DLG_HMK_Reha_Fkt(QWidget* parent)
    : QDialog(parent), ADOQuery_Kataloge(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_HMK(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("Form_DLG_HMK_Reha_Fkt"));
    setWindowTitle(QStringLiteral("Katalogeintrag"));
    ADOQuery_Kataloge->Name = QStringLiteral("ADOQuery_Kataloge");
    ADOQuery_Kataloge->LockType = ltReadOnly;
    ADOQuery_HMK->Name = QStringLiteral("ADOQuery_HMK");
    // Edits stay in the fetched row; saving writes the table itself.
    ADOQuery_HMK->LockType = ltBatchOptimistic;
    // Keeps the window title in step with the row the query stands on.
    ADOQuery_HMK->AfterScroll = [this](TDataSet&) { setCaption(); };
    DataSource_Kataloge.SetDataSet(ADOQuery_Kataloge.get());
    DataSource_HMK.SetDataSet(ADOQuery_HMK.get());

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    DBLookupComboBox_Katalog = new TDBLookupComboBox(this);
    DBLookupComboBox_Katalog->setObjectName(QStringLiteral("DBLookupComboBox_Katalog"));
    // The box reads its entries from the catalogue query but stores the chosen RehaKatNr in the
    // edited row. Its visible text is what SaveEintrag takes as the category.
    DBLookupComboBox_Katalog->SetListSource(&DataSource_Kataloge);
    DBLookupComboBox_Katalog->SetKeyField(QStringLiteral("RehaKatNr"));
    DBLookupComboBox_Katalog->SetListField(QStringLiteral("Katalog"));
    DBLookupComboBox_Katalog->SetDataSource(&DataSource_HMK);
    DBLookupComboBox_Katalog->SetDataField(QStringLiteral("RehaKatNr"));
    DBLookupComboBox_Katalog->setMinimumWidth(260);
    form->addRow(QStringLiteral("Katalog: "), DBLookupComboBox_Katalog);
    // Creates a text field bound to a column of the edited row and adds it to the form under its
    // label.
    const auto edit = [&](const char* name, const char* field, const QString& label) {
        auto* e = new TDBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_HMK);
        e->SetDataField(QString::fromLatin1(field));
        form->addRow(label, e);
        return e;
    };
    DBEdit_Bezeichnung = edit("DBEdit_Bezeichnung", "Bezeichnung", QStringLiteral("Bezeichnung: "));
    DBEdit_RehaPosNr = edit("DBEdit_RehaPosNr", "RehaPosNr", QStringLiteral("Positionsnummer: "));
    // Accepts up to six digits. An empty field passes the validator too and is refused only by
    // SaveEintrag.
    DBEdit_RehaPosNr->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), DBEdit_RehaPosNr));
    DBEdit_Wert = edit("DBEdit_Wert", "Wert", QStringLiteral("Betrag: "));
    DBDateTimePicker_GueltigAb = new TOstraDevDbDateTimePicker(this);
    DBDateTimePicker_GueltigAb->setObjectName(QStringLiteral("DBDateTimePicker_GueltigAb"));
    DBDateTimePicker_GueltigAb->SetDataSource(&DataSource_HMK);
    DBDateTimePicker_GueltigAb->SetDataField(QStringLiteral("gueltigAb"));
    DBDateTimePicker_GueltigAb->DoLoaded();
    form->addRow(QStringLiteral("gültig ab: "), DBDateTimePicker_GueltigAb);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn_Uebernehmen = new QPushButton(QStringLiteral("Übernehmen"), this);
    BitBtn_Uebernehmen->setObjectName(QStringLiteral("BitBtn_Uebernehmen"));
    BitBtn_Schliessen = new QPushButton(QStringLiteral("Schließen"), this);
    BitBtn_Schliessen->setObjectName(QStringLiteral("BitBtn_Schliessen"));
    BitBtn_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn_Abbrechen->setObjectName(QStringLiteral("BitBtn_Abbrechen"));
    for (QPushButton* b : {BitBtn_Uebernehmen, BitBtn_Schliessen, BitBtn_Abbrechen}) {
        // Otherwise Qt would let Enter in an input field press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BitBtn_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SaveEintrag(); }); });
    connect(BitBtn_Schliessen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_SchliessenClick(); }); });
    // Closes without asking. What was typed since the last save exists only in the fetched row and
    // is dropped with it.
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 210);
}

TForm_DLG_HMK_Reha_Fkt::~TForm_DLG_HMK_Reha_Fkt()
{
    // Both handlers capture this dialog, so they are detached before its members go.
    ADOQuery_HMK->AfterScroll = nullptr;
    // FindField may return null here, for instance if the dialog was never loaded and the query
    // has no fields.
    if (TField* pos = ADOQuery_HMK->FindField(QStringLiteral("RehaPosNr")))
        pos->OnChange = nullptr;
}

// Reads the entries of the catalogue box, one per catalogue number and taken from rows with the
// latest start date of their position. Two entries are no catalogues: 0 asks for a choice and -1
// stands for creating a new one. SaveEintrag depends on both values.
bool TForm_DLG_HMK_Reha_Fkt::loadKataloge()
{
    SetQueryLines(
        *ADOQuery_Kataloge,
        {QStringLiteral("SELECT"),
         QStringLiteral(" 0 RehaKatNr,") + sqlfString(QStringLiteral("--- Bitte auswählen ---"), true) +
             QStringLiteral(" Katalog"),
         QStringLiteral("UNION SELECT"),
         QStringLiteral("-1 RehaKatNr,") +
             sqlfString(QStringLiteral("--- neuen Katalog erstellen ---"), true) + QStringLiteral(" Katalog"),
         QStringLiteral("UNION SELECT"), QStringLiteral(" RehaKatNr"),
         QStringLiteral(",Kategorie AS Katalog"), QStringLiteral("FROM tab_hmk_rehakatalog hmk"),
         QStringLiteral("WHERE 1"), QStringLiteral("AND gueltigAb = (SELECT MAX(gueltigAb)"),
         QStringLiteral("  FROM tab_hmk_rehakatalog"), QStringLiteral("  WHERE 1"),
         QStringLiteral("  AND RehaPosNr = hmk.RehaPosNr"),
         QStringLiteral("  AND RehaKatNr = hmk.RehaKatNr)"), QStringLiteral("GROUP BY RehaKatNr")});
    try {
        ADOQuery_Kataloge->Open();
    } catch (const EDatabaseError&) {
        // Turns a database error into a result, so Load_HMKatalog stops and OpenEditor does not
        // show the dialog.
        return false;
    }
    return ADOQuery_Kataloge->Active();
}

// Prepares the dialog for one of three modes. A new entry starts from an appended blank row, a
// follow-up from the given row with its date cleared, and a plain edit shows the row as it is. It
// can be called again on an open dialog, as SaveEintrag does after a save. The result is false if
// the catalogue list could not be read or the row's query is not open.
bool TForm_DLG_HMK_Reha_Fkt::Load_HMKatalog(int AHMKatID, int AHMPosNr, bool isFolgeEintrag,
                                            bool isNewKatEintrag, TDateTime AGueltigAb)
{
    if (!loadKataloge())
        return false;
    QStringList sql{QStringLiteral("SELECT"),
                    QStringLiteral(" CAST(hmk.RehaKatNr AS SIGNED) RehaKatNr"),
                    QStringLiteral(",CAST(hmk.RehaPosNr AS SIGNED) RehaPosNr"),
                    QStringLiteral(",hmk.Bezeichnung"),
                    QStringLiteral(",hmk.Kategorie"),
                    QStringLiteral(",hmk.Wert"),
                    QStringLiteral(",hmk.WertInCent"),
                    QStringLiteral(",hmk.gueltigAb"),
                    QStringLiteral("FROM tab_hmk_rehakatalog hmk")};
    // The key of the given row, used below to read its TK separately.
    const QString key = QStringLiteral("RehaPosNr = ") + sqlfString(QString::number(AHMPosNr), true) +
                        QStringLiteral(" AND RehaKatNr = ") + QString::number(AHMKatID) +
                        QStringLiteral(" AND gueltigAb = ") + sqlfDate(true, AGueltigAb);
    // WHERE 0 returns no rows but still delivers the fields, which Append and the bound controls
    // need.
    if (isNewKatEintrag)
        sql << QStringLiteral("WHERE 0");
    else
        sql << QStringLiteral("WHERE 1")
            << QStringLiteral("AND RehaPosNr = ") + sqlfString(QString::number(AHMPosNr), true)
            << QStringLiteral("AND RehaKatNr = ") + QString::number(AHMKatID)
            << QStringLiteral("AND gueltigAb = ") + sqlfDate(true, AGueltigAb);
    TADOQuery& q = *ADOQuery_HMK;
    SetQueryLines(q, sql);
    q.Open();
    // Attached after Open, when the field can be looked up.
    q.FieldByName(QStringLiteral("RehaPosNr")).OnChange = [this](TField&) { setCaption(); };
    // Clears the state of an earlier load; otherwise an edit after a saved follow-up would still
    // count as one.
    FisFolgeEintrag = false;
    m_folgeTK = QVariant();
    if (isNewKatEintrag) {
        q.Append();
        // Preselects the entry that asks for a choice. SaveEintrag refuses 0, so the user has to
        // pick a catalogue.
        q.FieldByName(QStringLiteral("RehaKatNr")).SetAsInteger(0);
        DBEdit_RehaPosNr->setFocus();
    } else if (isFolgeEintrag && !q.IsEmpty()) {
        // TK is not among the columns of the edited row, so it is fetched here and kept until the
        // follow-up is saved.
        if (q.Connection())
            m_folgeTK = q.Connection()->SelectValue(
                QStringLiteral("SELECT TK FROM tab_hmk_rehakatalog WHERE ") + key);
        q.Edit();
        // The old start date must not be taken over unnoticed: with the field empty, SaveEintrag
        // refuses the entry until a date is entered.
        q.FieldByName(QStringLiteral("gueltigAb")).Clear();
        FisFolgeEintrag = true;
        DBEdit_Wert->setFocus();
    }
    // Only a new entry may set the description, number and catalogue. A follow-up opens the price
    // and the start date, a plain edit the price alone, so the identifying values of an existing
    // entry stay fixed.
    const bool nameAndNumber = isNewKatEintrag;
    DBEdit_Bezeichnung->setEnabled(nameAndNumber);
    DBEdit_RehaPosNr->setEnabled(nameAndNumber);
    DBLookupComboBox_Katalog->setEnabled(nameAndNumber);
    DBDateTimePicker_GueltigAb->setEnabled(isNewKatEintrag || FisFolgeEintrag);
    setCaption();
    return q.Active();
}

void TForm_DLG_HMK_Reha_Fkt::setCaption()
{
    const TADOQuery& q = *ADOQuery_HMK;
    // The handlers that call this may fire while the query is closed, when there is no row to
    // name.
    if (!q.Active())
        return;
    setWindowTitle(q.FieldByName(QStringLiteral("Bezeichnung")).AsString() + QStringLiteral(" - ") +
                   q.FieldByName(QStringLiteral("Kategorie")).AsString());
}

// Checks the edited row, writes it and reloads it. It returns false, with the input still in the
// dialog, if a value is missing, no catalogue is chosen or the write is refused.
bool TForm_DLG_HMK_Reha_Fkt::SaveEintrag()
{
    TADOQuery& q = *ADOQuery_HMK;
    if (!q.Active() || !q.Connection())
        return false;
    // Brings text still pending in the bound controls into the fields; without it the value typed
    // last could be missed.
    q.UpdateRecord();
    TConnection& connection = *q.Connection();
    const TField& katNr = q.FieldByName(QStringLiteral("RehaKatNr"));
    int kat = katNr.IsNull() ? 0 : katNr.AsInteger();
    QString kategorie = DBLookupComboBox_Katalog->Text();
    // The user chose to create a catalogue. A cancelled prompt or a name of fewer than three
    // characters after trimming leaves kat at -1, which the check further down refuses: " ab "
    // counts as two characters. Otherwise the new number and name replace those from the box,
    // while the field itself keeps -1 until the reload.
    if (kat == -1) {
        QString name;
        if (InputQuery(QStringLiteral("Neuen Katalog erstellen"),
                       QStringLiteral("Geben Sie die Katalogbezeichnung ein..."), name) &&
            name.trimmed().size() >= 3) {
            kat = NextRehaKatNr(connection);
            kategorie = name.trimmed();
        }
    }
    // The first empty field ends the check with one common message. A catalogue number of 0 or -1
    // counts as filled here and is caught by the next check.
    for (const char* name : {"RehaKatNr", "RehaPosNr", "Bezeichnung", "Wert", "gueltigAb"})
        if (isEmptyValue(q.FieldByName(QString::fromLatin1(name)))) {
            MessageDlg(QStringLiteral("Die Angaben sind unvollständig!"), mtError, mbOK);
            return false;
        }
    // The pseudo entries of the catalogue list are no catalogues.
    if (kat <= 0) {
        MessageDlg(QStringLiteral("Wählen Sie einen Katalog aus!"), mtError, mbOK);
        return false;
    }
    TRehaKatalogEintrag eintrag;
    eintrag.RehaKatNr = kat;
    eintrag.RehaPosNr = q.FieldByName(QStringLiteral("RehaPosNr")).AsInteger();
    eintrag.Bezeichnung = q.FieldByName(QStringLiteral("Bezeichnung")).AsString();
    eintrag.Kategorie = kategorie;
    eintrag.Wert = q.FieldByName(QStringLiteral("Wert")).AsFloat();
    eintrag.GueltigAb = q.FieldByName(QStringLiteral("gueltigAb")).AsDateTime();
    // Only a follow-up carries a TK, the one of the entry it came from. A new entry gets NULL, and
    // a plain edit can leave it empty because updating an existing row does not touch that column.
    eintrag.TK = FisFolgeEintrag ? m_folgeTK : QVariant();
    // Refused, the entry stays in the dialog as typed.
    if (!InteractiveSave(connection, HeilmittelkatalogGesperrtText(),
                         [&] { WriteRehaKatalogEintrag(connection, eintrag); }))
        return false;
    // The shared lookup data holds the catalogue too and is read again after the save. The module
    // may not exist, hence the test.
    if (DM_GlobalLookup)
        DM_GlobalLookup->Load_HMK_Rehakatalog();
    // Shows the saved row as a plain edit. The dialog thereby leaves the new or follow-up mode,
    // and a second click on the same button changes the price of this row. A new catalogue also
    // appears in the box now.
    Load_HMKatalog(eintrag.RehaKatNr, eintrag.RehaPosNr, false, false, eintrag.GueltigAb);
    return true;
}

void TForm_DLG_HMK_Reha_Fkt::BitBtn_SchliessenClick()
{
    TADOQuery& q = *ADOQuery_HMK;
    if (q.Active()) {
        // Has to come before the test of Modified, so that a value still being typed counts as a
        // change.
        q.UpdateRecord();
        // Asks only if something was changed. Answering no closes the dialog and drops the
        // changes; answering yes closes it only if the save succeeds, so a refused entry can be
        // corrected.
        if ((q.State() == dsEdit || q.State() == dsInsert) && q.Modified() &&
            MessageDlg(QStringLiteral("Änderungen speichern?"), mtConfirmation, mbYesNo) == mrYes &&
            !SaveEintrag())
            return;
    }
    accept();
}

// Makes the list and the editor available under their class names; RegisterPrescriptionModules
// calls it at start-up.
void RegisterRehaKatalogModule()
{
    RegisterClass<TFRAME_HMK_REHA_FKT_UDF>(QStringLiteral("TFRAME_HMK_REHA_FKT_UDF"));
    RegisterClass<TForm_DLG_HMK_Reha_Fkt>(QStringLiteral("TForm_DLG_HMK_Reha_Fkt"));
}
