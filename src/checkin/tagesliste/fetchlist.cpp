/*
 * Splits the packed service text of a row into tokens and turns them into the text shown to the
 * user. Both display functions load a TFetchList and walk it through its cursor RowPnt until the
 * tokens are used up, a part taking as many tokens as its kind asks for. The loops end because a
 * fetch moves the cursor even when the token is no number. Text that breaks off early shows "?"
 * for the token that is lacking.
 */
#include "checkin/tagesliste/fetchlist.h"

namespace {

// More tokens than this in one row cannot come from a day's visits.
constexpr int MaxTokens = 32;

// An empty result is a signal to the callers: BereichAnzeige then looks for a contract model,
// BesuchshistorieText takes the name from the next token.
QString kindName(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("R");
    case 2:
        return QStringLiteral("Fkt");
    case 3:
        return QStringLiteral("PT");
    case 5:
        return QStringLiteral("ER");
    default:
        return QString();
    }
}

} // namespace

void TFetchList::LoadList(const QString& AStr)
{
    clear();
    RowPnt = 0;
    // Without this return the loop below would append one empty token for an empty text.
    if (AStr.isEmpty())
        return;
    QString token;
    qsizetype i = 0;
    const qsizetype n = AStr.size();
    // The extra pass at i == n yields the last token, also an empty one: "1,5," gives "1", "5" and
    // "".
    while (i <= n) {
        if (i < n && AStr.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (AStr.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && AStr.at(i + 1) == QLatin1Char('"')) {
                        token += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += AStr.at(i++);
            }
            // Anything between the closing quote and the next comma belongs to the token.
            while (i < n && AStr.at(i) != QLatin1Char(','))
                token += AStr.at(i++);
        } else {
            while (i < n && AStr.at(i) != QLatin1Char(','))
                token += AStr.at(i++);
        }
        append(token);
        token.clear();
        ++i; // past the comma (or the end)
    }
}

bool TFetchList::FetchStr(QString& AStr)
{
    if (RowPnt < 0 || RowPnt >= size()) {
        AStr = QStringLiteral("?");
        return false;
    }
    AStr = at(RowPnt++);
    return true;
}

// The token is used up even when it is no number, while AInt keeps its old value then.
bool TFetchList::FetchInt(int& AInt)
{
    QString s;
    if (!FetchStr(s))
        return false;
    bool ok = false;
    const int value = s.trimmed().toInt(&ok);
    if (!ok)
        return false;
    AInt = value;
    return true;
}

bool TFetchList::SkipStr()
{
    if (RowPnt < 0 || RowPnt >= size())
        return false;
    ++RowPnt;
    return true;
}

TBereichAnzeige BereichAnzeige(const QString& Bereich, TDateTime VOgueltigBis,
                               const TVertragsmodellTexte& Modelle)
{
    TBereichAnzeige result;
    TFetchList list;
    list.LoadList(Bereich);
    if (list.size() > MaxTokens) {
        result.Text = QStringLiteral("<interner Fehler>");
        return result;
    }
    const QString bis =
        IsNullDate(VOgueltigBis) ? QString() : FormatDateTime(QStringLiteral("dd.mm.yyyy"), VOgueltigBis);
    QStringList parts;
    while (list.RowPnt < list.size()) {
        int kind = 0;
        if (!list.FetchInt(kind)) {
            parts << QStringLiteral("?");
            continue;
        }
        const QString name = kindName(kind);
        if (!name.isEmpty()) {
            int units = 0;
            QString unitsText = QStringLiteral("?");
            // For "1,12" this reads 12: the part starts with "R (12)" and MinRest falls from 99 to
            // 12.
            if (list.FetchInt(units)) {
                unitsText = QString::number(units);
                result.MinRest = std::min(result.MinRest, units);
            }
            if (kind == 3 || kind == 5) {
                QString next;
                list.FetchStr(next);
                unitsText += QLatin1Char(',') + next;
            }
            parts << name + QStringLiteral(" (") + unitsText + QStringLiteral(") - ") + bis;
        } else if (kind < 0) {
            QStringList units;
            QString token;
            // Reads up to the "|" or, where that is lacking, to the end of the tokens. With the
            // model text "Abo", "-7,3,5,|" gives "Abo(3,5)" and MinRest 3.
            while (list.FetchStr(token) && token != QLatin1String("|")) {
                bool ok = false;
                const int value = token.trimmed().toInt(&ok);
                if (ok)
                    result.MinRest = std::min(result.MinRest, value);
                units << token;
            }
            QString text;
            if (!Modelle.Loaded)
                text = QStringLiteral("??");
            else
                text = Modelle.Texte.value(kind, QStringLiteral("?"));
            // A model with a blank text shows nothing in the row, but its units have already
            // counted for MinRest.
            if (text.trimmed().isEmpty())
                continue;
            if (!units.isEmpty())
                text += QLatin1Char('(') + units.join(QLatin1Char(',')) + QLatin1Char(')');
            parts << text;
        } else {
            parts << QStringLiteral("?");
        }
    }
    result.Text = parts.join(QStringLiteral(", "));
    return result;
}

QString BesuchshistorieText(const QString& Bereich)
{
    TFetchList list;
    list.LoadList(Bereich);
    if (list.size() > MaxTokens * 4)
        return QStringLiteral("<interner Fehler>");
    QStringList parts;
    while (list.RowPnt < list.size()) {
        int kind = 0;
        if (!list.FetchInt(kind)) {
            parts << QStringLiteral("?");
            continue;
        }
        QString number;
        list.FetchStr(number);
        QString text = kindName(kind);
        // "4,2,Yoga" becomes "Yoga (2. TN)", while "3,4,6" takes its name from kindName and
        // becomes "PT (4,6)".
        if (text.isEmpty())
            list.FetchStr(text);
        text += QStringLiteral(" (") + number;
        if (kind == 3 || kind == 5) {
            QString second;
            list.FetchStr(second);
            text += QLatin1Char(',') + second;
        } else if (kind == 4 || kind == 6) {
            text += QStringLiteral(". TN");
        }
        parts << text + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(", "));
}
