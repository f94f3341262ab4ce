#pragma once

#include "billing/transfer/srzhtransfer.h"
#include "platform/datetime.h"

#include <QString>
#include <QStringList>

class QWidget;
class TAbrechnungslauf;
class TConnection;
class TLeistungserbringerHinweise;

// The direct transfer of a run to the database centre: the user logs in to the centre, each
// prescription goes there with its position, its visits and its participation confirmation, and
// is billed here. Both sides are one transaction each; the centre commits first, then the local
// billing, so a run that fails on the way leaves neither side half written.

// The names of the run's locations (characters 11 to 13 of its entries) that have no tariff area
// (global value TARIFBEREICH with a value); a location the database does not know is left out.
QStringList StandorteOhneTarifbereich(TConnection& Connection, const QStringList& RezeptIdListe);
// False, with the message naming the locations and where the value is kept shown as an error,
// when one of them lacks it. The SRZH transfer and the run of the SFTP centres' methods ask it.
bool CheckTarifbereich(TAbrechnungslauf& Lauf);

// "SRZH" + run time "ddmmyyyyhhnnss": the invoice number of every prescription of the run.
QString SRZHRechnungsnummer(TDateTime AbrechnungsDateTime);
// The folder of the run's participation confirmations below Basis: "SRZH/" + run time
// "yyyy-mm-dd-hh-nn-ss" + "/".
QString SRZHOrdner(const QString& Basis, TDateTime AbrechnungsDateTime);

// The next prescription of the run: its case data, visits and confirmation (written into Ordner
// when a visit is signed) go to the centre under Transfernummer; when every visit arrived it is
// billed with the run's invoice number, otherwise it stays provided and the run goes on.
bool TransferSRZHFall(TAbrechnungslauf& Lauf, TConnection& Centre, const QString& Transfernummer,
                      const QString& Ordner, TLeistungserbringerHinweise* Hinweise = nullptr);

// The method of the run. Owner is the billing form (may be null): the login dialog opens on it,
// and after the receipt-number print it is closed.
void RunTransferSRZH(TAbrechnungslauf& Lauf, QWidget* Owner);

// Registers the transfer as the run's method of its item.
void RegisterSRZHMethode();
