#pragma once

#include "platform/datetime.h"

#include <QString>

class QXmlStreamWriter;
class TAbrechnungslauf;
class TConnection;
class TLeistungserbringerHinweise;

// The XML family of billing methods: one case file ("eDl", one "Rezept" per prescription) with
// participation confirmations. Codes: 0 ADH (confirmations only, no transfer), 1 AZH (file in
// the chosen folder), 2 AS-Bremen, 3 AS-Berlin, 5 ARNI, 6 DVZ-Gera (run folder sent by SFTP) and
// 4 pension, employers' liability and private cases (billed without a file, then the invoice
// print).
enum TXmlMethode
{
    XmlADH = 0,
    XmlAZH = 1,
    XmlASBremen = 2,
    XmlASBerlin = 3,
    XmlRechnungsdruck = 4,
    XmlARNI = 5,
    XmlDVZ = 6
};

// The method's sending codes.
bool IsSftpXmlMethode(int Code);
// The folder name of the centre below the base folder ("ADH-Papenburg", "AS-Bremen", ...); empty
// for codes without a run folder.
QString XmlZentrumOrdner(int Code);
// "ADH-IK<IK>-<yymmddhhnnss>.xml" and the other centres' prefixes; empty for code 4.
QString XmlDateiName(int Code, const QString& IK, TDateTime AbrechnungsDateTime);
// The invoice-number prefix: "ADH" + yyyymmdd, ..., code 4 "RBP" + yyyymmdd-hhnnss.
QString XmlRechnungsPrefix(int Code, TDateTime AbrechnungsDateTime);

// The base folder of the run folders, kept in the workstation's settings store; by default the
// folder "Quorvel" in the home folder. Always ends with a separator.
QString XmlBasisOrdner();
void SetXmlBasisOrdner(const QString& Folder);

// The run of one XML method; what goes wrong is raised after the hints tell it, and nothing of
// the run is billed.
void RunXmlMethod(TAbrechnungslauf& Lauf, int Code);

// The state one run's case file is written with.
struct TCaseXmlLauf
{
    int Code = XmlADH;
    QString RechnungsPrefix;
    // The user chose to send the scanned prescriptions (the VO count is written).
    bool MitVerordnungen = false;
    // Where the confirmations go, with a trailing separator; empty: none are made.
    QString BestaetigungsOrdner;
    // Told what the run's confirmations lack of the provider; none: nothing is told.
    TLeistungserbringerHinweise* Hinweise = nullptr;
};

// One prescription: NextRunEntry, its "Rezept" element with the visits, its confirmation and its
// stage update.
void WriteCaseXml(TAbrechnungslauf& Lauf, const TCaseXmlLauf& State, QXmlStreamWriter& Xml);

// Writes the scanned prescriptions of every prescription of the run into Folder as
// "VO_<receipt number>_<n>.pdf"; a document that cannot be written raises.
void ExportVerordnungenPDF(TAbrechnungslauf& Lauf, const QString& Folder);

// Registers the seven XML methods of the billing run.
void RegisterXmlMethoden();
