/*
 * Looks for stored customers that resemble a new one and lets the user decide what happens.
 * CheckKundeBestand runs the statement of KundeBestandSQL, returns at once when it finds nothing,
 * and otherwise shows the rows in a modal dialog. Selecting a row reopens the detail query for it,
 * and the events of that query decide whether the load button is enabled. The two choice buttons
 * each set a flag and close through done, which settles the modal result that CheckKundeBestand
 * turns into its return value, the id or an abort.
 */
#include "customers/record/form_dlg_check_kunde_bestand.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dbedit.h"
#include "platform/exceptions.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TFORM_DLG_CHECK_KUNDE_BESTAND* FORM_DLG_CHECK_KUNDE_BESTAND = nullptr;

} // namespace

TFORM_DLG_CHECK_KUNDE_BESTAND::TFORM_DLG_CHECK_KUNDE_BESTAND(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()),
      ADOQuery_Kunde_Details(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("FORM_DLG_CHECK_KUNDE_BESTAND"));
    setWindowTitle(QStringLiteral("KUNDEN - BESTANDSPRÜFUNG"));
    ADOQuery_Kunde_Details->Name = QStringLiteral("ADOQuery_Kunde_Details");
    ADOQuery_Kunde_Details->LockType = ltReadOnly;
    // Scroll and open share one handler, so the load button is judged again whenever the detail
    // query has been opened for another row.
    ADOQuery_Kunde_Details->AfterScroll = [this](TDataSet&) { ADOQuery_Kunde_DetailsAfterScroll(); };
    ADOQuery_Kunde_Details->AfterOpen = [this](TDataSet&) { ADOQuery_Kunde_DetailsAfterScroll(); };
    DataSource_Kunde_Details.SetDataSet(ADOQuery_Kunde_Details.get());
    ClientDataSet_Kunde_Bestand.Name = QStringLiteral("ClientDataSet_Kunde_Bestand");
    // The provider has no dataset yet. CheckKundeBestand assigns it before it opens the list.
    ClientDataSet_Kunde_Bestand.SetProvider(&DataSetProvider_Kunde_Bestand);
    ClientDataSet_Kunde_Bestand.AfterScroll = [this](TDataSet&) { ClientDataSet_Kunde_BestandAfterScroll(); };
    ClientDataSet_Kunde_Bestand.AfterOpen = [this](TDataSet&) { ClientDataSet_Kunde_BestandAfterScroll(); };
    DataSource_Kunde_Bestand.SetDataSet(&ClientDataSet_Kunde_Bestand);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Sollte sich der Kunde bereits im Datenbestand  befinden, gehen Sie wie folgt vor..."),
        this));
    OstraDevDbGrid_Kundenliste = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Kundenliste->setObjectName(QStringLiteral("OstraDevDbGrid_Kundenliste"));
    OstraDevDbGrid_Kundenliste->DoLoaded();
    OstraDevDbGrid_Kundenliste->SetReadOnly(true);
    // This column gets no field name, so it is bound to no value of the candidate row.
    TOstraDevColumn* marker = OstraDevDbGrid_Kundenliste->Columns().Add();
    marker->SetWidth(25);
    TOstraDevColumn* kunde = OstraDevDbGrid_Kundenliste->Columns().Add();
    kunde->SetFieldName(QStringLiteral("Kunde"));
    kunde->SetWidth(443);
    kunde->SetAutoWidth(true);
    TOstraDevColumn* geburt = OstraDevDbGrid_Kundenliste->Columns().Add();
    geburt->SetFieldName(QStringLiteral("Geburtsdatum"));
    // Wide enough for its title in the program's font.
    geburt->SetWidth(90);
    geburt->SetAlignment(Qt::AlignCenter);
    OstraDevDbGrid_Kundenliste->SetDataSource(&DataSource_Kunde_Bestand);
    OstraDevDbGrid_Kundenliste->setMinimumSize(580, 160);
    layout->addWidget(OstraDevDbGrid_Kundenliste, 1);
    layout->addWidget(new QLabel(
        QStringLiteral("Markieren Sie den Kunden in obiger Liste und wählen dann Kunde laden..."), this));

    auto* details = new QGroupBox(QStringLiteral(" Kundendaten "), this);
    auto* grid = new QGridLayout(details);
    int row = 0;
    // The element type is deduced from the first entry, the only one to name std::pair. Each field
    // name also forms the object name, so Name_1 gives DBText_Name_1. The captions are read as
    // UTF-8 because of the ß in Straße.
    for (auto [caption, field] : {std::pair{"Vorname", "Name_1"},
                                  {"Nachname", "Name_2"},
                                  {"Straße", "Strasse"},
                                  {"Plz", "PLZ"},
                                  {"Ort", "Ort"},
                                  {"Standort", "Standort"}}) {
        auto* text = new TDBText(details);
        text->setObjectName(QStringLiteral("DBText_") + QString::fromLatin1(field));
        text->SetDataSource(&DataSource_Kunde_Details);
        text->SetDataField(QString::fromLatin1(field));
        grid->addWidget(new QLabel(QString::fromUtf8(caption), details), row, 0);
        // The row advances only here, after the caption has been placed in the same one.
        grid->addWidget(text, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(details);

    auto* buttons = new QHBoxLayout;
    BitBtn_Abort = new QPushButton(QStringLiteral("&Abbruch"), this);
    BitBtn_Abort->setObjectName(QStringLiteral("BitBtn_Abort"));
    BitBtn_Save_NewKunde = new QPushButton(QStringLiteral("Kunden a&nlegen "), this);
    BitBtn_Save_NewKunde->setObjectName(QStringLiteral("BitBtn_Save_NewKunde"));
    BitBtn_Load_SelectedKunde = new QPushButton(QStringLiteral("Kunde &laden"), this);
    BitBtn_Load_SelectedKunde->setObjectName(QStringLiteral("BitBtn_Load_SelectedKunde"));
    BitBtn_Load_SelectedKunde->setDefault(true);
    // Stays disabled until ADOQuery_Kunde_DetailsAfterScroll has matched the details with the
    // selected row and the active location.
    BitBtn_Load_SelectedKunde->setEnabled(false);
    buttons->addWidget(BitBtn_Abort);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_Save_NewKunde);
    buttons->addWidget(BitBtn_Load_SelectedKunde);
    layout->addLayout(buttons);
    // Sets no flag: FormCloseQuery takes a close without a flag as an abort.
    connect(BitBtn_Abort, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(BitBtn_Save_NewKunde, &QPushButton::clicked, this, [this] { BitBtn_Save_NewKundeClick(); });
    connect(BitBtn_Load_SelectedKunde, &QPushButton::clicked, this,
            [this] { BitBtn_Load_SelectedKundeClick(); });
    FormCreate();
}

TFORM_DLG_CHECK_KUNDE_BESTAND::~TFORM_DLG_CHECK_KUNDE_BESTAND()
{
    // The handlers use the button and both datasets, so they are removed before any of these is
    // destroyed.
    ClientDataSet_Kunde_Bestand.AfterScroll = nullptr;
    ClientDataSet_Kunde_Bestand.AfterOpen = nullptr;
    ADOQuery_Kunde_Details->AfterScroll = nullptr;
    ADOQuery_Kunde_Details->AfterOpen = nullptr;
    // The data sources are members and die before the QDialog base deletes the child widgets.
    // Without this, the grid and the texts would still point to destroyed data sources during that
    // time.
    OstraDevDbGrid_Kundenliste->SetDataSource(nullptr);
    for (TDBText* text : findChildren<TDBText*>())
        text->SetDataSource(nullptr);
}

void TFORM_DLG_CHECK_KUNDE_BESTAND::FormCreate()
{
    LoadKundeOnCancel = false;
    AddNewKundeOnClose = false;
}

void TFORM_DLG_CHECK_KUNDE_BESTAND::BitBtn_Load_SelectedKundeClick()
{
    // The method is public and can be called without a click, so the state of the button is
    // checked here too. Otherwise a candidate that failed the location check could be loaded.
    if (!BitBtn_Load_SelectedKunde->isEnabled())
        return;
    // The flag must be set before done, because FormCloseQuery turns a cancel without it into
    // mrAbort.
    LoadKundeOnCancel = true;
    done(mrCancel);
}

void TFORM_DLG_CHECK_KUNDE_BESTAND::BitBtn_Save_NewKundeClick()
{
    AddNewKundeOnClose = true;
    done(mrOk);
}

bool TFORM_DLG_CHECK_KUNDE_BESTAND::FormCloseQuery()
{
    // Adding takes precedence over loading. With only the load flag set, m_result keeps the value
    // that done stored just before. Escape, for example, arrives as a rejection with neither flag
    // set and becomes mrAbort.
    if (AddNewKundeOnClose)
        m_result = mrOk;
    else if (!LoadKundeOnCancel)
        m_result = mrAbort;
    return true;
}

void TFORM_DLG_CHECK_KUNDE_BESTAND::done(int result)
{
    // Closing the window by its border, or Escape, counts as the abort button.
    m_result = result;
    FormCloseQuery();
    QDialog::done(m_result);
}

void TFORM_DLG_CHECK_KUNDE_BESTAND::ClientDataSet_Kunde_BestandAfterScroll()
{
    // Until the selected candidate's details are read, nobody can be loaded.
    BitBtn_Load_SelectedKunde->setEnabled(false);
    TADOQuery& details = *ADOQuery_Kunde_Details;
    // Closed before anything can fail, so the details of the previously selected customer are not
    // left open beside a new selection.
    details.Close();
    TClientDataSet& list = ClientDataSet_Kunde_Bestand;
    if (!list.Active() || list.IsEmpty()) {
        MessageDlg(QStringLiteral("Fehler beim Laden der Detaildaten!"), mtError, mbOK);
        return;
    }
    details.SQL.Clear();
    // The left joins keep a customer who has no town, card or location row. Several card rows
    // would repeat the customer, and LIMIT 1 cuts that down to one, so two card rows still give a
    // record count of 1. KundeBestandSQL does not filter on istArchiv, so an archived customer can
    // be listed but gets no details here.
    for (const QString& line :
         {QStringLiteral("SELECT"),
          QStringLiteral("k.Kunden_ID"),
          QStringLiteral(",k.StandortID"),
          QStringLiteral(",s.Bezeichnung AS Standort"),
          QStringLiteral(",k.Name_1"),
          QStringLiteral(",k.Name_2"),
          QStringLiteral(",k.Geburtsdatum"),
          QStringLiteral(",k.Strasse"),
          QStringLiteral(",o.PLZ"),
          QStringLiteral(",o.Ort"),
          QStringLiteral("FROM tab_kunden k"),
          QStringLiteral("LEFT JOIN tab_orte o ON (o.Ort_ID = k.Ort_ID)"),
          QStringLiteral(
              "LEFT JOIN tab_kundendaten_kvk kv ON (kv.PatientenNr = k.Kunden_ID AND kv.StandortID = "
              "k.StandortID)"),
          QStringLiteral("LEFT JOIN tab_standorte s ON(s.Standort_ID = k.StandortID)"),
          QStringLiteral("WHERE 1"),
          QStringLiteral("AND"),
          QStringLiteral("k.StandortID =") +
              QString::number(list.FieldByName(QStringLiteral("StandortID")).AsInteger()),
          QStringLiteral("AND"),
          QStringLiteral("k.Kunden_ID = ") +
              sqlfString(list.FieldByName(QStringLiteral("Kunden_ID")).AsString(), true),
          QStringLiteral("AND"),
          QStringLiteral("k.istArchiv = 0"),
          QStringLiteral("LIMIT 1")})
        details.SQL.Add(line);
    // Opening fires ADOQuery_Kunde_DetailsAfterScroll, which may enable the load button again.
    details.Open();
    // Because of LIMIT 1 this means that no row was found. The button stays disabled, since the
    // handler also demands exactly one record.
    if (details.RecordCount() != 1) {
        details.Close();
        MessageDlg(QStringLiteral("Fehler beim Laden der Detaildaten!"), mtError, mbOK);
    }
}

// Location and customer ids are compared as text, so ActiveStandort_ID must be written just as the
// field returns it. With "1" active, a candidate of location 2 can be looked at but not loaded.
void TFORM_DLG_CHECK_KUNDE_BESTAND::ADOQuery_Kunde_DetailsAfterScroll()
{
    TADOQuery& details = *ADOQuery_Kunde_Details;
    TClientDataSet& list = ClientDataSet_Kunde_Bestand;
    // Ids repeat per location: only the shown candidate, read for the selected row, at the
    // active location may be loaded.
    const bool loadable = details.Active() && details.RecordCount() == 1 && list.Active() &&
                          !list.IsEmpty() &&
                          details.FieldByName(QStringLiteral("StandortID")).AsString() == ActiveStandort_ID &&
                          details.FieldByName(QStringLiteral("Kunden_ID")).AsString() ==
                              list.FieldByName(QStringLiteral("Kunden_ID")).AsString() &&
                          details.FieldByName(QStringLiteral("StandortID")).AsString() ==
                              list.FieldByName(QStringLiteral("StandortID")).AsString();
    BitBtn_Load_SelectedKunde->setEnabled(loadable);
}

QString KundeBestandSQL(const QString& Name_2, const QString& Name_1, const QString& VersNr,
                        TDateTime Geburtsdatum, const QString& KK_Nummer)
{
    QStringList parts;
    // An insurance number identifies a customer only together with its insurer, so this part is
    // left out when either is empty. It ends with its own UNION, which is why the parts are later
    // joined without a separator. The card's birth date is text in day, month, year order:
    // "05031962" becomes 5 March 1962.
    if (!VersNr.isEmpty() && !KK_Nummer.isEmpty())
        parts << QStringLiteral("SELECT \"KV\" SRC, k.Kunden_ID, k.StandortID, ") +
                     NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
                     QStringLiteral(" Kunde,\r\n"
                                    "STR_TO_DATE(TRIM(kv.Geburtsdatum),\"%d%m%Y\") Geburtsdatum\r\n"
                                    "FROM tab_kundendaten_kvk kv, tab_kunden k\r\n"
                                    "WHERE kv.PatientenNr = k.Kunden_ID AND kv.StandortID = k.StandortID\r\n"
                                    "AND kv.VersichertenNr = ") +
                     sqlfString(VersNr, true) + QStringLiteral(" AND kv.KK_Nummer = ") +
                     sqlfString(KK_Nummer, true) + QStringLiteral("\r\nUNION\r\n");
    // The wildcards are added before quoting, so they become part of the literal. A first name
    // "anna" also finds "Johanna", and an empty name becomes "%%", which matches every name that
    // is not NULL.
    QString byName = QStringLiteral("SELECT \"KN\" SRC, k.Kunden_ID, k.StandortID, ") +
                     NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
                     QStringLiteral(" Kunde, k.Geburtsdatum\r\n"
                                    "FROM tab_kunden k\r\n"
                                    "WHERE (k.Name_1 LIKE ") +
                     sqlfString(QLatin1Char('%') + Name_1 + QLatin1Char('%'), true) +
                     QStringLiteral(" AND k.Name_2 LIKE ") +
                     sqlfString(QLatin1Char('%') + Name_2 + QLatin1Char('%'), true) + QLatin1Char(')');
    // Zero and NaN count as no birth date. With a date, the surname no longer has to match, which
    // also finds a customer stored under a different surname.
    if (Geburtsdatum != 0 && !std::isnan(Geburtsdatum))
        byName += QStringLiteral(" OR (k.Name_1 LIKE ") +
                  sqlfString(QLatin1Char('%') + Name_1 + QLatin1Char('%'), true) +
                  QStringLiteral(" AND k.Geburtsdatum = ") + sqlfDate(true, Geburtsdatum) + QLatin1Char(')');
    parts << byName;
    // A customer found by card and by name differs in SRC, so UNION keeps both rows. The grouping
    // reduces them to one for each id and location.
    return QStringLiteral("SELECT * FROM (\r\n") + parts.join(QString()) +
           QStringLiteral("\r\n) TMP\r\nGROUP BY Kunden_ID,StandortID\r\nORDER BY Kunde");
}

bool CheckKundeBestand(const QString& Name_2, const QString& Name_1, const QString& VersNr,
                       QString& Kunden_ID, TDateTime Geburtsdatum, const QString& Standort_ID,
                       const QString& KK_Nummer)
{
    // Cleared first, so a return of false never leaves an older id with the caller.
    Kunden_ID.clear();
    // Declared before the dialog and therefore destroyed after it, because the dialog's provider
    // points to this query.
    TADOQuery candidates(DMConnection());
    candidates.LockType = ltReadOnly;
    candidates.SQL.SetText(KundeBestandSQL(Name_2, Name_1, VersNr, Geburtsdatum, KK_Nummer));
    candidates.Open();
    if (candidates.IsEmpty())
        return false;
    auto dialog = std::make_unique<TFORM_DLG_CHECK_KUNDE_BESTAND>();
    FORM_DLG_CHECK_KUNDE_BESTAND = dialog.get();
    // Resets the pointer on every way out, including exceptions, and before the dialog itself is
    // destroyed.
    struct Clear
    {
        ~Clear() { FORM_DLG_CHECK_KUNDE_BESTAND = nullptr; }
    } clear;
    // Must be set before the list is opened: opening already loads the details of the first row
    // and compares them with this location.
    dialog->ActiveStandort_ID = Standort_ID;
    dialog->DataSetProvider_Kunde_Bestand.DataSet = &candidates;
    dialog->ClientDataSet_Kunde_Bestand.Open();
    const TModalResult result = dialog->ShowModal();
    if (result == mrOk)
        return false;
    // Only the load button leads here, since FormCloseQuery turns any other cancel into mrAbort.
    // The list still stands on the chosen row.
    if (result == mrCancel) {
        TClientDataSet& list = dialog->ClientDataSet_Kunde_Bestand;
        if (list.Active() && !list.IsEmpty())
            Kunden_ID = list.FieldByName(QStringLiteral("Kunden_ID")).AsString();
        return true;
    }
    // Abort() leaves by an exception, so the caller receives no return value in this case.
    if (result == mrAbort)
        Abort();
    return true;
}
