/*
 * Lists prescriptions with their customer, doctor and visit count, filtered by period, doctor,
 * kind, location and customer name. A filter change ends in RefreshStatistik and Statistik_Suche,
 * which refills the combo boxes, collects the filters into a TRezepteStatistikAbfrage, has
 * RezepteStatistikSQL build the statement and opens it. The constructor builds controls and
 * queries without opening anything; AfterConstruction sets the period, runs the first search and
 * then connects the filter signals. Reports read the same query as the grid, so sorting from a
 * report changes the list until GetAfterPrint rebuilds it.
 */
#include "prescriptions/overview/frame_rezepte_statistik.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default_list.h"
#include "core/mainwindow/form_hf.h"
#include "platform/adoquery.h"
#include "platform/report/report.h"
#include "prescriptions/aerzte.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ReportCategory = QStringLiteral("OstraDevelop");
const QString SortDescription = QStringLiteral("Sortiert Datenmenge neu ");

} // namespace

// Works from the passed values alone, so the statement can be built without a frame or an open
// query. "WHERE 1" lets the filters below be appended with a plain AND.
QStringList RezepteStatistikSQL(const TRezepteStatistikAbfrage& a)
{
    // ATN counts visits whose Leistung has at least one of the bits 2 to 64 set (126 =
    // 2+4+8+16+32+64): a value of 1 is left out, 3 is counted. Visits are matched by Rezept_ID and
    // StandortID together. The doctor comes by LEFT JOIN, so a prescription without a doctor stays
    // in the list, while one without customer or location drops out. Rezeptart is NULL for kinds
    // other than 1 and 2.
    QStringList sql{QStringLiteral("SELECT"),
                    QStringLiteral(" r.Rezept_ID"),
                    QStringLiteral(",k.StandortID"),
                    QStringLiteral(",k.Kunden_ID"),
                    QStringLiteral(",r.RezeptArtID"),
                    QStringLiteral(",CASE r.RezeptArtID"),
                    QStringLiteral(" WHEN 1 THEN \"Rehabilitationssport\""),
                    QStringLiteral(" WHEN 2 THEN \"Funktionstraining\""),
                    QStringLiteral(" END Rezeptart"),
                    QStringLiteral(",r.Ausstellungsdatum"),
                    QStringLiteral(",s.BezeichnungKurz Standort"),
                    QLatin1Char(',') + NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
                        QStringLiteral(" Kunde"),
                    QLatin1Char(',') + ArztNameSQL(QStringLiteral("a")) + QStringLiteral(" Arzt"),
                    QStringLiteral(",r.Anzahl VM"),
                    QStringLiteral(",r.gueltigBis"),
                    QStringLiteral(",(SELECT COUNT(*)"),
                    QStringLiteral("  FROM tab_besuchsverlauf"),
                    QStringLiteral("  WHERE Leistung&126"),
                    QStringLiteral("  AND RKV_ID = r.Rezept_ID"),
                    QStringLiteral("  AND StandortID = r.StandortID"),
                    QStringLiteral(" ) ATN"),
                    QStringLiteral("FROM tab_rezepte r"),
                    QStringLiteral("INNER JOIN tab_standorte s ON (s.Standort_ID = r.StandortID)"),
                    QStringLiteral("INNER JOIN tab_kunden k USING (StandortID,Kunden_ID)"),
                    QStringLiteral("LEFT JOIN tab_aerzte a USING (Arzt_ID)"),
                    QString(),
                    QStringLiteral("WHERE 1")};
    // "All locations" depends on the user: with the full right no condition is added, otherwise
    // the list shrinks to the allowed IDs. With 2 and 5 allowed the condition reads r.StandortID
    // IN (2,5).
    if (a.AlleStandorte) {
        if (!a.AlleStandorteErlaubt) {
            QStringList ids;
            // The round trip through toInt leaves nothing but a number in the statement; text that
            // is no number becomes 0.
            for (const QString& id : a.AllowedStandortIDs)
                ids << QString::number(id.trimmed().toInt());
            // IN () is not valid SQL, so an empty list is replaced by the single ID -1.
            if (ids.isEmpty())
                ids << QStringLiteral("-1");
            sql << QStringLiteral("AND r.StandortID IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
        }
    } else {
        sql << QStringLiteral("AND r.StandortID = ") + QString::number(a.StandortID);
    }
    // Both days belong to the period: the bounds are the start of Von and the end of Bis, so a
    // time within the last day still counts.
    if (!a.OhneZeiteingrenzung)
        sql << QStringLiteral("AND (r.Ausstellungsdatum BETWEEN ") + sqlfDayStart(true, a.Von) +
                   QStringLiteral("  AND ") + sqlfDayEnd(true, a.Bis) + QLatin1Char(')');
    if (!a.AlleAerzte)
        sql << QStringLiteral("AND r.Arzt_ID = ") + sqlfString(a.Arzt_ID, true);
    if (!a.AlleRezeptarten)
        sql << QStringLiteral("AND r.RezeptArtID = ") + sqlfString(a.RezeptArtID, true);
    // The text may stand anywhere in Name_2; Name_1 is not searched. Blanks alone count as no
    // search.
    const QString text = a.Suchtext.trimmed();
    if (!text.isEmpty())
        sql << QStringLiteral("AND (k.Name_2 LIKE ") +
                   sqlfString(QLatin1Char('%') + text + QLatin1Char('%'), true) + QLatin1Char(')');
    return sql;
}

TFRAME_Rezepte_Statistik::TFRAME_Rezepte_Statistik(QWidget* parent) : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent)
{
    TConnection* conn = DM ? &DM->ADOConnection : nullptr;
    SetFrameTitle(QStringLiteral("Statistik - Verordnungen"));
    ADOQuery_RezepteStatistik = std::make_unique<TADOQuery>(conn);
    ADOQuery_RezepteStatistik->Name = QStringLiteral("ADOQuery_RezepteStatistik");
    ADOQuery_RezepteStatistik->LockType = ltReadOnly;
    ADOQuery_RezepteStatistik->AfterOpen = [this](TDataSet& ds) { RefreshAbfragemenge(&ds, 0); };
    DataSource_RezepteStatistik.Name = QStringLiteral("DataSource_RezepteStatistik");
    DataSource_RezepteStatistik.SetDataSet(ADOQuery_RezepteStatistik.get());
    ADOQuery_Rezeptarten = std::make_unique<TADOQuery>(conn);
    ADOQuery_Rezeptarten->Name = QStringLiteral("ADOQuery_Rezeptarten");
    ADOQuery_Rezeptarten->LockType = ltReadOnly;
    ADOQuery_Rezeptarten->SQL.Assign(
        {QStringLiteral("SELECT * FROM tab_rezeptarten"), QStringLiteral("WHERE RezeptArtID IN (1,2)")});
    ADOQuery_Aerzte = std::make_unique<TADOQuery>(conn);
    ADOQuery_Aerzte->Name = QStringLiteral("ADOQuery_Aerzte");
    ADOQuery_Aerzte->LockType = ltReadOnly;
    ADOQuery_Aerzte->SQL.Assign({QStringLiteral("SELECT Arzt_ID,VertragsarztNr,Name_2,Name_1"),
                                 QStringLiteral("FROM tab_aerzte"), QStringLiteral("ORDER BY Name_1")});
    ADOQuery_Aerzte->AddCalcField(QStringLiteral("Arzt"), ftString, 102);
    ADOQuery_Aerzte->OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Arzt"))
            .SetAsString(ArztNameText(ds.FieldByName(QStringLiteral("Name_1")).AsString(),
                                      ds.FieldByName(QStringLiteral("Name_2")).AsString()));
    };
    // Its statement depends on the logged-in user and is set in reopenLookups before each opening.
    ADOQuery_Standorte = std::make_unique<TADOQuery>(conn);
    ADOQuery_Standorte->Name = QStringLiteral("ADOQuery_Standorte");
    ADOQuery_Standorte->LockType = ltReadOnly;

    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();
    Label_Suchen_nach->setText(QStringLiteral("Kundensuche:"));

    // The filters above the list.
    auto* filters = new QFrame(OstraDevPCPanel_Default);
    filters->setObjectName(QStringLiteral("Panel_Filter_Statistik"));
    // The doctor below the period and the kind: beside them a doctor's name would not fit.
    auto* row = new QGridLayout(filters);
    row->setContentsMargins(2, 0, 2, 0);
    auto* period = new QFrame(filters);
    period->setObjectName(QStringLiteral("Panel_Zeitraum"));
    auto* periodLayout = new QGridLayout(period);
    periodLayout->setContentsMargins(2, 2, 2, 2);
    DateTimePicker_Von = new TOstraDevDateTimeEdit(period);
    DateTimePicker_Von->setObjectName(QStringLiteral("DateTimePicker_Von"));
    DateTimePicker_Bis = new TOstraDevDateTimeEdit(period);
    DateTimePicker_Bis->setObjectName(QStringLiteral("DateTimePicker_Bis"));
    for (TOstraDevDateTimeEdit* picker : {DateTimePicker_Von, DateTimePicker_Bis})
        picker->setCalendarPopup(true);
    CheckBox_OhneZeiteingrenzung = new QCheckBox(QStringLiteral("ohne Zeiteingrenzung"), period);
    CheckBox_OhneZeiteingrenzung->setObjectName(QStringLiteral("CheckBox_OhneZeiteingrenzung"));
    periodLayout->addWidget(new QLabel(QStringLiteral("von:"), period), 0, 0);
    periodLayout->addWidget(DateTimePicker_Von, 0, 1);
    periodLayout->addWidget(new QLabel(QStringLiteral("bis:"), period), 0, 2);
    periodLayout->addWidget(DateTimePicker_Bis, 0, 3);
    periodLayout->addWidget(CheckBox_OhneZeiteingrenzung, 1, 1, 1, 3);
    row->addWidget(period, 0, 0);

    // Builds one filter group and hands the combo box and the check box back through the reference
    // parameters, so the members are set directly.
    const auto choice = [filters](const char* name, const QString& title, QComboBox*& combo,
                                  const char* comboName, QCheckBox*& all, const char* allName,
                                  const QString& allText) {
        auto* box = new QGroupBox(title, filters);
        box->setObjectName(QString::fromLatin1(name));
        auto* v = new QVBoxLayout(box);
        combo = new QComboBox(box);
        combo->setObjectName(QString::fromLatin1(comboName));
        combo->setMinimumWidth(140);
        all = new QCheckBox(allText, box);
        all->setObjectName(QString::fromLatin1(allName));
        v->addWidget(combo);
        v->addWidget(all);
        return box;
    };
    GroupBox_Arzt =
        choice("GroupBox_Arzt", QStringLiteral(" ausstellender Arzt / KH "), ComboBox_Arzt, "ComboBox_Arzt",
               CheckBox_AlleAerzte, "CheckBox_AlleAerzte", QStringLiteral("Alle Ärzte anzeigen"));
    GroupBox_Rezeptart =
        choice("GroupBox_Rezeptart", QStringLiteral(" Rezeptart "), ComboBox_Rezeptart, "ComboBox_Rezeptart",
               CheckBox_AlleRezeptarten, "CheckBox_AlleRezeptarten", QStringLiteral("alle Rezeptarten"));
    GroupBox_Standort =
        choice("GroupBox_Standort", QStringLiteral(" Standort "), ComboBox_Standort, "ComboBox_Standort",
               CheckBox_AlleStandorte, "CheckBox_AlleStandorte", QStringLiteral("Alle Standorte anzeigen"));
    // The start state is all doctors and all kinds; CheckBox_AlleStandorte is not ticked here, so
    // the first list covers a single location.
    CheckBox_AlleAerzte->setChecked(true);
    CheckBox_AlleRezeptarten->setChecked(true);
    row->addWidget(GroupBox_Rezeptart, 0, 1);
    row->addWidget(GroupBox_Standort, 0, 2);
    row->addWidget(GroupBox_Arzt, 1, 0, 1, 2);
    row->setColumnStretch(3, 1);
    ListLayout()->addWidget(filters);
    ComboBox_Arzt->installEventFilter(this);
    ComboBox_Standort->installEventFilter(this);

    // The grid.
    TOstraDevDbGrid& grid = *OstraDevDbGrid_Masterdata;
    const struct
    {
        const char* field;
        const char* title;
        int width;
        const char* description;
    } columns[] = {{"Ausstellungsdatum", "Datum", 80, "Ausstellungsdatum des Rezeptes / der Verordnung"},
                   {"Kunde", "Kunde", 220, ""},
                   {"Arzt", "Arzt", 180, "Ausgestellt von Arzt / Krankenhaus"},
                   {"Rezeptart", "Rezeptart", 140, ""},
                   {"VM", "VM", 40, ""},
                   {"ATN", "ATN", 40, ""},
                   {"Standort", "Standort", 120, ""}};
    // The width serves as a criterion: the counts VM and ATN have width 40, so widening one of
    // them would also switch on its ellipsis. The date is wider and is therefore exempted by name.
    // Kunde alone gets the automatic width.
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            grid.Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
        // The date and the counts show whole; the texts give way to the list's width.
        column->SetTextEllipsis(c.width > 40 && qstrcmp(c.field, "Ausstellungsdatum") != 0);
        column->SetAutoWidth(qstrcmp(c.field, "Kunde") == 0);
        column->Description = QString::fromUtf8(c.description);
    }
    grid.SetFitColumnsToWidth(true);
    grid.SetTitleOptions(grid.TitleOptions() | dgTitleDescHints);
    grid.SetOptions(grid.Options() | dgRowSelect);
    grid.SetReadOnly(true);

    PopupMenu_Statistik = new QMenu(this);
    PopupMenu_Statistik->setObjectName(QStringLiteral("PopupMenu_Statistik"));
    MenuItem_Kundendaten = PopupMenu_Statistik->addAction(QStringLiteral("Kundendatenformular öffnen"));
    MenuItem_Kundendaten->setObjectName(QStringLiteral("MenuItem_Kundendaten"));
    MenuItem_Rezeptdaten =
        PopupMenu_Statistik->addAction(QStringLiteral("Rezeptdaten im Kundenformular laden"));
    MenuItem_Rezeptdaten->setObjectName(QStringLiteral("MenuItem_Rezeptdaten"));
    connect(MenuItem_Kundendaten, &QAction::triggered, this, [this] { MenuItem_KundendatenClick(); });
    connect(MenuItem_Rezeptdaten, &QAction::triggered, this, [this] { MenuItem_RezeptdatenClick(); });
    // The entries are enabled or disabled just before the menu appears, so they reflect the list
    // as it is then.
    connect(PopupMenu_Statistik, &QMenu::aboutToShow, this, [this] { PopupMenu_StatistikPopup(); });
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu_Statistik->popup(OstraDevDbGrid_Masterdata->mapToGlobal(pos));
    });
}

TFRAME_Rezepte_Statistik::~TFRAME_Rezepte_Statistik()
{
    // The queries and the data source are members and are destroyed before the inherited part with
    // the grid, which therefore has to be detached first.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

// The order matters: the base part first, then data source and period, then the first search, and
// the filter signals last, so that setting up the controls does not start further searches.
void TFRAME_Rezepte_Statistik::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_RezepteStatistik);
    const TDateTime now = OstraHelper ? OstraHelper->OstraDateTimeNow() : Now();
    {
        // The period starts as the current month: on 15 March it is 1 to 31 March.
        const QSignalBlocker von(DateTimePicker_Von);
        const QSignalBlocker bis(DateTimePicker_Bis);
        DateTimePicker_Von->setDate(ToQDate(StartOfTheMonth(now)));
        DateTimePicker_Bis->setDate(ToQDate(EndOfTheMonth(now)));
    }
    CheckBox_AlleAerzte->setChecked(true);
    Statistik_Suche(QString());
    // Every filter change builds the list again.
    for (TOstraDevDateTimeEdit* picker : {DateTimePicker_Von, DateTimePicker_Bis})
        connect(picker, &QDateTimeEdit::dateChanged, this, [this] { RefreshStatistik(); });
    // clicked and activated report user actions, not setChecked or setCurrentIndex;
    // Statistik_Suche can therefore set the combo boxes without calling itself.
    for (QCheckBox* box : {CheckBox_OhneZeiteingrenzung, CheckBox_AlleAerzte, CheckBox_AlleRezeptarten,
                           CheckBox_AlleStandorte})
        connect(box, &QCheckBox::clicked, this, [this] { RefreshStatistik(); });
    for (QComboBox* combo : {ComboBox_Arzt, ComboBox_Rezeptart, ComboBox_Standort})
        connect(combo, &QComboBox::activated, this, [this] { RefreshStatistik(); });
}

// Keeps the choice by key, not by position: if the chosen doctor moved from place 3 to 4, place 4
// is selected. If the key is gone, the first entry is taken, or none in an empty box. Keys are
// stored as strings, so searches with findData must pass strings too.
void TFRAME_Rezepte_Statistik::fillCombo(QComboBox* combo, TADOQuery& query, const char* keyField,
                                         const char* textField)
{
    const QVariant chosen = combo->currentData();
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (query.First(); !query.Eof(); query.Next())
        combo->addItem(query.FieldByName(QString::fromLatin1(textField)).AsString(),
                       query.FieldByName(QString::fromLatin1(keyField)).AsString());
    query.First();
    const int at = chosen.isValid() ? combo->findData(chosen) : -1;
    combo->setCurrentIndex(at >= 0 ? at : (combo->count() > 0 ? 0 : -1));
}

void TFRAME_Rezepte_Statistik::reopenLookups()
{
    ADOQuery_Rezeptarten->Close();
    ADOQuery_Rezeptarten->Open();
    fillCombo(ComboBox_Rezeptart, *ADOQuery_Rezeptarten, "RezeptArtID", "RezeptArt");
    ADOQuery_Aerzte->Close();
    ADOQuery_Aerzte->Open();
    fillCombo(ComboBox_Arzt, *ADOQuery_Aerzte, "Arzt_ID", "Arzt");
    // The user's locations by short name; every location for an administrator who is supervisor.
    const TOstraBenutzerClass* user = LoggedInUser();
    QStringList sql{QStringLiteral("SELECT Standort_ID,BezeichnungKurz FROM tab_standorte")};
    // Both roles are required for the unrestricted list; the same test sets AlleStandorteErlaubt
    // in Statistik_Suche.
    if (!user || !(user->IstAdmin() && user->IstSupervisor())) {
        QStringList ids;
        if (user)
            for (const QString& id : user->AllowedStandortIDs())
                ids << QString::number(id.trimmed().toInt());
        // The active location is appended in any case, so IN has at least one ID even without a
        // user. A duplicate does no harm: allowed 2 and 5 with 5 active gives IN (2,5,5).
        ids << QString::number(ActiveStandortOr1());
        sql << QStringLiteral("WHERE Standort_ID IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sql << QStringLiteral("ORDER BY BezeichnungKurz");
    ADOQuery_Standorte->Close();
    ADOQuery_Standorte->SQL.Assign(sql);
    ADOQuery_Standorte->Open();
    fillCombo(ComboBox_Standort, *ADOQuery_Standorte, "Standort_ID", "BezeichnungKurz");
}

void TFRAME_Rezepte_Statistik::Statistik_Suche(const QString& Suchtext)
{
    // A call arriving while a search is running is dropped, not queued; the guard below ties the
    // flag to the running call.
    if (m_searching)
        return;
    const TSearchOnWorkGuard guard(m_searching);
    // Has to come before the filters are read, because refilling may move a choice to another
    // entry.
    reopenLookups();
    // On the first run the active location is preselected; if it is not in the box, the first
    // entry stays. Later runs keep the user's choice through fillCombo.
    if (m_firstRun) {
        const QSignalBlocker blocker(ComboBox_Standort);
        const int at = ComboBox_Standort->findData(QString::number(ActiveStandortOr1()));
        if (at >= 0)
            ComboBox_Standort->setCurrentIndex(at);
    }
    const TOstraBenutzerClass* user = LoggedInUser();
    TRezepteStatistikAbfrage a;
    a.AlleStandorte = CheckBox_AlleStandorte->isChecked();
    a.StandortID = ComboBox_Standort->currentIndex() >= 0 ? ComboBox_Standort->currentData().toInt()
                                                          : ActiveStandortOr1();
    if (user) {
        a.AllowedStandortIDs = user->AllowedStandortIDs();
        a.AlleStandorteErlaubt = user->IstAdmin() && user->IstSupervisor();
    }
    a.OhneZeiteingrenzung = CheckBox_OhneZeiteingrenzung->isChecked();
    a.Von = FromQDate(DateTimePicker_Von->date());
    a.Bis = FromQDate(DateTimePicker_Bis->date());
    // The chosen doctor and kind are handed over even when the "all" boxes are ticked;
    // RezepteStatistikSQL ignores them then.
    a.AlleAerzte = CheckBox_AlleAerzte->isChecked();
    a.Arzt_ID = ComboBox_Arzt->currentData().toString();
    a.AlleRezeptarten = CheckBox_AlleRezeptarten->isChecked();
    a.RezeptArtID = ComboBox_Rezeptart->currentData().toString();
    a.Suchtext = Suchtext;
    FSQL = RezepteStatistikSQL(a);
    TADOQuery& q = *ADOQuery_RezepteStatistik;
    OpenQuerySQL(&q, FSQL.join(QStringLiteral("\r\n")));
    // The statement has no ORDER BY; the order comes from the grid's sort text and must be set
    // again after each opening. Only then does First lead to the top row of the sorted list.
    q.SetSort(OstraDevDbGrid_Masterdata->SortText());
    q.First();
    RefreshAbfragemenge(&q, 0);
    // The flag is cleared after the search has gone through, so a first run ended by an exception
    // is treated as the first again.
    if (m_firstRun) {
        m_firstRun = false;
        for (QComboBox* combo : {ComboBox_Arzt, ComboBox_Rezeptart}) {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        }
    }
}

void TFRAME_Rezepte_Statistik::RefreshStatistik()
{
    // The current search text goes along, so a filter change does not lose the customer search.
    Statistik_Suche(Edit_Suchen->text());
}

void TFRAME_Rezepte_Statistik::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    RefreshStatistik();
}

void TFRAME_Rezepte_Statistik::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    RefreshStatistik();
}

void TFRAME_Rezepte_Statistik::Action_MasterData_FirstExecute()
{
    // The second argument is the direction: 0 first, 1 prior, 2 next, 3 last.
    NavigateQuery(ADOQuery_RezepteStatistik.get(), 0);
}

void TFRAME_Rezepte_Statistik::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_RezepteStatistik.get(), 1);
}

void TFRAME_Rezepte_Statistik::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_RezepteStatistik.get(), 2);
}

void TFRAME_Rezepte_Statistik::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_RezepteStatistik.get(), 3);
}

bool TFRAME_Rezepte_Statistik::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    // Reports address the list under this name and see the rows as filtered and sorted on screen.
    // When the base class refuses, nothing is registered.
    AddReportDataSet(QStringLiteral("Rezeptestatistik"), ADOQuery_RezepteStatistik.get());
    return true;
}

bool TFRAME_Rezepte_Statistik::CanRunReport(TReport& Report)
{
    Q_UNUSED(Report);
    return true;
}

void TFRAME_Rezepte_Statistik::AddReportFunctions(TReport& Report)
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AddReportFunctions(Report);
    // DoReportUserFunction compares with these names in capitals; a function added here needs a
    // branch there.
    Report.AddFunction(QStringLiteral("function SortReportByField(FieldName:String):Boolean"), ReportCategory,
                       SortDescription);
    Report.AddFunction(QStringLiteral("function Sort(SortStr:String):Boolean"), ReportCategory,
                       SortDescription);
}

QVariant TFRAME_Rezepte_Statistik::DoReportUserFunction(const QString& MethodName, const QVariantList& Params)
{
    // Both sort the list the report reads: by one field ascending, or by a sort text such as
    // "Arzt ASC,Ausstellungsdatum DESC". False for a field the list does not have.
    TADOQuery& q = *ADOQuery_RezepteStatistik;
    if (MethodName == QStringLiteral("SORTREPORTBYFIELD") || MethodName == QStringLiteral("SORT")) {
        const QString sort = Params.value(0).toString().trimmed();
        if (!q.Active() || sort.isEmpty())
            return false;
        // "Arzt ASC,Ausstellungsdatum DESC" is split at the comma, and the first word of each
        // part, Arzt and Ausstellungsdatum, must be a field. Checking them all before SetSort
        // leaves the current order alone when one is unknown.
        for (const QString& entry : sort.split(QLatin1Char(','))) {
            const QString field = entry.trimmed().section(QLatin1Char(' '), 0, 0);
            if (!q.FindField(field))
                return false;
        }
        // The single-field function takes no list: "Arzt,Kunde" is refused here but accepted by
        // Sort.
        if (MethodName == QStringLiteral("SORTREPORTBYFIELD") && sort.contains(QLatin1Char(',')))
            return false;
        // Known field names do not rule out a sort text that SetSort rejects; the exception
        // becomes false, so the report gets an answer.
        try {
            q.SetSort(sort);
        } catch (const Exception&) {
            return false;
        }
        q.First();
        return true;
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::DoReportUserFunction(MethodName, Params);
}

void TFRAME_Rezepte_Statistik::GetAfterPrint()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::GetAfterPrint();
    // A report may have sorted the list or moved through it; the new search restores the grid's
    // order and starts at the first row.
    RefreshStatistik();
}

// The popup menu, both of its handlers and current rely on this before they touch the current row.
bool TFRAME_Rezepte_Statistik::onRecord() const
{
    return ADOQuery_RezepteStatistik->Active() && !ADOQuery_RezepteStatistik->IsEmpty();
}

QString TFRAME_Rezepte_Statistik::current(const char* field) const
{
    return onRecord() ? ADOQuery_RezepteStatistik->FieldByName(QString::fromLatin1(field)).AsString()
                      : QString();
}

void TFRAME_Rezepte_Statistik::PopupMenu_StatistikPopup()
{
    const bool on = onRecord();
    MenuItem_Kundendaten->setEnabled(on);
    MenuItem_Rezeptdaten->setEnabled(on);
}

void TFRAME_Rezepte_Statistik::MenuItem_KundendatenClick()
{
    if (onRecord() && FORM_HF)
        FORM_HF->LoadFrame_Kunde(current("Kunden_ID"));
}

void TFRAME_Rezepte_Statistik::MenuItem_RezeptdatenClick()
{
    // Beside the customer, the location and the prescription are passed, since a prescription goes
    // by both here, as in the ATN subquery.
    if (onRecord() && FORM_HF)
        FORM_HF->LoadFrame_Kunde(current("Kunden_ID"), current("StandortID").toInt(), current("Rezept_ID"));
}

bool TFRAME_Rezepte_Statistik::eventFilter(QObject* watched, QEvent* event)
{
    // The doctor's whole name as a hint, for names wider than the drop-down.
    if ((watched == ComboBox_Arzt || watched == ComboBox_Standort) &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        // While the drop-down is open the hint is emptied, so it does not cover the entries.
        const bool open = ComboBox_Arzt->view() && ComboBox_Arzt->view()->isVisible();
        ComboBox_Arzt->setToolTip(open ? QString() : ComboBox_Arzt->currentText());
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}
