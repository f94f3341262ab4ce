#pragma once

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TDataSet;

// Turns a list of field definitions, a search text, a table and a join into the SELECT
// statement of a list frame. A definition is a column expression, or a combined field
// "CWS (sep)[col1,col2] AS Alias" that becomes CONCAT_WS over the columns with empty texts
// left out. The two list bases differ only in the quote of the empty text inside NULLIF.
class TOstraDevDynFrameSQL : public QObject
{
public:
    explicit TOstraDevDynFrameSQL(QObject* AOwner = nullptr, QChar NullIfQuote = QLatin1Char('\''));

    // Archive flag columns that must be 0 unless an archive search runs.
    QStringList ArchivFields;
    // The field definitions of the list, in column order.
    QStringList Fields;

    // The statement, one line per element, each ended by CR LF. SearchFields null: no search
    // condition; empty: every field is searched; else the named fields or aliases. Quotes and
    // backslashes of the search text are searched for as they are; "%" and "_" stay wildcards.
    QString SetSQL(const QStringList* SearchFields, const QString& SearchText, const QString& FromTable,
                   const QString& JoinClause, bool SearchArchiv);

    // The condition a searched field gets instead of "(field like pattern)", from the quoted
    // pattern and the search text; an empty text when the field cannot hold the search text (it
    // is then left out, and a search left without any field finds nothing).
    using TSearchCondition = std::function<QString(const QString& Pattern, const QString& SearchText)>;
    // For the plain field Field ("tab_anreden.Anrede"), whether it is searched with the others or
    // by its name alone, with or without its table ("Anrede").
    void SetSearchCondition(const QString& Field, TSearchCondition Condition);

    // Alias names of the combined fields met so far, and their definitions.
    const QStringList& AliasFields() const { return m_aliasFields; }
    const QStringList& AliasFieldsDat() const { return m_aliasFieldsDat; }

    struct TCombinedField
    {
        QString Separator;
        QStringList Columns;
        QString Alias;
    };
    // The pattern every searched field is compared with: the text between two "%" as a quoted
    // literal ('%%' for the empty text).
    static QString SearchPattern(const QString& SearchText);

    // A combined field is recognised by its whole form; anything else is a plain column.
    static bool ParseCombined(const QString& FieldDef, TCombinedField& Result);

private:
    QString combinedExpression(const TCombinedField& field) const;
    const TSearchCondition* searchCondition(const QString& name) const;
    // The searchable expression of a plain definition (without an " AS " alias).
    static QString plainExpression(const QString& fieldDef);

    QChar m_nullIfQuote;
    QStringList m_aliasFields;
    QStringList m_aliasFieldsDat;
    std::vector<std::pair<QString, TSearchCondition>> m_searchConditions;
};

// The text for a LIKE pattern: a backslash, which LIKE takes as its escape character, stands
// for itself. "%" and "_" stay wildcards. The result still needs quoting as a literal.
QString LikeTextEscaped(const QString& Text);

// "LIKE " and the text, turned by the flags in this order: 4 "%text%", 1 "%text", 2 "text%",
// each step quoting its result; without a flag the text is not quoted.
QString GetLikeClause(const QString& Text, int Flags);

// The record-count caption of a list: "Keine Datensätze verfügbar!", "Ergebnis der Abfrage: 1
// Datensatz" or "Ergebnis der Abfrage: n Datensätze". Without a dataset NoDataSetText.
QString AbfragemengeText(const TDataSet* DataSet, int Omitted, const QString& NoDataSetText);
// The caption quoted with the blank as its quote: a blank at each end, inner blanks doubled.
QString BlankQuoted(const QString& Text);
