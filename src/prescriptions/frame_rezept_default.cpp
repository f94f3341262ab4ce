/*
 * Shows one prescription of a customer and saves what is changed on it, as the common base for the
 * pages of the prescription kinds. Load_Rezept opens the row in m_rezept, whose handlers keep the
 * doctor, practice site and IK displays in step with the fields. Save_Rezept runs its checks
 * first, then writes visits, the kind's data and the record in one go, and finally posts the
 * dataset, which reloads the page. Two flags steer the handlers: m_loading silences the field
 * changes during a load, and m_rezeptWritten tells the post handlers that the record has already
 * been written.
 */
#include "prescriptions/frame_rezept_default.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/panels/ostradevvcloptimizer.h"
#include "components/panels/tabbedpanels.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"
#include "platform/transaction.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/batchrun.h"
#include "prescriptions/checkar.h"
#include "prescriptions/rezeptfertig.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

// Called by execute with each statement before it runs, so a statement that then fails has been
// reported too. It is empty until someone sets it.
std::function<void(const QString&)> TFRAME_Rezept_DEFAULT::OnStatement;

namespace {

// GetRezept_ID returns this text while no record is loaded, so its callers get a non-empty ID even
// then.
const QString KeinRezept = QStringLiteral("XXNoIDNoID");
// Load_Aerzte compares the record's BSNR with this value, while the SQL there and in
// Load_Betriebsstaetten spells out the same digits. All of these places have to change together.
const QString PseudoBSNR = QStringLiteral("999999999");

// A page needs the customer record as its owner.
QWidget* recordOwner(QWidget* owner)
{
    // The cast fails for a null owner too. This runs while the base class is being initialised, so
    // Abort ends the construction before a query or control has been created.
    if (!dynamic_cast<TKundenRecordHost*>(owner)) {
        MessageDlg(QStringLiteral("Owner von TFRAME_Rezept muss TFRAME_Kundenstammdaten sein!"), mtError,
                   mbOK);
        Abort();
    }
    return owner;
}

// Sets three palette roles because Qt widgets draw their text with different ones: labels use
// WindowText, edits Text and buttons ButtonText.
void setTextColor(QWidget* w, TColor color)
{
    QPalette p = w->palette();
    const QColor c = ToQColor(color);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

// A child widget does not paint its Window colour by itself, so autoFillBackground has to be
// switched on for the colour to show.
void setBackground(QWidget* w, TColor color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A caller's row takes two grid rows, the caption above and the value below: row 3 puts the label
// in grid row 6 and the text in grid row 7.
TDBText* addDBText(QGridLayout* grid, QWidget* parent, TDataSource* source, int row, int column,
                   const QString& caption, const char* name, const char* field)
{
    auto* label = new QLabel(caption, parent);
    auto* text = new TDBText(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->SetDataSource(source);
    text->SetDataField(QString::fromLatin1(field));
    grid->addWidget(label, row * 2, column);
    grid->addWidget(text, row * 2 + 1, column);
    return text;
}

// The list source fills the choices, and the key of the chosen one goes into dataField of the data
// source. listField may name several columns separated by semicolons, as the IK box does.
TDropDownLookupComboBox* lookupBox(QWidget* parent, const char* name, TDataSource* list, const char* keyField,
                                   const char* listField, TDataSource* data, const char* dataField)
{
    auto* box = new TDropDownLookupComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->SetListSource(list);
    box->SetKeyField(QString::fromLatin1(keyField));
    box->SetListField(QString::fromLatin1(listField));
    box->SetDataSource(data);
    box->SetDataField(QString::fromLatin1(dataField));
    return box;
}

} // namespace

// --- required fields ---

int TOstraDevRezeptRequiredFields::Add(TField* aField, QWidget* aDBControl)
{
    // The field is what Check_RequiredFields tests, and the control is where it sends the user.
    // The returned index is valid until an entry at or before it is deleted.
    m_items.push_back({aField, aDBControl});
    return Count() - 1;
}

// An index outside the list is ignored. Entries behind the deleted one move down by one.
void TOstraDevRezeptRequiredFields::Delete(int aIndex)
{
    if (aIndex >= 0 && aIndex < Count())
        m_items.erase(m_items.begin() + aIndex);
}

void TOstraDevRezeptRequiredFields::Clear()
{
    // Deletes from the end so that the indexes still to come do not shift.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TDropDownLookupComboBox::showPopup()
{
    // The handler runs before the popup opens because it reloads the list, and for the BSNR box
    // even exchanges the list source. Called afterwards, the popup would open on the old rows.
    if (OnDropDown)
        OnDropDown();
    TDBLookupComboBox::showPopup();
}

// Kinds without a case of their own, such as 0 and 4, get the plain button colour and black text.
void RezeptKindColors(int Kind, TColor& ElementsColor, TColor& FontColor)
{
    switch (Kind) {
    case 1:
        ElementsColor = TColor(0xC1D3FC);
        FontColor = TColor(0x2622ED);
        break;
    case 2:
        ElementsColor = TColor(0xCAE7CD);
        FontColor = TColor(0x2622ED);
        break;
    case 3:
        ElementsColor = TColor(0xFBE6B9);
        FontColor = TColor(0x261DEE);
        break;
    case 5:
        ElementsColor = TColor(0xD3E8CB);
        FontColor = TColor(0x261DEE);
        break;
    default:
        ElementsColor = clBtnFace;
        FontColor = clBlack;
        break;
    }
}

// --- construction ---

TFRAME_Rezept_DEFAULT::TFRAME_Rezept_DEFAULT(QWidget* AOwner) : TFRAME_Rezept_DEFAULT(AOwner, 0) {}

TFRAME_Rezept_DEFAULT::TFRAME_Rezept_DEFAULT(QWidget* AOwner, int Kind)
    : QFrame(recordOwner(AOwner)), ADOQuery_Aerzte(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_BS_Aerzte(std::make_unique<TADOQuery>(DMConnection())),
      m_rezept(std::make_unique<TADOQuery>(DMConnection())), m_rezeptElementsColor(clBtnFace)
{
    isOnClose = false;
    // Kind 0 means that the page is not tied to a kind. The IK box takes the kind of an open
    // record and falls back to this value, whereas afterPostRezept prefers this value and asks the
    // record only when it is 0.
    Rezept_RezeptType = quint8(Kind);
    Rezept_RequiredFields = std::make_unique<TOstraDevRezeptRequiredFields>();
    ParentFrameKunde = dynamic_cast<TKundenRecordHost*>(AOwner);
    RezeptFontColor = clBlack;

    // The data sources are connected to their datasets here and in the following lines, before
    // build() binds controls to them.
    setupRecordQuery();
    ADOQuery_Aerzte->Name = QStringLiteral("ADOQuery_Aerzte");
    ADOQuery_Aerzte->LockType = ltReadOnly;
    DataSource_Aerzte.SetDataSet(ADOQuery_Aerzte.get());
    ADOQuery_BS_Aerzte->Name = QStringLiteral("ADOQuery_BS_Aerzte");
    ADOQuery_BS_Aerzte->LockType = ltReadOnly;
    DataSource_BS_Aerzte.SetDataSet(ADOQuery_BS_Aerzte.get());
    DataSetProvider_IK_Leistungserbringer.Name = QStringLiteral("DataSetProvider_IK_Leistungserbringer");
    // Without the global lookup module the provider keeps no dataset, and
    // Filter_IK_Leistungserbringer then leaves the IK list closed.
    if (DM_GlobalLookup)
        DataSetProvider_IK_Leistungserbringer.DataSet = &DM_GlobalLookup->ADOQuery_IK_Nummern;
    ClientDataSet_IK_Leistungserbringer.Name = QStringLiteral("ClientDataSet_IK_Leistungserbringer");
    ClientDataSet_IK_Leistungserbringer.SetProvider(&DataSetProvider_IK_Leistungserbringer);
    DataSource_IK_Leistungserbringer.SetDataSet(&ClientDataSet_IK_Leistungserbringer);
    m_rezeptverlauf.Name = QStringLiteral("ClientDataSet_Rezeptverlauf");
    setupRezeptverlauf();

    build();
}

TFRAME_Rezept_DEFAULT::~TFRAME_Rezept_DEFAULT()
{
    // The controls are child widgets, which Qt destroys after this class's members. They would
    // outlive the datasets they are bound to, so they are detached first.
    DetachDataControls(this);
    // The billing history goes while the page is still whole: its widget's end tells the page,
    // which must not reach a page already taken down to a plain widget.
    if (Frame_Rezept_Abrechnung_Verlauf) {
        QWidget* widget = Frame_Rezept_Abrechnung_Verlauf->FrameWidget();
        // The pointer is cleared before the delete, so that the page, when told of the widget's
        // end, no longer finds an object that is being destroyed.
        Frame_Rezept_Abrechnung_Verlauf = nullptr;
        delete widget;
    }
    // These handlers capture the page. They are removed so that nothing the datasets do while
    // being destroyed can call back into it.
    DataSource_Rezept.OnDataChange = nullptr;
    m_rezept->BeforePost = nullptr;
    m_rezept->AfterPost = nullptr;
    m_rezept->AfterCancel = nullptr;
    m_rezept->AfterEdit = nullptr;
    m_rezept->AfterOpen = nullptr;
    releaseRezeptverlauf();
}

void TFRAME_Rezept_DEFAULT::setupRecordQuery()
{
    TADOQuery& q = *m_rezept;
    q.Name = QStringLiteral("ADOQuery_Rezept");
    // With batch locking a Post changes only the rows held in memory. The database gets the record
    // through the UPDATE that writeRezept builds.
    q.LockType = ltBatchOptimistic;
    // The IK number is found by a key of two columns, the running number and the location. The
    // location column is spelt StandortID in the prescription and Standort_ID in the list.
    if (DM_GlobalLookup)
        q.AddLookupField(QStringLiteral("IK"), ftString, 9, QStringLiteral("IK_lfd;StandortID"),
                         &DM_GlobalLookup->ADOQuery_IK_Nummern, QStringLiteral("IK_lfd;Standort_ID"),
                         QStringLiteral("IK_Nummer"));
    // The insured person as the card row the prescription references shows it; the record
    // supplies the card rows (LookupDataSet) before it loads the page.
    const struct
    {
        const char* name;
        TFieldType type;
        const char* result;
    } card[] = {{"Nachname", ftString, "Familienname"},
                {"Vorname", ftString, "Vorname"},
                {"Strasse", ftString, "Strasse"},
                {"Ort", ftString, "Ortsname"},
                {"PLZ", ftString, "PLZ"},
                {"Geburtsdatum", ftDate, "Calc_Geburtsdatum"},
                {"KassenNummer", ftString, "KK_Nummer"},
                {"KVK_GueltigBis", ftString, "Gueltigkeit"},
                {"VersichertenNr", ftString, "VersichertenNr"},
                {"Versichertenstatus", ftString, "Versichertenstatus"},
                {"Statusergaenzung", ftString, "Statusergaenzung"}};
    // Strings get a length of 100, the date gets 0. The lookup dataset stays null here, so these
    // fields have no rows to follow until the customer record supplies them.
    for (const auto& f : card)
        q.AddLookupField(QString::fromLatin1(f.name), f.type, f.type == ftString ? 100 : 0,
                         QStringLiteral("KVK_ID"), nullptr, QStringLiteral("KVK_ID"),
                         QString::fromLatin1(f.result));
    // This lookup builds on another one: its key KassenNummer is a card field added by the loop
    // above.
    if (DM_GlobalLookup)
        q.AddLookupField(QStringLiteral("Kassenname"), ftString, 100, QStringLiteral("KassenNummer"),
                         &DM_GlobalLookup->ADOQuery_Kassen, QStringLiteral("KassenNr"),
                         QStringLiteral("KK_Name"));
    q.AddCalcField(QStringLiteral("Kunde"), ftString, 200);
    q.AddCalcField(QStringLiteral("PLZ_Ort"), ftString, 150);
    q.AddCalcField(QStringLiteral("Calc_VersichertenStatus"), ftString, 100);
    // The combined texts are built from the lookup fields, so they follow the card row. PLZ 12345
    // and Ort Musterstadt give "12345 Musterstadt"; with both empty, the separating blank remains.
    q.OnCalcFields = [](TDataSet& ds) {
        const auto text = [&ds](const char* name) {
            return ds.FieldByName(QString::fromLatin1(name)).AsString();
        };
        ds.FieldByName(QStringLiteral("Kunde")).SetAsString(NameText({text("Nachname"), text("Vorname")}));
        ds.FieldByName(QStringLiteral("PLZ_Ort")).SetAsString(text("PLZ") + QLatin1Char(' ') + text("Ort"));
        ds.FieldByName(QStringLiteral("Calc_VersichertenStatus"))
            .SetAsString(text("Versichertenstatus") + QLatin1Char(' ') + text("Statusergaenzung"));
    };
    q.AfterOpen = [this](TDataSet&) { afterOpenRezept(); };
    q.BeforePost = [this](TDataSet&) { beforePostRezept(); };
    q.AfterPost = [this](TDataSet&) { afterPostRezept(); };
    q.AfterEdit = [this](TDataSet&) {
        SetDataChanged();
        ResetNullCheckBoxes();
    };
    // A cancelled edit may have chosen another doctor, so the practice sites are loaded again for
    // the doctor the record has now. The IK colour, the check boxes and the visits are brought
    // back in the same way.
    q.AfterCancel = [this](TDataSet& ds) {
        ColorIKBeschreibung();
        ResetNullCheckBoxes();
        if (ds.Active() && !ds.IsEmpty())
            Load_Betriebsstaetten(ds.FieldByName(QStringLiteral("Arzt_ID")).AsString());
        Load_Rezeptverlauf();
    };
    DataSource_Rezept.SetDataSet(&q);
    // A null field means that the record as a whole changed, for instance after opening or moving.
    // Among single fields only IK_lfd affects the IK description, so changes to the others are
    // passed over.
    DataSource_Rezept.OnDataChange = [this](TDataSource&, TField* field) {
        if (!field || field->FieldName() == QLatin1String("IK_lfd")) {
            showIKBeschreibung();
            ColorIKBeschreibung();
        }
    };
}

void TFRAME_Rezept_DEFAULT::afterOpenRezept()
{
    TADOQuery& q = *m_rezept;
    // FindField returns null for a column that the table of this kind does not have, and such a
    // column is skipped. FieldByName would raise an error instead.
    for (const char* name : {"Ausstellungsdatum", "FertigDatum", "GueltigAb", "GueltigBis"})
        if (TField* f = q.FindField(QString::fromLatin1(name)))
            f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
    if (TField* f = q.FindField(QStringLiteral("Geburtsdatum")))
        f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
    // A doctor chosen anew brings his number; a new doctor number clears the practice site,
    // which belonged to the doctor before.
    if (TField* arzt = q.FindField(QStringLiteral("Arzt_ID")))
        arzt->OnChange = [this](TField& f) {
            // During Load_Rezept the values come from the database and belong together. Reacting
            // to them would overwrite the stored doctor number.
            if (m_loading)
                return;
            if (TField* nr = f.DataSet()->FindField(QStringLiteral("VertragsarztNr"))) {
                // Setting the number triggers the handler below, so one choice of a doctor runs
                // through the whole chain: Arzt_ID, then VertragsarztNr, then the cleared BSNR and
                // the new list of sites. If the doctor list is closed, the number becomes empty.
                const QVariant value = ADOQuery_Aerzte->Active()
                                           ? ADOQuery_Aerzte->Lookup(QStringLiteral("Arzt_ID"), f.Value(),
                                                                     QStringLiteral("VertragsarztNr"))
                                           : QVariant();
                nr->SetValue(value);
            }
        };
    if (TField* nr = q.FindField(QStringLiteral("VertragsarztNr")))
        nr->OnChange = [this](TField& f) {
            if (m_loading)
                return;
            TDataSet& ds = *f.DataSet();
            // A field can only be cleared while its dataset is being edited, so the state is
            // tested first. The list of sites is reloaded either way.
            if (TField* bsnr = ds.FindField(QStringLiteral("BSNR")); bsnr && DataSetEditing(ds))
                bsnr->Clear();
            Load_Betriebsstaetten(ds.FieldByName(QStringLiteral("Arzt_ID")).AsString());
        };
}

void TFRAME_Rezept_DEFAULT::build()
{
    setObjectName(QStringLiteral("FRAME_Rezept_DEFAULT"));
    BuildTabbedPanels(this, TabSet_Rezept_Default, QStringLiteral("TabSet_Rezept_Default"),
                      OstraDevPanelControl_Rezept_Default,
                      QStringLiteral("OstraDevPanelControl_Rezept_Default"),
                      {{&OstraDevPCPanel_Verordnung_Basisdaten, "OstraDevPCPanel_Verordnung_Basisdaten"},
                       {&OstraDevPCPanel_Rezeptverlauf, "OstraDevPCPanel_Rezeptverlauf"},
                       {&OstraDevPCPanel_Rezept_Verwaltung, "OstraDevPCPanel_Rezept_Verwaltung"}});

    OstraDevPCPanel_Verordnung_Basisdaten->layout()->addWidget(buildBasisdaten());
    OstraDevPCPanel_Rezept_Verwaltung->layout()->addWidget(buildVerwaltung());
    OstraDevPCPanel_Rezeptverlauf->layout()->addWidget(buildRezeptverlauf());

    // The kind pages replace these tabs with their own.
    TabSet_Rezept_Default->addTab(QStringLiteral("Verordnung"));
    TabSet_Rezept_Default->addTab(QStringLiteral("Rezeptverlauf"));
    TabSet_Rezept_Default->addTab(QStringLiteral("Verwaltung"));
    // Entry i is the panel behind tab i. A page that puts in its own tabs has to set this list in
    // the same order, because the tab handler goes by position.
    TabPanels = {OstraDevPCPanel_Verordnung_Basisdaten, OstraDevPCPanel_Rezeptverlauf,
                 OstraDevPCPanel_Rezept_Verwaltung};
    connect(TabSet_Rezept_Default, &QTabBar::currentChanged, this, [this](int index) {
        // The tab bar reports -1 when no tab is left, and an entry may be null. Both leave the
        // current panel showing.
        if (index >= 0 && index < TabPanels.size() && TabPanels[index])
            OstraDevPanelControl_Rezept_Default->SetActiveIndex(TabPanels[index]->PanelIndex());
    });
    // The visits are loaded from this handler when their panel is first opened, so a database
    // error can arise here. CallGuarded wraps the call for that reason.
    OstraDevPanelControl_Rezept_Default->OnPanelChanging = [this](QObject*, int desired, bool& allow) {
        CallGuarded(
            [this, desired, &allow] { OstraDevPanelControl_Rezept_DefaultPanelChanging(desired, allow); });
    };
    OstraDevPanelControl_Rezept_Default->SetActiveIndex(0);
    TabSet_Rezept_Default->setCurrentIndex(0);
}

QWidget* TFRAME_Rezept_DEFAULT::buildBasisdaten()
{
    auto* page = new QWidget(OstraDevPCPanel_Verordnung_Basisdaten);
    auto* layout = new QVBoxLayout(page);
    m_labelTitle = new QLabel(page);
    m_labelTitle->setObjectName(QStringLiteral("Label_Title_Rezept"));
    QFont titleFont = m_labelTitle->font();
    titleFont.setBold(true);
    // pointSizeF is -1 for a font whose size was set in pixels, so that case scales the pixel size
    // instead. A title of 10 pt becomes 13 pt, and one of 16 px becomes 20 px (16 * 13 / 10 in
    // whole numbers).
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    else
        titleFont.setPixelSize(titleFont.pixelSize() * 13 / 10);
    m_labelTitle->setFont(titleFont);
    m_labelSubtitle = new QLabel(page);
    m_labelSubtitle->setObjectName(QStringLiteral("Label_Subtitle_Rezept"));
    layout->addWidget(m_labelTitle);
    layout->addWidget(m_labelSubtitle);

    Panel_Rezept_Kasse_Kunde = new QFrame(page);
    Panel_Rezept_Kasse_Kunde->setObjectName(QStringLiteral("Panel_Rezept_Kasse_Kunde"));
    Panel_Rezept_Kasse_Kunde->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(Panel_Rezept_Kasse_Kunde);
    QWidget* p = Panel_Rezept_Kasse_Kunde;
    TDataSource* s = &DataSource_Rezept;
    addDBText(grid, p, s, 0, 0, QStringLiteral("Krankenkasse bzw. Kostenträger"), "DBText_Kassenname",
              "Kassenname");
    addDBText(grid, p, s, 1, 0, QStringLiteral("Name, Vorname des Versicherten"), "DBText_Kunde", "Kunde");
    addDBText(grid, p, s, 1, 1, QStringLiteral("geb. am"), "DBText_Geburtsdatum", "Geburtsdatum");
    addDBText(grid, p, s, 2, 0, QStringLiteral("Straße"), "DBText_Strasse", "Strasse");
    addDBText(grid, p, s, 2, 1, QStringLiteral("PLZ Ort"), "DBText_PLZ_Ort", "PLZ_Ort");
    addDBText(grid, p, s, 3, 0, QStringLiteral("Kostenträgerkennung"), "DBText_KassenNummer", "KassenNummer");
    addDBText(grid, p, s, 3, 1, QStringLiteral("Versicherten-Nr."), "DBText_VersichertenNr",
              "VersichertenNr");
    addDBText(grid, p, s, 3, 2, QStringLiteral("Status"), "DBText_Status", "Calc_VersichertenStatus");
    addDBText(grid, p, s, 4, 0, QStringLiteral("Betriebsstätten-Nr."), "DBText_BSNR", "BSNR");
    addDBText(grid, p, s, 4, 1, QStringLiteral("Arzt-Nr."), "DBText_VertragsarztNr", "VertragsarztNr");
    addDBText(grid, p, s, 4, 2, QStringLiteral("Datum"), "DBText_Ausstellungsdatum", "Ausstellungsdatum");
    addDBText(grid, p, s, 5, 0, QStringLiteral("Karte gültig bis"), "DBText_KVK_GueltigBis",
              "KVK_GueltigBis");
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(Panel_Rezept_Kasse_Kunde);
    layout->addStretch(1);
    return page;
}

QWidget* TFRAME_Rezept_DEFAULT::buildVerwaltung()
{
    auto* page = new QWidget(OstraDevPCPanel_Rezept_Verwaltung);
    auto* layout = new QVBoxLayout(page);

    auto* state = new QGroupBox(QStringLiteral(" Verlaufs- und Abrechnungsrelevante Rezeptdaten "), page);
    state->setObjectName(QStringLiteral("GroupBox_Verlaufsdaten"));
    auto* stateGrid = new QGridLayout(state);
    DBCheckBox_istFertig = new TDBCheckBox(QStringLiteral("ist fertig"), state);
    DBCheckBox_istFertig->setObjectName(QStringLiteral("DBCheckBox_istFertig"));
    DBCheckBox_istFertig->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_istFertig->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_istFertig->SetReadOnly(true);
    DBCheckBox_istFertig->SetDataSource(&DataSource_Rezept);
    DBCheckBox_istFertig->SetDataField(QStringLiteral("istFertig"));
    OstraDevDbDateTimePicker_FertigDatum = new TOstraDevDbDateTimePicker(state);
    OstraDevDbDateTimePicker_FertigDatum->setObjectName(
        QStringLiteral("OstraDevDbDateTimePicker_FertigDatum"));
    OstraDevDbDateTimePicker_FertigDatum->SetFormat(QStringLiteral("dd.MM.yyyy"));
    OstraDevDbDateTimePicker_FertigDatum->SetDataSource(&DataSource_Rezept);
    OstraDevDbDateTimePicker_FertigDatum->SetDataField(QStringLiteral("FertigDatum"));
    DBCheckBoxKorrigiert = new TDBCheckBox(QStringLiteral("korrigiert"), state);
    DBCheckBoxKorrigiert->setObjectName(QStringLiteral("DBCheckBoxKorrigiert"));
    DBCheckBoxKorrigiert->SetValueChecked(QStringLiteral("1"));
    DBCheckBoxKorrigiert->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBoxKorrigiert->SetDataSource(&DataSource_Rezept);
    DBCheckBoxKorrigiert->SetDataField(QStringLiteral("korrigiert"));
    // The filter sees mouse and key events before the box does. That lets eventFilter stop the
    // change for users without the billing right.
    DBCheckBoxKorrigiert->installEventFilter(this);
    stateGrid->addWidget(DBCheckBox_istFertig, 0, 0);
    stateGrid->addWidget(OstraDevDbDateTimePicker_FertigDatum, 0, 1);
    stateGrid->addWidget(DBCheckBoxKorrigiert, 1, 0);

    ButtonGroup_Verwaltung = new TButtonGroup(state);
    ButtonGroup_Verwaltung->setObjectName(QStringLiteral("ButtonGroup_Verwaltung"));
    ButtonGroup_Verwaltung->AddItem(QStringLiteral("Abrechnung"), QStringLiteral("Abrechnung durchführen"));
    ButtonGroup_Verwaltung->AddItem(QStringLiteral("Kurszuordnung"),
                                    QStringLiteral("Kurszuordnung vornehmen"));
    ButtonGroup_Verwaltung->AddItem(QStringLiteral("Belegnummer"), QStringLiteral("Belegnummer drucken"));
    ButtonGroup_Verwaltung->AddItem(QStringLiteral("Zusatzinfos AR"),
                                    QStringLiteral("Zusatzinformationen für Abrechnung vermerken"));
    ButtonGroup_Verwaltung->AddItem(QStringLiteral("Archivieren"), QStringLiteral("Rezept archivieren"));
    ButtonGroup_Verwaltung->OnButtonClicked = [this](QObject*, int index) {
        // The buttons are commands, not a choice, so the selection is taken back before the
        // command runs and no button stays marked.
        ButtonGroup_Verwaltung->SetItemIndex(-1);
        ButtonGroup_VerwaltungButtonClicked(index);
    };
    stateGrid->addWidget(ButtonGroup_Verwaltung, 2, 0, Qt::AlignTop);
    GroupBox_Kurszuordnung = new QGroupBox(QStringLiteral(" Abrechnungsverlauf "), state);
    GroupBox_Kurszuordnung->setObjectName(QStringLiteral("GroupBox_Kurszuordnung"));
    auto* history = new QVBoxLayout(GroupBox_Kurszuordnung);
    history->setContentsMargins(2, 2, 2, 2);
    GroupBox_Kurszuordnung->setMinimumHeight(120);
    stateGrid->addWidget(GroupBox_Kurszuordnung, 2, 1);
    stateGrid->setColumnStretch(1, 1);
    layout->addWidget(state, 1);

    // The other data and the doctor's one below the other, each across the page: side by side
    // at the main window's first size the doctor's box had half of it and cut a doctor's name
    // with title and speciality.
    auto* bottom = new QVBoxLayout;
    auto* other = new QGroupBox(QStringLiteral(" Sonstiges "), page);
    other->setObjectName(QStringLiteral("GroupBox_Sonstiges"));
    auto* otherForm = new QFormLayout(other);
    DBLookupComboBox_IK_Leistungserbringer =
        lookupBox(other, "DBLookupComboBox_IK_Leistungserbringer", &DataSource_IK_Leistungserbringer,
                  "IK_lfd", "IK_Nummer;Beschreibung", &DataSource_Rezept, "IK_lfd");
    // Reads the IK list again each time the box opens, for the kind of the loaded record or,
    // without a record, for the kind of the page.
    DBLookupComboBox_IK_Leistungserbringer->OnDropDown = [this] {
        const int kind = m_rezept->Active() && !m_rezept->IsEmpty()
                             ? m_rezept->FieldByName(QStringLiteral("RezeptArtID")).AsInteger()
                             : Rezept_RezeptType;
        Filter_IK_Leistungserbringer(kind, QString::number(ActiveStandortOr1()));
    };
    DBEdit2 = new TDBEdit(other);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->SetDataSource(&DataSource_IK_Leistungserbringer);
    DBEdit2->SetDataField(QStringLiteral("Beschreibung"));
    DBEdit2->SetReadOnly(true);
    otherForm->addRow(QStringLiteral("IK des Leistungserbringers"), DBLookupComboBox_IK_Leistungserbringer);
    // The IK's description across the group: under the combo alone " --- keine IK-Nummer
    // zugewiesen --- " did not fit the main window's first size.
    otherForm->addRow(DBEdit2);
    bottom->addWidget(other);

    auto* doctor = new QGroupBox(QStringLiteral(" Daten des ausstellenden Arztes "), page);
    doctor->setObjectName(QStringLiteral("GroupBox_Arzt"));
    auto* doctorForm = new QFormLayout(doctor);
    // The doctor's box takes the group's width, not the size of its first (empty) list.
    doctorForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    DBLookupComboBox_Aerzte = lookupBox(doctor, "DBLookupComboBox_Aerzte", &DataSource_Aerzte, "Arzt_ID",
                                        "Arzt", &DataSource_Rezept, "Arzt_ID");
    DBLookupComboBox_Aerzte->OnDropDown = [this] { Load_Aerzte(false); };
    // The box starts on the doctor list, which Load_Aerzte(true) narrows to the current doctor and
    // which therefore can show the stored BSNR. The first opening switches it to the doctor's
    // practice sites, and it stays on that list.
    DBLookupComboBox_BSNR = lookupBox(doctor, "DBLookupComboBox_BSNR", &DataSource_Aerzte, "BSNR", "BSNR",
                                      &DataSource_Rezept, "BSNR");
    DBLookupComboBox_BSNR->OnDropDown = [this] {
        if (m_rezept->Active() && !m_rezept->IsEmpty()) {
            const QString arzt = m_rezept->FieldByName(QStringLiteral("Arzt_ID")).AsString();
            if (!arzt.isEmpty())
                Load_Betriebsstaetten(arzt);
        }
        if (ADOQuery_BS_Aerzte->Active())
            DBLookupComboBox_BSNR->SetListSource(&DataSource_BS_Aerzte);
    };
    OstraDevDbDateTimePicker_Ausstellungsdatum = new TOstraDevDbDateTimePicker(doctor);
    OstraDevDbDateTimePicker_Ausstellungsdatum->setObjectName(
        QStringLiteral("OstraDevDbDateTimePicker_Ausstellungsdatum"));
    OstraDevDbDateTimePicker_Ausstellungsdatum->SetFormat(QStringLiteral("dd.MM.yyyy"));
    OstraDevDbDateTimePicker_Ausstellungsdatum->SetDataSource(&DataSource_Rezept);
    OstraDevDbDateTimePicker_Ausstellungsdatum->SetDataField(QStringLiteral("Ausstellungsdatum"));
    doctorForm->addRow(QStringLiteral("Arzt:"), DBLookupComboBox_Aerzte);
    doctorForm->addRow(QStringLiteral("BSNR:"), DBLookupComboBox_BSNR);
    doctorForm->addRow(QStringLiteral("Ausstellungsdatum:"), OstraDevDbDateTimePicker_Ausstellungsdatum);
    bottom->addWidget(doctor);
    layout->addLayout(bottom);
    LoadChildren(page);
    return page;
}

void TFRAME_Rezept_DEFAULT::SelectFirstTab()
{
    // The tab bar signals only a change of index. If tab 0 is already current, no signal comes, so
    // the panel is also activated directly below.
    TabSet_Rezept_Default->setCurrentIndex(0);
    if (!TabPanels.isEmpty() && TabPanels.first())
        OstraDevPanelControl_Rezept_Default->SetActiveIndex(TabPanels.first()->PanelIndex());
}

// --- colours ---

void TFRAME_Rezept_DEFAULT::ApplyRezeptColors()
{
    // Widgets are coloured by type and by the start of their object name, so a new panel is
    // included only if its name begins with "Panel" or "GridPanel" or if it is a TOstraDevPCPanel.
    // Data texts keep their colour, as do labels whose ParentFont property is true; a label
    // without that property is coloured.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) && !dynamic_cast<TDBText*>(w)) {
            if (!w->property("ParentFont").toBool())
                setTextColor(w, RezeptFontColor);
        } else if (dynamic_cast<TOstraDevPCPanel*>(w) || w->objectName().startsWith(QLatin1String("Panel")) ||
                   w->objectName().startsWith(QLatin1String("GridPanel"))) {
            setBackground(w, m_rezeptElementsColor);
        } else if (dynamic_cast<TDBCheckBox*>(w)) {
            setTextColor(w, RezeptFontColor);
        }
    }
    // This has to follow the loop, which has just given the panel the kind's colour because of its
    // name. The button strip of the visits is set back further down for the same reason.
    setBackground(Panel_Rezept_Kasse_Kunde, clWhite);
    QPalette tabs = TabSet_Rezept_Default->palette();
    tabs.setColor(QPalette::Window, ToQColor(m_rezeptElementsColor));
    tabs.setColor(QPalette::Button, ToQColor(m_rezeptElementsColor));
    TabSet_Rezept_Default->setPalette(tabs);
    for (int i = 0; i < ButtonGroup_Verwaltung->Count(); ++i) {
        QAbstractButton* b = ButtonGroup_Verwaltung->Button(i);
        QPalette p = b->palette();
        p.setColor(QPalette::Button, ToQColor(m_rezeptElementsColor));
        b->setPalette(p);
    }
    setBackground(this, m_rezeptElementsColor);
    setBackground(Panel_Verlauf_Buttons, clBtnFace);
    // The two bulk entries exist for Rehasport and Funktionstraining only.
    const int kind = rezeptKind();
    const bool bulk = kind == 1 || kind == 2;
    ToolButton_Bestandsdaten_erfassen->setVisible(bulk);
    Separator_Verlauf_Buttons->setVisible(bulk);
    ToolButton_Teilnahmen_Nachtragen->setVisible(bulk);
}

// --- record readers ---

QString TFRAME_Rezept_DEFAULT::RezeptTable(int Kind)
{
    // Kinds 1 and 2 share one table, and each other kind lives in tab_rezepte_pt. Load_Rezept
    // keeps the result in m_table, which the later save and the finished check use.
    return Kind == 1 || Kind == 2 ? QStringLiteral("tab_rezepte") : QStringLiteral("tab_rezepte_pt");
}

QString TFRAME_Rezept_DEFAULT::GetRezept_ID() const
{
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return KeinRezept;
    return m_rezept->FieldByName(QStringLiteral("Rezept_ID")).AsString();
}

int TFRAME_Rezept_DEFAULT::GetRezeptStandort_ID() const
{
    // -1 stands for no loaded record.
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return -1;
    return m_rezept->FieldByName(QStringLiteral("StandortID")).AsInteger();
}

TDateTime TFRAME_Rezept_DEFAULT::GetAusstellungsdatum() const
{
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return NullDate;
    // An empty date and a missing record both give NullDate, so a caller cannot tell the two apart
    // by the result.
    const TField& f = m_rezept->FieldByName(QStringLiteral("Ausstellungsdatum"));
    return f.IsNull() ? NullDate : f.AsDateTime();
}

bool TFRAME_Rezept_DEFAULT::IsKorrigiert() const
{
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return false;
    // A table without this column counts as not corrected, which is why the field is searched for
    // and not demanded.
    const TField* f = m_rezept->FindField(QStringLiteral("korrigiert"));
    return f && f->AsInteger() == 1;
}

// --- loading ---

bool TFRAME_Rezept_DEFAULT::Load_Rezept(const QString& Kunden_ID, const QString& Standort_ID, int RezeptArt,
                                        const QString& Rezept_ID)
{
    // Pending messages are processed several times during the load. The page is disabled
    // meanwhile, so that waiting clicks and keys cannot change a half-loaded record.
    setEnabled(false);
    ProcessPendingMessages();
    struct Restore
    {
        TFRAME_Rezept_DEFAULT* page;
        // The destructor runs on each way out, also when a query throws, so the page cannot stay
        // disabled or deaf to field changes.
        ~Restore()
        {
            page->m_loading = false;
            page->setEnabled(true);
        }
    } restore{this};
    m_loading = true;
    const TOstraBenutzerClass* user = LoggedInUser();
    // Without a logged-in user the right is false. ApplyKorrigiertState and eventFilter rely on
    // this value, so it is set before either can need it.
    m_abrechnungsrecht = user && user->Aenderrrechte.Abrechnungsmanagment;

    const bool pt = RezeptArt != 1 && RezeptArt != 2;
    m_table = RezeptTable(RezeptArt);
    DBCheckBoxKorrigiert->setVisible(!pt);
    // The location passes through a number before it enters the SQL text and the list filter: " 3
    // " becomes 3, and text that is no number becomes 0.
    const QString standort = QString::number(Standort_ID.trimmed().toInt());
    // Comes before the query is opened, because it reads the IK numbers again and the record's IK
    // lookup draws on them.
    Filter_IK_Leistungserbringer(RezeptArt, standort);

    TADOQuery& q = *m_rezept;
    q.Close();
    QStringList sql = {QStringLiteral("SELECT md.VertragsarztNr")};
    // Both variants deliver a column AR_Bis, so code reading the record finds the field for each
    // kind. For kinds 1 and 2 it is the latest end of a billing at stage TA or EA, and null when
    // there is none.
    sql << (pt ? QStringLiteral(",CAST(NULL AS DATE) AR_Bis")
               : QStringLiteral(
                     ",CAST((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID "
                     "AND a.Standort_ID=r.StandortID AND Stufe IN(\"TA\",\"EA\")) AS DATE) AR_Bis"));
    // The doctor is joined with a LEFT JOIN, so a prescription without a matching doctor is still
    // found, with an empty number.
    sql << QStringLiteral(",r.*") << QStringLiteral("FROM ") + m_table + QStringLiteral(" r")
        << QStringLiteral("LEFT JOIN tab_aerzte md USING(Arzt_ID)") << QStringLiteral("WHERE 1")
        << QStringLiteral("AND Kunden_ID = ") + sqlfString(Kunden_ID, true)
        << QStringLiteral("AND StandortID = ") + standort
        << QStringLiteral("AND Rezept_ID = ") + sqlfString(Rezept_ID, true);
    q.SQL = sql;
    ProcessPendingMessages();
    q.Open();
    ProcessPendingMessages();
    // No row and several rows both count as not found. The doctor list and the colours are still
    // brought up to date, but AfterLoad_Rezept is left out and the caller gets false.
    const bool found = q.RecordCount() == 1;

    if (found && !pt)
        ApplyKorrigiertState(IsKorrigiert());
    // Needs the open record, since it reads the doctor and the BSNR from it to load that one
    // doctor only.
    Load_Aerzte(true);
    VCLOptimizer().OptimizeControls(this, {});
    ProcessPendingMessages();
    ColorIKBeschreibung();
    ResetNullCheckBoxes();
    // m_loading is still true and the page still disabled here, as both are restored on return.
    // Values set in AfterLoad_Rezept therefore do not start the doctor and site handlers.
    if (found)
        AfterLoad_Rezept();
    return found;
}

void TFRAME_Rezept_DEFAULT::ApplyKorrigiertState(bool Korrigiert)
{
    TADOQuery& q = *m_rezept;
    // The mark itself depends on the billing right alone, so an entitled user can take it off
    // again. The other fields are locked as long as the mark is set.
    for (int i = 0; i < q.FieldCount(); ++i) {
        TField& f = q.Fields(i);
        if (f.FieldName().compare(QLatin1String("korrigiert"), Qt::CaseInsensitive) == 0)
            f.ReadOnly = !m_abrechnungsrecht;
        else
            f.ReadOnly = Korrigiert;
    }
    const TColor font = Korrigiert ? clInactiveCaption : clWindowText;
    // Locking the fields does not change the look of their controls, so the data-bound ones are
    // also disabled and greyed. The mark's own box is passed over to stay usable.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w == DBCheckBoxKorrigiert)
            continue;
        if (dynamic_cast<TOstraDevDbDateTimePicker*>(w) || dynamic_cast<TDBEdit*>(w) ||
            dynamic_cast<TOstraDevDbGrid*>(w) || dynamic_cast<TDBCheckBox*>(w) ||
            dynamic_cast<TDBLookupComboBox*>(w) || dynamic_cast<TDBComboBox*>(w)) {
            w->setEnabled(!Korrigiert);
            setTextColor(w, font);
        }
    }
    // Visits are still entered on a corrected prescription; its dates are checked then.
    for (QWidget* w : {static_cast<QWidget*>(OstraDevDbGrid_Rezept_Rezeptverlauf),
                       static_cast<QWidget*>(OstraDevDbDateTimePicker_Datum_Rezeptverlauf),
                       static_cast<QWidget*>(OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf),
                       static_cast<QWidget*>(DBMemo_RV_Bemerkung)}) {
        w->setEnabled(true);
        setTextColor(w, clWindowText);
    }
}

void TFRAME_Rezept_DEFAULT::Load_Aerzte(bool OnlyCurrent)
{
    // With OnlyCurrent and an open record the list holds just the prescription's doctor, enough to
    // display it. Otherwise it holds the doctors not archived, sorted by name, which is also what
    // a closed record leads to.
    TADOQuery& q = *m_rezept;
    const bool current = OnlyCurrent && q.Active();
    const QString arzt =
        current && !q.IsEmpty() ? q.FieldByName(QStringLiteral("Arzt_ID")).AsString() : QString();
    // A prescription with the pseudo BSNR gets that number as a constant in the rows below. The
    // BSNR box looks its value up in this list and could not show it from the doctor's own sites.
    const bool pseudo =
        current && !q.IsEmpty() && q.FieldByName(QStringLiteral("BSNR")).AsString() == PseudoBSNR;
    QStringList sql = {QStringLiteral("SELECT"),
                       QStringLiteral(" Arzt_ID"),
                       QStringLiteral(",VertragsarztNr"),
                       QStringLiteral(",Name_1"),
                       QLatin1Char(',') + ArztNameSQL(QStringLiteral("tab_aerzte")) + QStringLiteral(" Arzt"),
                       QStringLiteral(",Betriebsstaette_ID")};
    sql << (pseudo ? QStringLiteral(",\"999999999\" BSNR") : QStringLiteral(",BSNR"));
    // Because of the LEFT JOIN a doctor without a site still appears once, with an empty BSNR, and
    // a doctor with several sites appears once for each.
    sql << QStringLiteral("FROM tab_aerzte") << QStringLiteral("LEFT JOIN tab_aerzte_bts bt USING(Arzt_ID)")
        << QStringLiteral("WHERE 1") << QStringLiteral("AND NOT istArchiv");
    if (current)
        sql << QStringLiteral("AND Arzt_ID=") + sqlfString(arzt, true);
    else
        sql << QStringLiteral("ORDER BY Name_1");
    SetQueryLines(*ADOQuery_Aerzte, sql);
    ADOQuery_Aerzte->Open();
}

// Fills the choices of the BSNR box with the doctor's sites and one added row for the pseudo
// number. A doctor with two sites gives three rows, and an empty Arzt_ID gives the pseudo row
// alone.
void TFRAME_Rezept_DEFAULT::Load_Betriebsstaetten(const QString& Arzt_ID)
{
    QStringList sql = {QStringLiteral("SELECT * FROM ("),
                       QStringLiteral("SELECT"),
                       QStringLiteral("bt.Betriebsstaette_ID"),
                       QStringLiteral(",bt.Arzt_ID"),
                       QStringLiteral(",bt.BSNR"),
                       QStringLiteral("FROM tab_aerzte_bts bt"),
                       QStringLiteral("LEFT JOIN tab_aerzte ae ON (ae.Arzt_ID = bt.Arzt_ID)"),
                       QStringLiteral("WHERE 1")};
    // Without a doctor only the pseudo site (a LIMIT before the UNION would be refused).
    sql << (Arzt_ID.isEmpty() ? QStringLiteral("AND 0")
                              : QStringLiteral("AND ae.Arzt_ID=") + sqlfString(Arzt_ID, true));
    sql << QStringLiteral("UNION") << QStringLiteral("SELECT") << QStringLiteral("NULL Betriebsstaette_ID")
        << QStringLiteral(",0 Arzt_ID") << QStringLiteral(",\"999999999\" BSNR") << QStringLiteral(") BSNR");
    SetQueryLines(*ADOQuery_BS_Aerzte, sql);
    ADOQuery_BS_Aerzte->Open();
}

void TFRAME_Rezept_DEFAULT::Filter_IK_Leistungserbringer(int Kind, const QString& Standort_ID)
{
    TClientDataSet& list = ClientDataSet_IK_Leistungserbringer;
    // The client dataset holds a copy of the rows, so it must be closed and opened again to take
    // over the IK numbers read below.
    list.Close();
    if (!DataSetProvider_IK_Leistungserbringer.DataSet)
        return;
    // The IKs are read again whenever the page loads or the box opens: an IK entered since the
    // login shows at once, in the list and as the prescription's IK.
    if (DM_GlobalLookup)
        DM_GlobalLookup->Load_IK_Nummern();
    list.Open();
    // Two groups pass: the IKs of this location and kind, and the neutral row. For kind 2 at
    // location 3 the filter reads "((Standort_ID=3) AND (RezeptArtID = 2)) OR ((Standort_ID=0) AND
    // (RezeptArtID=0))".
    list.SetFilter(QStringLiteral("((Standort_ID=") + QString::number(Standort_ID.trimmed().toInt()) +
                   QStringLiteral(")") + QStringLiteral(" AND (") + QStringLiteral("RezeptArtID = ") +
                   QString::number(Kind) + QStringLiteral(")") + QStringLiteral(")") +
                   QStringLiteral(" OR (") + QStringLiteral("(Standort_ID=0)") + QStringLiteral(" AND") +
                   QStringLiteral(" (RezeptArtID=0)") + QStringLiteral(")"));
    list.SetFiltered(true);
    // Opening and filtering move the list away from the prescription's IK, and the description
    // edit shows the list's current row.
    showIKBeschreibung();
}

// The description edit is bound to the IK list and not to the prescription, so the list has to be
// moved to the record's IK for the right text to appear. Without a loaded record the list stays
// where it is.
void TFRAME_Rezept_DEFAULT::showIKBeschreibung()
{
    TClientDataSet& list = ClientDataSet_IK_Leistungserbringer;
    if (!list.Active() || !m_rezept->Active() || m_rezept->IsEmpty())
        return;
    list.Locate(QStringLiteral("IK_lfd"), m_rezept->FieldByName(QStringLiteral("IK_lfd")).Value());
}

void TFRAME_Rezept_DEFAULT::ColorIKBeschreibung()
{
    // Tests the looked-up number and not IK_lfd, so a running number that finds no IK is shown in
    // red as well. No loaded record counts as missing too.
    const TField* ik =
        m_rezept->Active() && !m_rezept->IsEmpty() ? m_rezept->FindField(QStringLiteral("IK")) : nullptr;
    const bool missing = !ik || ik->AsString().trimmed().isEmpty();
    QPalette p = DBEdit2->palette();
    p.setColor(QPalette::Text, ToQColor(missing ? clRed : clWindowText));
    DBEdit2->setPalette(p);
}

void TFRAME_Rezept_DEFAULT::ResetNullCheckBoxes()
{
    // Concerns the boxes in CheckBoxList that use NULL as their unchecked value. For them an empty
    // field means "no", so the box is set to unchecked and does not show an undecided state. Names
    // that match no such box are skipped.
    for (const QString& name : std::as_const(CheckBoxList)) {
        auto* box = dynamic_cast<TDBCheckBox*>(findChild<QWidget*>(name));
        if (!box || !box->ValueUnchecked().contains(QLatin1String("NULL"), Qt::CaseInsensitive))
            continue;
        TDataSet* ds = box->DataSource() ? box->DataSource()->DataSet() : nullptr;
        if (!ds || !ds->Active())
            continue;
        const TField* f = ds->FindField(box->DataField());
        if (f && f->IsNull())
            box->SetState(cbUnchecked);
    }
}

// --- default data ---

void TFRAME_Rezept_DEFAULT::SetDefaultRezeptData()
{
    TADOQuery& q = *m_rezept;
    TClientDataSet& list = ClientDataSet_IK_Leistungserbringer;
    // Two rows stand for the neutral one and a single IK of the kind, so the choice is clear. With
    // more rows the user has to choose, and with fewer there is nothing to set.
    if (!list.Active() || list.RecordCount() != 2 || !q.Active() || q.IsEmpty())
        return;
    const TField* ik = q.FindField(QStringLiteral("IK"));
    // An IK that the prescription already has is kept.
    if (ik && !ik->AsString().trimmed().isEmpty())
        return;
    // The one IK of the kind, not the neutral row; its number goes into IK_lfd, the column the
    // IK lookup follows and the save writes.
    QVariant ikLfd;
    // Takes the row with a location. From a row with location 0 and number 1 and a row with
    // location 3 and number 7, the result is 7.
    for (list.First(); !list.Eof(); list.Next())
        if (list.FieldByName(QStringLiteral("Standort_ID")).AsInteger() != 0)
            ikLfd = list.FieldByName(QStringLiteral("IK_lfd")).Value();
    if (!ikLfd.isValid())
        return;
    if (!DataSetEditing(q))
        q.Edit();
    q.FieldByName(QStringLiteral("IK_lfd")).SetValue(ikLfd);
    q.UpdateRecord();
    // m_rezeptWritten is not set here, so this Post writes the record through beforePostRezept,
    // and afterPostRezept then loads the page again.
    q.Post();
}

// --- saving ---

void TFRAME_Rezept_DEFAULT::execute(const QString& SQL)
{
    if (OnStatement)
        OnStatement(SQL);
    TADOCommand command(DMConnection());
    command.CommandText = SQL;
    command.Execute();
}

bool TFRAME_Rezept_DEFAULT::HasPendingChanges()
{
    // A visit counts as pending while its row is being edited and also after it has been posted,
    // as long as it waits in the change log. Changes to the kind's own data are not included.
    const TClientDataSet& visit = ClientDataSet_Rezeptverlauf_Edit;
    return DataSetEditing(*m_rezept) ||
           (visit.Active() && (DataSetEditing(visit) || visit.ChangeCount() > 0));
}

// Runs Write unless the prescription is finished. A false result has a side effect: the page's
// edits are dropped, since a finished prescription can no longer take them. Callers must not go on
// working with those values.
bool TFRAME_Rezept_DEFAULT::WriteUnlessFinished(const std::function<void()>& Write)
{
    TConnection* connection = DMConnection();
    if (!connection) {
        Write();
        return true;
    }
    if (WriteUnlessRezeptFertig(*connection, m_table, GetRezept_ID(), GetRezeptStandort_ID(), Write))
        return true;
    discardPageEdits();
    return false;
}

bool TFRAME_Rezept_DEFAULT::CanChangeRezept()
{
    // An empty write asks the question without changing the database. As above, a refusal discards
    // the page's edits.
    return WriteUnlessFinished([] {});
}

bool TFRAME_Rezept_DEFAULT::Save_Rezept()
{
    TADOQuery& q = *m_rezept;
    if (!q.Active())
        return true;
    try {
        // Asked first so that nobody answers the checks' questions for nothing; the write asks again.
        const bool pending = HasPendingChanges();
        if (pending && !CanChangeRezept())
            return false;
        // Every check before the first write: a refused save leaves the database as it was.
        Post_RezeptVerlauf();
        if (q.State() == dsEdit) {
            // Brings what is still only in the controls into the fields, so that the checks below
            // judge what the user sees.
            q.UpdateRecord();
            if (!Check_RequiredFields() || !Check_DataComplete()) {
                editPendingVisit();
                return false;
            }
        }
        // The state is remembered before writing, so the write and the later post agree on whether
        // the record takes part.
        const bool record = q.State() == dsEdit;
        bool visits = false;
        // Visits, the kind's data and the record stand or fall together.
        const auto write = [&] {
            visits = Write_RezeptVerlauf();
            Save_RezeptSubdata();
            // writeRezept returns false when the record has no changed column, so written means
            // that an UPDATE really ran.
            const bool written = record && writeRezept();
            // Kind 2 has a course of its own that depends on visits and record. It is updated
            // after both and inside the same write, and left alone when neither changed.
            if (rezeptKind() == 2 && (visits || written))
                Update_FktVerlauf(GetRezept_ID(), GetRezeptStandort_ID());
        };
        if (pending) {
            if (!WriteUnlessFinished(write))
                return false;
        } else if (!InteractiveSave(*DMConnection(), VerordnungGesperrtText(), [&] {
                       TTransaction transaction(*DMConnection());
                       write();
                       transaction.Commit();
                   })) {
            return false;
        }
        // These follow-up steps run only after the write has succeeded, because the refusals above
        // have already returned.
        AfterSave_RezeptVerlauf(visits);
        AfterSave_RezeptSubdata();
        if (record && q.State() == dsEdit) {
            // Only the page follows now: the record was written above.
            m_rezeptWritten = true;
            const auto done = qScopeGuard([this] { m_rezeptWritten = false; });
            if (DataSetHasChanges(&q))
                q.Post();
        }
        // Also returned when there was nothing to save, so true means that no change is left
        // behind by a refusal.
        return true;
    } catch (const EAbort&) {
        // EAbort is the silent exception: it ends the save without a further message. The general
        // handler stands last so that it does not catch this case or the lock refusal.
        editPendingVisit();
        return false;
    } catch (const ELockRefused& e) {
        // Another workstation holds the prescription: a warning, as every write of the screens.
        editPendingVisit();
        ShowLockRefusal(e);
        return false;
    } catch (const std::exception& e) {
        editPendingVisit();
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        return false;
    }
}

bool TFRAME_Rezept_DEFAULT::Check_RequiredFields()
{
    QStringList missing;
    int last = -1;
    for (int i = 0; i < Rezept_RequiredFields->Count(); ++i) {
        TField* f = Rezept_RequiredFields->GetField(i);
        if (!f)
            continue;
        // A required field may belong to another dataset than the record, so each one's controls
        // are read into its own dataset before the test.
        if (TDataSet* ds = f->DataSet(); ds && DataSetEditing(*ds))
            ds->UpdateRecord();
        // A field marked Required fails when it is null. A text field in this list fails when
        // empty even without that mark, while a number or date without it may stay null.
        const bool empty =
            (f->Required && f->IsNull()) || (IsStringFieldType(f->DataType()) && f->AsString().isEmpty());
        if (empty) {
            missing << f->DisplayLabel();
            // All missing fields are named, but only one control can get the focus, and it is the
            // last one found: if entries 0 and 2 are empty, entry 2 gets it.
            last = i;
        }
    }
    if (missing.isEmpty())
        return true;
    MessageDlg(QStringLiteral("Ergänzen Sie die nachfolgenden Angaben:\r\n\r\n") +
                   missing.join(QStringLiteral("\r\n")),
               mtError, mbOK);
    if (QWidget* control = Rezept_RequiredFields->GetDBControl(last))
        ShowAndFocusControl(control, this);
    repaint();
    return false;
}

bool TFRAME_Rezept_DEFAULT::Check_DataComplete()
{
    MessageDlg(QStringLiteral("DEBUG-MESSAGE:\n\rCheck_DataComplete muss überschrieben werden!"),
               mtInformation, mbOK);
    return true;
}

// Names the columns that the UPDATE may set, namely those that come from the prescription table
// itself. The doctor's number from the join and the computed AR_Bis are thereby left out, as the
// table has no such columns to write from this query.
QStringList TFRAME_Rezept_DEFAULT::tableFieldNames() const
{
    QStringList names;
    const std::vector<TColumnOrigin>& origins = m_rezept->ColumnOrigins();
    for (int i = 0; i < m_rezept->FieldCount(); ++i) {
        const TField& f = m_rezept->Fields(i);
        // FieldNo counts from 1, so the first column gives 0. Lookup and calculated fields have
        // the number 0, give -1 and are skipped.
        const int column = f.FieldNo() - 1;
        if (column >= 0 && column < int(origins.size()) &&
            origins[size_t(column)].Table.compare(m_table, Qt::CaseInsensitive) == 0)
            names << f.FieldName();
    }
    return names;
}

void TFRAME_Rezept_DEFAULT::beforePostRezept()
{
    // A post that comes from Save_Rezept finds the record already written and only prepares the
    // fields. A post from elsewhere, such as SetDefaultRezeptData, writes the record here.
    if (m_rezeptWritten)
        BeforeWriteRezept(*m_rezept);
    else
        writeRezept();
}

void TFRAME_Rezept_DEFAULT::BeforeWriteRezept(TDataSet&)
{
    ResetNullCheckBoxes();
}

bool TFRAME_Rezept_DEFAULT::writeRezept()
{
    TADOQuery& q = *m_rezept;
    BeforeWriteRezept(q);
    const QString update = BuildUpdateSQL(m_table, &q, tableFieldNames());
    // An empty statement means that no column changed. Without this test the WHERE clause would be
    // sent on its own.
    if (IsBlankText(update))
        return false;
    // The UPDATE ends before its condition, which is added here. Location and Rezept_ID together
    // pick the row, in the same way as Load_Rezept finds it.
    execute(update +
            SqlLinesText({QStringLiteral("WHERE 1=1 "),
                          QStringLiteral("AND StandortID = ") +
                              sqlfSingleQuoted(q.FieldByName(QStringLiteral("StandortID")).AsString(), true) +
                              QLatin1Char(' '),
                          QStringLiteral("AND Rezept_ID = ") +
                              sqlfSingleQuoted(q.FieldByName(QStringLiteral("Rezept_ID")).AsString(), true) +
                              QLatin1Char(' ')}));
    return true;
}

void TFRAME_Rezept_DEFAULT::afterPostRezept()
{
    TADOQuery& q = *m_rezept;
    // The keys are copied before the query is closed, because the fields cannot be read afterwards
    // and the reload at the end needs them.
    const QString kunde = q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
    const QString id = q.FieldByName(QStringLiteral("Rezept_ID")).AsString();
    const int standort = q.FieldByName(QStringLiteral("StandortID")).AsInteger();
    const int kind =
        Rezept_RezeptType ? Rezept_RezeptType : q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    q.Close();
    // Save_Rezept has already updated the course within its own write, so this covers the posts
    // that came another way.
    if (kind == 2 && !m_rezeptWritten)
        Update_FktVerlauf(id, standort);
    if (OstraHelper)
        OstraHelper->OstraDeleteSperrtabellenEintrag(m_table, id, LoggedInUserID(), true);
    // Loads the row from the database again, so the page shows what was stored, and the lookups,
    // locks and colours are set up anew.
    Load_Rezept(kunde, QString::number(standort), kind, id);
}

void TFRAME_Rezept_DEFAULT::SetDataChanged()
{
    // While OnInternalChangeData is set, edits do not mark the customer record as changed.
    if (!OnInternalChangeData && ParentFrameKunde)
        ParentFrameKunde->SetDataChangedSubframe();
}

// --- cancelling ---

QList<TDataSet*> TFRAME_Rezept_DEFAULT::PageDataSets()
{
    // discardPageEdits goes through this list, so a dataset that is not in it keeps its edits when
    // the user cancels.
    return {m_rezept.get(),           ADOQuery_Aerzte.get(),
            ADOQuery_BS_Aerzte.get(), &ClientDataSet_IK_Leistungserbringer,
            &m_rezeptverlauf,         &ClientDataSet_Rezeptverlauf_Edit};
}

void TFRAME_Rezept_DEFAULT::discardPageEdits()
{
    for (TDataSet* ds : PageDataSets()) {
        // Cancel comes first and ends the open edit of a row. CancelUpdates then drops the rows
        // already posted but not yet written: with two visits posted and a third being typed,
        // Cancel removes the third and CancelUpdates the other two.
        if (DataSetEditing(*ds))
            ds->Cancel();
        if (auto* cds = dynamic_cast<TClientDataSet*>(ds); cds && cds->Active() && cds->ChangeCount() > 0)
            cds->CancelUpdates();
    }
}

void TFRAME_Rezept_DEFAULT::Cancel_Rezept()
{
    // Edits are dropped only if the customer record is marked as changed, which SetDataChanged
    // brings about. The visits are read again in either case.
    if (ParentFrameKunde && ParentFrameKunde->FDataChangedValue())
        discardPageEdits();
    Reload_RezeptSubdata();
}

void TFRAME_Rezept_DEFAULT::Reload_RezeptSubdata()
{
    Load_Rezeptverlauf();
}

void TFRAME_Rezept_DEFAULT::Load_Rezeptverlauf()
{
    // Without a loaded record the visits are left as they are.
    if (m_rezept->Active() && !m_rezept->IsEmpty())
        Load_Rezeptverlauf(GetRezeptStandort_ID(), GetRezept_ID());
}

// --- the record around the page ---

bool TFRAME_Rezept_DEFAULT::IsCustomerSaved()
{
    // A page without a customer record has nothing to wait for and gets true.
    if (ParentFrameKunde && ParentFrameKunde->FDataChangedValue()) {
        MessageDlg(QStringLiteral("Der Kundendatensatz muss erst gespeichert werden!"), mtInformation, mbOK);
        return false;
    }
    return true;
}

void TFRAME_Rezept_DEFAULT::CloseRezeptPage()
{
    if (!ParentFrameKunde)
        return;
    // Set before messages are processed and the record is refreshed, so code running in between
    // can see that the page is about to close.
    isOnClose = true;
    ProcessPendingMessages();
    ProcessPendingMessages();
    ParentFrameKunde->ExtRefreshRecord();
    ProcessPendingMessages();
    // The customer record takes the page away here, so this stays the last statement: members must
    // not be used after it.
    ParentFrameKunde->CloseRezeptPage(*this);
}

void TFRAME_Rezept_DEFAULT::OstraDevPanelControl_Rezept_DefaultPanelChanging(int NewIndex, bool&)
{
    // The visits are read when their panel is first opened, which keeps loading the page short.
    // Once the list is active, switching back does not read it again.
    if (OstraDevPanelControl_Rezept_Default->GetPanel(NewIndex) == OstraDevPCPanel_Rezeptverlauf &&
        !m_rezeptverlauf.Active())
        Load_Rezeptverlauf();
}

bool TFRAME_Rezept_DEFAULT::eventFilter(QObject* watched, QEvent* event)
{
    // The visit entry gets the key first, and a key it has used goes no further.
    if (event->type() == QEvent::KeyPress && verlaufKeyPress(watched, static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == DBCheckBoxKorrigiert) {
        const bool click = event->type() == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool space =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        if (click || space) {
            if (!m_abrechnungsrecht) {
                MessageDlg(QStringLiteral("Für diese Aktion benötigen Sie Sonderrechte!"), mtWarning, mbOK);
                // Returning true swallows the event, so the box does not change for a user without
                // the billing right. With the right, the event goes on to the box after
                // korrigiertClicked has run.
                return true;
            }
            korrigiertClicked();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TFRAME_Rezept_DEFAULT::korrigiertClicked()
{
    TADOQuery& q = *m_rezept;
    if (!q.Active() || q.IsEmpty())
        return;
    TField& f = q.FieldByName(QStringLiteral("korrigiert"));
    // On a corrected prescription the other fields stay read-only, and just this one is opened so
    // that the mark can be taken off.
    f.ReadOnly = false;
    if (!DataSetEditing(q))
        q.Edit();
    // The filter runs before the box handles the event, so Checked() still gives the state before
    // this click. The box makes the change itself when it gets the event.
    f.SetAsInteger(DBCheckBoxKorrigiert->Checked() ? 1 : 0);
}
