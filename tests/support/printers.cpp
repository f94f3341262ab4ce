/*
 * Prints Qt strings, variants and byte arrays so that a failed assertion can show them, with an
 * invalid or null variant as NULL.
 */
#include "support/printers.h"

#include <QDateTime>

void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

void PrintTo(const QVariant& value, std::ostream* os)
{
    if (!value.isValid() || value.isNull()) {
        *os << "NULL";
        return;
    }
    *os << value.typeName() << '(';
    // Bytes need not be text, so they are shown as hex.
    if (value.typeId() == QMetaType::QByteArray)
        *os << value.toByteArray().toHex().toStdString();
    else
        *os << value.toString().toStdString();
    *os << ')';
}

void PrintTo(const QByteArray& value, std::ostream* os)
{
    *os << "bytes(" << value.toHex(' ').toStdString() << ')';
}
