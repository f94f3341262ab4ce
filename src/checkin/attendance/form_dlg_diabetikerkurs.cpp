/*
 * Records the blood sugar and sugar substitution values of a diabetes course's participants for
 * one date. LoadDiabetesgruppe has to run before ShowModal: it fills an in-memory dataset that the
 * grid and the edit fields share through one data source. Moving to another participant redraws
 * the chart from the database, while edits stay in the dataset's change log until Uebernehmen
 * writes them in one transaction. The location kept by the load is used by both the saving and the
 * chart query.
 */
#include "checkin/attendance/form_dlg_diabetikerkurs.h"

#include "checkin/attendance/kursanwesenheitdb.h"
#include "checkin/courses/kursdb.h"
#include "checkin/courses/kurswidgets.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/sysutils.h"
#include "platform/transaction.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLineSeries>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// The two lists drive the field definitions and the display handlers, so a measurement added here
// gets both. The INSERT and the comparison in Uebernehmen name their columns themselves and have
// to be extended separately.
const char* const IntFelder[] = {"BZ_1", "KM_1", "BZ_2", "BZ_3"};
const char* const FloatFelder[] = {"ZS_1", "ZS_2"};

} // namespace

// Builds the controls in code and wires them to the still closed dataset; rows arrive with
// LoadDiabetesgruppe.
TFORM_DLG_DIABETIKERKURS::TFORM_DLG_DIABETIKERKURS(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DLG_DIABETIKERKURS"));
    setWindowTitle(QStringLiteral("Diabetesgruppe"));
    ClientDataSet_Diabetes.Name = QStringLiteral("ClientDataSet_Diabetes");
    DataSource_Diabetes.SetDataSet(&ClientDataSet_Diabetes);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);

    auto* grid = OstraDevDbGrid_Teilnehmer = new TOstraDevDbGrid(this);
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Teilnehmer"));
    grid->SetReadOnly(true);
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Teilnehmer"), 180);
    grid->Columns().Add(QStringLiteral("Alt"), QStringLiteral("A"), 30);
    grid->Columns().Add(QStringLiteral("Geschlecht"), QStringLiteral("G"), 24);
    grid->Columns().Add(QStringLiteral("DT"), QStringLiteral("DT"), 30);
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_Diabetes);
    grid->setMinimumWidth(300);
    body->addWidget(grid, 1);

    auto* right = new QVBoxLayout;
    // Each edit is bound to the grid's data source, so it shows and changes the participant
    // selected there. The field name also forms the object name, for example DBEdit_BZ_1.
    const auto edit = [this](const char* field) {
        auto* e = new TDBEdit(this);
        e->setObjectName(QStringLiteral("DBEdit_") + QString::fromLatin1(field));
        e->SetDataSource(&DataSource_Diabetes);
        e->SetDataField(QString::fromLatin1(field));
        e->setMaximumWidth(80);
        return e;
    };
    auto* bz = new QGroupBox(QStringLiteral(" Blutzucker in mg/dl "), this);
    bz->setObjectName(QStringLiteral("GroupBox_Blutzucker"));
    auto* bzForm = new QFormLayout(bz);
    bzForm->addRow(QStringLiteral("vor dem Training:"), DBEdit_BZ_1 = edit("BZ_1"));
    bzForm->addRow(QStringLiteral("Kontrollmessung:"), DBEdit_KM_1 = edit("KM_1"));
    bzForm->addRow(QStringLiteral("während des Trainings:"), DBEdit_BZ_2 = edit("BZ_2"));
    bzForm->addRow(QStringLiteral("nach dem Training:"), DBEdit_BZ_3 = edit("BZ_3"));
    right->addWidget(bz);
    auto* zs = new QGroupBox(QStringLiteral(" Zuckersubstitution in BE "), this);
    zs->setObjectName(QStringLiteral("GroupBox_Zuckersubstitution"));
    auto* zsForm = new QFormLayout(zs);
    zsForm->addRow(QStringLiteral("vor dem Training:"), DBEdit_ZS_1 = edit("ZS_1"));
    zsForm->addRow(QStringLiteral("während des Trainings:"), DBEdit_ZS_2 = edit("ZS_2"));
    right->addWidget(zs);
    right->addStretch();
    body->addLayout(right);

    Chart_Messwerte = new QChart;
    Chart_Messwerte->setTitle(
        QStringLiteral("Messwerte des Teilnehmers in den letzten 10 Übungsveranstaltungen"));
    // Index n stands for the column BZ_(n+1); UpdateChart relies on this order when it spreads a
    // result row over the three lines.
    for (int n = 0; n < 3; ++n) {
        Series_BZ[n] = new QLineSeries(Chart_Messwerte);
        Series_BZ[n]->setName(QStringLiteral("BZ") + QString::number(n + 1));
        Series_BZ[n]->setPointsVisible(true);
        Chart_Messwerte->addSeries(Series_BZ[n]);
    }
    auto* x = new QCategoryAxis(Chart_Messwerte);
    // Labels sit on the value itself instead of between two limits, so each date stands right
    // under its points.
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    auto* y = new QValueAxis(Chart_Messwerte);
    y->setTitleText(QStringLiteral("mg/dl"));
    y->setLabelFormat(QStringLiteral("%d"));
    Chart_Messwerte->addAxis(x, Qt::AlignBottom);
    Chart_Messwerte->addAxis(y, Qt::AlignLeft);
    // Series and axes must already belong to the chart before attachAxis can link them, hence this
    // separate loop after both were added.
    for (QLineSeries* series : Series_BZ) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    ChartView_Messwerte = new QChartView(Chart_Messwerte, this);
    ChartView_Messwerte->setObjectName(QStringLiteral("ChartView_Messwerte"));
    ChartView_Messwerte->setRenderHint(QPainter::Antialiasing);
    ChartView_Messwerte->setMinimumHeight(240);
    layout->addWidget(ChartView_Messwerte, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_Uebernehmen = AddDialogButton(this, buttons, "Button_Uebernehmen", QStringLiteral("Übernehmen"),
                                         QStringLiteral("Messwerte speichern"));
    Button_Abbrechen = AddDialogButton(this, buttons, "Button_Abbrechen", QStringLiteral("Abbrechen"),
                                       QStringLiteral("Schließen ohne zu speichern"));
    layout->addLayout(buttons);
    // A refused save leaves through Abort() before accept() is reached, which keeps the dialog
    // open. The return value is not looked at: with nothing to save the dialog closes as accepted
    // too.
    connect(Button_Uebernehmen, &QPushButton::clicked, this, [this] {
        CallGuarded([this] {
            Uebernehmen();
            accept();
        });
    });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // Each change of the current row reloads the chart for that participant. The flag stops this
    // while the dialog is being torn down, when the chart must no longer be touched.
    ClientDataSet_Diabetes.AfterScroll = [this](TDataSet&) {
        if (!m_destroying)
            CallGuarded([this] { UpdateChart(); });
    };
    resize(760, 620);
}

TFORM_DLG_DIABETIKERKURS::~TFORM_DLG_DIABETIKERKURS()
{
    // The dataset and data source are members and are destroyed before the QDialog base deletes
    // the child widgets. The handler and the bound controls are therefore released first, so that
    // none of them reaches a dataset that is gone.
    m_destroying = true;
    ClientDataSet_Diabetes.AfterScroll = nullptr;
    DetachDataControls(this);
}

// Completed years: the difference of the years, less one while this year's birthday is still
// ahead. Born on 15.06.1950, a person is 74 - 1 = 73 on 14.06.2024 and 74 a day later. A missing
// birth date, null or 0, gives 0.
int TFORM_DLG_DIABETIKERKURS::Alter(TDateTime Geburtsdatum, TDateTime Heute)
{
    if (IsNullDate(Geburtsdatum) || Geburtsdatum == 0)
        return 0;
    int years = YearOf(Heute) - YearOf(Geburtsdatum);
    if (MonthOf(Heute) < MonthOf(Geburtsdatum) ||
        (MonthOf(Heute) == MonthOf(Geburtsdatum) && DayOf(Heute) < DayOf(Geburtsdatum)))
        --years;
    return years;
}

// Rebuilds the participant list for one course date. False means that the participant query
// failed, after its error was shown; a date without participants still returns true with an empty
// list.
bool TFORM_DLG_DIABETIKERKURS::LoadDiabetesgruppe(TDateTime AKursdatum, int AStandort_ID,
                                                  const QString& ASerien_ID, const QString& AKursbezeichnung)
{
    m_standort = AStandort_ID;
    // The queries work on the whole day, while the window title keeps the time of the course.
    const TDateTime tag = DateOf(AKursdatum);
    setWindowTitle(QStringLiteral("Kurs: ") + AKursbezeichnung + QLatin1Char(' ') +
                   FormatDateTime(QStringLiteral("ddd dd.mm.yyyy hh:nn"), AKursdatum));
    TClientDataSet& list = ClientDataSet_Diabetes;
    // Old fields and definitions are dropped so that the dialog object can be loaded again for
    // another course.
    list.Close();
    list.ClearFields();
    // Names here must match the column names of the query, because rows are copied by name. Alt,
    // Geschlecht and SEL are not in the query and are set per row below.
    TFieldDefs& defs = list.FieldDefs();
    defs.Clear();
    defs.Add(QStringLiteral("Kunde"), ftString, 100);
    defs.Add(QStringLiteral("Standort_ID"), ftInteger);
    defs.Add(QStringLiteral("Serien_ID"), ftString, 10);
    defs.Add(QStringLiteral("RKV_ID"), ftString, 10);
    defs.Add(QStringLiteral("Verlauf_ID"), ftString, 10);
    for (const char* f : IntFelder)
        defs.Add(QString::fromLatin1(f), ftInteger);
    for (const char* f : FloatFelder)
        defs.Add(QString::fromLatin1(f), ftFloat);
    defs.Add(QStringLiteral("DT"), ftInteger);
    defs.Add(QStringLiteral("Alt"), ftInteger);
    defs.Add(QStringLiteral("Geschlecht"), ftString, 1);
    defs.Add(QStringLiteral("SEL"), ftInteger);

    const QString d = sqlfDate(true, tag);
    // A registration refers to either a prescription or a contract, and COALESCE takes the
    // customer from whichever was found. The inner joins on the visit and its details keep only
    // participants who have a visit on that day for this very series. Measurements are joined
    // loosely, so someone without any still appears, with zeros. The registration must be valid on
    // the day, an empty GueltigBis meaning no end. Grouping folds several detail rows of one visit
    // into one line.
    QStringList sql;
    sql << QStringLiteral("SELECT CAST(") +
               NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
               QStringLiteral(" AS CHAR) Kunde, kuzu.Standort_ID,")
        << QStringLiteral(
               " kuzu.Serien_ID, kuzu.RKV_ID, bv.Verlauf_ID, IFNULL(dw.BZ_1,0) BZ_1, IFNULL(dw.KM_1,0) KM_1,")
        << QStringLiteral(" IFNULL(dw.BZ_2,0) BZ_2, IFNULL(dw.BZ_3,0) BZ_3, IFNULL(dw.ZS_1,0) ZS_1,")
        << QStringLiteral(" IFNULL(dw.ZS_2,0) ZS_2, IFNULL(dw.DT,0) DT, k.Geburtsdatum, k.Anrede_ID")
        << QStringLiteral("FROM tab_kurse_zuordnungen kuzu")
        << QStringLiteral(
               "LEFT JOIN tab_rezepte rz ON (rz.Rezept_ID=kuzu.RKV_ID AND rz.StandortID=kuzu.Standort_ID)")
        << QStringLiteral(
               "LEFT JOIN tab_vertraege vg ON (vg.Rezept_ID=kuzu.RKV_ID AND vg.StandortID=kuzu.Standort_ID)")
        << QStringLiteral("INNER JOIN tab_kunden k ON (k.Kunden_ID=COALESCE(rz.Kunden_ID,vg.Kunden_ID) AND "
                          "k.StandortID=kuzu.Standort_ID)")
        << QStringLiteral("INNER JOIN tab_besuchsverlauf bv ON (bv.RKV_ID=kuzu.RKV_ID AND "
                          "bv.StandortID=kuzu.Standort_ID")
        << QStringLiteral(" AND bv.Datum BETWEEN ") + sqlfDayRange(true, tag, tag) + QStringLiteral(")")
        << QStringLiteral("INNER JOIN tab_besuchsverlauf_details bvd ON (bvd.Verlauf_ID=bv.Verlauf_ID AND "
                          "bvd.Standort_ID=bv.StandortID AND bvd.Serien_ID=kuzu.Serien_ID)")
        << QStringLiteral("LEFT JOIN tab_besuchsverlauf_diabwerte dw ON (dw.Verlauf_ID=bv.Verlauf_ID AND "
                          "dw.Standort_ID=bv.StandortID)")
        << QStringLiteral("WHERE kuzu.Serien_ID=") + sqlfString(ASerien_ID, true) +
               QStringLiteral(" AND kuzu.Standort_ID=") + QString::number(AStandort_ID)
        << QStringLiteral("AND kuzu.GueltigAb<=") + d +
               QStringLiteral(" AND (kuzu.GueltigBis IS NULL OR kuzu.GueltigBis>=") + d + QStringLiteral(")")
        << QStringLiteral(
               "GROUP BY kuzu.Serien_ID, kuzu.RKV_ID, bv.Verlauf_ID ORDER BY kuzu.Serien_ID, Kunde");
    TSqlRows rows;
    try {
        // Read before the dataset is created: after a failure the list stays closed, and
        // Uebernehmen and UpdateChart return early on that.
        rows = AnwesenheitVerbindung().Select(SqlLinesText(sql));
    } catch (const EDatabaseError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return false;
    }
    // When the course does not take place on that day the list stays empty, even if the query
    // found visits.
    const bool findetStatt = KursTerminFindetStatt(AnwesenheitVerbindung(), AStandort_ID, ASerien_ID, tag);

    // Filling the list must not count as a change by the user, or Uebernehmen would find something
    // to save right after loading.
    list.LogChanges = false;
    list.CreateDataSet();
    // Ages are counted up to the current date, not up to the course date.
    const TDateTime heute = DateOf(AnwesenheitJetzt());
    if (findetStatt)
        for (const QVariantList& row : rows.Rows) {
            // Reads a column of the result by name, which is needed for Geburtsdatum and
            // Anrede_ID, as they have no field in the dataset.
            const auto col = [&](const char* name) {
                return row.at(rows.Columns.indexOf(QLatin1String(name)));
            };
            list.Append();
            // Result columns without a field of the same name are skipped.
            for (int c = 0; c < rows.Columns.size(); ++c)
                if (TField* f = list.FindField(rows.Columns.at(c)))
                    f->SetValue(row.at(c));
            list.FieldByName(QStringLiteral("Alt")).SetAsInteger(Alter(KursTag(col("Geburtsdatum")), heute));
            // Anrede_ID 1 gives M; any other value, a missing one included, gives W.
            list.FieldByName(QStringLiteral("Geschlecht"))
                .SetAsString(col("Anrede_ID").toInt() == 1 ? QStringLiteral("M") : QStringLiteral("W"));
            list.FieldByName(QStringLiteral("SEL")).SetAsInteger(0);
            list.Post();
        }
    // A missing measurement is stored as 0 and shown empty; an emptied field becomes 0 again.
    for (const char* f : IntFelder)
        list.FieldByName(QString::fromLatin1(f)).OnGetText = [](TField& field, QString& text, bool) {
            text = field.AsInteger() == 0 ? QString() : QString::number(field.AsInteger());
        };
    for (const char* f : FloatFelder)
        list.FieldByName(QString::fromLatin1(f)).OnGetText = [](TField& field, QString& text, bool) {
            text = field.AsFloat() == 0 ? QString() : FormatFloat(QStringLiteral("0.##"), field.AsFloat());
        };
    list.FieldByName(QStringLiteral("DT")).OnGetText = [](TField& field, QString& text, bool) {
        text = field.AsInteger() == 0 ? QString() : QString::number(field.AsInteger());
    };
    list.First();
    // The loaded rows become the baseline, and logging starts only now. OldValue in Uebernehmen
    // therefore refers to the values as loaded or last saved.
    list.MergeChangeLog();
    list.LogChanges = true;
    // This call also clears the curves of an earlier load when the new list is empty.
    UpdateChart();
    return true;
}

int TFORM_DLG_DIABETIKERKURS::ShowModal()
{
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

// Stores the measurements of the whole list. It returns false when there is nothing to save and
// true after a commit; a refused save leaves through Abort().
bool TFORM_DLG_DIABETIKERKURS::Uebernehmen()
{
    TClientDataSet& list = ClientDataSet_Diabetes;
    if (!list.Active())
        return false;
    // A value still being typed is not yet in the change log, so an open edit counts as a possible
    // change by itself.
    const bool editing = list.State() == dsEdit || list.State() == dsInsert;
    if (!editing && list.ChangeCount() == 0)
        return false;
    // Posts the open edit, which has to happen before the change log is read below.
    list.CheckBrowseMode();
    // Every listed participant gets a row, but over a stored row only the values changed here are
    // written: another workstation may have stored other values of the date since this list was
    // loaded.
    QHash<QString, QStringList> geaendert;
    // Collects, per visit, the assignments for the columns that really differ. Changing BZ_1 from
    // 120 to 135 adds "BZ_1=VALUES(BZ_1)" and nothing for the other columns.
    list.ForEachChange(ukModify, [&](TDataSet& delta) {
        QStringList& spalten = geaendert[delta.FieldByName(QStringLiteral("Verlauf_ID")).AsString()];
        for (const char* name : {"BZ_1", "ZS_1", "KM_1", "BZ_2", "ZS_2", "BZ_3", "DT"}) {
            const TField& field = delta.FieldByName(QString::fromLatin1(name));
            // Null and 0 both mean "not measured" and compare as equal, so emptying a field that
            // held 0 is no change.
            const QVariant alt = field.OldValue();
            if (field.Value().toDouble() != (alt.isValid() && !alt.isNull() ? alt.toDouble() : 0.0))
                spalten << QString::fromLatin1(name) + QStringLiteral("=VALUES(") +
                               QString::fromLatin1(name) + QLatin1Char(')');
        }
    });
    TConnection& c = AnwesenheitVerbindung();
    // Refused, the dialog stays open with the values as changed, for a later "Übernehmen".
    if (!InteractiveSave(c, KursanwesenheitGesperrtText(), [&] {
            // One transaction spans all participants, and the commit comes after the last row, so
            // the list is stored as a whole.
            TTransaction transaction(c);
            // Rows are read by index instead of moving the cursor, which leaves the selected
            // participant alone and triggers no chart reload per row.
            for (int row = 0; row < list.RecordCount(); ++row) {
                const auto v = [&](const char* name) {
                    return list.RowValue(row, list.FieldByName(QString::fromLatin1(name)));
                };
                // An emptied field converts to 0, the stored form of a missing measurement.
                const auto n = [&](const char* name) { return QString::number(v(name).toLongLong()); };
                const auto f = [&](const char* name) { return sqlfFloat(false, v(name).toDouble()); };
                // Empty for a participant without changes; the update part then becomes
                // Verlauf_ID=Verlauf_ID, which leaves an existing row as it is.
                const QStringList spalten = geaendert.value(v("Verlauf_ID").toString());
                // The full value list takes effect only when the visit has no row yet. With a row
                // present, just the collected columns are taken from it: after a change of BZ_1
                // alone, a BZ_2 stored meanwhile by someone else survives.
                c.ExecSQL(
                    QStringLiteral("INSERT INTO tab_besuchsverlauf_diabwerte "
                                   "(Standort_ID,Verlauf_ID,BZ_1,ZS_1,KM_1,BZ_2,ZS_2,BZ_3,DT) VALUES (") +
                    QString::number(m_standort) + QLatin1Char(',') +
                    sqlfString(v("Verlauf_ID").toString(), true) + QLatin1Char(',') + n("BZ_1") +
                    QLatin1Char(',') + f("ZS_1") + QLatin1Char(',') + n("KM_1") + QLatin1Char(',') +
                    n("BZ_2") + QLatin1Char(',') + f("ZS_2") + QLatin1Char(',') + n("BZ_3") +
                    QLatin1Char(',') + n("DT") + QStringLiteral(") ON DUPLICATE KEY UPDATE ") +
                    (spalten.isEmpty() ? QStringLiteral("Verlauf_ID=Verlauf_ID")
                                       : spalten.join(QLatin1Char(','))));
            }
            transaction.Commit();
        }))
        Abort();
    // Done only after the commit, so a refused save keeps its changes in the log for the next try,
    // and a second call after a successful one finds nothing to write.
    list.MergeChangeLog();
    // The chart reads from the database and shows the new values only from here on.
    UpdateChart();
    return true;
}

// Draws the history of the participant in the current row, found through that row's RKV_ID. Values
// not yet saved do not appear.
void TFORM_DLG_DIABETIKERKURS::UpdateChart()
{
    // Curves and labels are cleared before the early return, so a closed or empty list leaves no
    // curves of the previous participant.
    for (QLineSeries* series : Series_BZ)
        series->clear();
    ChartTage.clear();
    auto* x = qobject_cast<QCategoryAxis*>(Chart_Messwerte->axes(Qt::Horizontal).value(0));
    auto* y = qobject_cast<QValueAxis*>(Chart_Messwerte->axes(Qt::Vertical).value(0));
    // QCategoryAxis keeps labels unique and expects rising positions, so the old ones must go
    // before new dates are appended. The loop runs over a copied list, which makes removing inside
    // it possible.
    for (const QString& label : x->categoriesLabels())
        x->remove(label);
    const TClientDataSet& list = ClientDataSet_Diabetes;
    if (!list.Active() || list.IsEmpty())
        return;
    // The inner query picks the ten newest rows with at least one blood sugar value, and the outer
    // one turns them back into ascending order so that time runs from left to right.
    const TSqlRows rows = AnwesenheitVerbindung().Select(
        QStringLiteral(
            "SELECT * FROM (SELECT bv.Datum, dw.BZ_1, dw.BZ_2, dw.BZ_3 FROM tab_besuchsverlauf_diabwerte dw "
            "INNER JOIN tab_besuchsverlauf bv ON (bv.Verlauf_ID=dw.Verlauf_ID AND "
            "bv.StandortID=dw.Standort_ID) "
            "INNER JOIN tab_besuchsverlauf_details bvd ON (bvd.Verlauf_ID=bv.Verlauf_ID AND "
            "bvd.Standort_ID=bv.StandortID) WHERE bv.StandortID=") +
        QString::number(m_standort) + QStringLiteral(" AND bv.RKV_ID=") +
        sqlfString(list.FieldByName(QStringLiteral("RKV_ID")).AsString(), true) +
        QStringLiteral(" AND (dw.BZ_1<>0 OR dw.BZ_2<>0 OR dw.BZ_3<>0) ORDER BY bv.Datum DESC LIMIT 10) m "
                       "ORDER BY Datum"));
    int most = 0;
    for (int r = 0; r < rows.Rows.size(); ++r) {
        const QVariantList& row = rows.Rows.at(r);
        const QString label = FormatDateTime(QStringLiteral("dd.mm.yy"), VariantToDateTime(row.at(0)));
        ChartTage << label;
        // Positions count from 1 and are the same for label and points, whatever the distance
        // between the dates.
        x->append(label, r + 1);
        for (int n = 0; n < 3; ++n) {
            const int value = row.at(n + 1).toInt();
            // A 0 is a missing measurement and gets no point; the line then joins its neighbours
            // instead of dropping to zero.
            if (value != 0)
                Series_BZ[n]->append(r + 1, value);
            most = std::max(most, value);
        }
    }
    // Half a step of margin on both sides: ten rows give 0.5 to 10.5, and no row gives 0.5 to 1.5,
    // so the range never collapses.
    x->setRange(0.5, std::max<qsizetype>(1, rows.Rows.size()) + 0.5);
    // The upper end is the next multiple of 50 above the highest value, at least 100: 180 gives
    // 200, 200 gives 250, and 30 gives 100. The highest point thus stays below the top edge.
    y->setRange(0, std::max(100, (most / 50 + 1) * 50));
}
