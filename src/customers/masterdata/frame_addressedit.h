#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TConnection;
class TFRAME_DEFAULT;
class TOstraHelperClass;

// Shows, checks, saves, archives and deletes one postal address of tab_adressen. A host frame
// embeds it, loads an address with SetAddressID, runs its save and reads the error state; the
// editor reports a finished save or cancel through the host's OnChildSave and OnChildCancel.
class TFrame_AddressEdit : public QFrame
{
public:
    // connection and helper: nullptr for the program's.
    explicit TFrame_AddressEdit(QWidget* parent = nullptr, TConnection* connection = nullptr,
                                TOstraHelperClass* helper = nullptr);
    ~TFrame_AddressEdit() override;

    // One address's values carried across the cancellation of the edited record.
    struct TAdressData
    {
        QString Strasse;
        QString AdressID;
        QVariant Ort;
        QVariant Land;
        int StandortID = 0;
    };

    enum TAddressState
    {
        asInactive,
        asBrowse,
        asEdit,
        asInsert
    };

    // 0 no error; 3 postal code; 4 place not chosen among several; 5 place not chosen of one.
    int UserErrorID = 0;
    QString UserErrorMessage;
    bool IsNewID = false;
    bool IsIDLocked = false;
    bool AddressLoading = false;
    // Location of new rows and the save mode: 0 keeps the former state as an archived row,
    // any other location overwrites the current row.
    int NewEntryStandortID = 0;
    QPointer<TFRAME_DEFAULT> ParentFrame;

    QLabel* Label_Deaktiviert = nullptr;
    QLineEdit* DBEdit_Strasse = nullptr;
    QLineEdit* Edit_PLZ = nullptr;
    QComboBox* DBLookupComboBox_Ort = nullptr;
    QComboBox* DBLookupComboBox_Country = nullptr;
    QPushButton* Button_SaveAddress = nullptr;
    QPushButton* Button_Cancel = nullptr;

    bool SetAddressID(const QString& AdressID, int StandortID);
    void SetNewEntryStandortID(int StandortID) { NewEntryStandortID = StandortID; }
    // Checks and saves the record; the outcome is in UserErrorID and UserErrorMessage.
    void Button_SaveAddressClick();
    void Button_CancelClick();
    // Deletes all rows of an address at the location, or toggles the archive flag of its newest row.
    bool DeleteAddress(const QString& AdressID, int StandortID, bool DeleteArchive);
    // Turns the current values into a fresh new address, ready to be saved again.
    void PrepareReinsertAdress();
    // Removes the rows of an address without locking it; for callers that hold its lock and
    // run the delete inside their own transaction.
    static void DeleteAddressRows(TConnection& Connection, const QString& AdressID, int StandortID);

    // The record.
    TAddressState State() const { return m_state; }
    bool Editing() const { return m_state == asEdit || m_state == asInsert; }
    QString AdressID() const { return m_record.AdressID; }
    QString Strasse() const { return m_record.Strasse; }
    QVariant OrtID() const { return m_record.Ort; }
    QVariant LandID() const { return m_record.Land; }

    // What the controls do on input.
    void SetStrasse(const QString& Text);
    void Edit_PLZChange();
    // A place chosen from the drop-down (its row in the place lookup).
    void ChooseOrt(int Row);
    void DBLookupComboBox_OrtCloseUp();
    // The places of the typed postal code, while it has five digits.
    int PlaceCount() const { return int(m_places.size()); }
    bool PlacesOpen() const { return m_placesOpen; }
    QString GetPLZOfPlace(const QVariant& OrtID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPlace
    {
        int OrtID = 0;
        QString PLZ;
        QString Ort;
        int StaatID = 0;
    };

    TConnection& conn() const;
    TOstraHelperClass& helper() const;
    int userID() const;
    void edit();
    void cancel();
    void LookupPlacesByPLZ();
    void SetCountryFromPlace();
    void ShowPLZOfPlace(const QVariant& OrtID);
    void fillPlaceCombo();
    void showCountry();
    QString placeText() const;
    void writeRecord();

    TConnection* m_connection = nullptr;
    TOstraHelperClass* m_helper = nullptr;
    TAddressState m_state = asInactive;
    TAdressData m_record;
    TAdressData m_stored;
    std::vector<TPlace> m_places;
    bool m_placesOpen = false;
    int m_currentPlace = -1;
    int m_reservedAt = 0;
    std::vector<std::pair<int, QString>> m_countries;
    bool m_updatingControls = false;
};
