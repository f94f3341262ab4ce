#pragma once

#include "components/grid/ostradevdbgriddesigner.h"
#include "components/sepa.h"
#include "platform/adoquery.h"
#include "platform/connection.h"
#include "platform/datetime.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TClientDataSet;
class TDataSet;
class TField;
class TDataSetProvider;

// The main data module: the program's one database session and the small services every
// module uses with it (status queries, server time with its cache and keep-alive, table names,
// enum values, payment-interval names) and the lost-connection path.
class TDM : public QObject
{
    Q_OBJECT

public:
    explicit TDM(QObject* owner = nullptr);
    ~TDM() override;

    TConnection ADOConnection;
    // General-purpose query shared by callers.
    TADOQuery ADOQuery;
    // The shared look of the program's grids, and the older look without record numbers.
    TOstraDevDbGridDesigner OstraDevDbGridDesigner_Global;
    TOstraDevDbGridDesigner OstraDevDbGridDesigner_Global_Old;
    // The shared writer of the contract exports: direct debits, Germany, first collection.
    TOstraDevSepaWriter OstraDevSepaWriter;
    // Keep-alive and server-time cache, 50 s; off until the login has succeeded.
    QTimer* Timer_AutoSelect = nullptr;

    // A new server-side forward-only query on the connection for a read-only statement.
    std::unique_ptr<TADOQuery> CreateStatusQuery();

    // The server's current date and time, renewing the cache; 0 when it cannot be read.
    TDateTime GetServerTime();
    TDateTime CacheTimestamp() const { return m_cacheTimestamp; }
    quint32 CacheTickCount() const { return m_cacheTickCount; }
    // Milliseconds of a monotonic clock, wrapping at 32 bits.
    quint32 GetTickCount() const;
    // Replaces the millisecond clock (tests); an empty function restores the system one.
    std::function<quint32()> TickCountSource;

    // Only the login dialog may load the table names.
    bool LoadTablenameList(const QObject* Sender);
    bool TableExists(const QString& Tablename) const;
    const std::optional<QStringList>& TablenameList() const { return m_tablenameList; }

    // The values of an enum column, separated by commas; empty for any other column.
    QString DbEnumToCommaText(const QString& TableName, const QString& ColumnName);

    // The payment-interval names for pick lists, handed to the client dataset through the provider.
    bool GetKostenZahlungsIntervallBezeichnungen(TClientDataSet* CDS, TDataSetProvider* DSP);

    // The consent form for electronic signatures in the preview: one form for the given values,
    // or one per record of ADS (its prescription's data read from the database).
    void DSigEinverstaendniserklaerungDrucken(const QString& KNachname, const QString& KVorname,
                                              const QString& KVSNr, int RezeptArtID,
                                              const QString& VOgueltigAb, const QString& VOGueltigBis,
                                              const QString& LEBezeichnung, const QString& LEIK,
                                              const QString& LEAnschrift);
    void DSigEinverstaendniserklaerungDrucken(TField* FldRezeptID, TField* FldStandortID,
                                              TField* FldKNachname, TField* FldKVorname, TField* FldKVSNr,
                                              TField* FldRezeptArtID, TField* FldVOgueltigAb,
                                              TField* FldVOGueltigBis, TField* FldLEBezeichnung,
                                              TField* FldLEIK, TField* FldLEAnschrift, TDataSet* ADS);

    // Shows "Verbindungsabbruch" and ends the program unless the dialog returned OK.
    bool ShowReconnectDialog();
    // Ends the program once control is back in the event loop (the start-up's termination, which
    // also closes a login dialog that is still open); tests replace it to observe it.
    std::function<void()> OnTerminateApplication;
    // Set once the lost-connection dialog has asked the program to end.
    bool TerminationRequested() const { return m_terminationRequested; }

    // Handlers.
    void ADOConnectionWillExecute();
    void ADOConnectionExecuteComplete();
    void ADOConnectionLost(const EDatabaseError& error);
    void Timer_AutoSelectTimer();
    void DataModuleCreate();

private:
    TADOQuery* pingQuery();

    std::unique_ptr<TADOQuery> m_pingQuery;     // FPingQuery
    std::unique_ptr<TADOQuery> m_ktbQuery;      // ADOQuery_KTB
    std::optional<QStringList> m_tablenameList; // null until loaded
    TDateTime m_cacheTimestamp = 0;
    quint32 m_cacheTickCount = 0;
    int m_cursorDepth = 0;
    bool m_inReconnectDialog = false;
    bool m_terminationRequested = false;
};

// The one data module of the running program (the first one created).
extern TDM* DM;

// The connection of the program's data module; nullptr before it exists.
TConnection* DMConnection();
