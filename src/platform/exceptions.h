#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's exception family. Message() is the German text shown to the user.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& Message() const { return m_message; }
    // Re-raising with a context prefix changes the text of the caught exception.
    void SetMessage(const QString& message);
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent abort: ends the current action without a message.
class EAbort : public Exception
{
public:
    EAbort();
};

[[noreturn]] void Abort();

// A text could not be turned into a number or a date.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Any failure of the database or of a dataset operation.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(QString message, int nativeError = 0, QString sql = QString());

    int NativeError() const { return m_nativeError; }
    const QString& SQL() const { return m_sql; }

private:
    int m_nativeError = 0;
    QString m_sql;
};
