/*
 * Lists the prescriptions whose new attended visits are all digitally signed and provides the
 * ticked ones for billing, one by one. LoadDSigVOAbrechnung is the hub: showing the frame,
 * changing a condition and finishing ProvideSelected lead to it, and it builds the statement,
 * opens the query, reapplies the insurer filter and refreshes the insurer list. The SQL helpers at
 * the top serve both that statement and AusgelassenHinweis, which explains an empty list. SEL in
 * the rows chooses what is provided and is set anew by each load, while the insurer ticks outlast
 * reloads in AntiFilter; a row they hide is not provided.
 */
#include "billing/autobereitstellung.h"

#include "billing/arstufen.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/hintlabel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "platform/adoquery.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only shown to the user in Memo_Hinweis. The six-month rule itself is applied by sechsMonateSQL
// as 183 days, so a change of the rule has to be made in both places.
const char* const HinweisText =
    "Hinweis zur gesetzlichen Regelung der Abrechnung:\n"
    "Nach der Rahmenvereinbarung darf eine Verordnung frühestens sechs Monate nach der Kostenübernahme "
    "zum ersten Mal abgerechnet werden, jede weitere Abrechnung frühestens sechs Monate nach der "
    "vorherigen. Die Endabrechnung erfolgt sofort, wenn die genehmigten Übungseinheiten aufgebraucht "
    "sind, der Bewilligungszeitraum abgelaufen ist oder die Durchführung abgebrochen wurde.";

// The rules that decide which prescriptions are listed, shared by the list and by the note on
// what it leaves out, so that both say the same. r is an alias of tab_rezepte; p one of a row
// with Rezept_ID, Standort_ID, LARD, GueltigAb and GueltigBis.
const QString BilledSQL = QStringLiteral("a.Stufe IN (\"TA\",\"EA\")");

// The end of the last billed period, "1899-12-31" when never billed.
QString lardSQL(const QString& r)
{
    // MAX over no billed row gives NULL, which IFNULL turns into the marker for "never billed".
    // The marker lies before any real visit, so LTND>LARD holds for a first billing, and
    // sechsMonateSQL compares with the same text to recognise that case: the two literals must
    // stay equal. The alias has to be one of tab_rezepte, since the location column is StandortID
    // there and Standort_ID in p.
    return QStringLiteral("IFNULL((SELECT MAX(a.AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=%1.Rezept_ID "
                          "AND a.Standort_ID=%1.StandortID AND ")
               .arg(r) +
           BilledSQL + QStringLiteral("),\"1899-12-31\")");
}

// The insurer number of the prescription's card when the insurer is in the directory.
QString kkIkSQL(const QString& r)
{
    // NULL when the card does not exist or its insurer is not in the directory; the list drops
    // such a prescription and the note counts it under ohneKasse. LIMIT 1 keeps the subquery to a
    // single value, as a second row would make the whole statement fail.
    return QStringLiteral(
               "(SELECT kv.KK_Nummer FROM tab_kundendaten_kvk kv INNER JOIN tab_krankenkassen_daten kd "
               "ON kd.KassenNr=kv.KK_Nummer WHERE kv.KVK_ID=%1.KVK_ID AND kv.StandortID=%1.StandortID "
               "LIMIT 1)")
        .arg(r);
}

QString datenVollstaendigSQL(const QString& r)
{
    // A NULL in one of the number columns makes the whole condition NULL or false, not true. In
    // the list's WHERE that already excludes the row; the note selects the condition as a column
    // and therefore wraps it in IFNULL(...,0).
    return QStringLiteral("%1.RehaPosNr>0 AND %1.RehaKatNr>0 AND %1.Arzt_ID IS NOT NULL AND %1.KVK_ID IS NOT "
                          "NULL AND %1.BSNR>0")
        .arg(r);
}

// Pension, private and occupational-accident payers are not provided automatically.
const QString KasseGesetzlichSQL = QStringLiteral("KK_IK NOT IN (\"0000000\",\"0000001\",\"0000002\")");
// Both ends are inclusive, so a last signed visit on the day GueltigBis still counts as inside.
// The column names carry no alias because the text is used in the HAVING of the list and in the
// outer SELECT of the note, where they are result columns.
const QString ImZeitraumSQL = QStringLiteral("LTND<=GueltigBis AND LTND>=GueltigAb");

// The attended visits of p, and those after its last billed period and before today.
QString besucheSQL(const QString& p)
{
    // A fragment that starts at FROM and ends in an open WHERE, so callers put SELECT COUNT(*)
    // before it and may append further AND conditions. The mask 126 covers bits 1 to 6: a Leistung
    // of 1 gives 0 and is not counted, a Leistung of 3 gives 2 and is.
    return QStringLiteral(
               "FROM tab_besuchsverlauf v FORCE INDEX (LeistungDatum) WHERE v.RKV_ID=%1.Rezept_ID AND "
               "v.StandortID=%1.Standort_ID AND (v.Leistung&126)")
        .arg(p);
}
QString neuSQL(const QString& p)
{
    // The time 23:59:59 makes the last billed day belong wholly to the old period: a visit at
    // 10:00 on that day is not new, one on the following morning is. Visits of today are left out
    // until tomorrow.
    return QStringLiteral(" AND v.Datum > CONCAT(%1.LARD,\" 23:59:59\") AND v.Datum < CURDATE()").arg(p);
}
QString anzntSQL(const QString& p)
{
    // ANZNT, the number of new attended visits, signed or not. It shares besucheSQL and neuSQL
    // with dscountSQL; the comparison of the two counts is only meaningful while both cover the
    // same visits.
    return QStringLiteral("(SELECT COUNT(*) ") + besucheSQL(p) + neuSQL(p) + QLatin1Char(')');
}
QString dscountSQL(const QString& p)
{
    // EXISTS counts a visit once however many signature rows it has; a join would count it once
    // per signature. So DSCOUNT can never exceed ANZNT, and equality means that every new visit is
    // signed: with 12 new visits and 11 of them signed, 11 is not 12 and the prescription stays
    // off the list.
    return QStringLiteral("(SELECT COUNT(*) ") + besucheSQL(p) + neuSQL(p) +
           QStringLiteral(
               " AND EXISTS(SELECT 1 FROM tab_besuchsverlauf_dsig d WHERE d.Verlauf_ID=v.Verlauf_ID "
               "AND d.Standort_ID=v.StandortID))");
}

QString nichtBereitgestelltSQL(const QString& p)
{
    // Either provided stage blocks the prescription, whether it stands for a partial or a final
    // billing. This only keeps the list short of such rows; the insert checks again, because
    // another workstation can provide the prescription after the list was loaded.
    return QStringLiteral("NOT EXISTS(SELECT 1 FROM tab_rezepte_ar b WHERE b.Rezept_ID=%1.Rezept_ID AND "
                          "b.Standort_ID=%1.Standort_ID AND b.Stufe IN (\"bereitTA\",\"bereitEA\"))")
        .arg(p);
}

// The first billing six months after the approval's start, every further one six months after
// the previous billed period.
QString sechsMonateSQL(const QString& p)
{
    // Six months are taken as 183 days. A billed period that ended 182 days ago is still held
    // back, one that ended 183 days ago passes, since the comparison includes today. A NULL
    // GueltigAb of a never billed prescription gives NULL, which counts as not yet allowed.
    return QStringLiteral("IF(%1.LARD=\"1899-12-31\", DATE_ADD(%1.GueltigAb, INTERVAL 183 DAY)<=CURDATE(), "
                          "DATE_ADD(%1.LARD, INTERVAL 183 DAY)<=CURDATE())")
        .arg(p);
}

QString verordnungen(int n)
{
    return n == 1 ? QStringLiteral("1 Verordnung") : QStringLiteral("%1 Verordnungen").arg(n);
}

// The text for an IN (...) condition. Empty means no restriction, so callers must test for it and
// leave the condition out. A user without any location gets "0" instead, because empty would lift
// the restriction and IN () is not valid SQL.
QString allowedStandorte()
{
    const TOstraBenutzerClass* user = LoggedInUser();
    if (!user || user->IstAdmin())
        return QString();
    const QString ids = user->AllowedStandortIDsText();
    return ids.isEmpty() ? QStringLiteral("0") : ids;
}

} // namespace

TAutoBereitstellungAR::TAutoBereitstellungAR(QWidget* AOwner)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(AOwner),
      ADOQuery_Bereitstellung(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("FRAME_AutoBereistellungAR"));
    SetFrameTitle(QStringLiteral("Automatische Bereitstellung von Verordnungen zur Abrechnung - mit "
                                 "ausschließlich DIGITALEN Unterschriften"));
    TADOQuery& q = *ADOQuery_Bereitstellung;
    q.Name = QStringLiteral("ADOQuery_Bereitstellung");
    // SEL is a constant of the SELECT with no table column behind it. In batch mode the Post in
    // ToggleSelected keeps the tick in the local rows instead of sending an update to the
    // database.
    q.LockType = ltBatchOptimistic;
    q.AfterOpen = [this](TDataSet&) { RefreshAbfragemenge(ADOQuery_Bereitstellung.get(), 0); };
    DataSource_Bereitstellung.SetDataSet(&q);

    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();

    auto* controls = new QFrame(OstraDevPCPanel_Default);
    controls->setObjectName(QStringLiteral("Panel_Auswahl"));
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(2, 0, 2, 0);
    ComboBox_Standorte = new QComboBox(controls);
    ComboBox_Standorte->setObjectName(QStringLiteral("ComboBox_Standorte"));
    ComboBox_Standorte->setMinimumWidth(180);
    auto* ntnLabel = new QLabel(QStringLiteral("Neue TN:"), controls);
    Edit_NTN = new QLineEdit(QStringLiteral("1"), controls);
    Edit_NTN->setObjectName(QStringLiteral("Edit_NTN"));
    Edit_NTN->setMaximumWidth(60);
    // Routes the key presses of the field through eventFilter, which accepts digits only and
    // reloads the list on Enter. Typing alone does not reload.
    Edit_NTN->installEventFilter(this);
    CheckBox_6_Monatsregel =
        new QCheckBox(QStringLiteral("6 monatige Abrechnungsregelung berücksichtigen"), controls);
    CheckBox_6_Monatsregel->setObjectName(QStringLiteral("CheckBox_6_Monatsregel"));
    CheckBox_6_Monatsregel->setChecked(true);
    row->addWidget(ComboBox_Standorte);
    row->addWidget(ntnLabel);
    row->addWidget(Edit_NTN);
    row->addWidget(CheckBox_6_Monatsregel);
    row->addStretch(1);
    ListLayout()->addWidget(controls);
    Label_Hinweis = new QLabel(OstraDevPCPanel_Default);
    Label_Hinweis->setObjectName(QStringLiteral("Label_Hinweis"));
    Label_Hinweis->setContentsMargins(4, 2, 4, 2);
    MakeHintLabel(Label_Hinweis);
    ListLayout()->addWidget(Label_Hinweis);

    // The insurer filter and the note on the billing rule beside the list.
    auto* filterLayout = qobject_cast<QBoxLayout*>(Panel_Filter->layout());
    if (!filterLayout) {
        filterLayout = new QVBoxLayout(Panel_Filter);
        filterLayout->setContentsMargins(2, 2, 2, 2);
    }
    // An in-memory table with one row per insurer, filled by RefreshKostentraegerFilter. It is
    // created once and not cleared by a reload, which is how the user's insurer ticks survive one.
    ClientDataSet_KostentragerFilter.Name = QStringLiteral("ClientDataSet_KostentragerFilter");
    ClientDataSet_KostentragerFilter.FieldDefs().Add(QStringLiteral("SEL"), ftSmallint);
    ClientDataSet_KostentragerFilter.FieldDefs().Add(QStringLiteral("Kostentraeger"), ftString, 50);
    ClientDataSet_KostentragerFilter.FieldDefs().Add(QStringLiteral("KK_IK"), ftString, 9);
    ClientDataSet_KostentragerFilter.CreateDataSet();
    // Sorted by name, so a newly posted row moves to its place in the order and the current row
    // can change with it; RefreshKostentraegerFilter therefore finds the user's row again by
    // KK_IK.
    ClientDataSet_KostentragerFilter.SetIndexFieldNames(QStringLiteral("Kostentraeger"));
    DataSource_KostentragerFilter.SetDataSet(&ClientDataSet_KostentragerFilter);
    OstraDevDbGrid_Kostentraeger = new TOstraDevDbGrid(Panel_Filter);
    OstraDevDbGrid_Kostentraeger->setObjectName(QStringLiteral("OstraDevDbGrid_Kostentraeger"));
    OstraDevDbGrid_Kostentraeger->SetReadOnly(true);
    OstraDevDbGrid_Kostentraeger->SetDataSource(&DataSource_KostentragerFilter);
    TOstraDevColumn* tick =
        OstraDevDbGrid_Kostentraeger->Columns().Add(QStringLiteral("SEL"), QStringLiteral("X"), 24);
    tick->SetDrawStyle(cdsCheckBox);
    tick->SetValueChecked(QStringLiteral("1"));
    tick->SetValueUnchecked(QStringLiteral("0"));
    OstraDevDbGrid_Kostentraeger->Columns()
        .Add(QStringLiteral("Kostentraeger"), QStringLiteral("Kostenträger"), 200)
        ->SetAutoWidth(true);
    // The grid is read-only, so the box cannot be edited in place. A click in the SEL column
    // changes the tick in code, together with the filter of the main list; clicks in the other
    // columns only select the row.
    OstraDevDbGrid_Kostentraeger->OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (TOstraDevColumn* c = g->SelectedColumn(); c && c->FieldName() == QLatin1String("SEL"))
            KostentraegerFilterClick();
    };
    filterLayout->addWidget(OstraDevDbGrid_Kostentraeger, 1);
    Memo_Hinweis = new QPlainTextEdit(QString::fromUtf8(HinweisText), Panel_Filter);
    Memo_Hinweis->setObjectName(QStringLiteral("Memo_Hinweis"));
    Memo_Hinweis->setReadOnly(true);
    filterLayout->addWidget(Memo_Hinweis);
    // The insurer filter is driven by the ticks alone, so the inherited switch for it is hidden
    // and the panel is always shown.
    CheckBox_Filter_Enabled->hide();
    Panel_Filter->show();

    ToolButton_Bereitstellung = new QToolButton(ToolBar_Buttons);
    ToolButton_Bereitstellung->setObjectName(QStringLiteral("ToolButton_Bereitstellung"));
    ToolButton_Bereitstellung->setText(QStringLiteral("Bereitstellen"));
    ToolButton_Bereitstellung->setToolTip(QStringLiteral("Automatische Bereitstellung durchführen"));
    ToolBar_Buttons->addWidget(ToolButton_Bereitstellung);
    connect(ToolButton_Bereitstellung, &QToolButton::clicked, this, [this] { ProvideSelected(); });

    TOstraDevDbGrid& grid = *OstraDevDbGrid_Masterdata;
    // The order matters: the code below addresses the columns by position, 0 for the tick, 1, 6
    // and 7 for the texts that may be shortened. Inserting or moving a column means adjusting
    // those numbers.
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"SEL", "X", 24},
                   {"Kunde", "Kunde", 220},
                   {"LTND", "AR Bis", 80},
                   {"ANZNT", "TN", 40},
                   {"GueltigBis", "Gültig Bis", 80},
                   {"VRE", "VRE", 40},
                   {"Kostentraeger", "Kostenträger", 200},
                   {"Standort", "Standort", 120}};
    for (const auto& c : columns)
        grid.Columns()
            .Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width)
            ->SetReadOnly(true);
    TOstraDevColumn* sel = grid.Columns()[0];
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    // The list fits its frame: the customer, the payer and the location give way, ending in "…"
    // and showing whole on a hover, the customer taking what is left; the tick, the dates and
    // the counts show whole.
    for (int text : {1, 6, 7})
        grid.Columns()[text]->SetTextEllipsis(true);
    grid.Columns()[1]->SetAutoWidth(true);
    grid.SetFitColumnsToWidth(true);
    grid.SetReadOnly(true);
    grid.OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (TOstraDevColumn* c = g->SelectedColumn(); c && c->FieldName() == QLatin1String("SEL"))
            ToggleSelected();
    };
    grid.OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn*) { Load_KundeVO(); };

    // The locations are filled and the grid is bound before the two connections below, so building
    // the frame starts no query of the list. The first load comes from the AfterShow hook.
    LoadStandorte();
    grid.SetDataSource(&DataSource_Bereitstellung);
    connect(ComboBox_Standorte, &QComboBox::currentIndexChanged, this, [this] { LoadDSigVOAbrechnung(); });
    connect(CheckBox_6_Monatsregel, &QCheckBox::clicked, this, [this] { LoadDSigVOAbrechnung(); });
}

TAutoBereitstellungAR::~TAutoBereitstellungAR()
{
    // The data sets and data sources are members of this class and are destroyed before the base
    // class deletes its child widgets. Without this the grids would still point at destroyed data
    // sources in between.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    OstraDevDbGrid_Kostentraeger->SetDataSource(nullptr);
}

int TAutoBereitstellungAR::standortID() const
{
    // 0 stands for all locations. An empty box has no current data and converts to 0 as well.
    return ComboBox_Standorte->currentData().toInt();
}

void TAutoBereitstellungAR::LoadStandorte()
{
    // Clearing and adding items changes the current index, and each change would otherwise load
    // the list once the constructor has connected the signal.
    const QSignalBlocker blocker(ComboBox_Standorte);
    ComboBox_Standorte->clear();
    ComboBox_Standorte->addItem(QStringLiteral("--- Alle Standorte ---"), 0);
    TConnection* conn = DMConnection();
    if (conn) {
        const QString allowed = allowedStandorte();
        TADOQuery q(conn);
        q.LockType = ltReadOnly;
        q.SQL = QStringList{QStringLiteral("SELECT Standort_ID, Bezeichnung FROM tab_standorte")};
        // The box offers only locations the user may see. That does not restrict the entry for all
        // locations, so the list and the note add the same restriction to their own statements.
        if (!allowed.isEmpty())
            q.SQL.Add(QStringLiteral("WHERE Standort_ID IN (") + allowed + QLatin1Char(')'));
        q.SQL.Add(QStringLiteral("ORDER BY Bezeichnung"));
        q.Open();
        for (; !q.Eof(); q.Next())
            ComboBox_Standorte->addItem(q.FieldByName(QStringLiteral("Bezeichnung")).AsString(),
                                        q.FieldByName(QStringLiteral("Standort_ID")).AsInteger());
    }
    ComboBox_Standorte->setCurrentIndex(0);
}

QString TAutoBereitstellungAR::ListSQL() const
{
    // The statement built by the latest load, stored before it is opened, so it can be read even
    // when opening it failed.
    return FSQL.join(QStringLiteral("\r\n"));
}

void TAutoBereitstellungAR::LoadDSigVOAbrechnung()
{
    // A load requested while another one is running is dropped, not queued. The scope guard below
    // clears the flag on every way out, including the early return after a database error;
    // otherwise no later load would run.
    if (m_loading)
        return;
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });
    const QString allowed = allowedStandorte();
    const int standort = standortID();
    QStringList sql;
    // Built in three levels. The innermost groups the signed, attended visits before today by
    // prescription and yields LTND, LARD and KK_IK; the middle one (p) adds names and counts; the
    // outer one computes VRE, because a SELECT cannot use its own alias ATN. VRE is Anzahl minus
    // all attended visits, signed or not and those of today included: 50 minus 48 leaves 2, and it
    // can fall below 0.
    sql << QStringLiteral("SELECT o.*, CAST(IFNULL(o.Anzahl,0)-IFNULL(o.ATN,0) AS SIGNED) VRE FROM (")
        << QStringLiteral(" SELECT 1 SEL, p.*, k.Name_1, k.Name_2, ") +
               NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) + QStringLiteral(" Kunde,")
        << QStringLiteral("  ") + dscountSQL(QStringLiteral("p")) + QStringLiteral(" DSCOUNT,")
        << QStringLiteral("  (SELECT COUNT(*) ") + besucheSQL(QStringLiteral("p")) + QStringLiteral(") ATN,")
        << QStringLiteral("  ") + anzntSQL(QStringLiteral("p")) + QStringLiteral(" ANZNT,")
        << QStringLiteral("  (SELECT COUNT(*) FROM tab_rezepte_ar a WHERE a.Rezept_ID=p.Rezept_ID AND "
                          "a.Standort_ID=p.Standort_ID AND ") +
               BilledSQL + QStringLiteral(") ANZAR,")
        << QStringLiteral("  kk.KK_Name Kostentraeger, s.Bezeichnung Standort") << QStringLiteral(" FROM (")
        << QStringLiteral(
               "  SELECT r.Rezept_ID, r.StandortID Standort_ID, r.Kunden_ID, r.GueltigAb, r.GueltigBis, "
               "r.Ausstellungsdatum, r.Anzahl, r.IK_lfd,")
        << QStringLiteral("   DATE(MAX(bv.Datum)) LTND, ") + lardSQL(QStringLiteral("r")) +
               QStringLiteral(" LARD,")
        << QStringLiteral("   ") + kkIkSQL(QStringLiteral("r")) + QStringLiteral(" KK_IK")
        << QStringLiteral("  FROM tab_besuchsverlauf bv FORCE INDEX (LeistungDatum)")
        << QStringLiteral("  INNER JOIN tab_besuchsverlauf_dsig ds ON ds.Verlauf_ID=bv.Verlauf_ID AND "
                          "ds.Standort_ID=bv.StandortID")
        << QStringLiteral(
               "  INNER JOIN tab_rezepte r ON r.Rezept_ID=bv.RKV_ID AND r.StandortID=bv.StandortID")
        << QStringLiteral("  WHERE (bv.Leistung&126) AND r.istFertig=0 AND ") +
               datenVollstaendigSQL(QStringLiteral("r")) + QStringLiteral(" AND bv.Datum<CURDATE()");
    // Narrowing in the WHERE spares grouping the visits of other locations. The user's own
    // restriction stands separately in the HAVING and also applies when all locations are chosen.
    if (standort > 0)
        sql << QStringLiteral("  AND bv.StandortID=") + QString::number(standort);
    // These conditions stand in HAVING because LTND, LARD and KK_IK are results of the grouping or
    // of subqueries and are not known in WHERE. LTND>LARD asks for a signed visit after the last
    // billed period.
    sql << QStringLiteral("  GROUP BY bv.RKV_ID, bv.StandortID")
        << QStringLiteral("  HAVING ") +
               (allowed.isEmpty() ? QString()
                                  : QStringLiteral("Standort_ID IN (") + allowed + QStringLiteral(") AND ")) +
               QStringLiteral("LTND>LARD AND ") + ImZeitraumSQL + QStringLiteral(" AND IK_lfd>0 AND ") +
               KasseGesetzlichSQL + QStringLiteral(" AND KK_IK IS NOT NULL")
        << QStringLiteral(" ) p")
        << QStringLiteral(
               " INNER JOIN tab_kunden k ON k.Kunden_ID=p.Kunden_ID AND k.StandortID=p.Standort_ID")
        << QStringLiteral(" LEFT JOIN tab_krankenkassen_daten kk ON kk.KassenNr=p.KK_IK")
        << QStringLiteral(" LEFT JOIN tab_standorte s ON s.Standort_ID=p.Standort_ID");
    sql << QStringLiteral(" WHERE ") + nichtBereitgestelltSQL(QStringLiteral("p"));
    if (CheckBox_6_Monatsregel->isChecked())
        sql << QStringLiteral(" AND ") + sechsMonateSQL(QStringLiteral("p"));
    // Every new attendance is signed.
    QString having = QStringLiteral(" HAVING DSCOUNT=ANZNT");
    bool ok = false;
    const int minimum = Edit_NTN->text().toInt(&ok);
    // Only a readable number adds the condition: "5" gives ANZNT>=5, while an emptied field leaves
    // the minimum out altogether.
    if (ok)
        having += QStringLiteral(" AND ANZNT>=") + QString::number(minimum);
    sql << having << QStringLiteral(" ORDER BY p.LTND DESC")
        << QStringLiteral(") o ORDER BY o.Kunde, o.Rezept_ID, o.Standort_ID");
    FSQL = sql;

    TADOQuery& q = *ADOQuery_Bereitstellung;
    q.Close();
    q.SQL = sql;
    try {
        q.Open();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    // The insurers unticked earlier stay hidden after a reload. AfterOpen has already run at this
    // point, so RefreshAbfragemenge is called once more for the filtered rows.
    if (!AntiFilter.isEmpty()) {
        q.SetFilter(AntiFilter);
        q.SetFiltered(true);
        RefreshAbfragemenge(&q, 0);
    }
    RefreshKostentraegerFilter();
    updateHinweis();
}

void TAutoBereitstellungAR::updateHinweis()
{
    TADOQuery& q = *ADOQuery_Bereitstellung;
    // IsEmpty looks at the filtered rows, so the note also appears when the insurer filter alone
    // empties the list. For a list with rows the note's additional statement is not run.
    const QString hinweis = q.Active() && q.IsEmpty() ? AusgelassenHinweis() : QString();
    Label_Hinweis->setText(hinweis);
    Label_Hinweis->setVisible(!hinweis.isEmpty());
}

QString TAutoBereitstellungAR::AusgelassenHinweis()
{
    TConnection* conn = DMConnection();
    if (!conn)
        return QString();
    const QString allowed = allowedStandorte();
    const int standort = standortID();
    // Unlike the list, the note starts from every unfinished prescription of the permitted
    // locations and turns the rules into columns instead of conditions, so that the code can tell
    // which of them failed.
    QString where = QStringLiteral("WHERE r.istFertig=0");
    if (standort > 0)
        where += QStringLiteral(" AND r.StandortID=") + QString::number(standort);
    if (!allowed.isEmpty())
        where += QStringLiteral(" AND r.StandortID IN (") + allowed + QLatin1Char(')');
    const QString p = QStringLiteral("p");
    // The result is read by position below: 0 data complete, 1 IK chosen, 2 insurer in the
    // directory, 3 payer allowed, 4 last signed visit within the validity, 5 ANZNT, 6 DSCOUNT, 7
    // not yet provided, 8 six months over, 9 a SIG entry for the location, 10 location name. A new
    // column belongs at the end, or the indexes must move with it. IFNULL(...,0) makes an
    // undecidable rule count as failed.
    const QString sql =
        QStringLiteral("SELECT IFNULL(DatenOK,0), IK_lfd>0, KK_IK IS NOT NULL, IFNULL(") +
        KasseGesetzlichSQL + QStringLiteral(",0), IFNULL(") + ImZeitraumSQL +
        QStringLiteral(",0), ANZNT, DSCOUNT, NichtBereit, IFNULL(SechsMonate,0), SIG, Standort FROM ("
                       "SELECT p.*, ") +
        anzntSQL(p) + QStringLiteral(" ANZNT, ") + dscountSQL(p) + QStringLiteral(" DSCOUNT, (") +
        nichtBereitgestelltSQL(p) + QStringLiteral(") NichtBereit, (") + sechsMonateSQL(p) +
        QStringLiteral(
            ") SechsMonate, EXISTS(SELECT 1 FROM systab_global_values g WHERE g.name LIKE \"SIG%\" "
            "AND g.Standort_ID=p.Standort_ID) SIG, (SELECT s.Bezeichnung FROM tab_standorte s WHERE "
            "s.Standort_ID=p.Standort_ID) Standort FROM (SELECT r.Rezept_ID, r.StandortID Standort_ID, "
            "r.GueltigAb, r.GueltigBis, r.IK_lfd, (") +
        datenVollstaendigSQL(QStringLiteral("r")) + QStringLiteral(") DatenOK, ") +
        lardSQL(QStringLiteral("r")) + QStringLiteral(" LARD, ") + kkIkSQL(QStringLiteral("r")) +
        QStringLiteral(
            " KK_IK, (SELECT DATE(MAX(bv.Datum)) FROM tab_besuchsverlauf bv INNER JOIN "
            "tab_besuchsverlauf_dsig ds ON ds.Verlauf_ID=bv.Verlauf_ID AND ds.Standort_ID=bv.StandortID "
            "WHERE bv.RKV_ID=r.Rezept_ID AND bv.StandortID=r.StandortID AND (bv.Leistung&126) AND "
            "bv.Datum<CURDATE()) LTND FROM tab_rezepte r ") +
        where + QStringLiteral(") p) d WHERE ANZNT>0");
    TSqlRows rows;
    try {
        rows = conn->Select(sql);
    } catch (const Exception&) {
        // The note only explains the list, so a database error leaves it out instead of disturbing
        // the user with a second message.
        return QString();
    }

    bool minimumSet = false;
    const int minimum = Edit_NTN->text().toInt(&minimumSet);
    const bool sechsMonate = CheckBox_6_Monatsregel->isChecked();
    int unvollstaendig = 0, ohneIK = 0, ohneKasse = 0, nichtGesetzlich = 0, unsigniert = 0, ausserhalb = 0,
        bereitgestellt = 0, zuFrueh = 0, zuWenige = 0, ausgelassen = 0;
    QMap<QString, int> ohneSignatur; // by location: the signatures are not switched on there
    // Each prescription counts once, under the first rule that keeps it out, in the order of the
    // note's lines; so the lines add up to the number the note names.
    for (const QVariantList& r : rows.Rows) {
        const int neu = r.value(5).toInt();
        const bool ohneUnterschrift = r.value(6).toInt() < neu;
        // Signatures are tested before the validity period for a reason: without any signed visit
        // LTND is NULL and column 4 is 0, so the prescription would be reported as outside its
        // validity. Example: 4 new visits, all signed, billed too recently and a minimum of 5
        // count under zuFrueh only, not under zuWenige as well.
        if (!r.value(1).toBool())
            ++ohneIK;
        else if (ohneUnterschrift && !r.value(9).toBool())
            ++ohneSignatur[r.value(10).toString()];
        else if (ohneUnterschrift)
            ++unsigniert;
        else if (!r.value(0).toBool())
            ++unvollstaendig;
        else if (!r.value(2).toBool())
            ++ohneKasse;
        else if (!r.value(3).toBool())
            ++nichtGesetzlich;
        else if (!r.value(4).toBool())
            ++ausserhalb;
        else if (sechsMonate && !r.value(8).toBool())
            ++zuFrueh;
        else if (minimumSet && neu < minimum)
            ++zuWenige;
        else if (!r.value(7).toBool())
            ++bereitgestellt;
        else
            continue;
        // Reached only when a rule failed. A prescription that meets them all left the loop
        // through continue; if it is still invisible, the insurer filter hides it and it is
        // counted below.
        ++ausgelassen;
    }

    // Rows of the list that the insurer filter hides.
    int ausgeblendet = 0;
    TADOQuery& q = *ADOQuery_Bereitstellung;
    if (q.Active() && q.Filtered()) {
        // The count with the filter minus the count without it: 9 rows in all and 6 visible make 3
        // hidden. Switching the filter moves the current row, so the query is put back on its
        // first row; both callers come here with an empty visible list, so no selection is lost.
        const int sichtbar = q.RecordCount();
        q.SetFiltered(false);
        ausgeblendet = q.RecordCount() - sichtbar;
        q.SetFiltered(true);
        q.First();
    }
    if (ausgelassen == 0 && ausgeblendet == 0)
        return QString();

    QStringList zeilen;
    // Adds a line only for a count above zero. The count becomes "1 Verordnung" or "n
    // Verordnungen" in place of %1, so every text needs that placeholder.
    const auto zeile = [&zeilen](int n, const QString& Text) {
        if (n > 0)
            zeilen << QStringLiteral("- ") + Text.arg(verordnungen(n));
    };
    zeile(ohneIK, QStringLiteral("%1 ohne IK-Nummer: auf der Verordnung die IK wählen; die IKs des "
                                 "Leistungserbringers stehen in der Tabelle tab_iknummern (siehe "
                                 "docs/first-setup.md)."));
    // One line per location, in alphabetical order as the map keeps its keys, since the signatures
    // are switched on for each location separately.
    for (auto it = ohneSignatur.cbegin(); it != ohneSignatur.cend(); ++it)
        zeile(
            it.value(),
            QStringLiteral("%1 mit Besuchen ohne digitale Unterschrift: die digitalen Unterschriften sind am "
                           "Standort „") +
                it.key() +
                QStringLiteral("“ nicht eingeschaltet (ein Eintrag „SIG_IK<IK-Nummer>“ in der Tabelle "
                               "systab_global_values, siehe docs/first-setup.md)."));
    zeile(unsigniert,
          QStringLiteral("%1 mit Besuchen ohne digitale Unterschrift: aufgeführt werden nur "
                         "Verordnungen, deren neue Teilnahmen alle digital unterschrieben sind."));
    zeile(unvollstaendig,
          QStringLiteral("%1 mit unvollständigen Angaben (Arzt, BSNR, Versichertenkarte, Katalog "
                         "oder Positionsnummer der Verordnung)."));
    zeile(ohneKasse,
          QStringLiteral("%1, deren Kasse der Versichertenkarte nicht im Kassenverzeichnis steht."));
    zeile(nichtGesetzlich,
          QStringLiteral("%1 der Rentenversicherung, einer Berufsgenossenschaft oder privat: "
                         "sie werden nicht automatisch bereitgestellt."));
    zeile(ausserhalb,
          QStringLiteral("%1, deren letzter unterschriebener Besuch außerhalb ihrer Gültigkeit liegt."));
    zeile(zuFrueh,
          QStringLiteral("%1, deren Abrechnung die 6-monatige Abrechnungsregelung noch nicht zulässt."));
    zeile(zuWenige, QStringLiteral("%1 mit weniger neuen Teilnahmen als unter „Neue TN:“ angegeben."));
    zeile(bereitgestellt, QStringLiteral("%1 schon bereitgestellt."));
    zeile(ausgeblendet, QStringLiteral("%1 durch den Kostenträgerfilter ausgeblendet."));
    const int gesamt = ausgelassen + ausgeblendet;
    return (gesamt == 1
                ? QStringLiteral("Eine Verordnung mit neuen Teilnahmen ist nicht aufgeführt:")
                : QStringLiteral("%1 Verordnungen mit neuen Teilnahmen sind nicht aufgeführt:").arg(gesamt)) +
           QLatin1Char('\n') + zeilen.join(QLatin1Char('\n'));
}

void TAutoBereitstellungAR::RefreshKostentraegerFilter()
{
    TClientDataSet& f = ClientDataSet_KostentragerFilter;
    TADOQuery& q = *ADOQuery_Bereitstellung;
    // The insurer the user stands on, remembered because Append and Locate below move the current
    // row.
    const QString current = f.IsEmpty() ? QString() : f.FieldByName(QStringLiteral("KK_IK")).AsString();
    if (q.Active()) {
        // The whole list, the insurers filtered out included.
        const bool filtered = q.Filtered();
        q.SetFiltered(false);
        for (q.First(); !q.Eof(); q.Next()) {
            const QString ik = q.FieldByName(QStringLiteral("KK_IK")).AsString();
            // A known insurer keeps its row and its tick, which must go on matching AntiFilter.
            // Only new ones are added, ticked, in line with a filter that does not mention them.
            if (f.Locate(QStringLiteral("KK_IK"), ik))
                continue;
            f.Append();
            f.FieldByName(QStringLiteral("SEL")).SetAsInteger(1);
            f.FieldByName(QStringLiteral("Kostentraeger"))
                .SetAsString(q.FieldByName(QStringLiteral("Kostentraeger")).AsString());
            f.FieldByName(QStringLiteral("KK_IK")).SetAsString(ik);
            f.Post();
        }
        // Back to the state found on entry, so that rows of unticked insurers disappear from the
        // list again.
        q.SetFiltered(filtered);
        q.First();
    }
    if (current.isEmpty() || !f.Locate(QStringLiteral("KK_IK"), current))
        f.First();
}

void TAutoBereitstellungAR::KostentraegerFilterClick()
{
    TClientDataSet& f = ClientDataSet_KostentragerFilter;
    if (f.IsEmpty())
        return;
    // A first condition that real insurer numbers pass, so that each further piece can begin with
    // AND. It stays when the last piece is removed, and the filter then hides no insurer.
    if (AntiFilter.isEmpty())
        AntiFilter = QStringLiteral("KK_IK <> '%'");
    TField& sel = f.FieldByName(QStringLiteral("SEL"));
    // The new state, the opposite of the present one.
    const bool tick = sel.AsInteger() != 1;
    // The closing quote belongs to the piece: without it, removing the piece for 123 would also
    // match the beginning of the one for 1234. Unticking 123 gives "KK_IK <> '%' AND KK_IK <>
    // '123'", and ticking it again cuts exactly that piece out.
    const QString piece = QStringLiteral(" AND KK_IK <> '") +
                          f.FieldByName(QStringLiteral("KK_IK")).AsString() + QLatin1Char('\'');
    // Each insurer stands in the filter at most once, so the single removal below is enough to
    // show it again.
    if (!tick && !AntiFilter.contains(piece))
        AntiFilter += piece;
    if (tick) {
        const qsizetype at = AntiFilter.indexOf(piece);
        if (at >= 0)
            AntiFilter.remove(at, piece.size());
    }
    f.Edit();
    sel.SetAsInteger(tick ? 1 : 0);
    f.Post();
    TADOQuery& q = *ADOQuery_Bereitstellung;
    if (q.Active()) {
        q.SetFilter(AntiFilter);
        q.SetFiltered(true);
        RefreshAbfragemenge(&q, 0);
    }
    // The change may have emptied the list or filled it again, so the note has to follow.
    updateHinweis();
}

void TAutoBereitstellungAR::ToggleSelected()
{
    TADOQuery& q = *ADOQuery_Bereitstellung;
    if (!q.Active() || q.IsEmpty())
        return;
    TField& sel = q.FieldByName(QStringLiteral("SEL"));
    q.Edit();
    // Switches between 1 and 0; any value other than 1 becomes 1. The tick lasts until the next
    // load, which delivers every row ticked.
    sel.SetAsInteger(sel.AsInteger() == 1 ? 0 : 1);
    q.Post();
}

void TAutoBereitstellungAR::ExtSelectAllExecute()
{
    TADOQuery& q = *ADOQuery_Bereitstellung;
    if (!q.Active() || q.IsEmpty())
        return;
    InvertCheckField(&q, &q.FieldByName(QStringLiteral("SEL")));
}

void TAutoBereitstellungAR::Action_MasterData_FirstExecute()
{
    // Like the other navigation actions, does nothing while the query is closed, as it is before
    // the first load or after a failed one.
    if (ADOQuery_Bereitstellung->Active())
        ADOQuery_Bereitstellung->First();
}

void TAutoBereitstellungAR::Action_MasterData_PriorExecute()
{
    if (ADOQuery_Bereitstellung->Active())
        ADOQuery_Bereitstellung->Prior();
}

void TAutoBereitstellungAR::Action_MasterData_NextExecute()
{
    if (ADOQuery_Bereitstellung->Active())
        ADOQuery_Bereitstellung->Next();
}

void TAutoBereitstellungAR::Action_MasterData_LastExecute()
{
    if (ADOQuery_Bereitstellung->Active())
        ADOQuery_Bereitstellung->Last();
}

void TAutoBereitstellungAR::Load_KundeVO()
{
    TADOQuery& q = *ADOQuery_Bereitstellung;
    if (!q.Active() || q.IsEmpty() || !FORM_HF)
        return;
    // The location goes along because customers and prescriptions are identified by their ID
    // together with the location, as the joins of the list show.
    FORM_HF->LoadFrame_Kunde(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                             q.FieldByName(QStringLiteral("Standort_ID")).AsInteger(),
                             q.FieldByName(QStringLiteral("Rezept_ID")).AsString());
}

void TAutoBereitstellungAR::ProvideSelected()
{
    TADOQuery& q = *ADOQuery_Bereitstellung;
    if (!q.Active() || q.IsEmpty()) {
        // The note is worked out anew for the message; a closed query has no list to explain and
        // gets the plain sentence.
        const QString hinweis = q.Active() ? AusgelassenHinweis() : QString();
        MessageDlg(QStringLiteral("Keine Verordnungen zur Bereitstellung vorhanden.") +
                       (hinweis.isEmpty() ? QString() : QStringLiteral("\n\n") + hinweis),
                   mtInformation, mbOK);
        return;
    }
    bool ticked = false;
    // Sees only the rows the insurer filter lets through, as the walk below does. Ticked rows of
    // hidden insurers therefore neither count as a selection nor get provided.
    for (q.First(); !q.Eof() && !ticked; q.Next())
        ticked = q.FieldByName(QStringLiteral("SEL")).AsInteger() == 1;
    if (!ticked) {
        MessageDlg(QStringLiteral("Keine Verordnung ausgewählt."), mtInformation, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Ausgewählte Verordnungen zur Abrechnung bereitstellen?"), mtConfirmation,
                   mbYes | mbAbort) != mrYes)
        return;
    TConnection& conn = *DMConnection();
    // The server's clock, as with CURDATE() in the list, so that a wrong clock at the workstation
    // cannot turn a partial billing into a final one. It is read once and applies to the whole
    // walk.
    const TDateTime now = VariantToDateTime(conn.SelectValue(QStringLiteral("SELECT NOW()")));
    int provided = 0;
    QStringList skipped;
    QString error;
    for (q.First(); !q.Eof(); q.Next()) {
        // Lets the window repaint during a long walk, since each prescription may wait some
        // seconds for a lock.
        ProcessPendingMessages();
        if (q.FieldByName(QStringLiteral("SEL")).AsInteger() != 1)
            continue;
        const TDateTime ltnd = FieldAsDateTimeOrNaN(&q.FieldByName(QStringLiteral("LTND")));
        const TDateTime bis = FieldAsDateTimeOrNaN(&q.FieldByName(QStringLiteral("GueltigBis")));
        // A final billing when no units are left (VRE 0 or less), when the last signed visit falls
        // on or after the end of the validity, or when that end has passed. With VRE 2, a visit in
        // March and a validity until a coming December none of these holds and the billing is
        // partial. CmpDateGreaterThan is false without a GueltigBis, which makes the billing
        // final.
        const bool ea = q.FieldByName(QStringLiteral("VRE")).AsInteger() < 1 ||
                        !CmpDateGreaterThan(bis, ltnd) || (!IsNullDate(bis) && bis < now);
        const QString kunde = q.FieldByName(QStringLiteral("Kunde")).AsString();
        try {
            // Each prescription on its own, as before: a refusal ends the walk, and what was
            // provided before it stays and is counted below.
            const TBereitstellung result = BereitstellenInteraktiv(
                conn, q.FieldByName(QStringLiteral("Rezept_ID")).AsString(),
                q.FieldByName(QStringLiteral("Standort_ID")).AsInteger(), ltnd,
                q.FieldByName(QStringLiteral("IK_lfd")).AsInteger(), ea, 0,
                QStringLiteral("Die Verordnung von %1 wird gerade an einem anderen Arbeitsplatz bearbeitet "
                               "und wurde nicht bereitgestellt. Die Bereitstellung endet hier; bitte "
                               "versuchen Sie es in einigen Augenblicken noch einmal.")
                    .arg(kunde));
            // A prescription that another workstation provided after the list was loaded is no
            // error: the walk goes on, and the customer is named at the end.
            if (result == TBereitstellung::Bereitgestellt)
                ++provided;
            else if (result == TBereitstellung::SchonBereitgestellt)
                skipped << kunde;
        } catch (const ELockRefused& e) {
            ShowLockRefusal(e);
            break;
        } catch (const Exception& e) {
            // The text is kept until after the loop, so the message appears once and the
            // prescriptions provided before it are still reported below.
            error = e.Message();
            break;
        }
    }
    if (!error.isEmpty())
        MessageDlg(error, mtError, mbOK);
    // Reloaded before the result is shown, so the provided prescriptions have already left the
    // list behind the message. The reload also happens after a refusal or an error, because part
    // of the walk may have been saved.
    LoadDSigVOAbrechnung();
    QString message;
    if (provided > 0)
        message = QString::number(provided) + QLatin1Char(' ') +
                  (provided == 1 ? QStringLiteral("Verordung wurde") : QStringLiteral("Verordungen wurden")) +
                  QStringLiteral(" bereitgestellt");
    // Both parts can appear together, for example 3 provided and 1 passed over. When neither
    // applies, no message is shown.
    if (!skipped.isEmpty()) {
        if (!message.isEmpty())
            message += QStringLiteral("\n\r");
        message += QStringLiteral("Inzwischen an anderer Stelle bereitgestellt und übergangen: ") +
                   skipped.join(QStringLiteral("; "));
    }
    if (!message.isEmpty())
        ShowMessage(message);
}

bool TAutoBereitstellungAR::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_NTN && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter reloads the list with the new minimum. Returning true ends the handling of the key
        // here, so it does not reach the field or its parents.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            LoadDSigVOAbrechnung();
            return true;
        }
        const QString text = key->text();
        const bool digit =
            text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
        // Digits and the keys for correcting and moving on pass to the base class; every other key
        // press is swallowed below. The number is still checked when it is read, since the field
        // can be empty.
        if (key->key() == Qt::Key_Backspace || digit || key->key() == Qt::Key_Left ||
            key->key() == Qt::Key_Right || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
        return true;
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}

void RegisterAutoBereitstellungAR()
{
    // The class must be registered under the same name as its hooks, as the name is what connects
    // the two.
    RegisterClass<TAutoBereitstellungAR>(QStringLiteral("TAutoBereitstellungAR"));
    TFrameClassHooks hooks;
    // Loads the list when the frame is shown, since the constructor does not. The cast yields null
    // for a frame of another class, and nothing happens then.
    hooks.AfterShow = [](QWidget* Frame, bool) {
        if (auto* frame = dynamic_cast<TAutoBereitstellungAR*>(Frame))
            frame->LoadDSigVOAbrechnung();
    };
    RegisterFrameClassHooks(QStringLiteral("TAutoBereitstellungAR"), hooks);
}
