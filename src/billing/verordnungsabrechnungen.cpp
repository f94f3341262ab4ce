/*
 * Lists the prescriptions provided for billing and starts a run over the ticked ones of a single
 * IK. Free functions build the SQL and the notes from a TAbrechnungsListeFilter; the frame fills
 * that filter from its controls, opens the query with it, and reads the ticks, image columns and
 * run entries back from the dataset. Choosing an IK takes a lock and reads the list with its rows
 * ticked; the run then checks the ticked rows, shows their details and opens the run form. The
 * tick column SEL is computed by the query, so refreshKeepingChoice has to carry the ticks over a
 * new read. m_refreshing, m_keepIKChoice and InCloseUpIK tell a refresh whether it may run and
 * what becomes of the IK choice.
 */
#include "billing/verordnungsabrechnungen.h"

#include "billing/abrechnung_gkv.h"
#include "billing/arstufen.h"
#include "billing/billingrun.h"
#include "billing/falldaten.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "billing/verordnungsabrechnungen_details.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/hintlabel.h"
#include "components/imagelist.h"
#include "components/ostradevadodataset.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/exportfolder.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "devices/signature/form_dlg_digitale_signatur_viewer.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "prescriptions/arstufe.h"
#include "prescriptions/besuchsverlauf.h"
#include "prescriptions/checkar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A lock is found again by this table name, the IK and lockStandort together, so LockIK and
// UnlockIK must pass the same three values.
const QString lockTable = QStringLiteral("Abrechnungslauf");
// The filter panel's width unless the chosen IK needs more.
constexpr int filterPanelWidth = 190;
// The IK lock is one for all locations.
constexpr int lockStandort = 60000;

// Text is a UTF-8 literal and has to go through QString::fromUtf8. Code becomes the combo item's
// data and reaches the SQL from there as the RehaPosNr text.
struct TPosition
{
    const char* Text;
    int Code;
};
// The choice is read through the item data and not through the index, so entries may be added or
// reordered as long as Text and Code belong together.
const TPosition rehaPositionen[] = {{"604503 allg. Rehasport", 604503},
                                    {"604504 Herzsport", 604504},
                                    {"604507 Schwerstbehinderte", 604507},
                                    {"604508 Herzsport für Kinder", 604508},
                                    {"604509 Rehasport im Wasser", 604509},
                                    {"604510 Stärkung Selbstbewusstsein", 604510},
                                    {"604511 Rehasport für Kinder", 604511},
                                    {"604512 Kinder im Wasser", 604512},
                                    {"604513 schwerstbehinderter Kinder", 604513},
                                    {"604514 Herzinsuffizienzgruppen", 604514}};
const TPosition fktPositionen[] = {{"704505 Trockengymnastik", 704505}, {"704506 Wassergymnastik", 704506}};

// Serves as image 0 of both image lists, so that a 0 in an image column draws nothing. A new
// QPixmap has undefined content, which makes the fill necessary.
QPixmap empty()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The page of a stored prescription scan.
QPixmap page()
{
    QPixmap pixmap = empty();
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 5.5));
    p.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
    return pixmap;
}

// An administrator gets no condition at all. For others an empty list of locations becomes IN
// (-1), because IN () is a syntax error and leaving the condition out would list every location.
// The column stands without an alias: the billing and IK tables spell theirs Standort_ID, and the
// list query merges the one of t2 through USING.
QString standortFilter(const TAbrechnungsListeFilter& F)
{
    return F.IstAdmin ? QString()
                      : QStringLiteral(" AND StandortID IN (") +
                            (F.AllowedStandorte.isEmpty() ? QStringLiteral("-1") : F.AllowedStandorte) +
                            QLatin1Char(')');
}

// The visits of the billing row's window, all of them or the signed ones.
QString visitCount(bool Signed)
{
    // The mask 126 covers the bits 2 to 64: a Leistung of 1 or 128 is not counted, a 3 is. Both
    // variants share every condition except the join to the signatures, so that calcFields can
    // compare the two numbers. The join counts a visit once per signature row, so the comparison
    // rests on one such row per visit.
    return QStringLiteral("(SELECT COUNT(*) FROM tab_besuchsverlauf bv%1 WHERE (bv.Leistung&126)<>0 AND "
                          "bv.RKV_ID=r.Rezept_ID AND bv.StandortID=r.StandortID AND %2)")
        .arg(Signed
                 ? QStringLiteral(" INNER JOIN tab_besuchsverlauf_dsig bvds ON bvds.Verlauf_ID=bv.Verlauf_ID "
                                  "AND bvds.Standort_ID=bv.StandortID")
                 : QString(),
             AbrechnungsFensterSQL(QStringLiteral("bv"), QStringLiteral("r"),
                                   QStringLiteral("DATE(ra.AR_Datum)")));
}

} // namespace

// Asks for all the cases in one query and returns the designations of those without an open
// billing row in a provided stage. An empty result means that every case is still provided.
QStringList NichtMehrBereitgestellt(TConnection& Connection, const QList<QPair<QString, int>>& Faelle)
{
    // Without cases the condition would end in "AND ()", which is not valid SQL.
    if (Faelle.isEmpty())
        return {};
    QStringList keys;
    for (const auto& f : Faelle)
        keys << QStringLiteral("(Rezept_ID=%1 AND Standort_ID=%2)")
                    .arg(sqlfString(f.first, true))
                    .arg(f.second);
    // Both sides are compared in upper case as "ID|location", for instance "AB12345678|3", so a
    // different spelling in the database does not count as missing. Only the database side is
    // trimmed here; the caller hands over trimmed IDs.
    QSet<QString> offen;
    for (const QVariantList& row :
         Connection
             .Select(QStringLiteral("SELECT Rezept_ID, Standort_ID FROM tab_rezepte_ar WHERE Stufe IN "
                                    "(\"bereitTA\",\"bereitEA\") AND AR_Bis=\"2999-12-31\" AND (") +
                     keys.join(QStringLiteral(" OR ")) + QLatin1Char(')'))
             .Rows)
        offen.insert(row.value(0).toString().trimmed().toUpper() + QLatin1Char('|') +
                     row.value(1).toString());
    // The designation costs a lookup of its own, so it is fetched just for the cases that are
    // gone.
    QStringList weg;
    for (const auto& f : Faelle)
        if (!offen.contains(f.first.toUpper() + QLatin1Char('|') + QString::number(f.second)))
            weg << VerordnungBezeichnung(Connection, f.first, f.second);
    return weg;
}

// An empty result is what releases the run: the refresh enables the action exactly when no reason
// is returned. The reasons are tested in the order in which the user has to act.
QString AbrechnenGesperrtHinweis(int RezeptArt, bool IKGewaehlt, bool IKsVorhanden)
{
    const QString lauf =
        QStringLiteral(" Ein Abrechnungslauf rechnet die Verordnungen einer Verordnungsart für ein IK ab.");
    // The kind comes before the IK, because changing the kind rebuilds the IK list and drops the
    // choice. Someone who already has an IK is therefore told to choose it again.
    if (RezeptArt <= 0)
        return (IKGewaehlt
                    ? QStringLiteral("„Verordnungen abrechnen“ ist erst möglich, wenn unter "
                                     "„Verordnungsart“ Rehabilitationssport oder Funktionstraining und "
                                     "danach erneut das IK gewählt ist.")
                    : QStringLiteral("„Verordnungen abrechnen“ ist erst möglich, wenn zuerst unter "
                                     "„Verordnungsart“ Rehabilitationssport oder Funktionstraining und "
                                     "danach unter „abrechnen für IK“ das IK gewählt ist.")) +
               lauf;
    if (IKGewaehlt)
        return QString();
    if (!IKsVorhanden)
        return QStringLiteral("Bis zum gewählten Tag ist keine Verordnung dieser Art zur Abrechnung "
                              "bereitgestellt, daher kann kein IK gewählt und nichts abgerechnet werden.");
    return QStringLiteral("„Verordnungen abrechnen“ ist erst möglich, wenn unter „abrechnen für IK“ das IK "
                          "gewählt ist.") +
           lauf;
}

// The entry has fixed positions: ten characters of the ID, three digits of the location, then the
// AR number. ID 1234567890 at location 7 with AR 2 gives "12345678900072". left(10) shortens but
// does not pad, so a shorter ID would shift everything behind it; startRun refuses those. A
// location above 999 would shift the AR number in the same way.
QString RunListEntry(const QString& Rezept_ID, int StandortID, int AR)
{
    return Rezept_ID.trimmed().left(10) + QStringLiteral("%1").arg(StandortID, 3, 10, QLatin1Char('0')) +
           QString::number(AR);
}

// The inner select computes and names the columns, the outer one sorts by those names. The
// resulting order by IK, insurer, insured person and issue date is also the order in which
// startRun collects the cases.
QString BuildAbrechnungsListeSQL(const TAbrechnungsListeFilter& F)
{
    // Rows come unticked while no IK is chosen and ticked once one is. The refresh relies on this:
    // a row new to the list needs no handling to be part of the run.
    QString s =
        F.IK.isEmpty() ? QStringLiteral(" CAST(0 AS SIGNED) SEL") : QStringLiteral(" CAST(1 AS SIGNED) SEL");
    s += QStringLiteral(
        ", r.RezeptArtID, r.Rezept_ID, r.Kunden_ID, r.StandortID, i.IK_Nummer IK, r.Ausstellungsdatum, "
        "r.AbgebrochenAm");
    // The provided row itself is counted along with the earlier ones that were not cancelled. With
    // two earlier billings and the current one AR is 3, and the list shows "3.AR".
    s += SubSelectColumn(
        QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar c WHERE c.Rezept_ID=r.Rezept_ID AND "
                       "c.Standort_ID=r.StandortID AND c.Stufe NOT IN (\"storno\",\"sysstorno\",\"inv\")"),
        QStringLiteral("AR"));
    s += QStringLiteral(", ra.AR_Datum, ") +
         NameSQL({QStringLiteral("t2.Familienname"), QStringLiteral("t2.Vorname")}) +
         QStringLiteral(
             " FullName, t2.VersichertenNr, "
             "t3.KassenNr, t3.KK_Name, i.IK_Modus, ra.Stufe, r.RehaPosNr, ra.Signatur_ID_UEL AS UEL, "
             "ra.Signatur_ID_LEB AS LEB");
    // CountDSig and CountAR are compared in calcFields to tell fully signed cases from partly
    // signed ones.
    s += QStringLiteral(", ") + visitCount(true) + QStringLiteral(" CountDSig, ") + visitCount(false) +
         QStringLiteral(" CountAR");
    s += QStringLiteral(", (SELECT COUNT(*) FROM tab_kunden_dokumente d WHERE ") +
         VerordnungsScanSQL(QStringLiteral("d"), QStringLiteral("r")) + QStringLiteral(") VOUpload");
    // Missing card or insurer data must not hide a case, hence the left joins to t2 and t3. The
    // join to the IK table is a left join too, but the WHERE below demands an IK_Nummer, so a case
    // without a matching IK drops out.
    s += QStringLiteral(" FROM tab_rezepte r INNER JOIN tab_rezepte_ar ra ON ra.Rezept_ID=r.Rezept_ID AND "
                        "ra.Standort_ID=r.StandortID "
                        "LEFT JOIN tab_kundendaten_kvk t2 USING (StandortID, KVK_ID) "
                        "LEFT JOIN tab_krankenkassen_daten t3 ON t2.KK_Nummer=t3.KassenNr "
                        "LEFT JOIN tab_iknummern i ON i.IK_lfd=ra.IK_lfd AND i.Standort_ID=ra.Standort_ID");
    // AR_Datum carries a time of day, so the comparison runs to the end of the cut-off day;
    // comparing with its midnight would lose the cases released during that day.
    s += QStringLiteral(" WHERE (i.IK_Nummer IS NOT NULL) AND (r.istFertig = 0) AND ra.AR_Datum<=") +
         sqlfDayEnd(true, F.BisDatum) + QStringLiteral(" AND ra.Stufe IN (\"bereitTA\",\"bereitEA\")");
    // The values are the positions in ComboBoxARKorr: 1 for corrected, 2 for uncorrected, and
    // anything else leaves both in.
    if (F.Korrektur == 1)
        s += QStringLiteral(" AND r.korrigiert=1");
    else if (F.Korrektur == 2)
        s += QStringLiteral(" AND r.korrigiert=0");
    // Number and running number must both match, since the entry in the IK combo stands for the
    // pair and not for the number alone.
    if (!F.IK.isEmpty())
        s += QStringLiteral(" AND (i.IK_Nummer=") + sqlfString(F.IK, true) +
             QStringLiteral(") AND (i.IK_lfd=") + QString::number(F.IK_lfd) + QLatin1Char(')');
    else
        s += QStringLiteral(" AND (ra.IK_lfd<>0)");
    if (F.RezeptArt == 1 || F.RezeptArt == 2)
        s += QStringLiteral(" AND (r.RezeptArtID = %1)").arg(F.RezeptArt);
    s += standortFilter(F);
    // The chosen location comes on top of the permitted ones, so it can narrow the list but never
    // widen it.
    if (F.StandortID > 0)
        s += QStringLiteral(" AND r.StandortID = %1").arg(F.StandortID);
    if (!F.RehaPosNr.isEmpty())
        s += QStringLiteral(" AND r.RehaPosNr = ") + sqlfString(F.RehaPosNr, true);
    return QStringLiteral("SELECT * FROM (SELECT") + s +
           QStringLiteral(" ) dbquery ORDER BY IK,KassenNr,VersichertenNr,Ausstellungsdatum");
}

// The number has to stand first in the text, because GetSelectedIK cuts it out of the entry again.
// IFNULL is needed since CONCAT with a NULL description would be NULL as a whole. Correction mode,
// position number and chosen location are not applied here, so an IK can be offered although those
// filters leave its list empty.
QString BuildIKListSQL(const TAbrechnungsListeFilter& F)
{
    QString s = QStringLiteral(
        "SELECT CONCAT(i.IK_Nummer,\" \",IFNULL(i.Beschreibung,\"\")) IK, i.IK_lfd FROM tab_rezepte r "
        "INNER JOIN tab_rezepte_ar ra ON ra.Rezept_ID=r.Rezept_ID AND r.StandortID=ra.Standort_ID "
        "LEFT JOIN tab_iknummern i ON i.IK_lfd=ra.IK_lfd AND i.Standort_ID=ra.Standort_ID "
        "WHERE (r.istFertig = 0) AND (i.IK_Nummer IS NOT NULL) AND (ra.AR_Datum IS NOT NULL) AND "
        "ra.AR_Datum<=");
    s += sqlfDayEnd(true, F.BisDatum) + QStringLiteral(" AND ra.Stufe IN (\"bereitTA\",\"bereitEA\")");
    s += standortFilter(F);
    // The kind is tested on the Rezept_ID here and on RezeptArtID in the list query. The two have
    // to agree, or an IK would be offered for a kind that lists none of its rows.
    if (F.RezeptArt == 1 || F.RezeptArt == 2)
        s += QStringLiteral(" AND (r.Rezept_ID ") + RezeptArtLikeSQL(F.RezeptArt) + QLatin1Char(')');
    return QStringLiteral("SELECT DISTINCT IK, IK_lfd FROM (") + s + QStringLiteral(") dbquery ORDER BY IK");
}

// Returns an empty text as soon as one active IK exists in the user's permitted locations; an
// administrator's count covers all locations.
QString KeineIKHinweis(TConnection& Connection, const TAbrechnungsListeFilter& F)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM tab_iknummern WHERE istAktiv=1");
    if (!F.IstAdmin)
        sql += QStringLiteral(" AND Standort_ID IN (") +
               (F.AllowedStandorte.isEmpty() ? QStringLiteral("-1") : F.AllowedStandorte) + QLatin1Char(')');
    if (Connection.SelectValue(sql).toInt() > 0)
        return QString();
    return QStringLiteral(
        "Es ist keine IK des Leistungserbringers eingetragen, daher kann nichts bereitgestellt "
        "oder abgerechnet werden. Die IKs werden in der Tabelle tab_iknummern eingetragen "
        "(siehe docs/first-setup.md).");
}

// Counts what the date condition of the list leaves out, using the same stages and locations.
// Kind, IK, position and correction mode are ignored, so the number can be larger than what a
// later day would add to the list as it is filtered now.
QString SpaeterBereitgestelltHinweis(TConnection& Connection, const TAbrechnungsListeFilter& F)
{
    const int n =
        Connection
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte r INNER JOIN tab_rezepte_ar ra ON "
                                        "ra.Rezept_ID=r.Rezept_ID AND r.StandortID=ra.Standort_ID "
                                        "INNER JOIN tab_iknummern i ON i.IK_lfd=ra.IK_lfd AND "
                                        "i.Standort_ID=ra.Standort_ID WHERE (r.istFertig = 0) AND "
                                        "ra.Stufe IN (\"bereitTA\",\"bereitEA\") AND ra.AR_Datum>") +
                         sqlfDayEnd(true, F.BisDatum) + standortFilter(F))
            .toInt();
    if (n <= 0)
        return QString();
    const QString tag = FormatDateTime(QStringLiteral("dd.mm.yyyy"), F.BisDatum);
    return n == 1
               ? QStringLiteral("Eine bereitgestellte Verordnung ist nach dem %1 datiert und erscheint erst, "
                                "wenn ihr Tag vorüber ist: es werden nur ganze Tage abgerechnet.")
                     .arg(tag)
               : QStringLiteral(
                     "%1 bereitgestellte Verordnungen sind nach dem %2 datiert und erscheinen erst, "
                     "wenn ihr Tag vorüber ist: es werden nur ganze Tage abgerechnet.")
                     .arg(n)
                     .arg(tag);
}

// Builds controls, grid and query without reading data, so the frame can be created without a
// connection: DM may be null here. The order matters within it, as the fields are added before the
// query opens and the grid gets its columns before they are addressed by number.
TFRAME_Verordnungsabrechnungen_Liste::TFRAME_Verordnungsabrechnungen_Liste(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_RezepteAR(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr)),
      ADOQuery_Standorte(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr))
{
    setObjectName(QStringLiteral("FRAME_Verordnungsabrechnungen"));
    SetFrameTitle(QStringLiteral("Abrechnung - Verordnungen GKV"));
    // Kept as a replaceable function; afterOpen calls it after each opening of the list and
    // accepts an empty one as false.
    ReadSignaturFlag = [] { return FORM_HF && FORM_HF->GetDSigZertifikat(QString()); };

    // The position in the list is the value of the calculated field: 0 nothing, 1 the green mark,
    // 2 the orange one. The scan column uses 0 and 1 of the second list.
    ImageList_Signatur = new TImageList(16, 16, this);
    ImageList_Signatur->Add(empty());
    ImageList_Signatur->Add(SignatureMark(QColor(20, 120, 40)));
    ImageList_Signatur->Add(SignatureMark(QColor(220, 130, 0)));
    ImageList_UploadVO = new TImageList(16, 16, this);
    ImageList_UploadVO->Add(empty());
    ImageList_UploadVO->Add(page());

    TADOQuery& q = *ADOQuery_RezepteAR;
    q.Name = QStringLiteral("ADOQuery_RezepteAR");
    // With batch locking a posted change stays in the client's row cache. The ticks need that,
    // because SEL is an expression of the query and has no table column to be written to.
    q.LockType = ltBatchOptimistic;
    ADOQuery_Standorte->Name = QStringLiteral("ADOQuery_Standorte");
    ADOQuery_Standorte->SQL.SetText(QStringLiteral("SELECT Standort_ID,BezeichnungKurz FROM tab_standorte"));
    // The location name is looked up in a second query instead of being joined. That query has to
    // be open before the list is, which AfterConstruction sees to.
    q.AddLookupField(QStringLiteral("Standort"), ftString, 50, QStringLiteral("StandortID"),
                     ADOQuery_Standorte.get(), QStringLiteral("Standort_ID"),
                     QStringLiteral("BezeichnungKurz"));
    for (const char* name : {"UEL_Display", "LEB_Display", "DS_Display", "VOUpload_Display"})
        q.AddCalcField(QString::fromLatin1(name), ftInteger);
    q.AddCalcField(QStringLiteral("AR_Label"), ftString, 5);
    q.AddCalcField(QStringLiteral("RezeptArt"), ftString, 4);
    q.AddCalcField(QStringLiteral("EXT"), ftString, 1);
    q.OnCalcFields = [this](TDataSet&) { calcFields(); };
    q.AfterOpen = [this](TDataSet&) { afterOpen(); };
    DataSource_RezepteAR.Name = QStringLiteral("DataSource_RezepteAR");
    DataSource_RezepteAR.SetDataSet(&q);
    // The labels written to here are created further down, so the query must not be opened before
    // the filter panel is complete.
    DataSource_RezepteAR.OnDataChange = [this](TDataSource&, TField*) {
        Label_KK_Name->setText(current("KK_Name"));
        Label_Standort->setText(current("Standort"));
    };

    // Each action runs its method through CallGuarded, so an exception from a query or a lock does
    // not escape into Qt's event handling.
    const auto action = [this](const char* name, const QString& caption, const QString& hint,
                               void (TFRAME_Verordnungsabrechnungen_Liste::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        connect(a, &QAction::triggered, this, [this, run] { CallGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    Action_Abrechnungslauf = action("Action_Abrechnungslauf", QStringLiteral("Verordnungen abrechnen"),
                                    QStringLiteral("gewählte Verordnungen abrechnen"),
                                    &TFRAME_Verordnungsabrechnungen_Liste::Action_AbrechnungslaufExecute);
    Action_Info_Rechnungslauf =
        action("Action_Info_Rechnungslauf", QStringLiteral("Details"),
               QStringLiteral("Detailinformationen der bereitgestellten Daten"),
               &TFRAME_Verordnungsabrechnungen_Liste::Action_Info_RechnungslaufExecute);
    Action_Load_Kunde = action("Action_Load_Kunde", QStringLiteral("&Kundenformular öffnen"), QString(),
                               &TFRAME_Verordnungsabrechnungen_Liste::Action_Load_KundeExecute);
    Action_Bemerkungen = action("Action_Bemerkungen", QStringLiteral("Bemerkungen zum Kunden"), QString(),
                                &TFRAME_Verordnungsabrechnungen_Liste::Action_BemerkungenExecute);
    Action_UndoArCode =
        action("Action_UndoArCode", QStringLiteral("Bereitstellung zur Abrechnung &zurücknehmen"), QString(),
               &TFRAME_Verordnungsabrechnungen_Liste::Action_UndoArCodeExecute);
    Action_Refresh_List = action("Action_Refresh_List", QStringLiteral("Aktualisieren"), QString(),
                                 &TFRAME_Verordnungsabrechnungen_Liste::Action_Refresh_ListExecute);
    Action_Abrechnungslauf->setEnabled(false);
    ToolBar_Buttons->addAction(Action_Abrechnungslauf);
    ToolBar_Buttons->addAction(Action_Info_Rechnungslauf);

    // No search in this list.
    Panel_Suchen_Buttons->setFixedHeight(0);
    Panel_Suchen_Buttons->hide();
    CheckBox_Filter_Enabled->hide();

    // The filter panel.
    // The controls scroll inside the panel: on a fresh centre the notes below the IK choice need
    // more height than the panel has at the main window's first size, and word-wrapped labels
    // squeezed by a layout lose their first and last lines.
    ScrollBox_Filter = new QScrollArea(Panel_Filter);
    ScrollBox_Filter->setObjectName(QStringLiteral("ScrollBox_Filter"));
    ScrollBox_Filter->setFrameShape(QFrame::NoFrame);
    ScrollBox_Filter->setWidgetResizable(true);
    ScrollBox_Filter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* controls = new QWidget(ScrollBox_Filter);
    controls->setObjectName(QStringLiteral("Panel_FilterControls"));
    auto* panel = new QVBoxLayout(controls);
    panel->setContentsMargins(0, 0, 0, 0);
    // No wider than its controls: the list beside it keeps room for the insured person's name.
    Panel_Filter->setMinimumWidth(filterPanelWidth);
    const auto label = [controls, panel](const char* name, const QString& text) {
        auto* l = new QLabel(text, controls);
        l->setObjectName(QString::fromLatin1(name));
        panel->addWidget(l);
        return l;
    };
    const auto combo = [controls, panel](const char* name) {
        auto* c = new QComboBox(controls);
        c->setObjectName(QString::fromLatin1(name));
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        panel->addWidget(c);
        return c;
    };
    Label_KK_Name = label("Label_KK_Name", QString());
    Label_KK_Name->setWordWrap(true);
    Label_Standort = label("Label_Standort", QString());
    Label_IK_Bez = label("Label_IK_Bez", QString());
    Label_IK_Bez->setWordWrap(true);
    label("Label_RA", QStringLiteral("Verordnungsart"));
    ComboBoxRA = combo("ComboBoxRA");
    // The index itself is the kind: 1 and 2 are compared with RezeptArtID, and 0 means no
    // restriction. A different order here would filter for the wrong kind.
    ComboBoxRA->addItems({QStringLiteral("(alle Verordnungen)"), QStringLiteral("Rehabilitationssport"),
                          QStringLiteral("Funktionstraining")});
    label("Label_HMPosNr", QStringLiteral("Heilmittelpositionsnummer"));
    ComboBoxHMPosNr = combo("ComboBoxHMPosNr");
    label("Label_BisDatum", QStringLiteral("abrechnen bis einschl."));
    DateTimePickerBisDatum = new TOstraDevDateTimeEdit(controls, TDateTimeField::Date);
    DateTimePickerBisDatum->setObjectName(QStringLiteral("DateTimePickerBisDatum"));
    DateTimePickerBisDatum->setCalendarPopup(true);
    panel->addWidget(DateTimePickerBisDatum);
    label("Label_IK", QStringLiteral("abrechnen für IK"));
    ComboBoxIK = combo("ComboBoxIK");
    Label_AbrechnenHinweis = label("Label_AbrechnenHinweis", QString());
    MakeHintLabel(Label_AbrechnenHinweis);
    Label_Hinweis = label("Label_Hinweis", QString());
    MakeHintLabel(Label_Hinweis);
    label("Label_ARKorr", QStringLiteral("Korrekturmodus"));
    ComboBoxARKorr = combo("ComboBoxARKorr");
    // The index goes unchanged into the Korrektur field of the filter, so the order has to match
    // the cases in BuildAbrechnungsListeSQL.
    ComboBoxARKorr->addItems(
        {QStringLiteral("alle"), QStringLiteral("nur korrigierte"), QStringLiteral("nur unkorrigierte")});
    GroupBox_DSig = new QGroupBox(QStringLiteral(" Digital signieren durch "), controls);
    GroupBox_DSig->setObjectName(QStringLiteral("GroupBox_DSig"));
    auto* dsig = new QVBoxLayout(GroupBox_DSig);
    Button_UEL = new QPushButton(QStringLiteral("Übungsleiter"), GroupBox_DSig);
    Button_UEL->setObjectName(QStringLiteral("Button_UEL"));
    Button_LEB = new QPushButton(QStringLiteral("Leistungserbringer"), GroupBox_DSig);
    Button_LEB->setObjectName(QStringLiteral("Button_LEB"));
    dsig->addWidget(Button_UEL);
    dsig->addWidget(Button_LEB);
    panel->addWidget(GroupBox_DSig);
    label("Label_Standort_Filter", QStringLiteral("Standort"));
    ComboBox_Standort = combo("ComboBox_Standort");
    panel->addStretch(1);
    ScrollBox_Filter->setWidget(controls);
    // The cast is unchecked: the base class must have given Panel_Filter a QVBoxLayout before this
    // point.
    static_cast<QVBoxLayout*>(Panel_Filter->layout())->addWidget(ScrollBox_Filter, 1);

    // The combos are connected through activated, which fires for a user's choice but not for
    // clear or setCurrentIndex. The refresh can therefore rebuild ComboBoxIK without starting
    // itself again.
    connect(ComboBoxRA, &QComboBox::activated, this, [this] { CallGuarded([this] { ComboBoxRAChange(); }); });
    connect(ComboBoxHMPosNr, &QComboBox::activated, this,
            [this] { CallGuarded([this] { Action_Refresh_ListExecute(); }); });
    connect(ComboBox_Standort, &QComboBox::activated, this,
            [this] { CallGuarded([this] { Action_Refresh_ListExecute(); }); });
    connect(ComboBoxIK, &QComboBox::activated, this,
            [this] { CallGuarded([this] { ComboBoxIKCloseUp(); }); });
    // A change of the correction mode is treated like a new choice of the IK: the lock is taken
    // afresh and all rows of the new list come ticked.
    connect(ComboBoxARKorr, &QComboBox::activated, this,
            [this] { CallGuarded([this] { ComboBoxIKCloseUp(); }); });
    // editingFinished comes on Enter and when the focus leaves, not on every keystroke, so a
    // half-typed date does not read the list.
    connect(DateTimePickerBisDatum, &QDateTimeEdit::editingFinished, this,
            [this] { CallGuarded([this] { DateTimePickerBisDatumChange(); }); });
    connect(Button_UEL, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { ShowSignaturErfassung(1); }); });
    connect(Button_LEB, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { ShowSignaturErfassung(2); }); });

    // The grid.
    TOstraDevDbGrid& grid = *OstraDevDbGrid_Masterdata;
    // The order is fixed by the code below, which addresses the columns by their position from 0
    // for SEL to 17 for RehaPosNr. A column inserted in the middle means adjusting all those
    // numbers.
    const struct
    {
        const char* field;
        const char* title;
        const char* hint;
        int width;
    } columns[] = {{"SEL", " ", "Auswahl zur Abrechnung", 22},
                   {"DS_Display", "DS", "elektronische Unterschriften vorhanden", 24},
                   {"UEL_Display", "ÜL", "Unterschrift des Übungsleiters", 24},
                   {"LEB_Display", "LE", "Unterschrift des Leistungserbringers", 24},
                   {"VOUpload_Display", "VO", "Scan der Verordnung vorhanden", 24},
                   {"FullName", "Kunde", "Name des Kunden (aus der Verordnung)", 200},
                   {"AR_Label", "AR", "Art der Abrechnung", 34},
                   {"Kunden_ID", "", "", 80},
                   {"StandortID", "", "", 40},
                   {"Rezept_ID", "Rezept", "Rezept-Identifikation", 80},
                   {"RezeptArt", "RA", "Rezeptart", 30},
                   {"IK", "IK", "Institutionskennzeichen des Leistungserbringers", 62},
                   {"Ausstellungsdatum", "verordnet", "Ausstellungsdatum der Verordnung", 64},
                   {"AbgebrochenAm", "abgebrochen", "Abbruchdatum der Verordnung", 80},
                   {"AR_Datum", "zum", "Freigabe zur Abrechnung am", 64},
                   {"EXT", "(ext)", "Kennzeichen für externe Abrechnung", 40},
                   {"Standort", "Standort", "", 62},
                   {"RehaPosNr", "", "", 60}};
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            grid.Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
        column->Description = QString::fromUtf8(c.hint);
    }
    TOstraDevColumn* sel = grid.Columns()[0];
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    // Columns 1 to 3 show signature marks and column 4 the page of the scan; the cell value picks
    // the image.
    for (int i = 1; i <= 4; ++i) {
        TOstraDevColumn* image = grid.Columns()[i];
        image->SetDrawStyle(cdsListImage);
        image->SetImageList(i == 4 ? ImageList_UploadVO : ImageList_Signatur);
        image->SetAlignment(Qt::AlignCenter);
    }
    // The list fits its frame: the name takes what the fixed columns leave (they are kept narrow
    // enough that it keeps room at the main window's first size); it and the location end in "…"
    // where they must and show whole on a hover. The codes, flags and dates show whole.
    grid.SetFitColumnsToWidth(true);
    grid.Columns()[5]->SetAutoWidth(true);
    // 5 is the name and 16 the location.
    for (int text : {5, 16})
        grid.Columns()[text]->SetTextEllipsis(true);
    // These are Kunden_ID, StandortID, Rezept_ID, AbgebrochenAm, EXT and RehaPosNr.
    for (int hidden : {7, 8, 9, 13, 15, 17})
        grid.Columns()[hidden]->SetVisible(false);
    // The grid itself edits nothing. A click in the tick column arrives in GridCellClick, which
    // changes the row in the dataset.
    grid.SetOptions(grid.Options() | dgRowSelect);
    grid.SetReadOnly(true);
    TOstraDevDbGridExportOptions exportOptions = grid.ExportOptions();
    exportOptions.ExportFileFormats = efCSV | efHTML;
    exportOptions.ExportDialogTitle = QStringLiteral("Abrechnung - Verordnungen GKV");
    grid.SetExportOptions(exportOptions);
    grid.OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (TOstraDevColumn* c = g->SelectedColumn())
            CallGuarded([this, c] { GridCellClick(c->FieldName()); });
    };
    // A double click in the tick column is left out, since its clicks are meant for the tick and
    // should not take the user away from the list.
    grid.OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn* c) {
        if (!c || c->FieldName() != QLatin1String("SEL"))
            CallGuarded([this] { Action_Load_KundeExecute(); });
    };
    grid.OnIndicatorsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { Action_Load_KundeExecute(); });
    };
    // The data is attached last, when columns, options and handlers are in place.
    grid.SetDataSource(&DataSource_RezepteAR);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(Action_Load_Kunde);
    PopupMenu->addAction(Action_Bemerkungen);
    PopupMenu->addAction(Action_UndoArCode);
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu acts on the current row: a right click makes the row under the mouse current first,
    // or the withdrawal would go to another case than the one clicked.
    connect(&grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        TOstraDevDbGrid* g = OstraDevDbGrid_Masterdata;
        // Grid rows count from 0 and record numbers from 1, so row 0 becomes record 1. A click
        // outside the rows leaves the current record as it is.
        const int row = g->ModelRowOfGridRow(g->MouseCoord(pos).Y);
        if (onRecord() && row >= 0 && row < ADOQuery_RezepteAR->RecordCount())
            ADOQuery_RezepteAR->SetRecNo(row + 1);
        PopupMenu->popup(g->viewport()->mapToGlobal(pos));
    });
    // Needs both ComboBoxRA and ComboBoxHMPosNr, so it comes after the panel is built.
    fillPositions();
}

TFRAME_Verordnungsabrechnungen_Liste::~TFRAME_Verordnungsabrechnungen_Liste()
{
    // The grid is a child widget and is destroyed after the frame's own members. Without this it
    // would still point to a data source and a query that no longer exist.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    // An exception leaving a destructor ends the program, so a failed release is swallowed here.
    try {
        UnlockIK();
    } catch (...) {
        // The session ends its locks with it.
    }
}

// Opens the locations before any list query, because the Standort lookup field reads from them.
// Without a connection both steps are skipped and the frame stays empty.
void TFRAME_Verordnungsabrechnungen_Liste::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    if (DM && DM->ADOConnection.Connected()) {
        ADOQuery_Standorte->Open();
        loadStandortList();
    }
}

// The first entry carries 0 and stands for no restriction; CurrentFilter takes the data of later
// entries only. WHERE 1 lets the condition for the permitted locations be appended with AND. DM is
// used unchecked, so the caller has to have tested the connection.
void TFRAME_Verordnungsabrechnungen_Liste::loadStandortList()
{
    ComboBox_Standort->clear();
    ComboBox_Standort->addItem(QStringLiteral("--- Alle Standorte ---"), 0);
    const TOstraBenutzerClass* user = LoggedInUser();
    QString sql = QStringLiteral("SELECT Bezeichnung, Standort_ID FROM tab_standorte WHERE 1");
    if (user && !user->b_istAdmin)
        sql += QStringLiteral(" AND Standort_ID IN (") + user->AllowedStandortIDsText() + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY Bezeichnung");
    for (const QVariantList& row : DM->ADOConnection.Select(sql).Rows)
        ComboBox_Standort->addItem(row.value(0).toString(), row.value(1).toInt());
    ComboBox_Standort->setCurrentIndex(0);
}

// Rebuilding the list also resets it to "all", so a position number of the former kind cannot stay
// in the filter. Without a kind there is nothing to choose and the combo is disabled.
void TFRAME_Verordnungsabrechnungen_Liste::fillPositions()
{
    ComboBoxHMPosNr->clear();
    ComboBoxHMPosNr->addItem(QStringLiteral("(alle Verordnungen)"), 0);
    const int kind = ComboBoxRA->currentIndex();
    if (kind == 1)
        for (const TPosition& p : rehaPositionen)
            ComboBoxHMPosNr->addItem(QString::fromUtf8(p.Text), p.Code);
    else if (kind == 2)
        for (const TPosition& p : fktPositionen)
            ComboBoxHMPosNr->addItem(QString::fromUtf8(p.Text), p.Code);
    ComboBoxHMPosNr->setEnabled(kind > 0);
}

// The kind passed in counts on the first call alone. Later calls leave the user's filters alone
// and just read the list again.
void TFRAME_Verordnungsabrechnungen_Liste::Load_AbrechnungsListe(int RezeptArtID)
{
    QApplication::processEvents();
    // The flag also opens the way for OnShow and ExtRefreshExecute, which do nothing before the
    // first load.
    if (!FLoaded) {
        FLoaded = true;
        ComboBoxRA->setCurrentIndex(RezeptArtID == 1 || RezeptArtID == 2 ? RezeptArtID : 0);
        fillPositions();
        const TDateTime now = OstraHelper ? OstraHelper->OstraDateTimeNow() : Now();
        // The last day that can be billed is yesterday, because today is not over. At 14:30 on the
        // 10th, DateOf gives the 10th at midnight and one day less is the 9th.
        MyMaxDatum = IncDay(DateOf(now), -1);
        DateTimePickerBisDatum->setMaximumDate(ToQDate(MyMaxDatum));
        DateTimePickerBisDatum->setDate(ToQDate(MyMaxDatum));
    }
    QApplication::processEvents();
    Action_Refresh_ListExecute();
}

void TFRAME_Verordnungsabrechnungen_Liste::OnShow()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::OnShow();
    // Coming back from another screen reads the list anew for the IK being billed.
    if (FLoaded)
        refreshKeepingChoice();
}

void TFRAME_Verordnungsabrechnungen_Liste::ExtRefreshExecute()
{
    if (FLoaded)
        refreshKeepingChoice();
}

// Reads the list again without losing the IK or the ticks: the ticks are collected from the rows,
// the list is opened anew, and differing rows are set back. m_ticks keeps entries of rows that are
// not listed at the moment, so a case unticked before an earlier cut-off hid it comes back
// unticked when the day is moved forward again.
void TFRAME_Verordnungsabrechnungen_Liste::refreshKeepingChoice()
{
    // The refresh gives the list the focus: after Enter in "abrechnen bis einschl." the field then
    // says again that its editing is finished. Asked in the middle of the refresh, that read the
    // ticks of the rows just opened, every one ticked, for the user's.
    if (m_refreshing)
        return;
    TADOQuery& q = *ADOQuery_RezepteAR;
    // A prescription is identified by ID and location together, the same pair on which the queries
    // join.
    const auto key = [&q] {
        return q.FieldByName(QStringLiteral("Rezept_ID")).AsString().trimmed() + QLatin1Char('|') +
               q.FieldByName(QStringLiteral("StandortID")).AsString();
    };
    // The IK with its running number: the ticks belong to the sitting of one IK choice.
    const auto chosen = [this] {
        const QString ik = GetSelectedIK();
        return ik.isEmpty() ? QString() : ik + QLatin1Char('|') + ComboBoxIK->currentData().toString();
    };
    const QString ik = chosen();
    if (ik != m_ticksIK) {
        m_ticks.clear();
        m_ticksIK = ik;
    }
    // Ticks are collected for a chosen IK only; without one the rows are read unticked and no run
    // can start. The controls are off so that the walk through the rows does not move the grid.
    if (!ik.isEmpty() && onRecord()) {
        q.DisableControls();
        const auto enable = qScopeGuard([&q] { q.EnableControls(); });
        for (q.First(); !q.Eof(); q.Next())
            m_ticks.insert(key(), q.FieldByName(QStringLiteral("SEL")).AsInteger());
    }
    {
        // The flag makes loadIKList restore the choice, and it falls back to its former value even
        // when the refresh throws.
        const QScopedValueRollback keep(m_keepIKChoice, true);
        Action_Refresh_ListExecute();
    }
    // The IK did not survive the refresh, for instance because its last row was billed. The
    // collected ticks belong to the former choice and must not be applied to other rows.
    if (chosen() != ik) {
        m_ticks.clear();
        m_ticksIK = chosen();
        return;
    }
    if (m_ticks.isEmpty() || !onRecord())
        return;
    // Rows new to the list come ticked, as every row of a chosen IK does.
    q.DisableControls();
    const auto enable = qScopeGuard([&q] { q.EnableControls(); });
    // A case noted as 0 that was read as 1 is set back to 0; a case without a note stays as the
    // query delivered it. Rows that already agree are skipped to spare an edit.
    for (q.First(); !q.Eof(); q.Next()) {
        const auto it = m_ticks.constFind(key());
        TField& sel = q.FieldByName(QStringLiteral("SEL"));
        if (it == m_ticks.cend() || sel.AsInteger() == it.value())
            continue;
        q.Edit();
        sel.SetAsInteger(it.value());
        q.Post();
    }
    q.First();
}

// Takes one snapshot of the controls for all the SQL builders, so the list, the IK combo and the
// notes follow the same conditions. The running number is filled only together with an IK, since
// the prompt entry has none.
TAbrechnungsListeFilter TFRAME_Verordnungsabrechnungen_Liste::CurrentFilter() const
{
    TAbrechnungsListeFilter f;
    f.IK = GetSelectedIK();
    f.IK_lfd = f.IK.isEmpty() ? 0 : ComboBoxIK->currentData().toInt();
    f.RezeptArt = ComboBoxRA->currentIndex();
    // Index 0 is the "all" entry and -1 an empty combo; both give an empty position number and
    // thus no condition.
    const int pos = ComboBoxHMPosNr->currentIndex() > 0 ? ComboBoxHMPosNr->currentData().toInt() : 0;
    f.RehaPosNr = pos > 0 ? QString::number(pos) : QString();
    f.Korrektur = ComboBoxARKorr->currentIndex();
    f.StandortID = ComboBox_Standort->currentIndex() > 0 ? ComboBox_Standort->currentData().toInt() : 0;
    f.BisDatum = FromQDate(DateTimePickerBisDatum->date());
    const TOstraBenutzerClass* user = LoggedInUser();
    f.IstAdmin = !user || user->b_istAdmin;
    f.AllowedStandorte = user ? user->AllowedStandortIDsText() : QString();
    return f;
}

// Closes the list, renews the IK combo, opens the query and then decides whether a run is
// possible. The order is needed because the SQL and the notes read the IK from the combo. It does
// not keep ticks by itself; callers that need them go through refreshKeepingChoice.
void TFRAME_Verordnungsabrechnungen_Liste::Action_Refresh_ListExecute()
{
    // A call that arrives during a refresh is dropped. Setting the focus at the end can finish the
    // editing of the date field and lead back here.
    if (m_refreshing || !DM)
        return;
    m_refreshing = true;
    const auto done = qScopeGuard([this] { m_refreshing = false; });
    TADOQuery& q = *ADOQuery_RezepteAR;
    q.DisableControls();
    // The guards run in reverse order, also on an exception: the controls are enabled first, and
    // only then is another refresh allowed.
    const auto enable = qScopeGuard([&q] { q.EnableControls(); });
    q.Close();
    // During a choice of the IK its list must stay as it is. Reloading it without m_keepIKChoice
    // would reset the choice and release the lock taken a moment ago.
    if (!InCloseUpIK)
        loadIKList(m_keepIKChoice);
    // Set before the query opens; afterOpen runs within Open and replaces it with the flag it
    // reads.
    if (FORM_HF)
        FORM_HF->DSigZertifikatLoaded = true;
    q.SQL.SetText(BuildAbrechnungsListeSQL(CurrentFilter()));
    q.Open();
    // The run stays grey until both are chosen; next to it the user reads which is missing.
    const QString warum = AbrechnenGesperrtHinweis(ComboBoxRA->currentIndex(), !GetSelectedIK().isEmpty(),
                                                   ComboBoxIK->count() > 1);
    Action_Abrechnungslauf->setEnabled(warum.isEmpty());
    Label_AbrechnenHinweis->setText(warum);
    Label_AbrechnenHinweis->setVisible(!warum.isEmpty());
    Action_Abrechnungslauf->setToolTip(warum.isEmpty() ? QStringLiteral("gewählte Verordnungen abrechnen")
                                                       : warum);
    if (OstraDevDbGrid_Masterdata->isVisible() && OstraDevDbGrid_Masterdata->focusPolicy() != Qt::NoFocus)
        OstraDevDbGrid_Masterdata->setFocus();
}

// Runs within Open, when the rows are there and the IK combo is already settled. It brings up to
// date what depends on the rows or on the IK: actions, labels, panel width, signature flag and
// notes.
void TFRAME_Verordnungsabrechnungen_Liste::afterOpen()
{
    TADOQuery& q = *ADOQuery_RezepteAR;
    // A case is released for billing on a day; the time of the release only tells runs of one
    // day apart and would not fit the column.
    if (TField* released = q.FindField(QStringLiteral("AR_Datum")))
        released->DisplayFormat = QStringLiteral("dd.MM.yyyy");
    RefreshAbfragemenge(&q, 0);
    const bool rows = !q.IsEmpty();
    Action_Load_Kunde->setEnabled(rows);
    Action_UndoArCode->setEnabled(rows);
    Action_Bemerkungen->setEnabled(rows);
    // The IK may have been deactivated since its rows were provided; the lookup then finds nothing
    // and the label stays empty.
    const QString ik = GetSelectedIK();
    Label_IK_Bez->setText(ik.isEmpty()
                              ? QString()
                              : DM->ADOConnection
                                    .SelectValue(QStringLiteral("SELECT Beschreibung FROM tab_iknummern "
                                                                "WHERE istAktiv=1 AND IK_Nummer=") +
                                                 sqlfString(ik, true))
                                    .toString());
    fitIKChoice();
    // Kept for the life of the opened list, so that viewing signatures and the check before a run
    // go by the same answer.
    m_signaturFlag = ReadSignaturFlag ? ReadSignaturFlag() : false;
    if (FORM_HF)
        FORM_HF->DSigZertifikatLoaded = m_signaturFlag;
    // What keeps provided prescriptions out of the list, said below the IK choice.
    QString hinweis = KeineIKHinweis(DM->ADOConnection, CurrentFilter());
    // The second note is asked for only when the first is empty: without any IK the hint at later
    // days would point to the wrong cause.
    if (hinweis.isEmpty())
        hinweis = SpaeterBereitgestelltHinweis(DM->ADOConnection, CurrentFilter());
    Label_Hinweis->setText(hinweis);
    Label_Hinweis->setVisible(!hinweis.isEmpty());
}

void TFRAME_Verordnungsabrechnungen_Liste::fitIKChoice()
{
    // The chosen IK shows whole ("123456780 Rehasport (Beispiel)"): the panel is as wide as its
    // entry needs, and otherwise no wider than its controls, so that the list keeps its room.
    QStyleOptionComboBox o;
    o.initFrom(ComboBoxIK);
    o.currentText = ComboBoxIK->currentText();
    const QFontMetrics fm = ComboBoxIK->fontMetrics();
    const int need =
        ComboBoxIK->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &o,
                               QSize(fm.horizontalAdvance(o.currentText) + 4, fm.height()), ComboBoxIK)
            .width();
    ComboBoxIK->setMinimumWidth(need);
    const QMargins margins = Panel_Filter->layout()->contentsMargins();
    // A visible scroll bar takes its width from the controls and has to be added. A needed width
    // of 230 with margins of 6 on both sides and no bar gives 242; a needed width of 150 gives
    // 162, and the minimum of 190 applies.
    const int scrollBar = ScrollBox_Filter->verticalScrollBar()->isVisible()
                              ? ScrollBox_Filter->verticalScrollBar()->width()
                              : 0;
    Panel_Filter->setMinimumWidth(
        std::max(filterPanelWidth, need + margins.left() + margins.right() + scrollBar));
}

// Fills the calculated columns of one row from its raw columns. A QVariant without a value clears
// the field, which leaves an image cell blank.
void TFRAME_Verordnungsabrechnungen_Liste::calcFields()
{
    TADOQuery& q = *ADOQuery_RezepteAR;
    const auto set = [&q](const char* name, const QVariant& value) {
        TField& f = q.FieldByName(QString::fromLatin1(name));
        if (value.isNull())
            f.Clear();
        else
            f.SetAsVariant(value);
    };
    // Kind 1 shows as R, 2 as F and others as nothing. For the external mark just the lowest bit
    // of IK_Modus counts: 1 and 3 give an X, 0 and 2 do not.
    const int kind = q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    set("RezeptArt", kind == 1 ? QStringLiteral("R") : kind == 2 ? QStringLiteral("F") : QString());
    set("EXT", (q.FieldByName(QStringLiteral("IK_Modus")).AsInteger() & 1) ? QStringLiteral("X") : QString());
    // A case in stage bereitTA shows its number, such as "2.AR", one in bereitEA shows "EAR". The
    // list query admits no other stage, so "<inv>" points to a row read in another way.
    const TARStufe stufe = GetARStufe(q);
    set("AR_Label", stufe == arsBereitTA ? QString::number(q.FieldByName(QStringLiteral("AR")).AsInteger()) +
                                               QStringLiteral(".AR")
                    : stufe == arsBereitEA ? QStringLiteral("EAR")
                                           : QStringLiteral("<inv>"));
    const auto present = [&q](const char* name) {
        return q.FieldByName(QString::fromLatin1(name)).AsString().trimmed().isEmpty() ? QVariant()
                                                                                       : QVariant(1);
    };
    set("UEL_Display", present("UEL"));
    set("LEB_Display", present("LEB"));
    // No signed visit leaves the cell blank, 5 of 5 give the green mark and 3 of 5 the orange one.
    // startRun relies on 1 and 2 meaning that at least one visit was signed electronically.
    const qint64 signedVisits = q.FieldByName(QStringLiteral("CountDSig")).AsLargeInt();
    const qint64 visits = q.FieldByName(QStringLiteral("CountAR")).AsLargeInt();
    set("DS_Display", signedVisits <= 0 ? QVariant() : QVariant(signedVisits == visits ? 1 : 2));
    set("VOUpload_Display", q.FieldByName(QStringLiteral("VOUpload")).AsLargeInt() <= 0 ? 0 : 1);
}

// Rebuilds the IK combo. The former choice returns only if it was to be kept, is still offered and
// is locked by this frame; otherwise the combo goes back to the prompt and the lock is released,
// so no lock remains for an IK that is not shown as chosen.
void TFRAME_Verordnungsabrechnungen_Liste::loadIKList(bool KeepChoice)
{
    // Text and number are taken before the combo is cleared further down, which would lose them.
    const QString chosen = KeepChoice ? GetSelectedIK() : QString();
    const QString chosenText = chosen.isEmpty() ? QString() : ComboBoxIK->currentText();
    const int chosenLfd = chosen.isEmpty() ? 0 : ComboBoxIK->currentData().toInt();
    // The IKs with provided rows up to the cut-off, and when one is being billed, those up to any
    // day: a cut-off that lists none of its rows does not let it go.
    TAbrechnungsListeFilter filter = CurrentFilter();
    const auto iks = [this](const TAbrechnungsListeFilter& f) {
        QList<QPair<QString, int>> out;
        std::unique_ptr<TADOQuery> status = DM->CreateStatusQuery();
        status->SQL.SetText(BuildIKListSQL(f));
        status->Open();
        for (status->First(); !status->Eof(); status->Next()) {
            const QString ik = status->FieldByName(QStringLiteral("IK")).AsString().trimmed().left(100);
            if (!ik.isEmpty())
                out.append({ik, status->FieldByName(QStringLiteral("IK_lfd")).AsInteger()});
        }
        return out;
    };
    QList<QPair<QString, int>> listed = iks(filter);
    // The number alone is not enough, because entries with the same number and different running
    // numbers are separate choices.
    const auto isChosen = [&](const QPair<QString, int>& item) {
        return !chosen.isEmpty() && item.first.left(9) == chosen && item.second == chosenLfd;
    };
    // The second query is needed only when the IK being billed has dropped out of the list. With
    // the far date it finds rows of any later day; if there are none either, the IK is really
    // finished and is let go.
    if (!chosen.isEmpty() && FLockedIK == chosen && std::none_of(listed.cbegin(), listed.cend(), isChosen)) {
        filter.BisDatum = EncodeDate(2999, 12, 31);
        const QList<QPair<QString, int>> any = iks(filter);
        if (std::any_of(any.cbegin(), any.cend(), isChosen)) {
            // Puts the entry before the first one that sorts after it, which keeps the order of
            // the query. Between entries starting with 1 and 3, one starting with 2 goes to index
            // 1; if none is greater it goes to the end.
            const auto at =
                std::find_if(listed.cbegin(), listed.cend(), [&](const QPair<QString, int>& item) {
                    return item.first.compare(chosenText, Qt::CaseInsensitive) > 0;
                });
            listed.insert(at - listed.cbegin(), {chosenText, chosenLfd});
        }
    }
    ComboBoxIK->clear();
    ComboBoxIK->addItem(QStringLiteral("(bitte auswählen)"), 0);
    ComboBoxIK->setCurrentIndex(0);
    // 0 is the prompt and so can stand for "not found".
    int again = 0;
    for (const auto& item : std::as_const(listed)) {
        ComboBoxIK->addItem(item.first, item.second);
        if (isChosen(item))
            again = ComboBoxIK->count() - 1;
    }
    if (again > 0 && FLockedIK == chosen)
        ComboBoxIK->setCurrentIndex(again);
    else
        UnlockIK();
}

// The nine digits of the IK open the entry, so "123456780 Rehasport" gives "123456780". Without
// the test of the index the prompt would yield the text "(bitte au" as an IK.
QString TFRAME_Verordnungsabrechnungen_Liste::GetSelectedIK() const
{
    return ComboBoxIK->currentIndex() >= 1 ? ComboBoxIK->currentText().left(9) : QString();
}

// Releases the former lock first, so the frame holds at most one. Returns false without a message
// when no IK is chosen, and with one when the lock is refused; FLockedIK is set only after
// success.
bool TFRAME_Verordnungsabrechnungen_Liste::LockIK()
{
    UnlockIK();
    const QString ik = GetSelectedIK();
    if (ik.isEmpty() || !OstraHelper)
        return false;
    const TOstraBenutzerClass* user = LoggedInUser();
    if (OstraHelper->OstraInsertSperrtabellenEintrag(lockTable, ik, user ? user->i_BenutzerID : 0,
                                                     lockStandort, false)) {
        FLockedIK = ik;
        return true;
    }
    MessageDlg(QStringLiteral("Für das gewählte IK kann zur Zeit nicht abgerechnet werden."), mtWarning,
               mbOK);
    return false;
}

// May be called at any time, as it does nothing without a lock. It passes the same user and
// location as LockIK.
void TFRAME_Verordnungsabrechnungen_Liste::UnlockIK()
{
    if (FLockedIK.isEmpty() || !OstraHelper)
        return;
    const QString ik = FLockedIK;
    // Cleared before the deletion, so that a failure there does not lead to a second attempt from
    // the destructor or the next choice.
    FLockedIK.clear();
    const TOstraBenutzerClass* user = LoggedInUser();
    OstraHelper->OstraDeleteSperrtabellenEintrag(lockTable, ik, user ? user->i_BenutzerID : 0, lockStandort,
                                                 true);
}

void TFRAME_Verordnungsabrechnungen_Liste::ComboBoxIKCloseUp()
{
    // A new choice ticks every row of the IK.
    m_ticks.clear();
    m_ticksIK.clear();
    InCloseUpIK = true;
    const auto done = qScopeGuard([this] { InCloseUpIK = false; });
    // Without the lock the choice is taken back before the refresh. The list then shows the rows
    // of all IKs unticked and the run stays disabled.
    if (!LockIK())
        ComboBoxIK->setCurrentIndex(0);
    Action_Refresh_ListExecute();
}

// The position list is renewed first, because the refresh already reads its value. The refresh
// also resets the IK, so it has to be chosen again for the new kind.
void TFRAME_Verordnungsabrechnungen_Liste::ComboBoxRAChange()
{
    fillPositions();
    Action_Refresh_ListExecute();
}

void TFRAME_Verordnungsabrechnungen_Liste::DateTimePickerBisDatumChange()
{
    // MyMaxDatum is empty until the first load, and then there is no limit to compare with.
    if (!IsNullDate(MyMaxDatum) && FromQDate(DateTimePickerBisDatum->date()) > MyMaxDatum) {
        DateTimePickerBisDatum->setDate(ToQDate(MyMaxDatum));
        MessageDlg(QStringLiteral("Es können nur ganze Tage abgerechnet werden."), mtWarning, mbOK);
    }
    // Another day lists other rows of the same IK; the IK being billed and its ticks stay.
    refreshKeepingChoice();
}

// Precondition of every access to the current row: the query is closed before the first load and
// may be empty after it.
bool TFRAME_Verordnungsabrechnungen_Liste::onRecord() const
{
    return ADOQuery_RezepteAR->Active() && !ADOQuery_RezepteAR->IsEmpty();
}

QString TFRAME_Verordnungsabrechnungen_Liste::current(const char* Field) const
{
    return onRecord() ? ADOQuery_RezepteAR->FieldByName(QString::fromLatin1(Field)).AsString() : QString();
}

// Toggles the tick or opens the viewer for the clicked signature. The tick works in any case, the
// viewers only with the signature flag set.
void TFRAME_Verordnungsabrechnungen_Liste::GridCellClick(const QString& FieldName)
{
    if (!onRecord())
        return;
    TADOQuery& q = *ADOQuery_RezepteAR;
    if (FieldName == QLatin1String("SEL")) {
        TField& sel = q.FieldByName(QStringLiteral("SEL"));
        q.Edit();
        sel.SetAsInteger(sel.AsInteger() == 0 ? 1 : 0);
        q.Post();
        return;
    }
    if (!m_signaturFlag)
        return;
    // The _Display field holds an image index; the ID of the signature is in UEL and LEB, which
    // are therefore the ones tested and passed on.
    if (FieldName == QLatin1String("UEL_Display") && !current("UEL").trimmed().isEmpty()) {
        TFORM_DLG_DIGITALE_SIGNATUR_VIEWER viewer(this);
        if (viewer.LoadSignatureUELbyAR(current("UEL")))
            viewer.exec();
    } else if (FieldName == QLatin1String("LEB_Display") && !current("LEB").trimmed().isEmpty()) {
        TFORM_DLG_DIGITALE_SIGNATUR_VIEWER viewer(this);
        if (viewer.LoadSignatureLEBbyAR(current("LEB")))
            viewer.exec();
    }
}

void TFRAME_Verordnungsabrechnungen_Liste::ExtSelectAllExecute()
{
    if (onRecord())
        InvertCheckField(ADOQuery_RezepteAR.get(), &ADOQuery_RezepteAR->FieldByName(QStringLiteral("SEL")));
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_MasterData_FirstExecute()
{
    NavigateQuery(ADOQuery_RezepteAR.get(), 0);
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_RezepteAR.get(), 1);
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_RezepteAR.get(), 2);
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_RezepteAR.get(), 3);
}

bool TFRAME_Verordnungsabrechnungen_Liste::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    AddReportDataSet(QStringLiteral("Abrechnung_GKV"), ADOQuery_RezepteAR.get());
    return true;
}

// The IK is released before the base class is asked. If the frame stays open after all, the next
// refresh finds no lock and puts the IK combo back to the prompt.
bool TFRAME_Verordnungsabrechnungen_Liste::CanFrameClose()
{
    UnlockIK();
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::CanFrameClose();
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_AbrechnungslaufExecute()
{
    TADOQuery& q = *ADOQuery_RezepteAR;
    if (!onRecord()) {
        MessageDlg(QStringLiteral("Es wurden keine Verordnungen zum Abrechnen gewählt."), mtInformation,
                   mbOK);
        return;
    }
    q.DisableControls();
    // Sorting and filtering are taken off so that startRun meets every row in the order of the
    // query. A filter would leave ticked rows out of the run unnoticed.
    q.SetSort(QString());
    q.SetFiltered(false);
    // Whatever became of the run, the list is read again for the IK being billed, so that the
    // confirmations and the next run go to the cases still ticked.
    try {
        // The controls are enabled before the list is read again on both paths, and an exception
        // is passed on after that, so the user sees its message over a current list.
        startRun();
    } catch (...) {
        q.EnableControls();
        refreshKeepingChoice();
        throw;
    }
    q.EnableControls();
    refreshKeepingChoice();
}

// Collects the ticked cases into the run, checks them, and opens the run form only after the
// details were confirmed. Contradicting rows throw, while missing signatures and an empty
// selection end with a message; in each of these cases no run form opens.
void TFRAME_Verordnungsabrechnungen_Liste::startRun()
{
    TADOQuery& q = *ADOQuery_RezepteAR;
    TForm_Abrechnung_GKV form(this);
    form.SetCaption(QStringLiteral("Abrechnung GKV"));
    form.SetDbConnection(DM ? &DM->ADOConnection : nullptr);
    TAbrechnungslauf& lauf = form.Lauf();
    lauf.AbrechnungsDateTime = OstraHelper ? OstraHelper->OstraDateTimeNow(true) : Now();
    form.LabelExportFolder->setText(GetExportFolder());
    lauf.BisDatum = FromQDate(DateTimePickerBisDatum->date());
    lauf.SetIK(GetSelectedIK());
    // Kind and IK mode are taken from the first row, ticked or not, and every ticked row is then
    // measured against them. A run covers one kind and one mode, so a single deviation stops all
    // of it.
    q.First();
    lauf.RezeptArtID = q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    lauf.IK_Modus = q.FieldByName(QStringLiteral("IK_Modus")).AsInteger();
    if (lauf.IK_Modus < 0)
        throw Exception(QStringLiteral("Ungültiger IK_Modus"));
    bool missing = false;
    for (q.First(); !q.Eof(); q.Next()) {
        if (q.FieldByName(QStringLiteral("SEL")).AsInteger() != 1)
            continue;
        if (q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger() != lauf.RezeptArtID)
            throw Exception(QStringLiteral("Die VO-Art weicht ab"));
        if (q.FieldByName(QStringLiteral("IK_Modus")).AsInteger() != lauf.IK_Modus)
            throw Exception(QStringLiteral("Fehler im IK-Modus"));
        const QString id = q.FieldByName(QStringLiteral("Rezept_ID")).AsString().trimmed();
        // RunListEntry expects ten characters; a shorter ID would produce an entry whose location
        // and AR number are read from the wrong places.
        if (id.size() < 10)
            throw Exception(QStringLiteral("Ungültige Rezept-ID"));
        lauf.RezeptIdListe << RunListEntry(id, q.FieldByName(QStringLiteral("StandortID")).AsInteger(),
                                           q.FieldByName(QStringLiteral("AR")).AsInteger());
        if (q.FieldByName(QStringLiteral("VOUpload")).AsLargeInt() > 0)
            ++lauf.FVOUploadCount;
        // Once a visit was signed electronically, both the instructor's and the provider's
        // signatures are required. A case with 3 of 5 visits signed and no LEB stops the run; a
        // case without any signed visit is not checked.
        if (m_signaturFlag) {
            const int ds = q.FieldByName(QStringLiteral("DS_Display")).AsInteger();
            if ((ds == 1 || ds == 2) && (q.FieldByName(QStringLiteral("UEL_Display")).AsInteger() != 1 ||
                                         q.FieldByName(QStringLiteral("LEB_Display")).AsInteger() != 1))
                missing = true;
        }
    }
    if (missing) {
        MessageDlg(
            QStringLiteral(
                "Es fehlt mindestens eine Unterschrift\n\rdes Übungsleiters oder Leistungserbringers!"),
            mtWarning, mbOK);
        return;
    }
    if (lauf.RezeptIdListe.isEmpty()) {
        MessageDlg(QStringLiteral("Es wurden keine Verordnungen zum Abrechnen gewählt."), mtInformation,
                   mbOK);
        return;
    }
    // Remembers the folder however the method is left, also after cancelled details. The guard is
    // declared after the form and thus runs while its label still exists.
    const auto keepFolder = qScopeGuard([&form] { LastExportFolder = form.LabelExportFolder->text(); });
    // The run bills the rows the details showed: a list changed meanwhile is read again first.
    if (!showDetails(true))
        return;
    // A function set here takes the place of the modal form, as ShowDetails and ShowSignaturDialog
    // do for their dialogs.
    if (ShowRunForm)
        ShowRunForm(form);
    else
        form.ShowModal();
}

// Returns true only when the details were confirmed. Geaendert is optional and is set when ticked
// cases are gone, so that the caller can read the list again; startRun leaves it out because its
// caller does so anyway.
bool TFRAME_Verordnungsabrechnungen_Liste::showDetails(bool ZumLauf, bool* Geaendert)
{
    TADOQuery& q = *ADOQuery_RezepteAR;
    if (!onRecord()) {
        MessageDlg(QStringLiteral("Keine Abrechnungsdaten vorhanden!"), mtWarning, mbOK);
        return false;
    }
    QList<QPair<QString, int>> ticked;
    {
        const TBookmark here = q.GetBookmark();
        q.DisableControls();
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("SEL")).AsInteger() == 1)
                ticked.append({q.FieldByName(QStringLiteral("Rezept_ID")).AsString().trimmed(),
                               q.FieldByName(QStringLiteral("StandortID")).AsInteger()});
        // The walk ends behind the last row, so the former row is made current again. Otherwise
        // the menu and the labels would act on another case.
        if (here && q.BookmarkValid(here))
            q.GotoBookmark(here);
        q.EnableControls();
    }
    if (ticked.isEmpty()) {
        MessageDlg(QStringLiteral("Keine Abrechnungsdaten ausgewählt!"), mtInformation, mbOK);
        return false;
    }
    // The details read the rows as they are now: a ticked row withdrawn or billed at another
    // workstation since the list was read would be missing from them, yet go to the run.
    const QStringList weg = NichtMehrBereitgestellt(DM->ADOConnection, ticked);
    // One vanished case is enough to stop: the user is to look at the new selection before
    // anything is billed.
    if (!weg.isEmpty()) {
        if (Geaendert)
            *Geaendert = true;
        MessageDlg(QStringLiteral("Die Liste hat sich geändert: ") +
                       VerordnungenSatz(
                           weg, QStringLiteral("ist inzwischen nicht mehr zur Abrechnung bereitgestellt."),
                           QStringLiteral("sind inzwischen nicht mehr zur Abrechnung bereitgestellt.")) +
                       (ZumLauf ? QStringLiteral(" Es wurde nichts abgerechnet.") : QString()) +
                       QStringLiteral("\n\nDie Liste wird neu gelesen; bitte prüfen Sie die Auswahl."),
                   mtWarning, mbOK);
        return false;
    }
    TForm_DLG_VO_Abrechnungsdetails details(this);
    if (!details.Load_ARDetails(q))
        return false;
    return (ShowDetails ? ShowDetails(details) : details.exec()) == mrOk;
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_Info_RechnungslaufExecute()
{
    bool geaendert = false;
    showDetails(false, &geaendert);
    // The list is read again only if it proved outdated. After merely looking at the details the
    // current row stays where it was.
    if (geaendert)
        refreshKeepingChoice();
}

// Customers can be opened only for the location being worked in, while the list may hold cases of
// several. Otherwise the user gets a message and the caller stops.
bool TFRAME_Verordnungsabrechnungen_Liste::getCurrentKunde()
{
    if (!onRecord() ||
        ADOQuery_RezepteAR->FieldByName(QStringLiteral("StandortID")).AsInteger() != ActiveStandortOr1()) {
        MessageDlg(QStringLiteral("Die Kundendaten können jetzt nicht angezeigt werden."), mtInformation,
                   mbOK);
        return false;
    }
    return true;
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_Load_KundeExecute()
{
    if (!getCurrentKunde() || !FORM_HF)
        return;
    // With Ctrl held the form is also told the location and the prescription; without it just the
    // customer is loaded.
    if (IsCtrlDown())
        FORM_HF->LoadFrame_Kunde(current("Kunden_ID"),
                                 ADOQuery_RezepteAR->FieldByName(QStringLiteral("StandortID")).AsInteger(),
                                 current("Rezept_ID"));
    else
        FORM_HF->LoadFrame_Kunde(current("Kunden_ID"));
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_BemerkungenExecute()
{
    if (!onRecord())
        return;
    // Remarks are opened with the location of the row, so unlike the customer form they are not
    // limited to the active one.
    ShowKundeBemerkungen(current("Kunden_ID"),
                         ADOQuery_RezepteAR->FieldByName(QStringLiteral("StandortID")).AsInteger());
}

void TFRAME_Verordnungsabrechnungen_Liste::Action_UndoArCodeExecute()
{
    if (!onRecord())
        return;
    // ID, location and designation are fixed before the question, so the withdrawal goes to the
    // very case named in it.
    const QString id = current("Rezept_ID");
    const int standort = ADOQuery_RezepteAR->FieldByName(QStringLiteral("StandortID")).AsInteger();
    const QString verordnung = VerordnungBezeichnung(DM->ADOConnection, id, standort);
    // No is the default button, so a hasty Enter does not withdraw anything.
    if (MessageDlg(QStringLiteral("Soll die Bereitstellung der Verordnung %1 zur Abrechnung zurückgenommen "
                                  "werden?")
                       .arg(verordnung),
                   mtConfirmation, mbYes | mbNo, 0, mbNo) != mrYes)
        return;
    // The write may wait seconds for another workstation: the menu and the question are gone from
    // the window before it does, not left standing on it until the answer.
    if (QWidget* shown = window(); shown && shown->isVisible())
        shown->repaint();
    {
        // The block ends the life of the check object before the list is read again.
        TCheckArAbrechnung check(this, id, standort);
        bool withdrawn = false;
        // A refusal names the prescription another workstation works on; nothing more is said then.
        const QString refusal = BenannteVerordnungenGesperrtText({verordnung});
        // A refused lock makes the condition false, and then neither message follows. A withdrawal
        // that fails for another reason gets the error, and a successful one may add the hint
        // about the linked contract.
        if (ShowingLockRefusal([&] { withdrawn = check.RuecknahmeBereitstellung(refusal); })) {
            if (!withdrawn)
                MessageDlg(QStringLiteral("Fehler bei Zurücksetzen des Abrechnungsstatus"), mtError, mbOK);
            else if (check.CheckVertragBindung())
                MessageDlg(QStringLiteral("Bitte prüfen, ob der verbundene Vertrag ebendfalls betroffen ist"),
                           mtInformation, mbOK);
        }
    }
    // Withdrawn or refused, the IK being billed and the ticks of the other rows stay.
    refreshKeepingChoice();
}

// Hands all ticked cases to one signature dialog. Mode 1 stands for the instructor and 2 for the
// provider, as the two buttons pass it.
void TFRAME_Verordnungsabrechnungen_Liste::ShowSignaturErfassung(int Mode)
{
    TADOQuery& q = *ADOQuery_RezepteAR;
    if (!onRecord()) {
        MessageDlg(QStringLiteral("Keine Abrechnungsfälle vorhanden"), mtInformation, mbOK);
        return;
    }
    // Signatures are kept and checked only where the location's setting exists.
    if (!FORM_HF ||
        !DeviceServices().SignatureCaptureCanStart(*FORM_HF, TDeviceServices::TSignatureNotice::Always))
        return;
    TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB dialog(nullptr);
    dialog.SetTitleAndCaptions(Mode);
    {
        // The walk moves the current row, so its place is kept and restored if it is still valid.
        const TBookmark here = q.GetBookmark();
        q.DisableControls();
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("SEL")).AsInteger() == 1)
                dialog.AddCase(q.FieldByName(QStringLiteral("Rezept_ID")).AsString(),
                               q.FieldByName(QStringLiteral("StandortID")).AsInteger(),
                               q.FieldByName(QStringLiteral("FullName")).AsString(),
                               q.FieldByName(QStringLiteral("AR_Datum")).AsDateTime());
        if (here && q.BookmarkValid(here))
            q.GotoBookmark(here);
        q.EnableControls();
    }
    if (ShowSignaturDialog)
        ShowSignaturDialog(dialog);
    else
        dialog.exec();
    // The list shows the new signature; the IK being billed and its ticked cases stay, so the
    // second confirmation and the run follow at once.
    refreshKeepingChoice();
}
