#pragma once

#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QObject>
#include <QStringList>

#include <memory>

class TDM;

// The shared lookup lists many screens use as pick lists: loaded once at login, the user's
// locations after every login and user switch.
class TDM_GlobalLookup : public QObject
{
    Q_OBJECT

public:
    enum TAnredeArt
    {
        aaKunde,
        aaPerson,
        aaPersonDativ
    };

    // dm: the data module whose connection the queries use; nullptr: the program's DM.
    explicit TDM_GlobalLookup(QObject* owner = nullptr, TDM* dm = nullptr);
    ~TDM_GlobalLookup() override;

    TADOQuery ADOQuery_Orte;
    TADOQuery ADOQuery_Anreden;
    TADOQuery ADOQuery_Titel;
    TADOQuery ADOQuery_intervalle_bez;
    TADOQuery ADOQuery_Kontaktarten;
    TADOQuery ADOQuery_Rezeptarten;
    TADOQuery ADOQuery_HMK_Rehakatalog;
    TADOQuery ADOQuery_IK_Nummern;
    TADOQuery ADOQuery_Kassen;
    TADOQuery ADOQuery_BenutzerStandorte;
    TClientDataSet ClientDataSet_Vertrag_Zahlungsintervall;
    TClientDataSet ClientDataSet_Vertrag_AbrechnenAm;
    TADOQuery ADOQueryDienstleisterKonten;
    TADOQuery ADOQuery_Vertrag_KostenGruende;
    TADOQuery ADOQuery_ETK_Kategorien;
    TADOQuery ADOQuery_ValueBounds;
    TClientDataSet ClientDataSet_Doctypes;
    TDataSource DataSource_DM_BenutzerStandorte;
    TDataSource DataSource_Doctypes;

    bool Load_LookupdataOnStart();
    bool Load_LookupBenutzerSpezifisch(int Benutzer_ID);
    bool Load_BenutzerStandorte(int Benutzer_ID);

    bool Load_Orte();
    bool Load_Anreden();
    bool Load_Rezeptarten();
    bool Load_Titel();
    bool Load_IntervalleBez();
    bool Load_Vertrag_Zahlungsintervall();
    bool Load_Vertrag_AbrechnenAm();
    bool Load_DienstleisterKonten();
    bool Load_Vertrag_KostenGruende();
    bool Load_Kontaktarten();
    bool Load_HMK_Rehakatalog();
    bool Load_IK_Nummern();
    bool Load_Kassen();
    bool Load_ETK_Kategorien();
    bool Load_ValueBounds();
    bool Load_Doctypes();

    // The service-interval names of contract services, built once.
    QStringList* GetDurchfuehrIntervallBezeichnungen();
    static QString GetRezeptArtByID(int RezeptArtID);
    static QString GetAnredeByID(int Anrede_ID, TAnredeArt AnredeArt);
    TDateTime GetMinLookupDate();
    TDateTime GetMaxLookupDate();
    // Reloads the places and tells every screen that offers places of its own.
    void Refresh_Orte();
    void Reload_ETK_Kategorien();

signals:
    void OrteChanged();

private:
    TConnection* connection() const;
    bool openQuery(TADOQuery& q, const QStringList& lines);

    TDM* m_dm = nullptr;
    std::unique_ptr<QStringList> m_durchfuehrIntervallBezeichnungen;
};

// The program's lookup module (the first one created).
extern TDM_GlobalLookup* DM_GlobalLookup;
