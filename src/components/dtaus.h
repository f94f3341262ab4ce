#pragma once

#include <QDate>
#include <QString>

enum TOstraDevDTADirection
{
    dtaDebitor,
    dtaCreditor
};
enum TOstraDevDTACreditorMode
{
    dtaPermit,
    dtaOrder
};
enum TOstraDevDTAStatus
{
    dtaClosed,
    dtaOpened,
    dtaFinalized
};

// Field functions of the exchange format. The check functions return the field text in
// `field` and whether it is valid.
QString DTANormalizeText(const QString& text, int n);
bool DTACheckBankCode(const QString& text, QString& field);
bool DTACheckAccountCode(const QString& text, QString& field);
bool DTACheckName(const QString& text, QString& field);

// Builds a direct-debit (or credit-transfer) exchange file: open, append payments, finalise,
// save. Every operation returns false with a German message in DTAError instead of throwing.
class TOstraDevDTAWriter
{
public:
    TOstraDevDTAWriter() = default;
    virtual ~TOstraDevDTAWriter() = default;

    // The five settings take effect only while no file is open.
    TOstraDevDTADirection DTADirection() const { return m_direction; }
    void SetDTADirection(TOstraDevDTADirection value);
    QString MyAccountCode() const { return m_myAccountCode; }
    void SetMyAccountCode(const QString& value);
    QString MyAccountName() const { return m_myAccountName; }
    void SetMyAccountName(const QString& value);
    QString MyBankCode() const { return m_myBankCode; }
    void SetMyBankCode(const QString& value);
    // A null date means no execution date.
    QDate MyExecuteDate() const { return m_myExecuteDate; }
    void SetMyExecuteDate(const QDate& value);

    int DTARecords() const { return m_records; }
    QString DTAText() const { return m_text; }
    QString DTAError() const { return m_error; }
    TOstraDevDTAStatus DTAStatus() const { return m_status; }
    qint64 DTASumAccountCodes() const { return m_sumAccountCodes; }
    qint64 DTASumBankCodes() const { return m_sumBankCodes; }
    qint64 DTASumValues() const { return m_sumValues; }

    void DTAClose();
    bool DTAOpen();
    bool DTAWriteRecord(const QString& BankCode, const QString& AccountCode, const QString& AccountName,
                        int TransferValueCt, const QString& TransferText,
                        TOstraDevDTACreditorMode CreditorMode);
    bool DTAFinalize();
    bool DTASaveToFile(const QString& FileName);

protected:
    // The workstation's date; tests pin it.
    virtual QDate Today() const { return QDate::currentDate(); }

private:
    bool Fail(const QString& message);

    TOstraDevDTADirection m_direction = dtaDebitor;
    QString m_myAccountCode;
    QString m_myAccountName;
    QString m_myBankCode;
    QDate m_myExecuteDate;

    int m_records = 0;
    QString m_text;
    QString m_error;
    TOstraDevDTAStatus m_status = dtaClosed;
    qint64 m_sumAccountCodes = 0;
    qint64 m_sumBankCodes = 0;
    qint64 m_sumValues = 0;
};
