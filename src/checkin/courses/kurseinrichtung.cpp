/*
 * Returns the fixed German messages that tell staff why no course place or no course leader can be
 * chosen and where to enter one.
 */
#include "checkin/courses/kurseinrichtung.h"

QString KeineKursorteText()
{
    return QStringLiteral("Für diesen Standort sind keine Kursorte eingetragen. Kursorte stehen in der "
                          "Tabelle tab_kursorte (siehe docs/first-setup.md).");
}

QString KeineKursleiterText()
{
    return QStringLiteral("Kein Mitarbeiter ist als Kursleiter gekennzeichnet. Kennzeichnen Sie ihn unter "
                          "„Mitarbeiter“ → „Übersicht Mitarbeiter“ mit „ist ein Kursleiter“.");
}
