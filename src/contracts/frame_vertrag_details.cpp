/*
 * Shows the services of one contract in a read-only grid, with a calculated text on the uses left
 * and red type where none remain. Load_Vertrag_Details builds the SQL and reopens the query, and
 * can be called again for another contract. For its records the OnCalcFields handler passes four
 * fields to VertragDurchfuehrungenText, while the grid's draw handler passes the same four to
 * VertragDurchfuehrungenRot through Erschoepft. Text and colour therefore rest on the same values,
 * and a change to the cases in one function usually needs the matching change in the other.
 */
#include "contracts/frame_vertrag_details.h"

#include "components/grid/ostradevdbgrid.h"
#include "contracts/vertragsmodelle.h"
#include "contracts/vertragsnutzung.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/colors.h"

#include <QVBoxLayout>

namespace {

const QString fDPZ_Art = QStringLiteral("DPZ_Art");
const QString fBeschreibung = QStringLiteral("Beschreibung");
const QString fDPZ = QStringLiteral("DPZ");
const QString fZaehler = QStringLiteral("Zaehler");

// A NULL or non-numeric value becomes 0, so a service without a count is treated as unused.
int number(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QString VertragDurchfuehrungenText(const QString& DPZ_Art, const QString& Beschreibung, int DPZ, int Zaehler)
{
    // The flat rate is tested first because it has no count to show; it must not fall through to
    // the interval hint or the subtraction.
    if (IstFlatrate(DPZ_Art))
        return QStringLiteral("Flatrate");
    if (Beschreibung.trimmed().isEmpty())
        return QStringLiteral("fehlende Intervallangabe");
    // With DPZ 5, Zaehler 5 and "im Monat" this gives "noch 0 von 5 im Monat", which is also the
    // first count drawn red.
    return QStringLiteral("noch ") + QString::number(DPZ - Zaehler) + QStringLiteral(" von ") +
           QString::number(DPZ) + QLatin1Char(' ') + Beschreibung.trimmed();
}

bool VertragDurchfuehrungenRot(const QString& DPZ_Art, const QString& Beschreibung, int DPZ, int Zaehler)
{
    if (IstFlatrate(DPZ_Art))
        return false;
    // With DPZ 2, a Zaehler of 1 stays in the normal colour and 2 turns red.
    return Beschreibung.trimmed().isEmpty() || Zaehler >= DPZ;
}

TFrame_Vertrag_Details::TFrame_Vertrag_Details(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame_Vertrag_Details"));
    ADOQuery_Leistungen.Name = QStringLiteral("ADOQuery_Leistungen");
    ADOQuery_Leistungen.LockType = ltReadOnly;
    // This field does not come from the SELECT; it is filled by OnCalcFields, so both must be in
    // place before the query is first opened.
    ADOQuery_Leistungen.AddCalcField(QStringLiteral("Durchfuehrungen"), ftString, 100);
    ADOQuery_Leistungen.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Durchfuehrungen"))
            .SetAsString(VertragDurchfuehrungenText(
                ds.FieldByName(fDPZ_Art).AsString(), ds.FieldByName(fBeschreibung).AsString(),
                number(ds.FieldByName(fDPZ).Value()), number(ds.FieldByName(fZaehler).Value())));
    };
    DataSource_Leistungen.Name = QStringLiteral("DataSource_Leistungen");
    DataSource_Leistungen.SetDataSet(&ADOQuery_Leistungen);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    OstraDevDbGrid_Leistungen = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Leistungen->setObjectName(QStringLiteral("OstraDevDbGrid_Leistungen"));
    OstraDevDbGrid_Leistungen->SetOptions(OstraDevDbGrid_Leistungen->Options() | dgRowSelect);
    OstraDevDbGrid_Leistungen->SetReadOnly(true);
    TOstraDevColumn* service = OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("Dienstleistung"),
                                                                        QStringLiteral("Leistungen"), 180);
    service->SetAutoWidth(true);
    OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("Durchfuehrungen"),
                                             QStringLiteral("Durchführungen"), 200);
    OstraDevDbGrid_Leistungen->OnDrawColumnCell = [this](TOstraDevDbGrid* grid, const QRect& rect,
                                                         int dataCol, TOstraDevColumn* column,
                                                         TGridDrawState state) {
        // Erschoepft reads the query's current record, so the colour fits only while the query
        // stands on the row being drawn. The colour has to be set before the default drawing,
        // which paints the text.
        if (column->FieldName() == QLatin1String("Durchfuehrungen") && Erschoepft())
            grid->Canvas().FontColor = clRed;
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    OstraDevDbGrid_Leistungen->DoLoaded();
    OstraDevDbGrid_Leistungen->SetDataSource(&DataSource_Leistungen);
    // The titles and two services stay in view however low the host lays the view out.
    OstraDevDbGrid_Leistungen->setMinimumHeight(OstraDevDbGrid_Leistungen->TitleRowHeight() +
                                                2 * OstraDevDbGrid_Leistungen->DefaultRowHeight() +
                                                2 * OstraDevDbGrid_Leistungen->frameWidth());
    layout->addWidget(OstraDevDbGrid_Leistungen);
}

TFrame_Vertrag_Details::~TFrame_Vertrag_Details()
{
    // Members are destroyed after this body, so the query no longer calls the handler while it is
    // being torn down.
    ADOQuery_Leistungen.OnCalcFields = nullptr;
}

bool TFrame_Vertrag_Details::Erschoepft() const
{
    const TADOQuery& q = ADOQuery_Leistungen;
    // A closed or empty query has no record to judge, so nothing counts as used up.
    if (!q.Active() || q.IsEmpty())
        return false;
    return VertragDurchfuehrungenRot(
        q.FieldByName(fDPZ_Art).AsString(), q.FieldByName(fBeschreibung).AsString(),
        number(q.FieldByName(fDPZ).Value()), number(q.FieldByName(fZaehler).Value()));
}

bool TFrame_Vertrag_Details::Load_Vertrag_Details(const QString& Vertrag_ID, int Standort_ID)
{
    TConnection* c = DMConnection();
    if (!c)
        return false;
    // This date goes into the usage count as its reference day; Date() stands in when there is no
    // OstraHelper.
    const TDateTime today = OstraHelper ? OstraHelper->OstraDateToday() : Date();
    ADOQuery_Leistungen.SetConnection(c);
    // The row number uses the same order as the result, so services read "1. ", "2. " from the
    // top, and IFNULL keeps the number when the service name is missing, since CONCAT with NULL
    // gives NULL. Both sides of the interval join are cast to CHAR so that they compare as text.
    // An interval without a match leaves Beschreibung NULL, which ends up as the "fehlende
    // Intervallangabe" text.
    SetQueryLines(
        ADOQuery_Leistungen,
        {QStringLiteral("SELECT vl.Leistung_ID,vl.DPZ,CAST(vl.DPZ_Art AS CHAR) DPZ_Art"),
         QStringLiteral(
             ",CONCAT(ROW_NUMBER() OVER (ORDER BY vl.Leistung_ID),\". \",IFNULL(vdl.Bezeichnung,\"\")) "
             "Dienstleistung"),
         QStringLiteral(",IF(vl.DPZ_Art=\"Flatrate\",\"Flatrate\",ib.Uebrig) Beschreibung"),
         QStringLiteral(",") +
             NutzungsZaehlerSQL(today, QStringLiteral("vl.Rezept_ID"), QStringLiteral("vl.Standort_ID"),
                                QStringLiteral("vl.Leistung_ID"), QStringLiteral("vl.DPZ_Art")) +
             QStringLiteral(" Zaehler"),
         QStringLiteral("FROM tab_vertrag_leistungen vl"),
         QStringLiteral("LEFT JOIN tab_vertrag_dienstleistungen vdl USING(Dienstleistung_ID)"),
         QStringLiteral(
             "LEFT JOIN tab_intervalle_bez ib ON CAST(ib.Intervall_Art AS CHAR)=CAST(vl.DPZ_Art AS CHAR)"),
         QStringLiteral("WHERE vl.Rezept_ID=") + sqlfSingleQuoted(Vertrag_ID, true),
         QStringLiteral("AND vl.Standort_ID=") + QString::number(Standort_ID), QStringLiteral("AND vl.Typ=2"),
         QStringLiteral("ORDER BY vl.Leistung_ID")});
    ADOQuery_Leistungen.Open();
    return ADOQuery_Leistungen.Active();
}
