/*
 * Builds the fixed-width text of one payment file in memory and writes it to disk. DTAOpen starts
 * the text with a 128-character A record, each successful DTAWriteRecord appends a 256-character C
 * record, and DTAFinalize closes it with a 128-character E record holding the count and sums
 * gathered on the way; DTASaveToFile then writes the finished text. The status enforces this
 * order, from closed to opened to finalised, and DTAClose leads back to closed. The helpers cut,
 * pad and check single fields so that each lands at its fixed position.
 */
#include "components/dtaus.h"

#include "platform/codec.h"

#include <QFile>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

QString Zeros(int n)
{
    return QString(n, QLatin1Char('0'));
}

// Trims blanks and control characters (C0, DEL, C1, line and paragraph separators) at both
// ends; control characters inside become blanks, so a name pasted with a line break stays one
// field of its record.
QString TrimControls(const QString& text)
{
    const QString blanked = BlankControlChars(text);
    int begin = 0;
    int end = blanked.size();
    while (begin < end && blanked.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && blanked.at(end - 1).unicode() <= 0x20)
        --end;
    return blanked.mid(begin, end - begin);
}

// Accepts ASCII digits alone, so signs and blanks are refused before toLongLong sees them. An
// empty text or a number too large for qint64 also gives false.
bool ToNumber(const QString& digits, qint64& value)
{
    if (digits.isEmpty())
        return false;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    value = digits.toLongLong(&ok);
    return ok;
}

// Pads but does not cut: Number(1250, 11) gives "00000001250", while a value wider than its field
// would make the record too long.
QString Number(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

bool IsBlank(const QString& text)
{
    return TrimControls(text).isEmpty();
}

QString Quoted(const QString& record)
{
    return kCrLf + QLatin1Char('"') + record + QLatin1Char('"');
}

} // namespace

QString DTANormalizeText(const QString& text, int n)
{
    // Each code unit becomes exactly one character below, so the width set here holds: "Jörg" with
    // n = 6 ends as "J\RG" and two blanks.
    const QString padded = TrimControls(text).left(n).leftJustified(n, QLatin1Char(' '));
    QString result;
    result.reserve(n);
    for (QChar c : padded) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || QStringView(u" $%&*+,-./").contains(c)) {
            result += c;
        } else if (u >= u'a' && u <= u'z') {
            result += QChar(u - u'a' + u'A');
        } else if (u == u'Ä' || u == u'ä') {
            result += QLatin1Char('[');
        } else if (u == u'Ö' || u == u'ö') {
            result += QLatin1Char('\\');
        } else if (u == u'Ü' || u == u'ü') {
            result += QLatin1Char(']');
        } else if (u == u'ß') {
            result += QLatin1Char('~');
        } else {
            // A character the field cannot hold becomes a blank instead of being dropped, which
            // would shift the fields behind it.
            result += QLatin1Char(' ');
        }
    }
    return result;
}

// The field is filled even when the check fails. A short code is padded, but its leading zero puts
// it below the range: "1234567" becomes "01234567" and is refused.
bool DTACheckBankCode(const QString& text, QString& field)
{
    field = TrimControls(text).left(8).rightJustified(8, QLatin1Char('0'));
    qint64 value = 0;
    return ToNumber(field, value) && value >= 10000000 && value <= 89999999;
}

// Unlike bank codes, short numbers are valid: "12345" becomes "0000012345". An empty text becomes
// ten zeros and fails the lower limit of 1.
bool DTACheckAccountCode(const QString& text, QString& field)
{
    field = TrimControls(text).left(10).rightJustified(10, QLatin1Char('0'));
    qint64 value = 0;
    return ToNumber(field, value) && value >= 1 && value <= 9999999999LL;
}

bool DTACheckName(const QString& text, QString& field)
{
    field = DTANormalizeText(text, 27);
    return !IsBlank(field);
}

// This setter and the four below silently ignore a call outside the closed state. DTAWriteRecord
// reads the own bank code, account and name again for each payment, so a change midway would make
// C records disagree with the A record.
void TOstraDevDTAWriter::SetDTADirection(TOstraDevDTADirection value)
{
    if (m_status == dtaClosed)
        m_direction = value;
}

void TOstraDevDTAWriter::SetMyAccountCode(const QString& value)
{
    if (m_status == dtaClosed)
        m_myAccountCode = value;
}

void TOstraDevDTAWriter::SetMyAccountName(const QString& value)
{
    if (m_status == dtaClosed)
        m_myAccountName = value;
}

void TOstraDevDTAWriter::SetMyBankCode(const QString& value)
{
    if (m_status == dtaClosed)
        m_myBankCode = value;
}

void TOstraDevDTAWriter::SetMyExecuteDate(const QDate& value)
{
    if (m_status == dtaClosed)
        m_myExecuteDate = value;
}

bool TOstraDevDTAWriter::Fail(const QString& message)
{
    m_error = message;
    return false;
}

// Keeps the five settings, so the next file can start from the same account. It is also the way
// out of the finalised state, in which DTAOpen refuses.
void TOstraDevDTAWriter::DTAClose()
{
    m_sumAccountCodes = 0;
    m_sumBankCodes = 0;
    m_sumValues = 0;
    m_records = 0;
    m_text.clear();
    m_error.clear();
    m_status = dtaClosed;
}

bool TOstraDevDTAWriter::DTAOpen()
{
    if (m_status == dtaOpened)
        return true;
    if (m_status == dtaFinalized)
        return Fail(QStringLiteral("Aktueller Vorgang kann nicht erneut geöffnet werden."));

    // The record grows in a local string and is stored at the end. A failing check thus leaves the
    // writer closed, and the settings can still be corrected before the next DTAOpen.
    QString field;
    QString a = QStringLiteral("0128A");
    a += m_direction == dtaDebitor ? QStringLiteral("GK") : QStringLiteral("LK");
    if (!DTACheckBankCode(m_myBankCode, field))
        return Fail(QStringLiteral("Eigene Bankleitzahl ungültig"));
    a += field;
    a += Zeros(8);
    if (!DTACheckName(m_myAccountName, field))
        return Fail(QStringLiteral("Eigener Name ungültig"));
    a += field;
    const QDate today = Today();
    a += today.toString(QStringLiteral("ddMMyy"));
    a += Blanks(4);
    if (!DTACheckAccountCode(m_myAccountCode, field))
        return Fail(QStringLiteral("Eigene Kontonummer ungültig"));
    a += field;
    a += Zeros(10);
    a += Blanks(15);
    if (m_myExecuteDate.isNull()) {
        a += Blanks(8);
    } else {
        // Today up to 14 days ahead is accepted; a date 15 days ahead is refused.
        if (!m_myExecuteDate.isValid() || m_myExecuteDate < today || today.daysTo(m_myExecuteDate) >= 15)
            return Fail(QStringLiteral("Ausführungsdatum ungültig"));
        a += m_myExecuteDate.toString(QStringLiteral("ddMMyyyy"));
    }
    a += Blanks(24);
    a += QLatin1Char('1');
    // The widths add up as 5 + 2 + 8 + 8 + 27 + 6 + 4 + 10 + 10 + 15 + 8 + 24 + 1 = 128.
    if (a.size() != 128)
        return Fail(QStringLiteral("Format-Fehler in Datensatz A:") + Quoted(a));

    m_text = a;
    m_status = dtaOpened;
    m_error.clear();
    return true;
}

bool TOstraDevDTAWriter::DTAWriteRecord(const QString& BankCode, const QString& AccountCode,
                                        const QString& AccountName, int TransferValueCt,
                                        const QString& TransferText, TOstraDevDTACreditorMode CreditorMode)
{
    // Count and sums change while the record is still being checked, so each failure below goes
    // through this lambda, which puts the old values back. Otherwise a refused payment would still
    // count in the E record.
    const int records = m_records;
    const qint64 sumAccounts = m_sumAccountCodes;
    const qint64 sumBanks = m_sumBankCodes;
    const qint64 sumValues = m_sumValues;
    auto fail = [&](const QString& message) {
        m_records = records;
        m_sumAccountCodes = sumAccounts;
        m_sumBankCodes = sumBanks;
        m_sumValues = sumValues;
        return Fail(message);
    };

    if (m_status != dtaOpened)
        return fail(QStringLiteral("Hinzufügen von Datensätzen nicht möglich"));
    if (++m_records > 99999)
        return fail(QStringLiteral("Zu viele Datensätze"));

    // 81 characters are three parts of 27: the first has its own place in the record, the other
    // two become extensions.
    const QString purpose = DTANormalizeText(TransferText, 81);
    // Blank parts are left out, so a text in the third part survives a blank second part.
    QStringList extensions;
    for (int part = 1; part <= 2; ++part) {
        const QString text = purpose.mid(part * 27, 27);
        if (!IsBlank(text))
            extensions << text;
    }

    QString field;
    qint64 value = 0;
    // Each entry takes five characters with its comma, so the number of extensions picks the
    // length: one extension reads mid(5, 4), "0216". The value is 187 plus 29 per extension,
    // although the record itself stays 256 long.
    QString c = QStringLiteral("0187,0216,0245").mid(int(extensions.size()) * 5, 4);
    c += QLatin1Char('C');
    c += Zeros(8);
    if (!DTACheckBankCode(BankCode, field))
        return fail(QStringLiteral("Ungültige Bankleitzahl"));
    // The check has passed, so this fetches the number for the checksum. The own codes further
    // down are not summed.
    ToNumber(field, value);
    m_sumBankCodes += value;
    c += field;
    if (!DTACheckAccountCode(AccountCode, field))
        return fail(QStringLiteral("Ungültige Kontonummer"));
    ToNumber(field, value);
    m_sumAccountCodes += value;
    c += field;
    c += Zeros(13);
    // CreditorMode has no effect when the direction is dtaDebitor.
    if (m_direction == dtaDebitor)
        c += QStringLiteral("51000");
    else
        c += CreditorMode == dtaPermit ? QStringLiteral("05000") : QStringLiteral("04000");
    c += QLatin1Char(' ');
    c += Zeros(11);
    if (!DTACheckBankCode(m_myBankCode, field))
        return fail(QStringLiteral("Ungültige eigene Bankleitzahl"));
    c += field;
    if (!DTACheckAccountCode(m_myAccountCode, field))
        return fail(QStringLiteral("Ungültige eigene Kontonummer"));
    c += field;
    if (TransferValueCt <= 0)
        return fail(QStringLiteral("Ungültiger Betrag"));
    m_sumValues += TransferValueCt;
    // The largest int, 2147483647, has ten digits and so fits the eleven of this field.
    c += Number(TransferValueCt, 11);
    c += Blanks(3);
    if (!DTACheckName(AccountName, field))
        return fail(QStringLiteral("Ungültiger Name"));
    c += field;
    c += Blanks(8);
    if (!DTACheckName(m_myAccountName, field))
        return fail(QStringLiteral("Ungültiger eigener Name"));
    c += field;
    c += purpose.left(27);
    c += QLatin1Char('1');
    c += Blanks(2);
    c += Number(extensions.size(), 2);
    // Both slots are written, an unused one as 29 blanks, which holds the record at 256
    // characters.
    for (int slot = 0; slot < 2; ++slot) {
        if (slot < extensions.size())
            c += QStringLiteral("02") + extensions.at(slot);
        else
            c += Blanks(2 + 27);
    }
    c += Blanks(11);
    if (c.size() != 256)
        return fail(QStringLiteral("Format-Fehler in Datensatz C:") + Quoted(c));

    m_text += c;
    m_error.clear();
    return true;
}

bool TOstraDevDTAWriter::DTAFinalize()
{
    if (m_status == dtaFinalized)
        return true;
    if (m_status == dtaClosed)
        return Fail(QStringLiteral("Kein aktiver Vorgang vorhanden"));
    if (m_records == 0)
        return Fail(QStringLiteral("Keine Buchungen vorhanden"));

    // The amounts can outgrow their field: 99999 payments of 2147483647 cents add up to 15 digits,
    // where 13 fit.
    auto fits = [](qint64 sum, int digits) { return sum > 0 && QString::number(sum).size() <= digits; };
    QString e = QStringLiteral("0128E");
    e += Blanks(5);
    e += Number(m_records, 7);
    e += Zeros(13);
    if (!fits(m_sumAccountCodes, 17))
        return Fail(QStringLiteral("Fehler bei Erstellen der Prüfsumme Kontonummern"));
    e += Number(m_sumAccountCodes, 17);
    if (!fits(m_sumBankCodes, 17))
        return Fail(QStringLiteral("Fehler bei Erstellen der Prüfsumme Bankleitzahlen"));
    e += Number(m_sumBankCodes, 17);
    if (!fits(m_sumValues, 13))
        return Fail(QStringLiteral("Fehler bei Erstellen der Prüfsumme Beträge"));
    e += Number(m_sumValues, 13);
    e += Blanks(51);
    if (e.size() != 128)
        return Fail(QStringLiteral("Format-Fehler in Datensatz E:") + Quoted(e));

    // Text and status are untouched up to here, so a failed attempt leaves the file open.
    m_text += e;
    m_error.clear();
    m_status = dtaFinalized;
    return true;
}

bool TOstraDevDTAWriter::DTASaveToFile(const QString& FileName)
{
    if (m_status == dtaClosed)
        return Fail(QStringLiteral("Kein Vorgang geöffnet"));
    if (m_status == dtaOpened)
        return Fail(QStringLiteral("Aktueller Vorgang ist nicht finalisiert"));

    QFile file(FileName);
    const QByteArray bytes = ToWin1252(m_text);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(file.errorString()); // a file we could not open is not ours to delete
    // write() may merely fill a buffer, so flush() is needed to notice a full disk. The message is
    // read before close(), which can reset it, and the partial file is then removed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString message = file.errorString();
        file.close();
        file.remove();
        return Fail(message);
    }
    file.close();
    m_error.clear();
    return true;
}
