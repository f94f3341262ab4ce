#pragma once

#include <QString>
#include <QStringList>

// Delete rights; the column's bits run 0 visits, 1 contacts, 2 contracts, 3 remarks,
// 4 course assignments, which is not the order of the fields.
struct TLoeschrechte
{
    bool Besuchsverlauf = false;
    bool Kontaktdaten = false;
    bool Bemerkungen = false;
    bool Vertraege = false;
    bool Kurszuordnungen = false;

    static TLoeschrechte FromBits(qint64 bits);
};

struct TAenderrechte
{
    bool ForderungsmanagmentKostentraeger = false;
    bool Abrechnungsmanagment = false;

    static TAenderrechte FromBits(qint64 bits);
};

// The logged-in user. The login check fills it at login and at a user switch.
class TOstraBenutzerClass
{
public:
    TOstraBenutzerClass();

    int i_BenutzerID = 0;
    int i_BenutzergruppenID = 0;
    int i_StandortID = 0;
    int i_BenutzergruppenLevel = 0;
    QString str_Benutzername;
    QString str_Vorname;
    QString str_Nachname;
    QString str_Bemerkung;
    QString str_IPAdresse;
    QString str_MitarbeiterID;
    QString str_Server;
    QString str_DataBase;
    QString str_Standort;
    bool b_istAdmin = false;
    bool FistSupervisor = false;
    // The ids of the user's locations, ascending; the single entry "-1" when the user has none
    // ("-1" never stands for all locations: an "IN (-1)" filter built from it matches nothing).
    QStringList FAllowedStandortIDs;
    QString FLastFolder;
    QString FUserKey;
    QString FDataKey;
    TLoeschrechte Loeschrechte;
    TAenderrechte Aenderrrechte;

    int BenutzerID() const { return i_BenutzerID; }
    void SetBenutzerID(int v) { i_BenutzerID = v; }
    int BenutzergruppenID() const { return i_BenutzergruppenID; }
    void SetBenutzergruppenID(int v) { i_BenutzergruppenID = v; }
    int StandortID() const { return i_StandortID; }
    void SetStandortID(int v) { i_StandortID = v; }
    const QString& Benutzername() const { return str_Benutzername; }
    void SetBenutzername(const QString& v) { str_Benutzername = v; }
    const QString& Vorname() const { return str_Vorname; }
    void SetVorname(const QString& v) { str_Vorname = v; }
    const QString& Nachname() const { return str_Nachname; }
    void SetNachname(const QString& v) { str_Nachname = v; }
    const QString& Bemerkung() const { return str_Bemerkung; }
    void SetBemerkung(const QString& v) { str_Bemerkung = v; }
    const QString& IPAdresse() const { return str_IPAdresse; }
    void SetIPAdresse(const QString& v) { str_IPAdresse = v; }
    const QString& MitarbeiterID() const { return str_MitarbeiterID; }
    void SetMitarbeiterID(const QString& v) { str_MitarbeiterID = v; }
    const QString& Servername() const { return str_Server; }
    void SetServername(const QString& v) { str_Server = v; }
    const QString& DataBase() const { return str_DataBase; }
    void SetDataBase(const QString& v) { str_DataBase = v; }
    const QString& Standort() const { return str_Standort; }
    void SetStandort(const QString& v) { str_Standort = v; }
    bool IstAdmin() const { return b_istAdmin; }
    void SetIstAdmin(bool v) { b_istAdmin = v; }
    bool IstSupervisor() const { return FistSupervisor; }
    void SetIstSupervisor(bool v) { FistSupervisor = v; }
    const QStringList& AllowedStandortIDs() const { return FAllowedStandortIDs; }
    QStringList& AllowedStandortIDs() { return FAllowedStandortIDs; }
    // The list joined with ",".
    QString AllowedStandortIDsText() const { return FAllowedStandortIDs.join(QLatin1Char(',')); }
    // Sets the list from a comma-separated text.
    void SetAllowedStandortIDsText(const QString& text);
    const QString& LastFolder() const { return FLastFolder; }
    void SetLastFolder(const QString& v) { FLastFolder = v; }
    const QString& UserKey() const { return FUserKey; }
    void SetUserKey(const QString& v) { FUserKey = v; }
    const QString& DataKey() const { return FDataKey; }
    void SetDataKey(const QString& v) { FDataKey = v; }
};

// The user object of the running program, installed by the main window that owns it.
TOstraBenutzerClass* LoggedInUser();
// The logged-in user's id; 0 while nobody is logged in.
int LoggedInUserID();
void SetLoggedInUser(TOstraBenutzerClass* user);
