#pragma once

#include <QByteArray>
#include <QString>

// `text` in UTF-7 with every character in one base64 run: none of its markup is left as ASCII.
QByteArray Utf7Hidden(const QString& text);

// A document of at least `size` bytes declared as UTF-7: below `<outer>` (none when empty) one
// element `name` with as many attributes as fit, each showing its '=' and quotes only in base64.
QByteArray Utf7WideDocument(const QByteArray& outer, const QByteArray& name, qsizetype size);
