#pragma once

#include <QString>

// A practice-site number: nine digits, a number above 0 whose first two digits name an allowed
// region, or the placeholder 999999999.
bool IsValidBSNR(const QString& BSNR);
