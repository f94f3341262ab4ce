/*
 * Shows what the next billing would bring for ticked prescriptions, one line per prescription and
 * catalogue price. The constructor builds an empty grid, a sum label and two buttons.
 * Load_ARDetails then turns the ticked rows of the caller's dataset into one SQL condition, runs a
 * single grouped query on the DM connection and fills Details, SumGRW, the grid and the label from
 * the result. A load that returns false stops before touching any of these, so they keep their
 * former content.
 */
#include "billing/verordnungsabrechnungen_details.h"

#include "billing/billingrun.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/sysutils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString betrag(double Value)
{
    return FormatFloat(QStringLiteral("#,##0.00"), Value);
}

} // namespace

TForm_DLG_VO_Abrechnungsdetails::TForm_DLG_VO_Abrechnungsdetails(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_DLG_VO_Abrechnungsdetails"));
    setWindowTitle(QStringLiteral("Abrechnungsdetails"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    Grid_ARDetails = new QTableWidget(0, 7, this);
    Grid_ARDetails->setObjectName(QStringLiteral("Grid_ARDetails"));
    Grid_ARDetails->setHorizontalHeaderLabels(
        {QStringLiteral("Kunde"), QStringLiteral("Standort"), QStringLiteral("AD"), QStringLiteral("TN"),
         QStringLiteral("RW"), QStringLiteral("AR"), QStringLiteral("GRW")});
    // The mode for all columns has to come first: set after the next line, it would take the
    // stretching away from column 0 again.
    Grid_ARDetails->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Grid_ARDetails->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grid_ARDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_ARDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_ARDetails->setMinimumSize(640, 320);
    layout->addWidget(Grid_ARDetails, 1);
    auto* bottom = new QHBoxLayout;
    Label_Summe = new QLabel(this);
    Label_Summe->setObjectName(QStringLiteral("Label_Summe"));
    bottom->addWidget(Label_Summe, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button_OK"));
    // done() closes the dialog and makes the button's code the result of exec().
    connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    auto* abort = new QPushButton(QStringLiteral("Abbrechen"), this);
    abort->setObjectName(QStringLiteral("Button_Abort"));
    connect(abort, &QPushButton::clicked, this, [this] { done(mrAbort); });
    bottom->addWidget(ok);
    bottom->addWidget(abort);
    layout->addLayout(bottom);
}

bool TForm_DLG_VO_Abrechnungsdetails::Load_ARDetails(TDataSet& SourceDS)
{
    QString where;
    {
        // The scan moves the dataset's cursor, so the current row is remembered and attached views
        // are held still meanwhile.
        const TBookmark here = SourceDS.GetBookmark();
        SourceDS.DisableControls();
        for (SourceDS.First(); !SourceDS.Eof(); SourceDS.Next()) {
            // Two ticked rows give " AND ((first pair) OR (second pair)"; the outer bracket is
            // closed after the loop. An empty string thus marks both the first hit and, later,
            // that nothing was ticked.
            if (SourceDS.FieldByName(QStringLiteral("SEL")).AsInteger() != 1)
                continue;
            where += (where.isEmpty() ? QStringLiteral(" AND (") : QStringLiteral(" OR ")) +
                     QStringLiteral("(r.Rezept_ID = %1 AND r.StandortID = %2)")
                         .arg(sqlfString(SourceDS.FieldByName(QStringLiteral("Rezept_ID")).AsString(), true))
                         .arg(SourceDS.FieldByName(QStringLiteral("StandortID")).AsInteger());
        }
        // The cursor goes back before the controls are enabled, so the views wake up on the row
        // the user left.
        if (here && SourceDS.BookmarkValid(here))
            SourceDS.GotoBookmark(here);
        SourceDS.EnableControls();
    }
    // With an empty condition the query would lose its restriction and list prescriptions nobody
    // ticked.
    if (where.isEmpty() || !DM)
        return false;
    where += QLatin1Char(')');
    // Each visit with a bit of mask 126 takes the latest catalogue price not younger than itself.
    // With prices from 1 January 2023 and 1 January 2024, visits on 20 December 2023 and 10
    // January 2024 fall into two groups, hence two lines. A visit without a price stays, at 0
    // cents. Both arguments go into one arg() call, so a percent sign inside the first is not
    // taken for a placeholder.
    const QString sql =
        QStringLiteral("SELECT r.Rezept_ID, r.StandortID, r.Kunden_ID, ") +
        NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
        QStringLiteral(
            " Kunde, "
            "st.Bezeichnung Standort, r.Ausstellungsdatum, rk.GueltigAb, IFNULL(rk.WertInCent,0), COUNT(*) "
            "TN, "
            "IF(ra.Stufe=\"bereitEA\",\"EA\",CONCAT((SELECT COUNT(*) FROM tab_rezepte_ar c WHERE "
            "c.Rezept_ID=r.Rezept_ID AND c.Standort_ID=r.StandortID AND c.Stufe IN "
            "(\"bereitTA\",\"bereitEA\",\"TA\",\"EA\")),\".AR\")) AR "
            "FROM tab_rezepte r INNER JOIN tab_rezepte_ar ra ON ra.Rezept_ID=r.Rezept_ID AND "
            "ra.Standort_ID=r.StandortID AND ra.Stufe IN (\"bereitTA\",\"bereitEA\") AND "
            "ra.AR_Bis=\"2999-12-31\" "
            "INNER JOIN tab_besuchsverlauf bv ON bv.RKV_ID=r.Rezept_ID AND bv.StandortID=r.StandortID AND "
            "(bv.Leistung&126)<>0 AND %1 "
            "LEFT JOIN tab_hmk_rehakatalog rk ON rk.RehaKatNr=r.RehaKatNr AND rk.RehaPosNr=r.RehaPosNr AND "
            "rk.GueltigAb=(SELECT MAX(h.GueltigAb) FROM tab_hmk_rehakatalog h WHERE h.RehaKatNr=r.RehaKatNr "
            "AND "
            "h.RehaPosNr=r.RehaPosNr AND h.GueltigAb<=DATE(bv.Datum)) "
            "LEFT JOIN tab_kunden k ON k.Kunden_ID=r.Kunden_ID AND k.StandortID=r.StandortID "
            "LEFT JOIN tab_standorte st ON st.Standort_ID=r.StandortID "
            "WHERE 1%2 GROUP BY r.Rezept_ID, r.StandortID, rk.GueltigAb, ra.Stufe HAVING TN > 0 "
            "ORDER BY Standort, Kunde, r.Rezept_ID, r.StandortID, rk.GueltigAb")
            .arg(AbrechnungsFensterSQL(QStringLiteral("bv"), QStringLiteral("r"),
                                       QStringLiteral("DATE(ra.AR_Datum)")),
                 where);
    Details.clear();
    SumGRW = 0;
    QString previous;
    for (const QVariantList& row : DM->ADOConnection.Select(sql).Rows) {
        TARDetail d;
        d.Rezept_ID = row.value(0).toString();
        d.StandortID = row.value(1).toInt();
        d.Kunden_ID = row.value(2).toString();
        d.Kunde = row.value(3).toString();
        d.Standort = row.value(4).toString();
        d.Ausstellungsdatum = FormatDateTime(QStringLiteral("dd.mm.yyyy"), VariantToDateTime(row.value(5)));
        // Column 6, the start date of the price, only splits and sorts the lines and is not read.
        d.WertInCent = row.value(7).toInt();
        d.TN = row.value(8).toLongLong();
        d.AR = row.value(9).toString();
        // Comparing with the previous line is enough because the query sorts the lines of one
        // prescription next to each other.
        const QString key =
            d.Rezept_ID + QLatin1Char('_') + QString::number(d.StandortID) + QLatin1Char('_') + d.Kunden_ID;
        d.Repeated = key == previous;
        previous = key;
        // Six visits at 550 cents add 33.00.
        SumGRW += d.GRW();
        Details << d;
    }
    Grid_ARDetails->setRowCount(int(Details.size()));
    for (int i = 0; i < Details.size(); ++i) {
        const TARDetail& d = Details[i];
        // Only the display is blanked on repeated lines; Details keeps the full texts.
        const QStringList cells{d.Repeated ? QString() : d.Kunde,
                                d.Repeated ? QString() : d.Standort,
                                d.Repeated ? QString() : d.Ausstellungsdatum,
                                QString::number(d.TN),
                                betrag(d.WertInCent / 100.0),
                                d.AR,
                                betrag(d.GRW())};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            Grid_ARDetails->setItem(i, c, item);
        }
    }
    // Ticked prescriptions without billable visits end here too, with an empty grid, a sum of zero
    // and true as the result.
    Label_Summe->setText(QStringLiteral("Abrechnungswert: ") + betrag(SumGRW) + QStringLiteral(" EUR"));
    return true;
}
