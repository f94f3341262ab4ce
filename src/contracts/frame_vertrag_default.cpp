/*
 * Runs the page of one customer contract inside the customer record: it loads the contract with
 * its lookup lists, shows it on four tabs, applies the date rules and saves or drops the changes.
 * Load_Vertrag opens the lists first and the contract row last, because the row's calculated
 * fields and bound controls look up in them. An edit marks the customer record as changed and
 * stays in the datasets until Save_Vertrag writes services, costs, the edited visit and the
 * contract row in one transaction. After that, and after CancelVertrag, the rows are read again
 * from the database. The flag m_loading keeps handlers quiet while rows are being opened, and
 * m_acceptedAb and m_acceptedBis hold the term the date rules last let through.
 */
#include "contracts/frame_vertrag_default.h"

#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/panels/tabbedpanels.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "contracts/pruefevertraege.h"
#include "contracts/vertragscontrols.h"
#include "contracts/vertragsregeln.h"
#include "contracts/vertragsschreiben.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/kundenstammdaten.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// A page needs the customer record as its owner.
QWidget* recordOwner(QWidget* owner)
{
    // Evaluated while the base class is being constructed, so a wrong owner ends the construction
    // before one of the page's queries exists. The message comes first because Abort raises the
    // silent exception, which callers such as Load_Vertrag swallow without a word.
    if (!dynamic_cast<TKundenRecordHost*>(owner)) {
        MessageDlg(QStringLiteral("Owner von TFRAME_Rezept muss TFRAME_Kundenstammdaten sein!"), mtError,
                   mbOK);
        Abort();
    }
    return owner;
}

const QString fGueltigAb = QStringLiteral("GueltigAb");
const QString fGueltigBis = QStringLiteral("GueltigBis");
const QString fIstFertig = QStringLiteral("istFertig");

TDBText* dbText(QWidget* parent, const char* name, TDataSource* source, const char* field)
{
    auto* text = new TDBText(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->SetDataSource(source);
    text->SetDataField(QString::fromLatin1(field));
    return text;
}

QLabel* label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

// The contacts the record shows for the customer, by kind.
QString kontakt(TKundenRecordHost* host, int Kontaktart_ID)
{
    // The contact lists belong to the concrete customer frame, not to the host interface, so
    // another kind of host yields an empty text. Kind 3 is looked up in the internet list, the
    // other kinds in the phone list. A list that is not open, or has no Kontaktart_ID column yet,
    // also gives an empty text instead of an exception, since this runs while fields are being
    // calculated.
    auto* record = dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(host);
    if (!record)
        return QString();
    TClientDataSet& list =
        Kontaktart_ID == 3 ? record->ClientDataSet_Internet : record->ClientDataSet_TelFaxMo;
    if (!list.Active() || !list.FindField(QStringLiteral("Kontaktart_ID")))
        return QString();
    const QVariant v = list.Lookup(QStringLiteral("Kontaktart_ID"), Kontaktart_ID, QStringLiteral("Kontakt"));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

// The open list shows the longer RezeptArtInfo, the closed box RezeptArt. The field has to be
// switched before the base class opens the list, otherwise the list would come up with the short
// text.
void TVerordnungLookupComboBox::showPopup()
{
    SetListField(QStringLiteral("RezeptArtInfo"));
    TDBLookupComboBox::showPopup();
}

// Counterpart of showPopup: the list is closed first and the short field restored afterwards, so
// the rows do not change their text while they are still visible.
void TVerordnungLookupComboBox::hidePopup()
{
    TDBLookupComboBox::hidePopup();
    SetListField(QStringLiteral("RezeptArt"));
}

// --- construction ---

TFRAME_Vertrag_Default::TFRAME_Vertrag_Default(QWidget* AOwner, int AVertragType)
    : QFrame(recordOwner(AOwner)), ADOQuery_Vertrag(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Modelle(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Katalog(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Dienstleister(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Mitarbeiter(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Verordnungen(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Bank_Kunde(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Bank_Dienstleister(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Leistungen(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Besuche(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Kosten(std::make_unique<TADOQuery>(DMConnection()))
{
    // The order of the calls below matters. The query gets its calculated fields and handlers
    // before build binds controls to its data source, and the list datasets are prepared before
    // the grids that show them. The cast cannot give null here, because recordOwner has already
    // tested the same owner.
    Vertrag_VertragType = AVertragType;
    FParentFrameKunde = dynamic_cast<TKundenRecordHost*>(AOwner);
    setObjectName(QStringLiteral("FRAME_Vertrag_Default"));
    setupVertragQuery();
    setupListen();
    build();
}

TFRAME_Vertrag_Default::~TFRAME_Vertrag_Default()
{
    // The controls outlive the page's data: a picker losing the focus while the widgets go must
    // not reach the date rules any more.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    for (TOstraDevDbDateTimePicker* picker : findChildren<TOstraDevDbDateTimePicker*>()) {
        picker->OnCloseUp = nullptr;
        picker->OnChange = nullptr;
    }
    DetachDataControls(this);
    // The handlers are lambdas that hold this page's pointer. Datasets and data sources that
    // change state while the members are being destroyed would otherwise call into a page that is
    // already half gone. A handler newly attached to one of these datasets has to be cleared here
    // as well.
    for (TDataSource* s : {&DataSource_Vertrag, &DataSource_Leistungen, &DataSource_Besuche,
                           &DataSource_Besuch_Edit, &DataSource_Kosten})
        s->OnDataChange = nullptr, s->OnStateChange = nullptr;
    for (TDataSet* ds : std::initializer_list<TDataSet*>{ADOQuery_Vertrag.get(), &ClientDataSet_Leistungen,
                                                         &ClientDataSet_Besuche, &ClientDataSet_Besuch_Edit,
                                                         &ClientDataSet_Kosten}) {
        ds->AfterScroll = nullptr;
        ds->AfterEdit = nullptr;
        ds->AfterInsert = nullptr;
        ds->AfterDelete = nullptr;
        ds->AfterOpen = nullptr;
        ds->BeforePost = nullptr;
        ds->BeforeInsert = nullptr;
        ds->AfterPost = nullptr;
        ds->AfterCancel = nullptr;
        ds->OnCalcFields = nullptr;
    }
}

void TFRAME_Vertrag_Default::setupVertragQuery()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    q.Name = QStringLiteral("ADOQuery_Vertrag");
    // Posted rows stay here; the page writes the contract itself.
    q.LockType = ltBatchOptimistic;
    // These fields have no column in the database; calcVertragFields fills them. They serve the
    // bound texts, the tab title and other readers of the row, and vertragFieldNames keeps them
    // out of the UPDATE.
    q.AddCalcField(QStringLiteral("AbgerechnetBis"), ftDate);
    q.AddCalcField(QStringLiteral("Laufzeit_Text"), ftString, 100);
    q.AddCalcField(QStringLiteral("Modellname_Anzeige"), ftString, 100);
    q.AddCalcField(QStringLiteral("Modellname_Kurz"), ftString, 255);
    for (const char* name : {"BLZ_Dienstleister", "KTO_Dienstleister", "KIH_Dienstleister", "BLZ_Kunde",
                             "KTO_Kunde", "KIH_Kunde", "Anrede_Kunde", "Titel_Kunde", "Namenszusatz_Kunde",
                             "Vorname_Kunde", "Nachname_Kunde", "GebDat_Kunde", "Strasse_Kunde", "PLZ_Kunde",
                             "Ort_Kunde", "TelFest_Kunde", "TelMobil_Kunde", "TelFax_Kunde", "Email_Kunde"})
        q.AddCalcField(QString::fromLatin1(name), ftString, 255);
    q.OnCalcFields = [this](TDataSet& ds) { calcVertragFields(ds); };
    q.AfterOpen = [this](TDataSet&) { afterOpenVertrag(); };
    q.AfterEdit = [this](TDataSet&) { SetDataChanged(); };
    // A plain Post of the contract row writes it to the database through this handler. During a
    // save writeAll has already written the row inside the transaction, so afterSaved sets
    // m_rowWritten and the Post then merely ends the edit. Without the flag the row would be
    // written a second time, outside that transaction.
    q.BeforePost = [this](TDataSet&) {
        if (!m_rowWritten)
            writeVertragRow();
    };
    // Cancel brings the old dates back into the row, so the values derived from them must follow.
    // Had the accepted dates kept the dropped term, the next date check would compare against it
    // and take the stored date for a new entry. A pending withdrawal of renewals is forgotten for
    // the same reason: the save would still carry it out.
    q.AfterCancel = [this](TDataSet&) {
        m_laufzeitZurueck.clear();
        m_acceptedAb = FieldDay(ADOQuery_Vertrag->FindField(fGueltigAb));
        m_acceptedBis = FieldDay(ADOQuery_Vertrag->FindField(fGueltigBis));
        SetParentFrameKundeTabTitle();
        SetVertragControls();
        UpdateBindungControls();
        UpdateIntervallKosten();
    };
    DataSource_Vertrag.SetDataSet(&q);
    // A null field means that the record as a whole changed, so the controls are set again. Of the
    // single fields, just those named here influence what SetVertragControls enables or colours; a
    // field that gains such influence has to be added to the list.
    DataSource_Vertrag.OnDataChange = [this](TDataSource&, TField* field) {
        if (m_loading)
            return;
        const QString name = field ? field->FieldName() : QString();
        if (!field || name == fIstFertig || name == fGueltigAb || name == QLatin1String("Laufzeit_VI") ||
            name == QLatin1String("Laufzeit_PE") || name == QLatin1String("LastschriftErteilt"))
            SetVertragControls();
    };
}

// Fills the calculated fields from three sources: values held by the page, the lookup lists and
// the customer record. It runs whenever the row is recalculated, so it must not start an edit or a
// query. After a lookup list has been reloaded, the row needs a Resync before the new values
// appear.
void TFRAME_Vertrag_Default::calcVertragFields(TDataSet& ds)
{
    const auto text = [&ds](const char* name) {
        const TField* f = ds.FindField(QString::fromLatin1(name));
        return f ? f->AsString() : QString();
    };
    const auto set = [&ds](const char* name, const QString& value) {
        ds.FieldByName(QString::fromLatin1(name)).SetAsString(value);
    };
    // A closed list, a null key and a key without a match all end in an empty text. That lets the
    // fields be calculated while a list is not loaded yet, for example the provider's accounts,
    // which are opened only after the contract row.
    const auto lookup = [](TDataSet* list, const char* key, const QVariant& value, const char* result) {
        if (!list || !list->Active() || !value.isValid() || value.isNull())
            return QString();
        const QVariant v = list->Lookup(QString::fromLatin1(key), value, QString::fromLatin1(result));
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    };
    if (IsDaySet(FAbgerechnetBis))
        ds.FieldByName(QStringLiteral("AbgerechnetBis")).SetAsDateTime(FAbgerechnetBis);
    // The arguments are the same four facts SetVertragControls uses for the label's colour: the
    // state, the start, whether a renewal interval is set and the end of a pause. Both calls have
    // to stay alike, or text and colour would describe different states.
    const TVertragStatusAnzeige status = VertragStatusAnzeige(
        ds.FieldByName(fIstFertig).AsInteger(), FieldDay(ds.FindField(fGueltigAb)),
        !text("Laufzeit_VI").isEmpty(), FieldDay(ds.FindField(QStringLiteral("Laufzeit_PE"))));
    set("Laufzeit_Text", status.Text);
    const QVariant vm = ds.FieldByName(QStringLiteral("VM_ID")).Value();
    // A name stored with the contract wins over the name of its model. If the contract has the
    // model name "A" and the model list says "B", "A" is shown; with an empty name in the contract
    // it is "B". The short name is taken from the model list in either case.
    const QString own = text("Modellname");
    set("Modellname_Anzeige",
        own.isEmpty() ? lookup(ADOQuery_Modelle.get(), "VM_ID", vm, "Modellname") : own);
    set("Modellname_Kurz", lookup(ADOQuery_Modelle.get(), "VM_ID", vm, "AnzeigeTagesliste"));
    const QVariant bkAnbieter = ds.FieldByName(QStringLiteral("BK_ID_Dienstleister")).Value();
    set("BLZ_Dienstleister", lookup(ADOQuery_Bank_Dienstleister.get(), "BK_ID", bkAnbieter, "BLZ"));
    set("KTO_Dienstleister", lookup(ADOQuery_Bank_Dienstleister.get(), "BK_ID", bkAnbieter, "Kontonummer"));
    set("KIH_Dienstleister", lookup(ADOQuery_Bank_Dienstleister.get(), "BK_ID", bkAnbieter, "Kontoinhaber"));
    const QVariant bkKunde = ds.FieldByName(QStringLiteral("BK_ID")).Value();
    set("BLZ_Kunde", lookup(ADOQuery_Bank_Kunde.get(), "BK_ID", bkKunde, "BLZ"));
    set("KTO_Kunde", lookup(ADOQuery_Bank_Kunde.get(), "BK_ID", bkKunde, "Kontonummer"));
    set("KIH_Kunde", lookup(ADOQuery_Bank_Kunde.get(), "BK_ID", bkKunde, "Kontoinhaber"));
    // The customer's data is asked from the record's controls by name instead of being queried.
    // The fields therefore hold what those controls give at the moment of the calculation, and a
    // renamed control has to be renamed in this table too.
    if (TKundenRecordHost* host = FParentFrameKunde) {
        const struct
        {
            const char* field;
            const char* control;
        } person[] = {{"Anrede_Kunde", "Anrede"},
                      {"Titel_Kunde", "Titel"},
                      {"Namenszusatz_Kunde", "Namenszusatz"},
                      {"Vorname_Kunde", "Vorname"},
                      {"Nachname_Kunde", "Nachname"},
                      {"GebDat_Kunde", "Geburtsdatum"},
                      {"Strasse_Kunde", "Strasse"},
                      {"PLZ_Kunde", "PLZ"},
                      {"Ort_Kunde", "Ort"}};
        for (const auto& p : person)
            set(p.field, host->KundeControlText(QString::fromLatin1(p.control)));
        set("TelFest_Kunde", kontakt(host, 1));
        set("TelMobil_Kunde", kontakt(host, 2));
        set("TelFax_Kunde", kontakt(host, 7));
        set("Email_Kunde", kontakt(host, 3));
    }
}

// --- the page's look ---

void TFRAME_Vertrag_Default::build()
{
    BuildTabbedPanels(this, TabSet_Vertrag_Default, QStringLiteral("TabSet_Vertrag_Default"),
                      OstraDevPanelControl_Vertrag, QStringLiteral("OstraDevPanelControl_Vertrag"),
                      {{&OstraDevPCPanel_Leistungen, "OstraDevPCPanel_Leistungen"},
                       {&OstraDevPCPanel_Besuche, "OstraDevPCPanel_Besuche"},
                       {&OstraDevPCPanel_Vertrag, "OstraDevPCPanel_Vertrag"},
                       {&OstraDevPCPanel_Kosten, "OstraDevPCPanel_Kosten"}});

    OstraDevPCPanel_Leistungen->layout()->addWidget(buildLeistungen());
    OstraDevPCPanel_Besuche->layout()->addWidget(buildBesuche());
    OstraDevPCPanel_Vertrag->layout()->addWidget(buildVertrag());
    OstraDevPCPanel_Kosten->layout()->addWidget(buildKosten());

    // The tabs follow the order of the panels above, because one index from 0 to 3 selects the
    // tab, the panel and the branch in ShowPage. The change handler is connected after the tabs
    // are added: the first tab added to an empty tab bar becomes current and signals it, which
    // would run ShowPage while the page is still being built.
    TabSet_Vertrag_Default->addTab(QStringLiteral("Vertragsmodell / Leistungen"));
    TabSet_Vertrag_Default->addTab(QStringLiteral("Besuche auf diesen Vertrag"));
    TabSet_Vertrag_Default->addTab(QStringLiteral("Vertrag"));
    TabSet_Vertrag_Default->addTab(QStringLiteral("Vertragskosten"));
    connect(TabSet_Vertrag_Default, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
    OstraDevPanelControl_Vertrag->OnPanelChanging = [](QObject*, int desired, bool& allow) {
        allow = desired >= 0 && desired <= 3;
    };
    OstraDevPanelControl_Vertrag->SetActiveIndex(0);
    TabSet_Vertrag_Default->setCurrentIndex(0);
    ScrollPanelContents(OstraDevPanelControl_Vertrag);

    QPalette tabs = TabSet_Vertrag_Default->palette();
    tabs.setColor(QPalette::Window, ToQColor(PageColor()));
    tabs.setColor(QPalette::Button, ToQColor(PageColor()));
    TabSet_Vertrag_Default->setPalette(tabs);
}

QWidget* TFRAME_Vertrag_Default::buildVertrag()
{
    auto* page = new QWidget(OstraDevPCPanel_Vertrag);
    auto* layout = new QGridLayout(page);
    TDataSource* s = &DataSource_Vertrag;

    // Binding to a prescription.
    auto* binding = new QGroupBox(QStringLiteral(" Verknüpfung mit einer Verordnung "), page);
    binding->setObjectName(QStringLiteral("GroupBox_Verordnung"));
    auto* bindingGrid = new QGridLayout(binding);
    DBLookupComboBox_Verordnung = new TVerordnungLookupComboBox(binding);
    DBLookupComboBox_Verordnung->setObjectName(QStringLiteral("DBLookupComboBox_Verordnung"));
    DBLookupComboBox_Verordnung->SetListSource(&DataSource_Verordnungen);
    DBLookupComboBox_Verordnung->SetKeyField(QStringLiteral("Rezept_ID"));
    DBLookupComboBox_Verordnung->SetListField(QStringLiteral("RezeptArt"));
    DBLookupComboBox_Verordnung->SetDataSource(s);
    DBLookupComboBox_Verordnung->SetDataField(QStringLiteral("Verordnung_ID"));
    // The check box and the day box beside it share the field EndetMitVO. The value 1 belongs to
    // the check box, while the day list offers 0 and 2 to 32. Choosing a day therefore replaces
    // the 1 and unchecks the box, and checking the box replaces the chosen day. The two controls
    // cannot contradict each other as long as 1 stays out of the day list.
    DBCheckBox_Sofort = new TDBCheckBox(QStringLiteral(" Sofort"), binding);
    DBCheckBox_Sofort->setObjectName(QStringLiteral("DBCheckBox_Sofort"));
    DBCheckBox_Sofort->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Sofort->SetValueUnchecked(BindungSofortUnchecked());
    DBCheckBox_Sofort->SetDataSource(s);
    DBCheckBox_Sofort->SetDataField(QStringLiteral("EndetMitVO"));
    Label_Bindung_Zum = label(QStringLiteral("zum"), binding);
    DBLookupComboBox_BindungTag = VertragLookupBox(
        binding, "DBLookupComboBox_BindungTag", &DataSource_BindungTage, QStringLiteral("EndetMitVO"),
        QStringLiteral("AnzeigeText"), s, QStringLiteral("EndetMitVO"));
    Label_Bindung_Monat = label(QStringLiteral("des Monats"), binding);
    bindingGrid->addWidget(label(QStringLiteral("Verordnung:"), binding), 0, 0);
    bindingGrid->addWidget(DBLookupComboBox_Verordnung, 0, 1, 1, 4);
    bindingGrid->addWidget(label(QStringLiteral("Vertrag endet mit der Verordnung:"), binding), 1, 0);
    bindingGrid->addWidget(DBCheckBox_Sofort, 1, 1);
    bindingGrid->addWidget(Label_Bindung_Zum, 1, 2);
    bindingGrid->addWidget(DBLookupComboBox_BindungTag, 1, 3);
    bindingGrid->addWidget(Label_Bindung_Monat, 1, 4);
    bindingGrid->setColumnStretch(5, 1);
    layout->addWidget(binding, 0, 0, 1, 2);

    // Signing.
    auto* signing = new QGroupBox(QStringLiteral(" Vertragsabschluss "), page);
    signing->setObjectName(QStringLiteral("GroupBox_Vertragsabschluss"));
    auto* signingForm = new QFormLayout(signing);
    DBEdit_Modellname = new TDBEdit(signing);
    DBEdit_Modellname->setObjectName(QStringLiteral("DBEdit_Modellname"));
    DBEdit_Modellname->SetDataSource(s);
    DBEdit_Modellname->SetDataField(QStringLiteral("Modellname"));
    DBLookupComboBox_Anbieter = VertragLookupBox(
        signing, "DBLookupComboBox_Anbieter", &DataSource_Dienstleister, QStringLiteral("Dienstleister_ID"),
        QStringLiteral("Dienstleister"), s, QStringLiteral("Dienstleister_ID"));
    DBLookupComboBox_Vermittler = VertragLookupBox(
        signing, "DBLookupComboBox_Vermittler", &DataSource_Mitarbeiter, QStringLiteral("Mitarbeiter_ID"),
        QStringLiteral("Mitarbeiter"), s, QStringLiteral("Erfass_ID"));
    DBDateTimePicker_Vertragsabschluss = VertragsabschlussPicker(signing, s);
    signingForm->addRow(QStringLiteral("Vertragsmodell:"), DBEdit_Modellname);
    signingForm->addRow(QStringLiteral("Anbieter:"), DBLookupComboBox_Anbieter);
    signingForm->addRow(QStringLiteral("Vermittler:"), DBLookupComboBox_Vermittler);
    signingForm->addRow(QStringLiteral("abgeschlossen am:"), DBDateTimePicker_Vertragsabschluss);
    layout->addWidget(signing, 1, 0);

    // Term.
    auto* term = new QGroupBox(QStringLiteral(" Vertragslaufzeit "), page);
    term->setObjectName(QStringLiteral("GroupBox_Laufzeit"));
    auto* termGrid = new QGridLayout(term);
    Label_Laufzeit_Status = dbText(term, "DBText_Laufzeit_Status", s, "Laufzeit_Text");
    QFont bold = Label_Laufzeit_Status->font();
    bold.setBold(true);
    Label_Laufzeit_Status->setFont(bold);
    // The width is measured with the bold font that is actually drawn; measured with the normal
    // font, the same text could be cut off. Reserving it up front keeps the date columns in place
    // when the status text changes.
    Label_Laufzeit_Status->setMinimumWidth(
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("Vertrag ist aktiv (mit Verlängerung)")));
    DBDateTimePicker_GueltigAb = VertragDatePicker(term, "DBDateTimePicker_GueltigAb", s, fGueltigAb);
    DBDateTimePicker_GueltigBis = VertragDatePicker(term, "DBDateTimePicker_GueltigBis", s, fGueltigBis);
    // The rules look at a date once its edit is done, not at every digit typed.
    DBDateTimePicker_GueltigAb->OnCloseUp = [this](TOstraDevDbDateTimePicker*) { CheckVertragsbeginn(); };
    // An emptied date is checked at once, since no further digits are to be expected. One edit can
    // reach the check several times, by closing the calendar, by clearing and by leaving the
    // field. That does no harm, because the check returns when the date equals the one last
    // accepted.
    DBDateTimePicker_GueltigAb->OnChange = [this](TOstraDevDbDateTimePicker* p) {
        if (p->IsEmpty())
            CheckVertragsbeginn();
    };
    connect(DBDateTimePicker_GueltigAb, &QDateTimeEdit::editingFinished, this,
            [this] { CheckVertragsbeginn(); });
    DBDateTimePicker_GueltigBis->OnCloseUp = [this](TOstraDevDbDateTimePicker*) { CheckVertragsende(); };
    DBDateTimePicker_GueltigBis->OnChange = [this](TOstraDevDbDateTimePicker* p) {
        if (p->IsEmpty())
            CheckVertragsende();
    };
    connect(DBDateTimePicker_GueltigBis, &QDateTimeEdit::editingFinished, this,
            [this] { CheckVertragsende(); });
    Button_Laufzeit = new QPushButton(QStringLiteral("Laufzeiteinstellungen bearbeiten"), term);
    Button_Laufzeit->setObjectName(QStringLiteral("Button_Laufzeit"));
    connect(Button_Laufzeit, &QPushButton::clicked, this, [this] { Button_LaufzeitClick(); });
    termGrid->addWidget(Label_Laufzeit_Status, 0, 0, 1, 2);
    termGrid->addWidget(label(QStringLiteral("gültig ab:"), term), 1, 0);
    termGrid->addWidget(DBDateTimePicker_GueltigAb, 1, 1);
    termGrid->addWidget(label(QStringLiteral("gültig bis:"), term), 2, 0);
    termGrid->addWidget(DBDateTimePicker_GueltigBis, 2, 1);
    termGrid->addWidget(Button_Laufzeit, 3, 0, 1, 2);
    layout->addWidget(term, 1, 1);

    // Payment.
    auto* payment = new QGroupBox(QStringLiteral(" Zahlung "), page);
    payment->setObjectName(QStringLiteral("GroupBox_Zahlung"));
    auto* paymentGrid = new QGridLayout(payment);
    DBLookupComboBox_Zahlungsintervall =
        VertragLookupBox(payment, "DBLookupComboBox_Zahlungsintervall", &DataSource_Zahlungsintervall,
                         QStringLiteral("IntervallWertJetzt"), QStringLiteral("IntervallBez"), s,
                         QStringLiteral("ZahlungsIntervall"));
    DBLookupComboBox_AbrechnenAm = VertragLookupBox(
        payment, "DBLookupComboBox_AbrechnenAm", &DataSource_AbrechnenAm, QStringLiteral("Abrechnung_Am"),
        QStringLiteral("AnzeigeText"), s, QStringLiteral("Abrechnung_Am"));
    paymentGrid->addWidget(label(QStringLiteral("Zahlungsintervall:"), payment), 0, 0);
    paymentGrid->addWidget(DBLookupComboBox_Zahlungsintervall, 0, 1, 1, 2);
    paymentGrid->addWidget(label(QStringLiteral("Abrechnung am:"), payment), 0, 3);
    paymentGrid->addWidget(DBLookupComboBox_AbrechnenAm, 0, 4);
    auto* kinds = new QHBoxLayout;
    const char* const kindNames[][2] = {{"DBCheckBox_Barzahler", "Barzahler"},
                                        {"DBCheckBox_Lastschrift_Art", "Lastschrift"},
                                        {"DBCheckBox_Rechnung", "per Rechnung"},
                                        {"DBCheckBox_Kreditkarte", "Kreditkarte"}};
    for (int i = 0; i < 4; ++i) {
        auto* box = new TDBCheckBox(QString::fromUtf8(kindNames[i][1]), payment);
        box->setObjectName(QString::fromLatin1(kindNames[i][0]));
        // The four boxes are bound to the one field ZahlungsArt with the values 1 to 4 in the
        // order of the table. The second box, for example, gets "2" as its checked value and
        // "0;1;3;4" as its unchecked ones. Choosing it makes the other three show unchecked,
        // because "2" is in their lists. A stored 0 leaves all four unchecked.
        const QString own = QString::number(i + 1);
        QStringList others{QStringLiteral("0")};
        for (int other = 1; other <= 4; ++other)
            if (other != i + 1)
                others << QString::number(other);
        box->SetValueChecked(own);
        box->SetValueUnchecked(others.join(QLatin1Char(';')));
        box->SetDataSource(s);
        box->SetDataField(QStringLiteral("ZahlungsArt"));
        // One choice: a checked box stays checked until another one is chosen.
        box->installEventFilter(this);
        DBCheckBox_Zahlungsart << box;
        kinds->addWidget(box);
    }
    kinds->addStretch(1);
    paymentGrid->addLayout(kinds, 1, 0, 1, 5);
    DBLookupComboBox_Konto_Kunde =
        VertragLookupBox(payment, "DBLookupComboBox_Konto_Kunde", &DataSource_Bank_Kunde,
                         QStringLiteral("BK_ID"), QStringLiteral("Konto"), s, QStringLiteral("BK_ID"));
    DBLookupComboBox_Konto_Anbieter = VertragLookupBox(
        payment, "DBLookupComboBox_Konto_Anbieter", &DataSource_Bank_Dienstleister, QStringLiteral("BK_ID"),
        QStringLiteral("Konto"), s, QStringLiteral("BK_ID_Dienstleister"));
    paymentGrid->addWidget(label(QStringLiteral("Konto des Kunden:"), payment), 2, 0);
    paymentGrid->addWidget(DBLookupComboBox_Konto_Kunde, 2, 1, 1, 2);
    paymentGrid->addWidget(dbText(payment, "DBText_KIH_Kunde", s, "KIH_Kunde"), 2, 3, 1, 2);
    paymentGrid->addWidget(label(QStringLiteral("Konto des Anbieters:"), payment), 3, 0);
    paymentGrid->addWidget(DBLookupComboBox_Konto_Anbieter, 3, 1, 1, 2);
    paymentGrid->addWidget(dbText(payment, "DBText_KIH_Dienstleister", s, "KIH_Dienstleister"), 3, 3, 1, 2);
    DBCheckBox_Lastschrift = new TDBCheckBox(QStringLiteral("erteilt"), payment);
    DBCheckBox_Lastschrift->setObjectName(QStringLiteral("DBCheckBox_Lastschrift"));
    DBCheckBox_Lastschrift->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Lastschrift->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_Lastschrift->SetDataSource(s);
    DBCheckBox_Lastschrift->SetDataField(QStringLiteral("LastschriftErteilt"));
    // A redraw of the box without an open edit must not touch the dates, hence the test for
    // editing. Granting the mandate proposes the start of the contract as its start; withdrawing
    // it empties both dates, so no period remains without a mandate. SetVertragControls then
    // enables or disables the two pickers to match.
    DBCheckBox_Lastschrift->OnClick = [this](QObject*) {
        TADOQuery& q = *ADOQuery_Vertrag;
        if (!IsEditing(q))
            return;
        if (q.FieldByName(QStringLiteral("LastschriftErteilt")).AsInteger() == 1) {
            q.FieldByName(QStringLiteral("LastschriftVon")).SetValue(q.FieldByName(fGueltigAb).Value());
        } else {
            q.FieldByName(QStringLiteral("LastschriftVon")).Clear();
            q.FieldByName(QStringLiteral("LastschriftBis")).Clear();
        }
        SetVertragControls();
    };
    DBDateTimePicker_LastschriftVon =
        VertragDatePicker(payment, "DBDateTimePicker_LastschriftVon", s, QStringLiteral("LastschriftVon"));
    DBDateTimePicker_LastschriftBis =
        VertragDatePicker(payment, "DBDateTimePicker_LastschriftBis", s, QStringLiteral("LastschriftBis"));
    paymentGrid->addWidget(label(QStringLiteral("Lastschriftmandat:"), payment), 4, 0);
    paymentGrid->addWidget(DBCheckBox_Lastschrift, 4, 1);
    paymentGrid->addWidget(label(QStringLiteral("von"), payment), 4, 2, Qt::AlignRight);
    paymentGrid->addWidget(DBDateTimePicker_LastschriftVon, 4, 3);
    // The mandate's end beside its start and narrow gaps between the rows keep both dates as
    // high as their text at the main window's first size.
    paymentGrid->setVerticalSpacing(2);
    auto* mandateEnd = new QHBoxLayout;
    mandateEnd->addWidget(label(QStringLiteral("bis"), payment));
    mandateEnd->addWidget(DBDateTimePicker_LastschriftBis);
    mandateEnd->addStretch(1);
    paymentGrid->addLayout(mandateEnd, 4, 4);
    paymentGrid->setColumnStretch(4, 1);
    layout->addWidget(payment, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);
    // The signing's names (model, provider, agent) take the width the term's dates leave.
    layout->setColumnStretch(0, 1);

    // These four lists begin with a row that stands for no choice. The box for the customer's
    // account and the one for the provider's account have no such row and are left out on purpose:
    // showing their first row would look like a chosen account.
    for (TDBLookupComboBox* box :
         {DBLookupComboBox_Anbieter, DBLookupComboBox_Vermittler,
          static_cast<TDBLookupComboBox*>(DBLookupComboBox_Verordnung), DBLookupComboBox_BindungTag})
        showAuswahl(box);
    LoadChildren(page);
    return page;
}

// An empty key (or one the list does not hold) shows the list's first row, the pick row.
void TFRAME_Vertrag_Default::showAuswahl(TDBLookupComboBox* Box)
{
    connect(Box, &QComboBox::currentIndexChanged, this, [Box](int index) {
        if (index < 0 && Box->count() > 0)
            Box->setCurrentIndex(0);
    });
}

TColor TFRAME_Vertrag_Default::PageColor() const
{
    return TColor(0xE3EDD9);
}

// Setting the index signals nothing when the first tab is already current, so ShowPage is called
// explicitly to bring the panel and its details up to date. When another tab was current, ShowPage
// simply runs twice for the same index.
void TFRAME_Vertrag_Default::SelectFirstTab()
{
    TabSet_Vertrag_Default->setCurrentIndex(0);
    ShowPage(0);
}

// Entry point both for the tab bar and for code that wants a certain page. Called with 1 while tab
// 0 is current, it just moves the tab; the change signal calls it again with 1, the indexes now
// agree, and the panel is switched. Tab and panel thus stay in step whichever side started the
// change. An index outside 0 to 3 changes nothing.
void TFRAME_Vertrag_Default::ShowPage(int Index)
{
    if (Index < 0 || Index > 3)
        return;
    if (TabSet_Vertrag_Default->currentIndex() != Index) {
        // The tab's change handler comes back here.
        TabSet_Vertrag_Default->setCurrentIndex(Index);
        return;
    }
    OstraDevPanelControl_Vertrag->SetActiveIndex(Index);
    switch (Index) {
    case 0:
        UpdateLeistungDetails();
        OstraDevDbGrid_Leistungen->setFocus();
        break;
    case 1:
        UpdateBesuchBoxen();
        OstraDevDbGrid_Besuche->setFocus();
        break;
    case 2:
        SetVertragControls();
        UpdateIntervallKosten();
        break;
    case 3:
        updateKostenButtons();
        UpdateIntervallKosten();
        OstraDevDbGrid_Kosten->setFocus();
        break;
    }
}

void TFRAME_Vertrag_Default::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    UpdateIntervallKosten();
}

bool TFRAME_Vertrag_Default::eventFilter(QObject* watched, QEvent* event)
{
    // On a checked payment box, mouse presses, releases, double clicks and the space key are
    // swallowed, so the user cannot uncheck it and leave the contract without a payment kind. An
    // unchecked box gets its events as usual. Press and release have to be treated alike, as a
    // check box toggles on the release.
    if (auto* box = dynamic_cast<TDBCheckBox*>(watched); box && DBCheckBox_Zahlungsart.contains(box)) {
        const bool press = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonRelease ||
                           event->type() == QEvent::MouseButtonDblClick;
        const bool space = (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        if ((press || space) && box->Checked())
            return true;
    }
    if (watched == DBCheckBox_Gueltigkeit) {
        // This box does not toggle by itself: a left click or the space key goes to
        // gueltigkeitClicked, which decides what happens. The release is swallowed below, because
        // the box would otherwise finish the click and change its state a second time.
        const bool click = event->type() == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool space =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        if (click || space) {
            gueltigkeitClicked();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease)
            return true;
    }
    if (watched == OstraDevDbGrid_Besuche && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Delete alone does nothing in the visit grid, and is swallowed so that the grid cannot
        // apply a deletion of its own. Ctrl+Delete is what removes a visit, through DeleteBesuch.
        if (key->key() == Qt::Key_Delete) {
            if (key->modifiers() & Qt::ControlModifier)
                DeleteBesuch();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// --- loading ---

TDateTime TFRAME_Vertrag_Default::today() const
{
    // The helper's date takes precedence, and the system date is the fallback when there is no
    // helper. The time is cut off because the date rules compare whole days.
    return DateOf(OstraHelper ? OstraHelper->OstraDateToday() : Date());
}

bool TFRAME_Vertrag_Default::rowEditing() const
{
    return IsEditing(*ADOQuery_Vertrag);
}

bool TFRAME_Vertrag_Default::openList(TADOQuery& Query, const QStringList& Sql)
{
    SetQueryLines(Query, Sql);
    Query.Open();
    return Query.Active();
}

// Loads the whole page for one contract and returns false if a part cannot be opened. Errors are
// reported here, with the exception of EAbort, which stays silent. The same page object can be
// loaded again with other ids. A Standort_ID that is not a number becomes 0.
bool TFRAME_Vertrag_Default::Load_Vertrag(const QString& Kunden_ID, const QString& Standort_ID,
                                          const QString& Vertrag_ID)
{
    MyKundenId = Kunden_ID;
    MyStandortId = Standort_ID.trimmed().toInt();
    MyVertragId = Vertrag_ID;
    // Ends the loading state on every way out, including the early returns and the exceptions.
    // Without it a failed load would leave the page disabled and its handlers switched off.
    struct Restore
    {
        TFRAME_Vertrag_Default* page;
        ~Restore()
        {
            page->m_loading = false;
            page->setEnabled(true);
        }
    } restore{this};
    setEnabled(false);
    m_loading = true;
    try {
        // The chain stops at the first part that fails, and the contract is opened only after it.
        // Its calculated fields read the models and the customer's accounts as soon as the row is
        // there, and would stay empty if those lists came later.
        if (!(loadLookups() && Load_Verordnungen() && Load_Bank_Kunde() && Load_Kosten() &&
              Load_Leistungen() && Load_Besuche()))
            return false;
        if (!openVertrag())
            return false;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        return false;
    }
    // Ends the quiet phase before the guard does, so that the handlers react again when
    // correctLaufzeit reopens the row. The page itself stays disabled until the function returns,
    // which keeps input away from a row that may still be replaced.
    m_loading = false;
    correctLaufzeit();
    SetParentFrameKundeTabTitle();
    UpdateLeistungDetails();
    UpdateBesuchBoxen();
    updateKostenButtons();
    UpdateIntervallKosten();
    return true;
}

// Opens the lists that do not depend on the customer. In the provider and agent lists the constant
// s sorts the pick row (0) before the real rows (1), whatever their names. The pick row's key
// \"Auswahl\" can thereby get into a bound field, which is why writeVertragRow removes the pick
// key before writing.
bool TFRAME_Vertrag_Default::loadLookups()
{
    if (!DM_GlobalLookup)
        return false;
    const bool ok =
        openList(*ADOQuery_Modelle,
                 {QStringLiteral("SELECT AnzeigeTagesliste,VM_ID,Modellname FROM tab_vertragsmodelle")}) &&
        openList(*ADOQuery_Katalog,
                 {QStringLiteral("SELECT Dienstleistung_ID, Bezeichnung, 0 SEL"),
                  QStringLiteral("FROM tab_vertrag_dienstleistungen"), QStringLiteral("WHERE Typ = 0"),
                  QStringLiteral("ORDER BY Bezeichnung")}) &&
        openList(
            *ADOQuery_Dienstleister,
            {QStringLiteral("SELECT Dienstleister_ID, Dienstleister, Strasse, PLZ, Ort FROM ("),
             QStringLiteral("SELECT 0 s, \"Auswahl\" Dienstleister_ID, \"--- Anbieter auswählen ---\" "
                            "Dienstleister, \"\" Strasse, \"\" PLZ, \"\" Ort"),
             QStringLiteral("UNION ALL"),
             QStringLiteral("SELECT 1, d.Dienstleister_ID, CONCAT_WS(\" \", d.Name_1, d.Name_2), d.Strasse, "
                            "o.PLZ, o.Ort"),
             QStringLiteral("FROM tab_vertrag_dienstleister d"),
             QStringLiteral("LEFT JOIN tab_orte o ON (o.Ort_ID = d.Ort_ID)"),
             QStringLiteral(") x ORDER BY s, Dienstleister")}) &&
        openList(*ADOQuery_Mitarbeiter,
                 {QStringLiteral("SELECT Mitarbeiter_ID, Mitarbeiter FROM ("),
                  QStringLiteral("SELECT 0 s, \"Auswahl\" Mitarbeiter_ID, \"--- Vermittler auswählen ---\" "
                                 "Mitarbeiter"),
                  QStringLiteral("UNION ALL"),
                  QStringLiteral("SELECT 1, Mitarbeiter_ID, ") +
                      NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
                      QStringLiteral(" FROM tab_mitarbeiter"),
                  QStringLiteral(") x ORDER BY s, Mitarbeiter")}) &&
        // Reasons entered since the login are offered too.
        DM_GlobalLookup->Load_Vertrag_KostenGruende() &&
        DM_GlobalLookup->ClientDataSet_Vertrag_Zahlungsintervall.Active() &&
        DM_GlobalLookup->ClientDataSet_Vertrag_AbrechnenAm.Active();
    if (!ok)
        return false;
    DataSource_KostenGruende.SetDataSet(&DM_GlobalLookup->ADOQuery_Vertrag_KostenGruende);
    DataSource_Zahlungsintervall.SetDataSet(&DM_GlobalLookup->ClientDataSet_Vertrag_Zahlungsintervall);
    DataSource_AbrechnenAm.SetDataSet(&DM_GlobalLookup->ClientDataSet_Vertrag_AbrechnenAm);

    TMemTable& days = ClientDataSet_BindungTage;
    // The days are filled once and kept for later loads. The list holds 0 and 2 to 32, that is 32
    // rows; 1 is left out because it is the checked value of the box for an immediate end, which
    // is bound to the same field.
    if (!days.Active()) {
        days.CreateDataSet();
        days.AppendRecord({0, BindungTagText(0)});
        for (int v = 2; v <= 32; ++v)
            days.AppendRecord({v, BindungTagText(v)});
        days.First();
    }
    const QStringList* kinds = DM_GlobalLookup->GetDurchfuehrIntervallBezeichnungen();
    if (!kinds || kinds->isEmpty())
        return false;
    DBComboBox_DPZ_Art->SetItems(*kinds);
    return true;
}

bool TFRAME_Vertrag_Default::Load_Verordnungen()
{
    // The text is the prescribed number minus the count from the subquery, held at 0 at the least,
    // followed by the prescribed number. With Anzahl 10 and a count of 3 it reads "7 von 10"; with
    // a count of 12 it reads "0 von 10" instead of a negative number. The count goes into the text
    // for each prescription, so it must stay a subquery that yields a single value.
    const QString vre = QStringLiteral("(") + VisitCountSubSQL(2) + QStringLiteral(")");
    return openList(
        *ADOQuery_Verordnungen,
        {QStringLiteral("SELECT Rezept_ID, RezeptArtID, GueltigAb, GueltigBis, VRE, DPW FROM ("),
         QStringLiteral(
             "SELECT 0 s, \"Auswahl\" Rezept_ID, NULL RezeptArtID, NULL GueltigAb, NULL GueltigBis, "
             "NULL VRE, NULL DPW"),
         QStringLiteral("UNION ALL"),
         QStringLiteral("SELECT 1, r.Rezept_ID, r.RezeptArtID, r.GueltigAb, r.GueltigBis"),
         QStringLiteral(",CONCAT(GREATEST(r.Anzahl - ") + vre + QStringLiteral(", 0), \" von \", r.Anzahl)"),
         QStringLiteral(
             ",CASE r.RezeptArtID WHEN 1 THEN r.EmpfAnzProWoche WHEN 2 THEN r.DurchfuehrungProWoche "
             "ELSE NULL END"),
         QStringLiteral("FROM tab_rezepte r"),
         QStringLiteral("WHERE ") + KundeStandortWhereSQL(MyKundenId, MyStandortId, true),
         QStringLiteral(") x ORDER BY s, GueltigAb, Rezept_ID")});
}

bool TFRAME_Vertrag_Default::Load_Bank_Kunde()
{
    return openList(*ADOQuery_Bank_Kunde,
                    {QStringLiteral("SELECT CONCAT(\"BLZ \", BLZ, \" / KTO \", Kontonummer) Konto, b.*"),
                     QStringLiteral("FROM tab_bankverbindungen b"),
                     QStringLiteral("WHERE KLM_ID = ") + sqlfString(MyKundenId, true) +
                         QStringLiteral(" AND Standort_ID = ") + QString::number(MyStandortId)});
}

// Offers the accounts entered at the contract's current provider, at most the three its row refers
// to. It depends on the contract row and therefore runs after that has been opened and again when
// the provider changes. Without an open contract the provider key is empty.
void TFRAME_Vertrag_Default::Load_Bank_Dienstleister()
{
    const TField* f = ADOQuery_Vertrag->Active()
                          ? ADOQuery_Vertrag->FindField(QStringLiteral("Dienstleister_ID"))
                          : nullptr;
    const QString anbieter = f ? f->AsString() : QString();
    openList(
        *ADOQuery_Bank_Dienstleister,
        {QStringLiteral("SELECT CONCAT(\"BLZ \", b.BLZ, \" / KTO \", b.Kontonummer) Konto, b.*"),
         QStringLiteral("FROM tab_bankverbindungen b"),
         QStringLiteral("JOIN tab_vertrag_dienstleister d ON (b.BK_ID IN (d.BK1_ID, d.BK2_ID, d.BK3_ID))"),
         QStringLiteral("WHERE b.Standort_ID = 1 AND d.Dienstleister_ID = ") + sqlfString(anbieter, true)});
}

// Reads the contract together with its current runtime row, the one with the highest positive
// Laufzeit_ID. With the numbers 4, 7 and 9 stored, the subquery picks 9, so the join cannot
// multiply the contract row. The left join keeps a contract without a runtime row; its Laufzeit
// fields are then null. The result is true only for exactly one row, so a contract that is gone
// counts as a failure.
bool TFRAME_Vertrag_Default::openVertrag()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    q.Close();
    const QString id = sqlfString(MyVertragId, true);
    SetQueryLines(
        q, {QStringLiteral("SELECT v.*"),
            QStringLiteral(",l.Laufzeit_ID, l.LaufzeitStatus Laufzeit_ST, l.VertragGueltigAb Laufzeit_GA"),
            QStringLiteral(",l.VertragGueltigBis Laufzeit_GB, l.KuendigungIntervall Laufzeit_KI"),
            QStringLiteral(
                ",l.VerlaengerungIntervall Laufzeit_VI, l.PauseBeginn Laufzeit_PB, l.PauseEnde Laufzeit_PE"),
            QStringLiteral(",l.PauseGrund Laufzeit_PG, IFNULL(l.PauseModus, \"0\") Laufzeit_PM"),
            QStringLiteral(",l.PauseKommentar Laufzeit_PK, l.Erfass_Datum Laufzeit_ED"),
            QStringLiteral("FROM tab_vertraege v"),
            QStringLiteral(
                "LEFT JOIN tab_vertraege_laufzeit l ON (l.Vertrag_ID = v.Rezept_ID AND l.Standort_ID = "
                "v.StandortID"),
            QStringLiteral(" AND l.Laufzeit_ID = (SELECT MAX(x.Laufzeit_ID) FROM tab_vertraege_laufzeit x"),
            QStringLiteral(
                " WHERE x.Vertrag_ID = v.Rezept_ID AND x.Standort_ID = v.StandortID AND x.Laufzeit_ID > 0))"),
            QStringLiteral("WHERE v.Kunden_ID = ") + sqlfString(MyKundenId, true),
            QStringLiteral("AND v.Rezept_ID = ") + id,
            QStringLiteral("AND v.StandortID = ") + QString::number(MyStandortId)});
    q.Open();
    return q.Active() && q.RecordCount() == 1;
}

// Runs after every opening of the row, also after the reloads that follow a save or a cancel, and
// so sets formats, field handlers and accepted dates anew each time. The accepted dates must come
// from the freshly stored row: the date checks take a difference from them for a change by the
// user.
void TFRAME_Vertrag_Default::afterOpenVertrag()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    for (const char* name : {"GueltigAb", "GueltigBis", "Vertragsabschluss", "LastschriftVon",
                             "LastschriftBis", "Laufzeit_PE", "AbgerechnetBis"})
        if (TField* f = q.FindField(QString::fromLatin1(name)))
            f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
    if (TField* f = q.FindField(QStringLiteral("Dienstleister_ID")))
        f->OnChange = [this](TField&) {
            // The new provider's accounts have to be loaded before the Resync, because that
            // recalculates the row's account texts from this list. In the reverse order they would
            // still show the previous provider's accounts.
            Load_Bank_Dienstleister();
            ADOQuery_Vertrag->Resync();
        };
    if (TField* f = q.FindField(QStringLiteral("Verordnung_ID")))
        f->OnChange = [this](TField&) { UpdateBindungControls(); };
    if (TField* f = q.FindField(QStringLiteral("ZahlungsIntervall")))
        f->OnChange = [this](TField&) { UpdateIntervallKosten(); };
    Load_Bank_Dienstleister();
    m_laufzeitZurueck.clear();
    m_acceptedAb = FieldDay(q.FindField(fGueltigAb));
    m_acceptedBis = FieldDay(q.FindField(fGueltigBis));
    UpdateBindungControls();
    SetVertragControls();
}

// The contract row follows its current runtime row: a term or status that differs (another
// workstation or the daily check wrote the runtime) is taken over and written at once. What is
// written is decided on the rows as stored under the contract row's lock, not on the ones just
// loaded: a runtime changed in between is followed as it is now.
void TFRAME_Vertrag_Default::correctLaufzeit()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    if (!q.Active() || q.IsEmpty() || q.FieldByName(QStringLiteral("Laufzeit_ID")).IsNull())
        return;
    // Two empty dates count as equal, an empty and a set one as different. An open-ended contract
    // with an open-ended runtime therefore needs no correction, whereas an end that exists in just
    // one of the two rows does.
    const auto sameDay = [](TDateTime a, TDateTime b) {
        return IsDaySet(a) == IsDaySet(b) && (!IsDaySet(a) || a == b);
    };
    const TDateTime ga = FieldDay(q.FindField(QStringLiteral("Laufzeit_GA")));
    const TDateTime gb = FieldDay(q.FindField(QStringLiteral("Laufzeit_GB")));
    const int status = q.FieldByName(QStringLiteral("Laufzeit_ST")).AsInteger();
    if (sameDay(ga, FieldDay(q.FindField(fGueltigAb))) && sameDay(gb, FieldDay(q.FindField(fGueltigBis))) &&
        status == q.FieldByName(fIstFertig).AsInteger())
        return;
    // Opening the page waits for another workstation's lock no longer than a save does; refused,
    // the page shows the contract as stored and follows its runtime when it is opened again.
    bool written = false;
    ShowingLockRefusal([&] {
        TConnection& c = ContractConnection();
        written = RefuseLockConflict(c, VertragGesperrtText(), [&] {
            return WriteLaufzeitNachStand(c, MyVertragId, MyStandortId, VertragFolgtLaufzeit);
        });
    });
    // The row is read again even when nothing was written: the stored state may have changed since
    // the page loaded it, which can be the very reason why no correction was needed any more. The
    // message is tied to an actual write, so a refused lock does not claim an adjustment.
    openVertrag();
    if (written)
        MessageDlg(QStringLiteral("Die Laufzeitdaten wurden angepasst.\r\n"), mtInformation, mbOK);
}

// --- the contract row's rules ---

void TFRAME_Vertrag_Default::SetDataChanged()
{
    if (!m_loading && FParentFrameKunde)
        FParentFrameKunde->SetDataChangedSubframe();
}

QString TFRAME_Vertrag_Default::TabTitle() const
{
    const TADOQuery& q = *ADOQuery_Vertrag;
    if (!q.Active() || q.IsEmpty())
        return QString();
    return VertragTabTitel(q.FieldByName(QStringLiteral("Modellname_Kurz")).DisplayText(),
                           q.FieldByName(QStringLiteral("Modellname_Anzeige")).DisplayText(), MyVertragId,
                           FieldDay(q.FindField(fGueltigAb)));
}

void TFRAME_Vertrag_Default::SetParentFrameKundeTabTitle()
{
    if (FParentFrameKunde)
        FParentFrameKunde->SetVertragTabTitle(*this, TabTitle());
}

// Brings the enabled state of the controls and the status colour in line with the row. It reads
// the fields and writes none, so it can be called after any change without opening an edit. Which
// of provider, start and end may still be changed follows from the contract's state, its start and
// the day up to which it is billed.
void TFRAME_Vertrag_Default::SetVertragControls()
{
    const TADOQuery& q = *ADOQuery_Vertrag;
    if (!q.Active() || q.IsEmpty())
        return;
    const TVertragControlStates s = VertragControlStates(q.FieldByName(fIstFertig).AsInteger(),
                                                         FieldDay(q.FindField(fGueltigAb)), FAbgerechnetBis);
    DBLookupComboBox_Anbieter->setEnabled(s.Anbieter);
    DBDateTimePicker_GueltigAb->setEnabled(s.Beginn);
    DBDateTimePicker_GueltigBis->setEnabled(s.Ende);
    const bool mandat = q.FieldByName(QStringLiteral("LastschriftErteilt")).AsInteger() == 1;
    DBDateTimePicker_LastschriftVon->setEnabled(mandat);
    DBDateTimePicker_LastschriftBis->setEnabled(mandat);
    const TVertragStatusAnzeige status =
        VertragStatusAnzeige(q.FieldByName(fIstFertig).AsInteger(), FieldDay(q.FindField(fGueltigAb)),
                             !q.FieldByName(QStringLiteral("Laufzeit_VI")).AsString().isEmpty(),
                             FieldDay(q.FindField(QStringLiteral("Laufzeit_PE"))));
    QPalette palette = Label_Laufzeit_Status->palette();
    palette.setColor(QPalette::WindowText, ToQColor(status.Color));
    Label_Laufzeit_Status->setPalette(palette);
}

void TFRAME_Vertrag_Default::UpdateBindungControls()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    if (!q.Active() || q.IsEmpty())
        return;
    const bool bound = HatVerordnung(q.FieldByName(QStringLiteral("Verordnung_ID")).AsString());
    for (QWidget* w : std::initializer_list<QWidget*>{DBCheckBox_Sofort, DBLookupComboBox_BindungTag,
                                                      Label_Bindung_Zum, Label_Bindung_Monat})
        w->setEnabled(bound);
    // An end together with the prescription makes no sense without one, so the value goes back to
    // 0 when the prescription is removed. This happens only in an open edit. On a row that is
    // merely shown, setting the field would not be allowed, and opening the page must not create a
    // change. The comparison with 0 avoids an assignment that changes nothing.
    TField& endet = q.FieldByName(QStringLiteral("EndetMitVO"));
    if (IsEditing(q) && !bound && endet.AsInteger() != 0)
        endet.SetAsInteger(0);
}

void TFRAME_Vertrag_Default::CheckVertragsbeginn()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    if (m_loading || m_checkingDates || !q.Active() || q.IsEmpty())
        return;
    // A message, or the picker disabled by the outcome, takes the focus from the picker, whose
    // edit then ends again: that is no new date.
    m_checkingDates = true;
    const auto checked = qScopeGuard([this] { m_checkingDates = false; });
    const TDateTime start = FieldDay(q.FindField(fGueltigAb));
    // Nothing is checked if the date is the one last accepted, including the case that both are
    // empty. Leaving the picker without a change therefore causes neither a message nor an edit.
    if (IsDaySet(start) == IsDaySet(m_acceptedAb) && (!IsDaySet(start) || start == m_acceptedAb))
        return;
    const QString refusal = VertragsbeginnAblehnung(start, FieldDay(q.FindField(fGueltigBis)));
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, mtWarning, mbOK);
        // A refused start is replaced by the last accepted one, and m_acceptedAb stays as it is.
        // If 01.03. was accepted and 01.06. is refused, the field shows 01.03. again and the next
        // check finds no difference. The row has to be in edit mode before the field can be set.
        if (!IsEditing(q))
            q.Edit();
        q.FieldByName(fGueltigAb).SetAsDateTime(m_acceptedAb);
    } else {
        m_acceptedAb = start;
    }
    SetVertragControls();
    SetParentFrameKundeTabTitle();
    UpdateIntervallKosten();
}

// Applies a changed end of the contract. The decision lies in VertragsendeFolge, which gets the
// dates, the billed day, the notice interval and callbacks for asking the user and for reading the
// runtime; this method carries out the result on the row. Nothing is stored here, so the outcome
// can still be cancelled until the save.
void TFRAME_Vertrag_Default::CheckVertragsende()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    if (m_loading || m_checkingDates || !q.Active() || q.IsEmpty())
        return;
    m_checkingDates = true;
    const auto checked = qScopeGuard([this] { m_checkingDates = false; });
    const TDateTime end = FieldDay(q.FindField(fGueltigBis));
    if (IsDaySet(end) == IsDaySet(m_acceptedBis) && (!IsDaySet(end) || end == m_acceptedBis))
        return;
    const TDateTime now = today();
    // An end before the start of a renewal written as a term of its own goes by the contract's
    // runtime rows as stored now; the save refuses when they changed since the page was loaded.
    const auto laufzeit = [this](TGespeicherteLaufzeit& stand, TVertragsverlauf& verlauf) {
        // Handed over as a callback, so the database is asked only if the decision needs the
        // runtime rows. The order counts: if the current runtime cannot be read, the course of the
        // terms is not read either and the caller gets false.
        if (!LeseLaufzeit(ContractConnection(), MyVertragId, MyStandortId, stand))
            return false;
        verlauf = LeseVertragsverlauf(ContractConnection(), MyVertragId, MyStandortId);
        return true;
    };
    const TVertragsendeFolge f = VertragsendeFolge(
        end, m_acceptedBis, FieldDay(q.FindField(fGueltigAb)), FAbgerechnetBis, now,
        q.FieldByName(QStringLiteral("Laufzeit_KI")).AsString(),
        [](const QString& notice) { return MessageDlg(notice, mtInformation, mbOKCancel) == mrOk; },
        laufzeit);
    if (!f.Ablehnung.isEmpty())
        MessageDlg(f.Ablehnung, mtWarning, mbOK);
    if (!IsEditing(q))
        q.Edit();
    // There are three outcomes. The old end comes back; or the end lies in an earlier term, in
    // which case start and end are both taken from that term; or neither applies and the date
    // typed by the user stays as it is. The second one changes the start too, so m_acceptedAb has
    // to follow, or the start check would take it for a user's entry.
    if (f.Zurueck) {
        q.FieldByName(fGueltigBis).SetAsDateTime(m_acceptedBis);
    } else if (IsDaySet(f.Ende)) {
        // The term of the row that holds the end; the renewals after it, with the pause typed on
        // the current one, are taken back by the save.
        q.FieldByName(fGueltigBis).SetAsDateTime(f.Ende);
        q.FieldByName(fGueltigAb).SetAsDateTime(f.Beginn);
        m_acceptedAb = FieldDay(q.FindField(fGueltigAb));
        for (const char* name : {"Laufzeit_PB", "Laufzeit_PE", "Laufzeit_PG", "Laufzeit_PK"})
            if (TField* pause = q.FindField(QString::fromLatin1(name)))
                pause->Clear();
        if (TField* modus = q.FindField(QStringLiteral("Laufzeit_PM")))
            modus->SetAsString(QStringLiteral("0"));
        // Noted here and handed to StoreLaufzeitChange with the save. Until then the stored
        // renewals are untouched, and a cancel of the edit clears the note again.
        m_laufzeitZurueck = f.LaufzeitZurueck;
        SetParentFrameKundeTabTitle();
    }
    // Ending the contract is independent of the branches above and marks the row as finished with
    // today's date, not with the contract's end. With an end of 30.06. entered on 15.05.,
    // FertigDatum becomes 15.05.
    if (f.Beenden) {
        q.FieldByName(fIstFertig).SetAsInteger(1);
        q.FieldByName(QStringLiteral("FertigDatum")).SetAsDateTime(now);
    }
    // Read back from the field instead of taken from the typed value, because the branches above
    // may have replaced it. What stands in the row now is the accepted end.
    m_acceptedBis = FieldDay(q.FindField(fGueltigBis));
    SetVertragControls();
    UpdateIntervallKosten();
}

void TFRAME_Vertrag_Default::Button_LaufzeitClick()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    if (!q.Active() || q.IsEmpty())
        return;
    // The dialog works on the same row as the page. When it is confirmed, its dates are adopted as
    // accepted, so that a picker losing the focus later does not run the rules on them as if they
    // had been typed. The Resync recalculates the status text, which depends on the term.
    if (!EditLaufzeit(q, FAbgerechnetBis, this))
        return;
    m_acceptedAb = FieldDay(q.FindField(fGueltigAb));
    m_acceptedBis = FieldDay(q.FindField(fGueltigBis));
    q.Resync();
    SetVertragControls();
    SetParentFrameKundeTabTitle();
    UpdateIntervallKosten();
}

// --- saving ---

QStringList TFRAME_Vertrag_Default::vertragFieldNames() const
{
    QStringList names;
    const std::vector<TColumnOrigin>& origins = ADOQuery_Vertrag->ColumnOrigins();
    for (int i = 0; i < ADOQuery_Vertrag->FieldCount(); ++i) {
        const TField& f = ADOQuery_Vertrag->Fields(i);
        // Field numbers start at 1 and the list of column origins at 0, so field number 3 is
        // looked up at index 2. A number of 0 gives -1 and is skipped. The comparison of the
        // origin table also drops the joined runtime columns, which must not appear in an UPDATE
        // of tab_vertraege.
        const int column = f.FieldNo() - 1;
        if (column >= 0 && column < int(origins.size()) &&
            origins[size_t(column)].Table.compare(QLatin1String("tab_vertraege"), Qt::CaseInsensitive) == 0)
            names << f.FieldName();
    }
    return names;
}

void TFRAME_Vertrag_Default::execute(const QString& SQL)
{
    // Uses the same connection as the lock and the save's transaction. On another connection the
    // statement would not be undone with the rest when the save fails, and could wait for the lock
    // the save itself holds.
    TADOCommand command(&ContractConnection());
    command.CommandText = SQL;
    command.Execute();
}

// The pick rows' key is never stored; then the changed columns of the contract, with the runtime
// row a change of its term or status needs.
void TFRAME_Vertrag_Default::writeVertragRow()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    // A field still holding the pick key means that nothing was chosen. A required column gets an
    // empty string, the others become null. This has to happen before the UPDATE is built, because
    // that takes its values from these fields.
    for (int i = 0; i < q.FieldCount(); ++i) {
        TField& f = q.Fields(i);
        if (f.FieldKind() == fkData && IsStringFieldType(f.DataType()) && f.AsString() == AuswahlKey) {
            if (f.Required)
                f.SetAsString(QString());
            else
                f.Clear();
        }
    }
    // The statement stays empty when no contract column has changed, and then nothing is executed;
    // a WHERE clause alone would be invalid SQL. The step is passed on as a function so that
    // StoreLaufzeitChange can combine it with the runtime row, which may need writing even when
    // this part has nothing to do.
    const auto update = [this, &q] {
        const QString sql = BuildUpdateSQL(QStringLiteral("tab_vertraege"), &q, vertragFieldNames());
        if (!IsBlankText(sql))
            execute(sql + QLatin1Char(' ') + BuildKeyWhereSQL(16 + 4, &q));
    };
    StoreLaufzeitChange(ContractConnection(), q, update, m_laufzeitZurueck);
}

// Saves the page and returns whether the customer record may go on. A page without an open
// contract has nothing to save and counts as success. The order is to complete pending input,
// check, write in the transaction, and then update the page's own data. A false result leaves the
// user on a page that can still be corrected.
bool TFRAME_Vertrag_Default::Save_Vertrag()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    if (!q.Active())
        return true;
    try {
        postPendingEdits();
        // A visit without a service is refused before anything is written.
        if (besuchEditing() && !CheckVisitLeistung(&ClientDataSet_Besuch_Edit, false)) {
            ShowPage(1);
            MessageDlg(
                QStringLiteral("Es wurde keine Leistung ausgewählt, Besuch kann nicht gespeichert werden!"),
                mtInformation, mbOK);
            return false;
        }
        // An edit that changed nothing is cancelled.
        if (rowEditing())
            DataSetHasChanges(&q);
        // Has to come after the pending edits were posted and an unchanged edit was cancelled,
        // otherwise a row that was merely opened for editing would start a save. An open contract
        // edit counts as a pending write, so the result returned here is true.
        if (!hasPendingWrites())
            return !rowEditing();
        // The note belongs to a save of this contract; the customer record saves every open
        // contract page with its own data, and an unchanged page has nothing to save.
        if (ClientDataSet_Leistungen.Active() && ClientDataSet_Leistungen.IsEmpty())
            MessageDlg(QStringLiteral("Für den Vertrag \"") +
                           q.FieldByName(QStringLiteral("Modellname_Anzeige")).AsString() +
                           QStringLiteral("\" wurden noch keine Leistungen zugewiesen"),
                       mtInformation, mbOK);
        // afterSaved is reached only if the writing came back without an exception. If it ran
        // earlier, a rollback would leave the datasets without the changes the database has not
        // taken, and a second attempt would have nothing to write.
        WriteVertragInteraktiv(ContractConnection(), [this] { writeAll(); });
        afterSaved();
    } catch (const EAbort&) {
        return false;
    } catch (const ELockRefused& e) {
        // Nothing was written; the page keeps every change for a later save.
        ShowLockRefusal(e);
        return false;
    } catch (const std::exception& e) {
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        return false;
    }
    UpdateLeistungDetails();
    SetVertragControls();
    UpdateIntervallKosten();
    return !rowEditing();
}

// Everything the page has to write, in the order services, costs, the edited visit, the contract
// row with its runtime row; the contract's row is locked first, as by every writer of its rows.
// Runs inside the save's transaction; the page's data keep their changes until it has committed.
void TFRAME_Vertrag_Default::writeAll()
{
    LockVerordnung(ContractConnection(), QStringLiteral("tab_vertraege"), MyVertragId, MyStandortId,
                   TRezeptSperre::Rezept);
    if (ClientDataSet_Leistungen.Active()) {
        ClientDataSet_Leistungen.ForEachChange(ukModify, [this](TDataSet& d) { writeLeistung(d, ukModify); });
        ClientDataSet_Leistungen.ForEachChange(ukInsert, [this](TDataSet& d) { writeLeistung(d, ukInsert); });
    }
    if (ClientDataSet_Kosten.Active()) {
        // Deletions go first, then changes, then new rows, so a new cost item cannot collide with
        // one the user has just removed.
        ClientDataSet_Kosten.ForEachChange(ukDelete, [this](TDataSet& d) { writeKosten(d, ukDelete); });
        ClientDataSet_Kosten.ForEachChange(ukModify, [this](TDataSet& d) { writeKosten(d, ukModify); });
        ClientDataSet_Kosten.ForEachChange(ukInsert, [this](TDataSet& d) { writeKosten(d, ukInsert); });
    }
    writeBesuch();
    // An untouched contract row is left alone, even if services or costs are written. Its edit
    // stays open here: the transaction can still fail, and the changed values are needed for
    // another attempt.
    if (rowEditing())
        writeVertragRow();
}

void TFRAME_Vertrag_Default::afterSaved()
{
    TADOQuery& q = *ADOQuery_Vertrag;
    if (rowEditing()) {
        // The flag makes the BeforePost handler skip the write that writeAll has already done, so
        // this Post just closes the edit. It is taken back on an exception too, because a later
        // Post would otherwise silently leave the row unwritten.
        m_rowWritten = true;
        try {
            q.Post();
        } catch (...) {
            m_rowWritten = false;
            throw;
        }
        m_rowWritten = false;
    }
    // The stored rows with their numbers.
    Load_Leistungen();
    Load_Kosten();
    Load_Besuche();
    // Reopening the row changes its fields without any action by the user. With the flag set, the
    // data source's handler and the date checks ignore that, and the customer record is not marked
    // as changed straight after the save.
    m_loading = true;
    openVertrag();
    m_loading = false;
    SetParentFrameKundeTabTitle();
}

bool TFRAME_Vertrag_Default::hasPendingWrites()
{
    // The lists count their posted changes, while the visit and the contract row count as soon as
    // they are in edit mode. A list edit that is still open may be missing from the count, which
    // is why Save_Vertrag calls postPendingEdits first.
    return (ClientDataSet_Leistungen.Active() && ClientDataSet_Leistungen.ChangeCount() > 0) ||
           (ClientDataSet_Kosten.Active() && ClientDataSet_Kosten.ChangeCount() > 0) || besuchEditing() ||
           rowEditing();
}

// Pending edits of the lists are posted first: a cost item the checks refuse stops the save
// before anything is written.
void TFRAME_Vertrag_Default::postPendingEdits()
{
    // The two lists are posted into their change logs, which does not yet reach the database.
    // Visit and contract row just take over the text from their controls and remain in edit mode,
    // because writeAll writes them from there. Posting the contract row here would write it
    // through BeforePost, outside the save's transaction.
    for (TDataSet* ds : std::initializer_list<TDataSet*>{&ClientDataSet_Leistungen, &ClientDataSet_Kosten})
        if (ds->Active())
            ds->CheckBrowseMode();
    if (besuchEditing())
        ClientDataSet_Besuch_Edit.UpdateRecord();
    if (rowEditing())
        ADOQuery_Vertrag->UpdateRecord();
}

// --- cancelling ---

bool TFRAME_Vertrag_Default::CancelVertrag()
{
    // Without changes in the customer record there is nothing to take back, and the reload is
    // spared. Otherwise open edits are dropped, and lists and contract are read again, which also
    // discards list changes that were already posted but not saved.
    if (!FParentFrameKunde || !FParentFrameKunde->FDataChangedValue())
        return true;
    const QList<TDataSet*> datasets{ADOQuery_Vertrag.get(), &ClientDataSet_Leistungen, &ClientDataSet_Besuche,
                                    &ClientDataSet_Besuch_Edit, &ClientDataSet_Kosten};
    // Walked backwards, so the contract row is cancelled last. Its AfterCancel handler then
    // updates title, controls and costs after the edits of the dependent lists are gone.
    for (qsizetype i = datasets.size() - 1; i >= 0; --i)
        if (IsEditing(*datasets[i]))
            datasets[i]->Cancel();
    bool ok = false;
    try {
        ok = Load_Leistungen() && Load_Kosten() && Load_Besuche();
        // The contract as it is stored now, so that a save refused because its runtime was
        // changed elsewhere meanwhile can be made again on the stored runtime.
        if (ADOQuery_Vertrag->Active()) {
            m_loading = true;
            const auto loaded = qScopeGuard([this] { m_loading = false; });
            // The call stands before ok on purpose: the contract is reopened even if one of the
            // lists failed to load, and the earlier failure still makes the result false. With the
            // operands swapped, a failed list would leave the old contract row on the page.
            ok = openVertrag() && ok;
        }
        correctLaufzeit();
        SetParentFrameKundeTabTitle();
    } catch (const std::exception& e) {
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        ok = false;
    }
    UpdateIntervallKosten();
    UpdateBesuchBoxen();
    UpdateBindungControls();
    return ok;
}
