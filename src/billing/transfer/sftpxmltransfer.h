#pragma once

#include "billing/transfer/rechenzentrum.h"
#include "billing/xmltransfer.h"

#include <QString>

#include <memory>

class TSFTPTrans;

// The centre side of the XML methods that send their run folder by SFTP (AS-Bremen, AS-Berlin,
// ARNI, DVZ-Gera): the connection with the centre's installation values, the login against the
// centre's login data, the remote run folder, and the upload of the run folder and, when chosen,
// of the scanned prescriptions. Everything goes into a folder the centre does not act on until
// the run has billed; then the folder takes its name. After a failure before that the run bills
// nothing and Verwerfen takes back what was sent.
class TSFTPXmlTransfer : public TXmlTransfer
{
public:
    // Code is the XML method's code (2, 3, 5 or 6).
    explicit TSFTPXmlTransfer(int Code);
    ~TSFTPXmlTransfer() override;
    TSFTPXmlTransfer(const TSFTPXmlTransfer&) = delete;
    TSFTPXmlTransfer& operator=(const TSFTPXmlTransfer&) = delete;

    QString Zentrum() const override;
    bool Vorbereiten(TAbrechnungslauf& Lauf, const QString& RunFolder) override;
    bool MitVerordnungen() const override { return m_mitVerordnungen; }
    bool Uebertragen(TAbrechnungslauf& Lauf, const QString& RunFolder,
                     const std::function<void(const QString& Folder)>& ExportVerordnungen) override;
    void FehlschlagMelden(TAbrechnungslauf& Lauf) override;
    bool Abschliessen(TAbrechnungslauf& Lauf) override;
    void Verwerfen(TAbrechnungslauf& Lauf) override;

    // The customer id at the centre, known after a successful login.
    QString Kunden_ID() const { return m_kundenID; }

private:
    // What FehlschlagMelden tells of a failed upload: the message, the step's reason and a note.
    struct TFehlschlag
    {
        QString Text;
        QString Grund;
        QString Zusatz;
    };

    int m_code = 0;
    TAbrechnungszentrum m_centre = arUnknow;
    std::unique_ptr<TSFTPTrans> m_transfer;
    QString m_kundenID;
    QString m_runFolder;
    bool m_mitVerordnungen = false;
    // The pending run folder at the centre exists and is neither taken back nor published.
    bool m_pending = false;
    TFehlschlag m_fehlschlag;
};

// The SFTP transfer of an XML method code; null for codes without one.
std::unique_ptr<TXmlTransfer> CreateSFTPXmlTransfer(int Code);
