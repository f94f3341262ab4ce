#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Where a secret could have leaked to: the files below a folder (or only its own files) whose
// bytes hold the text.
QStringList FilesHolding(const QString& folder, const QByteArray& text, bool recursive);
// The ids of running processes whose command line holds the text.
QStringList CommandLinesHolding(const QByteArray& text);
