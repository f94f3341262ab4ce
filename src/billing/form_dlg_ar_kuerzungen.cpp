/*
 * Lets the user record payments and remarks for the prescriptions of one invoice and saves them in
 * a single transaction. Create checks the user's right, sets the invoice and calls LoadListe,
 * which fills Rows; the grid is merely a picture of Rows, painted by paintRow. Edits go into Rows
 * first, and SaveChanges compares each row with the values kept at loading to write just the
 * differences. The flag m_filling separates painting from typing, and BeginIteration and
 * EndIteration bracket work over many rows. Amounts are euros in Rows and whole cents in the
 * database.
 */
#include "billing/form_dlg_ar_kuerzungen.h"

#include "billing/billingrun.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/report/reportexpr.h"
#include "platform/sysutils.h"
#include "platform/textcut.h"
#include "platform/transaction.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

const QColor Grau(Qt::gray);
const QColor Rot(Qt::red);

// Writes a decimal comma and no thousands separator, for example 1234,50. cellChanged parses the
// same cell text back and replaces nothing but the comma, so a group separator would make the
// number invalid.
QString zahl(double Value)
{
    return FormatFloat(QStringLiteral("0.00"), Value, QLatin1Char(','), QChar());
}

// The format pads the number to eight characters, and trimmed removes that padding again so that
// the title is followed directly by the amount.
QString summe(const QString& Titel, double Value)
{
    return Titel + ReportFormatPrintf(QStringLiteral("%8.2n EUR"), Value).trimmed();
}

// A remark of nothing but blanks counts as no remark, which decides in SaveChanges whether the
// remark row is deleted, created or updated.
bool leer(const QVariant& Text)
{
    return Text.isNull() || Text.toString().trimmed().isEmpty();
}

// The list grid; it tells whether a cell editor is open and can drop it.
class TKuerzungenGrid : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    // state() is protected in Qt's item views, which is why the grid needs a class of its own.
    bool Editing() const { return state() == EditingState; }
    void CancelEdit()
    {
        if (!Editing())
            return;
        // Qt keeps an open editor as a direct child of the viewport. RevertModelCache closes it
        // without posting the typed text into the cell.
        for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                closeEditor(w, QAbstractItemDelegate::RevertModelCache);
    }
};

TKuerzungenGrid* grid(QTableWidget* Grid)
{
    // The cast holds because the constructor creates Grid as a TKuerzungenGrid. Creating it as a
    // plain QTableWidget would make this cast undefined behaviour.
    return static_cast<TKuerzungenGrid*>(Grid);
}

} // namespace

// Builds the widgets and connects them, without touching the database. The list stays empty until
// Create has set the invoice fields and called LoadListe.
TFORM_Dlg_AR_Kuerzungen::TFORM_Dlg_AR_Kuerzungen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_Dlg_AR_Kuerzungen"));
    setWindowTitle(QStringLiteral("Zahlungen und Kürzungen"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Suche Kunde oder Beleg"), this));
    Edit_Suche = new QLineEdit(this);
    Edit_Suche->setObjectName(QStringLiteral("Edit_Suche"));
    top->addWidget(Edit_Suche, 1);
    top->addWidget(new QLabel(QStringLiteral("Zahlungseingang am"), this));
    DateEdit_Zahlung = new TOstraDevDateTimeEdit(this, TDateTimeField::Date);
    DateEdit_Zahlung->setObjectName(QStringLiteral("DateEdit_Zahlung"));
    DateEdit_Zahlung->setCalendarPopup(true);
    top->addWidget(DateEdit_Zahlung);
    Button_Verbuchen = new QPushButton(QStringLiteral("Zahlungseingang verbuchen"), this);
    Button_Verbuchen->setObjectName(QStringLiteral("Button_Verbuchen"));
    top->addWidget(Button_Verbuchen);
    layout->addLayout(top);

    Grid = new TKuerzungenGrid(0, colCount, this);
    Grid->setObjectName(QStringLiteral("Grid_Liste"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Auswahl"), QStringLiteral("Kunde"),
                                     QStringLiteral("Beleg"), QStringLiteral("Rechnungsbetrag"),
                                     QStringLiteral("Zahlung am"), QStringLiteral("Zahlbetrag"),
                                     QStringLiteral("Differenz"), QStringLiteral("Bemerkung")});
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setSectionResizeMode(colBemerkung, QHeaderView::Stretch);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts switched off; updateGridEditing turns it on while the current cell is an
    // amount that may be changed.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setMinimumSize(900, 360);
    Grid->installEventFilter(this);
    layout->addWidget(Grid, 1);

    auto* remark = new QHBoxLayout;
    remark->addWidget(new QLabel(QStringLiteral("Bemerkung"), this));
    Edit_Bemerkung = new QLineEdit(this);
    Edit_Bemerkung->setObjectName(QStringLiteral("Edit_Bemerkung"));
    SetMaxCharacters(Edit_Bemerkung, 255);
    remark->addWidget(Edit_Bemerkung, 1);
    layout->addLayout(remark);

    auto* status = new QHBoxLayout;
    PanelAnzDS = new QLabel(QStringLiteral("keine Daten verfügbar"), this);
    PanelAnzDS->setObjectName(QStringLiteral("PanelAnzDS"));
    Label_ARSumme = new QLabel(this);
    Label_ARSumme->setObjectName(QStringLiteral("Label_ARSumme"));
    Label_Differenz = new QLabel(this);
    Label_Differenz->setObjectName(QStringLiteral("Label_Differenz"));
    Label_Zahlbetrag = new QLabel(this);
    Label_Zahlbetrag->setObjectName(QStringLiteral("Label_Zahlbetrag"));
    for (QLabel* l : {PanelAnzDS, Label_ARSumme, Label_Differenz, Label_Zahlbetrag})
        status->addWidget(l, 1);
    layout->addLayout(status);

    auto* buttons = new QHBoxLayout;
    Button_Uebernehmen = new QPushButton(QStringLiteral("Übernehmen"), this);
    Button_Uebernehmen->setObjectName(QStringLiteral("Button_Uebernehmen"));
    Button_Verwerfen = new QPushButton(QStringLiteral("Verwerfen"), this);
    Button_Verwerfen->setObjectName(QStringLiteral("Button_Verwerfen"));
    Button_Schliessen = new QPushButton(QStringLiteral("Schließen"), this);
    Button_Schliessen->setObjectName(QStringLiteral("Button_Schliessen"));
    Button_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    buttons->addWidget(Button_Uebernehmen);
    buttons->addWidget(Button_Verwerfen);
    buttons->addStretch(1);
    buttons->addWidget(Button_Schliessen);
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);

    connect(Edit_Suche, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(Button_Verbuchen, &QPushButton::clicked, this, [this] { ZahlungseingangVerbuchen(); });
    connect(Button_Uebernehmen, &QPushButton::clicked, this, [this] { SaveChanges(); });
    // The open editor is dropped first, because LoadListe replaces the rows under it and
    // UpdateSummen leaves the totals alone while an editor is open.
    connect(Button_Verwerfen, &QPushButton::clicked, this, [this] {
        grid(Grid)->CancelEdit();
        LoadListe();
    });
    connect(Button_Schliessen, &QPushButton::clicked, this, [this] {
        if (schliessen())
            done(mrOk);
    });
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { ToggleAllSelections(); });
    // A click in the selection column flips the mark in Rows and repaints the row, as the cell
    // itself is not editable. updateGridEditing runs for a click in any column, since the click
    // may have landed on the current cell and then brings no currentCellChanged.
    connect(Grid, &QTableWidget::cellClicked, this, [this](int Row, int Column) {
        if (Column == colSEL && Row >= 0 && Row < int(Rows.size())) {
            Rows[size_t(Row)].SEL = !Rows[size_t(Row)].SEL;
            paintRow(Row);
            updateButtons(false);
        }
        updateGridEditing();
    });
    // This signal also fires when paintRow sets texts, so the handler relies on m_filling to tell
    // typing from painting.
    connect(Grid, &QTableWidget::cellChanged, this,
            [this](int Row, int Column) { cellChanged(Row, Column); });
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] {
        currentRowChanged();
        updateGridEditing();
    });
    // textEdited comes from typing alone, not from setText. With textChanged, the setText in
    // currentRowChanged would write the shown text back into the row and turn a missing remark
    // into an empty one, which SaveChanges would take for a change.
    connect(Edit_Bemerkung, &QLineEdit::textEdited, this, [this](const QString& Text) {
        const int row = Grid->currentRow();
        if (row < 0 || row >= int(Rows.size()))
            return;
        Rows[size_t(row)].Bemerkung = Text;
        paintRow(row);
    });
    updateButtons(false);
}

// Returns null after a message when no user is logged in or the user lacks the right for insurer
// claims. A failed LoadListe still returns the dialog, with an empty list that SaveChanges refuses
// to save.
std::unique_ptr<TFORM_Dlg_AR_Kuerzungen> TFORM_Dlg_AR_Kuerzungen::Create(QWidget* AOwner,
                                                                         const QString& ARechnungsNummer,
                                                                         TDateTime AAR_Datum,
                                                                         const QString& AIK_Nummer)
{
    const TOstraBenutzerClass* user = OstraHelper ? OstraHelper->Benutzer() : nullptr;
    if (!user || !user->Aenderrrechte.ForderungsmanagmentKostentraeger) {
        ShowMessage(QStringLiteral("Für diese Funktion benötigen Sie Sonderrechte!"));
        return nullptr;
    }
    auto dlg = std::make_unique<TFORM_Dlg_AR_Kuerzungen>(AOwner);
    dlg->RN = ARechnungsNummer;
    dlg->AR_Datum = AAR_Datum;
    dlg->IK_Nummer = AIK_Nummer;
    // OstraHelper is not tested again here: a user was found above, and that is possible only when
    // the helper exists.
    const QDate today = ToQDate(OstraHelper->OstraDateTimeNow());
    // A payment cannot be dated after today. Today comes from the helper's clock and is also the
    // preset date.
    dlg->DateEdit_Zahlung->setMaximumDate(today);
    dlg->DateEdit_Zahlung->setDate(today);
    dlg->setWindowTitle(QStringLiteral("Abrechnung vom ") + DateTimeToStr(AAR_Datum) +
                        QStringLiteral(" Rechnungsnummer: \"") + ARechnungsNummer + QLatin1Char('"'));
    dlg->LoadListe();
    return dlg;
}

int TFORM_Dlg_AR_Kuerzungen::Execute(QWidget* AOwner, const QString& ARechnungsNummer, TDateTime AAR_Datum,
                                     const QString& AIK_Nummer)
{
    std::unique_ptr<TFORM_Dlg_AR_Kuerzungen> dlg = Create(AOwner, ARechnungsNummer, AAR_Datum, AIK_Nummer);
    // mrNone tells the caller that the dialog was not opened at all.
    return dlg ? dlg->exec() : mrNone;
}

// Reads the rows of the invoice afresh and drops every unsaved change. Loaded stays false until
// the query has succeeded, so that after an error neither the count panel nor SaveChanges treats
// the empty list as real data.
bool TFORM_Dlg_AR_Kuerzungen::LoadListe()
{
    Rows.clear();
    Loaded = false;
    if (!DM) {
        fillGrid();
        return false;
    }
    TConnection& conn = DM->ADOConnection;
    // The billed value counts the attended visits since the end of the prescription's previous
    // billed period, each at the catalogue price valid on its day; a case without priced visits
    // is worth 0, never NULL.
    const QString sql =
        QStringLiteral("SELECT ") +
        NameSQL({QStringLiteral("kv.Familienname"), QStringLiteral("kv.Vorname")}) +
        QStringLiteral(
            " Kunde, "
            "(SELECT ROUND(IFNULL(SUM(k.WertInCent),0)/100,2) FROM tab_besuchsverlauf bv "
            "INNER JOIN tab_hmk_rehakatalog k ON k.RehaKatNr=r.RehaKatNr AND k.RehaPosNr=r.RehaPosNr AND "
            "k.GueltigAb=(SELECT MAX(h.GueltigAb) FROM tab_hmk_rehakatalog h WHERE h.RehaKatNr=r.RehaKatNr "
            "AND h.RehaPosNr=r.RehaPosNr AND h.GueltigAb<=DATE(bv.Datum)) "
            "WHERE bv.RKV_ID=a.Rezept_ID AND bv.StandortID=a.Standort_ID AND (bv.Leistung&126)<>0 "
            "AND %4) AR_Wert, "
            "a.Zahlung_Am, a.Zahlung_Betrag, a.BN, b.Bemerkung, a.Rezept_ID, a.Standort_ID, a.AR_Bis, "
            "a.Stufe "
            "FROM tab_rezepte_ar a LEFT JOIN tab_rezepte_ar_bemerkungen b USING "
            "(Rezept_ID, Standort_ID, AR_Bis, Stufe) "
            "INNER JOIN tab_rezepte r ON r.Rezept_ID=a.Rezept_ID AND r.StandortID=a.Standort_ID "
            "INNER JOIN tab_kundendaten_kvk kv ON kv.StandortID=r.StandortID AND kv.KVK_ID=r.KVK_ID "
            "INNER JOIN tab_iknummern i ON i.IK_lfd=r.IK_lfd AND i.Standort_ID=r.StandortID "
            "WHERE a.AR_Datum=%1 AND a.RN=%2 AND i.IK_Nummer=%3")
            .arg(
                sqlfDateTime(true, AR_Datum), conn.Literal(RN), conn.Literal(IK_Nummer),
                AbrechnungsFensterSQL(QStringLiteral("bv"), QStringLiteral("r"), QStringLiteral("a.AR_Bis")));
    try {
        for (const QVariantList& v : conn.Select(sql).Rows) {
            TKuerzungZeile z;
            z.Kunde = v.value(0).toString();
            z.AR_wert = v.value(1).toDouble();
            z.Zahlung_Am = v.value(2).toDate();
            // The column holds cents, so 1234 becomes 12.34. NULL leaves the optional empty, which
            // means no amount was recorded and differs from a payment of 0.
            if (!v.value(3).isNull())
                z.Zahlung_Betrag = v.value(3).toLongLong() * 0.01;
            z.BN = v.value(4).toString();
            // A missing remark stays a null QVariant, so that an untouched row compares equal to
            // its loaded value.
            z.Bemerkung = v.value(5).isNull() ? QVariant() : QVariant(v.value(5).toString());
            z.Rezept_ID = v.value(6).toString();
            z.Standort_ID = v.value(7).toInt();
            z.AR_Bis = v.value(8).toDate();
            z.Stufe = v.value(9).toString();
            // These copies are the state SaveChanges compares with. They must be taken from the
            // finished fields and not change while the user edits.
            z.GeladenAm = z.Zahlung_Am;
            z.GeladenBetrag = z.Zahlung_Betrag;
            z.GeladeneBemerkung = z.Bemerkung;
            Rows.push_back(z);
        }
    } catch (const std::exception& e) {
        ShowException(e);
        fillGrid();
        return false;
    }
    // Sorted here by the rules of the user's locale rather than by the database. The sort is
    // stable, so several rows of one customer keep the order of the query.
    std::stable_sort(Rows.begin(), Rows.end(), [](const TKuerzungZeile& x, const TKuerzungZeile& y) {
        return QString::localeAwareCompare(x.Kunde, y.Kunde) < 0;
    });
    Loaded = true;
    fillGrid();
    return true;
}

void TFORM_Dlg_AR_Kuerzungen::fillGrid()
{
    // Setting texts fires cellChanged, which would otherwise parse the painted amounts as if they
    // had been typed.
    m_filling = true;
    Grid->setRowCount(int(Rows.size()));
    for (int r = 0; r < int(Rows.size()); ++r) {
        // Existing items are reused on a reload; paintRow expects an item in every column, so the
        // missing ones are created first.
        for (int c = 0; c < colCount; ++c)
            if (!Grid->item(r, c))
                Grid->setItem(r, c, new QTableWidgetItem);
        paintRow(r);
    }
    m_filling = false;
    applyFilter();
    updateButtons(false);
    // Called directly because the current row number may be the same after a reload while its
    // remark is another, in which case the grid sends no signal.
    currentRowChanged();
}

// Shows one entry of Rows in its grid row, which must already have its items. A row without a
// recorded amount shows the billed value in the payment column, in grey as long as it has no
// payment date; this is display only and does not set Zahlung_Betrag.
void TFORM_Dlg_AR_Kuerzungen::paintRow(int Row)
{
    const TKuerzungZeile& z = Rows[size_t(Row)];
    // The previous value is put back at the end instead of false, because fillGrid calls this
    // inside its own guarded loop and still needs the guard for the rows after this one.
    const bool was = m_filling;
    m_filling = true;
    const auto set = [&](int Column, const QString& Text, const QColor& Color = QColor()) {
        QTableWidgetItem* item = Grid->item(Row, Column);
        item->setText(Text);
        // Without a colour the palette colour is set again; otherwise a cell that was once grey or
        // red would keep that colour after its value changed.
        item->setForeground(Color.isValid() ? QBrush(Color) : Grid->palette().text());
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // The amount can be edited only when the row has a payment date. updateGridEditing tests
        // the same condition, and both must stay in step.
        if (Column == colZahlung_Betrag && z.Zahlung_Am.isValid())
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        if (Column == colAR_wert || Column == colZahlung_Betrag || Column == colZahlung_Diff)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    set(colSEL, z.SEL ? QStringLiteral("✔") : QString());
    set(colKunde, z.Kunde);
    set(colBN, z.BN);
    set(colAR_wert, zahl(z.AR_wert));
    set(colZahlung_Am,
        z.Zahlung_Am.isValid() ? z.Zahlung_Am.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    set(colZahlung_Betrag, zahl(z.Zahlung_Betrag ? *z.Zahlung_Betrag : z.AR_wert),
        z.Zahlung_Am.isValid() ? QColor() : Grau);
    set(colZahlung_Diff, zahl(z.Zahlung_Diff()), RoundToCents(z.Zahlung_Diff()) == 0 ? Grau : Rot);
    set(colBemerkung, z.Bemerkung.toString());
    m_filling = was;
}

// Matches the search text in any position of the customer name or the document number, ignoring
// case and outer blanks; an empty search shows all rows. The filter just hides rows: they stay in
// Rows and their changes are saved, but the count and the totals leave them out.
void TFORM_Dlg_AR_Kuerzungen::applyFilter()
{
    const QString text = Edit_Suche->text().trimmed().toUpper();
    for (int r = 0; r < int(Rows.size()); ++r) {
        TKuerzungZeile& z = Rows[size_t(r)];
        z.Sichtbar = text.isEmpty() || z.Kunde.toUpper().contains(text) || z.BN.toUpper().contains(text);
        Grid->setRowHidden(r, !z.Sichtbar);
    }
    UpdateCountPanel();
}

void TFORM_Dlg_AR_Kuerzungen::UpdateCountPanel()
{
    if (!Loaded) {
        PanelAnzDS->setText(QStringLiteral("keine Daten verfügbar"));
    } else {
        const auto shown = std::count_if(Rows.begin(), Rows.end(), [](const auto& z) { return z.Sichtbar; });
        PanelAnzDS->setText(shown == qsizetype(Rows.size())
                                ? QStringLiteral("%1 Datensätze").arg(shown)
                                : QStringLiteral("%1 von %2 Datensätzen").arg(shown).arg(Rows.size()));
    }
    // The totals cover the visible rows, so they have to follow every change of the count.
    UpdateSummen();
}

void TFORM_Dlg_AR_Kuerzungen::UpdateSummen()
{
    // While a cell editor is open its text is not yet in Rows, so the totals wait until the value
    // is posted.
    if (!grid(Grid)->Editing())
        summen();
}

void TFORM_Dlg_AR_Kuerzungen::summen()
{
    // Each amount is rounded to cents before it is added, so the totals are exact sums of the
    // figures shown and collect no floating point error.
    qint64 ar = 0, zahlung = 0, diff = 0;
    for (const TKuerzungZeile& z : Rows) {
        if (!z.Sichtbar)
            continue;
        ar += RoundToCents(z.AR_wert);
        // A row without a recorded amount adds 0 here, although its cell shows the billed value in
        // place of a payment.
        zahlung += z.Zahlung_Betrag ? RoundToCents(*z.Zahlung_Betrag) : 0;
        diff += RoundToCents(z.Zahlung_Diff());
    }
    Label_ARSumme->setText(summe(QStringLiteral("Rechnungsbetrag: "), ar / 100.0));
    Label_Differenz->setText(summe(QStringLiteral("Differenz: "), diff / 100.0));
    Label_Zahlbetrag->setText(summe(QStringLiteral("Zahlbetrag: "), zahlung / 100.0));
}

void TFORM_Dlg_AR_Kuerzungen::updateButtons(bool AllEnabled)
{
    // Booking and its date make sense only with at least one marked row.
    const bool any = std::any_of(Rows.begin(), Rows.end(), [](const auto& z) { return z.SEL; });
    Button_Verbuchen->setEnabled(any);
    DateEdit_Zahlung->setEnabled(any);
    Edit_Bemerkung->setEnabled(AllEnabled ? any : !any);
}

void TFORM_Dlg_AR_Kuerzungen::updateGridEditing()
{
    // The edit triggers belong to the whole grid, not to a cell, so they are set anew whenever the
    // current cell or its payment date changes. No current cell gives row -1 and switches editing
    // off.
    const int row = Grid->currentRow();
    const bool editable = row >= 0 && row < int(Rows.size()) && Grid->currentColumn() == colZahlung_Betrag &&
                          Rows[size_t(row)].Zahlung_Am.isValid();
    Grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                         QAbstractItemView::EditKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
}

void TFORM_Dlg_AR_Kuerzungen::ToggleAllSelections()
{
    for (int r = 0; r < int(Rows.size()); ++r) {
        // Each mark is flipped on its own rather than set to one common value: with 3 of 10 rows
        // marked, 7 are marked afterwards.
        Rows[size_t(r)].SEL = !Rows[size_t(r)].SEL;
        paintRow(r);
    }
    updateButtons(true);
}

// Books the marked rows as paid in full on the chosen date and clears their marks. An earlier date
// or amount of such a row is overwritten. The change lives in Rows alone until SaveChanges writes
// it.
void TFORM_Dlg_AR_Kuerzungen::ZahlungseingangVerbuchen()
{
    if (std::none_of(Rows.begin(), Rows.end(), [](const auto& z) { return z.SEL; }))
        return;
    BeginIteration();
    for (int r = 0; r < int(Rows.size()); ++r) {
        TKuerzungZeile& z = Rows[size_t(r)];
        if (!z.SEL)
            continue;
        z.Zahlung_Am = DateEdit_Zahlung->date();
        z.Zahlung_Betrag = z.AR_wert;
        z.SEL = false;
        paintRow(r);
    }
    EndIteration();
    updateButtons(false);
    UpdateSummen();
}

// Takes over an amount typed into the payment column. Signals from painting and from other columns
// are ignored.
void TFORM_Dlg_AR_Kuerzungen::cellChanged(int Row, int Column)
{
    if (m_filling || Column != colZahlung_Betrag || Row < 0 || Row >= int(Rows.size()))
        return;
    TKuerzungZeile& z = Rows[size_t(Row)];
    const QString text = Grid->item(Row, Column)->text().trimmed();
    // An emptied cell removes the amount but keeps the payment date; the repaint then shows the
    // billed value again.
    if (text.isEmpty()) {
        z.Zahlung_Betrag.reset();
    } else {
        bool ok = false;
        // Comma and point both work as the decimal sign, so 12,5 and 12.5 give 12.50. A text such
        // as 1.234,50 ends up with two points and is refused.
        const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        // The limit is in cents: 999999 stands for 9999,99. A refused input leaves the row's
        // amount unchanged.
        if (!ok || value < 0 || RoundToCents(value) > 999999) {
            MessageDlg(QStringLiteral("\"%1\" ist kein gültiger Betrag (0,00 bis 9999,99).").arg(text),
                       mtError, mbOK);
        } else {
            z.Zahlung_Betrag = RoundToCents(value) / 100.0;
        }
    }
    // Repaints in every case: it brings an accepted amount to two decimals and puts the old value
    // back over a refused text.
    paintRow(Row);
    summen(); // the cell editor is still open while its value is posted
}

void TFORM_Dlg_AR_Kuerzungen::currentRowChanged()
{
    // Without a current row the remark field is emptied, so it does not keep showing the text of a
    // row that is gone.
    const int row = Grid->currentRow();
    Edit_Bemerkung->setText(row >= 0 && row < int(Rows.size()) ? Rows[size_t(row)].Bemerkung.toString()
                                                               : QString());
}

// Removes date and amount of the current row after a confirmation. A row that has neither returns
// before the question is asked. The database keeps the payment until SaveChanges.
void TFORM_Dlg_AR_Kuerzungen::deleteZahlung()
{
    const int row = Grid->currentRow();
    if (row < 0 || row >= int(Rows.size()))
        return;
    TKuerzungZeile& z = Rows[size_t(row)];
    if (!z.Zahlung_Am.isValid() && !z.Zahlung_Betrag)
        return;
    if (!ConfirmDelete(3, true))
        return;
    z.Zahlung_Am = QDate();
    z.Zahlung_Betrag.reset();
    paintRow(row);
    // The row has lost its payment date, so its amount cell must stop being editable even though
    // the current cell is still the same.
    updateGridEditing();
    UpdateSummen();
}

// The grid passes its key presses through here first. Returning true keeps them from the table,
// which would otherwise use Ctrl+A for its own selection.
bool TFORM_Dlg_AR_Kuerzungen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Delete) {
            deleteZahlung();
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_A) {
            ToggleAllSelections();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Starts a pass over many rows: the grid neither repaints nor sends signals until EndIteration.
// Passes cannot be nested, and each way out must reach EndIteration, or the grid stays frozen and
// the next call throws.
void TFORM_Dlg_AR_Kuerzungen::BeginIteration()
{
    if (m_iterating)
        throw std::logic_error("Stapelaufruf nicht erlaubt!");
    m_iterating = true;
    m_savedRow = Grid->currentRow();
    Grid->setUpdatesEnabled(false);
    Grid->blockSignals(true);
}

void TFORM_Dlg_AR_Kuerzungen::EndIteration()
{
    if (!m_iterating)
        throw std::logic_error("Keine Iteration gestartet!");
    m_iterating = false;
    // Signals are released before the current cell is restored, so that a real change of the row
    // still updates the remark field and the edit triggers.
    Grid->blockSignals(false);
    Grid->setUpdatesEnabled(true);
    // The list may have become shorter, so the saved row is checked against the row count. A
    // current column of -1 is raised to 0, since setCurrentCell needs a valid column.
    if (m_savedRow >= 0 && m_savedRow < Grid->rowCount())
        Grid->setCurrentCell(m_savedRow, qMax(0, Grid->currentColumn()));
}

// Names one billing row by its four key columns. The payment table and the remark table share
// these column names, so the same text serves the statements for both. The date is written in ISO
// form, for example 2024-03-31.
QString TFORM_Dlg_AR_Kuerzungen::RowKeyWhere(TConnection& Connection, const TKuerzungZeile& Row)
{
    return QStringLiteral("WHERE Rezept_ID=%1 AND Standort_ID=%2 AND Stufe=%3 AND AR_Bis=%4")
        .arg(Connection.Literal(Row.Rezept_ID))
        .arg(Row.Standort_ID)
        .arg(Connection.Literal(Row.Stufe), Connection.Literal(Row.AR_Bis.toString(Qt::ISODate)));
}

// Writes the changed remarks and payments of all rows, hidden ones included, in one transaction:
// either all are stored or none. Returns false after showing the reason, and then Rows keeps the
// user's changes for another try.
bool TFORM_Dlg_AR_Kuerzungen::SaveChanges()
{
    if (!DM || !Loaded)
        return false;
    TConnection& conn = DM->ADOConnection;
    const TOstraBenutzerClass* user = OstraHelper ? OstraHelper->Benutzer() : nullptr;
    const QString userID = QString::number(user ? user->BenutzerID() : 0);
    // The payment columns a row changes ("Zahlung_Am=..."), none when it is no payment.
    const auto zahlung = [&conn](const TKuerzungZeile& z) {
        QStringList set;
        if (!z.GeladenBetrag && !z.Zahlung_Betrag)
            return set; // a date without an amount is not a payment
        // The second half is reached only when both amounts are present or both are missing, and
        // it tests the new one first, so neither optional is read while empty. Comparing cents
        // keeps a tiny floating point difference from counting as a change.
        const bool betragGeaendert =
            z.Zahlung_Betrag.has_value() != z.GeladenBetrag.has_value() ||
            (z.Zahlung_Betrag && RoundToCents(*z.Zahlung_Betrag) != RoundToCents(*z.GeladenBetrag));
        if (z.Zahlung_Am != z.GeladenAm)
            set << QStringLiteral("Zahlung_Am=") + (z.Zahlung_Am.isValid()
                                                        ? conn.Literal(z.Zahlung_Am.toString(Qt::ISODate))
                                                        : QStringLiteral("NULL"));
        // The column takes whole cents, so 12.34 is written as 1234, and a removed amount as NULL.
        if (betragGeaendert)
            set << QStringLiteral("Zahlung_Betrag=") + (z.Zahlung_Betrag
                                                            ? QString::number(RoundToCents(*z.Zahlung_Betrag))
                                                            : QStringLiteral("NULL"));
        return set;
    };
    // The prescriptions whose billing rows change, locked as one set before the first write, in
    // the one order of every writer of prescriptions: a billing run or a customer deletion over
    // two of them in another order would otherwise meet this save in a deadlock.
    QList<TVerordnungsSchluessel> rezepte;
    // Uses the same two conditions as the write loop below. A new kind of change has to be added
    // in both places, or its prescription would be written without being locked.
    for (const TKuerzungZeile& z : Rows)
        if (z.Bemerkung != z.GeladeneBemerkung || !zahlung(z).isEmpty()) {
            // A prescription number for which no table is found is locked in tab_rezepte.
            const QString table = RezeptTabelle(z.Rezept_ID);
            rezepte << TVerordnungsSchluessel{table.isEmpty() ? QStringLiteral("tab_rezepte") : table,
                                              z.Rezept_ID, z.Standort_ID};
        }
    BeginIteration();
    try {
        // The body reads Rows without changing it and opens its own transaction, so running it
        // again from the start writes the same values.
        RetryInteractiveWrite(conn, VerordnungGesperrtText(rezepte.size() > 1), [&] {
            TTransaction transaction(conn);
            LockVerordnungen(conn, rezepte, TRezeptSperre::Abrechnung);
            for (const TKuerzungZeile& z : Rows) {
                const QString key = RowKeyWhere(conn, z);
                // There are three cases: a remark now blank deletes its row, a remark where none
                // was loaded is inserted, and any other change updates the text and the user.
                // REPLACE also copes with a row that already exists under the key, such as one
                // holding a blank text. The remark goes in with the last arg call, so a percent
                // sign in it is not taken for a marker.
                if (z.Bemerkung != z.GeladeneBemerkung) {
                    if (leer(z.Bemerkung))
                        conn.ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar_bemerkungen ") + key);
                    else if (leer(z.GeladeneBemerkung))
                        conn.ExecSQL(
                            QStringLiteral("REPLACE INTO tab_rezepte_ar_bemerkungen(Rezept_ID,Standort_ID,"
                                           "AR_Bis,Stufe,Bemerkung,Benutzer_ID) VALUES(%1,%2,%3,%4,%5,%6)")
                                .arg(conn.Literal(z.Rezept_ID))
                                .arg(z.Standort_ID)
                                .arg(conn.Literal(z.AR_Bis.toString(Qt::ISODate)), conn.Literal(z.Stufe),
                                     conn.Literal(z.Bemerkung.toString()), userID));
                    else
                        conn.ExecSQL(QStringLiteral(
                                         "UPDATE tab_rezepte_ar_bemerkungen SET Bemerkung=%1,Benutzer_ID=%2 ")
                                         .arg(conn.Literal(z.Bemerkung.toString()), userID) +
                                     key);
                }
                const QStringList set = zahlung(z);
                // Without a changed column there is no statement, as an UPDATE with an empty SET
                // list would be invalid SQL.
                if (!set.isEmpty())
                    conn.ExecSQL(QStringLiteral("UPDATE tab_rezepte_ar SET ") +
                                 set.join(QStringLiteral(", ")) + QLatin1Char(' ') + key);
            }
            transaction.Commit();
        });
    } catch (const ELockRefused& e) {
        // The pass ends before the message opens, so the grid repaints and reacts again while the
        // message is on screen.
        EndIteration();
        ShowLockRefusal(e);
        return false;
    } catch (const std::exception& e) {
        EndIteration();
        ShowException(e);
        return false;
    }
    EndIteration();
    // Reloading makes the stored values the new state to compare with. Without it the next save
    // would write the same changes again.
    LoadListe();
    return true;
}

bool TFORM_Dlg_AR_Kuerzungen::schliessen()
{
    if (!grid(Grid)->Editing())
        return true;
    // Anything but OK returns false and leaves the dialog and the open editor as they are, so the
    // user can still finish the input.
    if (MessageDlg(QStringLiteral("Die Änderungen gehen verloren"), mtInformation, mbOK | mbAbort) != mrOk)
        return false;
    grid(Grid)->CancelEdit();
    return true;
}

// Escape and the window's close button end in reject. Passing mrAbort gives the caller the same
// result as the Abbrechen button.
void TFORM_Dlg_AR_Kuerzungen::reject()
{
    done(mrAbort);
}
