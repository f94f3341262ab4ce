#pragma once

#include "platform/datetime.h"

#include <QHash>
#include <QString>
#include <QStringList>

// A reader over a comma-separated token text. Double quotes delimit a token that may hold
// commas ("" stands for one quote); an unterminated quote ends with the text.
class TFetchList : public QStringList
{
public:
    // Splits AStr and starts at the first token.
    void LoadList(const QString& AStr);
    // The next token and true, or "?" and false at the end.
    bool FetchStr(QString& AStr);
    // FetchStr and a strict integer conversion; false at the end or for a token that is no number.
    bool FetchInt(int& AInt);
    // Moves on without reading; false at the end.
    bool SkipStr();
    int RowPnt = 0;
};

// The readable service text of a day-list row and the smallest units-left value of its tokens.
struct TBereichAnzeige
{
    QString Text;
    int MinRest = 99; // 99 when no token carries units
};

// The contract models' day-list texts by their negative model number; Loaded false gives "??".
struct TVertragsmodellTexte
{
    bool Loaded = false;
    QHash<int, QString> Texte;
};

// Tokens of the day list: a prescription kind (1, 2; 3 and 5 with one more token) with its units
// left, or a contract model (negative number) with the units left of its units services and "|".
TBereichAnzeige BereichAnzeige(const QString& Bereich, TDateTime VOgueltigBis,
                               const TVertragsmodellTexte& Modelle);

// Tokens of the visit history: kind and number per part; kinds 3 and 5 add a second number,
// other kinds name their service in the next token, 4 and 6 count the participation.
QString BesuchshistorieText(const QString& Bereich);
