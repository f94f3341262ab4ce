/*
 * Shows one list of the prescriptions and contracts that customers hold at the active location,
 * with a details panel for the current row. Three linked choices (kind of service, provider,
 * contract model) live in a one-row data set; changing one reloads the choices below it and then
 * the list. LoadLeistungsuebersicht turns these choices, the search text, the letter tab and the
 * check box into one statement, copies the rows into a client data set and returns to the row that
 * was current before. Scrolling and the panel's posted expand and collapse messages decide when
 * the details statement runs. The two statement builders and LeistungsDetails are free functions
 * that work from their arguments alone, without touching the frame. AfterConstruction has to run
 * before letters can filter, because it creates the tab strip.
 */
#include "customers/overview/frame_leistungsuebersicht.h"

#include "components/grid/ostradevdbgriddesigner.h"
#include "components/ostradevtabscontrol.h"
#include "components/painting.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_filtertabset.h"
#include "core/frames/ostradevdynframesql.h"
#include "core/mainwindow/form_hf.h"
#include "customers/overview/belegnummerdruck.h"
#include "customers/overview/checkinkunde.h"
#include "customers/record/vertraglaufzeit.h"
#include "platform/application.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/events.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Compared literally with the caption of the selected tab, so the blanks on both sides belong to
// the value; without them the "all" tab would be taken for a letter and filter the list.
const QString AllTab = QStringLiteral(" Alle ");
// Start value for the customer loop in LoadLeistungsuebersicht. It must differ from any customer
// number, an empty one included, so that the first row always opens a new group.
const QString NoCustomer = QStringLiteral("<<<NULLCUSTOMER>>>");

// Null while there is no data module. The queries are then built without a connection, and
// ensureLookupTarget leaves the choice row closed instead of opening it.
TConnection* connection()
{
    return DM ? &DM->ADOConnection : nullptr;
}

// NaN is the mark for "no date" throughout this code; fieldDate produces it and here it becomes an
// empty text, so a missing date never reaches FormatDateTime.
QString dateText(TDateTime value)
{
    return std::isnan(value) ? QString() : FormatDateTime(QStringLiteral("dd.mm.yyyy"), value);
}

// A missing column and a NULL both come back as NaN. Callers therefore test with std::isnan; a
// plain comparison with NaN is false and would hide the gap.
TDateTime fieldDate(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsDateTime() : qQNaN();
}

// A column the data set lacks reads as empty text instead of raising an error as FieldByName
// would. The numeric callers rely on this too: toInt() of the empty text gives 0.
QString fieldString(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// Separates prescriptions from contracts by Leistungsart_ID. The contract half of the list
// statement sets that column to the constant 0, so contracts answer false here.
bool isVerordnung(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 5;
}

} // namespace

// Joins two SELECTs with UNION, prescriptions first and contracts second, inside an outer SELECT
// that adds the contact columns. UNION matches columns by position and takes their names from the
// first half, so a column added to one half must be added to the other at the same place.
QString LeistungsuebersichtSQL(const TLeistungsuebersichtParams& Params)
{
    const QString standort = QString::number(Params.StandortID);
    const QString text = Params.Suchtext.trimmed();
    QString kunde;
    // A search text wins over the letter; the letter counts only when the trimmed text is empty.
    // The text "mey", for example, becomes LIKE '%mey%' and is looked for in both names, the
    // customer number, the town and the postal code. LikeTextEscaped runs before the two % signs
    // are added, so it cannot alter them.
    if (!text.isEmpty()) {
        const QString like = QStringLiteral(" LIKE ") +
                             sqlfString(QLatin1Char('%') + LikeTextEscaped(text) + QLatin1Char('%'), true);
        kunde = QStringLiteral("(kd.Name_2") + like + QStringLiteral(" OR kd.Name_1") + like +
                QStringLiteral(" OR kd.Kunden_ID") + like + QStringLiteral(" OR Ort") + like +
                QStringLiteral(" OR PLZ") + like + QLatin1Char(')');
    } else if (!Params.Buchstabe.isEmpty()) {
        kunde = NameInitialFilterSQL(Params.Buchstabe, QStringLiteral("kd"));
    } else {
        // A condition that is always true, so the "AND" in front of it in kundeJoin stays valid
        // when there is neither text nor letter.
        kunde = QStringLiteral("1");
    }
    bool ok = false;
    // A LAID that is no number becomes -1. That is neither 0 nor 6, so the contract half then
    // returns nothing. The frame avoids this by replacing an empty LAID with "0" before it calls.
    int kind = Params.LAID.toInt(&ok);
    if (!ok)
        kind = -1;

    QStringList lines = {
        QStringLiteral("SELECT"), QStringLiteral("Anrede_ID,Ort_ID,Kunden_ID,Strasse,"),
        NameMitZusatzSQL(QStringLiteral("Name_2"), QStringLiteral("Name_1"), QStringLiteral("Namenszusatz")) +
            QStringLiteral(" Kunde,"),
        QStringLiteral("Geburtsdatum,")};
    // Each entry closes the IN list opened below and names the column. With location 3 the first
    // round gives "... StandortID IN (3) AND Kontaktart_ID=1) Telefon,". GROUP_CONCAT puts several
    // entries of one kind into a single value separated by commas, so a customer with two phone
    // numbers still takes one row.
    for (const char* contact : {") AND Kontaktart_ID=1) Telefon,", ") AND Kontaktart_ID=2) Mobil,",
                                ") AND Kontaktart_ID=3) EMail,"})
        lines << QStringLiteral("(SELECT GROUP_CONCAT(Kontakt) FROM tab_kontakte WHERE KAM_ID=Kunden_ID AND "
                                "StandortID IN (") +
                     standort + QString::fromLatin1(contact);
    lines << QStringLiteral("sl.Rezept_ID,") << QStringLiteral("sl.Leistungsart,")
          << QStringLiteral("sl.GueltigAb,") << QStringLiteral("sl.istFertig,")
          << QStringLiteral("sl.Dienstleister_ID,")
          << QStringLiteral("CAST(sl.Leistungsart_ID AS SIGNED) Leistungsart_ID,")
          << QStringLiteral("IFNULL(sl.Dienstleister,\" --- \") Dienstleister") << QStringLiteral("FROM")
          << QStringLiteral("(");
    // Used unchanged in both halves, which keeps the customer columns aligned for the UNION. They
    // refer to the alias kd, so each half has to join tab_kunden under that name.
    const QStringList kundeColumns = {
        QStringLiteral("SELECT"),           QStringLiteral("kd.Anrede_ID,kd.Ort_ID,kd.Strasse,"),
        QStringLiteral("kd.Name_1,"),       QStringLiteral("kd.Name_2,"),
        QStringLiteral("kd.Namenszusatz,"), QStringLiteral("kd.Geburtsdatum,")};
    // The condition istAktiv=1 stands in the WHERE part, so a service whose customer is inactive
    // or not found drops out although the join is a LEFT JOIN. "WHERE 1" lets each further filter
    // be appended as a plain "AND" line.
    const QStringList kundeJoin = {
        QStringLiteral("LEFT JOIN tab_kunden kd USING (Kunden_ID,StandortID) LEFT JOIN "
                       "tab_orte o ON(o.Ort_ID=kd.Ort_ID)"),
        QStringLiteral("WHERE 1"), QStringLiteral("AND kd.istAktiv=1 AND ") + kunde};
    // Dienstleister_ID falls back to the prescription kind as text when no matching IK number is
    // found. Sorting and grouping by provider thus still have a value, while the outer SELECT
    // shows " --- " for the missing name.
    lines << kundeColumns << QStringLiteral("rz1.Rezept_ID,") << QStringLiteral("rz1.Kunden_ID,")
          << QStringLiteral("CASE rz1.RezeptArtID WHEN 1 THEN \"Rehabilitationssport\" WHEN 2 THEN "
                            "\"Funktionstraining\" ELSE NULL END Leistungsart,")
          << QStringLiteral("rz1.GueltigAb,") << QStringLiteral("rz1.istFertig,")
          << QStringLiteral("IFNULL(ik1.IK_Nummer,CAST(rz1.RezeptArtID AS CHAR)) Dienstleister_ID,")
          << QStringLiteral("CAST(rz1.RezeptArtID AS SIGNED) Leistungsart_ID,")
          << QStringLiteral("ik1.Beschreibung Dienstleister") << QStringLiteral("FROM tab_rezepte rz1")
          << QStringLiteral("LEFT JOIN tab_iknummern ik1 ON (ik1.Standort_ID=rz1.StandortID AND "
                            "ik1.RezeptArtID=rz1.RezeptArtID AND ik1.IK_lfd=rz1.IK_lfd)")
          << kundeJoin << QStringLiteral("AND rz1.StandortID=") + standort
          << QStringLiteral("AND rz1.Ausstellungsdatum IS NOT NULL");
    // Without the check box just istFertig 0 passes here, whereas the contract half further down
    // drops just the value 1. A contract with istFertig 2, shown as "pausiert", therefore stays in
    // the default list, but a prescription with 2 does not.
    if (!Params.AlleLeistungen)
        lines << QStringLiteral("AND rz1.istFertig=0");
    // "0" means all kinds, so no filter on the key is added.
    if (Params.LAID != QLatin1String("0"))
        lines << QStringLiteral("AND rz1.Rezept_ID ") + RezeptArtLikeSQL(kind);
    lines << QStringLiteral("UNION") << kundeColumns << QStringLiteral("vt.Rezept_ID,")
          << QStringLiteral("vt.Kunden_ID,") << QStringLiteral("vm.Modellname Leistungsart,")
          << QStringLiteral("vt.GueltigAb,") << QStringLiteral("vt.istFertig,")
          << QStringLiteral("vt.Dienstleister_ID,") << QStringLiteral("0 Leistungsart_ID,")
          << QStringLiteral("CONCAT_WS(\" \",dl.Name_1,dl.Name_2) Dienstleister")
          << QStringLiteral("FROM tab_vertraege vt")
          << QStringLiteral("LEFT JOIN tab_vertrag_dienstleister dl USING (Dienstleister_ID)")
          << QStringLiteral("LEFT JOIN tab_vertragsmodelle vm USING (VM_ID)");
    // Contracts belong to "all" (0) and to their own kind (6). For other kinds the half stays in
    // the statement with WHERE 0, which returns no rows but keeps the UNION complete; the join to
    // tab_kunden is still needed because the column list names kd.
    if (kind != 0 && kind != 6) {
        lines << QStringLiteral("LEFT JOIN tab_kunden kd USING (Kunden_ID,StandortID)")
              << QStringLiteral("WHERE 0");
    } else {
        lines << kundeJoin << QStringLiteral("AND vt.StandortID=") + standort
              << QStringLiteral("AND vt.GueltigAb IS NOT NULL")
              << QStringLiteral("AND vt.Dienstleister_ID IS NOT NULL");
        if (!Params.AlleLeistungen)
            lines << QStringLiteral("AND vt.istFertig<>1");
        // DLNULLITEM and VMNULLITEM are the keys of the "(alle ...)" entries in the choice lists,
        // not real keys. Compared with the columns as they stand they would match nothing, so the
        // filter is left out for them.
        if (Params.DLID != QLatin1String("DLNULLITEM"))
            lines << QStringLiteral("AND vt.Dienstleister_ID=") + sqlfString(Params.DLID, true);
        if (Params.VMID != QLatin1String("VMNULLITEM"))
            lines << QStringLiteral("AND vt.VM_ID=") + sqlfString(Params.VMID, true);
    }
    lines << QStringLiteral(") sl");
    return SqlLinesText(lines);
}

// Finds the service by its key in three tables, tab_rezepte, tab_rezepte_pt and tab_vertraege, and
// brings them to common columns under the alias rv. The customer, contacts and town are joined to
// that, and GROUP BY folds the rows made by several contacts into one. The contact lines are
// joined by CR LF (0x0d0a), which the frame later turns into plain line feeds.
QString KundendetailsSQL(const QString& Rezept_ID, int Standort_ID)
{
    // The key is a text literal everywhere: a bare key is no value the server could compare.
    const QString r = sqlfString(Rezept_ID, true);
    const QString s = QString::number(Standort_ID);
    // CONCAT_WS skips NULL parts, so a contact without remarks leaves no stray separator;
    // "Telefon", "12345", private and no remark give "Telefon 12345 (privat)" with thin spaces.
    // The mask 126 covers bits 1 to 6 of Leistung: a visit with value 2 or 64 counts for
    // LetzterBesuch and SchonBesucht, one with 0 or 1 does not. For tab_rezepte_pt the larger of
    // VM1 and VM2 is the visit count, so 6 and 10 give 10; a contract has 0.
    return SqlLinesText(
        {QStringLiteral("SELECT"),
         QStringLiteral("kd.Strasse,ot.PLZ,ot.Ort"),
         QStringLiteral(",CAST(GROUP_CONCAT("),
         QStringLiteral("CONCAT_WS(\"\u2009\","),
         QStringLiteral("ka.Kontaktart,"),
         QStringLiteral("kt.Kontakt,"),
         QStringLiteral(
             "CASE kt.istPrivat WHEN 0 THEN \"(geschäftl.)\" WHEN 1 THEN \"(privat)\" ELSE CAST(NULL AS "
             "CHAR(8)) END,"),
         QStringLiteral("kt.Bemerkungen"),
         QStringLiteral(")"),
         QStringLiteral("SEPARATOR 0x0d0a"),
         QStringLiteral(") AS CHAR) Kontakte"),
         QStringLiteral(",rv.KVK_GueltigBis"),
         QStringLiteral(",rv.VerordnungGueltigBis"),
         QStringLiteral(",DATE((SELECT MAX(Datum)"),
         QStringLiteral("FROM tab_besuchsverlauf"),
         QStringLiteral("WHERE RKV_ID=") + r,
         QStringLiteral("AND StandortID=") + s,
         QStringLiteral("AND (Leistung&126)"),
         QStringLiteral("))LetzterBesuch"),
         QStringLiteral(",(SELECT CAST(COUNT(*) AS CHAR)"),
         QStringLiteral("FROM tab_besuchsverlauf"),
         QStringLiteral("WHERE RKV_ID = ") + r,
         QStringLiteral("AND StandortID = ") + s,
         QStringLiteral("AND (Leistung&126)"),
         QStringLiteral(")SchonBesucht"),
         QStringLiteral(",CAST(rv.AnzahlBesuche AS CHAR) AnzahlBesuche"),
         QStringLiteral("FROM"),
         QStringLiteral("("),
         QStringLiteral("SELECT r1.StandortID,r1.Kunden_ID"),
         QStringLiteral(",kvk1.Gueltigkeit KVK_GueltigBis"),
         QStringLiteral(",r1.GueltigBis VerordnungGueltigBis"),
         QStringLiteral(",r1.Anzahl AnzahlBesuche"),
         QStringLiteral("FROM tab_rezepte r1"),
         QStringLiteral("LEFT JOIN tab_kundendaten_kvk kvk1"),
         QStringLiteral("ON r1.KVK_ID=kvk1.KVK_ID AND r1.StandortID=kvk1.StandortID"),
         QStringLiteral("WHERE r1.Rezept_ID=") + r,
         QStringLiteral("AND r1.StandortID=") + s,
         QStringLiteral("UNION"),
         QStringLiteral("SELECT r2.StandortID,r2.Kunden_ID"),
         QStringLiteral(",kvk2.Gueltigkeit KVK_GueltigBis"),
         QStringLiteral(",CAST(NULL AS DATE) VerordnungGueltigBis"),
         QStringLiteral(",IF(r2.VM1<r2.VM2,r2.VM2,r2.VM1)AnzahlBesuche"),
         QStringLiteral("FROM tab_rezepte_pt r2"),
         QStringLiteral("LEFT JOIN tab_kundendaten_kvk kvk2"),
         QStringLiteral("ON r2.KVK_ID=kvk2.KVK_ID AND r2.StandortID=kvk2.StandortID"),
         QStringLiteral("WHERE r2.Rezept_ID=") + r,
         QStringLiteral("AND r2.StandortID=") + s,
         QStringLiteral("UNION"),
         QStringLiteral("SELECT v1.StandortID,v1.Kunden_ID"),
         QStringLiteral(",CAST(NULL AS CHAR)KVK_GueltigBis"),
         QStringLiteral(",v1.GueltigBis VerordnungGueltigBis"),
         QStringLiteral(",0 AnzahlBesuche"),
         QStringLiteral("FROM tab_vertraege v1"),
         QStringLiteral("WHERE v1.Rezept_ID=") + r,
         QStringLiteral("AND v1.StandortID=") + s,
         QStringLiteral(")rv"),
         QStringLiteral(
             "LEFT JOIN tab_kunden kd ON rv.Kunden_ID=kd.Kunden_ID AND rv.StandortID=kd.StandortID"),
         QStringLiteral(
             "LEFT JOIN tab_kontakte kt ON kd.Kunden_ID=kt.KAM_ID AND kd.StandortID=kt.StandortID"),
         QStringLiteral("LEFT JOIN tab_kontaktart ka ON kt.Kontaktart_ID=ka.Kontaktart_ID"),
         QStringLiteral("LEFT JOIN tab_orte ot ON kd.Ort_ID=ot.Ort_ID"),
         QStringLiteral("GROUP BY"),
         QStringLiteral("kd.Kunden_ID,"),
         QStringLiteral("kd.StandortID")});
}

// Composes the five label and text pairs of the details panel with their colours. The kind and
// state come from the list row, dates and visit counts from the details row, so both sets must
// stand on the same service. Entries 3 and 4 keep an empty label and text when they do not apply.
// It is called twice per load, once for the texts and once for the colours, and must give the same
// answer both times; that is why today's date is passed in.
std::array<TLeistungsDetail, 5> LeistungsDetails(const TDataSet& Liste, const TDataSet& Details,
                                                 TDateTime Heute)
{
    std::array<TLeistungsDetail, 5> result;
    const int kind = Liste.FieldByName(QStringLiteral("Leistungsart_ID")).AsInteger();
    const QString leistungsart = fieldString(Liste, "Leistungsart");
    // Kind 1 gives "Verordnung für Rehabilitationssport"; a contract puts its model name in quotes
    // and adds the provider.
    result[0].Label = QStringLiteral("Leistungsart:");
    result[0].Text = isVerordnung(kind) ? QStringLiteral("Verordnung für ") + leistungsart
                                        : QStringLiteral("Vertrag \"") + leistungsart +
                                              QStringLiteral("\" von ") + fieldString(Liste, "Dienstleister");

    const TDateTime ab = fieldDate(Liste, "GueltigAb");
    const TDateTime bis = fieldDate(Details, "VerordnungGueltigBis");
    result[1].Label = QStringLiteral("Gültigkeit:");
    // Without an end date the text reads "seit", otherwise "von ... bis". A contract or
    // prescription may lack the end, and rows from tab_rezepte_pt have none at all because the
    // statement returns NULL for them.
    result[1].Text = std::isnan(bis)
                         ? QStringLiteral("seit  ") + dateText(ab)
                         : QStringLiteral("von  ") + dateText(ab) + QStringLiteral("  bis  ") + dateText(bis);
    const int fertig = Liste.FieldByName(QStringLiteral("istFertig")).AsInteger();
    // The state takes precedence over the date: a finished or paused service keeps its own colour
    // even when its end date has passed.
    if (fertig == 1) {
        result[1].Text += QStringLiteral("  (beendet)");
        result[1].Color = TColor(128);
    } else if (fertig == 2) {
        result[1].Text += QStringLiteral("  (pausiert)");
        result[1].Color = TColor(0x808000);
    } else if (!std::isnan(bis) && std::floor(bis) < std::floor(Heute)) {
        // Both dates are cut to whole days, so the service still counts as valid on its last day
        // and turns to this colour the day after. The isnan test keeps services without an end
        // date out.
        result[1].Color = TColor(255);
    }

    const TDateTime letzter = fieldDate(Details, "LetzterBesuch");
    result[2].Label = QStringLiteral("Letzter Besuch:");
    result[2].Text = std::isnan(letzter) ? QStringLiteral("---") : dateText(letzter);

    const int anzahl = fieldString(Details, "AnzahlBesuche").toInt();
    // Rows without a planned number of visits, contracts among them, skip this entry. With 50
    // planned and 46 made the text is "4 von 50", and since 4 is at most 5 it is highlighted for
    // kinds 1 and 2. For other kinds the text appears without the highlight.
    if (anzahl > 0) {
        const int rest = anzahl - fieldString(Details, "SchonBesucht").toInt();
        result[3].Label = QStringLiteral("Verbleibende Besuche:");
        result[3].Text = QString::number(rest) + QStringLiteral(" von ") + QString::number(anzahl);
        if ((kind == 1 || kind == 2) && rest <= 5)
            result[3].Color = TColor(255);
    }
    // The insurance card matters for prescriptions only, so contracts leave the last line empty.
    // No card date at all is highlighted just like an expired one.
    if (isVerordnung(kind)) {
        result[4].Label = QStringLiteral("KV-Karte gültig bis:");
        const QString karte = fieldString(Details, "KVK_GueltigBis").trimmed();
        if (karte.isEmpty()) {
            result[4].Text = QStringLiteral("(keine KVK-Daten)");
            result[4].Color = TColor(255);
        } else {
            const TDateTime ende = MMYYToEndOfMonth(karte);
            result[4].Text = dateText(ende);
            // Compares by month, because the card text carries no day. A card that ends with March
            // is still valid on 15 March, as both sides fall on 31 March, and is marked from 1
            // April, when the right side becomes 30 April.
            if (std::floor(ende) < std::floor(EndOfTheMonth(Heute)))
                result[4].Color = TColor(255);
        }
    }
    return result;
}

// Builds the data sets, the grid, the details panel, the actions and the menu and links them, but
// opens no query; loading starts in AfterConstruction. The order matters where one part is used by
// the next, for example the data sources before the controls bound to them and the actions before
// the menu.
TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent), ADOQuery_LookupTarget(connection()),
      ADOQuery_Leistungsart(connection()), ADOQuery_Dienstleister(connection()),
      ADOQuery_Vertragsmodelle(connection()), ADOQuery_Leistungsuebersicht(connection()),
      ADOQuery_Kundendetails(connection())
{
    SetFrameTitle(QStringLiteral("Leistungsübersicht der Kunden"));
    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();

    // One row of constants that holds the current choices and serves as the target of the three
    // combo boxes. It starts at "all" everywhere. The batch lock type lets the row be edited on
    // the client without sending each change to the server, which has no table behind it.
    ADOQuery_LookupTarget.Name = QStringLiteral("ADOQuery_LookupTarget");
    ADOQuery_LookupTarget.LockType = ltBatchOptimistic;
    ADOQuery_LookupTarget.SQL.Assign({QStringLiteral("SELECT * FROM("), QStringLiteral("SELECT"),
                                      QStringLiteral(" \"0\" LAID"), QStringLiteral(",\"DLNULLITEM\" DLID"),
                                      QStringLiteral(",\"VMNULLITEM\" VMID"),
                                      QStringLiteral(") ADOQuery_LookupTarget")});
    // The change handlers are attached after opening because the fields come from the query. The
    // level is captured by value, LAID 1, DLID 2 and VMID 3, and tells lookupChanged how far down
    // the chain it has to reload.
    ADOQuery_LookupTarget.AfterOpen = [this](TDataSet& ds) {
        int level = 1;
        for (const char* name : {"LAID", "DLID", "VMID"}) {
            ds.FieldByName(QString::fromLatin1(name)).OnChange = [this, level](TField&) {
                lookupChanged(level);
            };
            ++level;
        }
    };
    DataSource_LookupTarget.SetDataSet(&ADOQuery_LookupTarget);
    const struct
    {
        TADOQuery& query;
        TDataSource& source;
        const char* name;
    } lookups[] = {{ADOQuery_Leistungsart, DataSource_Leistungsart, "ADOQuery_Leistungsart"},
                   {ADOQuery_Dienstleister, DataSource_Dienstleister, "ADOQuery_Dienstleister"},
                   {ADOQuery_Vertragsmodelle, DataSource_Vertragsmodelle, "ADOQuery_Vertragsmodelle"}};
    for (const auto& l : lookups) {
        l.query.Name = QString::fromLatin1(l.name);
        l.query.LockType = ltReadOnly;
        l.source.SetDataSet(&l.query);
    }

    auto* choices = new QHBoxLayout;
    // The same key name serves twice: it is the key column of the choice list and the field of the
    // choice row that receives the selection. The column names of the three lists must therefore
    // match those of ADOQuery_LookupTarget.
    const auto box = [this, choices](const char* name, const QString& caption, TDataSource* list,
                                     const char* key, const char* shown, int dropWidth) {
        choices->addWidget(new QLabel(caption, this));
        auto* combo = new TDBLookupComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->SetListSource(list);
        combo->SetKeyField(QString::fromLatin1(key));
        combo->SetListField(QString::fromLatin1(shown));
        combo->SetDataSource(&DataSource_LookupTarget);
        combo->SetDataField(QString::fromLatin1(key));
        combo->setMinimumContentsLength(18);
        if (dropWidth > 0)
            combo->view()->setMinimumWidth(dropWidth);
        choices->addWidget(combo, 1);
        return combo;
    };
    DBLookupComboBox_Leistungsart = box("DBLookupComboBox_Leistungsart", QStringLiteral("Leistungsart"),
                                        &DataSource_Leistungsart, "LAID", "LANAME", 0);
    DBLookupComboBox_Dienstleister = box("DBLookupComboBox_Dienstleister", QStringLiteral("Dienstleister"),
                                         &DataSource_Dienstleister, "DLID", "DLNAME", 250);
    DBLookupComboBox_Vertragsmodelle =
        box("DBLookupComboBox_Vertragsmodelle", QStringLiteral("Vertragsmodell"), &DataSource_Vertragsmodelle,
            "VMID", "VMNAME", 200);
    ListLayout()->addLayout(choices);

    TADOQuery& list = ADOQuery_Leistungsuebersicht;
    list.Name = QStringLiteral("ADOQuery_Leistungsuebersicht");
    list.LockType = ltReadOnly;
    // Forward-only is enough because the query is read once, straight through, into the client
    // data set. Scrolling, sorting and locating happen there.
    list.CursorType = ctOpenForwardOnly;
    ADOProvider_Leistungsuebersicht.Name = QStringLiteral("ADOProvider_Leistungsuebersicht");
    TClientDataSet& cds = ClientDataSet_Leistungsuebersicht;
    cds.Name = QStringLiteral("ClientDataSet_Leistungsuebersicht");
    // The list is for display, so no change log is needed for writing edits back.
    cds.LogChanges = false;
    // Title, town and postal code are looked up on the client by their keys. Without the global
    // lookup module these three fields do not exist, although the grid still has columns for them.
    if (DM_GlobalLookup) {
        cds.AddLookupField(QStringLiteral("Anrede"), ftString, 8, QStringLiteral("Anrede_ID"),
                           &DM_GlobalLookup->ADOQuery_Anreden, QStringLiteral("Anrede_ID"),
                           QStringLiteral("Anrede"));
        cds.AddLookupField(QStringLiteral("Ort"), ftString, 42, QStringLiteral("Ort_ID"),
                           &DM_GlobalLookup->ADOQuery_Orte, QStringLiteral("Ort_ID"), QStringLiteral("Ort"));
        cds.AddLookupField(QStringLiteral("PLZ"), ftString, 6, QStringLiteral("Ort_ID"),
                           &DM_GlobalLookup->ADOQuery_Orte, QStringLiteral("Ort_ID"), QStringLiteral("PLZ"));
    }
    // These four fields are not in the statement. They are calculated for each row in the handler
    // below, and the actions read Standort_ID, Nachname and Vorname from here like ordinary
    // columns.
    cds.AddCalcField(QStringLiteral("Vorname"), ftString, 50);
    cds.AddCalcField(QStringLiteral("Nachname"), ftString, 50);
    cds.AddCalcField(QStringLiteral("Standort_ID"), ftInteger);
    cds.AddCalcField(QStringLiteral("AnredeBrief"), ftString, 30);
    cds.OnCalcFields = [](TDataSet& ds) { FillAnredeFromKunde(&ds, ActiveStandortOr1()); };
    cds.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("GueltigAb")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
        ds.FieldByName(QStringLiteral("Geburtsdatum")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    cds.AfterScroll = [this](TDataSet&) { ClientDataSet_LeistungsuebersichtAfterScroll(); };
    DataSource_Leistungsuebersicht.SetDataSet(&cds);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetDesigner(DM ? &DM->OstraDevDbGridDesigner_Global : nullptr);
    TOstraDevDbGridExportOptions exportOptions;
    exportOptions.ExportDialogTitle = QStringLiteral("Leistungsübersicht exportieren");
    exportOptions.ExportFileFormats = efCSV | efHTML;
    grid->SetExportOptions(exportOptions);
    grid->SetTopLeftMenuEnabled(true);
    // The list fits its frame: names, addresses and services give way, the name taking the rest.
    const struct
    {
        const char* field;
        const char* title;
        int width;
        bool visible;
        bool ellipsis;
    } columns[] = {{"Anrede", "", 46, true, false},
                   {"Kunde", "", 220, true, true},
                   {"Strasse", "", 150, true, true},
                   {"PLZ", "", 50, true, false},
                   {"Ort", "", 120, true, true},
                   {"Dienstleister", "", 170, true, true},
                   {"Leistungsart", "", 150, true, true},
                   {"GueltigAb", "gültig ab", 75, true, false},
                   {"Kunden_ID", "Kunden-Nr.", 80, false, false},
                   {"Nachname", "", 100, false, true},
                   {"Vorname", "", 100, false, true},
                   {"AnredeBrief", "", 120, false, true},
                   {"Geburtsdatum", "", 80, false, false},
                   {"Telefon", "", 100, false, true},
                   {"Mobil", "", 100, false, true},
                   {"EMail", "", 150, false, true}};
    // Titles are converted from UTF-8 because one contains an umlaut; the field names are plain
    // ASCII. An empty title is passed on as it is.
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            grid->Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
        column->SetVisible(c.visible);
        column->SetTextEllipsis(c.ellipsis);
    }
    // Index 1 is "Kunde" in the table above. Moving that entry means changing both lines that use
    // the index. The ascending mark matches the first key of the sort order set in
    // LoadLeistungsuebersicht.
    grid->Columns()[1]->SetAutoWidth(true);
    grid->SetFitColumnsToWidth(true);
    grid->Columns()[1]->SetSortState(ssAscending);
    grid->SetDataSource(&DataSource_Leistungsuebersicht);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid*, const QRect& rect, int dataCol, TOstraDevColumn* column,
                                    TGridDrawState state) { drawCell(rect, dataCol, column, state); };
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { OstraDevDbGrid_MasterdataCellsDblClick(); });
    };
    grid->installEventFilter(this);

    // The details of the current row, below the list.
    Panel_GridBottom = new QWidget(OstraDevPCPanel_Default);
    Panel_GridBottom->setObjectName(QStringLiteral("Panel_GridBottom"));
    auto* bottom = new QVBoxLayout(Panel_GridBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    OstraDevChevronPanel_Kundendetails = new TOstraDevChevronPanel(Panel_GridBottom);
    TOstraDevChevronPanel* details = OstraDevChevronPanel_Kundendetails;
    details->setObjectName(QStringLiteral("OstraDevChevronPanel_Kundendetails"));
    details->SetExpandHeight(165);
    auto* detailsLayout = new QHBoxLayout(details);
    auto* kontakt = new QGroupBox(QStringLiteral(" Kontaktdaten "), details);
    kontakt->setObjectName(QStringLiteral("GroupBox_Kontaktdaten"));
    DBMemo_KundenKontakte = new TDBMemo(kontakt);
    DBMemo_KundenKontakte->setObjectName(QStringLiteral("DBMemo_KundenKontakte"));
    DBMemo_KundenKontakte->setReadOnly(true);
    DBMemo_KundenKontakte->SetDataSource(&DataSource_Kundendetails);
    DBMemo_KundenKontakte->SetDataField(QStringLiteral("KMT"));
    (new QVBoxLayout(kontakt))->addWidget(DBMemo_KundenKontakte);
    auto* leistung = new QGroupBox(QStringLiteral(" Leistungsdaten "), details);
    leistung->setObjectName(QStringLiteral("GroupBox_Leistungsdaten"));
    auto* leistungGrid = new QGridLayout(leistung);
    // Row i of the grid binds to LDL and LDT with the number i + 1, so entry 0 of LeistungsDetails
    // appears in the labels ending in 1. The pointers are kept because LoadKundendetails colours
    // the text labels directly.
    for (int i = 0; i < 5; ++i) {
        for (bool text : {false, true}) {
            auto* label = new TDBText(leistung);
            const QString n = QString::number(i + 1);
            label->setObjectName((text ? QStringLiteral("DBText_LDT") : QStringLiteral("DBText_LDL")) + n);
            label->SetDataSource(&DataSource_Kundendetails);
            label->SetDataField((text ? QStringLiteral("LDT") : QStringLiteral("LDL")) + n);
            leistungGrid->addWidget(label, i, text ? 1 : 0);
            (text ? DBText_LDT : DBText_LDL)[size_t(i)] = label;
        }
    }
    leistungGrid->setColumnStretch(1, 1);
    detailsLayout->addWidget(kontakt, 1);
    detailsLayout->addWidget(leistung, 1);
    // Loading is posted instead of done here, so the panel finishes expanding or collapsing before
    // a query runs. The numbers 1 and 2 are read back in event().
    details->OnExpand = [this](QObject*) { PostMessage(this, WM_USER, 1); };
    details->OnCollapse = [this](QObject*) { PostMessage(this, WM_USER, 2); };
    details->DoLoaded();
    details->Collapse();
    bottom->addWidget(details);
    // Places the panel directly below the splitter that holds the list. With another kind of
    // layout the cast gives null and the panel is not inserted.
    if (auto* page = qobject_cast<QVBoxLayout*>(OstraDevPCPanel_Default->layout()))
        page->insertWidget(page->indexOf(Splitter_Filterpanel) + 1, Panel_GridBottom);

    TADOQuery& d = ADOQuery_Kundendetails;
    d.Name = QStringLiteral("ADOQuery_Kundendetails");
    d.LockType = ltReadOnly;
    d.AddCalcField(QStringLiteral("KMT"), ftString, 512);
    for (int i = 1; i <= 5; ++i) {
        d.AddCalcField(QStringLiteral("LDL") + QString::number(i), ftString, 64);
        d.AddCalcField(QStringLiteral("LDT") + QString::number(i), ftString, 128);
    }
    // Runs while the details query is open and fills the texts for the bound labels. The memo text
    // is the street, then postal code and town, a blank line and the contacts, with CR LF reduced
    // to the single line feed used by the other parts.
    d.OnCalcFields = [this](TDataSet& ds) {
        QString kontakte = fieldString(ds, "Kontakte");
        kontakte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        ds.FieldByName(QStringLiteral("KMT"))
            .SetAsString(fieldString(ds, "Strasse") + QLatin1Char('\n') + fieldString(ds, "PLZ") +
                         QLatin1Char(' ') + fieldString(ds, "Ort") + QStringLiteral("\n\n") + kontakte);
        // The service texts need a current list row. If the list is empty the address part is
        // still filled and the ten service fields stay unset.
        if (!hasRow())
            return;
        const auto texts = LeistungsDetails(ClientDataSet_Leistungsuebersicht, ds, m_heute);
        for (int i = 0; i < 5; ++i) {
            ds.FieldByName(QStringLiteral("LDL") + QString::number(i + 1))
                .SetAsString(texts[size_t(i)].Label);
            ds.FieldByName(QStringLiteral("LDT") + QString::number(i + 1)).SetAsString(texts[size_t(i)].Text);
        }
    };
    DataSource_Kundendetails.SetDataSet(&d);

    // Created here so that loading can read its state at once, but hidden until AfterConstruction
    // moves it into the tab strip. The signal "clicked" reacts to the user and not to a
    // setChecked() from code.
    CheckBox_AlleLeistungen = new QCheckBox(QStringLiteral("abgeschlossene Leistungen"), this);
    CheckBox_AlleLeistungen->setObjectName(QStringLiteral("CheckBox_AlleLeistungen"));
    CheckBox_AlleLeistungen->setToolTip(
        QStringLiteral("auch bereits abgeschlossene Leistungen des Kunden anzeigen"));
    CheckBox_AlleLeistungen->hide();
    connect(CheckBox_AlleLeistungen, &QCheckBox::clicked, this,
            [this] { CallGuarded([this] { LoadLeistungsuebersicht(); }); });

    // Ties an action to a member function through CallGuarded, so the actions share one way of
    // handling errors and the functions need no handling of their own.
    const auto action = [this](const char* name, const QString& caption,
                               void (TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { CallGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    using F = TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl;
    Action_LoadKunde =
        action("Action_LoadKunde", QStringLiteral("Kundendaten anzeigen"), &F::Action_LoadKundeExecute);
    Action_LoadKundeLeistung = action("Action_LoadKundeLeistung", QStringLiteral("Leistung Öffnen"),
                                      &F::Action_LoadKundeLeistungExecute);
    Action_ActivateVertrag = action("Action_ActivateVertrag", QStringLiteral("Vertragslaufzeit bearbeiten"),
                                    &F::Action_ActivateVertragExecute);
    Action_CheckInKN =
        action("Action_CheckInKN", QStringLiteral("Kunden Einchecken"), &F::Action_CheckInKNExecute);
    Action_Belegnummerdruck = action("Action_Belegnummerdruck", QStringLiteral("Belegnummer drucken"),
                                     &F::Action_BelegnummerdruckExecute);
    Action_DSigEivAerkDruck =
        action("Action_DSigEivAerkDruck", QStringLiteral("Einverständniserklärung digitale Signatur drucken"),
               &F::Action_DSigEivAerkDruckExecute);
    PopupMenu_Leistungsuebersicht = new QMenu(this);
    PopupMenu_Leistungsuebersicht->setObjectName(QStringLiteral("PopupMenu_Leistungsuebersicht"));
    PopupMenu_Leistungsuebersicht->addAction(Action_LoadKunde);
    // A menu entry of its own instead of the action itself: its caption changes with the kind of
    // the current row, while Action_LoadKundeLeistung keeps its fixed text. A click is passed on
    // to that action.
    LeistungAnzeigen1 = PopupMenu_Leistungsuebersicht->addAction(QStringLiteral("?"));
    LeistungAnzeigen1->setObjectName(QStringLiteral("LeistungAnzeigen1"));
    connect(LeistungAnzeigen1, &QAction::triggered, Action_LoadKundeLeistung, &QAction::trigger);
    PopupMenu_Leistungsuebersicht->addSeparator();
    PopupMenu_Leistungsuebersicht->addAction(Action_DSigEivAerkDruck);
    MenuItem_Belegnummerdruck = PopupMenu_Leistungsuebersicht->addAction(Action_Belegnummerdruck->text());
    MenuItem_Belegnummerdruck->setObjectName(QStringLiteral("MenuItem_Belegnummerdruck"));
    MenuItem_Belegnummerdruck->setVisible(false);
    connect(MenuItem_Belegnummerdruck, &QAction::triggered, Action_Belegnummerdruck, &QAction::trigger);
    PopupMenu_Leistungsuebersicht->addSeparator();
    PopupMenu_Leistungsuebersicht->addAction(Action_ActivateVertrag);
    PopupMenu_Leistungsuebersicht->addSeparator();
    PopupMenu_Leistungsuebersicht->addAction(Action_CheckInKN);
    // The entries are adapted each time the menu is about to open, since the current row may have
    // changed since the last time.
    connect(PopupMenu_Leistungsuebersicht, &QMenu::aboutToShow, this,
            [this] { CallGuarded([this] { PopupMenu_LeistungsuebersichtPopup(); }); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
        PopupMenu_Leistungsuebersicht->popup(grid->mapToGlobal(pos));
    });
    updateDetailsPanel();
}

// The data sources and queries are members and are destroyed before the child widgets, which the
// QObject base deletes later. The controls are therefore detached first. The handlers are cleared
// because they use other members that may already be gone when a data set closes.
TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::~TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl()
{
    DetachDataControls(this);
    ClientDataSet_Leistungsuebersicht.AfterScroll = nullptr;
    ADOQuery_Kundendetails.OnCalcFields = nullptr;
    ADOQuery_LookupTarget.AfterOpen = nullptr;
}

// Finishes what needs the base class to be complete: the letter tabs, the check box within the
// strip and the first load. The choice row is opened before the refresh at the end, as the lists
// are checked against it.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    isFirstLoad = true;
    Edit_Suchen->clear();
    OstraDevChevronPanel_Kundendetails->Collapse();
    ensureLookupTarget();
    Frame_FilterTabSet = new TFrame_FilterTabSet(Panel_GridBottom, Action_Search, Edit_Suchen);
    Panel_GridBottom->layout()->addWidget(Frame_FilterTabSet);
    // The check box sits inside the strip at its left edge, in the strip's colour.
    CheckBox_AlleLeistungen->setParent(Frame_FilterTabSet->FilterTabSet);
    CheckBox_AlleLeistungen->adjustSize();
    CheckBox_AlleLeistungen->move(3, 3);
    CheckBox_AlleLeistungen->setAutoFillBackground(false);
    CheckBox_AlleLeistungen->show();
    // Reserves room for the check box plus 8 pixels, but never less than the strip already keeps
    // free. With a width of 170 the tabs start at 178 or further right, so they do not slide under
    // the box.
    Frame_FilterTabSet->FilterTabSet->SetLeftSpace(
        std::max(Frame_FilterTabSet->FilterTabSet->LeftSpace(), CheckBox_AlleLeistungen->width() + 8));
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Leistungsuebersicht);
    ExtRefresh->trigger();
}

// May be called repeatedly: an open row keeps its choices, since reopening would set them all back
// to "all". Without a connection it does nothing, and LookupValue then returns empty text.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::ensureLookupTarget()
{
    if (!ADOQuery_LookupTarget.Active() && ADOQuery_LookupTarget.Connection())
        ADOQuery_LookupTarget.Open();
}

// Picks the first tab on the first display only, so coming back to the frame keeps the letter
// chosen before.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::OnShow()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::OnShow();
    if (isFirstLoad) {
        isFirstLoad = false;
        if (Frame_FilterTabSet)
            Frame_FilterTabSet->SetTabIndex(0);
    }
}

// Has a side effect beyond the answer: once the base class agrees, the client data set is
// registered for reports under the name "Kundenleistungen". A report thus prints the rows as
// filtered and loaded in the list.
bool TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    AddReportDataSet(QStringLiteral("Kundenleistungen"), &ClientDataSet_Leistungsuebersicht);
    return true;
}

QString TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::LookupValue(const char* Field) const
{
    return ADOQuery_LookupTarget.Active()
               ? ADOQuery_LookupTarget.FieldByName(QString::fromLatin1(Field)).AsString()
               : QString();
}

// Writing the field fires its OnChange and so lookupChanged, unless controls are disabled. Edit()
// is called only from browse state; a row already being edited, for instance after a combo box
// selection, is written to directly.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::SetLookupValue(const char* Field, const QString& Value)
{
    ensureLookupTarget();
    TDataSet& target = ADOQuery_LookupTarget;
    if (target.State() == dsBrowse)
        target.Edit();
    target.FieldByName(QString::fromLatin1(Field)).SetAsString(Value);
}

// Reloads from the top of the chain down, because each list depends on the choice above it:
// providers on the kind, models on the provider, the services on all three.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    ensureLookupTarget();
    // While controls are disabled lookupChanged returns at once, so a choice that reloadLookup
    // sets back does not start another round of loading. Both ways out must enable them again; if
    // one did not, later selections would be ignored.
    ADOQuery_LookupTarget.DisableControls();
    try {
        LoadLeistungsarten();
        LoadDienstleister();
        LoadVertragsmodelle();
        LoadLeistungsuebersicht();
    } catch (...) {
        ADOQuery_LookupTarget.EnableControls();
        throw;
    }
    ADOQuery_LookupTarget.EnableControls();
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_SearchExecute()
{
    LoadLeistungsuebersicht();
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_MasterData_FirstExecute()
{
    NavigateQuery(&ClientDataSet_Leistungsuebersicht, 0);
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_MasterData_PriorExecute()
{
    NavigateQuery(&ClientDataSet_Leistungsuebersicht, 1);
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_MasterData_NextExecute()
{
    NavigateQuery(&ClientDataSet_Leistungsuebersicht, 2);
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_MasterData_LastExecute()
{
    NavigateQuery(&ClientDataSet_Leistungsuebersicht, 3);
}

// Runs the statement assigned by the caller again and checks that the current choice is still
// among its rows. AllKey has to be the key of that list's "(alle ...)" entry, which each statement
// supplies, so the fallback always finds a match.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::reloadLookup(TADOQuery& Query, const char* KeyField,
                                                           const QString& AllKey)
{
    Query.Close();
    Query.Open();
    const QString key = QString::fromLatin1(KeyField);
    // A choice that is no longer offered (a provider deleted meanwhile) falls back to "all".
    if (!Query.Locate(key, LookupValue(KeyField)))
        SetLookupValue(KeyField, AllKey);
}

// The keys are fixed here and must agree with the rest: "0" is all, "6" switches on the contract
// half and the provider list, and 1, 2, 3 and 5 are the kinds isVerordnung accepts.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::LoadLeistungsarten()
{
    ADOQuery_Leistungsart.SQL.Assign(
        {QStringLiteral("SELECT * FROM ("), QStringLiteral("SELECT \"0\" LAID, \"(alle Leistungen)\" LANAME"),
         QStringLiteral("UNION SELECT \"1\" LAID, \"Rehabilitationssport\" LANAME"),
         QStringLiteral("UNION SELECT \"2\" LAID, \"Funktionstraining\" LANAME"),
         QStringLiteral("UNION SELECT \"3\" LAID, \"Physiotherapie\" LANAME"),
         QStringLiteral("UNION SELECT \"5\" LAID, \"Ergotherapie\" LANAME"),
         QStringLiteral("UNION SELECT \"6\" LAID, \"Verträge\" LANAME"),
         QStringLiteral(") ADOQuery_Leistungsart")});
    reloadLookup(ADOQuery_Leistungsart, "LAID", QStringLiteral("0"));
}

// Providers are offered for contracts only. If the kind changes from "6" to "1" while provider 14
// is chosen, the list shrinks to the "all" entry, Locate finds no 14, and DLID returns to
// DLNULLITEM. The box is then disabled because one row leaves nothing to choose.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::LoadDienstleister()
{
    QStringList lines = {QStringLiteral("select * from ("),
                         QStringLiteral("SELECT \"DLNULLITEM\" DLID, \"(alle Dienstleister)\" DLNAME")};
    if (LookupValue("LAID") == QLatin1String("6"))
        lines << QStringLiteral("UNION SELECT") << QStringLiteral(" Dienstleister_ID DLID")
              << QStringLiteral(",CONCAT_WS(\" \", Name_1, Name_2) DLNAME")
              << QStringLiteral("FROM tab_vertrag_dienstleister");
    lines << QStringLiteral(") ADOQuery_Dienstleister");
    ADOQuery_Dienstleister.SQL.Assign(lines);
    reloadLookup(ADOQuery_Dienstleister, "DLID", QStringLiteral("DLNULLITEM"));
    DBLookupComboBox_Dienstleister->setEnabled(ADOQuery_Dienstleister.RecordCount() > 1);
}

// Reads the provider after LoadDienstleister may have reset it, so it has to run second. Without a
// chosen provider just "(alle Vertragsmodelle)" remains, an earlier model is dropped in the same
// way, and the box is disabled.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::LoadVertragsmodelle()
{
    QStringList lines = {QStringLiteral("select * from ("),
                         QStringLiteral("SELECT \"VMNULLITEM\" VMID, \"(alle Vertragsmodelle)\" VMNAME")};
    const QString provider = LookupValue("DLID");
    if (provider != QLatin1String("DLNULLITEM"))
        lines << QStringLiteral("UNION SELECT") << QStringLiteral(" VM_ID VMID")
              << QStringLiteral(",Modellname VMNAME") << QStringLiteral("FROM tab_vertragsmodelle")
              << QStringLiteral("WHERE Dienstleister_ID = ") + sqlfString(provider, true);
    lines << QStringLiteral(") ADOQuery_Vertragsmodelle") << QStringLiteral("ORDER BY VMNAME");
    ADOQuery_Vertragsmodelle.SQL.Assign(lines);
    reloadLookup(ADOQuery_Vertragsmodelle, "VMID", QStringLiteral("VMNULLITEM"));
    DBLookupComboBox_Vertragsmodelle->setEnabled(ADOQuery_Vertragsmodelle.RecordCount() > 1);
}

// Answers a change of one choice by reloading the lists below it: level 1 reloads providers and
// models, level 2 the models, level 3 neither. The list of services is loaded in each case.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::lookupChanged(int Level)
{
    // Keeps resets made during a reload from calling this again. The outer call loads the services
    // once, after the choices have settled.
    if (ADOQuery_LookupTarget.ControlsDisabled())
        return;
    ADOQuery_LookupTarget.DisableControls();
    // CallGuarded reports failure through its result, and the controls are enabled again whatever
    // that result is.
    const bool ok = CallGuarded([this, Level] {
        if (Level <= 1)
            LoadDienstleister();
        if (Level <= 2)
            LoadVertragsmodelle();
        LoadLeistungsuebersicht();
    });
    ADOQuery_LookupTarget.EnableControls();
    Q_UNUSED(ok);
}

// Collects the filters, fetches the rows into memory, marks the customer groups for colouring and
// returns to the former row. It can be called at any time, also before the tab strip exists, in
// which case no letter applies.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::LoadLeistungsuebersicht()
{
    TLeistungsuebersichtParams params;
    params.StandortID = ActiveStandortOr1();
    params.Suchtext = Edit_Suchen->text().trimmed();
    // A search text replaces the letter filter: the strip moves to its last tab and Buchstabe
    // stays empty, so the strip does not show a letter that has no effect.
    if (!params.Suchtext.isEmpty() && Frame_FilterTabSet)
        Frame_FilterTabSet->SetTabIndex(Frame_FilterTabSet->FilterTabSet->TabItems().size() - 1);
    const QString tab = Frame_FilterTabSet ? Frame_FilterTabSet->SelectedCaption() : AllTab;
    if (params.Suchtext.isEmpty() && tab != AllTab && !tab.isEmpty())
        params.Buchstabe = tab;
    params.LAID = LookupValue("LAID");
    if (params.LAID.isEmpty())
        params.LAID = QStringLiteral("0");
    params.DLID = ADOQuery_LookupTarget.Active() ? LookupValue("DLID") : QStringLiteral("DLNULLITEM");
    params.VMID = ADOQuery_LookupTarget.Active() ? LookupValue("VMID") : QStringLiteral("VMNULLITEM");
    params.AlleLeistungen = CheckBox_AlleLeistungen->isChecked();

    TClientDataSet& cds = ClientDataSet_Leistungsuebersicht;
    // Read before the client data set is closed, as the current row is lost with it. Both stay
    // empty on the first load.
    const QString rezept = hasRow() ? rowText("Rezept_ID") : QString();
    const QString kunde = hasRow() ? rowText("Kunden_ID") : QString();
    cds.Close();
    TADOQuery& q = ADOQuery_Leistungsuebersicht;
    q.Close();
    q.SetCommandText(LeistungsuebersichtSQL(params));
    q.Open();
    ADOProvider_Leistungsuebersicht.DataSet = &q;
    cds.SetProvider(&ADOProvider_Leistungsuebersicht);
    // A customer's services stay together, newest first within one provider and kind; the
    // customer number keeps two customers of the same name and address apart.
    cds.SetIndexFieldNames(
        QStringLiteral("Kunde ASC, Strasse ASC, Ort_ID ASC, Kunden_ID ASC, Dienstleister_ID ASC, "
                       "Leistungsart_ID ASC, GueltigAb DESC"));
    cds.DisableControls();
    try {
        cds.Open();
    } catch (...) {
        // A failed open must not leave the provider attached or the controls disabled, otherwise
        // the grid would stop updating. The error is then passed on to the caller.
        cds.SetProvider(nullptr);
        ADOProvider_Leistungsuebersicht.DataSet = nullptr;
        cds.EnableControls();
        throw;
    }
    // The rows are now in the client data set's memory, so the provider can be detached and the
    // server query closed while the list stays usable.
    cds.SetProvider(nullptr);
    ADOProvider_Leistungsuebersicht.DataSet = nullptr;
    q.Close();

    FRowGroups.clear();
    QString previous = NoCustomer;
    bool flag = false;
    // Flags every second customer, not every second row, so all services of one customer share a
    // background. The customer numbers 7, 7, 9, 12 put 7 and 12 into FRowGroups and leave 9 out.
    // This needs the rows of a customer next to each other, which the sort order above provides.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString id = cds.FieldByName(QStringLiteral("Kunden_ID")).AsString();
        if (id != previous) {
            flag = !flag;
            previous = id;
            if (flag)
                FRowGroups << id;
        }
    }
    // Looks for customer and service together. If that service is no longer listed, for example
    // after another filter, or nothing was current before, the first row is taken.
    if (cds.IsEmpty() || kunde.isEmpty() ||
        !LocateByFields(&cds, {QStringLiteral("Kunden_ID"), QStringLiteral("Rezept_ID")}, {kunde, rezept}))
        cds.First();
    cds.EnableControls();
    updateDetailsPanel();
    RefreshAbfragemenge(&cds, 0);
    if (isVisible()) {
        OstraDevDbGrid_Masterdata->show();
        if (OstraDevDbGrid_Masterdata->isEnabled())
            OstraDevDbGrid_Masterdata->setFocus();
    }
    // Called directly so that the caption, the contract action and an open details panel match the
    // row chosen above.
    ClientDataSet_LeistungsuebersichtAfterScroll();
}

// The precondition for rowText: an inactive or empty set has no current row to read from. The
// actions test this first.
bool TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::hasRow() const
{
    return ClientDataSet_Leistungsuebersicht.Active() && !ClientDataSet_Leistungsuebersicht.IsEmpty();
}

QString TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::rowText(const char* Field) const
{
    return fieldString(ClientDataSet_Leistungsuebersicht, Field);
}

// Collapses before hiding, so an empty list does not leave an expanded panel behind that would
// load details by itself once rows return.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::updateDetailsPanel()
{
    const bool row = hasRow();
    if (!row)
        OstraDevChevronPanel_Kundendetails->Collapse();
    OstraDevChevronPanel_Kundendetails->setVisible(row);
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::ClientDataSet_LeistungsuebersichtAfterScroll()
{
    const bool row = hasRow();
    // The row test has to come first, because the text of a missing value also turns into 0, which
    // is the mark of a contract.
    Action_ActivateVertrag->setEnabled(row && rowText("Leistungsart_ID").toInt() == 0);
    if (!row)
        return;
    OstraDevChevronPanel_Kundendetails->SetCaption(
        rowText("Kunde") + QStringLiteral(" -  ") + rowText("Leistungsart") + QStringLiteral(" vom ") +
        dateText(fieldDate(ClientDataSet_Leistungsuebersicht, "GueltigAb")) + QLatin1Char(' '));
    // The details query runs on scrolling only while the panel is open, which spares a server
    // request per row when it is closed. Expanding it later loads through the posted message.
    if (OstraDevChevronPanel_Kundendetails->Expanded())
        LoadKundendetails();
}

// Closes the old details first, so an empty list shows none. The texts arrive through the
// calculated fields during Open(); the colours are set afterwards, since a field carries text
// only.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::LoadKundendetails()
{
    TADOQuery& d = ADOQuery_Kundendetails;
    d.Close();
    if (!hasRow())
        return;
    // Must be set before Open(), because the calculation handler uses it. Keeping the value also
    // gives the texts and the colours below the same day, even around midnight.
    m_heute = OstraHelper ? OstraHelper->OstraDateToday() : Date();
    d.SetCommandText(KundendetailsSQL(rowText("Rezept_ID"), ActiveStandortOr1()));
    d.Open();
    const auto texts = LeistungsDetails(ClientDataSet_Leistungsuebersicht, d, m_heute);
    for (int i = 0; i < 5; ++i) {
        // The palette of each of the five labels is set on every load, including those without a
        // highlight, so the colour of the previous row does not remain.
        QPalette palette = DBText_LDT[size_t(i)]->palette();
        palette.setColor(QPalette::WindowText, ToQColor(texts[size_t(i)].Color));
        DBText_LDT[size_t(i)]->setPalette(palette);
    }
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::CloseKundendetails()
{
    ADOQuery_Kundendetails.Close();
}

// Receives the messages posted by the details panel, 1 after expanding and 2 after collapsing.
// Waiting messages are handled before the query starts, and the focus returns to the grid so the
// arrow keys keep moving through the list.
bool TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::event(QEvent* e)
{
    if (TMessageEvent::MessageOf(e) == WM_USER) {
        const qintptr what = static_cast<TMessageEvent*>(e)->WParam();
        CallGuarded([this, what] {
            ProcessPendingMessages();
            if (what == 1)
                LoadKundendetails();
            else if (what == 2)
                CloseKundendetails();
            if (OstraDevDbGrid_Masterdata->isVisible() && OstraDevDbGrid_Masterdata->isEnabled())
                OstraDevDbGrid_Masterdata->setFocus();
        });
        return true;
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::event(e);
}

// Compares a row with the one above it without moving the cursor, which is needed while painting.
// Level 1 asks for a new customer, level 2 for a new customer or a new provider. For the rows 7/A,
// 7/A, 7/B, 9/B the last two are first at level 2, but just the fourth and the very first at level
// 1.
bool TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::IsFirstOfGroup(int Row, int Level) const
{
    const TDataSet& cds = ClientDataSet_Leistungsuebersicht;
    if (Row <= 0)
        return true;
    const auto same = [&](const char* name) {
        const TField& f = cds.FieldByName(QString::fromLatin1(name));
        return cds.RowValue(Row, f) == cds.RowValue(Row - 1, f);
    };
    if (!same("Kunden_ID"))
        return true;
    return Level >= 2 && !same("Dienstleister_ID");
}

// Sets the canvas colours and font for one cell and leaves the painting to the grid. The
// background has to be settled first, because the text colours below are derived from it.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::drawCell(const QRect& Rect, int DataCol,
                                                       TOstraDevColumn* Column, TGridDrawState State)
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    TGridCanvas& canvas = grid->Canvas();
    const int row = grid->DrawRow();
    const QString field = Column ? Column->FieldName() : QString();
    // A selected row keeps its selection background. Other rows get the odd or even colour by
    // whether FRowGroups holds their customer; without a designer the background stays as it was.
    if (!State.testFlag(gdSelected)) {
        const TOstraDevDbGridDesigner* designer = grid->Designer();
        const bool odd = FRowGroups.contains(grid->DrawFieldValue(QStringLiteral("Kunden_ID")).toString());
        if (designer)
            canvas.BrushColor =
                odd ? designer->RowColors().OddRowColor() : designer->RowColors().EvenRowColor();
    }
    static const QStringList customerColumns = {QStringLiteral("Anrede"), QStringLiteral("Kunde"),
                                                QStringLiteral("Strasse"), QStringLiteral("Ort"),
                                                QStringLiteral("PLZ")};
    // Repeated customer and provider values are hidden by drawing the text in the background
    // colour, so the block reads as one entry while the cell still holds its value. The provider
    // shows again as soon as it changes within the same customer.
    if ((customerColumns.contains(field) && !IsFirstOfGroup(row, 1)) ||
        (field == QLatin1String("Dienstleister") && !IsFirstOfGroup(row, 2)))
        canvas.FontColor = canvas.BrushColor;
    if (field == QLatin1String("Kunde"))
        canvas.Font.setBold(true);
    if (field == QLatin1String("Leistungsart") || field == QLatin1String("GueltigAb")) {
        const int fertig = grid->DrawFieldValue(QStringLiteral("istFertig")).toInt();
        // A finished service fades towards the background; a paused one (2) is tinted with the
        // colour the details panel uses for that state. These two columns are never among the
        // hidden ones, so the mixing cannot make a hidden text visible.
        if (fertig == 1)
            canvas.FontColor = MixColors(canvas.FontColor, canvas.BrushColor);
        else if (fertig == 2)
            canvas.FontColor = MixColors(canvas.FontColor, TColor(0x808000));
    }
    grid->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

// Enables the entries for the current row and names the open entry by the first letter of the
// service key: E or P gives "Rezept öffnen", F or R "Verordnung öffnen", V "Vertrag öffnen".
// Without a row the letter is a null character, which matches none, so the caption stays "?".
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::PopupMenu_LeistungsuebersichtPopup()
{
    const bool row = hasRow();
    for (QAction* action : {Action_LoadKunde, Action_LoadKundeLeistung, Action_CheckInKN, LeistungAnzeigen1})
        action->setEnabled(row);
    Action_ActivateVertrag->setEnabled(row && rowText("Leistungsart_ID").toInt() == 0);
    const QString key = row ? rowText("Rezept_ID") : QString();
    const QChar first = key.isEmpty() ? QChar() : key.at(0);
    QString caption = QStringLiteral("?");
    if (first == QLatin1Char('E') || first == QLatin1Char('P'))
        caption = QStringLiteral("Rezept öffnen");
    else if (first == QLatin1Char('F') || first == QLatin1Char('R'))
        caption = QStringLiteral("Verordnung öffnen");
    else if (first == QLatin1Char('V'))
        caption = QStringLiteral("Vertrag öffnen");
    LeistungAnzeigen1->setText(caption);
    const bool beleg = first == QLatin1Char('F') || first == QLatin1Char('R');
    Action_Belegnummerdruck->setEnabled(beleg);
    MenuItem_Belegnummerdruck->setEnabled(beleg);
}

// A double-click opens the customer, with Ctrl the service itself. The keyboard differs:
// Ctrl+Enter in eventFilter edits the contract term instead.
void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::OstraDevDbGrid_MasterdataCellsDblClick()
{
    if (IsCtrlDown())
        Action_LoadKundeLeistungExecute();
    else
        Action_LoadKundeExecute();
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_LoadKundeExecute()
{
    if (hasRow() && FORM_HF)
        FORM_HF->LoadFrame_Kunde(rowText("Kunden_ID"));
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_LoadKundeLeistungExecute()
{
    if (!hasRow())
        return;
    // Refuses finished services (1) only; a paused one (2) can still be opened. The customer
    // record itself stays reachable through Action_LoadKundeExecute.
    if (rowText("istFertig").toInt() == 1) {
        MessageDlg(QStringLiteral("Diese Leistung ist abgeschlossen und kann nicht mehr geöffnet werden!"),
                   mtInformation, mbOK);
        return;
    }
    if (FORM_HF)
        FORM_HF->LoadFrame_Kunde(rowText("Kunden_ID"), rowText("Standort_ID").toInt(), rowText("Rezept_ID"));
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_ActivateVertragExecute()
{
    // Tested again here because Ctrl+Enter calls this function directly and so bypasses the
    // disabled state of the action.
    if (!hasRow() || rowText("Leistungsart_ID").toInt() != 0)
        return;
    // The list is reloaded only when the dialog reports true, since a changed term can move the
    // row in the sort order or alter its dates.
    if (EditVertragLaufzeit(rowText("Rezept_ID"), ActiveStandortOr1(), Action_ActivateVertrag->text()))
        LoadLeistungsuebersicht();
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_CheckInKNExecute()
{
    if (hasRow())
        CheckInKundennummer(rowText("Kunden_ID"));
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_BelegnummerdruckExecute()
{
    const QString key = hasRow() ? rowText("Rezept_ID") : QString();
    // The same F and R rule as in the menu, repeated because the function can be reached without
    // the menu having set its enabled state. An empty key starts with neither, so a missing row
    // also ends here.
    if (!key.startsWith(QLatin1Char('F')) && !key.startsWith(QLatin1Char('R')))
        return;
    ShowBelegnummerDruck(this, key, ActiveStandortOr1());
}

void TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::Action_DSigEivAerkDruckExecute()
{
    TClientDataSet& cds = ClientDataSet_Leistungsuebersicht;
    if (!DM || !cds.Active())
        return;
    // Passes pointers to the fields of the client data set, not copied texts, together with the
    // set itself. They refer to its current row, so the set has to be open and stay open during
    // the call.
    DM->DSigEinverstaendniserklaerungDrucken(
        &cds.FieldByName(QStringLiteral("Rezept_ID")), &cds.FieldByName(QStringLiteral("Standort_ID")),
        &cds.FieldByName(QStringLiteral("Nachname")), &cds.FieldByName(QStringLiteral("Vorname")), nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cds);
}

// Catches Enter from both the main keys and the number pad before the grid sees it. Returning true
// ends the handling even when the action finds no row or no contract, so the grid never uses the
// key for itself.
bool TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Masterdata && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers().testFlag(Qt::ControlModifier))
                CallGuarded([this] { Action_ActivateVertragExecute(); });
            else
                CallGuarded([this] { Action_LoadKundeExecute(); });
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}
