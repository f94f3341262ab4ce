/*
 * Lists the prescriptions of the active location in a grid, narrowed by one of eighteen filters,
 * and can archive the rows listed. Each filter contributes its own column, joins and conditions,
 * which are assembled into one nested MySQL statement. A change of filter, kind, check box or
 * search text ends in LoadVerordnungen, which gathers the controls into a query description,
 * builds the statement and reopens the query; the open handler then sorts and the calculated
 * fields fill in the display texts. The number of the chosen filter ties together the combo box,
 * the definition table, the stored filter values and the SQL parts, so their order must agree.
 */
#include "prescriptions/overview/frame_verordnungen.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevadodataset.h"
#include "components/painting.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/form_progress.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "prescriptions/aerzte.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Stands in the disabled value edit while the chosen filter takes no value; ShowFlexFilterValue
// leaves a disabled edit alone so that this text stays.
const QString NoValueText = QStringLiteral("- keine Angaben nötig -");
// The statement has to deliver a column Flex for each filter, because defineFields declares it and
// grid column 13 shows it. Filters without a column of their own select this constant, and their
// definitions hide the grid column.
const QString DefaultFlex = QStringLiteral("CAST(\"?\" AS CHAR) Flex");
constexpr TColor Red = 255;

// The texts are UTF-8 literals with umlauts, so they must pass through fromUtf8; fromLatin1 would
// garble captions such as "Fällig zur Endabrechnung".
TVerordnungenFilterDef def(const char* text, const char* caption, const char* label, const char* hint,
                           bool visible, bool left)
{
    return {QString::fromUtf8(text),
            QString::fromUtf8(caption),
            QString::fromUtf8(label),
            QString::fromUtf8(hint),
            visible,
            left};
}

// The position in this table is the filter's number: the constructor adds the combo box entries in
// this order, Filter() returns the chosen index, and the switches compare it with the vf
// constants. An entry inserted in the middle shifts the filters behind it, so the constants have
// to move with it.
const std::vector<TVerordnungenFilterDef>& filterDefs()
{
    // The third text is the label of the value edit. Left empty, it tells SetupFlexFilter that the
    // filter takes no value; the same filters get nullptr from FilterWert. The two flags are the
    // visibility and the left alignment of the Flex column.
    static const std::vector<TVerordnungenFilterDef> defs{
        def("Abzur. Leistung", "Abzurechnende Leistung", "Leistung oder PositionsNr", "", true, true),
        def("Alle Verordnungen anzeigen", "IK", "", "", true, true),
        def("Ausstellender Arzt", "Ausstellender Arzt", "Arztname", "", true, true),
        def("Bereitgestellt zur Abrechnung", "bereitgestellt zum", "Kasse", "", true, true),
        def("Endabgerechnet ohne Fertigstatus", "", "", "", false, false),
        def("Etiketten", "Etiketten", "Etikette", "", true, true),
        def("Fällig zur Endabrechnung", "", "", "", true, true),
        def("Fehlende Angaben", "Fehlende Angaben", "Fehlende Angaben", "", true, true),
        def("Fertige", "Fertigdatum", "Fertigdatum", "", true, false),
        def("Genehmigung läuft aus", "", "Tage bis GenehmEnde", "Tage \"längstens bis\" Kostenübernahme",
            false, false),
        def("Interne Kennung", "Interne Kennung", "Kennung", "", true, false),
        def("Kostenträger (Kasse, BG, RV)", "Kasse", "Kasse: Name oder Nummer", "", true, true),
        def("Längere Abwesenheit", "", "Tage abwesend (min.)", "Abwesenheit in Tagen", false, false),
        def("Laufzeit der Kostenübernahme", "Laufzeit", "Laufzeit", "", true, false),
        def("Neue Teilnahmen", "Kasse", "TN seit letzter AR (min.)",
            "Besuche seit der letzten AR oder dem Trainingsbeginn (ohne zur AR bereitgestellte)", true,
            false),
        def("Verordnungen die bald enden", "", "Offene Teilnahmen (VRE)", "", false, false),
        def("Vertragsbindung aktiv (Mitglied)", "Vertrag", "Modell, Abschlussdatum", "", true, true),
        def("VO abgelaufen und ohne TN seit letzter AR", "", "", "", false, false),
    };
    // Built once on the first call and kept for the run of the program, so callers may hold
    // references to its entries.
    return defs;
}

// What a prescription lacks for billing, as a comma list: the column of filters 6 and 7.
QStringList fehlendeAngabenFlex()
{
    // CONCAT_WS leaves out NULL arguments, so only the gaps that apply appear. With GueltigBis
    // NULL and IK_lfd 0 and the rest in order, the column reads "ohne Genehm., IK fehlt". With
    // nothing lacking the result is an empty string, not NULL, which is why the conditions on it
    // go through NULLIF. The column needs the doctor joined as m.
    return {
        QStringLiteral("CONCAT_WS(\", \""), QStringLiteral(",IF(GueltigBis IS NULL,\"ohne Genehm.\",NULL)"),
        // No doctor, or one without a doctor's number, is an invalid doctor too.
        QStringLiteral(",IF(IFNULL(LENGTH(m.VertragsarztNr),0)<7,\"ung. Arzt\",NULL)"),
        QStringLiteral(",IF(KVK_ID IS NULL,\"keine KV-Daten\",NULL)"),
        QStringLiteral(",IF(RehaKatNr=0 OR RehaPosNr IS NULL,\"k.A. abzur. Leistung\",NULL)"),
        QStringLiteral(",IF(Rezept_ID LIKE \"FR%\" AND DurchfuehrungProWoche NOT BETWEEN 1 AND 3,\"k.A. "
                       "Anz wöch. ÜbuStd\",NULL)"),
        QStringLiteral(",IF(IK_lfd=0,\"IK fehlt\",NULL)"),
        // An empty or blank site number is missing as well as none.
        QStringLiteral(",IF(NULLIF(TRIM(BSNR),\"\") IS NULL,\"BSNR fehlt\",NULL)"), QStringLiteral(") Flex")};
}

// The approved coverage: units and months of a Rehasport prescription, the weekly number,
// months and weeks left of a Funktionstraining one.
QStringList laufzeitFlex()
{
    // ELT picks by position: EinheitenUndLaufzeit 1 gives "50 TN in 18 Mon", and 5 is worked out
    // from the units and dates, so GueltigAb in 2023-01 and GueltigBis in 2024-07 give 18 months.
    // Any NULL on the way, such as an unlisted number or a Funktionstraining without GueltigBis,
    // makes the whole text NULL and ends as "k. A.". The weeks are rounded: 20 days left show as 3
    // weeks, and "(abgelaufen)" begins 4 days after the end, because 3 days round to 0.
    return {
        QStringLiteral("IFNULL("),
        QStringLiteral("CASE RezeptArtID"),
        QStringLiteral("WHEN 1 THEN ELT(EinheitenUndLaufzeit"),
        QStringLiteral(",\"50 TN in 18 Mon\""),
        QStringLiteral(",\"120 TN in 36 Mon\""),
        QStringLiteral(
            ",CASE FormVersion WHEN 1 THEN \"90 TN in 30 Mon\" WHEN 2 THEN \"90 TN in 24 Mon\" ELSE \"?\" "
            "END"),
        QStringLiteral(
            ",CASE FormVersion WHEN 1 THEN \"120 TN in 30 Mon\" WHEN 2 THEN \"120 TN in 24 Mon\" ELSE "
            "\"?\" END"),
        QStringLiteral(
            ",CONCAT(CAST(Anzahl AS CHAR),\" TN in \",PERIOD_DIFF(DATE_FORMAT(r.GueltigBis,\"%Y%m\"),"
            "DATE_FORMAT(r.GueltigAb,\"%Y%m\")),\" Mon\")"),
        QStringLiteral(",\"45 TN in 12 Mon\""),
        QStringLiteral(")"),
        QStringLiteral("WHEN 2 THEN"),
        QStringLiteral("CONCAT("),
        QStringLiteral("CASE EinheitenUndLaufzeit"),
        QStringLiteral("WHEN 1 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR),\" X d. Wo./ 12 Mon\")"),
        QStringLiteral("WHEN 2 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR),\" X d. Wo./ 24 Mon\")"),
        QStringLiteral(
            "WHEN 5 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR),\" X d. Wo./ \",CAST(AnzGenMon_Fkt "
            "AS CHAR),\" Mon\")"),
        QStringLiteral("ELSE NULL"),
        QStringLiteral("END"),
        QStringLiteral(",IF(ROUND(DATEDIFF(r.GueltigBis,CURDATE())/7)<0"),
        QStringLiteral(",\" (abgelaufen)\""),
        QStringLiteral(",CONCAT(\" (noch \",ROUND(DATEDIFF(r.GueltigBis,CURDATE())/7),\" Wochen)\"))"),
        QStringLiteral(")"),
        QStringLiteral("ELSE \"k. A.\""),
        QStringLiteral("END"),
        QStringLiteral(",\"k. A.\") flex"),
    };
}

// The alias m is what ArztNameSQL("m") and the doctor check in fehlendeAngabenFlex refer to. The
// outer join keeps a prescription without a doctor, which the check then reports.
const QString ArztJoin = QStringLiteral("LEFT JOIN tab_aerzte m ON m.Arzt_ID=r.Arzt_ID");
// Leads from the prescription over the customer's insurance card to the insurer, and keeps
// prescriptions that have neither. USING needs KVK_ID and StandortID to be unambiguous among the
// tables to its left, so a table joined ahead must not bring a second column of either name.
const QStringList KasseJoins{
    QStringLiteral("LEFT JOIN tab_kundendaten_kvk kv USING(KVK_ID,StandortID)"),
    QStringLiteral("LEFT JOIN tab_krankenkassen_daten kk ON kv.KK_Nummer=kk.KassenNr")};

// The filter's own column, joins, and conditions before and after the grouping.
struct FilterParts
{
    // The last line must end in the column name " Flex", because flexExpression cuts exactly those
    // five characters off.
    QStringList Flex{DefaultFlex};
    QStringList Joins;
    // Conditions on table columns, valid in both forms of the statement. The label filter puts its
    // GROUP BY here as well, so these lines have to be written after all other conditions of the
    // inner WHERE.
    QStringList Where;
    // Conditions on the names of the result columns, such as Flex, Stufe or ATN. They go into the
    // inner HAVING or, where the statement is merged, into the outer WHERE; each line begins with
    // AND for that reason.
    QStringList Having;
    // Conditions every row that passes Having meets, on the prescription's own columns and the
    // counts kept beside it (z), so that the filter's column and the joins are worked out only for
    // the rows that can still be listed.
    QStringList Before;
    // Before decides by the counts: they are joined ahead of the filter's own joins.
    bool CountsDecide = false;
    // The billing stages of which a listed prescription has a row (its latest live one): the list
    // starts from the location's billing rows at these stages instead of all its prescriptions.
    QString Stufen;
    // Where set, the tables the list starts from instead of the location's prescriptions, which
    // they join by key.
    QStringList From;
};

// The filter's own column without its name, for a condition before the grouping.
QString flexExpression(const QStringList& flex)
{
    // A WHERE cannot refer to a column alias of its own SELECT, so the expression itself is
    // repeated there: "CAST(... AS CHAR) Flex" becomes "CAST(... AS CHAR)". The ending may also be
    // written " flex", as laufzeitFlex does.
    QString e = flex.join(QLatin1Char('\n'));
    e.chop(5); // " Flex"
    return e;
}

// The values are passed by non-const reference because GetFilterDays replaces an unusable number
// by the default. The joins chosen under liste must give the same rows as the others; they only
// change how the server reaches them. When a condition in Having changes, its counterpart in
// Before has to change too, or the list loses rows before they can be checked.
FilterParts filterParts(int filter, TDateTime heute, int standort, TVerordnungenFilterWerte& w, bool liste)
{
    // An empty text becomes LIKE "%%", which accepts any value except NULL. Whether a filter may
    // add its condition without a text therefore depends on whether its column can be NULL.
    const auto like = &TFRAME_Verordnungen::LikeSQL;
    FilterParts p;
    switch (filter) {
    case vfAbzurLeistung:
        p.Flex = {QStringLiteral("CAST(CONCAT(r.RehaPosNr,\" \",hm.Bezeichnung) AS CHAR) Flex")};
        // A position with a later price has a row per validity: the latest names it, so that the
        // prescription is listed once.
        if (liste)
            // The latest validity of every position found once, instead of once per prescription.
            p.Joins = {
                QStringLiteral("LEFT JOIN (SELECT h.RehaKatNr,h.RehaPosNr,MAX(h.GueltigAb) GueltigAb FROM "
                               "tab_hmk_rehakatalog h GROUP BY h.RehaKatNr,h.RehaPosNr) hl ON "
                               "hl.RehaKatNr=r.RehaKatNr AND hl.RehaPosNr=r.RehaPosNr"),
                QStringLiteral("LEFT JOIN tab_hmk_rehakatalog hm ON hm.RehaKatNr=hl.RehaKatNr AND "
                               "hm.RehaPosNr=hl.RehaPosNr AND hm.GueltigAb=hl.GueltigAb")};
        else
            p.Joins = {QStringLiteral(
                "LEFT JOIN tab_hmk_rehakatalog hm ON hm.RehaKatNr=r.RehaKatNr AND "
                "hm.RehaPosNr=r.RehaPosNr AND hm.GueltigAb=(SELECT MAX(h.GueltigAb) FROM "
                "tab_hmk_rehakatalog h WHERE h.RehaKatNr=r.RehaKatNr AND h.RehaPosNr=r.RehaPosNr)")};
        // The column is NULL when the catalogue has no entry for the position, and even LIKE "%%"
        // would drop such a prescription. Without a text there is therefore no condition at all.
        if (!w.FilterAbzurLeistung.isEmpty()) {
            p.Having = {QStringLiteral("AND (Flex") + like(w.FilterAbzurLeistung) + QLatin1Char(')')};
            p.Before = {QStringLiteral("AND (") + flexExpression(p.Flex) + like(w.FilterAbzurLeistung) +
                        QLatin1Char(')')};
        }
        break;
    case vfAlle:
        // This filter sets no condition of its own and shows the IK entry for information. The
        // outer join keeps prescriptions without one, whose column is then NULL.
        p.Flex = {QStringLiteral("CAST(CONCAT(i.IK_Nummer,\" \",i.Beschreibung) AS CHAR) Flex")};
        p.Joins = {
            QStringLiteral("LEFT JOIN tab_iknummern i ON r.IK_lfd=i.IK_lfd AND r.StandortID=i.Standort_ID")};
        break;
    case vfArzt:
        p.Flex = {ArztNameSQL(QStringLiteral("m")) + QStringLiteral(" Flex")};
        p.Joins = {ArztJoin};
        p.Having = {QStringLiteral("AND (Flex") + like(w.FilterArzt) + QLatin1Char(')')};
        // The same test as in Having, written with the name expression instead of the alias so
        // that it can run before the customers are joined.
        p.Before = {QStringLiteral("AND (") + flexExpression(p.Flex) + like(w.FilterArzt) + QLatin1Char(')')};
        break;
    case vfBereitgestellt:
        // The subselect stands where one value is expected, so it relies on a prescription having
        // at most one billing row at the two stages; MySQL refuses a second one. Its Stufe is that
        // of tab_rezepte_ar, as the innermost table wins, while the Stufe in Having is the latest
        // stage from the result.
        p.Flex = {QStringLiteral(
            "CONCAT_WS(\"   \",(SELECT CAST(DATE_FORMAT(AR_Datum,\"%Y-%m-%d\") AS CHAR) FROM "
            "tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND "
            "Stufe IN(\"bereitTA\",\"bereitEA\")),KK_Name,KassenNr) Flex")};
        p.Joins = KasseJoins;
        // CONCAT_WS with a fixed separator does not return NULL, so an empty text keeps each
        // prescription at the two stages, also one without an insurer. Date, insurer name and
        // number are searched together as one text.
        p.Having = {QStringLiteral("AND Stufe IN(\"bereitTA\",\"bereitEA\")"),
                    QStringLiteral("AND Flex") + like(w.FilterBereitstellung)};
        // Only the stage is tested early. The text condition stays in Having, as the column behind
        // it needs a subselect per row.
        p.Before = {QStringLiteral("AND z.Stufe IN(\"bereitTA\",\"bereitEA\")")};
        p.CountsDecide = true;
        // Goes into an IN list as it stands, so the quotes belong to the value.
        p.Stufen = QStringLiteral("\"bereitTA\",\"bereitEA\"");
        break;
    case vfEndabgerechnet:
        // Prescriptions whose final billing is done. The general condition that hides the stage EA
        // is left out for this filter in verordnungenSQL; with it the list would be empty.
        p.Having = {QStringLiteral("AND Stufe=\"EA\"")};
        p.Before = {QStringLiteral("AND z.Stufe=\"EA\"")};
        p.CountsDecide = true;
        p.Stufen = QStringLiteral("\"EA\"");
        break;
    case vfEtiketten:
        // A customer can carry several labels, and each would give the prescription another row.
        // The grouping by prescription and location brings them back to one row with the labels
        // joined by commas.
        p.Flex = {QStringLiteral("CAST(GROUP_CONCAT(et.Bezeichnung) AS CHAR) Flex")};
        p.Joins = {QStringLiteral("INNER JOIN tab_etk_zuordnungen ez ON r.Kunden_ID=ez.FK_ID AND "
                                  "r.StandortID=ez.Standort_ID"),
                   QStringLiteral("INNER JOIN tab_etk et ON ez.Etk_ID=et.Etk_ID")};
        // The text is compared before the grouping, so the column names just the labels that
        // match: a customer labelled "Neu" and "Herz" shows "Herz" alone when that is searched.
        // The inner joins leave out customers without a label.
        p.Where = {QStringLiteral("AND et.Bezeichnung") + like(w.FilterEtikette),
                   QStringLiteral("GROUP BY r.Rezept_ID,r.StandortID")};
        break;
    case vfFaelligEndabrechnung:
        // The column tells what would still hinder the billing, but it does not decide the
        // selection; a due prescription is listed with or without gaps.
        p.Flex = fehlendeAngabenFlex();
        p.Joins = {ArztJoin};
        // Due means that the visits equal the prescribed units, for example 50 of 50, and that the
        // final billing is not already prepared. The test for NULL is needed because
        // NULL<>"bereitEA" is not true, and a prescription without any billing row would be lost.
        p.Having = {QStringLiteral("AND (ATN=Anzahl AND (Stufe IS NULL OR Stufe<>\"bereitEA\"))")};
        p.Before = {QStringLiteral(
            "AND (IFNULL(z.Besuche,0)=r.Anzahl AND (z.Stufe IS NULL OR z.Stufe<>\"bereitEA\"))")};
        p.CountsDecide = true;
        break;
    case vfFehlendeAngaben:
        p.Flex = fehlendeAngabenFlex();
        p.Joins = {ArztJoin};
        // Without a text, anything lacking is enough. NULLIF turns the empty string of a complete
        // prescription into NULL, so complete ones drop out; with a text, one particular gap can
        // be looked for, such as "BSNR".
        p.Having = {w.FilterFehlendeAngaben.isEmpty()
                        ? QStringLiteral("AND NULLIF(Flex,\"\") IS NOT NULL")
                        : QStringLiteral("AND (Flex") + like(w.FilterFehlendeAngaben) + QLatin1Char(')')};
        p.Before = {w.FilterFehlendeAngaben.isEmpty()
                        ? QStringLiteral("AND NULLIF(") + flexExpression(p.Flex) +
                              QStringLiteral(",\"\") IS NOT NULL")
                        : QStringLiteral("AND (") + flexExpression(p.Flex) + like(w.FilterFehlendeAngaben) +
                              QLatin1Char(')')};
        break;
    case vfFertige:
        // Only the column is set here. The conditions on istFertig and on the year are written in
        // verordnungenSQL, where they replace the check for archived prescriptions.
        p.Flex = {QStringLiteral("CAST(DATE_FORMAT(r.FertigDatum,\"%Y-%m-%d\") AS CHAR) Flex")};
        break;
    case vfGenehmigungLaeuftAus: {
        const int days = TFRAME_Verordnungen::GetFilterDays(w.FilterGenehmigung, QStringLiteral("30"));
        // With today 2024-05-01 and 30 days the bound is 2024-05-31, so ends up to 2024-05-30 are
        // listed. That includes approvals that have already ended, and prescriptions without any
        // approval end are added on purpose by the second half.
        p.Having = {QStringLiteral("AND (GueltigBis<") + TFRAME_Verordnungen::FilterDateSQL(heute, days) +
                    QStringLiteral(" OR GueltigBis IS NULL)")};
        p.Before = {QStringLiteral("AND (r.GueltigBis<") + TFRAME_Verordnungen::FilterDateSQL(heute, days) +
                    QStringLiteral(" OR r.GueltigBis IS NULL)")};
        break;
    }
    case vfInterneKennung:
        p.Flex = {QStringLiteral("CAST(Rezept_ID AS CHAR(128)) Flex")};
        // The condition is on the prescription's own key, so it can stand in the WHERE of both
        // forms and needs neither Having nor Before.
        p.Where = {QStringLiteral("AND r.Rezept_ID") + like(w.FilterRezeptKennung)};
        break;
    case vfKostentraeger:
        p.Flex = {QStringLiteral("NULLIF(KK_Name,\"\") Flex")};
        // A condition on kk rejects the NULLs of an outer join. Prescriptions without a card or
        // insurer are therefore not listed in any variant, and that is what allows the list to use
        // inner joins below.
        p.Where = {QStringLiteral("AND (kk.KassenNr") + like(w.FilterKasse) +
                   QStringLiteral(" OR kk.KK_Name") + like(w.FilterKasse) + QLatin1Char(')')};
        if (liste && !w.FilterKasse.isEmpty())
            // A typed text matches a few of the insurers: those lead, and their cards at the
            // location and the cards' prescriptions are found by key, instead of the insurer of
            // every open prescription being looked up and compared.
            p.From = {QStringLiteral("FROM tab_krankenkassen_daten kk"),
                      QStringLiteral("STRAIGHT_JOIN tab_kundendaten_kvk kv "
                                     "ON kv.KK_Nummer=kk.KassenNr AND kv.StandortID=") +
                          QString::number(standort),
                      QStringLiteral("STRAIGHT_JOIN tab_rezepte r FORCE INDEX(ix_kvk_id_standortid) ON "
                                     "r.KVK_ID=kv.KVK_ID AND r.StandortID=kv.StandortID")};
        else if (liste) {
            // Without a text every known insurer matches: the condition is that the card and its
            // insurer exist. Joined as such in the prescriptions' order, each is found by key; left
            // to itself the server starts from the insurers and reaches every prescription through
            // its card's index, twice as slow.
            p.Joins = {
                QStringLiteral("STRAIGHT_JOIN tab_kundendaten_kvk kv ON kv.KVK_ID=r.KVK_ID AND "
                               "kv.StandortID=r.StandortID"),
                QStringLiteral("STRAIGHT_JOIN tab_krankenkassen_daten kk ON kk.KassenNr=kv.KK_Nummer")};
            // The inner joins already say what the condition would say with an empty text.
            p.Where.clear();
        } else
            p.Joins = KasseJoins;
        break;
    case vfAbwesenheit: {
        const int days = TFRAME_Verordnungen::GetFilterDays(w.FilterAbwesend, QStringLiteral("30"));
        // The days are counted back: with today 2024-05-31 and 30 days the bound is 2024-05-01, so
        // a last visit on 2024-04-30 is listed and one on 2024-05-01 is not. Customers who have
        // not come at all count as absent too.
        p.Having = {QStringLiteral("AND (LTN<") + TFRAME_Verordnungen::FilterDateSQL(heute, -days) +
                    QStringLiteral(" OR LTN IS NULL)")};
        p.Before = {QStringLiteral("AND (CAST(DATE(z.LetzterBesuch) AS DATE)<") +
                    TFRAME_Verordnungen::FilterDateSQL(heute, -days) +
                    QStringLiteral(" OR z.LetzterBesuch IS NULL)")};
        p.CountsDecide = true;
        break;
    }
    case vfLaufzeit:
        p.Flex = laufzeitFlex();
        // The text is looked for in the wording of the column, so "18 Mon" finds "50 TN in 18
        // Mon".
        if (!w.FilterLaufzeit.isEmpty()) {
            p.Having = {QStringLiteral("AND (Flex") + like(w.FilterLaufzeit) + QLatin1Char(')')};
            p.Before = {QStringLiteral("AND (") + flexExpression(p.Flex) + like(w.FilterLaufzeit) +
                        QLatin1Char(')')};
        }
        break;
    case vfNeueTeilnahmen: {
        p.Flex = {QStringLiteral("NULLIF(KK_Name,\"\") Flex")};
        p.Joins = KasseJoins;
        // AfterConstruction gives this value no start, so the first use finds an empty text, takes
        // 15 and stores it; LoadVerordnungen then shows it in the edit.
        const int min = TFRAME_Verordnungen::GetFilterDays(w.FilterNeueTN, QStringLiteral("15"));
        // A prescription already prepared for billing is left out. The test for NULL keeps those
        // that have no billing row yet.
        p.Having = {QStringLiteral("AND ATNoAR>=") + QString::number(min) +
                    QStringLiteral(" AND (Stufe NOT IN(\"bereitTA\",\"bereitEA\") OR Stufe IS NULL)")};
        p.Before = {QStringLiteral("AND IFNULL(z.BesucheNachAR,0)>=") + QString::number(min) +
                    QStringLiteral(" AND (z.Stufe NOT IN(\"bereitTA\",\"bereitEA\") OR z.Stufe IS NULL)")};
        p.CountsDecide = true;
        break;
    }
    case vfBaldEnde: {
        const int vre = TFRAME_Verordnungen::GetFilterDays(w.FilterVRE, QStringLiteral("5"));
        // LEAST keeps the remaining units from going below 0: 46 visits of 50 leave 4 and are
        // listed at a limit of 5, and 53 visits of 50 leave 0 and are listed as well.
        p.Having = {QStringLiteral("AND (Anzahl-LEAST(Anzahl,ATN)<=") + QString::number(vre) +
                    QLatin1Char(')')};
        p.Before = {QStringLiteral("AND (r.Anzahl-LEAST(r.Anzahl,IFNULL(z.Besuche,0))<=") +
                    QString::number(vre) + QLatin1Char(')')};
        p.CountsDecide = true;
        break;
    }
    case vfVertragsbindung:
        // Without an open contract the column reads "<ohne>", so it is not NULL: an empty text
        // keeps these prescriptions, and typing "ohne" finds them.
        p.Flex = {QStringLiteral(
            "CAST(IFNULL(CONCAT(DATE_FORMAT(Vertragsabschluss,\"%Y-%m-%d\"),\" \",vm.Modellname),"
            "\"<ohne>\") AS CHAR) Flex")};
        // The condition istFertig=0 belongs to the join, not to the WHERE. There it would remove
        // the prescriptions without an open contract instead of showing them as "<ohne>".
        p.Joins = {QStringLiteral("LEFT JOIN tab_vertraege g ON g.Verordnung_ID=r.Rezept_ID AND "
                                  "g.StandortID=r.StandortID AND g.istFertig=0"),
                   QStringLiteral("LEFT JOIN tab_vertragsmodelle vm USING(VM_ID)")};
        p.Having = {QStringLiteral("AND (Flex") + like(w.FilterVertrag) + QLatin1Char(')')};
        p.Before = {QStringLiteral("AND (") + flexExpression(p.Flex) + like(w.FilterVertrag) +
                    QLatin1Char(')')};
        break;
    case vfAbgelaufenOhneTN:
        // The archive button works on the rows of this filter, so these conditions also decide
        // what gets archived. An end of today has not passed yet, a NULL end does not match, and
        // istFertig=0 holds even when archived prescriptions are switched on.
        p.Having = {QStringLiteral("AND istFertig = 0"), QStringLiteral("AND GueltigBis < CURDATE()"),
                    QStringLiteral("AND ATNoAR = 0")};
        p.Before = {QStringLiteral("AND r.GueltigBis < CURDATE()"), QStringLiteral("AND r.istFertig = 0"),
                    QStringLiteral("AND IFNULL(z.BesucheNachAR,0) = 0")};
        p.CountsDecide = true;
        break;
    default:
        break;
    }
    return p;
}

// The filters whose value is a free text to look for (not a number of days or units, not a
// year): a text typed for one of them and not confirmed yet is meant for another one chosen after
// it.
bool nimmtText(int Filter)
{
    switch (Filter) {
    case vfAbzurLeistung:
    case vfArzt:
    case vfBereitgestellt:
    case vfEtiketten:
    case vfFehlendeAngaben:
    case vfInterneKennung:
    case vfKostentraeger:
    case vfLaufzeit:
    case vfVertragsbindung:
        return true;
    default:
        return false;
    }
}

// The two filters whose text is an insurer's name or number: a text confirmed for one of them is
// the insurer the other one looks for too.
bool nimmtKasse(int Filter)
{
    return Filter == vfBereitgestellt || Filter == vfKostentraeger;
}

// Turns a NULL field into NullDate, which the drawing code tests for before it compares dates.
TDateTime fieldDate(const TField& f)
{
    return f.IsNull() ? NullDate : f.AsDateTime();
}

} // namespace

const TVerordnungenFilterDef& VerordnungenFilterDef(int Filter)
{
    const auto& defs = filterDefs();
    // A combo box without a selection reports -1; the clamp answers with the first entry instead
    // of reading outside the table.
    return defs[size_t(std::clamp(Filter, 0, int(defs.size()) - 1))];
}

// Hands out the address of the stored value so that callers can both show and replace it. Filters
// that take no value get nullptr, which callers have to check. The set of filters handled here
// must match those with a label in filterDefs, or the edit would be open for a text that is stored
// nowhere.
QString* TVerordnungenFilterWerte::FilterWert(int Filter)
{
    switch (Filter) {
    case vfAbzurLeistung:
        return &FilterAbzurLeistung;
    case vfArzt:
        return &FilterArzt;
    case vfBereitgestellt:
        return &FilterBereitstellung;
    case vfEtiketten:
        return &FilterEtikette;
    case vfFehlendeAngaben:
        return &FilterFehlendeAngaben;
    case vfFertige:
        return &FilterFertige;
    case vfGenehmigungLaeuftAus:
        return &FilterGenehmigung;
    case vfInterneKennung:
        return &FilterRezeptKennung;
    case vfKostentraeger:
        return &FilterKasse;
    case vfAbwesenheit:
        return &FilterAbwesend;
    case vfLaufzeit:
        return &FilterLaufzeit;
    case vfNeueTeilnahmen:
        return &FilterNeueTN;
    case vfBaldEnde:
        return &FilterVRE;
    case vfVertragsbindung:
        return &FilterVertrag;
    default:
        return nullptr;
    }
}

namespace {

// The overview's statement. Liste adds the conditions that decide before the counting and reads the
// visit counts kept in tab_rezepte_besuche instead of counting the visits: the rows are the same.
QStringList verordnungenSQL(const TVerordnungenAbfrage& Abfrage, TVerordnungenFilterWerte& Werte, bool Liste)
{
    // The statement is nested: the innermost SELECT r yields one row per prescription with counts
    // and Flex, the next joins the customer and applies the search text, and the outermost wraps
    // it as TMP.
    const int filter = Abfrage.Filter;
    // Has to run before any use of Werte for display, since it may put default numbers in place of
    // unusable ones.
    const FilterParts parts = filterParts(filter, Abfrage.Heute, Abfrage.StandortID, Werte, Liste);
    // Used behind "ra.Rezept_ID=" in two subselects, both of which must name their billing table
    // ra.
    const QString key = QStringLiteral("r.Rezept_ID AND ra.Standort_ID=r.StandortID");
    // Shared by ATN and ATNoAR so that both count by the same rule. The text ends inside its WHERE
    // because the count of new visits appends a further date condition.
    const QString visits =
        QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) "
                       "WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126");
    // The r.* passes every inner column outward. Each name may occur once, since MySQL refuses a
    // derived table with two columns of the same name; this is why the location leaves here as
    // Standort_ID beside the inner StandortID.
    QStringList sql{QStringLiteral("SELECT * FROM ("),
                    QStringLiteral("SELECT 0 SEL"),
                    QStringLiteral(",") + NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
                        QStringLiteral(" Kunde,k.istAktiv"),
                    QStringLiteral(",r.StandortID Standort_ID"),
                    QStringLiteral(",r.* FROM("),
                    QStringLiteral("SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID")};
    // Both branches must deliver the same five columns, cAR, LTN, ATN, ATNoAR and Stufe, because
    // the conditions, the fields and the drawing use these names. A prescription without a row of
    // kept counts is treated as having no visits and no billing.
    if (Liste) {
        // The counts kept beside the visits and billing rows (tab_rezepte_besuche): the same figures
        // without reading a single visit or billing row.
        sql << QStringLiteral(",IFNULL(z.AnzahlAR,0) cAR")
            << QStringLiteral(",CAST(DATE(z.LetzterBesuch) AS DATE) LTN")
            << QStringLiteral(",IFNULL(z.Besuche,0) ATN")
            << QStringLiteral(",IFNULL(z.BesucheNachAR,0) ATNoAR") << QStringLiteral(",z.Stufe");
    } else {
        // Counts completed partial and final billings only. AnzeigeAR builds the number of the
        // next partial billing on this count.
        sql << SubSelectColumn(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=") +
                                   key + QStringLiteral(" AND Stufe IN(\"TA\",\"EA\")"),
                               QStringLiteral("cAR"));
        sql << QStringLiteral(
            ",CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) "
            "WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN");
        sql << SubSelectColumn(visits, QStringLiteral("ATN"));
        // Visits count as new from the day after the last completed billing period. With AR_Bis
        // 2024-03-31 the bound is 23:59:59 of that day, so a visit on 2024-03-31 at 14:00 is
        // billed and one on 2024-04-01 is new. Without a billing the bound is 1900-01-01 and all
        // visits count.
        const QString letzteAR =
            QStringLiteral("SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND "
                           "a.Standort_ID=r.StandortID AND a.Stufe IN(\"TA\",\"EA\")");
        sql << SubSelectColumn(visits + QStringLiteral(" AND Datum>CONCAT(IFNULL((") + letzteAR +
                                   QStringLiteral("),\"1900-01-01\"),\" 23:59:59\")"),
                               QStringLiteral("ATNoAR"));
        // The stage is that of the latest billing row that was not cancelled or voided by one of
        // the three excluded stages. Without such a row it is NULL, which the conditions on Stufe
        // have to allow for.
        sql << SubSelectColumn(
            QStringLiteral("SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=") + key +
                QStringLiteral(" AND ra.Stufe NOT IN(\"storno\",\"sysstorno\",\"inv\") ORDER BY "
                               "ra.AR_bis DESC LIMIT 1"),
            QStringLiteral("Stufe"));
    }
    // These columns are also read by name in the filters' conditions outside this SELECT, so
    // removing one breaks filters and not just the display. The last comma belongs to the Flex
    // column that follows.
    sql << QStringLiteral(",r.Anzahl") << QStringLiteral(",r.GueltigBis")
        << QStringLiteral(",r.AbgebrochenAm") << QStringLiteral(",r.istFertig") << QStringLiteral(",");
    sql << parts.Flex;
    // The first matching branch wins. A filter's own tables come first, since they already define
    // r. The start from the billing rows needs its DISTINCT, or a prescription with two rows at a
    // stage would be listed twice; such a row alone is not enough either, because Before still
    // compares the latest stage. The index names in the hints must exist, as MySQL rejects an
    // unknown one.
    if (Liste && !parts.From.isEmpty())
        sql << parts.From;
    else if (Liste && !parts.Stufen.isEmpty())
        sql << QStringLiteral(
                   "FROM (SELECT DISTINCT sa.Rezept_ID,sa.Standort_ID FROM tab_rezepte_ar sa WHERE "
                   "sa.Standort_ID=") +
                   QString::number(Abfrage.StandortID) + QStringLiteral(" AND sa.Stufe IN(") + parts.Stufen +
                   QStringLiteral(")) sa")
            << QStringLiteral(
                   "INNER JOIN tab_rezepte r ON r.Rezept_ID=sa.Rezept_ID AND r.StandortID=sa.Standort_ID");
    else if (Liste && Abfrage.WeitereStandorte && filter != vfEtiketten)
        // In the order of their keys, the rows are read as they lie; by approval end only where
        // that end decides, for the few it leaves.
        sql << ((filter == vfGenehmigungLaeuftAus || filter == vfAbgelaufenOhneTN)
                    ? QStringLiteral("FROM tab_rezepte r FORCE INDEX(ix_standortid_istfertig_gueltigbis)")
                    : QStringLiteral("FROM tab_rezepte r FORCE INDEX(ix_standortid_istfertig)"));
    else if (Liste)
        // The location's rows by approval end, each looked up by its key, take longer than reading
        // the table when the location holds all of it.
        sql << QStringLiteral("FROM tab_rezepte r IGNORE INDEX(ix_standortid_istfertig_gueltigbis)");
    else
        sql << QStringLiteral("FROM tab_rezepte r");
    // Where the filter decides by the counts they are joined first, so that the filter's own joins
    // are made only for the rows they leave; otherwise last, for the rows the filter's own
    // conditions leave.
    const QString counts = QStringLiteral(
        "LEFT JOIN tab_rezepte_besuche z ON z.RKV_ID=r.Rezept_ID AND z.Standort_ID=r.StandortID");
    if (Liste && parts.CountsDecide)
        sql << counts;
    sql << parts.Joins;
    if (Liste && !parts.CountsDecide)
        sql << counts;
    // A condition that is always true, so that each of the optional ones below can begin with AND.
    sql << QStringLiteral("WHERE 1");
    // This filter lists archived prescriptions whatever the check box says. The date is compared
    // as text, so "2024" finds the whole year and "2024-03" a single month.
    if (filter == vfFertige) {
        sql << QStringLiteral("AND r.istFertig=1")
            << QStringLiteral("AND CAST(r.FertigDatum AS CHAR)") +
                   TFRAME_Verordnungen::LikeSQL(Werte.FilterFertige);
    } else if (!Abfrage.ArchivierteVO) {
        sql << QStringLiteral("AND r.istFertig=0");
    }
    sql << QStringLiteral("AND r.StandortID=") + QString::number(Abfrage.StandortID);
    // Art is the index of ComboBox_Filter_Art_VO: 0 adds nothing, 1 takes the identifiers
    // beginning with RR and 2 those beginning with FR, the prefixes that AnzeigeVOArt reads too.
    if (Abfrage.Art == 1)
        sql << QStringLiteral("AND r.Rezept_ID LIKE \"RR%\"");
    else if (Abfrage.Art == 2)
        sql << QStringLiteral("AND r.Rezept_ID LIKE \"FR%\"");
    if (Liste) {
        sql << parts.Before;
        // The early form of the same condition further down. The final billing filter asks for
        // this very stage, and archived prescriptions are shown at whatever stage they ended.
        if (filter != vfEndabgerechnet && filter != vfFertige)
            sql << QStringLiteral("AND (z.Stufe IS NULL OR z.Stufe<>\"EA\")");
        // Few of the location's prescriptions have a billing row at the stage: of those only the
        // active customers' ones are counted.
        if (!parts.Stufen.isEmpty() && !Abfrage.InaktiveKunden)
            sql << QStringLiteral("AND EXISTS(SELECT 1 FROM tab_kunden ka WHERE ka.Kunden_ID=r.Kunden_ID AND "
                                  "ka.StandortID=r.StandortID AND ka.istAktiv=1)");
    }
    // Must stay the last part of the inner WHERE, since it may end in a GROUP BY, after which only
    // HAVING can follow.
    sql << parts.Where;
    // Without a grouping the filter's conditions on the columns worked out above can as well be
    // checked by the outer statement: the server then merges the inner statement into it instead
    // of writing every open prescription into a temporary table first.
    const bool merged = Liste && filter != vfEtiketten;
    // Outside the list, and for the grouped labels, the conditions are checked in the inner
    // statement. HAVING is needed for that because it may use column aliases, which a WHERE may
    // not.
    if (!merged)
        sql << QStringLiteral("HAVING 1") << parts.Having;
    sql << QStringLiteral(") r");
    // The prescriptions of the location lead and their customers are looked up by key: read the
    // other way round, every customer's prescriptions would be fetched through a second index.
    sql << (merged ? QStringLiteral("STRAIGHT_JOIN tab_kunden k ON ")
                   : QStringLiteral("INNER JOIN tab_kunden k ON ")) +
               RezeptKundeJoinSQL()
        << QStringLiteral("WHERE 1");
    // The names in these conditions carry no table alias, so a column of the same name in
    // tab_kunden would make them ambiguous.
    if (merged)
        sql << parts.Having;
    // Hides prescriptions with a completed final billing. The test for NULL keeps those that were
    // not billed at all.
    if (filter != vfEndabgerechnet && filter != vfFertige)
        sql << QStringLiteral("AND (Stufe IS NULL OR Stufe<>\"EA\")");
    if (!Abfrage.InaktiveKunden)
        sql << QStringLiteral("AND k.istAktiv=1");
    // The text may match the customer's name or number. The bracket opened here and closed two
    // pieces later keeps the OR from undoing the conditions before it.
    if (!Abfrage.Suchtext.isEmpty())
        sql << QStringLiteral("AND (") +
                   LikeFilterSQL(false, NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}),
                                 Abfrage.Suchtext)
            << QStringLiteral("OR k.Kunden_ID") + TFRAME_Verordnungen::LikeSQL(Abfrage.Suchtext) +
                   QLatin1Char(')');
    sql << QStringLiteral(") TMP");
    return sql;
}

} // namespace

// Works the figures out from the visits and billing rows themselves, so its result does not depend
// on the counts kept in tab_rezepte_besuche.
QStringList VerordnungenSQL(const TVerordnungenAbfrage& Abfrage, TVerordnungenFilterWerte& Werte)
{
    return verordnungenSQL(Abfrage, Werte, false);
}

// The form that LoadVerordnungen runs. Its figures are as current as the counts kept in
// tab_rezepte_besuche.
QStringList VerordnungenListeSQL(const TVerordnungenAbfrage& Abfrage, TVerordnungenFilterWerte& Werte)
{
    return verordnungenSQL(Abfrage, Werte, true);
}

// cAR counts completed billings, so a prepared partial one is the next: with cAR 2 it reads "zur
// 3.TA", while the completed stage reads "2. TA". Only a completed final billing shows whether the
// prescription was broken off. Without a billing stage the text is empty.
QString AnzeigeAR(TARStufe Stufe, qint64 cAR, bool Abgebrochen)
{
    switch (Stufe) {
    case arsBereitTA:
        return QStringLiteral("zur ") + QString::number(cAR + 1) + QStringLiteral(".TA");
    case arsBereitEA:
        return QStringLiteral("zur EAR");
    case arsTA:
        return QString::number(cAR) + QStringLiteral(". TA");
    case arsEA:
        return Abgebrochen ? QStringLiteral("EAR Abb") : QStringLiteral("EAR");
    default:
        return {};
    }
}

// Reads the kind from the first two letters: "FR" gives "Fkt" and "RR" gives "Reha". The length is
// tested first so that at(1) stays inside the text. The calculated field holds four characters, so
// a longer word would need a wider field.
QString AnzeigeVOArt(const QString& Rezept_ID)
{
    if (Rezept_ID.size() < 2 || Rezept_ID.at(1) != QLatin1Char('R'))
        return QStringLiteral("??");
    if (Rezept_ID.at(0) == QLatin1Char('F'))
        return QStringLiteral("Fkt");
    if (Rezept_ID.at(0) == QLatin1Char('R'))
        return QStringLiteral("Reha");
    return QStringLiteral("?");
}

// --- frame ---

TFRAME_Verordnungen::TFRAME_Verordnungen(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_VO(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr))
{
    SetFrameTitle(QStringLiteral("Übersicht Verordnungen"));
    ADOQuery_VO->Name = QStringLiteral("ADOQuery_VO");
    // The list is for reading; archiving writes through separate UPDATE statements and reloads.
    ADOQuery_VO->LockType = ltReadOnly;
    // Both handlers are set before the query is first opened in AfterConstruction: one fills VRE,
    // Anzeige_VO_Art and Anzeige_AR for a record, the other sorts after each opening.
    ADOQuery_VO->OnCalcFields = [this](TDataSet&) { ADOQuery_VOCalcFields(); };
    ADOQuery_VO->AfterOpen = [this](TDataSet&) { ADOQuery_VOAfterOpen(); };
    defineFields();
    DataSource_VO.Name = QStringLiteral("DataSource_VO");
    DataSource_VO.SetDataSet(ADOQuery_VO.get());

    // Creates an action owned by the frame, with an object name to find it by, and connects it to
    // a method. The lambda swallows the checked flag that triggered sends along.
    const auto action = [this](const char* name, const QString& caption, void (TFRAME_Verordnungen::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        return a;
    };
    Action_LoadSelectedKN = action("Action_LoadSelectedKN", QStringLiteral("Kundenformular öffnen"),
                                   &TFRAME_Verordnungen::Action_LoadSelectedKNExecute);
    Action_KNBemerkungen = action("Action_KNBemerkungen", QStringLiteral("Bemerkungen Öffnen"),
                                  &TFRAME_Verordnungen::Action_KNBemerkungenExecute);
    Action_LoadKNVO = action("Action_LoadKNVO", QStringLiteral("Verordnung Öffnen"),
                             &TFRAME_Verordnungen::Action_LoadKNVOExecute);
    Action_VOohneTNinsArchiv = action("Action_VOohneTNinsArchiv", QStringLiteral("Verordnungen archivieren"),
                                      &TFRAME_Verordnungen::Action_VOohneTNinsArchivExecute);
    // Stays off until a filter is chosen whose rows may be archived;
    // ComboBox_Filter_VerordnungenChange switches it. The filter set at the start is not one of
    // them.
    Action_VOohneTNinsArchiv->setEnabled(false);

    // The frame brings its own filter panel, so these controls of the base class have no use here.
    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();

    // The filters: which list, which kind, the filter's value and the two check boxes.
    auto* filters = new QFrame(OstraDevPCPanel_Default);
    filters->setObjectName(QStringLiteral("Panel_Filter_VO"));
    auto* row = new QHBoxLayout(filters);
    row->setContentsMargins(2, 0, 2, 0);
    ComboBox_Filter_Verordnungen = new QComboBox(filters);
    ComboBox_Filter_Verordnungen->setObjectName(QStringLiteral("ComboBox_Filter_Verordnungen"));
    for (const TVerordnungenFilterDef& d : filterDefs())
        ComboBox_Filter_Verordnungen->addItem(d.Text);
    ComboBox_Filter_Verordnungen->setMaxVisibleItems(20);
    ComboBox_Filter_Art_VO = new QComboBox(filters);
    ComboBox_Filter_Art_VO->setObjectName(QStringLiteral("ComboBox_Filter_Art_VO"));
    ComboBox_Filter_Art_VO->addItems({QStringLiteral("alle Verordnungen"), QStringLiteral("nur Rehasport"),
                                      QStringLiteral("nur Funktionstraining")});
    Label_Flex = new QLabel(filters);
    Label_Flex->setObjectName(QStringLiteral("Label_Flex"));
    Edit_Flex = new QLineEdit(filters);
    Edit_Flex->setObjectName(QStringLiteral("Edit_Flex"));
    // Narrow enough that the check boxes beside it show whole at the main window's first size.
    Edit_Flex->setMinimumWidth(70);
    // Needed to catch Enter in the edit; see eventFilter.
    Edit_Flex->installEventFilter(this);
    // textEdited is sent for the user's typing but not for setText, so a value that
    // SetupFlexFilter puts into the edit does not count as typed. The text is remembered with the
    // filter it was typed for, as not yet confirmed.
    connect(Edit_Flex, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_flexGetippt = text;
        m_flexGetipptFuer = Filter();
        m_flexBestaetigt = false;
    });
    CheckBox_AlleKunden = new QCheckBox(QStringLiteral("inaktive Kunden anzeigen"), filters);
    CheckBox_AlleKunden->setObjectName(QStringLiteral("CheckBox_AlleKunden"));
    CheckBox_archivierteVO = new QCheckBox(QStringLiteral("archivierte Verordnungen anzeigen"), filters);
    CheckBox_archivierteVO->setObjectName(QStringLiteral("CheckBox_archivierteVO"));
    row->addWidget(ComboBox_Filter_Verordnungen);
    row->addWidget(ComboBox_Filter_Art_VO);
    row->addWidget(Label_Flex);
    row->addWidget(Edit_Flex, 1);
    // The check boxes one above the other, so that both show whole beside the filters at the
    // main window's first size.
    auto* checks = new QVBoxLayout;
    checks->setContentsMargins(0, 0, 0, 0);
    checks->setSpacing(0);
    checks->addWidget(CheckBox_AlleKunden);
    checks->addWidget(CheckBox_archivierteVO);
    row->addLayout(checks);
    ListLayout()->addWidget(filters);
    // Connected after both boxes are filled. The first entry added to a combo box becomes current
    // and sends this signal, which would start loading while the grid has no columns yet.
    connect(ComboBox_Filter_Verordnungen, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_Filter_VerordnungenChange(); });
    connect(ComboBox_Filter_Art_VO, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_Filter_VerordnungenChange(); });
    // clicked answers to the user only; setting the box from code does not reload the list.
    connect(CheckBox_AlleKunden, &QCheckBox::clicked, this, [this] { CheckBox_AlleKundenClick(); });
    connect(CheckBox_archivierteVO, &QCheckBox::clicked, this, [this] { CheckBox_archivierteVOClick(); });

    ToolButtonArchivieren = new QToolButton(ToolBar_Buttons);
    ToolButtonArchivieren->setObjectName(QStringLiteral("ToolButtonArchivieren"));
    ToolButtonArchivieren->setDefaultAction(Action_VOohneTNinsArchiv);
    ToolBar_Buttons->addWidget(ToolButtonArchivieren);

    // The grid.
    TOstraDevDbGrid& grid = *OstraDevDbGrid_Masterdata;
    // The positions in this table are used as numbers further on: 0 in CanPrint, 3 for the
    // sorting, 13 in SetupFlexFilter, and the lists of hidden and centred columns below. A new
    // column in the middle means adapting all of these.
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"", "Nr.", 40},
                   {"SEL", "", 20},
                   {"Kunden_ID", "", 80},
                   {"Kunde", "Kunde", 180},
                   {"LTN", "Datum LKT", 70},
                   {"Anzeige_VO_Art", "Art", 40},
                   {"Anzahl", "VM", 40},
                   {"ATN", "ATN", 40},
                   {"ATNoAR", "neue", 40},
                   {"VRE", "VRE", 40},
                   {"GueltigBis", "Gültig bis", 70},
                   {"Anzeige_AR", "AR", 70},
                   {"cAR", "cAR", 40},
                   {"Flex", "", 200}};
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            grid.Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
    }
    TOstraDevColumn* nr = grid.Columns()[0];
    // This column has no field; it is drawn as the row's index.
    nr->SetDrawStyle(cdsIndex);
    nr->SetAlignment(Qt::AlignRight);
    TOstraDevColumn* sel = grid.Columns()[1];
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    // SEL, Kunden_ID and cAR.
    for (int hidden : {1, 2, 12})
        grid.Columns()[hidden]->SetVisible(false);
    for (int centred : {4, 5, 6, 7, 8, 9, 10, 11})
        grid.Columns()[centred]->SetAlignment(Qt::AlignHCenter);
    grid.Columns()[3]->SetTextEllipsis(true);
    TOstraDevColumn* flex = grid.Columns()[13];
    flex->SetTextEllipsis(true);
    flex->SetAutoWidth(true);
    // The first order is by customer name. The statement itself has no ORDER BY;
    // ADOQuery_VOAfterOpen takes the order from the grid.
    grid.SetColumnSort(grid.Columns()[3], ssAscending, 0, false);
    grid.SetOptions(grid.Options() | dgRowSelect);
    grid.SetReadOnly(true);
    TOstraDevDbGridExportOptions exportOptions = grid.ExportOptions();
    exportOptions.ExportFileFormats = efCSV | efHTML;
    exportOptions.ExportDialogTitle = QStringLiteral("Übersicht Verordnungen");
    grid.SetExportOptions(exportOptions);
    grid.OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn*) {
        OstraDevDbGrid_MasterdataCellDblClick();
    };
    // Every cell is drawn by the handler, in the colours its row and value ask for.
    grid.SetDefaultDrawing(false);
    grid.OnDrawColumnCell = [this](TOstraDevDbGrid* g, const QRect& r, int col, TOstraDevColumn* c,
                                   TGridDrawState s) {
        OstraDevDbGrid_MasterdataDrawColumnCell(g, r, col, c, s);
    };

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(Action_LoadSelectedKN);
    PopupMenu->addAction(Action_KNBemerkungen);
    PopupMenu->addAction(Action_LoadKNVO);
    // Sets which entries are enabled each time the menu is about to open, by whether there is a
    // current record.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(OstraDevDbGrid_Masterdata->mapToGlobal(pos)); });
}

TFRAME_Verordnungen::~TFRAME_Verordnungen()
{
    // The grid is a child widget and outlives the members of this class, which are destroyed
    // before the base class deletes its children. Without this it would still point to a data
    // source and query that are gone.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

void TFRAME_Verordnungen::defineFields()
{
    // The names must match the aliases in verordnungenSQL, and a field that is drawn, printed or
    // calculated with has to be declared here. The three calculated fields do not come from the
    // server; ADOQuery_VOCalcFields fills them.
    TADOQuery& q = *ADOQuery_VO;
    q.ClearFields();
    q.AddField(QStringLiteral("SEL"), ftLargeint);
    q.AddField(QStringLiteral("Kunden_ID"), ftString, 10);
    q.AddField(QStringLiteral("Rezept_ID"), ftString, 10);
    q.AddField(QStringLiteral("Standort_ID"), ftSmallint);
    q.AddField(QStringLiteral("Kunde"), ftString, 64);
    q.AddField(QStringLiteral("istAktiv"), ftSmallint);
    q.AddField(QStringLiteral("Anzahl"), ftSmallint);
    q.AddField(QStringLiteral("cAR"), ftLargeint);
    q.AddField(QStringLiteral("ATN"), ftLargeint);
    q.AddField(QStringLiteral("ATNoAR"), ftLargeint);
    q.AddField(QStringLiteral("LTN"), ftDate);
    q.AddField(QStringLiteral("GueltigBis"), ftDate);
    q.AddField(QStringLiteral("AbgebrochenAm"), ftDate);
    q.AddField(QStringLiteral("Stufe"), ftString, 10);
    q.AddField(QStringLiteral("Flex"), ftString, 128);
    q.AddField(QStringLiteral("istFertig"), ftInteger);
    q.AddCalcField(QStringLiteral("VRE"), ftString, 10);
    q.AddCalcField(QStringLiteral("Anzeige_VO_Art"), ftString, 4);
    q.AddCalcField(QStringLiteral("Anzeige_AR"), ftString, 10);
}

// The base for the date bounds and the red marking. Without the helper object the date of this
// computer is used.
TDateTime TFRAME_Verordnungen::serverToday() const
{
    return OstraHelper ? OstraHelper->OstraDateToday() : Date();
}

void TFRAME_Verordnungen::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    {
        // Without the blocker, the change of index would already load the list, before the start
        // values below are set.
        const QSignalBlocker blocker(ComboBox_Filter_Verordnungen);
        ComboBox_Filter_Verordnungen->setCurrentIndex(vfBereitgestellt);
    }
    // FilterBereitstellung and the other text values start empty, which means no restriction by
    // text. The year filter starts with the current year so that it does not list the whole
    // archive.
    FilterVRE = QStringLiteral("5");
    FilterGenehmigung = QStringLiteral("30");
    FilterAbwesend = QStringLiteral("30");
    FilterFertige = QString::number(YearOf(serverToday()));
    // Attached before the first load so that the rows appear in the grid as soon as the query
    // opens.
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_VO);
    SetupFlexFilter();
    ShowFlexFilterValue();
    LoadVerordnungen();
}

void TFRAME_Verordnungen::OnShow()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::OnShow();
    // Makes up for a refresh that ExtRefreshExecute put off while the frame was hidden. The flag
    // is cleared first, so that one request leads to one reload.
    if (m_refreshPending) {
        m_refreshPending = false;
        LoadVerordnungen();
    }
}

int TFRAME_Verordnungen::Filter() const
{
    return ComboBox_Filter_Verordnungen->currentIndex();
}

// Accepts 0 to 999. Anything else, such as an empty text, "abc", "-3" or "1000", is replaced by
// the default in the stored value as well, so that the edit later shows the number that was really
// used.
int TFRAME_Verordnungen::GetFilterDays(QString& Filter, const QString& Default)
{
    bool ok = false;
    const int days = Filter.toInt(&ok);
    if (ok && days >= 0 && days <= 999)
        return days;
    Filter = Default;
    return Default.toInt();
}

// DateOf drops the time so that the bound is a whole day. Negative days go back: 2024-05-31 with
// -30 gives 2024-05-01.
QString TFRAME_Verordnungen::FilterDateSQL(TDateTime Heute, int Days)
{
    return sqlfDate(true, IncDay(DateOf(Heute), Days));
}

// Finds the text anywhere in a value. The leading blank lets the result be put directly behind a
// column or a closing bracket.
QString TFRAME_Verordnungen::LikeSQL(const QString& Text)
{
    return QStringLiteral(" LIKE ") + sqlfString(QLatin1Char('%') + Text + QLatin1Char('%'), true);
}

void TFRAME_Verordnungen::LoadVerordnungen()
{
    // The one place that reads the list: it takes the state of the controls as it is now, so
    // callers only have to store a changed value first.
    TVerordnungenAbfrage a;
    a.Filter = Filter();
    a.Art = ComboBox_Filter_Art_VO->currentIndex();
    a.InaktiveKunden = CheckBox_AlleKunden->isChecked();
    a.ArchivierteVO = CheckBox_archivierteVO->isChecked();
    a.Suchtext = Edit_Suchen->text();
    a.StandortID = ActiveStandortOr1();
    a.Heute = serverToday();
    // With one location every row is the location's and reading the whole table is quickest. In a
    // chain the server would still read the whole table for one location's share of the rows,
    // where the location's index is several times faster. Asked once per location.
    if (!m_weitereStandorte || m_weitereStandorte->first != a.StandortID) {
        const bool weitere =
            DM &&
            DM->ADOConnection
                .SelectValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM tab_rezepte WHERE StandortID<>%1)")
                                 .arg(a.StandortID))
                .toBool();
        // Decides between index hints only, so an answer that has become outdated, or the false
        // given without a data module, costs time but does not change the rows.
        m_weitereStandorte = std::make_pair(a.StandortID, weitere);
    }
    a.WeitereStandorte = m_weitereStandorte->second;
    TADOQuery& q = *ADOQuery_VO;
    q.Close();
    // The frame itself holds the filter values, so numbers corrected while the statement is built
    // land in its own members.
    FSQL = VerordnungenListeSQL(a, *this);
    q.SQL.Assign(FSQL);
    // Must follow the building of the statement, as only then has a rejected number been replaced
    // by its default.
    ShowFlexFilterValue();
    q.Open();
}

void TFRAME_Verordnungen::ADOQuery_VOAfterOpen()
{
    // The rows arrive in no particular order, so the grid's current order is applied after each
    // opening, and a reload keeps the column the user sorted by. The cursor is then put on the
    // first row of that order.
    ADOQuery_VO->SetSort(OstraDevDbGrid_Masterdata->SortText());
    ADOQuery_VO->First();
    RefreshAbfragemenge(ADOQuery_VO.get(), 0);
}

void TFRAME_Verordnungen::ADOQuery_VOCalcFields()
{
    TADOQuery& q = *ADOQuery_VO;
    const TField& anzahl = q.FieldByName(QStringLiteral("Anzahl"));
    const TField& atn = q.FieldByName(QStringLiteral("ATN"));
    // Units still open. Unlike the filter for prescriptions that end soon, this is not held at 0:
    // 53 visits on 50 units show -3.
    q.FieldByName(QStringLiteral("VRE")).SetAsString(QString::number(anzahl.AsLargeInt() - atn.AsLargeInt()));
    q.FieldByName(QStringLiteral("Anzeige_VO_Art"))
        .SetAsString(AnzeigeVOArt(q.FieldByName(QStringLiteral("Rezept_ID")).AsString()));
    // Any date in AbgebrochenAm counts as broken off; the date itself is not shown.
    q.FieldByName(QStringLiteral("Anzeige_AR"))
        .SetAsString(AnzeigeAR(GetARStufe(q), q.FieldByName(QStringLiteral("cAR")).AsLargeInt(),
                               !q.FieldByName(QStringLiteral("AbgebrochenAm")).IsNull()));
}

void TFRAME_Verordnungen::SetupFlexFilter()
{
    const TVerordnungenFilterDef& d = VerordnungenFilterDef(Filter());
    // Column 13 is shared by the filters, so its caption, alignment and visibility are set anew
    // with each change.
    if (TOstraDevColumn* flex = OstraDevDbGrid_Masterdata->Columns()[13]) {
        // An empty caption would fall back to the field's name.
        flex->SetTitleCaption(d.Caption.isEmpty() ? QStringLiteral(" ") : d.Caption);
        flex->SetTitleAlignment(d.LeftAligned ? Qt::AlignLeft : Qt::AlignHCenter);
        flex->SetAlignment(d.LeftAligned ? Qt::AlignLeft : Qt::AlignHCenter);
        flex->SetVisible(d.Visible);
    }
    // The enabled state set here is more than display: ShowFlexFilterValue goes by it when
    // deciding whether to write into the edit.
    if (!d.EditLabel.isEmpty()) {
        Label_Flex->setText(d.EditLabel);
        Label_Flex->setToolTip(d.EditHint.isEmpty() ? d.EditLabel : d.EditHint);
        Label_Flex->show();
        Edit_Flex->setToolTip(Label_Flex->toolTip());
        Edit_Flex->setEnabled(true);
        const QString* value = FilterWert(Filter());
        Edit_Flex->setText(value ? *value : QString());
    } else {
        Label_Flex->clear();
        Label_Flex->setToolTip(QString());
        Edit_Flex->setToolTip(QString());
        Edit_Flex->setText(NoValueText);
        Edit_Flex->setEnabled(false);
    }
}

void TFRAME_Verordnungen::ShowFlexFilterValue()
{
    // Brings the edit in line with the stored value after it may have been corrected. The
    // explanatory text in a disabled edit is not overwritten.
    if (const QString* value = FilterWert(Filter()); value && Edit_Flex->isEnabled())
        Edit_Flex->setText(*value);
}

void TFRAME_Verordnungen::ComboBox_Filter_VerordnungenChange()
{
    const int filter = Filter();
    // What the user typed into the value edit and did not confirm yet stays there: the kind or the
    // text filter chosen after it (wheeled to through filters without a value too) lists by it. A
    // text confirmed with Enter belongs to its filter, unless both look for an insurer. A number
    // typed for a filter of days or units is no text for another filter, which shows its own value.
    QString* value = FilterWert(filter);
    const int fuer = m_flexGetipptFuer;
    // "Meier" typed for the doctor and not confirmed becomes the text of the identifier filter
    // when that is chosen next; after Enter it stays with the doctor. A confirmed insurer still
    // passes between the two insurer filters. A "30" typed for the approval end is not taken over
    // for the absence. The first comparison covers a change of the kind, where the filter stays
    // the same.
    if (value && fuer >= 0 &&
        (filter == fuer || (nimmtText(filter) && nimmtText(fuer) &&
                            (!m_flexBestaetigt || (nimmtKasse(filter) && nimmtKasse(fuer))))))
        *value = m_flexGetippt;
    // Archiving is offered for two lists only: final billing done, and approval ended without new
    // visits.
    Action_VOohneTNinsArchiv->setEnabled(filter == vfEndabgerechnet || filter == vfAbgelaufenOhneTN);
    ShowAndFocusControl(OstraDevDbGrid_Masterdata, this);
    // Writes the stored value into the edit, so it has to come after the typed text was taken over
    // above, or that text would be lost from view.
    SetupFlexFilter();
    LoadVerordnungen();
}

void TFRAME_Verordnungen::Edit_FlexKeyPress(QChar Key)
{
    if (Key != QLatin1Char('\r'))
        return;
    // Only Enter stores the text; until then the list keeps running on the old value, and the
    // typed one is just remembered.
    if (QString* value = FilterWert(Filter())) {
        *value = Edit_Flex->text();
        // Confirmed, the text is this filter's.
        m_flexGetippt = *value;
        m_flexGetipptFuer = Filter();
        m_flexBestaetigt = true;
        LoadVerordnungen();
    }
}

void TFRAME_Verordnungen::CheckBox_AlleKundenClick()
{
    LoadVerordnungen();
}

void TFRAME_Verordnungen::CheckBox_archivierteVOClick()
{
    LoadVerordnungen();
}

void TFRAME_Verordnungen::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    // Saves elsewhere refresh every open frame; a hidden list is read again when it shows.
    if (!isVisible()) {
        // Several requests while hidden collapse into one reload in OnShow.
        m_refreshPending = true;
        return;
    }
    LoadVerordnungen();
}

void TFRAME_Verordnungen::InitFrameExecute()
{
    // Opening the overview again keeps its list where it was; the filter panel shows its state.
    TFRAME_DEFAULT_LIST_OstraDevCtrl::InitFrameExecute();
    SetupFlexFilter();
    ShowFlexFilterValue();
}

void TFRAME_Verordnungen::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    LoadVerordnungen();
}

void TFRAME_Verordnungen::Action_MasterData_FirstExecute()
{
    // The number names the direction for NavigateQuery: 0 first, 1 prior, 2 next, 3 last.
    NavigateQuery(ADOQuery_VO.get(), 0);
}

void TFRAME_Verordnungen::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_VO.get(), 1);
}

void TFRAME_Verordnungen::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_VO.get(), 2);
}

void TFRAME_Verordnungen::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_VO.get(), 3);
}

bool TFRAME_Verordnungen::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    OstraDevDbGrid_Masterdata->Columns()[0]->SetVisible(false);
    // The list's own query is registered under this name; no second statement is built for the
    // print.
    AddReportDataSet(QStringLiteral("UebersichtVO"), ADOQuery_VO.get());
    return true;
}

void TFRAME_Verordnungen::OstraDevDbGrid_MasterdataDrawColumnCell(TOstraDevDbGrid* Sender, const QRect& Rect,
                                                                  int DataCol, TOstraDevColumn* Column,
                                                                  TGridDrawState State)
{
    TGridCanvas& canvas = Sender->Canvas();
    TADOQuery& q = *ADOQuery_VO;
    // Without an open query there are no field values to choose colours by, so the cell is drawn
    // plainly.
    if (!q.Active() || !Column) {
        Sender->DefaultDrawColumnCell(Rect, DataCol, Column, State);
        return;
    }
    // The painted row is the data set's record while the grid paints it.
    if (q.FieldByName(QStringLiteral("istAktiv")).AsInteger() == 0 ||
        q.FieldByName(QStringLiteral("istFertig")).AsInteger() == 1)
        canvas.FontColor = MixColors(canvas.FontColor, canvas.BrushColor);
    const QString field = Column->FieldName();
    // The handler draws every cell itself, so the background must be filled here before leaving,
    // or old content would remain in the cell.
    if (field.compare(QLatin1String("cAR"), Qt::CaseInsensitive) == 0 &&
        q.FieldByName(QStringLiteral("cAR")).AsLargeInt() < 1) {
        // Left blank.
        canvas.Painter->fillRect(Rect, ToQColor(canvas.BrushColor));
        return;
    }
    // The limit is fixed at 5 and does not follow the number entered for the filter of
    // prescriptions that end soon. The red replaces the paler colour set above for inactive
    // customers and archived prescriptions.
    if (field == QLatin1String("VRE") && q.FieldByName(QStringLiteral("VRE")).AsInteger() <= 5)
        canvas.FontColor = Red;
    // The last valid day is already red: with today 2024-05-31, an end on 2024-05-31 is marked,
    // while the filter for ended approvals lists it from the next day. A prescription without an
    // end keeps its colour.
    if (field == QLatin1String("GueltigBis")) {
        const TDateTime bis = fieldDate(q.FieldByName(QStringLiteral("GueltigBis")));
        if (!IsNullDate(bis) && DateOf(bis) <= serverToday())
            canvas.FontColor = Red;
    }
    Sender->DefaultDrawColumnCell(Rect, DataCol, Column, State);
    // Written over the finished cell, which is empty for a NULL date; drawn earlier, the text
    // would be covered by the default drawing.
    if (field == QLatin1String("LTN") && q.FieldByName(QStringLiteral("LTN")).IsNull() && canvas.Painter) {
        QPainter& p = *canvas.Painter;
        // Saving and restoring keeps the clipping and the red pen from reaching the cells painted
        // next.
        p.save();
        p.setClipRect(Rect);
        p.setFont(canvas.Font);
        p.setPen(ToQColor(Red));
        p.drawText(Rect.adjusted(3, 2, 0, 0), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine),
                   QStringLiteral("kein Besuch"));
        p.restore();
    }
}

bool TFRAME_Verordnungen::onRecord() const
{
    // The guard for access to the current record: the field values mean something only while the
    // query is open and has rows.
    return ADOQuery_VO->Active() && !ADOQuery_VO->IsEmpty();
}

QString TFRAME_Verordnungen::current(const char* field) const
{
    // Returns an empty text when there is no record, so callers that need a key check onRecord
    // first.
    return onRecord() ? ADOQuery_VO->FieldByName(QString::fromLatin1(field)).AsString() : QString();
}

void TFRAME_Verordnungen::PopupMenuPopup()
{
    const bool on = onRecord();
    Action_LoadSelectedKN->setEnabled(on);
    Action_KNBemerkungen->setEnabled(on);
    Action_LoadKNVO->setEnabled(on);
}

void TFRAME_Verordnungen::OstraDevDbGrid_MasterdataCellDblClick()
{
    Action_LoadSelectedKN->trigger();
}

void TFRAME_Verordnungen::Action_LoadSelectedKNExecute()
{
    // With Ctrl held, the double-click opens the prescription instead of the customer. It passes
    // through here because the grid triggers this action.
    if (IsCtrlDown()) {
        Action_LoadKNVO->trigger();
        return;
    }
    // isOnLoad is shared with Action_LoadKNVOExecute, so a second double-click cannot start
    // another form while the first is still loading.
    if (isOnLoad || !onRecord() || !FORM_HF)
        return;
    isOnLoad = true;
    // Clears the flag on every way out, also when loading throws; left set, it would block both
    // actions from then on.
    const auto reset = qScopeGuard([this] { isOnLoad = false; });
    FORM_HF->LoadFrame_Kunde(current("Kunden_ID"));
}

void TFRAME_Verordnungen::Action_LoadKNVOExecute()
{
    if (isOnLoad || !onRecord() || !FORM_HF)
        return;
    // An archived row can be in the list when the check box or the filter for finished ones is on,
    // so this has to be asked for each record.
    if (ADOQuery_VO->FieldByName(QStringLiteral("istFertig")).AsInteger() == 1) {
        MessageDlg(QStringLiteral("Archivierte Verordnung kann nicht angezeigt werden!"), mtInformation,
                   mbOK);
        return;
    }
    isOnLoad = true;
    const auto reset = qScopeGuard([this] { isOnLoad = false; });
    FORM_HF->LoadFrame_Kunde(current("Kunden_ID"), ActiveStandortOr1(), current("Rezept_ID"));
}

void TFRAME_Verordnungen::Action_KNBemerkungenExecute()
{
    if (!onRecord())
        return;
    ShowKundeBemerkungen(current("Kunden_ID"), ActiveStandortOr1());
}

void TFRAME_Verordnungen::Action_VOohneTNinsArchivExecute()
{
    // Messages are processed during the run, so the action could be triggered again before it has
    // ended.
    if (m_archiving)
        return;
    const TOstraBenutzerClass* user = LoggedInUser();
    // Both are required, administrator and the right to manage billing; without a logged-in user
    // nothing happens either.
    if (!user || !user->b_istAdmin || !user->Aenderrrechte.Abrechnungsmanagment) {
        MessageDlg(QStringLiteral("Archivierung nur als Administrator mit Abrechnungsmanagement möglich!"),
                   mtWarning, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Verordnungen archivieren?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    // The rows listed now are archived, whatever happens to the list meanwhile.
    std::vector<std::pair<QString, QString>> keys;
    TADOQuery& q = *ADOQuery_VO;
    if (q.Active()) {
        // The loop moves the cursor of the very query the grid shows. The controls are switched
        // off meanwhile, and the bookmark returns the user to the row they were on.
        const TBookmark here = q.GetBookmark();
        q.DisableControls();
        for (q.First(); !q.Eof(); q.Next())
            keys.emplace_back(q.FieldByName(QStringLiteral("Rezept_ID")).AsString(),
                              q.FieldByName(QStringLiteral("Standort_ID")).AsString());
        if (here && q.BookmarkValid(here))
            q.GotoBookmark(here);
        q.EnableControls();
    }
    // Pending messages run after each row: the frame keeps itself open and out of reach meanwhile.
    QPointer<TFRAME_Verordnungen> self(this);
    m_archiving = true;
    // The former value is kept and put back, since the frame may already have been barred from
    // closing for another reason.
    const bool couldClose = CanClose;
    CanClose = false;
    setEnabled(false);
    // Runs on every way out, including the early return and an exception. It holds its own guarded
    // pointer, so it does nothing when the frame has been destroyed in the meantime.
    const auto restore = qScopeGuard([self, couldClose] {
        if (!self)
            return;
        self->m_archiving = false;
        self->CanClose = couldClose;
        self->setEnabled(true);
    });
    TProgressRun progress;
    const int total = int(keys.size());
    for (int i = 0; i < total; ++i) {
        // A prescription held at another workstation ends the run; the ones before it are archived.
        const QString sql = QStringLiteral("UPDATE tab_rezepte SET istFertig=1 WHERE Rezept_ID=") +
                            sqlfString(keys[size_t(i)].first, true) + QStringLiteral(" AND StandortID=") +
                            sqlfString(keys[size_t(i)].second, true);
        // Each row is its own UPDATE by prescription and location, so there is no transaction here
        // over the whole run, and rows already done stay archived when a later one is refused.
        if (!InteractiveSave(DMConnection(), VerordnungGesperrtText(), [&] { ExecSQLAffected(sql); }))
            break;
        if (total > 1)
            ShowProgress(0, total, i + 1, QStringLiteral("Verordnungen werden archiviert..."));
        // Lets the progress display repaint. The frame may be gone afterwards, so no member may be
        // touched before self is checked; the keys are local copies for the same reason.
        ProcessPendingMessages();
        if (!self)
            return;
    }
    // Reads the list again, after a stopped run too, so that it shows which rows were archived.
    // These drop out unless the final billing list includes archived prescriptions.
    LoadVerordnungen();
}

bool TFRAME_Verordnungen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Both Enter keys are treated as the same confirmation. Returning true ends the handling
        // of the key here, so that it does not also reach the edit; other events go on to the base
        // class.
        if (enter && watched == Edit_Flex) {
            Edit_FlexKeyPress(QLatin1Char('\r'));
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}
