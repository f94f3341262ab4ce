/*
 * Shows the visit history of one or more customers in a read-only grid. The constructors store
 * location and customers, and build() wires query, data source and grid; the rows are loaded on
 * the first show, or earlier when LoadHistorie is called directly. A loaded row gets its date,
 * begin, week, weekday and readable service text from calculated fields, which derive from the
 * columns md and Bereich. On showing, the dialog also takes over the program's grid look with its
 * own row colours.
 */
#include "checkin/tagesliste/form_besuchshistorie.h"

#include "checkin/tagesliste/fetchlist.h"
#include "checkin/tagesliste/tageslistesql.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgriddesigner.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Time values may arrive as a plain time or as a date with time, so the value's type decides how
// the hours and minutes are formed; null shows as empty text.
void showHHMM(TField& f)
{
    f.OnGetText = [](TField& field, QString& text, bool) {
        if (field.IsNull()) {
            text.clear();
            return;
        }
        const QVariant v = field.Value();
        text = v.typeId() == QMetaType::QTime ? v.toTime().toString(QStringLiteral("HH:mm"))
                                              : FormatDateTime(QStringLiteral("hh:nn"), field.AsDateTime());
    };
}

} // namespace

// The product is cut to a whole number before clamping: 128 * 0.95 = 121.6 gives 121, and 250 *
// 1.05 = 262.5 gives 262 and is held at 255, so a channel cannot spill into the next one.
unsigned ScaleColor(unsigned Color, double Factor)
{
    unsigned out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double b = double((Color >> shift) & 0xFF) * Factor;
        out |= unsigned(std::clamp(int(b), 0, 255)) << shift;
    }
    return out;
}

TForm_Besuchshistorie::TForm_Besuchshistorie(QWidget* AOwner, int Standort_ID,
                                             const QStringList& ListCustomer)
    : QDialog(AOwner), m_kunden(ListCustomer), m_standort(Standort_ID)
{
    QStringList quoted;
    for (const QString& k : ListCustomer)
        quoted << sqlfSingleQuoted(k, true);
    FListCustomer = quoted.join(QLatin1Char(','));
    FStandort_ID = QString::number(Standort_ID);
    build();
}

TForm_Besuchshistorie::TForm_Besuchshistorie(QWidget* AOwner, int Standort_ID, const QString& SingleCustomer)
    : TForm_Besuchshistorie(AOwner, Standort_ID, QStringList{SingleCustomer})
{
}

void TForm_Besuchshistorie::build()
{
    setObjectName(QStringLiteral("Form_Besuchshistorie"));
    setWindowTitle(QStringLiteral("Besuchshistorie"));
    resize(640, 480);
    ADOQueryTL.SetConnection(DMConnection());
    ADOQueryTL.LockType = ltReadOnly;
    ADOQueryTL.AddCalcField(QStringLiteral("Datum"), ftDate);
    ADOQueryTL.AddCalcField(QStringLiteral("Beginn"), ftDateTime);
    ADOQueryTL.AddCalcField(QStringLiteral("KW"), ftInteger);
    ADOQueryTL.AddCalcField(QStringLiteral("Wochentag"), ftString, 2);
    ADOQueryTL.AddCalcField(QStringLiteral("BereichAnz"), ftString, 255);
    // Beginn exists from here on as a calculated field. Ende comes with the query, so its handler
    // is set in LoadHistorie after opening.
    showHHMM(ADOQueryTL.FieldByName(QStringLiteral("Beginn")));
    ADOQueryTL.OnCalcFields = [](TDataSet& ds) {
        const TDateTime md = ds.FieldByName(QStringLiteral("md")).AsDateTime();
        ds.FieldByName(QStringLiteral("Datum")).SetAsDateTime(DateOf(md));
        ds.FieldByName(QStringLiteral("Beginn")).SetAsDateTime(md);
        int isoYear = 0;
        ds.FieldByName(QStringLiteral("KW")).SetAsInteger(WeekOfTheYear(md, isoYear));
        static const char* tage[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
        // Counts from Monday as 1, hence the index wd - 1; a value outside 1 to 7 leaves the
        // weekday empty.
        const int wd = DayOfTheWeek(md);
        ds.FieldByName(QStringLiteral("Wochentag"))
            .SetAsString(wd >= 1 && wd <= 7 ? QString::fromLatin1(tage[wd - 1]) : QString());
        ds.FieldByName(QStringLiteral("BereichAnz"))
            .SetAsString(BesuchshistorieText(ds.FieldByName(QStringLiteral("Bereich")).AsString()));
    };
    DataSourceTL.SetDataSet(&ADOQueryTL);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Historie = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Historie"));
    grid->SetDataSource(&DataSourceTL);
    grid->SetReadOnly(true);
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->Columns().Add(QStringLiteral("KW"), QStringLiteral("KW"), 32);
    grid->Columns().Add(QStringLiteral("Wochentag"), QStringLiteral("Tag"), 32);
    grid->Columns().Add(QStringLiteral("Datum"), QStringLiteral("Datum"), 80);
    grid->Columns().Add(QStringLiteral("Beginn"), QStringLiteral("Beginn"), 50);
    grid->Columns().Add(QStringLiteral("Ende"), QStringLiteral("Ende"), 50);
    grid->Columns().Add(QStringLiteral("Umkleide_ID"), QStringLiteral("Umkleide"), 70);
    grid->Columns().Add(QStringLiteral("Schrank_ID"), QStringLiteral("Schrank"), 60);
    grid->Columns().Add(QStringLiteral("BereichAnz"), QStringLiteral("Leistungen"), 220)->SetAutoWidth(true);
    layout->addWidget(grid);
}

bool TForm_Besuchshistorie::LoadHistorie()
{
    // Set before anything can fail, so that showEvent does not repeat a failed load and its
    // message on the next show.
    m_loaded = true;
    if (m_kunden.isEmpty() || !DMConnection())
        return false;
    try {
        ADOQueryTL.Close();
        ADOQueryTL.SQL.Assign({BesuchshistorieSQL(m_standort, m_kunden)});
        ADOQueryTL.Open();
        showHHMM(ADOQueryTL.FieldByName(QStringLiteral("Ende")));
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Fehler beim Laden der Besuchshistorie"), mtError, mbOK);
        return false;
    }
    return true;
}

void TForm_Besuchshistorie::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (DM) {
        const TOstraDevDbGridDesigner& global = DM->OstraDevDbGridDesigner_Global;
        Designer.SetOptions(global.Options());
        Designer.SetRowColors(global.RowColors());
        // Both colours are worked out from the global designer and not from Designer's own values,
        // so showing the dialog again does not darken or lighten them further.
        Designer.RowColors().SetEvenRowColor(
            TColor(ScaleColor(unsigned(global.RowColors().EvenRowColor()), 0.95)));
        Designer.RowColors().SetOddRowColor(
            TColor(ScaleColor(unsigned(global.RowColors().OddRowColor()), 1.05)));
        OstraDevDbGrid_Historie->SetDesigner(&Designer);
    }
    if (!m_loaded)
        LoadHistorie();
}
