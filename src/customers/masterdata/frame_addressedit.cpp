/*
 * Edits one postal address as a record in memory, with the controls showing that record and the
 * database written only on save. Loading reads the current row into m_record and copies it to
 * m_stored, the state a cancel returns to. User input first calls edit(), which locks an existing
 * address and may be refused, so callers test Editing() before they change the record. A postal
 * code of five characters determines the list of places, the place determines the country, and
 * saving checks that code and place agree. AddressLoading and m_updatingControls keep values set
 * by the program from being taken for user input.
 */
#include "customers/masterdata/frame_addressedit.h"

#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "customers/masterdata/masterdatahelpers.h"
#include "platform/application.h"
#include "platform/transaction.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Fills a pick list with entries of (id, text) and shows the entry whose id is `current`; none
// when it is null or not listed.
template <typename Entries, typename Id, typename Text>
void fillPickList(QComboBox* combo, const Entries& entries, const QVariant& current, Id id, Text text)
{
    combo->clear();
    int shown = -1;
    for (const auto& entry : entries) {
        combo->addItem(text(entry), id(entry));
        // The null test matters because a null QVariant converts to 0 and would otherwise select
        // an entry whose id is 0.
        if (!current.isNull() && id(entry) == current.toInt())
            shown = combo->count() - 1;
    }
    // An index of -1 leaves the combo box without a selection.
    combo->setCurrentIndex(shown);
}

// Keeps a NULL column distinguishable from id 0; toInt() alone would turn both into 0.
QVariant intOrNull(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toInt());
}

// The writing counterpart of intOrNull: null becomes the SQL word NULL, while 12 becomes "12".
QString intSQL(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? QStringLiteral("NULL") : QString::number(v.toInt());
}

} // namespace

// The editor starts in asInactive, where edit() does nothing, so the record cannot be changed
// until SetAddressID has loaded an address or an empty record.
TFrame_AddressEdit::TFrame_AddressEdit(QWidget* parent, TConnection* connection, TOstraHelperClass* helper)
    : QFrame(parent), m_connection(connection), m_helper(helper)
{
    setObjectName(QStringLiteral("Frame_AddressEdit"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    Label_Deaktiviert = new QLabel(QStringLiteral("Adressbearbeitung deaktiviert"), this);
    Label_Deaktiviert->setObjectName(QStringLiteral("Label_Deaktiviert"));
    DBEdit_Strasse = new QLineEdit(this);
    DBEdit_Strasse->setObjectName(QStringLiteral("DBEdit_Strasse"));
    Edit_PLZ = new QLineEdit(this);
    Edit_PLZ->setObjectName(QStringLiteral("Edit_PLZ"));
    // Only digits reach the postal code; backspace still works.
    Edit_PLZ->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit_PLZ));
    DBLookupComboBox_Ort = new QComboBox(this);
    DBLookupComboBox_Ort->setObjectName(QStringLiteral("DBLookupComboBox_Ort"));
    DBLookupComboBox_Ort->installEventFilter(this);
    DBLookupComboBox_Country = new QComboBox(this);
    DBLookupComboBox_Country->setObjectName(QStringLiteral("DBLookupComboBox_Country"));
    Button_SaveAddress = new QPushButton(QStringLiteral("Speichern"), this);
    Button_SaveAddress->setObjectName(QStringLiteral("Button_SaveAddress"));
    Button_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    grid->addWidget(new QLabel(QStringLiteral("Straße und Hausnummer"), this), 0, 0);
    grid->addWidget(DBEdit_Strasse, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Postleitzahl"), this), 1, 0);
    grid->addWidget(Edit_PLZ, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ort"), this), 1, 2);
    grid->addWidget(DBLookupComboBox_Ort, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Land/Staat"), this), 2, 0);
    grid->addWidget(DBLookupComboBox_Country, 2, 1, 1, 3);
    grid->addWidget(Label_Deaktiviert, 3, 0, 1, 2);
    grid->addWidget(Button_SaveAddress, 3, 2);
    grid->addWidget(Button_Cancel, 3, 3);

    // textEdited is emitted for typing but not for setText(), so showing a loaded street does not
    // start an edit.
    connect(DBEdit_Strasse, &QLineEdit::textEdited, this,
            [this](const QString& t) { CallGuarded([&] { SetStrasse(t); }); });
    // textChanged is also emitted for setText(), so the flag has to filter out postal codes the
    // program itself puts into the field.
    connect(Edit_PLZ, &QLineEdit::textChanged, this, [this] {
        if (!m_updatingControls)
            CallGuarded([this] { Edit_PLZChange(); });
    });
    // activated reports user choices only, so refilling the list does not arrive here. ChooseOrt
    // must run first, because the close-up step derives postal code and country from the place it
    // stored.
    connect(DBLookupComboBox_Ort, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        CallGuarded([&] {
            ChooseOrt(row);
            DBLookupComboBox_OrtCloseUp();
        });
    });
    connect(DBLookupComboBox_Country, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        // The row can index m_countries directly because showCountry fills the combo box in the
        // order of that vector.
        if (row < 0 || row >= int(m_countries.size()))
            return;
        // A refused lock makes edit() cancel and show the stored country again; the choice is then
        // dropped.
        CallGuarded([&] {
            edit();
            if (Editing())
                m_record.Land = m_countries[size_t(row)].first;
        });
    });
    connect(Button_SaveAddress, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_SaveAddressClick(); }); });
    connect(Button_Cancel, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_CancelClick(); }); });
    // Nothing in the editor enables it; a host that lets the user type enables it.
    setEnabled(false);
}

TFrame_AddressEdit::~TFrame_AddressEdit() = default;

// Without a connection of its own the editor uses the data module's, so DM has to exist by the
// first database access.
TConnection& TFrame_AddressEdit::conn() const
{
    return m_connection ? *m_connection : DM->ADOConnection;
}

TOstraHelperClass& TFrame_AddressEdit::helper() const
{
    return MasterdataHelper(m_helper);
}

// Returns 0 when there is no user; this number goes into the lock entries and into Bearb_ID.
int TFrame_AddressEdit::userID() const
{
    const TOstraBenutzerClass* user = MasterdataUser(m_helper);
    return user ? user->BenutzerID() : 0;
}

// Up, Down and the letters A to Z open the list and are consumed, so they cannot change the
// selection in the closed combo box. Other keys take the normal path.
bool TFrame_AddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBLookupComboBox_Ort && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
            DBLookupComboBox_Ort->showPopup();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Loads the unarchived row of the address at the location, the newest by Bearb_Datum if there are
// several. An empty id, "0" or an id without such a row gives an empty record with IsNewID set, so
// that flag, not the return value, tells whether a row was found.
bool TFrame_AddressEdit::SetAddressID(const QString& AdressID, int StandortID)
{
    IsNewID = AdressID.isEmpty() || AdressID == QLatin1String("0");
    if (!IsNewID)
        IsIDLocked = false;
    m_record = TAdressData();
    m_record.StandortID = StandortID;
    bool found = false;
    if (!IsNewID) {
        const TSqlRows rows = conn().Select(
            SqlLinesText({QStringLiteral("SELECT Strasse, Ort_ID, Land_ID"),
                          QStringLiteral(", Adress_ID, Bearb_ID, istArchiv, Bearb_Datum"),
                          QStringLiteral(", StandortID"), QStringLiteral("FROM tab_adressen"),
                          QStringLiteral("WHERE Adress_ID=") + sqlfSingleQuoted(AdressID, true) +
                              QStringLiteral(" AND istArchiv = 0"),
                          QStringLiteral("AND StandortID = ") + QString::number(StandortID),
                          QStringLiteral("ORDER BY Bearb_Datum DESC")}));
        if (!rows.Rows.isEmpty()) {
            const QVariantList& row = rows.Rows.first();
            m_record.Strasse = row.value(0).toString();
            m_record.Ort = intOrNull(row.value(1));
            m_record.Land = intOrNull(row.value(2));
            m_record.AdressID = row.value(3).toString();
            found = true;
        }
    }
    if (!found)
        IsNewID = true;
    // Both copies start out equal; m_stored then stays untouched until a save or the next load, so
    // cancel() can restore it.
    m_stored = m_record;
    m_state = asBrowse;
    UserErrorID = 0;
    UserErrorMessage.clear();

    m_countries.clear();
    for (const QVariantList& row :
         conn().Select(QStringLiteral("SELECT Land_ID, Land FROM tab_laender ORDER BY Land")).Rows)
        m_countries.emplace_back(row.value(0).toInt(), row.value(1).toString());

    // While this flag is set, ShowPLZOfPlace only sets the text and the lookups leave the record
    // alone. The place's postal code must be shown before the lookup, which reads the code from
    // the edit field.
    AddressLoading = true;
    m_updatingControls = true;
    DBEdit_Strasse->setText(m_record.Strasse);
    m_updatingControls = false;
    ShowPLZOfPlace(m_record.Ort);
    LookupPlacesByPLZ();
    SetCountryFromPlace();
    // Needed in addition to the call before it, which returns without showing a country when no
    // place list is open or no country was found.
    showCountry();
    AddressLoading = false;
    return true;
}

// Moves the record from browsing to editing; further calls during the same edit return at once.
// Callers must test Editing() afterwards, since a refused lock puts the record back to browsing.
void TFrame_AddressEdit::edit()
{
    if (Editing())
        return;
    if (m_state == asInactive)
        return;
    // A new address has no stored row yet, so there is nothing to lock.
    if (IsNewID) {
        m_state = asInsert;
        return;
    }
    // The state changes before the lock is requested because cancel(), used on a refusal, does
    // nothing unless the record is being edited.
    m_state = asEdit;
    // The address is locked where it lives.
    if (!IsIDLocked) {
        IsIDLocked = helper().OstraInsertSperrtabellenEintrag(
            QStringLiteral("tab_adressen"), m_record.AdressID, userID(), m_record.StandortID, true);
        // Refused: the controls go back to the stored values, which also removes what the user has
        // just typed.
        if (!IsIDLocked)
            cancel();
    }
}

// Puts record and controls back to m_stored. The lock is not released here; Button_CancelClick
// does that after this call.
void TFrame_AddressEdit::cancel()
{
    if (!Editing())
        return;
    m_record = m_stored;
    m_state = asBrowse;
    // With the flag set ShowPLZOfPlace skips its own lookup, so the one below runs exactly once,
    // even if the postal code text did not change.
    AddressLoading = true;
    m_updatingControls = true;
    DBEdit_Strasse->setText(m_record.Strasse);
    m_updatingControls = false;
    ShowPLZOfPlace(m_record.Ort);
    LookupPlacesByPLZ();
    showCountry();
    AddressLoading = false;
}

// If the lock is refused, the typed text is dropped, as cancel() has already restored the stored
// street.
void TFrame_AddressEdit::SetStrasse(const QString& Text)
{
    edit();
    if (Editing())
        m_record.Strasse = Text;
}

void TFrame_AddressEdit::Edit_PLZChange()
{
    // edit() has to come before the lookup, which writes the place into the record only during an
    // edit. After a refusal the field holds the stored code again, and the lookup uses that one.
    if (!AddressLoading)
        edit();
    LookupPlacesByPLZ();
}

// Rebuilds the place list from the text of the postal code field. During an edit a code with a
// single place sets place and country, a code with several leaves the place to the user, and a
// code of another length clears it: going from "01067" to "0106" closes the list and sets the
// place to null.
void TFrame_AddressEdit::LookupPlacesByPLZ()
{
    m_places.clear();
    m_placesOpen = false;
    m_currentPlace = -1;
    const QString plz = Edit_PLZ->text();
    if (plz.size() == 5) {
        for (const QVariantList& row :
             conn()
                 .Select(QStringLiteral("SELECT Ort_ID, PLZ, Ort, Staat_ID FROM tab_orte WHERE PLZ =") +
                         sqlfSingleQuoted(plz, true) + QStringLiteral(" ORDER BY Ort"))
                 .Rows)
            m_places.push_back({row.value(0).toInt(), row.value(1).toString(), row.value(2).toString(),
                                row.value(3).toInt()});
        m_placesOpen = true;
        // m_currentPlace follows the record's place. If that is not listed, it points to the first
        // row, which SetCountryFromPlace uses for the country while no place is chosen.
        for (size_t i = 0; i < m_places.size(); ++i)
            if (!m_record.Ort.isNull() && m_places[i].OrtID == m_record.Ort.toInt())
                m_currentPlace = int(i);
        if (m_currentPlace < 0 && !m_places.empty())
            m_currentPlace = 0;
        // Loading must not pass here: showing an address would otherwise replace its stored place.
        if (m_places.size() == 1 && !AddressLoading && Editing()) {
            m_record.Ort = m_places.front().OrtID;
            SetCountryFromPlace();
        }
    } else if (!AddressLoading && Editing()) {
        m_record.Ort = QVariant();
    }
    fillPlaceCombo();
}

// Adds the places in the order of m_places, so a combo box row is also an index into that vector,
// as ChooseOrt relies on.
void TFrame_AddressEdit::fillPlaceCombo()
{
    m_updatingControls = true;
    fillPickList(
        DBLookupComboBox_Ort, m_places, m_record.Ort, [](const TPlace& p) { return p.OrtID; },
        [](const TPlace& p) { return p.Ort; });
    m_updatingControls = false;
}

// Empty both when no place is chosen and when the chosen one is not in the current list, for
// instance because it belongs to the previous postal code. The save relies on both cases.
QString TFrame_AddressEdit::placeText() const
{
    if (m_record.Ort.isNull())
        return QString();
    for (const TPlace& place : m_places)
        if (place.OrtID == m_record.Ort.toInt())
            return place.Ort;
    return QString();
}

void TFrame_AddressEdit::ChooseOrt(int Row)
{
    // Checked before edit(), so an invalid row neither starts an edit nor takes a lock.
    if (Row < 0 || Row >= int(m_places.size()))
        return;
    // A successful edit() leaves m_places as it is, so Row is still valid below; a refused one
    // rebuilds the list, and the method ends before using Row.
    edit();
    if (!Editing())
        return;
    m_currentPlace = Row;
    m_record.Ort = m_places[size_t(Row)].OrtID;
    fillPlaceCombo();
}

// Brings postal code and country in line with the record's place. Without a place the code stays
// as typed, and the country comes from the current row of the list.
void TFrame_AddressEdit::DBLookupComboBox_OrtCloseUp()
{
    if (!m_record.Ort.isNull() && m_record.Ort.toInt() != 0)
        ShowPLZOfPlace(m_record.Ort);
    SetCountryFromPlace();
}

// Reads the code from tab_orte on each call instead of using m_places, so it reflects the table as
// it is now. No place, an unknown place and a NULL code all give an empty string.
QString TFrame_AddressEdit::GetPLZOfPlace(const QVariant& OrtID)
{
    if (OrtID.isNull() || !OrtID.isValid())
        return QString();
    const QVariant plz =
        conn().SelectValue(SqlLinesText({QStringLiteral("SELECT PLZ FROM tab_orte"),
                                         QStringLiteral("WHERE Ort_ID=") + QString::number(OrtID.toInt())}));
    return plz.isValid() && !plz.isNull() ? plz.toString() : QString();
}

void TFrame_AddressEdit::ShowPLZOfPlace(const QVariant& OrtID)
{
    const QString plz = GetPLZOfPlace(OrtID);
    // Equal text means the place list already belongs to this code, so choosing among the places
    // of one code causes no second lookup.
    if (Edit_PLZ->text() == plz)
        return;
    // The shown place's code is no input of its own: it changes neither record nor place.
    m_updatingControls = true;
    Edit_PLZ->setText(plz);
    m_updatingControls = false;
    // SetAddressID and cancel() run the lookup themselves once the code is shown.
    if (AddressLoading)
        return;
    // The flag suppressed the change handler, so the list for the new code has to be read here.
    LookupPlacesByPLZ();
}

// Derives the country in steps: the StaatID of the record's place, then that of the current row if
// no place is chosen, then "Deutschland". A place listed with StaatID 0 therefore also ends at
// "Deutschland".
void TFrame_AddressEdit::SetCountryFromPlace()
{
    if (!m_placesOpen)
        return;
    int staat = 0;
    for (const TPlace& place : m_places)
        if (!m_record.Ort.isNull() && place.OrtID == m_record.Ort.toInt())
            staat = place.StaatID;
    if (staat == 0 && m_record.Ort.isNull() && m_currentPlace >= 0)
        staat = m_places[size_t(m_currentPlace)].StaatID;
    // A StaatID is looked up in tab_laender rather than used directly, so an id without a country
    // there never reaches the record.
    const QVariant land =
        staat != 0 ? conn().SelectValue(QStringLiteral("SELECT Land_ID FROM tab_laender WHERE Land_ID = ") +
                                        QString::number(staat))
                   : conn().SelectValue(QStringLiteral("SELECT Land_ID FROM tab_laender WHERE Land = ") +
                                        sqlfSingleQuoted(QStringLiteral("Deutschland"), true));
    // Without a matching country the record keeps the one it has.
    if (!land.isValid() || land.isNull())
        return;
    // Loading only shows the address: the stored country stays until the user changes the place.
    if (!AddressLoading && (m_record.Land.isNull() || m_record.Land.toInt() != land.toInt())) {
        edit();
        if (Editing())
            m_record.Land = land.toInt();
    }
    // Also runs when nothing changed, so the combo box always ends up showing the record's country
    // from here.
    showCountry();
}

void TFrame_AddressEdit::showCountry()
{
    m_updatingControls = true;
    fillPickList(
        DBLookupComboBox_Country, m_countries, m_record.Land,
        [](const std::pair<int, QString>& c) { return c.first; },
        [](const std::pair<int, QString>& c) { return c.second; });
    m_updatingControls = false;
}

// Checks first and writes last. The order decides which error the host sees: places listed but
// none chosen, then no list or an empty one, then a code that differs from the place's. A failed
// check leaves the record in editing, so the user can correct it.
void TFrame_AddressEdit::Button_SaveAddressClick()
{
    const QString plz = Edit_PLZ->text();
    if (placeText().isEmpty() && !plz.isEmpty() && m_placesOpen && !m_places.empty()) {
        if (m_places.size() == 1) {
            UserErrorMessage = QStringLiteral("Sollte nie auftreten: Bitte Ort angeben.");
            UserErrorID = 5;
        } else {
            // Error 4 carries no message: the place is cleared and the opened list itself asks for
            // the choice.
            UserErrorMessage.clear();
            m_record.Ort = QVariant();
            fillPlaceCombo();
            // Focus and drop-down are left alone while the editor is hidden; the error number is
            // set either way.
            if (DBLookupComboBox_Ort->isVisible()) {
                DBLookupComboBox_Ort->setFocus();
                DBLookupComboBox_Ort->showPopup();
            }
            UserErrorID = 4;
        }
        return;
    }
    // Reached with a missing, incomplete or unknown code. An empty field gives the first message;
    // "0106" gives the second, because four digits never open a list.
    if (!m_placesOpen || m_places.empty()) {
        UserErrorMessage =
            plz.trimmed().isEmpty()
                ? QStringLiteral("Keine PLZ angegeben, daher kann nicht gespeichert werden.")
                : QStringLiteral(
                      "Zur eingegebenen PLZ gibt es keinen Ort, daher kann nicht gespeichert werden.");
        UserErrorID = 3;
        if (Edit_PLZ->isVisible()) {
            Edit_PLZ->setFocus();
            Edit_PLZ->selectAll();
        }
        return;
    }
    // GetPLZOfPlace reads the table again, so this also catches a place whose code was changed
    // after the list was read.
    if (plz != GetPLZOfPlace(m_record.Ort)) {
        UserErrorMessage = QStringLiteral("PLZ passt nicht zum Ort, bitte ändern.");
        UserErrorID = 3;
        return;
    }
    // The error state is reset before the editing test: saving an unchanged address counts as
    // success but writes nothing and does not trigger OnChildSave.
    UserErrorID = 0;
    UserErrorMessage.clear();
    if (!Editing())
        return;
    if (IsNewID) {
        const bool shared = NewEntryStandortID == GlobalStandortID;
        m_record.AdressID =
            helper().OstraMakeNewID(QStringLiteral("tab_adressen"), QStringLiteral("AD"), userID(), shared);
        // Remembers where the new id was reserved, since writeRecord has to release it at that
        // location and the row may be stored at another.
        m_reservedAt = shared ? GlobalStandortID : helper().ActiveStandortID();
    }
    writeRecord();
}

// Stores the checked record, makes it the new baseline and then releases the lock. Whether the
// former state survives depends on NewEntryStandortID: 0 archives it and inserts a new row, any
// other value overwrites the row.
void TFrame_AddressEdit::writeRecord()
{
    // A copy, because m_record changes below while the location as loaded is still needed for the
    // lock.
    const TAdressData data = m_record;
    // The first location other than 0 wins: the record's own, then NewEntryStandortID, then the
    // active one. With 0, 0 and an active location of 2, the row goes to 2.
    int standort = data.StandortID;
    if (standort == 0)
        standort = NewEntryStandortID;
    if (standort == 0)
        standort = helper().ActiveStandortID();
    const QString id = sqlfSingleQuoted(data.AdressID, true);
    // The order of these values has to match the column list of the INSERT below.
    const QString values = sqlfStringOrNull(data.Strasse) + QStringLiteral(", ") + intSQL(data.Ort) +
                           QStringLiteral(", ") + intSQL(data.Land) + QStringLiteral(", ") +
                           QString::number(userID()) + QStringLiteral(", ") +
                           sqlfDateTime(true, helper().OstraDateTimeNow());
    const QString insert = SqlLinesText(
        {QStringLiteral("INSERT INTO tab_adressen"),
         QStringLiteral(
             "(Strasse, Ort_ID, Land_ID, Bearb_ID, Bearb_Datum, Adress_ID, StandortID, istArchiv)"),
         QStringLiteral("VALUES (") + values + QStringLiteral(", ") + id + QStringLiteral(", ") +
             QString::number(standort) + QStringLiteral(", 0)")});
    // Uses the location the record was loaded with, not the resolved one, because it has to find
    // the existing row.
    const QString current = QStringLiteral("WHERE Adress_ID = ") + id + QStringLiteral(" AND StandortID = ") +
                            QString::number(data.StandortID) + QStringLiteral(" AND istArchiv = 0");
    {
        // Archiving and inserting belong together: with only the first stored, the address would
        // have no current row.
        TTransaction transaction(conn());
        if (IsNewID) {
            conn().ExecSQL(insert);
        } else if (NewEntryStandortID == 0) {
            // The former state stays as an archived row of the same address.
            conn().ExecSQL(SqlLinesText({QStringLiteral("UPDATE tab_adressen SET istArchiv = 1"), current}));
            // The insert has to come second. The archiving condition matches the unarchived rows
            // of this address and location and would take in the new row as well.
            conn().ExecSQL(insert);
        } else {
            // Overwriting keeps no former state, and the row stays at its location.
            conn().ExecSQL(SqlLinesText(
                {QStringLiteral("UPDATE tab_adressen"),
                 QStringLiteral("SET Strasse = ") + sqlfStringOrNull(data.Strasse) +
                     QStringLiteral(", Ort_ID = ") + intSQL(data.Ort) + QStringLiteral(", Land_ID = ") +
                     intSQL(data.Land) + QStringLiteral(", Bearb_ID = ") + QString::number(userID()) +
                     QStringLiteral(", Bearb_Datum = ") + sqlfDateTime(true, helper().OstraDateTimeNow()),
                 current}));
        }
        transaction.Commit();
    }
    // A new key is given back where it was reserved, an edit lock where the row lives.
    const int lockedAt = IsNewID ? m_reservedAt : data.StandortID;
    m_record.StandortID = standort;
    m_stored = m_record;
    m_state = asBrowse;
    // From here on the address counts as stored, so the next edit locks it and updates it. The
    // flag may change only now, as the choice of the lock's location above depends on it.
    IsNewID = false;
    // Released after the commit, so nobody else gets the lock before the new values are stored.
    helper().OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_adressen"), data.AdressID, userID(),
                                             lockedAt, true);
    IsIDLocked = false;
    // Triggered last, so the host finds record, state and lock already settled. ParentFrame is a
    // QPointer and becomes null when the host is destroyed.
    if (ParentFrame && ParentFrame->OnChildSave)
        ParentFrame->OnChildSave->trigger();
}

void TFrame_AddressEdit::Button_CancelClick()
{
    // Both values are taken before cancel() replaces the record they come from.
    const QString id = m_record.AdressID;
    const int standort = m_record.StandortID;
    cancel();
    // The lock entry is removed only if this editor holds one; a new or merely viewed address has
    // none.
    if (IsIDLocked && !id.isEmpty())
        helper().OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_adressen"), id, userID(), standort,
                                                 true);
    IsIDLocked = false;
    if (ParentFrame && ParentFrame->OnChildCancel)
        ParentFrame->OnChildCancel->trigger();
}

// Has no condition on istArchiv, so the current row and its archived predecessors go together.
void TFrame_AddressEdit::DeleteAddressRows(TConnection& Connection, const QString& AdressID, int StandortID)
{
    Connection.ExecSQL(SqlLinesText({QStringLiteral("DELETE FROM tab_adressen"),
                                     QStringLiteral("WHERE Adress_ID=") + sqlfSingleQuoted(AdressID, true),
                                     QStringLiteral("AND StandortID=") + QString::number(StandortID)}));
}

// Works on the given address, independent of the one loaded. It returns false without touching a
// row when the id is empty or the lock is refused.
bool TFrame_AddressEdit::DeleteAddress(const QString& AdressID, int StandortID, bool DeleteArchive)
{
    if (AdressID.isEmpty())
        return false;
    if (!helper().OstraInsertSperrtabellenEintrag(QStringLiteral("tab_adressen"), AdressID, userID(),
                                                  StandortID, true))
        return false;
    IsIDLocked = true;
    // Shared by the normal end and the exception path, so a failed statement does not leave the
    // address locked.
    const auto release = [&] {
        IsIDLocked = false;
        helper().OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_adressen"), AdressID, userID(),
                                                 StandortID, true);
    };
    try {
        if (DeleteArchive) {
            DeleteAddressRows(conn(), AdressID, StandortID);
        } else {
            // 1 - istArchiv turns 0 into 1 and 1 into 0, so a second call takes the first one
            // back. Sorting by date with LIMIT 1 confines this to the newest row; older archived
            // rows keep their flag.
            conn().ExecSQL(
                SqlLinesText({QStringLiteral("UPDATE tab_adressen SET istArchiv = 1 - istArchiv"),
                              QStringLiteral("WHERE Adress_ID=") + sqlfSingleQuoted(AdressID, true),
                              QStringLiteral("AND StandortID = ") + QString::number(StandortID),
                              QStringLiteral("ORDER BY Bearb_Datum DESC LIMIT 1")}));
        }
    } catch (...) {
        release();
        throw;
    }
    release();
    return true;
}

// Carries street, place, country and location over into an empty new record. The address id is
// left behind on purpose: IsNewID is set, so the next save reserves a fresh one.
void TFrame_AddressEdit::PrepareReinsertAdress()
{
    // Code and record are copied first, because cancel() and SetAddressID overwrite both.
    const QString plz = Edit_PLZ->text();
    TAdressData values = m_record;
    cancel();
    SetAddressID(QString(), NewEntryStandortID);
    m_record.Strasse = values.Strasse;
    m_record.Ort = values.Ort;
    m_record.Land = values.Land;
    m_record.StandortID = values.StandortID;
    // Set directly, since the save writes only while editing and the user may save without
    // changing anything.
    m_state = asInsert;
    // asInsert already counts as editing, so without this flag the lookup could clear the carried
    // place or replace it with the only one listed.
    AddressLoading = true;
    m_updatingControls = true;
    DBEdit_Strasse->setText(m_record.Strasse);
    Edit_PLZ->setText(plz);
    m_updatingControls = false;
    LookupPlacesByPLZ();
    showCountry();
    AddressLoading = false;
}
