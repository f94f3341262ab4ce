#pragma once

#include <QString>
#include <QVariant>
#include <ostream>

// Readable QString and QVariant values in GoogleTest failure messages.
void PrintTo(const QString& value, std::ostream* os);
void PrintTo(const QVariant& value, std::ostream* os);
void PrintTo(const QByteArray& value, std::ostream* os);
