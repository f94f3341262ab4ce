/*
 * Builds and drives the prescription page for record kinds 3 and 5. It adds catalogue, diagnosis
 * and visit controls to the base page and hooks into that page's prescription query. Opening a
 * prescription formats its fields and loads the visit counters, which the calculated fields then
 * copy into the record. A change of billing category or position number reloads the catalogue data
 * for both positions together. Saving a visit marks the counters as stale through RefreshCounter
 * and reads them again. The query hooks call the base handlers first, and the destructor puts
 * those handlers back.
 */
#include "prescriptions/frame_rezept_ergo_physio.h"

#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/panels/tabbedpanels.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/sysutils.h"
#include "prescriptions/besuchsverlauf.h"
#include "prescriptions/form_dlg_hml_find.h"
#include "prescriptions/heilmittelkatalog.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These names serve three places that have to agree: the calculated fields added to the
// prescription query, the column aliases in Load_Verordnung_Counter and the text bindings in
// buildBasisdatenZusatz. calcFields copies by name, so renaming in one place alone breaks the
// copy.
const char* const CounterFields[] = {"Count_HM1", "Count_HM2", "Count_Hausbesuch1", "Count_Hausbesuch2"};

// Quantities and counters show two digits; an empty value stays empty.
void showTwoDigits(TField& field)
{
    // The width of 2 is a minimum: 7 becomes 07, 12 stays 12 and 123 is not cut. The unnamed third
    // argument is ignored, so the text is the same whatever it says.
    field.OnGetText = [](TField& f, QString& text, bool) {
        text = f.IsNull() ? QString() : QStringLiteral("%1").arg(f.AsInteger(), 2, 10, QLatin1Char('0'));
    };
}

// Ties a check box to one field, with the caller giving the stored values for ticked and unticked.
// The unticked text may list several values separated by semicolons: with "1" and "0;2;3", a field
// holding 2 counts as unticked.
TDBCheckBox* dataCheckBox(QWidget* parent, const char* name, const QString& caption, TDataSource* source,
                          const char* field, const QString& checked, const QString& unchecked)
{
    auto* box = new TDBCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The value texts are set before the box is bound, so that it can already interpret the field
    // when the data source is attached.
    box->SetValueChecked(checked);
    box->SetValueUnchecked(unchecked);
    box->SetDataSource(source);
    box->SetDataField(QString::fromLatin1(field));
    return box;
}

// Both names are turned into QString copies here, so callers may pass pointers into temporary
// text, as buildHeilmittel does with qPrintable.
TDBText* dataText(QWidget* parent, const char* name, TDataSource* source, const char* field)
{
    auto* text = new TDBText(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->SetDataSource(source);
    text->SetDataField(QString::fromLatin1(field));
    return text;
}

// Offers a blank entry, for emptying the count, followed by 01 to 12. The padded items have the
// same form as the text showTwoDigits gives VM1, VM2, DPW1 and DPW2: a stored 3 reads 03 in both.
TDBComboBox* anzahlBox(QWidget* parent, const QString& name, TDataSource* source, const QString& field)
{
    auto* box = new TDBComboBox(parent);
    box->setObjectName(name);
    QStringList items{QString()};
    for (int i = 1; i <= 12; ++i)
        items << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    box->SetItems(items);
    box->SetDataSource(source);
    box->SetDataField(field);
    return box;
}

} // namespace

// The order of steps matters. Calculated fields and query hooks come first, then the panels, then
// the controls placed in them; tabs, colours and visibility follow because they need the finished
// controls. The base constructor must already have created the prescription query, the panel
// control and the Basisdaten panel.
TFRAME_Rezept_ERGO_PHYSIO::TFRAME_Rezept_ERGO_PHYSIO(QWidget* AOwner, int Kind)
    : TFRAME_Rezept_DEFAULT(AOwner, Kind),
      ADOQuery_HMK_Kategorien(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_HMK_Katalog_Daten(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Verordnung_Counter(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("FRAME_Rezept_ERGO_PHYSIO"));
    ADOQuery_HMK_Kategorien->Name = QStringLiteral("ADOQuery_HMK_Kategorien");
    ADOQuery_HMK_Kategorien->LockType = ltReadOnly;
    DataSource_HMK_Kategorien.SetDataSet(ADOQuery_HMK_Kategorien.get());
    ADOQuery_HMK_Katalog_Daten->Name = QStringLiteral("ADOQuery_HMK_Katalog_Daten");
    ADOQuery_HMK_Katalog_Daten->LockType = ltReadOnly;
    DataSource_HMK_Katalog_Daten.SetDataSet(ADOQuery_HMK_Katalog_Daten.get());
    // This query gets no data source because no control shows it directly; calcFields reads it and
    // hands the numbers to the prescription record.
    ADOQuery_Verordnung_Counter->Name = QStringLiteral("ADOQuery_Verordnung_Counter");
    ADOQuery_Verordnung_Counter->LockType = ltReadOnly;

    TADOQuery& q = *ADOQuery_Rezept();
    // The fields are added before the text controls that name them are built further down.
    for (const char* name : CounterFields)
        showTwoDigits(q.AddCalcField(QString::fromLatin1(name), ftInteger));
    // The handler set so far is kept and called from calcFields, so calculated fields of the base
    // page still get their values. The same is done for AfterOpen below.
    m_baseCalcFields = q.OnCalcFields;
    q.OnCalcFields = [this](TDataSet& ds) { calcFields(ds); };
    m_baseAfterOpen = q.AfterOpen;
    q.AfterOpen = [this](TDataSet& ds) {
        if (m_baseAfterOpen)
            m_baseAfterOpen(ds);
        afterOpenRezept();
    };

    // Starts from the plain button colour, which stands unless RezeptKindColors sets another one
    // for this kind.
    TColor elements = clBtnFace;
    RezeptKindColors(Kind, elements, RezeptFontColor);
    SetRezeptElementsColor(elements);

    OstraDevPCPanel_Heilmittel_HMK = OstraDevPanelControl_Rezept_Default->NewPanel();
    OstraDevPCPanel_Heilmittel_HMK->setObjectName(QStringLiteral("OstraDevPCPanel_Heilmittel_HMK"));
    // The panel gets its layout here because the widget is added later through layout(), which
    // would be null without it.
    new QVBoxLayout(OstraDevPCPanel_Heilmittel_HMK);
    OstraDevPCPanel_Diagnose_Therapie_MBAR = OstraDevPanelControl_Rezept_Default->NewPanel();
    OstraDevPCPanel_Diagnose_Therapie_MBAR->setObjectName(
        QStringLiteral("OstraDevPCPanel_Diagnose_Therapie_MBAR"));
    new QVBoxLayout(OstraDevPCPanel_Diagnose_Therapie_MBAR);

    // The cast relies on the base page having given this panel a QVBoxLayout; another layout type
    // there would make it invalid.
    auto* basis = static_cast<QVBoxLayout*>(OstraDevPCPanel_Verordnung_Basisdaten->layout());
    basis->addWidget(buildBasisdatenZusatz());
    OstraDevPCPanel_Heilmittel_HMK->layout()->addWidget(buildHeilmittel());
    OstraDevPCPanel_Diagnose_Therapie_MBAR->layout()->addWidget(buildDiagnose());
    buildLeistungszuordnung();
    LoadChildren(this);

    // The tabs present so far are dropped and the full set is built anew, which puts the two new
    // panels between the existing ones.
    while (TabSet_Rezept_Default->count() > 0)
        TabSet_Rezept_Default->removeTab(0);
    // Panels and captions are matched by position: the second caption belongs to the second panel.
    // Both lists have five entries and must be changed together.
    TabPanels = {OstraDevPCPanel_Verordnung_Basisdaten, OstraDevPCPanel_Heilmittel_HMK,
                 OstraDevPCPanel_Diagnose_Therapie_MBAR, OstraDevPCPanel_Rezeptverlauf,
                 OstraDevPCPanel_Rezept_Verwaltung};
    for (const char* caption : {"Basisdaten", "Heilmittel gemäß Katalog", "Diagnose - Therapieziele - MBAR",
                                "Rezeptverlauf", "Verwaltung"})
        TabSet_Rezept_Default->addTab(QString::fromUtf8(caption));
    SelectFirstTab();

    // The general colours go on first; the grey info labels and white panels below are exceptions
    // that would otherwise be painted over.
    ApplyRezeptColors();
    for (QLabel* info : {Label_Info_HMK_Kasse, Label_Info_HMK_Abrechnung}) {
        QPalette p = info->palette();
        p.setColor(QPalette::WindowText, ToQColor(TColor(0x808080)));
        info->setPalette(p);
    }
    for (QWidget* white : {Panel_Subdetail_CheckBoxen, Panel_Verordnung_nach_HMK}) {
        QPalette p = white->palette();
        p.setColor(QPalette::Window, Qt::white);
        white->setPalette(p);
        white->setAutoFillBackground(true);
    }

    // Position in this list decides which bit of Leistung a box stands for, and the entries are
    // object names from buildLeistungszuordnung. The spacing matches the shifts in
    // Load_Verordnung_Counter: the HMP boxes go with 1 and 2, the Hausbesuch boxes with 4 and 5.
    // "Dummy" holds the place for shift 3; removing it would move the later boxes down by one bit.
    BesuchsverlaufHeilmittelCbx = {QStringLiteral("DBCheckBox_HMP_1"),
                                   QStringLiteral("DBCheckBox_HMP_2"),
                                   QStringLiteral("Dummy"),
                                   QStringLiteral("DBCheckBox_Hausbesuch_1"),
                                   QStringLiteral("DBCheckBox_Hausbesuch_2"),
                                   QStringLiteral("DBCheckBox_Wegegeld")};
    CheckBoxList << QStringLiteral("DBCheckBox_EWR") << QStringLiteral("DBCheckBox_BVG")
                 << QStringLiteral("DBCheckBox_Unfall") << QStringLiteral("DBCheckBox_Kunde_Hausbesuch")
                 << QStringLiteral("DBCheckBox_Kunde_Therapiebericht")
                 << QStringLiteral("DBCheckBox_Zuzahlungsbefreiung");
    // Only the occupational-therapy form has a third position.
    Label_HMP3->setVisible(Kind != 3);
    DBText_HMP3->setVisible(Kind != 3);
    // Keeps Load_Verordnung_Counter from querying until afterOpenRezept has a prescription to
    // count for.
    RefreshCounter = false;
    ScrollPanelContents(OstraDevPanelControl_Rezept_Default);
}

// Undoes connections that would outlive this class's members. The base part, with its query and
// child widgets, is destroyed afterwards and could still call a lambda that captured this object.
TFRAME_Rezept_ERGO_PHYSIO::~TFRAME_Rezept_ERGO_PHYSIO()
{
    // Has to come first: the data controls are child widgets, deleted only after the queries owned
    // by this class are gone.
    DetachDataControls(this);
    // The Leistung field belongs to a dataset of the base page, while its handler reaches into
    // this class through bindLeistung. A closed dataset is skipped.
    if (ClientDataSet_Rezeptverlauf_Edit.Active())
        if (TField* f = ClientDataSet_Rezeptverlauf_Edit.FindField(QStringLiteral("Leistung")))
            f->OnChange = nullptr;
    TADOQuery& q = *ADOQuery_Rezept();
    q.OnCalcFields = m_baseCalcFields;
    q.AfterOpen = m_baseAfterOpen;
}

// Reads one column of the current prescription as text. A closed or empty query gives an empty
// string, so callers can treat "no record" like "no value" without testing first. The const_cast
// is needed because ADOQuery_Rezept() is not available on a const object.
QString TFRAME_Rezept_ERGO_PHYSIO::field(const char* Name) const
{
    TADOQuery* q = const_cast<TFRAME_Rezept_ERGO_PHYSIO*>(this)->ADOQuery_Rezept();
    return q->Active() && !q->IsEmpty() ? RowText(*q, Name) : QString();
}

// --- building ---

QWidget* TFRAME_Rezept_ERGO_PHYSIO::buildBasisdatenZusatz()
{
    // Builds the extra part of the Basisdaten page: flags on the left, the catalogue group with
    // its counters on the right. The caller places the returned widget into the panel's layout.
    TDataSource* s = &DataSource_Rezept;
    auto* page = new QWidget(OstraDevPCPanel_Verordnung_Basisdaten);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    Panel_Subdetail_CheckBoxen = new QFrame(page);
    Panel_Subdetail_CheckBoxen->setObjectName(QStringLiteral("Panel_Subdetail_CheckBoxen"));
    auto* boxes = new QVBoxLayout(Panel_Subdetail_CheckBoxen);
    DBCheckBox_Unfall =
        dataCheckBox(Panel_Subdetail_CheckBoxen, "DBCheckBox_Unfall", QStringLiteral("Unfall/Unfallf."), s,
                     "UnfallFolgen", QStringLiteral("1"), QStringLiteral("0;NULL"));
    // The stored value is inverted here: the field records an exemption, the box an obligation to
    // pay. Ticking it stands for 0 and unticking it for 1.
    DBCheckBox_Zuzahlungsbefreiung = dataCheckBox(
        Panel_Subdetail_CheckBoxen, "DBCheckBox_Zuzahlungsbefreiung", QStringLiteral("Gebührpflicht."), s,
        "Zuzahlungsbefreiung", QStringLiteral("0"), QStringLiteral("1"));
    DBCheckBox_BVG = dataCheckBox(Panel_Subdetail_CheckBoxen, "DBCheckBox_BVG", QStringLiteral("BVG"), s,
                                  "BVG", QStringLiteral("1"), QStringLiteral("0;NULL"));
    DBCheckBox_EWR = dataCheckBox(Panel_Subdetail_CheckBoxen, "DBCheckBox_EWR", QStringLiteral("EWR/CH"), s,
                                  "EWRCH", QStringLiteral("1"), QStringLiteral("0;NULL"));
    for (QWidget* w :
         {static_cast<QWidget*>(DBCheckBox_Unfall), static_cast<QWidget*>(DBCheckBox_Zuzahlungsbefreiung),
          static_cast<QWidget*>(DBCheckBox_BVG), static_cast<QWidget*>(DBCheckBox_EWR)})
        boxes->addWidget(w);
    boxes->addStretch(1);
    layout->addWidget(Panel_Subdetail_CheckBoxen);

    Panel_Verordnung_nach_HMK = new QFrame(page);
    Panel_Verordnung_nach_HMK->setObjectName(QStringLiteral("Panel_Verordnung_nach_HMK"));
    auto* hmk = new QVBoxLayout(Panel_Verordnung_nach_HMK);
    auto* group =
        new QGroupBox(QStringLiteral("Verordnung nach Maßgaben des Kataloges"), Panel_Verordnung_nach_HMK);
    group->setObjectName(QStringLiteral("GroupBox_Verordnung_nach_HMK"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("(Regelfall)"), group), 0, 0);
    // This box and the next two share the field Erstverordnung and so act as a three-way choice.
    // Each has its own ticked value and lists the other two as unticked: a stored 2 ticks
    // DBCheckBox_FolgeVerordnung and leaves the others clear, while 0 ticks none.
    DBCheckBox_Erstverordnung =
        dataCheckBox(group, "DBCheckBox_Erstverordnung", QStringLiteral("Erst- verordnung"), s,
                     "Erstverordnung", QStringLiteral("1"), QStringLiteral("0;2;3"));
    DBCheckBox_FolgeVerordnung =
        dataCheckBox(group, "DBCheckBox_FolgeVerordnung", QStringLiteral("Folge- verordnung"), s,
                     "Erstverordnung", QStringLiteral("2"), QStringLiteral("0;1;3"));
    DBCheckBox_ausserhalb_Regelfall = dataCheckBox(
        group, "DBCheckBox_ausserhalb_Regelfall", QStringLiteral("Verordnung außerhalb des Regelfalls"), s,
        "Erstverordnung", QStringLiteral("3"), QStringLiteral("0;1;2"));
    // The click handler writes the chosen number itself, so the field takes the value of the box
    // just ticked and the other two can follow it.
    DBCheckBox_Erstverordnung->OnClick = [this](QObject*) {
        verordnungClicked(DBCheckBox_Erstverordnung, 1);
    };
    DBCheckBox_FolgeVerordnung->OnClick = [this](QObject*) {
        verordnungClicked(DBCheckBox_FolgeVerordnung, 2);
    };
    DBCheckBox_ausserhalb_Regelfall->OnClick = [this](QObject*) {
        verordnungClicked(DBCheckBox_ausserhalb_Regelfall, 3);
    };
    grid->addWidget(DBCheckBox_Erstverordnung, 1, 0);
    grid->addWidget(DBCheckBox_FolgeVerordnung, 1, 1);
    grid->addWidget(DBCheckBox_ausserhalb_Regelfall, 2, 0, 1, 2);
    grid->addWidget(dataCheckBox(group, "DBCheckBox_Gruppentherapie", QStringLiteral("Gruppen- therapie"), s,
                                 "Gruppentherapie", QStringLiteral("1"), QStringLiteral("0")),
                    3, 0);
    grid->addWidget(dataCheckBox(group, "DBCheckBox_Kunde_Hausbesuch", QStringLiteral("Hausbesuch"), s,
                                 "Hausbesuch", QStringLiteral("1"), QStringLiteral("0")),
                    3, 1);
    grid->addWidget(dataCheckBox(group, "DBCheckBox_Kunde_Therapiebericht", QStringLiteral("Therapiebericht"),
                                 s, "Therapiebericht", QStringLiteral("1"), QStringLiteral("0")),
                    4, 0);

    // Position numbers as prescribed with the visits that gave each service so far.
    const struct
    {
        const char* caption;
        const char* name;
        // Null for the two visit rows, which have a counter but no position number to show.
        const char* field;
        const char* counterName;
        const char* counter;
    } rows[] = {{"Heilmittel-Pos.-Nr. 1", "DBText_HMP1", "HMP1", "DBText_Count_HM1", "Count_HM1"},
                {"Heilmittel-Pos.-Nr. 2", "DBText_HMP2", "HMP2", "DBText_Count_HM2", "Count_HM2"},
                {"Hausbesuch I", nullptr, nullptr, "DBText_Count_Hausbesuch1", "Count_Hausbesuch1"},
                {"Hausbesuch II", nullptr, nullptr, "DBText_Count_Hausbesuch2", "Count_Hausbesuch2"}};
    // Grid rows 0 to 4 are taken by the label and check boxes above. The four entries fill rows 5
    // to 8, which leaves row 9 for IK and row 10 for the third position.
    int row = 5;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(r.caption), group), row, 0);
        if (r.field)
            grid->addWidget(dataText(group, r.name, s, r.field), row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Faktor"), group), row, 2);
        grid->addWidget(dataText(group, r.counterName, s, r.counter), row, 3);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("IK"), group), row, 0);
    grid->addWidget(dataText(group, "DBText_IK", s, "IK"), row, 1);
    ++row;
    Label_HMP3 = new QLabel(QStringLiteral("Heilmittel-Pos.-Nr. 3"), group);
    Label_HMP3->setObjectName(QStringLiteral("Label_HMP3"));
    DBText_HMP3 = new TDBText(group);
    DBText_HMP3->setObjectName(QStringLiteral("DBText_HMP3"));
    grid->addWidget(Label_HMP3, row, 0);
    grid->addWidget(DBText_HMP3, row, 1);
    hmk->addWidget(group);
    layout->addWidget(Panel_Verordnung_nach_HMK, 1);
    return page;
}

// Builds the catalogue page: one category lookup, then two position groups of the same shape.
// Input fields are bound to the prescription, while name, prices and MAV come from the row that
// Load_HMK_Katalog_Daten produces.
QWidget* TFRAME_Rezept_ERGO_PHYSIO::buildHeilmittel()
{
    TDataSource* s = &DataSource_Rezept;
    TDataSource* k = &DataSource_HMK_Katalog_Daten;
    auto* page = new QWidget(OstraDevPCPanel_Heilmittel_HMK);
    auto* layout = new QVBoxLayout(page);
    auto* outer = new QGroupBox(
        QStringLiteral(" Heilmittel laut Verordnung und Zuordnung gemäß HMK der Krankenkasse "), page);
    outer->setObjectName(QStringLiteral("GroupBox_Heilmittel_HMK"));
    auto* outerLayout = new QVBoxLayout(outer);
    auto* katalog = new QHBoxLayout;
    katalog->addWidget(new QLabel(QStringLiteral("Katalog:"), outer));
    DBLookupComboBox_HMK_Katalog = new TDBLookupComboBox(outer);
    DBLookupComboBox_HMK_Katalog->setObjectName(QStringLiteral("DBLookupComboBox_HMK_Katalog"));
    // The list comes from the category query, while the chosen AK_ID is stored in the
    // prescription's AbrechnungsKat_ID. That field's change handler, set in afterOpenRezept, then
    // reloads the catalogue data.
    DBLookupComboBox_HMK_Katalog->SetListSource(&DataSource_HMK_Kategorien);
    DBLookupComboBox_HMK_Katalog->SetKeyField(QStringLiteral("AK_ID"));
    DBLookupComboBox_HMK_Katalog->SetListField(QStringLiteral("Bezeichnung"));
    DBLookupComboBox_HMK_Katalog->SetDataSource(s);
    DBLookupComboBox_HMK_Katalog->SetDataField(QStringLiteral("AbrechnungsKat_ID"));
    katalog->addWidget(DBLookupComboBox_HMK_Katalog, 1);
    outerLayout->addLayout(katalog);

    // The arrays are indexed from 0, but field names, object names and the Index argument of
    // Check_HMPosNr and Find_HMPosNr count from 1: i = 0 serves HMP1, VM1 and DPW1.
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i + 1);
        auto* group = new QGroupBox(QStringLiteral(" Heilmittelposition (%1) ").arg(n), outer);
        group->setObjectName(QStringLiteral("GroupBox_HMK_Pos_") + n);
        auto* grid = new QGridLayout(group);
        grid->addWidget(new QLabel(QStringLiteral("Anzahl:"), group), 0, 0);
        grid->addWidget(
            anzahlBox(group, QStringLiteral("DBComboBox_HMK_Pos_%1_VM").arg(n), s, QStringLiteral("VM") + n),
            0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Heilmittel:"), group), 0, 2);
        auto* name = new TDBEdit(group);
        name->setObjectName(QStringLiteral("DBEdit_HMK_Pos_%1_HM").arg(n));
        name->SetDataSource(s);
        name->SetDataField(QStringLiteral("HM") + n);
        grid->addWidget(name, 0, 3, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("pro Woche:"), group), 1, 0);
        grid->addWidget(anzahlBox(group, QStringLiteral("DBComboBox_HMK_Pos_%1_DPW").arg(n), s,
                                  QStringLiteral("DPW") + n),
                        1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Pos.-Nr.:"), group), 1, 2);
        auto* pos = new TDBEdit(group);
        pos->setObjectName(QStringLiteral("DBComboBox_HMK_Pos_%1_HMPosNr").arg(n));
        pos->SetDataSource(s);
        pos->SetDataField(QStringLiteral("HMP") + n);
        pos->SetMaxLength(5);
        // i is captured by value because the loop variable no longer exists when the handler runs.
        // The check runs on each change of the text, not just on leaving the edit.
        pos->OnChange = [this, i](QObject*) { CallGuarded([this, i] { Check_HMPosNr(i + 1); }); };
        // Lets eventFilter catch Ctrl+Enter in this edit, the keyboard counterpart of the search
        // button.
        pos->installEventFilter(this);
        DBComboBox_HMK_Pos_HMPosNr[i] = pos;
        grid->addWidget(pos, 1, 3);
        auto* find = new QToolButton(group);
        find->setObjectName(QStringLiteral("SpeedButton_Open_HMK_Pos_") + n);
        find->setText(QStringLiteral("..."));
        find->setToolTip(QStringLiteral("Heilmittelposition suchen (Strg+Enter)"));
        connect(find, &QToolButton::clicked, this,
                [this, i] { CallGuarded([this, i] { Find_HMPosNr(i + 1); }); });
        SpeedButton_Open_HMK_Pos[i] = find;
        grid->addWidget(find, 1, 4);
        grid->addWidget(new QLabel(QStringLiteral("Katalog:"), group), 2, 0);
        // The qPrintable pointers are valid only until the end of this statement, which is enough
        // because dataText copies the text.
        grid->addWidget(dataText(group, qPrintable(QStringLiteral("DBText_Bez_") + n), k,
                                 qPrintable(QStringLiteral("Bez_") + n)),
                        2, 1, 1, 5);
        const struct
        {
            const char* caption;
            const char* field;
        } values[] = {
            {"Rezeptwert:", "Ep_"}, {"Zuzahlung pro Durchführung:", "Ez_"}, {"MAV laut HMK:", "MAV_"}};
        int column = 0;
        for (const auto& v : values) {
            // Gives the column aliases of the catalogue query, such as Ep_1 or MAV_2. A new value
            // here needs an alias in both branches of Load_HMK_Katalog_Daten.
            const QString fieldName = QString::fromLatin1(v.field) + n;
            grid->addWidget(new QLabel(QString::fromUtf8(v.caption), group), 3, column);
            grid->addWidget(
                dataText(group, qPrintable(QStringLiteral("DBText_") + fieldName), k, qPrintable(fieldName)),
                3, column + 1);
            column += 2;
        }
        grid->setColumnStretch(3, 1);
        outerLayout->addWidget(group);
    }
    layout->addWidget(outer);
    Label_Info_HMK_Kasse = new QLabel(
        QStringLiteral("* Die Kataloge der Krankenkasse werden unter Heilmittelkatalog (HMK) zugeordnet."),
        page);
    Label_Info_HMK_Kasse->setObjectName(QStringLiteral("Label_Info_HMK_Kasse"));
    Label_Info_HMK_Abrechnung = new QLabel(
        QStringLiteral("** Ohne HMK-Zuordnung werden für das Rezept keine Preise ermittelt."), page);
    Label_Info_HMK_Abrechnung->setObjectName(QStringLiteral("Label_Info_HMK_Abrechnung"));
    layout->addWidget(Label_Info_HMK_Kasse);
    layout->addWidget(Label_Info_HMK_Abrechnung);
    layout->addStretch(1);
    return page;
}

// Builds the page with the indication key and three free-text memos, all bound directly to the
// prescription query, so it needs no load step of its own.
QWidget* TFRAME_Rezept_ERGO_PHYSIO::buildDiagnose()
{
    TDataSource* s = &DataSource_Rezept;
    auto* page = new QWidget(OstraDevPCPanel_Diagnose_Therapie_MBAR);
    auto* form = new QFormLayout(page);
    auto* idks = new TDBEdit(page);
    idks->setObjectName(QStringLiteral("DBEdit_Indikationsschluessel"));
    idks->SetDataSource(s);
    idks->SetDataField(QStringLiteral("Indikationsschluessel"));
    form->addRow(QStringLiteral("IDKS"), idks);
    const struct
    {
        const char* caption;
        const char* name;
        const char* field;
    } memos[] = {{"Diagnose mit Leitsymptomatik", "DBMemo_Diagnose1", "Diagnose1"},
                 {"Therapieziele", "DBMemo_Diagnose2", "Diagnose2"},
                 {"Medizinische Begründung außerhalb des Regelfalls", "DBMemo_Diagnose3", "Diagnose3"}};
    for (const auto& m : memos) {
        auto* memo = new TDBMemo(page);
        memo->setObjectName(QString::fromLatin1(m.name));
        memo->SetDataSource(s);
        memo->SetDataField(QString::fromLatin1(m.field));
        // Label and memo are added as separate rows, so each spans both form columns and the memo
        // gets the full width.
        form->addRow(new QLabel(QString::fromUtf8(m.caption), page));
        form->addRow(memo);
    }
    return page;
}

// Adds the service boxes to the visit entry panel of the base page. They are bound to the visit
// being edited, not to the prescription.
void TFRAME_Rezept_ERGO_PHYSIO::buildLeistungszuordnung()
{
    TDataSource* v = &DataSource_Rezeptverlauf_CDS__Rezeptverlauf_Edit;
    GroupBox_Leistungszuordnung = new QGroupBox(QStringLiteral(" Teilnahme bezogene Leistungszuordnung "),
                                                OstraDevChevronPanel_PV_Edit_New);
    GroupBox_Leistungszuordnung->setObjectName(QStringLiteral("GroupBox_Leistungszuordnung"));
    auto* row = new QHBoxLayout(GroupBox_Leistungszuordnung);
    const struct
    {
        const char* name;
        const char* caption;
    } boxes[] = {{"DBCheckBox_HMP_1", "Heilm. Pos. I"},
                 {"DBCheckBox_HMP_2", "Heilm. Pos. II"},
                 {"DBCheckBox_Hausbesuch_1", "Hausbesuch I"},
                 {"DBCheckBox_Hausbesuch_2", "Hausbesuch II"},
                 {"DBCheckBox_Wegegeld", "Wegepauschale"}};
    // The five boxes share the single field Leistung. What tells them apart is the object name,
    // which must appear in BesuchsverlaufHeilmittelCbx for bindLeistung to reach the box.
    for (const auto& b : boxes)
        row->addWidget(dataCheckBox(GroupBox_Leistungszuordnung, b.name, QString::fromUtf8(b.caption), v,
                                    "Leistung", QStringLiteral("1"), QStringLiteral("0")));
    row->addStretch(1);
    if (auto* entry = qobject_cast<QBoxLayout*>(OstraDevChevronPanel_PV_Edit_New->layout()))
        entry->addWidget(GroupBox_Leistungszuordnung);
    OstraDevChevronPanel_PV_Edit_New->SetExpandHeight(190);
}

// --- record ---

void TFRAME_Rezept_ERGO_PHYSIO::afterOpenRezept()
{
    // Runs after each opening of the prescription query, once the base handler is done. It
    // attaches the display and change handlers to the fields of the opened query; columns the
    // query lacks are skipped.
    TADOQuery& q = *ADOQuery_Rezept();
    for (const char* name : {"VM1", "VM2", "DPW1", "DPW2"})
        if (TField* f = q.FindField(QString::fromLatin1(name)))
            showTwoDigits(*f);
    // An empty position shows as an empty edit, not as 0.
    for (const char* name : {"HMP1", "HMP2"})
        if (TField* f = q.FindField(QString::fromLatin1(name)))
            f->OnGetText = [](TField& pos, QString& text, bool) {
                text = pos.IsNull() || pos.AsInteger() == 0 ? QString() : pos.AsString();
            };
    // A new category means other prices for the same position numbers, so both positions are
    // looked up again at once.
    if (TField* f = q.FindField(QStringLiteral("AbrechnungsKat_ID")))
        f->OnChange = [this](TField& kat) { Load_HMK_Katalog_Daten(kat.AsString()); };
    // Must be set before the call, since Load_Verordnung_Counter returns without querying while
    // the flag is false.
    RefreshCounter = true;
    Load_Verordnung_Counter(GetRezept_ID(), GetRezeptStandort_ID());
    // The record was first calculated before its counters were loaded. Resync makes the query
    // calculate again, so the numbers just read appear, and the new text handlers take effect.
    q.Resync();
}

// Last step before a prescription is written. A user who empties VM2 leaves a null in the field,
// which goes out as 0; values already present are left alone.
void TFRAME_Rezept_ERGO_PHYSIO::BeforeWriteRezept(TDataSet& Record)
{
    // The base version goes first, so that a null it may leave in one of these columns is still
    // replaced below.
    TFRAME_Rezept_DEFAULT::BeforeWriteRezept(Record);
    // The columns hold no null: what the user emptied is written as 0.
    for (const char* name : {"VM1", "VM2", "DPW1", "DPW2", "HMP1", "HMP2"})
        if (TField* f = Record.FindField(QString::fromLatin1(name)); f && f->IsNull())
            f->SetAsInteger(0);
}

// Fills the four counter fields of the prescription from the counter query. It only copies and
// never queries, because calculation can run many times for one record.
void TFRAME_Rezept_ERGO_PHYSIO::calcFields(TDataSet& DataSet)
{
    if (m_baseCalcFields)
        m_baseCalcFields(DataSet);
    TADOQuery& c = *ADOQuery_Verordnung_Counter;
    // On the first opening the counter query is still closed. The fields then stay unset, which
    // showTwoDigits displays as blank, until afterOpenRezept has loaded the counters.
    if (!c.Active() || c.IsEmpty())
        return;
    for (const char* name : CounterFields)
        DataSet.FieldByName(QString::fromLatin1(name))
            .SetAsInteger(c.FieldByName(QString::fromLatin1(name)).AsInteger());
}

// Counts, for one prescription at one location, how many visits included each service. It queries
// only when RefreshCounter is set, so a caller that wants new numbers must set the flag first.
void TFRAME_Rezept_ERGO_PHYSIO::Load_Verordnung_Counter(const QString& Rezept_ID, int Standort_ID)
{
    // Pending events are handled before the flag is tested, so their handlers may run in the
    // middle of this call.
    QCoreApplication::processEvents();
    if (!RefreshCounter)
        return;
    TADOQuery& c = *ADOQuery_Verordnung_Counter;
    c.Close();
    c.SQL.Clear();
    c.SQL.Add(QStringLiteral("SELECT"));
    // Each visit stores its services as bits, and (Leistung>>n)&1 yields 1 or 0 for a single bit,
    // so the sum is the number of visits with that service. A visit with Leistung 18 (16 + 2) adds
    // one to Count_HM1 and one to Count_Hausbesuch1. With no visits, SUM still returns one row,
    // holding nulls.
    c.SQL.Add(QStringLiteral("SUM(Leistung>>1&1) Count_HM1,"));
    c.SQL.Add(QStringLiteral("SUM(Leistung>>2&1) Count_HM2,"));
    c.SQL.Add(QStringLiteral("SUM(Leistung>>4&1) Count_Hausbesuch1,"));
    c.SQL.Add(QStringLiteral("SUM(Leistung>>5&1) Count_Hausbesuch2"));
    c.SQL.Add(QStringLiteral("FROM tab_besuchsverlauf"));
    c.SQL.Add(QStringLiteral("WHERE RKV_ID = ") + sqlfSingleQuoted(Rezept_ID, true));
    c.SQL.Add(QStringLiteral("AND StandortID = ") + QString::number(Standort_ID));
    c.Open();
    // Cleared only after Open has succeeded: if it throws, the flag stays set and the next call
    // tries again.
    RefreshCounter = false;
}

// --- billing category and positions ---

void TFRAME_Rezept_ERGO_PHYSIO::Load_HMK_Kategorien(const QString& KassenNr)
{
    // Fills the category lookup with the categories assigned to one insurer.
    TADOQuery& k = *ADOQuery_HMK_Kategorien;
    k.Close();
    k.SQL.Clear();
    // A constant row joined on with UNION, so the list offers the choice of no assignment even
    // when the insurer has no category at all.
    k.SQL.Add(QStringLiteral(
        "SELECT \"\" AS AK_ID,\"\" AS KassenNr,\"--- keine HMK-Zuordnung** ---\" AS Bezeichnung"));
    k.SQL.Add(QStringLiteral("UNION"));
    k.SQL.Add(QStringLiteral("SELECT kkat.AK_ID, kkat.KassenNr, akat.Bezeichnung "));
    k.SQL.Add(QStringLiteral("FROM tab_hmk_krankenkasse_kategorie kkat"));
    // The LEFT JOIN keeps an assigned category in the list even if its name is not found;
    // Bezeichnung is null then.
    k.SQL.Add(QStringLiteral("LEFT JOIN tab_hmk_abrechnungskategorie akat ON (akat.AK_ID = kkat.AK_ID)"));
    k.SQL.Add(QStringLiteral("WHERE 1=1"));
    k.SQL.Add(QStringLiteral("AND"));
    k.SQL.Add(QStringLiteral("kkat.KassenNr = ") + sqlfSingleQuoted(KassenNr, true));
    k.Open();
}

// Fetches name, prices and MAV for both positions as one row, so a single data source can serve
// both groups. AK_ID must be the category currently in the prescription.
void TFRAME_Rezept_ERGO_PHYSIO::Load_HMK_Katalog_Daten(const QString& AK_ID)
{
    TADOQuery& d = *ADOQuery_HMK_Katalog_Daten;
    // Closing first means that each early return below leaves the catalogue texts without data
    // instead of showing the previous prices.
    d.Close();
    d.SQL.Clear();
    const QString kategorie = field("AbrechnungsKat_ID");
    // Positions are stored as numbers; 0 is an empty position.
    auto position = [this](const char* name) {
        const QString text = field(name);
        return text == QLatin1String("0") ? QString() : text;
    };
    const QString positions[2] = {position("HMP1"), position("HMP2")};
    // Nothing is looked up without a category, for a category other than the record's own, or when
    // both positions are empty. One filled position is enough to go on.
    if (kategorie.isEmpty() || AK_ID != kategorie || (positions[0].isEmpty() && positions[1].isEmpty()))
        return;
    d.SQL.Add(QStringLiteral("SELECT * FROM ("));
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i + 1);
        // The comma cross-joins the two inner selects, Tab_1 and Tab_2, into one wide row.
        if (i > 0)
            d.SQL.Add(QStringLiteral(","));
        d.SQL.Add(QStringLiteral("(SELECT"));
        // Just the outcome hpNachschlagen leads to a catalogue lookup; the others take the
        // placeholder branch.
        if (HMPosPruefung(positions[i]) == hpNachschlagen) {
            d.SQL.Add(QStringLiteral("Abrechnungskategorie_ID AS AK_ID_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("Positionsnummer AS PosNr_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("Bezeichnung_bei_KK AS Bez_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("Einzelpreis AS Ep_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("Einzelzuzahlung AS Ez_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("MAV AS MAV_") + n);
            d.SQL.Add(QStringLiteral("FROM tab_hmk_abrechnungskatalog"));
            d.SQL.Add(QStringLiteral("WHERE"));
            d.SQL.Add(QStringLiteral("Abrechnungskategorie_ID =") + sqlfSingleQuoted(AK_ID, true));
            d.SQL.Add(QStringLiteral("AND"));
            // The position goes in as a converted integer, so the SQL text receives a number here
            // whatever the field's text was.
            d.SQL.Add(QStringLiteral("Positionsnummer =") + QString::number(positions[i].toInt()));
        } else {
            // A constant row with the same column names. It is needed because a cross join with an
            // empty side has no rows: with only HMP1 filled, leaving out the second select's row
            // would hide the data of the first as well.
            d.SQL.Add(QStringLiteral("\"\" AS AK_ID_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("0 AS PosNr_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("\" \" AS Bez_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("0.00 AS Ep_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("0.00 AS Ez_") + n + QLatin1Char(','));
            d.SQL.Add(QStringLiteral("0 AS MAV_") + n);
        }
        d.SQL.Add(QStringLiteral(") Tab_") + n);
    }
    d.SQL.Add(QStringLiteral(")"));
    d.Open();
    // Done after Open, when the result's fields can be found; the price format has to be attached
    // again for each new result.
    for (const char* name : {"Ep_1", "Ez_1", "Ep_2", "Ez_2"})
        if (TField* f = d.FindField(QString::fromLatin1(name)))
            ShowHMKPreis(*f);
    // Shows the row again, now with the price format in place.
    d.Resync();
}

// The leading :: is needed because this member hides the free function of the same name, which
// also takes the connection.
bool TFRAME_Rezept_ERGO_PHYSIO::HMPosExists(const QString& AK_ID, const QString& PosNr)
{
    return ::HMPosExists(*DMConnection(), AK_ID, PosNr);
}

// Checks what was typed into position edit 1 or 2 and either stores or clears it. HMPosPruefung
// sorts the text into three cases: clear the field, look the number up in the catalogue, or take
// it as it is.
void TFRAME_Rezept_ERGO_PHYSIO::Check_HMPosNr(int Index)
{
    TADOQuery& q = *ADOQuery_Rezept();
    // Changes that come from merely displaying a record are ignored, as is a nested call from this
    // method's own writes.
    if (m_checking || !DataSetEditing(q) || Index < 1 || Index > 2)
        return;
    // Clearing the field can change the edit and so trigger OnChange again. The rollback resets
    // the flag on every way out, exceptions included.
    const QScopedValueRollback guard(m_checking, true);
    TField& pos = q.FieldByName(QStringLiteral("HMP") + QString::number(Index));
    // Taken as a copy before the field is touched, because the message below still needs the
    // number after the edit may have been emptied.
    const QString text = DBComboBox_HMK_Pos_HMPosNr[Index - 1]->text();
    switch (HMPosPruefung(text)) {
    case hpLeeren:
        pos.Clear();
        q.UpdateRecord();
        break;
    case hpNachschlagen:
        // The number must exist in the category of this prescription; the same number in another
        // category does not count. A failed lookup empties the position before the message
        // appears.
        if (HMPosExists(field("AbrechnungsKat_ID"), text)) {
            q.UpdateRecord();
        } else {
            pos.Clear();
            MessageDlg(QStringLiteral("Die Positionsnummer ") + text + QStringLiteral(" ist nicht\n\r") +
                           QStringLiteral("im Heilmittelkatalog der Abrechnungskategorie enthalten!"),
                       mtError, mbOK);
        }
        break;
    case hpUebernehmen:
        q.UpdateRecord();
        break;
    }
    // Runs in all three cases, so clearing a position also removes its old name and prices.
    Load_HMK_Katalog_Daten(field("AbrechnungsKat_ID"));
}

// Tells whether a category is chosen. If not, it informs the user and moves the focus to the
// category lookup, so callers only need to return.
bool TFRAME_Rezept_ERGO_PHYSIO::HasHeilmittelkatalog()
{
    if (!field("AbrechnungsKat_ID").isEmpty())
        return true;
    MessageDlg(QStringLiteral("Bitte erst einen Heilmittelkatalog zuweisen"), mtInformation, mbOK);
    DBLookupComboBox_HMK_Katalog->setFocus();
    return false;
}

// Lets the user pick a position from the catalogue of the current category and stores it in HMP1
// or HMP2. Reached from the search button and from Ctrl+Enter.
void TFRAME_Rezept_ERGO_PHYSIO::Find_HMPosNr(int Index)
{
    if (!HasHeilmittelkatalog())
        return;
    TForm_DLG_HML_FIND dialog(this);
    dialog.Edit_HML_Suche->setFocus();
    TADOQuery& list = dialog.ADOQuery_HM_Liste();
    list.SQL.Add(QStringLiteral("SELECT"));
    list.SQL.Add(QStringLiteral(" Positionsnummer"));
    list.SQL.Add(QStringLiteral(",Bezeichnung_bei_KK"));
    list.SQL.Add(QStringLiteral("FROM"));
    list.SQL.Add(QStringLiteral(" tab_hmk_abrechnungskatalog"));
    list.SQL.Add(QStringLiteral("WHERE"));
    list.SQL.Add(QStringLiteral(" Abrechnungskategorie_ID = ") +
                 sqlfSingleQuoted(field("AbrechnungsKat_ID"), true));
    list.Open();
    // Accepting an empty list is treated like cancelling, since there is no current row to read a
    // number from.
    if (dialog.exec() != QDialog::Accepted || list.IsEmpty())
        return;
    const int nummer = RowNumber(list, "Positionsnummer");
    TADOQuery& q = *ADOQuery_Rezept();
    // The query is tested again here because the modal dialog ran its own event loop, during which
    // the prescription may have been closed.
    if (nummer <= 0 || !q.Active())
        return;
    // Only a record that is merely being viewed is switched to edit mode; one already being edited
    // or inserted keeps its state.
    if (q.State() == dsBrowse)
        q.Edit();
    q.FieldByName(QStringLiteral("HMP") + QString::number(Index)).SetAsInteger(nummer);
    // Loads name and prices for the number just stored, without relying on the edit to report the
    // change.
    Load_HMK_Katalog_Daten(field("AbrechnungsKat_ID"));
}

// Stores the number of the ticked box in the shared field Erstverordnung. It acts only on a box
// that is now ticked and while the query is in dsEdit, so display updates in browse mode write
// nothing.
void TFRAME_Rezept_ERGO_PHYSIO::verordnungClicked(TDBCheckBox* Box, int Value)
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (Box->isChecked() && q.State() == dsEdit)
        q.FieldByName(QStringLiteral("Erstverordnung")).SetAsInteger(Value);
}

// Opens the position search on Ctrl+Enter in one of the two position edits, for both the main and
// the keypad key. All other events go on to the base class.
bool TFRAME_Rezept_ERGO_PHYSIO::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        for (int i = 0; i < 2; ++i)
            if (watched == DBComboBox_HMK_Pos_HMPosNr[i] && enter &&
                (key->modifiers() & Qt::ControlModifier)) {
                CallGuarded([this, i] { Find_HMPosNr(i + 1); });
                // Marks the key as handled, so that it does not reach the edit as well.
                return true;
            }
    }
    return TFRAME_Rezept_DEFAULT::eventFilter(watched, event);
}

// --- tabs ---

void TFRAME_Rezept_ERGO_PHYSIO::OstraDevPanelControl_Rezept_DefaultPanelChanging(int NewIndex,
                                                                                 bool& AllowChange)
{
    // Loads the catalogue page on demand: its queries first run when the user switches to that
    // tab. The base version is called for each tab change and may still alter AllowChange.
    TFRAME_Rezept_DEFAULT::OstraDevPanelControl_Rezept_DefaultPanelChanging(NewIndex, AllowChange);
    if (OstraDevPanelControl_Rezept_Default->GetPanel(NewIndex) != OstraDevPCPanel_Heilmittel_HMK)
        return;
    // While the category list is open it is not read again, and returning to the tab only repaints
    // it.
    if (ADOQuery_HMK_Kategorien->Active()) {
        OstraDevPCPanel_Heilmittel_HMK->update();
        return;
    }
    TADOQuery& q = *ADOQuery_Rezept();
    // Without a record the category query stays closed, so the next switch to this tab tries
    // again.
    if (!q.Active() || q.IsEmpty())
        return;
    // The categories depend on the insurer of the prescription, the catalogue data on its chosen
    // category and positions.
    Load_HMK_Kategorien(field("KassenNummer"));
    Load_HMK_Katalog_Daten(field("AbrechnungsKat_ID"));
}

// --- visits ---

void TFRAME_Rezept_ERGO_PHYSIO::bindLeistung(TDataSet& Visit)
{
    // Spreads the number in Leistung over the boxes named in BesuchsverlaufHeilmittelCbx. It is
    // called whenever that number can differ from what the boxes show: on a field change, on
    // another row and on a new row.
    BindBitmaskCheckBoxes(this, RowNumber(Visit, "Leistung"), 2, BesuchsverlaufHeilmittelCbx);
}

// Hooks the Leistung field after each opening of the visit dataset, so a change made in code or
// through a box is passed on to the whole group. The destructor removes the hook.
void TFRAME_Rezept_ERGO_PHYSIO::ClientDataSet_Rezeptverlauf_EditAfterOpen(TDataSet& DataSet)
{
    TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterOpen(DataSet);
    if (TField* f = DataSet.FindField(QStringLiteral("Leistung")))
        f->OnChange = [this](TField& leistung) { bindLeistung(*leistung.DataSet()); };
}

// Brings the service boxes in line with the visit row just reached.
void TFRAME_Rezept_ERGO_PHYSIO::ClientDataSet_Rezeptverlauf_EditAfterScroll(TDataSet& DataSet)
{
    TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterScroll(DataSet);
    // During editing the boxes already follow the Leistung field's change handler, so visibility
    // and ticks are left as they are.
    if (DataSetEditing(DataSet))
        return;
    // Services can be assigned only on rows whose Source is "RD"; for other rows the whole group
    // is hidden.
    GroupBox_Leistungszuordnung->setVisible(RowText(DataSet, "Source") == QLatin1String("RD"));
    bindLeistung(DataSet);
}

// A new visit starts with no service bit set. The group is shown without looking at Source,
// because the row selected before may have hidden it.
void TFRAME_Rezept_ERGO_PHYSIO::ClientDataSet_Rezeptverlauf_EditNewRecord(TDataSet& DataSet)
{
    TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditNewRecord(DataSet);
    DataSet.FieldByName(QStringLiteral("Leistung")).SetAsInteger(0);
    bindLeistung(DataSet);
    GroupBox_Leistungszuordnung->setVisible(true);
}

// Refreshes the visit counters when visit changes are saved. The base handler runs first, so the
// count is taken after whatever it has written.
void TFRAME_Rezept_ERGO_PHYSIO::DataSetProvider_Rezeptverlauf_EditBeforeUpdateRecord(TDataSet& DeltaDS,
                                                                                     TUpdateKind UpdateKind,
                                                                                     bool& Applied)
{
    TFRAME_Rezept_DEFAULT::DataSetProvider_Rezeptverlauf_EditBeforeUpdateRecord(DeltaDS, UpdateKind, Applied);
    // Set before the test below, so the counters stay marked as stale even if the prescription
    // query is closed at this moment.
    RefreshCounter = true;
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active())
        return;
    Load_Verordnung_Counter(GetRezept_ID(), GetRezeptStandort_ID());
    // Has the calculated fields filled again from the new counter row; without it the page would
    // go on showing the old numbers.
    q.Resync();
}

// Registers one class for both kinds. The kind is handed to the constructor, which uses it for the
// colours and to hide the third position for kind 3.
void RegisterErgoPhysioPage()
{
    for (int kind : {3, 5})
        RegisterRezeptPage(kind, 0, QStringLiteral("TFRAME_Rezept_ERGO_PHYSIO"),
                           [](TKundenRecordHost& Record, int Kind) -> TKundeRezeptPage* {
                               return new TFRAME_Rezept_ERGO_PHYSIO(Record.RecordWidget(), Kind);
                           });
}
