/*
 * Writes a SEPA direct-debit file and offers two helpers for preparing its data, a German IBAN
 * calculation and a text conversion. The caller sets the two header events, adds records and calls
 * SepaXml, which adds up the amounts in cents, asks the events for the header values and streams
 * the XML in one pass. The result is then parsed into m_document, both as a check and as the
 * document that SepaData returns. The writer calls neither helper itself: names and IBANs go out
 * just as the records hold them.
 */
#include "components/sepa.h"

#include "platform/codec.h"
#include "platform/exceptions.h"
#include "platform/money.h"

#include <QXmlStreamWriter>

namespace {

// Used for both the xmlns attribute and the schema location; the file name in the latter repeats
// the version and has to change along with it.
const QString kNamespace = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.001.02");

// Amounts are written like the general number format: no trailing zeros, a point as separator.
QString AmountText(qint64 cents)
{
    const bool negative = cents < 0;
    // The smallest qint64 has no positive counterpart, so one is added before the sign change and
    // again after it, in unsigned arithmetic.
    const quint64 abs = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    QString text = QString::number(abs / 100);
    const int fraction = int(abs % 100);
    // 1200 gives 12, 1205 gives 12.05 and 1250 first 12.50, then 12.5. A fraction other than 0
    // ends in at most one zero, so one chop is enough.
    if (fraction != 0) {
        text += QLatin1Char('.');
        text += QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString SeqTpText(TOstraDevSepaSeqTp seqTp)
{
    switch (seqTp) {
    case stFRST:
        return QStringLiteral("FRST");
    case stRCUR:
        return QStringLiteral("RCUR");
    case stOOFF:
        return QStringLiteral("OOFF");
    case stFNAL:
        return QStringLiteral("FNAL");
    }
    return QString();
}

// Bank code must be 8 digits, the account 1 to 10 digits; no signs or blanks inside.
bool IsDigits(const QString& text, int minLength, int maxLength)
{
    if (text.size() < minLength || text.size() > maxLength)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Each letter becomes its place in the alphabet plus the offset (A = 10 with offset 9).
qint64 LettersToInt(const QString& letters, int offset)
{
    // The numbers are strung together as text, not added: DE with offset 9 gives 13 and 14, so
    // 1314.
    QString digits;
    for (QChar c : letters.toUpper()) {
        const int pos = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").indexOf(c);
        digits += QString::number(pos + 1 + offset);
        // Checked after each letter: digits grown past the range of qint64 throw, and so does a
        // character outside A to Z, whose pos of -1 would otherwise pass as a number.
        bool ok = false;
        digits.toLongLong(&ok);
        if (!ok || pos < 0)
            throw Exception(QStringLiteral("Exception in LettersToInt"));
    }
    return digits.toLongLong();
}

} // namespace

void TOstraDevSepaDatensatz::SetInstdAmt(double value)
{
    if (value == InstdAmt())
        return;
    m_cents = RoundToCents(value);
}

TOstraDevSepaWriter::TOstraDevSepaWriter() = default;

TOstraDevSepaWriter::~TOstraDevSepaWriter()
{
    ClearData();
}

TOstraDevSepaDatensatz* TOstraDevSepaWriter::AddDatensatz(TOstraDevSepaDatensatz* ASepaDatensatz)
{
    if (!ASepaDatensatz)
        ASepaDatensatz = new TOstraDevSepaDatensatz;
    // A record listed twice would be deleted twice by ClearData.
    if (!m_records.contains(ASepaDatensatz))
        m_records.append(ASepaDatensatz);
    return ASepaDatensatz;
}

void TOstraDevSepaWriter::ClearData()
{
    // Pointers returned by AddDatensatz or read from SepaDatensaetze are dangling after this.
    while (!m_records.isEmpty())
        delete m_records.takeLast();
}

QByteArray TOstraDevSepaWriter::SepaXml()
{
    // Emptied first, so an exception on the way leaves no document of an earlier run behind.
    m_document.clear();

    const QString count = QString::number(m_records.size());
    // Added up in cents: a sum of doubles drifts away from the sum of the written amounts.
    qint64 sumCents = 0;
    for (const TOstraDevSepaDatensatz* r : std::as_const(m_records))
        sumCents += r->InstdAmtCents();
    // AmountText would write 0 for an empty list; the total is given with two decimals then.
    const QString ctrlSum = m_records.isEmpty() ? QStringLiteral("0.00") : AmountText(sumCents);

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"));

    // The elements below follow the order of the schema, which defines them as sequences: swapping
    // two of them makes the file invalid.
    auto text = [&xml](const QString& name, const QString& value) { xml.writeTextElement(name, value); };
    auto start = [&xml](const QString& name) { xml.writeStartElement(name); };
    auto end = [&xml]() { xml.writeEndElement(); };
    auto othrId = [&](const QString& outer, const QString& id) {
        start(outer);
        start(QStringLiteral("FinInstnId"));
        start(QStringLiteral("Othr"));
        text(QStringLiteral("Id"), id);
        end();
        end();
        end();
    };

    start(QStringLiteral("Document"));
    xml.writeAttribute(QStringLiteral("xmlns"), kNamespace);
    xml.writeAttribute(QStringLiteral("xmlns:xsi"),
                       QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    xml.writeAttribute(QStringLiteral("xsi:schemaLocation"),
                       kNamespace + QStringLiteral(" pain.008.001.02.xsd"));
    start(QStringLiteral("CstmrDrctDbtInitn"));

    start(QStringLiteral("GrpHdr"));
    if (onGetTransferHeaderData) {
        QString messageId;
        QDateTime created = QDateTime::currentDateTimeUtc();
        QString initiator;
        onGetTransferHeaderData(messageId, created, initiator);
        text(QStringLiteral("MsgId"), messageId);
        // "Z" means UTC: a local time is converted rather than labelled.
        text(QStringLiteral("CreDtTm"),
             created.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")));
        text(QStringLiteral("NbOfTxs"), count);
        text(QStringLiteral("CtrlSum"), ctrlSum);
        start(QStringLiteral("InitgPty"));
        text(QStringLiteral("Nm"), initiator);
        end();
    }
    end(); // GrpHdr

    start(QStringLiteral("PmtInf"));
    if (onGetPaymentHeaderData) {
        QString pmtInfId;
        bool batchBooking = false;
        QDate collectionDate;
        QString creditor;
        QString creditorIban;
        QString creditorId;
        QString coreMode;
        onGetPaymentHeaderData(pmtInfId, batchBooking, collectionDate, creditor, creditorIban, creditorId,
                               coreMode);
        // Folded before the comparison, so a handler may answer core or cor1.
        coreMode = coreMode.toUpper();

        text(QStringLiteral("PmtInfId"), pmtInfId);
        text(QStringLiteral("PmtMtd"), QStringLiteral("DD"));
        text(QStringLiteral("BtchBookg"), batchBooking ? QStringLiteral("true") : QStringLiteral("false"));
        text(QStringLiteral("NbOfTxs"), count);
        text(QStringLiteral("CtrlSum"), ctrlSum);
        start(QStringLiteral("PmtTpInf"));
        start(QStringLiteral("SvcLvl"));
        text(QStringLiteral("Cd"), QStringLiteral("SEPA"));
        end();
        // Thrown in the middle of writing; out is local and m_document is empty, so no part of the
        // message gets out.
        if (coreMode != QLatin1String("CORE") && coreMode != QLatin1String("COR1"))
            throw Exception(QStringLiteral("Falscher CORE Mode - CORE und COR1 zulässig"));
        start(QStringLiteral("LclInstrm"));
        text(QStringLiteral("Cd"), coreMode);
        end();
        text(QStringLiteral("SeqTp"), SeqTpText(SepaSeqTp));
        end(); // PmtTpInf
        text(QStringLiteral("ReqdColltnDt"), collectionDate.toString(QStringLiteral("yyyy-MM-dd")));
        start(QStringLiteral("Cdtr"));
        text(QStringLiteral("Nm"), creditor);
        end();
        start(QStringLiteral("CdtrAcct"));
        start(QStringLiteral("Id"));
        text(QStringLiteral("IBAN"), creditorIban);
        end();
        end();
        // The accounts are identified by IBAN alone; the bank is entered as NOTPROVIDED in place
        // of a BIC, here and for the debtor.
        othrId(QStringLiteral("CdtrAgt"), QStringLiteral("NOTPROVIDED"));
        text(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
        start(QStringLiteral("CdtrSchmeId"));
        start(QStringLiteral("Id"));
        start(QStringLiteral("PrvtId"));
        start(QStringLiteral("Othr"));
        text(QStringLiteral("Id"), creditorId);
        start(QStringLiteral("SchmeNm"));
        text(QStringLiteral("Prtry"), QStringLiteral("SEPA"));
        end();
        end(); // Othr
        end(); // PrvtId
        end(); // Id
        end(); // CdtrSchmeId
    }

    for (int i = 0; i < m_records.size(); ++i) {
        const TOstraDevSepaDatensatz* r = m_records.at(i);
        start(QStringLiteral("DrctDbtTxInf"));
        start(QStringLiteral("PmtId"));
        text(QStringLiteral("InstrId"), QString::number(i + 1));
        text(QStringLiteral("EndToEndId"), r->EndToEndId);
        end();
        start(QStringLiteral("InstdAmt"));
        xml.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
        xml.writeCharacters(AmountText(r->InstdAmtCents()));
        end();
        start(QStringLiteral("DrctDbtTx"));
        start(QStringLiteral("MndtRltdInf"));
        text(QStringLiteral("MndtId"), r->MndtId);
        text(QStringLiteral("DtOfSgntr"), r->DtOfSgntr.toString(QStringLiteral("yyyy-MM-dd")));
        text(QStringLiteral("AmdmntInd"), QStringLiteral("false"));
        end();
        end();
        othrId(QStringLiteral("DbtrAgt"), QStringLiteral("NOTPROVIDED"));
        start(QStringLiteral("Dbtr"));
        text(QStringLiteral("Nm"), r->DbtrName);
        end();
        start(QStringLiteral("DbtrAcct"));
        start(QStringLiteral("Id"));
        text(QStringLiteral("IBAN"), r->DbtrIBAN);
        end();
        end();
        start(QStringLiteral("RmtInf"));
        text(QStringLiteral("Ustrd"), r->Ustrd);
        end();
        end(); // DrctDbtTxInf
    }
    end(); // PmtInf
    end(); // CstmrDrctDbtInitn
    end(); // Document
    xml.writeEndDocument();

    // A broken file must never reach the bank: a writer error or a text that does not parse
    // back (characters XML does not allow, from a name or a purpose) stops the export.
    if (xml.hasError())
        throw Exception(QStringLiteral("Die SEPA-Datei konnte nicht geschrieben werden."));
    QString error;
    int line = 0;
    int column = 0;
    // Parsing also fills the document that SepaData hands out; out is returned only when this
    // succeeds.
    if (!m_document.setContent(out, &error, &line, &column)) {
        m_document.clear();
        // The parser's text is put in last, so a percent sign with a digit in it is not taken for
        // a placeholder.
        throw Exception(QStringLiteral("Die SEPA-Datei ist fehlerhaft (Zeile %1, Spalte %2: %3).")
                            .arg(line)
                            .arg(column)
                            .arg(error));
    }
    return out;
}

const QDomDocument& TOstraDevSepaWriter::SepaData()
{
    // The returned reference shows the latest build: the next SepaXml or SepaData call replaces
    // its content.
    SepaXml();
    return m_document;
}

QString TOstraDevSepaWriter::MakeIBAN(const QString& ABLZ, const QString& AKontoNr) const
{
    const QString blz = ABLZ.trimmed();
    const QString account = AKontoNr.trimmed();
    const bool blzOk = IsDigits(blz, 8, 8);
    const bool accountOk = IsDigits(account, 1, 10);

    if (!blzOk || !accountOk || Country != coDeutschland) {
        // Failure form: no country code. Letters of a rejected bank code are written in lower
        // case, so the text can never contain the "DE" by which callers recognise success.
        QString number = QStringLiteral("0");
        // With only the account at fault its leading digits are kept: 10000000 and 12a give 00,
        // 10000000 and 0000000012 in a row. The limit of 128 is there because isDigit also accepts
        // digits of other scripts.
        if (blzOk && !accountOk && Country == coDeutschland) {
            int n = 0;
            while (n < account.size() && account.at(n).isDigit() && account.at(n).unicode() < 128)
                ++n;
            if (n > 0)
                number = account.left(n);
        }
        return QStringLiteral("00") + ABLZ.toLower() + number.rightJustified(10, QLatin1Char('0'));
    }

    const QString accountText = QString::number(account.toLongLong()).rightJustified(10, QLatin1Char('0'));
    // Bank code, account and country code as numbers, with 00 in the place of the check digits: DE
    // is 1314, times 100 gives 131400. A leading zero lost from the bank code does not change the
    // remainder.
    const QString check = QString::number(blz.toLongLong()) + accountText +
                          QString::number(LettersToInt(QStringLiteral("DE"), 9) * 100);
    int r = 0;
    // Modulo 97 digit by digit, as a number of up to 24 digits does not fit into 64 bits. For bank
    // code 10000000 and account 1 the remainder is 48, so the check digits are 98 - 48 = 50 and
    // the result is DE50, 10000000 and 0000000001 in a row.
    for (QChar c : check)
        r = (r * 10 + c.digitValue()) % 97;
    // The remainder lies between 0 and 96, so this gives 98 down to 2; the latter is written 02.
    const QString checkDigits = QStringLiteral("%1").arg(98 - r, 2, 10, QLatin1Char('0'));
    return QStringLiteral("DE") + checkDigits + blz + accountText;
}

QString SepaConvertText(const QString& text)
{
    const QString blanked = BlankControlChars(text);
    QString result;
    result.reserve(blanked.size());
    for (qsizetype i = 0; i < blanked.size(); ++i) {
        const QChar c = blanked.at(i);
        // A valid pair is one character beyond U+FFFF and is copied whole; the inner ++i skips its
        // second half, which the next test would turn into a blank.
        if (c.isHighSurrogate() && i + 1 < blanked.size() && blanked.at(i + 1).isLowSurrogate()) {
            result += c;
            result += blanked.at(++i);
            continue;
        }
        if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            result += QLatin1Char(' ');
            continue;
        }
        // Bäcker & Söhne; Köln becomes Baecker + Soehne, Koeln. A capital umlaut gives two
        // capitals, so Ärzte becomes AErzte. The text can grow here, so a length limit has to be
        // applied afterwards.
        switch (c.unicode()) {
        case u'&':
            result += QLatin1Char('+');
            break;
        case u';':
            result += QLatin1Char(',');
            break;
        case u'ß':
            result += QLatin1String("ss");
            break;
        case u'ä':
            result += QLatin1String("ae");
            break;
        case u'Ä':
            result += QLatin1String("AE");
            break;
        case u'ö':
            result += QLatin1String("oe");
            break;
        case u'Ö':
            result += QLatin1String("OE");
            break;
        case u'ü':
            result += QLatin1String("ue");
            break;
        case u'Ü':
            result += QLatin1String("UE");
            break;
        default:
            result += c;
        }
    }
    return result;
}
