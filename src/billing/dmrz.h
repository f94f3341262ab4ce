#pragma once

#include "platform/connection.h"
#include "platform/datetime.h"

#include <QString>
#include <QStringList>

class TAbrechnungslauf;

// The billing file for the DMRZ billing centre: one CSV row per visit of each billed
// prescription, in Windows-1252, without a header, CR LF at each row's end.

// Appends the rows of the prescription billed at AR_Datum to Zeilen; false with the reason in
// AError.
bool GetContentCSV(TConnection& Connection, QStringList& Zeilen, TDateTime AR_Datum, const QString& Rezept_ID,
                   int StID, const QString& Vers_ID, QString& AError);
// "DMRZ-IK<IK>-<yymmddhhnnss>.csv"
QString DmrzDateiName(const QString& IK, TDateTime AbrechnungsDateTime);
// The closing text of the hints.
QString GetDMRZHinweis(bool Erneut, const QString& FileName);

// The run (Erneut false) and the re-export of a stored run.
void ExportDMRZ(TAbrechnungslauf& Lauf, bool Erneut);

// Registers the DMRZ export and its re-export as methods of the billing run.
void RegisterDmrzMethoden();
