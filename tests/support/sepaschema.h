#pragma once

#include <QByteArray>
#include <QString>

// The official schema of SEPA direct-debit files (pain.008.001.02) in the shared reference folder
// beside the clone (QV_SHARED_DIR when it lies elsewhere), and its check with xmllint.

QString SepaSchemaPath();
// Validates a SEPA document against the schema; xmllint's diagnostics, empty when it is valid.
// A missing schema or xmllint is a diagnostic too, so no check is ever skipped.
QString SepaSchemaErrors(const QByteArray& xml);
// Validates a document against any schema file by the same rules.
QString XmlSchemaErrors(const QByteArray& xml, const QString& schema);
