/*
 * Lets the user add attended days to one prescription by clicking them in a calendar, and writes
 * them back together. Load_Rezeptdaten reads the prescription's limits and then its visits into a
 * client dataset; clicks, remark changes and deletions stay in that dataset until Übernehmen or
 * the question on closing applies them. On applying, the provider's BeforeUpdateRecord hands the
 * changed row to WriteVisitChange and collects failure texts in m_failures. The end of the last
 * billing, FletzteAR, is shared state: it refuses clicks and deletions, locks remarks and selects
 * the row painting. Load_Rezeptdaten has to find its one row first, since a click before that is
 * ignored.
 */
#include "prescriptions/form_dlg_simulverlauf.h"

#include "components/calendar/ostradevmonthcalendarcollection.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/statusbar.h"
#include "prescriptions/besuchsverlauf.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Raises a flag for the length of a scope and puts back the value found, not simply false.
// Load_Rezeptdaten calls LoadTeilnahmen, which has its own OnLoad: the inner one leaves the flag
// true, and the outer one clears it at the end. An early return or an exception restores it as
// well.
struct OnLoad
{
    explicit OnLoad(bool& flag) : f(flag), was(flag) { f = true; }
    ~OnLoad() { f = was; }
    bool& f;
    bool was;
};

} // namespace

TFORM_DLG_SIMULVERLAUF::TFORM_DLG_SIMULVERLAUF(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FORM_DLG_SIMULVERLAUF"));
    setWindowTitle(QStringLiteral("Teilnahmen nachtragen"));
    ADOQuery_Rezeptdaten = std::make_unique<TADOQuery>(DMConnection());
    ADOQuery_Rezeptdaten->Name = QStringLiteral("ADOQuery_Rezeptdaten");
    // Both queries are for reading alone; visits are written through the provider handler below,
    // not through these datasets.
    ADOQuery_Rezeptdaten->LockType = ltReadOnly;
    ADOQuery_Rezeptverlauf = std::make_unique<TADOQuery>(DMConnection());
    ADOQuery_Rezeptverlauf->Name = QStringLiteral("ADOQuery_Rezeptverlauf");
    ADOQuery_Rezeptverlauf->LockType = ltReadOnly;
    DataSetProvider_Rezeptverlauf.Name = QStringLiteral("DataSetProvider_Rezeptverlauf");
    DataSetProvider_Rezeptverlauf.DataSet = ADOQuery_Rezeptverlauf.get();
    DataSetProvider_Rezeptverlauf.BeforeUpdateRecord = [this](TDataSetProvider&, TDataSet&, TDataSet& delta,
                                                              TUpdateKind kind, bool& applied) {
        DataSetProvider_RezeptverlaufBeforeUpdateRecord(delta, kind, applied);
    };
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    list.Name = QStringLiteral("ClientDataSet_Rezeptverlauf");
    list.SetProvider(&DataSetProvider_Rezeptverlauf);
    // Fields exist once the dataset is open, so they are prepared after every opening, including
    // the reload after saving.
    list.AfterOpen = [](TDataSet& ds) { PrepareVisitFields(ds, "DateOfDatum"); };
    // A row not stored yet (clicked, its remark changed, or kept by a refused write) is marked
    // "*", as in the keyboard entry.
    list.AddCalcField(QStringLiteral("Ungespeichert"), ftString, 1);
    list.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Ungespeichert"))
            .SetAsString(ds.UpdateStatus() == usUnmodified ? QString() : QStringLiteral("*"));
    };
    list.AfterScroll = [this](TDataSet&) { ClientDataSet_RezeptverlaufAfterScroll(); };
    list.BeforeDelete = [this](TDataSet&) { ClientDataSet_RezeptverlaufBeforeDelete(); };
    list.AfterDelete = [this](TDataSet&) { ShowVRE(); };
    DataSource_Rezeptverlauf.SetDataSet(&list);

    isOnload = false;
    // Read once, so "in the future" is judged by the day the dialog was created. The server's
    // clock is preferred; the workstation's clock serves when there is no DM.
    FToDay = DM ? DM->GetServerTime() : Now();
    build();
}

TFORM_DLG_SIMULVERLAUF::~TFORM_DLG_SIMULVERLAUF()
{
    // Qt deletes the child widgets in the base class destructor, after this class's members are
    // gone. The grid would then still refer to a destroyed data source, so the controls are
    // detached first.
    DetachDataControls(this);
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    // These handlers reach into the dialog. They are cleared while it is still whole, so that
    // closing the dataset during destruction cannot call back into it.
    list.AfterScroll = nullptr;
    list.BeforeDelete = nullptr;
    list.AfterDelete = nullptr;
    list.OnCalcFields = nullptr;
    DataSetProvider_Rezeptverlauf.BeforeUpdateRecord = nullptr;
    if (OstraDevMonthCalendarCollection_Teilnahmen)
        OstraDevMonthCalendarCollection_Teilnahmen->OnChange = nullptr;
}

// Builds the grid on the left, calendar and options on the right, buttons and status bar below.
// The widgets have the dialog as their parent or ancestor, so Qt frees them and the member
// pointers do not own them.
void TFORM_DLG_SIMULVERLAUF::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* info =
        new QLabel(QStringLiteral("Dieser Dialog ermöglicht die Erfassung von Teilnahmen, die bereits "
                                  "getätigt wurden.\nDie nachzutragenden Tage anklicken und abschließend "
                                  "die Teilnahmeliste komplett speichern.\nMit * markierte Teilnahmen sind "
                                  "noch nicht gespeichert."),
                   this);
    info->setObjectName(QStringLiteral("Label_Info"));
    layout->addWidget(info);

    auto* body = new QHBoxLayout;
    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Teilnahmen = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Teilnahmen"));
    // The column has no field name because it shows a running number, not data. The format pads to
    // two digits: 1 becomes 01.
    TOstraDevColumn* number = grid->Columns().Add(QString(), QStringLiteral("TN"), 30);
    number->SetDrawStyle(cdsIndex);
    number->IndexFormat = QStringLiteral("%2.2d");
    grid->Columns().Add(QStringLiteral("Ungespeichert"), QStringLiteral("*"), 18)->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("DateOfDatum"), QStringLiteral("Datum"), 80)->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("Bemerkung"), QStringLiteral("Bemerkung"), 180)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("WT"), QStringLiteral("WT"), 32)->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("KW"), QStringLiteral("KW"), 32)->SetReadOnly(true);
    // The last argument of PaintVisitRow is true for a billed row. The end of the billing belongs
    // to it: with FletzteAR on 31.03. a visit on 31.03. counts as billed, one on 01.04. does not.
    // PaintVisitRow comes before the default drawing, which then puts the cell's content on the
    // same canvas.
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid* g, const QRect& rect, int dataCol,
                                    TOstraDevColumn* column, TGridDrawState state) {
        const TDateTime day = VariantToDateTime(g->DrawFieldValue(QStringLiteral("DateOfDatum")));
        PaintVisitRow(g->Canvas(), day, !noAR && !IsNullDate(day) && CompareDate(day, FletzteAR) <= 0);
        g->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    grid->installEventFilter(this);
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_Rezeptverlauf);
    grid->setMinimumSize(360, 300);
    body->addWidget(grid, 1);

    auto* right = new QVBoxLayout;
    OstraDevMonthCalendarCollection_Teilnahmen = new TOstraDevMonthCalendarCollection(this);
    OstraDevMonthCalendarCollection_Teilnahmen->setObjectName(
        QStringLiteral("OstraDevMonthCalendarCollection_Teilnahmen"));
    OstraDevMonthCalendarCollection_Teilnahmen->SetCalendarMode(mccStandard);
    OstraDevMonthCalendarCollection_Teilnahmen->SetShowKW(true);
    OstraDevMonthCalendarCollection_Teilnahmen->SetShowNaviButtons(true);
    OstraDevMonthCalendarCollection_Teilnahmen->SetShowTodayLink(true);
    OstraDevMonthCalendarCollection_Teilnahmen->setMinimumSize(360, 340);
    OstraDevMonthCalendarCollection_Teilnahmen->OnChange = [this](QObject*, const QString& date) {
        CallGuarded([this, date] { AddTeilnahme(date); });
    };
    right->addWidget(OstraDevMonthCalendarCollection_Teilnahmen, 1);

    auto* options = new QGroupBox(QStringLiteral(" Erfassungsoptionen "), this);
    options->setObjectName(QStringLiteral("GroupBox_Erfassungsoptionen"));
    auto* optionsLayout = new QVBoxLayout(options);
    // The member pointer is passed by reference, so one call creates the box and stores it. Boxes
    // start ticked: each check of AddTeilnahme is in force until the user switches it off.
    const auto box = [options, optionsLayout](QCheckBox*& b, const char* name, const QString& caption) {
        b = new QCheckBox(caption, options);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        optionsLayout->addWidget(b);
    };
    box(CheckBox_TNPW, "CheckBox_TNPW", QStringLiteral("Anzahl der Teilnahmen pro Woche prüfen"));
    box(CheckBox_TNIV, "CheckBox_TNIV", QStringLiteral("keine Teilnahmeerfassung im Voraus"));
    box(CheckBox_TNVA, "CheckBox_TNVA", QStringLiteral("keine Teilnahmen vor Ausstellungsdatum"));
    box(CheckBox_TNVG, "CheckBox_TNVG", QStringLiteral("keine Teilnahmen vor Genehmigungsdatum"));
    box(CheckBox_N1TNpT, "CheckBox_N1TNpT", QStringLiteral("nur 1 Teilnahme pro Tag erfassen"));
    right->addWidget(options);
    body->addLayout(right);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Save = new QPushButton(QStringLiteral("Übernehmen"), this);
    Button_Save->setObjectName(QStringLiteral("Button_Save"));
    // In a QDialog, Enter presses an auto-default button. With that off for both buttons, Enter in
    // the grid neither saves nor closes.
    Button_Save->setAutoDefault(false);
    connect(Button_Save, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_SaveClick(); }); });
    Button_Close = new QPushButton(QStringLiteral("Schließen"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setAutoDefault(false);
    connect(Button_Close, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_CloseClick(); }); });
    buttons->addWidget(Button_Save);
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);

    StatusBar_RezeptInfo = new TStatusBar(this);
    StatusBar_RezeptInfo->setObjectName(QStringLiteral("StatusBar_RezeptInfo"));
    // Each panel is as wide as the longest text it shows (a date with the widest digits), and no
    // narrower than before: "gültig:" holds two dates.
    const QFontMetrics metrics(StatusBar_RezeptInfo->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    const QString date = QStringLiteral("00.00.0000").replace(QLatin1Char('0'), widest);
    const QString count = QString(3, widest);
    // The order is fixed: Load_Rezeptdaten and ShowVRE address the panels by index, 0 for
    // "ausgestellt" up to 4 for "VRE". A panel added in between shifts their texts.
    const std::pair<QString, QString> panels[] = {
        {QStringLiteral("ausgestellt:"), QStringLiteral("ausgestellt: ") + date},
        {QStringLiteral("gültig:"), QStringLiteral("gültig: ") + date + QStringLiteral(" - ") + date},
        {QStringLiteral("LAR:"), QStringLiteral("LAR: ") + date},
        {QStringLiteral("ANT:"), QStringLiteral("ANT:")},
        {QStringLiteral("VRE:"), QStringLiteral("VRE: ") + count + QStringLiteral(" / ") + count},
    };
    // 150 pixels is the lower bound; a longer text gets its measured width plus 8 pixels of room.
    for (const auto& [caption, longest] : panels)
        StatusBar_RezeptInfo->Panels().Add(caption, std::max(150, metrics.horizontalAdvance(longest) + 8));
    layout->addWidget(StatusBar_RezeptInfo);
}

bool TFORM_DLG_SIMULVERLAUF::IsRehasport() const
{
    // The kind is read from the first two characters of the id. Whatever does not start with "RR",
    // an empty id included, is handled as the other kind, which has no limit on units here.
    return FRID.left(2) == QLatin1String("RR");
}

// --- loading ---

bool TFORM_DLG_SIMULVERLAUF::Load_Rezeptdaten(const QString& Standort_ID, const QString& Rezept_ID)
{
    // Returns false unless exactly one row matches site and id; the member values are assigned
    // after that check, so a failed load leaves them as they were.
    const OnLoad loading(isOnload);
    TADOQuery& q = *ADOQuery_Rezeptdaten;
    q.Close();
    // TN_nach falls back in steps: the latest visit, else gueltigAb, else Ausstellungsdatum.
    // LetzteAR is the latest AR_bis among the TA and EA rows; without such a row MAX yields NULL,
    // which ends up as noAR below.
    q.SQL = QStringList{
        QStringLiteral("SELECT"),
        QStringLiteral("r.Rezept_ID"),
        QStringLiteral(",r.StandortID"),
        QStringLiteral(",r.Ausstellungsdatum"),
        QStringLiteral(",r.gueltigAb"),
        QStringLiteral(",r.gueltigBis"),
        QStringLiteral(",r.Anzahl"),
        QStringLiteral(",r.EmpfAnzProWoche"),
        QStringLiteral(",r.DurchfuehrungProWoche"),
        QStringLiteral(",r.FormVersion"),
        QStringLiteral(
            ",(SELECT CAST(IFNULL(MAX(Datum),IFNULL(r.gueltigAb,r.Ausstellungsdatum)) AS DATE) FROM "
            "tab_besuchsverlauf WHERE RKV_ID = r.Rezept_ID AND StandortID = r.StandortID) TN_nach"),
        QStringLiteral(
            ",(SELECT CAST(IFNULL(MAX(AR_bis),NULL) AS DATE) FROM tab_rezepte_ar WHERE 1 AND Stufe IN "
            "(\"TA\",\"EA\") AND Rezept_ID = r.Rezept_ID AND Standort_ID = r.StandortID) LetzteAR"),
        QStringLiteral("FROM tab_rezepte r"),
        QStringLiteral("WHERE 1"),
        QStringLiteral("AND StandortID = ") + sqlfString(Standort_ID, true),
        QStringLiteral("AND Rezept_ID = ") + sqlfString(Rezept_ID, true)};
    q.Open();
    if (!q.Active() || q.RecordCount() != 1)
        return false;
    // Must be set before IsRehasport() is asked below, because that method looks at FRID.
    FRID = q.FieldByName(QStringLiteral("Rezept_ID")).AsString();
    FSID = Standort_ID.trimmed().toInt();
    FAusstellungsdatum = RowDate(q, "Ausstellungsdatum");
    FGenehmigungsdatum = RowDate(q, "gueltigAb");
    FVOgueltigBis = RowDate(q, "gueltigBis");
    FletzteAR = RowDate(q, "LetzteAR");
    noAR = IsNullDate(FletzteAR);
    FFormVersion = RowNumber(q, "FormVersion");
    // The weekly limit comes from a different column for each kind. FAnzReha is filled for
    // Rehasport alone, so it may be used only behind IsRehasport(), as ShowVRE and AddTeilnahme
    // do.
    if (IsRehasport()) {
        FDpWo = RowNumber(q, "EmpfAnzProWoche");
        FAnzReha = RowNumber(q, "Anzahl");
    } else {
        FDpWo = RowNumber(q, "DurchfuehrungProWoche");
    }
    // The calendar opens on the month where entry is likely to go on: a last visit on 17.03. gives
    // 01.03. as first date. If all three dates are missing, the current month is shown.
    const TDateTime start = RowDate(q, "TN_nach");
    OstraDevMonthCalendarCollection_Teilnahmen->SetFirstDate(
        StartOfTheMonth(IsNullDate(start) ? DateOf(FToDay) : start));
    TStatusPanels& panels = StatusBar_RezeptInfo->Panels();
    panels[0].SetText(QStringLiteral("ausgestellt: ") + DateToStr(FAusstellungsdatum));
    panels[1].SetText(QStringLiteral("gültig: ") + DateToStr(FGenehmigungsdatum) + QStringLiteral(" - ") +
                      DateToStr(FVOgueltigBis));
    if (!noAR)
        panels[2].SetText(QStringLiteral("LAR: ") + DateToStr(FletzteAR));
    // The list has to be filled before ShowVRE, which counts its rows.
    LoadTeilnahmen(Standort_ID, Rezept_ID);
    ShowVRE();
    return true;
}

void TFORM_DLG_SIMULVERLAUF::LoadTeilnahmen(const QString& Standort_ID, const QString& Rezept_ID)
{
    // Refills the list from the database. Changes not yet applied are lost when the list closes,
    // so a caller saves first.
    const OnLoad loading(isOnload);
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    TADOQuery& q = *ADOQuery_Rezeptverlauf;
    list.Close();
    q.Close();
    // SRC is "1" for rows read here, while AddTeilnahme gives its rows "0". WT and KW are selected
    // as empty two-character columns so that the list has fields to fill below. The mask 126 is
    // 2+4+8+16+32+64: a Leistung of 2 is listed, one of 1 or 128 is not.
    q.SQL = QStringList{QStringLiteral("SELECT * FROM ("),
                        QStringLiteral("SELECT"),
                        QStringLiteral("CAST(\"1\" AS CHAR(1)) SRC"),
                        QStringLiteral(",StandortID"),
                        QStringLiteral(",RKV_ID"),
                        QStringLiteral(",Verlauf_ID"),
                        QStringLiteral(",Datum"),
                        QStringLiteral(",Date(Datum) DateofDatum"),
                        QStringLiteral(",Bemerkung"),
                        QStringLiteral(",Leistung"),
                        QStringLiteral(",CAST(\"\" AS CHAR(2)) WT"),
                        QStringLiteral(",CAST(\"\" AS CHAR(2)) KW"),
                        QStringLiteral("FROM tab_besuchsverlauf"),
                        QStringLiteral("WHERE 1"),
                        QStringLiteral("AND StandortID = ") + sqlfString(Standort_ID, true),
                        QStringLiteral("AND RKV_ID = ") + sqlfString(Rezept_ID, true),
                        QStringLiteral("AND (Leistung&126)"),
                        QStringLiteral("ORDER BY Datum ASC"),
                        QStringLiteral(") TMP")};
    q.Open();
    list.DisableControls();
    list.Open();
    // The client dataset holds its own copy of the rows, so the query is not needed any longer.
    q.Close();
    for (list.First(); !list.Eof(); list.Next()) {
        const TDateTime day = RowDate(list, "DateOfDatum");
        list.Edit();
        list.FieldByName(QStringLiteral("WT")).SetAsString(VisitDayName(day));
        list.FieldByName(QStringLiteral("KW")).SetAsString(VisitWeekText(day));
        list.Post();
    }
    // Weekday and week belong to the list; nothing of them is written.
    list.MergeChangeLog();
    // From here on the list sorts itself by date: a clicked 05.03. lands before a stored 12.03.,
    // though it is appended last.
    list.SetIndexFieldNames(QStringLiteral("Datum"));
    list.Last();
    list.EnableControls();
    // Called directly as well, so that the read-only state fits the row finally reached, whatever
    // scroll events came before.
    ClientDataSet_RezeptverlaufAfterScroll();
}

void TFORM_DLG_SIMULVERLAUF::ShowVRE()
{
    // Units left are the approved ones less the listed rows, and unsaved rows count too. With 50
    // approved and 12 listed the panel shows "38 / 50"; with 52 listed it shows 0, not -2.
    TStatusPanels& panels = StatusBar_RezeptInfo->Panels();
    if (IsRehasport())
        panels[4].SetText(QStringLiteral("VRE: %1 / %2")
                              .arg(std::max(FAnzReha - ClientDataSet_Rezeptverlauf.RecordCount(), 0))
                              .arg(FAnzReha));
    else
        panels[4].SetText(QStringLiteral("FKT"));
    panels[3].SetText(QString());
}

// --- a clicked day ---

void TFORM_DLG_SIMULVERLAUF::AddTeilnahme(const QString& ADateStr)
{
    // The checks run from strict to lenient. Units used up, end of validity and billed period
    // refuse the day regardless of the options; the ticked options then gather their objections; a
    // day already taken merely leads to a question. The row is appended when all of that has been
    // passed.
    if (isOnload || !ADOQuery_Rezeptdaten->Active() || ADOQuery_Rezeptdaten->RecordCount() != 1)
        return;
    TDateTime parsed = 0;
    if (!TryStrToDate(ADateStr, parsed))
        return;
    const TDateTime day = DateOf(parsed);
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    // A remark still being edited is posted first, so that it is kept before the list is read and
    // a new row is begun.
    if (DataSetEditing(list))
        list.Post();

    // The new visit is not in the list yet, hence >=: with 50 approved units, 49 rows let one more
    // in and 50 refuse it.
    if (IsRehasport() && list.RecordCount() >= FAnzReha) {
        MessageDlg(QStringLiteral("Die genehmigte Anzahl Übungseinheiten ist erreicht"), mtError, mbOK);
        return;
    }
    // An end of validity is set when it lies less than ten years before the day.
    if (!IsNullDate(FVOgueltigBis) && CompareDate(day, FVOgueltigBis) > 0 &&
        FVOgueltigBis > IncMonth(day, -120)) {
        // The last valid day itself is accepted. For a click on 15.06.2024 the bound is
        // 15.06.2014: an end on that day or earlier counts as not set, so the click passes.
        MessageDlg(ADateStr + QStringLiteral(" nach dem Genehmigungszeitraum bis ") +
                       DateToStr(FVOgueltigBis),
                   mtError, mbOK);
        return;
    }
    if (!noAR && CompareDate(day, FletzteAR) <= 0) {
        MessageDlg(ADateStr + QStringLiteral(" liegt in einem bereits abgerechneten Zeitraum"), mtError,
                   mbOK);
        return;
    }

    const TField& datum = list.FieldByName(QStringLiteral("Datum"));
    QStringList lines;
    if (CheckBox_TNPW->isChecked()) {
        const TVisitWeek week = VisitWeek(day);
        int count = 0;
        bool over = false;
        // The clicked day is not among the rows, so reaching the limit is already too much. With
        // FDpWo 2, one visit in that week allows a second, and two visits raise the warning. The
        // count goes up only when the week matches, as && stops before it otherwise. The rows are
        // read by index, which leaves the current row alone.
        for (int row = 0; row < list.RecordCount(); ++row)
            if (VisitWeek(VariantToDateTime(list.RowValue(row, datum))) == week && ++count >= FDpWo)
                over = true;
        if (over)
            lines << QStringLiteral("Maximale Anzahl Teilnahmen in KW %1/%2 wird überschritten")
                         .arg(week.Week, 2, 10, QLatin1Char('0'))
                         .arg(week.Year)
                  << AnzahlProWocheText(IsRehasport() ? 1 : 2, FDpWo, FFormVersion);
    }
    // A missing date switches this check off, and likewise the next one. The day of issue or
    // approval itself is allowed.
    if (CheckBox_TNVA->isChecked() && !IsNullDate(FAusstellungsdatum) &&
        CompareDate(day, FAusstellungsdatum) < 0)
        lines << QStringLiteral("Teilnahme am ") + ADateStr +
                     QStringLiteral(" liegt vor dem Ausstellungsdatum");
    if (CheckBox_TNVG->isChecked() && !IsNullDate(FGenehmigungsdatum) &&
        CompareDate(day, FGenehmigungsdatum) < 0)
        lines << QStringLiteral("Teilnahme am ") + ADateStr +
                     QStringLiteral(" liegt vor dem Genehmigungsdatum");
    // FToDay may carry a time of day; CompareDate looks at the date part, so today is not the
    // future.
    if (CheckBox_TNIV->isChecked() && CompareDate(day, FToDay) > 0)
        lines << QStringLiteral("Teilnahme ") + ADateStr + QStringLiteral(" liegt in der Zukunft");
    // The objections appear together in one message, and any of them keeps the day out. To enter
    // it anyway, the user unticks the option concerned and clicks again.
    if (!lines.isEmpty()) {
        MessageDlg(lines.join(QStringLiteral("\r\n")), mtWarning, mbOK);
        return;
    }

    // Even when ticked, this option permits a second visit on the day after a Yes. Unticked, the
    // visit is added without a question.
    if (CheckBox_N1TNpT->isChecked()) {
        // A visit stored with its time of day lies on that day as well.
        bool taken = false;
        for (int row = 0; row < list.RecordCount() && !taken; ++row)
            taken = SameDate(VariantToDateTime(list.RowValue(row, datum)), day);
        if (taken &&
            MessageDlg(ADateStr + QStringLiteral(" ist bereits vohanden - ein weiteres mal hinzufügen?"),
                       mtConfirmation, mbYesNo) != mrYes)
            return;
    }

    list.Append();
    list.FieldByName(QStringLiteral("SRC")).SetAsString(QStringLiteral("0"));
    list.FieldByName(QStringLiteral("RKV_ID")).SetAsString(FRID);
    list.FieldByName(QStringLiteral("StandortID")).SetAsInteger(FSID);
    list.FieldByName(QStringLiteral("Datum")).SetAsDateTime(day);
    list.FieldByName(QStringLiteral("DateOfDatum")).SetAsDateTime(day);
    // 2 lies within the mask 126 used by LoadTeilnahmen, so a visit stored with this value shows
    // up again when the list is read back.
    list.FieldByName(QStringLiteral("Leistung")).SetAsInteger(2);
    list.FieldByName(QStringLiteral("WT")).SetAsString(VisitDayName(day));
    list.FieldByName(QStringLiteral("KW")).SetAsString(VisitWeekText(day));
    list.Post();
    // Needed here because the automatic refresh of the panel is tied to deleting, not to adding.
    ShowVRE();
}

// --- the list ---

bool TFORM_DLG_SIMULVERLAUF::IsAfterLastAR()
{
    // Tells whether the current row may still be changed. Without any billing that is true even
    // for an empty list; with one, an empty list or a row without a date gives false. For
    // FletzteAR 31.03. the first open day is 01.04.
    const TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    if (noAR)
        return true;
    if (!list.Active() || list.IsEmpty())
        return false;
    const TDateTime day = RowDate(list, "DateOfDatum");
    return !IsNullDate(day) && CompareDate(day, FletzteAR) > 0;
}

void TFORM_DLG_SIMULVERLAUF::ClientDataSet_RezeptverlaufAfterScroll()
{
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    if (!list.Active())
        return;
    // A billed participation keeps its remark.
    const bool open = IsAfterLastAR();
    if (TField* f = list.FindField(QStringLiteral("Bemerkung")))
        f->ReadOnly = !open;
    // The whole grid is switched, which is enough because editing happens in the current row and
    // this runs again on each scroll.
    OstraDevDbGrid_Teilnahmen->SetReadOnly(!open);
}

void TFORM_DLG_SIMULVERLAUF::ClientDataSet_RezeptverlaufBeforeDelete()
{
    // Placed at the dataset, so the rule holds for whatever calls Delete(). Abort() breaks the
    // deletion off and the row stays in the list.
    if (!IsAfterLastAR()) {
        MessageDlg(QStringLiteral("Teilnahmen im abgerechneten Zeitraum können nicht gelöscht werden!"),
                   mtError, mbOK);
        Abort();
    }
}

void TFORM_DLG_SIMULVERLAUF::deleteCurrent()
{
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    if (!list.Active() || list.IsEmpty())
        return;
    // The question comes before the billing check: that one sits in the BeforeDelete handler, so a
    // billed row is refused after OK. A stored visit leaves the list at once, but the database
    // only when the changes are applied.
    if (MessageDlg(QStringLiteral("Datensatz löschen?"), mtConfirmation, mbOKCancel) != mrOk)
        return;
    list.Delete();
}

// --- writing and closing ---

bool TFORM_DLG_SIMULVERLAUF::SaveTeilnahmen()
{
    // True means that nothing is left to write, which includes a list that is not open. Both
    // callers rely on this: false keeps the dialog open with its rows.
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    if (!list.Active())
        return true;
    // An edit that has not been posted is missing from the change log and would not be written.
    if (DataSetEditing(list))
        list.Post();
    try {
        if (!ApplyVisitChanges(list, FWrite, m_failures))
            return false;
    } catch (const ELockRefused& e) {
        // Told as the keyboard entry tells it; the rows stay marked as not stored.
        ShowLockRefusal(e);
        return false;
    }
    // Rows that were refused remain in the change log, so a count above 0 is a failure even though
    // applying ran to its end.
    return list.ChangeCount() == 0;
}

void TFORM_DLG_SIMULVERLAUF::Button_SaveClick()
{
    // After a failure the list is not reloaded, as that would throw away the rows still waiting to
    // be stored.
    if (!SaveTeilnahmen())
        return;
    // Read back, so that what was just written carries its visit ids: a remark changed or a row
    // deleted afterwards reaches the stored visit.
    LoadTeilnahmen(QString::number(FSID), FRID);
    ShowVRE();
}

void TFORM_DLG_SIMULVERLAUF::Button_CloseClick()
{
    TClientDataSet& list = ClientDataSet_Rezeptverlauf;
    // Posted before counting, so that a remark just typed also leads to the question.
    if (list.Active() && DataSetEditing(list))
        list.Post();
    if (list.Active() && list.ChangeCount() > 0) {
        switch (MessageDlg(QStringLiteral("Änderungen speichern?"), mtConfirmation, mbYes | mbNo | mbAbort)) {
        case mrYes:
            if (!SaveTeilnahmen())
                return;
            break;
        case mrNo:
            break;
        // Abort, or closing the question without an answer, leaves the dialog open and the changes
        // in place.
        default:
            return;
        }
    }
    // Calls the base class directly, because reject() is overridden to come back here. The result
    // is mrOk even after No, so it does not tell the caller whether anything was stored.
    QDialog::done(mrOk);
}

void TFORM_DLG_SIMULVERLAUF::reject()
{
    // Qt calls reject() for Esc and for the window's close button; both therefore get the same
    // question about unsaved changes as Schließen.
    CallGuarded([this] { Button_CloseClick(); });
}

void TFORM_DLG_SIMULVERLAUF::DataSetProvider_RezeptverlaufBeforeUpdateRecord(TDataSet& DeltaDS,
                                                                             TUpdateKind UpdateKind,
                                                                             bool& Applied)
{
    // Tells the provider that the row has been dealt with, so it issues no SQL of its own. It is
    // set before the loading check, so nothing is written in that case either.
    Applied = true;
    if (isOnload)
        return;
    const QString failure = WriteVisitChange(DeltaDS, UpdateKind, FRID, FSID, 2);
    // The text is collected rather than thrown, so the handler returns normally; SaveTeilnahmen
    // passes the same list to ApplyVisitChanges.
    if (!failure.isEmpty())
        m_failures << failure;
}

bool TFORM_DLG_SIMULVERLAUF::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the grid's keys before the grid does. Ctrl+Del is consumed by returning
    // true, so the grid cannot act on it a second time; Del without Ctrl passes through.
    if (watched == OstraDevDbGrid_Teilnahmen && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
            CallGuarded([this] { deleteCurrent(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
