#pragma once

#include <QString>

// What the course screens say when a choice they offer is empty: what is missing and where it is
// set up. Course places have no screen of their own; course leaders are marked on the staff page.
QString KeineKursorteText();
QString KeineKursleiterText();
