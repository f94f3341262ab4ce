/*
 * Assembles the SELECT statements of the list frames from field definitions, a search text and the
 * archive setting, and formats the record-count captions. SetSQL drives the process: ParseCombined
 * recognises definitions that join several columns, combinedExpression writes them as SQL, and
 * each searched column becomes a LIKE or the condition registered for it with SetSearchCondition.
 * Fields and ArchivFields therefore have to be filled, and special conditions registered, before
 * SetSQL is called.
 */
#include "core/frames/ostradevdynframesql.h"

#include "core/data/sqlhelpers.h"
#include "platform/dataset.h"

#include <QRegularExpression>

TOstraDevDynFrameSQL::TOstraDevDynFrameSQL(QObject* AOwner, QChar NullIfQuote)
    : QObject(AOwner), m_nullIfQuote(NullIfQuote)
{
}

// Splits a definition such as "CWS(, )[k.Name,k.Ort] AS Kunde" into the separator ", ", the
// columns k.Name and k.Ort and the alias Kunde. False means the text is a plain field; Result may
// then be partly written and must not be used.
bool TOstraDevDynFrameSQL::ParseCombined(const QString& FieldDef, TCombinedField& Result)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*CWS\s*(?:\(([^\[\]]*)\))?\s*\[([^\[\]]+)\]\s+AS\s+(\w+)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(FieldDef);
    // The pattern ignores case, but this test does not: "cws[...]" stays a plain field.
    if (!m.hasMatch() || !FieldDef.contains(QLatin1String("CWS")))
        return false;
    // Tells absent brackets from empty ones. "CWS[...]" joins with a blank, "CWS()[...]" joins
    // without any separator.
    Result.Separator = m.capturedStart(1) >= 0 ? m.captured(1) : QStringLiteral(" ");
    Result.Separator.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    Result.Columns.clear();
    // Empty entries are dropped, so "[k.Name,,k.Ort]" gives two columns, and a list of nothing but
    // commas and blanks makes the definition invalid.
    for (const QString& column : m.captured(2).split(QLatin1Char(',')))
        if (!column.trimmed().isEmpty())
            Result.Columns << column.trimmed();
    Result.Alias = m.captured(3);
    return !Result.Columns.isEmpty();
}

// Wraps each column in NULLIF, because CONCAT_WS skips NULL but not empty strings. With the
// separator ", ", an empty k.Ort then gives "Maier" and not "Maier, ".
QString TOstraDevDynFrameSQL::combinedExpression(const TCombinedField& field) const
{
    const QString empty = QString(2, m_nullIfQuote);
    QString text = QStringLiteral("CONCAT_WS(") + sqlfSingleQuoted(field.Separator, true);
    for (const QString& column : field.Columns)
        text += QStringLiteral(",NULLIF(") + column + QLatin1Char(',') + empty + QLatin1Char(')');
    return text + QStringLiteral(") AS ") + field.Alias;
}

// Cuts a trailing alias, turning "k.Name AS Kunde" into "k.Name", because a WHERE clause cannot
// use the alias of a select column.
QString TOstraDevDynFrameSQL::plainExpression(const QString& fieldDef)
{
    static const QRegularExpression alias(QStringLiteral(R"(\s+AS\s+\w+\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString expression = fieldDef;
    expression.remove(alias);
    return expression.trimmed();
}

// Replaces the condition registered for the field, ignoring case; an empty Condition just removes
// it.
void TOstraDevDynFrameSQL::SetSearchCondition(const QString& Field, TSearchCondition Condition)
{
    std::erase_if(m_searchConditions,
                  [&](const auto& c) { return c.first.compare(Field, Qt::CaseInsensitive) == 0; });
    if (Condition)
        m_searchConditions.emplace_back(Field, std::move(Condition));
}

// Finds a condition by its registered name or by the part after the last dot: one registered for
// "k.Name" serves "k.Name" and "Name", but not "x.Name". The first match wins. The pointer refers
// into m_searchConditions and is valid until that list changes.
const TOstraDevDynFrameSQL::TSearchCondition* TOstraDevDynFrameSQL::searchCondition(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (const auto& [field, condition] : m_searchConditions) {
        const QString column = field.mid(field.lastIndexOf(QLatin1Char('.')) + 1);
        if (wanted.compare(field, Qt::CaseInsensitive) == 0 ||
            wanted.compare(column, Qt::CaseInsensitive) == 0)
            return &condition;
    }
    return nullptr;
}

QString TOstraDevDynFrameSQL::SearchPattern(const QString& SearchText)
{
    return sqlfSingleQuoted(QLatin1Char('%') + LikeTextEscaped(SearchText) + QLatin1Char('%'), true);
}

// A null SearchFields or an empty SearchText means no search; an empty list searches all Fields, a
// filled one just the names in it. With the fields k.ID and k.Name and the text "Mai", the clause
// is "( 1 = 1 AND (k.ID like …) OR (k.Name like …) )", followed by the archive restriction.
QString TOstraDevDynFrameSQL::SetSQL(const QStringList* SearchFields, const QString& SearchText,
                                     const QString& FromTable, const QString& JoinClause, bool SearchArchiv)
{
    const QString pattern = SearchPattern(SearchText);
    QStringList lines{QStringLiteral("Select")};

    struct FieldDef
    {
        QString text;
        bool combined = false;
        TCombinedField field;
    };
    std::vector<FieldDef> fieldDefs;
    for (const QString& text : Fields) {
        FieldDef fieldDef;
        fieldDef.text = text;
        fieldDef.combined = ParseCombined(text, fieldDef.field);
        fieldDefs.push_back(fieldDef);
    }
    for (size_t i = 0; i < fieldDefs.size(); ++i) {
        const FieldDef& fieldDef = fieldDefs[i];
        const bool last = i + 1 == fieldDefs.size();
        if (fieldDef.combined) {
            lines << combinedExpression(fieldDef.field) + (last ? QString() : QStringLiteral(","));
            // The alias lists outlast the call, so a statement built repeatedly records each alias
            // once.
            if (!m_aliasFields.contains(fieldDef.field.Alias)) {
                m_aliasFields << fieldDef.field.Alias;
                if (!m_aliasFieldsDat.contains(fieldDef.text))
                    m_aliasFieldsDat << fieldDef.text;
            }
        } else {
            lines << fieldDef.text;
            if (!last)
                lines << QStringLiteral(",");
        }
    }
    // "1 = 1" keeps the bracket valid when no condition follows and gives the later AND something
    // to attach to. As AND binds more tightly than OR, "1 = 1 AND a OR b" equals "a OR b".
    lines << QStringLiteral("FROM") << FromTable << JoinClause << QStringLiteral("WHERE ( 1 = 1 ");

    // Fields whose own condition finds nothing for this text are left out.
    bool searched = false;
    const auto condition = [&](const QString& expression) {
        searched = true;
        if (const TSearchCondition* own = searchCondition(expression))
            return (*own)(pattern, SearchText);
        return QLatin1Char('(') + expression + QStringLiteral(" like ") + pattern + QLatin1Char(')');
    };
    if (SearchFields && !SearchText.isEmpty()) {
        QStringList conditions;
        if (!SearchFields->isEmpty()) {
            for (const QString& name : *SearchFields) {
                // A name may be the alias of a combined field, which WHERE cannot use, so it is
                // replaced by the columns behind it.
                const FieldDef* combined = nullptr;
                for (const FieldDef& fieldDef : fieldDefs)
                    if (fieldDef.combined && fieldDef.field.Alias.compare(name, Qt::CaseInsensitive) == 0)
                        combined = &fieldDef;
                if (combined)
                    for (const QString& column : combined->field.Columns)
                        conditions << condition(column);
                else
                    conditions << condition(name);
            }
        } else {
            for (const FieldDef& fieldDef : fieldDefs) {
                if (fieldDef.combined)
                    for (const QString& column : fieldDef.field.Columns)
                        conditions << condition(column);
                else
                    conditions << condition(plainExpression(fieldDef.text));
            }
        }
        // An own condition returns an empty string when it cannot match the text. If every
        // searched field did so, leaving out the restriction would list all rows, hence the
        // condition that matches none.
        conditions.removeAll(QString());
        if (searched && conditions.isEmpty())
            conditions << QStringLiteral("(1 = 0)");
        if (!conditions.isEmpty()) {
            lines << QStringLiteral("AND");
            for (int i = 0; i < conditions.size(); ++i) {
                if (i > 0)
                    lines << QStringLiteral("OR");
                lines << conditions[i];
            }
        }
    }
    // Closes the bracket before the archive restriction, so that it applies to every OR
    // alternative and not just to the last.
    lines << QStringLiteral(")");
    if (!SearchArchiv) {
        // Each archive field must be "0". The fields a and b give AND ( a = "0" AND b = "0" );
        // without entries the column istArchiv is used.
        if (!ArchivFields.isEmpty()) {
            lines << QStringLiteral("AND (");
            for (int i = 0; i < ArchivFields.size(); ++i) {
                if (i > 0)
                    lines << QStringLiteral("AND");
                lines << ArchivFields[i] + QStringLiteral(" = \"0\"");
            }
            lines << QStringLiteral(")");
        } else {
            lines << QStringLiteral("AND istArchiv = \"0\"");
        }
    }
    return SqlLinesText(lines);
}

// Doubles backslashes, because LIKE itself treats the backslash as an escape character.
QString LikeTextEscaped(const QString& Text)
{
    return QString(Text).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// The flag selects where the wildcard goes: 4 on both sides, 1 in front, 2 behind. Without one of
// these the text is used as passed, so the caller has to supply it quoted.
QString GetLikeClause(const QString& Text, int Flags)
{
    QString text = Text;
    if (Flags & 4)
        text = sqlfSingleQuoted(QLatin1Char('%') + text + QLatin1Char('%'), true);
    if (Flags & 1)
        text = sqlfSingleQuoted(QLatin1Char('%') + text, true);
    if (Flags & 2)
        text = sqlfSingleQuoted(text + QLatin1Char('%'), true);
    return QStringLiteral("LIKE ") + text;
}

// NoDataSetText covers a null or closed data set, so each caller chooses how that case reads.
// Otherwise the omitted rows are subtracted: 5 records with 4 omitted give the singular text, and
// with 5 or more omitted the text for no records.
QString AbfragemengeText(const TDataSet* DataSet, int Omitted, const QString& NoDataSetText)
{
    if (!DataSet || !DataSet->Active())
        return NoDataSetText;
    const int n = DataSet->RecordCount() - Omitted;
    if (n <= 0)
        return QStringLiteral("Keine Datensätze verfügbar!");
    if (n == 1)
        return QStringLiteral("Ergebnis der Abfrage: 1 Datensatz");
    return QStringLiteral("Ergebnis der Abfrage: %1 Datensätze").arg(n);
}

// Doubles the blanks inside and adds one at each end: "1 Datensatz" becomes " 1  Datensatz ".
QString BlankQuoted(const QString& Text)
{
    return QLatin1Char(' ') + QString(Text).replace(QLatin1Char(' '), QStringLiteral("  ")) +
           QLatin1Char(' ');
}
