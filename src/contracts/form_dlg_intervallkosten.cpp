/*
 * Works out what a contract's cost items add up to in each kind of interval around a reference
 * date and lists the sums. Init takes the cost dataset and the contract start, limits the date
 * picker and fills the list; after that, each change of the date fills it again. The rows live in
 * an in-memory table that the grid shows through a data source. The cost dataset is only pointed
 * to, so it has to outlive the dialog.
 */
#include "contracts/form_dlg_intervallkosten.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "contracts/betrag.h"
#include "contracts/vertragskosten.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Code selects the calculation: from 16 upwards the period is counted from the contract's start,
// below that it comes from the reference date alone.
struct TIntervallArt
{
    int Code;
    const char* Caption;
};

// In the order the dialog lists them.
const TIntervallArt intervallArten[] = {
    {10, "  einmalig"},      {11, "  wöchentlich"}, {17, "  2 wöchentlich"},
    {18, "  4 wöchentlich"}, {12, "  monatlich"},   {13, "  quartalsweise"},
    {14, "  halbjährlich"},  {15, "  jährlich"},    {16, "  Vertragsjahr"}};

// Without the helper object the date of this machine is used.
TDateTime serverToday()
{
    return OstraHelper ? OstraHelper->OstraDateToday() : Date();
}

// A period of one day reads "am 05.03.2024", a longer one "01.03.2024 - 31.03.2024".
QString periodText(TDateTime Beginn, TDateTime Ende)
{
    if (SameDate(Beginn, Ende))
        return QStringLiteral("am ") + FormatDateTime(QStringLiteral("dd.mm.yyyy"), Beginn);
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), Beginn) + QStringLiteral(" - ") +
           FormatDateTime(QStringLiteral("dd.mm.yyyy"), Ende);
}

} // namespace

TFORM_DLG_IntervallKosten::TFORM_DLG_IntervallKosten(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow())
{
    setObjectName(QStringLiteral("FORM_DLG_IntervallKosten"));
    setWindowTitle(QStringLiteral("Laufende Kosten pro Bezugszeitraum"));

    // The fields have to be defined before CreateDataSet builds the table from them. DSUM is text
    // because it takes the finished amount with its formatting, so it cannot be added up or sorted
    // as a number.
    TFieldDefs& defs = ClientDataSet_Intervallkosten.FieldDefs();
    defs.Add(QStringLiteral("DINT"), ftInteger);
    defs.Add(QStringLiteral("DTXT"), ftString, 16);
    defs.Add(QStringLiteral("DTVB"), ftString, 32);
    defs.Add(QStringLiteral("DSUM"), ftString, 16);
    ClientDataSet_Intervallkosten.Name = QStringLiteral("ClientDataSet_Intervallkosten");
    ClientDataSet_Intervallkosten.CreateDataSet();
    DataSource_Intervallkosten.SetDataSet(&ClientDataSet_Intervallkosten);

    TOstraDevDbGridDesignerOptions options = OstraDevDbGridDesigner_Intervallkosten.Options();
    if (DM) {
        options = DM->OstraDevDbGridDesigner_Global.Options();
        OstraDevDbGridDesigner_Intervallkosten.SetRowColors(DM->OstraDevDbGridDesigner_Global.RowColors());
    }
    OstraDevDbGridDesigner_Intervallkosten.setObjectName(
        QStringLiteral("OstraDevDbGridDesigner_Intervallkosten"));
    // Flat titles are taken out last, so they stay off whether the options came from the global
    // designer or from the dialog's own.
    OstraDevDbGridDesigner_Intervallkosten.SetOptions(options &
                                                      ~TOstraDevDbGridDesignerOptions(doFlatTitles));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Bezugsdatum:"), this));
    DateTimePicker_Bezug = new TOstraDevDateTimeEdit(this);
    DateTimePicker_Bezug->setObjectName(QStringLiteral("DateTimePicker_Bezug"));
    DateTimePicker_Bezug->setCalendarPopup(true);
    top->addWidget(DateTimePicker_Bezug);
    top->addStretch(1);
    layout->addLayout(top);

    OstraDevDbGrid_Intervallkosten = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Intervallkosten->setObjectName(QStringLiteral("OstraDevDbGrid_Intervallkosten"));
    OstraDevDbGrid_Intervallkosten->SetReadOnly(true);
    OstraDevDbGrid_Intervallkosten->SetOptions(OstraDevDbGrid_Intervallkosten->Options() | dgRowSelect);
    OstraDevDbGrid_Intervallkosten->Columns().Add(QStringLiteral("DTXT"), QStringLiteral("Intervall"), 130);
    OstraDevDbGrid_Intervallkosten->Columns().Add(QStringLiteral("DTVB"), QStringLiteral("Zeitraum"), 190);
    OstraDevDbGrid_Intervallkosten->Columns().Add(QStringLiteral("DSUM"), QStringLiteral("Betrag"), 110);
    OstraDevDbGrid_Intervallkosten->SetDesigner(&OstraDevDbGridDesigner_Intervallkosten);
    OstraDevDbGrid_Intervallkosten->SetDataSource(&DataSource_Intervallkosten);
    OstraDevDbGrid_Intervallkosten->setMinimumSize(480, 260);
    layout->addWidget(OstraDevDbGrid_Intervallkosten, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn_OK = new QPushButton(QStringLiteral("OK"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_OK->setDefault(true);
    buttons->addWidget(BitBtn_OK);
    layout->addLayout(buttons);
    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(DateTimePicker_Bezug, &QDateTimeEdit::dateChanged, this,
            [this] { DateTimePicker_BezugChange(); });
}

// The data source and the designer are members and die before the QDialog base deletes the grid as
// a child widget. Without this the grid would still point at destroyed objects.
TFORM_DLG_IntervallKosten::~TFORM_DLG_IntervallKosten()
{
    OstraDevDbGrid_Intervallkosten->SetDataSource(nullptr);
    OstraDevDbGrid_Intervallkosten->SetDesigner(nullptr);
}

void TFORM_DLG_IntervallKosten::Init(TDataSet* KostenDataSet, TDateTime VertragAb)
{
    m_kosten = KostenDataSet;
    // A null date and a zero date both mean that no contract start is known; the time of day is
    // dropped.
    m_vertragAb = IsNullDate(VertragAb) || VertragAb == 0 ? NullDate : DateOf(VertragAb);
    TDateTime lower = EncodeDate(2000, 1, 1);
    TDateTime upper = EncodeDate(2099, 12, 31);
    // The reference date cannot lie before the contract. A start on 15.03.2024 makes that day the
    // lower bound and leaves the upper one at 31.12.2099; a start on 01.06.2099 moves the upper
    // one to 01.06.2100, so the range is never turned around.
    if (!IsNullDate(m_vertragAb)) {
        lower = std::max(lower, m_vertragAb);
        upper = std::max(upper, IncMonth(m_vertragAb, 12));
    }
    // Today, moved into the range: for a contract that starts in the future the dialog opens on
    // its first day.
    const TDateTime start = std::min(std::max(serverToday(), lower), upper);
    {
        // Setting the range and the date can each emit dateChanged. The signals are held back so
        // that the rows are computed once, by the call below, which is also needed when the date
        // did not change.
        const QSignalBlocker block(DateTimePicker_Bezug);
        DateTimePicker_Bezug->setDateRange(ToQDate(lower), ToQDate(upper));
        DateTimePicker_Bezug->setDate(ToQDate(start));
    }
    DateTimePicker_BezugChange();
}

void TFORM_DLG_IntervallKosten::DateTimePicker_BezugChange()
{
    TMemTable& rows = ClientDataSet_Intervallkosten;
    rows.DisableControls();
    rows.EmptyDataSet();
    const TDateTime bezug = FromQDate(DateTimePicker_Bezug->date());
    // With no known start the contract is taken to have begun a year before the reference date, so
    // 15.06.2024 gives 15.06.2023.
    const TDateTime vertragAb = IsNullDate(m_vertragAb) ? IncMonth(bezug, -12) : m_vertragAb;
    for (const TIntervallArt& art : intervallArten) {
        TDateTime beginn = NullDate, ende = NullDate;
        // Contract year, two-weekly and four-weekly periods (16, 17, 18) have no fixed place in
        // the calendar, so they need the contract's start as well as the reference date.
        if (art.Code >= 16) {
            const TVertragsZyklus zyklus = VertragsZyklus(art.Code, vertragAb, bezug);
            beginn = zyklus.Beginn;
            ende = zyklus.Ende;
        } else {
            beginn = GetIntervallBeginn(art.Code, bezug);
            ende = GetIntervallEnde(art.Code, beginn);
        }
        // The contract's start is the start of the term, and the term has no end here.
        const qint64 cents = CalcKostenSumme(m_kosten, beginn, ende, vertragAb, NullDate).Cents();
        // Compared in whole cents, so no rounding remainder can keep an empty row alive. A
        // negative sum still gets its row.
        if (cents == 0)
            continue;
        // The values follow the order in which the constructor defined the fields: DINT, DTXT,
        // DTVB, DSUM.
        rows.AppendRecord({art.Code, QString::fromUtf8(art.Caption), periodText(beginn, ende),
                           BetragText(double(cents) / 100.0, TTausender::Mit)});
    }
    rows.First();
    rows.EnableControls();
}

// Returns only after the dialog is closed, so the dataset has to stay valid just for this call.
void ShowIntervallKosten(TDataSet* DataSet, TDateTime VertragAb, QWidget* Parent)
{
    TFORM_DLG_IntervallKosten dialog(Parent);
    dialog.Init(DataSet, VertragAb);
    dialog.ShowModal();
}
