/*
 * Loads the shared pick lists, partly from the database and partly from constant rows written
 * here. The database loaders pass their SQL as a list of lines to openQuery, which reopens the
 * dataset on the connection that connection() picks. The client datasets instead get their columns
 * in the constructor and their rows in their own loaders, so they need no database.
 * Load_LookupdataOnStart chains these loaders, while the user's locations are loaded apart because
 * they need a user ID. Some getters load on demand, and the two static text functions need no
 * loaded list at all.
 */
#include "core/data/dm_globallookup.h"

#include "core/data/dm.h"

TDM_GlobalLookup* DM_GlobalLookup = nullptr;

// Only the first instance registers itself in DM_GlobalLookup; a later one works but is not
// reachable through it. Nothing is opened here, so the object can be created before there is a
// connection.
TDM_GlobalLookup::TDM_GlobalLookup(QObject* owner, TDM* dm) : QObject(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("DM_GlobalLookup"));
    if (!DM_GlobalLookup)
        DM_GlobalLookup = this;

    struct Named
    {
        TADOQuery* q;
        const char* name;
        TLockType lock;
    };
    // The lock type has to be set before a query is opened. In ADO terms ltReadOnly rules out
    // edits, ltOptimistic writes a record when it is posted, and ltBatchOptimistic collects
    // changes until a batch update.
    const Named queries[] = {
        {&ADOQuery_Orte, "ADOQuery_Orte", ltReadOnly},
        {&ADOQuery_Anreden, "ADOQuery_Anreden", ltReadOnly},
        {&ADOQuery_Titel, "ADOQuery_Titel", ltReadOnly},
        {&ADOQuery_intervalle_bez, "ADOQuery_intervalle_bez", ltReadOnly},
        {&ADOQuery_Kontaktarten, "ADOQuery_Kontaktarten", ltReadOnly},
        {&ADOQuery_Rezeptarten, "ADOQuery_Rezeptarten", ltReadOnly},
        {&ADOQuery_HMK_Rehakatalog, "ADOQuery_HMK_Rehakatalog", ltReadOnly},
        {&ADOQuery_IK_Nummern, "ADOQuery_IK_Nummern", ltReadOnly},
        {&ADOQuery_Kassen, "ADOQuery_Kassen", ltReadOnly},
        {&ADOQuery_BenutzerStandorte, "ADOQuery_BenutzerStandorte", ltReadOnly},
        {&ADOQueryDienstleisterKonten, "ADOQueryDienstleisterKonten", ltOptimistic},
        {&ADOQuery_Vertrag_KostenGruende, "ADOQuery_Vertrag_KostenGruende", ltBatchOptimistic},
        {&ADOQuery_ETK_Kategorien, "ADOQuery_ETK_Kategorien", ltOptimistic},
        {&ADOQuery_ValueBounds, "ADOQuery_ValueBounds", ltReadOnly},
    };
    for (const Named& n : queries) {
        n.q->Name = QString::fromLatin1(n.name);
        n.q->LockType = n.lock;
    }

    // The loaders append their rows by position, so the order of the field definitions here must
    // match the order of the values given to AppendRecord.
    ClientDataSet_Vertrag_Zahlungsintervall.Name = QStringLiteral("ClientDataSet_Vertrag_Zahlungsintervall");
    ClientDataSet_Vertrag_Zahlungsintervall.FieldDefs().Add(QStringLiteral("IntervallWertJetzt"), ftInteger);
    ClientDataSet_Vertrag_Zahlungsintervall.FieldDefs().Add(QStringLiteral("IntervallWertVoraus"), ftInteger);
    ClientDataSet_Vertrag_Zahlungsintervall.FieldDefs().Add(QStringLiteral("IntervallBez"), ftString, 27);

    ClientDataSet_Vertrag_AbrechnenAm.Name = QStringLiteral("ClientDataSet_Vertrag_AbrechnenAm");
    ClientDataSet_Vertrag_AbrechnenAm.FieldDefs().Add(QStringLiteral("Abrechnung_Am"), ftInteger);
    // Five characters are enough for the texts built by the loader, which are four long, such as "
    // 07." or " ---".
    ClientDataSet_Vertrag_AbrechnenAm.FieldDefs().Add(QStringLiteral("AnzeigeText"), ftString, 5);

    ClientDataSet_Doctypes.Name = QStringLiteral("ClientDataSet_Doctypes");
    ClientDataSet_Doctypes.FieldDefs().Add(QStringLiteral("Bezeichnung"), ftString, 50);
    ClientDataSet_Doctypes.FieldDefs().Add(QStringLiteral("Doctype_ID"), ftInteger);

    DataSource_DM_BenutzerStandorte.Name = QStringLiteral("DataSource_DM_BenutzerStandorte");
    DataSource_DM_BenutzerStandorte.SetDataSet(&ADOQuery_BenutzerStandorte);
    DataSource_Doctypes.Name = QStringLiteral("DataSource_Doctypes");
    DataSource_Doctypes.SetDataSet(&ClientDataSet_Doctypes);
}

// The data sources let go of their datasets while both still exist. The global pointer is cleared
// only by the instance it points to, so destroying a second instance leaves the first one
// registered.
TDM_GlobalLookup::~TDM_GlobalLookup()
{
    DataSource_DM_BenutzerStandorte.SetDataSet(nullptr);
    DataSource_Doctypes.SetDataSet(nullptr);
    if (DM_GlobalLookup == this)
        DM_GlobalLookup = nullptr;
}

// A data module given to the constructor takes precedence over the global DM. The choice is made
// anew on each call, so DM may be created after this object. With neither present it throws, so
// the callers need no check for nullptr.
TConnection* TDM_GlobalLookup::connection() const
{
    TDM* dm = m_dm ? m_dm : DM;
    if (!dm)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return &dm->ADOConnection;
}

// Closing first lets the connection and the SQL be replaced on a dataset that is already open, so
// the same path serves first loads and reloads. The dataset object stays the same, which keeps
// attached data sources valid. Exceptions from Open are not caught here and reach the caller.
bool TDM_GlobalLookup::openQuery(TADOQuery& q, const QStringList& lines)
{
    q.Close();
    q.SetConnection(connection());
    q.SQL.Assign(lines);
    q.Open();
    return q.Active();
}

// The && chain stops at the first loader that returns false, and the lists after it then stay
// unloaded.
bool TDM_GlobalLookup::Load_LookupdataOnStart()
{
    return Load_Orte() && Load_Anreden() && Load_Rezeptarten() && Load_Titel() && Load_IntervalleBez() &&
           Load_Vertrag_Zahlungsintervall() && Load_Vertrag_AbrechnenAm() && Load_DienstleisterKonten() &&
           Load_Vertrag_KostenGruende() && Load_Kontaktarten() && Load_HMK_Rehakatalog() &&
           Load_IK_Nummern() && Load_Kassen() && Load_ETK_Kategorien() && Load_ValueBounds() &&
           Load_Doctypes();
}

// A negative ID means no user and is refused before a query runs; 0 is passed on.
bool TDM_GlobalLookup::Load_LookupBenutzerSpezifisch(int Benutzer_ID)
{
    if (Benutzer_ID < 0)
        return false;
    return Load_BenutzerStandorte(Benutzer_ID);
}

// Works in two steps: it reads the user's Supervisor flag, then builds the location list. A
// supervisor gets all rows of tab_standorte, another user only those assigned in
// systab_benutzer_standorte. An unknown ID counts as no supervisor and finds nothing in the joins,
// so the list is open but empty and the result is still true.
bool TDM_GlobalLookup::Load_BenutzerStandorte(int Benutzer_ID)
{
    const QString id = QString::number(Benutzer_ID);
    bool supervisor = false;
    {
        // The enclosing block destroys this server-side cursor before the location list is opened
        // on the same connection.
        TADOQuery q(connection());
        q.CursorLocation = clUseServer;
        q.CursorType = ctOpenForwardOnly;
        q.SQL.Add(QStringLiteral("SELECT Supervisor FROM systab_benutzer WHERE Benutzer_ID=") + id);
        q.Open();
        supervisor = !q.Eof() && q.FieldByName(QStringLiteral("Supervisor")).AsInteger() == 1;
    }
    QStringList sql{QStringLiteral("SELECT st.Standort_ID,st.BezeichnungKurz,st.Bezeichnung"),
                    QStringLiteral("FROM tab_standorte st")};
    if (!supervisor)
        sql << QStringLiteral("INNER JOIN systab_benutzer_standorte bs ON bs.Standort_ID=st.Standort_ID")
            << QStringLiteral("INNER JOIN systab_benutzer be USING(Benutzer_ID)")
            << QStringLiteral("WHERE be.Supervisor=0")
            << QStringLiteral("AND (bs.Benutzer_ID=") + id + QStringLiteral(")");
    return openQuery(ADOQuery_BenutzerStandorte, sql);
}

bool TDM_GlobalLookup::Load_Orte()
{
    return openQuery(ADOQuery_Orte, {QStringLiteral("SELECT Ort_ID,PLZ,Ort FROM tab_orte")});
}

bool TDM_GlobalLookup::Load_Anreden()
{
    return openQuery(ADOQuery_Anreden, {QStringLiteral("SELECT * FROM tab_anreden")});
}

bool TDM_GlobalLookup::Load_Rezeptarten()
{
    return openQuery(ADOQuery_Rezeptarten, {QStringLiteral("SELECT * FROM tab_rezeptarten")});
}

bool TDM_GlobalLookup::Load_Titel()
{
    return openQuery(ADOQuery_Titel, {QStringLiteral("SELECT * FROM tab_titel")});
}

bool TDM_GlobalLookup::Load_IntervalleBez()
{
    return openQuery(ADOQuery_intervalle_bez, {QStringLiteral("SELECT * FROM tab_intervalle_bez")});
}

// An exception from CreateDataSet is swallowed here, and the Active() check after it turns the
// failure into the result false.
bool TDM_GlobalLookup::Load_Vertrag_Zahlungsintervall()
{
    TClientDataSet& t = ClientDataSet_Vertrag_Zahlungsintervall;
    // With the change log off, the constant rows do not count as pending user changes.
    t.LogChanges = false;
    try {
        t.CreateDataSet();
    } catch (const EDatabaseError&) {
    }
    // Without its table the pick list would be empty: that is a failure, not a success.
    if (!t.Active())
        return false;
    struct Row
    {
        int jetzt, voraus;
        const char* text;
    };
    // Apart from the first row, whose codes are both 0, the second code is the first plus 10:
    // "monatlich" is 12 and 22. A new interval must keep both codes unique in their columns.
    static const Row rows[] = {
        {0, 0, "--------------"},  {10, 20, "einmalig"},      {11, 21, "wöchentlich"},
        {17, 27, "2 wöchentlich"}, {18, 28, "4 wöchentlich"}, {12, 22, "monatlich"},
        {13, 23, "quartalsweise"}, {14, 24, "halbjährlich"},  {15, 25, "jährlich"},
        {16, 26, "Vertragsjahr"},
    };
    for (const Row& r : rows)
        t.AppendRecord({r.jetzt, r.voraus, QString::fromUtf8(r.text)});
    // Appending leaves the cursor on the last row, so it is moved back to the start.
    t.First();
    return true;
}

// Makes 32 rows, for the days 1 to 31 and a 0 that stands for no day and shows " ---". The format
// pads to two digits, so day 7 becomes " 07.".
bool TDM_GlobalLookup::Load_Vertrag_AbrechnenAm()
{
    TClientDataSet& t = ClientDataSet_Vertrag_AbrechnenAm;
    t.LogChanges = false;
    t.CreateDataSet();
    for (int day = 0; day <= 31; ++day)
        t.AppendRecord({day, day == 0 ? QStringLiteral(" ---") : QString::asprintf(" %2.2d.", day)});
    t.First();
    return t.Active();
}

// Yields one row for each pair of account and provider, where any of the provider's three account
// IDs matches. An account used by two providers appears twice, and only accounts of Standort_ID 1
// are taken. Konto joins both numbers into one text and is NULL if either of them is NULL, as
// CONCAT does in MySQL.
bool TDM_GlobalLookup::Load_DienstleisterKonten()
{
    return openQuery(
        ADOQueryDienstleisterKonten,
        {QStringLiteral("SELECT"), QStringLiteral("bv.*"), QStringLiteral(",dl.*"),
         QStringLiteral(",CAST(CONCAT(\"BLZ \", bv.BLZ, \" / KTO \", bv.Kontonummer) AS CHAR) Konto"),
         QStringLiteral("FROM tab_bankverbindungen bv"),
         QStringLiteral("INNER JOIN tab_vertrag_dienstleister dl"),
         QStringLiteral("ON (bv.Standort_ID = 1 AND (bv.BK_ID = dl.BK1_ID or bv.BK_ID = dl.BK2_ID or "
                        "bv.BK_ID = dl.BK3_ID))")});
}

// The constant row 0, "(sonstige Kosten)", comes from the first half of the UNION, so the list has
// an entry even when the table is empty.
bool TDM_GlobalLookup::Load_Vertrag_KostenGruende()
{
    return openQuery(ADOQuery_Vertrag_KostenGruende,
                     {QStringLiteral("select * from ("), QStringLiteral("SELECT"),
                      QStringLiteral(" 0 Kosten_Grund"), QStringLiteral(",\"(sonstige Kosten)\" Bezeichnung"),
                      QStringLiteral("UNION"), QStringLiteral("SELECT"), QStringLiteral(" Kosten_Grund"),
                      QStringLiteral(",Bezeichnung"), QStringLiteral("FROM"),
                      QStringLiteral(" tab_vertraege_kostengruende"), QStringLiteral("ORDER BY"),
                      QStringLiteral(" Kosten_Grund"), QStringLiteral(") query")});
}

// Offers only the three contact types with the lowest IDs; further rows in the table do not
// appear.
bool TDM_GlobalLookup::Load_Kontaktarten()
{
    return openQuery(ADOQuery_Kontaktarten,
                     {QStringLiteral("SELECT * FROM tab_kontaktart ORDER BY Kontaktart_ID LIMIT 3")});
}

// RehaPosNrLEFT adds the first character of the position number as a column of its own, so "604"
// gives "6".
bool TDM_GlobalLookup::Load_HMK_Rehakatalog()
{
    return openQuery(
        ADOQuery_HMK_Rehakatalog,
        {QStringLiteral("SELECT hmkr.*,LEFT(RehaPosNr,1) RehaPosNrLEFT FROM tab_hmk_rehakatalog hmkr")});
}

// Puts a row with IK_lfd 0 and the text "keine IK-Nummer zugewiesen" into the list next to the
// stored numbers. A UNION takes its column names from the first SELECT and matches columns by
// position, so both halves must list them in the same order.
bool TDM_GlobalLookup::Load_IK_Nummern()
{
    return openQuery(
        ADOQuery_IK_Nummern,
        {QStringLiteral("SELECT"), QStringLiteral("CAST(0 AS SIGNED) IK_lfd"),
         QStringLiteral(",CAST(0 AS SIGNED) Standort_ID"), QStringLiteral(",CAST(0 AS SIGNED) RezeptArtID"),
         QStringLiteral(",CAST(\"\" AS CHAR) IK_Nummer"),
         QStringLiteral(",CAST(\" --- keine IK-Nummer zugewiesen --- \" AS CHAR) Beschreibung"),
         QStringLiteral("UNION"), QStringLiteral("SELECT"), QStringLiteral("IK_lfd"),
         QStringLiteral(",Standort_ID"), QStringLiteral(",RezeptArtID"), QStringLiteral(",IK_Nummer"),
         QStringLiteral(",Beschreibung"), QStringLiteral("FROM tab_iknummern")});
}

bool TDM_GlobalLookup::Load_Kassen()
{
    return openQuery(
        ADOQuery_Kassen,
        {QStringLiteral("SELECT KassenNr,KK_Name FROM tab_krankenkassen_daten WHERE istArchiv=0")});
}

bool TDM_GlobalLookup::Load_ETK_Kategorien()
{
    return openQuery(ADOQuery_ETK_Kategorien,
                     {QStringLiteral("SELECT"), QStringLiteral("Bereich_ID"), QStringLiteral(",Kat_ID"),
                      QStringLiteral(",Kategorie"), QStringLiteral("FROM tab_etk_kategorien")});
}

// Returns exactly one row holding both limits; they are NULL when tab_lookup_date is empty.
bool TDM_GlobalLookup::Load_ValueBounds()
{
    return openQuery(
        ADOQuery_ValueBounds,
        {QStringLiteral("SELECT"),
         QStringLiteral("(SELECT CAST(MIN(Datum) AS DATETIME) FROM tab_lookup_date) MinLookupDate"),
         QStringLiteral(",(SELECT CAST(MAX(Datum) AS DATETIME) FROM tab_lookup_date) MaxLookupDate")});
}

// The ID of a document type is its position in the array, so "Verordnung" is 2. Inserting or
// reordering names would change the IDs; new ones belong at the end. The index is dropped while
// filling and set afterwards, so the display order differs from the ID order: "Arztbericht" (4)
// comes before "Beratungsprotokoll" (1).
bool TDM_GlobalLookup::Load_Doctypes()
{
    TClientDataSet& t = ClientDataSet_Doctypes;
    t.LogChanges = false;
    t.SetIndexFieldNames(QString());
    t.CreateDataSet();
    static const char* const names[] = {
        "--- Bitte auswählen ---", "Beratungsprotokoll",   "Verordnung", "Sonstiges", "Arztbericht",
        "Einverständniserklärung", "Teilnahmebestätigung", "Vertrag"};
    int id = 0;
    for (const char* name : names)
        t.AppendRecord({QString::fromUtf8(name), id++});
    t.SetIndexFieldNames(QStringLiteral("Bezeichnung"));
    t.First();
    return t.Active();
}

// The first call splits the enum values into a list and keeps it for the life of this object;
// later calls return the same one. The object owns the list, so callers must not delete it.
// Skipping empty parts makes an empty text an empty list instead of a list with one empty name.
QStringList* TDM_GlobalLookup::GetDurchfuehrIntervallBezeichnungen()
{
    if (!m_durchfuehrIntervallBezeichnungen) {
        TDM* dm = m_dm ? m_dm : DM;
        const QString text =
            dm ? dm->DbEnumToCommaText(QStringLiteral("tab_vertrag_leistungen"), QStringLiteral("DPZ_Art"))
               : QString();
        m_durchfuehrIntervallBezeichnungen =
            std::make_unique<QStringList>(text.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
    return m_durchfuehrIntervallBezeichnungen.get();
}

// These texts are fixed and do not come from tab_rezeptarten. IDs 0, 4 and 6 share "Vertrag", and
// an unknown ID gives "k.A.".
QString TDM_GlobalLookup::GetRezeptArtByID(int RezeptArtID)
{
    switch (RezeptArtID) {
    case 0:
    case 4:
    case 6:
        return QStringLiteral("Vertrag");
    case 1:
        return QStringLiteral("Rehabilitationssport");
    case 2:
        return QStringLiteral("Funktionstraining");
    case 3:
        return QStringLiteral("Physiotherapie");
    case 5:
        return QStringLiteral("Ergotherapie");
    default:
        return QStringLiteral("k.A.");
    }
}

// The texts end in a space so that the next word can follow directly. IDs from -4 to -2 give a
// visible error text, while other unknown IDs such as 0 or -1 give an empty string.
QString TDM_GlobalLookup::GetAnredeByID(int Anrede_ID, TAnredeArt AnredeArt)
{
    if (Anrede_ID >= -4 && Anrede_ID <= -2)
        return QStringLiteral("!ungültige Anrede!");
    switch (AnredeArt) {
    case aaKunde:
        if (Anrede_ID == 1)
            return QStringLiteral("Der Kunde ");
        if (Anrede_ID == 2)
            return QStringLiteral("Die Kundin ");
        if (Anrede_ID == 3)
            return QStringLiteral("Die Firma ");
        break;
    case aaPerson:
        if (Anrede_ID == 1)
            return QStringLiteral("er ");
        if (Anrede_ID == 2 || Anrede_ID == 3)
            return QStringLiteral("sie ");
        break;
    case aaPersonDativ:
        if (Anrede_ID == 1)
            return QStringLiteral("ihn ");
        if (Anrede_ID == 2 || Anrede_ID == 3)
            return QStringLiteral("sie ");
        break;
    }
    return QString();
}

// Opens the bounds query on demand, so it can be called before the start-up load. Once open, the
// values stay as read until Load_ValueBounds runs again.
TDateTime TDM_GlobalLookup::GetMinLookupDate()
{
    if (!ADOQuery_ValueBounds.Active())
        Load_ValueBounds();
    return ADOQuery_ValueBounds.FieldByName(QStringLiteral("MinLookupDate")).AsDateTime();
}

TDateTime TDM_GlobalLookup::GetMaxLookupDate()
{
    if (!ADOQuery_ValueBounds.Active())
        Load_ValueBounds();
    return ADOQuery_ValueBounds.FieldByName(QStringLiteral("MaxLookupDate")).AsDateTime();
}

// The signal follows the reload, so receivers already see the new places.
void TDM_GlobalLookup::Refresh_Orte()
{
    Load_Orte();
    emit OrteChanged();
}

// Unlike Refresh_Orte, this sends no signal after the reload.
void TDM_GlobalLookup::Reload_ETK_Kategorien()
{
    Load_ETK_Kategorien();
}
