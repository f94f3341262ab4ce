#pragma once

#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QList>
#include <QString>

#include <functional>

enum TOstraDevSepaBelegart
{
    blUnknown,
    blUeberweisung,
    blLastschrift
};
enum TOstraDevSepaCountry
{
    coDeutschland
};
enum TOstraDevSepaSeqTp
{
    stFRST,
    stRCUR,
    stOOFF,
    stFNAL
};

// One direct-debit transaction. The amount is kept in whole cents.
class TOstraDevSepaDatensatz
{
public:
    QString EndToEndId;
    QString MndtId;
    QDate DtOfSgntr;
    QString DbtrName;
    QString DbtrIBAN;
    QString Ustrd;

    double InstdAmt() const { return double(m_cents) / 100.0; }
    // Stores the value rounded to cents, an exact half going to the even neighbour, by the
    // program's one rounding of money (RoundToCents), as the DTAUS amounts are.
    void SetInstdAmt(double value);
    // The stored amount in cents.
    qint64 InstdAmtCents() const { return m_cents; }

private:
    qint64 m_cents = 0;
};

// Header values are filled by the handler; every parameter is in/out.
using TOstraDevGetTransferHeaderData =
    std::function<void(QString& AMessageID, QDateTime& ACreateDateTime, QString& AZahlungsempfaenger)>;
using TOstraDevGetPaymentHeaderData =
    std::function<void(QString& APmtInfId, bool& ABtchBookg, QDate& AReqdColltnDt, QString& ACdtr,
                       QString& ACdtrAcct, QString& APrvtId, QString& ACoreMode)>;

// Builds one pain.008.001.02 direct-debit initiation from its records and two header events.
class TOstraDevSepaWriter
{
public:
    TOstraDevSepaWriter();
    ~TOstraDevSepaWriter();
    TOstraDevSepaWriter(const TOstraDevSepaWriter&) = delete;
    TOstraDevSepaWriter& operator=(const TOstraDevSepaWriter&) = delete;

    TOstraDevSepaBelegart Belegart = blLastschrift;
    TOstraDevSepaCountry Country = coDeutschland;
    TOstraDevSepaSeqTp SepaSeqTp = stFRST;
    TOstraDevGetTransferHeaderData onGetTransferHeaderData;
    TOstraDevGetPaymentHeaderData onGetPaymentHeaderData;

    // The writer owns every record in its list, including records handed in here.
    // With nullptr a new record is created. A record already in the list is not added again.
    TOstraDevSepaDatensatz* AddDatensatz(TOstraDevSepaDatensatz* ASepaDatensatz = nullptr);
    void ClearData();
    const QList<TOstraDevSepaDatensatz*>& SepaDatensaetze() const { return m_records; }

    // Builds the message anew (the events are called again) and returns its file text, UTF-8.
    // Throws Exception when the local instrument is neither CORE nor COR1.
    QByteArray SepaXml();
    // Builds the message anew and returns it as a document owned by the writer.
    const QDomDocument& SepaData();

    // German IBAN of a bank code and an account number. A result without "DE" means that
    // no IBAN could be computed.
    QString MakeIBAN(const QString& ABLZ, const QString& AKontoNr) const;

private:
    QList<TOstraDevSepaDatensatz*> m_records;
    QDomDocument m_document;
};

// Brings a text into the SEPA character set as the bank files expect (umlauts, & and ;). Line
// breaks, tabs and every other control character or line separator become a blank, and so does
// a character an XML file cannot carry at all (a lone surrogate, U+FFFE, U+FFFF), so a name or
// purpose pasted from elsewhere never breaks the file; every other character stays.
QString SepaConvertText(const QString& text);
