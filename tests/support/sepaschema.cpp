#include "support/sepaschema.h"

#include "support/sourcedir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The shared reference folder sits next to the clone or next to a folder above it (work trees
// live one level deeper); QV_SHARED_DIR points elsewhere, and a copy of the schema is kept in
// tests/data/reference for clones without either.
QString SepaSchemaPath()
{
    const QString relative = QStringLiteral("reference/pain.008.001.02.xsd");
    if (!qEnvironmentVariableIsEmpty("QV_SHARED_DIR")) {
        const QString shared = qEnvironmentVariable("QV_SHARED_DIR") + QLatin1Char('/') + relative;
        if (QFile::exists(shared))
            return shared;
    }
    QDir dir(SourceDir());
    while (dir.cdUp()) {
        const QString candidate = dir.filePath(QStringLiteral("shared/") + relative);
        if (QFile::exists(candidate))
            return candidate;
    }
    // A clone without the shared folder beside it validates against the copy kept with the tests.
    return SourceDir() + QStringLiteral("/tests/data/") + relative;
}

QString XmlSchemaErrors(const QByteArray& xml, const QString& schema)
{
    if (!QFile::exists(schema))
        return QStringLiteral("schema file missing: ") + schema;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("msg.xml"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + file;
    f.write(xml);
    f.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file});
    if (!p.waitForFinished(30000))
        return QStringLiteral("xmllint did not run: ") + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return QString();
}

QString SepaSchemaErrors(const QByteArray& xml)
{
    return XmlSchemaErrors(xml, SepaSchemaPath());
}
