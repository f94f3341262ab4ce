/*
 * Builds the bound controls of the Rehasport and Funktionstraining pages and keeps a
 * prescription's billed category and position in line with the catalogue. The constructor hangs
 * its steps behind the handlers already on the prescription query. Opening the record then sets
 * the field handlers and runs the two catalogue checks, first the category, then the position
 * whose list depends on it. A changed approval can set the unit count, and a changed category
 * reloads the positions. The checks can put the query into edit mode. A derived page joins in
 * through AfterOpenKind, AfterCancelKind, CalcKindFields and BindSportartCheckBoxes.
 */
#include "prescriptions/frame_rezept_reha_base.h"

#include "components/ostradevdbctrls.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "platform/adoquery.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "prescriptions/reharegeln.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace rehaui {

namespace {

// Leaves the placing to the caller, so that addBitBoxes can put the box into a grid cell. The
// checked and unchecked values are set before the source and the field, so the box knows both by
// the time it is bound.
TDBCheckBox* makeBox(QWidget* parent, TDataSource* source, const char* name, const QString& caption,
                     const char* field, const QString& checked, const QString& unchecked)
{
    auto* box = new TDBCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->SetValueChecked(checked);
    box->SetValueUnchecked(unchecked);
    box->SetDataSource(source);
    box->SetDataField(QString::fromLatin1(field));
    return box;
}

} // namespace

// A parent without a layout gets the box as a child only, and the caller has to place it.
TDBCheckBox* addBox(QWidget* parent, TDataSource* source, const char* name, const QString& caption,
                    const char* field, const QString& checked, const QString& unchecked)
{
    TDBCheckBox* box = makeBox(parent, source, name, caption, field, checked, unchecked);
    if (parent->layout())
        parent->layout()->addWidget(box);
    return box;
}

// Takes columns 0 and 1 of the row, so the caller has to keep both free. The edit is returned for
// further settings such as a maximum length.
TDBEdit* addEdit(QGridLayout* grid, int row, QWidget* parent, TDataSource* source, const char* name,
                 const QString& caption, const char* field)
{
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* edit = new TDBEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataSource(source);
    edit->SetDataField(QString::fromLatin1(field));
    grid->addWidget(edit, row, 1);
    return edit;
}

// The label goes to col and the picker to col + 1, so two pickers in one row need columns two
// apart.
TOstraDevDbDateTimePicker* addPicker(QGridLayout* grid, int row, int col, QWidget* parent,
                                     TDataSource* source, const char* name, const QString& caption,
                                     const char* field)
{
    grid->addWidget(new QLabel(caption, parent), row, col);
    auto* picker = new TOstraDevDbDateTimePicker(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->SetFormat(QStringLiteral("dd.MM.yyyy"));
    picker->SetDataSource(source);
    picker->SetDataField(QString::fromLatin1(field));
    grid->addWidget(picker, row, col + 1);
    return picker;
}

QGroupBox* group(QWidget* parent, const QString& caption, const char* name)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The layout installs itself on the box and belongs to it, so no pointer is kept. Callers that
    // cast layout() to QVBoxLayout rely on this type.
    new QVBoxLayout(box);
    return box;
}

QWidget* column(QWidget* parent)
{
    auto* page = new QWidget(parent);
    new QVBoxLayout(page);
    return page;
}

// A null field and a stored 0 look the same here. Where the difference matters the field itself is
// asked, as the approval handler does for DurchfuehrungProWoche.
int intOf(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The boxes share one field, and each has a single bit as its checked value. A field of 5 (bits 0
// and 2) therefore equals the checked value of none of them, which is why the page has to bind
// them again through BindSportartCheckBoxes. The shorter of the two lists sets the number of
// boxes, and their order sets the bits.
QList<TDBCheckBox*> addBitBoxes(QWidget* parent, TDataSource* source, const QStringList& Names,
                                const QStringList& Captions, const char* Field, QGridLayout* Grid, int Rows)
{
    QList<TDBCheckBox*> boxes;
    for (int n = 0; n < Captions.size() && n < Names.size(); ++n) {
        // Box 0 stands for 1, box 3 for 8 and box 16 for 65536.
        const QString checked = QString::number(1 << n);
        const QByteArray name = Names[n].toLatin1();
        TDBCheckBox* box =
            Grid ? makeBox(parent, source, name.constData(), Captions[n], Field, checked, QStringLiteral("0"))
                 : addBox(parent, source, name.constData(), Captions[n], Field, checked);
        // Fills column by column: with Rows = 9, box 10 lands in row 1 of column 1. With Rows = 0
        // the boxes stand in one column.
        if (Grid)
            Grid->addWidget(box, Rows > 0 ? n % Rows : n, Rows > 0 ? n / Rows : 0);
        boxes << box;
    }
    return boxes;
}

QGroupBox* addRehaSportarten(QWidget* page, TDataSource* source, const QStringList& Names,
                             const QStringList& Captions)
{
    auto* sports =
        group(page, QStringLiteral(" Empfohlener Rehabilitationssport "), "GroupBox_Reha_Sportart");
    addBitBoxes(sports, source, Names, Captions, "Sportart");
    auto* other = new QGridLayout;
    // The cast holds because group() gives the box a QVBoxLayout. The grid keeps label and edit of
    // the free text side by side below the boxes.
    static_cast<QVBoxLayout*>(sports->layout())->addLayout(other);
    addEdit(other, 0, sports, source, "DBEdit_SonstigerEmpfohlenerRehasport", QStringLiteral("Sonstige:"),
            "SonstigerEmpfohlenerRehasport");
    page->layout()->addWidget(sports);
    return sports;
}

// These boxes use the same field as the Rehasport boxes, so the kind of the prescription decides
// what a bit means: 1 is "Trockengymnastik" here and another sport there.
QGroupBox* addFktSportarten(QWidget* page, TDataSource* source)
{
    auto* sports = group(page, QStringLiteral(" Empfohlenes Funktionstraining "), "GroupBox_Fkt_Sportart");
    addBitBoxes(sports, source, reha::FktSportartCheckBoxen(),
                {QStringLiteral("Trockengymnastik"), QStringLiteral("Wassergymnastik")}, "Sportart");
    page->layout()->addWidget(sports);
    return sports;
}

// Makes no group of its own; the boxes go into the parent's layout after whatever is already
// there.
void addFktSonderfaelle(QWidget* parent, TDataSource* source)
{
    addBitBoxes(parent, source, reha::FktSonderfaelleCheckBoxen(),
                {QStringLiteral("Fibromyalgie-Syndrome"), QStringLiteral("Kollagenosen"),
                 QStringLiteral("Morbus Bechterew"), QStringLiteral("Osteoporose"),
                 QStringLiteral("Polyarthrosen, schwer"), QStringLiteral("Psoriasis-Arthritis"),
                 QStringLiteral("Rheumatoide Arthritis")},
                "Sonderfaelle");
}

} // namespace rehaui

using rehaui::intOf;

namespace {

// The fields that get an OnChange handler in afterOpen. The destructor clears by this list, so a
// new handler there needs its field here.
constexpr const char* HandledFields[] = {"Sportart", "Sonderfaelle", "EinheitenUndLaufzeit", "RehaKatNr"};

} // namespace

TFRAME_Rezept_REHA_Base::TFRAME_Rezept_REHA_Base(QWidget* AOwner, int Kind)
    : TFRAME_Rezept_DEFAULT(AOwner, Kind), ADOQuery_RehaPositions(std::make_unique<TADOQuery>(DMConnection()))
{
    TColor elements = 0;
    RezeptKindColors(Kind, elements, RezeptFontColor);
    SetRezeptElementsColor(elements);

    ClientDataSet_RehaKategories.Name = QStringLiteral("ClientDataSet_RehaKategories");
    ClientDataSet_RehaKategories.FieldDefs().Add(QStringLiteral("RehaKatNr"), ftInteger);
    ClientDataSet_RehaKategories.FieldDefs().Add(QStringLiteral("Kategorie"), ftString, 50);
    DataSource_RehaKategories.SetDataSet(&ClientDataSet_RehaKategories);
    ADOQuery_RehaPositions->Name = QStringLiteral("ADOQuery_RehaPositions");
    ADOQuery_RehaPositions->LockType = ltReadOnly;
    DataSource_RehaPositions.SetDataSet(ADOQuery_RehaPositions.get());

    TADOQuery& q = *ADOQuery_Rezept();
    // The handler found on the query is kept and called first in the new one, so the default frame
    // has finished its step before this class works on the record.
    m_baseCalcFields = q.OnCalcFields;
    q.OnCalcFields = [this](TDataSet& ds) {
        if (m_baseCalcFields)
            m_baseCalcFields(ds);
        CalcKindFields(ds);
    };
    m_baseAfterOpen = q.AfterOpen;
    q.AfterOpen = [this](TDataSet& ds) {
        if (m_baseAfterOpen)
            m_baseAfterOpen(ds);
        afterOpen();
        // Has to follow afterOpen: a page may wrap a field handler set there, and the other way
        // round the shared handler would replace the page's.
        AfterOpenKind();
    };
    m_baseAfterCancel = q.AfterCancel;
    q.AfterCancel = [this](TDataSet& ds) {
        if (m_baseAfterCancel)
            m_baseAfterCancel(ds);
        // The cancelled edit may have changed the category, the position list and the boxes, so
        // they are derived again from the restored record.
        BindSportartCheckBoxes();
        Check_RehaKatNr();
        Check_RehaPosNr();
        AfterCancelKind();
    };
    m_baseAfterScroll = q.AfterScroll;
    q.AfterScroll = [this](TDataSet& ds) {
        if (m_baseAfterScroll)
            m_baseAfterScroll(ds);
        // Another row brings other bit sets without a change of a field value, so the field
        // handlers do not cover this case.
        BindSportartCheckBoxes();
    };
}

// The handlers capture this and call methods of this class, while the query is still there when
// this destructor runs. They are emptied, not set back to the default frame's. The field test
// covers a field that is not found.
TFRAME_Rezept_REHA_Base::~TFRAME_Rezept_REHA_Base()
{
    TADOQuery& q = *ADOQuery_Rezept();
    q.AfterOpen = nullptr;
    q.AfterCancel = nullptr;
    q.AfterScroll = nullptr;
    q.OnCalcFields = nullptr;
    for (const char* name : HandledFields)
        if (TField* f = q.FindField(QString::fromLatin1(name)))
            f->OnChange = nullptr;
}

void TFRAME_Rezept_REHA_Base::afterOpen()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (TField* f = q.FindField(QStringLiteral("Sportart")))
        f->OnChange = [this](TField&) { BindSportartCheckBoxes(); };
    if (TField* f = q.FindField(QStringLiteral("Sonderfaelle")))
        f->OnChange = [this](TField&) { BindSportartCheckBoxes(); };
    if (TField* f = q.FindField(QStringLiteral("EinheitenUndLaufzeit")))
        f->OnChange = [this](TField& field) {
            TDataSet& ds = *field.DataSet();
            const TField& proWoche = ds.FieldByName(QStringLiteral("DurchfuehrungProWoche"));
            // A missing weekly number is passed as "no value", not as 0. If no count follows from
            // the approval, Anzahl keeps its value.
            const std::optional<int> anzahl = reha::AnzahlAusGenehmigung(
                Rezept_RezeptType, field.AsInteger(),
                proWoche.IsNull() ? std::nullopt : std::optional<int>(proWoche.AsInteger()));
            if (anzahl)
                ds.FieldByName(QStringLiteral("Anzahl")).SetAsInteger(*anzahl);
        };
    if (TField* f = q.FindField(QStringLiteral("RehaKatNr")))
        f->OnChange = [this](TField&) { Check_RehaPosNr(); };
    // The category comes first because the check may reset it to 0, and the position list is
    // selected by it.
    Check_RehaKatNr();
    Check_RehaPosNr();
}

void TFRAME_Rezept_REHA_Base::ClientDataSet_Rezeptverlauf_EditNewRecord(TDataSet& DataSet)
{
    TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditNewRecord(DataSet);
    // Set after the default frame's own defaults, so this value stands for a new visit. 2 is bit 1
    // of the service bit set.
    if (TField* f = DataSet.FindField(QStringLiteral("Leistung")))
        f->SetAsInteger(2);
}

bool TFRAME_Rezept_REHA_Base::editing() const
{
    TADOQuery* q = const_cast<TFRAME_Rezept_REHA_Base*>(this)->ADOQuery_Rezept();
    return q->Active() && DataSetEditing(*q);
}

// UpdateRecord makes the bound controls hand their typed values to the record; it does not post
// the record.
void TFRAME_Rezept_REHA_Base::postPending()
{
    if (editing())
        ADOQuery_Rezept()->UpdateRecord();
}

// Both boxes write the key of the chosen list row into the prescription. Grid is handed back so
// that the page can go on at row 2.
QGroupBox* TFRAME_Rezept_REHA_Base::buildLeistung(QWidget* parent, QGridLayout*& Grid)
{
    auto* leistung = new QGroupBox(QStringLiteral(" Abzurechnende Leistung "), parent);
    leistung->setObjectName(QStringLiteral("GroupBox_AR_Leistung"));
    auto* lg = new QGridLayout(leistung);
    lg->addWidget(new QLabel(QStringLiteral("Kategorie:"), leistung), 0, 0);
    DBLookupComboBoxARKategorie = new TDBLookupComboBox(leistung);
    DBLookupComboBoxARKategorie->setObjectName(QStringLiteral("DBLookupComboBoxARKategorie"));
    DBLookupComboBoxARKategorie->SetKeyField(QStringLiteral("RehaKatNr"));
    DBLookupComboBoxARKategorie->SetListField(QStringLiteral("Kategorie"));
    DBLookupComboBoxARKategorie->SetListSource(&DataSource_RehaKategories);
    DBLookupComboBoxARKategorie->SetDataSource(&DataSource_Rezept);
    DBLookupComboBoxARKategorie->SetDataField(QStringLiteral("RehaKatNr"));
    lg->addWidget(DBLookupComboBoxARKategorie, 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("Leistung:"), leistung), 1, 0);
    DBLookupComboBoxARLeistung = new TDBLookupComboBox(leistung);
    DBLookupComboBoxARLeistung->setObjectName(QStringLiteral("DBLookupComboBoxARLeistung"));
    DBLookupComboBoxARLeistung->SetKeyField(QStringLiteral("RehaPosNr"));
    DBLookupComboBoxARLeistung->SetListField(QStringLiteral("RehaPosNr;Bezeichnung"));
    DBLookupComboBoxARLeistung->SetListSource(&DataSource_RehaPositions);
    DBLookupComboBoxARLeistung->SetDataSource(&DataSource_Rezept);
    DBLookupComboBoxARLeistung->SetDataField(QStringLiteral("RehaPosNr"));
    lg->addWidget(DBLookupComboBoxARLeistung, 1, 1);
    Grid = lg;
    return leistung;
}

// --- catalogue position ---

void TFRAME_Rezept_REHA_Base::Load_RehaKategories()
{
    TClientDataSet& list = ClientDataSet_RehaKategories;
    if (!list.Active())
        list.CreateDataSet();
    // The list is filled once. While the catalogue is missing or closed it stays empty, and the
    // next call tries again.
    if (!list.IsEmpty() || !DM_GlobalLookup)
        return;
    TADOQuery& katalog = DM_GlobalLookup->ADOQuery_HMK_Rehakatalog;
    if (!katalog.Active())
        return;
    for (katalog.First(); !katalog.Eof(); katalog.Next()) {
        const QVariant nr = katalog.FieldByName(QStringLiteral("RehaKatNr")).Value();
        // A category comes up repeatedly in the catalogue, which holds positions, so a number
        // already in the list is skipped and its first name stays.
        if (!list.Locate(QStringLiteral("RehaKatNr"), nr))
            list.AppendRecord({nr, katalog.FieldByName(QStringLiteral("Kategorie")).Value()});
    }
    list.SetIndexFieldNames(QStringLiteral("Kategorie"));
    // Taking the list source away and giving it back makes the box take up the filled list. The
    // box is used without a test, so buildLeistung must have run before the record opens.
    DBLookupComboBoxARKategorie->SetListSource(nullptr);
    ProcessPendingMessages();
    DBLookupComboBoxARKategorie->SetListSource(&DataSource_RehaKategories);
}

// 0 means no category and is left alone. A number that is not in the list becomes 0, which needs
// edit mode and, once afterOpen has run, also reloads the positions through the RehaKatNr handler.
void TFRAME_Rezept_REHA_Base::Check_RehaKatNr()
{
    Load_RehaKategories();
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    const int nr = intOf(q, "RehaKatNr");
    if (nr != 0 && !ClientDataSet_RehaKategories.Locate(QStringLiteral("RehaKatNr"), nr)) {
        if (!DataSetEditing(q))
            q.Edit();
        q.FieldByName(QStringLiteral("RehaKatNr")).SetAsInteger(0);
    }
}

void TFRAME_Rezept_REHA_Base::Load_RehaPositions()
{
    TADOQuery& q = *ADOQuery_Rezept();
    const int nr = q.Active() && !q.IsEmpty() ? intOf(q, "RehaKatNr") : 0;
    // Selects per position the newest row already in force: of rows valid from January, July and
    // next year, August gets the July one. Rehasport takes the numbers starting with 6,
    // Funktionstraining those with 7. "WHERE 1" lets every condition start with AND.
    QStringList lines = {QStringLiteral("SELECT * FROM tab_hmk_rehakatalog hmk"),
                         QStringLiteral("WHERE 1"),
                         QStringLiteral("AND RehaPosNr LIKE ") +
                             (isRehasport() ? QStringLiteral("\"6%\"") : QStringLiteral("\"7%\"")),
                         QStringLiteral("AND RehaKatNr = ") + QString::number(nr),
                         QStringLiteral("AND gueltigAb = (SELECT MAX(gueltigAb) FROM tab_hmk_rehakatalog"),
                         QStringLiteral("WHERE gueltigAb <= CURDATE()"),
                         QStringLiteral("AND RehaKatNr = hmk.RehaKatNr"),
                         QStringLiteral("AND RehaPosNr = hmk.RehaPosNr"),
                         QStringLiteral(")")};
    if (PositionsOrderByNr)
        lines << QStringLiteral(" ORDER BY RehaPosNr");
    SetQueryLines(*ADOQuery_RehaPositions, lines);
    ADOQuery_RehaPositions->Open();
}

// The list is reloaded first, even without a record, so the number is looked up among the
// positions of the current category. An unknown number is cleared to null; an empty one needs no
// check.
void TFRAME_Rezept_REHA_Base::Check_RehaPosNr()
{
    Load_RehaPositions();
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    const QString pos = q.FieldByName(QStringLiteral("RehaPosNr")).AsString();
    if (!pos.isEmpty() && !ADOQuery_RehaPositions->Locate(QStringLiteral("RehaPosNr"), pos)) {
        if (!DataSetEditing(q))
            q.Edit();
        q.FieldByName(QStringLiteral("RehaPosNr")).Clear();
    }
}
