#pragma once

#include <QString>

#include <functional>
#include <memory>

class TAbrechnungslauf;

// The billing-centre side of the XML methods that send their run folder by SFTP (codes 2, 3, 5
// and 6 of the run).
class TXmlTransfer
{
public:
    virtual ~TXmlTransfer() = default;
    // The centre's name in the messages.
    virtual QString Zentrum() const = 0;
    // Before anything is written: the connection test with the Retry question, the login match
    // (which makes the centre's customer id) and the remote run folder named by the last part of
    // RunFolder, made under a name the centre does not act on yet. False when the run must stop;
    // the user was told why.
    virtual bool Vorbereiten(TAbrechnungslauf& Lauf, const QString& RunFolder) = 0;
    // The user chose at login to send the scanned prescriptions.
    virtual bool MitVerordnungen() const = 0;
    // Uploads, when chosen, the prescriptions, which ExportVerordnungen writes into the folder it
    // is given, then the run folder, all under a name the centre does not act on yet. True only
    // when every file arrived. Otherwise the caller bills nothing: it takes its run back first,
    // then calls Verwerfen and FehlschlagMelden. Nothing is told here, neither a success (the run
    // is not billed yet) nor the failure (the run still holds its rows).
    virtual bool Uebertragen(TAbrechnungslauf& Lauf, const QString& RunFolder,
                             const std::function<void(const QString& Folder)>& ExportVerordnungen) = 0;
    // After a failed Uebertragen, once the run is taken back: tells the user why the transfer
    // failed and where the run's files stay.
    virtual void FehlschlagMelden(TAbrechnungslauf& Lauf) = 0;
    // After the run's commit: gives the run its name at the centre, removes the local copies of
    // the prescriptions and tells the user of the success. False when the centre refused the
    // name: the user was told which folder must be renamed there.
    virtual bool Abschliessen(TAbrechnungslauf& Lauf) = 0;
    // The run was not billed after Vorbereiten: whatever it put at the centre is taken back.
    virtual void Verwerfen(TAbrechnungslauf& Lauf) = 0;
};

using TXmlTransferFactory = std::function<std::unique_ptr<TXmlTransfer>(int Code)>;
void SetXmlTransferFactory(TXmlTransferFactory Factory);
// Null while no transfer is installed for the code.
std::unique_ptr<TXmlTransfer> CreateXmlTransfer(int Code);
