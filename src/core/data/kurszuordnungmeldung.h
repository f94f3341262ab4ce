#pragma once

#include <QObject>
#include <QStringList>

class TConnection;

// Course assignments are written by the course dialogs and shown by the customer record, which
// sits below them: the dialogs tell every open window here after they have saved.
class TKurszuordnungMeldung : public QObject
{
    Q_OBJECT
public:
    static TKurszuordnungMeldung& Instance();

signals:
    // The course assignments of these customers of the location were written.
    void Geaendert(int StandortID, const QStringList& Kunden_IDs);
};

// After a commit: tells the windows about the customers whose prescriptions or contracts
// (RKV_IDs, of the location) had assignments written. Nothing is told for ids of no customer.
void MeldeKurszuordnungen(TConnection& Connection, int StandortID, const QStringList& RKV_IDs);
