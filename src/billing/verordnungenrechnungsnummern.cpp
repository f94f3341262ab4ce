/*
 * Shows the past billing runs of a period with the cases of the selected run, and lets the user
 * edit invoice numbers, cancel or reset billings, export a run again and print. Free functions
 * build the SQL texts, and the frame opens its datasets with them. Moving to a run locks its IK
 * and loads its cases; edits stay in memory until the save writes them in one transaction.
 * Refreshing, changing the run and closing first pass through the save question, because each of
 * them drops the loaded cases. Two flags, m_refreshing and m_inScroll, keep these reloads from
 * starting one another.
 */
#include "billing/verordnungenrechnungsnummern.h"

#include "billing/abrechnung_gkv.h"
#include "billing/arstufen.h"
#include "billing/belegnummerndruck.h"
#include "billing/billingrun.h"
#include "billing/form_dlg_ar_kuerzungen.h"
#include "billing/qrcodeprint.h"
#include "billing/verordnungsabrechnungen.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/belegnummer.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/exportfolder.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "core/data/serviceusers.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"
#include "platform/transaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Taking and releasing the lock both need this name together with the IK and lockStandort; a lock
// taken under other values would not be found again.
const QString lockTable = QStringLiteral("VerordnungenRechnungsnummern");
// One lock per IK for all locations.
constexpr int lockStandort = 60000;
const QString keineDaten = QStringLiteral("Keine Datensätze vorhanden.");
// The report data set of the cost bearers the run's invoices go to.
const QString kostentraegerSet = QStringLiteral("RechnungsnummernKostentraeger");
const QString erstSpeichern = QStringLiteral("Die vorhergehenden Änderungen müssen erst gespeichert werden.");

// NULL and the empty text both count as no invoice number. The text starts with AND, so it fits
// only behind an existing condition.
QString ohneRN(const QString& Alias)
{
    return QStringLiteral(" AND (") + Alias + QStringLiteral(".RN IS NULL OR ") + Alias +
           QStringLiteral(".RN=\"\")");
}

// The supplier's service staff: an administrator with one of the fixed service user names.
bool serviceAdmin()
{
    // False when nobody is logged in. applyRights decides that case the other way round and grants
    // the options.
    const TOstraBenutzerClass* user = LoggedInUser();
    return user && user->b_istAdmin && IsServiceUserName(user->str_Benutzername);
}

// Two decimals, a comma and no thousands separator: 1234.5 gives "1234,50".
QString euro(double Value)
{
    return QString::number(Value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// Builds the list of runs in two steps: the inner query counts the billing rows per IK number and
// run time, the outer one adds these counts up per run. The cast turns the decimal result of SUM
// back into a whole number for the count column.
QString BuildRechnungsnummernListeSQL(const TRechnungsnummernListeFilter& F)
{
    // Location, description and prescription kind are not part of the grouping, so MySQL takes
    // them from one row of the group, which needs an SQL mode without ONLY_FULL_GROUP_BY. The test
    // on IK_Nummer drops rows whose LEFT JOIN found no IK.
    QString inner = QStringLiteral(
        "SELECT i.IK_Nummer IKZ, i.IK_Modus IKM, i.Beschreibung IKB, a.AR_Datum ARD, r.RezeptArtID RID, "
        "COUNT(a.AR_Datum) BNX, s.Bezeichnung Standort "
        "FROM tab_rezepte r INNER JOIN tab_rezepte_ar a ON a.Rezept_ID=r.Rezept_ID AND "
        "a.Standort_ID=r.StandortID "
        "LEFT JOIN tab_iknummern i ON i.IK_lfd=a.IK_lfd AND i.Standort_ID=a.Standort_ID "
        "INNER JOIN tab_standorte s ON s.Standort_ID=r.StandortID "
        "WHERE a.Stufe IN (\"TA\",\"EA\") AND (i.IK_Nummer IS NOT NULL) AND a.AR_Datum BETWEEN ");
    // Both days count in full, from the start of Von to the end of Bis. Rows without a receipt
    // number do not belong to a run here.
    inner += sqlfDayStart(true, F.Von) + QStringLiteral(" AND ") + sqlfDayEnd(true, F.Bis) +
             QStringLiteral(" AND (a.BN IS NOT NULL AND a.BN<>\"\")");
    // Leaves the rows that still lack an invoice number and whose IK has bit 0 of IK_Modus clear,
    // the bit the list shows as external. A run whose rows all have numbers drops out of the list.
    if (!F.AlleLaeufe)
        inner += ohneRN(QStringLiteral("a")) + QStringLiteral(" AND NOT(i.IK_Modus&1)");
    // An empty location list becomes -1, since IN () is a syntax error in MySQL; the user then
    // sees no runs.
    if (!F.IstAdmin)
        inner += QStringLiteral(" AND r.StandortID IN (") +
                 (F.AllowedStandorte.isEmpty() ? QStringLiteral("-1") : F.AllowedStandorte) +
                 QLatin1Char(')');
    inner += QStringLiteral(" GROUP BY i.IK_Nummer,a.AR_Datum");
    return QStringLiteral("SELECT IKZ,IKM,IKB,ARD,RID,Standort,cast(sum(BNX) as signed) BNC from (") + inner +
           QStringLiteral(") as query group by IKZ,ARD");
}

// Builds the cases of one run. The text is more than the source of the case grid: the cost bearer
// query and the address check embed it as a subselect and use its column names, so renaming a
// column means changing those as well.
QString BuildRechnungsnummernBelegeSQL(const QString& IK, TDateTime ARD, bool AlleBelege)
{
    // The value of the visits of the billed period, each at the catalogue price of its day; NULL
    // when no visit of the period is priced.
    const QString wert =
        QStringLiteral(
            "(SELECT ROUND(SUM(kat.WertInCent)/100,2) FROM tab_besuchsverlauf bv "
            "INNER JOIN tab_hmk_rehakatalog kat ON kat.RehaKatNr=r.RehaKatNr AND kat.RehaPosNr=r.RehaPosNr "
            "AND kat.GueltigAb=(SELECT MAX(h.GueltigAb) FROM tab_hmk_rehakatalog h "
            "WHERE h.RehaKatNr=r.RehaKatNr AND h.RehaPosNr=r.RehaPosNr AND h.GueltigAb<=DATE(bv.Datum)) "
            "WHERE bv.RKV_ID=ra.Rezept_ID AND bv.StandortID=ra.Standort_ID AND (bv.Leistung&126)<>0 AND ") +
        AbrechnungsFensterSQL(QStringLiteral("bv"), QStringLiteral("r"), QStringLiteral("ra.AR_Bis")) +
        QLatin1Char(')');
    QString inner =
        QStringLiteral(
            "SELECT 0 SEL, r.Rezept_ID QRI, r.Kunden_ID QKI, ra.RN QRN, ra.BN QBN, k.Familienname QNN, "
            "k.Vorname QVN, ") +
        NameSQL({QStringLiteral("k.Familienname"), QStringLiteral("k.Vorname")}) +
        QStringLiteral(" Kunde, r.Ausstellungsdatum QAD, "
                       "r.StandortID QSI, IFNULL(");
    // IFNULL gives cases without a billing IK the key "", so they can still be grouped and joined
    // by QKK, which NULL would prevent. QAR counts the billings of the prescription up to this
    // run: the third one gets 3, shown later as "3. TA".
    inner +=
        AbrechnungsIKSQL(QStringLiteral("kk.KassenNrAR")) +
        QStringLiteral(
            ",\"\") QKK, "
            "(SELECT COUNT(*) FROM tab_rezepte_ar c WHERE c.Rezept_ID=ra.Rezept_ID AND "
            "c.Standort_ID=ra.Standort_ID AND c.Stufe IN (\"TA\",\"EA\") AND c.AR_Datum<=ra.AR_Datum) QAR, "
            "ra.Stufe Stufe, r.RezeptArtID QRA, ");
    // The amounts are stored in cents and become euros here. The extra column isEmptyZahlungBetrag
    // keeps a missing payment apart from a payment of 0.
    inner += wert + QStringLiteral(
                        " QRW, ra.EP*0.01 Einzelpreis, ra.Zahlung_Am, ra.Zahlung_Betrag*0.01 Zahlung_Betrag, "
                        "ra.Zahlung_Betrag IS NULL isEmptyZahlungBetrag, ra.AR_Bis QARB "
                        "FROM tab_rezepte r INNER JOIN tab_rezepte_ar ra ON ra.Rezept_ID=r.Rezept_ID AND "
                        "ra.Standort_ID=r.StandortID AND ra.Stufe IN (\"TA\",\"EA\") "
                        "LEFT JOIN tab_kundendaten_kvk k USING(KVK_ID, StandortID) "
                        "LEFT JOIN tab_krankenkassen_daten kk ON kk.KassenNr=k.KK_Nummer "
                        "LEFT JOIN tab_iknummern i ON i.IK_lfd=ra.IK_lfd AND i.Standort_ID=ra.Standort_ID "
                        "WHERE (i.IK_Nummer = ");
    // The run is found by its exact run time, not by its day, so two runs of one IK on the same
    // day stay apart.
    inner += sqlfString(IK, true) +
             QStringLiteral(") AND (ra.BN IS NOT NULL AND ra.BN<>\"\") AND (ra.AR_Datum=") +
             sqlfDateTime(true, ARD) + QLatin1Char(')');
    if (!AlleBelege)
        inner += ohneRN(QStringLiteral("ra"));
    return QStringLiteral("SELECT * FROM (") + inner + QStringLiteral(") as q ORDER BY QBN,QNN,QVN");
}

// Gives one row per billed IK, built from inside out: g groups the cases by QKK, q adds the
// insurer that names the cost bearer, and the outer query joins the addresses of insurer and
// sender. The joins to names and addresses are LEFT JOINs, so a cost bearer without an address
// still gives a row and can be reported.
QString BuildRechnungsnummernKostentraegerSQL(const QString& IK, const QString& BelegeSQL)
{
    // CONCAT_WS skips NULL, and NULLIF turns blank parts into NULL, so a missing part leaves
    // neither an empty line nor a doubled separator. Without a street, the address is the name
    // followed directly by the town.
    const auto zeilen = [](const QString& a, const QString& b, const QString& c, const QString& sep) {
        return QStringLiteral("CONCAT_WS(") + sep + QStringLiteral(",NULLIF(TRIM(") + a +
               QStringLiteral("),\"\"),NULLIF(TRIM(") + b + QStringLiteral("),\"\"),NULLIF(TRIM(") + c +
               QStringLiteral("),\"\"))");
    };
    // The provider's name for invoices; a location without one is named by its long name.
    const QString absender =
        QStringLiteral("COALESCE((SELECT TRIM(i.AnzeigeRE) FROM tab_iknummern i WHERE i.IK_Nummer=") +
        sqlfString(IK, true) +
        QStringLiteral(" AND i.Standort_ID=q.QSI AND NULLIF(TRIM(i.AnzeigeRE),\"\") IS NOT NULL "
                       "ORDER BY i.IK_lfd LIMIT 1),NULLIF(TRIM(s.BezeichnungLang),\"\"),s.Bezeichnung)");
    const QString absenderOrt = QStringLiteral("CONCAT_WS(\" \",so.PLZ,so.Ort)");
    const QString ort = QStringLiteral("CONCAT_WS(\" \",o.PLZ,o.Ort)");
    // The insurer row that names the cost bearer: the one of the billed IK itself, else one of the
    // insurers billed under it, those with an address first.
    const QString eigene = QStringLiteral("IF(LEFT(g.QKK,2)=\"10\",SUBSTRING(g.QKK,3),NULL)");
    // The short number is QKK without a leading "10": "101234567" gives "1234567". For other
    // values it is NULL, and the match rests on the billing IK alone. The sort puts the insurer
    // with that number first, then those with an address, and the lowest number last, so that the
    // choice is the same on each run.
    const QString kasse =
        QStringLiteral("(SELECT x.KassenNr FROM tab_krankenkassen_daten x "
                       "LEFT JOIN tab_adressen xa ON xa.Adress_ID=x.Adress_ID AND xa.StandortID=60000 AND "
                       "xa.istArchiv=0 WHERE x.KassenNr=") +
        eigene + QStringLiteral(" OR ") + AbrechnungsIKSQL(QStringLiteral("x.KassenNrAR")) +
        QStringLiteral("=g.QKK ORDER BY x.KassenNr=") + eigene +
        QStringLiteral(" DESC, xa.Adress_ID IS NULL, x.KassenNr LIMIT 1)");
    // HatAnschrift needs an address row with a street or a town that is not blank. Different
    // invoice numbers of one cost bearer are joined: cases with 4711, 4711 and 4712 give "4711,
    // 4712" and a count of 3. Cases without a value add 0 to the sum. When the cases come from
    // several locations, the lowest location id names the sender.
    return QStringLiteral("SELECT q.QKK, IFNULL(kk.KK_Name,\"\") Kostentraeger, ") +
           zeilen(QStringLiteral("kk.KK_Name"), QStringLiteral("ad.Strasse"), ort,
                  QStringLiteral("CHAR(10 USING utf8mb4)")) +
           QStringLiteral(" Anschrift, (ad.Adress_ID IS NOT NULL AND (NULLIF(TRIM(ad.Strasse),\"\") IS NOT "
                          "NULL OR NULLIF(TRIM(") +
           ort +
           QStringLiteral(
               "),\"\") IS NOT NULL)) HatAnschrift, IFNULL(q.Rechnungsnummer,\"\") Rechnungsnummer, "
               "q.Anzahl, q.Summe, ") +
           absender + QStringLiteral(" Leistungserbringer, ") +
           zeilen(absender, QStringLiteral("sa.Strasse"), absenderOrt,
                  QStringLiteral("CHAR(10 USING utf8mb4)")) +
           QStringLiteral(" Absender, ") +
           zeilen(absender, QStringLiteral("sa.Strasse"), absenderOrt, QStringLiteral("\", \"")) +
           QStringLiteral(" Absenderzeile FROM (SELECT g.*, ") + kasse +
           QStringLiteral(
               " KKN FROM (SELECT c.QKK, MIN(c.QSI) QSI, GROUP_CONCAT(DISTINCT NULLIF(TRIM(c.QRN),\"\") "
               "ORDER BY TRIM(c.QRN) SEPARATOR \", \") Rechnungsnummer, COUNT(*) Anzahl, "
               "ROUND(SUM(IFNULL(c.QRW,0)),2) Summe FROM (") +
           BelegeSQL +
           QStringLiteral(
               ") c GROUP BY c.QKK) g) q "
               "LEFT JOIN tab_krankenkassen_daten kk ON kk.KassenNr=q.KKN "
               "LEFT JOIN tab_adressen ad ON ad.Adress_ID=kk.Adress_ID AND ad.StandortID=60000 AND "
               "ad.istArchiv=0 "
               "LEFT JOIN tab_orte o ON o.Ort_ID=ad.Ort_ID "
               "LEFT JOIN tab_standorte s ON s.Standort_ID=q.QSI "
               "LEFT JOIN tab_adressen sa ON sa.Adress_ID=s.Adress_ID AND sa.StandortID=s.Standort_ID AND "
               "sa.istArchiv=0 "
               "LEFT JOIN tab_orte so ON so.Ort_ID=sa.Ort_ID "
               "ORDER BY kk.KK_Name, q.QKK");
}

// An empty result means that each case has a cost bearer with an address; CanRunReport takes it as
// leave to print. Otherwise the text names the cases concerned, by customer name if there is one
// and by customer id if not.
QString KostentraegerOhneAnschriftText(TConnection& Connection, const QString& IK, const QString& BelegeSQL)
{
    // The case query goes in twice, once as the cases and once grouped into cost bearers, joined
    // by QKK. Cases without an IK carry "" on both sides, so they are found as well.
    const TSqlRows rows = Connection.Select(
        QStringLiteral("SELECT c.QBN, COALESCE(NULLIF(TRIM(c.Kunde),\"\"),"
                       "NULLIF(TRIM(") +
        NameSQL({QStringLiteral("ku.Name_2"), QStringLiteral("ku.Name_1")}) +
        QStringLiteral("),\"\"),c.QKI), c.QKK, "
                       "kt.Kostentraeger FROM (") +
        BelegeSQL + QStringLiteral(") c INNER JOIN (") +
        BuildRechnungsnummernKostentraegerSQL(IK, BelegeSQL) +
        QStringLiteral(") kt ON kt.QKK=c.QKK LEFT JOIN tab_kunden ku ON ku.Kunden_ID=c.QKI AND "
                       "ku.StandortID=c.QSI WHERE NOT kt.HatAnschrift ORDER BY c.QBN, c.QKI"));
    if (rows.Rows.isEmpty())
        return QString();
    QStringList lines;
    // Values are read by position: receipt number, customer, billed IK, name of the cost bearer.
    // The order must follow the SELECT above.
    for (const QVariantList& r : rows.Rows) {
        const QString ik = r.value(2).toString();
        const QString name = r.value(3).toString().trimmed();
        // An IK without a named insurer row is named by its number alone.
        const QString grund =
            ik.isEmpty()     ? QStringLiteral("keine Kasse mit Abrechnungs-IK in den Versichertendaten")
            : name.isEmpty() ? QStringLiteral("Kostenträger mit IK %1 ohne Anschrift").arg(ik)
                             : QStringLiteral("Kostenträger %1 (IK %2) ohne Anschrift").arg(name, ik);
        lines << QStringLiteral("Beleg Nr. %1, %2: %3")
                     .arg(r.value(0).toString(), r.value(1).toString(), grund);
    }
    return QStringLiteral("Die Rechnungen an die Kostenträger können nicht gedruckt werden, weil nicht jeder "
                          "Abrechnungsfall einen Kostenträger mit Anschrift hat:\n\n") +
           MessageListLines(lines).join(QLatin1Char('\n')) +
           QStringLiteral("\n\nBitte ergänzen Sie die Versichertendaten der Kunden oder die Anschrift in der "
                          "Liste der Krankenkassen.");
}

QString RechnungsnummerNichtErlaubtText(const QString& BN)
{
    return QStringLiteral("Beleg Nr. %1: Verändern der Rechnungsnummer nicht erlaubt!").arg(BN);
}

// Trims first and cuts afterwards, so leading blanks do not use up the 21 characters. The input
// dialog and the save share this form, which keeps the comparison of old and new numbers
// consistent.
QString NormalizeRechnungsnummer(const QString& Text)
{
    return Text.trimmed().left(21);
}

// Prepares the queries, actions, option boxes and grids but loads nothing; the first refresh does
// that. Without the data module the queries get no connection, and a refresh returns at once.
TFRAME_VerordnungenRechnungsnummern_Liste::TFRAME_VerordnungenRechnungsnummern_Liste(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_Liste(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr)),
      ADOQuery_ListItem(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr)),
      ADOQuery_Kostentraeger(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr))
{
    setObjectName(QStringLiteral("FRAME_VerordnungenRechnungsnummern"));
    SetFrameTitle(QStringLiteral("Bisherige Abrechnungen"));

    // The runs.
    TADOQuery& l = *ADOQuery_Liste;
    l.Name = QStringLiteral("ADOQuery_Liste");
    l.LockType = ltReadOnly;
    l.AddCalcField(QStringLiteral("EXT"), ftString, 1);
    l.OnCalcFields = [this](TDataSet&) { calcListe(); };
    l.BeforeScroll = [this](TDataSet&) {
        // Leaving a run with unsaved invoice numbers: Cancel keeps the run.
        if (m_refreshing || FListItemSaved)
            return;
        // The move itself loads the next run's cases; the save must not reopen the runs under it.
        m_inScroll = true;
        const auto done = qScopeGuard([this] { m_inScroll = false; });
        // Abort leaves the handler with an exception before the cursor moves, so the run and its
        // unsaved numbers stay in place.
        if (!Action_ListItemSaveExecute())
            Abort();
    };
    // Skipped during a refresh, because closing, sorting and locating would each load cases; the
    // refresh loads them once at its end.
    l.AfterScroll = [this](TDataSet&) {
        if (!m_refreshing)
            Action_ListItemChange();
    };
    DataSource_Liste.Name = QStringLiteral("DataSource_Liste");
    DataSource_Liste.SetDataSet(&l);

    // The cases of the current run.
    TADOQuery& c = *ADOQuery_ListItem;
    c.Name = QStringLiteral("ADOQuery_ListItem");
    // Posted rows stay in memory, so the user can change several numbers and decide later. The
    // save depends on this as well: OldValue still gives the number read from the database.
    c.LockType = ltBatchOptimistic;
    c.AddCalcField(QStringLiteral("FullName"), ftString, 28);
    c.AddCalcField(QStringLiteral("AbrechnungsArt"), ftString, 6);
    c.AddCalcField(QStringLiteral("Rezeptwert"), ftString, 10);
    c.AddCalcField(QStringLiteral("RezeptArt"), ftString, 10);
    c.AddCalcField(QStringLiteral("ShowZahlungBetrag"), ftFloat);
    c.OnCalcFields = [this](TDataSet&) { calcListItem(); };
    // Cases are neither added nor removed here.
    c.BeforeInsert = [](TDataSet&) { Abort(); };
    c.BeforeDelete = [](TDataSet&) { Abort(); };
    // Kept for beforePostListItem, which needs the former number to decide whether the change is
    // allowed and to put it back if not.
    c.BeforeEdit = [this](TDataSet& ds) {
        FOldFieldValue = ds.FieldByName(QStringLiteral("QRN")).AsString();
    };
    c.BeforePost = [this](TDataSet&) { beforePostListItem(); };
    // The columns that identify a case are closed to editing; the number and the mark stay open.
    // Each change of the number goes to qrnChanged, whether it comes from the grid or from the
    // input dialog.
    c.AfterOpen = [this](TDataSet& ds) {
        for (TField* f : {&ds.FieldByName(QStringLiteral("QRI")), &ds.FieldByName(QStringLiteral("QKI")),
                          &ds.FieldByName(QStringLiteral("QBN")), &ds.FieldByName(QStringLiteral("QNN")),
                          &ds.FieldByName(QStringLiteral("QVN")), &ds.FieldByName(QStringLiteral("QAD"))})
            f->ReadOnly = true;
        ds.FieldByName(QStringLiteral("QRN")).OnChange = [this](TField&) { qrnChanged(); };
        ds.FieldByName(QStringLiteral("QAD")).DisplayFormat = QStringLiteral("yyyy-MM-dd");
    };
    DataSource_ListItem.Name = QStringLiteral("DataSource_ListItem");
    DataSource_ListItem.SetDataSet(&c);
    ADOQuery_Kostentraeger->Name = QStringLiteral("ADOQuery_Kostentraeger");
    ADOQuery_Kostentraeger->LockType = ltReadOnly;

    // Sends the triggers of the actions through CallGuarded. The inner lambda holds its own copy
    // of run, because the parameter is a reference that has ended by the time the action fires.
    const auto action = [this](const char* name, const QString& caption, const std::function<void()>& run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run] { CallGuarded(run); });
        return a;
    };
    Action_ListItemSave = action("Action_ListItemSave", QStringLiteral("Änderungen speichern"),
                                 [this] { Action_ListItemSaveExecute(); });
    Action_ReExportDMRZ = action("Action_ReExportDMRZ", QStringLiteral("Abrechnungslauf erneut exportieren"),
                                 [this] { Action_ReExportDMRZExecute(); });
    Action_CheckExternLoopReplies = action(
        "Action_CheckExternLoopReplies", QStringLiteral("Extern durchgeführte Abrechnungen übernehmen"), [] {
            MessageDlg(QStringLiteral("Action_CheckExternLoopReplies - Nicht implementiert!"), mtInformation,
                       mbOK);
        });
    Action_CheckExternLoopReplies->setEnabled(false);
    Action_EditRN = action("Action_EditRN", QStringLiteral("&Rechnungsnummern bearbeiten"),
                           [this] { Action_EditRNExecute(); });
    Action_ListItemUndoRecord =
        action("Action_ListItemUndoRecord", QStringLiteral("Einzelnen Abrechnungsfall s&tornieren"), [this] {
            Action_ListItemUndoRecordExecute();
            Action_RefreshList();
        });
    Action_Mehrfachstornierung =
        action("Action_Mehrfachstornierung", QStringLiteral("Ausgewählte Abrechnungsfälle stornieren"),
               [this] { Action_MehrfachstornierungExecute(); });
    Action_CallCustomer = action("Action_CallCustomer", QStringLiteral("&Kundendaten anzeigen"),
                                 [this] { Action_CallCustomerExecute(); });
    Action_CallCustomer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    Action_Belegnummerndruck = action("Action_Belegnummerndruck", QStringLiteral("Belegnummerndruck"),
                                      [this] { Action_BelegnummerndruckExecute(); });
    Action_QRCodePrint = action("Action_QRCodePrint", QStringLiteral("QRCode Begleitzettel drucken"),
                                [this] { Action_QRCodePrintExecute(); });
    Action_ForderungsmanagmentKostentraeger =
        action("Action_ForderungsmanagmentKostentraeger", QStringLiteral("Forderungsmanagment Kostenträger"),
               [this] { Action_ForderungsmanagmentKostentraegerExecute(); });
    Action_EAStatusZuruecksetzen =
        action("Action_EAStatusZuruecksetzen", QStringLiteral("EA Status Zurücksetzen"),
               [this] { EAStatusZuruecksetzen(); });
    Action_ARLaufZuruecksetzen =
        action("Action_ARLaufZuruecksetzen", QStringLiteral("Abrechnungslauf zurücksetzen"),
               [this] { ARLaufZuruecksetzen(); });
    Action_ARLaufZuruecksetzen->setToolTip(
        QStringLiteral("Abrechnungslauf zurücksetzen, VO's in die Bereitstellung"));
    // Hidden at first; UpdateListItemMenu shows the two resets to service staff.
    Action_EAStatusZuruecksetzen->setVisible(false);
    Action_ARLaufZuruecksetzen->setVisible(false);

    // The save and re-export buttons show their state by their image.
    ToolBar_Buttons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar_Buttons->addAction(Action_ListItemSave);
    ToolBar_Buttons->addAction(Action_ReExportDMRZ);
    ToolBar_Buttons->addAction(Action_CheckExternLoopReplies);

    // No search in this list.
    Panel_Suchen_Buttons->setFixedHeight(0);
    Panel_Suchen_Buttons->hide();
    CheckBox_Filter_Enabled->hide();

    // The runs beside the options above, the cases of the current run below them across the whole
    // width, so that the cases' columns keep room for the insured person's name.
    QWidget* page = Splitter_Filterpanel->parentWidget();
    m_splitter = new QSplitter(Qt::Vertical, page);
    m_splitter->setObjectName(QStringLiteral("Splitter_Liste"));
    // replaceWidget hands the old layout item back to its caller, who has to delete it. The panel
    // itself lives on and moves into the new splitter on the next line.
    delete page->layout()->replaceWidget(Splitter_Filterpanel, m_splitter);
    m_splitter->addWidget(Splitter_Filterpanel);
    auto* casePanel = new QWidget(m_splitter);
    casePanel->setObjectName(QStringLiteral("Panel_ListItem"));
    auto* caseLayout = new QVBoxLayout(casePanel);
    caseLayout->setContentsMargins(0, 0, 0, 0);
    Label_ListItem = new QLabel(casePanel);
    Label_ListItem->setObjectName(QStringLiteral("Label_ListItem"));
    caseLayout->addWidget(Label_ListItem);
    OstraDevDbGrid_ListItem = new TOstraDevDbGrid(casePanel);
    OstraDevDbGrid_ListItem->setObjectName(QStringLiteral("OstraDevDbGrid_ListItem"));
    OstraDevDbGrid_ListItem->DoLoaded();
    caseLayout->addWidget(OstraDevDbGrid_ListItem, 1);
    m_splitter->addWidget(casePanel);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 2);
    Splitter_Filterpanel->setStretchFactor(0, 1);

    // The options.
    auto* panel = static_cast<QVBoxLayout*>(Panel_Filter->layout());
    GroupBox_Liste = new QGroupBox(QStringLiteral("Einstellungen &Abrechnungsliste"), Panel_Filter);
    GroupBox_Liste->setObjectName(QStringLiteral("GroupBox_Liste"));
    auto* lf = new QFormLayout(GroupBox_Liste);
    const auto picker = [](QWidget* parent, const char* name) {
        auto* d = new TOstraDevDateTimeEdit(parent, TDateTimeField::Date);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        return d;
    };
    DateTimePickerListFrom = picker(GroupBox_Liste, "DateTimePickerListFrom");
    DateTimePickerListTo = picker(GroupBox_Liste, "DateTimePickerListTo");
    lf->addRow(QStringLiteral("Abrechnungen vo&m"), DateTimePickerListFrom);
    lf->addRow(QStringLiteral("bis &zum"), DateTimePickerListTo);
    const auto check = [](QWidget* parent, const char* name, const QString& text) {
        auto* b = new QCheckBox(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    CheckBoxListAnyRn = check(GroupBox_Liste, "CheckBoxListAnyRn",
                              QStringLiteral("auch e&xterne und abgeschlossene Abrechnungen"));
    // Set before the signal is connected further down, so the start value raises no question and
    // no refresh.
    CheckBoxListAnyRn->setChecked(true);
    lf->addRow(CheckBoxListAnyRn);
    panel->addWidget(GroupBox_Liste);
    GroupBox_ListItem = new QGroupBox(QStringLiteral("Einstellungen &Belegliste"), Panel_Filter);
    GroupBox_ListItem->setObjectName(QStringLiteral("GroupBox_ListItem"));
    auto* cf = new QVBoxLayout(GroupBox_ListItem);
    Label_ARSumme = new QLabel(QStringLiteral("Abrechnungssumme: 0,00 EUR"), GroupBox_ListItem);
    Label_ARSumme->setObjectName(QStringLiteral("Label_ARSumme"));
    cf->addWidget(Label_ARSumme);
    CheckBoxListItemAnyRn =
        check(GroupBox_ListItem, "CheckBoxListItemAnyRn", QStringLiteral("auch ab&geschlossene Belege"));
    CheckBoxListItemAnyRn->setChecked(true);
    CheckBoxListItemChangeRn =
        check(GroupBox_ListItem, "CheckBoxListItemChangeRn", QStringLiteral("&vorhandene Belegdaten ändern"));
    CheckBoxListItemWithDetails =
        check(GroupBox_ListItem, "CheckBoxListItemWithDetails", QStringLiteral("er&weiterte Belegdaten"));
    CheckBoxListItemEditInList = check(GroupBox_ListItem, "CheckBoxListItemEditInList",
                                       QStringLiteral("&direkt in der Liste bearbeiten"));
    for (QCheckBox* b : {CheckBoxListItemAnyRn, CheckBoxListItemChangeRn, CheckBoxListItemWithDetails,
                         CheckBoxListItemEditInList})
        cf->addWidget(b);
    panel->addWidget(GroupBox_ListItem);
    panel->addStretch(1);
    Panel_Filter->setMinimumWidth(250);

    connect(DateTimePickerListFrom, &QDateTimeEdit::editingFinished, this,
            [this] { CallGuarded([this] { Action_RefreshList(); }); });
    connect(DateTimePickerListTo, &QDateTimeEdit::editingFinished, this,
            [this] { CallGuarded([this] { Action_RefreshList(); }); });
    // A No has already taken the tick out again without a signal, so the list can stay as it is.
    // Taking the tick out by hand needs no question and just reloads.
    connect(CheckBoxListAnyRn, &QCheckBox::toggled, this, [this](bool on) {
        CallGuarded([this, on] {
            if (on && !optionQuestion(
                          CheckBoxListAnyRn,
                          QStringLiteral("Die Bearbeitung externer und abgeschlossener Abrechnungen kann "
                                         "zu fehlerhaften Datenbeständen führen.\n\nSollen solche "
                                         "Abrechnungen angezeigt werden?"),
                          false))
                return;
            Action_RefreshList();
        });
    });
    connect(CheckBoxListItemAnyRn, &QCheckBox::toggled, this, [this](bool on) {
        CallGuarded([this, on] {
            if (on &&
                !optionQuestion(CheckBoxListItemAnyRn,
                                QStringLiteral("Die Bearbeitung bereits abgeschlossener Belege kann zu "
                                               "fehlerhaften Datenbeständen führen.\n\nSollen solche Belege "
                                               "angezeigt werden?"),
                                false))
                return;
            // The reload drops the cases with their unsaved numbers, so the save question has to
            // come first.
            if (Action_ListItemSaveExecute())
                Action_ListItemChange();
        });
    });
    // The last argument asks the question in print mode too. Its answer needs no test: either way
    // the menu is set from the state the box has now.
    connect(CheckBoxListItemChangeRn, &QCheckBox::toggled, this, [this](bool on) {
        CallGuarded([this, on] {
            if (on)
                optionQuestion(
                    CheckBoxListItemChangeRn,
                    QStringLiteral("Die Änderung vorhandener Belegdaten kann zu fehlerhaften "
                                   "Datenbeständen führen.\n\nSollen vorhandene Belegdaten geändert "
                                   "werden?"),
                    true);
            UpdateListItemMenu();
        });
    });
    connect(CheckBoxListItemWithDetails, &QCheckBox::toggled, this, [this] { applyDetails(); });
    connect(CheckBoxListItemEditInList, &QCheckBox::toggled, this, [this] { updateEditing(); });

    // The run grid.
    TOstraDevDbGrid& runs = *OstraDevDbGrid_Masterdata;
    // The order counts: the sort below uses column 0, and the refresh shows or hides the external
    // mark as column 3.
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } runColumns[] = {
        {"ARD", "Abrechnung vom", 140}, {"IKZ", "IK", 80}, {"BNC", "Belege ", 48}, {"EXT", "(ext)", 40}};
    for (const auto& rc : runColumns) {
        TOstraDevColumn* col =
            runs.Columns().Add(QString::fromLatin1(rc.field), QString::fromUtf8(rc.title), rc.width);
        col->SetReadOnly(true);
    }
    runs.Columns()[0]->SetAutoWidth(true);
    runs.SetOptions(runs.Options() | dgRowSelect);
    runs.SetReadOnly(true);
    runs.SortByTitleClick = true;
    // The latest run comes first.
    runs.SetColumnSort(runs.Columns()[0], ssDescending, 0, false);
    runs.SetDataSource(&DataSource_Liste);
    runs.installEventFilter(this);

    // The case grid.
    TOstraDevDbGrid& cases = *OstraDevDbGrid_ListItem;
    // Other methods address these columns by position: 0 is the mark, 1 the invoice number, 3 the
    // customer, and from 6 on come the details that applyDetails hides. A column put in between
    // shifts them all.
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } caseColumns[] = {{"SEL", " ", 22},
                       {"QRN", "Rechungsnummer", 130},
                       {"QBN", "Beleg Nr.", 80},
                       {"Kunde", "Kunde", 200},
                       {"RezeptArt", "Art", 40},
                       {"QAD", "verordnet", 80},
                       {"AbrechnungsArt", "AR", 50},
                       {"Rezeptwert", "Rezeptwert", 80},
                       {"Zahlung_Am", "Zahlung am", 80},
                       {"ShowZahlungBetrag", "gezahlt", 80}};
    for (const auto& cc : caseColumns) {
        TOstraDevColumn* col =
            cases.Columns().Add(QString::fromLatin1(cc.field), QString::fromUtf8(cc.title), cc.width);
        // The invoice number is the one column to type into. The mark is changed by
        // Action_ToggleItemSelection instead of the cell editor.
        col->SetReadOnly(QLatin1String(cc.field) != QLatin1String("QRN"));
    }
    TOstraDevColumn* sel = cases.Columns()[0];
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    cases.SortByTitleClick = true;
    cases.SetColumnSort(cases.Columns()[2], ssAscending, 0, false);
    TOstraDevDbGridExportOptions exportOptions = cases.ExportOptions();
    exportOptions.ExportFileFormats = efCSV;
    exportOptions.ExportDialogTitle = QStringLiteral("Bisherige Abrechnungen");
    cases.SetExportOptions(exportOptions);
    cases.OnGridSortChange = [this](TOstraDevDbGrid* g) {
        if (ADOQuery_ListItem->Active())
            ADOQuery_ListItem->SetSort(g->SortText());
    };
    cases.OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (TOstraDevColumn* col = g->SelectedColumn())
            CallGuarded([this, col] { listItemCellClick(col->FieldName()); });
    };
    // The mark column is left out, since two quick clicks on a check box would otherwise open the
    // customer. With Ctrl held, the prescription opens instead of the customer alone.
    cases.OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn* col) {
        if (!col || col->FieldName() != QLatin1String("SEL"))
            CallGuarded([this] {
                if (HasListItems())
                    Action_CallCustomerExecute(IsCtrlDown());
            });
    };
    cases.OnDrawColumnCell = [this](TOstraDevDbGrid*, const QRect& rect, int dataCol, TOstraDevColumn* col,
                                    TGridDrawState state) { drawListItemCell(rect, dataCol, col, state); };
    cases.SetDataSource(&DataSource_ListItem);
    cases.installEventFilter(this);

    PopupMenu_ListItem = new QMenu(this);
    PopupMenu_ListItem->setObjectName(QStringLiteral("PopupMenu_ListItem"));
    for (QAction* a :
         {Action_EditRN, Action_ListItemUndoRecord, Action_Mehrfachstornierung, Action_CallCustomer,
          Action_Belegnummerndruck, Action_QRCodePrint, Action_ForderungsmanagmentKostentraeger,
          Action_EAStatusZuruecksetzen, Action_ARLaufZuruecksetzen})
        PopupMenu_ListItem->addAction(a);
    // Rights, rows and options may have changed since the last time, so the entries are set again
    // just before the menu shows.
    connect(PopupMenu_ListItem, &QMenu::aboutToShow, this, [this] { UpdateListItemMenu(); });
    cases.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&cases, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (HasListItems())
            PopupMenu_ListItem->popup(OstraDevDbGrid_ListItem->mapToGlobal(pos));
    });

    // Prefers the program's own clock and uses the local one when the helper is missing. The list
    // starts with the last six months: on 31 August that begins on the last day of February,
    // because addMonths shortens to the end of the month.
    const TDateTime today = OstraHelper ? DateOf(OstraHelper->OstraDateTimeNow()) : Date();
    DateTimePickerListTo->setDate(ToQDate(today));
    DateTimePickerListFrom->setDate(ToQDate(today).addMonths(-6));
    // The last accepted period, to which periodAccepted returns when the user enters a start after
    // the end.
    m_listVon = DateTimePickerListFrom->date();
    m_listBis = DateTimePickerListTo->date();
    setSaved(true);
    setReExportImage(false);
    applyDetails();
    updateEditing();
}

// Grids and scroll handlers are detached first, so that the queries cannot call back into a frame
// that is being taken down. A destructor must not let an exception out, which is why a failing
// unlock is swallowed.
TFRAME_VerordnungenRechnungsnummern_Liste::~TFRAME_VerordnungenRechnungsnummern_Liste()
{
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    OstraDevDbGrid_ListItem->SetDataSource(nullptr);
    ADOQuery_Liste->BeforeScroll = nullptr;
    ADOQuery_Liste->AfterScroll = nullptr;
    try {
        UnlockListItem();
    } catch (...) {
        // The session ends its locks with it.
    }
}

void TFRAME_VerordnungenRechnungsnummern_Liste::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    applyRights();
}

// Without a case this gives the same empty text as an empty field; callers that must tell the two
// apart ask HasListItems.
QString TFRAME_VerordnungenRechnungsnummern_Liste::listItem(const char* Field) const
{
    return HasListItems() ? ADOQuery_ListItem->FieldByName(QString::fromLatin1(Field)).AsString() : QString();
}

bool TFRAME_VerordnungenRechnungsnummern_Liste::HasListItems() const
{
    return ADOQuery_ListItem->Active() && !ADOQuery_ListItem->IsEmpty();
}

QString TFRAME_VerordnungenRechnungsnummern_Liste::CurrentIK() const
{
    return ADOQuery_Liste->Active() && !ADOQuery_Liste->IsEmpty()
               ? ADOQuery_Liste->FieldByName(QStringLiteral("IKZ")).AsString()
               : QString();
}

// IK and run time together name a run. The writing methods read this value before they start and
// use it as the key AR_Datum. Without a run it is NullDate.
TDateTime TFRAME_VerordnungenRechnungsnummern_Liste::CurrentARD() const
{
    return ADOQuery_Liste->Active() && !ADOQuery_Liste->IsEmpty()
               ? ADOQuery_Liste->FieldByName(QStringLiteral("ARD")).AsDateTime()
               : NullDate;
}

// Decides two things: whether an existing invoice number may be overwritten, and whether the menu
// offers to cancel cases.
bool TFRAME_VerordnungenRechnungsnummern_Liste::RewritePermission() const
{
    return CheckBoxListItemChangeRn->isChecked();
}

// Writes nothing to the database; it records the state and shows it on the button and the label.
// Setting it to true without a save means that the changes are given up.
void TFRAME_VerordnungenRechnungsnummern_Liste::setSaved(bool Saved)
{
    FListItemSaved = Saved;
    // Nothing unsaved, nothing for the button to do.
    Action_ListItemSave->setEnabled(!Saved);
    Action_ListItemSave->setIcon(
        style()->standardIcon(Saved ? QStyle::SP_DialogSaveButton : QStyle::SP_MessageBoxWarning));
    m_saveImage = Saved ? QStringLiteral("gespeichert") : QStringLiteral("geändert");
    QPalette pal = Label_ListItem->palette();
    pal.setColor(QPalette::WindowText, Saved ? palette().color(QPalette::WindowText) : QColor(0, 0, 128));
    Label_ListItem->setPalette(pal);
}

void TFRAME_VerordnungenRechnungsnummern_Liste::setReExportImage(bool Possible)
{
    Action_ReExportDMRZ->setIcon(
        style()->standardIcon(Possible ? QStyle::SP_BrowserReload : QStyle::SP_BrowserStop));
    // A run that cannot be exported again offers no button to do it.
    Action_ReExportDMRZ->setEnabled(Possible);
}

// Shows the columns from index 6 on, from the kind of billing to the payment. With them the
// customer column has a fixed width of 125; without them it takes the free space.
void TFRAME_VerordnungenRechnungsnummern_Liste::applyDetails()
{
    const bool on = CheckBoxListItemWithDetails->isChecked();
    TOstraDevDbGrid& g = *OstraDevDbGrid_ListItem;
    for (int i = 6; i < g.Columns().Count(); ++i)
        g.Columns()[i]->SetVisible(on);
    TOstraDevColumn* kunde = g.Columns()[3];
    kunde->SetAutoWidth(!on);
    if (on)
        kunde->SetWidth(125);
}

void TFRAME_VerordnungenRechnungsnummern_Liste::applyRights()
{
    const TOstraBenutzerClass* user = LoggedInUser();
    // Nobody logged in counts as allowed, as does an administrator.
    const bool allowed = !user || user->b_istAdmin || user->Aenderrrechte.Abrechnungsmanagment;
    for (QCheckBox* b : {CheckBoxListItemAnyRn, CheckBoxListItemChangeRn, CheckBoxListAnyRn}) {
        // Changing a box would start a refresh, and the refresh calls this method, so the signals
        // are held back.
        const QSignalBlocker block(b);
        b->setEnabled(allowed);
        // A print after a billing run shows the run whatever the user's rights.
        if (!allowed && !isBelegnummerndruck && !isRVBGPVAR)
            b->setChecked(false);
    }
}

// False means that the user said No and the box is already cleared, so the caller just has to
// stop. During a print after a billing run the question is skipped, unless Always is set.
bool TFRAME_VerordnungenRechnungsnummern_Liste::optionQuestion(QCheckBox* Box, const QString& Text,
                                                               bool Always)
{
    if (!Always && (isBelegnummerndruck || isRVBGPVAR))
        return true;
    if (MessageDlg(Text, mtConfirmation, mbYes | mbNo, 0, mbNo) == mrYes)
        return true;
    // Without the block, clearing the box would call the same toggle handler again.
    const QSignalBlocker block(Box);
    Box->setChecked(false);
    return false;
}

// Needs calling whenever the option or the run changes: an external run stays read-only even with
// the option on.
void TFRAME_VerordnungenRechnungsnummern_Liste::updateEditing()
{
    TOstraDevDbGrid& g = *OstraDevDbGrid_ListItem;
    const bool direct = CheckBoxListItemEditInList->isChecked() && !FListItemIsExtern;
    g.SetOptions(direct ? (g.Options() | dgEditing) : (g.Options() & ~TDBGridOptions(dgEditing)));
    g.SetReadOnly(!direct);
}

void TFRAME_VerordnungenRechnungsnummern_Liste::calcListe()
{
    TADOQuery& l = *ADOQuery_Liste;
    // Bit 0 of the IK mode marks an external IK, the same bit the filter of the run query tests.
    l.FieldByName(QStringLiteral("EXT"))
        .SetAsString((l.FieldByName(QStringLiteral("IKM")).AsInteger() & 1) ? QStringLiteral("X")
                                                                            : QString());
}

void TFRAME_VerordnungenRechnungsnummern_Liste::calcListItem()
{
    TADOQuery& c = *ADOQuery_ListItem;
    QString name = c.FieldByName(QStringLiteral("QNN")).AsString();
    AppendToCommaList(name, c.FieldByName(QStringLiteral("QVN")).AsString(), true);
    c.FieldByName(QStringLiteral("FullName")).SetAsString(name.left(28));
    const QString stufe = c.FieldByName(QStringLiteral("Stufe")).AsString();
    // Stage TA with QAR 2 gives "2. TA", EA gives "EAR", and other stages stay empty. Upper and
    // lower case do not matter.
    c.FieldByName(QStringLiteral("AbrechnungsArt"))
        .SetAsString(stufe.compare(QLatin1String("TA"), Qt::CaseInsensitive) == 0
                         ? QString::number(c.FieldByName(QStringLiteral("QAR")).AsLargeInt()) +
                               QStringLiteral(". TA")
                     : stufe.compare(QLatin1String("EA"), Qt::CaseInsensitive) == 0 ? QStringLiteral("EAR")
                                                                                    : QString());
    const TField& qrw = c.FieldByName(QStringLiteral("QRW"));
    // A case without priced visits stays blank here, which keeps it apart from one worth 0.00.
    c.FieldByName(QStringLiteral("Rezeptwert"))
        .SetAsString(qrw.IsNull() ? QString() : QString::number(qrw.AsFloat(), 'f', 2));
    const int kind = c.FieldByName(QStringLiteral("QRA")).AsInteger();
    c.FieldByName(QStringLiteral("RezeptArt"))
        .SetAsString(kind == 1   ? QStringLiteral("Reha")
                     : kind == 2 ? QStringLiteral("FkT")
                                 : QStringLiteral("INV!"));
    TField& show = c.FieldByName(QStringLiteral("ShowZahlungBetrag"));
    // Clearing the field shows a blank for a missing payment; otherwise it would look like a
    // payment of 0.
    if (c.FieldByName(QStringLiteral("isEmptyZahlungBetrag")).AsInteger() == 1)
        show.Clear();
    else
        show.SetAsFloat(c.FieldByName(QStringLiteral("Zahlung_Betrag")).AsFloat());
}

void TFRAME_VerordnungenRechnungsnummern_Liste::drawListItemCell(const QRect& Rect, int DataCol,
                                                                 TOstraDevColumn* Column,
                                                                 TGridDrawState State)
{
    TOstraDevDbGrid& g = *OstraDevDbGrid_ListItem;
    // A payment that differs from the billed value; a case without priced visits is worth 0.
    if (Column && Column->FieldName() == QLatin1String("ShowZahlungBetrag") &&
        g.DrawFieldValue(QStringLiteral("isEmptyZahlungBetrag")).toInt() == 0) {
        const double paid = g.DrawFieldValue(QStringLiteral("Zahlung_Betrag")).toDouble();
        const double billed = g.DrawFieldValue(QStringLiteral("QRW")).toDouble();
        // Compares whole cents, because two doubles for the same amount can differ in their last
        // digits: 19.99 becomes 1999 on both sides. A payment of 5.00 for a case without a value
        // is compared with 0 and shown red.
        if (std::llround(paid * 100) != std::llround(billed * 100))
            g.Canvas().FontColor = clRed;
    }
    g.DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

// Adds up the values of the cases the list shows, so it follows the filter on finished cases.
// Without a case list it shows 0,00.
void TFRAME_VerordnungenRechnungsnummern_Liste::updateSumme()
{
    double sum = 0;
    if (ADOQuery_ListItem->Active())
        forEachListItem([this, &sum] {
            // A case without priced visits counts 0.
            sum += ADOQuery_ListItem->FieldByName(QStringLiteral("QRW")).AsFloat();
        });
    Label_ARSumme->setText(QStringLiteral("Abrechnungssumme: ") + euro(sum) + QStringLiteral(" EUR"));
}

// Walks the dataset's own cursor over the cases, so the body reads the fields of the current row
// as usual. It may edit and post, but must leave the dataset open and the cursor on its row,
// because Next goes on from there. A reload therefore has to wait until the walk is over.
void TFRAME_VerordnungenRechnungsnummern_Liste::forEachListItem(const std::function<void()>& Body)
{
    TADOQuery& c = *ADOQuery_ListItem;
    if (!c.Active())
        return;
    const TBookmark here = c.GetBookmark();
    c.DisableControls();
    // Runs also when the body throws; otherwise the grid would stay frozen and the cursor would
    // stand on the row that failed.
    const auto back = qScopeGuard([&c, here] {
        if (here && c.BookmarkValid(here))
            c.GotoBookmark(here);
        c.EnableControls();
    });
    for (c.First(); !c.Eof(); c.Next())
        Body();
}

// Gives up the former lock first, so the frame holds at most one. False covers a blank IK, a
// missing helper and a refused lock; the caller then shows no cases.
bool TFRAME_VerordnungenRechnungsnummern_Liste::LockListItem(const QString& IK)
{
    UnlockListItem();
    if (IK.trimmed().isEmpty() || !OstraHelper)
        return false;
    if (!OstraHelper->OstraInsertSperrtabellenEintrag(lockTable, IK, LoggedInUserID(), lockStandort, false))
        return false;
    FLockedListItem = IK;
    return true;
}

void TFRAME_VerordnungenRechnungsnummern_Liste::UnlockListItem()
{
    if (FLockedListItem.isEmpty() || !OstraHelper)
        return;
    const QString ik = FLockedListItem;
    // Cleared before the delete call, so a call that throws does not leave the frame believing it
    // still holds the lock.
    FLockedListItem.clear();
    OstraHelper->OstraDeleteSperrtabellenEintrag(lockTable, ik, LoggedInUserID(), lockStandort, false);
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Load_VerordnungenRechnungsnummern_Liste()
{
    Action_RefreshList();
}

// The same day in both fields is accepted. When the start lies after the end, both fields return
// to the period last loaded, and the message names the rejected dates, read before the fields were
// reset.
bool TFRAME_VerordnungenRechnungsnummern_Liste::periodAccepted()
{
    const QDate von = DateTimePickerListFrom->date();
    const QDate bis = DateTimePickerListTo->date();
    if (von <= bis)
        return true;
    DateTimePickerListFrom->setDate(m_listVon);
    DateTimePickerListTo->setDate(m_listBis);
    const QString format = QStringLiteral("dd.MM.yyyy");
    // The box takes the focus from the field: no second refresh while it shows.
    const QScopedValueRollback busy(m_refreshing, true);
    MessageDlg(QStringLiteral("„Abrechnungen vom“ %1 liegt nach „bis zum“ %2. Die Liste zeigt weiter die "
                              "Abrechnungen vom %3 bis zum %4.")
                   .arg(von.toString(format), bis.toString(format), m_listVon.toString(format),
                        m_listBis.toString(format)),
               mtWarning, mbOK);
    return false;
}

// Reloads the runs and then the cases of the current one. It does nothing while another refresh is
// under way, for a rejected period, or when the user cancels the save question; in these cases the
// old list stays.
void TFRAME_VerordnungenRechnungsnummern_Liste::Action_RefreshList()
{
    if (m_refreshing || !DM || !periodAccepted())
        return;
    applyDetails();
    applyRights();
    QApplication::processEvents();
    // Has to come before the lock is released and the queries are closed, since the unsaved
    // numbers exist nowhere but in the case dataset.
    if (!Action_ListItemSaveExecute())
        return;
    UnlockListItem();
    TADOQuery& l = *ADOQuery_Liste;
    {
        // Covers closing, opening, sorting and locating, which move the cursor and would otherwise
        // ask about saving or load cases each time. The flag ends with this block, before the
        // cases are loaded below.
        m_refreshing = true;
        l.DisableControls();
        ADOQuery_ListItem->DisableControls();
        const auto done = qScopeGuard([this, &l] {
            ADOQuery_ListItem->EnableControls();
            l.EnableControls();
            m_refreshing = false;
        });
        // Read before the query closes, because CurrentARD gives NullDate for a closed list.
        const TDateTime ard = CurrentARD();
        l.Close();
        TRechnungsnummernListeFilter f;
        m_listVon = DateTimePickerListFrom->date();
        m_listBis = DateTimePickerListTo->date();
        f.Von = FromQDate(m_listVon);
        f.Bis = FromQDate(m_listBis);
        f.AlleLaeufe = CheckBoxListAnyRn->isChecked();
        const TOstraBenutzerClass* user = LoggedInUser();
        // Without a logged-in user no filter on locations applies.
        f.IstAdmin = !user || user->b_istAdmin;
        f.AllowedStandorte = user ? user->AllowedStandortIDsText() : QString();
        l.SQL.SetText(BuildRechnungsnummernListeSQL(f));
        l.Open();
        l.SetSort(OstraDevDbGrid_Masterdata->SortText());
        // Returns to the run shown before, or goes to the first one when that run has left the
        // list.
        if (IsNullDate(ard) || !l.Locate(QStringLiteral("ARD"), ToQDateTime(ard)))
            l.First();
    }
    RefreshAbfragemenge(&l, 0);
    Action_ListItemChange();
    // With the box clear the query leaves out external IKs, so the column would be empty
    // throughout.
    OstraDevDbGrid_Masterdata->Columns()[3]->SetVisible(CheckBoxListAnyRn->isChecked());
    if (OstraDevDbGrid_Masterdata->isVisible())
        OstraDevDbGrid_Masterdata->setFocus();
}

// Loads the cases of the current run and sets everything that depends on it. Changes not yet saved
// are lost here, so callers put the save question first or have already dealt with its answer.
void TFRAME_VerordnungenRechnungsnummern_Liste::Action_ListItemChange()
{
    TADOQuery& c = *ADOQuery_ListItem;
    // The key of the current case, taken before the query closes, so that the cursor can return to
    // it.
    const QVariantList former =
        HasListItems() ? QVariantList{listItem("QRI"), listItem("QSI")} : QVariantList();
    setSaved(true);
    UnlockListItem();
    c.Close();
    Label_ListItem->clear();
    // Starts from the restricted state. Editing and repeated export are released below only after
    // the lock is held and the query is open, so a failure leaves them closed.
    FListItemIsExtern = true;
    setReExportImage(false);
    TADOQuery& l = *ADOQuery_Liste;
    // The lock comes before the read, so another user of this list cannot change the numbers
    // between reading and editing.
    if (l.Active() && !l.IsEmpty() && LockListItem(CurrentIK())) {
        try {
            c.SQL.SetText(BuildRechnungsnummernBelegeSQL(CurrentIK(), CurrentARD(),
                                                         CheckBoxListItemAnyRn->isChecked()));
            OstraDevDbGrid_ListItem->SetDataSource(&DataSource_ListItem);
            c.Open();
            c.SetSort(OstraDevDbGrid_ListItem->SortText());
        } catch (...) {
            // Without cases on show there is nothing to protect, and a lock left behind would shut
            // out the others.
            UnlockListItem();
            throw;
        }
    }
    QPalette pal = Label_ListItem->palette();
    if (c.Active()) {
        if (!(l.FieldByName(QStringLiteral("IKM")).AsInteger() & 1)) {
            FListItemIsExtern = false;
            setReExportImage(true);
        }
        Label_ListItem->setText(l.FieldByName(QStringLiteral("IKB")).AsString() + QStringLiteral(" - ") +
                                l.FieldByName(QStringLiteral("Standort")).AsString() + QLatin1Char('\r') +
                                QStringLiteral("Abrechnung vom ") + sqlfDateTime(false, CurrentARD()));
        pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    } else {
        Label_ListItem->setText(
            QStringLiteral("(die gewählte Abrechnung kann jetzt nicht bearbeitet werden)"));
        pal.setColor(QPalette::WindowText, QColor(128, 0, 0));
    }
    Label_ListItem->setPalette(pal);
    updateSumme();
    // Both fields are needed, because a prescription is identified by its id together with its
    // location. If the case is not in the new list, the cursor stays where it is.
    if (c.Active() && former.size() == 2)
        c.Locate(QStringLiteral("QRI;QSI"), QVariant(former));
    // Comes after the external flag has its final value, since the grid's editing mode depends on
    // it.
    updateEditing();
    UpdateListItemMenu();
}

// Decides on each post of a case. An unchanged number passes, so setting a mark alone does not
// count as a change. A first number, or any change while the option to alter existing data is on,
// passes and marks the list unsaved. Otherwise the old number is put back: OK lets the post go on
// with it, Cancel stops the post and leaves the row in its edit.
void TFRAME_VerordnungenRechnungsnummern_Liste::beforePostListItem()
{
    TADOQuery& c = *ADOQuery_ListItem;
    TField& qrn = c.FieldByName(QStringLiteral("QRN"));
    if (qrn.AsString() == FOldFieldValue)
        return;
    if (FOldFieldValue.isEmpty() || RewritePermission()) {
        setSaved(false);
        return;
    }
    const TModalResult answer =
        MessageDlg(RechnungsnummerNichtErlaubtText(c.FieldByName(QStringLiteral("QBN")).AsString()), mtError,
                   mbOK | mbCancel);
    {
        // Putting the number back fires the change handler, which would post again from inside
        // this post. The former value of the flag is restored, because this method also runs
        // inside qrnChanged, where the flag is already set.
        const bool guard = std::exchange(FListItem_QRN_Changing, true);
        const auto restore = qScopeGuard([this, guard] { FListItem_QRN_Changing = guard; });
        qrn.SetAsString(FOldFieldValue);
    }
    if (answer != mrOk)
        Abort();
}

// Posts a changed number at once and then offers it to the marked cases. The flag keeps the
// handler from calling itself when the number is set in other rows.
void TFRAME_VerordnungenRechnungsnummern_Liste::qrnChanged()
{
    if (FListItem_QRN_Changing)
        return;
    FListItem_QRN_Changing = true;
    const auto done = qScopeGuard([this] { FListItem_QRN_Changing = false; });
    TADOQuery& c = *ADOQuery_ListItem;
    TField& qrn = c.FieldByName(QStringLiteral("QRN"));
    const QString value = qrn.AsString();
    try {
        c.Post();
    } catch (const EAbort&) {
        // Cancel in the refusal: the case stays in its edit.
        return;
    }
    // After a refusal the field holds the old number again, so there is nothing to hand on.
    if (qrn.AsString() != value)
        return;
    TField& sel = c.FieldByName(QStringLiteral("SEL"));
    // The row number tells the edited case from the other marked ones during the walk.
    const int edited = c.RecNo();
    bool yes = false;
    forEachListItem([&] {
        if (sel.AsInteger() != 1)
            return;
        // The question comes up just for a marked case other than the edited one, and one Yes
        // holds for the rest. With the edited case alone marked, its mark is cleared without
        // asking.
        if (c.RecNo() != edited) {
            if (!yes && MessageDlg(QStringLiteral("Änderung für alle markierten Zeilen übernehmen?"),
                                   mtConfirmation, mbYes | mbNo) != mrYes)
                return;
            yes = true;
        }
        // Mark and number change in one edit. Each post passes through beforePostListItem, so a
        // marked case that already has a number is checked on its own; Cancel there drops the edit
        // of this row, and the walk goes on.
        c.Edit();
        sel.SetAsInteger(0);
        if (c.RecNo() != edited)
            qrn.SetAsString(value);
        try {
            c.Post();
        } catch (const EAbort&) {
            c.Cancel();
        }
    });
}

// Changes the current case and, through qrnChanged, the marked ones.
void TFRAME_VerordnungenRechnungsnummern_Liste::Action_EditRNExecute()
{
    if (!HasListItems())
        return;
    if (FListItemIsExtern) {
        MessageDlg(QStringLiteral("Externe Abrechnungsfälle können hier nicht bearbeitet werden."),
                   mtInformation, mbOK);
        return;
    }
    QString value;
    if (!InputQuery(QStringLiteral("Rechnungsnummer bearbeiten"),
                    QStringLiteral("Bitte geben Sie eine neue Rechnungsnummer ein:"), value))
        return;
    TADOQuery& c = *ADOQuery_ListItem;
    c.Edit();
    // Setting the field triggers qrnChanged, which does the post, so none follows here. An empty
    // entry that is confirmed removes the number, under the same rules as any other change.
    c.FieldByName(QStringLiteral("QRN")).SetAsString(NormalizeRechnungsnummer(value));
}

// The gate before anything that drops the loaded cases. True means that the caller may go on,
// because nothing was changed, the changes are stored, or the user gave them up. False means that
// the user cancelled or the save failed, and the changes are still there.
bool TFRAME_VerordnungenRechnungsnummern_Liste::Action_ListItemSaveExecute()
{
    TADOQuery& c = *ADOQuery_ListItem;
    // Finishes an edit still open in the grid, so that its number counts in the test on the next
    // lines.
    if (c.Active())
        c.CheckBrowseMode();
    if (FListItemSaved)
        return true;
    const TModalResult answer = MessageDlg(
        QStringLiteral("Belegdaten der aktuellen Abrechnung wurden geändert.\n\nÄnderungen speichern?"),
        mtConfirmation, mbYes | mbNo | mbCancel);
    // Closing the box without an answer counts as Cancel.
    if (answer == mrCancel || answer == mrNone)
        return false;
    if (answer == mrYes) {
        // Only the cases whose number changed, all of them or none.
        const TDateTime ard = CurrentARD();
        TConnection& conn = DM->ADOConnection;
        struct TNummer
        {
            TVerordnungsSchluessel Verordnung;
            QString RN;
            QString BN;
        };
        QList<TNummer> changed;
        // Both numbers are brought to the same form before the comparison, and NULL counts as
        // empty. A stored "4711 " and an entered "4711" are equal, so that case is neither locked
        // nor written.
        forEachListItem([&] {
            TField& qrn = c.FieldByName(QStringLiteral("QRN"));
            const QString rn = qrn.IsNull() ? QString() : NormalizeRechnungsnummer(qrn.AsString());
            const QVariant old = qrn.OldValue();
            if (rn == (old.isNull() ? QString() : NormalizeRechnungsnummer(old.toString())))
                return;
            changed << TNummer{{QStringLiteral("tab_rezepte"),
                                c.FieldByName(QStringLiteral("QRI")).AsString(),
                                c.FieldByName(QStringLiteral("QSI")).AsInteger()},
                               rn,
                               c.FieldByName(QStringLiteral("QBN")).AsString()};
        });
        try {
            // The write works on the collected list and not on the grid's dataset. Its lock list
            // and its transaction are made inside the body, so each run of the body starts afresh.
            RetryInteractiveWrite(conn, VerordnungGesperrtText(changed.size() > 1), [&] {
                TTransaction tx(conn);
                // Every prescription of the save before the first number is written, in the one
                // order of every writer, whatever order the list shows.
                QList<TVerordnungsSchluessel> rezepte;
                for (const TNummer& n : std::as_const(changed))
                    rezepte << n.Verordnung;
                LockVerordnungen(conn, rezepte, TRezeptSperre::Abrechnung);
                for (const TNummer& n : std::as_const(changed)) {
                    const TVerordnungsSchluessel& v = n.Verordnung;
                    TCheckArAbrechnung check(this, v.RezeptID, v.StandortID);
                    // One failure throws before the commit, so the numbers written earlier in this
                    // loop are not kept either. The receipt number goes into the message.
                    if (!check.Write_Rechnungsnummer(ard, n.RN))
                        throw EDatabaseError(QStringLiteral("Beleg Nr. %1").arg(n.BN));
                    ExecSQLAffected(conn,
                                    QStringLiteral("UPDATE tab_rezepte SET korrigiert=0 WHERE Rezept_ID=") +
                                        sqlfString(v.RezeptID, true) + QStringLiteral(" AND StandortID=") +
                                        QString::number(v.StandortID));
                }
                tx.Commit();
            });
        } catch (const ELockRefused& e) {
            ShowLockRefusal(e);
            return false;
        } catch (const Exception& e) {
            MessageDlg(QStringLiteral("Die Rechnungsnummern konnten nicht gespeichert werden (") +
                           e.Message() + QStringLiteral("). Es wurde nichts geändert."),
                       mtError, mbOK);
            return false;
        }
        setSaved(true);
        // During a refresh or a change of run the caller reloads anyway; a second reload from here
        // would close the queries under it.
        if (!m_refreshing && !m_inScroll)
            Action_RefreshList();
        return true;
    }
    // The answer No. The state is set first, so the reload does not ask again; reading the cases
    // anew then brings back the stored numbers.
    setSaved(true);
    if (!m_refreshing && !m_inScroll)
        Action_ListItemChange();
    return true;
}

// A click on the mark column toggles the mark; a click to the right of the number moves the cursor
// back to it.
void TFRAME_VerordnungenRechnungsnummern_Liste::listItemCellClick(const QString& FieldName)
{
    if (FieldName == QLatin1String("SEL"))
        Action_ToggleItemSelection();
    // The cursor stays in the invoice-number column.
    if (OstraDevDbGrid_ListItem->SelectedIndex() > 1)
        OstraDevDbGrid_ListItem->SetSelectedIndex(1);
}

// The number stays the same in this edit, so the post passes without marking the list as unsaved.
void TFRAME_VerordnungenRechnungsnummern_Liste::Action_ToggleItemSelection()
{
    if (!HasListItems())
        return;
    TADOQuery& c = *ADOQuery_ListItem;
    TField& sel = c.FieldByName(QStringLiteral("SEL"));
    c.Edit();
    sel.SetAsInteger(sel.AsInteger() == 1 ? 0 : 1);
    c.Post();
}

// Does nothing unless the case grid has the focus, so the command cannot change marks while the
// user works in the list of runs.
void TFRAME_VerordnungenRechnungsnummern_Liste::ExtSelectAllExecute()
{
    if (!HasListItems() || !OstraDevDbGrid_ListItem->hasFocus())
        return;
    InvertCheckField(ADOQuery_ListItem.get(), &ADOQuery_ListItem->FieldByName(QStringLiteral("SEL")));
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Action_CallCustomerExecute(bool Ctrl)
{
    if (!HasListItems())
        return;
    const int st = ADOQuery_ListItem->FieldByName(QStringLiteral("QSI")).AsInteger();
    // Customer data opens just for the location the program is working in, while the list can hold
    // cases of several.
    if (st != ActiveStandortOr1()) {
        MessageDlg(QStringLiteral("Auf die Daten des Kunden kann jetzt nicht zugegriffen werden"),
                   mtInformation, mbOK);
        return;
    }
    // Without Ctrl the customer alone opens; with Ctrl the prescription too, unless it is
    // finished.
    if (!Ctrl) {
        if (FORM_HF)
            FORM_HF->LoadFrame_Kunde(listItem("QKI"));
        return;
    }
    TCheckArAbrechnung check(this, listItem("QRI"), st);
    TArInfo info;
    // A status that cannot be read does not stop the opening; a finished prescription does.
    if (check.GetArInfo(info) && info.istFertig) {
        MessageDlg(QStringLiteral("Die Verordnung ist fertig und kann nicht mehr geöffnet werden!"),
                   mtInformation, mbOK);
        return;
    }
    if (FORM_HF)
        FORM_HF->LoadFrame_Kunde(listItem("QKI"), st, listItem("QRI"));
}

// Unsaved numbers have to be stored or dropped first, because cancelling changes the same billing
// rows. The list is not reloaded here; the menu action does that after the call.
bool TFRAME_VerordnungenRechnungsnummern_Liste::Action_ListItemUndoRecordExecute()
{
    if (!HasListItems()) {
        MessageDlg(keineDaten, mtInformation, mbOK);
        return false;
    }
    if (!FListItemSaved) {
        MessageDlg(erstSpeichern, mtWarning, mbOK);
        return false;
    }
    return stornieren();
}

// Cancels the case under the cursor and gives true once it is done. The multiple cancellation
// calls it for each marked row, so checks, questions and messages come per case, and one refusal
// does not stop the others.
bool TFRAME_VerordnungenRechnungsnummern_Liste::stornieren()
{
    TADOQuery& c = *ADOQuery_ListItem;
    const int kind = c.FieldByName(QStringLiteral("QRA")).AsInteger();
    // An exception and not a message, so during a multiple cancellation it also ends the walk.
    if (kind != 1 && kind != 2)
        throw Exception(QStringLiteral("Unbekannte Rezeptart"));
    const bool extern_ = (ADOQuery_Liste->FieldByName(QStringLiteral("IKM")).AsInteger() & 1) != 0;
    // In an external run a case counts as completed once it has an invoice number; before that it
    // cannot be taken back here.
    if (extern_ && listItem("QRN").trimmed().isEmpty()) {
        MessageDlg(QStringLiteral(
                       "Nicht abgeschlossene externe Abrechnungen können hier nicht zurückgesetzt werden."),
                   mtWarning, mbOK);
        return false;
    }
    const TDateTime ard = CurrentARD();
    TCheckArAbrechnung check(this, listItem("QRI"), c.FieldByName(QStringLiteral("QSI")).AsInteger());
    TArInfo info;
    if (!check.GetArInfo(info)) {
        MessageDlg(QStringLiteral("Fehler beim Stornieren des Belegs!"), mtError, mbOK);
        return false;
    }
    if (info.istBereitgestellt) {
        MessageDlg(
            QStringLiteral("Die Verordnung steht zur nächsten Abrechnung bereit!\n\rStornierung erst nach "
                           "Rücknahme der Bereitstellung möglich!"),
            mtWarning, mbOK);
        return false;
    }
    // Every later billing counts, also one that has its invoice number already: cancelling
    // always takes the latest run.
    if (CmpDateGreaterThan(check.GetMaxAR_Datum(), ard)) {
        MessageDlg(
            QStringLiteral("Die Verordnung wurde bereits mehrfach abgerechnet. Die letzte Abrechnung muss "
                           "zuerst storniert werden."),
            mtWarning, mbOK);
        return false;
    }
    QString question = QStringLiteral("Soll der ausgewählte Abrechnungfall storniert werden?");
    if (extern_)
        question = QStringLiteral("Hinweis: Stornieren Sie externe Abrechnungen\nnur in Abstimmung mit der "
                                  "Abrechnungsstelle.\n\n") +
                   question;
    if (MessageDlg(question, mtConfirmation, mbYes | mbNo, 0, mbNo) != mrYes)
        return false;
    bool cancelled = false;
    // False after a refused lock, which has then been shown already, so no second message follows.
    if (!ShowingLockRefusal([&] { cancelled = check.AbrechnungZuruecknehmen(ard); }))
        return false;
    if (!cancelled) {
        // Cancelled since the list was read: nothing else is cancelled in its place.
        if (sqlfDateTime(true, check.GetMaxAR_Datum()) != sqlfDateTime(true, ard))
            MessageDlg(QStringLiteral("Der Abrechnungsfall ist bereits storniert."), mtWarning, mbOK);
        else
            MessageDlg(QStringLiteral("Fehler beim Stornieren des Belegs!"), mtError, mbOK);
        return false;
    }
    return true;
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Action_MehrfachstornierungExecute()
{
    if (!HasListItems()) {
        MessageDlg(keineDaten, mtInformation, mbOK);
        return;
    }
    if (!FListItemSaved) {
        MessageDlg(erstSpeichern, mtWarning, mbOK);
        return;
    }
    // The reload waits until the walk is finished, because it would close the dataset being
    // walked.
    forEachListItem([this] {
        if (ADOQuery_ListItem->FieldByName(QStringLiteral("SEL")).AsInteger() == 1)
            stornieren();
    });
    Action_RefreshList();
}

// Makes the checks that also stop a single cancellation, but collects the reasons for the shown
// cases instead of reporting them one by one. An empty result means that the run can be reset.
QString TFRAME_VerordnungenRechnungsnummern_Liste::blockierteFaelle()
{
    const TDateTime ard = CurrentARD();
    QStringList blocked;
    forEachListItem([&] {
        TADOQuery& c = *ADOQuery_ListItem;
        TCheckArAbrechnung check(this, c.FieldByName(QStringLiteral("QRI")).AsString(),
                                 c.FieldByName(QStringLiteral("QSI")).AsInteger());
        TArInfo info;
        const bool read = check.GetArInfo(info);
        const QString name = QStringLiteral("Beleg Nr. %1 (%2)")
                                 .arg(c.FieldByName(QStringLiteral("QBN")).AsString(),
                                      c.FieldByName(QStringLiteral("Kunde")).AsString());
        // The unreadable status is tested first, since the other answers rest on what was read.
        if (!read)
            blocked << name + QStringLiteral(": Abrechnungsstatus nicht lesbar");
        else if (info.istBereitgestellt)
            blocked << name + QStringLiteral(": erneut zur Abrechnung bereitgestellt");
        else if (CmpDateGreaterThan(check.GetMaxAR_Datum(), ard))
            blocked << name + QStringLiteral(": später erneut abgerechnet");
    });
    return MessageListLines(blocked).join(QLatin1Char('\n'));
}

// Puts the cases the list shows back into provision, all in one transaction. It has the service
// check itself, besides the menu hiding the entry, and changes nothing as soon as one case is
// blocked.
void TFRAME_VerordnungenRechnungsnummern_Liste::ARLaufZuruecksetzen()
{
    if (!HasListItems() || !serviceAdmin())
        return;
    if (!FListItemSaved) {
        MessageDlg(erstSpeichern, mtWarning, mbOK);
        return;
    }
    const TDateTime ard = CurrentARD();
    if (MessageDlg(QStringLiteral("Soll der Abrechnungslauf ") + DateTimeToStr(ard) +
                       QStringLiteral(" zurückgesetzt werden?"),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (const QString blocked = blockierteFaelle(); !blocked.isEmpty()) {
        MessageDlg(QStringLiteral("Der Abrechnungslauf kann nicht zurückgesetzt werden:\n\n") + blocked,
                   mtWarning, mbOK);
        return;
    }
    TConnection& conn = DM->ADOConnection;
    struct TFall
    {
        TVerordnungsSchluessel Verordnung;
        bool TA = false;
    };
    QList<TFall> faelle;
    // Collected before the transaction, so that no walk over the grid's dataset is needed while
    // the rows are locked.
    forEachListItem([&] {
        TADOQuery& c = *ADOQuery_ListItem;
        faelle << TFall{{QStringLiteral("tab_rezepte"), c.FieldByName(QStringLiteral("QRI")).AsString(),
                         c.FieldByName(QStringLiteral("QSI")).AsInteger()},
                        c.FieldByName(QStringLiteral("Stufe"))
                                .AsString()
                                .compare(QLatin1String("TA"), Qt::CaseInsensitive) == 0};
    });
    try {
        RetryInteractiveWrite(conn, VerordnungGesperrtText(faelle.size() > 1), [&] {
            TTransaction tx(conn);
            // The run's prescriptions with their billing rows, all of them before the first write
            // and in the one order of every writer.
            QList<TVerordnungsSchluessel> rezepte;
            for (const TFall& f : std::as_const(faelle))
                rezepte << f.Verordnung;
            LockVerordnungen(conn, rezepte, TRezeptSperre::Abrechnung);
            for (const TFall& f : std::as_const(faelle)) {
                const QString id = sqlfString(f.Verordnung.RezeptID, true);
                const QString st = QString::number(f.Verordnung.StandortID);
                // MySQL evaluates the assignments from left to right, so AR_Datum takes the old
                // AR_bis before that becomes 2999-12-31; in the other order both would end up as
                // 2999-12-31. A row billed on 2024-03-05 up to 2024-02-29 then carries 2024-02-29
                // as its date and an open end. The condition still compares the run time the row
                // had before.
                conn.ExecSQL(
                    QStringLiteral("UPDATE tab_rezepte_ar SET Stufe=") +
                    sqlfString(f.TA ? QStringLiteral("bereitTA") : QStringLiteral("bereitEA"), true) +
                    QStringLiteral(", AR_Datum = AR_bis, AR_bis = \"2999-12-31\", ATN = NULL, EP = NULL, "
                                   "BN = NULL, RN = NULL WHERE AR_Datum=") +
                    sqlfDateTime(true, ard) + QStringLiteral(" AND Rezept_ID=") + id +
                    QStringLiteral(" AND Standort_ID=") + st);
                // A final billing goes along with the finished mark on the prescription, so the
                // mark has to go as well. For a partial billing it is left alone.
                if (!f.TA)
                    conn.ExecSQL(
                        QStringLiteral(
                            "UPDATE tab_rezepte SET istFertig=0, FertigDatum=NULL WHERE Rezept_ID = ") +
                        id + QStringLiteral(" AND StandortID = ") + st);
                // Runs after the row has changed and inside the same transaction, so it works on
                // the new state and is undone with it.
                TCheckArAbrechnung check(this, f.Verordnung.RezeptID, f.Verordnung.StandortID);
                check.FixLegacyARFields(conn);
            }
            tx.Commit();
        });
    } catch (const ELockRefused& e) {
        ShowLockRefusal(e);
        return;
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Der Abrechnungslauf konnte nicht zurückgesetzt werden:\n\n") + e.Message(),
                   mtError, mbOK);
        return;
    }
    // The reset cases no longer belong to this run, so the runs are read again and the cursor goes
    // to the first.
    ExtRefreshExecute();
    ADOQuery_Liste->First();
}

// Turns the final billing of the current case into a partial one, which leaves the prescription
// open for further billing. Date, numbers and price of the billing row stay, unlike in the reset
// of a whole run.
void TFRAME_VerordnungenRechnungsnummern_Liste::EAStatusZuruecksetzen()
{
    if (!HasListItems() || !serviceAdmin())
        return;
    TADOQuery& c = *ADOQuery_ListItem;
    if (c.FieldByName(QStringLiteral("Stufe")).AsString().compare(QLatin1String("EA"), Qt::CaseInsensitive) !=
        0)
        return;
    if (!FListItemSaved) {
        MessageDlg(erstSpeichern, mtWarning, mbOK);
        return;
    }
    const QString id = listItem("QRI");
    const int st = c.FieldByName(QStringLiteral("QSI")).AsInteger();
    if (MessageDlg(QStringLiteral("Soll die Endabrechnung von Beleg Nr. ") + listItem("QBN") +
                       QStringLiteral(" in eine Teilabrechnung zurückgesetzt werden?"),
                   mtConfirmation, mbYes | mbNo, 0, mbNo) != mrYes)
        return;
    const TDateTime ard = CurrentARD();
    {
        TCheckArAbrechnung check(this, id, st);
        TArInfo info;
        QString reason;
        // The same three obstacles as in blockierteFaelle, here for one case. A later billing or a
        // new provision would rest on the status that is about to change.
        if (!check.GetArInfo(info))
            reason = QStringLiteral("Abrechnungsstatus nicht lesbar");
        else if (info.istBereitgestellt)
            reason = QStringLiteral("erneut zur Abrechnung bereitgestellt");
        else if (CmpDateGreaterThan(check.GetMaxAR_Datum(), ard))
            reason = QStringLiteral("später erneut abgerechnet");
        if (!reason.isEmpty()) {
            MessageDlg(QStringLiteral("Der Status kann nicht zurückgesetzt werden:\n\nBeleg Nr. %1 (%2): %3")
                           .arg(listItem("QBN"), listItem("Kunde"), reason),
                       mtWarning, mbOK);
            return;
        }
    }
    TConnection& conn = DM->ADOConnection;
    try {
        RetryInteractiveWrite(conn, VerordnungGesperrtText(), [&] {
            TTransaction tx(conn);
            TCheckArAbrechnung check(this, id, st);
            // Locks the prescription and its billing rows before the first write, as the other
            // writers do.
            check.LockRezeptUndAbrechnung(conn);
            // The condition on stage EA leaves the row alone if it is no longer a final billing.
            conn.ExecSQL(
                QStringLiteral("UPDATE tab_rezepte_ar SET Stufe=\"TA\" WHERE Stufe=\"EA\" AND AR_Datum=") +
                sqlfDateTime(true, ard) + QStringLiteral(" AND Rezept_ID=") + sqlfString(id, true) +
                QStringLiteral(" AND Standort_ID=") + QString::number(st));
            conn.ExecSQL(
                QStringLiteral("UPDATE tab_rezepte SET istFertig=0, FertigDatum=NULL WHERE Rezept_ID = ") +
                sqlfString(id, true) + QStringLiteral(" AND StandortID = ") + QString::number(st));
            check.FixLegacyARFields(conn);
            tx.Commit();
        });
    } catch (const ELockRefused& e) {
        ShowLockRefusal(e);
        return;
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Der Status konnte nicht zurückgesetzt werden:\n\n") + e.Message(), mtError,
                   mbOK);
        return;
    }
    ExtRefreshExecute();
}

// Fills the billing form with the stored run and shows it, so that the export can be repeated
// without collecting the cases again. External runs are left out.
void TFRAME_VerordnungenRechnungsnummern_Liste::Action_ReExportDMRZExecute()
{
    if (FListItemIsExtern || !ADOQuery_ListItem->Active())
        return;
    TADOQuery& c = *ADOQuery_ListItem;
    // Reloads on each way out from here, also after an exception or an empty run.
    const auto refresh = qScopeGuard([this] { Action_RefreshList(); });
    TForm_Abrechnung_GKV form(nullptr);
    form.SetCaption(Action_ReExportDMRZ->text());
    form.LabelExportFolder->setText(GetExportFolder());
    TAbrechnungslauf& lauf = form.Lauf();
    lauf.BisDatum = Now();
    // Keeps the original run time, by which the billing rows of this run are found; a new one
    // would stand for a different run.
    lauf.AbrechnungsDateTime = CurrentARD();
    lauf.SetIK(CurrentIK());
    lauf.RezeptArtID = ADOQuery_Liste->FieldByName(QStringLiteral("RID")).AsInteger();
    lauf.IK_Modus = -1;
    forEachListItem([&] {
        // A run holds one kind of prescription, Reha or FkT; a mixed list stops the export before
        // the form opens.
        if (c.FieldByName(QStringLiteral("QRA")).AsInteger() != lauf.RezeptArtID)
            throw Exception(QStringLiteral("Ungültige Rezeptart"));
        // The entries of the run list have fixed places: ten characters of id, then the location
        // in characters 11 to 13. A shorter id would shift the location, so it is refused, and a
        // longer one is cut.
        const QString id = c.FieldByName(QStringLiteral("QRI")).AsString().trimmed().left(10);
        if (id.size() != 10)
            throw Exception(QStringLiteral("Ungültige Rezept-ID"));
        lauf.RezeptIdListe << RunListEntry(id, c.FieldByName(QStringLiteral("QSI")).AsInteger(),
                                           int(c.FieldByName(QStringLiteral("QAR")).AsLargeInt()));
    });
    if (lauf.RezeptIdListe.isEmpty()) {
        MessageDlg(QStringLiteral("Keine Verordnungen gefunden"), mtInformation, mbOK);
        return;
    }
    // When the hook is set it takes the place of the modal dialog. Either way the folder is read
    // after the form has been used, so a choice made there is remembered.
    if (ShowRunForm)
        ShowRunForm(form);
    else
        form.ShowModal();
    LastExportFolder = form.LabelExportFolder->text();
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Action_BelegnummerndruckExecute()
{
    if (!HasListItems()) {
        MessageDlg(QStringLiteral("Keine Daten für Belegnummerndruck vorhanden"), mtInformation, mbOK);
        return;
    }
    const QString ik = CurrentIK();
    QList<TBelegnummerndruckFall> faelle;
    forEachListItem([&] {
        TADOQuery& c = *ADOQuery_ListItem;
        TBelegnummerndruckFall f;
        // The receipt number is built anew from IK, prescription id and location, not taken from
        // the QBN column.
        f.Belegnummer = MakeBelegnummer(ik, c.FieldByName(QStringLiteral("QRI")).AsString(),
                                        c.FieldByName(QStringLiteral("QSI")).AsInteger());
        f.Kunde = c.FieldByName(QStringLiteral("Kunde")).AsString();
        // The first letter of the kind: "Reha" gives "R", "FkT" gives "F".
        f.VOArt = c.FieldByName(QStringLiteral("RezeptArt")).AsString().left(1);
        f.Ausstellungsdatum = c.FieldByName(QStringLiteral("QAD")).AsDateTime();
        faelle << f;
    });
    if (ShowBelegnummern)
        ShowBelegnummern(faelle);
    else
        ShowBelegnummerndruck(this, faelle);
}

// Needs just the run, so it also works when its cases could not be locked and the case list is
// closed.
void TFRAME_VerordnungenRechnungsnummern_Liste::Action_QRCodePrintExecute()
{
    if (!ADOQuery_Liste->Active() || ADOQuery_Liste->IsEmpty())
        return;
    ShowQRCodePrint(this, sqlfDateTime(false, CurrentARD()), CurrentIK(),
                    ADOQuery_Liste->FieldByName(QStringLiteral("IKB")).AsString());
}

// The dialog works by invoice number, so the case must have one, and it has to be stored, because
// the dialog gets the number and the run instead of the edited rows.
void TFRAME_VerordnungenRechnungsnummern_Liste::Action_ForderungsmanagmentKostentraegerExecute()
{
    if (!HasListItems() || listItem("QRN").trimmed().isEmpty())
        return;
    if (!FListItemSaved) {
        MessageDlg(erstSpeichern, mtWarning, mbOK);
        return;
    }
    const QString rn = listItem("QRN");
    if (ShowKuerzungen)
        ShowKuerzungen(this, rn, CurrentARD(), CurrentIK());
    else
        TFORM_Dlg_AR_Kuerzungen::Execute(this, rn, CurrentARD(), CurrentIK());
    // Payments entered in the dialog show up after the cases have been read again.
    Action_ListItemChange();
}

// Sets the entries for the current run and case. The methods behind most of them check the rows
// again, since keys and buttons reach them without this menu.
void TFRAME_VerordnungenRechnungsnummern_Liste::UpdateListItemMenu()
{
    const TOstraBenutzerClass* user = LoggedInUser();
    const bool service = serviceAdmin();
    const bool runs = ADOQuery_Liste->Active() && !ADOQuery_Liste->IsEmpty();
    const bool cases = HasListItems();
    Action_ARLaufZuruecksetzen->setVisible(service && runs);
    Action_EAStatusZuruecksetzen->setVisible(service && cases);
    const bool hasRN = cases && !listItem("QRN").trimmed().isEmpty();
    // Cancelling needs the option to alter existing data. In an external run the case must also
    // have an invoice number, which matches the check in stornieren.
    const bool storno = cases && RewritePermission() && (!FListItemIsExtern || hasRN);
    Action_ListItemUndoRecord->setEnabled(storno);
    Action_Mehrfachstornierung->setEnabled(storno);
    Action_EditRN->setEnabled(cases && !FListItemIsExtern);
    // Without a logged-in user this entry stays off, since it needs an explicit right.
    Action_ForderungsmanagmentKostentraeger->setEnabled(hasRN && user &&
                                                        user->Aenderrrechte.ForderungsmanagmentKostentraeger);
}

// Handles the keys of both grids before the grids see them; true swallows the key, false passes it
// on.
bool TFRAME_VerordnungenRechnungsnummern_Liste::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys of the number block carry a modifier of their own; without removing it, Enter there
        // would not count as a plain Enter.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == OstraDevDbGrid_Masterdata && enter && mods == Qt::NoModifier) {
            OstraDevDbGrid_ListItem->setFocus();
            return true;
        }
        if (watched == OstraDevDbGrid_ListItem) {
            TOstraDevDbGrid& g = *OstraDevDbGrid_ListItem;
            // While a case is being edited, Escape belongs to the grid, which uses it to drop the
            // edit. Otherwise it leads back to the runs.
            if (key->key() == Qt::Key_Escape && !g.EditorMode() &&
                !(ADOQuery_ListItem->Active() && ADOQuery_ListItem->State() == dsEdit)) {
                OstraDevDbGrid_Masterdata->setFocus();
                return true;
            }
            if (enter && (mods & Qt::ControlModifier)) {
                CallGuarded([this] { Action_CallCustomerExecute(); });
                return true;
            }
            if (enter && mods == Qt::NoModifier && !g.EditorMode()) {
                // With direct editing on, Enter goes on to the grid and opens its cell editor;
                // otherwise the input dialog comes up. For an external run that method shows a
                // notice instead.
                if (FListItemIsExtern || !CheckBoxListItemEditInList->isChecked()) {
                    CallGuarded([this] { Action_EditRNExecute(); });
                    return true;
                }
                return false;
            }
            if (key->key() == Qt::Key_Delete && (mods & Qt::ControlModifier)) {
                CallGuarded([this] { Action_ListItemUndoRecordExecute(); });
                return true;
            }
            // Space toggles the mark only while the cursor stands in the mark column, so it can
            // still be typed into a number.
            if (key->key() == Qt::Key_Space && mods == Qt::NoModifier && g.SelectedIndex() == 0) {
                CallGuarded([this] { Action_ToggleItemSelection(); });
                return true;
            }
            // The cursor stays in the invoice-number column.
            if ((key->key() == Qt::Key_Right || key->key() == Qt::Key_Tab || key->key() == Qt::Key_End) &&
                g.SelectedIndex() >= 1)
                return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == OstraDevDbGrid_ListItem) {
        // Entering the grid puts the cursor on the invoice number, the column the user works in.
        if (OstraDevDbGrid_ListItem->SelectedIndex() != 1)
            OstraDevDbGrid_ListItem->SetSelectedIndex(1);
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}

// Hands the datasets to the report under fixed names, by which its bands refer to them. The cost
// bearers are read anew for each print, because they depend on the current cases.
bool TFRAME_VerordnungenRechnungsnummern_Liste::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    AddReportDataSet(QStringLiteral("RechnungsnummernAbrechnung"), ADOQuery_Liste.get());
    AddReportDataSet(QStringLiteral("RechnungsnummernBelege"), ADOQuery_ListItem.get());
    // One invoice per cost bearer: the IKs the cases the list shows are billed to, each with its
    // own stored invoice numbers. Without a case list there is nobody to invoice.
    TADOQuery& k = *ADOQuery_Kostentraeger;
    k.Close();
    // Uses the SQL of the shown list, so the invoices cover the same cases, including the filter
    // on finished ones. Without a case list the query runs with an empty IK and no run time, so
    // the report still finds its columns.
    k.SQL.SetText(BuildRechnungsnummernKostentraegerSQL(
        CurrentIK(), ADOQuery_ListItem->Active()
                         ? ADOQuery_ListItem->SQL.Text()
                         : BuildRechnungsnummernBelegeSQL(QString(), NullDate, true)));
    k.Open();
    AddReportDataSet(kostentraegerSet, &k);
    return true;
}

// Stops a print of invoices when a case has no cost bearer with an address, and names those cases.
// Other reports are not held up by this.
bool TFRAME_VerordnungenRechnungsnummern_Liste::CanRunReport(TReport& Report)
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanRunReport(Report))
        return false;
    // Invoices to the cost bearers: a case whose invoice would reach nobody is named before
    // anything prints.
    bool invoices = false;
    // A report counts as one with invoices when at least one band on one of its pages uses the
    // cost bearer data set.
    for (const auto& page : Report.Template().Pages)
        for (const auto& band : page->Bands)
            invoices |= band->DataSet.compare(kostentraegerSet, Qt::CaseInsensitive) == 0;
    if (!invoices || !DM || !ADOQuery_ListItem->Active())
        return true;
    const QString ohne =
        KostentraegerOhneAnschriftText(DM->ADOConnection, CurrentIK(), ADOQuery_ListItem->SQL.Text());
    if (ohne.isEmpty())
        return true;
    MessageDlg(ohne, mtWarning, mbOK);
    return false;
}

// Asks about unsaved numbers and then gives up cases, lock and runs in this order. The result
// stays false when the user cancels or an error ends the guarded block early, so the frame remains
// open.
bool TFRAME_VerordnungenRechnungsnummern_Liste::CanFrameClose()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanFrameClose())
        return false;
    bool closed = false;
    CallGuarded([this, &closed] {
        if (!Action_ListItemSaveExecute())
            return;
        // Closing the queries moves their cursors; the flag keeps the scroll handlers from asking
        // or loading meanwhile.
        m_refreshing = true;
        const auto done = qScopeGuard([this] { m_refreshing = false; });
        ADOQuery_ListItem->Close();
        UnlockListItem();
        ADOQuery_Liste->Close();
        closed = true;
    });
    return closed;
}

void TFRAME_VerordnungenRechnungsnummern_Liste::ExtRefreshExecute()
{
    // Cancel in the save question is ignored here; the list's refresh asks again.
    if (!FListItemSaved)
        Action_ListItemSaveExecute();
    Action_RefreshList();
}

void TFRAME_VerordnungenRechnungsnummern_Liste::ExtSaveExecute()
{
    Action_ListItemSaveExecute();
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Action_MasterData_FirstExecute()
{
    // The second argument names the move, here and in the three methods below: 0 first, 1 prior, 2
    // next, 3 last.
    NavigateQuery(ADOQuery_Liste.get(), 0);
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_Liste.get(), 1);
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Action_MasterData_NextExecute()
{
    // A move changes the current run, so unsaved numbers bring up the save question of the
    // BeforeScroll handler first.
    NavigateQuery(ADOQuery_Liste.get(), 2);
}

void TFRAME_VerordnungenRechnungsnummern_Liste::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_Liste.get(), 3);
}
