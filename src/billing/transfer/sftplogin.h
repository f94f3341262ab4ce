#pragma once

#include "billing/transfer/rechenzentrum.h"

#include <QString>

#include <optional>

class QDomDocument;
class QWidget;
class TSFTPTrans;

// The customer id of the first "Mandant" of the run's IK in the first "Zugangsdaten" whose first
// child carries the typed name and password (all compared trimmed); nullopt otherwise. A Mandant
// of the IK whose data differ is told to the developer by the typed name only.
std::optional<QString> MatchLoginData(const QDomDocument& LoginData, const QString& IK, const QString& Name,
                                      const QString& Password);

struct TSftpLogin
{
    bool Matched = false;
    QString Kunden_ID;
    // The user's choice to send the scanned prescriptions along.
    bool TransferVO = false;
};

// Asks for the centre's access data (the box for scanned prescriptions ticked when the run has
// any) and matches them against the centre's login data; no login data, Cancel or no match is a
// failed login.
TSftpLogin CheckLoginData(const QDomDocument* LoginData, TAbrechnungszentrum Centre, const QString& IK,
                          int VOUploadCount, QWidget* Parent = nullptr);

// Tests the connection until it answers or the user gives up ("Keine Verbindung zum Server der "
// + centre name, Abort or Retry); Abort tells "Abrechnungsdaten wurden nicht übertragen!".
bool ConnectWithRetry(TSFTPTrans& Transfer, const QString& CentreName);
