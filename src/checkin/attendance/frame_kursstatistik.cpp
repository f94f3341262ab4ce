/*
 * Shows who attended a course interval in a period as a read-only pivot grid. The controls above
 * the grid end in RunStatistik, which closes the dataset, has the figures computed from location,
 * interval and period, refills the dataset and lets buildColumns derive the grid columns from the
 * fields it now has. ChosenSerie passes on the interval picked in the list that LoadKursintervalle
 * fills. Two flags are shared: isOnLoad keeps a running calculation from being started again, and
 * m_destroying silences the dataset handlers during teardown.
 */
#include "checkin/attendance/frame_kursstatistik.h"

#include "checkin/attendance/kursanwesenheitdb.h"
#include "checkin/attendance/kursstatistik.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/waitcursor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>

namespace {

// Serves as the entry shown in the combo box and as the text its handler compares with, so both
// stay in step through this one constant.
const QString AbfrageKATN = QStringLiteral("Kursanwesenheit von Teilnehmern im Zeitraum");
// Fields that exist whatever the period is. The draw handler treats a field outside this list as a
// course date column.
const QStringList FesteFelder{QStringLiteral("SRC"), QStringLiteral("Standort_ID"),
                              QStringLiteral("Kunden_ID"), QStringLiteral("Kunde"), QStringLiteral("ATN")};

} // namespace

TFRAME_Kursstatistik::TFRAME_Kursstatistik(QWidget* parent) : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent)
{
    SetFrameTitle(QStringLiteral("Kursstatistik"));
    ClientDataSet_Kursstatistik_KATNimZeitraum.Name =
        QStringLiteral("ClientDataSet_Kursstatistik_KATNimZeitraum");
    DataSource_Kursstatistik.SetDataSet(&ClientDataSet_Kursstatistik_KATNimZeitraum);
    Panel_Suchen_Buttons->hide();
    Panel_Filter->hide();

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral(" Kurs: "), OstraDevPCPanel_Default));
    ComboBox_AbfrageType = new QComboBox(OstraDevPCPanel_Default);
    ComboBox_AbfrageType->setObjectName(QStringLiteral("ComboBox_AbfrageType"));
    ComboBox_AbfrageType->addItems({QStringLiteral("--- Bitte Abfrage auswählen ---"), AbfrageKATN});
    ComboBox_AbfrageType->setFixedWidth(300);
    // Qt emits activated on a user's choice only, so filling the box or setting its index in code
    // starts no query. The first entry matches no query text and gives atNone, for which
    // RunStatistik just leaves an empty grid.
    connect(ComboBox_AbfrageType, &QComboBox::activated, this, [this] {
        CallGuarded([this] {
            CurAbfrageType = ComboBox_AbfrageType->currentText() == AbfrageKATN ? atKATNimZeitraum : atNone;
            LoadKursintervalle();
            RunStatistik();
        });
    });
    bar->addWidget(ComboBox_AbfrageType);
    // Captures the layout pointer by value, so both pickers land in the first row although bar is
    // pointed at a second layout further down.
    const auto picker = [this, bar](const char* name, const QString& caption) {
        bar->addWidget(new QLabel(caption, OstraDevPCPanel_Default));
        auto* p = new TOstraDevDbDateTimePicker(OstraDevPCPanel_Default);
        p->setObjectName(QString::fromLatin1(name));
        p->DoLoaded();
        p->setMinimumWidth(110);
        p->OnCloseUp = [this](TOstraDevDbDateTimePicker*) { CallGuarded([this] { RunStatistik(); }); };
        bar->addWidget(p);
        return p;
    };
    DateTimePicker_Von = picker("DateTimePicker_Von", QStringLiteral("von:"));
    DateTimePicker_Bis = picker("DateTimePicker_Bis", QStringLiteral("bis:"));
    DBLookupComboBox_Kursintervalle = new QComboBox(OstraDevPCPanel_Default);
    DBLookupComboBox_Kursintervalle->setObjectName(QStringLiteral("DBLookupComboBox_Kursintervalle"));
    DBLookupComboBox_Kursintervalle->setMinimumWidth(300);
    connect(DBLookupComboBox_Kursintervalle, &QComboBox::activated, this,
            [this] { CallGuarded([this] { RunStatistik(); }); });
    // The course and its option on a line of their own: one line would be wider than the frame.
    bar->addStretch(1);
    ListLayout()->addLayout(bar);
    bar = new QHBoxLayout;
    bar->addWidget(DBLookupComboBox_Kursintervalle, 1);
    CheckBox_NurAktuelle =
        new QCheckBox(QStringLiteral("Nur aktuelle Kurse anzeigen"), OstraDevPCPanel_Default);
    CheckBox_NurAktuelle->setObjectName(QStringLiteral("CheckBox_NurAktuelle"));
    CheckBox_NurAktuelle->setChecked(true);
    // The interval list depends on this box, so it is reloaded first; the statistics then run for
    // the interval still selected after that, which may be the placeholder.
    connect(CheckBox_NurAktuelle, &QCheckBox::clicked, this, [this] {
        CallGuarded([this] {
            LoadKursintervalle();
            RunStatistik();
        });
    });
    bar->addWidget(CheckBox_NurAktuelle);
    ListLayout()->addLayout(bar);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetReadOnly(true);
    grid->SetExportOptions({QStringLiteral("Export Kursstatistik"), efCSV});
    // Font and brush are set before DefaultDrawColumnCell because that call paints with them. Rows
    // with SRC 0 and the whole ATN column come out bold.
    grid->OnDrawColumnCell = [](TOstraDevDbGrid* sender, const QRect& rect, int dataCol,
                                TOstraDevColumn* column, TGridDrawState state) {
        const QString field = column ? column->FieldName() : QString();
        if (sender->DrawFieldValue(QStringLiteral("SRC")).toInt() == 0 || field == QLatin1String("ATN"))
            sender->Canvas().Font.setBold(true);
        // An empty cell in a course date column gets a light background, which makes the gaps in a
        // participant's row visible. The fixed columns keep their normal look.
        if (!FesteFelder.contains(field) && sender->DrawFieldValue(field).toString().isEmpty())
            sender->Canvas().BrushColor = LightenColor(12639424, 255);
        sender->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        const TClientDataSet& p = ClientDataSet_Kursstatistik_KATNimZeitraum;
        // A row with Standort_ID 0 stands for no customer of a location, so there is nothing to
        // open for it.
        if (!p.Active() || p.IsEmpty() || p.FieldByName(QStringLiteral("Standort_ID")).AsInteger() == 0 ||
            !FORM_HF)
            return;
        CallGuarded([this, &p] {
            FORM_HF->LoadFrame_Kunde(p.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                                     p.FieldByName(QStringLiteral("Standort_ID")).AsInteger(), QString());
        });
    };
    grid->SetDataSource(&DataSource_Kursstatistik);
    QAction* export_ = ToolBar_Buttons->addAction(QStringLiteral("Exportieren"));
    export_->setObjectName(QStringLiteral("Action_Export"));
    connect(export_, &QAction::triggered, this, [this] { CallGuarded([this] { Export(); }); });
    // Posting and closing both change the number of rows, so both refresh the displayed amount.
    // The flag is tested first because the dataset is a member and is destroyed after the
    // destructor body has run.
    ClientDataSet_Kursstatistik_KATNimZeitraum.AfterPost = [this](TDataSet& ds) {
        if (!m_destroying)
            RefreshAbfragemenge(&ds, 1);
    };
    ClientDataSet_Kursstatistik_KATNimZeitraum.AfterClose = [this](TDataSet& ds) {
        if (!m_destroying)
            RefreshAbfragemenge(&ds, 1);
    };
}

// The flag comes first so that nothing below can trigger the dataset handlers. The child widgets
// are deleted by the Qt base class only after the dataset and data source members are gone, so the
// data controls have to be detached here, while both still exist.
TFRAME_Kursstatistik::~TFRAME_Kursstatistik()
{
    m_destroying = true;
    DateTimePicker_Von->OnCloseUp = nullptr;
    DateTimePicker_Bis->OnCloseUp = nullptr;
    DetachDataControls(this);
}

void TFRAME_Kursstatistik::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    // The period starts as today alone; DateOf drops the time of day. The interval list is filled
    // as well, but no statistics run until the user picks something or refreshes.
    DateTimePicker_Von->SetDateTime(DateOf(AnwesenheitJetzt()));
    DateTimePicker_Bis->SetDateTime(DateOf(AnwesenheitJetzt()));
    LoadKursintervalle();
}

// With nothing selected it returns the same key that the placeholder entry carries, so callers
// meet one single value for "no course chosen".
QString TFRAME_Kursstatistik::ChosenSerie() const
{
    return DBLookupComboBox_Kursintervalle->currentIndex() < 0
               ? QStringLiteral("##########")
               : DBLookupComboBox_Kursintervalle->currentData().toString();
}

// Rebuilds the interval list and keeps the selection where possible. The query puts a placeholder
// row with SOURCE 0 in front of the real intervals. A label starts with weekday and time:
// Zeit_Start counts minutes from midnight, so 1110 gives 18:30. CONCAT_WS skips NULL, so an
// interval without a Kursort simply lacks that part.
void TFRAME_Kursstatistik::LoadKursintervalle()
{
    TConnection* c = DMConnection();
    if (!c)
        return;
    const QString previous = ChosenSerie();
    QStringList sql{
        QStringLiteral("SELECT 0 SOURCE,0 Standort_ID,CAST(\"##########\" AS CHAR(10)) Serien_ID"),
        QStringLiteral(
            ",CAST(\"--- Kurs auswählen ---\" AS CHAR(50)) Kurs,CAST(NULL AS DATE) gueltigAb,0 Uhrzeit"),
        QStringLiteral("UNION"),
        QStringLiteral("SELECT 1 SOURCE,Standort_ID,ks.Serien_ID"),
        QStringLiteral(
            ",CONCAT_WS(\" \",ELT(DAYOFWEEK(ks.gueltigAb),\"So\",\"Mo\",\"Di\",\"Mi\",\"Do\",\"Fr\",\"Sa\")"),
        QStringLiteral(",DATE_FORMAT(DATE_ADD(ks.gueltigAb,INTERVAL ks.Zeit_Start MINUTE),\"%H:%i\")"),
        QStringLiteral(",k.Bezeichnung,CONCAT(\"- \",ko.Bezeichnung),\"- "
                       "ab\",DATE_FORMAT(ks.gueltigAb,\"%d.%m.%Y\")) Kurs"),
        QStringLiteral(",ks.gueltigAb,ks.Zeit_Start Uhrzeit"),
        QStringLiteral("FROM tab_kurs_serien ks"),
        QStringLiteral("INNER JOIN tab_kurse k USING (Kurs_ID,Standort_ID)"),
        QStringLiteral("LEFT JOIN tab_kursorte ko USING (Kursort_ID,Standort_ID)"),
        QStringLiteral("WHERE 1"),
        QStringLiteral("AND Standort_ID = ") + QString::number(ActiveStandortOr1())};
    // Current means that the course and its interval have both begun and neither has ended; an end
    // date of NULL counts as open.
    if (CheckBox_NurAktuelle->isChecked())
        sql << QStringLiteral("AND k.gueltigAb <= CURDATE()")
            << QStringLiteral("AND (k.gueltigBis >= CURDATE() OR k.GueltigBis IS NULL)")
            << QStringLiteral("AND ks.gueltigAb <= CURDATE()")
            << QStringLiteral("AND (ks.gueltigBis >= CURDATE() OR ks.GueltigBis IS NULL)");
    // SOURCE has to sort first to keep the placeholder on top. DAYOFWEEK counts from Sunday as 1,
    // so Sunday courses lead the list.
    sql << QStringLiteral("ORDER BY Source,DAYOFWEEK(gueltigAb),Uhrzeit,Kurs");
    const QSignalBlocker block(DBLookupComboBox_Kursintervalle);
    DBLookupComboBox_Kursintervalle->clear();
    // Columns are read by position: 2 is Serien_ID, stored as the item's data, and 3 is the label.
    // A change to the select list above must keep these positions.
    for (const QVariantList& row : c->Select(SqlLinesText(sql)).Rows)
        DBLookupComboBox_Kursintervalle->addItem(row.at(3).toString(), row.at(2).toString());
    // findData gives -1 when the earlier interval is no longer listed, for example after the
    // filter was switched on; max turns that into 0, the placeholder.
    DBLookupComboBox_Kursintervalle->setCurrentIndex(
        std::max(0, DBLookupComboBox_Kursintervalle->findData(previous)));
}

void TFRAME_Kursstatistik::RunStatistik()
{
    if (isOnLoad)
        return;
    ProcessPendingMessages();
    isOnLoad = true;
    // Resets the flag on every way out, the early returns and exceptions included. A flag left set
    // would block all later runs.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{isOnLoad};
    TClientDataSet& pivot = ClientDataSet_Kursstatistik_KATNimZeitraum;
    // Closed before the query type is looked at, so old figures do not stay on display when no
    // query is chosen.
    pivot.Close();
    if (CurAbfrageType != atKATNimZeitraum) {
        buildColumns();
        return;
    }
    TConnection* c = DMConnection();
    if (!c)
        return;
    TKursstatistik statistik;
    {
        // The inner scope ends the wait cursor before pending messages are handled below;
        // statistik is declared outside to outlive it.
        const TWaitCursor wait;
        statistik = BerechneKursstatistik(*c, ActiveStandortOr1(), ChosenSerie(),
                                          DateOf(DateTimePicker_Von->DateTime()),
                                          DateOf(DateTimePicker_Bis->DateTime()));
    }
    // Events handled here can call this method again. isOnLoad is still set and turns such a call
    // away, so the dataset is not refilled halfway through.
    ProcessPendingMessages();
    FuelleKursstatistik(pivot, statistik);
    // Must follow the filling, since the columns are read from the fields created there.
    buildColumns();
    RefreshAbfragemenge(&pivot, 1);
}

// The number of date fields changes with interval and period, so the columns are built anew for
// each run. A closed dataset leaves the grid without columns.
void TFRAME_Kursstatistik::buildColumns()
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    TOstraDevDbGridColumns& columns = grid->Columns();
    columns.Clear();
    const TClientDataSet& pivot = ClientDataSet_Kursstatistik_KATNimZeitraum;
    if (!pivot.Active())
        return;
    for (int f = 0; f < pivot.FieldCount(); ++f) {
        const TField& field = pivot.Fields(f);
        // These fields get no column but stay in the dataset: the draw handler reads SRC, and the
        // double click needs the other two to open the customer.
        if (field.FieldName() == QLatin1String("SRC") || field.FieldName() == QLatin1String("Standort_ID") ||
            field.FieldName() == QLatin1String("Kunden_ID"))
            continue;
        const bool kunde = field.FieldName() == QLatin1String("Kunde");
        TOstraDevColumn* column = columns.Add(field.FieldName(), field.DisplayLabel(), kunde ? 150 : 72);
        column->SetAlignment(kunde ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        column->SetTitleAlignment(kunde ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
}

void TFRAME_Kursstatistik::Export()
{
    if (ClientDataSet_Kursstatistik_KATNimZeitraum.Active())
        OstraDevDbGrid_Masterdata->ExportToFile(efCSV, QStringLiteral("Kursstatistik.csv"));
}

void TFRAME_Kursstatistik::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    RunStatistik();
}

// The four navigation actions are pointed at the pivot dataset and differ only in the last
// argument: 0 first, 1 prior, 2 next, 3 last.
void TFRAME_Kursstatistik::Action_MasterData_FirstExecute()
{
    NavigateQuery(&ClientDataSet_Kursstatistik_KATNimZeitraum, 0);
}
void TFRAME_Kursstatistik::Action_MasterData_PriorExecute()
{
    NavigateQuery(&ClientDataSet_Kursstatistik_KATNimZeitraum, 1);
}
void TFRAME_Kursstatistik::Action_MasterData_NextExecute()
{
    NavigateQuery(&ClientDataSet_Kursstatistik_KATNimZeitraum, 2);
}
void TFRAME_Kursstatistik::Action_MasterData_LastExecute()
{
    NavigateQuery(&ClientDataSet_Kursstatistik_KATNimZeitraum, 3);
}

void RegisterKursstatistik()
{
    RegisterClass<TFRAME_Kursstatistik>(QStringLiteral("TFRAME_Kursstatistik"));
}
