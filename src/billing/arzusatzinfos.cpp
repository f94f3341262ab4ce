#include "billing/arzusatzinfos.h"

void GetARZusatzinfos(TConnection&, const QString&, const QString&, int, QString& Text, int& Anzahl)
{
    Text.clear();
    Anzahl = 0;
}
