/*
 * Builds XML text for tests out of flat lists of leaf paths and values. EgkXml turns a list into a
 * document, opening and closing the containers between root and leaf as the paths change. PdLeaves
 * and VdLeaves supply default lists, With derives a changed copy of one, and PdXml, VdXml and
 * GvdXml put a list below its root element. Lists are passed and returned as values, so a test can
 * alter one leaf without affecting another test.
 */
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// eGK documents built from leaf paths below the document element, elements in the order given.
using Leaves = QList<QPair<QString, QString>>;

inline QString EgkXml(const QString& root, const Leaves& leaves,
                      const QString& prefix = QStringLiteral("vsd:"),
                      const QString& encoding = QStringLiteral("UTF-8"))
{
    // The ampersand has to go first: in the other order "<" would become "&lt;" and then
    // "&amp;lt;".
    const auto escape = [](QString s) {
        return s.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"));
    };
    // The encoding is only named in the declaration here; the caller must convert the returned
    // text to matching bytes.
    QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>\n").arg(encoding);
    // The namespace name is the prefix without its colon, "vsd:" giving xmlns:vsd; an empty prefix
    // declares nothing.
    xml +=
        QStringLiteral("<%1%2%3>")
            .arg(prefix, root,
                 prefix.isEmpty() ? QString()
                                  : QStringLiteral(" xmlns:%1=\"urn:quorvel:test\"").arg(prefix.chopped(1)));
    QStringList open;
    for (const auto& [path, value] : leaves) {
        const QStringList parts = path.split(QLatin1Char('/'));
        qsizetype common = 0;
        // Counts the containers shared with the previous leaf; the last part is the leaf itself
        // and is never left open. With Versicherter and Person open, the path
        // Versicherter/Person/StrassenAdresse/Ort gives 2, so only StrassenAdresse is opened.
        while (common < open.size() && common < parts.size() - 1 && open[common] == parts[common])
            ++common;
        while (open.size() > common)
            xml += QStringLiteral("</%1%2>").arg(prefix, open.takeLast());
        for (qsizetype i = common; i < parts.size() - 1; ++i) {
            xml += QStringLiteral("<%1%2>").arg(prefix, parts[i]);
            open.append(parts[i]);
        }
        // All three arguments are filled in by one call, so a value that itself contains "%1"
        // stays as written.
        xml += QStringLiteral("<%1%2>%3</%1%2>").arg(prefix, parts.last(), escape(value));
    }
    while (!open.isEmpty())
        xml += QStringLiteral("</%1%2>").arg(prefix, open.takeLast());
    xml += QStringLiteral("</%1%2>\n").arg(prefix, root);
    return xml;
}

// Replaces the leaf's value, appends a new leaf, or drops it when value is null.
inline Leaves With(Leaves leaves, const QString& path, const QString& value)
{
    for (qsizetype i = 0; i < leaves.size(); ++i)
        if (leaves[i].first == path) {
            // Null and empty differ: an empty, non-null value keeps the leaf as an empty element.
            if (value.isNull())
                leaves.removeAt(i);
            else
                leaves[i].second = value;
            return leaves;
        }
    if (!value.isNull())
        leaves.append({path, value});
    return leaves;
}

inline Leaves PdLeaves()
{
    // Leaves of one container stand next to each other, because going back to a container already
    // closed would write a second element of that name.
    const QString p = QStringLiteral("Versicherter/Person/");
    return {{QStringLiteral("Versicherter/Versicherten_ID"), QStringLiteral("X110411675")},
            {p + QStringLiteral("Geburtsdatum"), QStringLiteral("19550312")},
            {p + QStringLiteral("Vorname"), QStringLiteral("Anna")},
            {p + QStringLiteral("Nachname"), QStringLiteral("Größer")},
            {p + QStringLiteral("Geschlecht"), QStringLiteral("W")},
            {p + QStringLiteral("Titel"), QStringLiteral("Dr.")},
            {p + QStringLiteral("StrassenAdresse/Postleitzahl"), QStringLiteral("01067")},
            {p + QStringLiteral("StrassenAdresse/Ort"), QStringLiteral("Dresden")},
            {p + QStringLiteral("StrassenAdresse/Land/Wohnsitzlaendercode"), QStringLiteral("D")},
            {p + QStringLiteral("StrassenAdresse/Strasse"), QStringLiteral("Hauptstraße")},
            {p + QStringLiteral("StrassenAdresse/Hausnummer"), QStringLiteral("12")}};
}

inline Leaves VdLeaves()
{
    const QString s = QStringLiteral("Versicherter/Versicherungsschutz/");
    const QString z = QStringLiteral("Versicherter/Zusatzinfos/ZusatzinfosGKV/");
    return {{s + QStringLiteral("Beginn"), QStringLiteral("20200101")},
            {s + QStringLiteral("Ende"), QStringLiteral("20261231")},
            {s + QStringLiteral("Kostentraeger/Kostentraegerkennung"), QStringLiteral("109519005")},
            {s + QStringLiteral("Kostentraeger/Name"), QStringLiteral("Beispielkasse")},
            {z + QStringLiteral("Rechtskreis"), QStringLiteral("1")},
            {z + QStringLiteral("Versichertenart"), QStringLiteral("1")},
            {z + QStringLiteral("Versichertenstatus_RSA"), QStringLiteral("0")},
            {z + QStringLiteral("Zusatzinfos_Abrechnung_GKV/WOP"), QStringLiteral("38")}};
}

inline QString PdXml(const Leaves& l = PdLeaves())
{
    return EgkXml(QStringLiteral("UC_PersoenlicheVersichertendatenXML"), l);
}
inline QString VdXml(const Leaves& l = VdLeaves())
{
    return EgkXml(QStringLiteral("UC_AllgemeineVersicherungsdatenXML"), l);
}
inline QString GvdXml(const Leaves& l)
{
    return EgkXml(QStringLiteral("UC_GeschuetzteVersichertendatenXML"), l);
}
