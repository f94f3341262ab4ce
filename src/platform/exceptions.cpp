/*
 * Keeps each exception's text twice, as QString and as UTF-8, so that what() can return a pointer
 * without converting anything.
 */
#include "platform/exceptions.h"

// m_utf8 is built from m_message, which must therefore stay declared first.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message)
{
    m_message = message;
    // Keeps what() in step with the new text.
    m_utf8 = m_message.toUtf8();
}

const char* Exception::what() const noexcept
{
    return m_utf8.constData();
}

EAbort::EAbort() : Exception(QStringLiteral("Operation abgebrochen")) {}

void Abort()
{
    throw EAbort();
}

EDatabaseError::EDatabaseError(QString message, int nativeError, QString sql)
    : Exception(std::move(message)), m_nativeError(nativeError), m_sql(std::move(sql))
{
}
